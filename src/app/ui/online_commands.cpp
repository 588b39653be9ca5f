/*
 * Binds the online-measurement entries of the menu to handlers that take the link, start a chart
 * frame or a simple window, and give the link back. A starting handler takes the link first, then
 * sets OnlineMeasurementActive, then talks to the recorder or opens the frame; a refused start
 * clears the flag and frees the link. StartFrame is the common last step for the chart kinds,
 * while the simple windows report their end through a callback. The other entries open stored
 * online files, test panels, the calculator and the heart-rate test.
 */
#include "app/ui/online_commands.h"

#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include "app/main_form_state.h"
#include "app/ui/main_form.h"
#include "app/ui/main_form_workflows.h"
#include "conversion/settings_rules.h"
#include "data/data_set.h"
#include "data/ui/child_windows.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "link/delay.h"
#include "online/acoustic_online_kinds.h"
#include "online/online_kind.h"
#include "link/link_owner.h"
#include "online/online_state.h"
#include "online/ui/controler_frames.h"
#include "online/ui/online_frame.h"
#include "online/ui/online_windows.h"
#include "link/ui/retrieve_data_form.h"
#include "app/recorder_ini_file.h"
#include "app/wizard_definitions.h"
#include "online/heart_rate_test.h"
#include "online/ui/pu_calc_form.h"
#include "online/ui/test_hr_calc_form.h"
#include "satellite/ui/argos_controller_frame.h"

