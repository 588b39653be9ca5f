#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

#include "foundation/logger_type.h"
#include "foundation/out_of_range.h"

// The conversion report (.CIT): written beside the data file after a
// conversion (by the retrieval) or a reconversion (by the main window). It
// records the recorder, how it was converted, the data file and unit
// settings, every correction applied, the out-of-range limits, methods and
// counts, and the channel statistics. It reads what the conversion left
// (PassState, the conversion clock's time totals, the channel statistics)
// and the settings; it changes nothing but the reconversion comment, which
// it clears.
//
// After a conversion that did not put its results in place (a failed or
// stopped conversion) the report holds the head, the conversion type and a
// failure note instead of figures: the counts and statistics of an
// unfinished pass describe no data file.

// Firmware version from which the version text shows "CRC16/" instead of

// Minimum, maximum and midrange of one raw axis.
struct TAxisLimits {
    int32_t Min = 0;
    int32_t Max = 0;
    int32_t Mid = 0;
    bool operator==(const TAxisLimits&) const = default;
};

// What the report prints that the conversion does not keep itself: the
// main window's reconversion counter, the GPS converter's counters, and
// settings of the orientation, salinity and pressure reconversion
// definitions. The program installs a source that gathers them; without one
// every entry keeps its start value below.
struct TConversionReportFacts {
    // The reconversion counter of the measurement sequence.
    int32_t ReconversionCounter = 0;

    // GPS recorder (type 6): the converter's counters.
    int32_t GpsTdMeasurementCount = 0;
    int32_t GpsAttemptCount = 0;
    int32_t GpsSoundDetectionCount = 0;
    int32_t GpsLgReadCount = 0;
    int32_t GpsReadPositionCount = 0;
    int32_t GpsHgCodeCount = 0;
    int32_t GpsLgCodeCount = 0;
    int32_t GpsGoodLcCount = 0;
    int32_t GpsCompiledGoodCount = 0;

    // Pressure reconversion definition.
    double UserGravity = 9.80665;          // m/s2, with UserGravityOn on a reconversion
    bool SubTypeCorrectionOn = false;      // pressure-only sub-type: fixed reference temperature
    double SubTypeCorrectionTemperature = 0;
    int32_t PressureLinearValue = 0;       // mbar over the span
    int32_t PressureLinearSpanDays = 0;

    // Salinity reconversion definition.
    bool NoConductivityTempCorrection = false;
    int32_t ConductivityLinearValue = 0;   // mPSU over the span
    double ConductivityLinearSpanDays = 0;

    // Orientation definitions.
    bool TiltOffsetOn = false;
    double AngleOffsetX = 0;
    double AngleOffsetY = 0;
    double AngleOffsetZ = 0;
    bool AngleOffset2DOn = false;
    bool SwapTiltXZ = false;
    bool CompassOffsetOn = false;
    double CompassHeadingOffset = 0;
    bool BigTiltUsesLastHeading = false;
    bool BigGUsesLastHeading = false;
    bool CompassRangeOn = false;
    std::array<TAxisLimits, 3> CompassRange{};        // the user's U, V, W (type 10: X, Y)
    std::array<TAxisLimits, 3> CompassChannelRange{}; // calibration ranges of the compass channels U, V, W
    std::array<TAxisLimits, 2> CompassXYRange{};      // type 10: calibration ranges of X and Y
};

using TConversionReportFactsSource = std::function<TConversionReportFacts()>;
// Installs the source (empty: the start values).
void SetConversionReportFactsSource(TConversionReportFactsSource ASource);
bool ConversionReportFactsSourceInstalled();
TConversionReportFacts ConversionReportFacts();

// Writes the report of the last conversion for the data file APath: the
// file APath with the extension ".CIT", replaced atomically. AIsReconvert
// tells which kind the last conversion was; the five flags which
// corrections were in force (after a retrieval the on-retrieve flags, after
// a reconversion the "on" flags of the offset and linear-estimation
// settings); AReserved is not read. True when the file was written; false,
// without raising, when it cannot be (the earlier report then stays), with
// AFailure naming the file and the reason when given.
bool WriteConversionReport(const QString& APath, bool AIsReconvert, TOOR& OOR_Temp, TOOR& OOR_Press,
                           TOOR& OOR_Cond, TOORArray& OOR_Angle, bool ATempOffsetApplied,
                           bool APressOffsetApplied, bool ACondOffsetApplied, bool ATempLinearEstimation,
                           bool ATiLinearEstimation, int AReserved = 0, QString* AFailure = nullptr);

// The report's lines (without line breaks), as WriteConversionReport writes
// them; clears the reconversion comment like the writer.
QStringList ConversionReportLines(const QString& APath, bool AIsReconvert, const TOOR& OOR_Temp,
                                  const TOOR& OOR_Press, const TOOR& OOR_Cond, const TOORArray& OOR_Angle,
                                  bool ATempOffsetApplied, bool APressOffsetApplied, bool ACondOffsetApplied,
                                  bool ATempLinearEstimation, bool ATiLinearEstimation);
