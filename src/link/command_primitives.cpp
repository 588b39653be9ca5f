#include "link/command_primitives.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <initializer_list>
#include <optional>

#include "foundation/crc.h"
#include "foundation/current_logger.h"
#include "foundation/type_sets.h"
#include "link/connection.h"
#include "link/link_owner.h"

namespace {

int CurrentType()
{
    return static_cast<int>(CurrentLogger().TypeNr());
}

void Wait(int ms, bool force = false)
{
    GlobalDelay().Delay(ms, force);
}

void WriteByte(uint8_t value)
{
    Form2().ComportWriteBuffer(std::span<const uint8_t>(&value, 1));
}

// Reads up to count bytes; the answer holds what came.
QByteArray ReadBytes(int count)
{
    QByteArray bytes;
    Form2().ComportReadStr(bytes, count);
    return bytes;
}

uint8_t At(const QByteArray& bytes, int i)
{
    return static_cast<uint8_t>(bytes.at(i));
}

bool Fail(TLinkErrorCode code)
{
    LastComError() = code;
    return false;
}

// A read that came back short: the user's cancel, or the named time-out.
bool FailShort(TLinkErrorCode code)
{
    return Fail(GlobalDelay().Canceled() ? lecEscActivation : code);
}

// Code of a reply that is short: some bytes came (3) or none (2).
bool FailReply(int got)
{
    return FailShort(got > 0 ? lecDataTimeout : lecEchoTimeout);
}

void Begin()
{
    Form2().ClearBuffer();
    LastComError() = lecOK;
}

// C1: the command wait of the slow tag types (of every type when forced).
void CommandWait(bool force)
{
    if (force || IsCommandDelayType(CurrentType()))
        Wait(LinkTiming().CommandDelay, force);
}

// C3: the echo of the command byte.
bool ReadEcho(uint8_t command)
{
    const QByteArray echo = ReadBytes(1);
    if (echo.isEmpty())
        return FailShort(lecEchoTimeout);
    if (At(echo, 0) != command)
        return Fail(lecWrongCommandEcho);
    return true;
}

// C1, C2, C3.
bool SendCommand(uint8_t command, bool force = false)
{
    CommandWait(force);
    WriteByte(command);
    return ReadEcho(command);
}

// A status byte in DataBuffer[1]: 'U' accepted, '3' refused.
bool CheckStatus(uint8_t status)
{
    DataBuffer()[1] = status;
    if (status == AckByte)
        return true;
    if (status == RefuseByte)
        return Fail(lecRecorderRefused);
    return Fail(lecWrongData);
}

// 'U' after a good echo, with the waits of the type.
void SendAck(bool force)
{
    const int type = CurrentType();
    if (force || IsEchoDelayType(type))
        Wait(LinkTiming().EchoDelay, force);
    WriteByte(AckByte);
    if (force || IsBoxConnected(type))
        PostAckDelay();
}

// Reads ACount reply bytes into DataBuffer[1..ACount].
bool ReadReply(uint16_t count)
{
    if (count == 0)
        return true;
    std::vector<uint8_t>& buffer = DataBuffer();
    const int got = Form2().ComportReadBuffer(std::span<uint8_t>(buffer.data() + 1, count));
    if (got == count)
        return true;
    return FailReply(got);
}

// The common part of the reply reads after 'U': the opening up to 'U' is
// done by the caller; here the parameter bytes, the wait and the reply.
bool FinishReplyRead(uint16_t count, const QByteArray& parameters, uint16_t wait)
{
    if (!parameters.isEmpty())
        Form2().ComportWriteStr(parameters);
    if (wait > 0)
        Wait(wait, true);
    return ReadReply(count);
}

// Steps 3 to 5 of the acknowledged reply reads: command, echo, 'U' (the
// command wait of step 1 is the caller's).
bool ReplyOpening(uint8_t command, bool force, bool clearAfterCommand)
{
    WriteByte(command);
    if (clearAfterCommand)
        Form2().ClearBuffer();
    const int type = CurrentType();
    if (force || IsEchoDelayType(type))
        Wait(LinkTiming().EchoDelay, force);
    if (!ReadEcho(command))
        return false;
    SendAck(force);
    return true;
}

// Echo of the command without setting a code (SendCommandEchoAck), but
// telling the block upload what went wrong.
bool EchoAck(uint8_t command, TLinkErrorCode* code)
{
    WriteByte(command);
    const QByteArray echo = ReadBytes(1);
    if (echo.isEmpty() || At(echo, 0) != command) {
        if (code)
            *code = echo.isEmpty() ? (GlobalDelay().Canceled() ? lecEscActivation : lecEchoTimeout)
                                   : lecWrongCommandEcho;
        return false;
    }
    WriteByte(AckByte);
    return true;
}

}  // namespace

