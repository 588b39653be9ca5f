/*
 * Takes a recorder from closed link to PC mode and ends the connection again. WakeRecorder opens
 * the link if no USB device is active, sends up to three wake bytes and checks the reply of
 * command 12 in the shared DataBuffer. LastComError carries the failure codes set here, and
 * EndConnection chooses between keeping the recorder powered and disconnecting it.
 */
#include "link/wake_up.h"

#include <algorithm>

#include "foundation/current_logger.h"
#include "foundation/recorder_state.h"
#include "link/command_primitives.h"
#include "link/connection.h"

namespace {

bool WakeWaitType(int type)
{
    switch (type) {
    case 3: case 19: case 20: case 21: case 22: case 23: case 25: case 27:
    case 32: case 33: case 34: case 35: case 36:
    case 38: case 39: case 40: case 41: case 42: case 43: case 44:
        return true;
    default:
        return false;
    }
}

void SetStatusPanel(int panel, const QString& text)
{
    if (LinkUiHooks().SetStatusPanel)
        LinkUiHooks().SetStatusPanel(panel, text);
}

}  // namespace

bool OpenLinkWithReset(TLoggerType AType)
{
    const bool opened = ConnectRecorder(AType);
    const bool usb = Form2().UsbActive();
    // The second arm does not look at usb, so in test board mode a TavikCTDNr gets the pulse on
    // either link.
    if (opened && ((!usb && IsResetPulseType(AType) && CurrentLogger().TypeNr() != PTHverixNr) ||
                   (AType == TavikCTDNr && TestBoardMode()))) {
        Form2().ComPort().SetRts(false);
        GlobalDelay().Delay(Mclr());
        SetPortLines(AType);
        GlobalDelay().Delay(AMclr());
    }
    return Form2().ComPort().IsOpen() || Form2().UsbActive();
}

bool WakeRecorder(TLoggerType AType)
{
    if (!Form2().UsbActive() && !OpenLinkWithReset(AType)) {
        LastComError() = lecDeviceError;
        return false;
    }
    if (WakeWaitType(AType))
        GlobalDelay().Delay(LinkTiming().CommandDelay);

    bool answered = false;
    for (int i = 0; i < 3 && !answered; ++i) {
        Form2().ComportWriteStr(QByteArray(1, static_cast<char>(WakeByte)));
        QByteArray reply;
        answered = Form2().ComportReadStr(reply, 1) > 0;
        GlobalDelay().Delay(AF0D());
    }
    if (!answered) {
        LastComError() = lecEchoTimeout;
        EndConnection(AType);
        return false;
    }

    GlobalDelay().Delay(LinkTiming().WakeSettle);
    Form2().ClearBuffer();
    // Zeroes bytes 0 and 1, so that a 2 left in DataBuffer()[1] by an earlier command cannot pass
    // for the reply checked below.
    ClearDataBuffer(1);
    if (!SendCommandReadReplyNoAck(12, 1)) {
        EndConnection(AType);
        return false;
    }
    if (DataBuffer()[1] != PcModeReply) {
        LastComError() = lecWrongData;
        return false;
    }
    RecorderConnected() = true;
    return true;
}

void EndConnection(TLoggerType AType)
{
    if (IsBoxConnected(AType)) {
        SetStatusPanel(2, QStringLiteral("PowOn"));
        KeepRecorderPowered();
    } else {
        SetStatusPanel(2, QString());
        DisconnectRecorder();
    }
}

void KeepRecorderPowered()
{
    if (!Form2().UsbActive())
        SetPortLines(CurrentLogger().TypeNr());
    TLogger::Disconnect();
}

void ClearDataBuffer(uint16_t ACount)
{
    std::vector<uint8_t>& buffer = DataBuffer();
    // ACount is the last index, hence the + 1; the minimum keeps the fill inside a shorter buffer.
    std::fill_n(buffer.begin(), std::min<size_t>(static_cast<size_t>(ACount) + 1, buffer.size()), uint8_t(0));
}
