/*
 * Runs a text script of raw transfers line by line over the link of Form2. ProcessText resets the
 * run's state and hands the text to RunText, which calls itself for a File line and gives back the
 * index of the line it stopped at. Write and Read note what the recorder may still answer, and
 * after a stop ProcessText works out from these notes how long to wait before the link is free.
 * Stop requests come from other threads, so the run flags and the cancel or reset of the global
 * delay change together under FStopLock.
 */
#include "link/recorder_command.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <span>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/part_file_write.h"
#include "foundation/program_end.h"
#include "foundation/program_folder.h"
#include "foundation/text_codec.h"
#include "link/command_primitives.h"
#include "link/connection.h"

namespace {

// The words are compared exactly, case included: "write 1" is logged as an invalid command line
// and ends the run.
const QString WriteWord = QStringLiteral("Write");
const QString ReadWord = QStringLiteral("Read");
const QString DelayWord = QStringLiteral("Delay");
const QString FileWord = QStringLiteral("File");
const QString VerifyWord = QStringLiteral("Verify");
const QString ClearWord = QStringLiteral("Clear");

// Blanks and control characters around a line or an argument.
QString TrimLine(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

QStringList SplitLines(const QString& AText)
{
    // The pair "\r\n" stands first so that it counts as one break; otherwise every such line end
    // would add an empty line and shift the reported line numbers.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return AText.split(breaks);
}

QString FailedLine(int n) { return QStringLiteral("Command failed line ") + QString::number(n); }
QString StoppedLine(int n) { return QStringLiteral("Stopped line ") + QString::number(n); }

// The bytes of an included script. Only a plain file is opened, and never
// so that the open waits (a pipe or a device named as a script would hold
// the run, and the window's close with it): false when the name leads to
// something else. Throws EScriptFileError when the file cannot be read.
bool ReadScriptFile(const QString& AFileName, QByteArray& ABytes)
{
    const QByteArray name = QFile::encodeName(AFileName);
    const auto unreadable = [&](int AError) {
        return EScriptFileError(QStringLiteral("The script file cannot be read: ") + QDir::toNativeSeparators(AFileName)
                                + QStringLiteral(" (") + ErrnoText(AError) + QLatin1Char(')'));
    };
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        throw unreadable(errno);
    if (!S_ISREG(info.st_mode))
        return false;
    // O_NONBLOCK keeps the open from waiting for a writer should the name have become a pipe after
    // the stat above.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw unreadable(errno);
    // The name may lead elsewhere since it was looked at.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    ABytes.clear();
    char block[65536];
    for (;;) {
        // A read may give less than a block, so only 0 means the end of the file; one interrupted
        // by a signal is simply repeated.
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Kept before the close, which may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw unreadable(error);
        }
        if (n == 0)
            break;
        ABytes.append(block, n);
    }
    ::close(fd);
    return true;
}

}  // namespace

TRecorderCommand::TRecorderCommand(IRecorderCommandListener* AListener) : FLog(AListener) {}

QString TRecorderCommand::ScriptFolder() { return ProgramFile(QStringLiteral("Scripts")); }

QString TRecorderCommand::ScriptFileName(const QString& AName)
{
    // The ".." is looked for anywhere in the name, so "a..b" is refused as well. What passes names
    // a file directly in the script folder.
    if (AName.isEmpty() || AName.contains(QLatin1Char('/')) || AName.contains(QLatin1Char('\\'))
        || AName.contains(QStringLiteral("..")))
        return QString();
    return QDir(ScriptFolder()).filePath(AName + QStringLiteral(".VL"));
}

void TRecorderCommand::Log(const QString& AText, const QByteArray& ABytes)
{
    QString line = AText;
    // The cast makes the byte unsigned, so 0xFF is logged as 255 and not as -1 where char is
    // signed.
    for (char b : ABytes)
        line += QStringLiteral(", ") + QString::number(static_cast<uint8_t>(b));
    qDebug().noquote() << line;
    if (FLog)
        FLog->AddLogLine(line);
}

void TRecorderCommand::Stop()
{
    // Flag and cancel are set under one lock, so ProcessText cannot reset the delay between the
    // two and lose the cancel. With no run under way only the flag is left, and the next run finds
    // it.
    std::lock_guard<std::mutex> g(FStopLock);
    FStop = true;
    // Ends a running wait and aborts the port's pending input; not the wait
    // for the answer to what was cut short.
    if (FInRun && !FAwaitingAnswer)
        GlobalDelay().Cancel();
}

