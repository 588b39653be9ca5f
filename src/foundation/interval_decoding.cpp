/*
 * Turns the timing registers of a recorder image into a start time, a start delay and the lengths
 * and counts of two measurement intervals, and formats interval settings as text.
 * DecodeStartTimeAndIntervals reads the MID image and leaves its results in one shared state
 * object, which the accessors expose by reference; InitIntervalCalcState fills the interval part
 * from the settings instead. The type and firmware of CurrentLogger decide how registers are read,
 * so it must describe the image's recorder before decoding starts. Registers outside the image
 * read as zero, and date fields out of range are replaced rather than rejected.
 */
#include "foundation/interval_decoding.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "foundation/bcd.h"
#include "foundation/current_logger.h"
#include "foundation/feature.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/register_image.h"
#include "foundation/sequence_settings.h"
#include "foundation/utc.h"

namespace {

// Results of the latest decode or initialisation, overwritten by the next one. Where the firmware
// stores a delay, StartTimeFields holds the initiation and StartDelaySeconds the time from there
// to the start; where it stores the start itself, the fields hold that and the delay is 0.
struct TIntervalDecodingState {
    TStartTimeFields StartTimeFields;
    double StartDelaySeconds = 0;
    double Interval1Seconds = 0;
    double Interval2Seconds = 0;
    int32_t Interval1Count = 0;
    int32_t Interval2Count = 0;
};

TIntervalDecodingState& state()
{
    static TIntervalDecodingState s;
    return s;
}

const GlobalsRegistrar intervalDecodingReset("foundation", [] { state() = TIntervalDecodingState(); });

// Register addresses of the timing.
constexpr int InitiationDay = 18;      // 19 month, 20 year - 2000
constexpr int InitiationSecond = 21;   // 22 minute, 23 hour
constexpr int StartTimeYear = 24;      // 25 month, 26 day, 27 hour, 28 minute
constexpr int PopUpStartTimeYear = 61; // BCD: 62 month, 63 day, 64 hour, 65 minute
// Hours, or minutes from MsoMinVersion on. Registers 62 to 65 overlap the BCD start time above; a
// decode reads either the delay or a stored start, depending on RstMinVersion.
constexpr int DelayWord = 62;
constexpr int DelayMinutes = 64;
constexpr int DelaySeconds = 65;
constexpr int Interval1Word = 67;      // 69 minutes, 70 seconds, 71-72 count
constexpr int Interval2Word = 75;      // 77 minutes, 78 seconds, 79-80 count
constexpr int SequenceSlotBase = 114;

// A delay of more hours than this is taken as this many (older firmware).
constexpr uint16_t MaxDelayHours = 60000;

const QString StartDateMessage = QStringLiteral("Error in recorder start date");
const QString InitiationMessage = QStringLiteral("Error in recorder Initiation time");
const QString StartTimeMessage = QStringLiteral(
    "Error in recorder start time\rBattery life will be incorrectly calculated\rThe number in the RID will stay as is");
const QString DelayTimeMessage = QStringLiteral("Error in recorder delay time");

void ShowDecodingError(const QString& AText)
{
    ThreadSafeMessageBox(QString(), AText, MB_OK | MB_ICONERROR | MB_SETFOREGROUND, true);
}

int CurrentYear()
{
    int year = 0, month = 0, day = 0;
    DecodeDate(Now(), year, month, day);
    return year;
}

// A date and time read from registers.
struct TRawDateTime {
    uint16_t Year = 2000;
    uint16_t Month = 1;
    uint16_t Day = 1;
    uint16_t Hour = 0;
    uint16_t Minute = 0;
    uint16_t Second = 0;
};

// Applies the range rules; False when any field had to be replaced.
bool CheckDateTimeFields(TRawDateTime& AFields)
{
    bool valid = true;
    const int currentYear = CurrentYear();
    // The year has no lower check because callers add 2000 to an unsigned value. Next year is
    // still accepted, as a start may lie ahead; anything later becomes the current year.
    if (AFields.Year > currentYear + 1) {
        AFields.Year = static_cast<uint16_t>(currentYear);
        valid = false;
    }
    // The check stands left of the && so that it runs, and repairs its field, even after an
    // earlier failure. Each field is judged alone, so 31 February passes here and is caught only
    // when the date is encoded.
    valid = CheckField(AFields.Month, 1, 12) && valid;
    valid = CheckField(AFields.Day, 1, 31) && valid;
    valid = CheckField(AFields.Hour, 0, 23) && valid;
    valid = CheckField(AFields.Minute, 0, 59) && valid;
    valid = CheckField(AFields.Second, 0, 59) && valid;
    return valid;
}

// The start is moved to a whole minute: the recorder counts the delay from
// the initiation second. Returns the seconds to add (negative: earlier).
int WholeMinuteAdjustment(int ASecondsSum)
{
    // Every nonzero sum ends up at 60, the first whole minute after the one of the initiation: 75
    // gives -15 and 40 gives 20. Sums of 0 and 60 already lie on a minute.
    if (ASecondsSum > 60)
        return -(ASecondsSum - 60);
    if (ASecondsSum != 0 && ASecondsSum != 60)
        return 60 - ASecondsSum;
    return 0;
}

// The flag is only cleared here, never set, so an error the caller found earlier survives a good
// date.
TDateTime EncodeDateOr2000(int AYear, int AMonth, int ADay, bool& AValid)
{
    TDateTime date = 0;
    if (!TryEncodeDate(AYear, AMonth, ADay, date)) {
        AValid = false;
        date = EncodeDate(2000, 1, 1);
    }
    return date;
}

// A tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
double RoundHalfEven(double AValue)
{
    const double floor = std::floor(AValue);
    const double diff = AValue - floor;
    if (diff > 0.5)
        return floor + 1;
    if (diff < 0.5)
        return floor;
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

QString TwoDigits(int AValue)
{
    return QStringLiteral("%1").arg(AValue, 2, 10, QLatin1Char('0'));
}

QString IntervalLine(int AIndex, int AHours, int AMinutes, int ASeconds, int ACount)
{
    return QString::number(AIndex) + QStringLiteral(". Measurement interval : ") + TwoDigits(AHours) +
           QLatin1Char(':') + TwoDigits(AMinutes) + QLatin1Char(':') + TwoDigits(ASeconds) +
           QStringLiteral("      ") + QStringLiteral("%1").arg(ACount, 5, 10, QLatin1Char('0'));
}

}  // namespace

TStartTimeFields& StartTimeFields() { return state().StartTimeFields; }
double& StartDelaySeconds() { return state().StartDelaySeconds; }
double& Interval1Seconds() { return state().Interval1Seconds; }
double& Interval2Seconds() { return state().Interval2Seconds; }
int32_t& Interval1Count() { return state().Interval1Count; }
int32_t& Interval2Count() { return state().Interval2Count; }

// --- Helpers

uint8_t ImageByteOrZero(const TRegisterImage& AImage, int AAddress)
{
    return AImage.Contains(AAddress) ? AImage[AAddress] : 0;
}

// The low byte comes first: bytes 44 and 1 give 44 + 256 = 300. Each byte falls back to zero on
// its own, so a word at the edge of the image keeps the half that exists.
uint16_t ImageWordOrZero(const TRegisterImage& AImage, int AAddress)
{
    return static_cast<uint16_t>(ImageByteOrZero(AImage, AAddress) | (ImageByteOrZero(AImage, AAddress + 1) << 8));
}

double DhmsToSeconds(uint16_t ADays, uint16_t AHours, uint16_t AMinutes, uint16_t ASeconds)
{
    return ADays * 86400.0 + AHours * 3600.0 + AMinutes * 60.0 + ASeconds;
}

// A value out of range becomes the low bound, not the nearest one: 75 minutes turn into 0, not 59.
uint8_t ClampField(uint8_t AValue, uint8_t ALow, uint8_t AHigh)
{
    return AValue >= ALow && AValue <= AHigh ? AValue : ALow;
}

// Uses the same rule as ClampField, but changes the field in place and reports the replacement, so
// the caller can show an error.
bool CheckField(uint16_t& AValue, uint16_t ALow, uint16_t AHigh)
{
    if (AValue < ALow || AValue > AHigh) {
        AValue = ALow;
        return false;
    }
    return true;
}

// --- Start time fields

void SetStartTimeFields(uint16_t AYear, uint16_t AMonth, uint16_t ASecond, uint16_t AMinute, uint16_t AHour,
                        uint16_t ADay)
{
    // The parameters run year, month, second, minute, hour, day. A call in the usual order would
    // still compile and put the day into the seconds.
    int year = AYear, month = AMonth, day = ADay, hour = AHour, minute = AMinute, second = ASecond;
    TDateTime utc = 0;
    // For recorders with UTC support the registers are taken as UTC and the fields get local time.
    // Fields that form no real date, such as 31 February, skip the conversion and are stored as
    // they stand.
    if (TUtc::Supported(CurrentLogger()) &&
        TryEncodeDateTime(year, month, day, hour, minute, second, 0, utc)) {
        int msec = 0;
        DecodeDateTime(TUtc::UtcTimeToLocalTime(utc), year, month, day, hour, minute, second, msec);
    }
    TStartTimeFields& f = StartTimeFields();
    f.Year = static_cast<uint16_t>(year - 2000);
    f.Month = static_cast<uint16_t>(month);
    f.Day = static_cast<uint16_t>(day);
    f.Hour = static_cast<uint16_t>(hour);
    f.Minute = static_cast<uint16_t>(minute);
    f.Second = static_cast<uint16_t>(second);
}

void SetStartTimeFieldsFromDateTime(TDateTime ADate, TDateTime ATime)
{
    // Takes the whole day from one argument and only the fraction from the other, so a full date
    // and time may be passed for either.
    TDateTime value = std::trunc(ADate) + (ATime - std::trunc(ATime));
    if (TUtc::Supported(CurrentLogger()))
        value = TUtc::UtcTimeToLocalTime(value);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDateTime(value, year, month, day, hour, minute, second, msec);
    TStartTimeFields& f = StartTimeFields();
    f.Year = static_cast<uint16_t>(year - 2000);
    f.Month = static_cast<uint16_t>(month);
    f.Day = static_cast<uint16_t>(day);
    f.Hour = static_cast<uint16_t>(hour);
    f.Minute = static_cast<uint16_t>(minute);
    // A start handed over as a date and time counts in whole minutes; seconds left by rounding or
    // in the source are dropped.
    f.Second = 0;
}

// Adds back the 2000 that the setters take off, so Year 24 means 2024. StartDelaySeconds is not
// included.
TDateTime EncodeStartDateTime(const TStartTimeFields& AFields)
{
    return EncodeDate(AFields.Year + 2000, AFields.Month, AFields.Day) +
           EncodeTime(AFields.Hour, AFields.Minute, AFields.Second, 0);
}

// The start fields and delay of a measurement's image.
static void DecodeMidStartTime(const TRegisterImage& image, bool AShowErrors);

// The start fields hold the years 2000 to 2099 only: a reconversion start
// outside them (the unset 22.06.1905 of a recorder settings file without
// one) takes the measurement's own start from the MID image instead, as its
// retrieval did.
void ApplyReconvertStartTime(TDateTime AReconvertStart)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(AReconvertStart, year, month, day);
    if (year < 2000 || year > 2099) {
        // A year the two-digit field cannot hold would wrap into dates no
        // reader takes back.
        DecodeMidStartTime(MIDImage(), false);
        return;
    }
    SetStartTimeFieldsFromDateTime(std::trunc(AReconvertStart), AReconvertStart - std::trunc(AReconvertStart));
    // Nothing is left to add to this start, and a delay from an earlier decode would otherwise
    // stay in the shared state.
    StartDelaySeconds() = 0;
}

