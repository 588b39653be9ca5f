/*
 * Polls a transmitter or listens to a receiver over the link on a worker thread, and records the
 * packages in test files, a data set and a queue of chart rows. Run parks the thread while
 * FDeActivate is set and otherwise repeats the Pass of TTxWorker or TRxWorker. FLock guards the
 * state flags and FPending, and FCond carries both the wake-up and the news that the worker is
 * idle. FData is left to the worker thread until Finish has joined it. The panel may use the link
 * itself only after DeActivate has brought the worker to rest.
 */
#include "online/acoustic_controllers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cmath>

#include "data/meta_template.h"
#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/event_log.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/message_box.h"
#include "foundation/part_file_write.h"
#include "foundation/transmit_record.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "online/compare_tool.h"

namespace {

constexpr double MsPerDay = 86400000.0;
// Chart refreshes are at least this far apart, in days.
constexpr double ChartRefreshDays = 5.0 / 86400.0;
// How long a panel command waits for the worker to let go of the link.
constexpr int IdleWaitMs = 5000;
// The transmitter's reply to a poll: temperature and pressure words and
// the package.
constexpr int PollReplyBytes = 10;

QString Hex2(uint8_t AByte)
{
    return QStringLiteral("%1").arg(AByte, 2, 16, QLatin1Char('0')).toUpper();
}

// The folder of the data file, or nothing without one.
QString TestFilePath(const QString& ADataFileName, const QString& AName)
{
    // An empty path is how TAcousticTestFile is told to keep no file; its calls then succeed
    // without writing.
    if (ADataFileName.isEmpty())
        return {};
    return QDir(QFileInfo(ADataFileName).path()).filePath(AName);
}

const QString LogHeader = QStringLiteral("#\tDate Time\tData\tRec ID\tMeas ID\tTemp\tPress\tError\tLost Windows\tLost Packs");

// The expected bytes and the bits compared, per test pattern.
constexpr std::array<std::array<uint8_t, 6>, RxPatternCount> MesPatternValues{{
    {0xFA, 0xE3, 0xE9, 0xDD, 0xB8, 0x37},
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x20},
    {0x55, 0x55, 0x55, 0x55, 0x55, 0x35},
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x20},
    {0xE2, 0x01, 0x00, 0x00, 0x00, 0x00},
}};
// A byte is wrong only if it differs in a bit set here. The fourth row compares the top bit and
// the low four of the first byte, then mostly top bits, which leaves room for changing contents;
// the last row ignores all but two bytes.
constexpr std::array<std::array<uint8_t, 6>, RxPatternCount> MesPatternMasks{{
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0x8F, 0x80, 0x80, 0x80, 0x80, 0xE0},
    {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00},
}};
// The row whose first byte depends on the receiver ID and whose package numbers are checked for
// their sequence.
constexpr int MatPattern = 3;

}  // namespace

// ---- Commands

bool SendAcousticModeCommand(uint8_t AByte)
{
    // The reply is found from index 1 of the shared buffer on; a reply with any other byte counts
    // as a refusal.
    return SendCommandReadReply(AByte, 1) && DataBuffer()[1] == AckByte;
}

void StopAcousticTrain()
{
    // The replies, one byte and then two, are read only to take them off the link, so that the
    // next command does not meet them. Their content and a failed read are ignored.
    QByteArray ignored;
    Form2().ComportWriteStr(QByteArray(1, '\0'));
    Form2().ComportReadStr(ignored, 1);
    Form2().ComportWriteStr(QByteArray(1, '\0'));
    Form2().ComportReadStr(ignored, 2);
}

// ---- Test files

QString AcousticTestFileHeader()
{
    return QStringLiteral("#\tDate Time\tData\tRec ID\tMeas ID\tTemp\tPress");
}

QString AcousticTestFileLine(qint64 ACount, TDateTime ATime, const uint8_t* APackage)
{
    // The columns must follow AcousticTestFileHeader. The six package bytes appear in the order
    // received, and once more decoded into the nibble and three values.
    const TTransmitRecord r = UnpackTransmitRecord(APackage);
    QString data;
    for (int i = 0; i < 6; ++i)
        data += Hex2(APackage[i]);
    return QStringList{QString::number(ACount), DateTimeToStr(ATime, SystemFormatSettings()), data,
                       QString::number(r.Nibble), QString::number(r.Value1), QString::number(r.Value2),
                       QString::number(r.Value3)}
        .join(QLatin1Char('\t'));
}

