// The serial port of the recorder link on a pseudo-terminal: the read
// time-out model, buffer clearing and the abort of a blocked read.
#include <QElapsedTimer>
#include <chrono>
#include <future>
#include <thread>
#include <gtest/gtest.h>

#include "link/serial_transport.h"
#include "pty_pair.h"

using namespace std::chrono_literals;

namespace {

QByteArray TextBytes(const char* text)
{
    return QByteArray(text);
}

class SerialTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        port.SetPortName(pty.slavePath());
        port.SetBaudRate(38400);
        QString error;
        ASSERT_TRUE(port.Open(&error)) << error.toStdString();
    }

    void SetTimeouts(int constantMs, int perByteMs, int intervalMs)
    {
        TSerialTimeouts t;
        t.ReadConstantMs = constantMs;
        t.ReadMultiplierMs = perByteMs;
        t.ReadIntervalMs = intervalMs;
        port.SetTimeouts(t);
    }

    // Reads count bytes while the far end sends `late` after delayMs.
    QByteArray ReadWithLateBytes(int count, const QByteArray& late, int delayMs, qint64* elapsedMs)
    {
        std::thread sender([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            pty.write(late);
        });
        QElapsedTimer clock;
        clock.start();
        QByteArray got(count, '\0');
        got.truncate(port.Read(reinterpret_cast<uint8_t*>(got.data()), count));
        *elapsedMs = clock.elapsed();
        sender.join();
        return got;
    }

    PtyPair pty;
    TSerialTransport port;
};

