/*
 * Gives the sequence start workflow its access to the dialogs, the active group and the settings,
 * then hands that workflow to the menu, the battery dialog and the wizards. MakeSeams fills one
 * table of callbacks, and the handlers installed by BindSequenceStartCommands share its ownership.
 * OpenRfGroup and StoreRfGroup carry group data between threads as value copies. The main form's
 * workflows must exist before the binding, because several callbacks go through them and two of
 * their own are wrapped here.
 */
#include "app/ui/sequence_start_commands.h"

#include "app/recorder_ini_file.h"

#include <QMessageBox>
#include <QPushButton>
#include <QApplication>
#include <QThread>
#include <memory>
#include <optional>

#include "app/main_form_messages.h"
#include "app/main_form_state.h"
#include "app/recorder_type_switching.h"
#include "app/sequence_from_mid.h"
#include "app/sequence_start_workflow.h"
#include "app/type_ini_file.h"
#include "app/ui/main_form.h"
#include "app/ui/main_form_workflows.h"
#include "data/group_operations.h"
#include "data/logger_group.h"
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
#include "recorder_workflows/snms_procedure.h"
#include "programming/snms_report.h"
#include "programming/start_time.h"
#include "programming/ui/battery_life_form.h"
#include "programming/ui/def_calc_form.h"
#include "programming/ui/nms_form.h"
#include "sequence_dialogs/nms_templates.h"
#include "sequence_dialogs/ui/nms_definition_forms.h"
#include "link/ui/connection_wizard.h"
#include "app/wizard_definitions.h"

