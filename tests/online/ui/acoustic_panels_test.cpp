// The bench panels of the acoustic pair against the simulated transmitter
// and receiver, driven through their buttons: the polling worker and its
// files, Stop and the link afterwards, the receiver's statistics of a
// scripted stream.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "foundation/format_helpers.h"
#include "foundation/message_box.h"
#include "link/link_test_support.h"
#include "data/data_set.h"
#include "online/compare_tool.h"
#include "link/link_owner.h"
#include "online/online_state.h"
#include "online/ui/controler_frames.h"
#include "online/ui/online_frame.h"
#include "recorded_boxes.h"

using namespace recsim;

namespace {

// The lines of a text file (CR LF ends).
QStringList Lines(const QString& APath)
{
    QStringList lines = QString::fromLatin1(ReadAll(APath)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The data rows of a data set file (after "#D").
int DataRowCount(const QString& APath)
{
    const QStringList lines = Lines(APath);
    const int at = static_cast<int>(lines.indexOf(QRegularExpression(QStringLiteral("^#D.*"))));
    return at < 0 ? -1 : static_cast<int>(lines.size()) - at - 1;
}

QByteArray MatPackage(int AId, uint32_t ANumber)
{
    const uint8_t b[6] = {static_cast<uint8_t>(0x80 | AId | ((ANumber & 7) << 4)),
                          static_cast<uint8_t>(0x80 | ((ANumber >> 3) & 0x7F)),
                          static_cast<uint8_t>(0x80 | ((ANumber >> 10) & 0x0F)), 0x80, 0x80, 0x20};
    return QByteArray(reinterpret_cast<const char*>(b), 6);
}

// The comparison tool of the acoustic pair: listens on its socket (in the
// test's event loop) and keeps every message; answers each with a byte
// unless mute.
class FakeCompareTool {
public:
    explicit FakeCompareTool(bool AMute) : mute_(AMute)
    {
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        EXPECT_TRUE(server_.listen(CompareToolServerName())) << server_.errorString().toStdString();
        QObject::connect(&server_, &QLocalServer::newConnection, [this] {
            while (QLocalSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QLocalSocket::readyRead, [this, s] {
                    pending_ += s->readAll();
                    while (pending_.size() >= 8) {
                        const qsizetype size = 8 + qFromLittleEndian<uint32_t>(pending_.constData() + 4);
                        if (pending_.size() < size)
                            break;
                        messages_ << pending_.left(size);
                        pending_.remove(0, size);
                        if (!mute_)
                            s->write("\x01", 1);
                    }
                });
            }
        });
    }
    const QList<QByteArray>& Messages() const { return messages_; }

private:
    QLocalServer server_;
    bool mute_;
    QByteArray pending_;
    QList<QByteArray> messages_;
};

// The message of a package with the sender's number.
QByteArray CompareMessage(uint32_t AId, const QByteArray& APackage)
{
    QByteArray m(8, '\0');
    qToLittleEndian<uint32_t>(AId, m.data());
    qToLittleEndian<uint32_t>(6, m.data() + 4);
    return m + APackage;
}

class AcousticPanelTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        linkJob = TLinkJob::None;  // the panels take the link themselves
        // The user's runtime folder of this test, where the comparison tool
        // listens when a test starts one.
        runtime = MakeTempDir(QStringLiteral("run"));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        dir = MakeTempDir(QStringLiteral("panel"));
        data = dir + QStringLiteral("/M0001.DAT");
        DatFormatOptions().DecimalPointMode = 1;
        SetMessageBoxPresenter(&boxes);
    }
    void TearDown() override
    {
        TTxControlerFrame::Kill();
        TRxControlerFrame::Kill();
        TOnlRefMeters::Kill();
        SetMessageBoxPresenter(nullptr);
        SimLinkTest::TearDown();
        ResetGlobals();
    }
    // The panel of a transmitter measuring temperature bin 528 and pressure bin 800.
    TTxControlerFrame* OpenTransmitterPanel(int AReadConstantMs = TestReplyTimeoutMs)
    {
        RecorderConfig c = Config(BrakkaTxNr);
        c.acoustic.temperature = 0x0210;
        c.acoustic.pressure = 0x0320;
        Connect(c, AReadConstantMs);
        return TTxControlerFrame::Execute(&owner, data);
    }
    QString runtime, dir, data;
    QWidget owner;
    TRecordedBoxes boxes;
};

}  // namespace

