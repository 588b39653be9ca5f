/*
 * Keeps the choices for the next reconversion in one object for the whole program and hands out
 * references to its fields, so a caller that assigns through an accessor changes what the others
 * read. A registrar puts the start values back when the "conversion" group is reset.
 * ReconversionRangeFault reads the range from the same object and words why it yielded nothing.
 * The fields have no lock, so they must not be edited while another thread reads them.
 */
#include "conversion/reconversion_settings.h"

#include "foundation/globals_registry.h"

#include <algorithm>

namespace {

// The initialisers are the start values a reset restores; a new field needs its own here.
struct TReconversionSettings {
    TDateTime ReconvertStartDate = 0;
    TDateTime ReconvertStartTime = 0;
    bool UseMidIntervals = true;
    bool ConvertAllMeasurements = true;
    int32_t ConvertFromMeasurement = 1;
    int32_t ConvertToMeasurement = 1;
    uint8_t CalibrationSource = 0;
    uint8_t ReconvertOorMode = 0;
    QString ReconvertComment;
    bool LinearTimeAdjust = false;
    int32_t LinearTimeMinutes = 0;
    int32_t LinearTimeSpanDays = 0;
    int64_t LinearTimePeriod = 0;
    bool SkipInvalidMeasurements = false;
    bool BinZeroCorrectionOn = false;
    bool TimeShiftCorrectionOn = false;
    bool RemoveFutureTimestamps = false;

    // Pressure-only sub-type.
    bool SubTypeCorrectionOn = false;
    double SubTypeCorrectionTemperature = 20.0;
};

TReconversionSettings& settings()
{
    // Built on first use, so the accessors also work during the start-up of other static objects.
    static TReconversionSettings s;
    return s;
}

// Assigns into the existing object instead of replacing it, so references taken earlier stay valid
// and see the start values.
const GlobalsRegistrar reconversionSettingsReset("conversion", [] { settings() = TReconversionSettings(); });

}  // namespace

TDateTime& ReconvertStartDate() { return settings().ReconvertStartDate; }
TDateTime& ReconvertStartTime() { return settings().ReconvertStartTime; }
bool& UseMidIntervals() { return settings().UseMidIntervals; }
bool& ConvertAllMeasurements() { return settings().ConvertAllMeasurements; }
int32_t& ConvertFromMeasurement() { return settings().ConvertFromMeasurement; }
int32_t& ConvertToMeasurement() { return settings().ConvertToMeasurement; }
uint8_t& CalibrationSource() { return settings().CalibrationSource; }
uint8_t& ReconvertOorMode() { return settings().ReconvertOorMode; }
QString& ReconvertComment() { return settings().ReconvertComment; }
bool& LinearTimeAdjust() { return settings().LinearTimeAdjust; }
int32_t& LinearTimeMinutes() { return settings().LinearTimeMinutes; }
int32_t& LinearTimeSpanDays() { return settings().LinearTimeSpanDays; }
int64_t& LinearTimePeriod() { return settings().LinearTimePeriod; }
bool& SkipInvalidMeasurements() { return settings().SkipInvalidMeasurements; }
bool& BinZeroCorrectionOn() { return settings().BinZeroCorrectionOn; }
bool& TimeShiftCorrectionOn() { return settings().TimeShiftCorrectionOn; }
bool& RemoveFutureTimestamps() { return settings().RemoveFutureTimestamps; }
bool& SubTypeCorrectionOn() { return settings().SubTypeCorrectionOn; }
double& SubTypeCorrectionTemperature() { return settings().SubTypeCorrectionTemperature; }

QString ReconversionRangeFault(const QString& ADumpPath, int ALastMeasNr, bool ARangeHadRows)
{
    if (ConvertAllMeasurements())
        return QString();
    const int from = ConvertFromMeasurement();
    const int to = ConvertToMeasurement();
    // Numbers are made strings so that one arg call fills all places at once; a "%1" inside the
    // dump path is then left alone.
    const QString range = QString::number(from), end = QString::number(to);
    // The second condition leaves reversed ranges to the next message. With a dump ending at 40, a
    // range of 50 to 80 lies beyond it, while 50 to 45 holds no measurement.
    if (from > ALastMeasNr && to >= std::max(from, 1))
        return QStringLiteral("The range %1 to %2 to be reconverted lies beyond the dump %3, which ends at "
                              "measurement %4.")
            .arg(range, end, ADumpPath, QString::number(ALastMeasNr));
    if (to < std::max(from, 1) || !ARangeHadRows)
        return QStringLiteral("The range %1 to %2 to be reconverted holds no measurement of the dump %3.")
            .arg(range, end, ADumpPath);
    return QString();
}
