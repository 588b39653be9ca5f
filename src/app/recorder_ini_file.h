#pragma once
#include <QString>
#include <array>
#include <cstdint>

#include "foundation/date_time.h"

// The per-recorder settings file: one INI file per recorder in the type
// folder (CurrentLogger().RecIniFileName()), shared by all its sequences.
// It keeps what belongs to one recorder: its data folder, the last retrieved
// sequence, the sensor corrections and offsets the conversion applies, its
// out-of-range limits, logic-level and freeze settings, the user's
// reconversion range, a reconversion counter per sequence and the
// recent-measurement list. Sections of other writers in the same file (the
// recorder groups' "Sequence<n>") are kept as they are.

// One at-retrieve switch: the stored choice, and the one the next
// conversion applies (equal to the stored choice after reading).
struct TRetrieveSwitch {
    bool Stored = false;
    bool Active = false;
    bool operator==(const TRetrieveSwitch&) const = default;
};

// Raw minimum and maximum of an axis.
struct TRawAxisLimits {
    int Min = 0;
    int Max = 0;
    bool operator==(const TRawAxisLimits&) const = default;
};

// The per-recorder settings that have no other owner. Start values are the
// file's defaults. The definitions the dialogs edit (offsets and ranges of
// the tilt, two-axis and compass definitions, the light estimation's
// at-retrieval choice) are read into and written from their own settings
// (conversion/tilt_settings.h, family_settings.h, reconversion_definitions.h),
// so what a dialog stores is what the file keeps.
struct TRecorderIniSettings {
    bool TempLinearEstimationOn = false;          // TempOCRLinCalcOn
    bool TempLinearEstimationAtRetrieve = false;  // TempOCRLinCalcAtRetrieve
    bool DensityAdjustAtRetrieve = true;
    bool PressureEstimationAtRetrieve = false;    // OCRLinCalcAtRetrieve
    // The at-retrieval choices of the tilt, two-axis and compass definitions:
    // Stored as the file and the dialog have it, Active what the next
    // conversion after a retrieval applies.
    TRetrieveSwitch TiltAdjustAtRetrieve;         // TiltOffsetAtRetrieve
    TRetrieveSwitch TiltNewOrigoAtRetrieve;       // TiltRangeAtRetrieve
    TRetrieveSwitch PitchRollAdjustAtRetrieve;    // 2DAdjusAtRetrieve, AngleOffset2DAtRetrieve
    // Normalisation limits of the axes X, Y, Z (written only).
    std::array<TRawAxisLimits, 3> Normalisation{};
    TRetrieveSwitch MagneticAdjustAtRetrieve;     // CompassOffsetAtRetrieve
    TRetrieveSwitch MagneticNOrigoAtRetrieve;     // CompassRangeAtRetrieve
    // Axis statistics X, Y, Z, U, V, W.
    std::array<TRawAxisLimits, 6> Stat{};
    double ConductivityTempReference = 0;         // CTPref
    int RecorderNmsMeasDD = 0;                    // the recorder's own measured delay
    bool ShowOOR = false;                         // OOR/Show
    int LogicLevel = 1;                           // metres
    bool LogicLevelPresent = false;
    bool operator==(const TRecorderIniSettings&) const = default;
};
TRecorderIniSettings& RecorderIniSettings();

// Reads CurrentLogger().RecIniFileName(). A missing file or key gives the
// defaults. The file is never written. False, with AError naming the file,
// when it exists but cannot be read (the defaults then apply).
bool ReadRecIniFile(QString* AError = nullptr);
// Writes the recorder's settings, keeping keys of other writers; only when
// the content changes, atomically. The file is written through
// "<file>.part" under a lock (UpdateSettingsFileThroughPart): a reconversion
// writes it after its run stood, and a write cut short leaves no file of a
// random name beside it. False, with AError naming the file, when
// the file cannot be read or written (it is then left as it was).
bool WriteRecIniFile(QString* AError = nullptr);
// Writes the axis statistics (StatX_min .. StatW_max) into Measurments.
bool WriteStatRecIniFile(QString* AError = nullptr);
// The reconversion counter (ReconversionCounter) of sequence ASequence:
// written, and read (0 when missing). On failure the counter keeps its
// value and AError says why.
bool WriteSeqReconCounter(int ASequence, QString* AError = nullptr);
bool ReadSeqRecIniFile(int ASequence, QString* AError = nullptr);
