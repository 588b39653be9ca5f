/*
 * Checks how message boxes asked for on any thread reach the presenter and how the answer gets
 * back. A box asked for on the main thread is shown at once, one from a worker is shown by the
 * main thread's event loop while the worker waits. The main thread therefore has to keep
 * processing events while a worker runs, or declare that it is waiting on it. The presenter
 * pointer and the application type are global, so the fixture resets both after each test.
 */
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "foundation/general_type.h"
#include "foundation/message_box.h"

namespace {
// Records what would be shown and answers with a fixed button.
class FakePresenter : public IMessageBoxPresenter {
public:
    // Notes the calling thread at the moment of showing, so that a test can prove the box of a
    // worker was moved to the main thread. The lock is released on return, before a derived
    // presenter goes on with its own work.
    int ShowMessageBox(const QString& caption, const QString& text, int type) override
    {
        std::lock_guard<std::mutex> g(lock);
        ++boxes;
        lastCaption = caption;
        lastText = text;
        lastType = type;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        return answer;
    }
    // Shares lastText with the boxes, so the two counters and not the text tell which kind was
    // shown.
    void ShowTimedNotice(const QString& text, int milliseconds) override
    {
        std::lock_guard<std::mutex> g(lock);
        ++notices;
        lastText = text;
        noticeMs = milliseconds;
    }
    std::mutex lock;
    int answer = IDYES;
    int boxes = 0;
    int notices = 0;
    int noticeMs = 0;
    int lastType = -1;
    bool onMainThread = false;
    QString lastCaption;
    QString lastText;
};

class MessageBoxTest : public ::testing::Test {
protected:
    // The presenter is a local of the test and is gone by now, so the pointer to it must not stay.
    // The application type is put back because one test switches to a type that shows no boxes.
    void TearDown() override
    {
        SetMessageBoxPresenter(nullptr);
        SetApplicationType(atOrbanel);
    }
};

// Runs fn on a worker while the main thread keeps its event loop going.
// Serves the main thread's events until ADone, for 20 s at most.
template <class Fn>
bool ServeUntil(Fn ADone)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ADone() && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asks once more after the loop, so a condition that came true just as the time ran out still
    // counts as met.
    return ADone();
}

// Processes events until the worker has ended. A plain wait would block the main thread, and a
// worker asking for a box would wait for an answer that the main thread cannot give. There is no
// time limit, so fn must return.
template <class Fn>
void RunOnWorker(Fn fn)
{
    QThread* worker = QThread::create(fn);
    worker->start();
    while (!worker->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // isFinished can turn true shortly before the thread has fully ended, and a QThread must not
    // be deleted while it runs.
    worker->wait();
    delete worker;
}
}  // namespace

// The answer is Cancel where the box has that button, No for Yes/No, Abort for the set with Abort,
// and OK where it is the one button. A request that does not wait for an answer returns 0 whatever
// its type.
TEST_F(MessageBoxTest, WithoutPresenterGivesTheAnswerThatChangesNothing)
{
    struct Case {
        int type;
        int answer;
    };
    const Case cases[] = {
        {MB_ICONERROR | MB_SETFOREGROUND, IDOK},                   // 65552
        {MB_ICONINFORMATION | MB_SETFOREGROUND, IDOK},             // 65600
        {MB_ICONQUESTION | MB_OKCANCEL | MB_SETFOREGROUND, IDCANCEL},  // 65569
        {MB_ICONQUESTION | MB_YESNO | MB_SETFOREGROUND, IDNO},     // 65572
        {MB_YESNOCANCEL, IDCANCEL},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThreadSafeMessageBox(QStringLiteral("Caption"), QStringLiteral("Text"), c.type), c.answer) << c.type;
        EXPECT_EQ(ThreadSafeMessageBox(QStringLiteral("Caption"), QStringLiteral("Text"), c.type, false), 0);
    }
    int fromWorker = -1;
    RunOnWorker([&] { fromWorker = ThreadSafeMessageBox(QStringLiteral("C"), QStringLiteral("T"), MB_YESNO); });
    EXPECT_EQ(fromWorker, IDNO);
}

