// The Wizards menu as the user meets it, against the simulated recorder on
// a pseudo-terminal: the program started as main() starts it, a wizard
// picked from the menu, its steps run one after the other.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/main_form_messages.h"
#include "app/main_form_state.h"
#include "app/type_ini_file.h"
#include "app/ui/main_form.h"
#include "app/ui/new_rec_form.h"
#include "app/ui/program_startup.h"
#include "app/ui/wizard_convert_directory_form.h"
#include "app/ui/wizard_handler_form.h"
#include "conversion/ui/convert_working_form.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/logger_type.h"
#include "foundation/recorder_state.h"
#include "link/connection.h"
#include "link/data_retrieval.h"
#include "link/link_owner.h"
#include "recorder_workflows/ui/connect_window.h"
#include "link/ui/connection_wizard.h"
#include "link/ui/remove_logger.h"
#include "recorder_workflows/connect_and_identify.h"
#include "recorder_workflows/sleep_mode.h"
#include "data/logger_group.h"
#include "data/ui/new_group_input_form.h"
#include "foundation/unheld_link_use.h"
#include "programming/ui/battery_life_form.h"
#include "sequence_dialogs/ui/nms_base_form.h"
#include "gen_dump_lib.h"
#include "recorder_sim.h"
#include "main_form_test_support.h"
#include "program_road_test_support.h"
#include "test_support.h"

namespace {

// Answers the modal windows as they come: OK in the type dialog, Yes or OK
// in every message box (or the policy's button), and keeps what was asked.
class WizardAnswerer {
public:
    std::function<QMessageBox::StandardButton(const QString& title, const QString& text)> Policy;
    QStringList Seen;  // "title: text"
    QStringList StepsSeen;  // the bold step each time a box came up
    // Any other modal window; true when it was answered.
    std::function<bool(QWidget*)> Other;

    WizardAnswerer()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start(20);
    }
    QString All() const { return Seen.join(QLatin1Char('\n')); }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == FLast)
            return;
        FLast = modal;
        if (WizardHandlerForm() && WizardHandlerForm()->CurrentStep() >= 0)
            StepsSeen << WizardHandlerForm()->StepLabels().value(WizardHandlerForm()->CurrentStep())->text();
        if (auto* type = qobject_cast<TNewRecForm*>(modal)) {
            Seen << QStringLiteral("type dialog");
            type->Button1->click();
            return;
        }
        if (Other && Other(modal))
            return;
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        Seen << box->windowTitle() + QStringLiteral(": ") + box->text();
        QMessageBox::StandardButton button = Policy ? Policy(box->windowTitle(), box->text()) : QMessageBox::NoButton;
        if (button == QMessageBox::NoButton || !box->button(button))
            button = box->button(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes;
        if (QAbstractButton* b = box->button(button))
            b->click();
    }
    QTimer FTimer;
    QPointer<QWidget> FLast;
};

QByteArray ReadDumpValues(const QString& path)
{
    QFile f(path);
    QByteArray values;
    if (!f.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            values.append(static_cast<char>(line.trimmed().toInt()));
    return values;
}

class WizardCommandsRoadTest : public ProgramRoadTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(1);  // the connection wizard never at start
    }

    // A temperature recorder asleep on the cable, measuring since its start
    // and not yet connected, with a few hundred bytes of data; the program's
    // type and port point at it.
    void Serve()
    {
        recsim::RecorderConfig c;
        c.type = TavikTarvoNr;
        c.initialMode = recsim::RecorderMode::Asleep;
        c.pacing = false;
        c.serial = 1234;
        QByteArray image = recsim::RecorderSim::BuildImage(c);
        image[45 - 1] = 0;  // measuring, not yet connected
        image[47 - 1] = 7;  // run status: measuring
        c.image = image;
        c.fixImageCrc = true;
        // Memory pointer past the register area of the first bank, so that
        // a few records follow.
        CurrentLogger().SetTypeNr(TavikTarvoNr);
        const int pointer = CurrentLogger().GetMaxIndSize() + 1 + 63;
        QByteArray ram(LoggerTypeTable[TavikTarvoNr].MaxRam, '\0');
        ram[48 - 1] = static_cast<char>(pointer >> 16);
        ram[49 - 1] = static_cast<char>(pointer >> 8);
        ram[50 - 1] = static_cast<char>(pointer);
        c.ram = ram;
        memory = QByteArray(63, '\0');  // 21 whole frames of three values
        for (int i = 0; i < memory.size(); ++i)
            memory[i] = static_cast<char>(0x10 + i);
        c.memory = memory;
        ServeOnPty(c, 2);
        if (HasFatalFailure())
            return;
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        s.setValue(QStringLiteral("Recorder/Nr"), TavikTarvoNr + 1);
        s.sync();
    }

    QByteArray memory;
};

}  // namespace