QString AcousticFileErrorText(const QString& APath, const QString& AReason, const QString& AConsequence)
{
    // The parts are separated by CR for a message box; StopForFile turns them into blanks for the
    // event log.
    return QStringLiteral("Could not write %1\r%2\r%3").arg(QDir::toNativeSeparators(APath), AReason, AConsequence);
}

TAcousticTestFile::TAcousticTestFile(const QString& APath, const QString& AHeader, bool ARewrite)
    : FPath(APath), FHeader(AHeader)
{
    // Only a file to be rewritten is opened here; the others wait for Open, so creating the object
    // leaves an existing file alone. A failure here shows in the reason only, and a later Open
    // tries again in append mode.
    if (FPath.isEmpty() || !ARewrite)
        return;
    FFile = std::make_unique<QFile>(FPath);
    if (!FFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        Failed(FFile->errorString());
        return;
    }
    Write(FHeader);
}

// Deleting the QFile held by the unique_ptr needs its complete type, which is known here.
TAcousticTestFile::~TAcousticTestFile() = default;

bool TAcousticTestFile::Open()
{
    // Without a path there is nothing to open, and an open file is kept; both count as success, so
    // the call can be repeated.
    if (FPath.isEmpty() || FFile)
        return true;
    auto file = std::make_unique<QFile>(FPath);
    // A missing or empty file gets the header as its first line; one with content is continued
    // without a second header.
    const bool fresh = !file->exists() || file->size() == 0;
    // Unbuffered: every line is on the disk when Append says so, and a line
    // the file refused is not written later by the close.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return Failed(file->errorString());
    FFile = std::move(file);
    FReason.clear();
    return !fresh || Write(FHeader);
}

bool TAcousticTestFile::Append(const QString& ALine)
{
    if (FPath.isEmpty())
        return true;
    if (!Open())
        return false;
    // Checked before writing, so the last line accepted may carry the file past the limit by less
    // than its own length.
    if (FFile->size() >= SizeLimit)
        return Failed(QStringLiteral("The file has reached its size limit of %1 MB").arg(SizeLimit / (1024 * 1024)));
    return Write(ALine);
}

bool TAcousticTestFile::Write(const QString& ALine)
{
    const QByteArray bytes = (ALine + QStringLiteral("\r\n")).toLatin1();
    // errorString returns a copy, so the reason outlives the closing of the file in Failed.
    if (!WriteWhole(*FFile, bytes))
        return Failed(FFile->errorString());
    return true;
}

bool TAcousticTestFile::Failed(const QString& AReason)
{
    // Closing the file makes the next Append go through Open again. The reason stays until an Open
    // succeeds, so StopForFile can still read it.
    FReason = AReason;
    FFile.reset();
    return false;
}

// ---- Data sets

void InitAcousticDataSet(TData& AData, const QString& AExtension, const QString& ADataFileName)
{
    // The template comes first; the three plain axes and series are added only when it brought no
    // series. Their order matters, since a row's values are assigned to the series by position.
    InitDataFromTemplate(AData, CurrentLogger(), AExtension, ADataFileName);
    if (AData.SeriesInfoCount() > 0)
        return;
    const int meas = AData.AddAxis(QStringLiteral("Measurement"), clGreen, false);
    const int temp = AData.AddAxis(QStringLiteral("Temperature(Bin)"), clRed, false);
    const int press = AData.AddAxis(QStringLiteral("Press(Bin)"), clBlue, false);
    AData.AddSeries(meas, QStringLiteral("Meas"), QStringLiteral("Meas"), clGreen, 0);
    AData.AddSeries(temp, QStringLiteral("Temp"), QStringLiteral("Temp"), clRed, 0);
    AData.AddSeries(press, QStringLiteral("Press"), QStringLiteral("Press"), clBlue, 0);
}

void AddAcousticRows(TData& AData, const std::vector<TAcousticRow>& ARows)
{
    for (const TAcousticRow& r : ARows)
        AData.Add(r.Number, r.Time, {r.Values[0], r.Values[1], r.Values[2]});
}

// ---- Worker

