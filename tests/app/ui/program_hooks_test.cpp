// The program wires every hook, seam and source the subsystems leave to it:
// a guard that starts the program as main() does and lists what is still
// empty, and one test per wiring through the entry the program uses.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "app/new_constants_wizard.h"
#include "app/connect_workflow.h"
#include "app/main_form_state.h"
#include "app/multi_start.h"
#include "app/program_services.h"
#include "app/recorder_ini_file.h"
#include "app/reconversion_workflow.h"
#include "app/settings_menu_rules.h"
#include "app/wizard_handler.h"
#include "app/open_files.h"
#include "app/recorder_type_switching.h"
#include "app/sequence_from_mid.h"
#include "app/sequence_start_workflow.h"
#include "app/sleep_workflow.h"
#include "app/ui/main_form.h"
#include "app/ui/main_form_workflows.h"
#include "app/ui/program_startup.h"
#include "app/ui/sequence_start_commands.h"
#include "app/ui/sleep_commands.h"
#include "app/ui/wizard_handler_form.h"
#include "app/wizard_definitions.h"
#include "conversion/conversion_report.h"
#include "conversion/conversion_utils.h"
#include "conversion/family_settings.h"
#include "conversion/reconversion_definitions.h"
#include "conversion/reconversion_settings.h"
#include "conversion/tilt_settings.h"
#include "conversion/conversion_reporter.h"
#include "conversion/decoder_table.h"
#include "conversion/ui/data_definition_form.h"
#include "data/meta_template.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/event_log.h"
#include "foundation/heart_filter.h"
#include "foundation/global_variables.h"
#include "foundation/recorder_state.h"
#include "foundation/sequence_settings.h"
#include "foundation/text_codec.h"
#include "foundation/utc.h"
#include "foundation/veltara_utils.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"
#include "foundation/message_box.h"
#include "recorder_workflows/connect_and_identify.h"
#include "recorder_workflows/sleep_mode.h"
#include "link/connection.h"
#include "link/data_retrieval.h"
#include "link/identity_flags.h"
#include "link/link_owner.h"
#include "link/ui/connection_wizard.h"
#include "main_form_test_support.h"
#include "program_road_test_support.h"
#include "programming/battery_life.h"
#include "programming/nms_estimate.h"
#include "programming/sequence_record.h"
#include "recorder_workflows/snms_procedure.h"
#include "programming/ui/battery_life_form.h"
#include "satellite/pthverix_buffers.h"
#include "sequence_dialogs/nms_templates.h"
#include "test_support.h"

namespace {

// One late-bound entry: its name and whether the program filled it.
struct THook {
    QString Name;
    bool Installed;
};

// Every std::function of a hook record is listed; a record whose size says
// it holds more functions than listed has a new hook that the list lacks.
template <typename T>
void ExpectAllListed(const char* ARecord, int AListed, std::vector<THook>& AHooks)
{
    const int held = static_cast<int>(sizeof(T) / sizeof(std::function<void()>));
    if (held != AListed)
        AHooks.push_back({QStringLiteral("%1 holds %2 functions, %3 listed: list the new ones here")
                              .arg(QLatin1String(ARecord))
                              .arg(held)
                              .arg(AListed),
                          false});
}

#define HOOK(record, field) hooks.push_back({QStringLiteral(#record "." #field), static_cast<bool>((record).field)})

// What is still empty with its reason: each waits for the part of the
// program that serves it.
const QMap<QString, QString>& Pending()
{
    static const QMap<QString, QString> pending = {
        // The File > Open steps of a measurement (the RAM file and its
        // reference values, the sequence's reconversion counter) are built
        // with the opening of files; they are calls, not hooks.
    };
    return pending;
}

// Answers the program's message boxes (from any thread) by caption and
// keeps what they said.
class TBoxes : public IMessageBoxPresenter {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int) override
    {
        QMutexLocker lock(&FLock);
        FShown << caption + QStringLiteral(": ") + text;
        return FAnswers.value(caption, IDOK);
    }
    void ShowTimedNotice(const QString&, int) override {}
    void Answer(const QString& ACaption, int AAnswer) { FAnswers.insert(ACaption, AAnswer); }
    QStringList Shown() const
    {
        QMutexLocker lock(&FLock);
        return FShown;
    }
    QString Find(const QString& ACaption) const
    {
        for (const QString& s : Shown())
            if (s.startsWith(ACaption + QStringLiteral(": ")))
                return s.mid(ACaption.size() + 2);
        return QString();
    }

private:
    mutable QMutex FLock;
    QStringList FShown;
    QMap<QString, int> FAnswers;
};

