/*
 * Turns date-time values into text by a format string, and reads dates and times back from text.
 * For output, FormatDateTime splits the value into a TFields, and TFormatter::Append walks the
 * format, adding to one output string and calling itself for the formats kept in the settings. For
 * input, the Try routines run ScanDate and ScanTime over one TScanner, whose matching calls move
 * its position only on success, and then require that nothing but blanks is left. The plain StrTo
 * forms wrap the Try forms and throw. Formatter and scanner hold settings and text by reference,
 * so these must outlive them.
 */
#include "foundation/date_time_format.h"

namespace {
// The name lookups subtract 1 from month and dayOfWeek, so these must be 1 to 12 and 1 to 7 by the
// time a format is applied. The zero defaults only stand until FieldsOf fills the record.
struct TFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int min = 0;
    int sec = 0;
    int msec = 0;
    int dayOfWeek = 1;  // 1 = Sunday
};

// Only a to z change, so the result does not depend on the locale and other characters come back
// as they are.
QChar UpperAscii(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') ? QChar(static_cast<char16_t>(u - 32)) : c;
}

// Near the end of the text mid() gives a shorter piece, which then differs from word, so no bounds
// check is needed.
bool MatchesAt(const QString& text, qsizetype pos, QLatin1StringView word)
{
    return text.mid(pos, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

class TFormatter {
public:
    TFormatter(const TFields& f, const TFormatSettings& s) : F(f), S(s) {}

    // Adds the value, laid out by format, to Out. Each call has its own token state, so a 12-hour
    // marker inside a nested time format does not affect the format around it.
    void Append(const QString& format, int level)
    {
        // Nested formats (ddddd inside the short date format ...) stop at two levels.
        if (level >= 2)
            return;
        // The last letter token seen. Separators, blanks and quoted text do not change it, which
        // is how the mm in "hh:mm" still finds the H before it.
        QChar lastToken = QLatin1Char(' ');
        bool use12Hour = false;
        qsizetype i = 0;
        const qsizetype n = format.size();
        // Consumes the run of characters equal to starter and returns its length. The comparison
        // is exact, so "dD" is two runs of one, not one run of two.
        auto count = [&](QChar starter) {
            qsizetype k = i;
            while (k < n && format[k] == starter)
                ++k;
            const int c = static_cast<int>(k - i);
            i = k;
            return c;
        };
        while (i < n) {
            const QChar starter = format[i];
            QChar token = UpperAscii(starter);
            if (token >= QLatin1Char('A') && token <= QLatin1Char('Z')) {
                // An M directly after an hour token means minutes. It is stored as N, so in "hh:mm
                // mm" the second mm is a month again.
                if (token == QLatin1Char('M') && lastToken == QLatin1Char('H'))
                    token = QLatin1Char('N');
                lastToken = token;
            }
            switch (token.unicode()) {
            case u'Y': {
                const int c = count(starter);
                if (c <= 2)
                    Number(F.year % 100, 2);
                else
                    Number(F.year, 4);
                break;
            }
            case u'M': {
                const int c = count(starter);
                if (c <= 2)
                    Number(F.month, c);
                else if (c == 3)
                    Out += S.ShortMonthNames[static_cast<size_t>(F.month - 1)];
                else
                    Out += S.LongMonthNames[static_cast<size_t>(F.month - 1)];
                break;
            }
            case u'D': {
                const int c = count(starter);
                switch (c) {
                case 1:
                case 2:
                    Number(F.day, c);
                    break;
                case 3:
                    Out += S.ShortDayNames[static_cast<size_t>(F.dayOfWeek - 1)];
                    break;
                case 4:
                    Out += S.LongDayNames[static_cast<size_t>(F.dayOfWeek - 1)];
                    break;
                case 5:
                    // A date format that itself contains ddddd or c reaches level 2 here and adds
                    // nothing, which keeps such settings from recursing without end.
                    Append(S.ShortDateFormat, level + 1);
                    break;
                default:
                    Append(S.LongDateFormat, level + 1);
                    break;
                }
                break;
            }
            case u'H': {
                int c = count(starter);
                // An am/pm marker later in the format switches to the 12-hour clock.
                bool quoted = false;
                // Looks ahead without moving i, because the hour is written before its marker is
                // reached. The first unquoted a decides, marker or not, and the next h ends the
                // search.
                for (qsizetype k = i; k < n; ++k) {
                    const QChar ch = format[k];
                    if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
                        quoted = !quoted;
                    } else if (!quoted && (ch == QLatin1Char('a') || ch == QLatin1Char('A'))) {
                        if (MatchesAt(format, k, QLatin1StringView("am/pm")) ||
                            MatchesAt(format, k, QLatin1StringView("a/p")) ||
                            MatchesAt(format, k, QLatin1StringView("ampm")))
                            use12Hour = true;
                        break;
                    } else if (ch == QLatin1Char('h') || ch == QLatin1Char('H')) {
                        break;
                    }
                }
                int h = F.hour;
                // Midnight is 12 and afternoon hours drop by 12: 0 gives 12, 12 stays 12, 15 gives
                // 3.
                if (use12Hour) {
                    if (h == 0)
                        h = 12;
                    else if (h > 12)
                        h -= 12;
                }
                Number(h, c > 2 ? 2 : c);
                break;
            }
            case u'N':
                Number(F.min, count(starter) == 1 ? 1 : 2);
                break;
            case u'S':
                Number(F.sec, count(starter) == 1 ? 1 : 2);
                break;
            case u'Z':
                Number(F.msec, count(starter) == 1 ? 1 : 3);
                break;
            case u'T':
                Append(count(starter) == 1 ? S.ShortTimeFormat : S.LongTimeFormat, level + 1);
                break;
            case u'C':
                count(starter);
                Append(S.ShortDateFormat, level + 1);
                // At exactly midnight the time part is left out, so a pure date shows without one.
                if (F.hour != 0 || F.min != 0 || F.sec != 0 || F.msec != 0) {
                    Out += QLatin1Char(' ');
                    Append(S.LongTimeFormat, level + 1);
                }
                break;
            case u'A':
                // Longer markers are tested before shorter ones where one begins the other, as
                // aaaa before aaa. An a that starts none of them is copied as plain text.
                if (MatchesAt(format, i, QLatin1StringView("am/pm"))) {
                    // The text is taken from the format itself, which keeps its letter case:
                    // "AM/PM" at i holds AM at i and PM at i + 3.
                    Out += format.mid(F.hour >= 12 ? i + 3 : i, 2);
                    i += 5;
                    use12Hour = true;
                } else if (MatchesAt(format, i, QLatin1StringView("a/p"))) {
                    Out += format[F.hour >= 12 ? i + 2 : i];
                    i += 3;
                    use12Hour = true;
                } else if (MatchesAt(format, i, QLatin1StringView("ampm"))) {
                    Out += F.hour >= 12 ? S.TimePMString : S.TimeAMString;
                    i += 4;
                    use12Hour = true;
                } else if (MatchesAt(format, i, QLatin1StringView("aaaa"))) {
                    Out += S.LongDayNames[static_cast<size_t>(F.dayOfWeek - 1)];
                    i += 4;
                } else if (MatchesAt(format, i, QLatin1StringView("aaa"))) {
                    Out += S.ShortDayNames[static_cast<size_t>(F.dayOfWeek - 1)];
                    i += 3;
                } else {
                    Out += starter;
                    ++i;
                }
                break;
            case u'/':
                if (!S.DateSeparator.isNull())
                    Out += S.DateSeparator;
                ++i;
                break;
            case u':':
                if (!S.TimeSeparator.isNull())
                    Out += S.TimeSeparator;
                ++i;
                break;
            case u'\'':
            case u'"': {
                // Only the same kind of quote closes the literal, so "'" can stand inside double
                // quotes. Without a closing quote the rest of the format is literal.
                const qsizetype close = format.indexOf(starter, i + 1);
                const qsizetype end = close < 0 ? n : close;
                Out += format.mid(i + 1, end - i - 1);
                i = close < 0 ? n : close + 1;
                break;
            }
            default:
                Out += starter;
                ++i;
                break;
            }
        }
    }

    QString Out;

private:
    // Pads with zeros on the left and never cuts: 7 with two digits gives 07, 12 with one digit
    // stays 12.
    void Number(int value, int digits)
    {
        Out += QString::number(value).rightJustified(digits, QLatin1Char('0'));
    }

    const TFields F;
    const TFormatSettings& S;
};

// ---- parsing

enum class TDateOrder { MDY, DMY, YMD };

// The first letter among y, e, m and d settles the whole order: "dd/mm/yyyy" gives DMY. A format
// with none of them counts as MDY.
TDateOrder GetDateOrder(const QString& format)
{
    for (const QChar c : format) {
        switch (UpperAscii(c).unicode()) {
        case u'E':
        case u'Y':
            return TDateOrder::YMD;
        case u'M':
            return TDateOrder::MDY;
        case u'D':
            return TDateOrder::DMY;
        default:
            break;
        }
    }
    return TDateOrder::MDY;
}

// A failed Number, Char or Word leaves Pos where it was, so callers can try one alternative after
// another.
class TScanner {
public:
    explicit TScanner(const QString& text) : T(text) {}

    void Blanks()
    {
        while (Pos < T.size() && T[Pos] == QLatin1Char(' '))
            ++Pos;
    }

    bool AtEnd()
    {
        Blanks();
        return Pos >= T.size();
    }

    // Up to maxDigits ASCII digits after optional blanks.
    bool Number(int& value, int& length, int maxDigits = 4)
    {
        qsizetype k = Pos;
        while (k < T.size() && T[k] == QLatin1Char(' '))
            ++k;
        int v = 0;
        int len = 0;
        // A run longer than maxDigits fails as a whole instead of being split, so "20245" is no
        // year. The limits in use also keep v far from overflow.
        while (k < T.size() && T[k] >= QLatin1Char('0') && T[k] <= QLatin1Char('9')) {
            if (++len > maxDigits)
                return false;
            v = v * 10 + (T[k].unicode() - u'0');
            ++k;
        }
        if (len == 0)
            return false;
        value = v;
        length = len;
        Pos = k;
        return true;
    }

    bool Char(QChar ch)
    {
        qsizetype k = Pos;
        while (k < T.size() && T[k] == QLatin1Char(' '))
            ++k;
        // A null separator in the settings matches nothing, rather than counting as present.
        if (ch.isNull() || k >= T.size() || T[k] != ch)
            return false;
        Pos = k + 1;
        return true;
    }

    bool Word(const QString& word)
    {
        // An empty word would match anywhere, and an empty TimeAMString would then turn every time
        // into a morning one.
        if (word.isEmpty())
            return false;
        qsizetype k = Pos;
        while (k < T.size() && T[k] == QLatin1Char(' '))
            ++k;
        if (T.mid(k, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        Pos = k + word.size();
        return true;
    }

    qsizetype Pos = 0;

private:
    const QString& T;
};

int CurrentYear()
{
    int y = 0, m = 0, d = 0;
    DecodeDate(Now(), y, m, d);
    return y;
}

// Day number of a date, or false.
bool ScanDate(TScanner& sc, int64_t& dayNo, const TFormatSettings& s)
{
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!sc.Number(n1, l1) || !sc.Char(s.DateSeparator) || !sc.Number(n2, l2) ||
        !sc.Char(s.DateSeparator) || !sc.Number(n3, l3))
        return false;
    int y = 0, m = 0, d = 0, yearLen = 0;
    switch (GetDateOrder(s.ShortDateFormat)) {
    case TDateOrder::MDY:
        m = n1, d = n2, y = n3, yearLen = l3;
        break;
    case TDateOrder::DMY:
        d = n1, m = n2, y = n3, yearLen = l3;
        break;
    case TDateOrder::YMD:
        y = n1, m = n2, d = n3, yearLen = l1;
        break;
    }
    // The digits typed decide, not the value, so "0026" is not shifted. With window 50 in 2026 the
    // pivot is 1976 and its century 1900: 30 becomes 1930, lies before the pivot and ends as 2030,
    // while 80 stays 1980. With window 0 the current century is used.
    if (yearLen <= 2) {
        int pivot = CurrentYear() - s.TwoDigitYearCenturyWindow;
        y += pivot / 100 * 100;
        if (s.TwoDigitYearCenturyWindow > 0 && y < pivot)
            y += 100;
    }
    sc.Char(s.DateSeparator);  // a trailing separator is tolerated
    TDateTime date = 0;
    if (!TryEncodeDate(y, m, d, date))
        return false;
    dayNo = static_cast<int64_t>(date);
    return true;
}

// Milliseconds of the day, or false.
bool ScanTime(TScanner& sc, int64_t& msOfDay, const TFormatSettings& s)
{
    // -1 means no marker yet, 0 is AM and 12 is PM; the value is later added to the hour.
    int baseHour = -1;
    if (sc.Word(s.TimeAMString) || sc.Word(QStringLiteral("AM")))
        baseHour = 0;
    else if (sc.Word(s.TimePMString) || sc.Word(QStringLiteral("PM")))
        baseHour = 12;
    int hour = 0, min = 0, sec = 0, msec = 0, len = 0;
    if (!sc.Number(hour, len))
        return false;
    if (sc.Char(s.TimeSeparator)) {
        if (!sc.Number(min, len))
            return false;
        // Minutes and seconds are optional, but a separator must be followed by a number. An hour
        // alone is a full time, with the rest left at 0.
        if (sc.Char(s.TimeSeparator)) {
            if (!sc.Number(sec, len))
                return false;
            if (sc.Char(s.DecimalSeparator)) {
                // A fraction of a second: ".5" is 500 ms, ".123" 123 ms.
                if (!sc.Number(msec, len, 3))
                    return false;
                // Scales by the digits read, leading zeros included: ".5" goes 5, 50, 500, and
                // ".05" is 5 with length 2, giving 50.
                for (int k = len; k < 3; ++k)
                    msec *= 10;
            }
        }
    }
    // A marker after the time is sought only if none came before it. In "AM 5 PM" the PM therefore
    // stays unread and the caller's AtEnd refuses the text.
    if (baseHour < 0) {
        if (sc.Word(s.TimeAMString) || sc.Word(QStringLiteral("AM")))
            baseHour = 0;
        else if (sc.Word(s.TimePMString) || sc.Word(QStringLiteral("PM")))
            baseHour = 12;
    }
    // With a marker only hours 1 to 12 are valid. Taking 12 as 0 first makes 12 AM 0 and 12 PM 12,
    // while 5 PM gives 17.
    if (baseHour >= 0) {
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += baseHour;
    }
    TDateTime t = 0;
    // Called for its range check; the result below is worked out in whole milliseconds instead,
    // free of rounding. 1:02:03.004 gives 3723 seconds, so 3723004.
    if (!TryEncodeTime(hour, min, sec, msec, t))
        return false;
    msOfDay = ((static_cast<int64_t>(hour) * 60 + min) * 60 + sec) * 1000 + msec;
    return true;
}

TFields FieldsOf(TDateTime value)
{
    TFields f;
    DecodeDateTime(value, f.year, f.month, f.day, f.hour, f.min, f.sec, f.msec);
    f.dayOfWeek = DayOfWeek(value);
    return f;
}
}  // namespace

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings)
{
    // The fields are copied out once, so nested formats all show the same moment.
    TFormatter f(FieldsOf(value), settings);
    f.Append(format.isEmpty() ? QStringLiteral("c") : format, 0);
    return f.Out;
}

