/*
 * Builds the wizards as lists of actions with parallel lists of step texts, and keeps their
 * handlers in a map keyed by menu item. The actions look up the window's operations in
 * WizardSteps() when they run, so an operation may be bound or replaced after its wizard was
 * registered. A required operation that is unbound or returns false aborts the run. The
 * battery-life word is shared state that carries the user's input from one step to the next.
 */
#include "app/wizard_definitions.h"

#include <map>
#include <memory>

#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "link/connection.h"
#include "link/link_owner.h"

namespace {

struct TWizardDefinitionsState {
    TWizardSteps Steps;
    uint16_t BatteryLifeWord = 0;
    std::map<QString, std::unique_ptr<TWizardHandler>> Handlers;
};

// The function-local static is built on first use, so static initialisers in other units can call
// this whatever order they run in.
TWizardDefinitionsState& State()
{
    static TWizardDefinitionsState s;
    return s;
}

// This reset unbinds the operations and destroys the handlers, so references and pointers to
// handlers obtained earlier must not be used after it.
const GlobalsRegistrar wizardDefinitionsReset("app", [] {
    State().Steps = TWizardSteps();
    State().BatteryLifeWord = 0;
    State().Handlers.clear();
});

// An operation of the window as a step: unbound or failed stops the wizard.
TWizardAction Op(std::function<bool()> TWizardSteps::*AOperation)
{
    // The action holds a pointer to the member, not a copy of the function, so it calls whatever
    // is bound at the moment the step runs.
    return [AOperation] {
        const std::function<bool()>& f = WizardSteps().*AOperation;
        return f && f() ? wrOK : wrAbort;
    };
}

// An unbound flag counts as false, which makes a step ask the user rather than skip its question.
bool Is(const std::function<bool()>& AFlag)
{
    return AFlag && AFlag();
}

TLoggerType CurrentType()
{
    return WizardSteps().CurrentType ? WizardSteps().CurrentType() : PelluneRoderNr;
}

// A bound MessageBox takes precedence, which lets the binder answer the questions itself; without
// one the real box is shown.
int Ask(const QString& ACaption, const QString& AText, int AFlags)
{
    if (WizardSteps().MessageBox)
        return WizardSteps().MessageBox(ACaption, AText, AFlags);
    return ThreadSafeMessageBox(ACaption, AText, AFlags);
}

// Registering a menu item again destroys its earlier handler, so that must not happen while the
// old one is running. The returned reference stays good while the map keeps the entry, because the
// handler lives on the heap.
TWizardHandler& Keep(const QString& AMenuItem, std::vector<TWizardAction> AActions, QStringList ASteps,
                     const QString& ATitle)
{
    auto handler = std::make_unique<TWizardHandler>(AMenuItem, std::move(AActions), std::move(ASteps), ATitle);
    // The reference is taken before the move, which leaves the local pointer null.
    TWizardHandler& h = *handler;
    State().Handlers[AMenuItem] = std::move(handler);
    return h;
}

}  // namespace

TWizardSteps& WizardSteps()
{
    return State().Steps;
}

uint16_t& BatteryLifeWord()
{
    return State().BatteryLifeWord;
}

QString InsertRecorderText(TLoggerType AType)
{
    return IsBoxConnected(AType) ? QStringLiteral("Please put the recorder in the box\rAnd make sure the Tavik com light is green")
                                 : QStringLiteral("Please connect the recorder with the cable");
}

QString HarnelConnectionTitle(TLoggerType AType)
{
    return AType == PelluneRoderNr ? QStringLiteral("Cable Connection") : QStringLiteral("Harnel Connection");
}

QString PortCaption(const QString& APort)
{
    // Only a plain number gets the prefix: "3" becomes "COM3", while "ttyUSB0" does not parse and
    // is shown unchanged.
    bool number = false;
    APort.toInt(&number);
    return number ? QStringLiteral("COM") + APort : APort;
}