// Answers every message box that opens while it lives (Yes, else OK) and
// settles the other modal dialogs as Decide says (the connect, retrieval and
// erase windows close themselves), noting each title.
class TDialogCloser {
public:
    enum TChoice { Leave, Accept, Reject };
    std::function<TChoice(QDialog*)> Decide = [](QDialog*) { return Leave; };
    QStringList Titles;
    TDialogCloser()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog == FLast)
                return;
            FLast = dialog;
            Titles << dialog->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                QAbstractButton* b = box->button(QMessageBox::Yes);
                if (!b)
                    b = box->button(QMessageBox::Ok);
                (b ? b : box->buttons().first())->click();
                return;
            }
            switch (Decide(dialog)) {
            case Accept: dialog->accept(); break;
            case Reject: dialog->reject(); break;
            case Leave: break;
            }
        });
        FTimer.start(20);
    }

private:
    QTimer FTimer;
    QPointer<QDialog> FLast;
};

class ProgramHooksTest : public ProgramRoadTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(3);
    }
    void TearDown() override
    {
        if (boxes && MessageBoxPresenter() == boxes.get())
            SetMessageBoxPresenter(nullptr);
        ProgramRoadTest::TearDown();
        boxes.reset();
    }
    // The program's boxes go to the test from here on.
    TBoxes& Boxes()
    {
        boxes = std::make_unique<TBoxes>();
        SetMessageBoxPresenter(boxes.get());
        return *boxes;
    }
    // The recorder on its pty as the program's current type.
    void Serve(const recsim::RecorderConfig& config, int autoDataRetrieve)
    {
        ASSERT_NO_FATAL_FAILURE(ServeOnPty(config, autoDataRetrieve));
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        s.setValue(QStringLiteral("Recorder/Nr"), config.type + 1);
        s.sync();
    }

    std::unique_ptr<TBoxes> boxes;
};