QString FormatDateTime(const QString& format, TDateTime value)
{
    return FormatDateTime(format, value, SystemFormatSettings());
}

QString DateToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(QStringLiteral("ddddd"), value, settings);
}

QString TimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(QStringLiteral("tt"), value, settings);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(QStringLiteral("c"), value, settings);
}

bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings)
{
    TScanner sc(text);
    int64_t day = 0;
    // AtEnd makes a date with a time behind it fail here; TryStrToDateTime accepts that form.
    if (!ScanDate(sc, day, settings) || !sc.AtEnd())
        return false;
    value = static_cast<double>(day);
    return true;
}

bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings)
{
    TScanner sc(text);
    int64_t ms = 0;
    if (!ScanTime(sc, ms, settings) || !sc.AtEnd())
        return false;
    value = MSecsToDateTime(ms);
    return true;
}

bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings)
{
    TScanner sc(text);
    int64_t day = 0;
    int64_t ms = 0;
    // A date that uses up the text leaves ms at 0, which is midnight. The order matters: ScanTime
    // runs only when something follows the date.
    if (ScanDate(sc, day, settings) && (sc.AtEnd() || (ScanTime(sc, ms, settings) && sc.AtEnd()))) {
        value = MSecsToDateTime(day * MSecsPerDayInt + ms);
        return true;
    }
    // Starts again at the beginning of the text with a new scanner, since ScanDate may already
    // have moved the first one. A text such as "10:30" gets its value this way.
    return TryStrToTime(text, value, settings);
}

TDateTime StrToDate(const QString& text, const TFormatSettings& settings)
{
    TDateTime v = 0;
    // The wrappers put the whole input into the exception text, so the message shows what was
    // refused.
    if (!TryStrToDate(text, v, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return v;
}

TDateTime StrToTime(const QString& text, const TFormatSettings& settings)
{
    TDateTime v = 0;
    if (!TryStrToTime(text, v, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
    return v;
}

TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return v;
}

// Gives fallback for unreadable text, where StrToDateTime would throw.
TDateTime StrToDateTimeDef(const QString& text, TDateTime fallback, const TFormatSettings& settings)
{
    TDateTime v = 0;
    return TryStrToDateTime(text, v, settings) ? v : fallback;
}
