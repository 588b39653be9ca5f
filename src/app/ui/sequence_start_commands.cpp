#include "app/ui/sequence_start_commands.h"

#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "app/main_form_messages.h"
#include "app/main_form_state.h"
#include "app/recorder_type_switching.h"
#include "app/sequence_from_mid.h"
#include "app/sequence_start_workflow.h"
#include "app/type_ini_file.h"
#include "app/ui/main_form.h"
#include "app/ui/main_form_workflows.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "link/ui/remove_logger.h"
#include "memory_reports/information_report.h"
#include "programming/battery_estimate.h"
#include "programming/memory_erase.h"
#include "programming/nms_estimate.h"
#include "programming/nms_progress.h"
#include "programming/snms/snms_procedure.h"
#include "programming/start_time.h"
#include "programming/ui/nms_form.h"
#include "sequence_dialogs/nms_templates.h"
#include "sequence_dialogs/ui/nms_definition_forms.h"

namespace {

void BindProgrammingServices(TMainForm& form)
{
    TNMSForm* nms = NMSForm(&form);
    TSnmsServices& s = SnmsServices();
    s.BeginProgress = [nms] { nms->BeginRun(); };
    s.RunProgressModal = [nms] { nms->exec(); };
    s.RemoveRecorderPrompt = [](bool ABoxType, int ATimeout) { TRemoveLogger::Execute(ABoxType, ATimeout); };
    QObject::connect(
        &NmsProgress(), &TNmsProgress::statusBar, &form,
        [f = &form](const QString& AText, int AIndex) { f->SetStatusPanel(AIndex, AText); }, Qt::QueuedConnection);
}

std::shared_ptr<TSequenceStartSeams> MakeSeams(TMainForm& form, TMainFormWorkflows& workflows)
{
    auto S = std::make_shared<TSequenceStartSeams>();
    BindSequenceStartEngineSeams(*S);
    TMainForm* f = &form;
    TMainFormWorkflows* w = &workflows;
    S->TestDataPath = [f] { return f->TestPath(MainFormState().DataPath); };
    S->RetrieveRecorderData = [w](std::optional<bool> AArg) { return w->Retrieve(AArg); };
    S->EstimateBattery = [] {
        EstimateMemoryAndBattery(1, EstimateIntervals(), true);
        BatteryCalcResult().BatteryFullyCharged = NewSequenceRecord().FullyCharged;
        return static_cast<int>(BatteryCalcResult().BNP);
    };
    S->AskBatteryRecharge = [](int APercent, bool& AFullyRecharged) {
        return ::AskBatteryRecharge(APercent, AFullyRecharged);
    };
    S->ExecuteNmsDefinitionForm = [](int AKind, bool AShowUserDialog, bool AConnectionWizard, TDateTime AStart) {
        return ::ExecuteNmsDefinitionForm(AKind, AShowUserDialog, AConnectionWizard, AStart);
    };
    S->StartNewMeasurementSequence = [f] {
        TSnmsRequest request;
        request.DataPath = MainFormState().DataPath;
        request.LastUplMeasNr = MainFormState().LastUplMeasNr;
        NmsCommDelay() = NmsDelay();
        TypeIniSequenceToRecord();
        SnmsPostEraseTest() = FlashErasePostTest();
        const bool ok = ::StartNewMeasurementSequence(request);
        if (NmsMeasuredCommDelay() > 0)
            NmsMeasDD() = NmsMeasuredCommDelay();
        NmsDelay() = static_cast<uint8_t>(NmsCommDelay());
        f->UpdateStatusBarConnectionInfo(RecorderConnected());
        return ok;
    };
    S->LoadTableText = [w](const QString& AFile) { w->LoadTableText(AFile); };
    S->RecorderFileName = [] { return MainFormState().RecorderFileName; };
    S->WriteTypeIniFile = [f] { f->WriteTypeIniFile(); };
    S->SetCrcTestOnRid = [] { RitConnectionFacts().CrcTestOnRid = true; };
    S->AskSingleOrMultiple = [f] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Interval Definition"),
                        QStringLiteral("Define the sequence with a single interval or with multiple intervals?"),
                        QMessageBox::NoButton, f);
        QAbstractButton* single = box.addButton(QStringLiteral("Single"), QMessageBox::AcceptRole);
        QAbstractButton* multiple = box.addButton(QStringLiteral("Multiple"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.exec();
        return box.clickedButton() == single ? 1 : box.clickedButton() == multiple ? 2 : 0;
    };
    S->NmsReportFileName = [] { return ::NmsReportFileName(); };
    S->CalculateNmsUsage = [] { ::CalculateNmsUsage(CalcIntervalTable().Rows); };
    return S;
}

}  // namespace

void BindSequenceStartCommands(TMainForm& AForm)
{
    TMainFormWorkflows* workflows = MainFormWorkflows();
    if (!workflows)
        return;
    BindProgrammingServices(AForm);
    std::shared_ptr<TSequenceStartSeams> seams = MakeSeams(AForm, *workflows);
    AForm.BindAction(QStringLiteral("DownloadNewIND1"), [seams] { ConfirmAndStartSequence(*seams, false); });
    // Edit > New Measurement Seq. Def. asks single or multiple itself.
    AForm.BindAction(QStringLiteral("SetStartTime1"), [seams] {
        const int choice = seams->AskSingleOrMultiple();
        if (choice != 0)
            DefineMeasurementSequence(*seams, choice - 1);
    });
    // The sequence read back from a MID image is kept as the "MS-MID.INI"
    // template.
    NmsTemplateWriter() = [](int AKind, TDateTime AStart) { WriteNmsTemplate(AKind, AStart); };

    // Multi-start: the connect programs the next recorder at once.
    workflows->Seams().ProgramAndStartSequence = [seams] { return ProgramAndStartSequence(*seams); };
    // The sequence found in a recorder or a measurement file is offered as
    // the last one used.
    if (auto use = workflows->Seams().UseMidImage)
        workflows->Seams().UseMidImage = [use] {
            use();
            Mid2NtNms(2, false);
        };
    if (auto apply = workflows->OpenSeams().ApplyMidImage)
        workflows->OpenSeams().ApplyMidImage = [apply] {
            apply();
            Mid2NtNms(2, false);
        };
}