TEST_F(ProgramHooksTest, EveryLateBoundHookIsFilledByTheProgramsStart)
{
    ASSERT_NE(Start(), nullptr);
    std::vector<THook> hooks;

    const TConnectHooks& connect = ConnectHooks();
    HOOK(connect, SwitchRecorderType);
    HOOK(connect, ReadRecorderSettings);
    HOOK(connect, NewMeasurementFound);
    HOOK(connect, ComparisonTestOn);
    HOOK(connect, ReadRbdFile);
    ExpectAllListed<TConnectHooks>("TConnectHooks", 5, hooks);

    const TRetrievalServices& retrieval = RetrievalServices();
    HOOK(retrieval, WriteMITFile);
    HOOK(retrieval, Convert);
    HOOK(retrieval, WriteConversionReport);
    HOOK(retrieval, CreateMidFile);
    HOOK(retrieval, CopyToGroup);
    HOOK(retrieval, AfterConversion);
    HOOK(retrieval, AfterRetrieval);
    ExpectAllListed<TRetrievalServices>("TRetrievalServices", 7, hooks);

    const TLinkUiHooks& linkUi = LinkUiHooks();
    HOOK(linkUi, UpdateConnectionInfo);
    HOOK(linkUi, SetStatusPanel);
    ExpectAllListed<TLinkUiHooks>("TLinkUiHooks", 2, hooks);

    const TSleepWindowHooks& sleepWindow = SleepWindowHooks();
    HOOK(sleepWindow, Show);
    HOOK(sleepWindow, Close);
    HOOK(sleepWindow, AddLine);
    HOOK(sleepWindow, ReplaceLastLine);
    ExpectAllListed<TSleepWindowHooks>("TSleepWindowHooks", 4, hooks);

    const TSnmsServices& snms = SnmsServices();
    HOOK(snms, RemoveRecorderPrompt);
    HOOK(snms, OpenRfGroup);
    HOOK(snms, StoreRfGroup);
    HOOK(snms, BeginProgress);
    HOOK(snms, RunProgressModal);
    ExpectAllListed<TSnmsServices>("TSnmsServices", 5, hooks);

    const TRecorderTypeSwitchHooks& typeSwitch = RecorderTypeSwitchHooks();
    HOOK(typeSwitch, CloseAllWindows);
    HOOK(typeSwitch, SetConnectionWizardCaption);
    HOOK(typeSwitch, SetStatusPanel);
    HOOK(typeSwitch, RefreshRecentMenus);
    HOOK(typeSwitch, UpdateCaption);
    HOOK(typeSwitch, ApplyMenuRules);
    ExpectAllListed<TRecorderTypeSwitchHooks>("TRecorderTypeSwitchHooks", 6, hooks);

    const TWizardSteps& WizardSteps = ::WizardSteps();
    HOOK(WizardSteps, RecorderConnected);
    HOOK(WizardSteps, MultiStartMode);
    HOOK(WizardSteps, CurrentType);
    HOOK(WizardSteps, MessageBox);
    HOOK(WizardSteps, SelectRecorderType);
    HOOK(WizardSteps, ConnectToRecorder);
    HOOK(WizardSteps, ConnectBeforeRetrieval);
    HOOK(WizardSteps, RetrieveRecorderData);
    HOOK(WizardSteps, QuickRetrieve);
    HOOK(WizardSteps, DefineMeasurementSequence);
    HOOK(WizardSteps, ConfirmAndStartSequence);
    HOOK(WizardSteps, SleepAndDisconnectRecorder);
    HOOK(WizardSteps, PortNames);
    HOOK(WizardSteps, ProbePort);
    HOOK(WizardSteps, ConnectRecorder);
    HOOK(WizardSteps, DisconnectRecorder);
    HOOK(WizardSteps, ComPortNumber);
    HOOK(WizardSteps, SetComPortNumber);
    HOOK(WizardSteps, SetLinkStatus);
    HOOK(WizardSteps, WriteTypeIniFile);
    HOOK(WizardSteps, SourcePath);
    HOOK(WizardSteps, ConvertFiles);
    HOOK(WizardSteps, SetBatteryLife);
    HOOK(WizardSteps, WriteBatteryLife);
    HOOK(WizardSteps, PostWizardCommand);
    HOOK(WizardSteps, SelectHatFile);
    HOOK(WizardSteps, TestHrCalculations);
    ExpectAllListed<TWizardSteps>("TWizardSteps", 27, hooks);

    const TNewConstantsSteps& NewConstantsSteps = ::NewConstantsSteps();
    HOOK(NewConstantsSteps, SwitchToPelluneRoder);
    HOOK(NewConstantsSteps, RestoreRecorderBackup);
    ExpectAllListed<TNewConstantsSteps>("TNewConstantsSteps", 2, hooks);

    // (its SettleMs is a number, not a hook; an empty ComPorts lists the
    // system's serial ports)
    const TConnectionWizardActions& ConnectionWizard = ConnectionWizardActions();
    HOOK(ConnectionWizard, ConnectToRecorder);
    HOOK(ConnectionWizard, RetrieveRecorderData);
    HOOK(ConnectionWizard, DefineMeasurementSequence);
    HOOK(ConnectionWizard, ConfirmAndStartSequence);
    HOOK(ConnectionWizard, HasNmsDefinitionForm);
    HOOK(ConnectionWizard, DefineSequenceFromWizard);
    HOOK(ConnectionWizard, SleepAndDisconnectRecorder);
    HOOK(ConnectionWizard, SetWizardDeviceChosen);
    HOOK(ConnectionWizard, MultiStartMode);
    HOOK(ConnectionWizard, ActivateComPort);

    TMainFormWorkflows* workflows = MainFormWorkflows();
    ASSERT_NE(workflows, nullptr);
    const TRecorderWorkflowSeams& RecorderSeams = workflows->Seams();
    HOOK(RecorderSeams, EnsureUsbChoice);
    HOOK(RecorderSeams, UsbConnectPellune);
    HOOK(RecorderSeams, UsbActive);
    HOOK(RecorderSeams, UsbDisconnectPellune);
    HOOK(RecorderSeams, EnsureComPort);
    HOOK(RecorderSeams, PortLinesOn);
    HOOK(RecorderSeams, DisconnectRecorder);
    HOOK(RecorderSeams, LoggerDisconnect);
    HOOK(RecorderSeams, SetLinkStatus);
    HOOK(RecorderSeams, Wait);
    HOOK(RecorderSeams, DelBRetrys);
    HOOK(RecorderSeams, WizardDeviceChosen);
    HOOK(RecorderSeams, SetShowComErrors);
    HOOK(RecorderSeams, RunConnectDialog);
    HOOK(RecorderSeams, Identification);
    HOOK(RecorderSeams, RidImage);
    HOOK(RecorderSeams, ResendBurstRegisters);
    HOOK(RecorderSeams, SendBurstStatusHandshake);
    HOOK(RecorderSeams, RunDataRetrieval);
    HOOK(RecorderSeams, UserDefinedRetrieval);
    HOOK(RecorderSeams, UserByteCount);
    HOOK(RecorderSeams, SetUserByteCount);
    HOOK(RecorderSeams, ShowRetrieveDataOptions);
    HOOK(RecorderSeams, MeasurementCountText);
    HOOK(RecorderSeams, TestPath);
    HOOK(RecorderSeams, WriteTypeIniFile);
    HOOK(RecorderSeams, ReadRecIniFile);
    HOOK(RecorderSeams, WriteRecIniFile);
    HOOK(RecorderSeams, ReadMIDFile);
    HOOK(RecorderSeams, UseMidImage);
    HOOK(RecorderSeams, UseRidImageAsMid);
    HOOK(RecorderSeams, RebuildMidFromRid);
    HOOK(RecorderSeams, ResetReconversionToRecorderInfo);
    HOOK(RecorderSeams, SetCaption);
    HOOK(RecorderSeams, EnableNewTypeAndOpen);
    HOOK(RecorderSeams, ShowRecentItems);
    HOOK(RecorderSeams, LoadTableText);
    HOOK(RecorderSeams, ViewData);
    HOOK(RecorderSeams, MessageBox);
    HOOK(RecorderSeams, AskRetrieve);
    HOOK(RecorderSeams, LogEvent);
    HOOK(RecorderSeams, Title);
    HOOK(RecorderSeams, MultiStartMode);
    HOOK(RecorderSeams, SetMultiStartMode);
    HOOK(RecorderSeams, MultiStartSettingsText);
    HOOK(RecorderSeams, ProgramAndStartSequence);
    ExpectAllListed<TRecorderWorkflowSeams>("TRecorderWorkflowSeams", 46, hooks);

    const TOpenFilesSeams& OpenSeams = workflows->OpenSeams();
    HOOK(OpenSeams, SwitchRecorderType);
    HOOK(OpenSeams, Settings2Last);
    HOOK(OpenSeams, Last2Settings);
    HOOK(OpenSeams, ReadRecIniFile);
    HOOK(OpenSeams, TakeStoredRetrievalCounts);
    HOOK(OpenSeams, OpenRIDFile);
    HOOK(OpenSeams, AfterRecorderFileOpened);
    HOOK(OpenSeams, SetMagneticVersionFlags);
    HOOK(OpenSeams, ReadMIDFile);
    HOOK(OpenSeams, ApplyMidImage);
    HOOK(OpenSeams, WriteRecIniFile);
    HOOK(OpenSeams, SetStatusText);
    HOOK(OpenSeams, SetCaption);
    HOOK(OpenSeams, Title);
    HOOK(OpenSeams, ShowRecentItems);
    HOOK(OpenSeams, AfterMeasurementOpened);
    HOOK(OpenSeams, MessageBox);
    HOOK(OpenSeams, BrowseWithOpenDialog);
    ExpectAllListed<TOpenFilesSeams>("TOpenFilesSeams", 18, hooks);

    const TSleepSeams* sleep = BoundSleepSeams();
    ASSERT_NE(sleep, nullptr);
    const TSleepSeams& SleepSeams = *sleep;
    HOOK(SleepSeams, Facts);
    HOOK(SleepSeams, RecorderName);
    HOOK(SleepSeams, ActivateSleepMode);
    HOOK(SleepSeams, ActivateSleepModeOld);
    HOOK(SleepSeams, LastComError);
    HOOK(SleepSeams, LinkKeptFault);
    HOOK(SleepSeams, LoggerDisconnect);
    HOOK(SleepSeams, SetLinkStatus);
    HOOK(SleepSeams, DropPortLines);
    HOOK(SleepSeams, Wait);
    HOOK(SleepSeams, KeepRecorderPowered);
    HOOK(SleepSeams, ShowComErrors);
    HOOK(SleepSeams, SetShowComErrors);
    HOOK(SleepSeams, SetCrcTestOnRid);
    HOOK(SleepSeams, UsbDisconnectPellune);
    HOOK(SleepSeams, MessageBox);
    HOOK(SleepSeams, LogEvent);
    HOOK(SleepSeams, ProductionMode);
    HOOK(SleepSeams, SetFlashErasePostTest);
    HOOK(SleepSeams, SetComparisonTest);
    HOOK(SleepSeams, DataEchoChecks);
    HOOK(SleepSeams, SetDataEchoChecks);
    HOOK(SleepSeams, RunQuickConnect);
    HOOK(SleepSeams, ConnectedLogLine);
    HOOK(SleepSeams, RunQuickRetrieval);
    HOOK(SleepSeams, EraseWholeFlash);
    HOOK(SleepSeams, ProductionLogFile);
    HOOK(SleepSeams, Now);
    HOOK(SleepSeams, Repaint);
    ExpectAllListed<TSleepSeams>("TSleepSeams", 29, hooks);

    const TSequenceStartSeams* start = BoundSequenceStartSeams();
    ASSERT_NE(start, nullptr);
    const TSequenceStartSeams& StartSeams = *start;
    HOOK(StartSeams, TestDataPath);
    HOOK(StartSeams, Facts);
    HOOK(StartSeams, MessageBox);
    HOOK(StartSeams, RetrieveRecorderData);
    HOOK(StartSeams, EstimateBattery);
    HOOK(StartSeams, AskBatteryRecharge);
    HOOK(StartSeams, FullyCharged);
    HOOK(StartSeams, SetFullyCharged);
    HOOK(StartSeams, SettingsText);
    HOOK(StartSeams, CreateNewGroup);
    HOOK(StartSeams, AddLoggerToActiveGroup);
    HOOK(StartSeams, CopyMddToGroup);
    HOOK(StartSeams, SetShowComErrors);
    HOOK(StartSeams, StartNewMeasurementSequence);
    HOOK(StartSeams, Outcome);
    HOOK(StartSeams, SetLinkStatus);
    HOOK(StartSeams, LoggerDisconnect);
    HOOK(StartSeams, LoadTableText);
    HOOK(StartSeams, RecorderFileName);
    HOOK(StartSeams, NmsMeasDD);
    HOOK(StartSeams, WriteTypeIniFile);
    HOOK(StartSeams, SetCrcTestOnRid);
    HOOK(StartSeams, MultipleIntervals);
    HOOK(StartSeams, SetMultipleIntervals);
    HOOK(StartSeams, AskSingleOrMultiple);
    HOOK(StartSeams, FormChoice);
    HOOK(StartSeams, ExecuteNmsDefinitionForm);
    HOOK(StartSeams, CalculateNmsUsage);
    HOOK(StartSeams, NmsReportFileName);
    HOOK(StartSeams, Now);
    ExpectAllListed<TSequenceStartSeams>("TSequenceStartSeams", 30, hooks);
#undef HOOK

    // Single hooks and sources.
    hooks.push_back({QStringLiteral("NmsTemplateWriter"), static_cast<bool>(NmsTemplateWriter())});
    hooks.push_back({QStringLiteral("TDRForm::MidToReconTime"),
                     static_cast<bool>(TDRForm::MidToReconTime())});
    hooks.push_back({QStringLiteral("TDRForm::ReconversionDump"),
                     static_cast<bool>(TDRForm::ReconversionDump())});
    hooks.push_back({QStringLiteral("TBatteryLifeForm::DefineSequenceHandler"),
                     static_cast<bool>(TBatteryLifeForm::DefineSequenceHandler())});
    hooks.push_back({QStringLiteral("AllocateRecorderBuffersHandler"),
                     static_cast<bool>(AllocateRecorderBuffersHandler())});
    // (ConvertWorkingProgressHandler is the reconversion window's while it is open.)
    hooks.push_back({QStringLiteral("WizardHandlerForm.RunEnded"),
                     WizardHandlerForm() && static_cast<bool>(WizardHandlerForm()->RunEnded)});
    hooks.push_back({QStringLiteral("conversion report facts source"), ConversionReportFactsSourceInstalled()});
    hooks.push_back({QStringLiteral("template selection source"), TemplateSelectionSourceInstalled()});
    hooks.push_back({QStringLiteral("message box presenter"), MessageBoxPresenter() != nullptr});
    hooks.push_back({QStringLiteral("ConvertCOTHook"), static_cast<bool>(ConvertCOTHook())});
    hooks.push_back({QStringLiteral("PtHverixOpenGraph"), static_cast<bool>(PtHverixOpenGraph())});
    hooks.push_back({QStringLiteral("LinkHolderListener"), static_cast<bool>(LinkHolderListener())});
    // Every decoder kind the conversion chooses.
    for (int kind = 1; kind <= 28; ++kind)
        if (kind != 5 && kind != 8)  // no recorder uses these
            hooks.push_back({QStringLiteral("decoder kind %1").arg(kind),
                             RecordDecoder(static_cast<uint8_t>(kind)) != nullptr});

    QStringList empty;
    QStringList filledButPending;
    for (const THook& h : hooks) {
        if (!h.Installed && !Pending().contains(h.Name))
            empty << h.Name;
        if (h.Installed && Pending().contains(h.Name))
            filledButPending << h.Name;
    }
    EXPECT_TRUE(empty.isEmpty()) << "empty after start-up:\n" << empty.join(QLatin1Char('\n')).toStdString();
    // A hook filled since: take it off the pending list.
    EXPECT_TRUE(filledButPending.isEmpty()) << filledButPending.join(QLatin1Char('\n')).toStdString();
}

