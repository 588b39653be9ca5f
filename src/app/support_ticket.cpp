/*
 * Packs a support ticket's attachments into a zip held in memory and sends it to a server over TCP
 * from a worker thread. TicketAttachments lists the entries, BuildTicketArchive turns them into
 * bytes, and TicketRequestBody puts the ticket's text fields in front. TTicketThread::run builds
 * the package and, if that succeeds, calls Send. CurrentTicketSources and SystemInformation gather
 * the global state, so the thread can work from what its constructor was given. Progress and the
 * final result leave the thread through Signal, and FAborted stops it early.
 */
#include "app/support_ticket.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>
#include <QTcpSocket>
#include <QtEndian>
#include <memory>
#include <zip.h>

#include "app/application_startup.h"
#include "app/main_form_state.h"
#include "app/online_downloads.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/logger_type.h"
#include "foundation/part_file_write.h"
#include "foundation/program_folder.h"
#include "foundation/recorder_state.h"
#include "foundation/windows_utils.h"
#include "link/connection.h"

namespace {

constexpr int ConnectTimeoutMs = 5000;
constexpr int ConnectAttempts = 3;
// The server answers once it has stored the ticket.
constexpr int ReplyTimeoutMs = 60000;
// How often a wait looks at Abort.
constexpr int PollMs = 50;

// Files of folder matching one of the patterns (extension without regard to
// case), sorted by name.
QStringList FilesOf(const QString& folder, const QStringList& patterns)
{
    // QDir takes an empty path as the current directory, whose files would then end up in the
    // package.
    if (folder.isEmpty())
        return {};
    QDir dir(folder);
    QStringList paths;
    for (const QString& name : dir.entryList(patterns, QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

void AddFiles(QList<TTicketEntry>* entries, const QStringList& paths, const QString& archiveFolder)
{
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isFile())
            continue;  // missing files are left out
        // Zip entry names separate folders with '/', whatever the system.
        entries->append({archiveFolder + QLatin1Char('/') + info.fileName(), info.absoluteFilePath()});
    }
}

// Writes a 4-byte little-endian count and then the text as UTF-16 little-endian. The count is in
// 16-bit units, not bytes: "Hi" becomes 02 00 00 00 48 00 69 00, and an empty text is four zero
// bytes.
void AppendWideField(QByteArray* out, const QString& text)
{
    char count[4];
    qToLittleEndian<qint32>(static_cast<qint32>(text.size()), count);
    out->append(count, 4);
    for (const QChar c : text) {
        char unit[2];
        qToLittleEndian<quint16>(c.unicode(), unit);
        out->append(unit, 2);
    }
}

}  // namespace

QStringList TicketCategories()
{
    return {QStringLiteral("Communication"), QStringLiteral("Recorder Setup (NMS)"), QStringLiteral("Measurement Data"),
            QStringLiteral("Suggestion"), QStringLiteral("Other")};
}

// The topic number is the list position plus 3: index 0 gives "3", index 4 gives "7", and no
// choice gives "8" with the five categories above.
QString TicketTopic(int categoryIndex)
{
    // Nothing chosen: one past the last.
    if (categoryIndex < 0)
        categoryIndex = static_cast<int>(TicketCategories().size());
    return QString::number(categoryIndex + 3);
}

quint16 TicketPortSetting(const QSettings& AIni)
{
    bool ok = false;
    const int port = AIni.value(QLatin1String(TicketPortSettingKey), DefaultTicketPort).toInt(&ok);
    // Text that is not a number, 0 or 65536 all lead to the default port. The range test comes
    // before the cast, which would otherwise wrap the value.
    return ok && port >= 1 && port <= 65535 ? static_cast<quint16>(port) : DefaultTicketPort;
}

QString TicketServerLine(const QString& host, quint16 port)
{
    const QString place = QLatin1String(ServerSettingsPlace);
    if (host.trimmed().isEmpty())
        return QStringLiteral("No ticket server is set; it is set under %1.").arg(place);
    return QStringLiteral("The ticket server %1 (port %2) is set under %3.").arg(host.trimmed()).arg(port).arg(place);
}

TTicketSources CurrentTicketSources()
{
    TTicketSources s;
    s.ProgramFolder = ProgramFolder();
    s.LogFolder = EventLog::LogFolder();
    s.TypePath = TypePath();
    s.DataPath = MainFormState().DataPath;
    s.RecorderName = CurrentLogger().RecorderName;
    s.SequenceNumber = CurrentLogger().SequenceNumber();
    return s;
}

// The options are bits that add up. rdsSequence is offered only along with rdsAll, and only when
// the sequence number is not negative.
int CurrentRecorderDataOptions()
{
    int options = rdsNone;
    if (!CurrentLogger().RecorderNotSelected && !CurrentLogger().RecorderName.isEmpty()) {
        options |= rdsAll;
        if (CurrentLogger().SequenceNumber() >= 0)
            options |= rdsSequence;
    }
    return options;
}

// Lists what goes into the package without reading any file. An empty SourcePath marks content
// that is generated in memory. The order of the blocks must follow the group numbers in
// BuildTicketArchive, whose progress count only moves forward.
QList<TTicketEntry> TicketAttachments(const TTicket& ticket, const TTicketSources& sources)
{
    QList<TTicketEntry> entries;
    if (ticket.FApplicationSS)
        entries.append({QStringLiteral("ScreenShot.jpg"), QString()});
    if (ticket.FSystemInformation)
        entries.append({QStringLiteral("SystemInfo.txt"), QString()});
    AddFiles(&entries, ticket.FImageFiles, QStringLiteral("Images"));
    AddFiles(&entries, ticket.FOtherFiles, QStringLiteral("Files"));
    if (ticket.FApplicationLogs)
        AddFiles(&entries, FilesOf(sources.LogFolder, {QStringLiteral("*.log")}), QStringLiteral("LOG"));
    if (ticket.FApplicationIni) {
        // The two INI sets go to separate archive folders, so files of the same name in the
        // program and type folders stay apart.
        AddFiles(&entries, FilesOf(sources.ProgramFolder, {QStringLiteral("*.ini")}), QStringLiteral("INI"));
        AddFiles(&entries, FilesOf(sources.TypePath, {QStringLiteral("*.ini")}), QStringLiteral("Recorder INI"));
    }
    const QString name = sources.RecorderName;
    // Without the name check an empty recorder name would turn the rdAll pattern into "*.*" and
    // take in the whole data folder.
    if (!name.isEmpty() && ticket.FRecorderData == rdSequence) {
        QStringList paths = FilesOf(sources.DataPath, {name + QStringLiteral(".*")});
        // For recorder ABC with sequence 12 the first pattern takes ABC.dat and this one takes
        // 0012ABC.dat. A file that fits both patterns is added once.
        for (const QString& p :
             FilesOf(sources.DataPath, {QLatin1Char('*') + QString::number(sources.SequenceNumber) + name + QStringLiteral(".*")}))
            if (!paths.contains(p))
                paths << p;
        AddFiles(&entries, paths, QStringLiteral("Recorder"));
    } else if (!name.isEmpty() && ticket.FRecorderData == rdAll) {
        AddFiles(&entries, FilesOf(sources.DataPath, {QLatin1Char('*') + name + QStringLiteral(".*")}),
                 QStringLiteral("Recorder"));
    }
    return entries;
}

// Returns the zip as bytes. Failure shows in *error, which must point to an empty string on entry
// because success does not clear it. A successful run calls step exactly six times, matching the 6
// that run() announces; step and cancelled may be empty.
QByteArray BuildTicketArchive(const TTicket& ticket, const QByteArray& screenshot, const QByteArray& systemInfo,
                              const TTicketSources& sources, const std::function<void()>& step,
                              const std::function<bool()>& cancelled, QString* error)
{
    zip_error_t zerror;
    zip_error_init(&zerror);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &zerror);
    if (!buffer) {
        *error = QString::fromUtf8(zip_error_strerror(&zerror));
        zip_error_fini(&zerror);
        return {};
    }
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &zerror);
    if (!archive) {
        *error = QString::fromUtf8(zip_error_strerror(&zerror));
        zip_error_fini(&zerror);
        zip_source_free(buffer);
        return {};
    }
    zip_error_fini(&zerror);
    // The opened archive owns one reference to the buffer and gives it up on close or discard.
    // This second reference, released by bufferOwner, keeps the buffer alive so the finished zip
    // can be read from it.
    zip_source_keep(buffer);
    const std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> bufferOwner(buffer, zip_source_free);

    // libzip reads the data when the archive is closed: keep it until then.
    QList<QByteArray> contents;
    // Growing the list moves the QByteArray objects but not their heap data, so pointers given to
    // libzip earlier stay valid. Once zip_file_add succeeds the archive owns the source; after a
    // failure it must be freed here.
    auto add = [&](const QString& name, const QByteArray& data) {
        contents << data;
        zip_source_t* source = zip_source_buffer(archive, contents.last().constData(),
                                                 static_cast<zip_uint64_t>(contents.last().size()), 0);
        if (!source || zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            if (source)
                zip_source_free(source);
            *error = QString::fromUtf8(zip_strerror(archive));
            return false;
        }
        return true;
    };

    // The groups of entries, in the order the package lists them.
    const QList<TTicketEntry> entries = TicketAttachments(ticket, sources);
    auto groupOf = [](const QString& archiveName) {
        const QString folder = archiveName.section(QLatin1Char('/'), 0, 0);
        if (folder == QLatin1String("Images"))
            return 1;
        if (folder == QLatin1String("Files"))
            return 2;
        if (folder == QLatin1String("LOG"))
            return 3;
        if (folder == QLatin1String("INI") || folder == QLatin1String("Recorder INI"))
            return 4;
        if (folder == QLatin1String("Recorder"))
            return 5;
        return 0;
    };
    int group = 0;
    bool ok = true;
    for (const TTicketEntry& e : entries) {
        // A loop, so that groups without entries are counted too: if a log file is the first
        // entry, group goes from 0 to 3 with three steps, and the loop after the close adds the
        // other three.
        while (group < groupOf(e.ArchiveName)) {
            ++group;
            if (step)
                step();
        }
        // Checked before each entry is read. The text in *error is what makes run() skip the
        // sending.
        if (cancelled && cancelled()) {
            *error = QStringLiteral("Abort");
            ok = false;
            break;
        }
        QByteArray data;
        if (e.SourcePath.isEmpty()) {
            data = e.ArchiveName == QLatin1String("ScreenShot.jpg") ? screenshot : systemInfo;
        } else {
            QFile f(e.SourcePath);
            if (!f.open(QIODevice::ReadOnly))
                continue;  // gone since it was listed
            data = f.readAll();
        }
        if (!add(e.ArchiveName, data)) {
            ok = false;
            break;
        }
    }
    if (!ok) {
        zip_discard(archive);
        return {};
    }
    if (contents.isEmpty()) {
        // libzip writes no archive without entries: the end record alone
        // is the empty archive.
        zip_discard(archive);
        // Reached also when none of the listed files could be opened, so group may already be
        // above 0; only the remaining steps are reported.
        while (group++ < 6)
            if (step)
                step();
        return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    }
    // A failed zip_close leaves the archive open, so it has to be discarded; after a successful
    // one the handle must not be used again.
    if (zip_close(archive) < 0) {
        *error = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return {};
    }
    while (group < 6) {
        ++group;
        if (step)
            step();
    }

    QByteArray bytes;
    if (zip_source_open(buffer) < 0) {
        *error = QString::fromUtf8(zip_error_strerror(zip_source_error(buffer)));
        return {};
    }
    char chunk[64 * 1024];
    zip_int64_t n;
    while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<qsizetype>(n));
    zip_source_close(buffer);
    if (n < 0) {
        *error = QString::fromUtf8(zip_error_strerror(zip_source_error(buffer)));
        return {};
    }
    return bytes;
}

