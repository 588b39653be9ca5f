#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/recent_lists.h"
#include "app/view_commands.h"
#include "foundation/logger_type.h"

class TRegisterImage;

// The recorder workflows of the main window (Recorder > Connect, Recorder >
// Retrieve Data) as sequences of steps. Each step that talks to the
// recorder, reads or writes a settings or image file, or shows a window goes
// through a seam the main window binds to the real operation; the order,
// the decisions, the questions and the log lines are here.
//
// A call carries the wizard-action argument: std::nullopt is a call from a
// wizard, a value the one argument of a menu or wizard command.

// The main window's current recorder and measurement, as the workflows read
// and set them. Paths use '/'; DataPath ends with '/'.
struct TWorkflowFiles {
    QString TypePath;          // folder of the type's settings files
    QString DataPath;          // the recorder's data folder
    QString RecorderFileName;  // the recorder's RID file
    QString DataFileName;      // the current measurement's MID file
    QString ConvDataPath;      // conversion folder of the sequence
    QString FileGroupName;
    QString FileGroupTarget;
    bool FileGroupCopied = false;
    QStringList RecentRecorders;     // newest first
    QStringList RecentMeasurements;  // newest first
    int AutoDataRetrieve = 2;        // after a connect: 0 retrieve, 1 never, 2 ask
    bool AfterDRView = true;         // open the chart after a retrieval
};

// What connect-and-identify left behind, as the workflows read it.
struct TIdentificationState {
    bool RecorderConnected = false;
    bool MeasurementsInRecorder = false;  // data bytes reported and state register not 1
    bool RecorderMeasuring = false;       // state register 0
    bool DataRetrieved = false;
    bool DataAlreadyRetrieved = false;
    int MeasurementsTaken = 0;  // measurements the identification reported
    qint64 MeasBytesUsed = 0;   // data bytes the identification reported
    bool CrcTestOnRid = true;   // the connect tested the RID with a CRC
    // The connect compared a new-sequence settings file (.MDD) with the
    // read-back and found registers that differ.
    bool NewSequenceSettingsDiffer = false;
    // The files the connect could not write, each "<file>: <reason>" as its
    // closing box named them.
    QStringList FilesNotWritten;
};

// What a retrieval behind its window brought.
struct TRetrievalRun {
    int Bytes = 0;  // bytes retrieved; 0 or less: failure
    // The data came but could not be converted: why (lines separated by
    // CR). Empty when it was converted.
    QString ConversionError;
    // It could not be, because a register image of the connection is not on
    // the disk: a new connect must write it first.
    bool ImagesNotWritten = false;
};

// The operations the workflows call. Every seam must be bound before a
// workflow runs, except those marked optional.
struct TRecorderWorkflowSeams {
    // ---- Link
    std::function<bool()> EnsureUsbChoice;  // USB in production mode? (true outside it)
    std::function<void()> UsbConnectPellune;
    std::function<bool()> UsbActive;
    std::function<void()> UsbDisconnectPellune;
    std::function<bool()> EnsureComPort;
    std::function<bool()> PortLinesOn;
    std::function<void()> DisconnectRecorder;   // closes the port (port lines off)
    std::function<void()> LoggerDisconnect;     // TLogger::Disconnect
    std::function<void(const QString&)> SetLinkStatus;  // status-bar panel 2
    std::function<void(int)> Wait;              // milliseconds on the global delay
    std::function<int()> DelBRetrys;            // pause after a wake-up attempt, ms
    std::function<bool()> WizardDeviceChosen;
    std::function<void(bool)> SetShowComErrors;
    std::function<bool()> RunConnectDialog;     // connect-and-identify behind its window
    std::function<TIdentificationState()> Identification;
    std::function<const TRegisterImage&()> RidImage;
    // command 21 with RID 129..132 (DataBuffer 1..4 kept)
    std::function<bool()> ResendBurstRegisters;
    std::function<bool()> SendBurstStatusHandshake;  // command 21, status handshake alone
    std::function<TRetrievalRun(bool recon, bool f9on)> RunDataRetrieval;

    // ---- Retrieve options
    std::function<bool()> UserDefinedRetrieval;
    std::function<int()> UserByteCount;
    std::function<void(int)> SetUserByteCount;
    std::function<bool()> ShowRetrieveDataOptions;  // true when confirmed
    std::function<QString()> MeasurementCountText;   // MF10St of the battery estimate

