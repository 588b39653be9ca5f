/*
 * Turns the numbers and date-times of data rows into text and back, with quick paths in front of
 * the general routines. A value goes through WriteFixedValueFast and, when that declines, through
 * its decimal digits or FormatFloat. The date-time formatter compiles its format once into steps
 * and keeps the text of the current day and minute, so rows of the same minute only write what
 * follows. The parser keeps the last date it encoded. Both change these caches while working, so
 * one object must not serve two threads at once.
 */
#include "data/row_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/date_time_format.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "foundation/veltara_utils.h"

namespace {
// ---- Values

// |value| as 0.d1d2...dn x 10^exponent, rounded half up to 15 significant
// digits exactly as FormatFloat does it; no trailing zeros, n = 0 for zero.
struct TDigits {
    // ReadScientific stores at most 20 digits; the spare places leave room for the digit a carry
    // in RoundTo puts in front.
    char d[24];
    int n = 0;
    int exponent = 0;
};

void StripZeros(TDigits& t)
{
    // Zero ends up with n = 0 and exponent 0, so callers can recognise it by n alone.
    while (t.n > 0 && t.d[t.n - 1] == '0')
        --t.n;
    if (t.n == 0)
        t.exponent = 0;
}

// Keeps keep digits, rounding the rest half up.
void RoundTo(TDigits& t, int keep)
{
    if (keep >= t.n)
        return;
    // The value lies more than one place below the last one kept: 0.004 to one decimal has
    // exponent -2, so keep is -1 and the result is zero.
    if (keep < 0) {
        t.n = 0;
        t.exponent = 0;
        return;
    }
    const bool up = t.d[keep] >= '5';
    t.n = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && t.d[i] == '9') {
            t.d[i] = '0';
            --i;
        }
        // The carry stopped at a digit below 9. Otherwise all kept digits were 9, or none were
        // kept, and a new 1 goes in front: 9.996 to two decimals turns 999 into 1000 with exponent
        // 2, which is 10.00, and 0.6 to none becomes 1.
        if (i >= 0) {
            ++t.d[i];
        } else {
            std::memmove(t.d + 1, t.d, static_cast<size_t>(t.n));
            t.d[0] = '1';
            ++t.n;
            ++t.exponent;
        }
    }
    StripZeros(t);
}

// Digits and exponent of a scientific text "d.ddde+XX".
void ReadScientific(const char* b, const char* e, TDigits& t)
{
    t.n = 0;
    const char* p = b;
    for (; p < e && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && t.n < 20)
            t.d[t.n++] = *p;
    int exp = 0;
    // from_chars takes a minus but no plus, so the plus of the exponent is stepped over.
    if (p < e)
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), e, exp);
    // The scientific form has one digit before the point, ours has none: "1.25e+02" gives the
    // digits 125 and exponent 3.
    t.exponent = exp + 1;
    StripZeros(t);
}

void ToDigits(double a, TDigits& t)
{
    char buf[64];
    // The shortest text that reads back as the value: when it has at most
    // 15 digits it is the value rounded to 15 digits.
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    ReadScientific(buf, r.ptr, t);
    if (t.n > 15) {
        // Precision 16 means 17 digits, which RoundTo then cuts to 15: 0.1 + 0.2 reads
        // 3.0000000000000004e-01 and comes out as 0.3.
        r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 16);
        ReadScientific(buf, r.ptr, t);
        RoundTo(t, 15);
    }
}

void AppendLatin1(std::string& AOut, const QString& AText)
{
    // The bytes are Windows-1252, which differs from Latin-1 between 0x80 and 0x9F.
    const QByteArray b = EncodeWindows1252(AText);
    AOut.append(b.constData(), static_cast<size_t>(b.size()));
}

// The digits of 0..99 in pairs: a pair per division halves the divisions
// of a number's text.
struct TDigitPairs {
    char Pairs[200];
    constexpr TDigitPairs() : Pairs()
    {
        for (int k = 0; k < 100; ++k) {
            // The pair of k starts at 2 * k: 47 puts '4' at 94 and '7' at 95.
            Pairs[2 * k] = static_cast<char>('0' + k / 10);
            Pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
        }
    }
};
constexpr TDigitPairs kDigits;

