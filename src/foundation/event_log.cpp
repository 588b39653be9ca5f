#include "foundation/event_log.h"
#include "foundation/part_file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/date_time_format.h"
#include "foundation/globals_registry.h"
#include "foundation/program_folder.h"
#include "foundation/recorder_state.h"
#include "foundation/text_codec.h"

namespace {
struct TEventLogState {
    std::mutex lock;
    std::atomic<TEventLogLevel> level{TEventLogLevel::Events};
};

TEventLogState& state()
{
    static TEventLogState s;
    return s;
}

const GlobalsRegistrar resetEventLogState("foundation", [] { state().level = TEventLogLevel::Events; });

QString TimeStamp()
{
    return FormatDateTime(QStringLiteral("ddddd tt"), Now());
}

QString ExeLogName()
{
    // Any thread writes the log: the program's file is asked of the one
    // place that takes it safely.
    QString name = QFileInfo(ProgramFilePath()).fileName();
    if (name.isEmpty())
        name = QStringLiteral("orbanel");
    // Change the extension, as the program file's name may carry one.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name + QStringLiteral(".log");
}

bool AppendLineToFile(const QString& path, const QString& line)
{
    // A line the disk takes only in part is taken back, so the next one
    // starts on a line of its own.
    return AppendWhole(path, EncodeWindows1252(line) + QByteArrayLiteral("\r\n"));
}

// Creates the log folder and moves a log of an earlier version into it.
// Called under the lock.
bool PrepareEventLog(const QString& logPath)
{
    if (QFileInfo::exists(logPath))
        return true;
    if (!QDir().mkpath(EventLog::LogFolder()))
        return false;
    const QString old = EventLog::OldLogFileName();
    if (QFileInfo(old).isFile()) {
        if (QFile::rename(old, logPath))
            return true;
        if (QFile::copy(old, logPath)) {
            QFile::remove(old);
            return true;
        }
    }
    return true;  // the first append creates the file
}
}  // namespace

QString EventLog::LogFolder()
{
    return ProgramFile(QStringLiteral("log"));
}

QString EventLog::LogFileName()
{
    return QDir(LogFolder()).filePath(ExeLogName());
}

QString EventLog::OldLogFileName()
{
    return ProgramFile(ExeLogName());
}

QString EventLog::DebugLogFileName()
{
    return QDir(LogFolder()).filePath(QStringLiteral("debug.xls"));
}

bool EventLog::RegisterEvent(const QString& event)
{
    const QString path = LogFileName();
    std::lock_guard<std::mutex> guard(state().lock);
    // The stamp is taken under the lock, so the lines stay in time order.
    const QString line = QLatin1Char('[') + TimeStamp() + QLatin1Char(']') + event;
    if (!PrepareEventLog(path))
        return false;
    return AppendLineToFile(path, line);
}

bool EventLog::RegisterEventAtOnce(const QString& event)
{
    const std::unique_lock<std::mutex> guard(state().lock, std::try_to_lock);
    if (!guard.owns_lock())
        return false;
    const QByteArray path = QFile::encodeName(LogFileName());
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat found = {};
    bool written = false;
    if (::fstat(fd, &found) == 0 && S_ISREG(found.st_mode) &&
        (::flock(fd, LOCK_EX | LOCK_NB) == 0 || NoLocksGiven(errno))) {
        const QByteArray line = EncodeWindows1252(QLatin1Char('[') + TimeStamp() + QLatin1Char(']') + event) +
                                QByteArrayLiteral("\r\n");
        // A line the disk took only in part is taken back, as the appends do.
        const off_t end = ::lseek(fd, 0, SEEK_END);
        const ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
        written = n == line.size();
        if (!written && n > 0 && end >= 0)
            [[maybe_unused]] const int cut = ::ftruncate(fd, end);
    }
    ::close(fd);
    return written;
}

void EventLog::SetLevel(TEventLogLevel level)
{
    state().level = level;
}

TEventLogLevel EventLog::Level()
{
    return state().level.load();
}

QStringList EventLog::HexTraceLines(const QString& direction, const QByteArray& bytes)
{
    QStringList lines;
    for (qsizetype i = 0; i < bytes.size(); i += HexBytesPerLine)
        lines.append(direction + QStringLiteral(": ") +
                     QString::fromLatin1(bytes.mid(i, HexBytesPerLine).toHex(' ').toUpper()));
    return lines;
}

void EventLog::LogHex(const QString& direction, const QByteArray& bytes)
{
    if (!DebugEnabled())
        return;
    for (const QString& line : HexTraceLines(direction, bytes))
        RegisterEvent(line);
}

void DebugAssignFile(const QString& fileName, const QString& caller)
{
    if (!ProductionMode())
        return;
    // The debug log never creates the log folder.
    if (!QFileInfo(EventLog::LogFolder()).isDir())
        return;
    const QString line = QLatin1Char('[') + TimeStamp() + QStringLiteral("]\t") + caller + QLatin1Char('\t') +
                         fileName + QLatin1Char('\t') + CurrentLogger().RecorderName;
    AppendLineToFile(EventLog::DebugLogFileName(), line);
}
