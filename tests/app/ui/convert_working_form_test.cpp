// The reconversion's progress window: shown only when the thread outlasts
// the first wait, closed by the thread's completion signal, and its Cancel
// stops the conversion with the earlier results in place.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

#include "app/reconversion_workflow.h"
#include "conversion/reconversion_thread.h"
#include "conversion/ui/convert_working_form.h"
#include "decoders/record_decoders.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/register_image_ops.h"
#include "foundation/veltara_utils.h"
#include "gen_dump_lib.h"
#include "link/identity_flags.h"
#include "test_support.h"

namespace {

// Runs a real reconversion thread under TFormConvertWorking::Run and checks when its window
// appears and what the user can do meanwhile. The fixture generates a recording and loads it into
// the global images and the current logger, from which each test builds its thread parameters. Run
// blocks the test body, so a polling timer started beforehand looks at the form and acts as the
// user from inside Run. Where a test needs time to act, a handler on the thread's Progress signal
// holds the conversion until an atomic flag releases it.
class ConvertWorkingFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        Dir = MakeTempDir(QStringLiteral("working"));
        gendump::TGenDumpSpec spec;
        spec.Type = TavikQuelpRFNr;
        spec.Version = 5;
        spec.Serial = 1;
        spec.SequenceNumber = 7;
        spec.Start = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
        // Each record is a pair of values, so 10819 records give 2 * 10819 = 21638, the count the
        // tests pass to Run.
        for (int k = 0; k < 10819; ++k)
            spec.Records.push_back(gendump::TGenRecord::TempPair(1000, 2000));
        gendump::GenerateDump(spec, Dir, QStringLiteral("7R0001"));
        CurrentLogger().SetTypeNr(spec.Type);
        int count = 0;
        // The identity calls below take no file argument and work on the global images, so both
        // images must be loaded before them.
        ASSERT_TRUE(TVLFile::ReadBinaryFileToBufferStartingFromIndex1(Dir + QStringLiteral("/7R0001.MID"), MIDImage(), count));
        ASSERT_TRUE(TVLFile::ReadBinaryFileToBufferStartingFromIndex1(Dir + QStringLiteral("/7R0001.RID"), RIDImage(), count));
        ApplyRidIdentity();
        CurrentLogger().SetRecorderName();
        ApplyMidIdentity();
        CurrentLogger().SetSequenceNumber(ImageSequenceNumber());
        StoreReconversionStartFromMid();
        InstallRecordDecoders();
    }
    void TearDown() override { ResetGlobals(); }
    QString Dir;
};

// The window is forced up by a first wait of 0, and Cancel is clicked while the conversion is
// still held, so the outcome does not depend on the machine's speed.
TEST_F(ConvertWorkingFormTest, CancelInTheWindowStopsTheConversion)
{
    QFile earlier(Dir + QStringLiteral("/7R0001.DAT"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();

    TReconversionOOR o;
    TConvertThread thread(ReconversionParameters(Dir + QStringLiteral("/7R0001.MID"), QString()), o.Temp, o.Press,
                          o.Ti, o.Cond, o.Light, o.Angle);
    // Hold the conversion at its first progress until the window is up.
    std::atomic<bool> release{false};
    // Written in the converting thread and read in the test's, hence atomic.
    std::atomic<int> lastCount{0};
    // The direct connection runs the handler in the emitting thread. Queued to the test's thread,
    // the loop would block the very event loop whose timer sets the flag.
    QObject::connect(&thread, &TConvertThread::Progress, &thread, [&](int ACount) {
        lastCount = ACount;
        while (!release.load())
            QThread::msleep(1);
    }, Qt::DirectConnection);
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TFormConvertWorking* form = TFormConvertWorking::Current();
        if (!form || !form->isVisible() || shown)
            return;
        // Set first, so that later ticks do not click again.
        shown = true;
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Please Wait!"));
        EXPECT_EQ(form->LabelHeader->text(), QStringLiteral("Converting data (DAD->DAT)"));
        form->CancelButton->click();
        // Released only after the click: the conversion finds the cancel already requested when it
        // goes on. The other way round it could run to its end first.
        release = true;
    });
    poll.start(10);
    TFormConvertWorking::Run(thread, 21638, nullptr, 0);
    poll.stop();
    ASSERT_TRUE(shown);
    // Stopped on the way: a conversion run to its end reports its last count.
    EXPECT_LT(lastCount.load(), 21638);
    // Finished only says that the thread is through; a cancelled run is finished but not OK.
    EXPECT_TRUE(thread.ConvertFinished());
    EXPECT_FALSE(thread.ConvertOK());
    EXPECT_EQ(ReadAll(Dir + QStringLiteral("/7R0001.DAT")), QByteArray("earlier"));
    EXPECT_EQ(TFormConvertWorking::Current(), nullptr);
}

