/*
 * Prepares the files of a conversion pass: it opens the dump, works out the result paths and
 * checks them, and only then creates the first group of outputs. The remaining text files are made
 * later by their own create functions, though their paths are already checked during set-up. When
 * a target cannot be used, what was opened is dropped, the error is reported and false is
 * returned, so the caller just has to stop. The open files live in the pass state and are reached
 * through pointers in the target lists.
 */
#include "conversion/output_setup.h"

#include "conversion/data_headers.h"

#include <QFileInfo>
#include <initializer_list>

#include "conversion/conversion_driver.h"
#include "conversion/conversion_reporter.h"
#include "conversion/conversion_text_file.h"
#include "conversion/pass_state.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/date_time_format.h"
#include "foundation/event_log.h"
#include "foundation/format_helpers.h"
#include "foundation/globals_registry.h"
#include "foundation/veltara_utils.h"
#include "foundation/type_sets.h"
#include "link/identity_flags.h"

namespace {

struct TOutputSetupState {
    QString MainFormDataFileName;
};

TOutputSetupState& state()
{
    static TOutputSetupState s;
    return s;
}

// The remembered name is emptied on reset, after which the heart files are named after the
// converted file again.
const GlobalsRegistrar outputSetupReset("conversion", [] { state() = TOutputSetupState(); });

const QString Terminating = QStringLiteral("Terminating conversion!");
const QString FileHandleError = QStringLiteral("File handle error");
const char* const DacFirstLine = "------------  1  -----------------------------------";

QString AbsolutePath(const QString& APath)
{
    const QFileInfo info(APath);
    // The canonical path resolves links, so two names of one file compare equal. Qt returns an
    // empty canonical path for a file that does not exist, hence the absolute path in that case.
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

// Everything the set-up opened is closed and its temporary files removed:
// the earlier results stay untouched.
void DropOutputs(TPassState& S)
{
    S.Dump.CloseDump();
    try {
        // The .DAC file is detached from the dump before it is discarded below. An exception here
        // must not stop the loop, or the other temporary files would remain.
        S.Dump.DetachDac();
    } catch (...) {
        // the .DAC file is dropped anyway
    }
    // This runs over the whole set, also when a target check failed before any file was created,
    // so Discard must accept a file that was never opened.
    for (TConversionTextFile* file : S.Files.All())
        file->Discard();
}

bool FailInUse(TConversionPass& APass, const QString& APath)
{
    // Outputs are dropped before the message is reported. The result is always false so that
    // callers can return it directly.
    DropOutputs(APass.S);
    APass.Reporter.Error(FileHandleError, APath + QStringLiteral(" is in use (by another program)\r") + Terminating);
    return false;
}

// The dump: present, readable and holding at least one value. On success it
// stays open.
bool OpenDump(TConversionPass& APass, const QString& ADadName)
{
    TPassState& S = APass.S;
    const QFileInfo info(ADadName);
    if (!info.exists()) {
        APass.Reporter.Error(S.DadExt + QStringLiteral(" File Not Found"),
                             QStringLiteral("Not found: ") + ADadName + QLatin1Char('\r') + Terminating);
        return false;
    }
    const auto handleError = [&] {
        S.Dump.CloseDump();
        APass.Reporter.Error(S.DadExt + FileHandleError,
                             ADadName + QStringLiteral(" is in use (by another program)\r") + Terminating);
        return false;
    };
    // A folder passes the exists() test above, so it is refused here with the same message as a
    // dump that cannot be opened.
    if (info.isDir() || !S.Dump.OpenDump(ADadName))
        return handleError();
    bool empty = false;
    try {
        // Asking for the end reads from the file, so a dump that opens but cannot be read shows up
        // here and is reported like one in use.
        empty = S.Dump.DumpAtEnd();
    } catch (const EFileError&) {
        return handleError();
    }
    if (empty) {
        S.Dump.CloseDump();
        APass.Reporter.Error(S.DadExt + QStringLiteral(" File empty"),
                             QStringLiteral("No data in ") + ADadName + QLatin1Char('\r') + Terminating);
        return false;
    }
    return true;
}

bool CreateExtra(TConversionPass& APass, TConversionTextFile& AFile, const QString& AFileName,
                 const QString& AExtension)
{
    const QString path = OutputFileName(AFileName, AExtension);
    // The target is tested again although the set-up did so, because this can run much later and
    // the file may have been locked meanwhile. A failure drops the outputs of the whole pass, not
    // just this file.
    if (!OutputTargetReplaceable(path) || !AFile.Create(path))
        return FailInUse(APass, path);
    return true;
}

bool WriteHead(TConversionTextFile& AFile, const QStringList& ALines)
{
    for (const QString& line : ALines)
        AFile.WriteLn(line);
    // The constant result lets the call follow CreateExtra in an && chain; a failed write raises
    // instead of returning false.
    return true;
}

}  // namespace

QString& MainFormDataFileName()
{
    return state().MainFormDataFileName;
}

QString OutputFileName(const QString& AFileName, const QString& AExtension)
{
    // The extension is replaced, not added: "run.dad" with "DAT" gives "run.DAT".
    return ChangeFileExt(AFileName, QLatin1Char('.') + AExtension);
}

std::vector<TOutputTarget> SetupFileTargets(TConversionPass& APass, const QString& AFileName)
{
    TConversionFiles& F = APass.S.Files;
    std::vector<TOutputTarget> targets;
    // Stationary types get no .DAB or .DAT target here, while .DAC and .OOR are made for all
    // types.
    if (!IsStationaryType(APass.Type)) {
        targets.push_back({&F.DabFile, OutputFileName(AFileName, QStringLiteral("DAB"))});
        targets.push_back({&F.DatFile, OutputFileName(AFileName, QStringLiteral("DAT"))});
    }
    targets.push_back({&F.DacFile, OutputFileName(AFileName, QStringLiteral("DAC"))});
    targets.push_back({&F.OorFile, OutputFileName(AFileName, QStringLiteral("OOR"))});
    if (APass.Logger.IsHeartType()) {
        const QString& main = MainFormDataFileName();
        // With main name "A.dad" and AFileName "B.dad" the heart files become "A.HAT" and "A.RQI",
        // while the others keep the base "B".
        const QString base = main.isEmpty() ? AFileName : main;
        targets.push_back({&F.HatFile, OutputFileName(base, QStringLiteral("HAT"))});
        targets.push_back({&F.RqiFile, OutputFileName(base, QStringLiteral("RQI"))});
    }
    return targets;
}

// SetupDataFiles uses only the paths of this list, to check them. The conditions must cover the
// files that are created later, or a blocked target would first be noticed in the middle of a
// conversion.
std::vector<TOutputTarget> ExtraFileTargets(TConversionPass& APass, const QString& AFileName)
{
    TConversionFiles& F = APass.S.Files;
    const int type = APass.Type;
    std::vector<TOutputTarget> targets;
    // Type 1 gets this file from firmware 2 on; type 26 gets it with any firmware.
    if (type == 26 || (type == 1 && APass.Firmware >= 2))
        targets.push_back({&F.BtdFile, OutputFileName(AFileName, QStringLiteral("BTD"))});
    if (In(type, {5, 8, 21}))
        targets.push_back({&F.BcdFile, OutputFileName(AFileName, QStringLiteral("BCD"))});
    if (In(type, {15, 16, 17})) {
        targets.push_back({&F.MnrFile, OutputFileName(AFileName, QStringLiteral("MNR"))});
        targets.push_back({&F.MhnFile, OutputFileName(AFileName, QStringLiteral("MHN"))});
        targets.push_back({&F.MagFile, OutputFileName(AFileName, QStringLiteral("MAG"))});
        // The two flags are independent: type 15 with the new format but not version 2 gets .BMD
        // without .BAD. Type 17 gets both whatever the flags say.
        if (type == 17 || MagneticNewFormat())
            targets.push_back({&F.BmdFile, OutputFileName(AFileName, QStringLiteral("BMD"))});
        if (type == 17 || MagneticVersion2())
            targets.push_back({&F.BadFile, OutputFileName(AFileName, QStringLiteral("BAD"))});
    }
    // The tilt angle file is made at the first acceleration sample; its
    // target is checked with the others before anything is made.
    if (type == 32)
        targets.push_back({&F.A90File, OutputFileName(AFileName, QStringLiteral("A90"))});
    return targets;
}

QStringList DataSetTargets(const TDataSets& ADataSets, const QString& AFileName)
{
    QStringList targets;
    for (int i = 0; i < DataKindCount; ++i)
        if (ADataSets[static_cast<size_t>(i)])
            targets << OutputFileName(AFileName, QString::fromLatin1(DataKindNames[static_cast<size_t>(i)]));
    return targets;
}

bool OutputTargetReplaceable(const QString& ATarget)
{
    const QFileInfo target(ATarget);
    // For a link whose target is gone, exists() is false; isSymLink() still catches it, and it is
    // refused because there is no writable file behind it.
    if (target.exists() || target.isSymLink()) {
        if (target.isDir() || !target.isWritable())
            return false;
    }
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir() || !folder.isWritable())
        return false;
    // The temporary names are made beside the target.
    for (const QString& temporary :
         {TConversionTextFile::TemporaryPathOf(ATarget), DataSetTemporaryPath(ATarget)}) {
        const QFileInfo info(temporary);
        // Only a folder under a temporary name blocks the target; an ordinary file left there does
        // not.
        if (info.isDir())
            return false;
    }
    return true;
}

