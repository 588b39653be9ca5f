#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/connect_workflow.h"
#include "foundation/date_time.h"
#include "foundation/logger_type.h"

// Recorder > Disconnect and the production quick test as sequences of
// steps. What the recorder holds and the state it is in decide whether it is
// put to sleep with the sleep sequence or only released (it then falls
// asleep by itself once off the link). Every operation on the recorder, the
// link, the status bar and the user goes through a seam, so the decisions
// are tested without a window or a recorder.

// What the decision reads about the connected recorder.
struct TSleepFacts {
    bool RecorderConnected = false;
    TLoggerType Type = TavikZibboNr;
    bool OldIdentity = false;
    bool MeasurementsInRecorder = false;
    bool DataRetrieved = false;
    bool DataAlreadyRetrieved = false;
    uint8_t StateRegister = 0;  // RID register 45
};

enum class TSleepDecision {
    NotConnected,          // the user is told to connect first
    OldRecorderNotRetrieved,  // oldest type 0 with data left: refused
    OldSleepSequence,      // oldest type 0: its own sleep sequence
    AskThenRelease,        // data left, state 3: asked, then released
    AskThenSleepState3,    // data left: asked, then the sequence with state 3
    SleepState2,           // measuring without data: the sequence with state 2
    Release,               // nothing to do but let it go
};
TSleepDecision DecideSleep(const TSleepFacts& AFacts);

// The operations the sleep and the production test call.
struct TSleepSeams {
    std::function<TSleepFacts()> Facts;
    std::function<QString()> RecorderName;
    // ActivateSleepMode(clock test, clear sequence, state, battery word, stamp time)
    std::function<bool(bool, bool, uint8_t, uint16_t, bool)> ActivateSleepMode;
    std::function<bool()> ActivateSleepModeOld;
    std::function<int()> LastComError;
    // The failed sequence left the link usable (a failed read-back check).
    std::function<bool()> LinkKeptFault;  // optional: false when empty
    std::function<void()> LoggerDisconnect;
    std::function<void(const QString&)> SetLinkStatus;  // status-bar panel 2
    std::function<void()> DropPortLines;
    std::function<void(int)> Wait;  // milliseconds on the global delay
    std::function<void()> KeepRecorderPowered;
    std::function<bool()> ShowComErrors;
    std::function<void(bool)> SetShowComErrors;
    std::function<void(bool)> SetCrcTestOnRid;
    std::function<void()> UsbDisconnectPellune;
    TShowMessage MessageBox;
    std::function<bool(const QString&)> LogEvent;

    // ---- Production quick test
    std::function<bool()> ProductionMode;
    std::function<void(bool)> SetFlashErasePostTest;
    std::function<void(bool)> SetComparisonTest;  // optional
    // The two data-echo checks of the byte writes.
    std::function<std::pair<bool, bool>()> DataEchoChecks;
    std::function<void(std::pair<bool, bool>)> SetDataEchoChecks;
    std::function<bool()> RunQuickConnect;    // connect behind its window, quick-test switch on
    std::function<QString()> ConnectedLogLine;  // the connect's log line
    std::function<int()> RunQuickRetrieval;   // bytes; 0 or less: failure
    // Whole flash of a type-12 recorder; pages and sectors erased.
    std::function<bool(int& pages, int& sectors)> EraseWholeFlash;
    std::function<QString()> ProductionLogFile;  // the type's .LF9 file
    std::function<TDateTime()> Now;
    std::function<void()> Repaint;  // optional
};

// Recorder > Disconnect: sleep or release. True when the recorder was put to
// sleep or released; false when it was refused or the sleep failed (it then
// stays connected where the link allows it).
bool PutRecorderToSleep(TSleepSeams& S);

// The menu command and wizard step: PutRecorderToSleep, the log line of a
// disconnect, and the USB device released. Returns PutRecorderToSleep's
// result, so a wizard stops after a failed sleep.
bool SleepAndDisconnectRecorder(TSleepSeams& S, std::optional<bool> AArg);

// ---- Production quick test

// Result column of a test line.
enum TProductionError : int {
    peNone = 0,
    peConnect = 1,
    peRetrieval = 2,
    peFlashErase = 3,
    peSleep = 4,
};

// The quick test (hidden actions F9 and F8): only in production mode and
// while no other recorder operation runs. AClearSequence: the sequence
// number is cleared (F9). Returns false when it did not run.
bool RunProductionTest(TSleepSeams& S, bool AClearSequence);

// The lines a new log starts with.
QStringList ProductionLogHeader(const QString& AFileName);
// One test's line (without the empty line that follows it).
QString ProductionLogLine(const QString& ARecorderName, const QString& ADateTimeText, TProductionError AError,
                          bool AFlashType, int AErasedPages, int AErasedSectors);
// Appends the line and an empty line (creating the file with its header);
// false when the file could not be written.
bool WriteProductionTestLog(const QString& AFileName, const QString& ALine);

// The type's log file in the program folder.
QString ProductionLogFileName(TLoggerType AType);

// Binds the seams the link, the foundation and the event log offer; the rest
// (quick connect and retrieval, flash erase) are the main window's.
void BindSleepLinkSeams(TSleepSeams& S);