// AValue with zeros in front up to ADigits characters.
char* WriteNumber(char* AOut, int AValue, int ADigits)
{
    // The fields of a date-time: two digits, one where it has one, three
    // for the milliseconds.
    if (AValue >= 0 && AValue < 100 && ADigits <= 2) {
        // The pair already holds the leading zero, so 7 with two digits copies "07"; only a single
        // digit without padding goes on to the line below.
        if (AValue >= 10 || ADigits == 2) {
            std::memcpy(AOut, kDigits.Pairs + 2 * AValue, 2);
            return AOut + 2;
        }
        *AOut = static_cast<char>('0' + AValue);
        return AOut + 1;
    }
    if (AValue >= 0 && AValue < 1000 && ADigits == 3) {
        *AOut = static_cast<char>('0' + AValue / 100);
        // For 45 milliseconds the hundreds give '0' and the pair "45".
        std::memcpy(AOut + 1, kDigits.Pairs + 2 * (AValue % 100), 2);
        return AOut + 3;
    }
    // Four-digit years and numbers outside the quick cases end here; 16 bytes hold the longest
    // int, "-2147483648".
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, AValue);
    const int length = static_cast<int>(r.ptr - buf);
    for (int k = length; k < ADigits; ++k)
        *AOut++ = '0';
    for (int k = 0; k < length; ++k)
        *AOut++ = buf[k];
    return AOut;
}

// The most bytes WriteNumber gives for an int with up to 4 padding digits.
constexpr size_t kMaxNumberBytes = 11;

// The bytes TRowDateTimeFormatter::Write copies of a short minute's text.
constexpr size_t kPrefixCopy = 32;

bool AsciiChar(QChar c, char& out)
{
    // On failure out keeps its old value. Below 128 a character is the same single byte in UTF-8
    // and Windows-1252.
    if (c.isNull() || c.unicode() >= 128)
        return false;
    out = static_cast<char>(c.unicode());
    return true;
}

// ---- Date-time scanning, as the general parser does it.
struct TScan {
    const char* s;
    size_t n;
    size_t pos = 0;

    void Blanks()
    {
        while (pos < n && s[pos] == ' ')
            ++pos;
    }
    bool AtEnd()
    {
        Blanks();
        return pos >= n;
    }
    bool Number(int& value, int& length, int maxDigits)
    {
        // Scans with a copy of pos and stores it only on success, so a failed Number or Char
        // leaves the position, blanks included, where it was.
        size_t k = pos;
        while (k < n && s[k] == ' ')
            ++k;
        int v = 0;
        int len = 0;
        while (k < n && s[k] >= '0' && s[k] <= '9') {
            // A longer run of digits fails as a whole instead of being split, and the small limits
            // keep v from overflowing.
            if (++len > maxDigits)
                return false;
            v = v * 10 + (s[k] - '0');
            ++k;
        }
        if (len == 0)
            return false;
        value = v;
        length = len;
        pos = k;
        return true;
    }
    bool Char(char c)
    {
        size_t k = pos;
        while (k < n && s[k] == ' ')
            ++k;
        if (k >= n || s[k] != c)
            return false;
        pos = k + 1;
        return true;
    }
};
}  // namespace

char FastDecimalSeparator(const TFormatSettings& ASettings)
{
    char sep = 0;
    // 0 stands for a separator that is not one ASCII byte; WriteFixedValueFast declines every
    // value when given it.
    return AsciiChar(ASettings.DecimalSeparator, sep) ? sep : 0;
}

namespace {
// The last ADigits digits of AValue, zeros in front, written backwards to
// end at AEnd (unrolled for each count of decimals); what is left of AValue.
template <int ADigits>
uint32_t WriteDecimalsBack(char* AEnd, uint32_t AValue)
{
    if constexpr (ADigits >= 2) {
        // Two digits per step, the last pair first: three digits of 12345 write "45", then '3'
        // before it, and return 12.
        std::memcpy(AEnd - 2, kDigits.Pairs + 2 * (AValue % 100), 2);
        return WriteDecimalsBack<ADigits - 2>(AEnd - 2, AValue / 100);
    } else if constexpr (ADigits == 1) {
        AEnd[-1] = static_cast<char>('0' + AValue % 10);
        return AValue / 10;
    } else {
        return AValue;
    }
}
}  // namespace