bool SetupDataFiles(TConversionPass& APass, const QString& AFileName, const QString& ADadName)
{
    TPassState& S = APass.S;
    // Nothing has been created yet and OpenDump closes the dump on its own failures, so there is
    // nothing to drop here.
    if (!OpenDump(APass, ADadName))
        return false;

    // Every target first: a conversion that cannot write one of its results
    // must not begin writing the others.
    const std::vector<TOutputTarget> setup = SetupFileTargets(APass, AFileName);
    QStringList all;
    for (const TOutputTarget& t : setup)
        all << t.Path;
    for (const TOutputTarget& t : ExtraFileTargets(APass, AFileName))
        all << t.Path;
    all << DataSetTargets(APass.DataSets, AFileName);
    const QString dump = AbsolutePath(ADadName);
    for (const QString& path : all) {
        // The dump is only read; a result of the same name would replace it.
        if (AbsolutePath(path) == dump || !OutputTargetReplaceable(path))
            return FailInUse(APass, path);
    }

    // Only the first group is created here. If the third file fails, the two made before it are
    // discarded with the rest.
    for (const TOutputTarget& t : setup) {
        if (!t.File->Create(t.Path))
            return FailInUse(APass, t.Path);
    }

    // The file must be attached before the first line, because .DAC lines are written through the
    // dump object.
    S.Dump.AttachDac(S.Files.DacFile);
    S.Dump.WriteDacLn(DacFirstLine);
    if (APass.Logger.IsHeartType()) {
        DebugAssignFile(S.Files.HatFile.TargetPath(), QStringLiteral("Conv.SetupDataFiles"));
        // The ECG converters hand their .HAT rows on in blocks.
        S.Dump.AttachHat(S.Files.HatFile);
        // The column heads use the current field separator: with a semicolon the line reads
        // "Rnr;HR;QI".
        const QString separator(FieldSeparatorChar());
        S.Files.RqiFile.WriteLn(QStringLiteral("Rnr") + separator + QStringLiteral("HR") + separator +
                                QStringLiteral("QI"));
        S.Files.RqiFile.WriteLn(QStringLiteral("---------------------------------"));
    }
    return true;
}