bool TRecorderCommand::Stopping()
{
    // The program's end sends nothing more, and the port closes next: as
    // StopForProgramEnd. A cancel of the link's job (CancelLinkJob cancels
    // the protocol's waits) is this run's Stop.
    const bool ends = ProgramEndUnderWay();
    // A cancel is turned into FStop because the delay's own state is reset later, while FStop
    // holds until the run ends.
    if (ends || (!FStop && GlobalDelay().Canceled())) {
        std::lock_guard<std::mutex> g(FStopLock);
        FStop = true;
        if (ends)
            FProgramEnds = true;
    }
    return FStop;
}

void TRecorderCommand::StopForProgramEnd()
{
    std::lock_guard<std::mutex> g(FStopLock);
    FStop = true;
    if (!FInRun)
        return;
    FProgramEnds = true;
    // Unlike Stop, this cancels also while the late answer is awaited, which ends that wait.
    GlobalDelay().Cancel();
}

bool TRecorderCommand::Write(const QByteArray& ABytes, int* AWritten)
{
    if (Stopping()) {
        if (AWritten)
            *AWritten = 0;
        return false;
    }
    const int written = Form2().ComportWriteBuffer(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(ABytes.constData()), static_cast<size_t>(ABytes.size())));
    // Even a partial write may draw an answer, so one byte sent is enough to owe one. A Read cut
    // before this write belongs to an earlier answer and no longer counts.
    if (written > 0) {
        FAnswerOwed = true;
        FReadCut = false;
    }
    if (AWritten)
        *AWritten = std::max(written, 0);
    return written == ABytes.size();
}

bool TRecorderCommand::Read(QByteArray& ABuffer)
{
    const qsizetype asked = ABuffer.size();
    int n = 0;
    const bool ran = !Stopping();
    if (ran) {
        // Start and count are noted before the call blocks, as ProcessText needs them if a stop
        // cuts this Read.
        FReadStart = std::chrono::steady_clock::now();
        FReadCount = static_cast<int>(asked);
        n = Form2().ComportReadBuffer(
            std::span<uint8_t>(reinterpret_cast<uint8_t*>(ABuffer.data()), static_cast<size_t>(asked)));
    }
    ABuffer.truncate(n);
    // Only a Read that got all it asked for settles the answer. A Read of 0 bytes leaves it owed,
    // and one that merely fell short without a stop is not marked as cut.
    if (asked > 0 && n == asked)
        FAnswerOwed = false;
    else if (ran && asked > 0 && Stopping()) {
        FReadCut = true;
        FReadGot = n;
        FReadEnd = std::chrono::steady_clock::now();
    }
    return n == asked;
}

void TRecorderCommand::Delay(int AMSec)
{
    if (!Stopping())
        GlobalDelay().Delay(AMSec, true);
}

bool TRecorderCommand::Resolve(const QString& AArgument, QString& AValue) const
{
    // With the parameters [name, 5, 7], "%0" gives the name and "%2" gives 7, while "%3" is
    // reported as missing. The top script has no parameters, so there every numbered "%k" is
    // missing.
    if (!AArgument.startsWith(QLatin1Char('%'))) {
        AValue = AArgument;
        return true;
    }
    bool ok = false;
    const int k = AArgument.mid(1).toInt(&ok);
    if (!ok) {
        AValue.clear();  // not a number: an invalid value
        return true;
    }
    if (k < 0 || k >= FFileParameter.size())
        return false;
    AValue = FFileParameter[k];
    return true;
}

bool TRecorderCommand::ByteList(const QStringList& AArgs, QByteArray& AList, QString& AMissing) const
{
    AList.clear();
    for (const QString& a : AArgs) {
        QString value;
        if (!Resolve(a, value)) {
            AMissing = a;
            return false;
        }
        bool ok = false;
        const int v = value.toInt(&ok);
        // "1, 256, 3" thus gives an empty list, not 1 and 3, so no part of a mistyped command goes
        // out. The result is still true, since false is kept for a missing parameter.
        if (!ok || v < 0 || v > 255) {
            // One invalid byte empties the whole list.
            AList.clear();
            return true;
        }
        AList.append(static_cast<char>(v));
    }
    return true;
}

bool TRecorderCommand::Count(const QStringList& AArgs, uint16_t& ACount, QString& AMissing) const
{
    ACount = 0;
    // Only the first argument is used. No argument, a negative number or text that is no number
    // gives a count of 0.
    if (AArgs.isEmpty())
        return true;
    QString value;
    if (!Resolve(AArgs.first(), value)) {
        AMissing = AArgs.first();
        return false;
    }
    bool ok = false;
    const uint v = value.toUInt(&ok);
    ACount = ok ? static_cast<uint16_t>(v) : 0;
    return true;
}

