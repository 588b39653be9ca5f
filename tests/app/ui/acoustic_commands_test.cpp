// The Recorder menu's items of the acoustic transmitter (29) and receiver
// (30) in the running program, with the simulated recorder of that type on
// the link: the echo measurement, the receiver's Command 1 and the bench
// panels of Test Controller.
#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>
#include <gtest/gtest.h>

#include "app/main_form_state.h"
#include "app/ui/main_form.h"
#include "app/ui/program_startup.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/format_helpers.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "link/link_test_support.h"
#include "main_form_test_support.h"
#include "program_on_sim_fixture.h"
#include "link/link_owner.h"
#include "online/online_state.h"
#include "online/ui/controler_frames.h"
#include "online/ui/online_frame.h"
#include "data/ui/data_chart.h"
#include "data/ui/data_chart_frame.h"
#include "recorded_boxes.h"
#include "test_support.h"

namespace {

class AcousticCommandsTest : public TProgramOnSimTest {
protected:
    TMainForm* StartWith(const recsim::RecorderConfig& AConfig)
    {
        TMainForm* form = StartTheProgram();
        if (!form)
            return nullptr;
        const auto type = static_cast<TLoggerType>(AConfig.type);
        ResetLinkForTest(type, 1000);
        sim = std::make_unique<recsim::RecorderSim>(AConfig);
        QString error;
        EXPECT_TRUE(sim->start(&error)) << error.toStdString();
        ComPortNumber() = sim->slavePath();
        EXPECT_TRUE(ConnectLinkForTest(type));
        RecorderConnected() = true;
        DatFormatOptions().DecimalPointMode = 1;
        dir = MakeTempDir(QStringLiteral("B0001"));
        CurrentLogger().RecorderName = QStringLiteral("B0001");
        MainFormState().RecorderFileName = dir + QStringLiteral("/B0001.RID");
        MainFormState().DataFileName = dir + QStringLiteral("/B0001_1");
        return form;
    }

    static recsim::RecorderConfig Config(TLoggerType AType)
    {
        recsim::RecorderConfig c;
        c.type = AType;
        c.initialMode = recsim::RecorderMode::PcMode;
        c.pacing = false;
        c.handshakeTimeoutMs = 2000;
        return c;
    }

    void Trigger(TMainForm* AForm, const QString& AItem)
    {
        AForm->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
        QAction* a = AForm->Action(AItem);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isVisible() && a->isEnabled()) << AItem.toStdString();
        a->trigger();
    }

    bool RecorderMenuEnabled(TMainForm* AForm) const
    {
        return AForm->Menu(QStringLiteral("Recorder1"))->menuAction()->isEnabled();
    }

};

}  // namespace

// The transmitter: the echo measurement writes its ".TXD" beside the data
// file; the bench panel takes the Recorder menu until its Close.
TEST_F(AcousticCommandsTest, TransmitterEchoAndTestController)
{
    recsim::RecorderConfig c = Config(BrakkaTxNr);
    c.acoustic.package = QByteArray::fromHex("418203048506");
    TMainForm* form = StartWith(c);
    ASSERT_NE(form, nullptr);
    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    EXPECT_FALSE(form->Action(QStringLiteral("Command1"))->isVisible());

    Trigger(form, QStringLiteral("OnlineMeasurementTransmitandEcho1"));
    TOnlBrakka2Frame* frame = TOnlBrakka2Frame::Current();
    ASSERT_NE(frame, nullptr) << boxes.Shown.join('|').toStdString();
    EXPECT_FALSE(RecorderMenuEnabled(form));
    frame->SpinEdit1->setValue(200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Session().Readings() >= 1; }, 20000));
    frame->Clbut->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return TOnlBrakka2Frame::Current() == nullptr; }, 5000));
    EXPECT_TRUE(RecorderMenuEnabled(form));
    EXPECT_TRUE(QString::fromLatin1(ReadAll(dir + QStringLiteral("/B0001_1.TXD"))).contains(
        QStringLiteral("\t418203048506\r\n")));

    Trigger(form, QStringLiteral("TestControler"));
    TTxControlerFrame* panel = TTxControlerFrame::Current();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_TRUE(form->isAncestorOf(panel));
    EXPECT_FALSE(RecorderMenuEnabled(form));
    QTest::mouseClick(panel->ModePullStBtn, Qt::LeftButton);
    EXPECT_EQ(sim->state().acoustic.modeCommands, std::vector<uint8_t>({31}));
    // The panel's reference meter: a chart window among the program's
    // windows; the Recorder menu stays with the panel.
    QTest::mouseClick(panel->OnLineRefMeterBtn, Qt::LeftButton);
    TOnlRefMeters* meter = TOnlRefMeters::Current();
    ASSERT_NE(meter, nullptr);
    EXPECT_TRUE(form->isAncestorOf(meter));
    EXPECT_FALSE(RecorderMenuEnabled(form));
    QTest::mouseClick(meter->Clbut, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TOnlRefMeters::Current() == nullptr; }, 5000));
    EXPECT_FALSE(RecorderMenuEnabled(form));
    QTest::mouseClick(panel->DieBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TTxControlerFrame::Current() == nullptr; }, 5000));
    EXPECT_TRUE(RecorderMenuEnabled(form));
}