// --- Decoding

TDateTime DecodeStartTime(const TRegisterImage& AImage, bool AShowErrors)
{
    TRawDateTime f;
    // This type stores each field as BCD, where the byte 0x24 means 24; read as plain binary it
    // would give 36.
    if (CurrentLogger().TypeNr() == PTHverixNr) {
        const int a = PopUpStartTimeYear;
        f.Year = static_cast<uint16_t>(BcdToByte(ImageByteOrZero(AImage, a)) + 2000);
        f.Month = BcdToByte(ImageByteOrZero(AImage, a + 1));
        f.Day = BcdToByte(ImageByteOrZero(AImage, a + 2));
        f.Hour = BcdToByte(ImageByteOrZero(AImage, a + 3));
        f.Minute = BcdToByte(ImageByteOrZero(AImage, a + 4));
    } else {
        const int a = StartTimeYear;
        f.Year = static_cast<uint16_t>(ImageByteOrZero(AImage, a) + 2000);
        f.Month = ImageByteOrZero(AImage, a + 1);
        f.Day = ImageByteOrZero(AImage, a + 2);
        f.Hour = ImageByteOrZero(AImage, a + 3);
        f.Minute = ImageByteOrZero(AImage, a + 4);
    }
    f.Second = 0;

    // Registers that are all zero, or lie outside the image, give month 0 and day 0. Both become
    // 1, so the result is 1 January 2000, 00:00, and counts as invalid.
    bool valid = CheckDateTimeFields(f);
    const TDateTime date = EncodeDateOr2000(f.Year, f.Month, f.Day, valid);
    TDateTime time = 0;
    if (!TryEncodeTime(f.Hour, f.Minute, f.Second, 0, time)) {
        time = 0;
        valid = false;
    }
    if (!valid && AShowErrors)
        ShowDecodingError(StartDateMessage);
    // The time is returned as the registers hold it; conversion from UTC happens only when it goes
    // into the start fields.
    return date + time;
}

