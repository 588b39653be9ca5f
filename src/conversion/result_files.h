#pragma once
#include <QByteArray>
#include <QString>

class TData;
struct TFormatSettings;

// The results of a run that no conversion text file writes: derived files,
// rewritten data sets, copies of a group. Inside a run each one is made
// under its temporary name beside it ("<file>.part",
// TConversionTextFile::TemporaryPathOf), named to the run before it is made
// and put in place through the run (PutResultInPlace): a run cut short
// leaves no file of a name the run does not know. With no run under way,
// and in the work a run does once it stood, they are written atomically as
// any other file.

// ABytes as the file ATarget (its folder made when no run is open). Raises
// EFileError naming the file; the target is then as it was.
void WriteResultBytes(const QString& ATarget, const QByteArray& ABytes);

// A copy of ASource as ATarget (its folder made when no run is open: a run
// names the folders it makes itself). False when ASource is no file; raises
// EFileError naming the file.
bool CopyResultFile(const QString& ASource, const QString& ATarget);

// The data set AData to its file (FullPath), header and rows. Raises as
// TData::WriteToFile does.
void WriteResultDataSet(TData& AData, const QString& AFieldSeparator, const TFormatSettings& AFormat);