// "Measure and Transmit" polls until Stop, which ends the worker at once
// without a byte for the transmitter's trains; the link is free again for
// the next command; "test.TXD" and the "Tx" set hold every answered poll.
// No comparison tool listens here: nothing is sent and the polls go on.
TEST_F(AcousticPanelTest, TransmitterMeasureAndTransmit)
{
    TTxControlerFrame* f = OpenTransmitterPanel();
    f->SpinEdit1->setValue(0);
    QTest::mouseClick(f->ModeINCPullBtn, Qt::LeftButton);
    EXPECT_EQ(f->CurrentLbl->text(), QStringLiteral("Measure and Transmit"));
    EXPECT_TRUE(f->StopBtn->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([f] { return f->Worker().PullCount() >= 5; }, 20000));

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(f->StopBtn, Qt::LeftButton);
    EXPECT_LT(clock.elapsed(), 5000);  // the polls would go on for ever
    EXPECT_TRUE(f->Worker().Idle());
    EXPECT_FALSE(f->StopBtn->isEnabled());
    EXPECT_EQ(f->Command(), TTxCommand::cStop);
    const quint32 polls = f->Worker().PullCount();
    EXPECT_EQ(sim->receivedBytes().count('\0'), 0);

    // A single pulse twice: the log keeps both answers.
    QTest::mouseClick(f->ModePullPulseBtn, Qt::LeftButton);
    QTest::mouseClick(f->ModePullPulseBtn, Qt::LeftButton);
    EXPECT_EQ(f->Memo1->toPlainText(), QStringLiteral("OK\nOK"));
    EXPECT_EQ(sim->state().acoustic.modeCommands, std::vector<uint8_t>({2, 2}));
    // A train twice: the running one is stopped with two 0x00 first, the log cleared.
    QTest::mouseClick(f->ModeTrainPulseBtn, Qt::LeftButton);
    QTest::mouseClick(f->ModeTrainPulseBtn, Qt::LeftButton);
    EXPECT_EQ(f->Memo1->toPlainText(), QStringLiteral("OK"));
    EXPECT_EQ(sim->receivedBytes().count('\0'), 2);
    EXPECT_EQ(sim->state().acoustic.modeCommands, std::vector<uint8_t>({2, 2, 3, 3}));

    TTxControlerFrame::Kill();
    const QStringList lines = Lines(dir + QStringLiteral("/test.TXD"));
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(polls) + 1);
    EXPECT_EQ(lines[0], QStringLiteral("#\tDate Time\tData\tRec ID\tMeas ID\tTemp\tPress"));
    int last = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), 7) << lines[i].toStdString();
        EXPECT_EQ(f[0], QString::number(i));
        EXPECT_EQ(f[2].size(), 12);
        EXPECT_EQ(f[3], QStringLiteral("1"));
        EXPECT_GT(f[4].toInt(), last);  // the measurement number runs on
        last = f[4].toInt();
        EXPECT_EQ(f[5], QStringLiteral("528"));
        EXPECT_EQ(f[6], QStringLiteral("800"));
    }
    EXPECT_EQ(DataRowCount(dir + QStringLiteral("/M0001.Tx")), static_cast<int>(polls));
}

// Stop cuts short a poll whose echo the transmitter holds back. Until the
// poll's read would have given up (the link's read time-out after it was
// sent) whatever comes is thrown away, and only then is the link used
// again; meanwhile the window is served. An echo later than that is no
// answer to the poll: once it has come, the next command's own clear takes
// it. Either way a single pulse reaches the transmitter, and a recording
// started at once writes only the transmitter's values.
struct TLateEcho {
    const char* Name;
    int DelayMs;
    bool PastTheReadTimeOut;
};

