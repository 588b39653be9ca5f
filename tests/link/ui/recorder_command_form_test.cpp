// The command script window and the other jobs on the link: with no script
// running, closing the window leaves the link to whoever uses it.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#include "link/link_test_support.h"
#include "link/memory_download.h"
#include "link/ui/recorder_command_form.h"

namespace {

class RecorderCommandFormTest : public SimLinkTest {
protected:
    void SetUp() override { linkJob = TLinkJob::Download; }  // the test runs a download's steps
};

// A download runs on its worker while the idle script window is closed:
// the download goes on to its last packet and the dump is whole.
TEST_F(RecorderCommandFormTest, ClosingTheIdleWindowLeavesADownloadRunning)
{
    QByteArray memory(1500, '\0');
    for (int i = 0; i < memory.size(); ++i)
        memory[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    recsim::RecorderConfig c = Config(TavikKestoHrtNr);
    c.memory = memory;
    c.pacing = true;  // slow enough that the window closes while packets arrive
    Connect(c, 2000);
    TSerialTimeouts t = Form2().ComPort().Timeouts();
    t.ReadMultiplierMs = 20;
    Form2().ComPort().SetTimeouts(t);
    QTemporaryDir dir;
    const QString dump = dir.filePath(QStringLiteral("1K1000.DAD"));

    auto* window = new TRecorderCommandForm;
    window->show();
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread worker([&] {
        TIgnoreDataStats status;
        ok = DownloadMemoryToFile(memory.size(), dump, TavikKestoHrtNr, status, DownloadFromStartCommand, 1);
        done = true;
    });
    ASSERT_TRUE(WaitFor([&] { return sim->state().packetAnswers.size() >= 1; }, 60000));
    EXPECT_FALSE(done);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    worker.join();

    EXPECT_TRUE(ok) << "code " << int(LastComError());
    EXPECT_FALSE(GlobalDelay().Canceled());
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray values;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            values.append(static_cast<char>(line.trimmed().toInt()));
    EXPECT_EQ(values, memory);
}

}  // namespace