TAcousticWorker::TAcousticWorker(const QString& AExtension, const QString& ADataFileName)
{
    InitAcousticDataSet(FData, AExtension, ADataFileName);
    // An empty path tells Finish that there is no data file to write.
    if (ADataFileName.isEmpty())
        FData.SetFullPath(QString());
}

TAcousticWorker::~TAcousticWorker()
{
    // Only a backstop for the base: by now the derived parts are destroyed, so a derived class
    // must call Finish in its own destructor while Pass can still run. The second call then
    // returns at once.
    Finish();
}

void TAcousticWorker::StartThread()
{
    // Run calls functions of the derived class, so this belongs at the end of the derived
    // constructor and not in the base's.
    FThread = std::thread([this] { Run(); });
}

void TAcousticWorker::Finish()
{
    // A worker already finished, or never started, is left alone, so the data file is not written
    // a second time.
    if (!FThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> l(FLock);
        // Both flags are set under the lock, so the thread cannot test them and then miss the
        // notification.
        FTerminated = true;
        FSignalled = true;
    }
    FCond.notify_all();
    {
        // A line error box the pass asks for meanwhile cannot be shown.
        const TMainThreadWaitsOnWorker waiting;
        // A pass may be blocked in a read of the link: abort it until the
        // thread has seen the end.
        for (;;) {
            std::unique_lock<std::mutex> l(FLock);
            if (FExited)
                break;
            // The lock is released around the abort, because the thread needs it to set FExited.
            // The abort is repeated every 10 ms, since one that falls between two reads does not
            // stop the next read.
            l.unlock();
            Form2().ComPort().AbortPendingIo();
            l.lock();
            FCond.wait_for(l, std::chrono::milliseconds(10), [this] { return FExited; });
        }
        FThread.join();
    }
    // The thread has been joined, so FData can be read here without a lock.
    if (FData.FullPath().isEmpty())
        return;
    try {
        SetupDatFormatSettings();
        FData.WriteToFile(QString(FieldSeparatorChar()), DataFormatSettings());
    } catch (const std::exception& e) {
        // The rows are lost with the worker: the user must learn it (the
        // chart window still shows them).
        const QString text = QString::fromLocal8Bit(e.what());
        EventLog::RegisterEvent(QStringLiteral("Test controller: ") + text);
        ThreadSafeMessageBox(QStringLiteral("IO Error"), text, MB_OK | MB_ICONERROR);
    }
}

void TAcousticWorker::Activate()
{
    {
        std::lock_guard<std::mutex> l(FLock);
        FDeActivate = false;
        // Cleared here and not only by the thread, so Idle does not report rest between this call
        // and the thread's waking.
        FIdle = false;
        FSignalled = true;
    }
    FCond.notify_all();
}

void TAcousticWorker::DeActivate()
{
    std::unique_lock<std::mutex> l(FLock);
    // Besides parking the thread before its next pass, this ends a Pause in progress.
    FDeActivate = true;
    FCond.notify_all();
    QElapsedTimer clock;
    clock.start();
    // Gives up after IdleWaitMs, so a pass that does not return cannot hold the caller for good.
    while (!FIdle && !FExited && clock.elapsed() < IdleWaitMs) {
        l.unlock();
        Form2().ComPort().AbortPendingIo();
        l.lock();
        FCond.wait_for(l, std::chrono::milliseconds(10), [this] { return FIdle || FExited; });
    }
    // The hook runs without the lock, and only if the worker has come to rest. After a timeout it
    // is skipped, as the pass may still be using the link.
    const bool idle = FIdle;
    l.unlock();
    if (idle)
        OnDeActivated();
}

bool TAcousticWorker::Idle() const
{
    std::lock_guard<std::mutex> l(FLock);
    return FIdle;
}

bool TAcousticWorker::DeActivating() const
{
    std::lock_guard<std::mutex> l(FLock);
    // Lets a pass tell a read cut short by a stop from a real error, and lets the compare tool
    // give up waiting.
    return FDeActivate || FTerminated;
}

void TAcousticWorker::Pause(int AMs)
{
    std::unique_lock<std::mutex> l(FLock);
    // Returns early on a stop or on a signal, including one given before the call; the signal is
    // used up, so the next Pause waits its full time.
    FCond.wait_for(l, std::chrono::milliseconds(AMs), [this] { return FSignalled || FDeActivate || FTerminated; });
    FSignalled = false;
}