void PrintTo(const TLateEcho& AEcho, std::ostream* AOut)
{
    *AOut << AEcho.Name;
}

class AcousticLateAnswerTest : public AcousticPanelTest, public ::testing::WithParamInterface<TLateEcho> {
protected:
    // The link's read time-out as the program has it.
    static constexpr int ReadTimeOutMs = 2000;

    // Polls until one is answered, holds back the echo of the next and
    // stops while it is held back; returns the polls answered.
    quint32 StopAPollWithALateEcho(TTxControlerFrame* f)
    {
        QTest::mouseClick(f->ModeINCPullBtn, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([f] { return f->Worker().PullCount() >= 1; }, 20000));
        sim->addFault(Fault{FaultKind::SlowEcho, 40, 1, GetParam().DelayMs});
        // The poll it delays has been heard: Stop comes while its echo is held back.
        EXPECT_TRUE(QTest::qWaitFor([this] { return sim->faults().empty(); }, 20000));
        const qsizetype sent = sim->sentBytes().size();

        QElapsedTimer clock;
        clock.start();
        bool stopping = true;
        bool served = false;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { served = served || stopping; });
        tick.start(20);
        QTest::mouseClick(f->StopBtn, Qt::LeftButton);
        stopping = false;
        const qint64 took = clock.elapsed();
        EXPECT_TRUE(f->Worker().Idle());
        EXPECT_LT(took, ReadTimeOutMs + 1500);
        EXPECT_TRUE(served || took < 200) << took << " ms without serving the window";
        // The late echo has reached the link before the next command.
        if (GetParam().PastTheReadTimeOut) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return sim->sentBytes().size() > sent && Form2().ComPort().InputCount() > 0; }, 10000));
        }
        return f->Worker().PullCount();
    }
};

TEST_P(AcousticLateAnswerTest, TransmitterLateAnswerToAStoppedPoll)
{
    TTxControlerFrame* f = OpenTransmitterPanel(ReadTimeOutMs);
    f->SpinEdit1->setValue(0);
    quint32 polls = StopAPollWithALateEcho(f);
    QTest::mouseClick(f->ModePullPulseBtn, Qt::LeftButton);
    EXPECT_EQ(f->Memo1->toPlainText(), QStringLiteral("OK"));
    EXPECT_EQ(sim->state().acoustic.modeCommands, std::vector<uint8_t>({2}));

    polls += StopAPollWithALateEcho(f);
    QTest::mouseClick(f->ModeINCPullBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([f] { return f->Worker().PullCount() >= 3; }, 20000));
    QTest::mouseClick(f->StopBtn, Qt::LeftButton);
    polls += f->Worker().PullCount();
    TTxControlerFrame::Kill();

    const QStringList lines = Lines(dir + QStringLiteral("/test.TXD"));
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(polls) + 1);
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), 7) << lines[i].toStdString();
        EXPECT_EQ(f.mid(3, 1) + f.mid(5), QStringList({"1", "528", "800"})) << lines[i].toStdString();
    }
}

// One echo within the quiet spell the link used to wait for, one after it
// but within the read time-out, one past the read time-out.
INSTANTIATE_TEST_SUITE_P(EchoDelays, AcousticLateAnswerTest,
                         ::testing::Values(TLateEcho{"WithinAQuietSpell", 400, false},
                                           TLateEcho{"WithinTheReadTimeOut", 800, false},
                                           TLateEcho{"PastTheReadTimeOut", 2500, true}),
                         [](const ::testing::TestParamInfo<TLateEcho>& AInfo) { return std::string(AInfo.param.Name); });

