/*
 * Runs the main window's recorder and measurement work: connecting, retrieving, opening stored
 * files and showing their data. One object belongs to the window and keeps a working copy, FFiles,
 * of the current selection; PullFiles fills it from the shared state before an operation and
 * PushFiles writes it back afterwards. The workflow routines reach the program through callbacks
 * gathered in FSeams and FOpenSeams, and the connect through the global ConnectHooks(). Menu items
 * are bound to short operations that mostly follow the same path: pull, run the workflow, push. A
 * callback that saves a settings file pushes first, so that the file receives the current
 * selection.
 */
#include "app/ui/main_form_workflows.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QThread>

#include "app/main_form_state.h"
#include "app/multi_start.h"
#include "app/open_file_steps.h"
#include "app/recent_lists.h"
#include "app/recorder_image_files.h"
#include "app/recorder_ini_file.h"
#include "app/reconversion_workflow.h"
#include "app/retrieve_workflow.h"
#include "app/recorder_type_switching.h"
#include "app/sequence_from_mid.h"
#include "app/type_ini_file.h"
#include "app/ui/main_form.h"
#include "app/view_commands.h"
#include "conversion/reconversion_thread.h"
#include "conversion/ui/small_setting_forms.h"
#include "foundation/progress.h"
#include "memory_reports/register_listings.h"
#include "data/ui/child_windows.h"
#include "data/ui/tabular_forms.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/interval_decoding.h"
#include "foundation/memory_capacity.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/veltara_utils.h"
#include "recorder_workflows/connect_and_identify.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "link/memory_pointer.h"
#include "recorder_workflows/ui/connect_window.h"
#include "link/ui/link_option_forms.h"
#include "link/ui/list_usb_devices.h"
#include "link/serial_transport.h"
#include "app/wizard_definitions.h"
#include "link/ui/retrieve_data_form.h"
#include "link/data_retrieval.h"
#include "memory_reports/information_report.h"

namespace {

// Holds the one current instance. The pointer is returned by reference so that the constructor can
// set it and the destructor can clear it; it is null while no instance exists.
TMainFormWorkflows*& installed()
{
    static TMainFormWorkflows* w = nullptr;
    return w;
}

// Returns the button the user pressed, so the same helper serves plain notices and questions; the
// question about a missing .RIT file compares the result with IDOK.
int ShowMessage(const TWorkflowMessage& AMessage)
{
    return ThreadSafeMessageBox(AMessage.Caption, AMessage.Text, AMessage.Type);
}

}  // namespace

// The new object is a QObject child of AForm, which deletes it. The returned pointer is for use
// only and must not be deleted by the caller while the form still owns it.
TMainFormWorkflows* InstallMainFormWorkflows(TMainForm* AForm)
{
    return new TMainFormWorkflows(AForm);
}

// Null before the workflows are installed and after they are destroyed, so callers have to check
// it.
TMainFormWorkflows* MainFormWorkflows()
{
    return installed();
}

// The callbacks are bound before the menu items that use them, and the first PullFiles gives
// FFiles the current selection before the user can trigger anything.
TMainFormWorkflows::TMainFormWorkflows(TMainForm* AForm) : QObject(AForm), FForm(AForm)
{
    setObjectName(QStringLiteral("MainFormWorkflows"));
    installed() = this;
    // The chart and text windows open in the main window's workspace.
    QPointer<TMainForm> form(AForm);
    // The host function is stored outside this object, so it holds the form through a QPointer and
    // does nothing once the form is gone.
    SetChildWindowHost([form](QWidget* AWindow) {
        if (!form)
            return;
        QMdiSubWindow* frame = form->MdiArea()->addSubWindow(AWindow);
        // Closing the frame deletes it together with the window inside it. Without this attribute
        // a closed child would only be hidden and would stay in the workspace.
        frame->setAttribute(Qt::WA_DeleteOnClose);
        // The viewport's size is used because it is the area in which child windows are really
        // laid out, without the scroll bars of the workspace.
        frame->resize(ReadableChildSize(form->MdiArea()->viewport()->size(), AWindow->sizeHint()));
        frame->show();
    });
    BindRecorderSeams();
    BindOpenSeams();
    BindConnectHooks();
    BindMenuItems();
    PullFiles();
}

// The child window host and the connect hooks live outside this object and would otherwise keep
// calling into a window that is going away, so both are emptied here.
TMainFormWorkflows::~TMainFormWorkflows()
{
    SetChildWindowHost(nullptr);
    ConnectHooks() = TConnectHooks();
    // The pointer is cleared only when it still names this object; if another instance was
    // installed later, that one stays reachable.
    if (installed() == this)
        installed() = nullptr;
}

// --- The one store ---------------------------------------------------------------