std::vector<TAcousticRow> TAcousticWorker::TakeRows()
{
    std::lock_guard<std::mutex> l(FLock);
    std::vector<TAcousticRow> rows;
    // The swap empties the queue while the lock is held, so a row is handed out once and the
    // worker is hardly delayed.
    rows.swap(FPending);
    return rows;
}

void TAcousticWorker::AddRow(const TAcousticRow& ARow, TDateTime ADue)
{
    // Needs no lock, as the data set is the worker's own while it runs; FPending is shared with
    // the chart and does.
    FData.Add(ARow.Number, ARow.Time, {ARow.Values[0], ARow.Values[1], ARow.Values[2]});
    bool due = false;
    {
        std::lock_guard<std::mutex> l(FLock);
        FPending.push_back(ARow);
        // Rows due at 0, 2, 4 and 6 seconds after a refresh at 0 cause the next one at 6. The rows
        // between stay in FPending until they are taken.
        if (ADue - FLastChartUpdate > ChartRefreshDays) {
            FLastChartUpdate = ADue;
            due = true;
        }
    }
    // Emitted after the lock is released: a slot called directly may use TakeRows, which takes the
    // same lock.
    if (due)
        emit ChartDue();
}

void TAcousticWorker::StopForFile(const TAcousticTestFile& AFile)
{
    {
        std::lock_guard<std::mutex> l(FLock);
        // Runs on the worker thread, which parks itself when the current pass returns. Calling
        // DeActivate here would make the thread wait for its own rest.
        FDeActivate = true;
    }
    const QString text =
        AcousticFileErrorText(AFile.Path(), AFile.Reason(), QStringLiteral("The test recording is stopped"));
    EventLog::RegisterEvent(QStringLiteral("Test controller: ") +
                            QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    emit WriteFailed(text);
}

void TAcousticWorker::LogError(const QString& AText)
{
    // Pass can fail many times a second with the same text. Only a change is logged: the errors A,
    // A, B, A give three entries.
    if (AText == FLastError)
        return;
    FLastError = AText;
    EventLog::RegisterEvent(QStringLiteral("Test controller: ") + AText);
}

void TAcousticWorker::Run()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> l(FLock);
            bool woke = false;
            // The request is tested again after each wake-up, since a new stop may have followed
            // the signal; the thread then reports itself idle once more.
            while (FDeActivate && !FTerminated) {
                FIdle = true;
                FCond.notify_all();
                FCond.wait(l, [this] { return FSignalled || FTerminated; });
                FSignalled = false;
                woke = true;
            }
            if (FTerminated)
                break;
            FIdle = false;
            // OnActivate runs only after the thread was parked, so an Activate during a running
            // pass does not lead to it. The lock is released first, which lets the hook take its
            // time.
            if (woke) {
                l.unlock();
                OnActivate();
            }
        }
        // An exception leaving the thread function would end the program; it is logged instead and
        // the loop goes on with the next pass.
        try {
            Pass();
        } catch (const std::exception& e) {
            LogError(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            LogError(QStringLiteral("unknown error"));
        }
    }
    std::lock_guard<std::mutex> l(FLock);
    FIdle = true;
    // Set last, when no further pass can follow; it ends the waits in Finish and DeActivate.
    FExited = true;
    FCond.notify_all();
}

// ---- Transmitter

bool TxCommandContinuous(TTxCommand ACommand)
{
    // cModePullINC counts as continuous too, although the other pull commands are single ones.
    switch (ACommand) {
    case TTxCommand::cTrain:
    case TTxCommand::cModeTrainSt:
    case TTxCommand::cModeTrain01:
    case TTxCommand::cModeTrain85:
    case TTxCommand::cModeTrainByte:
    case TTxCommand::cModePullINC:
        return true;
    default:
        return false;
    }
}

uint8_t TxModeByte(TTxCommand ACommand)
{
    switch (ACommand) {
    case TTxCommand::cRead1: return 2;
    case TTxCommand::cTrain: return 3;
    case TTxCommand::cModePullSt: return 31;
    case TTxCommand::cModeTrainSt: return 32;
    case TTxCommand::cModePullByte: return 33;
    case TTxCommand::cModeTrainByte: return 34;
    case TTxCommand::cModePull01: return 35;
    case TTxCommand::cModeTrain01: return 36;
    case TTxCommand::cModePull85: return 37;
    case TTxCommand::cModeTrain85: return 38;
    // The commands not listed, cModePullINC among them, have no mode byte here and give 0.
    default: return 0;
    }
}

