#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QString>

// A file that several writers may replace (a settings file shared by the
// program's windows and workflows) written through a temporary of a fixed
// name the program owns, "<file>.part" beside it, never one of a random
// name: a write cut short leaves at most that file, and the next write
// removes it.
//
// The temporary is always a file the writer makes itself (O_EXCL, no link
// followed): whatever else has its name (a file a cut write left, a hard or
// symbolic link, a pipe) is removed first, since writing into it would
// write wherever it leads; a folder of that name is an error naming it.
// The writer locks (flock) its file from its making to its rename, and
// writes and renames it only while its name still leads to it. A plain
// file found there may be another writer's temporary: it is locked first
// (waiting for that writer's end) and removed only if the name still leads
// to it. Written, flushed to the disk and renamed over the file while
// locked; the file keeps its permissions. A link in the file's own place is
// followed: the file it leads to is written.
//
// Throws EFileError naming the file when it cannot be written; the file is
// then as it was.
void WriteFileThroughPart(const QString& AFileName, const QByteArray& ABytes);

// The temporary WriteFileThroughPart writes AFileName through.
QString PartFileOf(const QString& AFileName);

// The folder AFolder's entries (a file made or renamed in it) on the disk.
void SyncFolder(const QString& AFolder);

// The system's text for the error number AError (errno).
QString ErrnoText(int AError);

// Writes all ALength bytes of AData to ADevice. A short write (a disk
// that fills) is carried on until the system refuses, so that a failure
// leaves the system's own reason in ADevice's error text. False then.
bool WriteWhole(QIODevice& ADevice, const char* AData, qint64 ALength);
inline bool WriteWhole(QIODevice& ADevice, const QByteArray& ABytes)
{
    return WriteWhole(ADevice, ABytes.constData(), ABytes.size());
}
