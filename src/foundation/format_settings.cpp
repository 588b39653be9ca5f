/*
 * Turns doubles into text and back by means of the passed settings, never the process locale, and
 * owns the shared system settings. For output, ToDecimal reduces the absolute value to decimal
 * digits and an exponent, rounding is done on those digits, and the sign is added at the end.
 * FloatToStrF lays the digits out by format code. FormatFloat picks a pattern section, scans it
 * for digit counts, rounds, and then fills it in. Reading goes the other way: TryStrToFloat checks
 * the text, rewrites it with a point and parses that copy.
 */
#include "foundation/format_settings.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "foundation/globals_registry.h"

namespace {
// A non-negative decimal number 0.d1d2d3... x 10^exponent; no trailing zeros
// in digits; empty digits mean zero.
struct TDecimal {
    std::string digits;
    // Places the decimal point relative to the digits: 123.456 is "123456" with exponent 3, and
    // 0.005 is "5" with exponent -2.
    int exponent = 0;
};

// Restores the form the other helpers rely on. Zero must end as empty digits with exponent 0,
// because callers detect it through digits.empty().
void StripTrailingZeros(TDecimal& d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.exponent = 0;
}

// Keeps keep digits, rounding the rest half up.
void RoundDigits(TDecimal& d, int keep)
{
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    // The cut lies left of the position before the first digit, so the value is below a tenth of
    // the last kept unit and cannot round up. 0.04 without decimals gives keep -1 and becomes
    // zero.
    if (keep < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    // A keep of 0 is valid here: 0.6 without decimals looks at '6', keeps nothing, and the carry
    // below makes it 1.
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[static_cast<size_t>(i)];
        } else {
            // The carry ran through every kept digit. 9.99 kept to two digits turns "99" into
            // "00", then "100" with the exponent raised from 1 to 2, which is 10.
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    StripTrailingZeros(d);
}

// |value| rounded half up to precision significant digits, from its 17-digit
// decimal form (no locale involved).
TDecimal ToDecimal(double value, int precision)
{
    TDecimal d;
    value = std::fabs(value);
    if (value == 0)
        return d;
    if (precision < 1)
        precision = 1;
    if (precision > 17)
        precision = 17;
    char buf[64];
    // Sixteen digits behind the point plus the one before it make 17. The value must be finite,
    // since "inf" or "nan" has no exponent part to find; both public formatters sort those out
    // first.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 16);
    const std::string text(buf, r.ptr);
    const auto e = text.find('e');
    for (size_t i = 0; i < e; ++i)
        if (text[i] >= '0' && text[i] <= '9')
            d.digits.push_back(text[i]);
    // The text has one digit before the point and TDecimal has none, hence the 1: "1.23e+02"
    // becomes "123" with exponent 3.
    d.exponent = std::stoi(text.substr(e + 1)) + 1;
    StripTrailingZeros(d);
    RoundDigits(d, precision);
    return d;
}

// Rounds to a number of decimals behind the point.
void RoundDecimals(TDecimal& d, int decimals)
{
    if (d.digits.empty())
        return;
    // The exponent counts the integer digits, so 123.456 to 2 decimals keeps 3 + 2 = 5 digits and
    // gives 123.46.
    RoundDigits(d, d.exponent + decimals);
}

// Integer part as digits, empty for zero.
std::string IntDigits(const TDecimal& d)
{
    std::string s;
    // Stripped zeros are put back: "12" with exponent 4 gives "1200".
    for (int i = 0; i < d.exponent && !d.digits.empty(); ++i)
        s.push_back(i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0');
    return s;
}

// The first count fraction digits, zero-padded.
std::string FracDigits(const TDecimal& d, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) {
        // Negative for the zeros between the point and the first digit: 0.005 has exponent -2, so
        // three decimals read indexes -2, -1 and 0 and give "005".
        const int index = d.exponent + i;  // digit index in d.digits
        if (index >= 0 && index < static_cast<int>(d.digits.size()))
            s.push_back(d.digits[static_cast<size_t>(index)]);
        else
            s.push_back('0');
    }
    return s;
}

// Puts a separator wherever the number of digits still to come is a multiple of three, so
// "1234567" becomes "1,234,567". A null separator leaves the digits ungrouped.
QString GroupThousands(const std::string& digits, QChar separator)
{
    QString out;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0 && !separator.isNull())
            out += separator;
        out += QLatin1Char(digits[static_cast<size_t>(i)]);
    }
    return out;
}