// The five fields come in a fixed order, each with its own count. The archive follows without one:
// its size is what remains of the total length that Send() puts in front.
QByteArray TicketRequestBody(const TTicket& ticket, const QByteArray& archive)
{
    QByteArray body;
    for (const QString* field : {&ticket.FName, &ticket.FEmail, &ticket.FTopic, &ticket.FSubject, &ticket.FMessage})
        AppendWideField(&body, *field);
    body += archive;
    return body;
}

QByteArray SystemInformation()
{
    QStringList lines;
    lines << QStringLiteral("[Application Settings]")
          << QStringLiteral("Application: ") + ApplicationName(ApplicationType())
          << QStringLiteral("Version: ") + ::ApplicationVersion()
          << QStringLiteral("COM: ") + ComPortNumber()
          << QStringLiteral("CurrentDir: ") + QDir::currentPath()
          << QStringLiteral("TypePath: ") + TypePath()
          << QStringLiteral("DataPath: ") + MainFormState().DataPath
          << (CurrentLogger().UserDefOn() ? QStringLiteral("UserDef: TRUE") : QStringLiteral("UserDef: FALSE"))
          << QString();
    lines << QStringLiteral("[Logger Settings]")
          << QStringLiteral("Type: ") + TypeName(CurrentLogger().TypeNr())
          << QStringLiteral("Recorder: ") + CurrentLogger().RecorderName
          << QStringLiteral("Sequence: ") + QString::number(CurrentLogger().SequenceNumber())
          << (RecorderConnected() ? QStringLiteral("Online: TRUE") : QStringLiteral("Online: FALSE")) << QString();
    lines << QStringLiteral("[Operating System]")
          << (QSysInfo::currentCpuArchitecture().contains(QLatin1String("64")) ? QStringLiteral("64 bit OS")
                                                                                : QStringLiteral("32 bit OS"))
          << QStringLiteral("Kernel: ") + QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion()
          << QStringLiteral("Distribution: ") + QSysInfo::prettyProductName();
    // The serial ports the system lists: name, a tab, description.
    const QStringList ports = TWindowsUtils::GetComPorts();
    // The list alternates name and description. The i + 1 test drops a last name without a
    // description, so five strings give two lines.
    for (qsizetype i = 0; i + 1 < ports.size(); i += 2)
        lines << ports[i] + QLatin1Char('\t') + ports[i + 1];
    lines << QString();

    // The text is stored as UTF-16 little-endian with CRLF line ends and no byte order mark.
    QByteArray out;
    for (const QString& line : lines)
        for (const QChar c : line + QStringLiteral("\r\n")) {
            char unit[2];
            qToLittleEndian<quint16>(c.unicode(), unit);
            out.append(unit, 2);
        }
    return out;
}