TEST_F(WizardCommandsRoadTest, RetrieveAndViewDataRunsItsStepsAndLeavesTheDataOnDisk)
{
    Serve();
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    RetrievalTiming().AfterConversionMs = 0;

    // The wizards of this window are bound; the other subsystems' are not yet.
    form->ApplyMenuOpenRules(QStringLiteral("Wizards1"));
    for (const char* item : {"Wizard_StartRecorder", "Wizard_RetrieveandViewData",
                             "Wizard_QuickRetrieveandRestartRecorder"})
        EXPECT_TRUE(form->Action(QString::fromLatin1(item))->isEnabled()) << item;
    EXPECT_FALSE(form->Action(QStringLiteral("Wizard_BootLoader"))->isEnabled());

    WizardAnswerer answers;
    // A "No" to a retrieval question would not be kept: none may be asked.
    answers.Policy = [](const QString&, const QString& text) {
        return text == QLatin1String("Retrieve recorder data?") ? QMessageBox::No : QMessageBox::NoButton;
    };
    form->Action(QStringLiteral("Wizard_RetrieveandViewData"))->trigger();
    // The wizard itself is the user's wish to retrieve: its connection step
    // leaves the data to its retrieval step and asks nothing about it.
    EXPECT_FALSE(answers.All().contains(QStringLiteral("Retrieve recorder data?"))) << answers.All().toStdString();

    // Type dialog, the insert question, then the connect's and the
    // retrieval's own windows; the wizard ends after the sleep.
    ASSERT_FALSE(answers.Seen.isEmpty());
    EXPECT_EQ(answers.Seen.first(), QStringLiteral("type dialog")) << answers.All().toStdString();
    EXPECT_TRUE(answers.Seen.contains(QStringLiteral("Wizard: Insert recorder: Please put the recorder in the box\n"
                                                     "And make sure the Tavik com light is green")))
        << answers.All().toStdString();
    EXPECT_EQ(answers.StepsSeen.value(0), QStringLiteral("Recorder Type"));
    EXPECT_EQ(answers.StepsSeen.value(1), QStringLiteral("Insert Recorder"));
    EXPECT_FALSE(answers.All().contains(QStringLiteral("Repeat wizard")));  // single mode

    const QString name = CurrentLogger().RecorderName;
    EXPECT_EQ(name, QString::fromLatin1(LoggerTypeTable[TavikTarvoNr].Letter) + QStringLiteral("1234"));
    const QString dataPath = MainFormState().DataPath;
    EXPECT_EQ(ReadDumpValues(dataPath + QStringLiteral("1") + name + QStringLiteral(".DAD")), memory)
        << answers.All().toStdString();
    // The recorder counts the download once it has taken the closing 0xCC.
    EXPECT_TRUE(sim->waitForCommandCount(7, 1, 30000));
    EXPECT_EQ(sim->commandCount(7), 1) << answers.All().toStdString();  // downloaded once
    EXPECT_FALSE(answers.All().contains(QStringLiteral("Data is already retrieved"))) << answers.All().toStdString();
    EXPECT_FALSE(answers.All().contains(QStringLiteral("ends inside a frame"))) << answers.All().toStdString();
    // The last step put the recorder to sleep: off-line, to sleep when taken
    // out of the box.
    EXPECT_FALSE(RecorderConnected());
    EXPECT_TRUE(answers.All().contains(QStringLiteral("Sleep Mode Activation: The recorder is now off-line!")))
        << answers.All().toStdString();
    EXPECT_EQ(answers.StepsSeen.last(), QStringLiteral("Disconnect"));

    // The panel listed the six steps and is hidden again.
    QStringList steps;
    for (QLabel* l : WizardHandlerForm()->StepLabels())
        steps << l->text();
    EXPECT_EQ(steps, (QStringList{"Recorder Type", "Insert Recorder", "Connection", "Retrieve Data", "Disconnect",
                                  "Repeat Wizard"}));
    EXPECT_EQ(WizardHandlerForm()->TitleLbl->text(), QStringLiteral("Retrieve and View Data"));
    EXPECT_TRUE(WizardHandlerForm()->WizardPnl->isHidden() || !WizardHandlerForm()->WizardPnl->isVisible());
    EXPECT_TRUE(form->isEnabled());
}

