/*
 * Retrieves a recorder's data from the command line and turns the outcome into an exit code. The
 * overload with a connect step does the work: it connects, runs RetrieveData with a console status
 * and a box presenter, logs the result and then looks for errors in the result and among the
 * boxes. It leaves the link open, so its caller has to close it. The link_session overload does
 * that, after handing in the standard streams and ConnectForRetrieve as the step.
 */
#include "link_session_retrieve.h"

#include <QDir>
#include <QElapsedTimer>
#include <mutex>

#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "link/connection.h"
#include "link/data_retrieval.h"
#include "link/identity_flags.h"
#include "link/link_owner.h"
#include "link/wake_up.h"
#include "memory_reports/clock_record.h"
#include "memory_reports/retrieval_services.h"

namespace {

// Step lines as they are made, and the download's progress with its rate,
// one line per change of the byte count.
class TConsoleRetrieveStatus : public TIgnoreDataStatsOf<IRetrieveStatus> {
public:
    explicit TConsoleRetrieveStatus(QTextStream& AOut) : out_(AOut) {}
    void SetTByte(const QString& v) override { total_ = v; }
    // A count of 0, or text that is no number, marks the start of a download and restarts the
    // clock. Later counts give the average rate since then: 512 bytes after 1600 ms print 320
    // bytes/s. The rate is left out while no time has passed, which also avoids a division by
    // zero.
    void SetRByte(const QString& v) override
    {
        const qint64 bytes = v.toLongLong();
        if (bytes <= 0) {
            clock_.start();
            return;
        }
        const qint64 ms = clock_.isValid() ? clock_.elapsed() : 0;
        out_ << "  " << bytes << " of " << total_ << " bytes";
        if (ms > 0)
            out_ << ", " << bytes * 1000 / ms << " bytes/s";
        out_ << Qt::endl;
    }
    void SetResent(const QString& v) override
    {
        if (v.toInt() > resent_) {
            resent_ = v.toInt();
            out_ << "  resent packets: " << v << Qt::endl;
        }
    }
    // A printed line cannot be taken back, so AddLine and LastLine both print, and a step line
    // that is replaced shows up in both forms.
    void AddLine(const QString& l) override { out_ << Printable(l) << Qt::endl; }
    void LastLine(const QString& l) override { out_ << Printable(l) << Qt::endl; }
    void EnablePacketTexts(bool) override {}

private:
    static QString Printable(QString l) { return l.replace(QLatin1Char('\t'), QLatin1Char(' ')); }
    QTextStream& out_;
    QString total_;
    QElapsedTimer clock_;
    int resent_ = 0;
};

// The boxes of the retrieval, on the error stream as "caption: text" and
// answered with their default; the errors among them are counted, since a
// retrieval whose conversion reported one is no success.
class TRetrieveBoxes : public IMessageBoxPresenter {
public:
    // The presenter in use is read before this one takes its place, so the destructor can set it
    // again.
    explicit TRetrieveBoxes(QTextStream& AErr) : err_(AErr), previous_(MessageBoxPresenter())
    {
        SetMessageBoxPresenter(this);
    }
    ~TRetrieveBoxes() override { SetMessageBoxPresenter(previous_); }
    TRetrieveBoxes(const TRetrieveBoxes&) = delete;
    TRetrieveBoxes& operator=(const TRetrieveBoxes&) = delete;

    // The lock keeps the count, the first error and the printed line of a box together when boxes
    // come from several threads. type carries the buttons as well as the icon, so the icon bits
    // are masked out before the comparison.
    int ShowMessageBox(const QString& caption, const QString& text, int type) override
    {
        std::lock_guard<std::mutex> g(lock_);
        if ((type & MB_ICONMASK) == MB_ICONERROR && first_.isEmpty())
            first_ = caption + QStringLiteral(": ") + text;
        if ((type & MB_ICONMASK) == MB_ICONERROR)
            ++errors_;
        err_ << QString(caption + QStringLiteral(": ") + text).replace(QLatin1Char('\r'), QLatin1Char('\n')) << Qt::endl;
        return DefaultMessageBoxAnswer(type);
    }
    void ShowTimedNotice(const QString& text, int) override
    {
        std::lock_guard<std::mutex> g(lock_);
        err_ << text << Qt::endl;
    }
    int Errors() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return errors_;
    }
    QString First() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return first_;
    }