TEST_F(ConvertWorkingFormTest, AFastConversionNeverShowsTheWindow)
{
    TReconversionOOR o;
    TConvertThread thread(ReconversionParameters(Dir + QStringLiteral("/7R0001.MID"), QString()), o.Temp, o.Press,
                          o.Ti, o.Cond, o.Light, o.Angle);
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (TFormConvertWorking::Current() && TFormConvertWorking::Current()->isVisible())
            shown = true;
    });
    poll.start(5);
    // Nothing holds the thread here, so it has the whole 60 s first wait to end in before the
    // window would be due.
    TFormConvertWorking::Run(thread, 21638, nullptr, 60000);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(thread.ConvertOK());
}

// The first wait takes no user input, as the progress window would not:
// a click or a key meant for the program is dropped, not kept for later. A
// box shown meanwhile (the conversion asks and waits) still takes its
// answer. The same clicks and keys work once the run has ended.
TEST_F(ConvertWorkingFormTest, TheFirstWaitDropsUserInputButABoxTakesItsAnswer)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Go"), &window);
    auto* edit = new QLineEdit(&window);
    layout->addWidget(button);
    layout->addWidget(edit);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Counts the clicks that really reach the button, during the run and after it.
    QSignalSpy clicked(button, &QPushButton::clicked);

    TReconversionOOR o;
    TConvertThread thread(ReconversionParameters(Dir + QStringLiteral("/7R0001.MID"), QString()), o.Temp, o.Press,
                          o.Ti, o.Cond, o.Light, o.Angle);
    std::atomic<bool> release{false};
    QObject::connect(&thread, &TConvertThread::Progress, &thread, [&](int) {
        // The limit keeps a failed test from hanging. The times are nested: the box is forced shut
        // after 10 s, the hold ends after 30 s, and the first wait lasts 60 s, so the progress
        // window stays down throughout.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!release.load() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }, Qt::DirectConnection);

    // progressUp starts true, so the check below passes only if the poll has really seen the form
    // hidden.
    bool acted = false, boxAnswered = false, progressUp = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TFormConvertWorking* form = TFormConvertWorking::Current();
        // The form exists during the first wait though it is not visible; its existence shows that
        // Run has begun.
        if (acted || !form)
            return;
        // Set before exec() starts a nested event loop, so that no later tick sends the input a
        // second time.
        acted = true;
        progressUp = form->isVisible();
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClicks(edit, QStringLiteral("abc"));
        // A question: its OK clicked with the mouse; closed by force after
        // 10 s should the click not reach it.
        QMessageBox box(QMessageBox::Question, QStringLiteral("Question"), QStringLiteral("Go on?"), QMessageBox::Ok);
        // Scheduled before exec(), which does not return until the box closes. With the box as
        // context, a shot still pending is dropped when the box is destroyed.
        QTimer::singleShot(50, &box, [&box] { QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton); });
        QTimer::singleShot(10000, &box, [&box] { box.done(QMessageBox::Cancel); });
        // The forced close returns Cancel, so only a click that got through makes this true.
        boxAnswered = box.exec() == QMessageBox::Ok;
        release = true;
    });
    poll.start(5);
    TFormConvertWorking::Run(thread, 21638, nullptr, 60000);
    poll.stop();

    ASSERT_TRUE(acted);
    EXPECT_FALSE(progressUp);
    EXPECT_TRUE(boxAnswered);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(thread.ConvertOK());

    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClicks(edit, QStringLiteral("abc"));
    // Delivers anything still queued before counting. Input kept from the first wait would show
    // here as 2 clicks and "abcabc" instead of 1 and "abc".
    QCoreApplication::processEvents();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
}

}  // namespace
