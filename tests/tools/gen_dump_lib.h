#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/logger_type.h"
#include "foundation/register_image.h"

// Test-data generator: builds what a retrieval leaves behind for a chosen
// recorder type and firmware (the raw memory dump .DAD and the register
// images .MID and .RID) from a list of raw measurement records, laid out by
// the recorder's memory rules: 12-bit pair frames, 16-bit word frames, the
// fillers at the end of each memory page, the bank-start bytes of the
// two-bank memory, the start time, delay and interval registers of the
// older (hours), minute and settings-byte register layouts, and the
// calibration coefficient blocks. It is the inverse of the conversion and
// shares no code with it, so a round trip checks both.
namespace gendump {

// The spec cannot be laid out (value out of range, dump larger than the
// memory, unknown type ...). The message says what is wrong.
class EGenDumpError : public std::runtime_error {
public:
    explicit EGenDumpError(const QString& message);
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// How one record is stored in memory.
enum class TFrameKind {
    // Three bytes: one temperature-pressure measurement. The temperature is
    // the low-nibble 12-bit value, the pressure the high-nibble one.
    Primary,
    // Three bytes: two temperatures (secondary frame, or a temperature-only
    // recorder); the first is the high-nibble value, the second the low one.
    TempPair,
    // Three bytes: two pressures (secondary frame, or a pressure-only
    // recorder); the first is the low-nibble value, the second the high one.
    PressPair,
    // Two bytes: one 16-bit value, low byte first.
    Word,
    // The bytes as given (any frame the kinds above do not cover, an
    // erased frame of 255s ...).
    Raw,
    // Three bytes of a heart-rate recorder: the temperature bin as the
    // low-nibble 12-bit value and the heart word (heart rate in bits 0..9,
    // quality index 0..3 in bits 10..11) as the high-nibble one.
    Heart,
    // An ECG burst of five-byte frames, each holding four 10-bit samples:
    // bytes 0..3 the low bytes of samples 1..4, byte 4 their high bits
    // (sample 1 in bits 7..6 down to sample 4 in bits 1..0).
    Ecg,
    // Six bytes of an acceleration sample: the Y, X and Z axis words, each
    // low byte first (Y first).
    Axis,
    // A record of the second-generation activity tags: axis samples (X, Y,
    // Z words each, low byte first), the minute's summary (variance as an
    // IEEE single, minimum, maximum and average external acceleration as
    // words, skewness and kurtosis as singles: 18 bytes) and, when given,
    // the 16-bit temperature word. A first record holds four samples, a
    // plain record none, a buffer record the interval's samples per minute;
    // the heart tags follow it with a Heart record instead of the word.
    ActivityG2,
    // Three bytes of a CTD record's conductivity frame: conductivity 1 is
    // the low nibble of byte 2 above byte 1, conductivity 2 the high nibble
    // above byte 0 (the reverse of the other 12-bit frames).
    Conductivity,
    // 16-bit words, each low byte first (the stationary recorders' records,
    // the compass module's record, the magnetometer words).
    Words,
};

// The minute's statistics a second-generation activity record ends with.
struct TGenActivitySummary {
    float Var = 0;
    uint16_t MinEA = 0, MaxEA = 0, AvgEA = 0;
    float Skew = 0, Kurt = 0;
};

struct TGenRecord {
    TFrameKind Kind = TFrameKind::Primary;
    uint16_t First = 0;   // Primary: temperature bin; pairs: first value; Word: the word
    uint16_t Second = 0;  // Primary: pressure bin; pairs: second value
    std::vector<uint8_t> Bytes;  // Raw only
    // Heart: temperature bin, heart rate, quality index; Ecg: the samples
    // (a multiple of four); Axis: the X, Y and Z words.
    std::vector<uint16_t> Values;
    // ActivityG2: the summary; HasTemperature: First is the temperature word.
    TGenActivitySummary Summary{};
    bool HasTemperature = false;

