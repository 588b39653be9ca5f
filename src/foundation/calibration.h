#pragma once
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>

class TRegisterImage;

// Calibration constants and raw calibration ranges kept in the recorder's
// registers, the choice of the image they come from, the temperature
// reference clamp, the straight line through three calibration points, and
// the per-channel statistics of a conversion.
//
// No routine here raises: unreadable or absurd constants become 0 with a
// False result, and implausible ranges fall back to fixed defaults.

// Image sources: 0 MIDImage, 1 RIDImage, 2 RBDImage. LoadCalibrationRange
// answers CalibrationDefaultSource when it took the defaults.
constexpr uint8_t CalibrationSourceMid = 0;
constexpr uint8_t CalibrationSourceRid = 1;
constexpr uint8_t CalibrationSourceRbd = 2;
constexpr uint8_t CalibrationDefaultSource = 3;

// The image of a source number; null for any other number.
const TRegisterImage* CalibrationSourceImage(uint8_t ASource);

// A message about the constants of AImage with the file they were read from
// on a line of its own ("\rFile: <path>"); AText as it is when the image
// came from no file.
QString NamingImageFile(const QString& AText, const TRegisterImage& AImage);

// Twelve extended constants (10 bytes each) at 530..649, for every type.
constexpr int CalibrationConstantsOffset = 530;
constexpr int CalibrationConstantCount = 12;
using TCalibrationConstants = std::array<double, CalibrationConstantCount>;  // constant k is element k - 1
TCalibrationConstants& CalibrationConstants();

// Addresses of the two calibration range pairs.
constexpr int CalibrationRangeFirstAddressCtd = 452;   // type 21
constexpr int CalibrationRangeSecondAddressCtd = 524;
constexpr int CalibrationRangeFirstAddress = 457;      // other types
constexpr int CalibrationRangeSecondAddress = 520;

// Sensor-1 maximum bin, sensor-1 minimum bin, sensor-2 maximum bin, sensor-2
// minimum bin.
std::array<uint16_t, 4>& CalibrationRangeRaw();

// Temperature reference and its clamp to the calibrated temperature range.
struct TTemperatureRangeLimits {
    int64_t Min = -5;
    int64_t Max = 100;
    bool operator==(const TTemperatureRangeLimits&) const = default;
};
double& TemperatureReference();
bool& TemperatureClampOn();
int32_t& TemperatureClampCount();
// Replaced by the temperature range reader.
TTemperatureRangeLimits& TemperatureRangeLimits();

// Set by SelectCalibrationSource: every checked sensor range came from the
// RID image, respectively from the RBD image.
bool& UseRidCalibration();
bool& UseRbdCalibration();

// Raw calibration range of one sensor as the range readers of the register
// maps found it: the two stored bins and where they came from.
//
// Source numbering: 0 default, 1 RID, 2 RBD. This is the numbering of the
// range readers, the only writers of Source, and it agrees with the image
// numbers above (CalibrationSourceRid, CalibrationSourceRbd). The raw-value
// limit sets and the detection methods number the same two images the other
// way round (1 RBD, 2 RID); SelectCalibrationSource compares Source with
// the names below only, never with a bare number, so the two numberings
// cannot be mixed up.
constexpr uint8_t RawRangeDefault = 0;
constexpr uint8_t RawRangeRid = 1;
constexpr uint8_t RawRangeRbd = 2;
struct TRawCalRange {
    uint16_t Min = 0;
    uint16_t Max = 0;
    uint8_t Source = RawRangeDefault;
    bool operator==(const TRawCalRange&) const = default;
};
// The sensor ranges SelectCalibrationSource checks. PressRawRange is the
// pressure calibration range in bins that the logic-level feature and the
// range middle use; PressureRangeBins names the same record.
TRawCalRange& TempRawRange();
TRawCalRange& PressRawRange();
TRawCalRange& CondRawRange();
TRawCalRange& LightRawRange();
inline TRawCalRange& PressureRangeBins() { return PressRawRange(); }

// Three calibration points and the line fitted through them.
struct TCalibrationPoint {
    double X = 0;
    double Y = 0;
    bool operator==(const TCalibrationPoint&) const = default;
};
std::array<TCalibrationPoint, 3>& CalibrationPoints();  // point k is element k - 1
double& EstimationSlope();
double& EstimationIntercept();

