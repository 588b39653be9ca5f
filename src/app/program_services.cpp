/*
 * Gathers the settings in force into the facts a conversion report prints, moves a retrieval's raw
 * channel extremes into the recorder's settings file, and hands both to the engine as callbacks.
 * InstallProgramServices makes the connections; the callbacks read the global settings when they
 * are called, so later changes to the settings still count. The only state kept here is the
 * compass pitch and roll flag, which template selection reads.
 */
#include "app/program_services.h"

#include "app/reconversion_workflow.h"
#include "app/recorder_ini_file.h"
#include "app/recorder_type_switching.h"
#include "conversion/conversion_utils.h"
#include "conversion/family_settings.h"
#include "conversion/reconversion_definitions.h"
#include "conversion/reconversion_settings.h"
#include "conversion/tilt_settings.h"
#include "data/meta_template.h"
#include "decoders/gps/gps_converter.h"
#include "foundation/calibration.h"
#include "foundation/calibration_ranges.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/globals_registry.h"
#include "foundation/register_image_ops.h"
#include "link/data_retrieval.h"

namespace {

bool& compassPitchRoll()
{
    static bool on = false;
    return on;
}
// Gives the registry a way to set the flag back to false; as a function-local static it would
// otherwise last as long as the process.
const GlobalsRegistrar compassPitchRollReset("app", [] { compassPitchRoll() = false; });

TAxisLimits Limits(const TAxisRange& ARange) { return {ARange.Min, ARange.Max, ARange.Mid}; }

// Picks one axis out of three parallel arrays, so AAxis must be a valid index in all of them.
TAxisLimits Limits(const TAxisWords& ALow, const TAxisWords& AHigh, const TAxisWords& ACentre, size_t AAxis)
{
    return {ALow[AAxis], AHigh[AAxis], ACentre[AAxis]};
}

}  // namespace

bool& CompassPitchRollOn() { return compassPitchRoll(); }

TConversionReportFacts ProgramConversionReportFacts()
{
    TConversionReportFacts f;
    f.ReconversionCounter = ReconversionCounter();
    FillGpsReportFacts(f);

    f.UserGravity = UserGravity();
    f.SubTypeCorrectionOn = SubTypeCorrectionOn();
    f.SubTypeCorrectionTemperature = SubTypeCorrectionTemperature();
    f.PressureLinearValue = PressureLinearValue();
    f.PressureLinearSpanDays = PressureLinearSpanDays();

    f.NoConductivityTempCorrection = NoConductivityTempCorrection();
    f.ConductivityLinearValue = ConductivityLinearValue();
    f.ConductivityLinearSpanDays = ConductivityLinearSpanDays();

    f.TiltOffsetOn = TiltOffsetOn();
    f.AngleOffsetX = AngleOffsetX();
    f.AngleOffsetY = AngleOffsetY();
    f.AngleOffsetZ = AngleOffsetZ();
    f.AngleOffset2DOn = AngleOffset2DOn();
    f.SwapTiltXZ = SwapTiltXZ();
    f.CompassOffsetOn = CompassOffsetOn();
    f.CompassHeadingOffset = CompassHeadingOffset();
    f.BigTiltUsesLastHeading = BigTiltUsesLastHeading();
    f.BigGUsesLastHeading = BigGUsesLastHeading();
    f.CompassRangeOn = CompassRangeOn();
    for (size_t k = 0; k < 3; ++k) {
        f.CompassRange[k] = Limits(CompassRange()[k]);
        // What the compass conversion uses without the user's range.
        f.CompassChannelRange[k] = Limits(MagAxisLow(), MagAxisHigh(), MagAxisCentre(), k);
    }
    // Only axes 0 and 1 are filled, and from the tilt limits, not the magnetic ones used above.
    for (size_t k = 0; k < 2; ++k)
        f.CompassXYRange[k] = Limits(TiltAxisLow(), TiltAxisHigh(), TiltAxisCentre(), k);
    return f;
}

bool KeepRetrievalAxisStatistics(TLoggerType AType, QString* AError)
{
    // Types 12 and 13 fall in the gap. True here means nothing failed, not that something was
    // written.
    if (!((AType >= 9 && AType <= 11) || (AType >= 14 && AType <= 17)))
        return true;
    const auto& statistics = ChannelStatistics();
    // A reference: the settings in memory change before the file is written and stay changed if
    // writing fails.
    std::array<TRawAxisLimits, 6>& stat = RecorderIniSettings().Stat;
    for (size_t axis = 0; axis < stat.size(); ++axis) {
        // Axis 0 reads index 2 and axis 5 reads index 7, so at least eight channel entries are
        // needed.
        const TChannelStatistic& c = statistics[axis + 2];  // channels 3 to 8
        if (c.Count > 0)
            stat[axis] = {c.MinBin, c.MaxBin};
    }
    return WriteStatRecIniFile(AError);
}

void InstallProgramServices()
{
    SetConversionReportFactsSource(&ProgramConversionReportFacts);
    TRetrievalServices& s = RetrievalServices();
    // A failed write is only logged, as the callback has no result to return.
    s.AfterConversion = [](const QString&) {
        QString error;
        if (!KeepRetrievalAxisStatistics(CurrentLogger().TypeNr(), &error))
            EventLog::RegisterEvent(QStringLiteral("Axis statistics not kept: ") + error);
    };
    s.AfterRetrieval = [] { StoreReconversionStartFromMid(); };
    SetTemplateSelectionSource([] {
        TTemplateSelection t;
        t.CompassPitchRollOn = CompassPitchRollOn();
        t.SatTagMode = PopUpTagSettings().RunMode;
        return t;
    });
}
