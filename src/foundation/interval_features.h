#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "foundation/date_time.h"
#include "foundation/feature.h"
#include "foundation/global_types.h"

class TRegisterImage;
struct TPopUpTagSettings;

// Newer recorders keep up to seven interval rows, each with a control byte
// (ITCV) that switches a secondary measurement and the per-interval
// features, plus a 14-slot sequence naming the row used in each slot. Row r
// (1..7) begins at address 66 + 7 x (r - 1): control byte, period (hours
// byte or period word), secondary count / selection byte / seconds by
// firmware, count word. Slot n is register 114 + n.
//
// This unit decodes the rows into IntervalFeatures and writes the
// "Measurement settings" block of the settings, recorder information and
// measurement information reports: the user's record of what the recorder
// was told to do, so its wording and layout are fixed.

// Decoded switches of one interval row.
struct TIntervalFeatures {
    uint8_t SecondaryOn = 0;     // control bit 3
    uint8_t SelectionByte = 0;   // the raw selection byte (row address + 3)
    uint8_t SelectFirst = 0;
    uint8_t SelectSecond = 0;
    uint8_t SecondaryCount = 0;
    uint8_t SaveBuffer = 0;
    uint8_t BurstOn = 0;
    uint8_t BurstIndex = 0;
    uint8_t Continuous = 0;
    uint8_t NoAccelerationFilter = 0;
    uint8_t RF = 0;
    uint8_t Blink = 0;
    uint8_t BigHrBuffer = 0;
    bool operator==(const TIntervalFeatures&) const = default;
};
// Rows 1..7; row r is element r - 1.
using TIntervalFeaturesArray = std::array<TIntervalFeatures, 7>;

// Globals of this unit (ResetGlobals("foundation") clears them).
TIntervalFeaturesArray& IntervalFeatures();
// The save buffer of row 1.
bool& FirstRowSaveBuffer();

// Transmitter settings of the connected acoustic heart-rate tag (type 44),
// as connect-and-identify takes them from its registers, and the
// transmissions per measurement the estimate works out for it.
struct THrTxRecorderSettings {
    uint16_t TempOpId = 0;           // registers 188-189
    uint16_t HrOpId = 0;             // registers 190-191
    uint8_t TransmitOffset = 0;      // seconds, register 196
    uint8_t RetransmitInterval = 0;  // minutes, register 197
    int32_t RetransmitCount = 0;
    bool operator==(const THrTxRecorderSettings&) const = default;
};
THrTxRecorderSettings& HrTxRecorderSettings();

// The feature classes of the control byte, in the order of the report
// columns.
using TITCVFeatureList = std::array<const TFeatureITCV*, 8>;
const TITCVFeatureList& ITCVFeatureList();

// Decodes the seven rows of AImage for CurrentLogger.
void DecodeIntervalFeatures(const TRegisterImage& AImage);
void ClearIntervalFeatures();
void SetIntervalSelectionFlag(TIntervalFeatures& AFeatures, uint8_t AValue);

// CurrentLogger can measure a secondary quantity in chosen intervals.
bool SupportsPrimarySecondary();
// The recorder supports it and a row used by ASequence has it on (decodes
// AImage into IntervalFeatures).
bool UsesPrimarySecondary(const TRegisterImage& AImage, const TIntSeq& ASequence);
// A slot of ASequence names a row 1..7 of IntervalFeatures with it on.
bool UsesSecondaryInSequence(const TIntSeq& ASequence);

// Appends the "Measurement settings" block of AImage to ALines (one line
// each; the report writer ends each with CR LF). AKind is the report
// ("NMS", "RDT", "RIT", "MIT" ...); AHeartFilter prints the heart filter in
// use; ANoDelay leaves out the start delay line.
void WriteMeasurementSettings(QStringList& ALines, const TRegisterImage& AImage, const QString& AKind,
                              bool AHeartFilter, bool ANoDelay, TDateTime AStartTime, TDateTime AInitiation);

// The satellite pop-up tag's settings lines (type 28 only; nothing for
// other types), the transmit mode from the record's surfaced flag.
// Labels are padded with blanks to AWidth characters.
void WritePopUpTagSettings(QStringList& ALines, const TPopUpTagSettings& ASettings, int AWidth);

// GPS rows: the secondary, x-primary and after-good columns of a control byte.
QString SecondaryFlagsText(uint8_t AControl);
// The primary/secondary choice of a row, centred in 22 characters.
QString PrimarySelectionText(uint8_t AControl, uint8_t ASelection);
// AStart - AInitiation (0 when not positive) as "ddd:hh:nn:ss", the days
// replaced by four blanks when there are none.
QString DelayText(TDateTime AStart, TDateTime AInitiation);

// Two-character register fields (e.g. a version text).
QByteArray ReadTwoCharField(const std::array<uint8_t, 2>& AField);
// Stores the first two characters when AText has at least two.
void WriteTwoCharField(std::array<uint8_t, 2>& AField, const QByteArray& AText);
