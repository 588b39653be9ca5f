#pragma once
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "satellite/pthverix_commands.h"
#include "satellite/tag_user_values.h"

// The engine of the Argos test panel: a worker thread that runs one tag
// command or sequence at a time on the logging variant of the tag command
// layer, and the log and status receivers of that layer. The worker reaches
// the panel only through queued signals; the panel calls SetCommand, Kill
// and IsDone.

// The worker's commands.
enum class TPtHverixCommand {
    pgcDone,
    pgcSatelliteDetection,
    pgcTxPackageToArticTxBuffer,
    pgcArticTransmitTxBufferAndSleep,
    pgcFunctionalTest4,
    pgcFunctionalTest4_5,
    pgcFunctionalTest5,
    pgcArticChipPowerOff,
    pgcArticChipPowerOn,
    pgcProgramArticChip,
    pgcPowerUpArticChipR1,
    pgcPowerUpArticChipR2,
    pgcTransmitDataToArgos2_Custom,
    pgcTransmitDataToArgos3_Custom2,
    pgcAnsemMode,
    pgcReadTxBuffer,
    pgcInteractiveTest,
    pgcReadArticProgramVersion,
    pgcReadSizeOfPXY,
    pgcArgos2TxMode,
    pgcArgos3TxMode,
    pgcSWReset,
    pgcArticChipIdleMode,
    pgcClearArticInterruptLines,
    pgcReadRxBuffer,
    pgcSetTransparentMode,
    pgcArgos3RxMode,
    pgcReadInterruptLines,
    pgcSet1MesRx,
    pgcReadINTReg,
};

// The repeating commands: the worker does not return to idle after them.
bool IsRepeatingCommand(TPtHverixCommand ACommand);

// The per-user values a command cannot run without (the downlink tests wait
// for messages to the tag's own address); the panel asks for missing ones
// first, and the worker takes the stored values when such a command starts.
std::vector<TTagUserValue> TagValuesNeededBy(TPtHverixCommand ACommand);

// The hex-dump log keeps at most this many lines (the oldest go first), and
// its file at most this many bytes before it is kept under a second name.
constexpr int ArgosLogLineLimit = 204701;
constexpr qint64 ArgosTestBufferLimit = 16 * 1024 * 1024;

class TArgosController : public QObject, public IPtHverixReportLog, public IPtHverixStatus {
    Q_OBJECT
public:
    // ATestBufferFile: where the hex-dump lines are appended ("Test
    // buffer.txt" in the recorder's data folder); empty: nowhere. A line
    // the file does not take stops the running command with an "IO Error"
    // box naming the file; the worker goes idle.
    explicit TArgosController(const QString& ATestBufferFile, QObject* AParent = nullptr);
    // Cancels the running command, aborts pending link I/O and joins the worker.
    ~TArgosController() override;
    // Starts the worker (idle: its first words are the "Done" banner); after
    // the receivers of the signals are connected.
    void Start();

    // A button replaces the pending command (ALast pgcDone); the worker's
    // return to idle (ALast = the command it ran) only when nobody chose
    // another meanwhile.
    void SetCommand(TPtHverixCommand ACommand, TPtHverixCommand ALast = TPtHverixCommand::pgcDone);
    bool IsDone() const { return FCommand.load() == TPtHverixCommand::pgcDone; }
    TPtHverixCommand Command() const { return FCommand.load(); }
    // Cancels the running command at its next wait (or the next command's
    // first). A command cut short (by this or by an earlier Kill) may still
    // be answered: the next command waits until that answer can no longer
    // come. With no command running, or the answer to what was sent already
    // read whole, nothing is cut, and nothing waited for.
    void Kill();
    // Seconds between transmissions of the custom Argos-2 and Argos-3 commands.
    void SetTxInterval(uint32_t ASeconds) { FTxInterval = ASeconds; }
    uint32_t TxInterval() const { return FTxInterval; }

    TPtHverixReport& Hverix() { return *FHverix; }
    QString TestBufferFile() const { return FTestBufferFile; }

    // IPtHverixReportLog and IPtHverixStatus: called on the worker thread.
    void AddMessage(const QString& AText) override;
    void BeginEntry(const QString& AText) override;
    void EndEntry(bool AResult) override;
    void InterruptLinesChanged() override;
    void Register1Changed(int AIndex, bool AActive) override;
    void RegisterINTChanged(int AIndex, uint8_t AValue) override;
    void RxFilterModeChanged(int AIndex, uint8_t AValue) override;

signals:
    void CommandLogLine(const QString& ALine);  // the command log
    void DumpLogLine(const QString& ALine);     // the hex-dump log
    void InterruptLines(bool ALine1, bool ALine2);
    void Register1(int AIndex, bool AActive);
    void RegisterINT(int AIndex, int AValue);
    void RxFilterMode(int AIndex, int AValue);
    void CommandStarted(int ACommand);
    void WentIdle();

private:
    void Run();
    void RunCommand(TPtHverixCommand ACommand);
    void AddLogLine(const QString& AText);
    void AppendToTestBuffer(const QString& ALine);

    std::unique_ptr<TPtHverixReport> FHverix;
    QString FTestBufferFile;
    std::atomic<TPtHverixCommand> FCommand{TPtHverixCommand::pgcDone};
    std::atomic<uint32_t> FTxInterval{60};
    std::mutex FCritical;
    std::condition_variable FWake;
    bool FEvent = false;
    bool FTerminated = false;
    std::atomic<bool> FRunning{false};  // the worker runs a command
    std::atomic<bool> FCut{false};      // a Kill or abort came: an exchange may have been cut short
    int FIndent = 0;  // worker thread only
    std::thread FWorker;
};
