/*
 * Imports converted data files into the chart and table window and restores recorder backups, both
 * from the File menu. An import loads the file completely before it touches the recent list or the
 * type's settings file. A restore passes through name check, reading, image check and question in
 * turn, and any of them can end it before the recorder settings change. During the restore the
 * backup's name stands in for the recorder's, and the saved settings are put back afterwards.
 */
#include "app/ui/import_backup_commands.h"

#include <QAction>
#include <QFileInfo>
#include <exception>
#include <memory>

#include "app/backup_file_check.h"
#include "app/main_form_state.h"
#include "app/recent_lists.h"
#include "app/recorder_image_files.h"
#include "app/ui/main_form.h"
#include "app/ui/main_form_workflows.h"
#include "app/ui/view_item_commands.h"
#include "app/view_commands.h"
#include "app/view_item_files.h"
#include "data/data_set.h"
#include "data/ui/tabular_forms.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/memory_capacity.h"
#include "foundation/message_box.h"
#include "foundation/recorder_files_setup.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/register_image_ops.h"
#include "foundation/text_codec.h"
#include "foundation/veltara_utils.h"
#include "link/connection.h"
#include "link/data_retrieval.h"
#include "app/main_form_messages.h"
#include "memory_reports/register_listings.h"
#include "app/ui/backup_restore_form.h"

namespace {

int Show(const TWorkflowMessage& AMessage)
{
    return ThreadSafeMessageBox(AMessage.Caption, AMessage.Text, AMessage.Type);
}

// suffix() gives the text after the last dot without the dot, so the dot is put back and the case
// levelled: "run.old.abc" is looked up as ".ABC".
int TrendKindOf(const QString& AFileName)
{
    return FileExtToTrendTypeNr(QLatin1Char('.') + QFileInfo(AFileName).suffix().toUpper());
}

// The data set of a file, or the reader's message naming file and line.
std::unique_ptr<TData> LoadDataFile(const QString& AFileName, QString& AError)
{
    try {
        return TData::CreateFromFile(AFileName);
    } catch (const EFileError& e) {
        AError = e.Message();
    } catch (const EConvertError& e) {
        AError = e.Message();
    } catch (const std::exception& e) {
        // A general exception need not say which file failed, so the name is put in front.
        AError = AFileName + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
    }
    return nullptr;
}

void ShowImportItems(TMainForm& AForm, const QString& AItem)
{
    // A reference into the main form's state, not a copy, so it is the stored list that is handed
    // over for the update.
    QStringList& list = MainFormState().RecentImportFiles;
    for (const TRecentMenuItem& item :
         UpdateRecentList(list, AItem, AItem.isEmpty(), QString::fromLatin1(RecentImportFilesPrefix)))
        AForm.SetRecentItem(item.Name, item.Caption, item.Visible);
}

// Opens the file without the other steps of ImportDataFile: the recent list keeps its order, no
// settings are written and no .CIT report is loaded.
void OpenRecentImport(const QString& AFileName)
{
    if (!QFileInfo(AFileName).isFile()) {
        ThreadSafeMessageBox(QStringLiteral("File not found"),
                             AFileName + QStringLiteral("\rPlease use the browser"), MB_OK | MB_ICONERROR);
        return;
    }
    QString error;
    if (!TTabularGraphForm::OpenDataFile(AFileName, TrendKindOf(AFileName) == 15, &error))
        ThreadSafeMessageBox(QStringLiteral("Import Data File"), error, MB_OK | MB_ICONERROR);
}

}  // namespace

