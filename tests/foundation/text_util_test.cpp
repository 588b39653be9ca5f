/*
 * Checks the text helpers with tables of inputs and expected results, then the helpers that read
 * and write whole files. Padding and separator swapping change the string they are given, so those
 * loops build a fresh QString for each row. The file tests put known bytes into a folder from
 * MakeTempDir and compare what comes back, including the cases of an absent file and a malformed
 * line.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <cstdint>

#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "test_support.h"

namespace {
void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
}  // namespace

TEST(TextUtil, PaddingAndWidths)
{
    // The kind picks the function under test, so one table covers three padders. Widths are
    // minimums: "123" at width 2 stays whole, while an empty text at width 3 becomes "000".
    struct Case { int kind; int width; const char* text; const char* expected; };
    // kind 0 PadLeftZeros, 1 PadLeftSpaces, 2 PadRightSpaces
    const Case cases[] = {
        {0, 2, "7", "07"},   {0, 2, "123", "123"}, {0, 3, "", "000"},
        {1, 4, "ab", "  ab"}, {1, 1, "ab", "ab"},
        {2, 4, "ab", "ab  "}, {2, 0, "ab", "ab"},
    };
    for (const Case& c : cases) {
        QString t = QString::fromLatin1(c.text);
        if (c.kind == 0)
            PadLeftZeros(static_cast<uint8_t>(c.width), t);
        else if (c.kind == 1)
            PadLeftSpaces(static_cast<uint8_t>(c.width), t);
        else
            PadRightSpaces(static_cast<uint8_t>(c.width), t);
        EXPECT_EQ(t.toStdString(), c.expected) << c.kind << " " << c.width << " " << c.text;
    }

    // A number wider than the field is kept whole. The sign counts towards the width: -42 takes
    // three places, so width 6 adds three spaces.
    EXPECT_EQ(IntToStrWidth(3, 12345), QStringLiteral("12345"));
    EXPECT_EQ(IntToStrWidth(6, -42), QStringLiteral("   -42"));
    EXPECT_EQ(IntToStrWidth(0, 0), QStringLiteral("0"));
    EXPECT_EQ(Spaces(3), QStringLiteral("   "));
}

TEST(TextUtil, DecimalSeparatorSwapAndFloatWidth)
{
    struct Case { const char* text; int mode; const char* expected; };
    // At most one separator changes, the first of its kind. Mode 1 turns a comma into a point, so
    // "1,5,0" gives "1.5,0" and the second comma stays; modes 2 and 0 turn a point into a comma.
    const Case cases[] = {
        {"1,5,0", 1, "1.5,0"},
        {"1.5.0", 2, "1,5.0"},
        {"1.5,0", 0, "1,5,0"},
        {"15", 1, "15"},
    };
    for (const Case& c : cases) {
        QString t = QString::fromLatin1(c.text);
        SwapDecimalSeparator(t, c.mode);
        EXPECT_EQ(t.toStdString(), c.expected) << c.text << " mode " << c.mode;
    }

    // The arguments are width, decimals, separator choice and value; 1 gives a point and 0 a
    // comma. 3.14159 with two decimals is the four characters 3.14, padded on the left to eight.
    // 12.5 with three decimals needs six places and overruns its width of 2.
    EXPECT_EQ(FloatToStrWidth(8, 2, 1, 3.14159), QStringLiteral("    3.14"));
    EXPECT_EQ(FloatToStrWidth(8, 2, 0, -3.14159), QStringLiteral("   -3,14"));
    EXPECT_EQ(FloatToStrWidth(2, 3, 1, 12.5), QStringLiteral("12.500"));
    EXPECT_EQ(FloatToStrWidth(4, 0, 0, 7.0), QStringLiteral("   7"));
}

TEST(TextUtil, LettersOnlyAndPrintableText)
{
    EXPECT_EQ(LettersOnly(QString::fromUtf16(u"A1b-\u00FE\u00D6 z\u00E9")), QString::fromUtf16(u"Ab\u00FE\u00D6z"));

    EXPECT_TRUE(IsPrintableAnsiText(QByteArray()));
    EXPECT_TRUE(IsPrintableAnsiText(QByteArray("Rec 12 \xB0\x80\xA0\xFF")));
    EXPECT_FALSE(IsPrintableAnsiText(QByteArray("ab\x01", 3)));
    EXPECT_FALSE(IsPrintableAnsiText(QByteArray("a\tb")));
    EXPECT_FALSE(IsPrintableAnsiText(QByteArray("a\x7F")));
    // 0x81 has no character in Windows-1252, unlike 0x80, which is the euro sign and passes above.
    EXPECT_FALSE(IsPrintableAnsiText(QByteArray("a\x81")));
    // The explicit length is needed, since a QByteArray built from the literal alone would stop at
    // the zero byte and be empty.
    EXPECT_FALSE(IsPrintableAnsiText(QByteArray("\0", 1)));
    EXPECT_TRUE(IsPrintableAnsiText(QString::fromUtf16(u"5 \u20AC")));
    EXPECT_FALSE(IsPrintableAnsiText(QString::fromUtf16(u"\u0416")));
}

TEST(TextUtil, TryStrToInt)
{
    struct Case { const char* text; bool ok; qint64 value; };
    // Spaces around the number, a plus sign and the hex prefixes $ and 0x are accepted, but a
    // prefix without digits is not. The last rows sit on the limits of 64 bits: one above the
    // largest value must fail rather than wrap.
    const Case cases[] = {
        {"12", true, 12}, {" -7 ", true, -7}, {"+3", true, 3}, {"$FF", true, 255}, {"0x1f", true, 31},
        {"", false, 0}, {"1.5", false, 0}, {"12a", false, 0}, {"$", false, 0},
        {"9223372036854775807", true, INT64_MAX}, {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
    };
    for (const Case& c : cases) {
        qint64 v = 0;
        EXPECT_EQ(TryStrToInt64(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    int i = 0;
    // 4294967296 is 2 to the power 32: it fits 64 bits but not an int, where plain truncation
    // would give 0 and look like success.
    EXPECT_FALSE(TryStrToInt(QStringLiteral("4294967296"), i));
}

TEST(TextUtil, ReadByteListFile)
{
    const QString dir = MakeTempDir(QStringLiteral("bytelist"));
    QByteArray text;
    // Even numbers end in \n and odd ones in \r\n, so both line ends are read within one file.
    for (int i = 0; i < 2000; ++i)
        text += QByteArray::number(i) + (i % 2 ? "\r\n" : "\n");
    writeRaw(dir + "/list.DAD", text);

    // The old content shows that a read replaces the list instead of adding to it, and that a
    // failed read empties it.
    QByteArray bytes("stale");
    ASSERT_TRUE(ReadByteListFile(dir + "/list.DAD", bytes));
    ASSERT_EQ(bytes.size(), 2000);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0);
    EXPECT_EQ(static_cast<uint8_t>(bytes[255]), 255);
    EXPECT_EQ(static_cast<uint8_t>(bytes[256]), 0);  // low 8 bits
    // 1999 is 7 * 256 + 207, so the byte kept is 207.
    EXPECT_EQ(static_cast<uint8_t>(bytes[1999]), 1999 & 0xFF);

    bytes = "stale";
    EXPECT_FALSE(ReadByteListFile(dir + "/absent.DAD", bytes));
    EXPECT_TRUE(bytes.isEmpty());

    // An absent file is reported by the return value, but a line that is no number throws. The x
    // stands on the third line, and the message has to name both the file and that line, counted
    // from 1.
    writeRaw(dir + "/bad.DAD", "1\r\n2\r\nx\r\n4\r\n");
    try {
        ReadByteListFile(dir + "/bad.DAD", bytes);
        FAIL() << "no conversion error";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("bad.DAD"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("line 3"))) << e.what();
    }
}

TEST(TextUtil, WholeFilesInAndOut)
{
    const QString path = MakeTempDir(QStringLiteral("bytes")) + QStringLiteral("/b.bin");
    // The length is given because the data begins with a zero byte, and the literal is split
    // because a, b and c are hex digits that would extend \xFF.
    const QByteArray data("\x00\x01\xFE\xFF" "abc", 7);
    WriteBufferToFile(path, data.constData(), 5);
    EXPECT_EQ(ReadFileToBytes(path), data.left(5));

    WriteBufferToFile(path, data);
    char buf[16] = {};
    EXPECT_EQ(ReadFileToBuffer(path, buf, 3), 3);
    EXPECT_EQ(QByteArray(buf, 3), data.left(3));
    // Asking for more than the file holds is no error: 16 bytes are requested and the count
    // returned is the 7 that exist.
    EXPECT_EQ(ReadFileToBuffer(path, buf, 16), 7);
    EXPECT_EQ(QByteArray(buf, 7), data);

    EXPECT_THROW(ReadFileToBytes(path + ".absent"), EFileError);
    EXPECT_THROW(ReadFileToBuffer(path + ".absent", buf, 1), EFileError);
}
