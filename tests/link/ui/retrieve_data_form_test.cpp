// The window "Retrieve Data from Recorder": it shows what the worker
// reports from its thread, and its Cancel button (not Escape) stops a
// running download (states Working -> Cancelling -> Failed).
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/memory_capacity.h"
#include "foundation/recorder_state.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "link/link_test_support.h"
#include "link/ui/retrieve_data_form.h"
#include "recorder_sim.h"
#include "test_support.h"

namespace {

TEST(RetrieveDataForm, ShowsWhatTheWorkerReports)
{
    TRDform form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Retrieve Data from Recorder"));
    std::thread worker([&] {
        form.AddLine(QStringLiteral("Retrieving recorder ID"));
        form.LastLine(QStringLiteral("Retrieving recorder ID..\tOK"));
        form.AddLine(QStringLiteral("Retrieving data"));
        form.SetMaxValue(1000);
        form.SetTByte(QStringLiteral("1000"));
        form.SetRByte(QStringLiteral("512"));
        form.SetProgress(512);
        form.EnablePacketTexts(false);
    });
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.RDG->toPlainText(), QStringLiteral("Retrieving recorder ID..\tOK\nRetrieving data"));
    EXPECT_EQ(form.TByteTxt->text(), QStringLiteral("1000"));
    EXPECT_EQ(form.RByteTxt->text(), QStringLiteral("512"));
    EXPECT_EQ(form.RDProgress->maximum(), 1000);
    EXPECT_EQ(form.RDProgress->value(), 512);
    EXPECT_FALSE(form.L3->isEnabled());
    EXPECT_TRUE(form.L1->isEnabled());
    EXPECT_EQ(form.State(), TRDform::TState::Idle);
}

TEST(RetrieveDataForm, CancelStopsTheDownload)
{
    ResetGlobals();
    HoldLinkForTest(TLinkJob::Download);  // the window runs as the retrieval's step
    UseAllRecorderTypes();
    recsim::RecorderConfig c;
    c.type = TavikKestoHrtNr;
    c.version = 3;
    c.serial = 1234;
    c.initialMode = recsim::RecorderMode::PcMode;
    c.memory = QByteArray(20000, '\x42');
    recsim::RecorderSim sim(c);
    ASSERT_TRUE(sim.start());

    // The recorder as the connection leaves it.
    TCurrentLogger& logger = CurrentLogger();
    logger.SetTypeNr(TavikKestoHrtNr);
    logger.SetSerialNumber(1234);
    SetRecordVersion(3);
    logger.SetRecorderName();
    MeasBytesUsed() = 20000;
    ComPortNumber() = sim.slavePath();
    BaudRate() = 4800;
    PowOn() = 0;
    RetrievalTiming().AfterConversionMs = 0;
    ASSERT_TRUE(ConnectRecorder(TavikKestoHrtNr));
    RecorderConnected() = true;

    QTemporaryDir dir;
    RRetrieveData data;
    data.Recon = true;
    data.DataFileName = dir.filePath(QStringLiteral("1K1234.MID"));
    TRDform form;
    QSignalSpy states(&form, &TRDform::StateChanged);
    // A stray Escape leaves the download running: the packets go on
    // arriving. Only the Cancel button stops it.
    QTimer poll;
    int escapedAt = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const int bytes = form.RByteTxt->text().toInt();
        if (escapedAt == 0 && bytes >= 512) {
            escapedAt = bytes;
            QTest::keyClick(&form, Qt::Key_Escape);
        } else if (escapedAt > 0 && bytes > escapedAt) {
            poll.stop();
            QTest::mouseClick(form.RDCancelBtn, Qt::LeftButton);
        }
    });
    poll.start(20);
    const int result = form.Execute(data);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(data.Stopped);
    EXPECT_GT(escapedAt, 0);
    ASSERT_EQ(states.count(), 3);
    EXPECT_EQ(states.at(0).at(0).value<TRDform::TState>(), TRDform::TState::Working);
    EXPECT_EQ(states.at(1).at(0).value<TRDform::TState>(), TRDform::TState::Cancelling);
    EXPECT_EQ(states.at(2).at(0).value<TRDform::TState>(), TRDform::TState::Failed);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.RDG->toPlainText().contains(QStringLiteral("Retrieving data..\t\tStopped by user")));
    EXPECT_EQ(data.ErrorText, QStringLiteral("Retrieval of data stopped by user"));
    // No packet failed: the cancel is neither a resend nor an error.
    EXPECT_EQ(form.ResentPacksTxt->text(), QStringLiteral("0"));
    EXPECT_EQ(form.RErrorsTxt->text(), QStringLiteral("0"));
    // The counters show what was kept: the packet the cancel cut short is
    // not among those received.
    EXPECT_GT(PacketStatistics().PacketsReceived, 0);
    EXPECT_EQ(form.RPacksTxt->text(), QString::number(PacketStatistics().PacketsReceived));
    EXPECT_EQ(form.RByteTxt->text(), QString::number(ReceivedByteCount()));
    EXPECT_FALSE(DataRetrieved());
    EXPECT_FALSE(GlobalDelay().Canceled());
    DisconnectRecorder();
    sim.stop();
    ResetGlobals();
}

}  // namespace
