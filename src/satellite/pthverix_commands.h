#pragma once
#include <QByteArray>
#include <QString>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>

#include "satellite/artic_program.h"

// The satellite pop-up tag's command layer: one object per connection with a
// method per one-byte tag command, local mirrors of the tag's small registers
// and a cancel event another thread may signal. The tag must be the current
// recorder (type 28) on an open link: the link primitives choose their waits
// and acknowledge rules by the current type.
//
//   TPtHverixBasic     the tag commands and the register mirrors
//   TPtHverixAdvanced  transceiver header and start-up, mode switches, polling
//   TPtHverix          program store, test sequences, Rx and Tx packages
//   TPtHverixReport    the variant that logs every command, its result and data
//
// Every operation is virtual and the composite ones call the others through
// the object, so the logging variant sees each step as a nested entry.

// The silent abort: Kill makes the running operation leave with it at its
// next wait. Callers that run sequences catch it; it carries no message.
class EPtHverixAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// How a command is exchanged with the tag.
enum class TPtHverixExchange {
    Read,      // command, echo, 'U', Length reply bytes
    Write,     // command, echo, 'U', Length data bytes each echoed and answered
    Simple,    // a read of one byte that must be 'U'
    Own,       // a protocol of its own (flash start, chip start, program store)
    Download,  // the packet download of a store of the tag
};

struct TPtHverixCommandSpec {
    uint8_t Command;
    TPtHverixExchange Exchange;
    int Length;  // reply bytes (Read, Own), data bytes (Write); 0 otherwise
};

// Every command byte of the layer, in table order.
constexpr std::array<uint8_t, 48> TPtHverixCommandTable = {
    0x01, 0x12, 0x23, 0x2A, 0x2B, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x34, 0x35, 0x36, 0x37, 0x38,
    0x8C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x45, 0x47, 0x48, 0x4A, 0x4B, 0x4F, 0x52, 0x54, 0x57,
    0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x69, 0x75, 0x82};

// The exchange of a table command; null for a byte not in the table.
const TPtHverixCommandSpec* PtHverixCommandSpec(uint8_t ACommand);

// Sizes of the tag's buffers.
constexpr int PtHverixRxBufferSize = 27;
constexpr int PtHverixTxBufferSize = 39;
constexpr int PtHverixBuffer84Size = 33;
constexpr int PtHverixOrbitalSize = 82;
constexpr int PtHverixOrbitalSent = 76;  // the two orbit records
constexpr int PtHverixCrcSize = 9;
constexpr int PtHverixHeaderSize = 6;
// Repetition of the transmit loops when none is given: back-to-back radio
// transmissions are not something a tool should do.
constexpr uint32_t PtHverixDefaultTxDelayMs = 45000;

// The tag's waits (pauses of the sequences, the one-second polls) in percent
// of their nominal length: 100 in the program; tests shorten them.
struct TPtHverixTiming {
    int WaitPercent = 100;
};
TPtHverixTiming& PtHverixTiming();

// Values the maker of the tag gives per installation; not built in. Kept per
// user ("Satellite" group of the program's user settings); empty until set.
struct TPtHverixSettings {
    std::optional<uint32_t> DownlinkAddress;  // the tag's own 28-bit downlink address
    std::optional<float> ReferenceLatitude;   // degrees north
    std::optional<float> ReferenceLongitude;  // degrees east, 0..360
};
TPtHverixSettings ReadPtHverixSettings();
void WritePtHverixSettings(const TPtHverixSettings& ASettings);

// The orbit parameters sent to the tag: two 38-byte records ("SR", "MA" of
// 2019-06-30) and 6 further bytes.
QByteArray ArgosOrbitalParameters();

struct TPtHverixPrimaryMeasurement {
    uint16_t FTemperatureInner = 0;
    uint16_t FTemperature = 0;
    uint16_t FPressure = 0;
    uint16_t FLight = 0;
};

