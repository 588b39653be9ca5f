// The compass user calibration's command sequences against the simulated
// compass recorder (type 39): what the magnetometer heard, and the errors.
#include "foundation/global_variables.h"
#include "foundation/register_image.h"
#include "recorder_workflows/mag_user_cal.h"
#include "link/link_test_support.h"

namespace {

using recsim::Fault;
using recsim::FaultKind;

// Each test starts with the simulated recorder of type 39 connected and all eight waits of the
// calibration at zero. A test runs a step, compares the returned text (empty on success) and then
// asks Compass() for what arrived at the other end of the link.
class MagUserCalTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        Connect(Config(static_cast<TLoggerType>(39)));
        MagCalTiming() = TMagCalTiming{0, 0, 0, 0, 0, 0, 0, 0};
    }
    recsim::CompassState Compass()
    {
        // The state is copied only after the wait, so that it includes the last command of a step.
        // The copy does not follow later steps, so a test calls this again after each one.
        sim->waitForIdle(5000);
        return sim->state().compass;
    }
};

TEST(MagTextTest, HexDigitsAndFactoryTexts)
{
    EXPECT_EQ(ByteToHexText(0x0A), QStringLiteral("0A"));
    EXPECT_EQ(ByteToHexText(0xF3), QStringLiteral("F3"));
    EXPECT_EQ(ByteToHexText(0), QStringLiteral("00"));
    // The two digits after "wF1" are hex 0E plus the index, so index 2 gives 10 and index 5 gives
    // 13; the value follows, again as two digits.
    EXPECT_EQ(FactoryConstantText(0, 0x0A), QByteArray("wF10E0A"));
    EXPECT_EQ(FactoryConstantText(2, 0x7F), QByteArray("wF1107F"));
    EXPECT_EQ(FactoryConstantText(5, 0xF3), QByteArray("wF113F3"));
}

TEST_F(MagUserCalTest, StartAndFinishKeepTheUserCalibration)
{
    EXPECT_EQ(MagStartCalibration(), QString());
    recsim::CompassState c = Compass();
    EXPECT_EQ(c.settings, (std::vector<std::pair<int, int>>{{52, 'd'}, {56, 'L'}}));
    EXPECT_TRUE(c.calibrating);
    EXPECT_EQ(MagFinishCalibration(), QString());
    c = Compass();
    EXPECT_EQ(c.messages, (std::vector<QByteArray>{"w71", "w7E"}));
    EXPECT_EQ(c.calibrationsKept, 1);
    EXPECT_TRUE(MagLastMessageResult());
}

// The restore writes all six constants from the RID, also when one fails.
TEST_F(MagUserCalTest, RestoreWritesTheSixFactoryConstants)
{
    TRegisterImage& rid = RIDImage();
    rid.Resize(LoggerTypeTable[39].MaxInd);
    // The values include both ends of the byte range and one that needs its leading zero.
    const uint8_t values[] = {0x0A, 0xF3, 0x00, 0x10, 0x99, 0xFF};
    for (int k = 0; k < 6; ++k)
        rid[430 + k] = values[k];
    const std::vector<QByteArray> expected{"wF10E0A", "wF10FF3", "wF11000", "wF11110", "wF11299", "wF113FF"};

    EXPECT_EQ(MagRestoreFactory(rid), QString());
    EXPECT_EQ(Compass().messages, expected);

    sim->addFault(Fault{FaultKind::Refuse, 50, 1});
    EXPECT_EQ(MagRestoreFactory(rid), QString::fromLatin1(MagSetupError));
    // The simulator's list runs on from the first restore, so twelve messages are expected, the
    // refused one among them.
    std::vector<QByteArray> twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    EXPECT_EQ(Compass().messages, twice);
}

// An image that ends before the last constant is refused, naming its file,
// before anything reaches the compass: a 0 sent for a missing constant
// would spoil the factory calibration.
TEST_F(MagUserCalTest, RestoreRefusesAnImageWithoutTheConstants)
{
    TRegisterImage rid;
    // Size 434 ends at index 433: four constants are present, and only 434 and 435 are missing.
    rid.Resize(434);
    rid.SetFileName(QStringLiteral("/data/T1234.RID"));
    const QString error = MagRestoreFactory(rid);
    EXPECT_TRUE(error.contains(QStringLiteral("/data/T1234.RID")) && error.contains(QStringLiteral("430 to 435")))
        << error.toStdString();
    const recsim::CompassState c = Compass();
    EXPECT_TRUE(c.messages.empty());
    EXPECT_TRUE(c.settings.empty());
}

TEST_F(MagUserCalTest, WrongRepliesGiveTheStepsErrors)
{
    struct Case {
        Fault fault;
        QString (*step)();
        const char* error;
    };
    // The error text depends on the step and on where it breaks: a bad reply to command 52 gives
    // MagSetupError in the start but MagOffError in the turn-off.
    const Case cases[] = {
        {Fault{FaultKind::CorruptByte, 52, 1, 0}, MagStartCalibration, MagSetupError},
        {Fault{FaultKind::CorruptByte, 52, 1, 1}, MagStartCalibration, MagSetupError},  // "d", then not "U"
        {Fault{FaultKind::Refuse, 56, 1}, MagStartCalibration, MagSetupError},
        {Fault{FaultKind::ShortReply, 50, 1}, MagStartCalibration, MagStartError},
        {Fault{FaultKind::Refuse, 50, 1}, MagFinishCalibration, MagFinishError},
        {Fault{FaultKind::CorruptByte, 52, 1, 1}, MagTurnOff, MagOffError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        sim->clearFaults();
        sim->addFault(c.fault);
        EXPECT_EQ(c.step(), QString::fromLatin1(c.error));
        sim->waitForIdle(5000);
        // Cleared only after the idle wait, so that the rest of a spoilt reply is not taken for
        // the next case's answer.
        Form2().ClearBuffer();
    }
    sim->clearFaults();
    EXPECT_EQ(MagTurnOff(), QString());
    EXPECT_FALSE(Compass().on);
}

}  // namespace