    static TGenRecord Primary(uint16_t temp, uint16_t press) { return {TFrameKind::Primary, temp, press, {}, {}}; }
    static TGenRecord TempPair(uint16_t t1, uint16_t t2) { return {TFrameKind::TempPair, t1, t2, {}, {}}; }
    static TGenRecord PressPair(uint16_t p1, uint16_t p2) { return {TFrameKind::PressPair, p1, p2, {}, {}}; }
    static TGenRecord Word(uint16_t w) { return {TFrameKind::Word, w, 0, {}, {}}; }
    static TGenRecord Raw(std::vector<uint8_t> bytes) { return {TFrameKind::Raw, 0, 0, std::move(bytes), {}}; }
    static TGenRecord Heart(uint16_t temp, uint16_t rate, uint16_t qi)
    {
        return {TFrameKind::Heart, 0, 0, {}, {temp, rate, qi}};
    }
    static TGenRecord Ecg(std::vector<uint16_t> samples) { return {TFrameKind::Ecg, 0, 0, {}, std::move(samples)}; }
    static TGenRecord Axis(uint16_t x, uint16_t y, uint16_t z) { return {TFrameKind::Axis, 0, 0, {}, {x, y, z}}; }
    // Samples: X, Y, Z words per sample; temperature < 0: none.
    static TGenRecord ActivityG2(std::vector<uint16_t> samples, const TGenActivitySummary& summary, int temperature)
    {
        TGenRecord r{TFrameKind::ActivityG2, 0, 0, {}, std::move(samples)};
        r.Summary = summary;
        r.HasTemperature = temperature >= 0;
        r.First = static_cast<uint16_t>(temperature < 0 ? 0 : temperature);
        return r;
    }
    // The temperature record of the second generation: one 16-bit word.
    static TGenRecord TemperatureG2(uint16_t temperature) { return Word(temperature); }
    // Any 12-bit pair frame: L the low-nibble value, H the high-nibble one.
    static TGenRecord Pair(uint16_t low, uint16_t high) { return Primary(low, high); }
    static TGenRecord Conductivity(uint16_t c1, uint16_t c2) { return {TFrameKind::Conductivity, c1, c2, {}, {}}; }
    static TGenRecord Words(std::vector<uint16_t> words) { return {TFrameKind::Words, 0, 0, {}, std::move(words)}; }
    // The flags byte that opens a block of a logic recorder: bit i set, slot
    // i + 1 holds a frame.
    static TGenRecord LogicFlags(uint8_t flags) { return Raw({flags}); }
};

// The three frames of a CTD record: two temperature-pressure frames and the
// conductivity frame (types 5 and 8).
std::vector<TGenRecord> CtdRecord(uint16_t AT1, uint16_t AP1, uint16_t AT2, uint16_t AP2, uint16_t AC1,
                                  uint16_t AC2);

// The records of a type-34 long secondary record: AAxes axis-only samples
// (X, Y, Z each), then a block of one more sample and a temperature pair
// (T1 belongs to the last sample before the record, T2 to the block). A
// full record is such a record with 15 more axis-only samples at its start.
std::vector<TGenRecord> ActivitySecondaryRecord(const std::vector<std::array<uint16_t, 3>>& AAxes,
                                                const std::array<uint16_t, 3>& ABlockAxis, uint16_t AT1,
                                                uint16_t AT2);

// A later record of the light tag (type 18): four 10-bit samples in five
// bytes, bytes 0..3 the low bytes of samples 1..4, byte 4 their high bits
// (sample 1 in bits 7..6 down to sample 4 in bits 1..0). Its first record is
// a Pair (temperature low, light high). Throws for a sample above 1023.
TGenRecord LightRecord(uint16_t AS1, uint16_t AS2, uint16_t AS3, uint16_t AS4);

// A record of the satellite pop-up tag (type 28): the words inner
// temperature, temperature, pressure, light (8 bytes); the long record of
// its mode 1 adds conductivity and the X, Y, Z tilt words (16 bytes).
// Throws for another number of words.
TGenRecord SatTagRecord(const std::vector<uint16_t>& AWords);

// The frame bytes of a record. Throws EGenDumpError for a 12-bit value
// above 4095.
std::vector<uint8_t> FrameBytes(const TGenRecord& record);

// One row of the interval table (rows 1..7; the two-interval types use
// rows 1 and 2 only). The GPS recorder (type 6) reads bit 3 as its GPS row,
// bit 4 as its secondary series and SecondaryCount as its GPS count N; the
// good-code and keep-clock bits go in Control. From firmware 10 its dump
// holds Primary records and its GPS records as Raw records (line codes and
// eight-byte blocks after the block markers).
struct TGenInterval {
    uint32_t Seconds = 60;
    uint16_t Count = 65520;         // measurements per visit of the row
    bool SecondaryOn = false;       // control bit 3
    bool SecondaryPrimary = false;  // control bit 4: the secondary sensor is primary
    uint8_t SecondaryCount = 0;
    uint8_t Selection = 0;          // selection byte (settings-byte layout only)
    uint8_t BurstIndex = 0;         // burst list index; its control bits by type
    uint8_t Control = 0;            // further control bits, ORed in
};

// Calibration coefficients (c0..c5 of x^0..x^5) written as 10-byte extended
// floats at the type's temperature, pressure and pressure-reference blocks,
// and the packed calibration ranges (maximum, minimum bin) at the type's
// range registers. The defaults give T = -5 + 0.01 x bin (deg C),
// P = 0.05 x bin (bar) and a pressure reference at bin 1000 (5 deg C)
// without temperature correction of the pressure.
struct TGenCalibration {
    bool Write = true;
    std::array<double, 6> Temp{-5.0, 0.01, 0, 0, 0, 0};
    std::array<double, 6> Press{0.0, 0.05, 0, 0, 0, 0};
    std::array<double, 6> PressTref{1000.0, 0, 0, 0, 0, 0};
    uint16_t TempRangeMax = 0, TempRangeMin = 0;    // 0, 0: not written
    uint16_t PressRangeMax = 0, PressRangeMin = 0;  // 0, 0: not written
    // Further coefficient blocks (c0..c5) at image addresses: conductivity and
    // its temperature reference, the load cell ...
    std::vector<std::pair<int, std::array<double, 6>>> Blocks;
    // Further packed calibration ranges (address, maximum, minimum bin): the
    // conductivity reference ranges, the angle axes ...
    struct TPackedRange {
        int Address = 0;
        uint16_t Max = 0, Min = 0;
    };
    std::vector<TPackedRange> PackedRanges;
    // Coefficient sets stored as 32-bit IEEE floats, low byte first, from an
    // image address (the satellite pop-up tag's sets). The pop-up tag keeps
    // no extended-float blocks: for it only these and the ranges are written.
    std::vector<std::pair<int, std::vector<float>>> FloatBlocks;
};

struct TGenDumpSpec {
    TLoggerType Type = TavikTarvoFNr;
    uint8_t Version = 1;
    uint16_t Serial = 1;
    uint16_t SequenceNumber = 1;
    // Sub-type switch stored in register 1: 0 none, 1 temperature only,
    // 2 pressure only, 3 the third variant. Type 3 above firmware 16 always
    // runs sub-type 1.
    uint8_t SubTypeIndex = 0;