struct TPtHverixSecondaryMeasurement {
    uint16_t FConduct = 0;
    uint16_t FTiltX = 0;
    uint16_t FTiltY = 0;
    uint16_t FTiltZ = 0;
};

// Auto-reset event: Set wakes one wait (or the next one, when none is
// pending); a second Set before that is absorbed.
class TPtHverixEvent {
public:
    void Set();
    // True when the event was signalled (and is now reset), false on time-out.
    // AMs 0 only looks.
    bool Wait(int AMs);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool signalled_ = false;
};

// The two receivers a user of the logging variant supplies. Called on the
// thread that runs the commands.
class IPtHverixReportLog {
public:
    virtual ~IPtHverixReportLog() = default;
    virtual void AddMessage(const QString& AText) = 0;
    virtual void BeginEntry(const QString& AText) = 0;
    virtual void EndEntry(bool AResult) = 0;
};

class IPtHverixStatus {
public:
    virtual ~IPtHverixStatus() = default;
    virtual void InterruptLinesChanged() = 0;
    virtual void Register1Changed(int AIndex, bool AActive) = 0;
    virtual void RegisterINTChanged(int AIndex, uint8_t AValue) = 0;
    virtual void RxFilterModeChanged(int AIndex, uint8_t AValue) = 0;
};

class TPtHverixBasic {
public:
    TPtHverixBasic();
    virtual ~TPtHverixBasic();
    TPtHverixBasic(const TPtHverixBasic&) = delete;
    TPtHverixBasic& operator=(const TPtHverixBasic&) = delete;

    // Signals the cancel event and aborts pending serial input and output:
    // the running operation leaves with EPtHverixAbort at its next wait (or
    // the next operation at its first). Safe from any thread.
    void Kill();

    // --- register setters (store one byte of a mirror)
    virtual void SetRegister1(int AIndex, uint8_t AValue);
    virtual void SetRegisterINT(int AIndex, uint8_t AValue);
    virtual void SetBurnStatus(int AIndex, uint8_t AValue);
    virtual void SetInterruptLines(uint8_t AValue);
    virtual void SetRegister_RxFilterMode(int AIndex, uint8_t AValue);

    // --- tag commands
    virtual bool SWReset();
    virtual bool InteractiveTest();
    virtual bool ArticChipPowerOn();
    virtual bool ArticChipPowerOff();
    virtual bool Do82();  // refused (nothing sent) while no reference position is set
    virtual bool Do84();
    virtual bool Do87();
    virtual bool Argos2TxMode();
    virtual bool Argos3ContinuousRxMode();
    virtual bool Argos3RxMode();
    virtual bool Argos3TxMode();
    virtual bool SetTransparentMode();
    virtual bool ArticChipIdleMode();
    virtual bool SatelliteDetection();
    virtual bool ClearArticInterruptLines();
    virtual bool ReadINTReg();
    virtual bool CheckArticProgramCrc(const QByteArray& ACrc);
    virtual bool TxPackageToArticTxBuffer();
    virtual bool ArticTransmitTxBufferAndSleep();
    virtual bool Set1MesRx();
    virtual bool OpenSessionRequest();
    virtual bool BurnOn();
    virtual bool BurnOff();
    virtual bool RequestBurnStatus();
    virtual bool AdcOffsetCorrect();
    virtual bool AdcGainCorrect();
    virtual bool TakePrimaryMeasurement(TPtHverixPrimaryMeasurement& APrimary);
    virtual bool TakeSecondaryMeasurement(TPtHverixSecondaryMeasurement& ASecondary);
    virtual bool EraseFlashBlock(uint8_t ABlock);
    virtual bool FlashArticProgramToArtic();

    // --- test-buffer readers
    // The packet download of ANumberOfBytes bytes started by ACommand into
    // AFilePath (rewritten; one decimal byte per line).
    virtual bool ReadBufferDataFromLogger(const QString& AFilePath, uint8_t ACommand, int ANumberOfBytes);