// A recorder measuring since its start, not yet connected, with ABytes of
// data in its memory pointer.
recsim::RecorderConfig MeasuringRecorder(TLoggerType AType, int ABytes)
{
    recsim::RecorderConfig c;
    c.type = AType;
    c.initialMode = recsim::RecorderMode::Asleep;
    c.pacing = false;
    c.serial = 1234;
    QByteArray image = recsim::RecorderSim::BuildImage(c);
    image[45 - 1] = 0;
    image[47 - 1] = 7;
    c.image = image;
    c.fixImageCrc = true;
    QByteArray ram(LoggerTypeTable[AType].MaxRam, '\0');
    ram[48 - 1] = static_cast<char>(ABytes & 0xFF);
    ram[49 - 1] = static_cast<char>((ABytes >> 8) & 0xFF);
    ram[50 - 1] = static_cast<char>((ABytes >> 16) & 0xFF);
    c.ram = ram;
    return c;
}

// Recorder > Connect of a new measurement: the reconversion starts at the
// measurement's start, its sequence becomes the "MS-ONL.INI" template, the
// comparison test of the next upload is on again, and in multi-start mode
// the next start is offered (Cancel ends the mode).
TEST_F(ProgramHooksTest, ConnectTakesTheNewMeasurementAndOffersTheNextStart)
{
    Serve(MeasuringRecorder(TavikTarvoNr, 512), 1);
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    TBoxes& shown = Boxes();
    shown.Answer(QStringLiteral("Multi Start Mode"), IDCANCEL);
    // As the sequence dialog leaves them: several recorders, one sequence.
    SetMultiStartMode(true);
    NewSequenceRecord().SequenceStartDate = EncodeDate(2026, 12, 24);
    NewSequenceRecord().SequenceStartTime = EncodeTime(6, 30, 0, 0);
    MultipleIntervals() = false;
    SingleInterval().Text = QStringLiteral("00:05:00");
    RidCompareAfterProgramming() = false;
    const QString onl = NmsTemplateFileName(3);
    ASSERT_FALSE(QFileInfo::exists(onl));

    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    ASSERT_TRUE(RecorderConnected()) << shown.Shown().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ReconUseRecorderInfo());
    // The measurement's sequence is the one offered next (and kept).
    EXPECT_TRUE(QFileInfo::exists(onl)) << onl.toStdString();
    EXPECT_NE(SingleInterval().Text, QStringLiteral("00:05:00"));
    EXPECT_TRUE(RidCompareAfterProgramming());
    EXPECT_TRUE(SnmsCompareTest());

    const QString multi = shown.Find(QStringLiteral("Multi Start Mode"));
    EXPECT_EQ(multi, QStringLiteral("The recorder\u00B4s new measurement sequence settings are:   \r\rStart time: ") +
                         TUtc::DateTimeToString(NewSequenceRecord().SequenceStartDate +
                                                NewSequenceRecord().SequenceStartTime) +
                         QStringLiteral("\rMeasurement interval [hms]: ") + SingleInterval().Text)
        << shown.Shown().join(QLatin1Char('\n')).toStdString();
    // Cancel: the one flag is off for the wizards and the connection wizard too.
    EXPECT_FALSE(MultiStartModeOn());
    EXPECT_FALSE(WizardSteps().MultiStartMode());
    EXPECT_FALSE(ConnectionWizardActions().MultiStartMode());
    EXPECT_EQ(sim->state().sequencesStarted, 0);
}

