/*
 * Gives a console program its link to a recorder: argument parsing, global set-up, the command
 * table, and the connect steps that commands share. The order matters: ParseLinkSessionOptions
 * checks the type number, SetUpLinkSession uses it to index the type table and stores type, port
 * and baud rate in globals, and ConnectSession then works from those globals. Progress lines,
 * message boxes and errors end up in PrintSessionLine, so they appear as plain console text.
 * Commands report their outcome as a LinkSession code.
 */
#include "link_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <memory>

#include "foundation/current_logger.h"
#include "foundation/general_type.h"
#include "foundation/logger_type.h"
#include "foundation/program_folder.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "link/wake_up.h"

#if __has_include("link_session_retrieve.h")
#include "link_session_retrieve.h"
// Set along with the include, so the table row below exists exactly when its handler is declared.
// A build without the header still compiles and lacks that command.
#define LINK_SESSION_HAS_RETRIEVE 1
#endif
#if __has_include("link_session_sleep.h")
#include "link_session_sleep.h"
#define LINK_SESSION_HAS_SLEEP 1
#endif
#if __has_include("link_session_online.h")
#include "link_session_online.h"
#define LINK_SESSION_HAS_ONLINE 1
#endif
#if __has_include("link_session_start.h")
#include "link_session_start.h"
#define LINK_SESSION_HAS_START 1
#endif

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference or pointers to its rows.
const std::vector<TLinkSessionCommandEntry>& LinkSessionCommands()
{
    static const std::vector<TLinkSessionCommandEntry> commands = {
        {"connect", &RunConnectCommand, "connect --out DIR"},
#ifdef LINK_SESSION_HAS_RETRIEVE
        {"retrieve", &RunRetrieveCommand, "retrieve --out DIR"},
#endif
#ifdef LINK_SESSION_HAS_SLEEP
        {"sleep", &RunSleepCommand, "sleep --out DIR [--state 1|2|3] [--clock-test] [--clear-sequence]"},
#endif
#ifdef LINK_SESSION_HAS_ONLINE
        {"online", &RunOnlineCommand, "online --out DIR --readings N [--interval MS]"},
#endif
#ifdef LINK_SESSION_HAS_START
        {"start", &RunStartCommand, "start --out DIR [--start-in MINUTES] [--interval HH:MM:SS] [--no-compare]"},
#endif
    };
    return commands;
}

void PrintSessionLine(FILE* AStream, const QString& AText)
{
    QString text = AText;
    // The pair must go first: replacing single CRs first would turn one CR LF into two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(AStream, "%s\n", text.toLocal8Bit().constData());
    // Output to a pipe or file is buffered, so without the flush a reader would see progress late
    // and out of step with stderr.
    std::fflush(AStream);
}

bool ParseLinkSessionOptions(const QStringList& AArguments, TLinkSessionOptions& AOptions, QString& AError)
{
    for (int i = 0; i < AArguments.size(); ++i) {
        const QString& a = AArguments[i];
        // Moves i past the value, so the loop does not see it again as an argument of its own.
        auto value = [&](QString& target) {
            if (i + 1 >= AArguments.size()) {
                AError = a + QStringLiteral(" needs a value");
                return false;
            }
            target = AArguments[++i];
            return true;
        };
        if (a == QStringLiteral("--port")) {
            if (!value(AOptions.Port))
                return false;
        } else if (a == QStringLiteral("--home")) {
            if (!value(AOptions.Home))
                return false;
        } else if (a == QStringLiteral("--out")) {
            if (!value(AOptions.Out))
                return false;
        } else if (a == QStringLiteral("--type")) {
            QString text;
            if (!value(text))
                return false;
            bool ok = false;
            AOptions.Type = text.toInt(&ok);
            // toInt gives 0 for text that is not a number, so without ok a mistyped type would
            // pass as type 0.
            if (!ok || !IsLoggerTypeOrdinal(AOptions.Type)) {
                AError = QStringLiteral("--type must be a recorder type 0..44");
                return false;
            }
        } else if (AOptions.Command.isEmpty() && !a.startsWith(QStringLiteral("--"))) {
            // The first bare word is the command, and what is not recognised goes to Extra for it.
            // "sleep --state 2" gives command sleep and Extra "--state", "2". A command's own
            // options must follow its name: in "--state 2 sleep" the 2 would become the command.
            AOptions.Command = a;
        } else {
            AOptions.Extra.append(a);
        }
    }
    if (AOptions.Port.isEmpty() || AOptions.Type < 0 || AOptions.Command.isEmpty()) {
        AError = QStringLiteral("--port, --type and a command are needed");
        return false;
    }
    return true;
}

// Opens no port. It returns false with AError set if the folder cannot be created or this
// application does not support the type.
bool SetUpLinkSession(const TLinkSessionOptions& AOptions, QString& AError)
{
    if (!AOptions.Home.isEmpty() && !QDir().mkpath(AOptions.Home)) {
        AError = QStringLiteral("cannot create the program folder ") + AOptions.Home;
        return false;
    }
    // Made absolute so that a later change of the working directory does not move the program
    // folder.
    if (!AOptions.Home.isEmpty())
        SetProgramFolder(QDir(AOptions.Home).absolutePath());
    SetApplicationType(atOrbanel);
    CreateCurrentLogger(SupportedRecorderTypes());
    const auto type = static_cast<TLoggerType>(AOptions.Type);
    if (!CurrentLogger().IsValidType(type)) {
        AError = QStringLiteral("recorder type ") + QString::number(AOptions.Type) +
                 QStringLiteral(" is not supported by ") + ApplicationName(ApplicationType());
        return false;
    }
    CurrentLogger().SetTypeNr(type);
    ComPortNumber() = AOptions.Port;
    BaudRate() = LoggerTypeTable[type].Baud;
    return true;
}

