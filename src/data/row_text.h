#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/format_settings.h"

// Number and date-time text of the data rows of converted data files, fast
// enough for files of millions of rows. Each routine gives exactly the text
// (or value) of the program's general formatters and parsers
// (foundation/format_settings.h, foundation/date_time_format.h); the common
// forms are done here on bytes without allocation, anything else is handed
// to the general routine.

// Appends FormatFloat(DecimalsToFormat(ADecimals), AValue) (decimals
// clamped to 0..6) to AOut, as Windows-1252 bytes.
void AppendFixedValue(std::string& AOut, double AValue, int ADecimals, const TFormatSettings& ASettings);

// The common values of AppendFixedValue written straight to AOut, which has
// room for MaxFastValueBytes (all of it may be written): the end of the
// text, or nullptr when the value needs AppendFixedValue. ADecimalSeparator
// 0: the separator is not ASCII.
inline constexpr size_t MaxFastValueBytes = 24;
char* WriteFixedValueFast(char* AOut, double AValue, int ADecimals, char ADecimalSeparator);
// The decimal separator WriteFixedValueFast takes for these settings.
char FastDecimalSeparator(const TFormatSettings& ASettings);

// A date-time format ("ddddd tt", "ddddd", "tt" ...) compiled once for many
// values. Append gives FormatDateTime(AFormat, AValue, ASettings) as
// Windows-1252 (or UTF-8) bytes.
class TRowDateTimeFormatter {
public:
    TRowDateTimeFormatter(const QString& AFormat, const TFormatSettings& ASettings, bool AUtf8 = false);
    void Append(std::string& AOut, TDateTime AValue);
    // Writes the text to AOut, which has room for MaxBytes(): its end, or
    // nullptr when the format is not compiled (use Append).
    char* Write(char* AOut, TDateTime AValue);
    size_t MaxBytes() const { return FMaxBytes; }
    // The format could be compiled (else every value goes through FormatDateTime).
    bool Compiled() const { return FCompiled; }

private:
    enum TOp : uint8_t { opLiteral, opDay1, opDay2, opMonth1, opMonth2, opYear2, opYear4, opHour1, opHour2,
                         opMin1, opMin2, opSec1, opSec2, opMsec1, opMsec3 };
    struct TStep {
        TOp Op;
        std::string Text;  // literal bytes
    };
    bool Compile(const QString& AFormat, int ALevel);
    void AddLiteral(const QString& AText);
    char* WriteSteps(char* AOut, size_t AFrom, size_t ATo, int64_t AMsOfDay) const;
    // Brings the day fields and the minute's text to the minute of AValue;
    // the milliseconds of its day.
    int64_t SelectMinute(TDateTime AValue);
    // Writes the first ALength bytes of APrefix (which holds FMaxBytes) to AOut; their end.
    static char* CopyPrefix(char* AOut, const std::string& APrefix, size_t ALength);

    QString FFormat;
    TFormatSettings FSettings;
    bool FUtf8;
    bool FCompiled = true;
    std::vector<TStep> FSteps;
    int64_t FCachedDay = INT64_MIN;
    int FYear = 0, FMonth = 0, FDay = 0;
    // The text of the leading steps that need no time of day, built once
    // per day, and of those that need no seconds, built once per minute from
    // it (rows come in time order, often many to a minute). Both buffers hold
    // FMaxBytes, the text first.
    std::string FDayPrefix;
    size_t FDayPrefixLength = 0;
    size_t FFirstTimeStep = 0;
    int64_t FCachedMinute = INT64_MIN;
    std::string FMinutePrefix;
    size_t FMinutePrefixLength = 0;
    size_t FFirstSecondStep = 0;
    // The steps after the minute's text in the usual forms ("ss", "ss.zzz"),
    // written without going through the steps.
    enum TTail : uint8_t { tailSteps, tailSeconds, tailSecondsMs };
    TTail FTail = tailSteps;
    char FTailSep = 0;
    // The longest text one value can give.
    size_t FMaxBytes = 0;
};

// Parses date-time texts as TryStrToDateTime(AText, ASettings) does.
class TRowDateTimeParser {
public:
    explicit TRowDateTimeParser(const TFormatSettings& ASettings);
    // ABytes is Windows-1252 text (ADecodeUtf8: UTF-8). False when it is no date-time.
    bool Parse(const char* AText, size_t ALength, TDateTime& AValue, bool ADecodeUtf8 = false);

private:
    bool FastParse(const char* s, size_t n, TDateTime& AValue);

    TFormatSettings FSettings;
    int FOrder = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
    char FDateSep = 0, FTimeSep = 0, FDecSep = 0;
    bool FFast = true;
    int FPivot = 0;
    int FCachedY = -1, FCachedM = -1, FCachedD = -1;
    int64_t FCachedDayNo = 0;
};

// A number in the form TryStrToFloat accepts ([sign]digits[ADecimalSeparator
// digits][E[sign]digits]); false for anything else.
bool ParseRowFloat(const char* AText, size_t ALength, char ADecimalSeparator, double& AValue);
// A decimal integer with an optional sign, or what TryStrToInt64 accepts
// ("$" / "0x" hexadecimal); false for anything else.
bool ParseRowInt(const char* AText, size_t ALength, int64_t& AValue);