    // ---- Files, images and settings
    std::function<bool(const QString& path)> TestPath;
    std::function<void()> WriteTypeIniFile;
    std::function<void()> ReadRecIniFile;   // fills Files.RecentMeasurements from its History
    std::function<void()> WriteRecIniFile;
    std::function<bool(const QString& midFile)> ReadMIDFile;
    // After ReadMIDFile: memory counts, start time and intervals, reconversion
    // start and the sequence settings of the MID image.
    std::function<void()> UseMidImage;
    // No MID file: the RID image's memory counts, CopyRidToMid, start time and
    // intervals, reconversion start.
    std::function<void()> UseRidImageAsMid;
    // Before retrieving again from a recorder without measurements:
    // CopyRidToMid, start time and intervals, reconversion start,
    // WriteMidFile, ReconUseRecorderInfo := True.
    std::function<void()> RebuildMidFromRid;
    // After a connect: reconversion of all measurements, times from the MID.
    std::function<void()> ResetReconversionToRecorderInfo;

    // ---- Windows
    std::function<void(const QString&)> SetCaption;
    std::function<void(bool)> EnableNewTypeAndOpen;
    std::function<void(const std::vector<TRecentMenuItem>& items)> ShowRecentItems;
    std::function<void(const QString&)> LoadTableText;  // text window; reports a missing file itself
    std::function<void(const QString& file, int kind)> ViewData;
    TShowMessage MessageBox;
    TAskRetrieveQuestion AskRetrieve;  // "Retrieve recorder data?" with remember
    std::function<bool(const QString&)> LogEvent;
    std::function<QString()> Title;

    // ---- Multi-start (optional: empty means multi-start is off)
    std::function<bool()> MultiStartMode;
    std::function<void(bool)> SetMultiStartMode;
    std::function<QString()> MultiStartSettingsText;  // from the start time on
    std::function<bool()> ProgramAndStartSequence;
};

// Binds the seams whose operations the link, the foundation and the event
// log already offer: EnsureUsbChoice (production mode question), UsbActive,
// UsbDisconnectPellune, PortLinesOn, DisconnectRecorder, LoggerDisconnect,
// SetLinkStatus (status panel 2 through the link's hooks), Wait (the global
// delay), DelBRetrys, SetShowComErrors, RidImage, ResendBurstRegisters,
// SendBurstStatusHandshake, LogEvent and MessageBox. The rest are the main
// window's, the connect's and the retrieval's to bind.
void BindLinkSeams(TRecorderWorkflowSeams& ASeams);

struct TRecorderWorkflowContext {
    TWorkflowFiles& Files;
    TRecorderWorkflowSeams& Seams;
};

struct TConnectRequest;
// The folders a connect puts the recorder's files in, for the current type:
// below the user's own data folder when the type uses one that is set (a
// folder per recorder unless the user chose not), else below the type's
// folder, a folder per recorder. A connect that switches to the recorder's
// type applies it again (TConnectRequest::FoldersAfterTypeChange).
void SetRecorderFolders(TConnectRequest& ARequest);

// Recorder > Connect: AArg std::nullopt from a wizard, true from the
// connection wizard (the link is set up), false from the menu. True means
// the wizard goes on. ARetrievalFollows: the wizard's next step retrieves
// the data, so the connect neither offers nor runs its own retrieval.
bool ConnectToRecorder(TRecorderWorkflowContext& AContext, std::optional<bool> AArg, bool ARetrievalFollows = false);

// Whether a USB recorder is reached over USB: always outside production
// mode; in it the user answers "Use USB connection?" (Yes/No).
bool EnsureUsbChoice(bool AProductionMode, const TShowMessage& AMessageBox);

// Types reached over USB, and those on a cable with a reset line.
bool IsUsbCapableType(TLoggerType AType);
bool IsCableConnectedType(TLoggerType AType);

// The log line of a connect.
QString ConnectedLogLine(const QString& ARecorderName, const QString& AModeWord, bool ACrcTestOnRid);

// The main window's caption: title - type name - recorder name - data folder
// (without the recorder part when there is no name).
QString RecorderCaption(const QString& ATitle, const QString& ATypeName, const QString& ARecorderName,
                        const QString& ADataPath);

// Whether a connect is followed by the automatic-retrieval question: the
// identification reported measurements, they are in the recorder, it is
// measuring and its data was not retrieved.
bool AutomaticRetrievalApplies(const TIdentificationState& AIdentification);

// What the connect does about a recorder left with a 1-second burst.
enum class TBurstAction { None, ResendBurstRegisters, SendStatusHandshake, WarnUser };
TBurstAction BurstCheckAction(TLoggerType AType, const TRegisterImage& ARidImage);
TWorkflowMessage BurstWarningMessage();