// The transmitter panel's Stop waits out the answer of the poll it cut (the
// transmitter holds its echo back). Meanwhile no end of the program takes
// its steps: the session's end, whether it may ask or not, and a signal's
// end refuse, and the panel stays. The program's close then ends the panel
// within the wait; back from it, Stop uses nothing of the panel, and the
// program has taken its closing steps.
TEST_F(AcousticCommandsTest, NoEndTakesItsStepsWhileTheTransmitterPanelsStopWaits)
{
    TMainForm* form = StartWith(Config(BrakkaTxNr));
    ASSERT_NE(form, nullptr);
    Trigger(form, QStringLiteral("TestControler"));
    TTxControlerFrame* panel = TTxControlerFrame::Current();
    ASSERT_NE(panel, nullptr);
    panel->SpinEdit1->setValue(0);
    panel->ModeINCPullBtn->click();
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->Worker().PullCount() >= 1; }, 20000));
    sim->addFault(recsim::Fault{recsim::FaultKind::SlowEcho, 40, 1, 3000});
    ASSERT_TRUE(QTest::qWaitFor([this] { return sim->faults().empty(); }, 20000));
    boxes.Shown.clear();

    const std::pair<const char*, std::function<bool()>> ends[] = {
        {"the session's end that may ask", [form] { return form->EndForSession(true); }},
        {"the session's end that asks nothing", [form] { return form->EndForSession(false); }},
        {"a signal's end", [form] { return form->EndForSignal(); }},
    };
    bool waited = false;
    bool closed = false;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (waited || RunningEntry() != QLatin1String("Wait for a late answer"))
            return;
        waited = true;
        for (const auto& [name, end] : ends) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(end());
            EXPECT_EQ(TTxControlerFrame::Current(), panel);
            EXPECT_TRUE(form->isVisible());
            EXPECT_TRUE(Form2().ComPort().IsOpen());
        }
        EXPECT_TRUE(boxes.Shown.isEmpty()) << boxes.Shown.join('|').toStdString();
        closed = form->close();
    });
    during.start(5);
    panel->StopBtn->click();
    during.stop();

    ASSERT_TRUE(waited) << "Stop did not wait for the late answer";
    EXPECT_TRUE(closed) << boxes.Shown.join('|').toStdString();
    EXPECT_EQ(TTxControlerFrame::Current(), nullptr);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(EntryRunning());
    EXPECT_TRUE(QString::fromLatin1(ReadAll(EventLog::LogFileName())).contains(QStringLiteral("]Closed Orbanel ")));
    EXPECT_FALSE(Form2().ComPort().IsOpen());
}

// The echo measurement whose ".TXD" cannot be written (a folder took its
// name): the run stops with the message naming the file, the Recorder menu
// comes back and the raw file keeps the reading.
TEST_F(AcousticCommandsTest, TransmitterEchoStopsWhenItsEchoFileCannotBeWritten)
{
    recsim::RecorderConfig c = Config(BrakkaTxNr);
    c.acoustic.package = QByteArray::fromHex("418203048506");
    TMainForm* form = StartWith(c);
    ASSERT_NE(form, nullptr);
    const QString echo = dir + QStringLiteral("/B0001_1.TXD");
    ASSERT_TRUE(QDir().mkdir(echo));

    Trigger(form, QStringLiteral("OnlineMeasurementTransmitandEcho1"));
    TOnlBrakka2Frame* frame = TOnlBrakka2Frame::Current();
    ASSERT_NE(frame, nullptr) << boxes.Shown.join('|').toStdString();
    frame->SpinEdit1->setValue(200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TOnlBrakka2Frame::Current() == nullptr; }, 20000));
    ASSERT_EQ(boxes.Shown.size(), 1) << boxes.Shown.join('|').toStdString();
    EXPECT_TRUE(boxes.Shown[0].startsWith(QStringLiteral("IO Error|Could not write ") + QDir::toNativeSeparators(echo)))
        << boxes.Shown[0].toStdString();
    EXPECT_TRUE(RecorderMenuEnabled(form));
    EXPECT_FALSE(ReadAll(dir + QStringLiteral("/0B0001.DAD")).isEmpty());
}

