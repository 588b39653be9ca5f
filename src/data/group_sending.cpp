/*
 * Sends a group file's path to a sibling program over a local socket, starting the sibling first
 * when nothing listens. SendGroupToApplication builds the path, connects, launches and retries if
 * needed, writes the message and waits for an answer; its result number becomes text in
 * SendResultMessage. Trendsift is the exception there: its path goes to an installed callback,
 * while HandFileToTrendsift does use its socket. Timing and callback sit in one shared state that
 * the reset restores to defaults. The waits block the calling thread.
 */
#include "data/group_sending.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include "foundation/part_file_write.h"
#include "foundation/settings_sync.h"
#include "foundation/globals_registry.h"

namespace {

struct TSendState {
    TGroupSendTiming Timing;
    TTrendsiftHandOver Trendsift;
};
TSendState& state()
{
    static TSendState s;
    return s;
}
const GlobalsRegistrar sendReset("data", [] { state() = TSendState(); });

// Connects to the sibling's socket; null when it does not listen.
std::unique_ptr<QLocalSocket> Connect(TApplicationType AAppType)
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(SiblingServerName(AAppType));
    // This wait is fixed and not part of TGroupSendTiming; it comes on top of the pauses between
    // retries.
    if (!socket->waitForConnected(500))
        return nullptr;
    return socket;
}

}  // namespace

QString SendResultMessage(int AResult)
{
    switch (AResult) {
    case gsOK:
        return QStringLiteral("Group transfer OK");
    case gsNoGroup:
        return QStringLiteral("No active group");
    case gsInvalidPath:
        return QStringLiteral("The application path is invalid");
    case gsLaunchFailed:
        return QStringLiteral("Failed to launch application");
    case gsNoConnection:
        return QStringLiteral("Failed to establish communication\rwith the target application");
    case gsNoAnswer:
        return QStringLiteral("Target application did not respond");
    default:
        return QStringLiteral("Unknown error occured");
    }
}

QByteArray SiblingMessage(uint32_t AId, const QByteArray& APayload)
{
    // The id fills bytes 0 to 3 and the length bytes 4 to 7. The path /a.GRP has 6 bytes, so its
    // message is 33 00 00 00 06 00 00 00 in hex and then the path, 14 bytes together.
    QByteArray message(8, '\0');
    qToLittleEndian<uint32_t>(AId, message.data());
    qToLittleEndian<uint32_t>(static_cast<uint32_t>(APayload.size()), message.data() + 4);
    return message + APayload;
}

QByteArray GroupMessage(const QString& APath)
{
    return SiblingMessage(GroupMessageId, APath.toUtf8());
}

QString UserLocalServerName(const QString& AName)
{
    // The user's runtime folder is private to the user; a socket in it is
    // what a program's main window was on Windows.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/veltara-") + AName;
}

QString SiblingServerName(TApplicationType AAppType)
{
    return UserLocalServerName(ApplicationName(AAppType).toLower());
}

QString SiblingExecutablePath(TApplicationType AAppType)
{
    // Despite its name the key holds the executable's full path, not its folder. A missing key
    // gives an empty string, which IsStartableExecutable rejects.
    const QSettings settings(QStringLiteral("Veltara"), ApplicationName(AAppType));
    return settings.value(QStringLiteral("Directory")).toString();
}

bool IsStartableExecutable(const QString& APath)
{
    const QFileInfo info(APath);
    // Folders usually carry the execute permission as well, hence the isFile test.
    return !APath.isEmpty() && info.isFile() && info.isExecutable();
}

TGroupSendTiming& GroupSendTiming()
{
    return state().Timing;
}

void SetTrendsiftHandOver(TTrendsiftHandOver AHandOver)
{
    state().Trendsift = std::move(AHandOver);
}

int SendGroupToApplication(TLoggerGroup* AGroup, TApplicationType AAppType)
{
    if (!AGroup)
        return gsNoGroup;
    // The group file lies beside the group's folder: /g/Lab gives /g/Lab.GRP.
    const QString path = AGroup->GetDirectory() + QStringLiteral(".GRP");
    if (AAppType == atTrendsift) {
        if (!state().Trendsift)
            return gsNoConnection;
        state().Trendsift(path);
        return gsOK;
    }
    const TGroupSendTiming& timing = state().Timing;
    std::unique_ptr<QLocalSocket> socket = Connect(AAppType);
    if (!socket) {
        const QString exe = SiblingExecutablePath(AAppType);
        if (!IsStartableExecutable(exe))
            return gsInvalidPath;
        if (!QProcess::startDetached(exe, {}, QFileInfo(exe).absolutePath()))
            return gsLaunchFailed;
        // A fresh program needs time before it listens. With the default timing there are up to
        // three tries after the start, the second and third each after a 100 ms pause.
        socket = Connect(AAppType);
        for (int i = 0; !socket && i < timing.Retries; ++i) {
            QThread::msleep(static_cast<unsigned long>(timing.RetryWaitMs));
            socket = Connect(AAppType);
        }
    }
    if (!socket)
        return gsNoConnection;
    socket->write(GroupMessage(path));
    if (!socket->waitForBytesWritten(timing.AnswerMs))
        return gsNoAnswer;
    // The answer may already have arrived while the write was awaited; waitForReadyRead waits for
    // new data and would then time out. What the answer holds is not looked at.
    if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(timing.AnswerMs))
        return gsNoAnswer;
    return gsOK;
}

QString TrendsiftExecutablePath()
{
    return SiblingExecutablePath(atTrendsift);
}

void SetTrendsiftExecutablePath(const QString& APath)
{
    QSettings settings(QStringLiteral("Veltara"), ApplicationName(atTrendsift));
    ChangeSettingsLogged(settings,
                         [&](QSettings& ASettings) { ASettings.setValue(QStringLiteral("Directory"), APath); });
}

bool IsTrendsiftExecutable(const QString& APath)
{
    const QString name = QFileInfo(APath).fileName().toUpper();
    return (name == QLatin1String("TRENDSIFT") || name == QLatin1String("TRENDSIFT.EXE")) &&
           IsStartableExecutable(APath);
}

bool HandFileToTrendsift(const QString& AExecutable, const QString& APath)
{
    // A running Trendsift gets the file whatever AExecutable says. If the write fails the result
    // is false and no second instance is started.
    if (std::unique_ptr<QLocalSocket> socket = Connect(atTrendsift)) {
        socket->write(GroupMessage(APath));
        return socket->waitForBytesWritten(state().Timing.AnswerMs);
    }
    // No shell: the path is an argument, whatever characters it holds.
    return IsTrendsiftExecutable(AExecutable) &&
           QProcess::startDetached(AExecutable, {APath}, QFileInfo(AExecutable).absolutePath());
}

void TRFLoggerAddedListener::OnGroupChanged(TLoggerGroup*, eGroupField) {}

void TRFLoggerAddedListener::OnLoggerChanged(rLogger* ALogger, eLoggerField AField)
{
    // With no group open this ends in gsNoGroup and nothing is sent. Otherwise the thread that
    // announced the change waits for the hand-over.
    if (AField == LF_Started &&
        (ALogger->FType == TavikQuelpRFNr || ALogger->FType == TavikQuelpRfHrtNr || ALogger->FType == TavikZibboRFnr))
        SendGroupToApplication(ActiveGroup(), atOrvik);
}

IGroupListener* GetRFLoggerAddedListener()
{
    static TRFLoggerAddedListener listener;
    return &listener;
}