char* WriteFixedValueFast(char* AOut, double AValue, int ADecimals, char ADecimalSeparator)
{
    // nullptr means that nothing was written and the caller has to take the general way, as
    // AppendFixedValue does.
    if (ADecimalSeparator == 0)
        return nullptr;
    const int dec = std::clamp(ADecimals, 0, 6);
    // Most values: scaled to an integer well inside the exact range of a
    // double and not near a half, rounding the scaled value is rounding its
    // 15-digit decimal form.
    static constexpr double kScale[7] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    const double scaled = std::fabs(AValue) * kScale[dec];
    // Also false for infinities and NaN, and for every value at or above
    // 1e15, which the general routine writes in its own way.
    if (!(scaled < 1e9))
        return nullptr;
    // Below 1e9 the conversion truncates, which for a value that is not
    // negative is its floor, and the fraction is exact.
    const uint32_t whole = static_cast<uint32_t>(scaled);
    // Close to a half the binary error of the product could decide the rounding, so such values
    // are declined: 2.675 to two decimals scales to about 267.5. With 12.346 the scaled 1234.6
    // gives 1234 and 0.6, hence 1235.
    const double fraction = scaled - whole;
    if (!(std::fabs(fraction - 0.5) > 1e-4))
        return nullptr;
    // Below 1e9 + 1: 32-bit arithmetic is exact and quicker.
    const uint32_t n = whole + (fraction > 0.5 ? 1 : 0);
    // Written backwards from the end of a scratch text (the decimals, the
    // separator, the whole part, at least "0", and the sign), then copied as
    // a fixed MaxFastValueBytes: no length to work out first and no copy call.
    char text[2 * MaxFastValueBytes];
    // The text ends in the middle of the array, so a copy of MaxFastValueBytes from any start p
    // stays inside it. The longest text has 12 bytes: sign, ten digits and separator.
    char* const end = text + MaxFastValueBytes;
    char* p = end;
    uint32_t integral = n;
    switch (dec) {
    case 0: break;
    case 1: integral = WriteDecimalsBack<1>(p, n); p -= 1; break;
    case 2: integral = WriteDecimalsBack<2>(p, n); p -= 2; break;
    case 3: integral = WriteDecimalsBack<3>(p, n); p -= 3; break;
    case 4: integral = WriteDecimalsBack<4>(p, n); p -= 4; break;
    case 5: integral = WriteDecimalsBack<5>(p, n); p -= 5; break;
    default: integral = WriteDecimalsBack<6>(p, n); p -= 6; break;
    }
    if (dec > 0)
        *--p = ADecimalSeparator;
    // integral now holds the part before the separator, again written in pairs from the right; the
    // last one or two digits follow below.
    while (integral >= 100) {
        p -= 2;
        std::memcpy(p, kDigits.Pairs + 2 * (integral % 100), 2);
        integral /= 100;
    }
    // A whole part of 0 takes the other branch and writes "0", so 0.05 does not begin with the
    // separator.
    if (integral >= 10) {
        p -= 2;
        std::memcpy(p, kDigits.Pairs + 2 * integral, 2);
    } else {
        *--p = static_cast<char>('0' + integral);
    }
    // Testing the rounded n keeps the minus off a zero: -0.001 to two decimals is "0.00".
    if (AValue < 0 && n > 0)
        *--p = '-';
    // AOut needs room for MaxFastValueBytes even for a short text; the bytes behind the returned
    // end are meaningless.
    std::memcpy(AOut, p, MaxFastValueBytes);
    return AOut + (end - p);
}

void AppendFixedValue(std::string& AOut, double AValue, int ADecimals, const TFormatSettings& ASettings)
{
    const int dec = std::clamp(ADecimals, 0, 6);
    char sep = 0;
    // Infinities, NaN, values from 1e15 up and separators outside ASCII are left to FormatFloat.
    if (!std::isfinite(AValue) || std::fabs(AValue) >= 1e15 || !AsciiChar(ASettings.DecimalSeparator, sep)) {
        AppendLatin1(AOut, FormatFloat(DecimalsToFormat(dec), AValue, ASettings));
        return;
    }
    char fast[MaxFastValueBytes];
    if (const char* end = WriteFixedValueFast(fast, AValue, dec, sep)) {
        AOut.append(fast, static_cast<size_t>(end - fast));
        return;
    }
    TDigits t;
    ToDigits(std::fabs(AValue), t);
    // Digits before the point plus decimals are kept. For 2.675 to two decimals that is 1 + 2 = 3
    // of 2675, and the 5 rounds up to 2.68, although the double itself lies slightly below 2.675.
    if (t.n > 0)
        RoundTo(t, t.exponent + dec);
    if (AValue < 0 && t.n > 0)
        AOut.push_back('-');
    if (t.n == 0 || t.exponent <= 0) {
        AOut.push_back('0');
    } else {
        // Places beyond the stored digits are zeros that StripZeros removed: 1e12 is the digit 1
        // with exponent 13.
        for (int i = 0; i < t.exponent; ++i)
            AOut.push_back(i < t.n ? t.d[i] : '0');
    }
    if (dec > 0) {
        AOut.push_back(sep);
        for (int i = 0; i < dec; ++i) {
            // A negative index is a zero between the point and the first digit: 0.05 has the digit
            // 5 and exponent -1, so the decimals read index -1 as '0' and index 0 as '5'.
            const int index = t.exponent + i;
            AOut.push_back(t.n > 0 && index >= 0 && index < t.n ? t.d[index] : '0');
        }
    }
}