// The oldest Tarvo firmware echoes each settings byte twice: a retrieval
// writes "retrieved" back without a link fault. The conversion follows the
// linear estimation the user asked for at the next retrieval.
TEST_F(ProgramHooksTest, RetrievalOfAnOldTarvoWritesItsStateBack)
{
    gendump::TGenDumpSpec spec;
    spec.Type = TavikTarvoNr;
    spec.Version = 7;
    spec.Serial = 500;
    spec.SequenceNumber = 1;
    spec.SubTypeIndex = 1;
    spec.Start = EncodeDateTime(2026, 11, 2, 8, 0, 0, 0);
    for (int k = 0; k < 20; ++k)
        spec.Records.push_back(
            gendump::TGenRecord::TempPair(static_cast<uint16_t>(1500 + k), static_cast<uint16_t>(1501 + k)));
    recsim::RecorderConfig config = MeasuringWithDump(spec);
    config.serial = 500;
    Serve(config, 0);  // retrieve after the connect without asking
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    RetrievalTiming().AfterConversionMs = 0;
    RetrievalTiming().BeforeStateWriteMs = 0;
    TBoxes& shown = Boxes();
    // "Use at next data retrieval" of the temperature's linear estimation, in
    // the recorder's settings file that the connect reads.
    QFile ini(TypePath() + QStringLiteral("/M0500.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Measurments]\r\nTempOCRLinCalcAtRetrieve=1\r\n");
    ini.close();

    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    ASSERT_TRUE(RecorderConnected()) << shown.Shown().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(TarvoEchoedSettings());
    EXPECT_EQ(uint8_t(sim->image()[45 - 1]), 2) << shown.Shown().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown.Find(QStringLiteral("Communication Fault!")).isEmpty())
        << shown.Shown().join(QLatin1Char('\n')).toStdString();
    const QString cit = ChangeFileExt(MainFormState().DataFileName, QStringLiteral(".CIT"));
    const QStringList report = ReadTextFileLines(cit);
    EXPECT_TRUE(report.contains(QStringLiteral("\tTemperature Linear Estimation Outside Calibration Range")))
        << cit.toStdString();
}