TDateTime DecodeInitiationAndStartTime(const TRegisterImage& AImage, bool AShowErrors, TDateTime& AStartTime)
{
    const TCurrentLogger& logger = CurrentLogger();
    const bool mso = FirmwareAtLeast(MsoMinVersion, logger);
    const bool rst = FirmwareAtLeast(RstMinVersion, logger);
    // Limits the messages: the later ones appear only while fewer than two errors have been
    // counted.
    int errors = 0;

    TRawDateTime f;
    f.Day = ImageByteOrZero(AImage, InitiationDay);
    f.Month = ImageByteOrZero(AImage, InitiationDay + 1);
    f.Year = static_cast<uint16_t>(ImageByteOrZero(AImage, InitiationDay + 2) + 2000);
    f.Second = ImageByteOrZero(AImage, InitiationSecond);
    f.Minute = ImageByteOrZero(AImage, InitiationSecond + 1);
    f.Hour = ImageByteOrZero(AImage, InitiationSecond + 2);
    if (!CheckDateTimeFields(f) && AShowErrors) {
        ++errors;
        ShowDecodingError(InitiationMessage);
    }

    TDateTime date = 0;
    if (!TryEncodeDate(f.Year, f.Month, f.Day, date)) {
        date = EncodeDate(2000, 1, 1);
        if (AShowErrors && errors < 2)
            ShowDecodingError(StartDateMessage);
    }
    TDateTime time = 0;
    if (!TryEncodeTime(f.Hour, f.Minute, f.Second, 0, time)) {
        time = 0;
        ++errors;
        if (AShowErrors && errors < 2)
            ShowDecodingError(StartTimeMessage);
    }
    const TDateTime initiation = date + time;

    // This firmware stores the start itself, so no delay is worked out and the initiation is only
    // returned.
    if (rst) {
        AStartTime = DecodeStartTime(AImage, AShowErrors);
        return initiation;
    }

    uint32_t totalHours = 0;
    int minutes = 0;
    const uint16_t delayWord = ImageWordOrZero(AImage, DelayWord);
    if (mso) {
        // The word holds the whole delay in minutes: 1500 gives 25 hours and 0 minutes, which
        // becomes 1 day and 1 hour below.
        totalHours = delayWord / 60;
        minutes = delayWord % 60;
    } else {
        totalHours = std::min(delayWord, MaxDelayHours);
        minutes = ImageByteOrZero(AImage, DelayMinutes);
    }
    const int seconds = ImageByteOrZero(AImage, DelaySeconds);
    const uint32_t days = totalHours / 24;
    const int hours = static_cast<int>(totalHours % 24);
    TDateTime delay = 0;
    if (hours != 0 || minutes != 0 || seconds != 0) {
        // Minutes and seconds come unchecked from their registers. A value such as 75 minutes
        // fails here and drops the hours, minutes and seconds of the delay, while the whole days
        // are still added.
        if (!TryEncodeTime(hours, minutes, seconds, 0, delay)) {
            delay = 0;
            if (AShowErrors && errors < 2)
                ShowDecodingError(DelayTimeMessage);
        }
    }
    AStartTime = days + initiation + delay;
    // Both parts may carry seconds. Initiation at 10:05:40 with a delay of 30 seconds gives a sum
    // of 70, so the start moves back 10 seconds to 10:06:00.
    const int sum = ImageByteOrZero(AImage, InitiationSecond) + seconds;
    AStartTime += WholeMinuteAdjustment(sum) / SecsPerDay;
    // The minutes form counts one more than the delay. Initiation at 10:05:00 with a word of 11
    // gives 10:16, and this step brings it to 10:15.
    if (mso)
        AStartTime -= 1.0 / MinsPerDay;
    return initiation;
}