// ---- TRowDateTimeFormatter

TRowDateTimeFormatter::TRowDateTimeFormatter(const QString& AFormat, const TFormatSettings& ASettings, bool AUtf8)
    : FFormat(AFormat.isEmpty() ? QStringLiteral("c") : AFormat), FSettings(ASettings), FUtf8(AUtf8)
{
    // An empty format became "c", which Compile refuses, so it is written by FormatDateTime. Steps
    // collected before a refusal are dropped.
    FCompiled = Compile(FFormat, 0);
    if (!FCompiled)
        FSteps.clear();
    // An upper bound for one text: literals count with their length, other steps with the longest
    // number. Append sizes its buffer by it.
    for (const TStep& step : FSteps)
        FMaxBytes += step.Op == opLiteral ? step.Text.size() : kMaxNumberBytes;
    FMaxBytes += kPrefixCopy;  // room for the fixed copies of the prefixes
    // Both prefixes get the full size at once, because CopyPrefix may read kPrefixCopy bytes
    // however short the text in them is.
    FDayPrefix.assign(FMaxBytes, '\0');
    FMinutePrefix.assign(FMaxBytes, '\0');
    // Splits the program into a part that changes with the day, one that changes with the minute
    // and the rest. The comparisons rely on the order of the step codes in their enumeration.
    while (FFirstTimeStep < FSteps.size() && FSteps[FFirstTimeStep].Op <= opYear4)
        ++FFirstTimeStep;
    FFirstSecondStep = FFirstTimeStep;
    while (FFirstSecondStep < FSteps.size() && FSteps[FFirstSecondStep].Op < opSec1)
        ++FFirstSecondStep;
    const size_t tail = FSteps.size() - FFirstSecondStep;
    // Two common endings get their own code in Write: "ss" alone, and "ss", one separator byte and
    // "zzz". A separator of two bytes in UTF-8 does not qualify.
    if (tail == 1 && FSteps[FFirstSecondStep].Op == opSec2) {
        FTail = tailSeconds;
    } else if (tail == 3 && FSteps[FFirstSecondStep].Op == opSec2 && FSteps[FFirstSecondStep + 1].Op == opLiteral &&
               FSteps[FFirstSecondStep + 1].Text.size() == 1 && FSteps[FFirstSecondStep + 2].Op == opMsec3) {
        FTail = tailSecondsMs;
        FTailSep = FSteps[FFirstSecondStep + 1].Text[0];
    }
}

void TRowDateTimeFormatter::AddLiteral(const QString& AText)
{
    const QByteArray b = FUtf8 ? AText.toUtf8() : EncodeWindows1252(AText);
    // Neighbouring literals are joined into one step, which saves copies and lets the constructor
    // judge a separator by its whole length.
    if (!FSteps.empty() && FSteps.back().Op == opLiteral)
        FSteps.back().Text.append(b.constData(), static_cast<size_t>(b.size()));
    else
        FSteps.push_back(TStep{opLiteral, std::string(b.constData(), static_cast<size_t>(b.size()))});
}

