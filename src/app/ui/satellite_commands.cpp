/*
 * Connects the tag's menu items to section retrieval, the Argos import and the bootloader wizard.
 * A section command goes from BindSatelliteCommands through RetrieveSection to the workflow, which
 * calls back into DownloadWithProgress for the transfer; that runs on a worker while a local event
 * loop keeps the window alive. The worker and the Cancel button share GlobalDelay, and the import
 * marks its duration in ArgosImportMode. The wizard is registered at binding time and looked up
 * again when its command is chosen.
 */
#include "app/ui/satellite_commands.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <memory>

#include "app/main_form_state.h"
#include "app/reconversion_workflow.h"
#include "app/satellite_sections.h"
#include "app/ui/main_form.h"
#include "app/ui/settings_forms.h"
#include "app/ui/wizard_handler_form.h"
#include "app/wizard_definitions.h"
#include "data/data_set.h"
#include "data/ui/tabular_forms.h"
#include "foundation/current_logger.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/text_codec.h"
#include "link/connection.h"
#include "link/delay.h"
#include "link/memory_download.h"
#include "satellite/argos_import.h"
#include "satellite/pthverix_bootloader.h"
#include "satellite/ui/bl_window.h"
#include "satellite/ui/tag_values_form.h"
#include "link/program_workers.h"