int TxPollPause(int APulse, int APulseInterval, int ADelay, double AElapsedMs)
{
    // Round to nearest with halves to even, as the default rounding mode does.
    const double package = std::nearbyint((APulse + APulseInterval) / 1000.0 * 46 + 0.7);
    // What is left of the polling period, in milliseconds. Pulse 500 and interval 1500 give 2 * 46
    // + 0.7 = 92.7, rounded to 93; with a delay of 100 and 150 ms already elapsed, 43 remain. A
    // late poll makes the result negative, so the caller must test it.
    return static_cast<int>(package) + ADelay - static_cast<int>(std::nearbyint(AElapsedMs));
}

// The timing both configurations start with, into DataBuffer 1..5.
static void PutPulseTiming(uint16_t APulse, uint16_t APulseInterval, uint8_t APackageInterval)
{
    // Data starts at index 1 and words go low byte first: a pulse of 500 (0x01F4) is stored as
    // 0xF4, 0x01.
    std::vector<uint8_t>& b = DataBuffer();
    b[1] = static_cast<uint8_t>(APulse & 0xFF);
    b[2] = static_cast<uint8_t>(APulse >> 8);
    b[3] = static_cast<uint8_t>(APulseInterval & 0xFF);
    b[4] = static_cast<uint8_t>(APulseInterval >> 8);
    b[5] = APackageInterval;
}

bool SendTxPulseConfig(const TBrakkaTxPulseConfig& AConfig)
{
    PutPulseTiming(AConfig.FPulse, AConfig.FPulseInterval, AConfig.FPackageInterval);
    // The length must match the bytes filled in: the transmitter's configuration is the five
    // timing bytes alone, while SendRxConfig sends seven with the same command.
    return SendCommandWriteAcked(20, 5, 0);
}

bool SendTransmitMes(uint16_t ACount)
{
    // Low byte first, as in PutPulseTiming.
    DataBuffer()[1] = static_cast<uint8_t>(ACount & 0xFF);
    DataBuffer()[2] = static_cast<uint8_t>(ACount >> 8);
    return SendCommandWriteAcked(41, 2, 0);
}

uint16_t StoredMesPackageCount()
{
    const TRegisterImage& rid = RIDImage();
    if (CurrentLogger().TypeNr() != BrakkaTxNr || rid.Size() < 109)
        return 0;
    // The low byte comes first: 0x2C at 108 and 0x01 at 109 make 300 packages.
    return static_cast<uint16_t>(rid.Byte(108) | (rid.Byte(109) << 8));
}

TTxWorker::TTxWorker(const QString& ADataFileName)
    : TAcousticWorker(QStringLiteral("Tx"), ADataFileName),
      FTestFilePath(TestFilePath(ADataFileName, QStringLiteral("test.TXD")))
{
    // Comes after the members are set up, since the thread may begin a pass at once.
    StartThread();
}

// The thread must end here, while the members its Pass uses still exist.
TTxWorker::~TTxWorker()
{
    // A poll Finish cuts short is not waited for: the panel goes when the
    // program ends, which closes the port, or by its Close, whose Stop has
    // waited already.
    Finish();
}

void TTxWorker::Activate(int ADelay)
{
    // Set before the base wakes the thread, so the first pass already uses the new delay and
    // numbers its package 1.
    FDelay = ADelay;
    FPullCount = 0;
    TAcousticWorker::Activate();
}

QString TTxWorker::PrepareFiles()
{
    // A trial opening before the start: it creates the file with its header if needed and closes
    // it again on return, so a file that cannot be written is reported before the first poll.
    TAcousticTestFile file(FTestFilePath, AcousticTestFileHeader(), false);
    if (file.Open())
        return QString();
    return AcousticFileErrorText(file.Path(), file.Reason(), QStringLiteral("The test recording is not started"));
}

void TTxWorker::SetPulse(int APulse, int APulseInterval)
{
    FPulse = APulse;
    FPulseInterval = APulseInterval;
}

void TTxWorker::OnDeActivated()
{
    // DeActivate calls this on its caller's thread once the worker is idle, so no poll competes
    // for the link while the late answer is taken off.
    DiscardOwedAnswer();
}