bool IsCommandDelayType(int type)
{
    return In(type, {3, 19, 20, 22, 23, 25, 32, 33, 34, 36, 38, 40, 41, 43, 44});
}

bool IsEchoDelayType(int type)
{
    return type == 18 || IsCommandDelayType(type);
}

bool SendCommandReadStatus(uint8_t ACommand)
{
    Begin();
    CommandWait(false);
    WriteByte(ACommand);
    const QByteArray reply = ReadBytes(2);
    if (reply.size() < 2)
        return FailReply(reply.size());
    if (At(reply, 0) != ACommand)
        return Fail(lecWrongCommandEcho);
    return CheckStatus(At(reply, 1));
}

bool SendCommandAck(uint8_t ACommand)
{
    Wait(LinkTiming().StatusCommandWait);
    Begin();
    if (!SendCommand(ACommand))
        return false;
    const int type = CurrentType();
    if (IsEchoDelayType(type))
        Wait(LinkTiming().EchoDelay);
    WriteByte(AckByte);
    if (IsBoxConnected(type))
        PostAckDelay();
    if (IsEchoDelayType(type))
        Wait(2 * LinkTiming().EchoDelay);
    const QByteArray status = ReadBytes(1);
    if (status.isEmpty())
        return FailShort(lecEchoTimeout);
    return CheckStatus(At(status, 0));
}

bool SendCommandNoStatus(uint8_t ACommand)
{
    Wait(LinkTiming().StatusCommandWait);
    Begin();
    if (!SendCommand(ACommand))
        return false;
    SendAck(false);
    return true;
}

bool SendCommandReadReplyNoAck(uint8_t ACommand, uint16_t ACount)
{
    Begin();
    const int type = CurrentType();
    if (IsCommandDelayType(type) || type == TavikZibboNr)
        Wait(LinkTiming().CommandDelay);
    WriteByte(ACommand);
    const int expected = ACount + 1;
    const QByteArray reply = ReadBytes(expected);
    if (reply.size() != expected)
        return FailReply(reply.size());
    if (At(reply, 0) != ACommand)
        return Fail(lecWrongCommandEcho);
    std::vector<uint8_t>& buffer = DataBuffer();
    for (int i = 1; i <= ACount; ++i)
        buffer[static_cast<size_t>(i)] = At(reply, i);
    return true;
}

bool SendCommandReadReply(uint8_t ACommand, uint16_t ACount, uint16_t AWait, bool AForce)
{
    Begin();
    CommandWait(AForce);
    // The Zibbo tag is put in PC mode before its memory read, and what it
    // sends right after the command is dropped.
    const bool zibboRead = ACommand == 2 && CurrentType() == TavikZibboNr;
    if (zibboRead) {
        SendCommandReadReplyNoAck(12, 1);
        LastComError() = lecOK;
        Wait(LinkTiming().CommandDelay);
    }
    if (!ReplyOpening(ACommand, AForce, zibboRead))
        return false;
    return FinishReplyRead(ACount, QByteArray(), AWait);
}

bool SendCommandByteReadReply(uint8_t ACommand, uint16_t ACount, uint8_t AParam, uint16_t AWait, bool AForce)
{
    Begin();
    CommandWait(AForce);
    if (!ReplyOpening(ACommand, AForce, false))
        return false;
    return FinishReplyRead(ACount, QByteArray(1, static_cast<char>(AParam)), AWait);
}

bool SendCommandBufferReadReply(uint8_t ACommand, uint16_t ACount, uint8_t AParam, const QByteArray& ABuffer,
                                uint16_t AWait, bool AForce)
{
    Begin();
    CommandWait(AForce);
    if (!ReplyOpening(ACommand, AForce, false))
        return false;
    return FinishReplyRead(ACount, QByteArray(1, static_cast<char>(AParam)) + ABuffer, AWait);
}

