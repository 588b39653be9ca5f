#pragma once
#include <array>
#include <cstdint>

#include "foundation/date_time.h"
#include "foundation/feature.h"  // TCustomSettings
#include "foundation/global_types.h"
#include "foundation/register_image_ops.h"  // TFPS
#include "foundation/sequence_settings.h"  // MaxIntervalCount

// The parts of the next sequence's definition that the programming and the
// settings image read besides the intervals kept in foundation
// (SingleInterval with its count and primary/secondary selection,
// TwoIntervalDefinition, MeasurementIntervals as the seven working interval
// types with their selections, IntervalSequence, MultipleIntervals,
// ContinuousInterval, TransmissionTime). The sequence dialogs write them on
// OK; the programming worker reads them after the dialog has closed.
// ResetGlobals("programming") restores the start values below.

enum TLogicType : uint8_t { ltDl, ltDlCl, ltCl };
enum TLogicSource : uint8_t { lsFactory, lsLast, lsUser, lsDisabled };

// Hours, minutes, count low byte, count high byte.
using TGpsCorrection = std::array<uint16_t, 4>;

// The GPS recorder's settings of the new sequence.
struct TGpsSettings {
    uint16_t GpsGood = 0;
    uint16_t GpsAfterGood = 0;
    uint16_t GpsExecuteSI = 0;
    bool GpsPrimary = false;
    // Special interval: hours, minutes, seconds, count.
    std::array<uint16_t, 4> GpsSpecialInterval{0, 0, 1, 60};
    TGpsCorrection GpsSICorrection{};
    std::array<bool, 7> MgpsPrimary{};
    std::array<uint8_t, 7> MgpsExecuteSI{};
    std::array<uint8_t, 7> MgpsAfterGood{};
    std::array<TGpsCorrection, 7> MgpsSICorrection{};
    // The receive code format is GpsCodeFormat() (foundation).
    uint16_t GpsDigitalFilter = 10;
    uint16_t MultiModeGpsCounter = 0;
    bool operator==(const TGpsSettings&) const = default;
};

// Pulse configuration of the acoustic transmitter.
struct TBrakkaTxPulseConfig {
    uint16_t FPulse = 0;
    uint16_t FPulseInterval = 0;
    uint8_t FPackageInterval = 0;
    bool operator==(const TBrakkaTxPulseConfig&) const = default;
};

// One interval row as the estimates see it.
struct TCalcInterval {
    uint8_t Kind = 0;       // 0 no secondary; 1 primary each step; 2 secondary each step
    int32_t Count = 0;      // measurements before the sequence moves on
    uint8_t SecCount = 0;   // secondary count (GPS: fixes per cycle)
    uint16_t HmsSum = 0;    // hours + minutes + seconds of the period
    int32_t Seconds = 0;    // the period in seconds
    TCustomSettings Settings;
    bool operator==(const TCalcInterval&) const = default;
};
// Intervals 1..7; interval i is element i - 1.
using TCalcIntervals = std::array<TCalcInterval, 7>;

// The interval table of the sequence being defined: the 14-slot order and
// the seven rows (row i is interval type i). The dialogs fill it on OK; the
// estimates and the programming read it.
struct TCalcIntervalTable {
    TIntSeq Sequence{};
    TCalcIntervals Rows{};
    bool operator==(const TCalcIntervalTable&) const = default;
};
TCalcIntervalTable& CalcIntervalTable();

struct TNewSequenceRecord {
    bool MultiStartMode = false;
    uint16_t CalculatorDays = 7;
    TDateTime ProposedStartDate = 0;
    TDateTime ProposedStartTime = 0;
    TDateTime SequenceStartDate = 0;
    TDateTime SequenceStartTime = 0;

    uint8_t SingleBurstIndex = 0;
    bool SingleBlink = false;
    bool SingleSaveActBuffer = false;
    uint8_t MeasurementShift = 0;
    bool OrientationVertical = false;
    bool FullyCharged = false;

    bool TimeShiftOn = true;
    uint16_t RfInterval = 1;
    bool SaveEcgData = false;
    bool HeartRfTransmission = true;
    bool AcousticOption = true;
    uint8_t AcousticOffset = 0;
    uint8_t AtTransmitIntervalMinutes = 0;
    int32_t TransmissionCount = 0;
    uint8_t HeartFilterNumber = 10;
    bool ExtraMeasurements = false;
    bool UnfilteredAcceleration = false;
    bool ContinuousMeasurementSingle = false;
    bool LongEcg = false;
    uint16_t PasteurisationStartLimit = 60;

    TLogicType LogicType = ltCl;
    TLogicSource LogicSource = lsFactory;
    int32_t LogicUserLevel = 0;

    TGpsSettings Gps;

    // Acoustic transmitter; its first transmission is TransmissionTime()
    // (foundation).
    TBrakkaTxPulseConfig TxPulseConfig;
    bool TxTestTP = false;
    // Recorders of the open group (0: no group open); the transmitter
    // learns how many share its channel.
    int OpenGroupRecorderCount = 0;
    bool operator==(const TNewSequenceRecord&) const = default;
};
TNewSequenceRecord& NewSequenceRecord();

// Number of the sequence being programmed.
uint16_t& SnmsSequenceNumber();

// The working values back to their defaults, as at a change of recorder
// type: the record above (the GPS values the type change resets: special
// interval, corrections, digital filter, multi-mode counter). The
// intervals kept in foundation are reset by the type switch.
void ResetNewSequenceRecord();

// --- GPS template copies, the values a sequence template carries.
struct TGpsTemplateSettings {
    uint16_t Good = 0;
    uint16_t AfterGood = 0;
    uint16_t ExecuteSI = 0;
    bool Primary = true;
    TGpsCorrection SICorrection{};
    std::array<uint16_t, 4> SpecialInterval{0, 1, 0, 1};
    TFPS Fps{1, 0, 60, 20, 3};
    std::array<bool, 7> MgpsPrimary{};
    std::array<uint8_t, 7> MgpsExecuteSI{};
    std::array<uint8_t, 7> MgpsAfterGood{};
    bool operator==(const TGpsTemplateSettings&) const = default;
};
TGpsTemplateSettings& GpsTemplateSettings();

class TIniStore;
// Reads sections GPS, GPS-SI, GPS-FPS and MGPS of a template (GPS
// recorders only). A missing key gives the template default; missing
// correction keys keep the current working correction words.
void ReadGpsTemplateKeys(const TIniStore& AIni, TGpsTemplateSettings& ATemplate);
// Writes the keys in their fixed order, MGPS type by type.
void WriteGpsTemplateKeys(TIniStore& AIni, const TGpsTemplateSettings& ATemplate);
