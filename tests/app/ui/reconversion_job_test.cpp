// A reconversion is a job of the program from the moment it is chosen: in
// the first wait of its conversion (before the progress window shows) no
// click or key reaches the main window, and whatever else asks to start is
// refused naming the reconversion or never reached. One run, one numbered
// copy, the menus back once it has ended.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "app/main_form_state.h"
#include "app/recorder_type_switching.h"
#include "app/rf_wizard.h"
#include "app/ui/main_form.h"
#include "conversion/reconversion_thread.h"
#include "conversion/ui/convert_working_form.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_state.h"
#include "foundation/veltara_utils.h"
#include "link/data_retrieval.h"
#include "link/link_owner.h"
#include "program_road_test_support.h"
#include "test_support.h"

namespace {

class ReconversionJobTest : public ProgramRoadTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        s.clear();
        s.setValue(QStringLiteral("Connection Wizard/Startup"), 3);
        s.setValue(QStringLiteral("Recorder/Nr"), int(TavikTarvoNr) + 1);
        s.sync();
    }

    // A temperature tag with 80 measurements, retrieved (and converted) by
    // Recorder > Connect.
    TMainForm* StartRetrieved()
    {
        gendump::TGenDumpSpec spec = TarvoSpec();
        for (int k = 0; k < 40; ++k)
            spec.Records.push_back(gendump::TGenRecord::TempPair(static_cast<uint16_t>(1500 + 3 * k),
                                                                 static_cast<uint16_t>(1501 + 3 * k)));
        ServeOnPty(MeasuringWithDump(spec), 0);
        TMainForm* form = Start();
        if (!form)
            return nullptr;
        RetrievalTiming().AfterConversionMs = 0;
        Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
        return form;
    }

    // Holds the conversion thread at its first progress until Release (or
    // 30 s), so the first wait is really entered.
    void HoldConversion()
    {
        TFormConvertWorking::StartingHook() = [this](TConvertThread& AThread) {
            QObject::connect(
                &AThread, &TConvertThread::Progress, &AThread,
                [this](int) {
                    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                    while (!FRelease.load() && std::chrono::steady_clock::now() < limit)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                },
                Qt::DirectConnection);
        };
    }
    void Release() { FRelease = true; }

    // Chooses File > Reconvert Data > Current with the mouse in the open menu.
    static void ClickCurrent(TMainForm* AForm)
    {
        QMenu* menu = AForm->Menu(QStringLiteral("ExportData1"));
        menu->popup(AForm->mapToGlobal(QPoint(40, 40)));
        const QPoint at = menu->actionGeometry(AForm->Action(QStringLiteral("Current16"))).center();
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        menu->hide();
    }

private:
    std::atomic<bool> FRelease{false};
};

