#pragma once
#include <array>
#include <cstdint>

#include "foundation/date_time.h"
#include "foundation/feature.h"
#include "foundation/global_types.h"
#include "foundation/logger_type.h"
#include "programming/sequence_record.h"  // TCalcInterval

class TRegisterImage;

// How far the recording stored in a register image has come and how much
// battery charge is left: the sequence programmed into the image is replayed
// measurement by measurement from its start, adding up the bytes and the
// charge each measurement, sleep period and memory save takes, until the
// bytes reach what the recorder reports as used. The result lands in
// BatteryCalcResult() (foundation/global_variables.h).
//
// The charge figures per type are BatteryEstimateFigures()
// (foundation/application_constants.h, in thousandths of the battery unit);
// the record sizes are RecordBytesTable below. The globals of this unit live
// in one owner object; ResetGlobals("programming") restores their start values.


// Bytes of one stored record of each of three kinds: primary, secondary and
// third (heart or activity buffer sample, GPS fix).
using TRecordBytes = std::array<double, 3>;
extern const std::array<TRecordBytes, LoggerTypeCount> RecordBytesTable;

// What the estimate takes from the image before the replay.
struct TEstimateSetup {
    int32_t MemorySize = 0;
    int32_t BytesUsed = 0;
    double BatteryAtStart = 0;
    double BatteryLife = 0;
    TDateTime InitiationTime = 0;
    TDateTime StartTime = 0;
    uint16_t SaveCount = 0;
    uint8_t ActiveSubTypeMode = 0;
    int32_t LogCount = 0;
    int32_t LogRest = 0;
    int32_t GpsFixCount = 0;
    int32_t GpsExtraCount = 0;
    bool SecondaryInUse = false;
    // The number of measurement kinds (1, 2 or 3) the captions and the
    // recorder information report go by.
    uint8_t CaptionMode = 2;
    bool operator==(const TEstimateSetup&) const = default;
};

TEstimateSetup& EstimateSetup();
TCalcIntervals& EstimateIntervals();
TIntSeq& EstimateSequence();
// Measurements of the last activity burst of the replay.
uint16_t& BurstMeasurements();
// Run mode of the satellite pop-up tag: 0 normal, 1 calibration, 2 simulation.
uint8_t& PtHverixMode();
// "Acoustic  transmission ON" of the heart-rate sequence settings; the
// sequence dialogs set it.
bool& AcousticOption();

// Caption and text of the box shown for a type the estimate cannot handle.
inline constexpr const char* EstimateErrorCaption = "Batt. calc. Error";
inline constexpr const char* EstimateErrorText =
    "This is not supported in battery calculation\rTerminating battery calculation";

// Measurements per memory save of the current type for AImage.
uint16_t GetSaveCount(const TRegisterImage& AImage);

// The intervals, their kinds and the 14-slot sequence of AImage for the
// current recorder into AIntervals and EstimateSequence; sets
// EstimateSetup().SecondaryInUse.
void DecodeEstimateIntervals(const TRegisterImage& AImage, TCalcIntervals& AIntervals);

// Fills EstimateSetup, EstimateIntervals and EstimateSequence from RIDImage
// (ASource 1) or MIDImage (ASource 2), and takes the recorder identity from
// that image. AShowCheck lets the used-bytes check tell the user when it
// corrects the count.
void InitMemoryAndBatteryEstimate(uint8_t ASource, bool AShowCheck);

// InitMemoryAndBatteryEstimate, then the replay into BatteryCalcResult.
void EstimateMemoryAndBattery(uint8_t ASource, TCalcIntervals& AIntervals, bool AShowCheck);
