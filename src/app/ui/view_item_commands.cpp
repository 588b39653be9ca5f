/*
 * Connects View menu items to lambdas that work out a file path and pass it to the main form's
 * workflows, or for screenshots to the shell. The paths are worked out when an item is triggered,
 * not when it is bound, so each command sees the measurement and recorder type current at that
 * moment. The items for earlier conversions first require an open measurement, then ask for a
 * file. Cancelling a dialog gives an empty path or list, which ends the command without a message.
 * Register listings are written from their images on demand before they are shown.
 */
#include "app/ui/view_item_commands.h"

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <functional>

#include "app/main_form_state.h"
#include "app/main_menu.h"
#include "app/sleep_workflow.h"
#include "app/ui/main_form.h"
#include "app/ui/main_form_workflows.h"
#include "app/view_commands.h"
#include "app/view_item_files.h"
#include "conversion/ui/small_setting_forms.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/message_box.h"
#include "foundation/register_image.h"
#include "foundation/ui/shell_open.h"
#include "foundation/veltara_utils.h"
#include "memory_reports/register_listings.h"
#include "programming/snms_report.h"

namespace {

// Does nothing while there is no workflows object, so callers need no check of their own.
void ShowText(const QString& AFile)
{
    if (TMainFormWorkflows* w = MainFormWorkflows())
        w->LoadTableText(AFile);
}

// The open measurement, or a message that there is none.
bool MeasurementOpen(const QString& ACaption)
{
    // Both conditions must hold. Sequence number 0 counts as a measurement; a file name with
    // sequence number -1 still leads to the message.
    if (!MainFormState().DataFileName.isEmpty() && CurrentLogger().SequenceNumber() >= 0)
        return true;
    ThreadSafeMessageBox(ACaption, QStringLiteral("No measurement is selected."), MB_OK | MB_ICONINFORMATION);
    return false;
}

// "Select previous conversion" in the sequence's conversion folder; the
// chosen file's path, empty on Cancel.
QString SelectPrevious(TMainForm* AForm, const QString& AMask)
{
    // The folder depends on the current sequence number, so callers run MeasurementOpen first.
    const QString folder = SequenceConversionFolder(MainFormState().DataPath, CurrentLogger().SequenceNumber());
    TSelectPreviousDatForm dialog(AForm);
    dialog.setObjectName(QStringLiteral("SelectPreviousDatForm"));
    // OK without a chosen file counts as Cancel.
    if (dialog.Execute(folder, AMask) != QDialog::Accepted || dialog.Chosen().isEmpty())
        return QString();
    // The two parts are joined as they stand, which relies on the folder ending in a separator.
    return folder + dialog.Chosen();
}

// The listings of a measurement's images: each made from its image when
// missing, then shown; the comparison only when it found differences.
void ShowRegisterListings(const QString& ABase)
{
    // Remembers whether any listing reached the screen. The fallback below takes the first entry
    // of RegisterListings, so that list must not be empty.
    bool shown = false;
    for (const TRegisterListing& l : RegisterListings(ABase)) {
        const bool comparison = l.Listing.endsWith(QLatin1String(".DMD"), Qt::CaseInsensitive);
        // An existing listing is shown as it is and not written again. A missing one is written
        // only if its source image exists, and the extension picks the writer, with MDR as the
        // remaining case.
        if (!QFileInfo(l.Listing).isFile() && QFileInfo(l.Source).isFile()) {
            if (l.Listing.endsWith(QLatin1String(".MET"), Qt::CaseInsensitive))
                WriteMETFile(ABase);
            else if (l.Listing.endsWith(QLatin1String(".MRT"), Qt::CaseInsensitive))
                WriteMRTFile(ABase);
            else if (comparison)
                WriteDMDFile(ABase);
            else
                WriteMDRFile(ABase);
        }
        // The file is looked for again because it may still be missing: there was no source image,
        // or the writer made no file.
        if (!QFileInfo(l.Listing).isFile() || (comparison && DmdErrorCount() == 0))
            continue;
        ShowText(l.Listing);
        shown = true;
    }
    // Nothing to list: the message names the first listing.
    if (!shown)
        ShowText(RegisterListings(ABase).first().Listing);
}

// The start folder for the open dialogs: the data path while UserDefOn() holds, otherwise the
// folder of the type.
QString BrowseFolder()
{
    const TMainFormState& mf = MainFormState();
    return CurrentLogger().UserDefOn() ? mf.DataPath : TypePath();
}

}  // namespace