TEST(SerialPortDeviceNameTest, MapsPortNumbersAndKeepsDevicePaths)
{
    const struct {
        const char* setting;
        const char* device;
    } cases[] = {
        {"1", "/dev/ttyS0"},       {"4", "/dev/ttyS3"},          {"COM2", "/dev/ttyS1"},
        {"com10", "/dev/ttyS9"},   {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"/dev/pts/7", "/dev/pts/7"},
        {"ttyACM1", "/dev/ttyACM1"}, {" 3 ", "/dev/ttyS2"},      {"0", ""},
        {"", ""},                  {"COMx", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SerialPortDeviceName(QString::fromLatin1(c.setting)), QString::fromLatin1(c.device)) << c.setting;
}

TEST_F(SerialTransportTest, ReadTimeOutIsConstantPartPlusPerBytePart)
{
    // Margins of more than a second either side: a loaded machine may wake
    // the reader or the sender late.
    SetTimeouts(60, 600, 0);
    qint64 elapsed = 0;

    // One byte: 60 + 600 ms. A byte 1800 ms late misses the read.
    QByteArray got = ReadWithLateBytes(1, TextBytes("A"), 1800, &elapsed);
    EXPECT_TRUE(got.isEmpty());
    EXPECT_GE(elapsed, 650);
    port.ClearBuffer();

    // Five bytes: 60 + 3000 ms. The same late byte now arrives in time, and
    // the read still waits out its time-out for the rest.
    got = ReadWithLateBytes(5, TextBytes("B"), 1800, &elapsed);
    EXPECT_EQ(got, TextBytes("B"));
    EXPECT_GE(elapsed, 3050);
}

TEST_F(SerialTransportTest, ReadEndsWhenTheIntervalAfterABytePasses)
{
    SetTimeouts(5000, 20, 100);
    pty.write(TextBytes("XY"));
    qint64 elapsed = 0;
    const QByteArray got = ReadWithLateBytes(10, QByteArray(), 0, &elapsed);
    EXPECT_EQ(got, TextBytes("XY"));
    EXPECT_LT(elapsed, 2000);
}

TEST_F(SerialTransportTest, ReadReturnsAtOnceWhenAllBytesCame)
{
    SetTimeouts(5000, 20, 4000);
    pty.write(TextBytes("hello"));
    qint64 elapsed = 0;
    EXPECT_EQ(ReadWithLateBytes(5, QByteArray(), 0, &elapsed), TextBytes("hello"));
    EXPECT_LT(elapsed, 2000);
}

TEST_F(SerialTransportTest, ClearBufferSendsWrittenBytesThenDiscardsInput)
{
    SetTimeouts(100, 2, 0);
    // Input waiting: counted and discarded.
    pty.write(TextBytes("1234567"));
    for (int i = 0; i < 6000 && port.InputCount() < 7; ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(port.InputCount(), 7);

    // Output just written, more than the terminal buffers hold, must still
    // reach the far end whole.
    QByteArray out;
    for (int i = 0; i < 32768; ++i)
        out.append(static_cast<char>(i * 7));
    auto far = std::async(std::launch::async, [&] { return pty.read(out.size()); });
    EXPECT_EQ(port.Write(reinterpret_cast<const uint8_t*>(out.constData()), out.size()), out.size());
    EXPECT_EQ(port.ClearBuffer(), 7);
    EXPECT_EQ(far.get(), out);

    uint8_t b = 0;
    EXPECT_EQ(port.Read(&b, 1), 0);
}

TEST_F(SerialTransportTest, AbortEndsABlockedReadWithWhatItHasOnce)
{
    SetTimeouts(10000, 20, 0);
    pty.write(TextBytes("abc"));
    auto reader = std::async(std::launch::async, [this] {
        QByteArray got(10, '\0');
        got.truncate(port.Read(reinterpret_cast<uint8_t*>(got.data()), 10));
        return got;
    });
    // An abort before the read has begun is not seen by it: abort until the
    // read has ended, far sooner than its own 10 s.
    QElapsedTimer clock;
    clock.start();
    do
        port.AbortPendingIo();
    while (reader.wait_for(50ms) != std::future_status::ready && clock.elapsed() < 30000);
    ASSERT_EQ(reader.wait_for(0ms), std::future_status::ready);
    EXPECT_EQ(reader.get(), TextBytes("abc"));

    // The abort ended that read only; the next one waits its time again.
    SetTimeouts(100, 0, 0);
    qint64 elapsed = 0;
    EXPECT_TRUE(ReadWithLateBytes(1, QByteArray(), 0, &elapsed).isEmpty());
    EXPECT_GE(elapsed, 90);
}

TEST_F(SerialTransportTest, AbortDropsOutputTheFarEndHasNotTaken)
{
    TSerialTimeouts t;
    t.WriteConstantMs = 60000;
    port.SetTimeouts(t);
    // Far more than the terminal buffers hold, with nobody reading.
    const QByteArray out(1 << 20, 'w');
    auto writer = std::async(std::launch::async, [&] {
        return port.Write(reinterpret_cast<const uint8_t*>(out.constData()), out.size());
    });
    // The write is under way once the first bytes reach the far end; it
    // cannot finish, nobody takes the rest.
    ASSERT_TRUE(pty.waitReadable(30000));
    ASSERT_EQ(writer.wait_for(0ms), std::future_status::timeout);
    port.AbortPendingIo();
    ASSERT_EQ(writer.wait_for(30s), std::future_status::ready);
    const int written = writer.get();
    EXPECT_GT(written, 0);
    EXPECT_LT(written, out.size());
    // Nothing of the dropped part follows later (the driver's queue may be
    // dropped too).
    EXPECT_LE(pty.read(out.size(), 200).size(), written);
}

TEST_F(SerialTransportTest, InterruptCheckStopsReadsFromWaiting)
{
    std::atomic<bool> interrupted{false};
    port.SetInterruptCheck([&] { return interrupted.load(); });
    SetTimeouts(10000, 20, 0);
    pty.write(TextBytes("z"));
    for (int i = 0; i < 6000 && port.InputCount() < 1; ++i)
        std::this_thread::sleep_for(5ms);
    auto reader = std::async(std::launch::async, [this] {
        uint8_t b[4] = {};
        return port.Read(b, 4);
    });
    interrupted = true;
    ASSERT_EQ(reader.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(reader.get(), 1);

    // While interrupted, a read takes what is there without waiting ...
    pty.write(TextBytes("q"));
    for (int i = 0; i < 6000 && port.InputCount() < 1; ++i)
        std::this_thread::sleep_for(5ms);
    uint8_t b[4] = {};
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(port.Read(b, 4), 1);
    EXPECT_LT(clock.elapsed(), 5000);  // far below the 10 s time-out
    // ... and writes still go out.
    EXPECT_EQ(port.Write(b, 1), 1);
    EXPECT_EQ(pty.read(1), TextBytes("q"));
}

TEST_F(SerialTransportTest, LineControlOnAPortWithoutModemLinesIsTolerated)
{
    SetTimeouts(500, 20, 0);
    port.SetDtr(true);
    port.SetRts(false);
    EXPECT_TRUE(port.Dtr());
    EXPECT_FALSE(port.Rts());
    EXPECT_TRUE(port.IsOpen());
    const uint8_t ping = 0x5A;
    EXPECT_EQ(port.Write(&ping, 1), 1);
    EXPECT_EQ(pty.read(1), QByteArray(1, 0x5A));
    pty.write(TextBytes("ok"));
    uint8_t b[2] = {};
    EXPECT_EQ(port.Read(b, 2), 2);
}

TEST_F(SerialTransportTest, CloseAndReopen)
{
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(port.Close());
    uint8_t b = 0;
    EXPECT_EQ(port.Read(&b, 1), 0);
    EXPECT_EQ(port.Write(&b, 1), 0);
    EXPECT_TRUE(port.Open());
    EXPECT_TRUE(port.IsOpen());
}

}  // namespace