bool TRowDateTimeFormatter::Compile(const QString& AFormat, int ALevel)
{
    // Mirrors the general formatter; what it cannot do in a fixed program
    // (names, 12-hour clock, "c") leaves the format to FormatDateTime.
    if (ALevel >= 2)
        return true;
    // Remembers the last letter token, so an M after an H means minutes even across a colon:
    // "hh:mm" is hour and minute.
    QChar lastToken = QLatin1Char(' ');
    qsizetype i = 0;
    const qsizetype n = AFormat.size();
    auto count = [&](QChar starter) {
        qsizetype k = i;
        while (k < n && AFormat[k] == starter)
            ++k;
        // Counts the run of the same character, in the same case, and moves i behind it; each
        // branch that calls it must not advance i again.
        const int c = static_cast<int>(k - i);
        i = k;
        return c;
    };
    while (i < n) {
        const QChar starter = AFormat[i];
        QChar token = starter;
        if (token.unicode() >= u'a' && token.unicode() <= u'z')
            token = QChar(static_cast<char16_t>(token.unicode() - 32));
        if (token >= QLatin1Char('A') && token <= QLatin1Char('Z')) {
            if (token == QLatin1Char('M') && lastToken == QLatin1Char('H'))
                token = QLatin1Char('N');
            lastToken = token;
        }
        switch (token.unicode()) {
        case u'Y':
            FSteps.push_back(TStep{count(starter) <= 2 ? opYear2 : opYear4, {}});
            break;
        case u'M': {
            const int c = count(starter);
            // Three or more M ask for month names, which no step can write.
            if (c > 2)
                return false;
            FSteps.push_back(TStep{c == 1 ? opMonth1 : opMonth2, {}});
            break;
        }
        case u'D': {
            const int c = count(starter);
            // One or two D are the day number and five stand for the short date format, compiled
            // in place one level deeper. The nesting limit at the top ends formats that refer to
            // each other.
            if (c == 1 || c == 2)
                FSteps.push_back(TStep{c == 1 ? opDay1 : opDay2, {}});
            else if (c == 5) {
                if (!Compile(FSettings.ShortDateFormat, ALevel + 1))
                    return false;
            } else
                return false;
            break;
        }
        case u'H': {
            const int c = count(starter);
            // An am/pm marker later in the format would switch to the 12-hour clock.
            bool quoted = false;
            // Looks only as far as the next unquoted h, which makes its own search; letters inside
            // quotes do not count.
            for (qsizetype k = i; k < n; ++k) {
                const QChar ch = AFormat[k];
                if (ch == QLatin1Char('\'') || ch == QLatin1Char('"'))
                    quoted = !quoted;
                else if (!quoted && (ch == QLatin1Char('a') || ch == QLatin1Char('A')))
                    return false;
                else if (!quoted && (ch == QLatin1Char('h') || ch == QLatin1Char('H')))
                    break;
            }
            FSteps.push_back(TStep{c == 1 ? opHour1 : opHour2, {}});
            break;
        }
        case u'N':
            FSteps.push_back(TStep{count(starter) == 1 ? opMin1 : opMin2, {}});
            break;
        case u'S':
            FSteps.push_back(TStep{count(starter) == 1 ? opSec1 : opSec2, {}});
            break;
        case u'Z':
            FSteps.push_back(TStep{count(starter) == 1 ? opMsec1 : opMsec3, {}});
            break;
        case u'T':
            if (!Compile(count(starter) == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, ALevel + 1))
                return false;
            break;
        case u'C':
        case u'A':
            return false;
        case u'/':
            // A null separator writes nothing, but the character of the format is still consumed.
            if (!FSettings.DateSeparator.isNull())
                AddLiteral(QString(FSettings.DateSeparator));
            ++i;
            break;
        case u':':
            if (!FSettings.TimeSeparator.isNull())
                AddLiteral(QString(FSettings.TimeSeparator));
            ++i;
            break;
        case u'\'':
        case u'"': {
            // Without a closing quote the rest of the format is literal text.
            const qsizetype close = AFormat.indexOf(starter, i + 1);
            const qsizetype end = close < 0 ? n : close;
            AddLiteral(AFormat.mid(i + 1, end - i - 1));
            i = close < 0 ? n : close + 1;
            break;
        }
        default:
            AddLiteral(QString(starter));
            ++i;
            break;
        }
    }
    return true;
}

void TRowDateTimeFormatter::Append(std::string& AOut, TDateTime AValue)
{
    if (!FCompiled) {
        const QString text = FormatDateTime(FFormat, AValue, FSettings);
        if (FUtf8) {
            const QByteArray b = text.toUtf8();
            AOut.append(b.constData(), static_cast<size_t>(b.size()));
        } else {
            AppendLatin1(AOut, text);
        }
        return;
    }
    const size_t before = AOut.size();
    // Grows to the upper bound, lets Write fill the bytes in place and cuts back to the real end.
    AOut.resize(before + FMaxBytes);
    char* end = Write(AOut.data() + before, AValue);
    AOut.resize(static_cast<size_t>(end - AOut.data()));
}

