/*
 * Runs the magnetometer's user calibration as a series of recorder commands, each checked by its
 * reply and followed by a configurable wait. Starting sends two byte commands and a start message;
 * finishing, restoring the factory constants and turning off are separate calls. A failed command
 * ends its call with an error text, except inside the restore loop, which goes on to the last
 * constant. The waits and the last message result sit in one shared state.
 */
#include "recorder_workflows/mag_user_cal.h"

#include "foundation/globals_registry.h"
#include "foundation/register_image.h"
#include "link/command_primitives.h"
#include "link/connection.h"

namespace {

constexpr uint8_t MessageCommand = 50;
constexpr uint8_t PowerCommand = 52;
constexpr uint8_t ModeCommand = 56;
constexpr uint8_t SetupOn = 'd';
constexpr uint8_t HorizontalMode = 'L';
constexpr uint8_t Ack = 'U';
constexpr int FactoryConstantFirst = 430;
constexpr int FactoryConstantCount = 6;

struct TMagState {
    TMagCalTiming Timing;
    bool LastMessage = false;
};
TMagState& state()
{
    // Built on the first call, so a reset that runs during start-up already finds it.
    static TMagState s;
    return s;
}
// The reset replaces the whole state: shortened waits return to their defaults and the last
// message result to false.
const GlobalsRegistrar magReset("link", [] { state() = TMagState(); });

void Wait(int ms) { GlobalDelay().Delay(ms); }

// A command with one parameter byte answered by that byte and 'U'.
bool ByteCommand(uint8_t ACommand, uint8_t AParam)
{
    // The reply lies in the shared data buffer from index 1 and must be checked before another
    // command overwrites it.
    if (!SendCommandByteReadReply(ACommand, 2, AParam))
        return false;
    return DataBuffer()[1] == AParam && DataBuffer()[2] == Ack;
}

bool Message(const QByteArray& AText)
{
    const bool ok = SendCommandBufferReadReply(MessageCommand, 12, static_cast<uint8_t>(AText.size()), AText);
    // Failures are stored too, so the flag describes the latest message only, not a whole restore.
    state().LastMessage = ok;
    return ok;
}

}  // namespace

TMagCalTiming& MagCalTiming() { return state().Timing; }
bool& MagLastMessageResult() { return state().LastMessage; }

QByteArray FactoryConstantText(int AIndex, uint8_t AValue)
{
    // Index 5 gives 0x0E + 5 = 0x13, hence "wF113"; for index 0 the fill character keeps the
    // leading zero of "0E".
    return "wF1" + QStringLiteral("%1").arg(0x0E + AIndex, 2, 16, QLatin1Char('0')).toUpper().toLatin1()
           + ByteToHexText(AValue).toLatin1();
}

QString MagStartCalibration()
{
    if (!ByteCommand(PowerCommand, SetupOn))
        return QString::fromLatin1(MagSetupError);
    Wait(MagCalTiming().AfterSetup);
    if (!ByteCommand(ModeCommand, HorizontalMode))
        return QString::fromLatin1(MagSetupError);
    Wait(MagCalTiming().AfterMode);
    if (!Message(QByteArrayLiteral("w71")))
        return QString::fromLatin1(MagStartError);
    Wait(MagCalTiming().AfterStart);
    return QString();
}

QString MagFinishCalibration()
{
    if (!Message(QByteArrayLiteral("w7E")))
        return QString::fromLatin1(MagFinishError);
    Wait(MagCalTiming().AfterFinish);
    return QString();
}

QString MagRestoreFactory(const TRegisterImage& ARid)
{
    // An image cut short would send 0 in place of a factory constant and
    // spoil the compass: nothing is sent then.
    if (!ARid.Contains(FactoryConstantFirst + FactoryConstantCount - 1)) {
        const QString file = ARid.FileName().isEmpty() ? QStringLiteral("The recorder image")
                                                       : QStringLiteral("The recorder image %1").arg(ARid.FileName());
        return QStringLiteral("%1 holds %2 bytes and lacks the factory compass constants (registers %3 to %4); "
                              "nothing was sent to the compass.")
            .arg(file)
            .arg(ARid.Size())
            .arg(FactoryConstantFirst)
            .arg(FactoryConstantFirst + FactoryConstantCount - 1);
    }
    Wait(MagCalTiming().BeforeRestore);
    if (!ByteCommand(PowerCommand, SetupOn))
        return QString::fromLatin1(MagSetupError);
    Wait(MagCalTiming().AfterSetup);
    bool all = true;
    for (int k = 0; k < FactoryConstantCount; ++k) {
        // Message stands left of && so that it still runs after an earlier constant failed; the
        // other way round, one failure would skip the rest.
        all = Message(FactoryConstantText(k, ARid[FactoryConstantFirst + k])) && all;
        Wait(MagCalTiming().AfterConstant);
    }
    Wait(MagCalTiming().AfterRestore);
    return all ? QString() : QString::fromLatin1(MagSetupError);
}

QString MagTurnOff()
{
    if (!ByteCommand(PowerCommand, 0))
        return QString::fromLatin1(MagOffError);
    Wait(MagCalTiming().AfterOff);
    return QString();
}
