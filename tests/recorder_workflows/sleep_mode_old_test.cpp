// The oldest generation's sleep sequence (a type-0 recorder with the old
// identity, serial up to 549) against the simulated recorder: connected and
// identified first, as the program does, then put to sleep.
#include <QTemporaryDir>

#include "foundation/general_type.h"
#include "foundation/identity_flags.h"
#include "foundation/global_variables.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "recorder_workflows/sleep_mode_old.h"
#include "link/data_retrieval.h"
#include "connect_sim_test_support.h"

namespace {

using recsim::Fault;
using recsim::FaultKind;

// Answers each box with IDOK at once, so a sequence under test never waits for a user. Only the
// captions are kept; the texts are dropped.
class Boxes : public IMessageBoxPresenter {
public:
    int ShowMessageBox(const QString& caption, const QString&, int) override
    {
        captions << caption;
        return IDOK;
    }
    void ShowTimedNotice(const QString&, int) override {}
    QStringList captions;
};

// SetUp leaves an identified old recorder on the link with the box and command logs emptied, so a
// test sees only what the sleep sequence itself does.
class OldSleepTest : public ConnectSimTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataRoot.isValid());
        ResetGlobals("memory_reports");
        ResetGlobals("foundation");
        SetApplicationType(atOrbanel);
        SetMessageBoxPresenter(&presenter);
        OldSleepWindowHooks().AddLine = [this](const QString& s) { lines.append(s); };
        // A step's line is overwritten by its outcome, so lines ends up with one entry per step.
        // The empty check is needed because last() must not be called on an empty list.
        OldSleepWindowHooks().ReplaceLastLine = [this](const QString& s) {
            if (lines.isEmpty())
                lines.append(s);
            else
                lines.last() = s;
        };
        recsim::RecorderConfig c = Config(PelluneRoderNr, recsim::RecorderMode::Asleep);
        c.serial = 321;  // the old identity
        c.version = 1;
        QByteArray image = recsim::RecorderSim::BuildImage(c);
        // Registers count from 1 and the byte array from 0, so register 45 is image[44]. The 3
        // here and the 4 in register 57 differ from the 1 and 0 expected after the sequence, which
        // proves that both were rewritten.
        image[45 - 1] = 3;
        image[57 - 1] = 4;
        c.image = image;
        c.fixImageCrc = true;
        RArrayOfLoggerType all;
        for (int t = 0; t < LoggerTypeCount; ++t)
            all.push_back(static_cast<TLoggerType>(t));
        StartForConnect(c, all, PelluneRoderNr);
        BaudRate() = 9600;  // the old identity's line rate
        const TConnectResult r = ConnectQuietly(dataRoot.path());
        ASSERT_TRUE(r.Success()) << r.ErrorText.toStdString();
        // Without the old identity the tests would not cover the intended recorder; a fatal
        // failure here keeps the test body from running.
        ASSERT_TRUE(OldIdentity());
        presenter.captions.clear();
        sim->clearLog();
    }
    void TearDown() override
    {
        // The hooks capture this and the presenter is a member, so both are detached before the
        // fixture is destroyed.
        OldSleepWindowHooks() = TSleepWindowHooks();
        SetMessageBoxPresenter(nullptr);
        ConnectSimTest::TearDown();
        ResetGlobals("foundation");
        ResetGlobals("memory_reports");
    }

    QTemporaryDir dataRoot;
    Boxes presenter;
    QStringList lines;
};

