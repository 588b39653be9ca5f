#include "app/ui/reconversion_commands.h"

#include <QDialog>
#include <QFileInfo>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <memory>
#include <QVBoxLayout>

#include "app/main_form_state.h"
#include "app/recorder_ini_file.h"
#include "app/reconversion_workflow.h"
#include "app/ui/main_form.h"
#include "app/ui/main_form_workflows.h"
#include "conversion/reconversion_settings.h"
#include "conversion/reconversion_thread.h"
#include "conversion/ui/convert_working_form.h"
#include "conversion/ui/data_definition_form.h"
#include "conversion/ui/orientation_forms.h"
#include "conversion/ui/quantity_definition_forms.h"
#include "conversion/ui/small_setting_forms.h"
#include "conversion/ui/tsd_roc_forms.h"
#include "foundation/memory_capacity.h"
#include "foundation/current_logger.h"
#include "foundation/message_box.h"
#include "foundation/progress.h"
#include "foundation/text_codec.h"
#include "foundation/veltara_utils.h"
#include "link/link_owner.h"

namespace {

// "Select previous conversion": one of the dumps of earlier retrievals, the
// oldest (the first in their numbered order) chosen to begin with.
QString SelectPreviousDump(QWidget* AParent, const QStringList& ADumps)
{
    TSelectPreviousDatForm dialog(AParent);
    dialog.setObjectName(QStringLiteral("SelectPreviousDatForm"));
    QStringList names;
    for (const QString& d : ADumps)
        names << QFileInfo(d).fileName();
    dialog.FillNames(names);
    if (dialog.ShowModal() != QDialog::Accepted)
        return QString();
    const int index = dialog.Files->currentIndex();
    return index >= 0 && index < ADumps.size() ? ADumps.at(index) : QString();
}

// The progress bar's end: the user's range, else the memory's capacity.
int MeasurementsToConvert(bool AUseRange)
{
    if (AUseRange && !ConvertAllMeasurements())
        return ConvertToMeasurement();
    int32_t maxMeasurements = 0, bytes = 0;
    GetMemoryCapacity(maxMeasurements, bytes);
    return maxMeasurements;
}

TReconversionSeams ProgramSeams(TMainForm& AForm)
{
    TReconversionSeams s;
    TMainForm* form = &AForm;
    s.RunConversion = [form](const TConvertParameters& AParameters, TReconversionOOR& O,
                             IConversionReporter& AMessages) {
        TConvertThread thread(AParameters, O.Temp, O.Press, O.Ti, O.Cond, O.Light, O.Angle);
        thread.SetMessageReporter(&AMessages);
        TFormConvertWorking::Run(thread, MeasurementsToConvert(true), form);
        O.Temp = thread.FOOR_Temp;
        O.Press = thread.FOOR_Press;
        O.Ti = thread.FOOR_Ti;
        O.Cond = thread.FOOR_Cond;
        O.Light = thread.FOOR_Light;
        O.Angle = thread.FOOR_Angle;
        TReconversionRun run;
        run.Ok = thread.ConvertOK() && !thread.Cancelled();
        run.Cancelled = thread.Cancelled();
        run.Error = thread.ErrorText();
        return run;
    };
    s.Wait = [](const QString& AText) {
        if (AText.isEmpty())
            MF().ExecuteClose();
        else
            MF().ExecuteShowConMes(AText);
    };
    // "Please wait" while the files are made: a small window of its own,
    // above the main window, closed when the reports are shown.
    auto window = std::make_shared<QPointer<QLabel>>();
    s.CreatingFiles = [form, window](bool AShow) {
        if (!AShow) {
            // Hidden at once: a box shown next must not find it still up.
            if (*window) {
                (*window)->hide();
                (*window)->deleteLater();
            }
            *window = nullptr;
            return;
        }
        if (*window)
            return;
        auto* label = new QLabel(QStringLiteral("Please wait"), form, Qt::Tool);
        label->setObjectName(QStringLiteral("FormCreatingFilesInformation"));
        label->setWindowTitle(QStringLiteral("Please wait"));
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumSize(240, 80);
        label->show();
        *window = label;
    };
    s.ShowText = [](const QString& AFile) {
        if (TMainFormWorkflows* w = MainFormWorkflows())
            w->LoadTableText(AFile);
    };
    s.ViewData = [](const QString& AFile, int AKind) {
        if (TMainFormWorkflows* w = MainFormWorkflows())
            w->ViewData(AFile, AKind);
    };
    return s;
}

void Reconvert(TMainForm& AForm, const QString& ATestFile, const QString& APreviousReport = QString())
{
    // A job of the register until its last window has closed: the entries
    // that convert, retrieve, open or change what it reads wait for it (a
    // step of a folder's conversion stays that job's).
    const TLinkHold job(TLinkJob::Reconversion);
    const TMainFormState& mf = MainFormState();
    if (mf.DataFileName.isEmpty()) {
        ThreadSafeMessageBox(QStringLiteral("Reconvert Data"), QStringLiteral("No measurement is selected."),
                             MB_OK | MB_ICONINFORMATION);
        return;
    }
    TReconversionRequest request;
    request.DataFileName = mf.DataFileName;
    request.RecorderFileName = mf.RecorderFileName;
    request.RBDFileName = mf.RBDFileName;
    request.DataPath = mf.DataPath;
    request.TestFile = ATestFile;
    request.PreviousReport = APreviousReport;
    TReconversionSeams seams = ProgramSeams(AForm);
    const TReconversionResult r = FileReconvertDataExecute(request, seams);
    if (TMainFormWorkflows* w = MainFormWorkflows()) {
        if (r.FileGroupCopied) {
            w->Files().FileGroupCopied = true;
            w->Files().FileGroupTarget = r.FileGroupTarget;
        }
    }
    // The one box of a refused or failed run: the conversion said nothing
    // before it.
    if (!r.Ok && !r.Cancelled && !r.Error.isEmpty())
        ThreadSafeMessageBox(QStringLiteral("Reconvert Data"), r.Error, MB_OK | MB_ICONERROR);
}

// A definition confirmed with OK goes to the recorder's settings file.
void Define(bool AConfirmed)
{
    if (!AConfirmed)
        return;
    QString error;
    if (!WriteRecIniFile(&error))
        ThreadSafeMessageBox(QStringLiteral("File Error"), error, MB_OK | MB_ICONERROR);
}

}  // namespace