// Wizards > Change Battery Life on a connected recorder: the new life the
// user enters goes into the recorder with the sleep sequence, every byte
// of it sent while a job holds the link.
TEST_F(WizardCommandsRoadTest, ChangeBatteryLifeWritesTheNewLifeIntoTheRecorder)
{
    Serve();
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    RetrievalTiming().AfterConversionMs = 0;
    // The Tarvo's battery is the factory's to change: production mode.
    ProductionMode() = true;
    TakeUnheldLinkUses();
    TakeNestedLinkHolds();

    WizardAnswerer answers;
    answers.Policy = [](const QString& title, const QString& text) {
        if (title == QLatin1String("Repeat wizard") || text == QLatin1String("Retrieve recorder data?"))
            return QMessageBox::No;
        return QMessageBox::NoButton;
    };
    bool entered = false;
    answers.Other = [&](QWidget* w) {
        auto* battery = qobject_cast<TBatteryLifeForm*>(w);
        if (!battery)
            return false;
        entered = true;
        battery->UserDefRb->click();
        battery->UserTotBattLeft->setValue(30);
        QMetaObject::invokeMethod(battery->OkBtn, "click", Qt::QueuedConnection);
        return true;
    };
    form->ApplyMenuOpenRules(QStringLiteral("Wizards1"));
    QAction* item = form->Action(QStringLiteral("Wizard_ChangeBatteryLife"));
    ASSERT_TRUE(item->isVisible() && item->isEnabled());
    item->trigger();

    EXPECT_TRUE(entered) << answers.All().toStdString();
    EXPECT_TRUE(answers.All().contains(QStringLiteral("Repeat wizard"))) << answers.All().toStdString();
    // 30 % of the battery: 30 * 655.35 = 19660.5, to the even 19660 =
    // 0x4CCC, low byte first at register 16.
    const QByteArray image = sim->image();
    EXPECT_EQ(static_cast<uint8_t>(image[16 - 1]), 0xCC) << answers.All().toStdString();
    EXPECT_EQ(static_cast<uint8_t>(image[17 - 1]), 0x4C);
    EXPECT_EQ(TakeUnheldLinkUses().join('\n').toStdString(), "");
    EXPECT_EQ(TakeNestedLinkHolds().join('\n').toStdString(), "");
    EXPECT_FALSE(LinkHeld());
}

