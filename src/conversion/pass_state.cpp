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

void NoteDumpEnds(TPassState& AState, const QString& AWhat)
{
    if (!AState.DumpEndWhat.isEmpty())
        return;
    AState.DumpEndWhat = AWhat;
    AState.DumpEndLine = AState.Dump.DadFile.LineNumber();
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
