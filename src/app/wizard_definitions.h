#pragma once
#include <QString>
#include <cstdint>
#include <functional>

#include "app/wizard_handler.h"
#include "foundation/logger_type.h"

// The wizards of the main window's Wizards menu: their step texts, the order
// of their steps and the steps that exist only in a wizard. Every other step
// is an ordinary operation of the main window, reached through
// WizardSteps(), which the window binds at its creation.

struct TWizardSteps {
    // ---- What the steps read
    std::function<bool()> RecorderConnected;
    std::function<bool()> MultiStartMode;
    std::function<TLoggerType()> CurrentType;
    // A message box (caption, text, MB_ flags) and its answer (IDOK ...).
    std::function<int(const QString&, const QString&, int)> MessageBox;

    // ---- The window's operations, each as its wizard call
    std::function<bool()> SelectRecorderType;  // type dialog and switch; false on Cancel
    std::function<bool()> ConnectToRecorder;
    // The connect of a wizard whose next step retrieves: it leaves the
    // retrieval (and the question about it) to that step.
    std::function<bool()> ConnectBeforeRetrieval;
    std::function<bool()> RetrieveRecorderData;
    std::function<bool()> QuickRetrieve;  // the retrieval called with false
    std::function<bool()> DefineMeasurementSequence;
    std::function<bool()> ConfirmAndStartSequence;
    std::function<bool()> SleepAndDisconnectRecorder;
    // ---- The port search
    std::function<QStringList()> PortNames;  // the serial ports, in order
    std::function<bool(const QString&)> ProbePort;  // the port exists and opens
    std::function<bool()> ConnectRecorder;  // the link on ComPortNumber for the current type
    std::function<void()> DisconnectRecorder;
    std::function<QString()> ComPortNumber;
    std::function<void(const QString&)> SetComPortNumber;
    // Status panel 2 and the status bar's connection information.
    std::function<void(const QString&)> SetLinkStatus;
    std::function<void()> WriteTypeIniFile;
    std::function<bool()> SourcePath;
    std::function<bool()> ConvertFiles;
    // The battery-life form; true on OK with the word to store.
    std::function<bool(uint16_t&)> SetBatteryLife;
    // The sleep with the new battery life written into the recorder.
    std::function<bool(uint16_t)> WriteBatteryLife;
    // Starts the wizard of the menu item again once this run has ended.
    std::function<void(const QString&)> PostWizardCommand;
    // ---- The heart-rate calculation test
    std::function<bool()> SelectHatFile;       // false: no .HAT file chosen
    std::function<bool()> TestHrCalculations;  // false: the test stopped on an error
};
TWizardSteps& WizardSteps();

// The battery life the battery-life step left for the writing step.
uint16_t& BatteryLifeWord();

// ---- Steps that exist only in a wizard (unbound operations abort)
TWizardActionResult WizardStepRecorderType();
// Tries the ports one after the other until the user says the recorder's
// light came on for one of them; without that the earlier port stays.
TWizardActionResult ComPortWizardStep();
TWizardActionResult WizardStepInsertRecorder();
// AAlwaysAsk: the other wizards ask only in multi-start mode. Always wrOK:
// the run ends after the last step and starts again if the user wants it.
TWizardActionResult WizardStepRepeat(const QString& AMenuItem, bool AAlwaysAsk);
TWizardActionResult WizardStepDisconnect();
TWizardActionResult WizardStepSetBatteryLife();
TWizardActionResult WizardStepWriteBatteryLife();

// The text of the insert question for a type (box or cable).
QString InsertRecorderText(TLoggerType AType);
// How a port is named in the search's question ("COM3", or the device).
QString PortCaption(const QString& APort);
// The port search's title and its one step for a type.
QString HarnelConnectionTitle(TLoggerType AType);

// ---- Registration: each creates its wizard's handler on the menu item and
// keeps it until the wizards are reset.
TWizardHandler& RegisterHarnelConnectionWizard(const QString& AMenuItem);
TWizardHandler& RegisterStartRecorderWizard(const QString& AMenuItem);
TWizardHandler& RegisterRetrieveAndViewWizard(const QString& AMenuItem);
TWizardHandler& RegisterQuickRetrieveWizard(const QString& AMenuItem);
TWizardHandler& RegisterConvertDirectoryWizard(const QString& AMenuItem);
TWizardHandler& RegisterChangeBatteryWizard(const QString& AMenuItem);
TWizardHandler& RegisterTestHrCalculationsWizard(const QString& AMenuItem);

// Registers a wizard of another unit on its menu item.
TWizardHandler& RegisterWizard(const QString& AMenuItem, std::vector<TWizardAction> AActions, QStringList ASteps,
                               const QString& ATitle);

// The registered wizard of a menu item, or null.
TWizardHandler* RegisteredWizard(const QString& AMenuItem);
