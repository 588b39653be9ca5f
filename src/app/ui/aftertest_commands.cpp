/*
 * Binds four main-form actions to calibration and after-test work. Two commands take files from
 * SelectArcFiles and hand them to the conductivity optimization or to the writing of new RBD
 * files, turning exceptions into message boxes. The other two ask for an ID, run the dialog that
 * fits the recorder type and then open the report found under that ID. A cancelled selection or a
 * refused ID comes back empty and ends the command before any work starts.
 */
#include "app/ui/aftertest_commands.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <exception>
#include <memory>

#include "aftertest/after_test_setup.h"
#include "aftertest/conductivity_optimization.h"
#include "aftertest/new_rbd_files.h"
#include "aftertest/ui/after_test_dialogs.h"
#include "app/main_form_state.h"
#include "app/ui/main_form.h"
#include "app/ui/main_form_workflows.h"
#include "data/data_set.h"
#include "data/ui/tabular_forms.h"
#include "foundation/current_logger.h"
#include "foundation/general_type.h"
#include "foundation/message_box.h"
#include "foundation/program_end.h"

namespace {

void ShowError(const std::exception& e)
{
    ThreadSafeMessageBox(ApplicationName(ApplicationType()), QString::fromStdString(e.what()), MB_OK | MB_ICONERROR);
}

// Without a workflows object nothing is shown and the caller is not told.
void ShowText(const QString& AFile)
{
    if (TMainFormWorkflows* w = MainFormWorkflows())
        w->LoadTableText(AFile);
}

// Long production runs: the busy cursor while they work.
struct TBusyCursor {
    // Qt keeps override cursors on a stack, so each set needs exactly one restore; tying the pair
    // to an object's lifetime keeps them matched on every way out.
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

void ConductivityOptimization(TMainForm& AForm)
{
    const QStringList files = SelectArcFiles(AForm);
    if (files.isEmpty())
        return;
    TOptimizationViewer viewer;
    // The data set is owned by one holder at a time: the move passes it on to the graph form, and
    // the run must not use it afterwards.
    viewer.OpenGraph = [](std::unique_ptr<TData> AData) { TTabularGraphForm::OpenGraphFile(std::move(AData), false); };
    viewer.ShowText = ShowText;
    try {
        // Lives inside the try block, so when the run throws, the normal cursor is back before the
        // handler opens its message box.
        TBusyCursor busy;
        RunConductivityOptimization(files, CurrentLogger().TypeNr(), viewer);
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

// Handles the lists one after another and shows each result text, also for a list with failed
// entries. Failures are gathered over all lists and reported once at the end, while an exception
// stops the remaining lists.
void NewRbd(TMainForm& AForm)
{
    const QStringList files = SelectArcFiles(AForm);
    if (files.isEmpty())
        return;
    // "OK" only when every entry of every list was written; otherwise the
    // box names the entries that were not, with their reasons.
    QStringList failed;
    try {
        for (const QString& file : files) {
            const TNewRbdResult result = CreateNewRbdFiles(file, CurrentLogger());
            // Each list with failures adds a block: an empty line, the file name with a colon,
            // then what failed. A list without failures adds nothing, so an empty collection at
            // the end means success.
            if (!result.Failed.isEmpty())
                failed << QString() << QFileInfo(file).fileName() + QLatin1Char(':') << result.Failed;
            ShowText(result.ResultFile);
        }
    } catch (const std::exception& e) {
        // Failures gathered from earlier lists would be lost with the early return, so they are
        // appended to the exception's text.
        QString text = QString::fromStdString(e.what());
        if (!failed.isEmpty())
            text += QStringLiteral("\n\nBackup files not written before that:\n") + failed.join(QLatin1Char('\n'));
        ThreadSafeMessageBox(ApplicationName(ApplicationType()), text, MB_OK | MB_ICONERROR);
        return;
    }
    if (failed.isEmpty())
        ThreadSafeMessageBox(QString(), QStringLiteral("OK"), MB_OK);
    else
        ThreadSafeMessageBox(ApplicationName(ApplicationType()),
                             QStringLiteral("Not every backup file was written:\n") + failed.join(QLatin1Char('\n')),
                             MB_OK | MB_ICONWARNING);
}

// TDialog needs a constructor taking the form, the ID and the data path, and an exec(). The result
// of exec() is not used: whether a report opens depends on the .SPT file being there.
template <typename TDialog>
void RunAfterTestDialog(TMainForm& AForm, const QString& AArcID)
{
    // A copy, so that the dialog and the report lookup use the same folder even if the main form's
    // state changes while the dialog is open.
    const QString dataPath = MainFormState().UserDataPath;
    {
        TDialog dialog(&AForm, AArcID, dataPath);
        dialog.exec();
    }
    QString folder = dataPath;
    // Trailing slashes go before one is added: "D:/Data//" and the ID "AB-12" give
    // "D:/Data/AB-12.SPT". The size test leaves a path of "/" alone.
    while (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
        folder.chop(1);
    const QString report = folder + QLatin1Char('/') + AArcID + QStringLiteral(".SPT");
    // A dialog closed by the program's end opens nothing.
    if (QFileInfo(report).isFile() && !ProgramEndUnderWay())
        TTabularTextForm::OpenTextFile(report);
}

void AfterTest(TMainForm& AForm, bool AAlwaysTransmitter)
{
    const QString arcID = AskArcID(AForm);
    if (arcID.isEmpty())
        return;
    // The flag makes one command independent of the connected recorder's type. The type decides
    // only after the ID was entered, so the notice for an unsupported recorder also comes after
    // that question.
    const TLoggerType type = AAlwaysTransmitter ? BrakkaTxNr : CurrentLogger().TypeNr();
    switch (type) {
    case PelluneTiltNr: RunAfterTestDialog<TTiltAfterTest>(AForm, arcID); break;
    case PTHverixNr: RunAfterTestDialog<TPTHverixAfterTestGui>(AForm, arcID); break;
    case BrakkaTxNr: RunAfterTestDialog<TformBrakkaTxAfterTest>(AForm, arcID); break;
    default:
        ThreadSafeMessageBox(QString(), QStringLiteral("This logger does not have a after test feature"), MB_OK);
        break;
    }
}

}  // namespace

QStringList SelectArcFiles(TMainForm& AForm)
{
    QFileDialog dialog(&AForm, QStringLiteral("Select ARC file"), MainFormState().ImportPath,
                       QStringLiteral("(Calibration Result) (*.HTD *.PPD *.SSM *.htd *.ppd *.ssm)"));
    dialog.setObjectName(QStringLiteral("SelectArcFileDialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Keeps files from being renamed or deleted within the dialog; the option belongs to Qt's own
    // dialog, which the line above selects.
    dialog.setOption(QFileDialog::ReadOnly);
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    return dialog.selectedFiles();
}

QString AskArcID(TMainForm& AForm)
{
    QInputDialog dialog(&AForm);
    dialog.setObjectName(QStringLiteral("ArcIDInput"));
    dialog.setWindowTitle(QStringLiteral("After test"));
    dialog.setLabelText(QStringLiteral("Please type in the Arc ID"));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QString arcID = dialog.textValue();
    if (!IsValidArcID(arcID)) {
        // It names the report file: nothing that leads out of the data folder.
        ThreadSafeMessageBox(QStringLiteral("After test"),
                             QStringLiteral("\"%1\" is not a valid Arc ID: use letters, digits, \"-\" and \"_\" only.")
                                 .arg(arcID),
                             MB_OK | MB_ICONERROR);
        // A refusal looks like a cancel to the caller, so one isEmpty() test covers both; the user
        // has to start the command again.
        return QString();
    }
    return arcID;
}

void BindAfterTestCommands(TMainForm& AForm)
{
    // The actions keep this pointer, not a copy of the form, so the form must outlive the
    // bindings.
    TMainForm* form = &AForm;
    AForm.BindAction(QStringLiteral("ConductivityOptimizationNewCons1"), [form] { ConductivityOptimization(*form); });
    AForm.BindAction(QStringLiteral("ARCNewRBD1"), [form] { NewRbd(*form); });
    AForm.BindAction(QStringLiteral("AfterTest"), [form] { AfterTest(*form, false); });
    AForm.BindAction(QStringLiteral("BrakkaTXAfterTest"), [form] { AfterTest(*form, true); });
}
