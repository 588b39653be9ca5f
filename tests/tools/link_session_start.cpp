/*
 * Turns the start options into the shared settings of a new measurement sequence and runs the
 * start procedure over a freshly opened link. Options are checked first, so a bad one costs no
 * connection. The start time, interval and compare flag are written after the connect and before
 * the procedure is called. Progress comes back as queued signals, which this thread has to deliver
 * while the console session still exists.
 */
#include "link_session_start.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <optional>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/sequence_settings.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "link/wake_up.h"
#include "programming/nms_progress.h"
#include "programming/sequence_record.h"
#include "recorder_workflows/snms_procedure.h"
#include "programming/snms_report.h"

namespace {

// Accepts exactly three whole numbers, hours 0 to 999, minutes and seconds 0 to 59. "01:30:00"
// gives 1, 30 and 0, while "1:60:0" and "1::0" are refused. AInterval is written after all three
// parts pass, so a refusal leaves it untouched.
bool ParseInterval(const QString& AText, TSingleInterval& AInterval)
{
    const QStringList parts = AText.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return false;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok || v[i] < 0 || v[i] > (i == 0 ? 999 : 59))
            return false;
    }
    AInterval.Hours = static_cast<uint16_t>(v[0]);
    AInterval.Minutes = static_cast<uint16_t>(v[1]);
    AInterval.Seconds = static_cast<uint16_t>(v[2]);
    AInterval.Text = AText;
    return true;
}

// Prints the message and returns the bad-arguments code, so the option loop can report and leave
// in one statement.
int Bad(const QString& AText)
{
    PrintSessionLine(stderr, QStringLiteral("link_session: ") + AText);
    return LinkSessionBadArguments;
}

}  // namespace

int RunStartCommand(const TLinkSessionOptions& AOptions)
{
    double startIn = 5;
    std::optional<TSingleInterval> interval;
    bool compare = true;
    for (int i = 0; i < AOptions.Extra.size(); ++i) {
        const QString& a = AOptions.Extra[i];
        if (a == QLatin1String("--start-in") && i + 1 < AOptions.Extra.size()) {
            bool ok = false;
            startIn = AOptions.Extra[++i].toDouble(&ok);
            // The upper limit is 40 days in minutes, 57600. Fractions are accepted, so 0.5 means
            // half a minute.
            if (!ok || startIn <= 0 || startIn > 60 * 24 * 40)
                return Bad(QStringLiteral("start --start-in takes minutes"));
        } else if (a == QLatin1String("--interval") && i + 1 < AOptions.Extra.size()) {
            TSingleInterval si;
            if (!ParseInterval(AOptions.Extra[++i], si))
                return Bad(QStringLiteral("start --interval takes HH:MM:SS"));
            interval = si;
        } else if (a == QLatin1String("--no-compare")) {
            compare = false;
        } else {
            return Bad(QStringLiteral("start does not know ") + a);
        }
    }
    // The start holds the link from its connect to its close.
    const TLinkHold hold(TLinkJob::NewSequenceRun);
    TConnectResult connected;
    if (const int code = ConnectCommandSession("start", AOptions, connected); code != LinkSessionOK)
        return code;

    // TDateTime counts in days, hence the division by the 1440 minutes of a day. Taking Now()
    // after the connect keeps the connect's duration from eating into the delay. With 10 minutes
    // at 23:55, the date part becomes tomorrow and the time part 00:05.
    const TDateTime start = Now() + startIn / 1440.0;
    NewSequenceRecord().SequenceStartDate = DateOf(start);
    NewSequenceRecord().SequenceStartTime = start - DateOf(start);
    if (interval)
        SingleInterval() = *interval;
    SnmsCompareTest() = compare;

    bool ok = false;
    {
        TConsoleSessionBoxes console;
        const TConnectProgressSink sink = console.Sink();
        // The worker's lines arrive on this thread while it waits for it.
        QObject receiver;
        // Queued delivery runs the sinks on the thread of receiver, which is this one, rather than
        // on the worker. Since receiver is declared after console, it is destroyed first and its
        // connections end before the sinks' owner goes.
        QObject::connect(&NmsProgress(), &TNmsProgress::lineAdded, &receiver, sink.AddLine, Qt::QueuedConnection);
        QObject::connect(&NmsProgress(), &TNmsProgress::lastLineReplaced, &receiver, sink.LastLine,
                         Qt::QueuedConnection);
        TSnmsRequest request;
        request.DataPath = connected.DataPath;
        request.LastUplMeasNr = connected.LastUplMeasNr;
        ok = StartNewMeasurementSequence(request);
        // Delivers the lines still queued when the procedure returns; without it they would be
        // dropped along with receiver.
        QCoreApplication::processEvents();
    }
    DisconnectRecorder();
    if (ok) {
        PrintSessionLine(stdout, QStringLiteral("Measuring: ") + connected.LastRecorderName + QStringLiteral(" sequence ")
                                     + QString::number(SnmsSequenceNumber()));
        return LinkSessionOK;
    }
    PrintSessionLine(stderr, QStringLiteral("link_session: the sequence was not started; see ") + SnmsBaseName()
                                 + QStringLiteral(".MDT"));
    return LinkSessionFailed;
}