TWizardActionResult ComPortWizardStep()
{
    // The search opens and closes the port on each candidate.
    const TLinkHold linkHold(TLinkJob::PortSetup);
    const TWizardSteps& s = WizardSteps();
    const QString question = IsBoxConnected(CurrentType()) ? QStringLiteral("Did the yellow PC-com light turn on?")
                                                           : QStringLiteral("Is the Pellune cable connected to this port?");
    // Remembered before the search overwrites it, so that a cancelled or fruitless search can put
    // it back.
    const QString previous = s.ComPortNumber ? s.ComPortNumber() : QString();
    const auto setPort = [&s](const QString& APort) {
        if (s.SetComPortNumber)
            s.SetComPortNumber(APort);
    };
    const auto status = [&s](const QString& AText) {
        if (s.SetLinkStatus)
            s.SetLinkStatus(AText);
    };
    // The current link is dropped before the probing below, which has to open the ports itself.
    if (s.DisconnectRecorder)
        s.DisconnectRecorder();
    const QStringList ports = s.PortNames ? s.PortNames() : QStringList();
    for (const QString& port : ports) {
        if (!s.ProbePort || !s.ProbePort(port))
            continue;
        // The port must be set before connecting, since ConnectRecorder uses the stored number. If
        // the connection fails, the next candidate or the restore after the loop overwrites it.
        setPort(port);
        if (!Is(s.ConnectRecorder))
            continue;
        const int answer = Ask(QStringLiteral("Com Port Wizard"), PortCaption(port) + QLatin1Char('\r') + question,
                               MB_YESNOCANCEL | MB_ICONQUESTION);
        // On Yes the link stays up and the port stays set; writing the ini file comes last so that
        // it sees the new port. No falls through to the next candidate.
        if (answer == IDYES) {
            status(QStringLiteral("PowOn"));
            if (s.WriteTypeIniFile)
                s.WriteTypeIniFile();
            return wrOK;
        }
        if (answer == IDCANCEL) {
            // A cancelled search changes nothing: the stored port stays.
            setPort(previous);
            if (s.DisconnectRecorder)
                s.DisconnectRecorder();
            status(QStringLiteral("-Off-"));
            return wrAbort;
        }
    }
    // Reached when no port was confirmed, including when the list is empty or ProbePort is
    // unbound.
    setPort(previous);
    if (s.DisconnectRecorder)
        s.DisconnectRecorder();
    status(QStringLiteral("-Off-"));
    Ask(QString(),
        QStringLiteral("There are no other ports available, make sure that the cable/box is connected to the computer, "
                       "turned on and not in use by any other program"),
        MB_OK | MB_ICONWARNING);
    return wrAbort;
}

TWizardActionResult WizardStepRecorderType()
{
    const TWizardSteps& s = WizardSteps();
    // On-line, or several recorders of one type in a row: the type is known.
    if (Is(s.RecorderConnected) || Is(s.MultiStartMode))
        return wrOK;
    return Is(s.SelectRecorderType) ? wrOK : wrAbort;
}

TWizardActionResult WizardStepInsertRecorder()
{
    // A live link shows that the recorder is already in place, so there is nothing to ask.
    // Otherwise any answer but OK ends the wizard.
    if (Is(WizardSteps().RecorderConnected))
        return wrOK;
    return Ask(QStringLiteral("Wizard: Insert recorder"), InsertRecorderText(CurrentType()),
               MB_OKCANCEL | MB_ICONINFORMATION)
                   == IDOK
               ? wrOK
               : wrAbort;
}

TWizardActionResult WizardStepRepeat(const QString& AMenuItem, bool AAlwaysAsk)
{
    const TWizardSteps& s = WizardSteps();
    if (!AAlwaysAsk && !Is(s.MultiStartMode))
        return wrOK;
    // The new run is posted, not called here, so the current run can finish first. Without a bound
    // PostWizardCommand the question is still asked, but a Yes has no effect.
    if (Ask(QStringLiteral("Repeat wizard"), QStringLiteral("Would you like to repeat this wizard for another logger?"),
            MB_YESNO | MB_ICONQUESTION)
            == IDYES
        && s.PostWizardCommand)
        s.PostWizardCommand(AMenuItem);
    return wrOK;
}

TWizardActionResult WizardStepDisconnect()
{
    // The sleep tells the user itself what went wrong; the wizard ends anyway.
    if (WizardSteps().SleepAndDisconnectRecorder)
        WizardSteps().SleepAndDisconnectRecorder();
    return wrOK;
}

TWizardActionResult WizardStepSetBatteryLife()
{
    const TWizardSteps& s = WizardSteps();
    // The word is passed by reference: the form's value stays in the shared state for
    // WizardStepWriteBatteryLife, and a cancelled form aborts before that step is reached.
    return s.SetBatteryLife && s.SetBatteryLife(BatteryLifeWord()) ? wrOK : wrAbort;
}

// Must come after WizardStepSetBatteryLife in a wizard, because it sends whatever the shared word
// holds, which is 0 after a reset.
TWizardActionResult WizardStepWriteBatteryLife()
{
    // The sleep-mode run that writes the new battery life drives the recorder.
    const TLinkHold linkHold(TLinkJob::Sleep);
    const TWizardSteps& s = WizardSteps();
    return s.WriteBatteryLife && s.WriteBatteryLife(BatteryLifeWord()) ? wrOK : wrAbort;
}

// The type is read once, at registration, so the title and step text stay as they are when the
// type changes later; registering again renews them. The question inside ComPortWizardStep follows
// the type at run time.
TWizardHandler& RegisterHarnelConnectionWizard(const QString& AMenuItem)
{
    const TLoggerType t = CurrentType();
    return Keep(AMenuItem, {ComPortWizardStep},
                {t == PelluneRoderNr ? QStringLiteral("Check Cable") : QStringLiteral("Check Yellow Light")},
                HarnelConnectionTitle(t));
}

