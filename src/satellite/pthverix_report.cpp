// The logging variant of the tag command layer: each command is an entry
// named after it that closes with its result; packages and registers are
// written as hexadecimal lines.
#include "foundation/date_time.h"
#include "foundation/date_time_format.h"
#include "foundation/format_settings.h"
#include "link/connection.h"
#include "satellite/pthverix_commands.h"

namespace {

// Runs the tag commands of TPtHverix with a log around them and passes register changes on to a
// status object. A command override hands its base call to Logged, which opens a log entry, runs
// the call and closes the entry with the result; some overrides then add lines with the data that
// the command left in buffers or registers. Lines built by LogLine carry the time, a caption,
// three interrupt registers and optional data bytes. The register setters store through the base
// class first and notify the status object afterwards.
QString Hex2(uint8_t AByte) { return QStringLiteral("%1").arg(static_cast<int>(AByte), 2, 16, QLatin1Char('0')).toUpper(); }

}  // namespace

// Both pointers are used further down without a null check, so they must be valid before the first
// command or register change and stay so while commands run.
TPtHverixReport::TPtHverixReport(IPtHverixReportLog* ALog, IPtHverixStatus* AStatus) : FLog(ALog), FStatus(AStatus) {}

// Runs AOperation between BeginEntry and EndEntry, so messages added while it runs fall inside the
// entry. The result goes back to the caller unchanged, which lets the overrides below decide on
// extra lines after the entry is closed.
template <typename F>
bool TPtHverixReport::Logged(const QString& AName, F&& AOperation)
{
    FLog->BeginEntry(AName);
    bool result = false;
    try {
        result = AOperation();
    } catch (...) {
        // An abort or a file error still closes the entry it leaves.
        FLog->EndEntry(false);
        // Rethrows the same exception object, so a cancel such as EPtHverixAbort keeps its type
        // and still ends the sequence that called the command.
        throw;
    }
    FLog->EndEntry(result);
    return result;
}

// Builds one line with tab-separated columns: time, caption, registers, data. Registers 01, 20 and
// 00 appear as 012000. ASuffix follows the data directly, so a caller that wants it in a column of
// its own starts it with a tab.
QString TPtHverixReport::LogLine(const QByteArray& AData, int ALastIndex, const QString& ACaption,
                                 const QString& ASuffix) const
{
    QString line = DateTimeToStr(Now(), SystemFormatSettings()) + QLatin1Char('\t') + ACaption + QLatin1Char('\t');
    for (int i = 0; i < 3; ++i)
        line += Hex2(GetRegisterINT(i));
    line += QLatin1Char('\t');
    // ALastIndex is inclusive, so callers pass size - 1, and -1 writes no data at all. The second
    // bound keeps a buffer shorter than announced from being read past its end.
    for (int i = 0; i <= ALastIndex && i < AData.size(); ++i) {
        line += Hex2(static_cast<uint8_t>(AData[i]));
        // A space follows the bytes at index 2, 5, 8 and so on: four bytes 01 02 03 04 give
        // "010203 04". With a multiple of three bytes the data ends in a space, before the suffix.
        if (i % 3 == 2)
            line += QLatin1Char(' ');
    }
    return line + ASuffix;
}

void TPtHverixReport::LogData(const QByteArray& AData, int ALastIndex, const QString& ACaption, const QString& ASuffix)
{
    FLog->AddMessage(LogLine(AData, ALastIndex, ACaption, ASuffix));
}

// Writes text without data: the empty array and -1 leave only time, caption and registers. The
// base DownlinkTest uses it to say why it refuses to run.
void TPtHverixReport::Notice(const QString& AText) { LogData(QByteArray(), -1, AText, QString()); }

// The base class stores the value before the status object hears of it, so a listener that reads
// the register back finds the new value. The flag passed on is true for 0, the same test that
// IsRegister1Active applies to register 0.
void TPtHverixReport::SetRegister1(int AIndex, uint8_t AValue)
{
    TPtHverix::SetRegister1(AIndex, AValue);
    FStatus->Register1Changed(AIndex, AValue == 0);
}

void TPtHverixReport::SetRegisterINT(int AIndex, uint8_t AValue)
{
    TPtHverix::SetRegisterINT(AIndex, AValue);
    FStatus->RegisterINTChanged(AIndex, AValue);
}

