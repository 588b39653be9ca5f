// Recorder > Test Controller for the satellite pop-up tag in the running
// program, against the simulated tag through the real serial port: Engage,
// a single command, Disengage and Close from the panel; the Recorder menu is
// disabled while the panel is open and enabled again after it.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/main_form_state.h"
#include "app/ui/main_form.h"
#include "app/ui/program_startup.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "foundation/recorder_state.h"
#include "link/link_test_support.h"
#include "main_form_test_support.h"
#include "program_on_sim_fixture.h"
#include "recorded_boxes.h"
#include "satellite/pthverix_commands.h"
#include "satellite/tag_user_values.h"
#include "satellite/ui/argos_controller_frame.h"
#include "tag_values_steps.h"
#include "test_support.h"

namespace {

class ArgosControllerCommandsTest : public TProgramOnSimTest {
protected:
    // The program with the tag on the link; its transceiver files beside the
    // program and its program already stored in the tag.
    TMainForm* Start()
    {
        TMainForm* form = StartTheProgram();
        if (!form)
            return nullptr;
        QDir(home).mkpath(QStringLiteral("Artic"));
        const QString artic = home + QStringLiteral("/Artic/");
        WriteTestBytes(artic + "p1.c.x.PMEM", "00000000" + QByteArray(512, '1') + "\r\n");  // 256 bytes of 0x11
        WriteTestBytes(artic + "p1.c.x.XMEM", "\r\n");
        WriteTestBytes(artic + "p1.c.x.YMEM", "\r\n");
        WriteTestBytes(artic + "Release_README.txt",
                  "ARTIC_0v104_x\r\nCRC checksum values:\r\n\r\n\r\nP: 1\r\nX: 2\r\nY: 3\r\n\r\n");

        recsim::RecorderConfig c;
        c.type = PTHverixNr;
        c.initialMode = recsim::RecorderMode::PcMode;
        c.pacing = false;
        c.handshakeTimeoutMs = 2000;
        ResetLinkForTest(PTHverixNr, 1000);
        sim = std::make_unique<recsim::RecorderSim>(c);
        QString error;
        EXPECT_TRUE(sim->start(&error)) << error.toStdString();
        sim->editState([](recsim::RecorderState& st) {
            st.articHeader = QByteArray::fromHex("000100000000");
            st.articProgram = QByteArray(256, '\x11');
            st.artic.crc = QByteArray::fromHex("000001000002000003");
        });
        ComPortNumber() = sim->slavePath();
        EXPECT_TRUE(ConnectLinkForTest(PTHverixNr));
        RecorderConnected() = true;
        dir = MakeTempDir(QStringLiteral("T0001"));
        MainFormState().RecorderFileName = dir + QStringLiteral("/T0001.RID");
        // The transceiver's pauses at a twentieth.
        PtHverixTiming().WaitPercent = 5;
        return form;
    }

    QPushButton* Button(const char* AName)
    {
        TArgosControllerFrame* frame = TArgosControllerFrame::Current();
        return frame ? frame->findChild<QPushButton*>(QString::fromLatin1(AName)) : nullptr;
    }