// Writes one digit, the separator, the remaining digits and the exponent, without the value's
// sign. 1234 rounded to 3 digits, padded, with a forced sign and 2 exponent digits gives
// "1.23E+03". minExpDigits only pads; a longer exponent is kept whole.
QString ExponentText(const TDecimal& d, int mantissaDigits, bool padMantissa, bool forceSign,
                     int minExpDigits, const TFormatSettings& settings)
{
    std::string digits = d.digits.empty() ? std::string("0") : d.digits;
    if (padMantissa && static_cast<int>(digits.size()) < mantissaDigits)
        digits.append(static_cast<size_t>(mantissaDigits - static_cast<int>(digits.size())), '0');
    QString out;
    out += QLatin1Char(digits[0]);
    if (digits.size() > 1) {
        out += settings.DecimalSeparator;
        out += QString::fromLatin1(digits.substr(1).c_str());
    }
    const int exp = d.digits.empty() ? 0 : d.exponent - 1;
    out += QLatin1Char('E');
    if (exp < 0)
        out += QLatin1Char('-');
    else if (forceSign)
        out += QLatin1Char('+');
    out += QString::number(std::abs(exp)).rightJustified(minExpDigits, QLatin1Char('0'));
    return out;
}

// Expects d to be rounded to the wanted decimals already, because further digits are simply cut
// off. An empty integer part is written as "0".
QString FixedText(const TDecimal& d, int decimals, bool thousands, const TFormatSettings& settings)
{
    std::string intPart = IntDigits(d);
    if (intPart.empty())
        intPart.push_back('0');
    QString out = thousands ? GroupThousands(intPart, settings.ThousandSeparator)
                            : QString::fromLatin1(intPart.c_str());
    if (decimals > 0) {
        out += settings.DecimalSeparator;
        out += QString::fromLatin1(FracDigits(d, decimals).c_str());
    }
    return out;
}

struct TSystemFormatSettingsOwner {
    TFormatSettings settings;
};

// The function-local static is built on first use, so other static initialisers can call this in
// any order.
TSystemFormatSettingsOwner& systemOwner()
{
    static TSystemFormatSettingsOwner owner;
    return owner;
}

// The reset assigns into the existing owner, so references handed out by SystemFormatSettings stay
// bound and see the start values.
const GlobalsRegistrar systemFormatReset("foundation",
                                         [] { systemOwner() = TSystemFormatSettingsOwner(); });

// One section of a FormatFloat pattern, split at ';' outside quotes.
QStringList SplitSections(const QString& format)
{
    // Quote marks stay in the section text, since ScanPattern and ApplyPattern need them to tell
    // literals from placeholders. The list has at least one entry, even for an empty pattern.
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

struct TPatternLayout {
    int minInt = 0;
    int fracMax = 0;
    int fracMin = 0;
    bool thousands = false;
};

// Counts placeholders outside quotes. Before the point, each placeholder from the first "0" on
// adds to minInt; behind it, fracMin reaches to the last "0". "#,##0.0##" gives minInt 1, fracMin
// 1, fracMax 3 and thousands.
TPatternLayout ScanPattern(const QString& section)
{
    TPatternLayout l;
    bool afterPoint = false;
    bool zeroSeen = false;
    QChar quote;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                ++l.fracMax;
                if (c == QLatin1Char('0'))
                    l.fracMin = l.fracMax;
            } else {
                if (c == QLatin1Char('0'))
                    zeroSeen = true;
                if (zeroSeen)
                    ++l.minInt;
            }
        } else if (c == QLatin1Char(',') && !afterPoint) {
            l.thousands = true;
        }
    }
    return l;
}

