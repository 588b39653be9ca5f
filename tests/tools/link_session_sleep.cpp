#include "link_session_sleep.h"

#include <QDir>

#include "foundation/current_logger.h"
#include "foundation/message_box.h"
#include "link/connect/sleep_mode.h"
#include "link/connection.h"
#include "link/data_retrieval.h"
#include "link/wake_up.h"

namespace {

// The sequence's boxes as lines; every box is answered OK.
// The progress line waiting to be printed goes first, so the output keeps
// the order of the sequence.
class TConsolePresenter : public IMessageBoxPresenter {
public:
    explicit TConsolePresenter(TConsoleProgress& AProgress) : progress_(AProgress) {}
    int ShowMessageBox(const QString& caption, const QString& text, int) override
    {
        progress_.Flush();
        PrintSessionLine(stdout, caption + QStringLiteral(": ") + text);
        return IDOK;
    }
    void ShowTimedNotice(const QString& text, int) override
    {
        progress_.Flush();
        PrintSessionLine(stdout, text);
    }

private:
    TConsoleProgress& progress_;
};

}  // namespace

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
            PrintSessionLine(stderr, QStringLiteral("link_session: sleep does not know ") + a);
            return LinkSessionBadArguments;
        }
    }
    if (AOptions.Out.isEmpty()) {
        PrintSessionLine(stderr, QStringLiteral("link_session: sleep needs --out DIR"));
        return LinkSessionBadArguments;
    }
    if (!QDir().mkpath(AOptions.Out)) {
        PrintSessionLine(stderr, QStringLiteral("link_session: cannot create ") + AOptions.Out);
        return LinkSessionFailed;
    }
    const TConnectResult connected = ConnectSession(AOptions);
    if (!connected.Success()) {
        EndConnection(CurrentLogger().TypeNr());
        DisconnectRecorder();
        PrintSessionLine(stderr, QStringLiteral("link_session: ") + (connected.ErrorText.isEmpty()
                                                                         ? QStringLiteral("connect failed")
                                                                         : connected.ErrorText));
        return LinkSessionFailed;
    }

    IMessageBoxPresenter* previous = MessageBoxPresenter();
    bool ok = false;
    {
        TConsoleProgress progress;
        TConsolePresenter console(progress);
        SetMessageBoxPresenter(&console);
        const TConnectProgressSink sink = progress.Sink();
        TSleepWindowHooks& hooks = SleepWindowHooks();
        const TSleepWindowHooks kept = hooks;
        hooks = TSleepWindowHooks();
        hooks.AddLine = sink.AddLine;
        hooks.ReplaceLastLine = sink.LastLine;
        ok = ActivateSleepMode(clockTest, clearSequence, static_cast<uint8_t>(state), 0, false);
        hooks = kept;
        SetMessageBoxPresenter(previous);
    }
    const TLinkErrorCode error = LastComError();
    DisconnectRecorder();
    if (ok) {
        PrintSessionLine(stdout, QStringLiteral("Asleep: ") + connected.LastRecorderName);
        return LinkSessionOK;
    }
    QString reason = ClockErrorFlag() ? QString::fromLatin1(ClockErrorCaption) : ComErrorTitle(error);
    if (reason.isEmpty())
        reason = QStringLiteral("sleep failed");
    PrintSessionLine(stderr, QStringLiteral("link_session: ") + reason);
    return LinkSessionFailed;
}