// The panel ended (as the program's close ends it) while a button's stop
// waits out the cut poll's late answer: the wait runs to its end, and the
// button then uses nothing of the panel. No command reaches the
// transmitter after the end, the link is free, and the polls answered
// before it are in "test.TXD" and the "Tx" set.
struct TEndedDuringStop {
    const char* Name;
    QPushButton* TTxControlerFrame::*Button;
};

void PrintTo(const TEndedDuringStop& AEnd, std::ostream* AOut)
{
    *AOut << AEnd.Name;
}

class AcousticPanelEndedTest : public AcousticPanelTest, public ::testing::WithParamInterface<TEndedDuringStop> {};

TEST_P(AcousticPanelEndedTest, ThePanelIsNotUsedAfterItsEnd)
{
    TTxControlerFrame* f = OpenTransmitterPanel(2000);
    f->SpinEdit1->setValue(0);
    QTest::mouseClick(f->ModeINCPullBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([f] { return f->Worker().PullCount() >= 1; }, 20000));
    // The next poll's echo comes too late: Stop cuts it and waits.
    sim->addFault(Fault{FaultKind::SlowEcho, 40, 1, 2500});
    ASSERT_TRUE(QTest::qWaitFor([this] { return sim->faults().empty(); }, 20000));

    QPushButton* button = f->*GetParam().Button;
    quint32 polls = 0;
    bool ended = false;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (ended || RunningEntry() != QLatin1String("Wait for a late answer"))
            return;
        ended = true;
        polls = TTxControlerFrame::Current()->Worker().PullCount();
        TTxControlerFrame::Kill();
    });
    during.start(5);
    button->click();
    during.stop();

    ASSERT_TRUE(ended) << "the stop did not wait for the late answer";
    EXPECT_EQ(TTxControlerFrame::Current(), nullptr);
    EXPECT_FALSE(EntryRunning());
    EXPECT_FALSE(LinkHeld());
    EXPECT_TRUE(sim->state().acoustic.modeCommands.empty());
    EXPECT_EQ(sim->receivedBytes().count('\0'), 0);
    EXPECT_EQ(Lines(dir + QStringLiteral("/test.TXD")).size(), static_cast<qsizetype>(polls) + 1);
    EXPECT_EQ(DataRowCount(dir + QStringLiteral("/M0001.Tx")), static_cast<int>(polls));
}

// Stop itself, Close (which stops first) and a command button (which stops
// what runs before it sends).
INSTANTIATE_TEST_SUITE_P(
    Buttons, AcousticPanelEndedTest,
    ::testing::Values(TEndedDuringStop{"Stop", &TTxControlerFrame::StopBtn},
                      TEndedDuringStop{"Close", &TTxControlerFrame::DieBtn},
                      TEndedDuringStop{"Pulse", &TTxControlerFrame::ModePullPulseBtn}),
    [](const ::testing::TestParamInfo<TEndedDuringStop>& AInfo) { return std::string(AInfo.param.Name); });

// A panel's dialog is up when the program's close ends the panel; the
// dialog is then confirmed. The button uses nothing of the panel after
// it: nothing reaches the recorder and the link is free.
struct TEndedUnderDialog {
    const char* Name;
    bool Receiver;
    const char* Button;
};

void PrintTo(const TEndedUnderDialog& AEnd, std::ostream* AOut)
{
    *AOut << AEnd.Name;
}

class AcousticPanelEndedUnderDialogTest : public AcousticPanelTest,
                                          public ::testing::WithParamInterface<TEndedUnderDialog> {};