// The RF-Wizard for a radio tag: the type, a new group, the sequence, then
// one start per recorder; after a start the same step asks for the next
// recorder, and Cancel there ends the wizard with the started one in the group.
TEST_F(WizardCommandsRoadTest, RfWizardCreatesAGroupAndStartsEachRecorderInIt)
{
    const TLoggerType type = TavikZibboRFnr;
    recsim::RecorderConfig c;
    c.type = type;
    c.initialMode = recsim::RecorderMode::Asleep;
    c.pacing = false;
    c.serial = 1234;  // a tag asleep with an empty memory, ready to be deployed
    ASSERT_NO_FATAL_FAILURE(ServeOnPty(c, 0));
    {
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        s.setValue(QStringLiteral("Recorder/Nr"), int(type) + 1);
        s.sync();
    }
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    UseAllRecorderTypes();
    if (CurrentLogger().TypeNr() != type)
        ASSERT_TRUE(form->SwitchRecorderType(type, true));
    RetrievalTiming().AfterConversionMs = 0;
    ConnectTiming().RamReadWait = 5;
    ConnectTiming().ClockCommandGap = 5;
    ConnectTiming().SettingsWriteWait = 5;
    SleepTiming().ClockCommandWait = 5;
    // The firmware's waits, short: the sequence goes in byte by byte.
    LinkTiming().CommandDelay = 5;
    LinkTiming().EchoDelay = 2;
    LinkTiming().ByteDelay = 1;

    WizardAnswerer answers;
    int inserts = 0;
    answers.Policy = [&](const QString& title, const QString&) {
        // The second recorder is not there: Cancel.
        if (title == QLatin1String("Wizard: Insert recorder") && ++inserts == 2)
            return QMessageBox::Cancel;
        return QMessageBox::NoButton;
    };
    QStringList forms;
    answers.Other = [&](QWidget* AModal) {
        if (auto* group = qobject_cast<TNewGroupInputForm*>(AModal)) {
            forms << QStringLiteral("group");
            group->GroupNameTxt->setText(QStringLiteral("Fjord"));
            group->GroupDescriptionTxt->setPlainText(QStringLiteral("Two tags"));
            QMetaObject::invokeMethod(group->OkBtn, "click", Qt::QueuedConnection);
            return true;
        }
        if (auto* interval = qobject_cast<TSingleOrMultipleInterval*>(AModal)) {
            forms << QStringLiteral("interval");
            interval->SingleBtn->setChecked(true);
            QMetaObject::invokeMethod(interval, "accept", Qt::QueuedConnection);
            return true;
        }
        // OK in the sequence form (again after a correction it shows), and
        // Close in the remove-recorder prompt once it can be closed.
        auto keepClicking = [](QWidget* AWindow, QPushButton* AButton) {
            auto* timer = new QTimer(AWindow);
            QObject::connect(timer, &QTimer::timeout, AWindow, [AWindow, AButton] {
                if (QApplication::activeModalWidget() == AWindow && AButton->isEnabled())
                    AButton->click();
            });
            timer->start(50);
        };
        if (AModal->objectName().startsWith(QLatin1String("DefNMS"))) {
            forms << AModal->objectName();
            // A start a quarter of an hour on.
            if (auto* at = AModal->findChild<TDateTimeConfigFrame*>())
                at->SetDateTime(Now() + 15.0 / 1440);
            if (auto* ok = AModal->findChild<QPushButton*>(QStringLiteral("OKBtn2")))
                keepClicking(AModal, ok);
            return true;
        }
        if (auto* prompt = qobject_cast<TRemoveLogger*>(AModal)) {
            forms << QStringLiteral("remove");
            if (prompt->CloseBtn)
                keepClicking(prompt, prompt->CloseBtn);
            return true;
        }
        return false;
    };
    form->ApplyMenuOpenRules(QStringLiteral("Wizards1"));
    QAction* item = form->Action(QStringLiteral("WizardTelemetry"));
    ASSERT_TRUE(item->isEnabled());
    item->trigger();

    EXPECT_EQ(answers.Seen.value(0), QStringLiteral("type dialog")) << answers.All().toStdString();
    EXPECT_TRUE(forms.contains(QStringLiteral("group"))) << forms.join(' ').toStdString();
    EXPECT_EQ(inserts, 2) << answers.All().toStdString();
    EXPECT_EQ(sim->state().sequencesStarted, 1) << answers.All().toStdString() << forms.join(' ').toStdString();
    // The started recorder is a member of the new group.
    TLoggerGroup* group = ActiveGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetName(), QStringLiteral("Fjord"));
    ASSERT_EQ(group->LoggerCount(), 1);
    EXPECT_EQ(group->GetLogger(0)->FSerial, 1234);
    EXPECT_EQ(group->GetLogger(0)->FType, type);
    // The last step was offered again for the next recorder.
    EXPECT_EQ(answers.StepsSeen.count(QStringLiteral("Start Recorder")) >= 2, true)
        << answers.StepsSeen.join('|').toStdString();
    EXPECT_EQ(WizardHandlerForm()->TitleLbl->text(), QStringLiteral("RF-Wizard"));
    EXPECT_TRUE(WizardHandlerForm()->WizardPnl->isHidden() || !WizardHandlerForm()->WizardPnl->isVisible());
    DestroyRemoveLogger();
}

