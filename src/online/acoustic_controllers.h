#pragma once
#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "data/data_set.h"
#include "foundation/date_time.h"
#include "programming/sequence_record.h"

class QFile;

// The engine of the two bench panels of the acoustic pair: the commands
// the panels send, the workers that poll the transmitter or read the
// receiver's packages, the receiver's statistics and the test files.
//
// The panel and the worker never use the link at the same time: every
// panel command first stops the worker (DeActivate returns once the worker
// is idle), and the worker only touches the link while it is active.

// ---- Commands of both panels

// A mode command answered with 'U'.
bool SendAcousticModeCommand(uint8_t AByte);
// Ends a running train: 0x00, a read of up to one byte, 0x00 again, a read
// of up to two; what comes back is not looked at.
void StopAcousticTrain();

// ---- Test files

// "#\tDate Time\tData\tRec ID\tMeas ID\tTemp\tPress"
QString AcousticTestFileHeader();
// One line of "test.TXD" or "test.RXD": the count, the time, the six
// package bytes as hex (first byte first), then the record id, measurement
// number, temperature and pressure the package holds.
QString AcousticTestFileLine(qint64 ACount, TDateTime ATime, const uint8_t* APackage);

// "Could not write <file>", the reason, then AConsequence on a line of its own.
QString AcousticFileErrorText(const QString& APath, const QString& AReason, const QString& AConsequence);

// A text file a panel appends lines to (CR LF), in the data folder. Every
// line is written through at once and checked: a line the file does not
// take (a failed write, or the file at SizeLimit, so that a bench test left
// running cannot fill the disk) closes it and Reason() says why; the lines
// before stay. Empty path: nothing is written.
class TAcousticTestFile {
public:
    static constexpr qint64 SizeLimit = qint64(64) * 1024 * 1024;
    // ARewrite: emptied now; else extended, the header written when new.
    TAcousticTestFile(const QString& APath, const QString& AHeader, bool ARewrite);
    ~TAcousticTestFile();
    // Opens the file for appending when it is not open (its header written
    // when it is new); false with Reason() when it cannot be.
    bool Open();
    // False with Reason() when the line was not written.
    bool Append(const QString& ALine);
    QString Path() const { return FPath; }
    // Why the last opening or line failed.
    QString Reason() const { return FReason; }

private:
    bool Failed(const QString& AReason);
    bool Write(const QString& ALine);
    QString FPath;
    QString FHeader;
    QString FReason;
    std::unique_ptr<QFile> FFile;
};

// ---- The "Tx" and "Rx" data sets

struct TAcousticRow {
    int64_t Number = 0;
    TDateTime Time = 0;
    std::array<double, 3> Values{};  // measurement number, temperature, pressure
};
// A data set of a panel from the recorder's template for AExtension ("Tx",
// "Rx") on ADataFileName; the template's layout when the set-up has none.
void InitAcousticDataSet(TData& AData, const QString& AExtension, const QString& ADataFileName);
void AddAcousticRows(TData& AData, const std::vector<TAcousticRow>& ARows);

// ---- The worker of a panel

// A thread that idles until Activate and then runs passes until
// DeActivate. It owns the panel's data set, which it writes to its file
// when it ends (a failure in an "IO Error" box naming the file), and hands
// the new rows to the chart, the first at once and then at most every five
// seconds. A test file that does not take its line idles the worker and
// emits WriteFailed; any other error of a pass goes to the event log once
// (until another one comes) and the next pass runs.
class TAcousticWorker : public QObject {
    Q_OBJECT
public:
    ~TAcousticWorker() override;

    // Idle at the top of the next pass: returns when the worker is idle,
    // aborting the link's pending input and output until it is, and the
    // link is ready for the panel's next command (OnDeActivated; the answer
    // to a command it cut short is waited out, the window live meanwhile).
    void DeActivate();
    bool Idle() const;
    // The rows not yet handed to the chart.
    std::vector<TAcousticRow> TakeRows();
    const TData& Data() const { return FData; }
    // Before a recording starts (the worker idle): empty when the test
    // files can be written, else the "IO Error" text naming the file.
    virtual QString PrepareFiles() { return QString(); }

signals:
    // Rows wait in TakeRows.
    void ChartDue();
    // A test file did not take its line: the worker is idle, the lines
    // before stay; AText names the file and why, for the "IO Error" box.
    void WriteFailed(const QString& AText);

protected:
    TAcousticWorker(const QString& AExtension, const QString& ADataFileName);
    // Starts the thread (idle); the derived constructor calls it last.
    void StartThread();
    // Ends and joins the thread, then writes the data set; the derived
    // destructor calls it first.
    void Finish();
    void Activate();
    // Waits up to AMs, cut short by Activate, DeActivate or the end.
    void Pause(int AMs);
    bool DeActivating() const;
    virtual void OnActivate() {}
    // In DeActivate, once the worker is idle: what the link needs before
    // the panel's next command.
    virtual void OnDeActivated() {}
    virtual void Pass() = 0;
    void AddRow(const TAcousticRow& ARow, TDateTime ADue);
    // Ends the recording after AFile refused a line: idle at the top of
    // the next pass, and WriteFailed.
    void StopForFile(const TAcousticTestFile& AFile);

private:
    void Run();
    void LogError(const QString& AText);

    TData FData;
    std::vector<TAcousticRow> FPending;
    TDateTime FLastChartUpdate = 0;
    QString FLastError;
    mutable std::mutex FLock;
    std::condition_variable FCond;
    bool FSignalled = false;
    bool FDeActivate = true;
    bool FTerminated = false;
    bool FIdle = true;
    bool FExited = false;
    std::thread FThread;
};

// ---- The transmitter (type 29)