int TRecorderCommand::ProcessText(const QString& AText)
{
    {
        // A Stop that came before the run began still holds.
        std::lock_guard<std::mutex> g(FStopLock);
        // Without a Stop the delay is reset, or a cancel left from an earlier job would end this
        // run at its first line.
        if (!FStop) {
            GlobalDelay().Reset();
            GlobalDelay().SetCanceled(false);
        }
        FInRun = true;
    }
    // Cleared at the start because an exception out of a nested script skips the code in RunText
    // that restores the chain and the parameters.
    FChain.clear();
    if (!FTopName.isEmpty())
        FChain << FTopName;
    FFileParameter.clear();
    FLastRead.clear();
    FAnswerOwed = false;
    FReadStart = {};
    FReadCount = 0;
    FReadCut = false;
    std::optional<int> stopped;
    try {
        stopped = RunText(AText);
    } catch (...) {
        // The exception goes on to the caller, but the flags must be cleared first: an FStop left
        // set would stop the next run before its first line.
        std::lock_guard<std::mutex> g(FStopLock);
        FStop = false;
        FInRun = false;
        FProgramEnds = false;
        GlobalDelay().Reset();
        GlobalDelay().SetCanceled(false);
        throw;
    }
    // A Stop cut the run short while the recorder may still answer what it
    // was sent: the link is given back once that answer can no longer come.
    // The Stop cancelled the global delay; the wait needs it, and no later
    // Stop cancels it again.
    bool owed = false;
    {
        std::lock_guard<std::mutex> g(FStopLock);
        // A run that failed without a stop does not wait here, nor does one whose last Read was
        // filled with no Write after it.
        owed = FStop && FAnswerOwed && !FProgramEnds;
        FAwaitingAnswer = owed;
        GlobalDelay().Reset();
        GlobalDelay().SetCanceled(false);
    }
    if (owed) {
        TLateAnswer answer;
        // The time-out counts from the later of the two. With no Read in this run FReadStart is
        // the clock's zero point, so the write time is taken, and the count below is raised from 0
        // to 1.
        answer.SentAt = std::max(Form2().LastWriteTime(), FReadStart);
        answer.ReadTimeoutMs = Form2().ReadTimeoutMs(std::max(FReadCount, 1));
        if (FReadCut) {
            // A Read of 10 cut after 4 bytes leaves 6 to come.
            answer.Expected = FReadCount - FReadGot;
            if (FReadGot > 0)
                answer.LastByteAt = FReadEnd;
        }
        if (FLog)
            FLog->LateAnswerWait(true);
        DiscardLateAnswer(answer);
        if (FLog)
            FLog->LateAnswerWait(false);
    }
    // The next run and the next recorder job start clean.
    {
        std::lock_guard<std::mutex> g(FStopLock);
        // This also drops a further Stop that came during the wait, so that it does not hold for
        // the next run.
        FStop = false;
        FInRun = false;
        FAwaitingAnswer = false;
        FProgramEnds = false;
        GlobalDelay().Reset();
        GlobalDelay().SetCanceled(false);
    }
    FCompleted = !stopped;
    return stopped.value_or(0);
}

