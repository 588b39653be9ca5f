#include "satellite/argos_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

#include "foundation/message_box.h"
#include "foundation/text_codec.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "online/acoustic_controllers.h"

namespace {

using C = TPtHverixCommand;

const QString Stars = QStringLiteral("********************");
constexpr int RepeatPauseMs = 1000;
// The longest reply of a tag command: its transmit buffer.
constexpr int LongestReplyBytes = PtHverixTxBufferSize;

}  // namespace

bool IsRepeatingCommand(TPtHverixCommand ACommand)
{
    return ACommand == C::pgcTransmitDataToArgos2_Custom || ACommand == C::pgcTransmitDataToArgos3_Custom2 ||
           ACommand == C::pgcAnsemMode;
}

TArgosController::TArgosController(const QString& ATestBufferFile, QObject* AParent)
    : QObject(AParent), FHverix(std::make_unique<TPtHverixReport>(this, this)), FTestBufferFile(ATestBufferFile)
{
}

void TArgosController::Start()
{
    if (!FWorker.joinable())
        FWorker = std::thread([this] { Run(); });
}

TArgosController::~TArgosController()
{
    {
        std::lock_guard<std::mutex> g(FCritical);
        FTerminated = true;
        FEvent = true;
    }
    FWake.notify_all();
    FHverix->Kill();
    // A download inside a command waits through the link's own delay.
    GlobalDelay().Cancel();
    if (FWorker.joinable()) {
        // A line error box the worker asks for meanwhile cannot be shown.
        const TMainThreadWaitsOnWorker waiting;
        FWorker.join();
    }
    GlobalDelay().Reset();
    GlobalDelay().SetCanceled(false);
}

void TArgosController::SetCommand(TPtHverixCommand ACommand, TPtHverixCommand ALast)
{
    {
        std::lock_guard<std::mutex> g(FCritical);
        const TPtHverixCommand pending = FCommand.load();
        if (ACommand == C::pgcDone && pending == C::pgcDone)
            return;
        if (ALast != C::pgcDone && ALast != pending)
            return;
        FCommand = ACommand;
        FEvent = true;
    }
    FWake.notify_all();
}

void TArgosController::Kill()
{
    if (FRunning)
        FCut = true;
    FHverix->Kill();
}