enum class TTxCommand {
    cStop, cRead1, cTrain, cConfig, cModePullSt, cModeTrainSt, cModePull01, cModeTrain01, cModePull85,
    cModeTrain85, cModePullByte, cModeTrainByte, cModePullINC, c41
};
// The commands for which Stop is enabled.
bool TxCommandContinuous(TTxCommand ACommand);
// The byte of a mode command; 0 for the others.
uint8_t TxModeByte(TTxCommand ACommand);

// The pause after a poll: the transmitter's package time at the configured
// pulse timing plus the "Pull Timer", less the time the poll took (halves
// rounded to even); no pause at 0 or below.
int TxPollPause(int APulse, int APulseInterval, int ADelay, double AElapsedMs);

// Command 20 with the five configuration bytes.
bool SendTxPulseConfig(const TBrakkaTxPulseConfig& AConfig);
// Command 41: transmit ACount stored MES packages.
bool SendTransmitMes(uint16_t ACount);
// The number of MES packages the transmitter holds, as its identity said
// at the last connect.
uint16_t StoredMesPackageCount();

// Polls the transmitter (40) while active, keeps "test.TXD" and the "Tx" set.
class TTxWorker : public TAcousticWorker {
    Q_OBJECT
public:
    // ADataFileName: the current measurement's data file; its folder holds
    // "test.TXD". Empty: no files.
    explicit TTxWorker(const QString& ADataFileName);
    ~TTxWorker() override;
    void Activate(int ADelay);
    void SetPulse(int APulse, int APulseInterval);
    quint32 PullCount() const { return FPullCount.load(); }
    QString PrepareFiles() override;

protected:
    void Pass() override;
    void OnDeActivated() override;

private:
    // The last poll went unanswered or was cut short: the transmitter may
    // still answer it until its read time-out; the link waits until then.
    void DiscardOwedAnswer();
    std::atomic<bool> FAnswerOwed{false};
    std::atomic<int> FDelay{0};
    std::atomic<int> FPulse{0};
    std::atomic<int> FPulseInterval{0};
    std::atomic<quint32> FPullCount{0};
    QString FTestFilePath;
};

// ---- The receiver (type 30)

// The receiver's pulse configuration, sent in this order after command 20.
struct TConfigRx {
    uint16_t FPulse = 710;
    uint16_t FPulseInterval = 1700;
    uint8_t FPackageInterval = 40;
    uint8_t FUseClocking = 1;
    uint8_t FSPulseFactor = 50;
};
bool SendRxConfig(const TConfigRx& AConfig);

// The expected time between two packages, in days: the "Interval" in ms
// plus the package time at the configured pulse timing.
TDateTime RxMeasurementInterval(int AIntervalMs, int APulse, int APulseInterval);

// The test patterns: "St MES", "01 MES", "85 MES", "MAT", "Single byte".
constexpr int RxPatternCount = 5;
constexpr uint32_t RxSequenceTop = 16383;  // the measurement number's highest value

// The counters of TStatistics, as one consistent copy.
struct TStatisticsCounts {
    std::array<uint32_t, 6> Error{};
    uint32_t Errors = 0;
    uint32_t OK = 0;
    int ID = 0;
    bool First = true;
    bool LastPackageOK = false;
    uint32_t LastCount = 0;
    uint32_t LastID = 0, LastTemp = 0, LastPress = 0;
    uint32_t PackLostError = 0;       // lost windows
    uint32_t PackLostCountError = 0;  // lost packs
    TDateTime LastMeasurement = 0;
    int RecID = 1;
    TDateTime MeasurementInterval = 0;

    // Received plus estimated lost.
    uint32_t Total() const { return OK + Errors + PackLostCountError; }
    QString ToString() const;
};

// Compares the receiver's packages with the selected test pattern, checks
// the "MAT" sequence and counts gaps in the timing. Thread-safe: the panel
// and the worker read it through Snapshot.
class TStatistics {
public:
    TStatistics() { ResetAndSetMethod(0); }
    // Zeroes the counters for pattern AID; the expected id and interval stay.
    void ResetAndSetMethod(int AID);
    void SetRecID(int AID);
    void SetMeasurementInterval(TDateTime AInterval);
    void CheckMES4Error(const uint8_t* APackage, TDateTime ATimeStamp);
    TStatisticsCounts Snapshot() const;
    uint32_t Total() const { return Snapshot().Total(); }
    QString ToString() const { return Snapshot().ToString(); }

private:
    void CheckPackageBytes(const uint8_t* APackage);
    void CheckPackageTiming(TDateTime ATimeStamp);
    mutable std::mutex FCritical;
    TStatisticsCounts F;
};

// Reads the receiver's packages while active, counts them into the
// statistics and keeps "test.RXD", "test.log" and the "Rx" set.
class TRxWorker : public TAcousticWorker {
    Q_OBJECT
public:
    // ADataFileName as for TTxWorker; "test.log" is emptied now.
    TRxWorker(const QString& ADataFileName, TStatistics& AStatistics);
    ~TRxWorker() override;
    // Bytes per package: 6, or 2 in the single-byte mode.
    void Activate(int ACount);
    QString PrepareFiles() override;

signals:
    // A package: the panel's log line and the statistics text.
    void PackageRead(const QString& ALine, const QString& AStatistics);
    // A read that came short ("Error 2/6").
    void ReadFailed(const QString& ALine);

protected:
    void OnActivate() override;
    void Pass() override;

private:
    TStatistics& FStatistics;
    std::atomic<int> FCountNew{6};
    int FCountActive = 6;
    std::array<uint8_t, 8> FBuffer{};
    TAcousticTestFile FTestFile;
    TAcousticTestFile FLog;
};