private:
    QTextStream& err_;
    IMessageBoxPresenter* previous_;
    mutable std::mutex lock_;
    int errors_ = 0;
    QString first_;
};

}  // namespace

int RunRetrieveCommand(const TRetrieveCommandOptions& AOptions, const TRetrieveConnectStep& AConnect,
                       QTextStream& AOut, QTextStream& AErr)
{
    // Prints the error with its CRs as line ends and gives the exit code, so that a check can
    // return it directly.
    auto fail = [&](const QString& AText) {
        AErr << QString(AText).replace(QLatin1Char('\r'), QLatin1Char('\n')) << Qt::endl;
        return 1;
    };
    // The type is checked here because ConnectForRetrieve uses it as an index into
    // LoggerTypeTable.
    if (AOptions.Port.isEmpty() || !IsLoggerTypeOrdinal(AOptions.Type) || AOptions.Out.isEmpty())
        return fail(QStringLiteral("retrieve needs --port, --type 0..44 and --out"));
    if (!QDir().mkpath(AOptions.Out))
        return fail(QStringLiteral("Cannot create the folder %1").arg(AOptions.Out));

    InstallRetrievalServices();
    // The retrieval holds the link from its connect to its close.
    const TLinkHold hold(TLinkJob::Download);
    QString error;
    // An empty step counts as a failed connect; calling it would throw.
    if (!AConnect || !AConnect(AOptions, error))
        return fail(error.isEmpty() ? QStringLiteral("The recorder could not be connected") : error);

    RRetrieveData data;
    data.Recon = true;  // the Retrieve command
    // The file base is read after the connect, which sets it.
    data.DataFileName = MeasurementFileBase() + QStringLiteral(".MID");
    TConsoleRetrieveStatus status(AOut);
    TRetrieveBoxes boxes(AErr);
    ShowComErrors() = true;
    RetrieveData(data, status);
    ShowComErrors() = false;
    GlobalDelay().Reset();
    // Logged and printed before the result is judged, so a failed retrieval leaves its line too.
    EventLog::RegisterEvent(RetrievalLogLine(data));
    AOut << RetrievalLogLine(data) << Qt::endl;
    if (data.Result <= 0)
        return fail(data.ErrorText.isEmpty() ? QStringLiteral("Failed to retrieve recorder data") : data.ErrorText);
    // The dump is kept, but its data files were not made.
    if (!data.ConversionError.isEmpty())
        return fail(QStringLiteral("The data was retrieved, its conversion failed: ") + data.ConversionError);
    // Catches errors that were shown in a box but reached neither Result nor ConversionError.
    if (boxes.Errors() > 0)
        return fail(QStringLiteral("The retrieval reported %1 error(s), the first: %2").arg(boxes.Errors()).arg(boxes.First()));
    return 0;
}

bool ConnectForRetrieve(const TRetrieveCommandOptions& AOptions, QString& AError)
{
    TLinkSessionOptions session;
    session.Port = AOptions.Port;
    session.Type = AOptions.Type;
    session.Home = AOptions.Home;
    session.Out = AOptions.Out;
    // The recorder's type and port, as the session's set-up gives them.
    const auto type = static_cast<TLoggerType>(AOptions.Type);
    CurrentLogger().SetTypeNr(type);
    ComPortNumber() = AOptions.Port;
    BaudRate() = LoggerTypeTable[type].Baud;
    const TConnectResult result = ConnectSession(session);
    // Outcomes other than Connected count as failure, and the caller gets a reason even when the
    // connect gave none.
    if (result.Outcome == TConnectOutcome::Connected)
        return true;
    AError = result.ErrorText.isEmpty() ? QStringLiteral("The recorder could not be connected") : result.ErrorText;
    return false;
}

int RunRetrieveCommand(const TLinkSessionOptions& AOptions)
{
    TRetrieveCommandOptions options;
    options.Port = AOptions.Port;
    options.Type = AOptions.Type;
    options.Home = AOptions.Home;
    options.Out = AOptions.Out;
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The inner call takes its own hold and gives it up on return. This one lasts until the
    // function ends, so the link is still held while the connection is closed below.
    const TLinkHold hold(TLinkJob::Download);
    const int code = RunRetrieveCommand(options, ConnectForRetrieve, out, err);
    // Runs after a failure as well, since the inner call returns without closing the link.
    EndConnection(CurrentLogger().TypeNr());
    DisconnectRecorder();
    return code;
}
