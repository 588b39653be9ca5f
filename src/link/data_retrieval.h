#pragma once
#include <QString>
#include <cstdint>
#include <functional>

#include "link/memory_download.h"

// Retrieval of a connected recorder's data: the identity is read again and
// checked, the memory is downloaded into the raw dump (.DAD) of the current
// measurement, the measurement information report (.MIT) is written, the
// dump is converted into the data files and the conversion report (.CIT),
// and the recorder is told that its data was retrieved.
//
// A file that cannot be written (a full disk) never passes for written: its
// step says "Fault", the next line and the event log name the file and the
// system's reason, and the earlier file stays. Nothing is converted from a
// dump or a register image that is not on the disk.
//
// RetrieveData runs the whole sequence on the calling thread (a worker).
// It is the one entry of the main window's Retrieve command and of the
// command-line tools; the progress window and the tools differ only in the
// IRetrieveStatus they pass.

// Request and result of one retrieval.
struct RRetrieveData {
    bool F9ON = false;   // production quick test: 1200 bytes, no conversion
    bool Recon = false;  // started by the Retrieve command: the user's retrieve options apply
    // The current measurement's data file (the main window's DataFileName);
    // the dump, the reports and the converted files lie beside it with
    // their own extensions.
    QString DataFileName;

    // Set at the end.
    int Result = 0;      // bytes retrieved by a completed download; 0 on failure
    int ResultMax = 0;   // bytes asked for
    int ReceivedBytes = 0;  // bytes that arrived (also after a failure)
    bool Stopped = false;   // the user stopped the download
    QString ErrorText;      // why the retrieval failed; empty when it did not
    // The dump was retrieved but could not be converted: the conversion's
    // message (the dump stays for a reconversion). Empty otherwise.
    QString ConversionError;
};
using PRetrieveData = RRetrieveData*;

// The progress of a retrieval: the download's status, and the step lines.
class IRetrieveStatus : public IDataStatus {
public:
    // Appends a step line.
    virtual void AddLine(const QString& ALine) = 0;
    // Replaces the last step line (appends when there is none).
    virtual void LastLine(const QString& ALine) = 0;
    // The packet texts apply (false for the bulk read, which has no packets).
    virtual void EnablePacketTexts(bool AEnable) = 0;
};

// The steps of a retrieval that lie above the link (the conversion, the
// reports, the main window's bookkeeping). InstallRetrievalServices
// (memory_reports/retrieval_services.h) fills the engine's; the main window
// adds its own. A missing conversion or report writer makes that step fail.
// A writer that cannot write its file leaves the earlier one as it was and
// says why in AFailure: "<file>: <reason>" (the system's reason).
struct TRetrievalServices {
    // Writes <measurement>.MIT; true when written.
    std::function<bool(const QString& ADataFileName, QString& AFailure)> WriteMITFile;
    // Converts the dump beside ADataFileName; true on success. AError gets
    // the conversion's message on failure.
    std::function<bool(const QString& ADataFileName, QString& AError)> Convert;
    // Writes <measurement>.CIT for the last conversion; true when written.
    std::function<bool(const QString& ADataFileName, QString& AFailure)> WriteConversionReport;
    // Creates the measurement's .MID from the recorder's image when missing.
    std::function<bool(const QString& AMidFileName, QString& AFailure)> CreateMidFile;
    // After the conversion step, converted or not: the recorder's group
    // member is marked retrieved and gets the new .DAB (recorder groups).
    std::function<void(const QString& ADataFileName)> CopyToGroup;
    // After a successful conversion: statistics limits (main window).
    std::function<void(const QString& ADataFileName)> AfterConversion;
    // After the state was written back: the main window's view of the
    // sequence (start time and intervals of the retrieved measurement).
    std::function<void()> AfterRetrieval;
};
TRetrievalServices& RetrievalServices();

// Fixed waits of the sequence (tests shorten them; the program does not).
struct TRetrievalTiming {
    int AfterConversionMs = 2000;  // the "Finished" notice stays up
    int BeforeStateWriteMs = 1000;
    int ReconnectPauseMs = 4000;
};
TRetrievalTiming& RetrievalTiming();

// --- Globals of the retrieval (one owner; ResetGlobals("link"))
int32_t& BytesToRetrieve();
int64_t& RetrieveStartPage();      // 1: a new dump; later: continue at that packet
bool& UserDefinedRetrieval();      // retrieve options: a fixed byte count ...
int32_t& UserByteCount();          // ... of this many bytes
int32_t& RetrievedBytes();
QString& RetrievedBytesText();
int32_t& RetrievedMeasurements();
QString& RetrievedMeasurementsText();
// The recorder's data is safely in the dump: a new sequence (which erases
// the memory) may start without a warning.
bool& DataRetrieved();
bool& DataAlreadyRetrieved();
bool& ClockErrorFlag();
bool& ReconUseRecorderInfo();
// PC-connection state written back: 2 data retrieved, 3 not all of it.
uint8_t& RetrievalState();
// The register images of this connection that could not be written, each
// "<file>: <reason>" (empty: written). The connect sets them, the
// retrieval's own making of a missing .MID too. A dump is not converted
// from an image that is not on the disk: a reconversion would not find it.
struct TUnwrittenImages {
    QString Rid;
    QString Mid;
};
TUnwrittenImages& UnwrittenImages();

// Where BackUpRetrievalFiles kept an earlier dump and its .MIT; empty for
// a file there was none of.
struct TKeptRetrievalFiles {
    QString Dump;
    QString Report;
};
// Keeps an existing dump and its .MIT under the first free numbered name
// "<n>#<name>" (the same n for both). Throws std::runtime_error when a file
// cannot be moved.
TKeptRetrievalFiles BackUpRetrievalFiles(const QString& ADumpFile);
// Takes the kept files back under their names after a download that could
// not write a single byte of its dump: the folder is then as it was. The
// new dump is removed only when it is empty: false, and nothing moved, when
// it holds data or cannot be removed. A kept file whose name cannot be
// taken back stays under its kept name.
bool RestoreRetrievalFiles(const QString& ADumpFile, const TKeptRetrievalFiles& AKept);

// The state to write back after RetrievedBytes of MeasBytesUsed arrived.
uint8_t RetrievalStateFor(int32_t ARetrievedBytes, int32_t AMeasBytesUsed);

// The whole retrieval on the calling thread. Fills AData and returns its
// Result. Never throws: an error anywhere is a failed retrieval whose
// text is in AData.ErrorText.
int RetrieveData(RRetrieveData& AData, IRetrieveStatus& AStatus);

// The event-log line of a finished retrieval.
QString RetrievalLogLine(const RRetrieveData& AData);
