#pragma once
// DataRetrieved and DataAlreadyRetrieved are the retrieval's (data_retrieval.h).
#include "link/data_retrieval.h"
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

#include "foundation/logger_type.h"

class TRegisterImage;

// Connect and identify: takes a recorder lying on the cable or in the
// interface box to the point where the program knows which recorder it is
// and has saved its registers. It wakes the recorder, reads and checks its
// identity, type and firmware, reads its register image (RID) with a CRC
// test, writes the image files of the recorder and of its measurement, reads
// the RAM, decodes the memory counts and the power-down state, reads the
// clock, writes the clock files and the information and calibration reports,
// tells the user the state the recorder was found in, and on the first
// connection after a start writes the connected state back.
//
// One engine entry serves every caller: the connect window's worker, the
// main window's Connect command, the headless link_session tool and the
// retrieval (which connects first). It runs on the caller's thread (a worker
// behind a window); it reaches the window only through the progress sink and
// the link's LinkUiHooks (status bar), and asks the user through
// ThreadSafeMessageBox.

// Where the progress lines go. Each member may be empty. They are called on
// the thread that runs the procedure; a window must post them on.
struct TConnectProgressSink {
    std::function<void(const QString& ALine)> AddLine;   // a new progress line
    std::function<void(const QString& ALine)> LastLine;  // replaces the last line (appends when none)
    std::function<void(bool AEnabled)> StopEnabled;      // Cancel can end the run
};

struct TConnectRequest {
    // Non-zero: no closing state box unless the recorder was measuring.
    int Quiet = 0;
    // The connection wizard chose the device: the identity is read right
    // after the wake-up and the interface box or the test board is tried.
    bool WizardDeviceChosen = false;
    // Folder of the recorders' data folders. With RecorderSubfolder the
    // recorder's files go to DataRoot/<recorder name>/, else to DataRoot.
    QString DataRoot;
    bool RecorderSubfolder = true;
    // A recorder of another type made the program switch to that type, and
    // the run starts again with it: sets DataRoot and RecorderSubfolder to
    // the new type's, so that every file goes to its folders. Empty: they
    // stay as given.
    std::function<void(TConnectRequest& ARequest)> FoldersAfterTypeChange;
    // Folder of the factory backups (<name>.RBD); empty: ProgramFile("RBD").
    QString RbdFolder;
};

// How a run ended.
enum class TConnectOutcome {
    Failed,     // not identified (link fault, refusal, cancel): nothing usable
    Connected,  // identified, images and reports saved, state written back
    Degraded,   // identified and saved, but the connected state could not be
                // written back into the recorder: the next connect will take
                // it for a first connection again
};

// One message box the run asked for (caption, text), in order.
struct TConnectNotice {
    QString Caption;
    QString Text;
};

struct TConnectResult {
    TConnectOutcome Outcome = TConnectOutcome::Failed;
    bool Cancelled = false;
    // The step that failed, as its progress line names it, and a one-line
    // error text naming it ("Retrieving recorder RID: Timeout on command
    // echo"). Empty on success.
    QString FailedStep;
    QString ErrorText;
    QList<TConnectNotice> Notices;
    // The files of the connection that were not written, each
    // "<file>: <reason>"; the earlier files of those names stay.
    QStringList FilesNotWritten;

    // Where the files went (the main window keeps these as its own fields).
    QString DataPath;          // ends with a separator
    QString RecorderFileName;  // <DataPath><name>.RID
    QString DataFileName;      // <DataPath><sequence><name>.MID
    QString RBDFileName;
    QString LastRecorderName;
    int LastUplMeasNr = 0;

    bool Success() const { return Outcome == TConnectOutcome::Connected; }
};

// The procedure. CurrentLogger's type is the type to wake; the link settings
// (ComPortNumber, BaudRate, Retrys, DelBRetrys) are the current ones.
TConnectResult ConnectAndIdentify(const TConnectRequest& ARequest, const TConnectProgressSink& ASink);

// --- What the main window adds. Empty by default: the engine then does the
// part a headless run needs itself (noted per hook).
struct TConnectHooks {
    // A recorder of another supported type answered: the main window switches
    // the program to that type (per-type settings, menus), synchronously.
    // Default: CurrentLogger takes the type.
    std::function<void(TLoggerType AType)> SwitchRecorderType;
    // Reads the per-recorder settings file and makes its at-retrieve
    // switches the active ones. Default: nothing.
    std::function<void()> ReadRecorderSettings;
    // A new measurement was found and its MID image written: the main
    // window takes its reconversion times and sequence report from it.
    // Default: nothing.
    std::function<void()> NewMeasurementFound;
    // The end of an identification switches the comparison test of the next
    // new-sequence upload on again. Default: nothing.
    std::function<void()> ComparisonTestOn;
    // Reads the factory backup; true when present. Default: the file into
    // RBDImage.
    std::function<bool(const QString& ARbdFileName)> ReadRbdFile;
};
TConnectHooks& ConnectHooks();

// --- Connect results and settings other parts read (one owner;
// ResetGlobals("link") restores the start values).
bool& TypeChangedOnConnect();
bool& MeasurementsInRecorder();  // the recorder holds data to retrieve
bool& RecorderMeasuring();       // found measuring, not connected since its start
// (The "Tune Baud" setting, BaudTrimOn and TrimmedBaud, is the link's: link/connection.h.)

// Fixed waits of the sequence (the recorders need them). One record so that
// tests can shorten them; the program never changes them.
struct TConnectTiming {
    int RamReadWait = 1000;      // before the RAM read of the tag types that need it
    int ClockCommandGap = 500;   // between the three clock commands
    int SettingsWriteWait = 1000;  // before the state is written back
    int WizardIdentityWait = 100;
};
TConnectTiming& ConnectTiming();

// --- Per-type tables of the sequence, indexed by TLoggerType
extern const TPerTypeBytes HighestKnownVersion;
extern const TPerTypeBytes VersionWarningLimit;
extern const std::array<bool, LoggerTypeCount> TryAlternateBaud;
extern const std::array<int32_t, LoggerTypeCount> AlternateBaud;
extern const std::array<bool, LoggerTypeCount> IdentityWithAck;
bool OldPelluneType(int AType);

// --- Steps other parts use
// Run state 0..8 from RIDImage register 47 (RUN_STAT), with the started
// state of firmware that does not report it.
uint8_t GetRecorderRunState();
// The image CRC at the type's CRCA matches the image.
bool TestRidCrc(const TRegisterImage& AImage);
// ParameterImage and RIDCompareImage agree in addresses 1..MaxInd.
bool CompareParameterWithReadBack();
// Name of the first type that reports ACode, or "Unknown type".
QString TypeNameFromCode(uint8_t ACode);
// Replaces DataBuffer[201..360] of a type-32 recorder below firmware 7 by
// bytes 200..359 of the 360-byte register image the program carries for
// that recorder (resource ":/RecorderImages/<name>"), when there is one.
// True when bytes were replaced.
bool ApplyCalibrationResource(const QString& ARecorderName);
// The calibration constants of RIDImage by the recorder's type (the Pt1000,
// load-cell and satellite-tag recorders load theirs, the others are
// checked); AMessage shows what is wrong with them.
void LoadRidCalibrationConstants(const std::function<void(const QString&, const QString&)>& AMessage);
