#include "conversion/pass_state.h"

#include <QFileInfo>
#include <memory>

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "link/identity_flags.h"

namespace {

std::unique_ptr<TPassState>& owner()
{
    static std::unique_ptr<TPassState> s = std::make_unique<TPassState>();
    return s;
}

const GlobalsRegistrar passStateReset("conversion", [] { ResetPassState(); });

}  // namespace

std::array<TConversionTextFile*, TConversionFiles::Count> TConversionFiles::All()
{
    return {&DabFile, &DatFile, &DacFile, &OorFile, &HatFile, &RqiFile, &BtdFile,
            &BcdFile, &MnrFile, &MhnFile, &MagFile, &BmdFile, &BadFile, &A90File};
}

TPassState& PassState()
{
    return *owner();
}

void ResetPassState()
{
    owner() = std::make_unique<TPassState>();
}

void NoteMeasurementCutShort(TPassState& AState, int AMeasNr, const QString& AWhat)
{
    if (AState.CutMeasNr > 0)
        return;
    AState.CutMeasNr = AMeasNr;
    AState.CutNotice = QStringLiteral("The dump %1 ends at line %2 inside the %3 of measurement %4; "
                                      "that measurement was not converted, the ones before it were.")
                           .arg(QFileInfo(AState.Dump.DadFile.FileName()).fileName())
                           .arg(AState.Dump.DadFile.LineNumber())
                           .arg(AWhat)
                           .arg(AMeasNr);
}

bool DoubleMemoryOption()
{
    return QuelpSubType2();
}

bool LateFirmwareFrames()
{
    return CurrentLogger().TypeNr() == PelluneRoderNr && RoderFirmware22Up();
}

bool InvertedConductivity()
{
    return CtdNewCond();
}
