// Every exchange shape of the recorder protocol against the simulated
// recorder, through the real serial port: the bytes on the wire, the reply in
// DataBuffer and the error code of each fault.
#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include "link/command_primitives.h"
#include "link_test_support.h"

using namespace recsim;
using namespace std::chrono_literals;

namespace {

Fault MakeFault(FaultKind kind, int command, int arg = -1, int times = 1)
{
    Fault f;
    f.kind = kind;
    f.command = command;
    f.times = times;
    f.arg = arg;
    return f;
}

class PrimitivesTest : public SimLinkTest {
protected:
    // Runs call under a fault and expects failure with code.
    void ExpectFault(const Fault& fault, const std::function<bool()>& call, TLinkErrorCode code)
    {
        SCOPED_TRACE(FaultName(fault.kind).toStdString());
        ASSERT_TRUE(sim->waitForIdle());
        sim->clearFaults();
        sim->addFault(fault);
        EXPECT_FALSE(call());
        EXPECT_EQ(LastComError(), code);
        sim->clearFaults();
        ASSERT_TRUE(sim->waitForIdle(4000));
    }

    // Runs call against a handler that answers differently, expecting failure with code.
    void ExpectHandlerFault(uint8_t command, CommandHandler handler, const std::function<bool()>& call,
                            TLinkErrorCode code)
    {
        ASSERT_TRUE(sim->waitForIdle());
        sim->setCommand(command, std::move(handler));
        EXPECT_FALSE(call());
        EXPECT_EQ(LastComError(), code);
        ASSERT_TRUE(sim->waitForIdle(4000));
    }

};

// --- cmd -> echo + status

TEST_F(PrimitivesTest, ReadStatusTakesEchoAndStatusInOneRead)
{
    RecorderConfig c = Config(TavikTarvoNr);
    c.noAckCommands = std::set<uint8_t>{12, 9};
    Connect(c);

    ASSERT_TRUE(SendCommandReadStatus(9));
    EXPECT_EQ(LastComError(), lecOK);
    EXPECT_EQ(DataBuffer()[1], ::AckByte);
    ExpectReceived(Bytes({9}));

    auto call = [] { return SendCommandReadStatus(9); };
    ExpectFault(MakeFault(FaultKind::Refuse, 9), call, lecRecorderRefused);
    EXPECT_EQ(DataBuffer()[1], ::RefuseByte);
    ExpectFault(MakeFault(FaultKind::NoEcho, 9), call, lecEchoTimeout);
    ExpectHandlerFault(9, [](Session& s) { s.send(0x58); }, call, lecWrongData);
    ExpectHandlerFault(9, [](Session&) {}, call, lecDataTimeout);  // echo alone
}

// --- cmd -> echo, 'U' -> status

TEST_F(PrimitivesTest, AckReadsTheStatusAfterTheAcknowledge)
{
    Connect(Config(TavikTarvoNr));
    ASSERT_TRUE(SendCommandAck(13));
    EXPECT_EQ(DataBuffer()[1], ::AckByte);
    ExpectReceived(Bytes({13, 0x55}));
    EXPECT_EQ(sim->commandCount(13), 1);

    auto call = [] { return SendCommandAck(13); };
    ExpectFault(MakeFault(FaultKind::Refuse, 13), call, lecRecorderRefused);
    ExpectFault(MakeFault(FaultKind::NoEcho, 13), call, lecEchoTimeout);
    ExpectFault(MakeFault(FaultKind::WrongEcho, 13), call, lecWrongCommandEcho);
    ExpectHandlerFault(13, [](Session& s) { if (s.handshake()) s.send(0x01); }, call, lecWrongData);
    ExpectHandlerFault(13, [](Session& s) { s.handshake(); }, call, lecEchoTimeout);  // no status
}

// --- cmd -> echo, 'U'

TEST_F(PrimitivesTest, NoStatusEndsWithTheAcknowledge)
{
    Connect(Config(TavikTarvoNr));
    std::atomic<bool> acknowledged{false};
    sim->setCommand(202, [&](Session& s) { acknowledged = s.handshake(); });
    ASSERT_TRUE(SendCommandNoStatus(202));
    ExpectReceived(Bytes({202, 0x55}));
    EXPECT_TRUE(acknowledged);

    auto call = [] { return SendCommandNoStatus(202); };
    ExpectFault(MakeFault(FaultKind::NoEcho, 202), call, lecEchoTimeout);
    ExpectFault(MakeFault(FaultKind::WrongEcho, 202), call, lecWrongCommandEcho);
}

// --- cmd -> echo + reply

TEST_F(PrimitivesTest, ReadReplyNoAckTakesEchoAndReplyInOneRead)
{
    RecorderConfig c = Config(TavikTarvoNr);
    c.noAckCommands = std::set<uint8_t>{12, 10};
    c.serial = 0x1234;
    c.version = 7;
    Connect(c);

    ASSERT_TRUE(SendCommandReadReplyNoAck(10, 4));
    EXPECT_EQ(Reply(4), Bytes({TypeCodes[TavikTarvoNr], 7, 0x34, 0x12}));
    ExpectReceived(Bytes({10}));

    auto call = [] { return SendCommandReadReplyNoAck(10, 4); };
    ExpectFault(MakeFault(FaultKind::ShortReply, 10, 1), call, lecDataTimeout);  // echo and three bytes
    ExpectFault(MakeFault(FaultKind::NoEcho, 10), call, lecEchoTimeout);
    // A wrong echo without its reply is a short reply.
    ExpectFault(MakeFault(FaultKind::WrongEcho, 10), call, lecDataTimeout);
}

// --- cmd -> echo, 'U' -> reply

TEST_F(PrimitivesTest, ReadReplyAcknowledgesAndFillsDataBufferFromIndexOne)
{
    Connect(Config(TavikTarvoNr));
    DataBuffer()[0] = 0x77;
    ASSERT_TRUE(SendCommandReadReply(23, 6));
    const RecorderClock clock = sim->clock();
    EXPECT_EQ(Reply(6), QByteArray(reinterpret_cast<const char*>(clock.bcd.data()), 6));
    EXPECT_EQ(DataBuffer()[0], 0x77);
    ExpectReceived(Bytes({23, 0x55}));

    // A whole register image, and a forced wait before the reply.
    sim->clearLog();
    ASSERT_TRUE(SendCommandReadReply(6, LoggerTypeTable[TavikTarvoNr].MaxInd, 30, true));
    EXPECT_EQ(Reply(LoggerTypeTable[TavikTarvoNr].MaxInd), sim->image());

    auto call = [] { return SendCommandReadReply(23, 6); };
    ExpectFault(MakeFault(FaultKind::NoEcho, 23), call, lecEchoTimeout);
    ExpectFault(MakeFault(FaultKind::WrongEcho, 23), call, lecWrongCommandEcho);
    ExpectFault(MakeFault(FaultKind::ShortReply, 23, 2), call, lecDataTimeout);
    ExpectFault(MakeFault(FaultKind::Refuse, 23), call, lecDataTimeout);  // one '3' for six bytes
    ExpectFault(MakeFault(FaultKind::Silence, 23), call, lecEchoTimeout);
    ExpectHandlerFault(23, [](Session& s) { s.handshake(); }, call, lecEchoTimeout);  // no reply at all
}

TEST_F(PrimitivesTest, ByteAndBufferReadReplySendTheirParametersAfterTheAcknowledge)
{
    Connect(Config(TavikTarvoNr));
    sim->setCommand(52, [](Session& s) {
        uint8_t p = 0;
        if (s.handshake() && s.readByte(p))
            s.sendReply(Bytes({p, p + 1, p + 2}));
    });
    sim->setCommand(50, [](Session& s) {
        QByteArray in;
        if (s.handshake() && s.readBytes(4, in))
            s.sendReply(Bytes({static_cast<uint8_t>(in[0]) + static_cast<uint8_t>(in[3]), static_cast<int>(in.size())}));
    });

    ASSERT_TRUE(SendCommandByteReadReply(52, 3, 0x40));
    EXPECT_EQ(Reply(3), Bytes({0x40, 0x41, 0x42}));
    ExpectReceived(Bytes({52, 0x55, 0x40}));

    sim->clearLog();
    ASSERT_TRUE(SendCommandBufferReadReply(50, 2, 0x10, Bytes({1, 2, 3})));
    EXPECT_EQ(Reply(2), Bytes({0x13, 4}));
    ExpectReceived(Bytes({50, 0x55, 0x10, 1, 2, 3}));

    ExpectFault(MakeFault(FaultKind::ShortReply, 52, 1), [] { return SendCommandByteReadReply(52, 3, 1); },
                lecDataTimeout);
    ExpectFault(MakeFault(FaultKind::NoEcho, 50), [] { return SendCommandBufferReadReply(50, 2, 1, Bytes({1, 2, 3})); },
                lecEchoTimeout);
    ExpectFault(MakeFault(FaultKind::WrongEcho, 52), [] { return SendCommandByteReadReply(52, 3, 1); },
                lecWrongCommandEcho);
}

// --- cmd -> echo, ['U'], data byte -> echo(es)

TEST_F(PrimitivesTest, WriteEchoedSendsTheBlockAndChecksEveryEcho)
{
    Connect(Config(TavikTarvoNr));
    const QByteArray clock = Bytes({0x01, 0x02, 0x25, 0x00, 0x30, 0x10});
    SetData(clock);
    ASSERT_TRUE(SendCommandWriteEchoed(22, 6, 1, true));
    ExpectReceived(Bytes({22, 0x55}) + clock);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(sim->clock().bcd.data()), 6), clock);

    // A wrong echo of byte 3: the rest still goes out.
    sim->clearLog();
    ExpectFault(MakeFault(FaultKind::WrongDataEcho, 22, 3), [] { return SendCommandWriteEchoed(22, 6, 1, true); },
                lecWrongData);
    ExpectReceived(Bytes({22, 0x55}) + clock);
}