QStringList AskOpenFiles(QWidget* AParent, const QString& ATitle, const QString& AFolder, const QString& AFilter,
                         bool AMultiple)
{
    QFileDialog dialog(AParent, ATitle, AFolder, AFilter);
    dialog.setObjectName(QStringLiteral("OpenDialog2"));
    // Without AMultiple the dialog accepts one existing file, so callers may take first() once
    // they know the list is not empty.
    dialog.setFileMode(AMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // In Qt's own dialog this option blocks renaming, deleting and creating folders, so the user
    // can only pick.
    dialog.setOption(QFileDialog::ReadOnly);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

void BindViewItemCommands(TMainForm& AForm)
{
    // The lambdas outlive this call, so they capture this pointer by value. The form itself must
    // live as long as its actions.
    TMainForm* form = &AForm;
    // Items kept only for their place never run anything.
    auto bind = [&AForm](const QString& AName, std::function<void()> AOperation) {
        // A name that is not in the menu table is skipped silently, just like an item marked
        // NoOperation.
        const TMenuItemDef* def = FindMenuItem(AName);
        if (def && !def->NoOperation)
            AForm.BindAction(AName, std::move(AOperation));
    };
    // Reads the data file name at each call. With a measurement file run.DAT, the extension .GPS
    // gives run.GPS in the same folder. It captures nothing, so the actions below can hold a copy.
    auto measurementFile = [](const char* AExt) {
        return ChangeFileExt(MainFormState().DataFileName, QLatin1String(AExt));
    };

    // The earlier conversions of the sequence, as charts and as text.
    for (const TNamedKind& k : ChartKindMenuItems()) {
        // Copied out of the table entry so that the stored action does not refer to the loop
        // variable. An entry named Abc binds the item AbcPrevious.
        const int kind = k.Kind;
        bind(QString::fromLatin1(k.Name) + QStringLiteral("Previous"), [form, kind] {
            if (!MeasurementOpen(QStringLiteral("View Data")))
                return;
            const QString file = SelectPrevious(form, PreviousChartMask(kind));
            if (!file.isEmpty())
                if (TMainFormWorkflows* w = MainFormWorkflows())
                    w->ViewData(file, kind);
        });
    }
    // This helper captures by reference because it is only called inside this function. The action
    // it binds lives longer and therefore copies the form pointer and the extension.
    auto previousText = [&](const QString& AItem, const QString& AExtension) {
        bind(AItem, [form, AExtension] {
            if (!MeasurementOpen(QStringLiteral("View")))
                return;
            const QString file = SelectPrevious(form, PreviousTextMask(AExtension));
            if (!file.isEmpty())
                ShowText(file);
        });
    };
    for (const TNamedKind& k : TextViewMenuItems())
        previousText(QString::fromLatin1(k.Name) + QStringLiteral("Previous"), TextViewExtension(k.Kind));
    previousText(QStringLiteral("OORFilePrevious"), QStringLiteral(".OOR"));

    // Single reports of the measurement.
    const struct {
        const char* Item;
        const char* Ext;
    } reports[] = {{"OORFileCurrent", ".OOR"}, {"DAC1", ".DAC"}, {"ViewGPS1", ".GPS"},
                   {"ViewGPS2", ".POS"},       {"ViewAllGpsCodes", ".AGF"}};
    for (const auto& r : reports) {
        // The pointer stays valid after the local array is gone, since it points to a string
        // literal.
        const char* ext = r.Ext;
        AForm.BindAction(QLatin1String(r.Item), [measurementFile, ext] { ShowText(measurementFile(ext)); });
    }

    // Register listings of the measurement, or of a MED file chosen.
    AForm.BindAction(QStringLiteral("ViewMETCurrent"), [] {
        const TMainFormState& mf = MainFormState();
        // The base is worked out anew at each click from the measurement, the recorder file, the
        // RID image and the recorder name, so a change of recorder is picked up.
        ShowRegisterListings(
            RegisterListingBase(mf.DataFileName, mf.RecorderFileName, RIDImage(), CurrentLogger().RecorderName));
    });
    AForm.BindAction(QStringLiteral("Select1"), [form] {
        // The chosen MED file itself serves as the base of the listings, so no measurement has to
        // be open.
        const QStringList files = AskOpenFiles(form, QStringLiteral("Select a MED file"), BrowseFolder(),
                                               MedFileFilter(CurrentLogger().RecorderName));
        if (!files.isEmpty())
            ShowRegisterListings(files.first());
    });

    AForm.BindAction(QStringLiteral("TxtBrowse"), [form] {
        const QStringList files =
            AskOpenFiles(form, QLatin1String(TextBrowseTitle), BrowseFolder(), TextBrowseFilter());
        // A typed name can get past the dialog's filter, so the file is tested again here. One
        // that fails the test is dropped without a message.
        if (!files.isEmpty() && IsBrowsableTextFile(files.first()))
            ShowText(files.first());
    });
    AForm.BindAction(QStringLiteral("ViewLogFile"), [] { ShowText(SnmsLogFileName(CurrentLogger().TypeNr())); });
    AForm.BindAction(QStringLiteral("Screenshots1"), [form] {
        // The returned list lives until the loop ends. Each picked file is opened separately, and
        // after Cancel the loop has nothing to run over.
        for (const QString& file :
             AskOpenFiles(form, QLatin1String(ScreenshotsTitle), ScreenshotFolder(MainFormState().Dir),
                          QStringLiteral("Screenshots (*.jpg)"), true))
            ShellOpenFile(file);
    });

    // The production log of the quick tests (production mode adds the item).
    if (QAction* f9 = AForm.findChild<QAction*>(QStringLiteral("F9LogFile"))) {
        // The form as context object ends the connection when the form is destroyed. Each call of
        // this function would add another connection, and one click would then show the log
        // several times.
        QObject::connect(f9, &QAction::triggered, form,
                         [] { ShowText(ProductionLogFileName(CurrentLogger().TypeNr())); });
        f9->setEnabled(true);
    }
}