    // Waits until the panel is back at rest and its worker idle.
    bool Settled()
    {
        return QTest::qWaitFor(
            [] {
                TArgosControllerFrame* f = TArgosControllerFrame::Current();
                return f && f->Phase() == TArgosControllerFrame::TPhase::Idle && f->Controller().IsDone();
            },
            60000);
    }

};

TEST_F(ArgosControllerCommandsTest, EngageCommandDisengageClose)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    QAction* item = form->Action(QStringLiteral("TestControler"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isVisible() && item->isEnabled());
    item->trigger();
    TArgosControllerFrame* frame = TArgosControllerFrame::Current();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(form->Menu(QStringLiteral("Recorder1"))->menuAction()->isEnabled());
    auto* memo1 = frame->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    ASSERT_NE(memo1, nullptr);
    // The worker starts idle: the log opens with the banner.
    EXPECT_TRUE(QTest::qWaitFor([memo1] { return memo1->toPlainText().contains("********Done********"); }, 10000));

    // Engage: power off, a pause, then the start from the stored program.
    QTest::mouseClick(Button("EngageBtn"), Qt::LeftButton);
    EXPECT_FALSE(Button("EngageBtn")->isEnabled());
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(Button("EngageBtn")->isEnabled());
    EXPECT_TRUE(sim->state().artic.flashed);
    EXPECT_TRUE(memo1->toPlainText().contains("StartArticR1\n"));
    EXPECT_TRUE(memo1->toPlainText().contains("  CheckArticProgramCrc\n  True\nTrue\n"));
    EXPECT_TRUE(QTest::qWaitFor(
        [frame] { return frame->findChild<QFrame*>("InterruptLine1")->property("lamp").toString() == "on"; }, 5000));
    EXPECT_EQ(frame->findChild<QFrame*>("Register1")->property("lamp").toString(), "on");

    // A single command, then the worker is idle again.
    sim->editState([](recsim::RecorderState& st) { st.artic.intReg = {0x81, 0x00, 0x00}; });
    QTest::mouseClick(Button("ReadINTRegBtn"), Qt::LeftButton);
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(QTest::qWaitFor(
        [frame] { return frame->findChild<QFrame*>("RegInt_07")->property("lamp").toString() == "on"; }, 5000));
    EXPECT_EQ(frame->findChild<QFrame*>("RegInt_01")->property("lamp").toString(), "off");

    // Disengage: the transceiver powered off, the register read back.
    const int offs = sim->commandCount(0x30);
    QTest::mouseClick(Button("DisengageBtn"), Qt::LeftButton);
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(sim->waitForCommandCount(0x30, offs + 1, 30000));
    EXPECT_EQ(sim->commandCount(0x30), offs + 1);
    EXPECT_FALSE(sim->state().artic.powered);

    // Close: the panel goes, the Recorder menu comes back.
    QTest::mouseClick(Button("Button29"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([] { return TArgosControllerFrame::Current() == nullptr; }, 30000));
    EXPECT_TRUE(form->Menu(QStringLiteral("Recorder1"))->menuAction()->isEnabled());
}

// Closing the main window while a sequence runs ends the panel and its worker.
TEST_F(ArgosControllerCommandsTest, MainWindowCloseEndsARunningSequence)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    sim->editState([](recsim::RecorderState& st) { st.artic.sky.detectPolls = -1; });
    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    form->Action(QStringLiteral("TestControler"))->trigger();
    ASSERT_NE(TArgosControllerFrame::Current(), nullptr);
    QTest::mouseClick(Button("SatelliteDetectionBtn"), Qt::LeftButton);
    ASSERT_TRUE(sim->waitForCommandCount(0x61, 2, 20000));
    form->close();
    EXPECT_EQ(TArgosControllerFrame::Current(), nullptr);
}

// The program's close while the panel's "Interactive Test" question is up
// (a session's end that may ask closes the window so) ends the panel; the
// question, answered Yes afterwards, starts nothing on the panel that is gone.
TEST_F(ArgosControllerCommandsTest, AnswerToTheInteractiveTestAfterTheCloseStartsNothing)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    form->Action(QStringLiteral("TestControler"))->trigger();
    ASSERT_NE(TArgosControllerFrame::Current(), nullptr);
    ASSERT_TRUE(Settled());

    class TCloseUnderQuestion : public TRecordedBoxes {
    public:
        int ShowMessageBox(const QString& caption, const QString& text, int type) override
        {
            const int answer = TRecordedBoxes::ShowMessageBox(caption, text, type);
            if (caption != QLatin1String("Interactive Test"))
                return answer;
            Closed = Form->close();
            return IDYES;
        }
        TMainForm* Form = nullptr;
        bool Closed = false;
    } boxesClosing;
    boxesClosing.Form = form;
    SetMessageBoxPresenter(&boxesClosing);
    QPushButton* interactive = Button("InteractiveTestBtn");
    ASSERT_NE(interactive, nullptr);
    interactive->click();
    SetMessageBoxPresenter(&boxes);