// The notification carries no value, so a listener has to fetch the lines itself; that is why the
// store must come first.
void TPtHverixReport::SetInterruptLines(uint8_t AValue)
{
    TPtHverix::SetInterruptLines(AValue);
    FStatus->InterruptLinesChanged();
}

void TPtHverixReport::SetRegister_RxFilterMode(int AIndex, uint8_t AValue)
{
    TPtHverix::SetRegister_RxFilterMode(AIndex, AValue);
    FStatus->RxFilterModeChanged(AIndex, AValue);
}

bool TPtHverixReport::SWReset()
{
    // The TPtHverix:: qualifier is needed here and in the wrappers below: an unqualified call
    // would enter this override again and recurse without end.
    return Logged(QStringLiteral("SWReset"), [this] { return TPtHverix::SWReset(); });
}

bool TPtHverixReport::ArticChipPowerOn()
{
    return Logged(QStringLiteral("ArticChipPowerOn"), [this] { return TPtHverix::ArticChipPowerOn(); });
}

bool TPtHverixReport::ArticChipPowerOff()
{
    return Logged(QStringLiteral("ArticChipPowerOff"), [this] { return TPtHverix::ArticChipPowerOff(); });
}

bool TPtHverixReport::Do82()
{
    return Logged(QStringLiteral("Do82"), [this] { return TPtHverix::Do82(); });
}

bool TPtHverixReport::Do87()
{
    return Logged(QStringLiteral("Do87"), [this] { return TPtHverix::Do87(); });
}

bool TPtHverixReport::Argos2TxMode()
{
    return Logged(QStringLiteral("Argos2TxMode"), [this] { return TPtHverix::Argos2TxMode(); });
}

bool TPtHverixReport::Argos3ContinuousRxMode()
{
    return Logged(QStringLiteral("Argos3ContinuousRxMode"), [this] { return TPtHverix::Argos3ContinuousRxMode(); });
}

bool TPtHverixReport::Argos3RxMode()
{
    return Logged(QStringLiteral("Argos3RxMode"), [this] { return TPtHverix::Argos3RxMode(); });
}

bool TPtHverixReport::Argos3TxMode()
{
    return Logged(QStringLiteral("Argos3TxMode"), [this] { return TPtHverix::Argos3TxMode(); });
}

bool TPtHverixReport::SetTransparentMode()
{
    return Logged(QStringLiteral("SetTransparentMode"), [this] { return TPtHverix::SetTransparentMode(); });
}

bool TPtHverixReport::ArticChipIdleMode()
{
    return Logged(QStringLiteral("ArticChipIdleMode"), [this] { return TPtHverix::ArticChipIdleMode(); });
}

bool TPtHverixReport::SatelliteDetection()
{
    return Logged(QStringLiteral("SatelliteDetection"), [this] { return TPtHverix::SatelliteDetection(); });
}

bool TPtHverixReport::ClearArticInterruptLines()
{
    return Logged(QStringLiteral("ClearArticInterruptLines"), [this] { return TPtHverix::ClearArticInterruptLines(); });
}

bool TPtHverixReport::ReadINTReg()
{
    return Logged(QStringLiteral("ReadINTReg"), [this] { return TPtHverix::ReadINTReg(); });
}

bool TPtHverixReport::TxPackageToArticTxBuffer()
{
    return Logged(QStringLiteral("TxPackageToArticTxBuffer"), [this] { return TPtHverix::TxPackageToArticTxBuffer(); });
}

bool TPtHverixReport::ArticTransmitTxBufferAndSleep()
{
    return Logged(QStringLiteral("ArticTransmitTxBufferAndSleep"), [this] { return TPtHverix::ArticTransmitTxBufferAndSleep(); });
}

bool TPtHverixReport::Set1MesRx()
{
    return Logged(QStringLiteral("Set1MesRx"), [this] { return TPtHverix::Set1MesRx(); });
}

bool TPtHverixReport::BurnOn()
{
    return Logged(QStringLiteral("BurnOn"), [this] { return TPtHverix::BurnOn(); });
}

bool TPtHverixReport::BurnOff()
{
    return Logged(QStringLiteral("BurnOff"), [this] { return TPtHverix::BurnOff(); });
}

bool TPtHverixReport::AdcOffsetCorrect()
{
    return Logged(QStringLiteral("AdcOffsetCorrect"), [this] { return TPtHverix::AdcOffsetCorrect(); });
}

bool TPtHverixReport::AdcGainCorrect()
{
    return Logged(QStringLiteral("AdcGainCorrect"), [this] { return TPtHverix::AdcGainCorrect(); });
}

