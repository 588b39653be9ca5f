#include "link/link_owner.h"

#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/unheld_link_use.h"
#include "link/connection.h"

#include <QList>
#include <atomic>
#include <mutex>
#include <utility>

namespace {

struct TLinkOwnerState {
    std::atomic<TLinkJob> holder{TLinkJob::None};
    std::function<void(bool)> listener;
    // The jobs running as steps inside the holder's run, innermost last.
    std::mutex stepsLock;
    QList<TLinkJob> steps;
    // The Cancel buttons of the job's windows, outermost first (main thread).
    struct TCancel {
        int Id = 0;
        std::function<void()> Cancel;
        bool Asked = false;
    };
    QList<TCancel> cancels;
    int lastCancelId = 0;
    // What ends the stopped job's winding down (main thread).
    std::function<void()> stoppedEnd;
    int stoppedId = 0;
    int lastStoppedId = 0;
    // The job CancelLinkJob cancelled last.
    TLinkJob cancelledJob = TLinkJob::None;
    // The entries running, outermost first (main thread).
    struct TEntry {
        int Id = 0;
        QString Name;
    };
    QList<TEntry> entries;
    int lastEntryId = 0;
};

thread_local int teardownDepth = 0;

TLinkOwnerState& linkOwnerState()
{
    static TLinkOwnerState s;
    return s;
}

// The listener is the window's binding, not a value to reset.
const GlobalsRegistrar linkOwnerReset("link", [] {
    linkOwnerState().holder = TLinkJob::None;
    linkOwnerState().cancelledJob = TLinkJob::None;
});

struct TOwnStep {
    TLinkJob Outer;
    TLinkJob Inner;
};

// The steps a job runs as its own, under its hold. Any other hold taken
// while a job holds the link is a second job that an entry let start.
constexpr TOwnStep OwnSteps[] = {
    // F9 and F8: their connect and retrieval.
    {TLinkJob::ProductionTest, TLinkJob::Connect},
    {TLinkJob::ProductionTest, TLinkJob::Download},
    // The connection wizard's connect, and the port it opens when it closes.
    {TLinkJob::ConnectionWizard, TLinkJob::Connect},
    {TLinkJob::ConnectionWizard, TLinkJob::PortSetup},
    // A connect that searches for the recorder's port, or switches to the
    // type it found, opens the port again; one that finds data not yet
    // retrieved retrieves it.
    {TLinkJob::Connect, TLinkJob::PortSetup},
    {TLinkJob::Connect, TLinkJob::Download},
    // Convert All Files In Directory reconverts each recorder's measurement.
    {TLinkJob::DirectoryConversion, TLinkJob::Reconversion},
};

// A step of a step is the holder's too: the retrieval a connect runs
// converts what it retrieved.
void NoteNestedLinkHold(TLinkJob AJob)
{
    const TLinkJob holder = LinkHolder();
    if (holder == TLinkJob::None || LinkJobRunsInside(AJob, holder))
        return;
    {
        std::lock_guard<std::mutex> lock(linkOwnerState().stepsLock);
        for (TLinkJob step : linkOwnerState().steps)
            if (LinkJobRunsInside(AJob, step))
                return;
    }
    ReportNestedLinkHold(LinkJobText(AJob) + QStringLiteral(" while ") + LinkJobText(holder)
                         + QStringLiteral(" held the link"));
}

void NotifyLinkHolderListener(bool AHeld)
{
    if (linkOwnerState().listener)
        linkOwnerState().listener(AHeld);
}

}  // namespace

TLinkJob LinkHolder()
{
    return linkOwnerState().holder;
}

bool LinkHeld()
{
    return linkOwnerState().holder != TLinkJob::None;
}

QString LinkJobText(TLinkJob AJob)
{
    switch (AJob) {
    case TLinkJob::None:
        return QString();
    case TLinkJob::OnlineRun:
        return QStringLiteral("an online measurement");
    case TLinkJob::CommandScript:
        return QStringLiteral("a command script");
    case TLinkJob::Download:
        return QStringLiteral("a data retrieval");
    case TLinkJob::NewSequenceRun:
        return QStringLiteral("the start of a new measurement sequence");
    case TLinkJob::Restore:
        return QStringLiteral("the restore of a recorder backup");
    case TLinkJob::Connect:
        return QStringLiteral("a connect");
    case TLinkJob::Sleep:
        return QStringLiteral("the disconnect of the recorder");
    case TLinkJob::ProductionTest:
        return QStringLiteral("a production test");
    case TLinkJob::TestController:
        return QStringLiteral("the test controller");
    case TLinkJob::HeartRateTest:
        return QStringLiteral("the test of the heart-rate calculations");
    case TLinkJob::SectionRetrieval:
        return QStringLiteral("the retrieval of a tag section");
    case TLinkJob::Bootloader:
        return QStringLiteral("the bootloader");
    case TLinkJob::InterfacePower:
        return QStringLiteral("the power cycle of the interface");
    case TLinkJob::ConnectionWizard:
        return QStringLiteral("the connection wizard");
    case TLinkJob::PortSetup:
        return QStringLiteral("the setting up of the serial port");
    case TLinkJob::UserCalibration:
        return QStringLiteral("the user calibration of the compass");
    case TLinkJob::Reconversion:
        return QStringLiteral("a reconversion of the data");
    case TLinkJob::DirectoryConversion:
        return QStringLiteral("the conversion of the files of a folder");
    }
    return QString();
}

