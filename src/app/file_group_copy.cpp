/*
 * Gathers the files of one measurement, the same base name under a list of extensions, and copies
 * them into the sequence's conversion folder under a numbered name. A retrieval takes the number 0
 * and first renames earlier copies, while reconversions count up to the first free number.
 * FileGroupExtensions supplies the list for both. For a reconversion, NextReconversionTarget must
 * fill the result before CopyReconversionGroup copies to the target named in it.
 */
#include "app/file_group_copy.h"

#include <QDir>
#include <QFileInfo>

#include "conversion/result_files.h"
#include "foundation/current_logger.h"
#include "foundation/recorder_files_setup.h"
#include "foundation/text_codec.h"
#include "foundation/veltara_utils.h"
#include "foundation/type_sets.h"

namespace {

// Types whose conversion writes the pressure bin temperature correction.
bool MakesPressureBinCorrection(TLoggerType AType)
{
    const int t = static_cast<int>(AType);
    return (t >= 1 && t <= 17) || t == 21 || (t >= 26 && t <= 29) || t == 35 || t == 37 || t == 39;
}

bool IsTiltCompType(TLoggerType AType)
{
    return In(AType, {TavikTiltNr, TavikCompTiltNr, TavikMagneticNr, TavikGeoMagNr});
}

void AddOnce(QStringList& AList, const QString& AExt)
{
    // Upper case comes before the comparison, so an extension from the setup file in another case
    // does not enter the list twice.
    const QString ext = AExt.toUpper();
    if (!AList.contains(ext))
        AList.append(ext);
}

}  // namespace

QString ConversionFolder(const QString& ADataPath, int ASequenceNumber)
{
    // A data folder handed in without its separator still gets the folder
    // inside it, never a sibling named after the recorder and the number.
    return AddTrailingBackslash(ADataPath) + QString::number(ASequenceNumber);
}

QString FileGroupNameFor(const QString& ADataFileName)
{
    // Folder and extension are replaced: 12AB.MID in any folder gives 0-12AB.DAT.
    return QStringLiteral("0-") + QFileInfo(ChangeFileExt(ADataFileName, QStringLiteral(".DAT"))).fileName();
}

QStringList FileGroupExtensions(TLoggerType AType, bool ASubTypeActive, uint8_t ARecVersion)
{
    QStringList exts;
    for (const char* e : {".DAT", ".CIT", ".DAB", ".OOR", ".DAD", ".MID"})
        AddOnce(exts, QString::fromLatin1(e));
    // The section's keys are extensions without their dot. A blank key is skipped, as it would add
    // a lone dot.
    for (const QString& key : RecorderFilesSetup().ReadSection(RecorderFilesSection(AType, ASubTypeActive)))
        if (!key.trimmed().isEmpty())
            AddOnce(exts, QStringLiteral(".") + key.trimmed());
    if (MakesPressureBinCorrection(AType) && !ASubTypeActive)
        AddOnce(exts, QStringLiteral(".BPD"));
    if (In(AType, {5, 8, 21}))
        AddOnce(exts, QStringLiteral(".BCD"));
    AddOnce(exts, QStringLiteral(".A90"));
    // Both extensions are added for every type further down anyway, and AddOnce drops the repeat.
    // Here they only get their place ahead of .MNR, .MHN and .MAG.
    if (IsTiltCompType(AType) || In(AType, {32, 34, 36, 38, 40, 41, 43})) {
        AddOnce(exts, QStringLiteral(".TNR"));
        AddOnce(exts, QStringLiteral(".ACC"));
        if (In(AType, {16, 17}))
            for (const char* e : {".MNR", ".MHN", ".MAG"})
                AddOnce(exts, QString::fromLatin1(e));
    }
    // Any type that made them (the copy skips missing files).
    AddOnce(exts, QStringLiteral(".TNR"));
    AddOnce(exts, QStringLiteral(".ACC"));
    AddOnce(exts, QStringLiteral(".HAT"));
    // A PelluneGTnr has the .BTD from ARecVersion 2 on, a PelluneESnr at any value.
    if (AType == PelluneESnr || (AType == PelluneGTnr && ARecVersion >= 2))
        AddOnce(exts, QStringLiteral(".BTD"));
    return exts;
}

