#include "app/sequence_start_workflow.h"

#include "app/type_ini_file.h"
#include "data/logger_group.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/interval_decoding.h"
#include "foundation/interval_features.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/sequence_settings.h"
#include "foundation/type_sets.h"
#include "foundation/utc.h"
#include "foundation/veltara_utils.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "link/data_retrieval.h"
#include "programming/nms_progress.h"
#include "programming/sequence_record.h"
#include "recorder_workflows/snms_procedure.h"
#include "programming/snms_report.h"
#include "programming/start_time.h"

namespace {

const QString StartCaption = QStringLiteral("Start New Measurement Sequence Activation");

// The primary/secondary family of tag types.
bool PrimarySecondaryFamily(int t)
{
    return In(t, {2, 3, 4, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23, 25, 32, 33, 34, 36, 37, 38, 40,
                  41, 43, 44});
}

}  // namespace

TNmsFormChoice GetNmsDefinitionFormClass(TLoggerType AType, bool AMultipleIntervals, bool APrimarySecondary,
                                         bool ASubTypeActive)
{
    const int t = AType;
    if (AMultipleIntervals && In(t, {0, 1, 24, 26, 31}))
        return {nfkTwoInterval, true};
    if (t == TavikGPSNr)
        return {nfkGps, true};
    if (In(t, {20, 23, 18, 19, 22, 25, 33, 44})
        || (PrimarySecondaryFamily(t) && APrimarySecondary && !ASubTypeActive))
        return {nfkPrimarySecondary, true};
    if (In(t, {7, 8, 11}))
        return {nfkLogic, true};
    if (t == PTHverixNr)
        return {nfkPopUpTag, !AMultipleIntervals};
    if (t == BrakkaTxNr)
        return {nfkBrakka, true};
    return {nfkStandard, true};
}

QString PowOnStatusText(TLoggerType AType)
{
    return IsBoxConnected(AType) ? QStringLiteral("PowOn") : QString();
}

QString SequenceSettingsText(TLoggerType AType, bool AMultipleIntervals)
{
    const TNewSequenceRecord& r = NewSequenceRecord();
    const bool gps = AType == TavikGPSNr;
    const QString secondaryHeader = gps ? QStringLiteral(" x  Secondary") : QString();
    const QString dashes = gps ? QStringLiteral("-------") : QString();
    const QString filter = gps ? QStringLiteral("  Digital filter: ") + QString::number(r.Gps.GpsDigitalFilter)
                               : QString();
    QString text = TUtc::DateTimeToString(r.SequenceStartDate + r.SequenceStartTime);
    if (AMultipleIntervals && In(AType, {0, 1, 26, 31})) {
        text += QStringLiteral("\r") + QStringLiteral(" Recorder settings           : [hh:mm:ss] x  number")
                + QStringLiteral("\r") + QString(66, QLatin1Char('-')) + QStringLiteral("\r") + MeasIntervalLine(1)
                + MeasIntervalLine(2);
    } else if (AMultipleIntervals) {
        text += QStringLiteral("\r") + QStringLiteral("  Recorder settings     :[hh:mm:ss] x  number") + secondaryHeader
                + QStringLiteral("\r") + QString(45, QLatin1Char('-')) + dashes + QStringLiteral("\r");
        for (int i = 1; i <= 7; ++i)
            text += MeasITLine(i);
        text += QStringLiteral("\r\r") + QStringLiteral("  Measurement interval sequence: ") + IntSeqText()
                + QStringLiteral("\r") + filter;
    } else if (gps) {
        text += QStringLiteral("\rMeasurement interval [hms]: ") + SingleInterval().Text + QStringLiteral("\rGPS def: ")
                + QString::number(TypeIniOptions().Gps.Igps) + QStringLiteral("  Filter: ")
                + QString::number(r.Gps.GpsDigitalFilter);
    } else {
        text += QStringLiteral("\rMeasurement interval [hms]: ") + SingleInterval().Text;
    }
    return text;
}

