// New calibration constants of the small stationary recorder: the .NCT
// reading and where each value lands in the register image.
#include <QDir>
#include <gtest/gtest.h>

#include "foundation/extended_float.h"
#include "foundation/register_image.h"
#include "foundation/text_codec.h"
#include "programming/new_constants.h"
#include "test_support.h"

namespace {

// Registers 85 and 87 take the low bytes of a and c; register 86 holds the top four bits of c in
// its upper half and those of a in its lower half. For a = 0x3A7 and c = 0x1FF the top digits are
// 3 and 1, giving A7, 13, FF.
TEST(NewConstantsTest, PackTwelveBitPairPutsTheHighNibblesInRegister86)
{
    struct Case {
        uint16_t a, c;
        uint8_t r85, r86, r87;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {0x3A7, 0x1FF, 0xA7, 0x13, 0xFF},
        {0x100, 0, 0x00, 0x01, 0x00},
        {0, 0x100, 0x00, 0x10, 0x00},
        {4095, 4095, 0xFF, 0xFF, 0xFF},
        {0x0FE, 0xE01, 0xFE, 0xE0, 0x01},
    };
    for (const Case& c : cases) {
        TRegisterImage image(200);
        image[86] = 0x5A;  // replaced whole, not merged
        PackTwelveBitPair(c.a, c.c, image);
        EXPECT_EQ(image[85], c.r85) << c.a << "," << c.c;
        EXPECT_EQ(image[86], c.r86) << c.a << "," << c.c;
        EXPECT_EQ(image[87], c.r87) << c.a << "," << c.c;
    }
}

// Each call raises the one-byte counter in register 15 by one, here 255 to 0 to 1, and stores day,
// month and two-digit year in registers 12 to 14.
TEST(NewConstantsTest, CalibrationDateAndCounter)
{
    TRegisterImage image(200);
    image[15] = 255;
    SetCalibrationDate(image, QDate(2026, 12, 14));
    EXPECT_EQ(image[15], 0);  // wraps
    EXPECT_EQ(image[12], 14);
    EXPECT_EQ(image[13], 12);
    EXPECT_EQ(image[14], 26);
    SetCalibrationDate(image, QDate(2031, 1, 2));
    EXPECT_EQ(image[15], 1);
    EXPECT_EQ(image[14], 31);
}

// The image layout: ten bytes of x87 extended float per constant from 90,
// low byte first (1.0 is significand 8000000000000000, exponent 3FFF;
// -2.5 is 1.25 * 2^1: significand A000000000000000, sign and 4000).
TEST(NewConstantsTest, ConstantsLandAsExtendedFloats)
{
    const QString dir = MakeTempDir(QStringLiteral("nct"));
    const QString file = QDir(dir).filePath(QStringLiteral("R0321.NCT"));
    WriteTextFile(file, QStringLiteral(" 1 \n-2.5\n0\n0.5\n1000\n-0.125\n935\n511\n"));
    const TNewConstants nct = ReadNctFile(file);
    EXPECT_EQ(nct.A, 935);
    EXPECT_EQ(nct.C, 511);
    TRegisterImage image(200);
    image[15] = 7;
    ApplyNewConstants(nct, image, QDate(2026, 12, 14));
    auto bytes = [&](int from) {
        QByteArray b;
        for (int a = from; a < from + 10; ++a)
            b.append(static_cast<char>(image[a]));
        return b.toHex().toUpper();
    };
    // The exponent's bytes come last and swapped, so 3FFF reads FF3F; for -2.5 the sign bit makes
    // 4000 into C000, read as 00C0.
    EXPECT_EQ(bytes(90), QByteArray("0000000000000080FF3F"));
    EXPECT_EQ(bytes(100), QByteArray("00000000000000A000C0"));
    EXPECT_EQ(bytes(110), QByteArray("00000000000000000000"));
    // These values are all exact in binary, so the comparison needs no tolerance.
    const double expected[] = {1, -2.5, 0, 0.5, 1000, -0.125};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(ReadImageExtended(image, 90 + 10 * k), expected[k]) << k;
    EXPECT_EQ(image[85], 935 % 256);
    // 935 is 3 * 256 + 167 and 511 is 1 * 256 + 255, so this register holds 0x13.
    EXPECT_EQ(image[86], ((511 / 256) << 4) | (935 / 256));
    EXPECT_EQ(image[87], 511 % 256);
    EXPECT_EQ(image[15], 8);
    // The six constants fill 90 to 149, so 89 and 150 are the bytes just outside them.
    EXPECT_EQ(image[89], 0);   // nothing outside the constants
    EXPECT_EQ(image[150], 0);
}

TEST(NewConstantsTest, NctFileRules)
{
    const QString dir = MakeTempDir(QStringLiteral("nct"));
    const QString file = QDir(dir).filePath(QStringLiteral("R1.NCT"));
    // Six lines only: the two whole numbers count as 0.
    WriteTextFile(file, QStringLiteral("1\n2\n3\n4\n5\n6\n"));
    const TNewConstants six = ReadNctFile(file);
    EXPECT_EQ(six.A, 0);
    EXPECT_EQ(six.C, 0);
    EXPECT_EQ(six.Constants[5], 6);

    struct Case {
        const char* text;
        const char* where;
    };
    // One case each for text that is no number, a value above the twelve-bit limit of 4095, a
    // negative and a fraction; lines count from 1.
    const Case bad[] = {
        {"1\n2\nthree\n4\n5\n6\n", "line 3"},
        {"1\n2\n3\n4\n5\n6\n4096\n0\n", "line 7"},
        {"1\n2\n3\n4\n5\n6\n1\n-1\n", "line 8"},
        {"1\n2\n3\n4\n5\n6\n1.5\n", "line 7"},
    };
    for (const Case& c : bad) {
        WriteTextFile(file, QString::fromLatin1(c.text));
        try {
            ReadNctFile(file);
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << c.where << ": no error";
        } catch (const EFileError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("R1.NCT"))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.where))) << e.Message().toStdString();
        }
    }
    EXPECT_THROW(ReadNctFile(QDir(dir).filePath(QStringLiteral("none.NCT"))), EFileError);
}

}  // namespace
