/*
 * Tests TRegisterImage, a block of bytes addressed from 1 that is stored in files without a
 * header. Memory access comes first: words, ranges, resizing and the exceptions for addresses
 * outside the image. The file tests follow, where failures come back as a false result and an
 * error text instead of an exception. WriteBytes prepares input files independently of the class,
 * so reading is not tested only against its own writing.
 */
#include <QFile>
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/register_image.h"
#include "test_support.h"

namespace {

// An ASSERT that fails in here leaves only this helper, and the calling test goes on. The file is
// closed when f goes out of scope, so the bytes are on disk before the caller reads them.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

}  // namespace

TEST(RegisterImage, AddressesFromOneAndWords)
{
    TRegisterImage image = TRegisterImage::FromByteArray(QByteArray::fromHex("0a0b0c0d"));
    EXPECT_EQ(image.Size(), 4);
    EXPECT_EQ(image[1], 0x0A);  // file byte 0
    EXPECT_EQ(image[4], 0x0D);
    EXPECT_EQ(image.Word(2), 0x0C0B);  // low byte first
    // The low byte 0x34 goes to address 3 and the high byte 0x12 to address 4.
    image.SetWord(3, 0x1234);
    EXPECT_EQ(image.ToByteArray(), QByteArray::fromHex("0a0b3412"));
    EXPECT_EQ(image.Bytes(2, 2), QByteArray::fromHex("0b34"));
    image.Resize(6, 0xEE);
    EXPECT_EQ(image.ToByteArray(), QByteArray::fromHex("0a0b3412eeee"));
}

TEST(RegisterImage, OutOfRangeAddressesThrow)
{
    TRegisterImage image(4);
    // The const reference selects the const index operator, which needs its own range check.
    const TRegisterImage& cimage = image;
    EXPECT_THROW(image[0], std::out_of_range);
    EXPECT_THROW(cimage[5], std::out_of_range);
    EXPECT_THROW(image.Word(4), std::out_of_range);  // high byte would be address 5
    EXPECT_THROW(image.SetWord(0, 1), std::out_of_range);
    EXPECT_THROW(image.Bytes(3, 3), std::out_of_range);
    EXPECT_THROW(TRegisterImage()[1], std::out_of_range);
    // The last word that fits: it uses addresses 3 and 4 of four.
    EXPECT_NO_THROW(image.Word(3));
}

TEST(RegisterImage, FileRoundTrip)
{
    const QString path = MakeTempDir() + QStringLiteral("/T1234.RID");
    TRegisterImage image(300);
    for (int a = 1; a <= 300; ++a)
        image[a] = static_cast<uint8_t>(a);
    QString error;
    ASSERT_TRUE(image.WriteFile(path, &error)) << error.toStdString();
    const QByteArray onDisk = ReadAll(path);
    ASSERT_EQ(onDisk.size(), 300);
    EXPECT_EQ(static_cast<uint8_t>(onDisk[0]), 1);  // address 1 first, no header
    EXPECT_EQ(static_cast<uint8_t>(onDisk[299]), 300 % 256);

    TRegisterImage back;
    int count = 0;
    // 300 is the least number of bytes the file must have; count receives the number read.
    ASSERT_TRUE(back.ReadFile(path, &error, 300, &count)) << error.toStdString();
    EXPECT_EQ(count, 300);
    EXPECT_EQ(back, image);

    // A prefix of the image.
    ASSERT_TRUE(image.WriteFile(path, &error, 10));
    EXPECT_EQ(ReadAll(path), image.Bytes(1, 10));
    EXPECT_FALSE(image.WriteFile(path, &error, 301));
    EXPECT_TRUE(error.contains(QStringLiteral("T1234.RID")));
}

TEST(RegisterImage, ReadGrowsShortImagesAndKeepsTheTailOfLongOnes)
{
    const QString path = MakeTempDir() + QStringLiteral("/17T1234.MID");
    WriteBytes(path, QByteArray::fromHex("010203"));

    // The fill byte 0xFF separates old contents from bytes that were read.
    TRegisterImage small(2, 0xFF);
    ASSERT_TRUE(small.ReadFile(path));
    EXPECT_EQ(small.ToByteArray(), QByteArray::fromHex("010203"));

    TRegisterImage large(5, 0xFF);
    int count = 0;
    ASSERT_TRUE(large.ReadFile(path, nullptr, 0, &count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(large.ToByteArray(), QByteArray::fromHex("010203ffff"));
}

TEST(RegisterImage, MissingOrShortFileIsAnErrorNamingIt)
{
    const QString dir = MakeTempDir();
    TRegisterImage image(4, 0x77);
    // A failed read must leave the image as it was, without a partial load, so each failure below
    // is compared with this copy.
    const TRegisterImage before = image;
    QString error;

    const QString missing = dir + QStringLiteral("/absent.RID");
    EXPECT_FALSE(image.ReadFile(missing, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("absent.RID"))) << error.toStdString();
    EXPECT_EQ(image, before);

    const QString shortFile = dir + QStringLiteral("/short.RID");
    WriteBytes(shortFile, QByteArray::fromHex("0102"));
    error.clear();
    // The file has two of the four bytes asked for, so none of them may be taken over.
    EXPECT_FALSE(image.ReadFile(shortFile, &error, 4));
    EXPECT_TRUE(error.contains(QStringLiteral("short.RID"))) << error.toStdString();
    EXPECT_EQ(image, before);

    const QString dirAsFile = dir;  // a folder cannot be read as an image
    EXPECT_FALSE(image.ReadFile(dirAsFile, &error));
    EXPECT_EQ(image, before);
}