TEST_F(WizardCommandsRoadTest, PortSearchSettlesOnThePortTheUserConfirms)
{
    Serve();
    {
        // The settings point at a port that is gone.
        QFile ini(TypeIniFilePath(home, TavikTarvoNr));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Communication]\r\nPort=%1/ttyGone\r\n").arg(home).toLatin1());
    }
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    const QString simPort = sim->slavePath();
    ConnectionWizardActions().ComPorts = [simPort, this] {
        return QStringList{home + QStringLiteral("/ttyMissing"), QStringLiteral("serial"), simPort,
                           QStringLiteral("serial")};
    };

    form->ApplyMenuOpenRules(QStringLiteral("Wizards1"));
    QAction* item = form->Action(QStringLiteral("Wizard_HarnelConnection"));
    ASSERT_TRUE(item->isEnabled());
    EXPECT_EQ(item->text(), QStringLiteral("Harnel Connection"));
    WizardAnswerer answers;  // Yes to the one port that opens
    item->trigger();

    EXPECT_EQ(answers.Seen,
              QStringList{QStringLiteral("Com Port Wizard: ") + simPort + QStringLiteral("\nDid the yellow PC-com light turn on?")});
    EXPECT_EQ(ComPortNumber(), simPort);
    EXPECT_EQ(form->StatusPanelText(spLinkState), QStringLiteral("PowOn"));
    // Kept in the type's settings for the next start.
    QFile ini(TypeIniFilePath(home, TavikTarvoNr));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLatin1(ini.readAll()).contains(QStringLiteral("Port=") + simPort));
    EXPECT_TRUE(WizardHandlerForm()->WizardPnl->isHidden() || !WizardHandlerForm()->WizardPnl->isVisible());
}