// Fills the section in, with d already rounded to l.fracMax decimals. The sign goes before
// everything, literals included. "#.##" with 0.5 gives ".5", because minInt 0 allows an empty
// integer part.
QString ApplyPattern(const QString& section, const TPatternLayout& l, const TDecimal& d,
                     bool negative, const TFormatSettings& settings)
{
    std::string intDigits = IntDigits(d);
    if (static_cast<int>(intDigits.size()) < l.minInt)
        intDigits.insert(0, static_cast<size_t>(l.minInt - static_cast<int>(intDigits.size())), '0');
    const QString intText = l.thousands ? GroupThousands(intDigits, settings.ThousandSeparator)
                                        : QString::fromLatin1(intDigits.c_str());
    std::string frac = FracDigits(d, l.fracMax);
    // Drops zeros that only "#" places would show: "0.0##" turns "500" into "5", while fracMin
    // keeps the first decimal even if it is zero.
    while (static_cast<int>(frac.size()) > l.fracMin && frac.back() == '0')
        frac.pop_back();

    QString out;
    if (negative)
        out += QLatin1Char('-');
    bool intDone = false;
    bool afterPoint = false;
    size_t fracIndex = 0;
    QChar quote;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (!afterPoint && (c == QLatin1Char('0') || c == QLatin1Char('#'))) {
            if (!intDone) {
                // The first placeholder receives the whole integer part, so a number with more
                // digits than the pattern has places loses none.
                out += intText;
                intDone = true;
            }
        } else if (c == QLatin1Char(',')) {
            // placement is computed, not taken from the pattern
        } else if (!afterPoint && c == QLatin1Char('.')) {
            afterPoint = true;
            // A pattern such as ".00" has no integer placeholder, so the integer part is written
            // at the point: 12.5 gives "12.50".
            if (!intDone) {
                out += intText;
                intDone = true;
            }
            if (!frac.empty())
                out += settings.DecimalSeparator;
        } else if (afterPoint && (c == QLatin1Char('0') || c == QLatin1Char('#'))) {
            if (fracIndex < frac.size())
                out += QLatin1Char(frac[fracIndex++]);
        } else {
            out += c;
        }
    }
    return out;
}
}  // namespace