static void DecodeMidStartTime(const TRegisterImage& image, bool AShowErrors)
{
    const TCurrentLogger& logger = CurrentLogger();
    const bool mso = FirmwareAtLeast(MsoMinVersion, logger);
    const bool rst = FirmwareAtLeast(RstMinVersion, logger);

    const uint8_t startSeconds = mso ? 0 : ClampField(ImageByteOrZero(image, InitiationSecond), 0, 59);
    // Stores the initiation first, with the arguments in this setter's own order. When the
    // firmware holds a start time, the branch at the end replaces these fields.
    SetStartTimeFields(static_cast<uint16_t>(ImageByteOrZero(image, InitiationDay + 2) + 2000),
                       ClampField(ImageByteOrZero(image, InitiationDay + 1), 1, 12), startSeconds,
                       ClampField(ImageByteOrZero(image, InitiationSecond + 1), 0, 59),
                       ClampField(ImageByteOrZero(image, InitiationSecond + 2), 0, 23),
                       ClampField(ImageByteOrZero(image, InitiationDay), 1, 31));

    if (!rst) {
        uint16_t days = 0, hours = 0, minutes = 0, seconds = 0;
        const uint16_t word = ImageWordOrZero(image, DelayWord);
        if (!mso) {
            const uint16_t h = std::min(word, MaxDelayHours);
            days = h / 24;
            hours = h % 24;
            minutes = ImageByteOrZero(image, DelayMinutes);
            seconds = ImageByteOrZero(image, DelaySeconds);
        } else {
            // The minutes form counts one more than the delay.
            const uint16_t w = word > 0 ? static_cast<uint16_t>(word - 1) : uint16_t(0);
            days = w / 1440;
            hours = (w % 1440) / 60;
            minutes = w % 60;
        }
        double delay = DhmsToSeconds(days, hours, minutes, seconds);
        // With 30 hours, 15 minutes and 20 seconds the delay is 108920 seconds. An initiation
        // second of 10 makes the sum 30, so 30 more are added, and 10 + 108950 is exactly 1816
        // minutes.
        delay += WholeMinuteAdjustment(seconds + ImageByteOrZero(image, InitiationSecond));
        StartDelaySeconds() = delay;
    } else {
        const TDateTime start = DecodeStartTime(image, AShowErrors);
        // Replaces the initiation with the decoded start, converted to local time where UTC is
        // supported, so no delay remains.
        SetStartTimeFieldsFromDateTime(std::trunc(start), start - std::trunc(start));
        StartDelaySeconds() = 0;
    }
}

