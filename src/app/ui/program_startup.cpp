#include "app/ui/program_startup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <exception>

#include "app/online_downloads.h"
#include "app/open_files.h"
#include "app/questions_in_turn.h"
#include "app/ui/about_box.h"
#include "app/ui/aftertest_commands.h"
#include "app/ui/connection_wizard_commands.h"
#include "app/ui/group_commands.h"
#include "app/ui/help_commands.h"
#include "app/ui/estimate_commands.h"
#include "app/ui/main_form.h"
#include "app/ui/online_commands.h"
#include "app/ui/link_tool_commands.h"
#include "app/ui/main_form_workflows.h"
#include "app/ui/reconversion_commands.h"
#include "app/ui/satellite_commands.h"
#include "app/ui/settings_commands.h"
#include "app/ui/signal_end.h"
#include "app/ui/sequence_start_commands.h"
#include "app/ui/import_backup_commands.h"
#include "app/ui/view_item_commands.h"
#include "app/ui/wizard_commands.h"
#include "app/ui/wizard_handler_form.h"
#include "foundation/general_type.h"
#include "foundation/logger_type.h"
#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "foundation/progress.h"
#include "foundation/recorder_state.h"
#include "foundation/ui/message_box_presenter.h"
#include "foundation/ui/progress_window.h"
#include "link/link_owner.h"
#include "programming/battery_life.h"

TTicketKeyboardHook::TTicketKeyboardHook(QObject* parent) : QObject(parent) {}

bool TTicketKeyboardHook::eventFilter(QObject* watched, QEvent* event)
{
    // A key reaches the window first and then its widgets; act on it once,
    // at the window.
    if (event->type() == QEvent::KeyRelease && watched->isWindowType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && (key->key() == Qt::Key_Print || key->key() == Qt::Key_F1)) {
            if (TMainForm* form = ::MainForm()) {
                // Run after the key's own handling, outside the filter.
                // Entries as the menu's are: they ask before anything is done.
                if (key->key() == Qt::Key_Print)
                    QMetaObject::invokeMethod(form, [form] {
                        const TEntryRun entry(QStringLiteral("Screenshot"));
                        form->SaveScreenshotToFile();
                    }, Qt::QueuedConnection);
                else
                    QMetaObject::invokeMethod(form, [form] {
                        const TEntryRun entry(QStringLiteral("Submit Ticket"));
                        form->SubmitTicket();
                    }, Qt::QueuedConnection);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

TProgram::~TProgram()
{
    // The signals act as without the program from here on.
    FSignalEnd.reset();
    if (FKeyboardHook && qApp)
        qApp->removeEventFilter(FKeyboardHook.get());
    FKeyboardHook.reset();
    FWizardHandlerForm.reset();
    FAboutBox.reset();
    FMainForm.reset();
    SetProgressWindow(nullptr);
    FProgressWindow.reset();
    FPresenter.reset();
}

std::unique_ptr<TProgram> StartProgram(const QStringList& arguments, const TBuildVersion& build, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return std::unique_ptr<TProgram>();
    };
    std::unique_ptr<TProgram> program(new TProgram);
    program->FOptions = ParseCommandLine(arguments);
    if (!program->FOptions.Ok)
        return fail(program->FOptions.Error);

    if (InitProgramFolder(arguments).isEmpty())
        return fail(QStringLiteral("The program folder cannot be created: %1").arg(ResolveProgramFolder(arguments)));

    // Message boxes and the "Please Wait !" window asked for by any thread
    // are shown by these on the main thread.
    program->FPresenter = std::make_unique<TMessageBoxPresenter>();
    program->FProgressWindow = std::make_unique<TMF>();
    SetProgressWindow(program->FProgressWindow.get());

    program->FStartup = ApplicationStartup(SupportedRecorderTypes(), atOrbanel, build);
    if (!program->FStartup.Ok)
        return fail(program->FStartup.Error);
    QApplication::setApplicationVersion(program->FStartup.ApplicationVersion);
    QApplication::setApplicationDisplayName(program->FStartup.Title);

    TMainFormOptions formOptions;
    formOptions.ProductionFlag = program->FOptions.Production;
    try {
        program->FMainForm = std::make_unique<TMainForm>(formOptions);
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
    TMainForm* form = program->FMainForm.get();
    // Results a run left half replaced when the program last ended inside
    // it are put back before anything reads them.
    const TWorkflowMessage putBack = PutBackCutRunsAtStart();
    // The recorder workflows on the window's menu.
    InstallMainFormWorkflows(form);
    BindGroupCommands(*form);
    BindSequenceStartCommands(*form);
    BindEstimateCommands(*form);
    BindReconversionCommands(*form);
    BindSettingsCommands(*form);
    BindConnectionWizard(*form);
    BindOnlineCommands(*form);
    BindAfterTestCommands(*form);
    BindHelpCommands(*form);
    StartOnlineDownloads(form);  // in the background; failures go to the event log

    program->FAboutBox = std::make_unique<TOBAboutForm>(
        ApplicationName(ApplicationType()), program->FStartup.AboutText,
        ApplicationType() == atKestrova ? nullptr : form->Menu(QStringLiteral("Help1")), form);

    program->FWizardHandlerForm = std::make_unique<TWizardHandlerForm>(form);
    // A battery life entered in a wizard counts for that wizard only.
    program->FWizardHandlerForm->RunEnded = [] { BatteryLifeEntered() = false; };
    BindWizardCommands(*form);
    BindLinkToolCommands(*form);
    BindSatelliteCommands(*form);
    // The production log of the quick tests, shown in production mode only.
    if (ProductionMode()) {
        if (QMenu* logFiles = form->Menu(QStringLiteral("LogFiles1"))) {
            QAction* f9 = logFiles->addAction(QStringLiteral("F9 Log File (LF9)"));
            f9->setObjectName(QStringLiteral("F9LogFile"));
        }
    }
    BindViewItemCommands(*form);
    BindImportBackupCommands(*form);

    // Bad rows of the heart filter table file are told once the window is up,
    // in turn with the other boxes of the start-up (never under or over one).
    if (const QStringList refused = program->FStartup.HeartFilterTableRefusals; !refused.isEmpty())
        QTimer::singleShot(0, form, [form, refused] {
            AskInTurn(form, [refused] {
                ThreadSafeMessageBox(QStringLiteral("Heart filter table"), HeartFilterTableRefusalText(refused),
                                     MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
            });
        });

    // What could not come back, or stays, is told once the window is up.
    if (!putBack.Text.isEmpty())
        QTimer::singleShot(0, form, [form, putBack] {
            AskInTurn(form, [putBack] {
                ThreadSafeMessageBox(putBack.Caption, putBack.Text, putBack.Type | MB_SETFOREGROUND);
            });
        });

    program->FKeyboardHook = std::make_unique<TTicketKeyboardHook>();
    qApp->installEventFilter(program->FKeyboardHook.get());
    // From here on the program can end whole when the system ends it.
    program->FSignalEnd = std::make_unique<TSignalEnd>(form);
    return program;
}