// Holds back the newest line because LastLine may still replace it. AddLine A, LastLine B, AddLine
// C prints B and keeps C until the next AddLine or Flush. The callbacks capture this object, so it
// must outlive the sink.
TConnectProgressSink TConsoleProgress::Sink()
{
    TConnectProgressSink sink;
    sink.AddLine = [this](const QString& line) {
        Flush();
        pending_ = line;
        hasPending_ = true;
    };
    sink.LastLine = [this](const QString& line) {
        pending_ = line;
        hasPending_ = true;
    };
    return sink;
}

void TConsoleProgress::Flush()
{
    if (hasPending_)
        PrintSessionLine(stdout, pending_);
    hasPending_ = false;
}

// The old presenter is saved before this one replaces it, and the destructor puts it back. Nested
// objects must therefore end in reverse order of creation.
TConsoleSessionBoxes::TConsoleSessionBoxes() : previous_(MessageBoxPresenter())
{
    SetMessageBoxPresenter(this);
}

TConsoleSessionBoxes::~TConsoleSessionBoxes()
{
    SetMessageBoxPresenter(previous_);
}

// Answers OK at once without waiting for a user, whatever buttons were asked for. The held
// progress line goes out first, to stay ahead of the box text.
int TConsoleSessionBoxes::ShowMessageBox(const QString& caption, const QString& text, int)
{
    progress_.Flush();
    PrintSessionLine(stdout, caption + QStringLiteral(": ") + text);
    return IDOK;
}

void TConsoleSessionBoxes::ShowTimedNotice(const QString& text, int)
{
    progress_.Flush();
    PrintSessionLine(stdout, text);
}

// Does not close the link, whatever the outcome; that is left to the caller.
TConnectResult ConnectSession(const TLinkSessionOptions& AOptions)
{
    // The port first, as the program's Connect does: a port that cannot be
    // opened is named with the system's reason, not taken for a silent recorder.
    if (!Form2().UsbActive() && !ConnectRecorder(CurrentLogger().TypeNr())) {
        TConnectResult failed;
        failed.Outcome = TConnectOutcome::Failed;
        failed.FailedStep = QStringLiteral("Opening the serial port");
        failed.ErrorText = StoredPortOpenFailureText();
        return failed;
    }
    TConnectRequest request;
    request.DataRoot = AOptions.Out;
    request.RecorderSubfolder = false;
    TConnectResult result;
    {
        TConsoleProgress progress;
        result = ConnectAndIdentify(request, progress.Sink());
    }
    for (const TConnectNotice& notice : result.Notices)
        PrintSessionLine(stdout, notice.Caption + QStringLiteral(": ") + notice.Text);
    return result;
}

// A missing --out counts as bad arguments, a folder that cannot be created as a failure. An
// existing folder is fine.
int MakeCommandOut(const char* ACommand, const TLinkSessionOptions& AOptions)
{
    if (AOptions.Out.isEmpty()) {
        PrintSessionLine(stderr, QStringLiteral("link_session: %1 needs --out DIR").arg(QLatin1String(ACommand)));
        return LinkSessionBadArguments;
    }
    if (!QDir().mkpath(AOptions.Out)) {
        PrintSessionLine(stderr, QStringLiteral("link_session: cannot create ") + AOptions.Out);
        return LinkSessionFailed;
    }
    return LinkSessionOK;
}

// On success the link stays open and the caller must end it; after a failed connect it is closed
// here. If the output folder fails, AConnected is left untouched.
int ConnectCommandSession(const char* ACommand, const TLinkSessionOptions& AOptions, TConnectResult& AConnected)
{
    if (const int code = MakeCommandOut(ACommand, AOptions); code != LinkSessionOK)
        return code;
    AConnected = ConnectSession(AOptions);
    if (AConnected.Success())
        return LinkSessionOK;
    EndConnection(CurrentLogger().TypeNr());
    DisconnectRecorder();
    PrintSessionLine(stderr, QStringLiteral("link_session: ") + (AConnected.ErrorText.isEmpty()
                                                                     ? QStringLiteral("connect failed")
                                                                     : AConnected.ErrorText));
    return LinkSessionFailed;
}

int RunConnectCommand(const TLinkSessionOptions& AOptions)
{
    if (const int code = MakeCommandOut("connect", AOptions); code != LinkSessionOK)
        return code;
    // Declared before the connect so that it is released on return, after the link has been
    // closed.
    const TLinkHold hold(TLinkJob::Connect);
    const TConnectResult result = ConnectSession(AOptions);
    // Runs for success and failure alike; result is a local copy, so it can still be reported
    // afterwards.
    EndConnection(CurrentLogger().TypeNr());
    DisconnectRecorder();
    if (result.Outcome == TConnectOutcome::Connected) {
        PrintSessionLine(stdout, QStringLiteral("Connected: ") + result.LastRecorderName);
        return LinkSessionOK;
    }
    PrintSessionLine(stderr, QStringLiteral("link_session: ") +
                                 (result.ErrorText.isEmpty() ? QStringLiteral("connect failed") : result.ErrorText));
    return LinkSessionFailed;
}