void TTxWorker::DiscardOwedAnswer()
{
    // A stop aborts the poll in progress, but the transmitter has heard it
    // and may still answer until the poll's read would have given up: the
    // next command would take that answer for its echo. The last bytes
    // written are the poll's (its command, or 'U' once it was echoed).
    if (FAnswerOwed.exchange(false))
        DiscardLateAnswer(Form2().LastWriteTime(), Form2().ReadTimeoutMs(PollReplyBytes));
}

void TTxWorker::Pass()
{
    // Taken before the poll: the time decides on the chart refresh, and the clock makes the pause
    // below shorter by what the poll and the writing took.
    const TDateTime t0 = Now();
    QElapsedTimer clock;
    clock.start();
    const bool answered = SendCommandReadReply(40, PollReplyBytes);
    // Remains set after a failed poll until a later one is answered or a stop discards the answer.
    FAnswerOwed = !answered;
    if (answered) {
        const quint32 count = ++FPullCount;
        std::array<uint8_t, 10> reply{};
        // Copied out of the shared link buffer, whose data starts at index 1. Bytes 0 and 1 are
        // the temperature word, 2 and 3 the pressure word, both low byte first, and 4 to 9 the
        // package.
        for (int i = 0; i < 10; ++i)
            reply[static_cast<size_t>(i)] = DataBuffer()[static_cast<size_t>(i + 1)];
        const uint8_t* package = reply.data() + 4;
        // The file is opened per line, so a test run can be read while it goes on.
        TAcousticTestFile file(FTestFilePath, AcousticTestFileHeader(), false);
        const bool written = file.Append(AcousticTestFileLine(count, Now(), package));
        const TTransmitRecord r = UnpackTransmitRecord(package);
        TAcousticRow row;
        // Rows are numbered on through the whole data set, whereas the count in the test file
        // starts again at 1 with every activation.
        row.Number = Data().DataCount2() + 1;
        row.Time = Now();
        row.Values = {static_cast<double>(r.Value1), static_cast<double>(reply[0] | (reply[1] << 8)),
                      static_cast<double>(reply[2] | (reply[3] << 8))};
        // Added even if the line could not be written, so the package that stopped the recording
        // still reaches the chart and the data set.
        AddRow(row, t0);
        if (!written) {
            StopForFile(file);
            return;
        }
        SendToCompareTool(CompareToolTxId, package, [this] { return DeActivating(); });
    }
    // Also reached after an unanswered poll, so the polling keeps its pace; when the time is
    // already used up, the next poll follows without a pause.
    const int pause = TxPollPause(FPulse, FPulseInterval, FDelay, static_cast<double>(clock.elapsed()));
    if (pause > 0)
        Pause(pause);
}

// ---- Receiver

bool SendRxConfig(const TConfigRx& AConfig)
{
    PutPulseTiming(AConfig.FPulse, AConfig.FPulseInterval, AConfig.FPackageInterval);
    // The receiver's two extra bytes follow the five timing bytes, hence the length of 7.
    DataBuffer()[6] = AConfig.FUseClocking;
    DataBuffer()[7] = AConfig.FSPulseFactor;
    return SendCommandWriteAcked(20, 7, 0);
}

TDateTime RxMeasurementInterval(int AIntervalMs, int APulse, int APulseInterval)
{
    // A number of days, like the time stamps it is compared with, and not rounded: 1000 ms with
    // pulse 500 and interval 1500 gives 1092.7 ms / 86400000.
    return (AIntervalMs + (APulse + APulseInterval) / 1000.0 * 46 + 0.7) / MsPerDay;
}

QString TStatisticsCounts::ToString() const
{
    // A package counts once, as OK or as an error. The counts per byte need not add up to the
    // errors: one package can have several wrong bytes, and one out of sequence may have none.
    QString s = QStringLiteral("Total received: %1\r\nPacks with errors: %2\r\nLost windows: %3\r\nLost packs: %4\r\n")
                    .arg(OK + Errors)
                    .arg(Errors)
                    .arg(PackLostError)
                    .arg(PackLostCountError);
    for (int i = 0; i < 6; ++i)
        s += QStringLiteral("Error byte %1: %2\r\n").arg(i + 1).arg(Error[static_cast<size_t>(i)]);
    return s;
}