int64_t TRowDateTimeFormatter::SelectMinute(TDateTime AValue)
{
    const int64_t ms = DateTimeToMSecs(AValue);
    // Division truncates towards zero, so negative values are corrected to the floor: -1 ms
    // belongs to minute -1 and day -1, which leaves 86399999 ms of the day, 23:59:59.999.
    int64_t minute = ms / 60000;
    if (ms % 60000 != 0 && ms < 0)
        --minute;
    // A day is a whole number of minutes: the day follows from the minute.
    int64_t day = minute / 1440;
    if (minute % 1440 != 0 && minute < 0)
        --day;
    if (minute != FCachedMinute) {
        // A new day always brings a new minute, so the day needs checking only here. The date
        // fields and the day text must be renewed before the minute text is built from them.
        if (day != FCachedDay) {
            DecodeDate(MSecsToDateTime(day * MSecsPerDayInt), FYear, FMonth, FDay);
            FCachedDay = day;
            char* end = WriteSteps(FDayPrefix.data(), 0, FFirstTimeStep, 0);
            FDayPrefixLength = static_cast<size_t>(end - FDayPrefix.data());
        }
        FCachedMinute = minute;
        char* end = CopyPrefix(FMinutePrefix.data(), FDayPrefix, FDayPrefixLength);
        // The start of the minute is enough, as these steps hold no seconds. Date steps placed
        // after the time also run here and use the decoded fields.
        end = WriteSteps(end, FFirstTimeStep, FFirstSecondStep, (minute - day * 1440) * 60000);
        FMinutePrefixLength = static_cast<size_t>(end - FMinutePrefix.data());
    }
    return ms - day * MSecsPerDayInt;
}

char* TRowDateTimeFormatter::CopyPrefix(char* AOut, const std::string& APrefix, size_t ALength)
{
    // The usual date and minute ("dd.mm.yyyy hh:nn:") fit a fixed copy, which
    // is a few moves rather than a library call; AOut has room for it.
    if (ALength <= kPrefixCopy)
        std::memcpy(AOut, APrefix.data(), kPrefixCopy);
    else
        std::memcpy(AOut, APrefix.data(), ALength);
    // The fixed copy may have put stray bytes behind this point; the next write goes over them or
    // the caller cuts them off.
    return AOut + ALength;
}

char* TRowDateTimeFormatter::Write(char* AOut, TDateTime AValue)
{
    // Without a compiled program there is no bound for the length, so such formats have to go
    // through Append.
    if (!FCompiled)
        return nullptr;
    // Has to come before the copy, since it brings FMinutePrefix up to the minute of AValue.
    const int64_t msOfDay = SelectMinute(AValue);
    char* end = CopyPrefix(AOut, FMinutePrefix, FMinutePrefixLength);
    if (FTail == tailSteps)
        return WriteSteps(end, FFirstSecondStep, FSteps.size(), msOfDay);
    // 45678 ms within the minute give second 45 and 678 ms, written as "45", the separator, '6'
    // and "78".
    const int msOfMinute = static_cast<int>(msOfDay % 60000);
    const int sec = msOfMinute / 1000;
    std::memcpy(end, kDigits.Pairs + 2 * sec, 2);
    if (FTail == tailSeconds)
        return end + 2;
    const int msec = msOfMinute - sec * 1000;
    end[2] = FTailSep;
    end[3] = static_cast<char>('0' + msec / 100);
    std::memcpy(end + 4, kDigits.Pairs + 2 * (msec % 100), 2);
    return end + 6;
}

char* TRowDateTimeFormatter::WriteSteps(char* AOut, size_t AFrom, size_t ATo, int64_t AMsOfDay) const
{
    // Hour to millisecond come from the argument, but day, month and year from the fields
    // SelectMinute decoded last.
    const int64_t msOfDay = AMsOfDay;
    const int hour = static_cast<int>(msOfDay / 3600000);
    const int min = static_cast<int>(msOfDay / 60000 % 60);
    const int sec = static_cast<int>(msOfDay / 1000 % 60);
    const int msec = static_cast<int>(msOfDay % 1000);
    for (size_t k = AFrom; k < ATo; ++k) {
        const TStep& s = FSteps[k];
        switch (s.Op) {
        case opLiteral:
            std::memcpy(AOut, s.Text.data(), s.Text.size());
            AOut += s.Text.size();
            break;
        case opDay1:
            AOut = WriteNumber(AOut, FDay, 1);
            break;
        case opDay2:
            AOut = WriteNumber(AOut, FDay, 2);
            break;
        case opMonth1:
            AOut = WriteNumber(AOut, FMonth, 1);
            break;
        case opMonth2:
            AOut = WriteNumber(AOut, FMonth, 2);
            break;
        case opYear2:
            AOut = WriteNumber(AOut, FYear % 100, 2);
            break;
        case opYear4:
            AOut = WriteNumber(AOut, FYear, 4);
            break;
        case opHour1:
            AOut = WriteNumber(AOut, hour, 1);
            break;
        case opHour2:
            AOut = WriteNumber(AOut, hour, 2);
            break;
        case opMin1:
            AOut = WriteNumber(AOut, min, 1);
            break;
        case opMin2:
            AOut = WriteNumber(AOut, min, 2);
            break;
        case opSec1:
            AOut = WriteNumber(AOut, sec, 1);
            break;
        case opSec2:
            AOut = WriteNumber(AOut, sec, 2);
            break;
        case opMsec1:
            AOut = WriteNumber(AOut, msec, 1);
            break;
        case opMsec3:
            AOut = WriteNumber(AOut, msec, 3);
            break;
        }
    }
    return AOut;
}

