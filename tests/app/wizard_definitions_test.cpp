/*
 * Checks the application's wizards with no recorder attached. A test registers a wizard through
 * its Register function, after filling the callbacks of the shared WizardSteps() object with
 * lambdas, and then reads the wizard's steps or runs them and compares a recorded trace with the
 * expected one. The callbacks are global state and many capture locals of a loop body by
 * reference, so they may be called only while that body runs. For this reason the globals are
 * reset around a test, and again for each case that runs steps.
 */
#include <gtest/gtest.h>

#include "app/wizard_definitions.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"

namespace {

using TRegister = TWizardHandler& (*)(const QString&);

// Resets the globals after a test as well as before it, because the lambdas the tests install
// refer to stack variables that are gone once the test returns.
class WizardDefinitionsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetGlobals("app"); }
    void TearDown() override { ResetGlobals("app"); }
};

}  // namespace

TEST_F(WizardDefinitionsTest, EachWizardListsItsStepsUnderItsTitle)
{
    // Type is what CurrentType reports while the wizard is registered and read, since the title
    // and the steps may depend on it.
    struct Case {
        TRegister Register;
        const char* Item;
        TLoggerType Type;
        const char* Title;
        QStringList Steps;
    };
    // The first two rows register the same function under the same item. They differ only in the
    // recorder type, which changes the title from "Harnel Connection" to "Cable Connection" and
    // the single step with it.
    const Case cases[] = {
        {RegisterHarnelConnectionWizard, "Wizard_HarnelConnection", TavikTarvoNr, "Harnel Connection",
         {"Check Yellow Light"}},
        {RegisterHarnelConnectionWizard, "Wizard_HarnelConnection", PelluneRoderNr, "Cable Connection",
         {"Check Cable"}},
        {RegisterStartRecorderWizard, "Wizard_StartRecorder", TavikTarvoNr, "Start Recorder",
         {"Recorder Type", "Insert Recorder", "Connection", "Define Measurement Sequence", "Start Recorder",
          "Repeat Wizard"}},
        {RegisterRetrieveAndViewWizard, "Wizard_RetrieveandViewData", TavikTarvoNr, "Retrieve and View Data",
         {"Recorder Type", "Insert Recorder", "Connection", "Retrieve Data", "Disconnect", "Repeat Wizard"}},
        {RegisterQuickRetrieveWizard, "Wizard_QuickRetrieveandRestartRecorder", TavikTarvoNr,
         "Quick Retrieve and Restart Recorder",
         {"Connection", "Retrieve Data", "Define Measurement Sequence", "Start Recorder", "Repeat Wizard"}},
        {RegisterConvertDirectoryWizard, "Wizard_ConvertAllFilesInDirectory", TavikTarvoNr,
         "Convert All Files In Directory", {"Settings/Source", "Convert Files"}},
        {RegisterChangeBatteryWizard, "Wizard_ChangeBatteryLife", TavikTarvoNr, "Change Battery Life",
         {"Recorder Type", "Insert Recorder", "Connection", "Set New Battery Life", "Write Battery Life To Recorder",
          "Repeat Wizard"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        // Set before Register, so that the type is known however early the wizard asks for it. The
        // value is copied into the lambda, which therefore does not depend on the loop variable.
        WizardSteps().CurrentType = [t = c.Type] { return t; };
        TWizardHandler& h = c.Register(QString::fromLatin1(c.Item));
        // Compares addresses: the look-up must give the very handler that Register returned, also
        // in the second row, where the item had been registered before.
        EXPECT_EQ(RegisteredWizard(QString::fromLatin1(c.Item)), &h);
        EXPECT_EQ(h.MenuItem(), QString::fromLatin1(c.Item));
        EXPECT_EQ(h.Title(), QString::fromLatin1(c.Title));
        // Collected through StepCount and GetStep, so that one comparison covers the number, the
        // order and the wording of the steps.
        QStringList steps;
        for (int i = 0; i < h.StepCount(); ++i)
            steps << h.GetStep(i);
        EXPECT_EQ(steps, c.Steps);
    }
    // An item that was not registered gives a null pointer, which callers have to expect.
    EXPECT_EQ(RegisteredWizard(QStringLiteral("InsertNewConstants")), nullptr);
}

// A wizard run against recorded operations: which operations ran, which
// boxes were asked, and whether the wizard was posted to run again.
TEST_F(WizardDefinitionsTest, StepsRunTheWindowsOperationsInOrder)
{
    // One run of a wizard. The names in Failing and Trace are those handed to op() below, so a
    // renamed operation must be changed in the rows too.
    struct Case {
        const char* Name;
        TRegister Register;
        bool Connected;
        bool Multi;
        QStringList Failing;  // operations that fail or are cancelled
        QList<int> Answers;   // box answers, in order
        QStringList Trace;
        bool Reposted;
    };
    // The second row, traced: the recorder is off-line, so "type" runs and the insert box is asked
    // and gets IDOK; then come connect, define and start. Multi mode is off, so no repeat box
    // appears, the one answer is used up and nothing is posted.
    const Case cases[] = {
        {"on-line recorder, single mode: straight to the connection", RegisterStartRecorderWizard, true, false, {}, {},
         {"connect", "define", "start"}, false},
        {"off-line: type, insert question, ...; no repeat question in single mode", RegisterStartRecorderWizard,
         false, false, {}, {IDOK}, {"type", "box:Wizard: Insert recorder", "connect", "define", "start"}, false},
        {"multi mode: the type stays, repeat asked and accepted", RegisterStartRecorderWizard, false, true, {},
         {IDOK, IDYES}, {"box:Wizard: Insert recorder", "connect", "define", "start", "box:Repeat wizard"}, true},
        {"type dialog cancelled", RegisterStartRecorderWizard, false, false, {"type"}, {}, {"type"}, false},
        {"insert question cancelled", RegisterRetrieveAndViewWizard, false, false, {}, {IDCANCEL},
         {"type", "box:Wizard: Insert recorder"}, false},
        {"retrieve then disconnect", RegisterRetrieveAndViewWizard, true, false, {}, {},
         {"connect, retrieval next", "retrieve", "sleep"}, false},
        {"a failed connect stops before the retrieval", RegisterRetrieveAndViewWizard, true, false, {"connect, retrieval next"}, {},
         {"connect, retrieval next"}, false},
        {"a failed sleep still ends the wizard normally", RegisterRetrieveAndViewWizard, true, true, {"sleep"},
         {IDNO}, {"connect, retrieval next", "retrieve", "sleep", "box:Repeat wizard"}, false},
        {"quick retrieve asks to repeat in single mode", RegisterQuickRetrieveWizard, true, false, {}, {IDYES},
         {"connect, retrieval next", "quick", "define", "start", "box:Repeat wizard"}, true},
        {"quick retrieve refused stops", RegisterQuickRetrieveWizard, true, false, {"quick"}, {}, {"connect, retrieval next", "quick"},
         false},
        {"battery life written as entered", RegisterChangeBatteryWizard, true, false, {}, {IDNO},
         {"connect", "battery", "write:4321", "box:Repeat wizard"}, false},
        {"battery form cancelled writes nothing", RegisterChangeBatteryWizard, true, false, {"battery"}, {},
         {"connect", "battery"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The callbacks of the previous row refer to locals that ended with its loop turn, so the
        // reset comes before this row installs its own.
        ResetGlobals("app");
        QStringList trace;
        QList<int> answers = c.Answers;
        bool reposted = false;
        TWizardSteps& s = WizardSteps();
        // Makes a callback that notes its name and then reports success unless the row lists it as
        // failing. The name is noted first, so a failed operation still shows in the trace. The
        // pointer is captured by copy because the parameter is gone when the callback runs.
        const auto op = [&](const char* name) {
            return [&trace, &c, name] {
                trace << QString::fromLatin1(name);
                return !c.Failing.contains(QString::fromLatin1(name));
            };
        };
        s.RecorderConnected = [&c] { return c.Connected; };
        s.MultiStartMode = [&c] { return c.Multi; };
        s.CurrentType = [] { return TavikTarvoNr; };
        // Only the caption enters the trace. A box beyond the listed answers gets IDCANCEL, and
        // its extra trace entry makes the comparison fail.
        s.MessageBox = [&](const QString& caption, const QString&, int) {
            trace << QStringLiteral("box:") + caption;
            return answers.isEmpty() ? IDCANCEL : answers.takeFirst();
        };
        s.SelectRecorderType = op("type");
        s.ConnectToRecorder = op("connect");
        // Has a name other than "connect", so the trace tells which of the two ways of connecting
        // a wizard took.
        s.ConnectBeforeRetrieval = op("connect, retrieval next");
        s.RetrieveRecorderData = op("retrieve");
        s.QuickRetrieve = op("quick");
        s.DefineMeasurementSequence = op("define");
        s.ConfirmAndStartSequence = op("start");
        s.SleepAndDisconnectRecorder = op("sleep");
        // Fills in 4321 even when it then reports a cancel. The trace shows "write:4321" when the
        // value is handed on, and no write entry when the form was cancelled.
        s.SetBatteryLife = [&](uint16_t& word) {
            trace << QStringLiteral("battery");
            word = 4321;
            return !c.Failing.contains(QStringLiteral("battery"));
        };
        s.WriteBatteryLife = [&](uint16_t word) {
            trace << QStringLiteral("write:%1").arg(word);
            return true;
        };
        // Becomes true only if the posted name is the one the wizard is registered under in the
        // next statement.
        s.PostWizardCommand = [&](const QString& item) { reposted = item == QLatin1String("Item"); };
        RunWizardSteps(c.Register(QStringLiteral("Item")), {}, {});
        EXPECT_EQ(trace, c.Trace);
        // An answer left over means that an expected question was not asked.
        EXPECT_TRUE(answers.isEmpty());
        EXPECT_EQ(reposted, c.Reposted);
    }
}

TEST_F(WizardDefinitionsTest, InsertQuestionNamesTheBoxOrTheCable)
{
    // The carriage return inside the text parts its two lines and belongs to the expected wording.
    EXPECT_EQ(InsertRecorderText(TavikTarvoNr),
              QStringLiteral("Please put the recorder in the box\rAnd make sure the Tavik com light is green"));
    EXPECT_EQ(InsertRecorderText(PelluneRoderNr), QStringLiteral("Please connect the recorder with the cable"));
}

// The port search over three ports, the second of which does not open.
TEST_F(WizardDefinitionsTest, PortSearchStopsOnTheConfirmedPortOrRestoresTheEarlierOne)
{
    // Type selects the wording of the question. IniWritten is expected to be true just in the rows
    // where a port is confirmed.
    struct Case {
        const char* Name;
        TLoggerType Type;
        QList<int> Answers;  // to the question of each port that answered
        TWizardActionResult Result;
        QString Port;    // the port the program is left on
        QString Status;  // last status panel text
        QStringList Boxes;
        bool IniWritten;
    };
    // The bare port name "1" is shown to the user as COM1, while a device path is shown unchanged.
    const QString found = QStringLiteral("COM1\rDid the yellow PC-com light turn on?");
    const QString third = QStringLiteral("/dev/ttyUSB0\rDid the yellow PC-com light turn on?");
    const QString none = QStringLiteral(
        "There are no other ports available, make sure that the cable/box is connected to the computer, turned on "
        "and not in use by any other program");
    // The fourth row, traced: port 1 is refused by IDNO, port 2 does not open and so raises no
    // question, and the third port is refused too. The closing box then finds no answer left and
    // gets IDOK, and the port is back on "7".
    const Case cases[] = {
        {"yes on the first port", TavikTarvoNr, {IDYES}, wrOK, "1", "PowOn", {found}, true},
        {"no, then yes on the third", TavikTarvoNr, {IDNO, IDYES}, wrOK, "/dev/ttyUSB0", "PowOn", {found, third}, true},
        {"cancel changes nothing", TavikTarvoNr, {IDCANCEL}, wrAbort, "7", "-Off-", {found}, false},
        {"no everywhere restores the earlier port", TavikTarvoNr, {IDNO, IDNO}, wrAbort, "7", "-Off-",
         {found, third, none}, false},
        {"cable recorder", PelluneRoderNr, {IDYES}, wrOK, "1", "PowOn",
         {"COM1\rIs the Pellune cable connected to this port?"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetGlobals("app");
        TWizardSteps& s = WizardSteps();
        QString port = QStringLiteral("7");
        QString status;
        QStringList boxes;
        QList<int> answers = c.Answers;
        bool iniWritten = false;
        int disconnects = 0;
        s.CurrentType = [&c] { return c.Type; };
        s.PortNames = [] { return QStringList{"1", "2", "/dev/ttyUSB0"}; };
        s.ProbePort = [](const QString& p) { return p != QLatin1String("2"); };
        s.ComPortNumber = [&port] { return port; };
        // Writes the variable that ComPortNumber reads, so the search sees its own changes and the
        // final value is the port it left behind.
        s.SetComPortNumber = [&port](const QString& p) { port = p; };
        s.ConnectRecorder = [] { return true; };
        s.DisconnectRecorder = [&disconnects] { ++disconnects; };
        s.SetLinkStatus = [&status](const QString& t) { status = t; };
        s.WriteTypeIniFile = [&iniWritten] { iniWritten = true; };
        // Here the text is kept and the caption ignored, because the text names the port being
        // asked about.
        s.MessageBox = [&](const QString&, const QString& text, int) {
            boxes << text;
            return answers.isEmpty() ? IDOK : answers.takeFirst();
        };
        EXPECT_EQ(ComPortWizardStep(), c.Result);
        EXPECT_EQ(port, c.Port);
        EXPECT_EQ(status, c.Status);
        EXPECT_EQ(boxes, c.Boxes);
        EXPECT_EQ(iniWritten, c.IniWritten);
        EXPECT_GE(disconnects, 1);  // the earlier link is closed first
    }
}
