/*
 * Parses the sleep options, connects, runs the sleep sequence on the open link and turns its
 * result into an exit code. Bad options return before the link is held or the recorder is
 * contacted. While the sequence runs, the shared sleep window hooks lead to a console session, so
 * its lines are printed.
 */
#include "link_session_sleep.h"

#include "foundation/current_logger.h"
#include "recorder_workflows/sleep_mode.h"
#include "link/connection.h"
#include "link/data_retrieval.h"
#include "link/link_owner.h"
#include "link/wake_up.h"

int RunSleepCommand(const TLinkSessionOptions& AOptions)
{
    int state = 2;
    bool clockTest = false;
    bool clearSequence = false;
    for (int i = 0; i < AOptions.Extra.size(); ++i) {
        const QString& a = AOptions.Extra[i];
        if (a == QLatin1String("--clock-test")) {
            clockTest = true;
        } else if (a == QLatin1String("--clear-sequence")) {
            clearSequence = true;
        } else if (a == QLatin1String("--state") && i + 1 < AOptions.Extra.size()) {
            bool ok = false;
            state = AOptions.Extra[++i].toInt(&ok);
            if (!ok || state < 1 || state > 3) {
                PrintSessionLine(stderr, QStringLiteral("link_session: sleep --state takes 1, 2 or 3"));
                return LinkSessionBadArguments;
            }
        } else {
            // A --state given last, with no value after it, also lands here and is reported as
            // unknown.
            PrintSessionLine(stderr, QStringLiteral("link_session: sleep does not know ") + a);
            return LinkSessionBadArguments;
        }
    }
    // The sleep holds the link from its connect to its close.
    const TLinkHold hold(TLinkJob::Sleep);
    TConnectResult connected;
    if (const int code = ConnectCommandSession("sleep", AOptions, connected); code != LinkSessionOK)
        return code;

    bool ok = false;
    {
        TConsoleSessionBoxes console;
        const TConnectProgressSink sink = console.Sink();
        TSleepWindowHooks& hooks = SleepWindowHooks();
        // This is a copy, not a reference: the shared hooks are cleared next and put back from it
        // before console, which the sinks belong to, goes out of scope.
        const TSleepWindowHooks kept = hooks;
        hooks = TSleepWindowHooks();
        hooks.AddLine = sink.AddLine;
        hooks.ReplaceLastLine = sink.LastLine;
        ok = ActivateSleepMode(clockTest, clearSequence, static_cast<uint8_t>(state), 0, false);
        hooks = kept;
    }
    // Read before the disconnect, so the reason printed below is that of the sleep and not of the
    // close.
    const TLinkErrorCode error = LastComError();
    DisconnectRecorder();
    if (ok) {
        PrintSessionLine(stdout, QStringLiteral("Asleep: ") + connected.LastRecorderName);
        return LinkSessionOK;
    }
    // A clock error takes precedence over the link error, and an empty title falls back to a
    // general text.
    QString reason = ClockErrorFlag() ? QString::fromLatin1(ClockErrorCaption) : ComErrorTitle(error);
    if (reason.isEmpty())
        reason = QStringLiteral("sleep failed");
    PrintSessionLine(stderr, QStringLiteral("link_session: ") + reason);
    return LinkSessionFailed;
}