// ---- TRowDateTimeParser

TRowDateTimeParser::TRowDateTimeParser(const TFormatSettings& ASettings) : FSettings(ASettings)
{
    // The first year, month or day letter of the short date format settles the order: 2 is
    // year-month-day, 0 month-day-year, 1 day-month-year. E counts as a year letter.
    for (const QChar c : ASettings.ShortDateFormat) {
        const char16_t u = c.toUpper().unicode();
        if (u == u'E' || u == u'Y') {
            FOrder = 2;
            break;
        }
        if (u == u'M') {
            FOrder = 0;
            break;
        }
        if (u == u'D') {
            FOrder = 1;
            break;
        }
    }
    // Blank or digit separators would be confused with what the scanner skips or reads as numbers,
    // so such settings use only the general parser.
    FFast = AsciiChar(ASettings.DateSeparator, FDateSep) && AsciiChar(ASettings.TimeSeparator, FTimeSep) &&
            AsciiChar(ASettings.DecimalSeparator, FDecSep) && FDateSep != ' ' && FTimeSep != ' ' &&
            !(FDateSep >= '0' && FDateSep <= '9') && !(FTimeSep >= '0' && FTimeSep <= '9');
    // Two-digit years fall in the window around the current year, worked
    // out once for the whole file.
    int y = 0, m = 0, d = 0;
    DecodeDate(Now(), y, m, d);
    // The first year of the window: in 2024 with a window of 50 it is 1974.
    FPivot = y - ASettings.TwoDigitYearCenturyWindow;
}

bool TRowDateTimeParser::FastParse(const char* s, size_t n, TDateTime& AValue)
{
    TScan sc{s, n};
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    // A date needs all three numbers; anything shorter, or a number of more than four digits, goes
    // to the general parser.
    if (!sc.Number(n1, l1, 4) || !sc.Char(FDateSep) || !sc.Number(n2, l2, 4) || !sc.Char(FDateSep) ||
        !sc.Number(n3, l3, 4))
        return false;
    int y = 0, mo = 0, d = 0, yearLen = 0;
    switch (FOrder) {
    case 0:
        mo = n1, d = n2, y = n3, yearLen = l3;
        break;
    case 1:
        d = n1, mo = n2, y = n3, yearLen = l3;
        break;
    default:
        y = n1, mo = n2, d = n3, yearLen = l1;
        break;
    }
    // The digits typed decide, not the value, so "0024" stays the year 24. With 1974 as pivot, 74
    // becomes 1974, while 73 gives 1973, lies before the pivot and becomes 2073.
    if (yearLen <= 2) {
        y += FPivot / 100 * 100;
        if (FSettings.TwoDigitYearCenturyWindow > 0 && y < FPivot)
            y += 100;
    }
    // One separator behind the date is accepted and skipped; the result does not matter.
    sc.Char(FDateSep);
    // Rows mostly repeat the date, so it is encoded only when it changes. The cache is set after
    // success, so an invalid date never enters it.
    if (y != FCachedY || mo != FCachedM || d != FCachedD) {
        TDateTime date = 0;
        if (!TryEncodeDate(y, mo, d, date))
            return false;
        FCachedY = y, FCachedM = mo, FCachedD = d;
        FCachedDayNo = static_cast<int64_t>(date);
    }
    int64_t msOfDay = 0;
    // A date alone means midnight; minutes, seconds and milliseconds may also be left out and stay
    // 0.
    if (!sc.AtEnd()) {
        int hour = 0, min = 0, sec = 0, msec = 0, len = 0;
        if (!sc.Number(hour, len, 4))
            return false;
        if (sc.Char(FTimeSep)) {
            if (!sc.Number(min, len, 4))
                return false;
            if (sc.Char(FTimeSep)) {
                if (!sc.Number(sec, len, 4))
                    return false;
                if (sc.Char(FDecSep)) {
                    if (!sc.Number(msec, len, 3))
                        return false;
                    // The digits are a decimal fraction of the second: ".5" is 500 ms and ".05" is
                    // 50 ms. More than three digits fail above.
                    for (int k = len; k < 3; ++k)
                        msec *= 10;
                }
            }
        }
        // Anything after the time (am/pm and the like) is for the general parser.
        if (!sc.AtEnd() || hour > 23 || min > 59 || sec > 59)
            return false;
        // 13:45:30.5 gives 49530 seconds and 500 ms, that is 49530500.
        msOfDay = ((static_cast<int64_t>(hour) * 60 + min) * 60 + sec) * 1000 + msec;
    }
    AValue = MSecsToDateTime(FCachedDayNo * MSecsPerDayInt + msOfDay);
    return true;
}