bool ProgramAndStartSequence(TSequenceStartSeams& S)
{
    const TSequenceStartFacts f = S.Facts();
    if (!f.GroupOpen && f.MustBeStartedInAGroup && S.CreateNewGroup)
        S.CreateNewGroup();
    const int next = (f.SequenceNumber + 1) % 256;
    const bool inGroup = S.AddLoggerToActiveGroup && S.AddLoggerToActiveGroup(next, f.Serial, f.Type);
    if (!inGroup && f.MustBeStartedInAGroup) {
        S.MessageBox({QStringLiteral("Error"), f.TypeName + QStringLiteral(" must be started in a group"),
                      MB_OK | MB_ICONERROR});
        return false;
    }
    const TLinkHold linkHold(TLinkJob::NewSequenceRun);
    S.SetShowComErrors(true);
    const bool ok = S.StartNewMeasurementSequence();
    if (ok) {
        S.SetLinkStatus(PowOnStatusText(f.Type));
        S.LoggerDisconnect();
        S.LoadTableText(ChangeFileExt(S.RecorderFileName(), QStringLiteral(".RDT")));
        if (S.NmsMeasDD() > 0)
            S.WriteTypeIniFile();
        S.SetCrcTestOnRid();
        if (S.CopyMddToGroup)
            S.CopyMddToGroup(f.SequenceNumber + 1, f.Serial, f.Type);
    } else {
        const TProgrammingOutcome o = S.Outcome();
        // The error report is shown when the run wrote one; an ending that
        // writes none (a failed erase, a refused filter) has told the user
        // in its box and its last line.
        const auto showReport = [&] {
            if (o.ReportWritten)
                S.LoadTableText(o.SequenceBaseName + QStringLiteral(".MDT"));
        };
        if (o.UserCancelled) {
            S.SetLinkStatus(QStringLiteral("On-line"));
        } else if (o.WrongDataEcho || o.CheckFault || o.StartTimeRejected || o.DelayCancelled) {
            S.SetLinkStatus(QStringLiteral("On-line"));
            showReport();
        } else {
            S.SetLinkStatus(PowOnStatusText(f.Type));
            S.LoggerDisconnect();
            showReport();
        }
    }
    S.SetShowComErrors(false);
    return ok;
}

bool ConfirmAndStartSequence(TSequenceStartSeams& S, std::optional<bool> AArg)
{
    if (!S.TestDataPath())
        return false;
    TSequenceStartFacts f = S.Facts();
    if (!f.RecorderConnected) {
        S.MessageBox({StartCaption, QStringLiteral("The recorder is not on-line!\rStart by connecting to the recorder"),
                      MB_OK | MB_ICONINFORMATION});
        return false;
    }
    if (!f.KestrovaApplication) {
        if (!f.DataRetrieved && !f.MultiStartMode) {
            const int answer = S.MessageBox(
                {QStringLiteral("Data in logger"),
                 QStringLiteral("The data in the recorder has not been retrieved\rDo you wish to retrieve it now?"),
                 MB_YESNO | MB_ICONQUESTION});
            if (answer != IDYES)
                return false;
            if (!S.RetrieveRecorderData(AArg) || !S.Facts().DataRetrieved)
                return false;
        } else if (!f.DataRetrieved && !f.DataAlreadyRetrieved && f.MultiStartMode) {
            const int answer = S.MessageBox({QStringLiteral("Data is Not Retrieved"),
                                             QStringLiteral("Start a new measurement sequence anyway?"),
                                             MB_OKCANCEL | MB_ICONWARNING});
            if (answer != IDOK)
                return false;
        }
    }
    if (f.RechargeTracked) {
        const int bnp = S.EstimateBattery();
        bool fully = S.FullyCharged();
        if (!S.AskBatteryRecharge || !S.AskBatteryRecharge(bnp / 10, fully))
            return false;
        S.SetFullyCharged(fully);
    }
    if (!AArg.has_value())
        return ProgramAndStartSequence(S);
    const int answer = S.MessageBox(
        {StartCaption,
         QStringLiteral("The recorder\u00B4s new measurement sequence settings are:   \r\rStart time: ") + S.SettingsText(),
         MB_OKCANCEL | MB_ICONQUESTION});
    if (answer != IDOK)
        return false;
    return ProgramAndStartSequence(S);
}

bool ShowNmsDefinitionForm(TSequenceStartSeams& S, bool AShowUserDialog)
{
    const TNmsFormChoice c = S.FormChoice();
    if (!c.HasForm || !S.ExecuteNmsDefinitionForm)
        return false;
    return S.ExecuteNmsDefinitionForm(c.Kind, AShowUserDialog, false, S.Now());
}

bool DefineMeasurementSequence(TSequenceStartSeams& S, std::optional<int> AArg)
{
    const bool before = S.MultipleIntervals();
    if (AArg.has_value()) {
        S.SetMultipleIntervals(*AArg == 1);
    } else {
        if (S.Facts().MultiStartMode)
            return true;
        const int choice = S.AskSingleOrMultiple();
        if (choice == 0)
            return false;
        S.SetMultipleIntervals(choice == 2);
    }
    if (!ShowNmsDefinitionForm(S, AArg.has_value())) {
        S.SetMultipleIntervals(before);
        return false;
    }
    S.WriteTypeIniFile();
    S.CalculateNmsUsage();
    S.LoadTableText(S.NmsReportFileName());
    return true;
}

bool NewMeasurementSequenceDefinition(TSequenceStartSeams& S, int AChoice)
{
    if (!DefineMeasurementSequence(S, AChoice == 2 ? 1 : 0))
        return false;
    if (S.Facts().RecorderConnected)
        S.MessageBox({QStringLiteral("Remember!"),
                      QStringLiteral("To start the recorder choose: <Recorder\\Start New Measurement Sequence>"),
                      MB_OK | MB_ICONINFORMATION});
    return true;
}

