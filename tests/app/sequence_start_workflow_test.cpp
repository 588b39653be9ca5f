// Recorder > Start New Measurement Sequence and Edit > New Measurement Seq.
// Def. as sequences of steps, with every seam a fake that records its call.
#include <gtest/gtest.h>

#include <deque>

#include "app/sequence_start_workflow.h"
#include "foundation/message_box.h"
#include "test_support.h"

namespace {

// Drives ConfirmAndStartSequence, DefineMeasurementSequence and GetNmsDefinitionFormClass, the
// first two through a bundle of fake callbacks. The constructor describes a connected recorder
// whose data is retrieved, then fills the seams with lambdas that log a text in Calls, store a
// message or hand back a preset field. A test changes those fields first, runs the workflow once
// on S and compares calls and messages, so the order of steps is checked as well as their content.
// The lambdas hold the address of their FakeStart, so an instance must be used where it was built,
// not copied or moved.
struct FakeStart {
    TSequenceStartSeams S;
    TSequenceStartFacts F;
    TProgrammingOutcome Outcome;
    QStringList Calls;
    QList<TWorkflowMessage> Messages;
    std::deque<int> Answers;  // in order; IDOK when none left
    bool Retrieves = true;
    // Kept apart from Retrieves, so the return value and the state left behind can be set to
    // disagree; the failing case clears both.
    bool RetrievalSetsRetrieved = true;
    bool Programs = true;
    std::optional<bool> Recharge;  // nullopt: cancelled
    bool DialogConfirms = true;
    // AskSingleOrMultiple logs nothing, so the effect of this answer is seen through Multiple and
    // the chosen form.
    int AskedMode = 2;
    bool Multiple = false;
    // Has to be on while the programming runs and off again once a start has returned, whether it
    // succeeded or not.
    bool ShowComErrors = false;