TTicketThread::TTicketThread(const TTicket& ticket, const QByteArray& screenshot, const QByteArray& systemInfo,
                             const TTicketSources& sources, const QString& host, quint16 port, QObject* parent)
    : QThread(parent), FTicket(ticket), FJpg(screenshot), FPrint(systemInfo), FSources(sources),
      FHost(host.trimmed()), FPort(port)
{
}

TTicketThread::~TTicketThread()
{
    // A QThread must not be destroyed while it runs. Aborting first keeps wait() from lasting as
    // long as the network time-outs.
    Abort();
    wait();
}

bool TTicketThread::SaveToFile(const QString& path, QString* error) const
{
    return WriteFileWhole(path, FZip, error);
}

// Signals 1 to 4 open a stage and give its length, 5 adds progress to it, and 0 ends the run with
// the result. The result is 1 when the server accepted the ticket, -1 when there was no host or
// connection or the server refused it, and -2 after a failed build, an abort or a broken transfer.
// FResult is set before the last signal, so a receiver can already read it.
void TTicketThread::run()
{
    int result = -2;
    emit Signal(1, 6);
    QString error;
    FZip = BuildTicketArchive(
        FTicket, FJpg, FPrint, FSources, [this] { emit Signal(5, 1); }, [this] { return FAborted.load(); }, &error);
    if (!error.isEmpty())
        EventLog::RegisterEvent(QStringLiteral("Support ticket: the package cannot be built: ") + error);
    else
        result = Send();
    FResult = result;
    emit Signal(0, result);
}