void TMainFormWorkflows::PullFiles()
{
    // Refreshes FFiles from the shared state. Call it before an operation and after a type switch,
    // since the switch changes folders and lists behind this copy. It overwrites FFiles, so
    // changes that were not pushed are lost. TypePath and AfterDRView travel only in this
    // direction; PushFiles does not write them back.
    const TMainFormState& mf = MainFormState();
    FFiles.TypePath = TypePath();
    FFiles.DataPath = AddTrailingBackslash(FForm->DataPath());
    FFiles.RecorderFileName = mf.RecorderFileName;
    FFiles.DataFileName = mf.DataFileName;
    FFiles.FileGroupCopied = mf.FileGroupCopied;
    FFiles.FileGroupTarget = mf.CopiedFilePath;
    FFiles.RecentRecorders = mf.RecentRecorders;
    FFiles.RecentMeasurements = mf.RecentMeasurements;
    FFiles.AutoDataRetrieve = AutoDataRetrieve();
    FFiles.AfterDRView = TypeIniOptions().AfterDRView;
}

// Writes the working copy back for the rest of the program. The whole set is written, so an FFiles
// that is out of date would overwrite newer values in the shared state; that is why a PullFiles
// has to come first.
void TMainFormWorkflows::PushFiles()
{
    TMainFormState& mf = MainFormState();
    mf.DataPath = FFiles.DataPath;
    mf.RecorderFileName = FFiles.RecorderFileName;
    mf.DataFileName = FFiles.DataFileName;
    mf.FileGroupCopied = FFiles.FileGroupCopied;
    mf.CopiedFilePath = FFiles.FileGroupTarget;
    mf.RecentRecorders = FFiles.RecentRecorders;
    mf.RecentMeasurements = FFiles.RecentMeasurements;
    AutoDataRetrieve() = FFiles.AutoDataRetrieve;
    // Goes through the setter after the plain assignment above, so that the path finally stored
    // has its trailing separator.
    FForm->SetDataPath(FFiles.DataPath);
    FForm->ConvDataPath = FFiles.ConvDataPath;
}

// --- Windows -----------------------------------------------------------------------

void TMainFormWorkflows::ShowRecentItems(const std::vector<TRecentMenuItem>& AItems)
{
    for (const TRecentMenuItem& item : AItems)
        FForm->SetRecentItem(item.Name, item.Caption, item.Visible);
}

// Opens a text window on the file. A missing file gets its own message; for one that exists but
// cannot be read, the reader's error is shown, or a general text naming the file when the reader
// gave none.
void TMainFormWorkflows::LoadTableText(const QString& AFileName)
{
    // Viewing only reads the file.
    if (!QFileInfo(AFileName).isFile()) {
        ShowMessage(MissingFileMessage(AFileName));
        return;
    }
    QString error;
    if (!TTabularTextForm::OpenTextFile(AFileName, &error))
        ThreadSafeMessageBox(QStringLiteral("View"), error.isEmpty() ? QStringLiteral("Error reading ") + AFileName : error,
                             MB_OK | MB_ICONERROR);
}

void TMainFormWorkflows::ViewData(const QString& ADataFileName, int AKind, const QString& AWhy)
{
    // The check decides which file is really opened: the code below works with check.File, not
    // with ADataFileName. AWhy is handed to the check as the explanation for a file that is not
    // there.
    const TDataViewCheck check = CheckDataViewFile(ADataFileName, AKind, AWhy);
    if (!check.Ok) {
        ShowMessage(check.Message);
        return;
    }
    QString error;
    // Kind 99 is opened as kind 1, but the check above still sees the original 99. After that only
    // 15 makes a difference: AKind 15 passes true to OpenDataFile, while 99 becomes 1 and passes
    // false.
    const int kind = AKind == 99 ? 1 : AKind;
    // The Please Wait window says what is going on while a large file loads.
    MF().SetNumberOfMeasurements(TDatFileData::GetNumberOfMeasurements(check.File));
    MF().ExecuteShowConMes(QStringLiteral("Moving data to graph"));
    // The result is kept in a variable so that the wait window is closed on success and on failure
    // alike, before an error box can appear.
    const bool opened = TTabularGraphForm::OpenDataFile(check.File, kind == 15, &error);
    MF().ExecuteClose();
    if (!opened) {
        // What the conversion said about it, and the file itself, help to
        // see what is wrong.
        const QString cit = ChangeFileExt(FFiles.DataFileName, QStringLiteral(".CIT"));
        if (QFileInfo(cit).isFile())
            TTabularTextForm::OpenTextFile(cit);
        TTabularTextForm::OpenTextFile(check.File);
        ThreadSafeMessageBox(QStringLiteral("View Data"),
                             error.isEmpty() ? QStringLiteral("Error reading ") + check.File : error,
                             MB_OK | MB_ICONERROR);
    }
}