bool TPtHverixReport::FlashArticProgramToArtic()
{
    return Logged(QStringLiteral("FlashArticProgramToArtic"), [this] { return TPtHverix::FlashArticProgramToArtic(); });
}

bool TPtHverixReport::ReadInterruptLines()
{
    return Logged(QStringLiteral("ReadInterruptLines"), [this] { return TPtHverix::ReadInterruptLines(); });
}

bool TPtHverixReport::ReadArticRxFilterMode()
{
    return Logged(QStringLiteral("ReadArticRxFilterMode"), [this] { return TPtHverix::ReadArticRxFilterMode(); });
}

bool TPtHverixReport::SendStandardTxPackageToArticTxBuffer()
{
    return Logged(QStringLiteral("SendStandardTxPackageToArticTxBuffer"), [this] { return TPtHverix::SendStandardTxPackageToArticTxBuffer(); });
}

bool TPtHverixReport::StartChip()
{
    return Logged(QStringLiteral("StartChip"), [this] { return TPtHverix::StartChip(); });
}

// The base start for R1 ends in CheckArticProgramCrc, so this entry closes as true only when the
// checksums were confirmed.
bool TPtHverixReport::StartArticR1()
{
    return Logged(QStringLiteral("StartArticR1"), [this] { return TPtHverix::StartArticR1(); });
}

// The base start for R2 is judged by a bit in interrupt register 1 instead of checksums, so true
// here does not say that the program was compared.
bool TPtHverixReport::StartArticR2()
{
    return Logged(QStringLiteral("StartArticR2"), [this] { return TPtHverix::StartArticR2(); });
}

// On success the base sequence listens for 240 polls with pauses of 250 ms before it returns, so
// this entry stays open for at least a minute at normal time scale.
bool TPtHverixReport::OpenSessionRequestToArgos3()
{
    return Logged(QStringLiteral("OpenSessionRequestToArgos3"), [this] { return TPtHverix::OpenSessionRequestToArgos3(); });
}

bool TPtHverixReport::StoreArticProgramInPtHverix()
{
    return Logged(QStringLiteral("StoreArticProgramInPtHverix"), [this] { return TPtHverix::StoreArticProgramInPtHverix(); });
}

bool TPtHverixReport::EraseArticFlashMemory()
{
    return Logged(QStringLiteral("EraseArticFlashMemory"), [this] { return TPtHverix::EraseArticFlashMemory(); });
}

bool TPtHverixReport::AnsemMode()
{
    return Logged(QStringLiteral("AnsemMode"), [this] { return TPtHverix::AnsemMode(); });
}

bool TPtHverixReport::WorkAround()
{
    return Logged(QStringLiteral("WorkAround"), [this] { return TPtHverix::WorkAround(); });
}

// The base version only forwards to StoreArticProgramInPtHverix, so the result logged here is that
// of erasing, writing and reading back the header and program.
bool TPtHverixReport::ProgramArticChip()
{
    return Logged(QStringLiteral("ProgramArticChip"), [this] { return TPtHverix::ProgramArticChip(); });
}

bool TPtHverixReport::TxPackageToPtHverix()
{
    return Logged(QStringLiteral("TxPackageToPtHverix"), [this] { return TPtHverix::TxPackageToPtHverix(); });
}


bool TPtHverixReport::InteractiveTest()
{
    const bool ok = Logged(QStringLiteral("InteractiveTest"), [this] { return TPtHverix::InteractiveTest(); });
    // The hints are written after the entry is closed and only on success, because a failed
    // command has not put the logger into interactive mode.
    if (ok) {
        LogData(QByteArray(), -1, QStringLiteral("Interactive mode, the logger is now unable to accept new commands"),
                QString());
        LogData(QByteArray(), -1, QStringLiteral("To operate the logger press Close then reconnect (F10)"), QString());
    }
    return ok;
}

bool TPtHverixReport::Do84()
{
    const bool ok = Logged(QStringLiteral("Do84"), [this] { return TPtHverix::Do84(); });
    if (ok) {
        const auto& b = Buffer84();
        // QByteArray copies the bytes, so the log line does not depend on the buffer afterwards.
        // The last index is the size minus one because LogLine counts it in.
        LogData(QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())),
                PtHverixBuffer84Size - 1, QStringLiteral("Test 84"), QStringLiteral("#84"));
    }
    return ok;
}