void TStatistics::ResetAndSetMethod(int AID)
{
    std::lock_guard<std::mutex> l(FCritical);
    // The number is used as an index into the pattern tables, so it is forced into their range.
    F.ID = std::clamp(AID, 0, RxPatternCount - 1);
    F.OK = F.Errors = 0;
    F.Error.fill(0);
    F.LastCount = 0;
    F.PackLostError = F.PackLostCountError = 0;
    // The next package then only sets the time reference. The receiver ID and the measurement
    // interval survive the reset.
    F.First = true;
    F.LastPackageOK = false;
}

void TStatistics::SetRecID(int AID)
{
    std::lock_guard<std::mutex> l(FCritical);
    F.RecID = AID;
}

void TStatistics::SetMeasurementInterval(TDateTime AInterval)
{
    std::lock_guard<std::mutex> l(FCritical);
    F.MeasurementInterval = AInterval;
}

TStatisticsCounts TStatistics::Snapshot() const
{
    std::lock_guard<std::mutex> l(FCritical);
    return F;
}

void TStatistics::CheckMES4Error(const uint8_t* APackage, TDateTime ATimeStamp)
{
    // Held over both checks, so a Snapshot cannot show a package that is only half counted; the
    // two helpers rely on it and take no lock.
    std::lock_guard<std::mutex> l(FCritical);
    CheckPackageBytes(APackage);
    CheckPackageTiming(ATimeStamp);
}

void TStatistics::CheckPackageBytes(const uint8_t* APackage)
{
    bool error = false;
    const size_t id = static_cast<size_t>(F.ID);
    for (size_t i = 0; i < 6; ++i) {
        uint8_t expected = MesPatternValues[id][i];
        // With receiver ID 5 the expected byte is 0x80 + 5 = 0x85. A received 0xF5 passes, since
        // the mask 0x8F leaves 0x85 of it.
        if (i == 0 && F.ID == MatPattern)
            expected = static_cast<uint8_t>(expected + F.RecID);
        const uint8_t mask = MesPatternMasks[id][i];
        if ((APackage[i] & mask) != (expected & mask)) {
            ++F.Error[i];
            error = true;
        }
    }
    const TTransmitRecord r = UnpackTransmitRecord(APackage);
    const uint32_t n = r.Value1;
    // The "MAT" numbers run on by one; a repeat, the wrap after the top and
    // a restart at 1 are fine. Only a good package is a reference.
    if (F.ID == MatPattern && F.LastPackageOK) {
        // After a good 10, the numbers 10, 11 and 1 pass, while 12 and 9 are errors. After
        // RxSequenceTop any lower number passes.
        if (n > F.LastCount + 1)
            error = true;
        else if (n < F.LastCount && F.LastCount != RxSequenceTop && n != 1)
            error = true;
    }
    // Stored from a bad package too, for display; LastPackageOK keeps it from serving as the
    // reference for the next one.
    F.LastCount = n;
    F.LastID = r.Nibble;
    F.LastTemp = r.Value2;
    F.LastPress = r.Value3;
    if (error)
        ++F.Errors;
    else
        ++F.OK;
    F.LastPackageOK = !error;
}

void TStatistics::CheckPackageTiming(TDateTime ATimeStamp)
{
    if (F.First) {
        F.First = false;
    } else if (F.MeasurementInterval > 0) {
        // In microseconds, so that a gap of exactly 1.75 intervals is not
        // counted for the rounding of the day fractions.
        const double elapsed = std::round((ATimeStamp - F.LastMeasurement) * MsPerDay * 1000.0);
        const double interval = std::round(F.MeasurementInterval * MsPerDay * 1000.0);
        // A gap shorter than one interval cannot hide a lost package and is passed over.
        if (interval > 0 && interval <= elapsed) {
            const double ratio = elapsed / interval;
            if (ratio > 1.75) {
                ++F.PackLostError;
                // With an interval of 1000 ms, a gap of 1750 counts nothing, 1800 counts one lost
                // package (0.05 cut to 0, plus 1) and 2800 counts two (1.05 cut to 1, plus 1). The
                // lost window above rises by one in either case.
                F.PackLostCountError += static_cast<uint32_t>(std::trunc(ratio - 1.75)) + 1;
            }
        }
    }
    // Moved on after a gap as well, so the same loss is not counted again with the next package.
    F.LastMeasurement = ATimeStamp;
}