TEST_F(WizardCommandsRoadTest, ConvertAllFilesInDirectoryConvertsEachRecordersNewestMeasurementOnce)
{
    // Three recorders' stored measurements: R0001 with sequences 2 and 10,
    // R0002 with sequence 7, R0003 with sequence 5 converted before.
    const QString dir = MakeTempDir(QStringLiteral("stored"));
    const auto make = [&dir](uint16_t ASerial, uint16_t ASequence) {
        gendump::TGenDumpSpec spec;
        spec.Type = TavikQuelpRFNr;
        spec.Version = 5;
        spec.Serial = ASerial;
        spec.SequenceNumber = ASequence;
        spec.Start = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
        // A real recorder's file names its type.
        spec.RidRegisters = {{2, static_cast<uint8_t>(TypeCodes[TavikQuelpRFNr])}};
        for (int k = 0; k < 20; ++k)
            spec.Records.push_back(gendump::TGenRecord::TempPair(static_cast<uint16_t>(1000 + k),
                                                                 static_cast<uint16_t>(2000 + k)));
        const QString recorder = QStringLiteral("R%1").arg(ASerial, 4, 10, QLatin1Char('0'));
        const QString base = QString::number(ASequence) + recorder;
        gendump::GenerateDump(spec, dir, base);
        // The recorder's file keeps the recorder's own name.
        QFile::remove(dir + QLatin1Char('/') + recorder + QStringLiteral(".RID"));
        QFile::rename(dir + QLatin1Char('/') + base + QStringLiteral(".RID"),
                      dir + QLatin1Char('/') + recorder + QStringLiteral(".RID"));
    };
    make(1, 2);
    make(1, 10);
    make(2, 7);
    make(3, 5);
    {
        QFile dab(dir + QStringLiteral("/5R0003.DAB"));
        ASSERT_TRUE(dab.open(QIODevice::WriteOnly));
        dab.write("converted before");
    }
    const QString path = [&] {
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        s.setValue(QStringLiteral("Recorder/Nr"), TavikQuelpRFNr + 1);
        // No recorder here: the start does not open the type's (default,
        // real) serial port.
        s.setValue(QStringLiteral("Connection Wizard/Startup"), 3);
        s.sync();
        return dir;
    }();
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(CurrentLogger().TypeNr(), TavikQuelpRFNr);

    QAction* item = form->Action(QStringLiteral("Wizard_ConvertAllFilesInDirectory"));
    ASSERT_TRUE(item->isEnabled());
    WizardAnswerer answers;
    QStringList sourceSeen;
    answers.Other = [&](QWidget* AModal) {
        auto* source = dynamic_cast<TWizardConvertDirectoryForm*>(AModal);
        if (!source)
            return false;
        sourceSeen << source->windowTitle();
        if (sourceSeen.size() == 1) {
            // A folder that is not there keeps the form open; its warning
            // is answered before the form is seen again.
            source->PathTxt->setText(dir + QStringLiteral("/missing"));
            QTimer::singleShot(0, source->Button1, &QPushButton::click);
            return true;
        }
        source->PathTxt->setText(path);
        source->Button1->click();
        return true;
    };
    // Each file's reconversion is a step of the folder's conversion: the
    // register names that job as each conversion starts.
    QList<TLinkJob> holders;
    TFormConvertWorking::StartingHook() = [&holders](TConvertThread&) { holders << LinkHolder(); };
    item->trigger();
    EXPECT_EQ(holders, (QList<TLinkJob>{TLinkJob::DirectoryConversion, TLinkJob::DirectoryConversion}));
    EXPECT_EQ(LinkHolder(), TLinkJob::None);

    EXPECT_EQ(sourceSeen, (QStringList{QStringLiteral("Source path"), QStringLiteral("Source path")})) << answers.All().toStdString();
    EXPECT_TRUE(answers.All().contains(QStringLiteral(": Selected path is not a valid directory")))
        << answers.All().toStdString();
    const auto exists = [&dir](const char* AName) { return QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(AName)); };
    // The newest measurement of each recorder, once; the older one and the
    // one converted before are left alone.
    EXPECT_TRUE(exists("10R0001.DAT")) << answers.All().toStdString();
    EXPECT_TRUE(exists("7R0002.DAT")) << answers.All().toStdString();
    EXPECT_FALSE(exists("2R0001.DAT"));
    EXPECT_FALSE(exists("5R0003.DAT"));
    EXPECT_EQ(QDir(dir + QStringLiteral("/10")).entryList({QStringLiteral("*.DAT")}, QDir::Files),
              QStringList{QStringLiteral("1-10R0001.DAT")});
    QFile dab(dir + QStringLiteral("/5R0003.DAB"));
    ASSERT_TRUE(dab.open(QIODevice::ReadOnly));
    EXPECT_EQ(dab.readAll(), QByteArray("converted before"));
    // The last measurement opened is the main window's.
    EXPECT_EQ(QFileInfo(MainFormState().DataFileName).fileName(), QStringLiteral("7R0002.MID"));
    EXPECT_TRUE(WizardHandlerForm()->WizardPnl->isHidden() || !WizardHandlerForm()->WizardPnl->isVisible());
}
