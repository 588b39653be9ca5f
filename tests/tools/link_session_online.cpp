/*
 * Takes a fixed number of online readings and prints them. Arguments and the online kind of the
 * current recorder type are settled before the link is touched, so a refusal there has nothing to
 * release. The session then runs SetUp, a Tick per reading with its values taken from Bin, and
 * TearDown, and the link is released last.
 */
#include "link_session_online.h"

#include "data/data_set.h"
#include "foundation/current_logger.h"
#include "link/connection.h"
#include "link/delay.h"
#include "online/online_kind.h"
#include "online/online_session.h"
#include "link/link_owner.h"
#include "online/online_state.h"

int RunOnlineCommand(const TLinkSessionOptions& AOptions)
{
    // -1 stands for not given. The loop refuses 0, and the check after it refuses what is still
    // negative, so --readings -3 fails there like a missing option.
    int readings = -1;
    int interval = 200;
    for (int i = 0; i < AOptions.Extra.size(); ++i) {
        const QString& a = AOptions.Extra[i];
        bool ok = false;
        if (a == QLatin1String("--readings") && i + 1 < AOptions.Extra.size())
            readings = AOptions.Extra[++i].toInt(&ok);
        else if (a == QLatin1String("--interval") && i + 1 < AOptions.Extra.size())
            interval = AOptions.Extra[++i].toInt(&ok);
        // ok is still false for an unknown option and for an option without a value, so this check
        // refuses those as well as text that is no number.
        if (!ok || readings == 0 || interval < 0) {
            PrintSessionLine(stderr, QStringLiteral("link_session: online takes --readings N [--interval MS]"));
            return LinkSessionBadArguments;
        }
    }
    if (readings < 0) {
        PrintSessionLine(stderr, QStringLiteral("link_session: online needs --readings N"));
        return LinkSessionBadArguments;
    }
    std::unique_ptr<TOnlineKind> kind = CreateTagOnlineKind(CurrentLogger().TypeNr());
    if (!kind) {
        PrintSessionLine(stderr, QStringLiteral("link_session: no online measurement for this type"));
        return LinkSessionBadArguments;
    }
    // The run holds the link from its connect to its close.
    const TLinkHold hold(TLinkJob::OnlineRun);
    TConnectResult connected;
    if (const int code = ConnectCommandSession("online", AOptions, connected); code != LinkSessionOK)
        return code;

    int result = LinkSessionOK;
    {
        TConsoleSessionBoxes console;
        TOnlineSession session(std::move(kind), connected.RecorderFileName);
        try {
            session.SetUp();
            // The wait lies between readings: three readings at 200 ms wait twice, 400 ms in all.
            for (int n = 1; n <= readings; ++n) {
                if (n > 1)
                    GlobalDelay().Delay(interval, true);
                if (!session.Tick()) {
                    PrintSessionLine(stderr, QStringLiteral("link_session: ") + OnlineCommunicationErrorText());
                    result = LinkSessionFailed;
                    break;
                }
                const TData& bin = session.Bin();
                QString line = QStringLiteral("Reading %1:").arg(n);
                for (int j = 0; j < bin.SeriesCount() && bin.DataCount2() > 0; ++j)
                    line += QLatin1Char(' ') + QString::number(bin.ReadMeas(j, bin.DataCount2() - 1));
                PrintSessionLine(stdout, line);
            }
        } catch (const std::exception& e) {
            PrintSessionLine(stderr, QStringLiteral("link_session: ") + QString::fromLocal8Bit(e.what()));
            result = LinkSessionFailed;
        }
        // Reached after a failed reading or an exception too, so such a run is still closed and
        // its files are listed.
        session.TearDown();
        for (int k = 0; k < session.Extensions().size(); ++k)
            PrintSessionLine(stdout, QStringLiteral("File: ") + session.FilePath(k));
    }
    DisconnectRecorder();
    return result;
}
