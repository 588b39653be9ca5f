// The sleep sequence against the simulated recorder on the real serial path:
// a recorder is connected and identified first, as the program does, then
// put to sleep; what the recorder holds afterwards is read from the
// simulator's side.
#include <QTemporaryDir>

#include "foundation/crc.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/message_box.h"
#include "foundation/register_image.h"
#include "recorder_workflows/connect_and_identify.h"
#include "recorder_workflows/sleep_mode.h"
#include "link/data_retrieval.h"
#include "connect_sim_test_support.h"

namespace {

using recsim::Fault;
using recsim::FaultKind;
using recsim::RecorderMode;

class BoxRecorder : public IMessageBoxPresenter {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int) override
    {
        boxes.append({caption, text});
        return IDOK;
    }
    void ShowTimedNotice(const QString&, int) override {}
    QList<QPair<QString, QString>> boxes;
};

class SleepTest : public ConnectSimTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataRoot.isValid());
        ResetGlobals("memory_reports");
        ResetGlobals("foundation");
        SetApplicationType(atOrbanel);
        SetMessageBoxPresenter(&presenter);
        SleepTiming().ClockCommandWait = 5;
        SleepTiming().ZibboIdentityWait = 5;
        SleepWindowHooks().AddLine = [this](const QString& s) { lines.append(s); };
        SleepWindowHooks().ReplaceLastLine = [this](const QString& s) {
            if (lines.isEmpty())
                lines.append(s);
            else
                lines.last() = s;
        };
    }
    void TearDown() override
    {
        SleepWindowHooks() = TSleepWindowHooks();
        SetMessageBoxPresenter(nullptr);
        ConnectSimTest::TearDown();
        ResetGlobals("foundation");
        ResetGlobals("memory_reports");
    }

    // A recorder with data, connected earlier (state 3), asleep on the link.
    static recsim::RecorderConfig Recorder(TLoggerType type, uint8_t version, uint16_t serial = 1234)
    {
        recsim::RecorderConfig c = Config(type, RecorderMode::Asleep);
        c.version = version;
        c.serial = serial;
        QByteArray image = recsim::RecorderSim::BuildImage(c);
        image[45 - 1] = 3;
        image[57 - 1] = 4;   // power-down counter
        image[56 - 1] = 77;  // a trim that is not the type's
        c.image = image;
        c.fixImageCrc = true;
        c.clock.trim = 77;
        return c;
    }

    void ConnectTo(const recsim::RecorderConfig& config)
    {
        StartForConnect(config, SupportedRecorderTypes(), static_cast<TLoggerType>(config.type));
        const TConnectResult r = ConnectQuietly(dataRoot.path());
        ASSERT_TRUE(r.Success()) << r.ErrorText.toStdString();
        presenter.boxes.clear();
        sim->clearLog();
    }

    bool HasBox(const QString& caption) const
    {
        for (const auto& b : presenter.boxes)
            if (b.first == caption)
                return true;
        return false;
    }

    QTemporaryDir dataRoot;
    BoxRecorder presenter;
    QStringList lines;
};

// The recorder holds what the sequence wrote: the state, cleared counters,
// the type's trim in register 56 and in the clock, an image with a valid
// CRC; it will sleep once off the link.
TEST_F(SleepTest, RecorderHoldsTheSleepImageAfterTheSequence)
{
    struct Case {
        TLoggerType type;
        uint8_t version;
        uint16_t serial;
        bool clockTest;
        uint8_t state;
    };
    const Case cases[] = {
        {TavikKestoHrtNr, 31, 1234, false, 2},  // heart settings layout, settings-byte firmware
        {TavikKestoHrtNr, 31, 1234, true, 1},
        {TavikTarvoNr, 9, 1234, false, 3},      // settings acknowledged with two echoes
        {TavikTarvoNr, 7, 999, true, 2},        // old firmware: echoed settings write
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " v" << int(c.version) << " clock " << c.clockTest);
        ConnectTo(Recorder(c.type, c.version, c.serial));
        lines.clear();
        ASSERT_TRUE(ActivateSleepMode(c.clockTest, false, c.state, 0, false))
            << int(LastComError()) << lines.join(QLatin1Char('|')).toStdString();
        const QByteArray image = sim->image();
        EXPECT_EQ(uint8_t(image[45 - 1]), c.state);
        EXPECT_EQ(uint8_t(image[57 - 1]), 0);
        EXPECT_EQ(uint8_t(image[56 - 1]), DefaultClockTrim[c.type]);
        const int crca = LoggerTypeTable[c.type].CRCA;
        const uint16_t stored = uint8_t(image[crca - 1]) | (uint8_t(image[crca]) << 8);
        EXPECT_EQ(recsim::RecorderSim::ImageCrc(image, c.type, c.version), stored);
        EXPECT_EQ(sim->clock().trim, DefaultClockTrim[c.type]);
        EXPECT_EQ(sim->state().offLink, recsim::OffLinkMode::Sleeping);
        EXPECT_EQ(sim->commandCount(24), c.clockTest ? 1 : 0);
        EXPECT_EQ(lines.last(), QStringLiteral("Trim-value -> CLK..\tOK"));
        EXPECT_TRUE(HasBox(QString::fromLatin1(SleepActivationCaption)));
        EXPECT_FALSE(RecorderConnected());
        DisconnectRecorder();
        sim->stop();
    }
}