TEST_F(PrimitivesTest, WriteEchoedWithTwoEchoesKeepsSendingAfterAWrongOne)
{
    Connect(Config(TavikTarvoNr));
    QByteArray stored;
    sim->setCommand(206, [&](Session& s) {
        if (!s.handshake())
            return;
        for (int i = 1; i <= 10; ++i) {
            uint8_t b = 0;
            if (!s.readByte(b))
                return;
            stored.append(static_cast<char>(b));
            s.sendDataEcho(b, i);
            s.sendDataEcho(b, i);
        }
    });
    const QByteArray data = Bytes({10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
    SetData(data);
    ASSERT_TRUE(SendCommandWriteEchoed(206, 10, 2, true));
    ASSERT_TRUE(sim->waitForIdle());
    EXPECT_EQ(stored, data);

    // Byte 5 echoed wrongly once: all ten bytes are still sent.
    stored.clear();
    sim->clearLog();
    ExpectFault(MakeFault(FaultKind::WrongDataEcho, 206, 5), [] { return SendCommandWriteEchoed(206, 10, 2, true); },
                lecWrongData);
    EXPECT_EQ(stored, data);

    // A missing echo stops the write at once.
    sim->clearLog();
    ExpectHandlerFault(
        206,
        [](Session& s) {
            uint8_t b = 0;
            if (s.handshake() && s.readByte(b))
                s.send(b);  // one echo of two
        },
        [] { return SendCommandWriteEchoed(206, 10, 2, true); }, lecDataTimeout);
    ExpectReceived(Bytes({206, 0x55, 10}));
}

// --- cmd -> echo, 'U', data byte -> echo, 'U' or 0xCC [-> second echo]

// The recorder's side of an acknowledged byte write of count bytes; the PC's
// answers are kept in answers. Byte wrongSecond (1-based) gets a wrong second echo.
CommandHandler AckedWriteHandler(int count, int echoMode, QByteArray* data, QByteArray* answers, int wrongSecond = 0)
{
    return [=](Session& s) {
        if (!s.handshake())
            return;
        for (int i = 1; i <= count; ++i) {
            uint8_t b = 0;
            if (!s.readByte(b))
                return;
            s.sendDataEcho(b, i);
            uint8_t answer = 0;
            if (!s.readByte(answer))
                return;
            answers->append(static_cast<char>(answer));
            if (answer != ::AckByte && !(answer == ::StopByte && i == count))
                return;
            data->append(static_cast<char>(b));
            if (echoMode == 2)
                s.send(i == wrongSecond ? static_cast<uint8_t>(b ^ 0xFF) : b);
        }
    };
}

TEST_F(PrimitivesTest, WriteAckedAnswersEveryGoodEchoAndStopsAtAWrongOne)
{
    Connect(Config(TavikTarvoNr));
    QByteArray stored, answers;
    sim->setCommand(41, AckedWriteHandler(4, 1, &stored, &answers));
    const QByteArray data = Bytes({0xA1, 0xA2, 0xA3, 0xA4});
    SetData(data);
    ASSERT_TRUE(SendCommandWriteAcked(41, 4, 1));
    ASSERT_TRUE(sim->waitForIdle());
    EXPECT_EQ(stored, data);
    EXPECT_EQ(answers, Bytes({0x55, 0x55, 0x55, 0x55}));
    ExpectReceived(Bytes({41, 0x55, 0xA1, 0x55, 0xA2, 0x55, 0xA3, 0x55, 0xA4, 0x55}));

    // Wrong echo of byte 2: the stop byte follows at once, nothing more is sent.
    stored.clear();
    answers.clear();
    sim->clearLog();
    ExpectFault(MakeFault(FaultKind::WrongDataEcho, 41, 2), [] { return SendCommandWriteAcked(41, 4, 1); },
                lecWrongData);
    ExpectReceived(Bytes({41, 0x55, 0xA1, 0x55, 0xA2, 0xCC}));

    // No echo at all.
    ExpectHandlerFault(41, [](Session& s) { uint8_t b; if (s.handshake()) s.readByte(b); },
                       [] { return SendCommandWriteAcked(41, 4, 1); }, lecDataTimeout);
}

TEST_F(PrimitivesTest, WriteAckedChecksTheSecondEcho)
{
    Connect(Config(TavikTarvoNr));
    QByteArray stored, answers;
    sim->setCommand(41, AckedWriteHandler(3, 2, &stored, &answers));
    SetData(Bytes({1, 2, 3}));
    ASSERT_TRUE(SendCommandWriteAcked(41, 3, 2));
    ASSERT_TRUE(sim->waitForIdle());
    EXPECT_EQ(stored, Bytes({1, 2, 3}));

    sim->setCommand(41, AckedWriteHandler(3, 2, &stored, &answers, 2));
    EXPECT_FALSE(SendCommandWriteAcked(41, 3, 2));
    EXPECT_EQ(LastComError(), lecWrongData);

    // Without the second echo check a wrong second echo passes.
    ASSERT_TRUE(sim->waitForIdle(4000));
    SecondEchoCheck() = false;
    EXPECT_TRUE(SendCommandWriteAcked(41, 3, 2));
}

TEST_F(PrimitivesTest, WriteAckedWaitsForASlowEchoAndEndsWithTheStopByte)
{
    // A stationary recorder answers command 18 slowly and takes 0xCC for the
    // last byte; the echo comes long after one read's time-out.
    Connect(Config(PelluneTDNr));
    QByteArray stored, answers;
    auto slow = [&](Session& s) {
        uint8_t b = 0;
        if (!s.handshake() || !s.readByte(b))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(TestReplyTimeoutMs * 5 / 2));
        s.send(b);
        uint8_t answer = 0;
        if (s.readByte(answer))
            answers.append(static_cast<char>(answer));
        stored.append(static_cast<char>(b));
    };
    sim->setCommand(18, slow);
    SetData(Bytes({0x42}));
    ASSERT_TRUE(SendCommandWriteAcked(18, 1, 1));
    ASSERT_TRUE(sim->waitForIdle());
    EXPECT_EQ(stored, Bytes({0x42}));
    EXPECT_EQ(answers, Bytes({0xCC}));

    // A recorder type without the slow echo gives up after one read.
    ResetLinkForTest(TavikTarvoNr);
    HoldLinkForTest();
    BaudRate() = LoggerTypeTable[PelluneTDNr].Baud;
    ComPortNumber() = sim->slavePath();
    ASSERT_TRUE(ConnectRecorder(TavikTarvoNr));
    EXPECT_FALSE(SendCommandWriteAcked(18, 1, 1));
    EXPECT_EQ(LastComError(), lecDataTimeout);
    ASSERT_TRUE(sim->waitForIdle(30000));
}

// --- The wait for the answer to a cut exchange

// The recorder answers 12 (the echo and 2) at once or holds it back until
// the test lets it go, or answers 0x77 with a byte every 50 ms for as long
// as the test lets it. Each row can end in one way only within the test's bound:
// every other way is ten minutes off, or never.
TEST_F(PrimitivesTest, ALateAnswerIsWaitedForUntilItCanNoLongerCome)
{
    Connect(Config(TavikZibboNr));
    std::atomic<bool> streaming{false};
    sim->setCommand(0x77, [&streaming](Session& s) {
        while (streaming && !s.stopping()) {
            s.send(0x5A);
            std::this_thread::sleep_for(50ms);
        }
    });
    constexpr int Long = 600000;
    // Answered: the answer has come whole before the wait begins.
    enum class Sent { Nothing, Held, Answered, Stream };
    struct Case {
        const char* name;
        Sent sent;
        bool answered;  // the held answer is let go during the wait
        int readTimeoutMs;
        int intervalMs;
        int expected;
        bool byteBefore;  // the cut read had a byte of the answer just now
        int discarded;    // -1: some
    };
    const Case cases[] = {
        {"the whole answer came", Sent::Held, true, Long, Long, 2, false, 2},
        {"the line fell quiet after the answer", Sent::Answered, false, Long, 1000, -1, false, 2},
        {"the line fell quiet after fewer bytes than expected", Sent::Answered, false, Long, 1000, 5, false, 2},
        {"no first byte within the read time-out", Sent::Held, false, 1000, Long, 2, false, 0},
        {"the line stayed quiet after the cut read's last byte", Sent::Nothing, false, Long, 1000, 5, true, 0},
        // Begun in time, it has had a read time-out more to end.
        {"the line never fell quiet", Sent::Stream, false, 1000, 1000, -1, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSerialTimeouts t = Form2().ComPort().Timeouts();
        t.ReadIntervalMs = c.intervalMs;
        Form2().ComPort().SetTimeouts(t);
        if (c.sent == Sent::Held) {
            sim->holdCommand(12);
            Form2().ComportWriteStr(Bytes({12}));
            ASSERT_TRUE(sim->waitForHold(10000));
        } else if (c.sent == Sent::Answered) {
            Form2().ComportWriteStr(Bytes({12}));
            ASSERT_TRUE(WaitFor([] { return Form2().ComPort().InputCount() >= 2; }, 10000));
        } else if (c.sent == Sent::Stream) {
            streaming = true;
            Form2().ComportWriteStr(Bytes({0x77}));
            ASSERT_TRUE(WaitFor([] { return Form2().ComPort().InputCount() > 0; }, 10000));
        }
        // A row's short windows time only silence: what the recorder sends
        // is in before the wait begins, or has the long limits to come (a
        // loaded machine may be slow to deliver it).
        TLateAnswer answer;
        answer.SentAt = Form2().LastWriteTime();
        if (c.sent == Sent::Stream)
            answer.SentAt = std::chrono::steady_clock::now();  // the cut read began once the stream had
        answer.ReadTimeoutMs = c.readTimeoutMs;
        answer.Expected = c.expected;
        if (c.byteBefore)
            answer.LastByteAt = std::chrono::steady_clock::now();
        std::atomic<bool> begun{false};
        std::atomic<bool> done{false};
        int discarded = -1;
        std::thread waiter([&] {
            begun = true;
            discarded = DiscardLateAnswer(answer);
            done = true;
        });
        if (c.answered) {
            // Let go once the waiter has waited a while: a wait that does
            // not wait for it has ended by then.
            EXPECT_TRUE(WaitFor([&] { return begun.load(); }, 10000));
            std::this_thread::sleep_for(300ms);
            EXPECT_FALSE(done.load());
            sim->releaseHold();
        }
        const bool ended = WaitFor([&] { return done.load(); }, 60000);
        if (!ended)
            GlobalDelay().Cancel();
        waiter.join();
        GlobalDelay().Reset();
        EXPECT_TRUE(ended);
        if (c.discarded >= 0)
            EXPECT_EQ(discarded, c.discarded);
        else
            EXPECT_GT(discarded, 0);
        // What the recorder still sends goes before the next row.
        if (c.sent == Sent::Held && !c.answered) {
            sim->releaseHold();
            ASSERT_TRUE(WaitFor([] { return Form2().ComPort().InputCount() >= 2; }, 10000));
        }
        streaming = false;
        ASSERT_TRUE(sim->waitForIdle(10000));
        Form2().ClearBuffer();
    }
}

// --- The block upload with CRCs

class BlockUploadTest : public PrimitivesTest {
protected:
    void SetUp() override { Connect(Config(PTHverixNr)); }

    static std::vector<uint8_t> Data(int size)
    {
        std::vector<uint8_t> data(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i)
            data[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 31 + i / 256);
        return data;
    }
    static QByteArray Q(const std::vector<uint8_t>& data, int from = 0, int count = -1)
    {
        if (count < 0)
            count = static_cast<int>(data.size()) - from;
        return QByteArray(reinterpret_cast<const char*>(data.data() + from), count);
    }
    static QByteArray Crc(const std::vector<uint8_t>& data, int from)
    {
        const uint16_t crc = RecorderSim::BlockCrc(data.data() + from, 256);
        return Bytes({crc & 0xFF, crc >> 8});
    }
};

TEST_F(BlockUploadTest, TwoFullBlocksGiveTwoCrcExchanges)
{
    const auto data = Data(512);
    bool go = true;
    ASSERT_TRUE(WriteBlocksWithCrc(95, data, 511, go));
    EXPECT_EQ(LastComError(), lecOK);
    ExpectReceived(Bytes({95, 0x55, 0x00, 0x02, 0x00, 0x00}) + Q(data, 0, 256) + Bytes({0x55}) +
                              Q(data, 256, 256) + Bytes({0x55, 0xCC}));
    EXPECT_EQ(sim->sentBytes(), Bytes({95}) + Crc(data, 0) + Bytes({0x55}) + Crc(data, 256) + Bytes({0x55}));
    EXPECT_EQ(sim->state().upload, Q(data));
}

TEST_F(BlockUploadTest, ATailShorterThanABlockGoesUncheckedBeforeTheEndByte)
{
    const auto data = Data(300);
    bool go = true;
    ASSERT_TRUE(WriteBlocksWithCrc(95, data, 299, go));
    ExpectReceived(Bytes({95, 0x55, 0x2C, 0x01, 0x00, 0x00}) + Q(data, 0, 256) + Bytes({0x55}) +
                              Q(data, 256, 44) + Bytes({0xCC}));
    EXPECT_EQ(sim->sentBytes(), Bytes({95}) + Crc(data, 0) + Bytes({0x55}));
    EXPECT_EQ(sim->state().upload, Q(data));

    // Less than one block: no CRC exchange at all.
    sim->clearLog();
    const auto small = Data(100);
    ASSERT_TRUE(WriteBlocksWithCrc(95, small, 99, go));
    ExpectReceived(Bytes({95, 0x55, 100, 0, 0, 0}) + Q(small) + Bytes({0xCC}));
    EXPECT_EQ(sim->sentBytes(), Bytes({95}));
    EXPECT_EQ(sim->state().upload, Q(small));
}

TEST_F(BlockUploadTest, ClearedContinueFlagStopsAfterTheCurrentBlock)
{
    const auto data = Data(768);
    bool go = false;
    ASSERT_TRUE(WriteBlocksWithCrc(95, data, 767, go));
    ExpectReceived(Bytes({95, 0x55, 0x00, 0x03, 0x00, 0x00}) + Q(data, 0, 256) + Bytes({0xCC, 0xCC}));
    EXPECT_EQ(sim->state().upload, Q(data, 0, 256));
}

TEST_F(BlockUploadTest, FailuresSetTheirCode)
{
    const auto data = Data(512);
    bool go = true;
    auto call = [&] { return WriteBlocksWithCrc(95, data, 511, go); };
    ExpectFault(MakeFault(FaultKind::CorruptByte, 95, 1), call, lecWrongData);  // CRC differs
    ExpectFault(MakeFault(FaultKind::ShortReply, 95, 1), call, lecDataTimeout);  // half a CRC
    ExpectFault(MakeFault(FaultKind::NoEcho, 95), call, lecEchoTimeout);
    ExpectFault(MakeFault(FaultKind::WrongEcho, 95), call, lecWrongCommandEcho);
    ExpectHandlerFault(
        95,
        [](Session& s) {
            QByteArray in;
            if (!s.handshake() || !s.readBytes(4 + 256, in))
                return;
            const uint16_t crc = RecorderSim::BlockCrc(reinterpret_cast<const uint8_t*>(in.constData()) + 4, 256);
            s.send(Bytes({crc & 0xFF, crc >> 8}));
            uint8_t u = 0;
            if (s.readByte(u))
                s.send(::RefuseByte);
        },
        call, lecRecorderRefused);

    // An upload naming bytes the buffer does not have sends nothing.
    sim->clearLog();
    EXPECT_FALSE(WriteBlocksWithCrc(95, data, 512, go));
    EXPECT_EQ(LastComError(), lecWrongData);
    ExpectReceived(QByteArray());
}

}  // namespace