// Statistics of one channel during a conversion.
struct TChannelStatistic {
    int32_t Count = 0;
    double SumBin = 0;
    double SumValue = 0;
    uint16_t MinBin = 65535;
    uint16_t MaxBin = 0;
    double MinValue = 2e7;
    double MaxValue = -2e7;
    double MeanValue = 0;
    double MidValue = 0;
    uint16_t MeanBin = 0;
    uint16_t MidBin = 0;
    int32_t Result1 = 0;   // left to the conversion that prints it
    int32_t Result2 = 0;   // Count x 15 div 10
    bool operator==(const TChannelStatistic&) const = default;
    // One measured value: its bin and the value in units. In line, as the
    // three axes of every accelerometer sample come here.
    void Add(uint16_t ABin, double AValue)
    {
        ++Count;
        SumBin += ABin;
        SumValue += AValue;
        MinBin = std::min(MinBin, ABin);
        MaxBin = std::max(MaxBin, ABin);
        MinValue = std::min(MinValue, AValue);
        MaxValue = std::max(MaxValue, AValue);
    }
};
constexpr int MaxStatisticsChannels = 12;
// Channel c (1..12) is element c - 1.
std::array<TChannelStatistic, MaxStatisticsChannels>& ChannelStatistics();
// Captions of the statistics rows: the unit-value caption and the raw
// caption of channel c (element c - 1).
struct TChannelNames {
    std::array<QString, MaxStatisticsChannels> Value;
    std::array<QString, MaxStatisticsChannels> Raw;
};
TChannelNames& ChannelNames();

// Reads ACount (at most 12) extended constants at AOffset, AOffset + 10 ...
// A NaN, or a constant beyond the image, stores 0 and makes the result
// False; a magnitude above 1e50 or below 1e-50 stores 0 (result unchanged);
// others are copied. Entries ACount + 1 .. 12 become 0.
bool ReadExtendedConstants(const TRegisterImage& AImage, int AOffset, int ACount,
                           std::array<double, 12>& AValues);
// The same for up to 6 little-endian 8-byte doubles with stride 8.
bool ReadDoubleConstants(const TRegisterImage& AImage, int AOffset, int ACount,
                         std::array<double, 6>& AValues);
// The 12 constants at CalibrationConstantsOffset into CalibrationConstants.
bool ReadCalibrationConstants(const TRegisterImage& AImage);
// AHigh + 1 constants at AOffset of the image of ASource; False, reading
// nothing, for a source other than 0, 1 or 2.
bool ReadImageConstants(uint8_t ASource, int AOffset, uint8_t AHigh, std::array<double, 12>& AValues);

// Reads the two calibration range pairs of CurrentLogger's type from the
// image of ASource into CalibrationRangeRaw. Returns ASource when they are
// plausible, else stores the defaults and returns CalibrationDefaultSource.
uint8_t LoadCalibrationRange(uint8_t ASource);

// Decides whether the constants come from the RID or the RBD by the source
// of the type's sensor ranges; sets UseRidCalibration and UseRbdCalibration
// and returns UseRbdCalibration.
bool SelectCalibrationSource();

// Stores AValue as TemperatureReference, clamped into TemperatureRangeLimits
// while TemperatureClampOn; True (and one more clamp counted) when clamped.
bool ClampTemperatureReference(double AValue);

// Least-squares line through CalibrationPoints into EstimationSlope and
// EstimationIntercept. False, leaving both as they were, when the points
// share one X (no line can be fitted).
bool CalcLinearEstimation();

// Clears the statistics of channels 1..N (N the data file's channel count,
// at most 12) and returns N.
uint8_t ResetChannelStatistics();
// Adds one bin and value to channel AChannel (1..12; others are ignored).
void AddChannelStatistics(uint8_t AChannel, uint16_t ABin, double AValue);
// Means and middles of channels 1..N; pads both captions to 20 characters.
void FinishChannelStatistics();

// Consumption constants of the memory and battery estimate for the magnetic
// recorder variant.
void SetMagneticPowerConstants(double& A, double& B, double& C, double& D, double& E);
