/*
 * Runs the steps that merge new calibration constants into a recorder's register image and send
 * the result back. ParameterImage is the state that links them: BuildRbnFromNct fills it from
 * RIDImage and the constants file and saves it, and the restore step that follows sends it to the
 * recorder. The connection must therefore come before the build, and the build before the restore.
 * The type switch and the restore are callbacks held in one shared TNewConstantsSteps.
 */
#include "app/new_constants_wizard.h"

#include <QDir>
#include <QFileInfo>

#include "app/main_form_state.h"
#include "app/wizard_definitions.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/register_image.h"
#include "foundation/text_codec.h"
#include "programming/new_constants.h"
#include "programming/snms_report.h"

namespace {

TNewConstantsSteps& State()
{
    static TNewConstantsSteps s;
    return s;
}
// The reset assigns into the same object, so references handed out by NewConstantsSteps() stay
// valid while both callbacks become unset.
const GlobalsRegistrar newConstantsReset("app", [] { State() = TNewConstantsSteps(); });

const QString BoxCaption = QStringLiteral("RID + NCT -> RBN");

}  // namespace

TNewConstantsSteps& NewConstantsSteps() { return State(); }

// The exact name is tried first, then a scan that ignores case in the whole name. When neither
// matches, the path of the expected name is still returned, so the caller has to test whether the
// file exists.
QString NctFileName()
{
    const QDir dir(MainFormState().RBDPath);
    const QString name = CurrentLogger().RecorderName + QStringLiteral(".NCT");
    if (dir.exists(name))
        return dir.filePath(name);
    // A file copied in from elsewhere may carry the extension in lower case.
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return dir.filePath(name);
}

bool BuildRbnFromNct()
{
    // Addresses run from 1 to size. An address that RIDImage does not contain becomes 0, so
    // nothing of an earlier image remains.
    const int size = CurrentLogger().GetMaxIndSize();
    TRegisterImage& p = ParameterImage();
    p.Resize(size);
    const TRegisterImage& rid = RIDImage();
    for (int a = 1; a <= size; ++a)
        p[a] = rid.Contains(a) ? rid[a] : 0;

    const QString nct = NctFileName();
    if (!QFileInfo::exists(nct)) {
        ThreadSafeMessageBox(QStringLiteral("NCT File Error"),
                             QStringLiteral("The NCT file is not found\rPlease put the NCT file in the RBD directory"),
                             MB_OK | MB_ICONWARNING);
        return false;
    }
    const QFileInfo info(nct);
    // Only the last extension is replaced: a recorder named "A.1" gives "A.1.NCT" and from it
    // "A.1.RBN".
    const QString rbn = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".RBN");
    try {
        ApplyNewConstants(ReadNctFile(nct), p, QDate::currentDate());
    } catch (const EFileError& e) {
        ThreadSafeMessageBox(BoxCaption, e.Message(), MB_OK | MB_ICONERROR);
        return false;
    }
    if (!WriteImageFile(rbn)) {
        ThreadSafeMessageBox(BoxCaption, QStringLiteral("Cannot write ") + QDir::toNativeSeparators(rbn),
                             MB_OK | MB_ICONERROR);
        return false;
    }
    ThreadSafeMessageBox(BoxCaption,
                         QStringLiteral("New Constants where inserted into ") + QDir::toNativeSeparators(rbn)
                             + QStringLiteral("\rNote the Backup file(RBN) can be use at a later time"),
                         MB_OK | MB_ICONINFORMATION);
    return true;
}

TWizardHandler& RegisterNewConstantsWizard(const QString& AMenuItem)
{
    // Takes a pointer to the member, not the callback itself, so the callback is looked up when
    // the step runs and may be set after registration. An unset callback aborts the wizard.
    auto op = [](std::function<bool()> TNewConstantsSteps::*AStep) -> TWizardAction {
        return [AStep] {
            const std::function<bool()>& f = NewConstantsSteps().*AStep;
            return f && f() ? wrOK : wrAbort;
        };
    };
    // The five actions and the five captions are matched by position, so a step added to one list
    // needs its caption at the same place in the other.
    return RegisterWizard(AMenuItem,
                          {[] {
                               // Always on: the type is switched, or already the one.
                               if (NewConstantsSteps().SwitchToPelluneRoder)
                                   NewConstantsSteps().SwitchToPelluneRoder();
                               return wrOK;
                           },
                           WizardStepInsertRecorder,
                           [] {
                               const TWizardSteps& w = WizardSteps();
                               return w.ConnectToRecorder && w.ConnectToRecorder() ? wrOK : wrAbort;
                           },
                           [] { return BuildRbnFromNct() ? wrOK : wrAbort; }, op(&TNewConstantsSteps::RestoreRecorderBackup)},
                          {QStringLiteral("Pellune Roder Type"), QStringLiteral("Cable Connection"),
                           QStringLiteral("Connection"), QStringLiteral("RID + NTC -> RBN"),
                           QStringLiteral("RBN -> Recorder")},
                          QStringLiteral("Insert New Calibration Constants"));
}