TEST_P(AcousticPanelEndedUnderDialogTest, ThePanelIsNotUsedAfterItsEnd)
{
    const TEndedUnderDialog& c = GetParam();
    QWidget* panel = nullptr;
    if (c.Receiver) {
        Connect(Config(BrakkaRxNr));
        panel = TRxControlerFrame::Execute(&owner, data);
    } else {
        panel = OpenTransmitterPanel();
    }
    ASSERT_NE(panel, nullptr);
    auto* button = panel->findChild<QPushButton*>(QString::fromLatin1(c.Button));
    ASSERT_NE(button, nullptr);
    const qsizetype received = sim->receivedBytes().size();

    bool ended = false;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        const QPointer<QWidget> dialog = QApplication::activeModalWidget();
        if (ended || !dialog)
            return;
        ended = true;
        TTxControlerFrame::Kill();
        TRxControlerFrame::Kill();
        ASSERT_FALSE(dialog.isNull()) << "the dialog went with the panel";
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    during.start(5);
    button->click();
    during.stop();

    ASSERT_TRUE(ended) << "no dialog came up";
    EXPECT_EQ(TTxControlerFrame::Current(), nullptr);
    EXPECT_EQ(TRxControlerFrame::Current(), nullptr);
    EXPECT_FALSE(LinkHeld());
    EXPECT_EQ(sim->receivedBytes().size(), received);
    EXPECT_TRUE(boxes.Shown.isEmpty()) << boxes.Shown.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, AcousticPanelEndedUnderDialogTest,
    ::testing::Values(TEndedUnderDialog{"TransmitterConfig", false, "ConfigBtn"},
                      TEndedUnderDialog{"TransmitMes", false, "Train41Btn"},
                      TEndedUnderDialog{"ReceiverConfig", true, "ConfigBtn"}),
    [](const ::testing::TestParamInfo<TEndedUnderDialog>& AInfo) { return std::string(AInfo.param.Name); });

// The transmitter panel's "OnLineRefMeter": a chart of its own that plots,
// at its interval, the newest temperature the panel measured (a gap while
// there is none yet); it writes no file and leaves the online state alone.
TEST_F(AcousticPanelTest, TransmitterReferenceMeter)
{
    TTxControlerFrame* f = OpenTransmitterPanel();
    QTest::mouseClick(f->OnLineRefMeterBtn, Qt::LeftButton);
    TOnlRefMeters* meter = TOnlRefMeters::Current();
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->GroupBox1->title(), QStringLiteral("Online Measurement"));
    EXPECT_EQ(meter->Data().GetSeries(0).FCaption, QStringLiteral("T"));
    meter->SpinEdit1->setValue(200);
    ASSERT_TRUE(QTest::qWaitFor([meter] { return meter->Data().DataCount2() >= 1; }, 20000));
    EXPECT_GT(meter->Data().ReadMeas(0, 0), NullThreshold);  // a gap
    EXPECT_FALSE(OnlineMeasurementActive());
    EXPECT_EQ(LinkHolder(), TLinkJob::TestController);  // the panel's, not an online run

    f->SpinEdit1->setValue(0);
    QTest::mouseClick(f->ModeINCPullBtn, Qt::LeftButton);
    const auto plotted = [meter] {
        const TData& d = meter->Data();
        return d.DataCount2() > 0 && d.ReadMeas(0, d.DataCount2() - 1) < NullThreshold;
    };
    ASSERT_TRUE(QTest::qWaitFor(plotted, 20000));
    const TData& d = meter->Data();
    EXPECT_EQ(d.ReadMeas(0, d.DataCount2() - 1), 528);
    EXPECT_EQ(d.MeasurementNumber(d.DataCount2() - 1), static_cast<uint32_t>(d.DataCount2()));
    QTest::mouseClick(f->StopBtn, Qt::LeftButton);

    QTest::mouseClick(meter->Clbut, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return TOnlRefMeters::Current() == nullptr; }, 5000));
    TTxControlerFrame::Kill();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), (QStringList{"M0001.Tx", "test.TXD"}));
}