TRxWorker::TRxWorker(const QString& ADataFileName, TStatistics& AStatistics)
    : TAcousticWorker(QStringLiteral("Rx"), ADataFileName), FStatistics(AStatistics),
      FTestFile(TestFilePath(ADataFileName, QStringLiteral("test.RXD")), AcousticTestFileHeader(), false),
      FLog(TestFilePath(ADataFileName, QStringLiteral("test.log")), LogHeader, true)
{
    // Both files are set up by now. The log was rewritten by its constructor, while test.RXD is
    // opened later and continued.
    StartThread();
}

TRxWorker::~TRxWorker()
{
    // Pass uses both files and the statistics, so the thread has to end before they are destroyed.
    Finish();
}

void TRxWorker::Activate(int ACount)
{
    // A package has six bytes, which bounds the count. It is only noted here; OnActivate takes it
    // over on the worker thread, so a running pass keeps the length it began with.
    FCountNew = std::clamp(ACount, 1, 6);
    TAcousticWorker::Activate();
}

QString TRxWorker::PrepareFiles()
{
    for (TAcousticTestFile* file : {&FLog, &FTestFile}) {
        // The files stay open for the passes that follow; the first failure ends the check and is
        // the one reported.
        if (!file->Open())
            return AcousticFileErrorText(file->Path(), file->Reason(),
                                         QStringLiteral("The test recording is not started"));
    }
    return QString();
}

void TRxWorker::OnActivate()
{
    FCountActive = FCountNew;
}

void TRxWorker::Pass()
{
    const int read =
        Form2().ComportReadBuffer(std::span<uint8_t>(FBuffer.data(), static_cast<size_t>(FCountActive)));
    // A short read is dropped whole: it enters neither the statistics nor the files.
    if (read < FCountActive) {
        // A stop cuts the read short: that is no error of the link.
        if (!DeActivating())
            emit ReadFailed(QStringLiteral("Error %1/%2").arg(read).arg(FCountActive));
        // A closed port answers at once: wait as a read would.
        if (!Form2().UsbActive() && !Form2().ComPort().IsOpen())
            Pause(Form2().ComPort().Timeouts().ReadConstantMs);
        return;
    }
    const TDateTime t = Now();
    // In the single-byte mode the rest of the package is what an earlier
    // read left.
    FStatistics.CheckMES4Error(FBuffer.data(), t);
    // One copy supplies the log line, the signal and the test file, so their counts agree even if
    // the panel resets the statistics meanwhile.
    const TStatisticsCounts s = FStatistics.Snapshot();
    QStringList hex;
    // Last byte first, the reverse of the order in the test file.
    for (int i = FCountActive - 1; i >= 0; --i)
        hex << Hex2(FBuffer[static_cast<size_t>(i)]);
    const QString text = hex.join(QLatin1Char(' '));
    const QString time = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss.zzz"), t, SystemFormatSettings());
    const bool logged =
        FLog.Append(QStringList{QString::number(s.Total()), time, text, QString::number(s.LastID),
                                QString::number(s.LastCount), QString::number(s.LastTemp), QString::number(s.LastPress),
                                QString::number(s.Errors), QString::number(s.PackLostError),
                                QString::number(s.PackLostCountError)}
                        .join(QLatin1Char('\t')));
    emit PackageRead(QStringLiteral("%1 %2 %3 %4").arg(s.Total()).arg(time, text).arg(s.Errors), s.ToString());
    // Done even if the log has just failed, so one faulty file does not cost the other its line.
    const bool kept = FTestFile.Append(AcousticTestFileLine(s.Total(), t, FBuffer.data()));
    const TTransmitRecord r = UnpackTransmitRecord(FBuffer.data());
    TAcousticRow row;
    row.Number = Data().DataCount2() + 1;
    row.Time = t;
    row.Values = {static_cast<double>(r.Value1), static_cast<double>(r.Value2), static_cast<double>(r.Value3)};
    AddRow(row, t);
    if (!logged || !kept) {
        // When both files have failed, the log is the one reported.
        StopForFile(logged ? FTestFile : FLog);
        return;
    }
    SendToCompareTool(CompareToolRxId, FBuffer.data(), [this] { return DeActivating(); });
}