void BindSequenceStartEngineSeams(TSequenceStartSeams& S)
{
    S.Facts = [] {
        const TCurrentLogger& l = CurrentLogger();
        TSequenceStartFacts f;
        f.RecorderConnected = RecorderConnected();
        f.DataRetrieved = DataRetrieved();
        f.DataAlreadyRetrieved = DataAlreadyRetrieved();
        f.MultiStartMode = NewSequenceRecord().MultiStartMode;
        f.KestrovaApplication = ApplicationType() == atKestrova;
        f.RechargeTracked = l.IsReChargeableType() && TiltSerialVariant();
        f.Type = l.TypeNr();
        f.TypeName = QString::fromLatin1(LoggerTypeTable[l.TypeNr()].Name);
        f.MustBeStartedInAGroup = l.MustBeStartedInAGroup();
        f.GroupOpen = ActiveGroup() != nullptr;
        f.SequenceNumber = l.SequenceNumber() < 0 ? 0 : l.SequenceNumber();
        f.Serial = static_cast<uint16_t>(l.SerialNumber() & 0xFFFF);
        return f;
    };
    S.MessageBox = [](const TWorkflowMessage& m) { return ThreadSafeMessageBox(m.Caption, m.Text, m.Type); };
    S.FullyCharged = [] { return NewSequenceRecord().FullyCharged; };
    S.SetFullyCharged = [](bool AValue) {
        NewSequenceRecord().FullyCharged = AValue;
        BatteryCalcResult().BatteryFullyCharged = AValue;
    };
    S.SettingsText = [] { return SequenceSettingsText(CurrentLogger().TypeNr(), MultipleIntervals()); };
    S.SetShowComErrors = [](bool on) { ShowComErrors() = on; };
    S.Outcome = [] {
        TProgrammingOutcome o;
        o.UserCancelled = NmsUserCancelled();
        o.WrongDataEcho = LastComError() == lecWrongData;
        o.CheckFault = SnmsCheckFault();
        o.StartTimeRejected = SnmsStartTimeRejected();
        o.DelayCancelled = GlobalDelay().Canceled();
        o.SequenceBaseName = SnmsBaseName();
        o.ReportWritten = SnmsErrorReportWritten();
        return o;
    };
    S.SetLinkStatus = [](const QString& text) {
        if (LinkUiHooks().SetStatusPanel)
            LinkUiHooks().SetStatusPanel(2, text);
    };
    S.LoggerDisconnect = [] { TLogger::Disconnect(); };
    S.NmsMeasDD = [] { return NmsMeasDD(); };
    S.MultipleIntervals = [] { return MultipleIntervals(); };
    S.SetMultipleIntervals = [](bool on) { MultipleIntervals() = on; };
    S.FormChoice = [] {
        const TCurrentLogger& l = CurrentLogger();
        return GetNmsDefinitionFormClass(l.TypeNr(), MultipleIntervals(),
                                         SupportsPrimarySecondary() || l.RecorderNotSelected, l.SubTypeActive());
    };
    S.Now = [] { return Now(); };
}

void TypeIniSequenceToRecord()
{
    const TGpsSequenceSettings& g = TypeIniOptions().Gps;
    TGpsSettings& r = NewSequenceRecord().Gps;
    r.GpsGood = static_cast<uint16_t>(g.Good);
    r.GpsAfterGood = static_cast<uint16_t>(g.AG);
    r.GpsExecuteSI = static_cast<uint16_t>(g.DoSI);
    r.GpsPrimary = g.Prim;
    r.GpsSICorrection = {static_cast<uint16_t>(g.CorH), static_cast<uint16_t>(g.CorM), static_cast<uint16_t>(g.CorN0),
                         static_cast<uint16_t>(g.CorN1)};
    r.GpsSpecialInterval = {static_cast<uint16_t>(g.SiH), static_cast<uint16_t>(g.SiM), static_cast<uint16_t>(g.SiS),
                            static_cast<uint16_t>(g.SiN)};
    for (size_t i = 0; i < 7; ++i) {
        r.MgpsPrimary[i] = g.RowPrim[i];
        r.MgpsExecuteSI[i] = static_cast<uint8_t>(g.RowSIDef[i]);
        r.MgpsAfterGood[i] = static_cast<uint8_t>(g.RowAG[i]);
        r.MgpsSICorrection[i] = {static_cast<uint16_t>(g.RowCorH[i]), static_cast<uint16_t>(g.RowCorM[i]),
                                 static_cast<uint16_t>(g.RowCorN0[i]), static_cast<uint16_t>(g.RowCorN1[i])};
    }
    const TNewSequenceExtras& e = TypeIniOptions().Sequence;
    IntervalSecondaryCounter() = e.SingleG;
    IntervalCount() = e.SingleCount;
    // The copies keep only whether a selection is made; the definition
    // keeps which one (1 or 2).
    auto selection = [](bool AOn, uint16_t AKept) -> uint16_t { return AOn ? (AKept != 0 ? AKept : 1) : 0; };
    IntervalPrimary() = selection(e.SinglePrimary, IntervalPrimary());
    for (size_t i = 0; i < 7; ++i)
        IntervalTypePrimary()[i] = selection(e.RowPrimary[i], IntervalTypePrimary()[i]);
}


