/*
 * Connects the Help menu to the manuals, the update check and the support ticket. A manual's path
 * is worked out when its entry is clicked and opened with the desktop's viewer; if the file is
 * missing, the user can start a download. The download runs behind a modal waiting window and
 * reports its outcome through one Finished handler, which also disposes of the download object.
 */
#include "app/ui/help_commands.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "app/help_manuals.h"
#include "app/main_form_state.h"
#include "app/online_downloads.h"
#include "app/ui/main_form.h"
#include "app/ui/support_ticket_forms.h"
#include "app/update_check.h"
#include "foundation/current_logger.h"
#include "foundation/general_type.h"
#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "foundation/ui/shell_open.h"

namespace {

// Error code of the shell for a file that is not there.
constexpr int FileNotFound = 2;

}  // namespace

TFormDownloadingHelpFiles::TFormDownloadingHelpFiles(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormDownloadingHelpFiles"));
    setWindowTitle(QStringLiteral("Please wait!"));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Updating manuals please wait..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(Label1);
    // Closing it does not stop the download; it closes itself at the end.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
}

// The returned object deletes itself after Finished, so a caller must not keep the pointer beyond
// that signal.
TOnlineDownloads* DownloadHelpFiles(QWidget* parent)
{
    const QString caption = QStringLiteral("Download Help Files");
    QString error;
    TOnlineDownloads* downloads = CreateOnlineDownloads(parent, &error);
    if (!downloads) {
        // A problem with the server setting itself is told in preference to the general creation
        // error, which is used only when the setting shows none.
        const QString problem = UpdateServerProblem(UpdateServerSetting());
        ThreadSafeMessageBox(caption, problem.isEmpty() ? error : problem,
                             MB_OK | MB_ICONINFORMATION);
        return nullptr;
    }
    auto* window = new TFormDownloadingHelpFiles(parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The user waits for the manuals; the rest of the program with him.
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    // The window deletes itself on closing and can also go with its parent; the guarded pointer
    // then turns null, so the handler below does not close a dead window.
    QPointer<TFormDownloadingHelpFiles> guard(window);
    const QString folder = QDir::toNativeSeparators(ProgramFile(QStringLiteral("Hlp")));
    QObject::connect(downloads, &TOnlineDownloads::Finished, downloads, [downloads, guard, caption, folder] {
        if (guard)
            guard->close();
        if (!downloads->Errors().isEmpty())
            ThreadSafeMessageBox(caption,
                                 QStringLiteral("The help files could not be downloaded; the manuals are as they "
                                                "were.\r") + downloads->Errors().join(QLatin1Char('\r')),
                                 MB_OK | MB_ICONERROR);
        else
            ThreadSafeMessageBox(caption, QStringLiteral("The help manuals are downloaded into\r") + folder,
                                 MB_OK | MB_ICONINFORMATION);
        // This runs inside the object's own signal, so deletion is left to the event loop; a
        // direct delete would destroy the sender while it is still emitting.
        downloads->deleteLater();
    });
    // Started only after the handler is connected, so even an immediate end is not missed.
    downloads->StartHelpFiles();
    return downloads;
}

void OpenHelpManual(const QString& path, QWidget* parent)
{
    // An empty path means there is no manual to open, and nothing is shown.
    if (path.isEmpty())
        return;
    if (QFileInfo::exists(path)) {
        ShellOpenFile(path);
        return;
    }
    const int answer = ThreadSafeMessageBox(
        ApplicationName(ApplicationType()),
        ShellOpenErrorText(FileNotFound) + QLatin1Char('\r') + QDir::toNativeSeparators(path) +
            QStringLiteral("\rDo you want to download the help files?"),
        MB_YESNO | MB_ICONERROR);
    // The download only starts here; the manual asked for is not opened when it ends, so the user
    // picks the entry again.
    if (answer == IDYES)
        DownloadHelpFiles(parent);
}

void BindHelpCommands(TMainForm& AForm)
{
    TMainForm* form = &AForm;
    // Read at each click, so the entries follow a later change of the program folder, just as they
    // follow a change of recorder type.
    auto folder = [] { return MainFormState().Dir; };
    AForm.BindAction(QStringLiteral("SeeManual"), [form, folder] {
        OpenHelpManual(UserManualPath(folder(), ApplicationType(), CurrentLogger().TypeNr(),
                                      CurrentLogger().SubTypeActive()),
                       form);
    });
    AForm.BindAction(QStringLiteral("Tutorial1"), [form, folder] {
        OpenHelpManual(TroubleshootingPath(folder(), ApplicationType(), CurrentLogger().TypeNr()), form);
    });
    AForm.BindAction(QStringLiteral("UsingHelp1"),
                     [form, folder] { OpenHelpManual(ReleaseNotesPath(folder(), ApplicationType()), form); });
    // Unlike the other manuals, a missing telemetry manual is only reported, with no download
    // offered.
    AForm.BindAction(QStringLiteral("VLtelemetry"), [folder] {
        const QString path = TelemetryManualPath(folder());
        if (QFileInfo::exists(path))
            ShellOpenFile(path);
        else
            ThreadSafeMessageBox(QStringLiteral("VL-telemetry"),
                                 ShellOpenErrorText(FileNotFound) + QLatin1Char('\r') +
                                     QDir::toNativeSeparators(path),
                                 MB_OK | MB_ICONERROR);
    });
    // The main window's own check at start-up passes false here instead.
    AForm.BindAction(QStringLiteral("CheckforUpdates1"), [form] { CheckForUpdates(true, form); });
    AForm.BindAction(QStringLiteral("DownLoadHelpFiles1"), [form] { DownloadHelpFiles(form); });
    // TMainForm::SubmitTicket triggers this entry by its name, so the two names must stay the
    // same.
    AForm.BindAction(QStringLiteral("ZipSend1"), [form] { RunSupportTicket(form); });
}
