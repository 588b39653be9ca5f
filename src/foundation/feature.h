#pragma once
#include <QString>
#include <array>
#include <cstdint>

#include "foundation/logger_type.h"

class TCurrentLogger;
class TRegisterImage;

// Optional features of a measurement interval. Each feature occupies a bit
// group of the interval's control byte (ITCV) that the recorder keeps per
// interval, and exists only on some types and firmware versions. One class
// per feature answers: does this recorder support it, which bits does it
// use, and what header and cell text stand for it in the sequence tables
// and reports.
//
// The classes hold no data; callers pass "the class" as the one instance
// FeatureClass<T>() of it, so a list of feature classes can be iterated and
// every member answers through the virtual operations.

// The recorder has the capability that a per-type firmware table gives:
// its version is at least the type's entry (NeverVersion: never).
bool FirmwareAtLeast(const TPerTypeBytes& AMinVersions, const TCurrentLogger& ALogger);

class TFeature {
public:
    TFeature() = default;
    TFeature(const TFeature&) = delete;
    TFeature& operator=(const TFeature&) = delete;
    virtual ~TFeature() = default;

    virtual bool Supported(const TCurrentLogger& ALogger) const = 0;
};

// The instance that stands for feature class T.
template <class T>
const T& FeatureClass()
{
    static const T instance;
    return instance;
}

class TFeatureITCV : public TFeature {
public:
    // As many blanks as Header has characters; when the feature is supported
    // and active in AITCV the middle one (position length div 2 + 1,
    // counting from 1) is "x".
    virtual QString IsActiveString(const TCurrentLogger& ALogger, uint8_t AITCV) const;
    // The bits of the control byte.
    virtual uint16_t GetItcv() const = 0;
    // Column header in the sequence tables and reports.
    virtual QString Header() const = 0;
    // Second header line: as many blanks as Header has characters.
    virtual QString SubHeader() const;

    // GetItcv when AActive and supported, else 0 (ORed into the control
    // byte by the sequence encoder).
    uint16_t GetItcvIfSupportedAndActive(const TCurrentLogger& ALogger, bool AActive) const;
    // Supported, and every bit of GetItcv set in AITCV.
    bool IsSupportedAndActive(const TCurrentLogger& ALogger, uint8_t AITCV) const;
};

// Save the ECG buffer (heart types).
class TFeatureSaveBuffer : public TFeatureITCV {
public:
    bool Supported(const TCurrentLogger& ALogger) const override;
    uint16_t GetItcv() const override { return 16; }
    QString Header() const override { return QStringLiteral(" Save-ECG "); }
};

// Acceleration unfiltered (tilt recorder from firmware 5). The version is
// that of CurrentLogger, whatever recorder is asked about.
class TFeatureNoAccelerationFilter : public TFeatureITCV {
public:
    bool Supported(const TCurrentLogger& ALogger) const override;
    uint16_t GetItcv() const override { return 32; }
    QString Header() const override { return QStringLiteral(" NoAccFilter"); }
};

// Blink on measurement (production mode).
class TFeatureBlink : public TFeatureITCV {
public:
    bool Supported(const TCurrentLogger& ALogger) const override;
    uint16_t GetItcv() const override { return 128; }
    QString Header() const override { return QStringLiteral(" Blink"); }
};

// Blink on radio transmission; the same bit as TFeatureBlink.
class TFeatureBlinkOnTx : public TFeatureBlink {
public:
    bool Supported(const TCurrentLogger& ALogger) const override;
    QString Header() const override { return QStringLiteral(" Blink on TX"); }
};

// Blink on heart beat (production mode).
class TFeatureBlinkOnHrt : public TFeatureITCV {
public:
    bool Supported(const TCurrentLogger& ALogger) const override;
    uint16_t GetItcv() const override { return 128; }
    QString Header() const override { return QStringLiteral(" Blink on HR"); }
};

// Radio transmission (type 22).
class TFeatureRF : public TFeatureITCV {
public:
    bool Supported(const TCurrentLogger& ALogger) const override;
    uint16_t GetItcv() const override { return 32; }
    QString Header() const override { return QStringLiteral(" RF"); }
};

// The big heart-rate buffer ("Long-ECG").
class TFeatureBigHrBuffer : public TFeatureITCV {
public:
    bool Supported(const TCurrentLogger& ALogger) const override;
    uint16_t GetItcv() const override { return 64; }
    QString Header() const override { return QStringLiteral(" Long-ECG"); }
};

