/*
 * Turns a text file of calibration constants into changes of a register image. Reading checks the
 * values in file order and throws at the first bad one, so a caller gets a full set or nothing.
 * Applying then writes the six floats, the packed pair and the date registers into the image it is
 * given.
 */
#include "programming/new_constants.h"

#include <QDir>

#include "foundation/extended_float.h"
#include "foundation/format_settings.h"
#include "foundation/register_image.h"
#include "foundation/text_codec.h"

namespace {

constexpr int FirstConstantAddress = 90;
constexpr uint16_t TwelveBitMax = 4095;

[[noreturn]] void Fail(const QString& AFileName, int ALine, const QString& AWhat)
{
    throw EFileError(QDir::toNativeSeparators(AFileName) + QStringLiteral(": line ") + QString::number(ALine)
                     + QStringLiteral(": ") + AWhat);
}

}  // namespace

TNewConstants ReadNctFile(const QString& AFileName)
{
    const QStringList lines = ReadTextFileLines(AFileName);
    // n counts from 1. A line past the end of the file gives "0", while a blank line inside it
    // stays empty and goes to the number check as it is.
    auto line = [&](int n) {
        const QString s = lines.value(n - 1).trimmed();
        return s.isEmpty() && n > lines.size() ? QStringLiteral("0") : s;
    };
    TNewConstants r;
    for (int n = 1; n <= 6; ++n) {
        double v = 0;
        if (!TryStrToFloat(line(n), v, SystemFormatSettings()))
            Fail(AFileName, n, QStringLiteral("'") + line(n) + QStringLiteral("' is not a number"));
        r.Constants[static_cast<size_t>(n - 1)] = v;
    }
    for (int n = 7; n <= 8; ++n) {
        bool ok = false;
        const int v = line(n).toInt(&ok);
        if (!ok || v < 0 || v > TwelveBitMax)
            Fail(AFileName, n, QStringLiteral("'") + line(n) + QStringLiteral("' is not a whole number from 0 to 4095"));
        (n == 7 ? r.A : r.C) = static_cast<uint16_t>(v);
    }
    return r;
}

void PackTwelveBitPair(uint16_t a, uint16_t c, TRegisterImage& AImage)
{
    AImage[85] = static_cast<uint8_t>(a % 256);
    AImage[87] = static_cast<uint8_t>(c % 256);
    // a = 1000 and c = 2748 give 232 in register 85, 188 in 87 and (10 << 4) | 3 = 163 here.
    AImage[86] = static_cast<uint8_t>((((c / 256) & 0x0F) << 4) | ((a / 256) & 0x0F));
}

void SetCalibrationDate(TRegisterImage& AImage, const QDate& ADate)
{
    // Each call counts as one more calibration, so applying the same constants twice raises the
    // counter by two.
    AImage[15] = static_cast<uint8_t>(AImage[15] + 1);
    AImage[12] = static_cast<uint8_t>(ADate.day());
    AImage[13] = static_cast<uint8_t>(ADate.month());
    AImage[14] = static_cast<uint8_t>(ADate.year() - 2000);
}

void ApplyNewConstants(const TNewConstants& AConstants, TRegisterImage& AImage, const QDate& ADate)
{
    for (int k = 0; k < 6; ++k)
        WriteImageExtended(AImage, FirstConstantAddress + 10 * k, AConstants.Constants[static_cast<size_t>(k)]);
    PackTwelveBitPair(AConstants.A, AConstants.C, AImage);
    SetCalibrationDate(AImage, ADate);
}