// The receiver: Command 1 listens to the packages the receiver sends and
// ends its mode with 0x00 on Exit; Test Controller opens the receiver's panel.
TEST_F(AcousticCommandsTest, ReceiverCommandOneAndTestController)
{
    recsim::RecorderConfig c = Config(BrakkaRxNr);
    c.acoustic.streamIntervalMs = 50;
    c.acoustic.stream = {{QByteArray::fromHex("958080808020"), 0}, {QByteArray::fromHex("A58080808020"), 0}};
    TMainForm* form = StartWith(c);
    ASSERT_NE(form, nullptr);

    Trigger(form, QStringLiteral("Command1"));
    TOnlBrakka2Frame* frame = TOnlBrakka2Frame::Current();
    ASSERT_NE(frame, nullptr) << boxes.Shown.join('|').toStdString();
    frame->SpinEdit1->setValue(200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Session().Unit().DataCount2() == 2; }, 20000));
    frame->Clbut->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim->state().acoustic.streamsEnded == 1; }, 5000));
    EXPECT_TRUE(RecorderMenuEnabled(form));

    Trigger(form, QStringLiteral("TestControler"));
    ASSERT_NE(TRxControlerFrame::Current(), nullptr);
    EXPECT_EQ(TTxControlerFrame::Current(), nullptr);
    // The program's end frees the panel.
    program->MainForm()->close();
    EXPECT_EQ(TRxControlerFrame::Current(), nullptr);
}

// Command 1 whose raw file cannot be created (the recorder's folder is
// gone) after the receiver took the command: the receiver is told to leave
// its pass-through mode, and the user is told why the run did not start.
TEST_F(AcousticCommandsTest, ReceiverCommandOneWhoseRawFileCannotBeCreatedEndsTheMode)
{
    recsim::RecorderConfig c = Config(BrakkaRxNr);
    c.acoustic.streamIntervalMs = 50;
    c.acoustic.stream = {{QByteArray::fromHex("958080808020"), 0}};
    TMainForm* form = StartWith(c);
    ASSERT_NE(form, nullptr);
    const QString gone = dir + QStringLiteral("/gone");
    MainFormState().RecorderFileName = gone + QStringLiteral("/B0001.RID");

    Trigger(form, QStringLiteral("Command1"));
    EXPECT_EQ(TOnlBrakka2Frame::Current(), nullptr);
    QElapsedTimer waited;
    waited.start();
    while (sim->state().acoustic.streamsEnded == 0 && waited.elapsed() < 5000)
        QTest::qWait(10);
    EXPECT_EQ(sim->state().acoustic.streamsEnded, 1);
    EXPECT_EQ(boxes.Shown.filter(QStringLiteral("Cannot create ") + gone + QStringLiteral("/0B0001.DAD")).size(), 1)
        << boxes.Shown.join('|').toStdString();
    EXPECT_TRUE(RecorderMenuEnabled(form));
    EXPECT_FALSE(QFileInfo::exists(gone));
}

namespace {

// The pop-up tag's "Online Secondary Measurements" and "Online Burn Wire":
// each its own files; the burn-wire chart shows the raw set.
TEST_F(AcousticCommandsTest, PopUpTagSecondaryAndBurnWireFromTheMenu)
{
    recsim::RecorderConfig c = Config(PTHverixNr);
    c.liveSamples[34] = {{0x1234}};
    TMainForm* form = StartWith(c);
    ASSERT_NE(form, nullptr);
    struct Case {
        const char* item;
        const char* dad;
        const char* rawSet;
        QStringList lines;
    } cases[] = {
        {"OnlineSecondaryMeasurements", "DAD2", "ONB2", {"16", "0", "32", "0", "48", "0", "64", "0"}},
        {"OnlineBurnWire1", "DADBW", "OBB", {"52", "18"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.item);
        Trigger(form, QString::fromLatin1(k.item));
        TOnlBrakka2Frame* frame = TOnlBrakka2Frame::Current();
        ASSERT_NE(frame, nullptr) << boxes.Shown.join('|').toStdString();
        EXPECT_TRUE(LinkHeld());
        EXPECT_FALSE(RecorderMenuEnabled(form));
        frame->SpinEdit1->setValue(200);
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Session().Readings() >= 1; }, 20000));
        if (QString::fromLatin1(k.item) == QLatin1String("OnlineBurnWire1"))
            EXPECT_EQ(&frame->Chart()->Frame()->Data(), &frame->Session().Bin());
        frame->Clbut->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return TOnlBrakka2Frame::Current() == nullptr; }, 5000));
        EXPECT_FALSE(LinkHeld());
        EXPECT_TRUE(RecorderMenuEnabled(form));
        const QStringList lines =
            QString::fromLatin1(ReadAll(dir + QStringLiteral("/0B0001.") + QString::fromLatin1(k.dad)))
                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), k.lines.size());
        EXPECT_EQ(lines.mid(0, k.lines.size()), k.lines);
        EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/0B0001.") + QString::fromLatin1(k.rawSet)));
    }
}

}  // namespace