    ASSERT_TRUE(boxesClosing.Contains(QStringLiteral("Start the interactive test?")))
        << boxesClosing.Shown.join('|').toStdString();
    EXPECT_TRUE(boxesClosing.Closed) << boxesClosing.Shown.join('|').toStdString();
    EXPECT_EQ(TArgosControllerFrame::Current(), nullptr);
    EXPECT_FALSE(form->isVisible());
}

// A downlink test needs the tag's downlink address: without it the button
// asks. Cancel: nothing stored, nothing sent; answered: stored, and the test
// runs on it (it transmits, then reads what the tag heard).
TEST_F(ArgosControllerCommandsTest, DownlinkTestAsksForTheTagsAddress)
{
    using V = TTagUserValue;
    SetTagUserValueText(V::DownlinkAddress, QString());
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    form->Action(QStringLiteral("TestControler"))->trigger();
    TArgosControllerFrame* frame = TArgosControllerFrame::Current();
    ASSERT_NE(frame, nullptr);
    auto* memo1 = frame->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    ASSERT_TRUE(QTest::qWaitFor([memo1] { return memo1->toPlainText().contains("********Done********"); }, 10000));

    constexpr uint32_t own = 0x0123456;
    // An acknowledgement for another tag, then one for this tag.
    auto message = [](uint32_t AAddress) {
        QByteArray m(27, '\0');
        m[2] = char(7 * 8);
        m[3] = char(AAddress >> 20);
        m[4] = char(AAddress >> 12);
        m[5] = char(AAddress >> 4);
        m[6] = char(((AAddress & 0x0F) << 4) | 0x05);
        m[7] = char(1);
        return m;
    };
    struct {
        const char* Button;
        bool Answer;
    } const cases[] = {{"Test45Btn", false}, {"Test5Btn", true}};
    QStringList further;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Button);
        sim->editState([&](recsim::RecorderState& st) { st.artic.sky.downlink = {message(own + 1), message(own)}; });
        sim->waitForIdle();
        sim->clearLog();
        const ModalSteps::TStep answer = k.Answer ? AnswerTagValues({V::DownlinkAddress}, {QStringLiteral("0x0123456")})
                                                  : CancelTagValues({V::DownlinkAddress}, {QString()});
        int asked = 0;
        ModalSteps driver({[&](QWidget* w) { return answer(w) && ++asked; }, NoFurtherDialog(&further)});
        QTest::mouseClick(Button(k.Button), Qt::LeftButton);
        EXPECT_EQ(asked, 1);
        if (!k.Answer) {
            EXPECT_TRUE(TagUserValueText(V::DownlinkAddress).isEmpty());
            sim->waitForIdle();
            EXPECT_TRUE(sim->receivedBytes().isEmpty());
            EXPECT_TRUE(frame->Controller().IsDone());
            continue;
        }
        EXPECT_EQ(TagUserValueText(V::DownlinkAddress), QStringLiteral("0x0123456"));
        EXPECT_EQ(ReadPtHverixSettings().DownlinkAddress, std::optional<uint32_t>(own));
        EXPECT_TRUE(QTest::qWaitFor([this] { return sim->state().artic.sky.downlink.empty(); }, 60000));
        EXPECT_FALSE(sim->state().artic.standardTx.empty());
    }
    EXPECT_EQ(further, QStringList{});
    EXPECT_FALSE(memo1->toPlainText().contains(QStringLiteral("downlink address is not set")));
    SetTagUserValueText(V::DownlinkAddress, QString());
}

}  // namespace