void ReconvertCurrentMeasurement(TMainForm& AForm)
{
    Reconvert(AForm, QString());
}

void BindReconversionCommands(TMainForm& AForm)
{
    TMainForm* form = &AForm;
    TDRForm::MidToReconTime() = [] { StoreReconversionStartFromMid(); };
    TDRForm::ReconversionDump() = [] { return ChangeFileExt(MainFormState().DataFileName, QStringLiteral(".DAD")); };
    AForm.BindAction(QStringLiteral("Current16"), [form] { Reconvert(*form, QString()); });
    AForm.BindAction(QStringLiteral("Previous16"), [form] {
        // The choice of the dump is the reconversion's first step.
        const TLinkHold job(TLinkJob::Reconversion);
        const QString dump = SelectPreviousDump(form, PreviousDumps(MainFormState().DataFileName));
        if (dump.isEmpty())
            return;
        // The measurement's files become those of the earlier dump, its
        // report included, in one run.
        Reconvert(*form, dump, PreviousDumpReport(dump));
    });
    AForm.BindAction(QStringLiteral("Datadefinition1"), [form] { Define(TDRForm::Execute(form)); });
    AForm.BindAction(QStringLiteral("ReconTempDef"), [form] { Define(ExecuteDRTForm(form)); });
    AForm.BindAction(QStringLiteral("InnerTemperatureDefinition1"), [form] { Define(ExecuteDRTiForm(form)); });
    AForm.BindAction(QStringLiteral("ReconPressuredef"), [form] { Define(ExecuteDRPForm(form)); });
    // The derived files' settings live in the type settings.
    AForm.BindAction(QStringLiteral("TSDSettings"), [form] {
        ApplyTsdRocOptions();
        if (ExecuteTSDForm(form)) {
            StoreTsdRocOptions();
            form->WriteTypeIniFile();
        }
    });
    AForm.BindAction(QStringLiteral("SettingsROC"), [form] {
        ApplyTsdRocOptions();
        if (ExecuteROCForm(form)) {
            StoreTsdRocOptions();
            form->WriteTypeIniFile();
        }
    });
    AForm.BindAction(QStringLiteral("ReconSaltDef"), [form] { Define(ExecuteDRSForm(form)); });
    AForm.BindAction(QStringLiteral("EditRecon3D"), [form] { Define(ExecuteTiltForm(form)); });
    // The pitch-and-roll recorders have the two-axis definition, the compass
    // recorders the compass definition.
    AForm.BindAction(QStringLiteral("EditRecon2D"), [form] {
        const TLoggerType type = CurrentLogger().TypeNr();
        Define(type == TavikPRNr || type == TavikLogicPRNr ? TD2DRForm::Execute(form) : ExecuteDCompassForm(form));
    });
    AForm.BindAction(QStringLiteral("ReconLightDef"), [form] { Define(ExecuteDRLForm(form)); });
    AForm.BindAction(QStringLiteral("EditReconGPS"), [form] { Define(ExecuteDefRGpsCForm(form)); });
    AForm.BindAction(QStringLiteral("Position"), [form] { Define(TPosForm::Execute(form)); });
    AForm.BindAction(QStringLiteral("ReconHeartDef"), [form] { Define(ExecuteDRHForm(form)); });
    AForm.BindAction(QStringLiteral("LoadCellDefinition1"),
                     [form] { Define(TLoadCellReconvertDefinitionForm::Execute(form)); });
}