bool TRowDateTimeParser::Parse(const char* AText, size_t ALength, TDateTime& AValue, bool ADecodeUtf8)
{
    // A failed quick attempt is no verdict on the text; the general parser decides.
    if (FFast && FastParse(AText, ALength, AValue))
        return true;
    // Only this slower way needs decoding, as the quick one compares bytes with ASCII separators.
    const QString text = ADecodeUtf8 ? QString::fromUtf8(AText, static_cast<qsizetype>(ALength))
                                     : DecodeWindows1252(AText, static_cast<qsizetype>(ALength));
    return TryStrToDateTime(text, AValue, FSettings);
}

// ---- Numbers

bool ParseRowFloat(const char* AText, size_t ALength, char ADecimalSeparator, double& AValue)
{
    // Blanks around the number are allowed, as the general parser allows them.
    size_t b = 0, e = ALength;
    // Control characters count as blanks too; the cast keeps bytes above 127 from comparing as
    // negative.
    while (b < e && static_cast<unsigned char>(AText[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(AText[e - 1]) <= ' ')
        --e;
    char buf[80];
    size_t k = 0;
    // At most one byte is written per byte read, so up to 78 characters fit the buffer; longer
    // texts go to the general parser.
    if (e - b >= sizeof buf - 1)
        return TryStrToFloat(QString::fromLatin1(AText + b, static_cast<qsizetype>(e - b)), AValue,
                             [&] {
                                 TFormatSettings s;
                                 s.DecimalSeparator = QLatin1Char(ADecimalSeparator);
                                 return s;
                             }());
    size_t i = b;
    // from_chars refuses a leading plus, so only a minus is copied.
    if (i < e && (AText[i] == '+' || AText[i] == '-')) {
        if (AText[i] == '-')
            buf[k++] = '-';
        ++i;
    }
    int mantissa = 0;
    while (i < e && AText[i] >= '0' && AText[i] <= '9') {
        buf[k++] = AText[i++];
        ++mantissa;
    }
    // from_chars knows only the point: with a decimal comma "-3,5E+2" is rebuilt as "-3.5e+2" and
    // gives -350.
    if (i < e && AText[i] == ADecimalSeparator) {
        buf[k++] = '.';
        ++i;
        while (i < e && AText[i] >= '0' && AText[i] <= '9') {
            buf[k++] = AText[i++];
            ++mantissa;
        }
    }
    // One digit on either side of the separator is enough, so "5." and ".5" pass, but a lone
    // separator or "nan" does not.
    if (mantissa == 0)
        return false;
    if (i < e && (AText[i] == 'e' || AText[i] == 'E')) {
        buf[k++] = 'e';
        ++i;
        if (i < e && (AText[i] == '+' || AText[i] == '-'))
            buf[k++] = AText[i++];
        int expDigits = 0;
        while (i < e && AText[i] >= '0' && AText[i] <= '9') {
            buf[k++] = AText[i++];
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Anything left over, such as a unit, rejects the text.
    if (i != e)
        return false;
    double v = 0;
    const auto r = std::from_chars(buf, buf + k, v, std::chars_format::general);
    // Also refuses numbers beyond the range of a double, such as 1e999; AValue is set only on
    // success.
    if (r.ec != std::errc() || r.ptr != buf + k || !std::isfinite(v))
        return false;
    AValue = v;
    return true;
}

bool ParseRowInt(const char* AText, size_t ALength, int64_t& AValue)
{
    const char* b = AText;
    const char* e = AText + ALength;
    const char* p = b;
    // from_chars takes no plus, so it is skipped here; the test below keeps "+-5" from passing as
    // -5.
    if (p < e && *p == '+')
        ++p;
    if (p < e && ((*p >= '0' && *p <= '9') || *p == '-')) {
        int64_t v = 0;
        const auto r = std::from_chars(p, e, v);
        // The quick result counts only if the whole text was read without overflow.
        if (r.ec == std::errc() && r.ptr == e && !(p != b && *p == '-')) {
            AValue = v;
            return true;
        }
    }
    qint64 v = 0;
    // Whatever the quick way did not take, such as text with blanks in front, is decided by the
    // general routine.
    if (!TryStrToInt64(QString::fromLatin1(AText, static_cast<qsizetype>(ALength)), v))
        return false;
    AValue = v;
    return true;
}