TFormatSettings::TFormatSettings()
    : ShortMonthNames{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                      QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                      QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                      QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")},
      LongMonthNames{QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                     QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
                     QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
                     QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")},
      ShortDayNames{QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
                    QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
                    QStringLiteral("Sat")},
      LongDayNames{QStringLiteral("Sunday"),   QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                   QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                   QStringLiteral("Saturday")}
{
}

TFormatSettings DefaultFormatSettings()
{
    return TFormatSettings();
}

// Returns the live object, so a change made through the reference reaches all later users.
// DefaultFormatSettings returns a fresh copy instead.
TFormatSettings& SystemFormatSettings()
{
    return systemOwner().settings;
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (precision < 1)
        precision = 1;
    if (precision > 17)
        precision = 17;
    if (digits < 0)
        digits = 0;
    if (digits > 18)
        digits = 18;

    // Rounding to precision comes before any rounding to decimals, and the layout choice below
    // uses the exponent after it, so a carry such as 9.99 to 10 is already counted.
    TDecimal d = ToDecimal(value, precision);
    QString body;
    switch (format) {
    case ffGeneral:
        if (d.digits.empty()) {
            // 0.00001 has exponent -4 and stays "0.00001"; 0.000001 has -5 and becomes "1E-6".
            body = QStringLiteral("0");
        } else if (d.exponent > precision || d.exponent < -4) {
            body = ExponentText(d, precision, false, false, 1, settings);
        } else {
            const int decimals = std::max(0, static_cast<int>(d.digits.size()) - d.exponent);
            body = FixedText(d, decimals, false, settings);
        }
        break;
    case ffExponent:
        body = ExponentText(d, precision, true, true, std::min(digits, 4), settings);
        break;
    case ffFixed:
    case ffNumber:
        // With more integer digits than precision, fixed text would show zeros in place of unknown
        // digits. 12345678 with precision 7 gives "1.234568E+7".
        if (d.exponent > precision) {
            body = ExponentText(d, precision, true, true, 0, settings);
        } else {
            RoundDecimals(d, digits);
            body = FixedText(d, digits, format == ffNumber, settings);
        }
        break;
    }
    // No "-" on a value that rounds to zero.
    if (value < 0 && !d.digits.empty())
        body.prepend(QLatin1Char('-'));
    return body;
}

QString FloatToStr(double value, const TFormatSettings& settings)
{
    return FloatToStrF(value, ffGeneral, 15, 0, settings);
}

QString FormatFloat(const QString& format, double value, const TFormatSettings& settings)
{
    if (format.isEmpty() || !std::isfinite(value))
        return FloatToStr(value, settings);
    const QStringList sections = SplitSections(format);
    QString section = sections.at(0);
    bool signInFront = value < 0;
    // An empty negative section falls back to the first one with a leading "-". A filled one
    // brings its own sign or brackets.
    if (value < 0 && sections.size() > 1 && !sections.at(1).isEmpty()) {
        section = sections.at(1);
        signInFront = false;
    }
    TPatternLayout layout = ScanPattern(section);
    TDecimal d = ToDecimal(value, 15);
    // The step over 15 digits hides binary noise: 1.005 is stored slightly too low, becomes 1.005
    // again at 15 digits, and "0.00" then gives "1.01".
    RoundDecimals(d, layout.fracMax);
    if (d.digits.empty()) {
        signInFront = false;
        // Tested after rounding, so 0.001 with "0.00;-0.00;'none'" gives "none". The layout must
        // be scanned again for the new section.
        if (sections.size() > 2 && !sections.at(2).isEmpty()) {
            section = sections.at(2);
            layout = ScanPattern(section);
        }
    }
    return ApplyPattern(section, layout, d, signInFront, settings);
}

// Copies the accepted characters into a plain ASCII text with "." as separator, so from_chars can
// read it whatever the settings are. With a decimal comma "12,5" is read as 12.5. The caller's
// value is untouched on failure.
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& settings)
{
    const QString s = text.trimmed();
    std::string normal;
    int i = 0;
    const int n = static_cast<int>(s.size());
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        if (s[i] == QLatin1Char('-'))
            normal.push_back('-');
        ++i;
    }
    int mantissaDigits = 0;
    // isDigit also accepts digits of other scripts; the limit of 128 keeps to ASCII, so the cast
    // to char loses nothing.
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
        normal.push_back(static_cast<char>(s[i].unicode()));
        ++mantissaDigits;
        ++i;
    }
    if (i < n && s[i] == settings.DecimalSeparator) {
        normal.push_back('.');
        ++i;
        while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
            normal.push_back(static_cast<char>(s[i].unicode()));
            ++mantissaDigits;
            ++i;
        }
    }
    // Rejects a lone sign or separator, while "5." and ".5" pass with one digit.
    if (mantissaDigits == 0)
        return false;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        normal.push_back('e');
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
            // A plus may be copied here, as from_chars refuses it only in front of the number.
            normal.push_back(static_cast<char>(s[i].unicode()));
            ++i;
        }
        int expDigits = 0;
        while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
            normal.push_back(static_cast<char>(s[i].unicode()));
            ++expDigits;
            ++i;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    // from_chars takes no leading '+', and a leading '.' is fine for it.
    double result = 0;
    const char* begin = normal.data();
    const char* end = normal.data() + normal.size();
    const auto r = std::from_chars(begin, end, result, std::chars_format::general);
    // Overflow such as "1E999" ends here as a failure, not as infinity.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(result))
        return false;
    value = result;
    return true;
}

double StrToFloat(const QString& text, const TFormatSettings& settings)
{
    double v = 0;
    if (!TryStrToFloat(text, v, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

// Gives the fallback for every text TryStrToFloat rejects, an empty one included.
double StrToFloatDef(const QString& text, double fallback, const TFormatSettings& settings)
{
    double v = 0;
    return TryStrToFloat(text, v, settings) ? v : fallback;
}
