// Every item of the menus that reach the recorder (Recorder with its online
// measurements, Wizards, Production and its keys, File > Recorder Backup),
// run one after the other on a recorder on the link, against the simulated
// recorder: whatever an item sends, it sends while a job holds the link,
// and no item's job takes the link while another job holds it. The items'
// questions are answered so that they go on; their dialogs are accepted,
// their file choices left empty (the backup's excepted), and what they leave
// running (an online run, a test controller) is ended before the next item.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/main_form_state.h"
#include "app/main_menu.h"
#include "app/type_ini_file.h"
#include "app/ui/main_form.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/unheld_link_use.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "link/link_test_support.h"
#include "link/ui/connection_wizard.h"
#include "link/ui/list_usb_devices.h"
#include "link/ui/remove_logger.h"
#include "recorder_workflows/ui/mag_user_cal_form.h"
#include "programming/ui/nms_form.h"
#include "online/ui/controler_frames.h"
#include "online/ui/online_windows.h"
#include "program_on_sim_fixture.h"
#include "satellite/ui/argos_controller_frame.h"
#include "test_support.h"

namespace {

// Every question answered with its first button (OK, Yes), so that the item
// goes on, except the wizards' offer to run again.
class TGoOnBoxes : public IMessageBoxPresenter {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int type) override
    {
        Shown << caption + QLatin1Char('|') + text;
        if (caption == QLatin1String("Repeat wizard"))
            return IDNO;
        return MessageBoxButtons(type).value(0, IDOK);
    }
    void ShowTimedNotice(const QString&, int) override {}
    QStringList Shown;
};

// The menus whose items reach the recorder.
bool OnTheRoad(const QString& AName)
{
    if (AName == QLatin1String("RecorderBackup1"))
        return true;
    for (const TMenuItemDef* d = FindMenuItem(AName); d; d = FindMenuItem(d->Parent))
        if (d->Parent == QLatin1String("Recorder1") || d->Parent == QLatin1String("Wizards1")
            || d->Parent == QLatin1String("ProductionMenu") || d->Parent == QLatin1String("HiddenActions"))
            return true;
    return false;
}

struct RoadCase {
    const char* label;
    TLoggerType type;
    QStringList mustRun;  // items of this recorder the road must have run
};

class ConnectedMenuRoadTest : public TProgramOnSimTest, public ::testing::WithParamInterface<RoadCase> {
protected:
    recsim::RecorderConfig Recorder() const
    {
        recsim::RecorderConfig c;
        c.type = GetParam().type;
        c.serial = 1234;
        c.initialMode = recsim::RecorderMode::PcMode;
        c.pacing = false;
        c.handshakeTimeoutMs = 2000;
        c.image = recsim::RecorderSim::BuildImage(c);
        c.liveSamples[2] = {{2000}, {2100}, {2200}};
        c.heartRateReply = [](const QByteArray& ARecord) {
            return QByteArray(1, ARecord.size() > 3 ? ARecord[3] : char(0)) + QByteArray(1, char(5 << 2));
        };
        return c;
    }

    // A fresh recorder on the link, as a connect leaves it: connected, the
    // port open, no job holding the link.
    void PutOnTheLink()
    {
        DisconnectLinkForTest();
        if (sim)
            sim->stop();
        const recsim::RecorderConfig c = Recorder();
        sim = std::make_unique<recsim::RecorderSim>(c);
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        ComPortNumber() = sim->slavePath();
        CurrentLogger().SetTypeNr(GetParam().type);
        ASSERT_TRUE(ConnectLinkForTest(GetParam().type));
        RecorderConnected() = true;
        RIDImage() = TRegisterImage::FromByteArray(c.image);
        CurrentLogger().RecorderName = QStringLiteral("T1234");
        MainFormState().RecorderFileName = dir + QStringLiteral("/T1234.RID");
        MainFormState().DataFileName = dir + QStringLiteral("/1T1234.MID");
    }

    // The items on the road that the user sees with the recorder connected.
    QStringList VisibleItems(TMainForm* AForm)
    {
        QStringList items;
        for (const TMenuItemDef& d : MainMenuTree()) {
            if (d.Submenu || d.Separator || !OnTheRoad(d.Name))
                continue;
            // Its menus opened as the user opens them.
            QStringList chain;
            for (const TMenuItemDef* p = FindMenuItem(d.Parent); p; p = FindMenuItem(p->Parent))
                chain.prepend(p->Name);
            bool shown = true;
            for (const QString& menu : chain) {
                AForm->ApplyMenuOpenRules(menu);
                if (QMenu* m = AForm->Menu(menu); m && !m->menuAction()->isVisible() && menu != QLatin1String("HiddenActions")
                    && menu != QLatin1String("ProductionMenu"))
                    shown = false;
            }
            QAction* a = AForm->Action(d.Name);
            if (shown && a && a->isVisible())
                items << d.Name;
        }
        return items;
    }