// The conversion report reads the orientation the user set, through the
// source the program installs.
TEST_F(ProgramHooksTest, ConversionReportShowsTheAngleOffsetsInForce)
{
    ASSERT_NE(Start(), nullptr);
    CurrentLogger().SetTypeNr(TavikKestoActivityNr);
    TiltOffsetOn() = true;
    AngleOffsetX() = 1.5;
    AngleOffsetY() = -2.25;
    AngleOffsetZ() = 0;
    SwapTiltXZ() = true;
    CompassOffsetOn() = true;
    CompassHeadingOffset() = 7;
    const TConversionReportFacts f = ConversionReportFacts();
    EXPECT_TRUE(f.TiltOffsetOn);
    EXPECT_EQ(f.AngleOffsetX, 1.5);
    EXPECT_EQ(f.AngleOffsetY, -2.25);
    EXPECT_TRUE(f.SwapTiltXZ);
    EXPECT_TRUE(f.CompassOffsetOn);
    EXPECT_EQ(f.CompassHeadingOffset, 7);
}

// Edit > Reconvert Definitions offers "Pressure Definition" to every pressure
// type without an active sub-type.
TEST_F(ProgramHooksTest, PressureDefinitionFollowsThePressureTypes)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    for (const TLoggerType type : {TavikTarvoNr, TavikKestoNr, TavikTarvoFNr, TavikZibboNr, TavikKestoActivityNr}) {
        SCOPED_TRACE(static_cast<int>(type));
        ASSERT_TRUE(form->SwitchRecorderType(type, true));
        // A recorder of the type opened, without its sub-type.
        CurrentLogger().RecorderNotSelected = false;
        CurrentLogger().SetSubTypeActive(false);
        form->ApplyMenuOpenRules(QStringLiteral("ReconvertData1"));
        QAction* item = form->Action(QStringLiteral("ReconPressuredef"));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->isVisible(), IsPressureType(type));
    }
}

