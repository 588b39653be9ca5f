#pragma once
#include <QFile>
#include <QString>
#include <memory>
#include <string>

// A text output of the conversion (.DAB, .DAT, .DAC, .OOR ...). It is
// written under a temporary name beside its target while the conversion
// runs and put in place by Commit only when the conversion succeeded, so the
// previous result stays intact until the new one is complete. Text is
// written as Windows-1252; the writer supplies the line breaks (CR LF).
// Write errors raise EFileError naming the file.
//
// Writes gather in a buffer of the object. A file that outgrows one buffer
// gets a writer thread of its own: full buffers are handed to it while the
// next one fills, so the conversion makes no write calls while it decodes
// and at most two buffers of a file are held. A write error found by that
// thread is raised by the next hand-over, or at the latest by Close or
// Commit; nothing after it is written.
class TConversionTextFile {
public:
    // The bytes gathered before a hand-over to the writer thread.
    static constexpr qsizetype BufferBytes = qsizetype(1) << 20;

    TConversionTextFile();
    // An uncommitted temporary file is removed.
    ~TConversionTextFile();
    TConversionTextFile(const TConversionTextFile&) = delete;
    TConversionTextFile& operator=(const TConversionTextFile&) = delete;

    // The temporary name of a target: beside it, ".part" appended.
    static QString TemporaryPathOf(const QString& ATargetPath);
    // Writer threads of all files that are running now.
    static int RunningWriters();

    // Opens the temporary file of ATargetPath empty for writing (an earlier
    // file of this object is discarded first). False when it cannot be made.
    bool Create(const QString& ATargetPath);
    bool IsOpen() const { return FOpen; }
    // A temporary file exists that was neither committed nor discarded.
    bool Pending() const { return FPending; }
    const QString& TargetPath() const { return FTarget; }

    void Write(const QString& AText);
    // Bytes read as Latin-1 text, as Write(QString::fromLatin1(...)) writes
    // them; bytes the two code pages share go out as they are.
    void WriteLatin1(const char* AData, qsizetype ASize);
    // AText and CR LF.
    void WriteLn(const QString& AText = QString());
    // Bytes already in the file's encoding.
    void WriteBytes(const QByteArray& ABytes);

    // Writes what is gathered, flushes and closes; the temporary file stays
    // for Commit.
    void Close();
    // Closes, then renames the temporary file over the target in one step.
    // Throws EFileError when the rename fails (the target is then unchanged).
    void Commit();
    // Closes and removes the temporary file; the target is unchanged.
    void Discard();

private:
    struct TWriter;

    void CheckOpen() const;
    void Append(const char* AData, qsizetype ASize);
    // Passes the gathered bytes to the writer thread (started on the first
    // hand-over) once it has finished the previous buffer.
    void HandOver();
    // Ends the writer thread; its error, if any, is kept in FError.
    // AWriteRest: the buffer it holds is written first, else dropped.
    void StopWriter(bool AWriteRest);
    [[noreturn]] void ThrowWriteError() const;

    std::unique_ptr<QFile> FFile;
    std::unique_ptr<TWriter> FWriter;
    std::string FBuffer;
    QString FError;  // the first write error, raised until Close or Discard
    QString FTarget;
    bool FOpen = false;
    bool FPending = false;
};

// Moves ASource over ATarget in one step (the target is replaced, never
// missing in between). Throws EFileError naming both when it fails.
void ReplaceFile(const QString& ASource, const QString& ATarget);
