#pragma once
#include <QChar>
#include <QString>
#include <array>
#include <stdexcept>

#include "foundation/text_codec.h"  // EConvertError: a text that is not a valid number, date or time

// Number and date-time text settings. Every number or date written to or
// read from a file, report or window goes through one of these objects,
// never through the process locale, so results do not depend on the PC.
struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    // A null DateSeparator or TimeSeparator writes nothing for '/' or ':'.
    QChar DateSeparator = QLatin1Char('.');
    QChar TimeSeparator = QLatin1Char(':');
    // In date formats '/' stands for DateSeparator, ':' for TimeSeparator.
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, d mmmm yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    // Index 0 is Sunday.
    std::array<QString, 7> ShortDayNames;
    std::array<QString, 7> LongDayNames;
    // Two-digit years are read as the year within this many years before
    // the current year and (100 - this) years after it; 0 puts them in the
    // current century.
    int TwoDigitYearCenturyWindow = 50;

    bool operator==(const TFormatSettings&) const = default;

    // English names, day-first dotted dates ("15.03.2026"), 24-hour times
    // ("14:05:09") and a point as decimal separator: the same on every PC.
    TFormatSettings();
};

// The neutral defaults above.
TFormatSettings DefaultFormatSettings();

// The system's format settings: what reports, logs and file headers use
// for "the PC's date and time". Starts as DefaultFormatSettings().
TFormatSettings& SystemFormatSettings();

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };

// Delphi-style FloatToStrF. The value is first rounded to Precision
// significant digits (at most 17), then:
//   ffGeneral  shortest text, scientific ("1.5E-7") below 0.00001 or when the
//              integer part needs more than Precision digits;
//   ffExponent d.ddd "E" sign and at least Digits exponent digits;
//   ffFixed    Digits decimals (0..18);
//   ffNumber   as ffFixed with thousand separators.
// Halves round away from zero. NaN gives "NAN", infinities "INF" / "-INF".
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings);
// ffGeneral with 15 digits.
QString FloatToStr(double value, const TFormatSettings& settings);

// Delphi-style FormatFloat: "0" digit, "#" optional digit, "." decimal
// separator, "," thousand separators, '...' and "..." literals, ";"
// separating the positive, negative and zero sections. A negative value in
// the first section gets a leading "-"; one that rounds to zero gets none.
// An empty format gives FloatToStr.
QString FormatFloat(const QString& format, double value, const TFormatSettings& settings);

// Reads [blanks][sign]digits[DecimalSeparator digits][E[sign]digits][blanks].
// Thousand separators and any other characters are rejected.
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& settings);
// Throws EConvertError when the text is not a number.
double StrToFloat(const QString& text, const TFormatSettings& settings);
double StrToFloatDef(const QString& text, double fallback, const TFormatSettings& settings);