bool TPtHverixReport::CheckArticProgramCrc(const QByteArray& ACrc)
{
    // Capturing by reference is fine because Logged runs the lambda before it returns, while ACrc
    // is still alive. The wrappers below that fill an output parameter rely on the same thing.
    return Logged(QStringLiteral("CheckArticProgramCrc"), [&] { return TPtHverix::CheckArticProgramCrc(ACrc); });
}

bool TPtHverixReport::OpenSessionRequest()
{
    // Written before the entry opens, so the start line stands in front of the entry and is there
    // even if the request fails.
    LogData(QByteArray(), -1, QStringLiteral("Open Session Request, start"), QString());
    return Logged(QStringLiteral("OpenSessionRequest"), [this] { return TPtHverix::OpenSessionRequest(); });
}

bool TPtHverixReport::RequestBurnStatus()
{
    // The entry is called BurnStatus, not RequestBurnStatus, so search the log for the shorter
    // name.
    const bool ok = Logged(QStringLiteral("BurnStatus"), [this] { return TPtHverix::RequestBurnStatus(); });
    // Status bytes 01 and A0 give "BurnStatus = 01:A0". The line goes straight to the log, without
    // the time and register columns of LogData, and is left out on failure because the stored
    // bytes then need not come from this request.
    if (ok)
        FLog->AddMessage(QStringLiteral("BurnStatus = ") + Hex2(GetBurnStatus(0)) + QLatin1Char(':') +
                         Hex2(GetBurnStatus(1)));
    return ok;
}

bool TPtHverixReport::TakePrimaryMeasurement(TPtHverixPrimaryMeasurement& APrimary)
{
    return Logged(QStringLiteral("TakePrimaryMeasurement"), [&] { return TPtHverix::TakePrimaryMeasurement(APrimary); });
}

bool TPtHverixReport::TakeSecondaryMeasurement(TPtHverixSecondaryMeasurement& ASecondary)
{
    return Logged(QStringLiteral("TakeSecondaryMeasurement"),
                  [&] { return TPtHverix::TakeSecondaryMeasurement(ASecondary); });
}

bool TPtHverixReport::EraseFlashBlock(uint8_t ABlock)
{
    return Logged(QStringLiteral("EraseFlashBlock"), [&] { return TPtHverix::EraseFlashBlock(ABlock); });
}

bool TPtHverixReport::ReadBufferDataFromLogger(const QString& AFilePath, uint8_t ACommand, int ANumberOfBytes)
{
    // The entry name carries the command in decimal and the byte count: command 0x3F with 64 bytes
    // reads "ReadBufferDataFromLogger 63 : 64". The file path is not logged.
    return Logged(QStringLiteral("ReadBufferDataFromLogger %1 : %2").arg(ACommand).arg(ANumberOfBytes),
                  [&] { return TPtHverix::ReadBufferDataFromLogger(AFilePath, ACommand, ANumberOfBytes); });
}

bool TPtHverixReport::ReadArticProgramFromLogger(int ACount, QByteArray& AProgram)
{
    return Logged(QStringLiteral("ReadArticProgramFromLogger"),
                  [&] { return TPtHverix::ReadArticProgramFromLogger(ACount, AProgram); });
}

bool TPtHverixReport::ReadArticProgramVersion()
{
    const bool ok = Logged(QStringLiteral("ReadArticProgramVersion"), [this] { return TPtHverix::ReadArticProgramVersion(); });
    // The version text is passed as the suffix, so it lands in the data column. It is read only
    // after success, when the base call has fetched it.
    if (ok)
        LogData(QByteArray(), -1, QStringLiteral("Artic Program Version"), QString::fromLatin1(ArticProgramVersion()));
    return ok;
}

bool TPtHverixReport::ReadArticProgramHeaderFromLogger(QByteArray& AHeader)
{
    const bool ok = Logged(QStringLiteral("ReadArticProgramHeaderFromLogger"),
                           [&] { return TPtHverix::ReadArticProgramHeaderFromLogger(AHeader); });
    // The size check comes before the header is indexed, since the loop reads its first six bytes.
    // A shorter header still returns the command's result, just without the size line.
    if (ok && AHeader.size() >= PtHverixHeaderSize) {
        QStringList sizes;
        // Three sizes of two bytes each, low byte first: bytes 10 02 give 0x0210, logged as 528.
        // The casts to uint8_t keep bytes from 0x80 up from turning negative where char is signed.
        for (int i = 0; i < 3; ++i)
            sizes << QString::number(static_cast<uint8_t>(AHeader[2 * i]) | (static_cast<uint8_t>(AHeader[2 * i + 1]) << 8));
        LogData(QByteArray(), -1, QStringLiteral("Artic Program Size"), sizes.join(QLatin1Char(':')));
    }
    return ok;
}

