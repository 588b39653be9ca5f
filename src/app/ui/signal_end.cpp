#include "app/ui/signal_end.h"

#include <QApplication>
#include <QWidget>
#include <csignal>
#include <utility>

#include "app/main_form_rules.h"
#include "app/ui/main_form.h"
#include "foundation/event_log.h"
#include "foundation/message_box.h"
#include "foundation/program_end.h"
#include "link/link_owner.h"

namespace {

// How often a job winding down is looked at.
constexpr int StepMs = 50;
// How long a box or dialog that does not close keeps the close's steps
// from being taken.
constexpr int ModalCloseMs = 3000;

}  // namespace

TSignalEnd::TSignalEnd(TMainForm* AForm, QObject* parent) : QObject(parent), FForm(AForm)
{
    FSignals.EndWithin(WindDownMs + StuckMarginMs);
    connect(&FSignals, &TEndSignals::Received, this, &TSignalEnd::Begin);
    connect(&FTick, &QTimer::timeout, this, &TSignalEnd::Step);
}

void TSignalEnd::Begin(int ASignal)
{
    const QString name = TEndSignals::SignalName(ASignal);
    if (FSignal != 0) {
        EventLog::RegisterEvent(QStringLiteral("Signal ") + name + QStringLiteral(" ignored: the program is ending"));
        return;
    }
    FSignal = ASignal;
    FSince.start();
    EventLog::RegisterEvent(QStringLiteral("Signal ") + name + QStringLiteral(": the program ends"));
    // Nobody is there to answer: every box gets the answer that changes
    // nothing, and none keeps a job or the close waiting. A box or dialog
    // closed from now on was not answered: its caller acts on nothing.
    SetProgramEndUnderWay();
    SetMessageBoxPresenter(nullptr);
    FTick.start(StepMs);
    Step();
}

void TSignalEnd::Step()
{
    // The close's steps serve events while they wait for the workers: a
    // step must not begin inside another.
    if (FInStep || !FTick.isActive())
        return;
    const auto inStep = std::exchange(FInStep, true);
    // A box or dialog up waits below this step on the stack: the close's
    // steps taken here would run inside it, and what follows its answer
    // after them. It is closed first (below), and the steps are taken once
    // its loop has returned; one that does not close keeps them only for
    // a while.
    const bool modalUp = QApplication::activeModalWidget() && FSince.elapsed() < ModalCloseMs;
    if (!modalUp && (!FForm || FForm->EndForSignal())) {
        FTick.stop();
        FSignals.Restore();
        FInStep = inStep;
        emit Ended();
        return;
    }
    // A job or an entry keeps the program (or the close's own question is
    // up): the job is cancelled, and a box or dialog it waits on is closed
    // as a user would, which gives a box the answer that changes nothing;
    // the entry then runs to its end before the close's steps are taken.
    const TLinkJob job = LinkHolder();
    if (job != TLinkJob::None && !CloseEndsLinkJob(job))
        CancelLinkJob();
    if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
    FInStep = inStep;
    if (FSince.elapsed() >= WindDownMs)
        EndAtOnce();
}

void TSignalEnd::EndAtOnce()
{
    FTick.stop();
    QString job = LinkJobText(LinkHolder());
    if (job.isEmpty() && EntryRunning())
        job = QStringLiteral("the entry ") + RunningEntry();
    if (job.isEmpty())
        job = QStringLiteral("the close");
    job[0] = job[0].toUpper();
    const QString why =
        job + QStringLiteral(" did not end within %1 s of the signal: the program ends at once").arg(WindDownMs / 1000);
    TEndSignals::TellStandardError(why);
    EventLog::RegisterEvent(why);
    FSignals.Restore();
    ::raise(FSignal);
}
