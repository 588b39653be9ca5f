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
struct TRetrievalServices {
    // Writes <measurement>.MIT; true when written.
    std::function<bool(const QString& ADataFileName)> WriteMITFile;
    // Converts the dump beside ADataFileName; true on success. AError gets
    // the conversion's message on failure.
    std::function<bool(const QString& ADataFileName, QString& AError)> Convert;
    // Writes <measurement>.CIT for the last conversion; true when written.
    std::function<bool(const QString& ADataFileName)> WriteConversionReport;
    // Creates the measurement's .MID from the recorder's image when missing.
    std::function<bool(const QString& AMidFileName)> CreateMidFile;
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

// Keeps an existing dump and its .MIT under the first free numbered name
// "<n>#<name>" (the same n for both). Throws std::runtime_error when a file
// cannot be moved.
void BackUpRetrievalFiles(const QString& ADumpFile);

// The state to write back after RetrievedBytes of MeasBytesUsed arrived.
uint8_t RetrievalStateFor(int32_t ARetrievedBytes, int32_t AMeasBytesUsed);

// The whole retrieval on the calling thread. Fills AData and returns its
// Result. Never throws: an error anywhere is a failed retrieval whose
// text is in AData.ErrorText.
int RetrieveData(RRetrieveData& AData, IRetrieveStatus& AStatus);

// The event-log line of a finished retrieval.
QString RetrievalLogLine(const RRetrieveData& AData);