// "Retrieve MES packages" with the "MAT" pattern and the id 5: the wrap
// 16383 -> 0 passes, a corrupt package and a gap in the numbers are
// errors, a long pause counts a lost window and its packs, a short package
// is reported and not counted. The log never shows more than ten lines.
TEST_F(AcousticPanelTest, ReceiverRetrievesAScriptedStream)
{
    RecorderConfig c = Config(BrakkaRxNr);
    c.acoustic.streamIntervalMs = 400;
    QByteArray corrupt = MatPackage(5, 2);
    corrupt[3] = 0;
    c.acoustic.stream = {{MatPackage(5, 16382), 0}, {MatPackage(5, 16383), 0}, {MatPackage(5, 0), 0},
                         {MatPackage(5, 1), 0},     {corrupt, 0},               {MatPackage(5, 3), 0},
                         {MatPackage(5, 4), 2100}, {MatPackage(5, 6), 0},      {MatPackage(5, 7).left(4), 0}};
    Connect(c);
    TRxControlerFrame* f = TRxControlerFrame::Execute(&owner, data);
    f->ComboBox1->setCurrentIndex(3);
    f->ComboBox1Click();
    f->IDSpn->setValue(5);
    f->IntervalSpn->setValue(400);
    int most = 0;
    QObject::connect(f->Memo1, &QPlainTextEdit::textChanged, f,
                     [&most, f] { most = std::max(most, f->Memo1->document()->blockCount()); });

    QTest::mouseClick(f->ReadMESBtn, Qt::LeftButton);
    EXPECT_TRUE(f->StopBtn->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([f] { return f->Memo1->toPlainText().contains(QStringLiteral("Error 4/6")); },
                                30000))
        << f->Memo1->toPlainText().toStdString();
    const TStatisticsCounts s = f->Statistics().Snapshot();
    EXPECT_EQ(s.OK, 6u);
    EXPECT_EQ(s.Errors, 2u);
    EXPECT_EQ(s.Error, (std::array<uint32_t, 6>{0, 0, 0, 1, 0, 0}));
    EXPECT_GE(s.PackLostError, 1u);
    EXPECT_GE(s.PackLostCountError, 3u);
    EXPECT_LE(most, 10);
    EXPECT_TRUE(f->Memo2->toPlainText().startsWith(QStringLiteral("Total received: 8\nPacks with errors: 2\n")))
        << f->Memo2->toPlainText().toStdString();

    QTest::mouseClick(f->StopBtn, Qt::LeftButton);
    EXPECT_TRUE(f->Worker().Idle());
    ASSERT_TRUE(QTest::qWaitFor([this] { return sim->state().acoustic.streamsEnded == 1; }, 5000));

    TRxControlerFrame::Kill();
    const QStringList rxd = Lines(dir + QStringLiteral("/test.RXD"));
    ASSERT_EQ(rxd.size(), 9);
    EXPECT_EQ(rxd.last().section(QLatin1Char('\t'), 0, 0), QString::number(s.Total()));
    EXPECT_EQ(Lines(dir + QStringLiteral("/test.log")).size(), 9);
    EXPECT_EQ(DataRowCount(dir + QStringLiteral("/M0001.Rx")), 8);
}

// Every answered poll hands its package to the comparison tool (85); the
// tool gets the bytes "test.TXD" shows, in the order of the polls.
TEST_F(AcousticPanelTest, TransmitterPackagesReachTheCompareTool)
{
    FakeCompareTool tool(false);
    TTxControlerFrame* f = OpenTransmitterPanel();
    f->SpinEdit1->setValue(0);
    QTest::mouseClick(f->ModeINCPullBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&tool] { return tool.Messages().size() >= 3; }, 20000));
    QTest::mouseClick(f->StopBtn, Qt::LeftButton);
    EXPECT_TRUE(f->Worker().Idle());
    TTxControlerFrame::Kill();

    const QStringList lines = Lines(dir + QStringLiteral("/test.TXD"));
    ASSERT_GE(lines.size(), 4);
    for (int i = 0; i < 3; ++i) {
        const QByteArray package = QByteArray::fromHex(lines[i + 1].section(QLatin1Char('\t'), 2, 2).toLatin1());
        EXPECT_EQ(tool.Messages()[i], CompareMessage(85, package)) << i;
    }
}