    FakeStart()
    {
        F.RecorderConnected = true;
        F.DataRetrieved = true;
        F.Type = TavikZibboNr;
        F.TypeName = QStringLiteral("Zibbo");
        // The workflow books the next sequence: 4 here turns up as 5 in AddLoggerToActiveGroup:5
        // and CopyMddToGroup:5.
        F.SequenceNumber = 4;
        F.Serial = 1234;
        // The base name already carries the new number. A failed start with a report shows it with
        // .MDT added, /d/5Z1234.MDT.
        Outcome.SequenceBaseName = QStringLiteral("/d/5Z1234");
        Outcome.ReportWritten = true;
        // The seams capture this lambda by copy, because the local is gone when the constructor
        // returns while the seams are called later.
        auto call = [this](const QString& c) { Calls << c; };
        S.TestDataPath = [] { return true; };
        // Returns a copy of F as it stands at the call, so a change made by another seam, such as
        // DataRetrieved after a retrieval, is seen when the workflow asks again.
        S.Facts = [this] { return F; };
        S.MessageBox = [this](const TWorkflowMessage& m) {
            Messages << m;
            // front() is undefined on an empty deque, so the default answer has to be given first.
            // A case that lists no answers confirms its boxes this way.
            if (Answers.empty())
                return IDOK;
            const int a = Answers.front();
            Answers.pop_front();
            return a;
        };
        S.RetrieveRecorderData = [=, this](std::optional<bool>) {
            call(QStringLiteral("Retrieve"));
            if (RetrievalSetsRetrieved)
                F.DataRetrieved = true;
            return Retrieves;
        };
        S.EstimateBattery = [=] {
            call(QStringLiteral("EstimateBattery"));
            // 734 reaches the recharge question as 73, so the last digit is lost on the way.
            return 734;
        };
        S.AskBatteryRecharge = [=, this](int percent, bool& fully) {
            call(QStringLiteral("AskBatteryRecharge:%1").arg(percent));
            // A cancel leaves fully untouched; the return value alone tells the workflow to stop.
            if (!Recharge)
                return false;
            fully = *Recharge;
            return true;
        };
        S.FullyCharged = [] { return false; };
        S.SetFullyCharged = [=](bool v) { call(QStringLiteral("SetFullyCharged:%1").arg(v)); };
        S.SettingsText = [] { return QStringLiteral("14.12.2026 12:00:00"); };
        S.CreateNewGroup = [=] { call(QStringLiteral("CreateNewGroup")); };
        S.AddLoggerToActiveGroup = [=, this](int seq, uint16_t, TLoggerType) {
            call(QStringLiteral("AddLoggerToActiveGroup:%1").arg(seq));
            // CreateNewGroup only logs, so GroupOpen stays as the test set it and a recorder can
            // still be without a group after one was asked for.
            return F.GroupOpen;
        };
        S.CopyMddToGroup = [=](int seq, uint16_t, TLoggerType) { call(QStringLiteral("CopyMddToGroup:%1").arg(seq)); };
        S.SetShowComErrors = [this](bool on) { ShowComErrors = on; };
        S.StartNewMeasurementSequence = [=, this] {
            call(QStringLiteral("Program"));
            // Checked from inside the fake, since the switch is off again by the time a test can
            // look at it.
            EXPECT_TRUE(ShowComErrors);
            return Programs;
        };
        S.Outcome = [this] { return Outcome; };
        S.SetLinkStatus = [=](const QString& t) { call(QStringLiteral("Status:") + t); };
        S.LoggerDisconnect = [=] { call(QStringLiteral("LoggerDisconnect")); };
        S.LoadTableText = [=](const QString& f) { call(QStringLiteral("Show:") + f); };
        // A successful start shows the table beside this file: the .RID name becomes /d/Z1234.RDT.
        S.RecorderFileName = [] { return QStringLiteral("/d/Z1234.RID"); };
        S.NmsMeasDD = [] { return 1200; };
        S.WriteTypeIniFile = [=] { call(QStringLiteral("WriteTypeIniFile")); };
        S.SetCrcTestOnRid = [=] { call(QStringLiteral("CrcTestOnRid")); };
        S.MultipleIntervals = [this] { return Multiple; };
        S.SetMultipleIntervals = [this](bool on) { Multiple = on; };
        S.AskSingleOrMultiple = [this] { return AskedMode; };
        // Uses the real rule with the value Multiple has at this moment, so the interval mode must
        // be set before the form is chosen.
        S.FormChoice = [this] { return GetNmsDefinitionFormClass(F.Type, Multiple, true, false); };
        S.ExecuteNmsDefinitionForm = [=, this](int kind, bool show, bool wizard, TDateTime) {
            call(QStringLiteral("Form:%1:%2:%3").arg(kind).arg(show).arg(wizard));
            return DialogConfirms;
        };
        S.CalculateNmsUsage = [=] { call(QStringLiteral("CalculateNmsUsage")); };
        S.NmsReportFileName = [] { return QStringLiteral("/p/NMS/Z1234.NMS"); };
        S.Now = [] { return 46000.5; };
    }
    QStringList Captions() const
    {
        // Caption and text are joined so that one comparison covers both, in the order the boxes
        // appeared.
        QStringList c;
        for (const auto& m : Messages)
            c << m.Caption + QLatin1Char('|') + m.Text;
        return c;
    }
};

// Starts that end before anything is programmed.
TEST(SequenceStartWorkflow, Refusals)
{
    // setUp changes a fresh FakeStart before the start. The messages have the form Caption|Text,
    // and an empty list demands that nothing was shown or logged.
    struct Case {
        const char* name;
        std::function<void(FakeStart&)> setUp;
        QStringList messages;
        QStringList calls;
    };
    // Shared by two cases that part after it: No ends with no call, Yes goes on to Retrieve.
    const QString retrieveQuestion =
        QStringLiteral("Data in logger|The data in the recorder has not been retrieved\rDo you wish to retrieve it now?");
    // The cases also pin the order of the questions. A cancelled recharge shows no box, so that
    // question comes before the settings confirmation, while the group check comes after it.
    const Case cases[] = {
        {"not connected", [](FakeStart& f) { f.F.RecorderConnected = false; },
         {QStringLiteral("Start New Measurement Sequence Activation|The recorder is not on-line!\rStart by "
                         "connecting to the recorder")},
         {}},
        {"data not retrieved, No", [](FakeStart& f) {
             f.F.DataRetrieved = false;
             f.Answers = {IDNO};
         },
         {retrieveQuestion}, {}},
        {"data not retrieved, retrieval fails", [](FakeStart& f) {
             f.F.DataRetrieved = false;
             f.Answers = {IDYES};
             f.Retrieves = false;
             f.RetrievalSetsRetrieved = false;
         },
         {retrieveQuestion}, {"Retrieve"}},
        {"multi-start, not retrieved, Cancel", [](FakeStart& f) {
             f.F.DataRetrieved = false;
             f.F.MultiStartMode = true;
             f.Answers = {IDCANCEL};
         },
         {QStringLiteral("Data is Not Retrieved|Start a new measurement sequence anyway?")}, {}},
        {"recharge cancelled", [](FakeStart& f) {
             f.F.RechargeTracked = true;
             f.F.Type = PelluneTDNr;
             f.Recharge.reset();
         },
         {}, {"EstimateBattery", "AskBatteryRecharge:73"}},
        {"confirmation cancelled", [](FakeStart& f) { f.Answers = {IDCANCEL}; },
         {QStringLiteral("Start New Measurement Sequence Activation|The recorder\u00B4s new measurement sequence "
                         "settings are:   \r\rStart time: 14.12.2026 12:00:00")},
         {}},
        {"group type without a group", [](FakeStart& f) { f.F.MustBeStartedInAGroup = true; },
         {QStringLiteral("Start New Measurement Sequence Activation|The recorder\u00B4s new measurement sequence "
                         "settings are:   \r\rStart time: 14.12.2026 12:00:00"),
          QStringLiteral("Error|Zibbo must be started in a group")},
         {"CreateNewGroup", "AddLoggerToActiveGroup:5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStart f;
        c.setUp(f);
        // The false stands for a start outside the wizard, which asks for the settings
        // confirmation; the wizard test passes nullopt instead.
        EXPECT_FALSE(ConfirmAndStartSequence(f.S, false));
        EXPECT_EQ(f.Captions(), c.messages);
        // The whole list is compared, so an extra step after the refusal, such as Program, fails
        // the case.
        EXPECT_EQ(f.Calls, c.calls);
        EXPECT_FALSE(f.ShowComErrors);
    }
}

// A start and the endings of the programming, as the status bar and the
// reports show them.
TEST(SequenceStartWorkflow, ProgrammingEndings)
{
    // The outcome function edits a preset that says a report was written, so a case without one
    // has to clear ReportWritten itself.
    struct Case {
        const char* name;
        bool programs;
        std::function<void(TProgrammingOutcome&)> outcome;
        TLoggerType type;
        QStringList calls;
    };
    // The last three calls belong to success alone: no failing case below reaches
    // WriteTypeIniFile, CrcTestOnRid or CopyMddToGroup.
    const QStringList started = {"AddLoggerToActiveGroup:5", "Program", "Status:PowOn", "LoggerDisconnect",
                                 "Show:/d/Z1234.RDT", "WriteTypeIniFile", "CrcTestOnRid", "CopyMddToGroup:5"};
    // A failure settles link and report separately. A user cancel, a rejected start time, a wrong
    // echo or a cancelled delay keeps the link On-line with no disconnect; the other failures set
    // PowOn and disconnect. A written report is shown except after a user cancel, where
    // ReportWritten is still true but no Show follows.
    const Case cases[] = {
        {"started in the box", true, [](TProgrammingOutcome&) {}, TavikZibboNr, started},
        {"started on a cable", true, [](TProgrammingOutcome&) {}, PelluneRoderNr,
         {"AddLoggerToActiveGroup:5", "Program", "Status:", "LoggerDisconnect", "Show:/d/Z1234.RDT",
          "WriteTypeIniFile", "CrcTestOnRid", "CopyMddToGroup:5"}},
        {"cancelled by the user", false, [](TProgrammingOutcome& o) { o.UserCancelled = true; }, TavikZibboNr,
         {"AddLoggerToActiveGroup:5", "Program", "Status:On-line"}},
        {"start time rejected", false, [](TProgrammingOutcome& o) { o.StartTimeRejected = true; }, TavikZibboNr,
         {"AddLoggerToActiveGroup:5", "Program", "Status:On-line", "Show:/d/5Z1234.MDT"}},
        {"wrong data echo", false, [](TProgrammingOutcome& o) { o.WrongDataEcho = true; }, TavikZibboNr,
         {"AddLoggerToActiveGroup:5", "Program", "Status:On-line", "Show:/d/5Z1234.MDT"}},
        {"link fault", false, [](TProgrammingOutcome&) {}, TavikZibboNr,
         {"AddLoggerToActiveGroup:5", "Program", "Status:PowOn", "LoggerDisconnect", "Show:/d/5Z1234.MDT"}},
        // A failed erase or a refused filter row writes no report: none is
        // shown (it would be a "File not found" box).
        {"ended without a report", false, [](TProgrammingOutcome& o) { o.ReportWritten = false; }, TavikZibboNr,
         {"AddLoggerToActiveGroup:5", "Program", "Status:PowOn", "LoggerDisconnect"}},
        {"delay cancelled without a report", false,
         [](TProgrammingOutcome& o) {
             o.DelayCancelled = true;
             o.ReportWritten = false;
         },
         TavikZibboNr, {"AddLoggerToActiveGroup:5", "Program", "Status:On-line"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStart f;
        f.F.Type = c.type;
        f.Programs = c.programs;
        c.outcome(f.Outcome);
        EXPECT_EQ(ConfirmAndStartSequence(f.S, false), c.programs);
        EXPECT_EQ(f.Calls, c.calls);
        EXPECT_FALSE(f.ShowComErrors);
    }
}

// The wizard's start skips the confirmation but not the retrieval question;
// a recharge answer goes into the sequence.
TEST(SequenceStartWorkflow, WizardAndRecharge)
{
    FakeStart f;
    // The question is answered Yes and the fake retrieval then sets DataRetrieved, so the start
    // can go on to the battery.
    f.F.DataRetrieved = false;
    f.F.RechargeTracked = true;
    f.Recharge = true;
    f.Answers = {IDYES};
    EXPECT_TRUE(ConfirmAndStartSequence(f.S, std::nullopt));
    // An ASSERT, because the next line indexes the list. A single message also proves that no
    // confirmation followed the question.
    ASSERT_EQ(f.Messages.size(), 1);
    EXPECT_EQ(f.Messages[0].Caption, QStringLiteral("Data in logger"));
    // The first five calls fix the order that matters here: retrieval before the battery estimate,
    // and the recharge answer before the group entry.
    EXPECT_EQ(f.Calls.mid(0, 5), (QStringList{"Retrieve", "EstimateBattery", "AskBatteryRecharge:73",
                                             "SetFullyCharged:1", "AddLoggerToActiveGroup:5"}));
}

// The kind and the existence of a dialog are separate results. The pop-up tag keeps nfkPopUpTag
// for multiple intervals but has no form, so a caller must look at HasForm and not at Kind alone.
TEST(SequenceStartWorkflow, FormKinds)
{
    struct Case {
        TLoggerType type;
        bool multiple;
        bool primarySecondary;
        bool subType;
        TNmsFormKind kind;
        bool hasForm;
    };
    // TavikTarvoNr shows the flags at work: (true, true, false) gives the primary and secondary
    // form, while an active sub-type or all flags off gives the standard one.
    const Case cases[] = {
        {PelluneRoderNr, true, false, false, nfkTwoInterval, true},
        {PelluneRoderNr, false, false, false, nfkStandard, true},
        {TavikGPSNr, true, true, false, nfkGps, true},
        {TavikKestoHrtNr, false, false, true, nfkPrimarySecondary, true},  // heart types always
        {TavikTarvoNr, true, true, false, nfkPrimarySecondary, true},
        {TavikTarvoNr, true, true, true, nfkStandard, true},  // a sub-type is active
        {TavikTarvoNr, false, false, false, nfkStandard, true},
        {TavikLogicNr, false, false, false, nfkLogic, true},
        {PTHverixNr, false, false, false, nfkPopUpTag, true},
        {PTHverixNr, true, false, false, nfkPopUpTag, false},
        {BrakkaTxNr, true, false, false, nfkBrakka, true},
    };
    for (const Case& c : cases) {
        const TNmsFormChoice r = GetNmsDefinitionFormClass(c.type, c.multiple, c.primarySecondary, c.subType);
        EXPECT_EQ(r.Kind, c.kind) << int(c.type) << " " << c.multiple;
        EXPECT_EQ(r.HasForm, c.hasForm) << int(c.type) << " " << c.multiple;
    }
}

// The definition: the dialog of the kind, then the estimate and its report;
// a cancelled or missing dialog puts the interval mode back.
TEST(SequenceStartWorkflow, Definition)
{
    {
        FakeStart f;
        EXPECT_TRUE(DefineMeasurementSequence(f.S, 1));
        EXPECT_TRUE(f.Multiple);
        // The form entry reads kind 1, shown, not a wizard step. The settings are written before
        // the usage is calculated, and its report comes last.
        EXPECT_EQ(f.Calls, (QStringList{"Form:1:1:0", "WriteTypeIniFile", "CalculateNmsUsage",
                                        "Show:/p/NMS/Z1234.NMS"}));
    }
    {
        FakeStart f;
        f.DialogConfirms = false;
        EXPECT_FALSE(DefineMeasurementSequence(f.S, 1));
        // Multiple was false before the call, so false is the value to be put back. A cancel also
        // saves and estimates nothing.
        EXPECT_FALSE(f.Multiple);
        EXPECT_EQ(f.Calls, (QStringList{"Form:1:1:0"}));
    }
    {
        FakeStart f;  // the pop-up tag has no multi-interval dialog
        f.F.Type = PTHverixNr;
        // The empty call log shows that the multi-interval mode was on when the form was chosen,
        // since the tag does have a form for a single interval. Multiple must still be false
        // afterwards.
        EXPECT_FALSE(DefineMeasurementSequence(f.S, std::nullopt));
        EXPECT_FALSE(f.Multiple);
        EXPECT_TRUE(f.Calls.isEmpty());
        EXPECT_TRUE(f.Messages.isEmpty());
    }
    {
        FakeStart f;  // a wizard step in multi-start mode has nothing to define
        f.F.MultiStartMode = true;
        // Having nothing to define counts as success, so the result is true although no seam was
        // logged.
        EXPECT_TRUE(DefineMeasurementSequence(f.S, std::nullopt));
        EXPECT_TRUE(f.Calls.isEmpty());
    }
}

}  // namespace