    // --- transceiver reads and header write
    // ACount bytes of the stored program (0x32) into AProgram.
    virtual bool ReadArticProgramFromLogger(int ACount, QByteArray& AProgram);
    virtual bool ReadInterruptLines();
    virtual bool ReadArticRxFilterMode();
    // The 8 version characters stay in DataBuffer[1..8]; ArticProgramVersion has them too.
    virtual bool ReadArticProgramVersion();
    // The first 6 reply bytes (the stored header) into AHeader.
    virtual bool ReadArticProgramHeaderFromLogger(QByteArray& AHeader);
    virtual bool SendStandardTxPackageToArticTxBuffer();
    virtual bool WriteArticProgramHeaderToLogger(const QByteArray& AHeader);
    virtual bool StartChip();

    // True when every bit of ALine (1: line 1, 2: line 2) is set.
    bool IsInterruptLineOn(uint8_t ALine) const;

    uint8_t GetRegister1(int AIndex) const { return FRegister1.at(static_cast<size_t>(AIndex)); }
    uint8_t GetRegisterINT(int AIndex) const { return FRegisterINT.at(static_cast<size_t>(AIndex)); }
    uint8_t GetBurnStatus(int AIndex) const { return FBurnStatus.at(static_cast<size_t>(AIndex)); }
    uint8_t GetRegister_RxFilterMode(int AIndex) const { return FRegister_RxFilterMode.at(static_cast<size_t>(AIndex)); }
    uint8_t InterruptLines() const { return FInterruptLines; }
    uint8_t TxMessage() const { return FTxMessage; }
    const std::array<uint8_t, PtHverixBuffer84Size>& Buffer84() const { return FBuffer84; }
    const QByteArray& OrbitalParameters() const { return FOrbitalParameters; }
    QByteArray ArticProgramVersion() const { return FArticVersion; }

    const TPtHverixSettings& Settings() const { return FSettings; }
    void SetSettings(const TPtHverixSettings& ASettings) { FSettings = ASettings; }

protected:
    // A read of one byte that must be 'U'.
    bool SimpleCommand(uint8_t ACommand);
    bool IsReplyU() const;
    // Waits AMs on the cancel event; throws EPtHverixAbort when it was
    // signalled. 0 or less returns at once.
    void WaitOrAbort(int AMs);
    // Throws EPtHverixAbort when the event is signalled; no wait. Loops whose
    // wait may come out as nothing pass here each turn.
    void AbortPoint();
    // Milliseconds of a nominal wait after PtHverixTiming.
    static int Scaled(int AMs);
    // Waits AMs exactly (already scaled); true when the cancel event ended it.
    bool FEventWait(int AMs) { return FEvent.Wait(AMs); }
    // A reason an operation refuses to run, for the user; the logging
    // variant writes it to its log.
    virtual void Notice(const QString& AText);
    // Reply bytes 1..ACount of the last exchange.
    static QByteArray Reply(int ACount);

    std::array<uint8_t, 3> FRegisterINT{};
    std::array<uint8_t, 3> FRegister1{};
    std::array<uint8_t, 2> FBurnStatus{};
    std::array<uint8_t, 3> FRegister_RxFilterMode{};
    QByteArray FOrbitalParameters;
    uint8_t FInterruptLines = 0;
    TPtHverixSettings FSettings;

private:
    TPtHverixEvent FEvent;
    uint8_t FTxMessage = 0;
    std::array<uint8_t, PtHverixBuffer84Size> FBuffer84{};
    QByteArray FArticVersion;
};

class TPtHverixAdvanced : public TPtHverixBasic {
public:
    // --- transceiver start-up
    // The header write, then a read-back that must give the same bytes.
    virtual bool WriteArticProgramHeaderToLoggerAndVerify(const QByteArray& AHeader);
    // From the "Artic" folder beside the program (ArticFolder()); throws
    // EFileError or EConvertError naming the file on a file that cannot be
    // read or a part too long for the header.
    virtual void LoadArticProgramToBuffer(TArticProgramBuffers& ABuffers);
    virtual bool StartArticR1();
    virtual bool StartArticR2();
    // Runs until Kill (leaves with EPtHverixAbort).
    virtual bool DoSatelliteDetection();
    virtual bool RestartArticChip();
    // Up to ATimeout polls one second apart (paced from the start) until
    // interrupt line 1 is set; after each unsuccessful poll the interrupt
    // register is read when AReadRegister.
    virtual bool ReadIntLines(int ATimeout, bool AReadRegister);