// A tool that takes the packages but never answers holds no poll up for
// long: the polls go on, each package is offered, and Stop is not kept
// waiting for the tool.
TEST_F(AcousticPanelTest, TransmitterPollsOnPastAMuteCompareTool)
{
    FakeCompareTool tool(true);
    TTxControlerFrame* f = OpenTransmitterPanel();
    f->SpinEdit1->setValue(0);
    QTest::mouseClick(f->ModeINCPullBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([f] { return f->Worker().PullCount() >= 3; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&tool] { return tool.Messages().size() >= 3; }, 10000));
    QTest::mouseClick(f->StopBtn, Qt::LeftButton);
    EXPECT_TRUE(f->Worker().Idle());
    EXPECT_EQ(f->Command(), TTxCommand::cStop);
    // The link is free at once for the next command.
    QTest::mouseClick(f->ModePullPulseBtn, Qt::LeftButton);
    EXPECT_EQ(f->Memo1->toPlainText(), QStringLiteral("OK"));
}

// The receiver hands every complete package to the comparison tool (25);
// a short read sends nothing.
TEST_F(AcousticPanelTest, ReceiverPackagesReachTheCompareTool)
{
    FakeCompareTool tool(false);
    RecorderConfig c = Config(BrakkaRxNr);
    c.acoustic.streamIntervalMs = 200;
    c.acoustic.stream = {{MatPackage(5, 1), 0}, {MatPackage(5, 2), 0}, {MatPackage(5, 3).left(4), 0}};
    Connect(c);
    TRxControlerFrame* f = TRxControlerFrame::Execute(&owner, data);
    QTest::mouseClick(f->ReadMESBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([f] { return f->Memo1->toPlainText().contains(QStringLiteral("Error 4/6")); },
                                30000))
        << f->Memo1->toPlainText().toStdString();
    QTest::mouseClick(f->StopBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&tool] { return tool.Messages().size() >= 2; }, 10000));
    EXPECT_EQ(tool.Messages(),
              (QList<QByteArray>{CompareMessage(25, MatPackage(5, 1)), CompareMessage(25, MatPackage(5, 2))}));
}

// "test.TXD" stops taking lines while "Measure and Transmit" polls: the
// run stops at that poll with an "IO Error" box naming the file; every
// line before stays whole and the "Tx" set keeps every answered poll. A
// file that cannot be opened at all refuses the next run before a poll.
TEST_F(AcousticPanelTest, TransmitterStopsWhenItsTestFileCannotBeWritten)
{
    TTxControlerFrame* f = OpenTransmitterPanel();
    f->SpinEdit1->setValue(0);
    QTest::mouseClick(f->ModeINCPullBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([f] { return f->Worker().PullCount() >= 3; }, 20000));
    const QString txd = dir + QStringLiteral("/test.TXD");
    {
        FileSizeLimit full(QFileInfo(txd).size());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes.Shown.isEmpty(); }, 20000));
    }
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_TRUE(boxes.Shown[0].startsWith(QStringLiteral("IO Error|Could not write ") + QDir::toNativeSeparators(txd) +
                                          QLatin1Char('\r')))
        << boxes.Shown[0].toStdString();
    EXPECT_TRUE(boxes.Shown[0].endsWith(QStringLiteral("\rThe test recording is stopped")));
    EXPECT_TRUE(f->Worker().Idle());
    EXPECT_FALSE(f->StopBtn->isEnabled());
    EXPECT_EQ(f->Command(), TTxCommand::cStop);
    const quint32 polls = f->Worker().PullCount();
    const int served = sim->state().acoustic.polls;

    // The header and one whole line for each poll but the refused last one.
    EXPECT_TRUE(ReadAll(txd).endsWith("\r\n"));
    const QStringList lines = Lines(txd);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(polls));
    for (int i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].split(QLatin1Char('\t')).size(), 7) << lines[i].toStdString();
        EXPECT_EQ(lines[i].section(QLatin1Char('\t'), 0, 0), QString::number(i));
    }

    ASSERT_TRUE(QFile::rename(txd, dir + QStringLiteral("/kept.TXD")));
    ASSERT_TRUE(QDir().mkdir(txd));
    QTest::mouseClick(f->ModeINCPullBtn, Qt::LeftButton);
    ASSERT_EQ(boxes.Shown.size(), 2);
    EXPECT_TRUE(boxes.Shown[1].startsWith(QStringLiteral("IO Error|Could not write ") + QDir::toNativeSeparators(txd)));
    EXPECT_TRUE(boxes.Shown[1].endsWith(QStringLiteral("\rThe test recording is not started")));
    EXPECT_FALSE(f->StopBtn->isEnabled());
    EXPECT_TRUE(f->Worker().Idle());
    EXPECT_EQ(sim->state().acoustic.polls, served);

    TTxControlerFrame::Kill();
    EXPECT_EQ(boxes.Shown.size(), 2);
    EXPECT_EQ(DataRowCount(dir + QStringLiteral("/M0001.Tx")), static_cast<int>(polls));
}