QString LinkHeldText()
{
    if (!LinkHeld())
        return QString();
    const TLinkJob holder = linkOwnerState().holder.load();
    // A conversion holds the register without using the link: the user is
    // told what runs, not that the recorder is busy.
    if (holder == TLinkJob::Reconversion || holder == TLinkJob::DirectoryConversion)
        return QStringLiteral("Not possible while ") + LinkJobText(holder)
               + QStringLiteral(" runs.\rTry again when it has ended.");
    return QStringLiteral("The recorder link is in use by ") + LinkJobText(holder)
           + QStringLiteral(".\rTry again when it has ended.");
}

bool HoldLink(TLinkJob AJob)
{
    if (AJob == TLinkJob::None)
        return false;
    TLinkJob expected = TLinkJob::None;
    if (!linkOwnerState().holder.compare_exchange_strong(expected, AJob))
        return expected == AJob;
    NotifyLinkHolderListener(true);
    return true;
}

void ReleaseLink(TLinkJob AJob)
{
    if (AJob == TLinkJob::None || !linkOwnerState().holder.compare_exchange_strong(AJob, TLinkJob::None))
        return;
    linkOwnerState().cancelledJob = TLinkJob::None;
    NotifyLinkHolderListener(false);
}

bool LinkUseUnheld()
{
    return teardownDepth == 0 && !LinkHeld();
}

void NoteLinkUse(const QString& AWhat)
{
    if (LinkUseUnheld())
        ReportUnheldLinkUse(AWhat);
}

TLinkTeardown::TLinkTeardown()
{
    ++teardownDepth;
}

TLinkTeardown::~TLinkTeardown()
{
    --teardownDepth;
}

bool RefuseWhileLinkHeld(const QString& ACaption)
{
    if (!LinkHeld())
        return false;
    QString caption = ACaption;
    caption.remove(QLatin1Char('&'));
    ThreadSafeMessageBox(caption, LinkHeldText(), MB_OK | MB_ICONWARNING);
    return true;
}

std::function<void(bool)>& LinkHolderListener()
{
    return linkOwnerState().listener;
}

bool LinkJobRunsInside(TLinkJob AInner, TLinkJob AOuter)
{
    if (AInner == AOuter)
        return true;
    for (const TOwnStep& step : OwnSteps)
        if (step.Outer == AOuter && step.Inner == AInner)
            return true;
    return false;
}

TLinkHold::TLinkHold(TLinkJob AJob)
{
    if (!LinkHeld() && HoldLink(AJob)) {
        FJob = AJob;
        return;
    }
    NoteNestedLinkHold(AJob);
    FStep = AJob;
    std::lock_guard<std::mutex> lock(linkOwnerState().stepsLock);
    linkOwnerState().steps << AJob;
}

TLinkHold::~TLinkHold()
{
    if (FStep != TLinkJob::None) {
        std::lock_guard<std::mutex> lock(linkOwnerState().stepsLock);
        QList<TLinkJob>& steps = linkOwnerState().steps;
        const qsizetype i = steps.lastIndexOf(FStep);
        if (i >= 0)
            steps.removeAt(i);
    }
    ReleaseLink(FJob);
}

TEntryRun::TEntryRun(const QString& AName)
{
    TLinkOwnerState& s = linkOwnerState();
    FId = ++s.lastEntryId;
    QString name = AName;
    name.remove(QLatin1Char('&'));
    s.entries.append({FId, name});
}

TEntryRun::~TEntryRun()
{
    linkOwnerState().entries.removeIf([this](const TLinkOwnerState::TEntry& e) { return e.Id == FId; });
}

bool EntryRunning()
{
    return !linkOwnerState().entries.isEmpty();
}

QString RunningEntry()
{
    const QList<TLinkOwnerState::TEntry>& entries = linkOwnerState().entries;
    return entries.isEmpty() ? QString() : entries.first().Name;
}

TLinkJobCancel::TLinkJobCancel(std::function<void()> ACancel)
{
    TLinkOwnerState& s = linkOwnerState();
    FId = ++s.lastCancelId;
    s.cancels.append({FId, std::move(ACancel), false});
}

TLinkJobCancel::~TLinkJobCancel()
{
    linkOwnerState().cancels.removeIf([this](const TLinkOwnerState::TCancel& c) { return c.Id == FId; });
}

void CancelLinkJob()
{
    TLinkOwnerState& s = linkOwnerState();
    const TLinkJob holder = s.holder;
    if (holder == TLinkJob::None)
        return;
    // Taken first: a cancel may end its window, and the window its entry.
    QList<std::function<void()>> asked;
    for (qsizetype i = s.cancels.size() - 1; i >= 0; --i)
        if (!std::exchange(s.cancels[i].Asked, true))
            asked << s.cancels[i].Cancel;
    const bool firstForJob = std::exchange(s.cancelledJob, holder) != holder;
    if (s.cancels.isEmpty() && firstForJob)
        GlobalDelay().Cancel();
    for (const std::function<void()>& cancel : asked)
        if (cancel)
            cancel();
}

TStoppedLinkJob::TStoppedLinkJob(std::function<void()> AEnd)
{
    TLinkOwnerState& s = linkOwnerState();
    FId = ++s.lastStoppedId;
    s.stoppedId = FId;
    s.stoppedEnd = std::move(AEnd);
}

TStoppedLinkJob::~TStoppedLinkJob()
{
    TLinkOwnerState& s = linkOwnerState();
    if (s.stoppedId != FId)
        return;
    s.stoppedId = 0;
    s.stoppedEnd = nullptr;
}

bool LinkJobStopped()
{
    const TLinkOwnerState& s = linkOwnerState();
    return s.holder != TLinkJob::None && s.stoppedEnd;
}

void EndStoppedLinkJob()
{
    if (!LinkJobStopped())
        return;
    // A copy: the end takes its registration down.
    const std::function<void()> end = linkOwnerState().stoppedEnd;
    end();
}
