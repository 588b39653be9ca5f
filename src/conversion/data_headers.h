#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

#include "foundation/format_helpers.h"
#include "foundation/global_types.h"

class TConversionTextFile;
class TData;

// The key-line headers the conversion puts at the top of its text outputs:
// the converted data file (.DAT), the raw-value file (.DAB) and the per-type
// extra files (.HAT, .MNR, .MHN, .MAG, .BMD, .BAD). They tell the data file
// reader the recorder, the text format of the rows, the channels with their
// names, decimals and axes, and the corrections that were applied.
//
// The recorder is CurrentLogger (type, firmware, sequence number, name,
// sub-type) with SubTypeIndex as its mode. The creation time is Now() in the
// system's format settings. Every line ends with CR LF; a failed write
// raises EFileError, which ends the conversion.

// The settings the headers show: data file format, units and decimals,
// the corrections and the ECG sample rate.
struct TDataHeaderSettings {
    TDatFormatOptions Format;

    TUnitsT TempUnits;
    TUnitsTi InnerTempUnits;
    TUnitsP PressureUnits;
    TUnitsS SalinityUnits;
    TUnitsL LightUnits;
    TUnitsPR CompassUnits;

    bool NoPressureTemperatureCorrection = false;
    double PressureOffset = 0;      // the offsets' values; the header shows minus them
    double TemperatureOffset = 0;
    double ConductivityOffset = 0;
    bool SubTypeCorrectionOn = false;  // compensation temperature of the pressure-only sub-type
    double SubTypeCorrectionTemperature = 20.0;
    bool FixedCorrectionTemperatureOn = false;
    double FixedCorrectionTemperature = 20.0;
    double PressureReference = 0;
    bool ConductivityLinearCorrectionOn = false;
    double ConductivityLinearSpanDays = 0;
    bool PressureLinearCorrectionOn = false;
    int32_t PressureLinearValue = 0;  // millibar, signed
    int32_t PressureLinearSpanDays = 0;
    bool PressureLinearEstimationOn = false;
    bool LinearTimeAdjust = false;
    int32_t LinearTimeSpanDays = 0;
    bool LimitTempCorrOutsideCalRange = false;
    bool NoTempCorrectionOutsideCalRange = false;

    uint16_t HeartSampleRate = 0;  // ECG samples per second
};

// The settings as the program holds them now. The compensation temperature
// of the pressure-only sub-type, the pressure and conductivity linear
// correction values, the time span of the conductivity correction and the
// limit correction outside the calibration range keep the start values
// above until their settings exist.
TDataHeaderSettings CurrentDataHeaderSettings();

// The arguments of the .DAT header.
struct TDatHeaderArguments {
    bool AIsReconvert = false;
    bool AOffsetAdjustTemp = false;
    bool AOffsetAdjustPress = false;
    const TData* ADatSet = nullptr;  // the conversion's DAT data set, if any
    bool AOffsetAdjustCond = false;
};

// The .DAT header and what it leaves for the conversion report.
struct TDatHeaderText {
    QStringList Lines;
    // Channel count of the statistics: the channels line's count, or the
    // DAT data set's series count (the header then has no channels line).
    int ChannelCount = 0;
    // Statistics captions of channels 1 to 9 (element c - 1); a channel the
    // header does not name keeps the caption it had.
    std::array<std::optional<QString>, 9> UnitCaptions;
    std::array<std::optional<QString>, 9> RawCaptions;
};

// Lines 1 to 9 every header starts with: creation time (key 0 in the .DAT
// file, B in all others), recorder, file type, columns (one more when date
// and time are separate), channels (none when AChannels is empty), field
// separator, decimal point, date and time definitions.
QStringList CommonHeaderLines(const TDataHeaderSettings& ASettings, bool ADatFile, int AColumns,
                              std::optional<int> AChannels);

// "#3\tColumns:\t" and AColumns, one more when date and time are separate.
QString ColumnsLine(const TDataHeaderSettings& ASettings, int AColumns);

TDatHeaderText DatHeaderText(const TDataHeaderSettings& ASettings, const TDatHeaderArguments& AArguments);
QStringList DabHeaderLines(const TDataHeaderSettings& ASettings);
// Replaces a sample rate of 0 in ASettings by 1 (the .DAT and .DAB headers
// written after it show that rate too).
QStringList HatHeaderLines(TDataHeaderSettings& ASettings);
// AKind 1: acceleration names, 2: magnetic names (the conversion writes the
// .MNR and .MAG files with 2, the .MHN file with 1).
QStringList MnrHeaderLines(const TDataHeaderSettings& ASettings, int AKind);
QStringList MhnHeaderLines(const TDataHeaderSettings& ASettings, int AKind);
QStringList MagHeaderLines(const TDataHeaderSettings& ASettings, int AKind);
QStringList BmdHeaderLines(const TDataHeaderSettings& ASettings);
QStringList BadHeaderLines(const TDataHeaderSettings& ASettings);

// ---- Writers of the conversion, with CurrentDataHeaderSettings.

// The .DAT header; also stores the statistics captions (ChannelNames) and
// the channel count (DatHeader().NrOfChannels) for the conversion report.
void WriteDatHeader(bool AIsReconvert, bool AOffsetAdjustTemp, bool AOffsetAdjustPress, const TData* ADatSet,
                    bool AOffsetAdjustCond, TConversionTextFile& AFile);
void WriteDabHeader(TConversionTextFile& AFile);
// The .HAT header; a sample rate of 0 (HeartMsInterval) becomes 1 for the
// rest of the conversion.
void WriteHatHeader(TConversionTextFile& AFile);
void WriteMnrHeader(int AKind, TConversionTextFile& AFile);
void WriteMhnHeader(int AKind, TConversionTextFile& AFile);
void WriteMagHeader(int AKind, TConversionTextFile& AFile);
void WriteBmdHeader(TConversionTextFile& AFile);
void WriteBadHeader(TConversionTextFile& AFile);