// A type is a sum of flags: 65572 is 65536 for the foreground, 32 for the question icon and 4 for
// Yes/No. The default button is picked by its position in the button list.
TEST_F(MessageBoxTest, ButtonsIconAndDefaultOfAType)
{
    EXPECT_EQ(MessageBoxButtons(65572), (QList<int>{IDYES, IDNO}));
    EXPECT_EQ(MessageBoxIconOf(65572), TMessageBoxIcon::Question);
    EXPECT_EQ(MessageBoxIconOf(65584), TMessageBoxIcon::Warning);
    EXPECT_EQ(MessageBoxDefaultButton(MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxDefaultButton(MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxDefaultButton(MB_YESNO | MB_DEFBUTTON3), IDYES);  // no third button
}

TEST_F(MessageBoxTest, MainThreadShowsAtOnceAndUpdateCaptionClosesItself)
{
    FakePresenter presenter;
    SetMessageBoxPresenter(&presenter);
    // Semicolons and more than 300 characters, to show that caption and text arrive whole, neither
    // split nor cut.
    const QString text = QStringLiteral("a;b;c;") + QString(300, QLatin1Char('z'));
    EXPECT_EQ(ThreadSafeMessageBox(QStringLiteral("Cap;tion"), text, 65572), IDYES);
    EXPECT_EQ(presenter.lastCaption, QStringLiteral("Cap;tion"));
    EXPECT_EQ(presenter.lastText, text);
    EXPECT_EQ(presenter.lastType, 65572);

    // On the main thread the caption "Update" gives a timed notice and no box. The call returns 0,
    // caption and text are joined into one line, and the box count stays at 1 from the call above.
    EXPECT_EQ(ThreadSafeMessageBox(QStringLiteral("Update"), QStringLiteral("Done"), 65600), 0);
    EXPECT_EQ(presenter.notices, 1);
    EXPECT_EQ(presenter.boxes, 1);
    EXPECT_EQ(presenter.lastText, QStringLiteral("Update: Done"));
    EXPECT_EQ(presenter.noticeMs, 2500);
}

TEST_F(MessageBoxTest, WorkerBlocksForAnswerGivenOnMainThread)
{
    FakePresenter presenter;
    // Without a presenter this type would give IDCANCEL, so IDRETRY proves that the answer came
    // from the presenter.
    presenter.answer = IDRETRY;
    SetMessageBoxPresenter(&presenter);
    int fromWorker = 0;
    // From a worker the caption "Update" is an ordinary box.
    RunOnWorker([&] { fromWorker = ThreadSafeMessageBox(QStringLiteral("Update"), QStringLiteral("x"), MB_RETRYCANCEL); });
    EXPECT_EQ(fromWorker, IDRETRY);
    EXPECT_EQ(presenter.boxes, 1);
    EXPECT_EQ(presenter.notices, 0);
    EXPECT_TRUE(presenter.onMainThread);
}

// The main thread waits for a worker that asks for a box: the box cannot be
// shown, and the worker is answered at once as without a presenter, whether
// it asked as the wait began or its box is up below the wait on the main
// thread's stack. The wait ends; no box is shown later for it.
TEST_F(MessageBoxTest, AWorkerTheMainThreadWaitsOnIsNotKeptWaitingForItsBox)
{
    for (const bool boxUp : {false, true}) {
        SCOPED_TRACE(boxUp ? "the box is up below the wait" : "asked as the wait begins");
        // Runs WhileUp while the call that shows the box is still on the main thread's stack, as a
        // real box does with events that arrive while it is open.
        struct TWaitingPresenter : FakePresenter {
            int ShowMessageBox(const QString& caption, const QString& text, int type) override
            {
                FakePresenter::ShowMessageBox(caption, text, type);
                if (WhileUp)
                    WhileUp();
                return answer;
            }
            std::function<void()> WhileUp;
        } presenter;
        presenter.answer = IDOK;
        SetMessageBoxPresenter(&presenter);
        std::atomic<bool> asking{false};
        // The answer comes through a future because its wait can have a time limit, which joining
        // a thread cannot.
        std::promise<int> answered;
        std::future<int> answer = answered.get_future();
        std::thread worker([&] {
            asking = true;
            answered.set_value(ThreadSafeMessageBox(QStringLiteral("C"), QStringLiteral("line error"), MB_OKCANCEL));
        });
        bool ended = false;
        // The guard object marks the main thread as waiting for exactly as long as this lambda
        // runs. It must exist before the wait begins, since it is what lets the worker be answered
        // without its box.
        const auto waitOnWorker = [&] {
            const TMainThreadWaitsOnWorker waiting;
            ended = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        };
        if (boxUp) {
            presenter.WhileUp = waitOnWorker;
            // Serving events shows the box, which runs waitOnWorker inside ShowMessageBox; by the
            // time this returns, the nested wait is over.
            EXPECT_TRUE(ServeUntil([&] { return presenter.boxes > 0; }));
        } else {
            // No events are processed here, so the box cannot come up before the wait. The worker
            // may ask just before or just after the wait begins.
            while (!asking)
                std::this_thread::yield();
            waitOnWorker();
        }
        EXPECT_TRUE(ended);
        if (!ended)  // the worker must not outlive the test
            ServeUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        worker.join();
        // The presenter would answer IDOK, so IDCANCEL shows that the worker did not get its
        // answer from the box.
        EXPECT_EQ(answer.get(), IDCANCEL);
        // Gives a request that is still queued the chance to appear, so the count below would
        // reveal a late box.
        QCoreApplication::processEvents();
        EXPECT_EQ(presenter.boxes, boxUp ? 1 : 0);
        SetMessageBoxPresenter(nullptr);
    }
}

// Without waiting for the answer the box is queued even when the main thread itself asks. It
// appears on the next pass of the event loop, and the 0 returned is not a button.
TEST_F(MessageBoxTest, PostedRequestIsShownLaterByTheEventLoop)
{
    FakePresenter presenter;
    SetMessageBoxPresenter(&presenter);
    EXPECT_EQ(ThreadSafeMessageBox(QStringLiteral("C"), QStringLiteral("posted"), 65600, false), 0);
    EXPECT_EQ(presenter.boxes, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter.boxes, 1);
    EXPECT_EQ(presenter.lastText, QStringLiteral("posted"));
}

TEST_F(MessageBoxTest, KestrovaShowsNothing)
{
    FakePresenter presenter;
    SetMessageBoxPresenter(&presenter);
    SetApplicationType(atKestrova);
    EXPECT_EQ(ThreadSafeMessageBox(QStringLiteral("C"), QStringLiteral("T"), MB_OK), 0);
    // A box might also have been queued, so the events are processed before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter.boxes, 0);
}