void TArgosController::Run()
{
    for (;;) {
        TPtHverixCommand command = C::pgcDone;
        {
            std::lock_guard<std::mutex> g(FCritical);
            if (FTerminated)
                return;
            command = FCommand.load();
        }
        if (command == C::pgcDone) {
            AddLogLine(Stars);
            AddLogLine(QStringLiteral("********Done********"));
            AddLogLine(Stars);
            emit WentIdle();
            std::unique_lock<std::mutex> g(FCritical);
            if (FCommand.load() == C::pgcDone)
                FEvent = false;
            FWake.wait(g, [this] { return FEvent || FTerminated; });
            FEvent = false;
            continue;
        }
        // The tag may still answer a command cut short: that answer is
        // thrown away until it can no longer come, not read as this one's
        // echo. A Kill the read missed (it came before the read began) or
        // that came once the answer was in cut nothing: nothing is owed.
        if (FCut.exchange(false) && !Form2().LastWriteAnswered())
            DiscardLateAnswer(Form2().LastWriteTime(), Form2().ReadTimeoutMs(LongestReplyBytes));
        FIndent = 0;
        emit CommandStarted(static_cast<int>(command));
        bool ended = false;
        FRunning = true;
        try {
            RunCommand(command);
            ended = true;
        } catch (const EPtHverixAbort&) {
            // Cancelled: whatever is pending now runs next, the same command
            // included. The cancel may have come between a command byte and
            // its answer (a Kill while none ran takes effect here).
            FCut = true;
        } catch (const std::exception& e) {
            // A file or conversion error would fail the same way again: report it and go idle.
            AddLogLine(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
            ended = true;
            SetCommand(C::pgcDone, command);
        }
        FRunning = false;
        if (ended && !IsRepeatingCommand(command)) {
            SetCommand(C::pgcDone, command);
        } else if (ended) {
            // A repeating command that gave up at once (the tag not answering)
            // starts again after a pause another command or the end cuts short.
            std::unique_lock<std::mutex> g(FCritical);
            FWake.wait_for(g, std::chrono::milliseconds(RepeatPauseMs),
                           [this, command] { return FTerminated || FCommand.load() != command; });
        }
    }
}

std::vector<TTagUserValue> TagValuesNeededBy(TPtHverixCommand ACommand)
{
    if (ACommand == C::pgcFunctionalTest4_5 || ACommand == C::pgcFunctionalTest5)
        return {TTagUserValue::DownlinkAddress};
    return {};
}

void TArgosController::RunCommand(TPtHverixCommand ACommand)
{
    TPtHverixReport& h = *FHverix;
    // Values entered since the panel opened count.
    if (!TagValuesNeededBy(ACommand).empty())
        h.SetSettings(ReadPtHverixSettings());
    switch (ACommand) {
    case C::pgcDone:
        break;
    case C::pgcSatelliteDetection:
        h.DoSatelliteDetection();
        break;
    case C::pgcTxPackageToArticTxBuffer:
        h.TxPackageToArticTxBuffer();
        break;
    case C::pgcArticTransmitTxBufferAndSleep:
        h.ArticTransmitTxBufferAndSleep();
        break;
    case C::pgcFunctionalTest4:
        h.FunctionalTest4();
        break;
    case C::pgcFunctionalTest4_5:
        h.FunctionalTest4_5();
        break;
    case C::pgcFunctionalTest5:
        h.FunctionalTest5();
        break;
    case C::pgcArticChipPowerOff:
        h.ArticChipPowerOff();
        break;
    case C::pgcArticChipPowerOn:
        h.ArticChipPowerOn();
        break;
    case C::pgcProgramArticChip:
        h.ProgramArticChip();
        break;
    case C::pgcPowerUpArticChipR1:
        h.StartArticR1();
        break;
    case C::pgcPowerUpArticChipR2:
        h.StartArticR2();
        break;
    case C::pgcTransmitDataToArgos2_Custom:
        h.TransmitDataToArgos2_(FTxInterval.load() * 1000u);
        break;
    case C::pgcTransmitDataToArgos3_Custom2:
        h.TransmitDataToArgos3_(FTxInterval.load() * 1000u);
        break;
    case C::pgcAnsemMode:
        h.AnsemMode();
        break;
    case C::pgcReadTxBuffer:
        h.TxPackageToPC();
        break;
    case C::pgcInteractiveTest:
        h.InteractiveTest();
        break;
    case C::pgcReadArticProgramVersion:
        h.ReadArticProgramVersion();
        break;
    case C::pgcReadSizeOfPXY: {
        QByteArray header;
        h.ReadArticProgramHeaderFromLogger(header);
        break;
    }
    case C::pgcArgos2TxMode:
        h.Argos2TxMode();
        break;
    case C::pgcArgos3TxMode:
        h.Argos3TxMode();
        break;
    case C::pgcSWReset:
        h.SWReset();
        break;
    case C::pgcArticChipIdleMode:
        h.ArticChipIdleMode();
        break;
    case C::pgcClearArticInterruptLines:
        h.ClearArticInterruptLines();
        break;
    case C::pgcReadRxBuffer:
        h.ReadRxBuffer();
        break;
    case C::pgcSetTransparentMode:
        h.SetTransparentMode();
        break;
    case C::pgcArgos3RxMode:
        h.Argos3RxMode();
        break;
    case C::pgcReadInterruptLines:
        h.ReadInterruptLines();
        break;
    case C::pgcSet1MesRx:
        h.Set1MesRx();
        break;
    case C::pgcReadINTReg:
        h.ReadINTReg();
        break;
    }
}

void TArgosController::AddLogLine(const QString& AText) { emit CommandLogLine(AText); }

void TArgosController::AddMessage(const QString& AText)
{
    AppendToTestBuffer(AText);
    emit DumpLogLine(AText);
}

void TArgosController::BeginEntry(const QString& AText)
{
    AddLogLine(QString(2 * FIndent, QLatin1Char(' ')) + AText);
    ++FIndent;
}

void TArgosController::EndEntry(bool AResult)
{
    FIndent = std::max(0, FIndent - 1);
    AddLogLine(QString(2 * FIndent, QLatin1Char(' ')) + (AResult ? QStringLiteral("True") : QStringLiteral("False")));
}

void TArgosController::InterruptLinesChanged()
{
    emit InterruptLines(FHverix->IsInterruptLineOn(1), FHverix->IsInterruptLineOn(2));
}

void TArgosController::Register1Changed(int AIndex, bool)
{
    emit Register1(AIndex, FHverix->IsRegister1Active());
}

void TArgosController::RegisterINTChanged(int AIndex, uint8_t AValue) { emit RegisterINT(AIndex, AValue); }

void TArgosController::RxFilterModeChanged(int AIndex, uint8_t AValue) { emit RxFilterMode(AIndex, AValue); }

void TArgosController::AppendToTestBuffer(const QString& ALine)
{
    if (FTestBufferFile.isEmpty())
        return;
    // The file grows across runs: past its bound it is kept under a second
    // name (replacing the one kept before) and a new one begins.
    const QFileInfo info(FTestBufferFile);
    if (info.exists() && info.size() >= ArgosTestBufferLimit) {
        const QString kept = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".1.") +
                             info.suffix();
        QFile::remove(kept);
        QFile::rename(FTestBufferFile, kept);
    }
    // Unbuffered: a line the file does not take is known here, not lost at
    // the close.
    QFile file(FTestBufferFile);
    const QByteArray bytes = EncodeWindows1252(ALine) + "\r\n";
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) &&
        file.write(bytes) == bytes.size())
        return;
    // The hex dump is the record of the run: the command stops rather than
    // go on without it; the lines written before stay.
    const QString reason = file.errorString();
    file.close();
    ThreadSafeMessageBox(QStringLiteral("IO Error"),
                         AcousticFileErrorText(FTestBufferFile, reason, QStringLiteral("The command is stopped")),
                         MB_OK | MB_ICONERROR, false);
    throw EFileError(QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(FTestBufferFile), reason));
}