void RestoreBackupFile(TMainForm& AForm, const QString& AFileName)
{
    TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    // Both checks answer with a message whose empty text means passed.
    const TWorkflowMessage name = CheckBackupFileName(AFileName, type);
    if (!name.Text.isEmpty()) {
        Show(name);
        return;
    }
    QString error;
    // Must come before the image check, which examines the shared backup image and not the file.
    if (!ReadRBDFile(AFileName, &error)) {
        Show({QStringLiteral("RBD file error"),
              QStringLiteral("Unable to load file\r") + AFileName +
                  (error.isEmpty() ? QString() : QStringLiteral("\r") + error) + QStringLiteral("\rPlease try again"),
              MB_OK | MB_ICONERROR});
        return;
    }
    const int bytes = static_cast<int>(QFileInfo(AFileName).size());
    const TWorkflowMessage image = CheckBackupImage(AFileName, RBDImage(), logger.GetMaxIndSize(), bytes);
    if (!image.Text.isEmpty()) {
        Show(image);
        return;
    }
    if (Show(RestoreBackupQuestion(AFileName)) != IDOK)
        return;

    // Keeps the recorder name, paths and recent measurements; Last2Settings below puts them back
    // whether the restore succeeded or not.
    AForm.Settings2Last();
    // Only the last suffix is dropped: "lake.v2.rbd" becomes "LAKE.V2".
    logger.RecorderName = QFileInfo(AFileName).completeBaseName().toUpper();
    // The patch comes before the copy, so that the parameter image is taken from the patched data.
    PatchSerial1000Image(RBDImage(), logger.GetMaxIndSize());
    CopyRbdToParameterImage();
    // Communication errors are shown for the length of the restore; afterwards the flag is set to
    // false, whatever it was before.
    ShowComErrors() = true;
    const bool restored = RunRestoreRecorderBackup(&AForm, false);
    ShowComErrors() = false;
    if (restored) {
        if (IsResetPulseType(static_cast<int>(type)))
            AForm.SetStatusPanel(spLinkState, QString());
        DataRetrieved() = true;
    }
    AForm.Last2Settings();
    AForm.UpdateStatusBarConnectionInfo(false);
}

bool ImportDataFile(TMainForm& AForm, const QString& AFileName)
{
    QString error;
    // Loading comes first, so a refused file leaves the recent list and the settings untouched.
    std::unique_ptr<TData> data = LoadDataFile(AFileName, error);
    if (!data) {
        ThreadSafeMessageBox(QStringLiteral("Import Data File"), error, MB_OK | MB_ICONERROR);
        return false;
    }
    ShowImportItems(AForm, AFileName);
    // Keeps the new recent list on disk. A failed write shows its own message and does not stop
    // the import.
    AForm.WriteTypeIniFile();
    // The report sits beside the data file under the same base name: "run1.dat" looks for
    // "run1.CIT".
    const QString cit = ChangeFileExt(AFileName, QStringLiteral(".CIT"));
    if (QFileInfo(cit).isFile())
        if (TMainFormWorkflows* w = MainFormWorkflows())
            w->LoadTableText(cit);
    // Ownership of the data set passes to the window here; data must not be used afterwards.
    TTabularGraphForm::OpenGraphFile(std::move(data), TrendKindOf(AFileName) == 15);
    return true;
}

void BindImportBackupCommands(TMainForm& AForm)
{
    TMainForm* form = &AForm;
    if (QAction* browse = AForm.Action(QStringLiteral("BrowseforImport")))
        browse->setText(ImportBrowseCaption(DataFileFilterMask(ApplicationType())));
    AForm.BindAction(QStringLiteral("BrowseforImport"), [form] {
        const QStringList files = AskOpenFiles(form, QLatin1String(ImportDataTitle), MainFormState().ImportPath,
                                               ImportDataFileFilter(ApplicationType()), true);
        if (files.isEmpty())
            return;
        MainFormState().ImportPath = QFileInfo(files.first()).absolutePath();
        // Each file is imported on its own, so a refused one does not stop the rest; the last one
        // that opens ends up first in the recent list.
        for (const QString& f : files)
            ImportDataFile(*form, f);
    });
    for (int i = 1; i <= RecentItemCount; ++i) {
        const QString li = QString::fromLatin1(RecentImportFilesPrefix) + QString::number(i);
        // The path is taken from the caption at the click, because the captions are rewritten
        // whenever the recent list changes.
        AForm.BindAction(li, [form, li] { OpenRecentImport(RecentItemPathFromCaption(form->Action(li)->text())); });
    }
    AForm.BindAction(QStringLiteral("RecorderBackup1"), [form] {
        const TLoggerType type = CurrentLogger().TypeNr();
        const QStringList files =
            AskOpenFiles(form, BackupDialogTitle(type), MainFormState().RBDPath, BackupDialogFilter(type));
        if (!files.isEmpty())
            RestoreBackupFile(*form, files.first());
    });
}