// The receiver's files stop taking lines between two packages: the next
// package stops the retrieval with an "IO Error" box naming "test.log"
// (written first), the receiver is told to leave its mode, and "test.log"
// and "test.RXD" keep the lines of the packages before. An "Rx" set that
// cannot be written when the panel goes is named in a box as well.
TEST_F(AcousticPanelTest, ReceiverStopsWhenItsFilesCannotBeWritten)
{
    RecorderConfig c = Config(BrakkaRxNr);
    c.acoustic.streamIntervalMs = 100;
    c.acoustic.stream = {{MatPackage(5, 1), 0}, {MatPackage(5, 2), 0}, {MatPackage(5, 3), 0},
                         {MatPackage(5, 4), 1500}, {MatPackage(5, 5), 3000}};
    Connect(c);
    TRxControlerFrame* f = TRxControlerFrame::Execute(&owner, data);
    QTest::mouseClick(f->ReadMESBtn, Qt::LeftButton);
    const QString rxd = dir + QStringLiteral("/test.RXD");
    const QString log = dir + QStringLiteral("/test.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lines(rxd).size() == 4; }, 20000));
    {
        // In the pause before the fourth package.
        FileSizeLimit full(std::min(QFileInfo(rxd).size(), QFileInfo(log).size()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes.Shown.isEmpty(); }, 20000));
    }
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_TRUE(boxes.Shown[0].startsWith(QStringLiteral("IO Error|Could not write ") + QDir::toNativeSeparators(log) +
                                          QLatin1Char('\r')))
        << boxes.Shown[0].toStdString();
    EXPECT_TRUE(boxes.Shown[0].endsWith(QStringLiteral("\rThe test recording is stopped")));
    EXPECT_TRUE(f->Worker().Idle());
    EXPECT_FALSE(f->StopBtn->isEnabled());
    EXPECT_EQ(f->Command(), TRxControlerFrame::TCommand::cStop);
    ASSERT_TRUE(QTest::qWaitFor([this] { return sim->state().acoustic.streamsEnded == 1; }, 5000));
    EXPECT_EQ(sim->state().acoustic.packagesStreamed, 4);

    for (const QString& file : {rxd, log}) {
        EXPECT_TRUE(ReadAll(file).endsWith("\r\n")) << file.toStdString();
        const QStringList lines = Lines(file);
        ASSERT_EQ(lines.size(), 4) << file.toStdString();
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(lines[i].section(QLatin1Char('\t'), 0, 0), QString::number(i)) << lines[i].toStdString();
    }

    const QString set = dir + QStringLiteral("/M0001.Rx");
    ASSERT_TRUE(QDir().mkdir(set));
    TRxControlerFrame::Kill();
    ASSERT_EQ(boxes.Shown.size(), 2);
    EXPECT_TRUE(boxes.Shown[1].startsWith(QStringLiteral("IO Error|")) && boxes.Shown[1].contains(set))
        << boxes.Shown[1].toStdString();
}
