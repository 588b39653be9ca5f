/*
 * Owns the one object holding a conversion's working state and hands out references to it, so
 * steps and decoders share the same counters and output files. A conversion starts by replacing
 * that object, while a pass that merely inspects a dump takes it away and puts it back afterwards.
 * The remaining functions word the messages for a dump that ends early and answer frame-layout
 * questions from the recorder's identity flags.
 */
#include "conversion/pass_state.h"

#include <QFileInfo>
#include <memory>

#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "link/identity_flags.h"

namespace {

std::unique_ptr<TPassState>& owner()
{
    // Built at the first call, so it does not depend on the order in which source files initialise
    // their statics.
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
    // The old object is destroyed here: a reference taken from PassState() earlier must not be
    // used afterwards.
    owner() = std::make_unique<TPassState>();
}

void StartChannelStatistics()
{
    ChannelStatistics().fill(TChannelStatistic());
    ChannelNames() = TChannelNames();
    DatHeader().NrOfChannels = 0;
    ResetChannelStatistics();
}

std::unique_ptr<TPassState> TakePassState()
{
    std::unique_ptr<TPassState> taken = std::move(owner());
    // The move left the owner null, and PassState() dereferences it without a test, so it is
    // refilled at once.
    owner() = std::make_unique<TPassState>();
    return taken;
}

void PutBackPassState(std::unique_ptr<TPassState> AState)
{
    if (AState)
        owner() = std::move(AState);
}

void NoteDumpEnds(TPassState& AState, const QString& AWhat)
{
    // DumpEndWhat doubles as the mark that a note exists, so AWhat must not be empty.
    if (!AState.DumpEndWhat.isEmpty())
        return;
    AState.DumpEndWhat = AWhat;
    AState.DumpEndLine = AState.Dump.DadFile.LineNumber();
}

QString FirstMeasurementCutError(const QString& ADumpPath, int AValues)
{
    return QStringLiteral("The dump %1 ends before its first measurement is complete (%2 values).\r"
                          "Terminating conversion!")
        .arg(ADumpPath)
        .arg(AValues);
}

QString DumpEndsNotice(const QString& ADumpPath, qint64 ALine, const QString& AWhat, int AMeasNr,
                       const QByteArray& ACutLastLine, TDumpCutUnit AUnit)
{
    const bool record = AUnit == TDumpCutUnit::RecordAfterMeasurement;
    QString notice = QStringLiteral("The dump %1 ends at line %2 inside the %3 %4 measurement %5; "
                                    "that %6 was not converted, the ones before it were.")
                         .arg(QFileInfo(ADumpPath).fileName())
                         .arg(ACutLastLine.isEmpty() ? ALine : ALine + 1)
                         .arg(AWhat)
                         .arg(record ? QStringLiteral("read at") : QStringLiteral("of"))
                         .arg(AMeasNr)
                         .arg(record ? QStringLiteral("record") : QStringLiteral("measurement"));
    if (!ACutLastLine.isEmpty())
        notice += QStringLiteral(" Its last line \"%1\" has no line end: the value was cut short.")
                      .arg(QString::fromLatin1(ACutLastLine));
    return notice;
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