std::optional<int> TRecorderCommand::RunText(const QString& AText)
{
    const QStringList lines = SplitLines(AText);
    for (int i = 0; i < lines.size(); ++i) {
        const int n = i + 1;
        if (Stopping()) {
            Log(StoppedLine(n));
            return i;
        }
        const QString line = TrimLine(lines[i]);
        if (line.isEmpty())
            continue;
        // "Write 1, 2" splits into the word "Write" and the arguments "1" and "2". Only a blank
        // ends the word; a tab there would become part of it and make the line invalid.
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        const QString word = blank < 0 ? line : line.left(blank);
        QStringList args;
        if (blank >= 0)
            for (const QString& a : line.mid(blank + 1).split(QLatin1Char(',')))
                args << TrimLine(a);

        QString missing;
        auto missingParameter = [&] {
            Log(QStringLiteral("Missing parameter ") + missing + QStringLiteral(" line ") + QString::number(n));
            return std::optional<int>(i);
        };
        // A transfer cut short by a stop, whichever way it came (Stop, the
        // job's cancel, the program's end, during the transfer or before
        // it), stops the run at its line; any other shortfall failed it.
        auto transferEnded = [&] {
            Log(Stopping() ? StoppedLine(n) : FailedLine(n));
            return std::optional<int>(i);
        };

        if (word == WriteWord) {
            QByteArray bytes;
            if (!ByteList(args, bytes, missing))
                return missingParameter();
            int written = 0;
            const bool ok = Write(bytes, &written);
            // Logged before the result is looked at, so a short write shows too: "Write (3/5)" is
            // followed by all five bytes asked for, not just those sent.
            Log(QStringLiteral("Write (%1/%2)").arg(written).arg(bytes.size()), bytes);
            if (!ok)
                return transferEnded();
        } else if (word == ReadWord) {
            uint16_t count = 0;
            if (!Count(args, count, missing))
                return missingParameter();
            QByteArray buffer(count, '\0');
            const bool ok = Read(buffer);
            // Each Read replaces the bytes Verify compares with, also a short one. They are shared
            // by nested scripts, so a script can verify what its included script read last.
            FLastRead = buffer;
            Log(QStringLiteral("Read (%1/%2)").arg(buffer.size()).arg(count), buffer);
            if (!ok)
                return transferEnded();
        } else if (word == DelayWord) {
            uint16_t ms = 0;
            if (!Count(args, ms, missing))
                return missingParameter();
            Delay(ms);
            // A stop ends the wait: the Delay is the line cut, as a Write's
            // or a Read's is, not the one after it.
            if (Stopping()) {
                Log(StoppedLine(n));
                return i;
            }
        } else if (word == FileWord) {
            // The arguments are resolved with the current script's parameters before these are
            // replaced, so a script can pass its own on: where "%1" is 7, "File B, %1, 3" gives B
            // the list [B, 7, 3].
            QStringList params;
            for (const QString& a : args) {
                QString value;
                if (!Resolve(a, value)) {
                    missing = a;
                    return missingParameter();
                }
                params << value;
            }
            const QString name = params.value(0);
            Log(QStringLiteral("File ") + name);
            const QString fileName = ScriptFileName(name);
            QString refusal;
            // The checks run before the file is opened. The top name, if set, takes one of the 16
            // places in the chain, which leaves 15 levels of File below it, and 16 without one.
            if (fileName.isEmpty())
                refusal = QStringLiteral("Script name refused: ") + name;
            else if (FChain.contains(name))
                refusal = QStringLiteral("Script includes itself: ") + name;
            else if (FChain.size() >= MaxScriptNesting)
                refusal = QStringLiteral("Scripts nested deeper than %1").arg(MaxScriptNesting);
            if (!refusal.isEmpty()) {
                Log(refusal);
                Log(FailedLine(n));
                return i;
            }
            QByteArray bytes;
            if (!ReadScriptFile(fileName, bytes)) {
                Log(QStringLiteral("Script file is not a plain file: ") + name + QStringLiteral(".VL"));
                Log(FailedLine(n));
                return i;
            }
            const QString text = DecodeTextFileBytes(bytes);
            // Saved so that the lines after this one see their own parameters again. The name
            // leaves the chain too, so a script may be included twice in a row, only not within
            // itself.
            const QStringList saved = FFileParameter;
            FFileParameter = params;
            FChain << name;
            const std::optional<int> nested = RunText(text);
            FChain.removeLast();
            FFileParameter = saved;
            if (nested) {
                Log(FailedLine(n) + QStringLiteral(" file line ") + QString::number(*nested + 1));
                return i;
            }
        } else if (word == VerifyWord) {
            QByteArray bytes;
            if (!ByteList(args, bytes, missing))
                return missingParameter();
            // The lengths must match as well: after a Read of 3 bytes a Verify of 2 fails. Before
            // the first Read of a run the list compared with is empty.
            if (bytes != FLastRead) {
                Log(FailedLine(n));
                return i;
            }
            Log(QStringLiteral("Verify OK"));
        } else if (word == ClearWord) {
            // FAnswerOwed stays as it is, because bytes of the answer may still arrive after the
            // buffer was emptied.
            const int waiting = Form2().ClearBuffer();
            Log(QStringLiteral("Cleared buffer ") + QString::number(waiting) + QStringLiteral(" bytes were in buffer"));
        } else {
            Log(QStringLiteral("Invalid command line ") + QString::number(n));
            return i;
        }
    }
    // Catches a stop that came during the last line, after its own checks; without it the run
    // would count as complete. The split gives at least one line, so the index is never negative.
    if (Stopping()) {
        Log(StoppedLine(static_cast<int>(lines.size())));
        return static_cast<int>(lines.size()) - 1;
    }
    return std::nullopt;
}
