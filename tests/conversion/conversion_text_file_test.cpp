// The conversion's text outputs: the bytes that reach the temporary file
// whatever the mix and size of the writes (several buffers handed to the
// file's writer thread), commit and discard, and write errors raised rather
// than lost.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>
#include <string>

#include "../common/test_support.h"
#include "conversion/conversion_text_file.h"
#include "foundation/text_codec.h"

namespace {

constexpr qsizetype Buffer = TConversionTextFile::BufferBytes;

class ConversionTextFileTest : public ::testing::Test {
protected:
    void SetUp() override { Dir = MakeTempDir(QStringLiteral("textfile")); }
    void TearDown() override { EXPECT_EQ(TConversionTextFile::RunningWriters(), 0); }

    QString Target(const char* AName) const { return Dir + QLatin1Char('/') + QLatin1String(AName); }

    QString Dir;
};

// Every kind of write, over several buffers and with a single write larger
// than a buffer: the file holds exactly the Windows-1252 bytes, in order.
// The expected bytes are spelled out here: the euro sign is 0x80, é 0xE9,
// and the undefined 0x81 passes through unchanged.
TEST_F(ConversionTextFileTest, WritesOverSeveralBuffersArriveWholeAndInOrder)
{
    const QString target = Target("big.A90");
    TConversionTextFile file;
    ASSERT_TRUE(file.Create(target));
    QByteArray expected;
    expected.reserve(5 * Buffer);
    const std::string plain = "1\t01.02.26\t10:00:15\t-12\t3\t75\r\n";
    const QByteArray block(Buffer * 5 / 2, 'x');
    bool threadSeen = false;
    for (int i = 0; expected.size() < 4 * Buffer; ++i) {
        switch (i % 5) {
        case 0:
            file.WriteLatin1(plain.data(), static_cast<qsizetype>(plain.size()));
            expected += plain.c_str();
            break;
        case 1:
            file.WriteLatin1("caf\xE9 \x81\r\n", 8);
            expected += QByteArray("caf\xE9 \x81\r\n", 8);
            break;
        case 2:
            file.Write(QStringLiteral("%1 \u20AC").arg(i));
            expected += QByteArray::number(i) + " \x80";
            break;
        case 3:
            file.WriteLn(QStringLiteral("line"));
            expected += "line\r\n";
            break;
        case 4:
            if (i == 54) {
                file.WriteBytes(block);
                expected += block;
            }
            break;
        }
        threadSeen = threadSeen || TConversionTextFile::RunningWriters() == 1;
    }
    EXPECT_TRUE(threadSeen) << "the file never handed a buffer to its writer";
    EXPECT_FALSE(QFileInfo::exists(target));
    file.Commit();
    EXPECT_EQ(TConversionTextFile::RunningWriters(), 0);
    EXPECT_FALSE(QFileInfo::exists(TConversionTextFile::TemporaryPathOf(target)));
    const QByteArray written = ReadAll(target);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

// Latin-1 bytes 0x80..0x9F are C1 controls, which Windows-1252 lacks: they
// are written as '?', wherever they stand in a write. Their neighbours in
// bit pattern (0x7F, 0xA0, 0xC0, 0xE0, 0xFF) are the same in both code pages
// and go out unchanged.
TEST_F(ConversionTextFileTest, Latin1BytesWithoutAWindows1252CharacterAreWrittenAsQuestionMarks)
{
    struct Case {
        unsigned char byte;
        char written;
    };
    const Case cases[] = {{0x80, '?'}, {0x9F, '?'}, {0x7F, '\x7F'}, {0xA0, '\xA0'},
                          {0xC0, '\xC0'}, {0xE0, '\xE0'}, {0xFF, '\xFF'}};
    const QString target = Target("bytes.A90");
    TConversionTextFile file;
    ASSERT_TRUE(file.Create(target));
    QByteArray expected;
    // 18 bytes: two words and a tail; 75 bytes: two blocks of four words,
    // a word and a tail.
    const std::string plains[] = {"01.02.26 10:00:15\t",
                                  "01.02.26 10:00:15\t1012.75\t-0.25\t17\t0.125\t3.5\t1012.75\t-0.25\t17\t0.12\t3.5\t99\r\n"};
    for (const std::string& plain : plains) {
        for (const Case& c : cases) {
            for (size_t at = 0; at < plain.size(); ++at) {
                std::string bytes = plain;
                bytes[at] = static_cast<char>(c.byte);
                file.WriteLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
                QByteArray row(plain.c_str());
                row[static_cast<qsizetype>(at)] = c.written;
                expected += row;
            }
        }
    }
    file.Commit();
    EXPECT_TRUE(ReadAll(target) == expected);
}

// Discarding, or dropping the object uncommitted, keeps the earlier result,
// removes the temporary file and ends the writer thread.
TEST_F(ConversionTextFileTest, DiscardKeepsTheOldResultAndEndsTheWriter)
{
    struct Case {
        const char* name;
        qsizetype bytes;
        bool destroy;  // the object goes out of scope instead of Discard
    };
    const Case cases[] = {
        {"small file discarded", 100, false},
        {"several buffers discarded", 3 * Buffer + 7, false},
        {"several buffers, object destroyed", 3 * Buffer + 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = Target("old.DAC");
        {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("old result\r\n");
        }
        {
            TConversionTextFile file;
            ASSERT_TRUE(file.Create(target));
            const QByteArray chunk(1000, 'y');
            for (qsizetype n = 0; n < c.bytes; n += chunk.size())
                file.WriteBytes(chunk);
            EXPECT_EQ(TConversionTextFile::RunningWriters(), c.bytes > Buffer ? 1 : 0);
            if (!c.destroy) {
                file.Discard();
                EXPECT_FALSE(file.Pending());
                EXPECT_EQ(TConversionTextFile::RunningWriters(), 0);
            }
        }
        EXPECT_EQ(TConversionTextFile::RunningWriters(), 0);
        EXPECT_FALSE(QFileInfo::exists(TConversionTextFile::TemporaryPathOf(target)));
        EXPECT_EQ(ReadAll(target), QByteArray("old result\r\n"));
    }
}

// A full device: the temporary file is a link to /dev/full, where every
// write fails. The failure is raised with the target's name, by a write
// once a buffer has gone to the writer, at the latest by Close; the file is
// never put in place, not even by a Commit after the failed Close.
TEST_F(ConversionTextFileTest, WriteErrorOnAFullDeviceIsRaisedAndNothingIsPutInPlace)
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    struct Case {
        const char* name;
        qsizetype bytes;
        bool raisedByWrite;
    };
    const Case cases[] = {
        {"small file: raised by Close", 500, false},
        {"several buffers: raised by a later write", 4 * Buffer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = Target("full.DAT");
        const QString temporary = TConversionTextFile::TemporaryPathOf(target);
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), temporary));
        TConversionTextFile file;
        ASSERT_TRUE(file.Create(target));
        QString message;
        bool byWrite = false;
        const std::string line(100, 'z');
        try {
            for (qsizetype n = 0; n < c.bytes; n += static_cast<qsizetype>(line.size()))
                file.WriteLatin1(line.data(), static_cast<qsizetype>(line.size()));
            file.Close();
        } catch (const EFileError& e) {
            message = e.Message();
            byWrite = file.IsOpen();
        }
        EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot write %1: ").arg(target))) << message.toStdString();
        EXPECT_EQ(byWrite, c.raisedByWrite);
        EXPECT_THROW(file.Commit(), EFileError);
        EXPECT_FALSE(QFileInfo::exists(target));
        file.Discard();
        EXPECT_EQ(TConversionTextFile::RunningWriters(), 0);
        EXPECT_FALSE(QFileInfo(temporary).isSymLink());
    }
}

}  // namespace
