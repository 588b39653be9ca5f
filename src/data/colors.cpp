/*
 * Converts colours to and from their text through one table of names, searched from the top in
 * both directions. A colour without a name is written as a number, and reading tries the names
 * before it tries a number.
 */
#include "data/colors.h"

#include <array>

#include "foundation/text_codec.h"
#include "foundation/text_util.h"

namespace {
// A colour may stand in several entries; the first one supplies the name that is written.
struct TColorName {
    TColor Color;
    const char* Name;
};

// Names in the order they are preferred when writing.
constexpr std::array<TColorName, 24> kColorNames{{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
    // Aliases, read only.
    {clSilver, "clLtGray"},
    {clGray, "clDkGray"},
}};
}  // namespace

QString ColorToString(TColor AColor)
{
    // 0x808080 stands first as clGray, so it is never written under its alias clDkGray.
    for (const TColorName& n : kColorNames)
        if (n.Color == AColor)
            return QString::fromLatin1(n.Name);
    // Padded with zeros to eight digits: 0x123456 becomes "$00123456".
    return QStringLiteral("$") + QStringLiteral("%1").arg(AColor, 8, 16, QLatin1Char('0')).toUpper();
}

bool TryStringToColor(const QString& AText, TColor& AColor)
{
    const QString text = AText.trimmed();
    for (const TColorName& n : kColorNames) {
        if (text.compare(QLatin1StringView(n.Name), Qt::CaseInsensitive) == 0) {
            AColor = n.Color;
            return true;
        }
    }
    qint64 value = 0;
    // Accepts the signed and the unsigned 32-bit range together.
    if (!TryStrToInt64(text, value) || value < INT32_MIN || value > UINT32_MAX)
        return false;
    // Negative numbers wrap to their low 32 bits: -1 becomes 0xFFFFFFFF.
    AColor = static_cast<TColor>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
    return true;
}

TColor StringToColor(const QString& AText)
{
    TColor c = 0;
    if (!TryStringToColor(AText, c))
        throw EConvertError(QStringLiteral("'%1' is not a valid colour").arg(AText));
    return c;
}
