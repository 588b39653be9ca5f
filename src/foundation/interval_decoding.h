#pragma once
#include <QString>
#include <cstdint>

#include "foundation/date_time.h"

class TRegisterImage;

// Timing of a measurement sequence as the recorder keeps it in its
// registers: when it was programmed (initiation), how long it waits (start
// delay, older firmware) or when it starts (start time, newer firmware),
// and the measurement intervals with their counts. The routines here decode
// those registers from a register image (normally MIDImage) into the timing
// globals below, which the conversion, the reports and the main window read.
//
// Decoding is lenient: a field out of range becomes the lower bound of its
// range (a year more than one ahead the current year), an impossible date
// 1 January 2000 and an impossible time 0; a message is shown only when the
// caller asks for it. Addresses beyond the end of an image read as 0.

// Start time of the sequence, always local time. Year is the year - 2000.
struct TStartTimeFields {
    uint16_t Year = 0;
    uint16_t Month = 0;
    uint16_t Day = 0;
    uint16_t Hour = 0;
    uint16_t Minute = 0;
    uint16_t Second = 0;
    bool operator==(const TStartTimeFields&) const = default;
};

// Decoded timing of the current measurement sequence. One owner object;
// ResetGlobals("foundation") zeroes them.
TStartTimeFields& StartTimeFields();
double& StartDelaySeconds();
double& Interval1Seconds();
double& Interval2Seconds();
int32_t& Interval1Count();
int32_t& Interval2Count();

// Largest measurement count of an interval (0xFFF0, a multiple of 60).
constexpr int IntervalCountMax = 65520;

// Fills StartTimeFields, StartDelaySeconds, both intervals and counts from
// MIDImage for CurrentLogger.
void DecodeStartTimeAndIntervals(bool AShowErrors);
// Both intervals and their counts alone, from AImage.
void DecodeTwoIntervals(const TRegisterImage& AImage);

// The initiation time (registers 18..23); AStartTime gets the start of the
// sequence: the stored start time from the type's start-time firmware on,
// else initiation + delay moved to a whole minute.
TDateTime DecodeInitiationAndStartTime(const TRegisterImage& AImage, bool AShowErrors, TDateTime& AStartTime);

// The start time of newer firmware (registers 24..28; BCD at 61..65 for the
// satellite pop-up tag, whose value is UTC and is returned unchanged).
TDateTime DecodeStartTime(const TRegisterImage& AImage, bool AShowErrors);

// The TDateTime of a StartTimeFields record (year + 2000); 0 for a date
// that does not exist.
TDateTime EncodeStartDateTime(const TStartTimeFields& AFields);

// Stores the start time; a recorder that keeps UTC has its date and time
// converted to local time first. AYear is the full year.
void SetStartTimeFields(uint16_t AYear, uint16_t AMonth, uint16_t ASecond, uint16_t AMinute, uint16_t AHour,
                        uint16_t ADay);
// The same from a date and a time of day; the second is stored as 0.
void SetStartTimeFieldsFromDateTime(TDateTime ADate, TDateTime ATime);

// A reconversion's start: StartTimeFields from the start entered for it
// (date and time of day), StartDelaySeconds := 0.
void ApplyReconvertStartTime(TDateTime AReconvertStart);

// Intervals and counts from the sequence settings instead of an image.
void InitIntervalCalcState();

// Interval lines for messages and reports, each ending in a carriage return:
// "1. Measurement interval : 00:02:00      00060" from row AIndex (1 or 2) of
// TwoIntervalDefinition.
QString MeasIntervalLine(int AIndex);
// The same from row AIndex (1..7) of MeasurementIntervals; empty when no
// slot of IntervalSequence names the row. The GPS type adds the G count.
QString MeasITLine(int AIndex);
// The 14 slots of IntervalSequence joined by "-".
QString IntSeqText();
// SingleInterval.Text := "hh:mm:ss" of the single interval.
void UpdateIntervalText();

// The count nearest to ACount, upward first, for which ACount x AIntervalSec
// is a whole number of minutes.
int RoundCountToWholeMinutes(uint16_t AIntervalSec, int ACount);

// Register 114 + AIndex (sequence slot AIndex, 1..14); 0 when that address
// lies beyond ASize or the image.
uint8_t GetIntervalSequenceByte(const TRegisterImage& AImage, int ASize, int AIndex);

// Days from the date stored at registers 6..8 (day, month, year - 2000) to
// today; an impossible stored date counts as 1 January 2000.
int RecorderAgeInDays(const TRegisterImage& AImage);

// Small helpers.
double DhmsToSeconds(uint16_t ADays, uint16_t AHours, uint16_t AMinutes, uint16_t ASeconds);
// AValue inside ALow..AHigh, else ALow.
uint8_t ClampField(uint8_t AValue, uint8_t ALow, uint8_t AHigh);
// Replaces a value outside ALow..AHigh by ALow and returns False.
bool CheckField(uint16_t& AValue, uint16_t ALow, uint16_t AHigh);

// Lenient register reads of the decoders: 0 beyond the end of the image.
uint8_t ImageByteOrZero(const TRegisterImage& AImage, int AAddress);
// Low byte at AAddress, high byte at AAddress + 1.
uint16_t ImageWordOrZero(const TRegisterImage& AImage, int AAddress);