// Continuous ECG measurement (bits 0 and 2, production mode).
class TFeatureContinuous : public TFeatureITCV {
public:
    bool Supported(const TCurrentLogger& ALogger) const override;
    uint16_t GetItcv() const override { return 5; }
    QString Header() const override { return QStringLiteral(" Cont.-Meas."); }
    // With ContinuousSingle the one period of the sequence: two blanks, the
    // period in "%4d" and " sec  ", or the minutes and " min  " when the
    // period is a whole number of minutes.
    QString SubHeader() const override;

    // Index 0..5 of ContinuousInterval in ContinuousPeriods; 0 when absent.
    static int GetContinuousIndex();
    // ContinuousInterval := ContinuousPeriods[AIndex]; 5 s outside 0..5.
    static void SetContinuousIndex(int AIndex);
    // The recorder's continuous setting for an ECG sampling rate in Hz;
    // 0 for a rate it does not know.
    static uint16_t SamplingFrequencyToContinuousSetting(uint16_t ASamplingRate);
};

// Activity burst measurement; no control bits.
class TFeatureBurstACT : public TFeature {
public:
    bool Supported(const TCurrentLogger& ALogger) const override;
};

// Pressure logic level of the logic recorders (types 7, 8, 11; the type is
// that of CurrentLogger). The levels are big-endian words in a register
// image: the factory level at a per-type address, the working level at 59
// (high byte) and 60 (low byte).
class TFeatureLogicLevel : public TFeature {
public:
    bool Supported(const TCurrentLogger& ALogger) const override;

    // The factory address of the type (324, 654 or 334); False for others.
    static bool GetFactoryIndex(const TCurrentLogger& ALogger, int& AIndex);
    // The factory level; 0 for other types.
    static uint16_t GetFactorySettingBin(const TCurrentLogger& ALogger, const TRegisterImage& ABuffer);
    // BinToMeters of the factory level; negative results give 0.
    static uint16_t GetFactorySettingMeters(const TCurrentLogger& ALogger, const TRegisterImage& ABuffer);
    static uint16_t GetWorkingSettingBin(const TRegisterImage& ABuffer);
    static int GetWorkingSettingMeters(const TRegisterImage& ABuffer);

    // Metres above the minimum bin of PressureRangeBins (calibration.h), scaled
    // by PressureResolutionMm, rounded half up
    // and truncated toward zero: Trunc(mm per bin x (bin - min) / 1000 + 0.5).
    static int BinToMeters(uint16_t AValue);
    // min + Trunc(metres x 1000 / mm per bin + 0.5); 0 when negative,
    // 65535 at most.
    static uint16_t MetersToBin(int AValue);

    // Writes the factory level of the type (nothing for other types).
    static void SetFactory(const TCurrentLogger& ALogger, uint16_t AValue, TRegisterImage& ABuffer);
    static void SetWorking(uint16_t AValue, TRegisterImage& ABuffer);
    // Working level := factory level (nothing for other types).
    static void SetFactoryToWorking(const TCurrentLogger& ALogger, TRegisterImage& ABuffer);
};

// Continuous measurement periods in seconds.
inline constexpr std::array<uint16_t, 6> ContinuousPeriods = {5, 10, 20, 30, 60, 300};
// The chosen continuous period in seconds (per-type settings file).
uint16_t& ContinuousInterval();
// One continuous period for the whole sequence; the tables then show it
// under the header.
bool& ContinuousSingle();

// The feature switches of one interval.
struct TCustomSettings {
    bool SaveBuff = false;
    bool RF = false;
    bool Blink = false;
    bool AccON = false;
    uint8_t BurstIndex = 0;
    bool ContinuousMeasurement = false;
    bool BigHrBufferOn = false;
    bool SaveActBuffer = false;
    bool operator==(const TCustomSettings&) const = default;
};

// One interval row of a multi-interval sequence: hours, minutes, seconds,
// number of measurements N, secondary (GPS) count G.
struct TMeasIT {
    uint16_t H = 0;
    uint16_t M = 0;
    uint16_t S = 0;
    uint16_t N = 0;
    uint16_t G = 0;
    TCustomSettings Settings;
    bool operator==(const TMeasIT&) const = default;
};
// Rows 1..7; row r is element r - 1.
using TMeasITs = std::array<TMeasIT, 7>;

void ClearCustomSettings(TCustomSettings& ASettings);
// The switches of control byte AItcv for CurrentLogger. SaveActBuffer stays
// False.
void DecodeItcv(TCustomSettings& ASettings, uint8_t AItcv);
// Activity types: burst index from bits 0..6, save-acceleration from bit 7;
// the other fields are left as they are.
void DecodeActivityBurst(TCustomSettings& ASettings, uint8_t AValue);
