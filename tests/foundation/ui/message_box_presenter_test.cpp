/*
 * Checks that message box requests are shown as real Qt boxes and that the clicked button comes
 * back as the matching answer code. A request blocks its caller, so each test first starts a timer
 * that finds the box, notes its contents and clicks or closes it from within the modal loop.
 * Requests come from the main thread and from a worker, whose box has to appear on the main thread
 * while the worker waits. A presenter registers itself when constructed and unregisters when
 * destroyed, and the fixture clears the registration after each test.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "foundation/format_helpers.h"
#include "foundation/general_type.h"
#include "foundation/message_box.h"
#include "foundation/out_of_range.h"
#include "foundation/ui/message_box_presenter.h"

namespace {
// Passes every request on to the real presenter and notes the thread.
class ThreadNotingPresenter : public IMessageBoxPresenter {
public:
    // Keeps a reference and owns nothing, so the inner presenter has to outlive this one.
    explicit ThreadNotingPresenter(IMessageBoxPresenter& inner) : FInner(inner) {}
    int ShowMessageBox(const QString& caption, const QString& text, int type) override
    {
        // Noted before the box is shown, on the thread that is about to show it.
        onMainThread = QThread::currentThread() == qApp->thread();
        return FInner.ShowMessageBox(caption, text, type);
    }
    void ShowTimedNotice(const QString& text, int ms) override { FInner.ShowTimedNotice(text, ms); }
    bool onMainThread = false;

private:
    IMessageBoxPresenter& FInner;
};

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
};

// Waits on the main thread for a message box, notes it and clicks one of
// its buttons.
void AnswerNextBox(QMessageBox::StandardButton button, SeenBox* seen)
{
    // Allocated on the heap because it must live on after this function returns and until a box
    // appears, which may be much later when a worker asks for it. seen must stay valid for as
    // long.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No box is up yet; the next tick, 10 ms later, looks again.
        if (!box)
            return;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->buttons = static_cast<int>(box->buttons().size());
        // Stopped before the click, so that this timer can't answer a later box as well.
        // deleteLater keeps the timer, and with it the running lambda, alive until the handler has
        // returned.
        poll->stop();
        poll->deleteLater();
        box->button(button)->click();
    });
    poll->start(10);
}

class PresenterTest : public ::testing::Test {
protected:
    void TearDown() override { SetMessageBoxPresenter(nullptr); }
};
}  // namespace

TEST_F(PresenterTest, WorkerRequestIsShownOnMainThreadAndAnswered)
{
    TMessageBoxPresenter real;
    // The order matters: constructing the real presenter registers it, so the noting one has to be
    // set afterwards to take its place.
    ThreadNotingPresenter noting(real);
    SetMessageBoxPresenter(&noting);

    // Separators and long texts arrive whole; carriage returns become lines.
    const QString caption = QStringLiteral("Retrieve; data");
    const QString text = QStringLiteral("first;second\r") + QString(300, QLatin1Char('y'));
    SeenBox seen;
    AnswerNextBox(QMessageBox::No, &seen);

    int answer = 0;
    QThread* worker = QThread::create([&] { answer = ThreadSafeMessageBox(caption, text, 65572); });
    worker->start();
    // The main thread must keep handling events while it waits, since the box is shown and
    // answered there. Calling worker->wait() straight away would block both threads: the worker on
    // its answer, the main thread on the worker.
    EXPECT_TRUE(QTest::qWaitFor([worker] { return worker->isFinished(); }, 10000));
    worker->wait();
    delete worker;

    EXPECT_EQ(answer, IDNO);
    EXPECT_TRUE(noting.onMainThread);
    EXPECT_EQ(seen.title, caption);
    // The \r has become \n, while the semicolon and the 300 letters after it come through
    // unchanged.
    EXPECT_EQ(seen.text, QStringLiteral("first;second\n") + QString(300, QLatin1Char('y')));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, 2);
}

TEST_F(PresenterTest, MainThreadRequestIsShownDirectly)
{
    TMessageBoxPresenter presenter;
    // No setter was called, so the constructor alone has made this presenter the current one.
    EXPECT_EQ(MessageBoxPresenter(), &presenter);
    SeenBox seen;
    AnswerNextBox(QMessageBox::Cancel, &seen);
    EXPECT_EQ(ThreadSafeMessageBox(QStringLiteral("Connect"), QStringLiteral("Go on?"), 65569), IDCANCEL);
    EXPECT_EQ(seen.text, QStringLiteral("Go on?"));
    EXPECT_EQ(seen.buttons, 2);

    AnswerNextBox(QMessageBox::Ok, &seen);
    EXPECT_EQ(ThreadSafeMessageBox(QStringLiteral("Error"), QStringLiteral("Communication Fault!"), 65552), IDOK);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

TEST_F(PresenterTest, TimedNoticeClosesItselfAndUnregistersOnDestruction)
{
    {
        TMessageBoxPresenter presenter;
        presenter.ShowTimedNotice(QStringLiteral("Update: nothing new"), 50);  // returns once closed
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_EQ(MessageBoxPresenter(), nullptr);
}

// A box asked for without a caption (the out-of-range summary after a
// conversion) is titled with the program's name, never with its message.
TEST_F(PresenterTest, ABoxWithoutACaptionIsTitledWithTheProgramsName)
{
    // The application type and the out-of-range counters are global, so the old type is kept and
    // put back at the end, and the count is set to zero again.
    const TApplicationType before = ApplicationType();
    SetApplicationType(atOrbanel);
    TMessageBoxPresenter presenter;
    OORMessageOn() = true;
    // With 3 calibration values and no unit values the summary has something to report and begins
    // with the count of 3.
    OORCalibrationCount() = 3;
    OORUnitValueCount() = 0;
    SeenBox seen;
    AnswerNextBox(QMessageBox::Ok, &seen);
    ShowOORSummary();
    EXPECT_EQ(seen.title, QStringLiteral("Orbanel"));
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("There are 3 measurements outside calibration range")))
        << seen.text.toStdString();
    EXPECT_EQ(seen.icon, QMessageBox::Information);

    // A caption stays the title.
    AnswerNextBox(QMessageBox::Ok, &seen);
    ThreadSafeMessageBox(QStringLiteral("Retrieve Data"), QStringLiteral("Done"), MB_OK);
    EXPECT_EQ(seen.title, QStringLiteral("Retrieve Data"));
    OORCalibrationCount() = 0;
    SetApplicationType(before);
}

// A box that is up when the program ends by a signal is closed: every type
// of box then answers what changes nothing, whatever its default button.
TEST_F(PresenterTest, ABoxClosedWhileUpAnswersWhatChangesNothing)
{
    TMessageBoxPresenter presenter;
    // The default button must not decide the answer: the abort, retry and ignore box has its
    // second button as default, yet closing it gives IDABORT. With a single OK button, IDOK is the
    // one answer there is.
    const struct {
        int Type;
        int Answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNO, IDNO},
        {MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON1, IDNO},
        {MB_YESNOCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDABORT},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        QElapsedTimer since;
        // The clock starts anew for each row, so one slow box doesn't use up the time of the next.
        since.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // For the first ten seconds each tick tries to close the box. After that the row is
            // marked as failed and the first button clicked, because the blocking call below would
            // otherwise not return.
            if (since.elapsed() < 10000) {
                box->close();
                return;
            }
            // A close the box ignored: answered here so the test ends.
            ADD_FAILURE() << "the box stayed up";
            box->buttons().first()->click();
        });
        // Started before the request, as the ticks are handled by the box's own event loop. The
        // timer is local to the row and stops when the row ends.
        poll.start(10);
        EXPECT_EQ(ThreadSafeMessageBox(QStringLiteral("End"), QStringLiteral("Go on?"), c.Type), c.Answer);
    }
}
