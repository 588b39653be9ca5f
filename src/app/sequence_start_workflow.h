#pragma once
#include <QString>
#include <functional>
#include <optional>

#include "app/view_commands.h"  // TShowMessage, TWorkflowMessage
#include "foundation/date_time.h"
#include "foundation/logger_type.h"

// Edit > New Measurement Seq. Def. and Recorder > Start New Measurement
// Sequence as sequences of steps: defining a sequence opens the sequence
// dialog of the recorder family and shows the estimate; starting checks
// that the data was retrieved and the battery charged, asks for
// confirmation and runs the programming behind its progress window, then
// sets the status bar, shows the reports and updates the recorder group.
// Every operation on the recorder, the files, the windows and the group
// goes through a seam, so the decisions are tested without a window.

// Form kinds of the sequence dialogs.
enum TNmsFormKind : int {
    nfkGps = 0,
    nfkPrimarySecondary = 1,
    nfkLogic = 2,
    nfkStandard = 3,
    nfkTwoInterval = 4,
    nfkPopUpTag = 5,
    nfkBrakka = 6,
};

struct TNmsFormChoice {
    TNmsFormKind Kind = nfkStandard;
    bool HasForm = true;  // a dialog exists for the kind and interval mode
};
// The dialog kind for a type and interval mode. APrimarySecondary: the
// recorder supports the primary/secondary selection (or none is selected);
// ASubTypeActive: a sub-type is active.
TNmsFormChoice GetNmsDefinitionFormClass(TLoggerType AType, bool AMultipleIntervals, bool APrimarySecondary,
                                         bool ASubTypeActive);

// What the start reads about the recorder and the program.
struct TSequenceStartFacts {
    bool RecorderConnected = false;
    bool DataRetrieved = false;
    bool DataAlreadyRetrieved = false;
    bool MultiStartMode = false;
    bool KestrovaApplication = false;  // application type 10: no retrieval check
    bool RechargeTracked = false;      // rechargeable type reporting its charge
    TLoggerType Type = TavikZibboNr;
    QString TypeName;
    bool MustBeStartedInAGroup = false;
    bool GroupOpen = false;
    int SequenceNumber = 0;
    uint16_t Serial = 0;
};

// How a programming run ended, as the main window reads it.
struct TProgrammingOutcome {
    bool UserCancelled = false;
    bool WrongDataEcho = false;     // last link error 4
    bool CheckFault = false;        // clock or comparison test: link kept
    bool StartTimeRejected = false;
    bool DelayCancelled = false;
    QString SequenceBaseName;       // the new sequence's files
    bool ReportWritten = false;     // the run wrote its error report (.MDT)
};

struct TSequenceStartSeams {
    std::function<bool()> TestDataPath;
    std::function<TSequenceStartFacts()> Facts;
    TShowMessage MessageBox;
    // Recorder > Retrieve Data with the caller's argument; true when done.
    std::function<bool(std::optional<bool>)> RetrieveRecorderData;
    // The battery estimate of the connected recorder; returns the per-mille
    // energy left (BNP). The "Fully Charged" choice is copied in.
    std::function<int()> EstimateBattery;
    // The recharge question: APercent of energy left; AFullyRecharged in and
    // out. False: cancelled.
    std::function<bool(int APercent, bool& AFullyRecharged)> AskBatteryRecharge;
    std::function<bool()> FullyCharged;
    std::function<void(bool)> SetFullyCharged;
    // The settings shown for confirmation, from the start time on.
    std::function<QString()> SettingsText;

    // ---- Group
    std::function<void()> CreateNewGroup;
    // Adds the recorder (sequence, serial, type) to the open group; true
    // when the group now holds a record of it.
    std::function<bool(int ASequence, uint16_t ASerial, TLoggerType AType)> AddLoggerToActiveGroup;
    // After a start: the recorder's record of the open group gets the new
    // sequence's settings image copied into the group folder.
    std::function<void(int ASequence, uint16_t ASerial, TLoggerType AType)> CopyMddToGroup;

    // ---- Programming
    std::function<void(bool)> SetShowComErrors;
    std::function<bool()> StartNewMeasurementSequence;
    std::function<TProgrammingOutcome()> Outcome;
    std::function<void(const QString&)> SetLinkStatus;  // status-bar panel 2
    std::function<void()> LoggerDisconnect;
    std::function<void(const QString&)> LoadTableText;
    std::function<QString()> RecorderFileName;
    std::function<int()> NmsMeasDD;
    std::function<void()> WriteTypeIniFile;
    std::function<void()> SetCrcTestOnRid;

    // ---- Definition
    std::function<bool()> MultipleIntervals;
    std::function<void(bool)> SetMultipleIntervals;
    // "Interval Definition": 0 aborted, 1 single, 2 multiple.
    std::function<int()> AskSingleOrMultiple;
    std::function<TNmsFormChoice()> FormChoice;
    // Runs the dialog of a kind (AShowUserDialog, AConnectionWizard,
    // AStartTime); true when the user confirmed.
    std::function<bool(int AKind, bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime)>
        ExecuteNmsDefinitionForm;
    std::function<void()> CalculateNmsUsage;
    std::function<QString()> NmsReportFileName;
    std::function<TDateTime()> Now;
};

// The confirmation text of the start (settings from the start time on).
QString SequenceSettingsText(TLoggerType AType, bool AMultipleIntervals);

// Recorder > Start New Measurement Sequence (the menu passes false;
// std::nullopt is a wizard step, which skips the confirmation).
bool ConfirmAndStartSequence(TSequenceStartSeams& S, std::optional<bool> AArg);
// The start itself, also after a connect in multi-start mode.
bool ProgramAndStartSequence(TSequenceStartSeams& S);
// The dialog of the current type; false when there is none or it was
// cancelled.
bool ShowNmsDefinitionForm(TSequenceStartSeams& S, bool AShowUserDialog);
// Edit > New Measurement Seq. Def.: AArg 1 multiple intervals, 0 single;
// std::nullopt (a wizard step) asks.
bool DefineMeasurementSequence(TSequenceStartSeams& S, std::optional<int> AArg);

// Edit > New Measurement Seq. Def. after the interval choice (1 single, 2
// multiple): defines the sequence and, with a recorder connected, reminds
// the user how to start it. True when the sequence was defined.
bool NewMeasurementSequenceDefinition(TSequenceStartSeams& S, int AChoice);

// Status text after a start for a type: "PowOn" in the interface box.
QString PowOnStatusText(TLoggerType AType);

// Binds the seams the engine offers (facts, programming entry and outcome,
// link status, message boxes). The dialogs, the group and the windows are
// the main window's to bind.
void BindSequenceStartEngineSeams(TSequenceStartSeams& S);

// The per-type settings copies of the sequence (GPS and the last
// definition's single-interval and row selections), which the user's
// definitions and the per-type file fill, into the sequence record the
// programming reads. Run after the file was read and before a start.
void TypeIniSequenceToRecord();