namespace {

const QString WarningCaption = QStringLiteral("Starting online measurements.");
const QString WarningText = QStringLiteral("Important!\rPlease do not disconnet the logger while measuring");

void ShowSetupError(const std::exception& AError)
{
    ThreadSafeMessageBox(QString(), QString::fromLocal8Bit(AError.what()), MB_OK | MB_ICONERROR);
}

// Starts a chart frame; a refused set-up is shown to the user.
void StartFrame(std::unique_ptr<TOnlineKind> AKind, bool ABinary)
{
    try {
        TOnlBrakka2Frame::Start(std::move(AKind), ABinary, MainFormState().RecorderFileName);
    } catch (const std::exception& e) {
        // The callers took the link and set the flag before coming here, so a start that throws
        // must undo both, or they would stay set with no frame running. This comes before the
        // message, so the link is not held while the box is shown.
        OnlineMeasurementActive() = false;
        FreeOnlineLink();
        ShowSetupError(e);
    }
}

// One step of the compass preparation: command, parameter byte, the reply
// that must echo the parameter and then 'U'.
bool CompassStep(uint8_t ACommand, uint8_t AParam, int AWait)
{
    // The || stops at the first failure, so the buffer is looked at only after a successful
    // exchange. CompassStep(52, 100, 600) needs 100 at index 1 and AckByte at index 2; a failed
    // step returns without the wait.
    if (!SendCommandByteReadReply(ACommand, 2, AParam) || DataBuffer()[1] != AParam || DataBuffer()[2] != AckByte)
        return false;
    GlobalDelay().Delay(AWait);
    return true;
}

QString OnlineFileName(bool ABinary)
{
    // A recorder named 12A3 gives 012A3.ONB in binary mode and 012A3.ONL otherwise. The folder is
    // left to the caller.
    return QLatin1Char('0') + CurrentLogger().RecorderName + (ABinary ? QStringLiteral(".ONB") : QStringLiteral(".ONL"));
}

void ViewOnlineFile(const QString& AFile, bool ABinary)
{
    // Kind 51 is passed for binary data and 50 otherwise. Without installed workflows the call
    // does nothing.
    if (TMainFormWorkflows* w = MainFormWorkflows())
        w->ViewData(AFile, ABinary ? 51 : 50);
}

QString& HatFileName()
{
    // Carries the path from the wizard step SelectHatFile to the step TestHrCalculations. It lasts
    // for the whole run, so a cancelled selection leaves the earlier path in place.
    static QString name;
    return name;
}

// The steps of the heart-rate calculation test that the wizard runs.
void BindHeartRateTest(TMainForm& AForm)
{
    TMainForm* form = &AForm;
    SetTestHRcalcParent(form);
    // The steps are shared state that keeps these lambdas after this function returns, so the
    // captured main window has to outlive their use.
    TWizardSteps& s = WizardSteps();
    s.SelectHatFile = [form] {
        const QString folder = CurrentLogger().UserDefOn() ? form->DataPath() : TypePath();
        QFileDialog dialog(form, QStringLiteral("Select a *.HAT file"), folder, QStringLiteral("Text file(*.HAT)"));
        dialog.setObjectName(QStringLiteral("OpenDialog2"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QString extension;
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            HatFileName() = dialog.selectedFiles().first();
            extension = QLatin1Char('.') + QFileInfo(HatFileName()).suffix().toUpper();
        }
        // The suffix was upper-cased first, so run.hat is accepted like RUN.HAT. A cancelled
        // dialog leaves the extension empty and gives false.
        return extension == QLatin1String(".HAT");
    };
    s.TestHrCalculations = [] {
        // The exit request is kept outside the test, so one left from an earlier run has to be
        // cleared, or this run would see it at its first check.
        HrTestExitRequested() = false;
        THeartRateTestSeams seams;
        seams.Log = [](const QString& ALine) { TTestHRcalc::AddLine(ALine); };
        seams.ExitRequested = [] { return HrTestExitRequested(); };
        return RunHeartRateTest(HatFileName(), seams);
    };
}

// Recorder > Online Continuous Heart Measurements: the tag sends what it
// measured continuously; its byte count comes first, then the retrieval.
void ContinuousHeartMeasurements(TMainForm& AForm)
{
    // The request is the retrieval's first step.
    const TLinkHold linkHold(TLinkJob::Download);
    // Only a missing result ends the action here: the test is on the optional, not on the number,
    // so a count of zero still goes on to the retrieval. The link hold above lasts until the
    // function returns and so covers both steps.
    const std::optional<int> bytes = RequestContinuousHeartData(ContinuousHeartWaitMs());
    if (!bytes)
        return;
    // Stored before the retrieval starts, which is not given the count as an argument.
    MainFormState().LastUplNrByte = *bytes;
    TRDform::RunDataRetrieval(false, false, MainFormState().DataFileName, &AForm);
}

// The online entries of the acoustic pair and the pop-up tag besides
// "Online Measurements": the Recorder menu waits until the frame ends.
void StartAcousticFrame(TAcousticOnlineKind AKind, bool ABinary)
{
    if (!TakeOnlineLink()) {
        // Its entry refused already; a caller that did not ask is told here.
        RefuseWhileLinkHeld(QStringLiteral("Online Measurements"));
        return;
    }
    // Set only once the link was taken. On the refusal path above the flag may belong to a
    // measurement already running and must stay as it is.
    OnlineMeasurementActive() = true;
    StartFrame(CreateAcousticOnlineKind(AKind, MainFormState().DataFileName), ABinary);
}

// A test panel docked at the left edge of the main window; the dock goes
// with the panel.
template <typename TFrame>
void ShowTestControler(TMainForm& AForm)
{
    // An open panel is reused: Execute is called again with the panel's own parent and the current
    // data file, and no second dock is made.
    if (TFrame* frame = TFrame::Current()) {
        TFrame::Execute(frame->parentWidget(), MainFormState().DataFileName);
        return;
    }
    auto* dock = new QDockWidget(&AForm);
    dock->setObjectName(QStringLiteral("TestControlerDock"));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // An empty widget as title bar hides the caption. Together with NoDockWidgetFeatures this
    // leaves the user no way to move, float or close the dock by itself.
    dock->setTitleBarWidget(new QWidget(dock));
    TFrame* frame = TFrame::Execute(dock, MainFormState().DataFileName);
    dock->setWidget(frame);
    // The signal comes while the frame is being torn down, so the dock is deleted later from the
    // event loop and not inside that teardown.
    QObject::connect(frame, &QObject::destroyed, dock, &QObject::deleteLater);
    AForm.addDockWidget(Qt::LeftDockWidgetArea, dock);
}

// Recorder > Test Controller: the bench panel of the connected type.
void TestControler(TMainForm& AForm)
{
    switch (CurrentLogger().TypeNr()) {
    case BrakkaTxNr:
        ShowTestControler<TTxControlerFrame>(AForm);
        break;
    case BrakkaRxNr:
        ShowTestControler<TRxControlerFrame>(AForm);
        break;
    case PTHverixNr: {
        const QString folder = QFileInfo(MainFormState().RecorderFileName).path();
        // QFileInfo::path() gives "." for a file name without a folder; that and an empty path
        // fall back to the main window's data path. A recorder file /data/x.rid gives /data.
        TArgosControllerFrame::Execute(&AForm, folder.isEmpty() || folder == QLatin1String(".") ? AForm.DataPath() : folder);
        break;
    }
    default:
        break;
    }
}

}  // namespace

void MeasOnlineExecute(TMainForm& AForm)
{
    const TLoggerType type = CurrentLogger().TypeNr();
    const int version = CurrentLogger().RecVersion();
    if (!TakeOnlineLink()) {
        // Its entry refused already; a caller that did not ask is told here.
        RefuseWhileLinkHeld(QStringLiteral("Online Measurements"));
        return;
    }
    OnlineMeasurementActive() = true;
    // PelluneCompassNr is warned at version 10 but not at 11; PelluneTDNr is warned at 19 and 20
    // but not at 18 or 21.
    if (((type == PelluneCompassNr || type == PelluneRoderUsbNr) && version < 11) ||
        (type == PelluneTDNr && (version == 19 || version == 20)))
        ThreadSafeMessageBox(WarningCaption, QStringLiteral("        ") + WarningText, MB_OK | MB_ICONWARNING);
    const bool binary = OnlineBinary();
    // This handler only turns the mode on; CompassOnlineExecute turns it off. The same compass tag
    // therefore runs with tilt mode from this entry and without it from Horizontal or Vertical.
    if (type == PelluneTiltNr || type == PelluneCompassNr)
        OnlineTiltMode() = true;
    // A null kind means there is no tag chart for this type; the acoustic types are tried next,
    // and what is left gets a simple window.
    if (std::unique_ptr<TOnlineKind> kind = CreateTagOnlineKind(type)) {
        StartFrame(std::move(kind), binary);
        return;
    }
    if (type == PTHverixNr || type == BrakkaTxNr || type == BrakkaRxNr) {
        StartFrame(CreateAcousticOnlineKind(type == PTHverixNr ? TAcousticOnlineKind::HverixPrimary
                                                               : TAcousticOnlineKind::BinaryTemperaturePressure,
                                            MainFormState().DataFileName),
                   binary);
        return;
    }
    // The simple windows: the action ends when the window's run ends.
    TMainForm* form = &AForm;
    // Captures just the form pointer, by value, so it does not depend on this function's locals
    // when the run ends later. It clears the flag and frees the link on both outcomes.
    auto finished = [form](bool AOk) {
        OnlineMeasurementActive() = false;
        if (AOk) {
            ViewOnlineFile(MainFormState().DataFileName, false);
        } else {
            // A reading that failed: the link goes, as after any link failure.
            DisconnectRecorder();
            form->SetStatusPanel(2, QString());
            Form2().ComErrorInfo();
        }
        // Freed after the branch above, so that on a failed reading the recorder is disconnected
        // while this measurement still holds the link.
        FreeOnlineLink();
        WriteRecIniFile();
    };
    const bool started = type == TavikBirdNr ? RunOnlineTemperatureLight(MainFormState().DataFileName, finished)
                                             : RunOnlineTemperature(MainFormState().DataFileName, finished);
    // No run began, so the clean-up that belongs to the end of a run is done here instead.
    if (!started) {
        OnlineMeasurementActive() = false;
        FreeOnlineLink();
    }
}

void CompassOnlineExecute(TMainForm& AForm, bool AHorizontal)
{
    (void)AForm;
    if (!TakeOnlineLink()) {
        // Its entry refused already; a caller that did not ask is told here.
        RefuseWhileLinkHeld(QStringLiteral("Online Measurements"));
        return;
    }
    OnlineMeasurementActive() = true;
    const uint8_t mounting = AHorizontal ? 'L' : 'F';
    // The order matters: for Horizontal the recorder gets 52 with 100, then 56 with 'L', then 52
    // with 0, each sent only when the step before was acknowledged and its wait is over.
    if (!CompassStep(52, 100, 600) || !CompassStep(56, mounting, 5) || !CompassStep(52, 0, 10)) {
        OnlineMeasurementActive() = false;
        FreeOnlineLink();
        // The steps report just true or false, so a default-constructed TOnlineSetupError supplies
        // the text to show.
        ShowSetupError(TOnlineSetupError());
        return;
    }
    // Both modes change only after the preparation succeeded; a failed one leaves them as the
    // previous measurement set them.
    OnlineTiltMode() = false;
    CompassHorizontal() = AHorizontal;
    if (CurrentLogger().RecVersion() <= 10)
        ThreadSafeMessageBox(WarningCaption, QStringLiteral("         ") + WarningText, MB_OK | MB_ICONWARNING);
    // The compass frame starts with binary off, whatever OnlineBinary() says.
    StartFrame(CreateTagOnlineKind(PelluneCompassNr, true), false);
}

void BindOnlineCommands(TMainForm& AForm)
{
    // The bound actions run long after this call, so they capture a pointer to the main window
    // rather than the reference parameter.
    TMainForm* form = &AForm;
    OnLMeasForm(form);
    OnlWMeasForm(form);
    // Online charts open in the workspace like the other chart windows.
    OnlineChartPresenter() = [](QWidget* AChart) { ShowChildWindow(AChart); };
    AForm.BindAction(QStringLiteral("ContinuousHeartMeasurements"), [form] { ContinuousHeartMeasurements(*form); });
    AForm.BindAction(QStringLiteral("PUCalc1"), [form] { TCalcForm::Execute(form); });
    BindHeartRateTest(AForm);
    AForm.BindAction(QStringLiteral("OnlineMeasure"), [form] { MeasOnlineExecute(*form); });
    // The type is read when the entry is chosen, not when it is bound, as another recorder may be
    // connected by then. Any type but BrakkaTxNr gets RxTransmitEcho.
    AForm.BindAction(QStringLiteral("OnlineMeasurementTransmitandEcho1"), [] {
        StartAcousticFrame(CurrentLogger().TypeNr() == BrakkaTxNr ? TAcousticOnlineKind::TransmitEcho
                                                                   : TAcousticOnlineKind::RxTransmitEcho,
                           OnlineBinary());
    });
    AForm.BindAction(QStringLiteral("Command1"),
                     [] { StartAcousticFrame(TAcousticOnlineKind::Command1, OnlineBinary()); });
    AForm.BindAction(QStringLiteral("Command2"),
                     [] { StartAcousticFrame(TAcousticOnlineKind::Command2, OnlineBinary()); });
    AForm.BindAction(QStringLiteral("OnlineSecondaryMeasurements"),
                     [] { StartAcousticFrame(TAcousticOnlineKind::HverixSecondary, OnlineBinary()); });
    // The burn-wire frame always shows its raw set.
    AForm.BindAction(QStringLiteral("OnlineBurnWire1"),
                     [] { StartAcousticFrame(TAcousticOnlineKind::HverixBurnWire, true); });
    AForm.BindAction(QStringLiteral("TestControler"), [form] { TestControler(*form); });
    AForm.BindAction(QStringLiteral("Horizontal"), [form] { CompassOnlineExecute(*form, true); });
    AForm.BindAction(QStringLiteral("Vertical"), [form] { CompassOnlineExecute(*form, false); });
    AForm.BindAction(QStringLiteral("ViewCurrent"), [] {
        // Read once, so that the file extension and the kind of view agree. With recorder file
        // /data/x.rid and recorder 12A3 in binary mode the file is /data/012A3.ONB.
        const bool binary = OnlineBinary();
        const QString folder = QFileInfo(MainFormState().RecorderFileName).path();
        ViewOnlineFile(folder + QLatin1Char('/') + OnlineFileName(binary), binary);
    });
    AForm.BindAction(QStringLiteral("ViewONLSelect"), [form] {
        const bool binary = OnlineBinary();
        const QString ext = binary ? QStringLiteral("ONB") : QStringLiteral("ONL");
        const QString name = CurrentLogger().RecorderName;
        const QString folder = CurrentLogger().UserDefOn() ? form->DataPath() : TypePath();
        // For recorder 12A3 in binary mode the filter is "ONB file(*12A3.ONB)", which offers just
        // the files ending in that name; the star also covers the 0 that OnlineFileName puts in
        // front.
        QFileDialog dialog(form, QStringLiteral("Select a *.") + ext + QStringLiteral(" file"), folder,
                           ext + QStringLiteral(" file(*") + name + QLatin1Char('.') + ext + QStringLiteral(")"));
        dialog.setObjectName(QStringLiteral("OpenDialog2"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            ViewOnlineFile(dialog.selectedFiles().first(), binary);
    });
}