TFileGroupCopyResult CopyFileGroupToConversionFolder(const QString& ADataPath, int ASequenceNumber,
                                                     const QString& ADataFileName, TLoggerType AType,
                                                     bool ASubTypeActive, uint8_t ARecVersion)
{
    TFileGroupCopyResult r;
    r.ConvDataPath = ConversionFolder(ADataPath, ASequenceNumber);
    if (!QFileInfo(r.ConvDataPath).isDir() && !QDir().mkpath(r.ConvDataPath)) {
        r.Error = QStringLiteral("Cannot create ") + r.ConvDataPath;
        return r;
    }
    r.FileGroupName = FileGroupNameFor(ADataFileName);
    r.FileGroupTarget = r.ConvDataPath + QLatin1Char('/') + r.FileGroupName;

    const QStringList exts = FileGroupExtensions(AType, ASubTypeActive, ARecVersion);
    try {
        // A second retrieval of the same sequence: the first one's copies
        // keep a number of their own instead of being replaced.
        r.KeptAs = TVLFile::RenamePreviousFilesToTheNextOnlineNumber(r.ConvDataPath, r.FileGroupName, exts);
        // No target may be left after the renaming. All are checked before the first copy, so a
        // group that could not be moved aside stops the run before any of it is overwritten.
        for (const QString& ext : exts) {
            const QString target = ChangeFileExt(r.FileGroupTarget, ext);
            if (QFileInfo::exists(target)) {
                r.Error = QStringLiteral("Cannot keep the earlier copy ") + target;
                return r;
            }
        }
        for (const QString& ext : exts) {
            const QString target = ChangeFileExt(r.FileGroupTarget, ext);
            if (CopyFileForceDir(ChangeFileExt(ADataFileName, ext), target))
                r.Copied.append(target);
        }
    } catch (const EFileError& e) {
        // Files copied before the failure stay in the folder and in Copied; only Ok tells that the
        // group is incomplete.
        r.Error = e.Message();
        return r;
    }
    r.Ok = true;
    return r;
}

TFileGroupCopyResult CopyFileGroupToConversionFolder(const QString& ADataPath, const QString& ADataFileName)
{
    // Sequence number, type and version come from the current logger and not from the file name,
    // so it must still describe this measurement when the call is made.
    const TCurrentLogger& logger = CurrentLogger();
    return CopyFileGroupToConversionFolder(ADataPath, logger.SequenceNumber(), ADataFileName, logger.TypeNr(),
                                           logger.SubTypeActive(), logger.RecVersion());
}

QStringList ReconversionGroupExtensions(TLoggerType AType, bool ASubTypeActive, uint8_t ARecVersion, bool ATsd,
                                        bool ARoc)
{
    QStringList exts = FileGroupExtensions(AType, ASubTypeActive, ARecVersion);
    // Without these two, a reconversion's copies leave out the dump and the MID file, and neither
    // makes a number count as taken. The exact match works because AddOnce stores upper case.
    exts.removeAll(QStringLiteral(".DAD"));
    exts.removeAll(QStringLiteral(".MID"));
    if (ATsd)
        AddOnce(exts, QStringLiteral(".TSD"));
    if (ARoc)
        AddOnce(exts, QStringLiteral(".ROC"));
    return exts;
}

TFileGroupCopyResult NextReconversionTarget(const QString& ADataPath, int ASequenceNumber,
                                            const QString& ADataFileName, const QStringList& AExtensions,
                                            int& ACounter, bool AMakeFolder)
{
    TFileGroupCopyResult r;
    r.ConvDataPath = ConversionFolder(ADataPath, ASequenceNumber);
    // Without AMakeFolder only the names are worked out. A missing folder is then no error:
    // nothing exists in it, so the first number tried is free.
    if (AMakeFolder && !QFileInfo(r.ConvDataPath).isDir() && !QDir().mkpath(r.ConvDataPath)) {
        r.Error = QStringLiteral("Cannot create ") + r.ConvDataPath;
        return r;
    }
    const QString baseName = QFileInfo(ChangeFileExt(ADataFileName, QStringLiteral(".DAT"))).fileName();
    // One existing file under any of the extensions makes the number taken, so the files of two
    // reconversions do not mix under one number.
    auto taken = [&](const QString& ATarget) {
        for (const QString& ext : AExtensions)
            if (QFileInfo::exists(ChangeFileExt(ATarget, ext)))
                return true;
        return false;
    };
    // The counter is the caller's and goes up before the first try. Handed in as 0 with a file of
    // group 1 present, it ends at 2, and the next call goes on from there.
    do {
        ++ACounter;
        r.FileGroupName = QString::number(ACounter) + QLatin1Char('-') + baseName;
        r.FileGroupTarget = r.ConvDataPath + QLatin1Char('/') + r.FileGroupName;
    } while (taken(r.FileGroupTarget));
    r.Ok = true;
    return r;
}

void CopyReconversionGroup(const QString& ADataFileName, const QStringList& AExtensions, TFileGroupCopyResult& ATarget)
{
    try {
        for (const QString& ext : AExtensions) {
            const QString target = ChangeFileExt(ATarget.FileGroupTarget, ext);
            if (CopyResultFile(ChangeFileExt(ADataFileName, ext), target))
                ATarget.Copied.append(target);
        }
    } catch (const EFileError& e) {
        // Replaces the Ok that NextReconversionTarget set. What was copied before the failure
        // stays listed in Copied.
        ATarget.Error = e.Message();
        ATarget.Ok = false;
    }
}
