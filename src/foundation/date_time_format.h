#pragma once
#include <QString>

#include "foundation/date_time.h"
#include "foundation/format_settings.h"

// The one date-time formatter and parser of the program (Delphi rules).
//
// Format specifiers (letters in any case):
//   c        short date, then a blank and the long time unless the time is 00:00:00.000
//   d dd     day without / with leading zero
//   ddd dddd short / long day name
//   ddddd    short date format,  dddddd long date format
//   m mm     month without / with leading zero (minutes right after an h)
//   mmm mmmm short / long month name
//   yy yyyy  two-digit / four-digit year ("y" counts as "yy", "yyy" as "yyyy")
//   h hh     hour;  n nn minute;  s ss second;  z zzz millisecond
//   t tt     short / long time format
//   am/pm a/p  12-hour clock with "am"/"pm" or "a"/"p" in the case written
//   ampm     12-hour clock with TimeAMString / TimePMString
//   /        DateSeparator;  :  TimeSeparator
//   '...' "..."  literal text; any other character is copied
// An empty format means "c".
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings);
// With SystemFormatSettings().
QString FormatDateTime(const QString& format, TDateTime value);

QString DateToStr(TDateTime value, const TFormatSettings& settings);      // "ddddd"
QString TimeToStr(TDateTime value, const TFormatSettings& settings);      // "tt"
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings);  // "c"

// Parsing. Dates are three numbers separated by DateSeparator, in the
// order of ShortDateFormat (day, month, year / month, day, year / year,
// month, day). A year of one or two digits is put in the century window
// around the current year (TwoDigitYearCenturyWindow, 50: 26 -> 2026,
// 76 -> 1976 in 2026). Times are hour[:minute[:second[<DecimalSeparator>
// fraction]]] with TimeSeparator, optionally followed or preceded by
// am/pm or TimeAMString/TimePMString; the fraction of a second takes up to
// three digits (".5" is 500 ms). Blanks around the parts are allowed.
// The Try forms return false on any other text and leave value alone; the
// plain forms throw EConvertError.
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings);
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings);
// A date, a date followed by a time, or a time alone (day 0).
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings);
TDateTime StrToDate(const QString& text, const TFormatSettings& settings);
TDateTime StrToTime(const QString& text, const TFormatSettings& settings);
TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings);
TDateTime StrToDateTimeDef(const QString& text, TDateTime fallback, const TFormatSettings& settings);
