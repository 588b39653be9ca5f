#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

#include "foundation/logger_type.h"

// The file group of a retrieved measurement, copied into a conversion folder
// of its own: one folder per measurement sequence (the data folder followed
// by the sequence number), every file named "0-" + the measurement's file
// name with its own extension (0-3T0125.DAT, 0-3T0125.CIT ...). The files of
// the retrieval itself stay untouched; later reconversions add numbered
// copies (1-3T0125.DAT ...) to the same folder.
//
// Paths use '/' as separator; a data folder ends with '/'.

// Data folder followed directly by the sequence number: "/data/T0125/" and
// 12 give "/data/T0125/12".
QString ConversionFolder(const QString& ADataPath, int ASequenceNumber);

// "0-" + the file name of ADataFileName with the extension ".DAT".
QString FileGroupNameFor(const QString& ADataFileName);

// The extensions (with dot, upper case, each once) a group of this recorder
// is copied with, in the order they are copied: the fixed ones, the keys of
// the type's section of the recorder-files set-up, then the files of the
// type's own corrections and sensors. A file that is not there is skipped.
QStringList FileGroupExtensions(TLoggerType AType, bool ASubTypeActive, uint8_t ARecVersion);

struct TFileGroupCopyResult {
    bool Ok = false;
    QString Error;          // why the copy stopped (names the folder or file)
    QString ConvDataPath;   // conversion folder of the sequence
    QString FileGroupName;  // "0-" + measurement file name + ".DAT"
    QString FileGroupTarget;  // ConvDataPath + "/" + FileGroupName
    QStringList Copied;     // target paths written, in order
    int KeptAs = 0;         // number the earlier copy of the group was kept under; 0: none was there
};

// Copies the measurement ADataFileName's group into the conversion folder of
// ASequenceNumber under ADataPath. An earlier "0-" group in that folder (a
// second retrieval of the same sequence) is first kept under the next free
// number (1-0-3T0125.DAT ...), so nothing earlier is replaced. Each file is
// written atomically; missing sources are skipped. Fails, with the message
// "Cannot create " + folder, when the folder cannot be made, and with the
// file's error when a copy fails; what was copied before stays.
TFileGroupCopyResult CopyFileGroupToConversionFolder(const QString& ADataPath, int ASequenceNumber,
                                                     const QString& ADataFileName, TLoggerType AType,
                                                     bool ASubTypeActive, uint8_t ARecVersion);

// The same for CurrentLogger's type, sub-type switch, version and sequence.
TFileGroupCopyResult CopyFileGroupToConversionFolder(const QString& ADataPath, const QString& ADataFileName);

// The numbered copy of a reconversion, in two steps so that the report
// copied with it can carry the number: NextReconversionTarget raises the
// counter by one and on past every number any of whose files already exists
// in the folder (no earlier copy is ever replaced) and names the target;
// CopyReconversionGroup then copies the group to it. The extensions are
// those of the retrieval's group without the dump and the image, and the
// .TSD and .ROC files when they are made. Fails with "Cannot create " +
// folder when the folder cannot be made; with AMakeFolder false the folder
// is left as it is (one not there holds no copies yet) for a copy made
// later. Inside a result run each copy goes through the run
// (CopyResultFile).
QStringList ReconversionGroupExtensions(TLoggerType AType, bool ASubTypeActive, uint8_t ARecVersion, bool ATsd,
                                        bool ARoc);
TFileGroupCopyResult NextReconversionTarget(const QString& ADataPath, int ASequenceNumber,
                                            const QString& ADataFileName, const QStringList& AExtensions,
                                            int& ACounter, bool AMakeFolder = true);
void CopyReconversionGroup(const QString& ADataFileName, const QStringList& AExtensions, TFileGroupCopyResult& ATarget);