namespace {

const QString SectionCaption = QStringLiteral("Retrieve Section");

// Progress of a section download, carried to the dialog on the main thread.
class TSectionStatus : public TIgnoreDataStats {
public:
    explicit TSectionStatus(QProgressDialog* ADialog) : FDialog(ADialog) {}
    // Called from the download worker, which must not touch a widget. The value is copied into a
    // queued call that runs in the dialog's own thread, so the worker does not wait for the
    // repaint.
    void SetProgress(int AValue) override
    {
        QPointer<QProgressDialog> d = FDialog;
        QMetaObject::invokeMethod(
            FDialog, [d, AValue] { if (d) d->setValue(AValue); }, Qt::QueuedConnection);
    }

private:
    QPointer<QProgressDialog> FDialog;
};

// The packet download on a worker, the window responsive, Cancel ending it.
bool DownloadWithProgress(QWidget* AParent, const QString& AFilePath, uint8_t ACommand, int ACount)
{
    // The maximum is at least 1 because Qt shows a range of 0 to 0 as a busy indicator without a
    // value.
    QProgressDialog dialog(QStringLiteral("Reading %1 bytes of the tag's memory section").arg(ACount),
                           QStringLiteral("Cancel"), 0, std::max(ACount, 1), AParent);
    dialog.setObjectName(QStringLiteral("SectionProgress"));
    dialog.setWindowTitle(SectionCaption);
    dialog.setWindowModality(Qt::WindowModal);
    // Reaching the maximum must not close or reset the dialog: the last bytes may be counted while
    // the worker is still busy. It goes away when this function returns.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    // Cancel only flags the shared delay. The loop below runs on until the worker has noticed and
    // returned, and the result is still the one the download reports.
    QObject::connect(&dialog, &QProgressDialog::canceled, [] { GlobalDelay().Cancel(); });
    // The cancel flag outlives a download, so it is cleared before the worker starts; otherwise an
    // earlier Cancel could end this run too.
    GlobalDelay().Reset();
    GlobalDelay().SetCanceled(false);
    TSectionStatus status(&dialog);
    const TLoggerType type = CurrentLogger().TypeNr();
    bool ok = false;
    QEventLoop loop;
    // The lambda holds ok, status and the parameters by reference, so this function must not
    // return before the worker has ended.
    std::unique_ptr<QThread> worker(QThread::create(
        [&] { ok = DownloadMemoryToFile(ACount, AFilePath, type, status, ACommand, 1); }));
    // Connected before start(). The signal comes from the worker thread and is therefore queued
    // for the loop, so even a download that ends before exec() still makes the loop quit.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    TrackProgramWorker(worker.get());
    worker->start();
    loop.exec();
    // QThread emits finished shortly before the thread has really ended, and destroying a running
    // QThread aborts the program. Hence the wait after the loop, before the unique_ptr lets go.
    WaitForWorker(worker.get());
    GlobalDelay().Reset();
    return ok;
}

void ShowError(const QString& ACaption, const QString& AText)
{
    ThreadSafeMessageBox(ACaption, AText, MB_OK | MB_ICONERROR);
}

void RetrieveSection(TMainForm& AForm, int AKind, bool APart)
{
    TMainForm* form = &AForm;
    // The workflow chooses file, command and byte count and calls this for the transfer itself,
    // which keeps the dialog and the worker out of it.
    const TSectionDownload download = [form](const QString& AFilePath, uint8_t ACommand, int ACount) {
        return DownloadWithProgress(form, AFilePath, ACommand, ACount);
    };
    QString error;
    const bool ok = APart ? RetrieveTagSectionPart(AKind, download, &error) : RetrieveTagSection(AKind, download, &error);
    // A failure without a text ends silently; only one that brings an explanation gets a box.
    if (!ok && !error.isEmpty())
        ShowError(SectionCaption, error);
}

// Asks for the program values, the tag ID and the file in turn; giving up at one of them leaves
// before anything is imported. The parsed file is then split into light and statistics files,
// which the decoders read.
void ImportArgosData(TMainForm& AForm)
{
    const QString caption = QStringLiteral("Argos data");
    if (!EnsureTagUserValues(&AForm, caption, {TTagUserValue::ArgosProgramNumber, TTagUserValue::ArgosPlatformId}))
        return;
    QInputDialog ask(&AForm);
    ask.setObjectName(QStringLiteral("ArgosTagInput"));
    ask.setWindowTitle(caption);
    ask.setLabelText(QStringLiteral("Please type in tag ID"));
    if (ask.exec() != QDialog::Accepted)
        return;
    const QString tag = ask.textValue();
    if (!IsValidTagID(tag)) {
        // It names the tag's folder: nothing that leads out of it.
        ShowError(caption, QStringLiteral("\"%1\" is not a valid tag ID: use letters, digits, \"-\" and \"_\" only.")
                               .arg(tag));
        return;
    }
    QFileDialog open(&AForm, caption, QDir::currentPath(), QStringLiteral("Argos data (ArgosData*.csv)"));
    open.setObjectName(QStringLiteral("ArgosFileDialog"));
    open.setFileMode(QFileDialog::ExistingFile);
    open.setOption(QFileDialog::DontUseNativeDialog);
    open.setOption(QFileDialog::ReadOnly);
    if (open.exec() != QDialog::Accepted || open.selectedFiles().isEmpty()) {
        ThreadSafeMessageBox(caption, QStringLiteral("No file was selected."), MB_OK);
        return;
    }
    const QString file = open.selectedFiles().first();

    // Holds the import mode on until the function is left, exceptions included. It stands outside
    // the try block, so the mode is still on while a handler shows its error box.
    struct TImportMode {
        TImportMode() { ArgosImportMode() = true; }
        ~TImportMode() { ArgosImportMode() = false; }
    } mode;
    try {
        // The importer has to run first, since the two file names read below come from it. An
        // exception skips the remaining steps: if the light file fails, the statistics file is not
        // read.
        TParseArgosData importer(std::make_shared<TSplitString>());
        importer.ProcessArgosFile(file, ArgosProgramNumber(), ArgosPlatformId(), tag,
                                  {QStringLiteral("MA"), QStringLiteral("SR")});
        TPtHverixBuffers decoders;
        decoders.ReadBufferCalcLight(importer.LightFileName());
        decoders.ReadBufferCalcStat(importer.StatisticFileName());
    } catch (const EFileError& e) {
        ShowError(caption, e.Message());
    } catch (const EConvertError& e) {
        ShowError(caption, e.Message());
    } catch (const std::exception& e) {
        ShowError(caption, QString::fromLocal8Bit(e.what()));
    }
}

void RegisterBootloaderWizard(TMainForm& AForm)
{
    TMainForm* form = &AForm;
    const QString item = QStringLiteral("Wizard_BootLoader");
    // Actions and the captions given to RegisterWizard belong together by position, seven of each.
    // A step added, removed or moved here needs the same change there.
    std::vector<TWizardAction> actions = {
        [form] {
            // Leaving the directory dialog without OK does not stop the wizard; the settings are
            // just not written, and the present directory stays in use.
            if (TSetDirDlg::Execute(form))
                form->WriteTypeIniFile();
            return wrOK;
        },
        [] { return ComPortWizardStep(); },
        [] {
            // The connect step is installed elsewhere and may be unset; calling an empty function
            // would throw, so that case aborts the wizard instead.
            const TWizardSteps& s = WizardSteps();
            return s.ConnectToRecorder && s.ConnectToRecorder() ? wrOK : wrAbort;
        },
        [] { return CopyFirmwareFileStep(MainFormState().DataPath) ? wrOK : wrAbort; },
        [] { return StartBootloaderStep() ? wrOK : wrAbort; },
        [form] {
            // The window is opened first because the flashing reports to its progress object. It
            // is closed before the result is returned, on success and failure alike.
            TBLForm* window = TBLForm::Execute(form);
            const bool ok = FlashFirmwareStep(MainFormState().DataPath, window->Progress());
            TBLForm::Finish();
            return ok ? wrOK : wrAbort;
        },
        [item] {
            // Both answers end the step with wrOK; Yes additionally hands the wizard's own item
            // name to PostWizardCommand.
            const TWizardSteps& s = WizardSteps();
            if (ThreadSafeMessageBox(QStringLiteral("Repeat wizard"),
                                     QStringLiteral("Would you like to repeat the wizard for another logger?"),
                                     MB_YESNO | MB_ICONQUESTION) == IDYES &&
                s.PostWizardCommand)
                s.PostWizardCommand(item);
            return wrOK;
        },
    };
    RegisterWizard(item, std::move(actions),
                   {QStringLiteral("Set directory"), QStringLiteral("Select COM-port"),
                    QStringLiteral("Connect to PT Hverix"), QStringLiteral("Copy PTH files to subdir"),
                    QStringLiteral("Start BootLoader"), QStringLiteral("New Firmware to PT Hverix"),
                    QStringLiteral("Repeat Wizard")},
                   QStringLiteral("Run BootLoader"));
}

}  // namespace