int TTicketThread::Send()
{
    emit Signal(2, 1);
    if (FHost.isEmpty())
        return -1;
    QTcpSocket socket;
    // Repeats until done() holds, or gives up on abort, time-out or a lost connection. done() is
    // tested first, so a reply that arrived just before the server closed the connection still
    // counts. The blocking waits drive the socket, since run() starts no event loop.
    auto waitFor = [&](const std::function<bool()>& done, int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (FAborted || deadline.hasExpired() || socket.state() == QAbstractSocket::UnconnectedState)
                return false;
            socket.waitForReadyRead(PollMs);
        }
        return true;
    };
    for (int attempt = 0; attempt < ConnectAttempts && socket.state() != QAbstractSocket::ConnectedState; ++attempt) {
        if (FAborted)
            return -2;
        // Clears what is left of the previous attempt, as connectToHost needs an unconnected
        // socket.
        socket.abort();
        socket.connectToHost(FHost, FPort);
        QDeadlineTimer deadline(ConnectTimeoutMs);
        while (!FAborted && !deadline.hasExpired() && !socket.waitForConnected(PollMs)
               && socket.state() != QAbstractSocket::UnconnectedState) {
        }
    }
    if (FAborted)
        return -2;
    if (socket.state() != QAbstractSocket::ConnectedState) {
        EventLog::RegisterEvent(QStringLiteral("Support ticket: cannot connect to %1:%2: %3")
                                    .arg(FHost)
                                    .arg(FPort)
                                    .arg(socket.errorString()));
        return -1;
    }
    emit Signal(5, 1);

    const QByteArray body = TicketRequestBody(FTicket, FZip);
    char length[8];
    // The outer length is 8 bytes big-endian, unlike the little-endian counts inside the body, and
    // does not include itself: a body of 300 bytes gives 00 00 00 00 00 00 01 2C and a message of
    // 308 bytes.
    qToBigEndian<qint64>(body.size(), length);
    const QByteArray message = QByteArray(length, 8) + body;
    emit Signal(3, message.size());
    qint64 reported = 0;
    socket.write(message);
    // The time limit covers the whole transfer, not each portion of it.
    bool written = waitFor(
        [&] {
            socket.waitForBytesWritten(PollMs);
            const qint64 sent = message.size() - socket.bytesToWrite();
            // Reports only the increase: of 308 bytes with 108 still queued, 200 are signalled now
            // and the other 108 once the queue is empty.
            if (sent > reported) {
                emit Signal(5, sent - reported);
                reported = sent;
            }
            return socket.bytesToWrite() == 0;
        },
        ReplyTimeoutMs);
    int result = -2;
    if (written) {
        emit Signal(4, 1);
        if (waitFor([&] { return socket.bytesAvailable() >= 2; }, ReplyTimeoutMs)) {
            char reply[2];
            socket.read(reply, 2);
            emit Signal(5, 1);
            // The reply is a signed 16-bit big-endian number; 0 means accepted and any other value
            // gives -1. Without a complete reply the result stays -2, which is logged below unless
            // the user aborted.
            result = qFromBigEndian<qint16>(reply) == 0 ? 1 : -1;
        }
    }
    if (result == -2 && !FAborted)
        EventLog::RegisterEvent(QStringLiteral("Support ticket: sending to %1:%2 failed: %3")
                                    .arg(FHost)
                                    .arg(FPort)
                                    .arg(socket.errorString()));
    socket.abort();
    return result;
}
