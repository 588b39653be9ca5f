#include "conversion/conversion_text_file.h"

#include "conversion/result_run.h"

#include <pthread.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "foundation/part_file_write.h"
#include "foundation/text_codec.h"

namespace {

std::atomic<int> runningWriters{0};

}  // namespace

// The thread that writes a file's full buffers. Job belongs to the thread
// while Busy; the owner swaps its filled buffer in only when it is not.
struct TConversionTextFile::TWriter {
    explicit TWriter(QFile& AFile) : File(AFile)
    {
        ++runningWriters;
        Thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "text-file");
            Run();
        });
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(Lock);
        for (;;) {
            Changed.wait(lock, [this] { return Busy || Stop; });
            if (Busy) {
                // After a failure nothing more is written: the file would
                // have a gap.
                if (Error.isEmpty() && !Drop) {
                    lock.unlock();
                    QString error;
                    if (!WriteWhole(File, Job.data(), static_cast<qint64>(Job.size())))
                        error = File.errorString();
                    lock.lock();
                    if (!error.isEmpty())
                        Error = error;
                }
                Job.clear();
                Busy = false;
                Changed.notify_all();
            } else {
                break;
            }
        }
        --runningWriters;
    }

    QFile& File;
    std::mutex Lock;
    std::condition_variable Changed;
    std::string Job;
    bool Busy = false;
    bool Stop = false;
    bool Drop = false;  // a discard: what is left is not written
    QString Error;
    std::thread Thread;
};

TConversionTextFile::TConversionTextFile() = default;

TConversionTextFile::~TConversionTextFile()
{
    try {
        if (FPending)
            Discard();
        else
            StopWriter(false);
    } catch (...) {
    }
}

QString TConversionTextFile::TemporaryPathOf(const QString& ATargetPath)
{
    return ATargetPath + QStringLiteral(".part");
}

int TConversionTextFile::RunningWriters()
{
    return runningWriters.load();
}

bool TConversionTextFile::Create(const QString& ATargetPath)
{
    if (FPending)
        Discard();
    FTarget = ATargetPath;
    FError.clear();
    FBuffer.clear();
    // A run that does not end leaves no temporary behind.
    NoteResultTemporary(TemporaryPathOf(ATargetPath));
    // Unbuffered: the buffering is ours, whole buffers go to the file.
    FFile = std::make_unique<QFile>(TemporaryPathOf(ATargetPath));
    if (!FFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        FFile.reset();
        return false;
    }
    FOpen = true;
    FPending = true;
    return true;
}

void TConversionTextFile::CheckOpen() const
{
    if (!FOpen)
        throw EFileError(QStringLiteral("File not open for writing: %1").arg(FTarget));
}

void TConversionTextFile::ThrowWriteError() const
{
    throw EFileError(QStringLiteral("Cannot write %1: %2").arg(FTarget, FError));
}

void TConversionTextFile::Append(const char* AData, qsizetype ASize)
{
    if (!FBuffer.empty() && static_cast<qsizetype>(FBuffer.size()) + ASize > BufferBytes)
        HandOver();
    FBuffer.append(AData, static_cast<size_t>(ASize));
    if (static_cast<qsizetype>(FBuffer.size()) >= BufferBytes)
        HandOver();
}

void TConversionTextFile::HandOver()
{
    if (!FWriter) {
        if (!FError.isEmpty())
            ThrowWriteError();
        FWriter = std::make_unique<TWriter>(*FFile);
    }
    TWriter& w = *FWriter;
    {
        std::unique_lock<std::mutex> lock(w.Lock);
        w.Changed.wait(lock, [&w] { return !w.Busy; });
        if (!w.Error.isEmpty()) {
            if (FError.isEmpty())
                FError = w.Error;
        } else {
            w.Job.swap(FBuffer);
            w.Busy = true;
            w.Changed.notify_all();
        }
    }
    FBuffer.clear();
    if (!FError.isEmpty())
        ThrowWriteError();
    // Both buffers keep their room from now on: no regrowth per hand-over.
    FBuffer.reserve(static_cast<size_t>(BufferBytes));
}