// Edit > New Measurement Seq. Def. without a recorder asks for the estimate
// parameters once, before the interval choice.
TEST_F(ProgramHooksTest, SequenceDefinitionAsksForTheEstimateParametersOnce)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    TDialogCloser closer;
    closer.Decide = [](QDialog*) { return TDialogCloser::Reject; };
    Run(form, QStringLiteral("Edit1"), QStringLiteral("SetStartTime1"));
    ASSERT_FALSE(closer.Titles.isEmpty());
    EXPECT_EQ(closer.Titles.first(), QStringLiteral("Set NMS Batt. Calc.  parameters "));
    EXPECT_EQ(closer.Titles.size(), 2) << closer.Titles.join('|').toStdString();
    closer.Titles.clear();
    Run(form, QStringLiteral("Edit1"), QStringLiteral("SetStartTime1"));
    EXPECT_FALSE(closer.Titles.contains(QStringLiteral("Set NMS Batt. Calc.  parameters ")));
}

// Edit > New Measurement Seq. Def. with a recorder connected: once the
// sequence is defined the user is reminded how to start the recorder. The
// pop-up menu's "Deployment Planning" runs the same definition.
TEST_F(ProgramHooksTest, SequenceDefinitionRemindsHowToStartTheRecorder)
{
    Serve(MeasuringRecorder(TavikTarvoNr, 512), 1);
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    TBoxes& shown = Boxes();
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    ASSERT_TRUE(RecorderConnected()) << shown.Shown().join(QLatin1Char('\n')).toStdString();
    const QString remember = QStringLiteral("Remember!: To start the recorder choose: <Recorder\\Start New "
                                            "Measurement Sequence>");

    TDialogCloser closer;
    closer.Decide = [](QDialog*) { return TDialogCloser::Accept; };
    Run(form, QStringLiteral("Edit1"), QStringLiteral("SetStartTime1"));
    EXPECT_TRUE(closer.Titles.contains(QStringLiteral("Set New Measurement Sequence")))
        << closer.Titles.join('|').toStdString();
    EXPECT_EQ(shown.Shown().count(remember), 1) << shown.Shown().join(QLatin1Char('\n')).toStdString();

    closer.Titles.clear();
    Run(form, QStringLiteral("PopupMenu1"), QStringLiteral("QAPlan"));
    EXPECT_TRUE(closer.Titles.contains(QStringLiteral("Set New Measurement Sequence")))
        << closer.Titles.join('|').toStdString();
    EXPECT_EQ(shown.Shown().count(remember), 2);

    // A definition that is cancelled reminds of nothing.
    closer.Decide = [](QDialog* d) {
        return d->windowTitle() == QLatin1String("Set New Measurement Sequence") ? TDialogCloser::Reject
                                                                               : TDialogCloser::Accept;
    };
    Run(form, QStringLiteral("Edit1"), QStringLiteral("SetStartTime1"));
    EXPECT_EQ(shown.Shown().count(remember), 2);
}

// The start-up reads the heart filter table file of the program folder:
// its good rows can be programmed, its bad row goes to the event log and is
// told once the window is up. The import slot has its default.
TEST_F(ProgramHooksTest, StartUpReadsTheHeartFilterTableFile)
{
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("Filters")));
    const QString table = home + QStringLiteral("/Filters/HeartFilterTables.txt");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORBANEL_FIXTURES "/filters/HeartFilterTables.txt"), table));
    TDialogCloser closer;  // a box shown before the test takes the boxes
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    TBoxes& shown = Boxes();
    EXPECT_TRUE(HeartFilterRowKnown(1, 10));
    EXPECT_TRUE(HeartFilterRowKnown(HeartFilterOldTable, 3));
    EXPECT_FALSE(HeartFilterRowKnown(2, 6));
    EXPECT_EQ(ImportedHeartFilter().Title, QStringLiteral("----  Default Import Filter [----]"));
    const QString refused = QDir::toNativeSeparators(table)
                            + QStringLiteral(", line 3: row 6 of table 2 samples at 298 Hz, not 304 Hz; the row is "
                                             "not used");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.Find(QStringLiteral("Heart filter table")).isEmpty(); }, 10000))
        << closer.Titles.join('|').toStdString();
    EXPECT_EQ(shown.Find(QStringLiteral("Heart filter table")),
              QStringLiteral("Some rows of the heart filter table file were not used:\r") + refused
                  + QStringLiteral("\rThe filters of these rows cannot be programmed until the file is corrected."));
    EXPECT_TRUE(ReadAll(EventLog::LogFileName()).contains(refused.toLatin1()));
}