    // Answers what comes up while an item runs. The job's own windows
    // (progress, a connect's lines) are left to close themselves while the
    // job holds the link; a question or a set-up dialog is answered at once.
    void AnswerModal()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            FModal = nullptr;
            return;
        }
        if (modal != FModal) {
            FModal = modal;
            FModalAge.start();
        }
        // Answered already: its answer is on its way.
        if (modal == FHandled)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            QAbstractButton* b = box->button(QMessageBox::Ok);
            if (!b)
                b = box->button(QMessageBox::Yes);
            if (!b && !box->buttons().isEmpty())
                b = box->buttons().first();
            if (b)
                b->click();
            return;
        }
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            if (FItem == QLatin1String("RecorderBackup1") && !FBackupChosen) {
                FBackupChosen = true;
                if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    edit->setText(FBackup);
                else
                    files->selectFile(FBackup);
                QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
            } else {
                QMetaObject::invokeMethod(files, "reject", Qt::QueuedConnection);
            }
            FHandled = modal;
            return;
        }
        // A sequence run that failed keeps its lines up until they are
        // closed; one that started asks for the recorder to be taken away.
        if (auto* nms = qobject_cast<TNMSForm*>(modal)) {
            if (nms->StopBtn()->isEnabled() && !nms->Lines().isEmpty()
                && !nms->Lines().last().endsWith(QStringLiteral("\tOK"))) {
                FHandled = modal;
                FNotes << FItem + QStringLiteral(": ") + nms->Lines().join(QLatin1Char('|'));
                nms->StopBtn()->click();
            }
            return;
        }
        if (auto* prompt = qobject_cast<TRemoveLogger*>(modal)) {
            if (prompt->CloseBtn && prompt->CloseBtn->isEnabled()) {
                FHandled = modal;
                prompt->CloseBtn->click();
            }
            return;
        }
        // No USB recorder is on this machine: the choice is cancelled.
        if (auto* devices = qobject_cast<TListUsbDevicesForm*>(modal)) {
            FHandled = modal;
            QMetaObject::invokeMethod(devices->CancelBtn, "click", Qt::QueuedConnection);
            return;
        }
        // The compass's calibration waits for the user at each step: started,
        // then finished.
        if (auto* calibration = qobject_cast<TMagUserCalForm*>(modal)) {
            if (FModalAge.elapsed() < 200)
                return;
            FModalAge.start();
            QPushButton* next = calibration->StartBtn->isEnabled() && FCalibrationSteps == 0 ? calibration->StartBtn
                                : calibration->FinishBtn->isEnabled() && FCalibrationSteps < 2 ? calibration->FinishBtn
                                                                                             : calibration->CancelBtn;
            ++FCalibrationSteps;
            QMetaObject::invokeMethod(next, "click", Qt::QueuedConnection);
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(modal);
        // The questions a running job asks in a dialog of their own.
        if (dialog && (dialog->objectName() == QLatin1String("DefSeqNrForm") || qobject_cast<QInputDialog*>(dialog))) {
            if (FModalAge.elapsed() > 100) {
                FHandled = modal;
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }
            return;
        }
        // A window of a running job closes itself; one that stays too long
        // is cancelled.
        if (LinkHeld() && FModalAge.elapsed() < 400)
            return;
        if (FModalAge.elapsed() > 30000) {
            FHandled = modal;
            GlobalDelay().Cancel();
            if (dialog)
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            else
                modal->close();
            ADD_FAILURE() << FItem.toStdString() << ": " << modal->metaObject()->className()
                          << " stayed open; cancelled";
            return;
        }
        if (LinkHeld())
            return;
        FHandled = modal;
        if (dialog && FAccepted.value(dialog->metaObject()->className()) < 3) {
            ++FAccepted[dialog->metaObject()->className()];
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        } else if (dialog) {
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        }
    }

    // What an item left running (an online run, a test controller, a
    // window) ends before the next item.
    void EndWhatRuns(TMainForm* AForm)
    {
        QTest::qWaitFor([] { return !LinkHeld() && !QApplication::activeModalWidget(); }, 3000);
        StopOnlineMeasurements();
        TArgosControllerFrame::Kill();
        TRxControlerFrame::Kill();
        TTxControlerFrame::Kill();
        EXPECT_TRUE(QTest::qWaitFor([] { return !LinkHeld(); }, 20000))
            << FItem.toStdString() << " left the link held by " << LinkJobText(LinkHolder()).toStdString();
        AForm->MdiArea()->closeAllSubWindows();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != AForm && w->isVisible() && !w->inherits("QMenu"))
                w->close();
        GlobalDelay().Reset();
        GlobalDelay().SetCanceled(false);
    }

    QString FItem, FBackup;
    QStringList FNotes;  // what the items' windows said, for a failure's message
    bool FBackupChosen = false;
    QPointer<QWidget> FModal, FHandled;
    QElapsedTimer FModalAge;
    QHash<QString, int> FAccepted;
    int FCalibrationSteps = 0;
};