void DecodeStartTimeAndIntervals(bool AShowErrors)
{
    DecodeMidStartTime(MIDImage(), AShowErrors);
    DecodeTwoIntervals(MIDImage());
}

void DecodeTwoIntervals(const TRegisterImage& AImage)
{
    const bool mso = FirmwareAtLeast(MsoMinVersion, CurrentLogger());
    // Both register blocks share one layout: a word, then minutes, seconds and a count word. Older
    // firmware holds hours in the word and minutes in their own register; from MsoMinVersion on
    // the word is the total in minutes and the minutes register is ignored. A word of 90 then
    // equals the older 1 and 30, both 5400 seconds.
    auto intervalSeconds = [&](int AWordAddress) {
        const uint16_t word = ImageWordOrZero(AImage, AWordAddress);
        uint16_t hours = 0, minutes = 0;
        if (!mso) {
            hours = word;
            minutes = ImageByteOrZero(AImage, AWordAddress + 2);
        } else {
            hours = word / 60;
            minutes = word % 60;
        }
        return DhmsToSeconds(0, hours, minutes, ImageByteOrZero(AImage, AWordAddress + 3));
    };
    Interval1Seconds() = intervalSeconds(Interval1Word);
    Interval2Seconds() = intervalSeconds(Interval2Word);
    Interval1Count() = ImageWordOrZero(AImage, Interval1Word + 4);
    Interval2Count() = ImageWordOrZero(AImage, Interval2Word + 4);
}

// Fills the same interval values as DecodeTwoIntervals, but from the current settings, and leaves
// the start fields and delay alone. With multiple intervals the first length still comes from
// SingleInterval, and only its count from the first row.
void InitIntervalCalcState()
{
    const TSingleInterval& single = SingleInterval();
    const double singleSeconds = DhmsToSeconds(0, single.Hours, single.Minutes, single.Seconds);
    if (MultipleIntervals()) {
        const TTwoIntervalDefinition& two = TwoIntervalDefinition();
        Interval1Seconds() = singleSeconds;
        Interval2Seconds() = DhmsToSeconds(0, two[1].Hours, two[1].Minutes, two[1].Seconds);
        Interval1Count() = two[0].Count;
        Interval2Count() = two[1].Count;
    } else {
        // Without multiple intervals both slots get the same length and count, so no value of an
        // earlier set-up remains in the second.
        Interval1Seconds() = singleSeconds;
        Interval2Seconds() = singleSeconds;
        Interval1Count() = 25700;
        Interval2Count() = 25700;
    }
}