// The pop-up menu's "Work with Data" selects a measurement of the open
// recorder, as File > Select Measurement does.
TEST_F(ProgramHooksTest, WorkWithDataSelectsAMeasurement)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    form->ApplyMenuOpenRules(QStringLiteral("PopupMenu1"));
    EXPECT_FALSE(form->Action(QStringLiteral("QAData"))->isEnabled());  // no recorder open
    CurrentLogger().RecorderNotSelected = false;
    TDialogCloser closer;
    closer.Decide = [](QDialog*) { return TDialogCloser::Reject; };
    Run(form, QStringLiteral("PopupMenu1"), QStringLiteral("QAData"));
    EXPECT_EQ(closer.Titles, QStringList{QStringLiteral("Select a measurement file (*.MID)")});
}

// A battery life entered in a wizard's step counts for the estimates until
// that wizard ends.
TEST_F(ProgramHooksTest, EnteredBatteryLifeLastsUntilTheWizardEnds)
{
    ASSERT_NE(Start(), nullptr);
    TDialogCloser closer;
    closer.Decide = [](QDialog*) { return TDialogCloser::Accept; };
    bool during = false;
    const TWizardHandler handler(QStringLiteral("Test"),
                                 {WizardStepSetBatteryLife,
                                  [&during] {
                                      during = BatteryCalcConditions().BatteryLifeEntered;
                                      return wrOK;
                                  }},
                                 {QStringLiteral("Set New Battery Life"), QStringLiteral("Look")},
                                 QStringLiteral("Test"));
    WizardHandlerForm()->Run(handler);
    EXPECT_TRUE(during) << closer.Titles.join('|').toStdString();
    EXPECT_FALSE(BatteryCalcConditions().BatteryLifeEntered);
}

// The production quick test of a Tarvo-F erases its whole flash behind the
// erase window and logs the pages and sectors erased.
TEST_F(ProgramHooksTest, ProductionTestOfATarvoFErasesItsFlash)
{
    recsim::RecorderConfig config = MeasuringRecorder(TavikTarvoFNr, 600);
    Serve(config, 1);
    QString error;
    program = StartProgram({QStringLiteral("--home"), home, QStringLiteral("--production")}, TestBuildVersion(), &error);
    ASSERT_TRUE(program) << error.toStdString();
    TMainForm* form = program->MainForm();
    ASSERT_EQ(CurrentLogger().TypeNr(), TavikTarvoFNr);
    RetrievalTiming().AfterConversionMs = 0;
    TDialogCloser closer;
    form->Action(QStringLiteral("RecorderF12Test"))->trigger();

    const QStringList lines = ReadTextFileLines(ProductionLogFileName(TavikTarvoFNr));
    ASSERT_GE(lines.size(), 5) << closer.Titles.join('|').toStdString();
    EXPECT_TRUE(lines[4].endsWith(QStringLiteral("       OK Erased P= 255 S= 15"))) << lines[4].toStdString();
    const recsim::RecorderState state = sim->state();
    EXPECT_EQ(state.erasedPages.size(), 254u);
    EXPECT_EQ(state.erasedSectors.size(), 15u);
}

// After a retrieval's conversion, the axis extremes of a pitch-and-roll
// recorder are kept in its settings file (the step the program installs as
// the retrieval's AfterConversion; this program offers no such type, so the
// step is run for it here).
TEST_F(ProgramHooksTest, RetrievalKeepsTheAxisStatistics)
{
    ASSERT_NE(Start(), nullptr);
    CurrentLogger().RecorderName = QStringLiteral("X0001");
    auto& channels = ChannelStatistics();
    channels[2].Add(1300, 0);  // X
    channels[2].Add(1800, 0);
    channels[3].Add(2600, 0);  // Y
    channels[3].Add(1400, 0);
    RecorderIniSettings().Stat[5] = {15000, 17000};  // W, no values this time
    // Not for the recorder types without axes.
    ASSERT_TRUE(KeepRetrievalAxisStatistics(CurrentLogger().TypeNr()));
    EXPECT_FALSE(QFileInfo::exists(CurrentLogger().RecIniFileName()));
    QString error;
    ASSERT_TRUE(KeepRetrievalAxisStatistics(TavikPRNr, &error)) << error.toStdString();

    const TIniStore ini(CurrentLogger().RecIniFileName());
    const QString m = QStringLiteral("Measurments");
    EXPECT_EQ(ini.ReadInteger(m, QStringLiteral("StatX_min")), 1300);
    EXPECT_EQ(ini.ReadInteger(m, QStringLiteral("StatX_max")), 1800);
    EXPECT_EQ(ini.ReadInteger(m, QStringLiteral("StatY_min")), 1400);
    EXPECT_EQ(ini.ReadInteger(m, QStringLiteral("StatY_max")), 2600);
    EXPECT_EQ(ini.ReadInteger(m, QStringLiteral("StatW_min")), 15000);
    EXPECT_EQ(ini.ReadInteger(m, QStringLiteral("StatW_max")), 17000);
}

}  // namespace
