#pragma once
#include <QString>
#include <array>
#include <cstdint>

#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/global_types.h"
#include "foundation/logger_type.h"

// The conversion clock. The recorder stores no time with its measurements:
// the time of measurement N follows from the sequence start, the start delay
// and the programmed intervals. The pass builds the interval table once and
// the clock is stepped once per measurement (NextMeasurement), with its own
// calendar carry, the start-delay rounding, the linear time adjustment and
// the time shift correction of type 32. Every data row carries the texts it
// leaves.
//
// The state below is the conversion's (one conversion at a time); the pass
// resets it at its start (ResetConversionClock, also ResetGlobals("conversion")).

// Types that alternate two intervals instead of the seven-entry table.
bool IsTwoIntervalType(TLoggerType AType);
// Firmware from which an interval is a minutes word and a seconds byte, and
// from which it is a seconds word (minutes with bit 1 of the control byte).
inline const TPerTypeBytes& MinuteIntervalMinVersion = MsoMinVersion;
inline const TPerTypeBytes& SecondsIntervalMinVersion = SettingsByteMinVersion;

// The seven-entry interval table; entry i (1..7) is element i - 1.
struct TConvIntervalTable {
    std::array<int32_t, 7> ConvIntervalSeconds{};
    std::array<int32_t, 7> ConvIntervalCounts{};
    TIntSeq ConvIntervalSequence{};  // entry of slot s (1..14) at s - 1; 0 a null interval
    uint8_t ConvSequenceSlot = 1;
    uint8_t ConvIntervalIndex = 1;   // entry in force for the current measurement
    int32_t ConvCountInInterval = 0;
    bool IntervalJustChanged = false;
};
TConvIntervalTable& ConvIntervalTable();
inline uint8_t& ConvIntervalIndex() { return ConvIntervalTable().ConvIntervalIndex; }
inline int32_t& ConvCountInInterval() { return ConvIntervalTable().ConvCountInInterval; }
inline bool& IntervalJustChanged() { return ConvIntervalTable().IntervalJustChanged; }
// The interval row in force (IntervalFeatures at ConvIntervalIndex); a row
// outside 1..7 has no features.
struct TIntervalFeatures;
TIntervalFeatures CurrentIntervalRow();
inline TIntSeq& ConvIntervalSequence() { return ConvIntervalTable().ConvIntervalSequence; }

// The clock fields (two-digit year) and its stepping state.
struct TConvClock {
    double Year = 0;
    double Month = 0;
    double Day = 0;
    double Hour = 0;
    double Minute = 0;
    double Second = 0;
    double Step = 0;        // seconds added for the current measurement
    double Cumulative = 0;  // seconds since the start
    int Phase = 1;          // two-interval types: interval in use
    int K1 = 1;             // runs of interval 1 begun
    int K2 = 0;             // runs of interval 2 begun
    int LinearCounter = 1;  // linear time adjustments made + 1
    // The last step split into days, hours, minutes and seconds: steps
    // repeat for whole intervals, so the split is made once per change.
    double SplitStep = -1;
    int64_t SplitDays = 0, SplitHours = 0, SplitMinutes = 0, SplitSeconds = 0;
};
TConvClock& ConvClock();

// Texts and values of the current measurement's time stamp.
QString& CurDateText();
QString& CurTimeText();
QString& CurDateTimeText();
TDateTime& CurMeasDateTime();
// CurDateText and CurTimeText for a reader that only reads them (the texts
// of a measurement's samples): CurDateTimeText is left to be made when asked.
const QString& StampDateText();
const QString& StampTimeText();
// Seconds since the start, and its whole minutes, hours and days.
TTimeTotal& ElapsedTotal();
// Reconversion only: the same counted from the first converted measurement
// of the reconversion range (the time base of the linear drift corrections).
TTimeTotal& ElapsedSeconds();
// Set by the type-32 decoder when the next step is to be time-shift corrected.
bool& TimeShiftPending();

void ResetConversionClock();

// Keeps AIsReconvert for the stamps and arms the first-stamp state.
void ArmTimeStamps(bool AIsReconvert);

// Builds the seven-entry table from MIDImage, or on a reconversion that does
// not take the image's intervals (AUseCurrentSequence and not
// UseMidIntervals) from the current new-sequence definition.
void BuildIntervalTable(bool AUseCurrentSequence);
// Two-interval types: on such a reconversion the intervals come from the
// sequence definition (InitIntervalCalcState); otherwise they are decoded
// from MIDImage. The interval features start cleared either way.
void InitTwoIntervalTable(bool AUseCurrentSequence);

// Advances the clock to measurement AMeasNr (1 starts it).
void CalcTimeStamp(int AMeasNr);
// AMeasNr + 1 and its stamp; ACountSecond also counts ConvertedCount;
// AUpdateText rebuilds CurDateTimeText.
void NextMeasurement(int& AMeasNr, bool ACountSecond, bool AUpdateText);

// CurDateTimeText := ADate, the field separator (separate date and time
// columns) or a blank, ATime.
void BuildDateTimeText(const QString& ADate, const QString& ATime);
void UpdateDateTimeText();
// Decimal text, with a leading "0" when it has one digit.
QString TwoDigitText(int AValue);

// The time shift of the type-32 correction in seconds, from the sampling
// rate word of MIDImage (141-142) and the save buffer of the entry in force.
// Clears TimeShiftPending.
int TimeShiftCorrection();