TEST_F(ReconversionJobTest, NothingElseStartsInsideTheFirstWait)
{
    BoxAnswerer boxes;
    TMainForm* form = StartRetrieved();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(RecorderConnected()) << boxes.All().toStdString();
    const QString dataPath = MainFormState().DataPath;
    const QString measurement = QStringLiteral("1") + CurrentLogger().RecorderName;
    ASSERT_TRUE(QFileInfo(dataPath + measurement + QStringLiteral(".DAT")).isFile()) << boxes.All().toStdString();
    form->ApplyMenuOpenRules(QStringLiteral("File1"));
    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    // A shortcut reaches the active window only.
    form->activateWindow();
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form, 5000));

    const qsizetype boxesBefore = boxes.Seen.size();
    QSignalSpy current(form->Action(QStringLiteral("Current16")), &QAction::triggered);
    QSignalSpy wizardKey(form->Action(QStringLiteral("SimpleWizardKey")), &QAction::triggered);
    HoldConversion();

    struct {
        bool Done = false;
        bool ProgressShown = true;
        TLinkJob Holder = TLinkJob::None;
        bool RecorderMenu = true, FileMenuOpened = true;
        int RfAnswer = 0;
        int CurrentClicks = -1, WizardKeys = -1;
        QStringList Reached, Boxes;
    } wait;
    QTimer inWait;
    QObject::connect(&inWait, &QTimer::timeout, [&] {
        TFormConvertWorking* progress = TFormConvertWorking::Current();
        if (wait.Done || !progress)
            return;
        wait.Done = true;
        wait.ProgressShown = progress->isVisible();
        wait.Holder = LinkHolder();
        wait.RecorderMenu = form->Menu(QStringLiteral("Recorder1"))->menuAction()->isEnabled();
        wait.RfAnswer = RfWizardRequestHandler();

        // The user: Reconvert Data > Current again, twice; the File menu's
        // title; the connection wizard's key.
        ClickCurrent(form);
        ClickCurrent(form);
        QMenuBar* bar = form->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(form->Menu(QStringLiteral("File1"))->menuAction()).center());
        wait.FileMenuOpened = form->Menu(QStringLiteral("File1"))->isVisible();
        form->Menu(QStringLiteral("File1"))->hide();
        QTest::keyClick(form->windowHandle(), Qt::Key_F11);
        wait.CurrentClicks = static_cast<int>(current.count());
        wait.WizardKeys = static_cast<int>(wizardKey.count());

        // Whatever reaches the entries otherwise: greyed (an item of a menu
        // opened in the wait), or refused naming the job.
        const qsizetype before = boxes.Seen.size();
        for (const char* item : {"Current16", "RetrieveData1", "OnlineMeasure", "OlderMeasurementMID1"}) {
            QAction* a = form->Action(QString::fromLatin1(item));
            if (a->isEnabled())
                wait.Reached << QString::fromLatin1(item);
            a->trigger();
        }
        for (qsizetype k = before; k < boxes.Seen.size(); ++k)
            wait.Boxes << boxes.Seen[k].Title + QStringLiteral(": ") + boxes.Seen[k].Text;
        Release();
    });
    inWait.start(5);

    ClickCurrent(form);
    inWait.stop();

    ASSERT_TRUE(wait.Done);
    EXPECT_FALSE(wait.ProgressShown);
    EXPECT_EQ(wait.Holder, TLinkJob::Reconversion);
    EXPECT_FALSE(wait.RecorderMenu);
    EXPECT_EQ(wait.RfAnswer, 60);
    // The first choice is counted once its run has returned.
    EXPECT_EQ(wait.CurrentClicks, 0);
    EXPECT_FALSE(wait.FileMenuOpened);
    EXPECT_EQ(wait.WizardKeys, 0);
    // Reconvert Data > Current is grey once its menu has opened in the wait;
    // the others were enabled when the job began.
    EXPECT_EQ(wait.Reached.join(' ').toStdString(), "RetrieveData1 OnlineMeasure OlderMeasurementMID1");
    const QString linkHeld = QStringLiteral(": Not possible while a reconversion of the data runs.\nTry again when it has ended.");
    const QString waits = QStringLiteral(": Not possible while a reconversion of the data runs.\nTry again when it has ended.");
    const QStringList expected = {QStringLiteral("Retrieve Data") + linkHeld, QStringLiteral("Online Measurements") + linkHeld,
                                  QStringLiteral("Select Measurement") + waits};
    EXPECT_EQ(wait.Boxes.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());

    // One run: one numbered copy, its report shown once.
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(ReconversionCounter(), 1) << boxes.All().toStdString();
    EXPECT_TRUE(QFileInfo(dataPath + QStringLiteral("1/1-") + measurement + QStringLiteral(".DAT")).isFile());
    EXPECT_FALSE(QFileInfo::exists(dataPath + QStringLiteral("1/2-") + measurement + QStringLiteral(".DAT")));
    const QStringList shown = ShownFiles(form);
    EXPECT_EQ(shown.count(QStringLiteral("1-") + measurement + QStringLiteral(".CIT")), 1) << shown.join(' ').toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("2-") + measurement + QStringLiteral(".CIT")));
    EXPECT_EQ(boxes.Seen.size() - boxesBefore, wait.Boxes.size()) << boxes.All().toStdString();

    // The job has ended: the register is free, the menus are back.
    EXPECT_EQ(LinkHolder(), TLinkJob::None);
    EXPECT_TRUE(form->Menu(QStringLiteral("Recorder1"))->menuAction()->isEnabled());
    form->ApplyMenuOpenRules(QStringLiteral("File1"));
    EXPECT_TRUE(form->Action(QStringLiteral("ExportData1"))->isEnabled());
    form->ApplyMenuOpenRules(QStringLiteral("ExportData1"));
    EXPECT_TRUE(form->Action(QStringLiteral("Current16"))->isEnabled());
}

}  // namespace