    bool SetRxMode();
    bool SetTxMode();
    bool OnlineTakeMeasurement(TPtHverixPrimaryMeasurement& APrimary, TPtHverixSecondaryMeasurement& ASecondary);

    // Where the transceiver files are read from; the program's "Artic" folder
    // unless set.
    void SetArticFolder(const QString& AFolder) { FArticFolder = AFolder; }
    QString ArticFolderPath() const;

private:
    bool StartArtic(bool AR1);
    QString FArticFolder;
};

class TPtHverix : public TPtHverixAdvanced {
public:
    // --- programming and sequences
    virtual bool TxPackageToPtHverix();
    virtual bool ReceiveDataFromSatellite_loop(int ADelay);
    virtual bool TransmitDataToArgos_helper();
    virtual bool OpenSessionRequestToArgos3();
    virtual bool OpenSessionDownlinkTest();
    virtual bool StandardTxDownlinkTest();
    virtual bool StoreArticProgramInPtHverix();
    virtual bool EraseArticFlashMemory();
    // Command 0x31: the image in 256-byte blocks, each checked by the tag's
    // CRC-16; refused unsent when not a whole number of blocks.
    virtual bool WriteArticProgramToLogger(const QByteArray& AProgram);
    virtual bool TxPackageToPC();
    virtual bool ReadRxBuffer();
    virtual bool AnsemMode();
    virtual bool WriteArticProgramToLoggerAndVerify(const QByteArray& AProgram);
    virtual void FunctionalTest4();
    virtual void FunctionalTest4_5();
    virtual bool FunctionalTest5();
    virtual bool WorkAround();
    virtual bool ProgramArticChip();
    virtual bool ReceiveDataFromSatellite_(int ADelay);
    // ADelay 0 is raised to PtHverixDefaultTxDelayMs.
    virtual bool TransmitDataToArgos2_(uint32_t ADelay);
    virtual bool TransmitDataToArgos3_(uint32_t ADelay);

    bool OnlineSetup();
    // Byte 0 of register 1 is 0.
    bool IsRegister1Active() const;

    const QByteArray& RxBuffer() const { return FRxBuffer; }
    const QByteArray& TxBuffer() const { return FTxBuffer; }
    void SetTxBuffer(const QByteArray& ABuffer);

protected:
    bool DownlinkTest(bool AOpenSession);
    bool TransmitLoop(bool AArgos3, uint32_t ADelay);

    QByteArray FRxBuffer = QByteArray(PtHverixRxBufferSize, '\0');
    QByteArray FTxBuffer = QByteArray(PtHverixTxBufferSize, '\0');
};

// One satellite downlink message decoded from the tag's 27-byte receive
// buffer (big-endian fields). A length that claims more data than the buffer
// holds is cut to what it holds; nothing is read past the buffer.
struct TDownlinkMessage {
    uint32_t FLength = 0;   // bits after the length field (24 used)
    uint32_t FAddress = 0;  // 28 bits
    uint8_t FSC = 0;        // 4 bits
    uint8_t FService = 0;
    QByteArray FData;
    uint16_t FFCS = 0;

    static TDownlinkMessage Create(const QByteArray& AData);
    // Broadcast (below 256) or the tag's own address; without an own
    // address only broadcasts are for the tag.
    bool IsForMe(std::optional<uint32_t> AOwnAddress) const;
    bool IsGoAhead() const { return FService == 2; }
    bool IsAcknowledgement() const { return FService == 1; }
};