TEST_P(ConnectedMenuRoadTest, EveryItemSendsOnlyWhileAJobHoldsTheLink)
{
    const TLoggerType type = GetParam().type;
    {
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        s.setValue(QStringLiteral("Recorder/Nr"), int(type) + 1);
        s.sync();
    }
    TMainForm* form = StartTheProgram({QStringLiteral("--production")});
    ASSERT_NE(form, nullptr);
    TGoOnBoxes answers;
    SetMessageBoxPresenter(&answers);
    ResetLinkForTest(type, 1000);
    ConnectionWizardActions().ComPorts = [] { return QStringList(); };
    ConnectionWizardActions().SettleMs = 0;
    dir = MakeTempDir(QStringLiteral("T1234"));
    // The recorder's backup, for File > Recorder Backup.
    FBackup = home + QStringLiteral("/RBD/") + QString::fromLatin1(LoggerTypeTable[type].Letter)
              + QStringLiteral("1234.RBD");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(FBackup).absolutePath()));
    {
        QFile f(FBackup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray image = Recorder().image;
        ASSERT_EQ(f.write(image), image.size());
    }

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [this] { AnswerModal(); });
    poll.start(10);
    ASSERT_NO_FATAL_FAILURE(PutOnTheLink());
    const QStringList items = VisibleItems(form);
    ASSERT_FALSE(items.isEmpty());
    QStringList faults, run;
    for (const QString& item : items) {
        SCOPED_TRACE(item.toStdString());
        FItem = item;
        FBackupChosen = false;
        FAccepted.clear();
        FCalibrationSteps = 0;
        ASSERT_NO_FATAL_FAILURE(PutOnTheLink());
        TakeUnheldLinkUses();
        TakeNestedLinkHolds();
        QStringList chain;
        for (const TMenuItemDef* p = FindMenuItem(FindMenuItem(item)->Parent); p; p = FindMenuItem(p->Parent))
            chain.prepend(p->Name);
        for (const QString& menu : chain)
            form->ApplyMenuOpenRules(menu);
        QAction* action = form->Action(item);
        if (!action->isEnabled())
            continue;  // greyed for this recorder in this state
        run << item;
        action->trigger();
        EndWhatRuns(form);
        for (const QString& use : TakeUnheldLinkUses())
            faults << item + QStringLiteral(": sent with no holder: ") + use;
        for (const QString& hold : TakeNestedLinkHolds())
            faults << item + QStringLiteral(": held for ") + hold;
    }
    poll.stop();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString() << "\n"
                                  << FNotes.join(QLatin1Char('\n')).toStdString();
    // The road went through the items that reach the recorder.
    for (const QString& item : GetParam().mustRun)
        EXPECT_TRUE(run.contains(item)) << item.toStdString() << " not run; run: " << run.join(' ').toStdString();
    DisconnectLinkForTest();
}

INSTANTIATE_TEST_SUITE_P(Recorders, ConnectedMenuRoadTest,
                         ::testing::Values(
                             RoadCase{"Tarvo", TavikTarvoNr,
                                      {"Connect1", "RetrieveData1", "DownloadNewIND1", "Disconnect1", "OnlineMeasure",
                                       "RecorderBackup1", "RecorderF12Test", "RecorderF8", "SimpleWizard1",
                                       "Wizard_StartRecorder", "Wizard_ChangeBatteryLife"}},
                             RoadCase{"QuelpHrt", TavikQuelpHRTNr, {"Wizard_TestHRcalculations"}},
                             RoadCase{"BrakkaTx", BrakkaTxNr,
                                      {"OnlineMeasure", "OnlineMeasurementTransmitandEcho1", "TestControler",
                                       "RetrieveMESData"}},
                             RoadCase{"Compass", PelluneCompassNr, {"Horizontal", "Vertical", "MagUserCal"}}),
                         [](const ::testing::TestParamInfo<RoadCase>& i) { return std::string(i.param.label); });

}  // namespace