bool TPtHverixReport::ReadIntLines(int ATimeout, bool AReadRegister)
{
    return Logged(QStringLiteral("ReadIntLines"), [&] { return TPtHverix::ReadIntLines(ATimeout, AReadRegister); });
}

bool TPtHverixReport::ReceiveDataFromSatellite_loop(int ADelay)
{
    const bool ok = Logged(QStringLiteral("ReceiveDataFromSatellite_loop"),
                           [&] { return TPtHverix::ReceiveDataFromSatellite_loop(ADelay); });
    // Only a false result adds a line here; the bytes of a received packet are logged by the
    // ReadRxBuffer override.
    if (!ok)
        LogData(QByteArray(), -1, QStringLiteral("Packet Receive"), QStringLiteral("\tTimeout"));
    return ok;
}

bool TPtHverixReport::TransmitDataToArgos_helper()
{
    const bool ok = Logged(QStringLiteral("TransmitDataToArgos_helper"), [this] { return TPtHverix::TransmitDataToArgos_helper(); });
    // Writes a line for either result, with the leading tab putting the verdict behind the empty
    // data column. A cancel during the command leaves by exception, so no line is written then.
    LogData(QByteArray(), -1, QStringLiteral("Packet Transmit"),
            ok ? QStringLiteral("\tTransmitt OK") : QStringLiteral("\tFailed"));
    return ok;
}

bool TPtHverixReport::WriteArticProgramToLogger(const QByteArray& AProgram)
{
    return Logged(QStringLiteral("WriteArticProgramToLogger"), [&] { return TPtHverix::WriteArticProgramToLogger(AProgram); });
}

bool TPtHverixReport::TxPackageToPC()
{
    const bool ok = Logged(QStringLiteral("TxPackageToPC"), [this] { return TPtHverix::TxPackageToPC(); });
    // The base call has just replaced FTxBuffer with the tag's reply, so the line shows what the
    // tag holds. After a failure the buffer still has its earlier content and is not logged.
    if (ok)
        LogData(FTxBuffer, PtHverixTxBufferSize - 1, QStringLiteral("Packet Transmit"), QString());
    return ok;
}

bool TPtHverixReport::ReadRxBuffer()
{
    const bool ok = Logged(QStringLiteral("ReadRxBuffer"), [this] { return TPtHverix::ReadRxBuffer(); });
    // The failure line keeps the caption, so good and failed reads line up in the log. FRxBuffer
    // is printed only on success because a failed read leaves the previous packet in it.
    if (ok)
        LogData(FRxBuffer, PtHverixRxBufferSize - 1, QStringLiteral("Packet Receive"), QString());
    else
        LogData(QByteArray(), -1, QStringLiteral("Packet Receive"), QStringLiteral("\tFailed"));
    return ok;
}

bool TPtHverixReport::FunctionalTest5()
{
    // The test runs until cancelled: its entry is never closed.
    FLog->BeginEntry(QStringLiteral("FunctionalTest5"));
    // The base loop ends only by an exception, which passes through here untouched. Going through
    // Logged would catch it and close the entry.
    return TPtHverix::FunctionalTest5();
}

// The entry name drops the trailing underscore. The base call returns only when its set-up fails
// and otherwise loops until an exception, so this entry closes as false in both cases.
bool TPtHverixReport::ReceiveDataFromSatellite_(int ADelay)
{
    return Logged(QStringLiteral("ReceiveDataFromSatellite"), [&] { return TPtHverix::ReceiveDataFromSatellite_(ADelay); });
}

// As with receiving, the entry closes as false: either the set-up failed or an exception ended the
// endless transmit loop.
bool TPtHverixReport::TransmitDataToArgos2_(uint32_t ADelay)
{
    return Logged(QStringLiteral("TransmitDataToArgos2"), [&] { return TPtHverix::TransmitDataToArgos2_(ADelay); });
}

bool TPtHverixReport::TransmitDataToArgos3_(uint32_t ADelay)
{
    return Logged(QStringLiteral("TransmitDataToArgos3"), [&] { return TPtHverix::TransmitDataToArgos3_(ADelay); });
}