QString TMainFormWorkflows::Browse(const TBrowseRequest& ARequest)
{
    // The filter masks depend on the application type. An index without an entry gives an empty
    // pair, and the dialog then opens without a filter.
    const auto pairs = OpenDialogFilterPairs(DataFileFilterMask(ApplicationType()));
    const auto pair = pairs.value(ARequest.FilterPair);
    QFileDialog dialog(FForm, ARequest.Title, ARequest.InitialDir,
                       pair.first.isEmpty() ? QString() : pair.first);
    dialog.setObjectName(QStringLiteral("OpenDialog2"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Keeps the user from renaming or deleting files, or making folders, from inside the dialog.
    dialog.setOption(QFileDialog::ReadOnly);
    if (!ARequest.FileName.isEmpty())
        dialog.selectFile(ARequest.FileName);
    // An empty string means that nothing was chosen; callers test for it before they open
    // anything.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

// --- Connect -----------------------------------------------------------------------

bool TMainFormWorkflows::RunConnectWindow()
{
    // Runs the connect dialog and takes over its result. On failure it returns before the file
    // names are touched, so the earlier recorder and measurement stay selected.
    TConnectRequest request;
    request.WizardDeviceChosen = FWizardDeviceChosen;
    // The folders of the type, and those of the recorder's type when it
    // proves to be of another.
    SetRecorderFolders(request);
    request.FoldersAfterTypeChange = SetRecorderFolders;
    request.RbdFolder = MainFormState().RBDPath;

    // Remembered because the dialog can switch the program to the type of the recorder it finds;
    // comparing afterwards shows whether FFiles still holds the old type's folders and lists.
    // Without the new pull, the push at the end would write those over the new type's.
    const TLoggerType typeBefore = CurrentLogger().TypeNr();
    const TConnectResult result = ::RunConnectDialog(request);
    // Kept in a member because the Identification callback reports it later, after this result is
    // gone. It is set for a failed connect too.
    FConnectFilesNotWritten = result.FilesNotWritten;
    // The switch to the recorder's type chose that type's folders, settings
    // and lists: the workflow goes on with those.
    if (CurrentLogger().TypeNr() != typeBefore)
        PullFiles();
    if (result.Outcome == TConnectOutcome::Failed) {
        // Link faults were shown by the link as they happened; anything
        // else is said here, in the step's words.
        if (!result.Cancelled && result.Notices.isEmpty() && !result.ErrorText.isEmpty())
            ThreadSafeMessageBox(QStringLiteral("Connect to Recorder"),
                                 QStringLiteral("The recorder could not be connected.\r") + result.ErrorText,
                                 MB_OK | MB_ICONERROR);
        return false;
    }
    FFiles.DataPath = AddTrailingBackslash(result.DataPath);
    FFiles.RecorderFileName = result.RecorderFileName;
    FFiles.DataFileName = result.DataFileName;
    // These values are not part of FFiles, so they are written straight to the shared state and
    // the window instead of travelling with PushFiles.
    TMainFormState& st = MainFormState();
    st.RBDFileName = result.RBDFileName;
    st.LastUplMeasNr = result.LastUplMeasNr;
    FForm->LastRecorderName = result.LastRecorderName;
    PushFiles();
    return true;
}

// AArg is passed on unchanged, and no value is a case of its own. The push and the status bar
// update also follow a failed connect, because the attempt may have changed the type or the files
// by then.
bool TMainFormWorkflows::Connect(std::optional<bool> AArg, bool ARetrievalFollows)
{
    PullFiles();
    TRecorderWorkflowContext context{FFiles, FSeams};
    const bool result = ConnectToRecorder(context, AArg, ARetrievalFollows);
    PushFiles();
    // Battery information is asked for only when a recorder is really connected.
    FForm->UpdateStatusBarConnectionInfo(RecorderConnected());
    return result;
}

// Follows the same pull, run and push order as Connect. The status bar is updated inside the
// RunDataRetrieval callback instead of here.
bool TMainFormWorkflows::Retrieve(std::optional<bool> AArg)
{
    PullFiles();
    TRecorderWorkflowContext context{FFiles, FSeams};
    const bool result = RetrieveRecorderData(context, AArg);
    PushFiles();
    return result;
}

// Fills FSeams, the callbacks through which the connect and retrieve workflows reach windows,
// settings and images. They capture this object and the form as plain pointers, which holds
// because FSeams is a member of this object and the object is a child of the form.
void TMainFormWorkflows::BindRecorderSeams()
{
    TRecorderWorkflowSeams& S = FSeams;
    // Comes first, so that an assignment below replaces whatever this call set for the same
    // callback.
    BindLinkSeams(S);
    TMainForm* form = FForm;

    // The user picks the USB recorder; one that cannot be opened is told.
    S.UsbConnectPellune = [form] { UsbConnectPelluneWithMessage(form); };
    // True means that the port is usable, which is less than a connected recorder: when the port
    // opens but no recorder is connected, the panel shows PowOn instead of On-line and the result
    // is still true. If the stored port fails, the port search decides, and only wrOK counts as
    // success.
    S.EnsureComPort = [form] {
        GlobalDelay().Reset();
        if (ConnectRecorder(CurrentLogger().TypeNr())) {
            form->SetStatusPanel(spLinkState, RecorderConnected() ? QStringLiteral("On-line") : QStringLiteral("PowOn"));
            form->UpdateStatusBarConnectionInfo(false);
            return true;
        }
        // Why the stored port failed, then the search for the recorder's port.
        ThreadSafeMessageBox(QStringLiteral("Connect to Recorder"), StoredPortOpenFailureText(),
                             MB_OK | MB_ICONWARNING);
        return ComPortWizardStep() == wrOK;
    };
    S.WizardDeviceChosen = [this] { return FWizardDeviceChosen; };
    S.RunConnectDialog = [this] { return RunConnectWindow(); };
    // Gathers a fresh snapshot on each call, because these facts change while a connect or a
    // retrieval runs.
    S.Identification = [this] {
        TIdentificationState id;
        id.RecorderConnected = RecorderConnected();
        id.MeasurementsInRecorder = MeasurementsInRecorder();
        id.RecorderMeasuring = RecorderMeasuring();
        id.DataRetrieved = DataRetrieved();
        id.DataAlreadyRetrieved = DataAlreadyRetrieved();
        id.MeasurementsTaken = GetMeasurementsTaken();
        id.MeasBytesUsed = MeasBytesUsed();
        id.CrcTestOnRid = RitConnectionFacts().CrcTestOnRid;
        // The connect writes the comparison (.DMD) when it found the
        // sequence's settings file.
        id.NewSequenceSettingsDiffer = RitConnectionFacts().MddFound;
        id.FilesNotWritten = FConnectFilesNotWritten;
        return id;
    };
    // The retrieval behind its window. A dump that could not be converted
    // is kept as it is; the workflow says so.
    S.RunDataRetrieval = [this, form](bool ARecon, bool AF9On) {
        // The retrieval and its window work with the shared state too, so the workflow's current
        // files are written there before it starts.
        PushFiles();
        TRetrievalRun run;
        run.Bytes = TRDform::RunDataRetrieval(ARecon, AF9On, FFiles.DataFileName, form, &run.ConversionError);
        // One unwritten image of either kind is enough to set the flag.
        run.ImagesNotWritten = !UnwrittenImages().Rid.isEmpty() || !UnwrittenImages().Mid.isEmpty();
        form->UpdateStatusBarConnectionInfo(RecorderConnected());
        return run;
    };
    S.UserDefinedRetrieval = [] { return UserDefinedRetrieval(); };
    S.UserByteCount = [] { return static_cast<int>(UserByteCount()); };
    S.SetUserByteCount = [](int ACount) { UserByteCount() = ACount; };
    // The dialog receives a save function rather than saving by itself. It pushes first, because
    // the type's settings file is written from the shared state.
    S.ShowRetrieveDataOptions = [this, form] {
        return ::ShowRetrieveDataOptions([this, form] {
            PushFiles();
            form->WriteTypeIniFile();
        }, form);
    };
    S.MeasurementCountText = [] { return BatteryCalcResult().MF10St; };

    S.TestPath = [form](const QString& APath) { return form->TestPath(APath); };
    S.WriteTypeIniFile = [this, form] {
        PushFiles();
        form->WriteTypeIniFile();
    };
    // Only the recent measurements are taken back into FFiles; the other fields keep the
    // workflow's values, which may be newer than the shared ones. The list is taken after a failed
    // read as well, once the error has been shown.
    S.ReadRecIniFile = [this] {
        QString error;
        if (!::ReadRecIniFile(&error))
            ThreadSafeMessageBox(QStringLiteral("File Error"), error, MB_OK | MB_ICONERROR);
        FFiles.RecentMeasurements = MainFormState().RecentMeasurements;
    };
    S.WriteRecIniFile = [this] {
        PushFiles();
        QString error;
        if (!::WriteRecIniFile(&error))
            ThreadSafeMessageBox(QStringLiteral("File Error"), error, MB_OK | MB_ICONERROR);
    };
    // An empty name gives false without a read being tried.
    S.ReadMIDFile = [](const QString& AFile) { return !AFile.isEmpty() && ::ReadMIDFile(AFile); };
    S.UseMidImage = [] {
        DecodeMemoryCounts(MIDImage(), false, false);
        DecodeStartTimeAndIntervals(false);
        StoreReconversionStartFromMid();
    };
    // Does the work of UseMidImage with the recorder image as the source: the counts are decoded
    // from the RID image, which then replaces the MID image before the start time is decoded and
    // the reconversion start is stored.
    S.UseRidImageAsMid = [] {
        DecodeMemoryCounts(RIDImage(), false, true);
        MIDImage() = RIDImage();
        DecodeStartTimeAndIntervals(false);
        StoreReconversionStartFromMid();
    };
    // Makes the measurement image anew from the recorder image, in memory first and then on disk.
    // Without a data file name nothing is written. A failed write is shown but does not stop the
    // step: the new image stays in use and the reconversion is still set to the recorder's
    // information.
    S.RebuildMidFromRid = [this] {
        MIDImage() = RIDImage();
        DecodeStartTimeAndIntervals(false);
        StoreReconversionStartFromMid();
        if (!FFiles.DataFileName.isEmpty() && !MIDImage().WriteFile(FFiles.DataFileName))
            ThreadSafeMessageBox(QStringLiteral("File Error"),
                                 QStringLiteral("Unable to write the MID file\r") + FFiles.DataFileName,
                                 MB_OK | MB_ICONERROR);
        ReconUseRecorderInfo() = true;
    };
    S.ResetReconversionToRecorderInfo = [] {
        ReconUseRecorderInfo() = true;
        ResetReconversionToMeasurement();
    };

    S.SetCaption = [form](const QString& ACaption) { form->setWindowTitle(ACaption); };
    // The two items are switched together, so that neither the type nor the recorder file can be
    // changed from the menu while the workflow has them disabled.
    S.EnableNewTypeAndOpen = [form](bool AEnabled) {
        form->SetRuleEnabled(QStringLiteral("NewType1"), AEnabled);
        form->SetRuleEnabled(QStringLiteral("RID1"), AEnabled);
    };
    S.ShowRecentItems = [this](const std::vector<TRecentMenuItem>& AItems) { ShowRecentItems(AItems); };
    S.LoadTableText = [this](const QString& AFile) { LoadTableText(AFile); };
    S.ViewData = [this](const QString& AFile, int AKind) { ViewData(AFile, AKind); };
    S.AskRetrieve = [form] {
        TRememberedQuestionBox box(form->ApplicationTitle(), QString::fromLatin1(RetrieveRecorderDataQuestion), form);
        box.setObjectName(QStringLiteral("RetrieveRecorderDataQuestion"));
        // Escape or the close box: not retrieved, nothing remembered.
        TRememberAnswer answer;
        // Ask returns the answer and fills in Remember through its argument, so both parts of the
        // result come from this one call.
        answer.Yes = box.Ask(answer.Remember);
        return answer;
    };
    S.Title = [form] { return form->ApplicationTitle(); };
    // Multi-start: the flag the sequence dialog sets (ProgramAndStartSequence
    // is the sequence start's).
    S.MultiStartMode = [] { return MultiStartModeOn(); };
    S.SetMultiStartMode = [](bool AOn) { SetMultiStartMode(AOn); };
    S.MultiStartSettingsText = [] { return MultiStartSettingsText(); };
}

// The hooks are global and are called from the connect's worker thread. They therefore hold the
// form through a QPointer and move work on the window's data to the main thread.
void TMainFormWorkflows::BindConnectHooks()
{
    QPointer<TMainForm> form(FForm);
    TConnectHooks& hooks = ConnectHooks();
    // The connect runs on a worker; the type change is the window's, and the
    // worker goes on only once it is done.
    hooks.SwitchRecorderType = [form](TLoggerType AType) {
        if (!form)
            return;
        // The blocking call makes the worker wait until the switch is finished. It must come from
        // a thread other than the form's, or it would wait for itself forever, and the main thread
        // has to keep handling events meanwhile. The argument true also closes the child windows.
        QMetaObject::invokeMethod(
            form, [form, AType] { form->SwitchRecorderType(AType, true); }, Qt::BlockingQueuedConnection);
    };
    hooks.ReadRecorderSettings = [] { ::ReadRecIniFile(); };
    // A missing file gives false without a read being tried.
    hooks.ReadRbdFile = [](const QString& AFile) { return QFileInfo(AFile).isFile() && ::ReadRBDFile(AFile); };
    // A new measurement: the reconversion starts at its start, and its
    // sequence is kept as the "MS-ONL.INI" template (on the main thread,
    // which owns the sequence settings).
    hooks.NewMeasurementFound = [form] {
        if (!form)
            return;
        const auto take = [] {
            StoreReconversionStartFromMid();
            Mid2NtNms(3, false);
        };
        // This hook can be reached from either thread. On the form's own thread the work is done
        // directly, since a blocking queued call there would never return.
        if (QThread::currentThread() == form->thread())
            take();
        else
            QMetaObject::invokeMethod(form, take, Qt::BlockingQueuedConnection);
    };
    hooks.ComparisonTestOn = [] { RidCompareAfterProgramming() = true; };
}

// --- Opening from files --------------------------------------------------------------

void TMainFormWorkflows::BindOpenSeams()
{
    // Fills FOpenSeams, the callbacks used when a recorder or a measurement is opened from files.
    // They change FFiles as they go, and the menu operation around them pushes the final state.
    TOpenFilesSeams& O = FOpenSeams;
    TMainForm* form = FForm;
    O.MessageBox = [](const TWorkflowMessage& m) { return ShowMessage(m); };
    // The switch replaces folders and recent lists in the shared state, so the working copy is
    // read again before the opening goes on.
    O.SwitchRecorderType = [this, form](TLoggerType AType, bool ACloseWindows) {
        form->SwitchRecorderType(AType, ACloseWindows);
        PullFiles();
    };
    // The selection before a recorder is opened from a file, and back when
    // the file proves unusable.
    auto saved = std::make_shared<std::tuple<TWorkflowFiles, QString, int>>();
    // One slot shared by the save and the restore callback; the shared pointer keeps it alive
    // after this function returns. A second save replaces the first, so only the latest selection
    // can be brought back.
    O.Settings2Last = [this, saved] {
        *saved = {FFiles, CurrentLogger().RecorderName, MainFormState().LastUplMeasNr};
    };
    O.Last2Settings = [this, saved] {
        FFiles = std::get<0>(*saved);
        CurrentLogger().RecorderName = std::get<1>(*saved);
        MainFormState().LastUplMeasNr = std::get<2>(*saved);
        // The restored selection has to reach the shared state as well, and the recent measurement
        // items are drawn again because the failed opening may already have shown those of another
        // recorder.
        PushFiles();
        ShowRecentItems(UpdateRecentList(FFiles.RecentMeasurements, QString(), true,
                                         QString::fromLatin1(RecentMeasurementsPrefix)));
    };
    O.ReadRecIniFile = [this] {
        QString error;
        if (!::ReadRecIniFile(&error))
            ThreadSafeMessageBox(QStringLiteral("File Error"), error, MB_OK | MB_ICONERROR);
        FFiles.RecentMeasurements = MainFormState().RecentMeasurements;
        return MainFormState().StoredDataPath;
    };
    O.TakeStoredRetrievalCounts = [] {
        TMainFormState& mf = MainFormState();
        mf.LastUplMeasNr = mf.TestLastUplMeasNr;
        mf.LastUplNrData = mf.StoredUplNrData;
        mf.LastUplNrByte = mf.StoredUplNrByte;
    };
    // Reads a recorder file and makes it the current recorder. A file that cannot be read or is of
    // another type is refused before FFiles, the recorder's name and the recent lists are changed;
    // later problems are shown, but the opening goes on.
    O.OpenRIDFile = [this, form](const QString& AFile, bool AReadRecorderIni) {
        TMainFormState& mf = MainFormState();
        // Cleared first, so that values left from the previous recorder cannot be mistaken for
        // stored ones. A StoredDataPath that is filled again further down is the sign that this
        // recorder's settings supplied it.
        mf.TestLastUplMeasNr = 0;
        mf.StoredDataPath.clear();
        if (!::ReadRIDFile(AFile)) {
            ShowMessage({QStringLiteral("File Error"), QStringLiteral("Unable to read from the RID file"),
                         MB_OK | MB_ICONERROR});
            return false;
        }
        const TWorkflowMessage typeCheck = CheckRidTypeCode(RIDImage(), CurrentLogger().TypeNr());
        // An empty text means that the type in the file agrees with the current one.
        if (!typeCheck.Text.isEmpty()) {
            ShowMessage(typeCheck);
            return false;
        }
        ApplyRidIdentity();
        TCurrentLogger& logger = CurrentLogger();
        FFiles.RecorderFileName = AFile;
        // Only the last extension is dropped: a file named A.B.RID gives the recorder name A.B.
        logger.RecorderName = QFileInfo(AFile).completeBaseName();
        form->LastRecorderName = logger.RecorderName;
        // The name is built from the recorder's name set just above, so this cannot move before
        // it. When the file does not exist, RBDLoaded becomes false and the opening goes on
        // without it.
        mf.RBDFileName = RBDFileNameFor(mf.RBDPath, logger.RecorderName);
        mf.RBDLoaded = QFileInfo(mf.RBDFileName).isFile() && ::ReadRBDFile(mf.RBDFileName);
        QString adoptError;
        if (!AdoptRidImage(AFile, &adoptError))
            ShowMessage({QStringLiteral("File Error"), adoptError, MB_OK | MB_ICONERROR});
        if (AReadRecorderIni) {
            FFiles.RecentMeasurements.clear();
            // The recorder file's own folder becomes the data folder. The separator is added
            // because absolutePath returns none: for /data/rec/R1.RID the result is /data/rec/.
            FFiles.DataPath = QFileInfo(AFile).absolutePath() + QLatin1Char('/');
            QDir().mkpath(FFiles.DataPath);
            const bool exists = QFileInfo(logger.RecIniFileName()).isFile();
            ::ReadRecIniFile();
            FFiles.RecentMeasurements = MainFormState().RecentMeasurements;
            ShowRecentItems(UpdateRecentList(FFiles.RecentMeasurements, QString(), true,
                                             QString::fromLatin1(RecentMeasurementsPrefix)));
            // The stored counts are used only when the settings file was there and gave a data
            // path. Otherwise the last measurement number comes from the recorder image itself.
            if (exists && !mf.StoredDataPath.isEmpty()) {
                mf.LastUplMeasNr = mf.TestLastUplMeasNr;
                mf.LastUplNrData = mf.StoredUplNrData;
                mf.LastUplNrByte = mf.StoredUplNrByte;
            } else {
                mf.LastUplMeasNr = RIDImage().Word(43);
            }
        }
        // Adds the opened file to the recent recorders and shows the new list; the push after it
        // must come before the settings file is written, or the file would miss this entry.
        ShowRecentItems(UpdateRecentList(FFiles.RecentRecorders, FFiles.RecorderFileName, false,
                                         QString::fromLatin1(RecentRecordersPrefix)));
        PushFiles();
        form->WriteTypeIniFile();
        form->setWindowTitle(RecorderCaption(form->ApplicationTitle(), logger.LoggerTypeName(), logger.RecorderName,
                                             FFiles.DataPath));
        return true;
    };
    // Completes an opened recorder with its text files. With messages suppressed no report window
    // opens, but a missing .RIT file is still made.
    O.AfterRecorderFileOpened = [this, form](TRecorderFileSource ASource, bool ASuppressMessages) {
        TCurrentLogger& logger = CurrentLogger();
        AdoptRecorderFiles(FFiles.DataPath, logger.RecorderName, [](const QString& ACaption, const QString& AText) {
            ThreadSafeMessageBox(ACaption, AText, MB_OK | MB_ICONERROR);
        });
        form->SetStatusPanel(spSequence, QString());
        const QString rit = ChangeFileExt(FFiles.RecorderFileName, QStringLiteral(".RIT"));
        if (!QFileInfo(rit).isFile()) {
            // The order of the condition matters: with messages suppressed the question is never
            // shown and the answer counts as yes.
            const bool make = ASuppressMessages || ShowMessage(RitMissingQuestion(ASource)) == IDOK;
            if (make)
                MakeRITFileFromRid();
        }
        // Tested again instead of relying on the step above, because the user may have declined or
        // the file may not have been made.
        if (QFileInfo(rit).isFile() && !ASuppressMessages)
            LoadTableText(rit);
        const QString rci = ChangeFileExt(FFiles.RecorderFileName, QStringLiteral(".RCI"));
        if (QFileInfo(rci).isFile() && !ASuppressMessages)
            LoadTableText(rci);
        // The recorder's settings are saved here only for an opening that came from the settings
        // file; for other sources this step leaves them alone.
        if (ASource == TRecorderFileSource::IniFile) {
            PushFiles();
            ::WriteRecIniFile();
        }
    };
    O.SetMagneticVersionFlags = [] { SetMagneticVersionFlags(); };
    O.ReadMIDFile = [](const QString& AFile) { return ::ReadMIDFile(AFile); };
    O.ApplyMidImage = [this] {
        PushFiles();
        AdoptMidImage(FFiles.DataFileName, CurrentLogger().SequenceNumber());
    };
    O.WriteRecIniFile = [this] {
        PushFiles();
        QString error;
        if (!::WriteRecIniFile(&error))
            ThreadSafeMessageBox(QStringLiteral("File Error"), error, MB_OK | MB_ICONERROR);
    };
    O.SetStatusText = [form](const QString& AText) { form->SetStatusPanel(spSequence, AText); };
    O.SetCaption = [form](const QString& ACaption) { form->setWindowTitle(ACaption); };
    O.Title = [form] { return form->ApplicationTitle(); };
    O.ShowRecentItems = [this](const std::vector<TRecentMenuItem>& AItems) { ShowRecentItems(AItems); };
    // Runs once the measurement's files are in place. Reconversion is enabled and the files are
    // followed up in both cases; suppressed messages only keep the reports and the chart from
    // opening.
    O.AfterMeasurementOpened = [this, form](bool ASuppressMessages, bool AFromOpenMeasurement,
                                            const QString& APutBack) {
        PushFiles();
        form->SetRuleEnabled(QStringLiteral("ReconvertData1"), true);
        AfterMeasurementFilesOpened(FFiles.DataFileName, AFromOpenMeasurement);
        if (ASuppressMessages)
            return;
        for (const QString& report : MeasurementOpenedReports(FFiles.DataFileName))
            LoadTableText(report);
        // A data file found missing is told with what the opening's
        // put-back said of the measurement: the reason it is gone.
        if (TypeIniOptions().AfterSSView)
            ViewData(FFiles.DataFileName, 1, APutBack);
    };
    O.BrowseWithOpenDialog = [this](const TBrowseRequest& ARequest) { return Browse(ARequest); };
}

// --- The menu items ------------------------------------------------------------------

void TMainFormWorkflows::BindMenuItems()
{
    // Binds the operations to the menu items by name. The lambdas run when an item is chosen, so
    // they pull the state at that moment and not the state at start-up.
    TMainForm* form = FForm;
    // Items that stay without an operation are left alone.
    auto bind = [form](const QString& AName, std::function<void()> AOperation) {
        // A name that is not in the menu table is skipped here as well, so binding it has no
        // effect.
        const TMenuItemDef* def = FindMenuItem(AName);
        if (def && !def->NoOperation)
            form->BindAction(AName, std::move(AOperation));
    };
    bind(QStringLiteral("Connect1"), [this] {
        // The menu command chooses the device itself.
        FWizardDeviceChosen = false;
        Connect(false);
    });
    bind(QStringLiteral("RetrieveData1"), [this] { Retrieve(true); });

    // View: the current measurement's charts and text views, the reports.
    for (const TNamedKind& k : ChartKindMenuItems()) {
        // Copied into a local so that each lambda keeps its own number; the loop variable is a
        // reference that is no longer valid when the item is chosen.
        const int kind = k.Kind;
        bind(QString::fromLatin1(k.Name) + QStringLiteral("Current"), [this, kind] {
            PullFiles();
            ViewData(CurrentDataViewFile(FFiles.DataFileName, FFiles.FileGroupTarget, FFiles.FileGroupCopied,
                                         ReconvCopy()),
                     kind);
        });
    }
    for (const TNamedKind& k : TextViewMenuItems()) {
        const int tag = k.Kind;
        bind(QString::fromLatin1(k.Name) + QStringLiteral("Current"), [this, tag] {
            PullFiles();
            LoadTableText(ChangeFileExt(FFiles.DataFileName, TextViewExtension(tag)));
        });
    }
    const struct {
        const char* Name;
        TReportView View;
    } reports[] = {
        {"IDO1", TReportView::MeasurementInformation},
        {"IDI1", TReportView::RecorderInformation},
        {"DownloadDefinitionMDT1", TReportView::DownloadDefinition},
        {"Lastmeasurementsettings1", TReportView::RecorderDownloadSnms},
    };
    for (const auto& r : reports) {
        const TReportView view = r.View;
        bind(QString::fromLatin1(r.Name), [this, view] {
            PullFiles();
            const QList<TTextViewFile> files =
                ReportViewFiles(view, FFiles.DataFileName, FFiles.RecorderFileName, ProductionMode());
            // For some reports the absence of files has a message of its own. It is shown once in
            // place of a missing file message for each file.
            if (const auto none = NoProgrammedSequenceMessage(view, files)) {
                ShowMessage(*none);
                return;
            }
            for (const TTextViewFile& f : files) {
                // A production listing is made from its register file the
                // first time it is asked for; one whose image is missing
                // too is named as missing.
                WriteMissingListing(f, MainFormState().LastUplMeasNr);
                LoadTableText(f.File);
            }
        });
    }
    bind(QStringLiteral("ViewRCI"), [this] {
        PullFiles();
        LoadTableText(ChangeFileExt(FFiles.RecorderFileName, QStringLiteral(".RCI")));
    });
    bind(QStringLiteral("MarivoxLog1"), [this] { LoadTableText(EventLog::LogFileName()); });
    bind(QStringLiteral("Print1"), [form] {
        QMdiSubWindow* active = form->MdiArea()->activeSubWindow();
        if (!active)
            return;
        // The child window is asked whether it can print; one that does not implement IPrintable,
        // like an empty workspace, makes the command do nothing.
        if (auto* printable = dynamic_cast<IPrintable*>(active->widget()))
            printable->Print();
    });

    // File > Open and Select Measurement, with their recent lists.
    bind(QStringLiteral("BrowseforrecorderinformationfileRID1"), [this] {
        PullFiles();
        // The dialog starts from the data folder just pulled. A cancelled dialog returns an empty
        // name, and the current recorder is kept.
        const QString file = Browse(RecorderBrowseRequest(CurrentLogger().UserDefOn(), FFiles.DataPath, TypePath()));
        if (!file.isEmpty())
            OpenRecorderFile(FFiles, FOpenSeams, file, true, false, true, false);
        PushFiles();
    });
    // File > Select Measurement > Browse, and the pop-up menu's "Work with
    // Data", which leads to the same choice of a measurement.
    const auto selectMeasurement = [this] {
        PullFiles();
        OpenMID_User(FFiles, FOpenSeams, false);
        PushFiles();
    };
    bind(QStringLiteral("OlderMeasurementMID1"), selectMeasurement);
    bind(QStringLiteral("QAData"), selectMeasurement);
    for (int i = 1; i <= RecentItemCount; ++i) {
        // The names are built from the number, so i = 1 gives LF1 for a recorder and LM1 for a
        // measurement. These are the items whose captions SetRecentItem fills.
        const QString lf = QStringLiteral("LF") + QString::number(i);
        const QString lm = QStringLiteral("LM") + QString::number(i);
        bind(lf, [this, form, lf] {
            PullFiles();
            // The path is taken from the item's caption when it is chosen, not when it is bound,
            // because the captions change with the lists. The caption must therefore keep a form
            // from which RecentItemPathFromCaption can recover the path.
            OpenRecentRecorder(FFiles, FOpenSeams, RecentItemPathFromCaption(form->Action(lf)->text()));
            PushFiles();
        });
        bind(lm, [this, form, lm] {
            PullFiles();
            OpenRecentMeasurement(FFiles, FOpenSeams, RecentItemPathFromCaption(form->Action(lm)->text()));
            PushFiles();
        });
    }
}

// Opens a recorder file and then one of its measurements, with the chart that normally follows an
// opening held back. The measurement is tried only when the recorder was opened, and the result is
// true only when both succeeded.
bool TMainFormWorkflows::OpenStoredMeasurement(const QString& ARidFile, const QString& AMidFile)
{
    PullFiles();
    bool opened = OpenRecorderFile(FFiles, FOpenSeams, ARidFile, false, false, true, true);
    if (opened) {
        // The type's own choice comes back once this measurement is open.
        bool& view = TypeIniOptions().AfterSSView;
        // Read after the recorder has been opened, because that step may switch the type and with
        // it these options; a value taken earlier could belong to the previous type.
        const bool keep = view;
        view = false;
        opened = OpenMeasurement(FFiles, FOpenSeams, AMidFile, true);
        TypeIniOptions().AfterSSView = keep;
    }
    // Pushed after a failure too, so the shared state agrees with whatever the opening left in
    // FFiles.
    PushFiles();
    return opened;
}

// --- The window's side ------------------------------------------------------------------

void TMainForm::SetRuleEnabled(const QString& name, bool enabled)
{
    // The rule's wish is recorded even for an item that has no operation yet, so it can count once
    // the item is bound. A later call for the same name replaces the earlier wish, and
    // RefreshEnabled works out the state that is shown.
    FRuleEnabled.insert(name, enabled);
    RefreshEnabled(name);
}

void TMainForm::SetRecentItem(const QString& name, const QString& caption, bool visible)
{
    // A name without a menu item is ignored, so a list with more entries than the menu has items
    // does no harm.
    QAction* action = Action(name);
    if (!action)
        return;
    action->setText(caption);
    action->setVisible(visible);
}