void TConversionTextFile::StopWriter(bool AWriteRest)
{
    if (!FWriter)
        return;
    TWriter& w = *FWriter;
    {
        std::lock_guard<std::mutex> lock(w.Lock);
        w.Stop = true;
        w.Drop = !AWriteRest;
        w.Changed.notify_all();
    }
    w.Thread.join();
    if (FError.isEmpty())
        FError = w.Error;
    FWriter.reset();
}

void TConversionTextFile::Write(const QString& AText)
{
    CheckOpen();
    const QByteArray bytes = EncodeWindows1252(AText);
    Append(bytes.constData(), bytes.size());
}

namespace {

// Only 0x80..0x9F differ between Latin-1 and Windows-1252: bit 7 set, bits
// 6 and 5 clear. Eight bytes are tested at a time (a row per axis sample
// passes here), and 32 at a time while they are plain ASCII, as the text
// almost always is (the .DAC echo of a whole dump passes here).
bool HasC1Byte(const char* AData, qsizetype ASize)
{
    constexpr uint64_t high = 0x8080808080808080ULL;
    qsizetype i = 0;
    for (; i + 32 <= ASize; i += 32) {
        uint64_t w[4];
        std::memcpy(w, AData + i, sizeof w);
        if (((w[0] | w[1] | w[2] | w[3]) & high) != 0)
            break;
    }
    for (; i + 8 <= ASize; i += 8) {
        uint64_t w;
        std::memcpy(&w, AData + i, sizeof w);
        if (w & ~(w << 1) & ~(w << 2) & high)
            return true;
    }
    for (; i < ASize; ++i)
        if ((static_cast<unsigned char>(AData[i]) & 0xE0) == 0x80)
            return true;
    return false;
}

}  // namespace

void TConversionTextFile::WriteLatin1(const char* AData, qsizetype ASize)
{
    if (HasC1Byte(AData, ASize)) {
        Write(QString::fromLatin1(AData, ASize));
        return;
    }
    CheckOpen();
    Append(AData, ASize);
}

void TConversionTextFile::WriteBytes(const QByteArray& ABytes)
{
    CheckOpen();
    Append(ABytes.constData(), ABytes.size());
}

void TConversionTextFile::WriteLn(const QString& AText)
{
    Write(AText + QStringLiteral("\r\n"));
}

void TConversionTextFile::Close()
{
    if (!FOpen)
        return;
    FOpen = false;
    // The rest goes after the writer's last buffer, in order: once the
    // thread has ended, the file is ours again.
    StopWriter(true);
    if (FError.isEmpty() && !FBuffer.empty()) {
        if (!WriteWhole(*FFile, FBuffer.data(), static_cast<qint64>(FBuffer.size())))
            FError = FFile->errorString();
    }
    std::string().swap(FBuffer);
    if (!FFile->flush() && FError.isEmpty())
        FError = FFile->errorString();
    FFile->close();
    if (!FError.isEmpty())
        ThrowWriteError();
}

void TConversionTextFile::Commit()
{
    if (!FPending)
        return;
    Close();
    // A file whose writing failed is never put in place, even when the
    // failure was raised by an earlier Close.
    if (!FError.isEmpty())
        ThrowWriteError();
    PutResultInPlace(TemporaryPathOf(FTarget), FTarget);
    FPending = false;
    FFile.reset();
}

void TConversionTextFile::Discard()
{
    StopWriter(false);
    std::string().swap(FBuffer);
    if (FFile && FFile->isOpen())
        FFile->close();
    FOpen = false;
    if (FPending)
        QFile::remove(TemporaryPathOf(FTarget));
    FPending = false;
    FError.clear();
    FFile.reset();
}

void ReplaceFile(const QString& ASource, const QString& ATarget)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(ASource.toStdU16String()),
                            std::filesystem::path(ATarget.toStdU16String()), error);
    if (error)
        throw EFileError(QStringLiteral("Cannot replace %1 by %2: %3")
                             .arg(ATarget, ASource, QString::fromStdString(error.message())));
}
