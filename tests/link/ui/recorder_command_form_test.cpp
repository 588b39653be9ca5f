// The command script window and the other jobs on the link: with no script
// running, closing the window leaves the link to whoever uses it; a script
// stopped while the recorder may still answer keeps the link until that
// answer can no longer come.
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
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
    c.handshakeTimeoutMs = PatientRecorderWaitMs;
    // The recorder keeps the second packet back until the window is closed:
    // the close comes while the download waits for that packet, and its
    // read outlasts any hold a loaded machine may stretch.
    Connect(c, PatientRecorderWaitMs);
    sim->holdPacket(2);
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
    // Nothing here may end the test before the worker is joined.
    WaitFor([&] { return done || sim->holding(); }, 60000);
    const bool held = sim->holding();
    EXPECT_TRUE(held) << "the download ended before its second packet";
    EXPECT_FALSE(done);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sim->releaseHold();
    worker.join();
    ASSERT_TRUE(held);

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

// Stop cuts a Read of 12 while the recorder holds its answer back (the echo
// and 2), which comes only after the Stop. The run waits for it, saying so
// (Stop stays grey; a close meanwhile leaves the window and the link as
// they are), and ends once the answer can no longer come: long before the
// cut Read's own time-out of ten minutes and more. The next exchange, at
// once, gets its own answer.
TEST_F(RecorderCommandFormTest, StopDuringALongReadWaitsForTheCutAnswerOnly)
{
    linkJob = TLinkJob::None;  // the window takes the link itself
    Connect(Config(TavikZibboNr));
    TSerialTimeouts t = Form2().ComPort().Timeouts();
    t.ReadConstantMs = 600000;
    t.ReadMultiplierMs = 20;  // Read 65535: some half an hour
    Form2().ComPort().SetTimeouts(t);

    struct Case {
        const char* script;
        bool closeMeanwhile;
    };
    for (const Case& c : {Case{"Write 12\nRead 2", false}, Case{"Write 12\nRead 65535", false},
                          Case{"Write 12\nRead 2", true}, Case{"Write 12\nRead 65535", true}}) {
        SCOPED_TRACE(std::string(c.script) + (c.closeMeanwhile ? ", closed meanwhile" : ""));
        QPointer<TRecorderCommandForm> window = new TRecorderCommandForm;
        window->show();
        QSignalSpy ended(window.data(), &TRecorderCommandForm::ScriptEnded);
        sim->holdCommand(12);
        window->InputMemo->setPlainText(QString::fromLatin1(c.script));
        window->RunBtn->click();
        ASSERT_TRUE(sim->waitForHold(20000));
        window->StopBtn->click();
        EXPECT_FALSE(window->StopBtn->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->StatusLbl->isVisible(); }, 20000));
        EXPECT_EQ(window->StatusLbl->text(), QStringLiteral("Waiting for the answer to the stopped command\u2026"));
        if (c.closeMeanwhile) {
            EXPECT_FALSE(window->close());
            EXPECT_TRUE(window->isVisible());
        }
        // Nothing ends the wait while the answer may still come: a run that
        // ended anyway would be seen within this spell.
        EXPECT_FALSE(QTest::qWaitFor([&] { return ended.count() > 0 || !LinkHeld(); }, 500));
        EXPECT_TRUE(window->Running());
        EXPECT_EQ(LinkHolder(), TLinkJob::CommandScript);
        // Nothing is left to cancel: the program's close would end the wait.
        EXPECT_TRUE(LinkJobStopped());

        sim->releaseHold();
        ASSERT_TRUE(ended.wait(60000));
        EXPECT_FALSE(LinkHeld());
        EXPECT_FALSE(LinkJobStopped());
        if (c.closeMeanwhile) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    return window.isNull();
                },
                20000));
        } else {
            QCoreApplication::processEvents();
            EXPECT_FALSE(window->StatusLbl->isVisible());
            EXPECT_TRUE(window->OutputLines().last().startsWith(QStringLiteral("Stopped line 2")))
                << window->OutputLines().join(QLatin1Char('|')).toStdString();
            delete window;
        }

        // The recorder answers NUL with NUL and 'U'.
        TRecorderCommandForm next;
        QSignalSpy nextEnded(&next, &TRecorderCommandForm::ScriptEnded);
        next.InputMemo->setPlainText(QStringLiteral("Write 0\nRead 2\nVerify 0, 85"));
        next.RunBtn->click();
        ASSERT_TRUE(nextEnded.wait(20000));
        QCoreApplication::processEvents();
        EXPECT_EQ(next.OutputLines(), (QStringList{"Write (1/1), 0", "Read (2/2), 0, 85", "Verify OK"}));
    }
}

}  // namespace