// The logging variant: every command becomes an entry named after it with its
// result, packages and registers become lines, register changes are reported.
class TPtHverixReport : public TPtHverix {
public:
    // Neither receiver is owned; both outlive the object.
    TPtHverixReport(IPtHverixReportLog* ALog, IPtHverixStatus* AStatus);

    void SetRegister1(int AIndex, uint8_t AValue) override;
    void SetRegisterINT(int AIndex, uint8_t AValue) override;
    void SetInterruptLines(uint8_t AValue) override;
    void SetRegister_RxFilterMode(int AIndex, uint8_t AValue) override;

    bool SWReset() override;
    bool InteractiveTest() override;
    bool ArticChipPowerOn() override;
    bool ArticChipPowerOff() override;
    bool Do82() override;
    bool Do84() override;
    bool Do87() override;
    bool Argos2TxMode() override;
    bool Argos3ContinuousRxMode() override;
    bool Argos3RxMode() override;
    bool Argos3TxMode() override;
    bool SetTransparentMode() override;
    bool ArticChipIdleMode() override;
    bool SatelliteDetection() override;
    bool ClearArticInterruptLines() override;
    bool ReadINTReg() override;
    bool CheckArticProgramCrc(const QByteArray& ACrc) override;
    bool TxPackageToArticTxBuffer() override;
    bool ArticTransmitTxBufferAndSleep() override;
    bool Set1MesRx() override;
    bool OpenSessionRequest() override;
    bool BurnOn() override;
    bool BurnOff() override;
    bool RequestBurnStatus() override;
    bool AdcOffsetCorrect() override;
    bool AdcGainCorrect() override;
    bool TakePrimaryMeasurement(TPtHverixPrimaryMeasurement& APrimary) override;
    bool TakeSecondaryMeasurement(TPtHverixSecondaryMeasurement& ASecondary) override;
    bool EraseFlashBlock(uint8_t ABlock) override;
    bool FlashArticProgramToArtic() override;
    bool ReadBufferDataFromLogger(const QString& AFilePath, uint8_t ACommand, int ANumberOfBytes) override;
    bool ReadArticProgramFromLogger(int ACount, QByteArray& AProgram) override;
    bool ReadInterruptLines() override;
    bool ReadArticRxFilterMode() override;
    bool ReadArticProgramVersion() override;
    bool ReadArticProgramHeaderFromLogger(QByteArray& AHeader) override;
    bool SendStandardTxPackageToArticTxBuffer() override;
    bool StartChip() override;
    bool StartArticR1() override;
    bool StartArticR2() override;
    bool ReadIntLines(int ATimeout, bool AReadRegister) override;
    bool TxPackageToPtHverix() override;
    bool ReceiveDataFromSatellite_loop(int ADelay) override;
    bool TransmitDataToArgos_helper() override;
    bool OpenSessionRequestToArgos3() override;
    bool StoreArticProgramInPtHverix() override;
    bool EraseArticFlashMemory() override;
    bool WriteArticProgramToLogger(const QByteArray& AProgram) override;
    bool TxPackageToPC() override;
    bool ReadRxBuffer() override;
    bool AnsemMode() override;
    bool FunctionalTest5() override;
    bool WorkAround() override;
    bool ProgramArticChip() override;
    bool ReceiveDataFromSatellite_(int ADelay) override;
    bool TransmitDataToArgos2_(uint32_t ADelay) override;
    bool TransmitDataToArgos3_(uint32_t ADelay) override;

    void Notice(const QString& AText) override;

    // One hexadecimal line: time, caption, the interrupt register, the bytes
    // (a blank after every third), the suffix. ALastIndex -1: no bytes.
    QString LogLine(const QByteArray& AData, int ALastIndex, const QString& ACaption,
                    const QString& ASuffix) const;

private:
    template <typename F>
    bool Logged(const QString& AName, F&& AOperation);
    void LogData(const QByteArray& AData, int ALastIndex, const QString& ACaption, const QString& ASuffix);

    IPtHverixReportLog* FLog;
    IPtHverixStatus* FStatus;
};