bool CreateMnrFile(TConversionPass& APass, const QString& AFileName)
{
    return CreateExtra(APass, APass.S.Files.MnrFile, AFileName, QStringLiteral("MNR"));
}

bool CreateMhnFile(TConversionPass& APass, const QString& AFileName)
{
    return CreateExtra(APass, APass.S.Files.MhnFile, AFileName, QStringLiteral("MHN"));
}

bool CreateMagFile(TConversionPass& APass, const QString& AFileName)
{
    return CreateExtra(APass, APass.S.Files.MagFile, AFileName, QStringLiteral("MAG"));
}

bool CreateBmdFile(TConversionPass& APass, const QString& AFileName)
{
    return CreateExtra(APass, APass.S.Files.BmdFile, AFileName, QStringLiteral("BMD"));
}

bool CreateBadFile(TConversionPass& APass, const QString& AFileName)
{
    return CreateExtra(APass, APass.S.Files.BadFile, AFileName, QStringLiteral("BAD"));
}

bool CreateBtdFile(TConversionPass& APass, const QString& AFileName)
{
    TConversionTextFile& file = APass.S.Files.BtdFile;
    // The head is written only when the file was created; after a failure the file has already
    // been discarded.
    return CreateExtra(APass, file, AFileName, QStringLiteral("BTD")) &&
           WriteHead(file, BtdHeadLines(APass.Logger));
}

bool CreateBcdFile(TConversionPass& APass, const QString& AFileName)
{
    TConversionTextFile& file = APass.S.Files.BcdFile;
    return CreateExtra(APass, file, AFileName, QStringLiteral("BCD")) &&
           WriteHead(file, BcdHeadLines(APass.Logger));
}

QStringList BtdHeadLines(const TCurrentLogger& ALogger)
{
    // The file's own lines are appended after the common header, with TABs between their fields.
    // BcdHeadLines passes the same arguments and differs in the channel texts and the trend
    // number, so a change of layout belongs in both.
    return CommonHeaderLines(CurrentDataHeaderSettings(), false, 4, 2)
           << QStringLiteral("#9\tChannel 1:\tTcorbin\tTcbin\t0\t1")
           << QStringLiteral("#10\tChannel 2:\tTcorbin-Tbin\tTdiff\t0\t1")
           << QStringLiteral("#30\tTrend Type Number:\t24");
}

QStringList BcdHeadLines(const TCurrentLogger& ALogger)
{
    return CommonHeaderLines(CurrentDataHeaderSettings(), false, 4, 2)
           << QStringLiteral("#9\tChannel 1:\tCcorbin\tCcor\t0\t1")
           << QStringLiteral("#10\tChannel 2:\tCcorbin-Cbin\tCdiff\t0\t1")
           << QStringLiteral("#30\tTrend Type Number:\t21");
}