void BindSatelliteCommands(TMainForm& AForm)
{
    PtHverixOpenGraph() = [](std::unique_ptr<TData> AData) {
        TTabularGraphForm::OpenGraphFile(std::move(AData), false);
    };
    ConvertCOTHook() = &TPtHverixBuffers::ConvertCOT;

    TMainForm* form = &AForm;
    struct TItem {
        const char* Name;
        int Kind;
        bool Part;
    };
    // Part selects the workflow function: "RetrieveBulkSection1024" ends in RetrieveTagSectionPart
    // with tsBulk, "RetrieveBulkSection" in RetrieveTagSection. The CTilt and Log sections have no
    // partial item.
    static constexpr TItem Items[] = {
        {"RetrieveBulkSection", tsBulk, false},
        {"RetrieveBulkSection1024", tsBulk, true},
        {"RetrieveConvertSection", tsConvert, false},
        {"RetrieveConvertSection1024", tsConvert, true},
        {"RetrieveCTiltSection", tsCTilt, false},
        {"RetrieveLightSection", tsLight, false},
        {"RetrieveLightSection1024", tsLight, true},
        {"RetrieveStatisticsSection", tsStatistics, false},
        {"RetrieveStatisticsSection1024", tsStatistics, true},
        {"RetrieveLogSection1", tsLog, false},
    };
    for (const TItem& i : Items)
        AForm.BindAction(QString::fromLatin1(i.Name), [form, i] { RetrieveSection(*form, i.Kind, i.Part); });
    AForm.BindAction(QStringLiteral("ImportArgosdata1"), [form] { ImportArgosData(*form); });

    RegisterBootloaderWizard(AForm);
    AForm.BindAction(QStringLiteral("Wizard_BootLoader"), [form] {
        // A production command that erases the tag's program: asked first.
        if (ThreadSafeMessageBox(QStringLiteral("Run BootLoader"),
                                 QStringLiteral("The BootLoader erases the program of the PT Hverix and loads "
                                                "PTH.hex into it.\rContinue?"),
                                 MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        // Looked up on each use, by the same name under which RegisterBootloaderWizard stored it;
        // the two strings must stay equal.
        TWizardHandler* handler = RegisteredWizard(QStringLiteral("Wizard_BootLoader"));
        if (handler && WizardHandlerForm())
            WizardHandlerForm()->Run(*handler);
    });
}