    // Time of the first measurement; a whole minute (the recorder starts on
    // one). Years 2000..2099; a stored start time more than a year ahead of
    // the PC clock is not accepted by the readers.
    TDateTime Start = 0;
    // Programmed delay in whole minutes' seconds; the initiation registers
    // get Start - delay. Ignored by the stored-start-time layout except for
    // the initiation time.
    uint32_t StartDelaySeconds = 0;

    std::vector<TGenInterval> Intervals{TGenInterval{}};
    // Sequence slots 1..14 (row numbers). Empty: 1, 2, ..., n and then n in
    // the remaining slots (n = number of rows).
    std::vector<uint8_t> Sequence;

    std::vector<TGenRecord> Records;
    TGenCalibration Calibration;

    uint8_t FillerValue = 255;  // page fillers and bank-start bytes
    // Memory size in measurement bytes (fillers not counted); 0: the type's
    // memory (two banks on the two-bank memory). More records are an error.
    int MemorySize = 0;
    // Registers set after everything else (and before the CRC), per image.
    std::vector<std::pair<int, uint8_t>> MidRegisters;
    std::vector<std::pair<int, uint8_t>> RidRegisters;
    bool WriteCrc = true;
};

// The memory page checks a dump reader applies after each frame.
enum class TPageLayout {
    None,            // no page ends (flat memory)
    Page32K,         // first page FEEnd, later 32767, two fillers each
    Page64K,         // first page of the large layout, later 65535, two fillers each
    Magnetic,        // first page as Page32K, later as Page64K
    ShortFirst,      // first page ends after 32557 values, later 32766 + one filler
    Large,           // first page ends with two fillers, later 65535 values, no filler
    OneFiller,       // first page ends with one filler, later as Large
    ByType,          // first page by type, later as ShortFirst
    BankEndNotUsed,  // two fillers after 65214 values, one page change only
};

// Derived facts of a spec.
struct TGenLayoutInfo {
    bool SubTypeActive = false;
    uint8_t SubTypeIndex = 0;
    bool DoubleMemory = false;  // two-bank memory of type 3 from firmware 30
    TPageLayout Pages = TPageLayout::None;
    bool TwoIntervalLayout = false;
    bool StoredStartTime = false;  // firmware stores the start time itself
    bool MinuteLayout = false;     // from MsoMinVersion: minute words
    bool SettingsByteLayout = false;
};
TGenLayoutInfo LayoutInfo(const TGenDumpSpec& spec);

// The dump as values, and where the non-data values went.
struct TGenDump {
    std::vector<uint8_t> Values;
    std::vector<int> FillerLines;     // 1-based .DAD lines holding fillers or bank-start bytes
    std::vector<int> FrameStartLines; // 1-based line of each record's first value
};
TGenDump BuildDump(const TGenDumpSpec& spec);

// The register image (MID and RID carry the same registers unless the
// spec's per-image registers differ). Size: the type's register image size.
TRegisterImage BuildImage(const TGenDumpSpec& spec, bool forRid);

// The image CRC the recorder keeps at TRec.CRCA, for this spec's type and firmware.
uint16_t ImageCrc(const TGenDumpSpec& spec, const TRegisterImage& image);

struct TGenDumpResult {
    QString DadPath, MidPath, RidPath;
    int ByteCount = 0;
    int FillerCount = 0;
    int FrameCount = 0;
};

// Writes dir/baseName.DAD (one decimal value per line, CR LF), .MID and
// .RID. Throws EGenDumpError for a spec that cannot be laid out or a file
// that cannot be written.
TGenDumpResult GenerateDump(const TGenDumpSpec& spec, const QString& dir, const QString& baseName);

// --- Engineering values of the default formulas, for tests that assert
// converted values (no out-of-range handling, no user corrections).

// c0 + c1 x + ... + c5 x^5.
double EvaluatePolynomial(const std::array<double, 6>& c, double x);
// Temperature in deg C of a raw bin.
double TemperatureOfBin(const TGenCalibration& cal, double bin);
// The bin 0..4095 whose temperature is nearest to celsius.
uint16_t TemperatureBin(const TGenCalibration& cal, double celsius);
// Calibration temperature of the pressure sensor (temperature at the
// reference bin PressTref[0]).
double PressureReferenceTemperature(const TGenCalibration& cal);
// The raw pressure bin moved from the measured temperature to the reference.
double CorrectedPressureBin(const TGenCalibration& cal, double rawPress, double celsius);
// Pressure in bar of a raw pressure bin measured at celsius.
double PressureOfBin(const TGenCalibration& cal, double rawPress, double celsius);
// The bin 0..4095 whose pressure at celsius is nearest to bar.
uint16_t PressureBin(const TGenCalibration& cal, double bar, double celsius);

// Records from lists of bins, as the recorder would pack them: with
// pressures, one Primary record per temperature-pressure pair (equal
// lengths); pressures alone, PressPair records; temperatures alone, Word
// records on the two-bank memory, else TempPair records (an even count).
std::vector<TGenRecord> RecordsFromBins(const TGenDumpSpec& spec, const std::vector<double>& temps,
                                        const std::vector<double>& press);

// --- Spec texts.

// Reads an INI spec (sections [Recorder], [Start], [Interval1]..[Interval7],
// [Sequence], [Calibration], [Dump], [Records], [MID], [RID]; see
// gen_dump_main.cpp for the keys) on top of spec.
void ApplySpecIni(const QString& fileName, TGenDumpSpec& spec);
void ApplySpecIniText(const QString& text, TGenDumpSpec& spec);

// "yyyy-mm-dd hh:nn:ss" (or with a T between date and time).
TDateTime ParseStartTime(const QString& text);
// One record: "P:t:p", "TP:a:b", "PP:a:b", "W:w", "R:b b b ...", a heart
// group "H:t:rate:qi", an ECG burst "E:s s s s ..." or an acceleration
// sample "A:x:y:z", a conductivity frame "C:c1:c2" or words "WS:w w ..."
// or four light tag samples "L:s1:s2:s3:s4" (also blanks instead of colons;
// a pop-up tag record is "WS:" with its words).
TGenRecord ParseRecord(const QString& text);
// Comma-separated numbers.
std::vector<double> ParseNumberList(const QString& text);

// --- Frames of the tilt, compass-tilt and magnetic tags (types 14 to 17).
// Their readers check the memory page's end inside a frame (after its
// third value and at its end), so each frame is laid out as records of
// those pieces: the fillers then land where the reader expects them.

// The axis frame: X, Y, Z words, low byte first (6 values: 3 + 3).
std::vector<TGenRecord> TiltAxisFrame(uint16_t AX, uint16_t AY, uint16_t AZ);
// The magnetometer frame of the compass-tilt tag: MX, MY words, low byte
// first (4 values: 3 + 1).
std::vector<TGenRecord> CompassTiltMagnetometerFrame(uint16_t AMX, uint16_t AMY);
// The magnetometer frame of the magnetic tags: MX, MY, MZ words, low byte
// first (6 values: 3 + 3).
std::vector<TGenRecord> MagnetometerFrame(uint16_t AMX, uint16_t AMY, uint16_t AMZ);
// A combined record: the temperature-pressure frame, the axis frame and,
// with AMagnetometer (two words for type 15, three for 16 and 17), the
// magnetometer frame.
std::vector<TGenRecord> TiltTagRecord(uint16_t AT, uint16_t AP, const std::array<uint16_t, 3>& AAxes,
                                      const std::vector<uint16_t>& AMagnetometer);

}  // namespace gendump

// --- The stationary tilt recorder (type 35): 16-bit words, low byte first,
// its axis group stored Y, X, Z.
namespace gendump {

// Temperature word, pressure word, then the axis group (10 bytes): the first
// record of a dump and the records of a temperature-pressure interval.
TGenRecord TiltTPRecord(uint16_t ATemp, uint16_t APress, uint16_t AX, uint16_t AY, uint16_t AZ);
// The axis group alone (6 bytes): a tilt-only interval.
TGenRecord TiltOnlyRecord(uint16_t AX, uint16_t AY, uint16_t AZ);
// Pressure word, then the axis group (8 bytes): a pressure-tilt burst.
TGenRecord PressureTiltRecord(uint16_t APress, uint16_t AX, uint16_t AY, uint16_t AZ);

}  // namespace gendump