bool SendCommandWriteEchoed(uint8_t ACommand, uint16_t ACount, int AEchoCount, bool ASendAck)
{
    Begin();
    if (!SendCommand(ACommand))
        return false;
    const int type = CurrentType();
    if (ASendAck)
        SendAck(false);
    const int echoCount = AEchoCount == 2 ? 2 : 1;
    std::vector<uint8_t>& buffer = DataBuffer();
    bool result = true;
    for (int i = 1; i <= ACount; ++i) {
        if (IsCommandDelayType(type))
            Wait(LinkTiming().ByteDelay);
        else if (In(type, {21, 27, 35, 39, 42}))
            Wait(1);
        const uint8_t data = buffer[static_cast<size_t>(i)];
        WriteByte(data);
        const QByteArray echo = ReadBytes(echoCount);
        if (echo.size() < echoCount)
            return FailShort(lecDataTimeout);
        // A wrong echo is noted; the rest of the block still goes out.
        if (At(echo, 0) != data || (echoCount == 2 && At(echo, 1) != data)) {
            LastComError() = lecWrongData;
            result = false;
        }
    }
    return result;
}

bool SendCommandWriteAcked(uint8_t ACommand, uint16_t ACount, int AEchoMode)
{
    const int type = CurrentType();
    const uint8_t version = CurrentLogger().RecVersion();
    if (!IsBoxConnected(type)) {
        DataEchoCheck() = true;
        SecondEchoCheck() = !In(type, {21, 27, 28, 35, 39, 42});
    }
    Begin();
    CommandWait(false);
    WriteByte(ACommand);
    if (type == PelluneCompassNr)
        Wait(1);
    if (!ReadEcho(ACommand))
        return false;
    if (IsEchoDelayType(type))
        Wait(LinkTiming().EchoDelay);
    WriteByte(AckByte);
    PostAckDelay();
    if (ACount == 0)
        return true;

    const bool stationary = In(type, {21, 27, 28, 35, 39, 42});
    auto dataWait = [&] {
        if (IsEchoDelayType(type))
            Wait(LinkTiming().EchoDelay);
        else if (stationary)
            Wait(1);
    };
    dataWait();

    // Commands whose last data byte is answered with the stop byte, and
    // whose data echo may take a while.
    const bool tagSettings41 = ACommand == 41 && In(type, {32, 33, 34, 36, 38, 40, 41, 43, 44});
    const bool slowEcho = ((ACommand == 18 || ACommand == 20) && stationary) ||
                          (ACommand == 41 && type == TavikTarvoHRTnr && version > 5) || tagSettings41;
    const bool stopOnLast = ((ACommand == 18 || ACommand == 20) && stationary) ||
                            (ACommand == 41 && type == TavikTarvoHRTnr && version >= 6) || tagSettings41;

    std::vector<uint8_t>& buffer = DataBuffer();
    for (int i = 1; i <= ACount; ++i) {
        if (In(type, {3, 19, 20, 22, 23, 28, 32, 34, 36, 38, 40, 41, 43}))
            Wait(LinkTiming().ByteDelay);
        else if (In(type, {25, 33, 44, 21, 27, 35, 39, 42}))
            Wait(1);
        const uint8_t data = buffer[static_cast<size_t>(i)];
        WriteByte(data);

        QByteArray echo;
        if (slowEcho) {
            for (int attempt = 0; attempt < LinkTiming().SlowEchoAttempts && echo.isEmpty(); ++attempt) {
                Wait(LinkTiming().SlowEchoStep);
                echo = ReadBytes(1);
            }
        } else {
            echo = ReadBytes(1);
        }

        if (DataEchoCheck()) {
            if (echo.isEmpty())
                return FailShort(lecDataTimeout);
            if (At(echo, 0) != data) {
                if (In(type, {3, 18, 19, 20, 21, 22, 23, 25, 27, 28, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42,
                                  43, 44}))
                    Wait(1);
                LastComError() = lecWrongData;
                WriteByte(StopByte);
                return false;
            }
            if (In(type, {3, 18, 19, 20, 22, 23, 32, 34, 36, 38, 40, 41, 43}))
                Wait(LinkTiming().EchoDelay);
            else if (In(type, {25, 33, 44, 21, 27, 28, 35, 39, 42}))
                Wait(1);
            WriteByte(i == ACount && stopOnLast ? StopByte : AckByte);
        } else {
            dataWait();
            WriteByte(AckByte);
        }

        if (AEchoMode == 2) {
            const QByteArray second = ReadBytes(1);
            if (SecondEchoCheck()) {
                if (second.isEmpty())
                    return FailShort(lecDataTimeout);
                if (At(second, 0) != data)
                    return Fail(lecWrongData);
            }
        }
    }
    return true;
}

bool SendCommandEchoAck(uint8_t ACommand)
{
    return EchoAck(ACommand, nullptr);
}