// A clock that reads back other control bytes stops the sequence before the
// settings are written, with its own box.
TEST_F(SleepTest, ClockReadBackMismatchStopsWithItsBox)
{
    ConnectTo(Recorder(TavikKestoHrtNr, 31));
    sim->addFault(Fault{FaultKind::CorruptByte, 25, 1, 0});
    EXPECT_FALSE(ActivateSleepMode(true, false, 2, 0, false));
    EXPECT_TRUE(ClockErrorFlag());
    ASSERT_EQ(presenter.boxes.size(), 1);
    EXPECT_EQ(presenter.boxes[0].first, QStringLiteral("CLK Write/Read Error"));
    EXPECT_EQ(presenter.boxes[0].second,
              QStringLiteral("The CLK test failed!\rPlease try the \"Start new measurement sequence\" operation again"));
    EXPECT_EQ(lines.last(), QStringLiteral("Testing CLK-Write/Read Compare"));
    EXPECT_EQ(sim->commandCount(LoggerTypeTable[TavikKestoHrtNr].CmHNr), 0);
    EXPECT_EQ(uint8_t(sim->image()[45 - 1]), 3);
}

// Link faults of the steps: the step's fault line, the link error box, and
// the recorder's image unchanged when the write never happened.
TEST_F(SleepTest, LinkFaultsEndTheSequenceAtTheirStep)
{
    const uint8_t cmH = LoggerTypeTable[TavikKestoHrtNr].CmHNr;
    struct Case {
        Fault fault;
        QString line;
        bool echoBox;
    };
    const Case cases[] = {
        {Fault{FaultKind::NoEcho, 10, 1}, QStringLiteral("Retrieving recorder ID..\tFault"), false},
        {Fault{FaultKind::NoEcho, 24, 1}, QStringLiteral("Testing CLK-Write \tFault"), false},
        {Fault{FaultKind::WrongDataEcho, cmH, 1, 3}, QStringLiteral("Update settings in recorder..\tFault"), true},
        {Fault{FaultKind::Refuse, 9, 1}, QStringLiteral("IND -> RAM..\tFault"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        ConnectTo(Recorder(TavikKestoHrtNr, 31));
        lines.clear();
        sim->addFault(c.fault);
        EXPECT_FALSE(ActivateSleepMode(true, false, 2, 0, false));
        EXPECT_EQ(lines.last(), c.line);
        EXPECT_EQ(HasBox(QString::fromLatin1(DataEchoErrorCaption)), c.echoBox);
        EXPECT_TRUE(HasBox(ComErrorCaption()));
        EXPECT_FALSE(HasBox(QString::fromLatin1(SleepActivationCaption)));
        DisconnectRecorder();
        sim->stop();
    }
}

// Another recorder on the link than the one connected: nothing is written.
TEST_F(SleepTest, AnotherRecorderOnTheLinkIsRefused)
{
    ConnectTo(Recorder(TavikTarvoNr, 9));
    CurrentLogger().SetSerialNumber(4321);
    CurrentLogger().SetRecorderName();
    EXPECT_FALSE(ActivateSleepMode(false, false, 2, 0, false));
    EXPECT_TRUE(HasBox(QStringLiteral("Recorder ID Error")));
    EXPECT_EQ(lines.last(), QStringLiteral("Testing ID..\t\tFault"));
    EXPECT_EQ(sim->commandCount(LoggerTypeTable[TavikTarvoNr].CmHNr), 0);
}

// Switches of the image: the clock test resets the memory pointer, a clear
// sets sequence number 0, the time stamp carries the battery word; the CRC
// covers them.
TEST_F(SleepTest, ImageSwitchesAreCoveredByTheCrc)
{
    ConnectTo(Recorder(TavikTarvoNr, 9));
    ASSERT_TRUE(ActivateSleepMode(true, true, 1, 0xA1B2, true));
    const QByteArray image = sim->image();
    EXPECT_EQ(uint8_t(image[43 - 1]), 0);
    EXPECT_EQ(uint8_t(image[44 - 1]), 0);
    EXPECT_EQ(uint8_t(image[16 - 1]), 0xB2);
    EXPECT_EQ(uint8_t(image[17 - 1]), 0xA1);
    EXPECT_EQ(uint8_t(image[49 - 1]), LoggerTypeTable[TavikTarvoNr].SVP);
    const int crca = LoggerTypeTable[TavikTarvoNr].CRCA;
    const uint16_t stored = uint8_t(image[crca - 1]) | (uint8_t(image[crca]) << 8);
    EXPECT_EQ(recsim::RecorderSim::ImageCrc(image, TavikTarvoNr, 9), stored);
}

// The control bytes of the clock test by type and firmware.
TEST(ClockTestControlBytes, ByTypeAndFirmware)
{
    struct Case {
        TLoggerType type;
        uint8_t version;
        uint8_t h, l;
    };
    const Case cases[] = {
        {PelluneCTDnr, 0, 6, 40},     // cable type below its MSO firmware
        {PelluneCTDnr, 1, 48, 40},    // from it
        {TavikKestoHrtNr, 1, 32, 0},  // a tag from its MSO firmware
        {TavikTarvoNr, 9, 6, 32},     // a tag without MSO firmware
        {TavikBirdNr, 5, 48, 8},
        {TavikBirdNr, 6, 32, 0},
        {TavikBirdNr, 7, 32, 0},
        {TavikFennoNr, 1, 48, 0},
        {TavikTarvoFNr, 1, 6, 40},
    };
    for (const Case& c : cases) {
        const TClockControlBytes b = ClockTestControlBytes(c.type, c.version);
        EXPECT_EQ(int(b.H), int(c.h)) << c.type << " v" << int(c.version);
        EXPECT_EQ(int(b.L), int(c.l)) << c.type << " v" << int(c.version);
    }
}

}  // namespace