TEST_F(OldSleepTest, RecorderIsAsleepWithTheComparedImage)
{
    ASSERT_TRUE(ActivateSleepModeOld(ParameterImage())) << int(LastComError()) << lines.join('|').toStdString();
    const std::vector<uint8_t> served = sim->servedCommands();
    // The whole list is compared, so an extra, missing or reordered command fails: identity, RAM
    // clear, settings, PC clock, read-back, sleep.
    EXPECT_EQ(served, (std::vector<uint8_t>{10, 13, 8, 22, 6, 28}));
    EXPECT_EQ(sim->mode(), recsim::RecorderMode::Asleep);
    const QByteArray image = sim->image();
    EXPECT_EQ(uint8_t(image[45 - 1]), 1);
    EXPECT_EQ(uint8_t(image[57 - 1]), 0);
    // Registers 60 to 65; for i = 0 the index 60 + i - 1 is 59.
    const uint8_t fixed[] = {3, 4, 170, 170, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(uint8_t(image[60 + i - 1]), fixed[i]) << "register " << 60 + i;
    EXPECT_EQ(lines, (QStringList{"Retrieving recorder ID..\tOK", "Testing ID..\t\tOK",
                                  "The CRC number is = \t" + QString::number(ParameterImage().Word(
                                                                 LoggerTypeTable[PelluneRoderNr].CRCA)),
                                  "Clearing RAM in recorder..\tOK", "New settings to recorder..\tOK",
                                  "PC-clock settings to recorder..\tOK", "Testing recorder settings:",
                                  "  Retrieving RID..\t\tOK", "  Making a compareson test..\tOK",
                                  "Initiating sleep mode..\tOK"}));
    ASSERT_FALSE(presenter.captions.isEmpty());
    EXPECT_EQ(presenter.captions.last(), QString::fromLatin1(SleepActivationCaption));
    EXPECT_FALSE(RecorderConnected());
}

// Each failing step: its fault line, the recorder left awake.
TEST_F(OldSleepTest, AFailedStepEndsTheSequence)
{
    struct Case {
        Fault fault;
        const char* lastLine;
        const char* box;
    };
    // In a Fault the second value is the command it hits and the third how often. The cases follow
    // the sequence's order, so each later one also needs the earlier steps to pass.
    const Case cases[] = {
        {Fault{FaultKind::Refuse, 13, 1}, "Clearing RAM in recorder..\tFault", "Communication Fault!"},
        {Fault{FaultKind::WrongDataEcho, 8, 1, 5}, "New settings to recorder..\tFault", "Data Echo Error"},
        {Fault{FaultKind::CorruptByte, 6, 1, 99}, "  Making a compareson test..\tFault", "Comparison Error"},
        {Fault{FaultKind::Refuse, 28, 1}, "Initiating sleep mode..\tFault", "Communication Fault!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastLine);
        if (!RecorderConnected()) {
            // The earlier case closed the link: connect again.
            sim->setMode(recsim::RecorderMode::Asleep);
            const TConnectResult r = ConnectQuietly(dataRoot.path());
            ASSERT_TRUE(r.Success()) << r.ErrorText.toStdString();
        }
        sim->clearFaults();
        // Added only after any reconnect, which could otherwise use up a fault meant to strike
        // once.
        sim->addFault(c.fault);
        lines.clear();
        presenter.captions.clear();
        EXPECT_FALSE(ActivateSleepModeOld(ParameterImage()));
        ASSERT_FALSE(lines.isEmpty());
        // The failed step's line being the last shows that no later step was begun.
        EXPECT_EQ(lines.last(), QString::fromLatin1(c.lastLine));
        EXPECT_TRUE(presenter.captions.contains(QString::fromLatin1(c.box))) << presenter.captions.join('|').toStdString();
        EXPECT_NE(sim->mode(), recsim::RecorderMode::Asleep);
        sim->clearFaults();
        DisconnectRecorder();
        // Forced to false so that the next case takes the reconnect branch and starts from a fresh
        // connection.
        RecorderConnected() = false;
    }
}

TEST(PrepareOldSleepImageTest, OldType0GetsItsFixedRegisters)
{
    ResetGlobals("link");
    UseAllRecorderTypes();
    CurrentLogger().SetTypeNr(PelluneRoderNr);
    // No connect runs in this test, so the type and the identity flag are set by hand.
    OldIdentity() = true;
    TRegisterImage image(LoggerTypeTable[PelluneRoderNr].MaxInd);
    // 0x5A is none of the expected values (0, 1, 3, 4, 170), so a register left alone can be told
    // from a written one.
    for (int a = 1; a <= image.Size(); ++a)
        image[a] = 0x5A;
    PrepareOldSleepImage(image);
    EXPECT_EQ(image[45], 1);
    for (int a : {39, 47, 57, 58})
        EXPECT_EQ(image[a], 0) << a;
    // Register 59 lies between the zeroed 58 and the fixed block from 60, and must keep its fill
    // value.
    EXPECT_EQ(image[59], 0x5A);
    const uint8_t fixed[] = {3, 4, 170, 170, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(image[60 + i], fixed[i]);
    // The flag is global and would otherwise carry over into later tests.
    OldIdentity() = false;
}

}  // namespace