bool WriteBlocksWithCrc(uint8_t ACommand, std::span<const uint8_t> ABuffer, int ALast, const bool& AContinue)
{
    Begin();
    // An upload that names bytes the buffer does not have is refused before
    // anything goes out.
    if (ALast < -1 || ALast >= static_cast<int>(ABuffer.size()))
        return Fail(lecWrongData);
    TLinkErrorCode code = lecOK;
    if (!EchoAck(ACommand, &code))
        return Fail(code);

    const uint32_t length = static_cast<uint32_t>(ALast + 1);
    const uint8_t lengthBytes[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                    static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    for (uint8_t b : lengthBytes)
        WriteByte(b);

    int p = 0;
    while (p < static_cast<int>(length)) {
        // Send up to the end of the current block in one write; the bytes on
        // the wire are the same as one by one.
        const int blockEnd = std::min<int>(static_cast<int>(length), (p / CrcBlockSize + 1) * CrcBlockSize);
        Form2().ComportWriteBuffer(ABuffer.subspan(static_cast<size_t>(p), static_cast<size_t>(blockEnd - p)));
        p = blockEnd;
        if (p % CrcBlockSize != 0)
            break;  // the tail: the recorder sends no CRC for it

        const QByteArray crc = ReadBytes(2);
        if (crc.size() < 2)
            return FailReply(crc.size());
        const uint16_t received = static_cast<uint16_t>(At(crc, 0) | (At(crc, 1) << 8));
        const uint16_t expected = CalcCrc16Block(ABuffer.data() + (p - CrcBlockSize), CrcBlockSize);
        if (received != expected)
            return Fail(lecWrongData);
        if (!AContinue) {
            WriteByte(StopByte);
            break;
        }
        WriteByte(AckByte);
        const QByteArray answer = ReadBytes(1);
        if (answer.isEmpty())
            return FailShort(lecEchoTimeout);
        if (At(answer, 0) != AckByte)
            return Fail(At(answer, 0) == RefuseByte ? lecRecorderRefused : lecWrongData);
    }
    WriteByte(StopByte);
    return true;
}

namespace {

// Takes the input that has come and counts it. A flush of the serial port
// would lose count of a byte that comes while it runs.
int TakeWaitingInput()
{
    if (Form2().UsbActive())
        return Form2().ClearBuffer();
    const int waiting = Form2().ComPort().InputCount();
    if (waiting <= 0)
        return 0;
    QByteArray bytes;
    return Form2().ComportReadStr(bytes, waiting);
}

}  // namespace

int DiscardLateAnswer(const TLateAnswer& AAnswer)
{
    using namespace std::chrono;
    // Short enough that the link is free soon after the answer is over.
    constexpr int StepMs = 20;
    const milliseconds timeout(std::max(AAnswer.ReadTimeoutMs, 0));
    const steady_clock::time_point firstByteBy = AAnswer.SentAt + timeout;
    const steady_clock::time_point latest = firstByteBy + timeout;
    const int interval = Form2().ReadIntervalMs();
    std::optional<steady_clock::time_point> lastByte = AAnswer.LastByteAt;
    QCoreApplication* app = QCoreApplication::instance();
    const bool mainThread = app && QThread::currentThread() == app->thread();
    // A close by a signal or by the session waits for the end of the wait
    // rather than ending the window that waits.
    std::optional<TEntryRun> entry;
    if (mainThread)
        entry.emplace(QStringLiteral("Wait for a late answer"));
    int discarded = 0;
    for (;;) {
        const int n = TakeWaitingInput();
        const steady_clock::time_point now = steady_clock::now();
        // A byte is counted when it is seen, never earlier than it came.
        if (n > 0) {
            discarded += n;
            lastByte = now;
        }
        if (GlobalDelay().Signalled() || (AAnswer.Expected > 0 && discarded >= AAnswer.Expected))
            break;
        steady_clock::time_point until = firstByteBy;
        if (lastByte && interval > 0)
            until = std::min(*lastByte + milliseconds(interval), latest);
        const auto left = duration_cast<milliseconds>(until - now).count();
        if (left <= 0)
            break;
        const int step = static_cast<int>(std::min<decltype(left)>(left, StepMs));
        if (mainThread) {
            QEventLoop loop;
            QTimer::singleShot(step, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        } else {
            Wait(step, true);
        }
    }
    // The next exchange starts clean, written bytes gone out.
    return discarded + Form2().ClearBuffer();
}

int DiscardLateAnswer(std::chrono::steady_clock::time_point ASentAt, int AReadTimeoutMs)
{
    TLateAnswer answer;
    answer.SentAt = ASentAt;
    answer.ReadTimeoutMs = AReadTimeoutMs;
    return DiscardLateAnswer(answer);
}