// --- Texts

QString MeasIntervalLine(int AIndex)
{
    if (AIndex < 1 || AIndex > 2)
        return QString();
    const TTwoIntervalRow& row = TwoIntervalDefinition()[static_cast<size_t>(AIndex - 1)];
    return IntervalLine(AIndex, row.Hours, row.Minutes, row.Seconds, row.Count) + QLatin1Char('\r');
}

QString MeasITLine(int AIndex)
{
    if (AIndex < 1 || AIndex > 7)
        return QString();
    const TIntSeq& sequenceSlots = IntervalSequence();
    // A row that the sequence does not use gives an empty text, so joining the lines for 1 to 7
    // lists only the intervals in use.
    if (std::find(sequenceSlots.begin(), sequenceSlots.end(), AIndex) == sequenceSlots.end())
        return QString();
    const TMeasIT& row = MeasurementIntervals()[static_cast<size_t>(AIndex - 1)];
    QString line = IntervalLine(AIndex, row.H, row.M, row.S, row.N);
    if (CurrentLogger().TypeNr() == TavikGPSNr)
        line += QStringLiteral("     ") + QStringLiteral("%1").arg(row.G, 3, 10, QLatin1Char('0'));
    return line + QLatin1Char('\r');
}

QString IntSeqText()
{
    QStringList parts;
    for (uint8_t slot : IntervalSequence())
        parts << QString::number(slot);
    return parts.join(QLatin1Char('-'));
}

void UpdateIntervalText()
{
    TSingleInterval& single = SingleInterval();
    // The text is built from the fields as they are at this moment, so call this after changing
    // hours, minutes or seconds.
    single.Text = TwoDigits(single.Hours) + QLatin1Char(':') + TwoDigits(single.Minutes) + QLatin1Char(':') +
                  TwoDigits(single.Seconds);
}

// --- Counts and image fields

int RoundCountToWholeMinutes(uint16_t AIntervalSec, int ACount)
{
    // Counts in 64 bits, because a large count times the interval can exceed an int.
    auto whole = [AIntervalSec](int64_t count) { return (count * AIntervalSec) % 60 == 0; };
    if (whole(ACount))
        return ACount;
    // Looks upwards first: 10 measurements of 25 seconds take 250 seconds, 11 take 275 and 12 take
    // 300, so 10 becomes 12.
    int64_t count = int64_t(ACount) + 1;
    while (!whole(count) && count < IntervalCountMax)
        ++count;
    // The loop can also stop at the limit, so the count is tested again before it is used.
    if (whole(count))
        return static_cast<int>(count);
    // No fitting count was found upwards, so the nearest lower one is taken; with 7 seconds, 100
    // would go down to 60. The search can end at 0 when no positive count fits.
    count = int64_t(ACount) - 1;
    while (count > 0 && !whole(count))
        --count;
    return static_cast<int>(std::max<int64_t>(count, 0));
}

uint8_t GetIntervalSequenceByte(const TRegisterImage& AImage, int ASize, int AIndex)
{
    const int address = SequenceSlotBase + AIndex;
    // The caller's size limits the address as well as the image does, so a slot beyond either one
    // reads as 0.
    if (address < 1 || address > ASize)
        return 0;
    return ImageByteOrZero(AImage, address);
}

int RecorderAgeInDays(const TRegisterImage& AImage)
{
    bool valid = true;
    // Day, month and year come from registers 6, 7 and 8. If they form no date, the age counts
    // from 1 January 2000, and the flag is not passed on.
    const TDateTime stored = EncodeDateOr2000(ImageByteOrZero(AImage, 8) + 2000, ImageByteOrZero(AImage, 7),
                                              ImageByteOrZero(AImage, 6), valid);
    // The current time is rounded, not cut off, so after noon the age is already one day higher:
    // 10.75 days give 11. A stored date in the future gives a negative age.
    return static_cast<int>(RoundHalfEven(Now()) - RoundHalfEven(stored));
}
