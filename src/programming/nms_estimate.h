#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

#include "foundation/date_time.h"
#include "programming/sequence_record.h"  // TCalcIntervals

// The estimate of a sequence being defined: a step-by-step simulation of the
// recorder running the sequence of CalcIntervalTable from the start time in
// BatteryCalcSettings, one measurement (or burst, or buffer) per step, until
// the battery runs out or the memory is full. It tells when each happens, how
// many measurements of each kind are taken by then, and how battery and
// memory are used interval by interval during the first four cycles. The
// results stay readable in NmsCalcResult() until the next estimate; the
// ".NMS" report shows them. The globals live in one owner object;
// ResetGlobals("programming") restores their start values.

// Measurement counts and battery and memory state at one moment.
struct TNmsCalcCounts {
    int32_t Total = 0;
    double ChargeUsed = 0;
    double ChargeLeft = 0;
    int64_t MemoryLeft = 0;  // bytes
    int32_t Part1 = 0;
    int32_t Part2 = 0;
    int32_t Part3 = 0;
    int32_t Part4 = 0;
    int32_t Transmissions = 0;
    int32_t AtCount = 0;
    bool operator==(const TNmsCalcCounts&) const = default;
};

// The state at the end of one interval of the first four cycles.
struct TNmsCalcRow {
    TDateTime Time = 0;
    uint16_t BatteryUsedPercent = 0;
    uint16_t MemoryUsedPercent = 0;
    int32_t Total = 0;
    int32_t Part1 = 0;
    int32_t Part2 = 0;
    int32_t Part3 = 0;
    uint8_t Slot = 0;
    uint8_t Interval = 0;
    bool operator==(const TNmsCalcRow&) const = default;
};

constexpr int NmsCalcRowCapacity = 56;

struct TNmsCalcResult {
    bool BatteryOut = false;
    TDateTime BatteryOutTime = 0;
    int32_t BatteryOutDays = 0;
    uint16_t BatteryOutHours = 0;
    int32_t BatteryOutBytes = 0;
    uint8_t BatteryOutSlot = 0;
    uint8_t BatteryOutInterval = 0;
    int32_t BatteryOutCycle = 0;
    int32_t BatteryOutMeasurement = 0;
    TNmsCalcCounts BatteryOutCounts;

    bool MemoryFull = false;
    TDateTime MemoryFullTime = 0;
    int32_t MemoryFullDays = 0;
    uint16_t MemoryFullHours = 0;
    uint8_t MemoryFullSlot = 0;
    uint8_t MemoryFullInterval = 0;
    int32_t MemoryFullCycle = 0;
    int32_t MemoryFullMeasurement = 0;
    TNmsCalcCounts MemoryFullCounts;

    // Rows 1..56 (row r is element r - 1).
    std::array<TNmsCalcRow, NmsCalcRowCapacity> Rows{};
    uint8_t RowCount = 0;
    int32_t SavedMeasurements = 0;
    bool operator==(const TNmsCalcResult&) const = default;
};
TNmsCalcResult& NmsCalcResult();

// Charge per week of the last estimated sequence (the battery life form
// adds it to the recorder's sleep use).
double& NmsWeeklyBatteryUse();

// The state when the experiment period (CalculatorDays) ended.
struct TNmsExperimentPeriod {
    bool Ended = false;
    TDateTime Time = 0;
    TNmsCalcCounts Counts;
    bool operator==(const TNmsExperimentPeriod&) const = default;
};
TNmsExperimentPeriod& NmsExperimentPeriod();

// What the radio and acoustic recorders go on doing after a full memory,
// until the battery is empty.
struct TNmsContinuation {
    TDateTime BatteryEmptyTime = 0;
    int32_t ExtraRfMeasurements = 0;
    int32_t ExtraRfTransmissions = 0;
    int32_t ExtraAtMeasurements = 0;
    int32_t ExtraAtTransmissions = 0;
    bool operator==(const TNmsContinuation&) const = default;
};
TNmsContinuation& NmsContinuation();

// Memory size in bytes for the estimate of a type without a recorder (the
// calculation parameters form sets it; 0: the type's own size).
int32_t& SelectedMemorySize();
// The chosen "Memory size" item of that form; -1 until it was confirmed.
int32_t& MemorySizeChoice();
// Operating temperature of the Fenno recorder in degrees C.
int32_t& FennoTemperature();

// The per-type "short presentation" option (no cycle table in the reports);
// its owner installs the source (none: off).
void SetSimpleEstimateReportSource(std::function<bool()> ASource);
bool SimpleEstimateReport();

// Runs the estimate of AIntervals (the rows of CalcIntervalTable, in the
// order of CalcIntervalTable().Sequence) from BatteryCalcSettings, which the
// caller has filled for the recorder (SetupBatteryCalcForRecorder or
// SetupBatteryCalcDefaults), and writes the report
// "<program folder>/NMS/<recorder or type name>.NMS". Sets TotMEM and lowers
// BEL of BatteryCalcSettings by the charge spent before the start. An
// unsupported type, a report file held by another program, or a sequence
// the estimate cannot run is told in a message box and ends the estimate.
void CalculateNmsUsage(const TCalcIntervals& AIntervals);

// The file CalculateNmsUsage writes for the current recorder or type.
QString NmsReportFileName();

// The interval charge (sleep and timer wake-ups) of one period of AInterval
// for the current type.
double NmsIntervalCharge(const TCalcInterval& AInterval);