namespace {

// Groups belong to the main thread; the programming worker reaches them
// through it.
template <typename F>
void OnMainThread(F AWork)
{
    // A blocking queued call to the caller's own thread would deadlock, so the main thread runs
    // the work directly. A worker waits until the work is done, which keeps its by-reference
    // captures valid. For the same reason the main thread must never block on that worker without
    // handling events.
    if (QThread::currentThread() == qApp->thread())
        AWork();
    else
        QMetaObject::invokeMethod(qApp, AWork, Qt::BlockingQueuedConnection);
}

// Returns nothing when no group is active. With a group that does not hold this recorder, the
// group's fields are returned and Member stays empty, so callers have to check both levels.
std::optional<TRfGroupState> OpenRfGroup(uint8_t ASequence, uint16_t ASerial, TLoggerType AType)
{
    std::optional<TRfGroupState> result;
    OnMainThread([&] {
        TLoggerGroup* g = ActiveGroup();
        if (!g)
            return;
        // Values are copied out field by field, so the calling thread never holds a pointer into
        // the group. A field added to the state needs a line here and, if it may change, one in
        // StoreRfGroup.
        TRfGroupState s;
        s.FG_StartTime = g->FG_StartTime;
        s.FG_RFgroupON = g->FG_RFgroupON;
        s.FG_MscrON = g->FG_MscrON;
        s.FG_RFinterval = g->FG_RFinterval;
        s.FG_E_Loggers = g->FG_E_Loggers;
        if (rLogger* r = g->Contains(ASequence, ASerial, AType)) {
            TRfGroupMember m;
            m.FIndex = r->FIndex;
            m.F_StartTime = r->F_StartTime;
            m.F_Mshift = r->F_Mshift;
            m.F_Sshift = static_cast<uint8_t>(r->F_Sshift);
            m.F_RFinterval = r->F_RFinterval;
            m.F_BlinkON = r->F_BlinkON != 0;
            m.F_CageNr = r->F_CageNr;
            m.F_RFboxNr = r->F_RFboxNr;
            s.Member = m;
        }
        result = s;
    });
    return result;
}

// The counterpart of OpenRfGroup: writes the state back to the active group and saves it, or does
// nothing without one. The member's FIndex is not written back.
void StoreRfGroup(const TRfGroupState& AState, uint8_t ASequence, uint16_t ASerial, TLoggerType AType)
{
    OnMainThread([&] {
        TLoggerGroup* g = ActiveGroup();
        if (!g)
            return;
        g->FG_StartTime = AState.FG_StartTime;
        g->FG_RFgroupON = AState.FG_RFgroupON;
        g->FG_MscrON = AState.FG_MscrON;
        g->FG_RFinterval = AState.FG_RFinterval;
        g->FG_E_Loggers = static_cast<uint16_t>(AState.FG_E_Loggers);
        if (AState.Member) {
            // Searched again rather than remembered, since the group may have changed since it was
            // read. If the recorder is gone, the group's own fields are still stored and saved.
            if (rLogger* r = g->Contains(ASequence, ASerial, AType)) {
                const TRfGroupMember& m = *AState.Member;
                r->F_StartTime = m.F_StartTime;
                r->F_Mshift = m.F_Mshift;
                r->F_Sshift = m.F_Sshift;
                r->F_RFinterval = m.F_RFinterval;
                // Stored as 1 or 0 only: a 2 found in the record is read as true and comes back as
                // 1.
                r->F_BlinkON = m.F_BlinkON ? 1 : 0;
                r->F_CageNr = static_cast<uint16_t>(m.F_CageNr);
                r->F_RFboxNr = static_cast<uint16_t>(m.F_RFboxNr);
            }
        }
        // Caught inside the lambda because it may run from the main event loop, and Qt does not
        // support exceptions passing through that. After a failed save the new values remain in
        // memory.
        try {
            g->Save();
        } catch (const std::exception& e) {
            ThreadSafeMessageBox(QStringLiteral("IO Error"), QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
        }
    });
}

// Connects the programming run to its progress dialog, the remove prompt, the group record and the
// status bar. The callbacks keep the plain dialog pointer, so the dialog has to outlive their use.
void BindProgrammingServices(TMainForm& form)
{
    TNMSForm* nms = NMSForm(&form);
    TSnmsServices& s = SnmsServices();
    s.BeginProgress = [nms] { nms->BeginRun(); };
    s.RunProgressModal = [nms] { nms->exec(); };
    s.RemoveRecorderPrompt = [](bool ABoxType, int ATimeout) { TRemoveLogger::Execute(ABoxType, ATimeout); };
    s.OpenRfGroup = [](uint8_t ASequence, uint16_t ASerial, TLoggerType AType) {
        return OpenRfGroup(ASequence, ASerial, AType);
    };
    // The group's record is that of the next sequence, as the start reads it.
    s.StoreRfGroup = [](const TRfGroupState& AState) {
        // The sequence number wraps in one byte: 41 gives 42, and 255 gives 256 % 256 = 0. The
        // serial number is cut to its low 16 bits, so 70000 becomes 4464; the group lookup
        // compares with these reduced values.
        const TCurrentLogger& l = CurrentLogger();
        StoreRfGroup(AState, static_cast<uint8_t>((l.SequenceNumber() + 1) % 256),
                     static_cast<uint16_t>(l.SerialNumber() & 0xFFFF), l.TypeNr());
    };
    // Queued, so the panel is updated from the form's event loop whichever thread emits. With the
    // form as context, the connection ends when the form is destroyed. The signal gives text
    // before index, SetStatusPanel takes them the other way round.
    QObject::connect(
        &NmsProgress(), &TNmsProgress::statusBar, &form,
        [f = &form](const QString& AText, int AIndex) { f->SetStatusPanel(AIndex, AText); }, Qt::QueuedConnection);
}

std::shared_ptr<TSequenceStartSeams> MakeSeams(TMainForm& form, TMainFormWorkflows& workflows)
{
    auto S = std::make_shared<TSequenceStartSeams>();
    // Comes first: a callback that is set there and assigned again below ends up with the version
    // below.
    BindSequenceStartEngineSeams(*S);
    TMainForm* f = &form;
    TMainFormWorkflows* w = &workflows;
    S->TestDataPath = [f] { return f->TestPath(MainFormState().DataPath); };
    S->RetrieveRecorderData = [w](std::optional<bool> AArg) { return w->Retrieve(AArg); };
    // The estimate leaves its outcome in BatteryCalcResult, so it has to run before BNP is read
    // from there.
    S->EstimateBattery = [] {
        EstimateMemoryAndBattery(1, EstimateIntervals(), true);
        BatteryCalcResult().BatteryFullyCharged = NewSequenceRecord().FullyCharged;
        return static_cast<int>(BatteryCalcResult().BNP);
    };
    S->CreateNewGroup = [] { ::CreateNewGroup(); };
    // False stands for both a refused recorder and a failed write; only the exception also brings
    // a box, so the caller learns of a null result through the return value alone.
    S->AddLoggerToActiveGroup = [](int ASequence, uint16_t ASerial, TLoggerType AType) {
        try {
            return ::AddLoggerToActiveGroup(0, static_cast<uint8_t>(ASequence), ASerial, AType) != nullptr;
        } catch (const std::exception& e) {
            ThreadSafeMessageBox(QStringLiteral("IO Error"), QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
            return false;
        }
    };
    // CopyMddToGroupCallback: the new sequence's settings image into the
    // group folder of the recorder's record.
    S->CopyMddToGroup = [](int ASequence, uint16_t ASerial, TLoggerType AType) {
        // The callback returns nothing: a failed copy is shown to the user, but the workflow is
        // not told and carries on.
        try {
            ApplyToGroupLogger(static_cast<uint8_t>(ASequence), ASerial, AType, 0, nullptr,
                               [](rLogger& ALogger, void*, int) {
                                   CopyMddFileToGroup(ALogger, SnmsBaseName() + QStringLiteral(".MDD"));
                               });
        } catch (const std::exception& e) {
            ThreadSafeMessageBox(QStringLiteral("IO Error"), QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
        }
    };
    S->AskBatteryRecharge = [](int APercent, bool& AFullyRecharged) {
        return ::AskBatteryRecharge(APercent, AFullyRecharged);
    };
    S->ExecuteNmsDefinitionForm = [](int AKind, bool AShowUserDialog, bool AConnectionWizard, TDateTime AStart) {
        const bool ok = ::ExecuteNmsDefinitionForm(AKind, AShowUserDialog, AConnectionWizard, AStart);
        // The logic recorders keep the depth limit the user gave in their
        // own settings file.
        if (ok && AKind == nfkLogic)
            WriteRecIniFile();
        return ok;
    };
    // Frames the actual start with the transfer of settings: delay, sequence record and erase test
    // go in beforehand, the delays come back afterwards. The request is filled at the moment of
    // the call, so it reflects the measurement selected then.
    S->StartNewMeasurementSequence = [f] {
        TSnmsRequest request;
        request.DataPath = MainFormState().DataPath;
        request.LastUplMeasNr = MainFormState().LastUplMeasNr;
        NmsCommDelay() = NmsDelay();
        TypeIniSequenceToRecord();
        SnmsPostEraseTest() = FlashErasePostTest();
        const bool ok = ::StartNewMeasurementSequence(request);
        // A measured delay of 0 or less counts as no measurement and keeps the former NmsMeasDD.
        if (NmsMeasuredCommDelay() > 0)
            NmsMeasDD() = NmsMeasuredCommDelay();
        // Taken back whether or not the start succeeded, since the run may have changed the
        // working delay. The status bar is refreshed in both cases too.
        NmsDelay() = static_cast<uint8_t>(NmsCommDelay());
        f->UpdateStatusBarConnectionInfo(RecorderConnected());
        return ok;
    };
    S->LoadTableText = [w](const QString& AFile) { w->LoadTableText(AFile); };
    S->RecorderFileName = [] { return MainFormState().RecorderFileName; };
    S->WriteTypeIniFile = [f] { f->WriteTypeIniFile(); };
    S->SetCrcTestOnRid = [] { RitConnectionFacts().CrcTestOnRid = true; };
    // Turns the dialog's answer into the number the planning expects: 1 for single, 2 for
    // multiple. Anything else, such as a closed dialog, becomes 0, on which defineSequence stops.
    S->AskSingleOrMultiple = [] {
        switch (TSingleOrMultipleInterval::Execute(CurrentLogger().TypeNr())) {
        case nmsSingle: return 1;
        case nmsMultiple: return 2;
        default: return 0;
        }
    };
    S->NmsReportFileName = [] { return ::NmsReportFileName(); };
    S->CalculateNmsUsage = [] { ::CalculateNmsUsage(CalcIntervalTable().Rows); };
    return S;
}

// Weak on purpose: the table lives as long as a handler holds it, and this reference does not
// prolong that.
std::weak_ptr<TSequenceStartSeams>& bound()
{
    static std::weak_ptr<TSequenceStartSeams> seams;
    return seams;
}

}  // namespace

// Null before the binding and after the last handler has gone. The pointer carries no ownership,
// so use it at once and do not store it.
const TSequenceStartSeams* BoundSequenceStartSeams() { return bound().lock().get(); }

// Without workflows nothing is bound, and the commands stay without effect. Call it once per set
// of workflows: a second call would wrap the already wrapped MID callbacks and run Mid2NtNms twice
// for one image.
void BindSequenceStartCommands(TMainForm& AForm)
{
    TMainFormWorkflows* workflows = MainFormWorkflows();
    if (!workflows)
        return;
    BindProgrammingServices(AForm);
    // Each lambda below captures this shared pointer by value, which keeps the table alive after
    // this function returns. The table itself holds plain pointers to the form and the workflows,
    // so both must outlive the handlers.
    std::shared_ptr<TSequenceStartSeams> seams = MakeSeams(AForm, *workflows);
    bound() = seams;
    AForm.BindAction(QStringLiteral("DownloadNewIND1"), [seams] { ConfirmAndStartSequence(*seams, false); });
    // Edit > New Measurement Seq. Def. asks single or multiple itself; the
    // pop-up menu's "Deployment Planning" is the same planning with its
    // estimates.
    const auto defineSequence = [seams] {
        // Without a recorder the estimate parameters are asked for once
        // (until the next type change).
        if (!RecorderConnected() && CurrentLogger().RecorderNotSelected && EstimateParametersPending()) {
            // The flag is cleared however the dialog was left, so cancelling it also counts as
            // having been asked.
            TDefCalcForm::Execute(false);
            EstimateParametersPending() = false;
        }
        const int choice = seams->AskSingleOrMultiple();
        if (choice != 0)
            NewMeasurementSequenceDefinition(*seams, choice);
    };
    AForm.BindAction(QStringLiteral("SetStartTime1"), defineSequence);
    AForm.BindAction(QStringLiteral("QAPlan"), defineSequence);
    // The battery life dialog's "Calculate NMS" defines the sequence as the
    // wizard step does (asking single or multiple intervals first).
    TBatteryLifeForm::DefineSequenceHandler() = [seams] { return DefineMeasurementSequence(*seams, std::nullopt); };
    // The sequence read back from a MID image is kept as the "MS-MID.INI"
    // template.
    NmsTemplateWriter() = [](int AKind, TDateTime AStart) { WriteNmsTemplate(AKind, AStart); };

    // The connection wizard's "Program and start" and "Restart" actions.
    TConnectionWizardActions& wizard = ConnectionWizardActions();
    // Passes the connection wizard's own choice on; the battery dialog and the wizard steps pass
    // no value, and the question is asked there.
    wizard.DefineMeasurementSequence = [seams](int AMultiple) { return DefineMeasurementSequence(*seams, AMultiple); };
    wizard.ConfirmAndStartSequence = [seams] { return ConfirmAndStartSequence(*seams, false); };
    wizard.HasNmsDefinitionForm = [seams] { return seams->FormChoice().HasForm; };
    // The sequence of the recorder's own settings, from a new start time,
    // without showing the dialog.
    wizard.DefineSequenceFromWizard = [seams](TDateTime AStart) {
        // Read at each call, because the matching form depends on the current recorder. Without a
        // form the result is false and nothing is defined. Going through the seam means a logic
        // recorder's settings file is written here as well.
        const TNmsFormChoice c = seams->FormChoice();
        return c.HasForm && seams->ExecuteNmsDefinitionForm(c.Kind, false, true, AStart);
    };
    // The wizards' steps (a wizard call asks single or multiple intervals and
    // skips the start's confirmation).
    WizardSteps().DefineMeasurementSequence = [seams] { return DefineMeasurementSequence(*seams, std::nullopt); };
    WizardSteps().ConfirmAndStartSequence = [seams] { return ConfirmAndStartSequence(*seams, std::nullopt); };
    // Multi-start: the connect programs the next recorder at once.
    workflows->Seams().ProgramAndStartSequence = [seams] { return ProgramAndStartSequence(*seams); };
    // The sequence found in a recorder or a measurement file is offered as
    // the last one used.
    if (auto use = workflows->Seams().UseMidImage)
        workflows->Seams().UseMidImage = [use] {
            // The callback installed earlier runs first, so the sequence is taken over only after
            // the image is in use. Where none was installed, the slot stays empty and callers can
            // still test for it.
            use();
            Mid2NtNms(2, false);
        };
    if (auto apply = workflows->OpenSeams().ApplyMidImage)
        workflows->OpenSeams().ApplyMidImage = [apply] {
            // The same wrapping for measurement files that are opened: the earlier callback first,
            // then the sequence.
            apply();
            Mid2NtNms(2, false);
        };
}