// Actions and texts are matched by index, six of each here, so a step has to be added to or
// removed from both lists at the same place. The repeat lambda copies the menu item because it
// outlives this call.
TWizardHandler& RegisterStartRecorderWizard(const QString& AMenuItem)
{
    return Keep(AMenuItem,
                {WizardStepRecorderType, WizardStepInsertRecorder, Op(&TWizardSteps::ConnectToRecorder),
                 Op(&TWizardSteps::DefineMeasurementSequence), Op(&TWizardSteps::ConfirmAndStartSequence),
                 [AMenuItem] { return WizardStepRepeat(AMenuItem, false); }},
                {QStringLiteral("Recorder Type"), QStringLiteral("Insert Recorder"), QStringLiteral("Connection"),
                 QStringLiteral("Define Measurement Sequence"), QStringLiteral("Start Recorder"),
                 QStringLiteral("Repeat Wizard")},
                QStringLiteral("Start Recorder"));
}

// The disconnect stands before the repeat question because the type and insert steps of a new run
// pass without asking while a recorder is connected.
TWizardHandler& RegisterRetrieveAndViewWizard(const QString& AMenuItem)
{
    return Keep(AMenuItem,
                {WizardStepRecorderType, WizardStepInsertRecorder, Op(&TWizardSteps::ConnectBeforeRetrieval),
                 Op(&TWizardSteps::RetrieveRecorderData), WizardStepDisconnect,
                 [AMenuItem] { return WizardStepRepeat(AMenuItem, false); }},
                {QStringLiteral("Recorder Type"), QStringLiteral("Insert Recorder"), QStringLiteral("Connection"),
                 QStringLiteral("Retrieve Data"), QStringLiteral("Disconnect"), QStringLiteral("Repeat Wizard")},
                QStringLiteral("Retrieve and View Data"));
}

// Has no type or insert step, so it goes straight to connecting. The repeat question is asked even
// outside multi-start mode.
TWizardHandler& RegisterQuickRetrieveWizard(const QString& AMenuItem)
{
    return Keep(AMenuItem,
                {Op(&TWizardSteps::ConnectBeforeRetrieval), Op(&TWizardSteps::QuickRetrieve),
                 Op(&TWizardSteps::DefineMeasurementSequence), Op(&TWizardSteps::ConfirmAndStartSequence),
                 [AMenuItem] { return WizardStepRepeat(AMenuItem, true); }},
                {QStringLiteral("Connection"), QStringLiteral("Retrieve Data"),
                 QStringLiteral("Define Measurement Sequence"), QStringLiteral("Start Recorder"),
                 QStringLiteral("Repeat Wizard")},
                QStringLiteral("Quick Retrieve and Restart Recorder"));
}

// Needs no recorder, hence no connection or repeat step; a SourcePath that returns false ends the
// run before any conversion.
TWizardHandler& RegisterConvertDirectoryWizard(const QString& AMenuItem)
{
    return Keep(AMenuItem, {Op(&TWizardSteps::SourcePath), Op(&TWizardSteps::ConvertFiles)},
                {QStringLiteral("Settings/Source"), QStringLiteral("Convert Files")},
                QStringLiteral("Convert All Files In Directory"));
}

// The set step must directly precede the write step's use of the shared word, and both follow the
// connection so that a failed connect asks for no battery life.
TWizardHandler& RegisterChangeBatteryWizard(const QString& AMenuItem)
{
    return Keep(AMenuItem,
                {WizardStepRecorderType, WizardStepInsertRecorder, Op(&TWizardSteps::ConnectToRecorder),
                 WizardStepSetBatteryLife, WizardStepWriteBatteryLife,
                 [AMenuItem] { return WizardStepRepeat(AMenuItem, true); }},
                {QStringLiteral("Recorder Type"), QStringLiteral("Insert Recorder"), QStringLiteral("Connection"),
                 QStringLiteral("Set New Battery Life"), QStringLiteral("Write Battery Life To Recorder"),
                 QStringLiteral("Repeat Wizard")},
                QStringLiteral("Change Battery Life"));
}

// When no HAT file is chosen the run aborts, so neither the test nor the repeat question follows.
TWizardHandler& RegisterTestHrCalculationsWizard(const QString& AMenuItem)
{
    return Keep(AMenuItem,
                {WizardStepRecorderType, WizardStepInsertRecorder, Op(&TWizardSteps::ConnectToRecorder),
                 Op(&TWizardSteps::SelectHatFile), Op(&TWizardSteps::TestHrCalculations),
                 [AMenuItem] { return WizardStepRepeat(AMenuItem, true); }},
                {QStringLiteral("Recorder Type"), QStringLiteral("Insert Recorder"), QStringLiteral("Connection"),
                 QStringLiteral("Select HAT file"), QStringLiteral("Test calculations"),
                 QStringLiteral("Repeat Wizard")},
                QStringLiteral("Test HR calculations"));
}

// Follows the same rules as the wizards above: one action per text, and a second registration
// replaces the first.
TWizardHandler& RegisterWizard(const QString& AMenuItem, std::vector<TWizardAction> AActions, QStringList ASteps,
                               const QString& ATitle)
{
    return Keep(AMenuItem, std::move(AActions), std::move(ASteps), ATitle);
}

TWizardHandler* RegisteredWizard(const QString& AMenuItem)
{
    // Uses find because the map's index operator would insert an empty entry for an unknown item.
    // The map keeps ownership of the handler returned.
    auto it = State().Handlers.find(AMenuItem);
    return it == State().Handlers.end() ? nullptr : it->second.get();
}
