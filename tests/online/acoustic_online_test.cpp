// The acoustic pair's online kinds against the simulated transmitter and
// receiver, and the engine of the bench panels: the temperature and
// pressure formula, the poll pause, the receiver's statistics and the test
// file lines, with values worked out by hand.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "conversion/calibration_loading.h"
#include "conversion/conversion_utils.h"
#include "data/data_set.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "link/link_test_support.h"
#include "online/acoustic_controllers.h"
#include "online/acoustic_online_kinds.h"
#include "online/online_session.h"
#include "online_test_support.h"

using namespace recsim;

namespace {

constexpr double MsPerDay = 86400000.0;

// A package of the "MAT" pattern: record id, measurement number, every
// flag bit the pattern compares as it should be.
std::array<uint8_t, 6> MatPackage(int AId, uint32_t ANumber)
{
    return {static_cast<uint8_t>(0x80 | AId | ((ANumber & 7) << 4)), static_cast<uint8_t>(0x80 | ((ANumber >> 3) & 0x7F)),
            static_cast<uint8_t>(0x80 | ((ANumber >> 10) & 0x0F)), 0x80, 0x80, 0x20};
}

QByteArray PacketBytes(const std::array<uint8_t, 6>& A)
{
    return QByteArray(reinterpret_cast<const char*>(A.data()), 6);
}

// Calibration of the formula tests: T = -5 + 0.01 x bin (15 degrees at
// 2000), reference bin 2000 with 0.5 bins per degree, P = 0.001 x bin bar.
void SetCalibration(double APressOffset = 0)
{
    TempConstants() = {-5, 0.01};
    PressTrefConstants() = {2000, 0.5};
    PressConstants() = {APressOffset, 0.001};
}

}  // namespace

TEST(AcousticFormula, TemperatureAndPressureInTheUnits)
{
    struct Case {
        const char* name;
        TTemperature tempUnit;
        TPressure pressUnit;
        bool seawater;
        bool zeroNegative;
        double pressOffset;
        double tb, pb;
        double t, p;
    } cases[] = {
        {"bar at the reference", eCelsius, eBar, false, false, 0, 2000, 1000, 15, 1},
        {"metres", eCelsius, eMeter, false, false, 0, 2000, 1000, 15, 10.197162129779283},
        {"metres in seawater", eCelsius, eMeter, true, false, 0, 2000, 1000, 15, 10.197162129779283 / 1.026},
        {"fathoms in seawater", eCelsius, eFthm, true, false, 0, 2000, 1000, 15,
         10.197162129779283 / 1.026 / 1.8287999879299202},
        {"psi", eCelsius, ePSI, false, false, 0, 2000, 1000, 15, 14.5037744},
        // 25 degrees: the bin is corrected by 0.5 x (15 - 25) = -5.
        {"corrected bin", eCelsius, eBar, false, false, 0, 3000, 1005, 25, 1},
        {"corrected bin below 0 is 0", eCelsius, eBar, false, false, 0, 3000, 3, 25, 0},
        // The correction uses Celsius whatever the unit shown.
        {"Fahrenheit", eFahrenheit, eBar, false, false, 0, 3000, 1005, 77, 1},
        {"negative pressure kept", eCelsius, eBar, false, false, -0.5, 2000, 100, 15, -0.4},
        {"negative pressure to zero", eCelsius, eBar, false, true, -0.5, 2000, 100, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGlobals();
        SetCalibration(c.pressOffset);
        TempUnits().FType = c.tempUnit;
        PressureUnits().FType = c.pressUnit;
        SeawaterDensityOn() = c.seawater;
        NegativeToZero() = c.zeroNegative;
        const TAcousticTP r = AcousticTemperaturePressure(c.tb, c.pb);
        EXPECT_NEAR(r.Temperature, c.t, 1e-9);
        EXPECT_NEAR(r.Pressure, c.p, 1e-9);
    }
    ResetGlobals();
}

TEST(AcousticPanels, PollPause)
{
    struct Case {
        int pulse, interval, delay;
        double elapsed;
        int pause;
    } cases[] = {
        {700, 1700, 100, 0, 211},   // the dialog's defaults: 111 + 100
        {0, 0, 100, 0, 101},        // before any configuration
        {700, 1700, 100, 50, 161},
        {700, 1700, 100, 300, -89},  // a slow poll: no pause
        {0, 0, 100, 10.5, 91},      // halves to even
        {0, 0, 100, 11.5, 89},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TxPollPause(c.pulse, c.interval, c.delay, c.elapsed), c.pause)
            << c.pulse << " " << c.interval << " " << c.delay << " " << c.elapsed;
}

TEST(AcousticPanels, StatisticsOfThePatterns)
{
    struct Case {
        const char* name;
        int pattern;
        std::vector<std::array<uint8_t, 6>> packages;
        uint32_t errors;
        std::array<uint32_t, 6> byteErrors;
    } cases[] = {
        {"MAT id 5", 3, {{0x85, 0x80, 0x80, 0x80, 0x80, 0x20}}, 0, {}},
        {"MAT id 5: bits 4 to 6 of byte 1 are not compared", 3, {{0xF5, 0x80, 0x80, 0x80, 0x80, 0x20}}, 0, {}},
        {"MAT id 5: another id", 3, {{0x86, 0x80, 0x80, 0x80, 0x80, 0x20}}, 1, {1, 0, 0, 0, 0, 0}},
        {"MAT wrap", 3, {MatPackage(5, 16382), MatPackage(5, 16383), MatPackage(5, 0)}, 0, {}},
        {"MAT gap", 3, {MatPackage(5, 7), MatPackage(5, 9)}, 1, {}},
        {"MAT repeat", 3, {MatPackage(5, 7), MatPackage(5, 7)}, 0, {}},
        {"MAT restart", 3, {MatPackage(5, 7), MatPackage(5, 1)}, 0, {}},
        {"MAT back", 3, {MatPackage(5, 7), MatPackage(5, 3)}, 1, {}},
        {"no sequence test after an error", 3, {MatPackage(5, 7), MatPackage(5, 9), MatPackage(5, 3)}, 1, {}},
        {"St MES", 0, {{0xFA, 0xE3, 0xE9, 0xDD, 0xB8, 0x37}, {0xFA, 0xE3, 0xE9, 0xDD, 0xB8, 0x36}}, 1,
         {0, 0, 0, 0, 0, 1}},
        {"85 MES", 2, {{0x55, 0x55, 0x55, 0x55, 0x55, 0x35}, {0x54, 0x55, 0x54, 0x55, 0x55, 0x35}}, 1,
         {1, 0, 1, 0, 0, 0}},
        {"single byte: two bytes compared", 4, {{0xE2, 0x01, 0x12, 0x34, 0x56, 0x78}, {0xE2, 0x00, 0, 0, 0, 0}}, 1,
         {0, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStatistics s;
        s.SetRecID(5);
        s.ResetAndSetMethod(c.pattern);
        for (const auto& p : c.packages)
            s.CheckMES4Error(p.data(), 45000.0);
        const TStatisticsCounts n = s.Snapshot();
        EXPECT_EQ(n.Errors, c.errors);
        EXPECT_EQ(n.OK + n.Errors, c.packages.size());
        EXPECT_EQ(n.Error, c.byteErrors);
    }
}

TEST(AcousticPanels, StatisticsOfTheTiming)
{
    struct Case {
        double intervalMs;
        std::vector<double> at;  // ms after the first package
        uint32_t windows, packs;
    } cases[] = {
        {200, {0, 350}, 0, 0},       // 1.75 intervals: nothing lost
        {200, {0, 351}, 1, 1},
        {200, {0, 800}, 1, 3},
        {200, {0, 200, 400, 1400}, 1, 4},
        {0, {0, 5000}, 0, 0},        // no expected interval: no check
    };
    for (const Case& c : cases) {
        TStatistics s;
        s.SetMeasurementInterval(c.intervalMs / MsPerDay);
        const auto p = MatPackage(1, 1);
        for (double ms : c.at)
            s.CheckMES4Error(p.data(), 45000.25 + ms / MsPerDay);
        const TStatisticsCounts n = s.Snapshot();
        EXPECT_EQ(n.PackLostError, c.windows) << c.intervalMs << " " << c.at.back();
        EXPECT_EQ(n.PackLostCountError, c.packs) << c.intervalMs << " " << c.at.back();
        EXPECT_EQ(n.Total(), c.at.size() + c.packs);
    }

    // Another pattern zeroes the counters and keeps the expected id and interval.
    TStatistics s;
    s.SetRecID(5);
    s.SetMeasurementInterval(200 / MsPerDay);
    s.ResetAndSetMethod(3);
    const auto bad = MatPackage(4, 1);
    s.CheckMES4Error(bad.data(), 45000.25);
    s.CheckMES4Error(bad.data(), 45000.25 + 800 / MsPerDay);
    EXPECT_EQ(s.ToString(), QStringLiteral("Total received: 2\r\nPacks with errors: 2\r\nLost windows: 1\r\n"
                                           "Lost packs: 3\r\nError byte 1: 2\r\nError byte 2: 0\r\nError byte 3: 0\r\n"
                                           "Error byte 4: 0\r\nError byte 5: 0\r\nError byte 6: 0\r\n"));
    s.ResetAndSetMethod(0);
    const TStatisticsCounts n = s.Snapshot();
    EXPECT_EQ(n.Total(), 0u);
    EXPECT_EQ(n.RecID, 5);
    EXPECT_DOUBLE_EQ(n.MeasurementInterval, 200 / MsPerDay);
    // The panel's expected interval: (100 + (710 + 1700) / 1000 x 46 + 0.7) ms.
    EXPECT_NEAR(RxMeasurementInterval(100, 710, 1700) * MsPerDay, 211.56, 1e-6);
}

TEST(AcousticPanels, TestFileLines)
{
    const uint8_t package[6] = {0x41, 0x82, 0x03, 0x04, 0x85, 0x06};
    // Record id 1, number 4 + 2 x 8 + 3 x 1024, temperature (4 x 8 + 1024) x 2,
    // pressure (2 + 6 x 64) x 2.
    EXPECT_EQ(AcousticTestFileLine(7, 45429.5, package),
              QStringLiteral("7\t17.05.2024 12:00:00\t418203048506\t1\t3092\t2112\t772"));
    EXPECT_EQ(AcousticEchoLine(45429.5, package), QStringLiteral("17.05.2024 12:00:00\t418203048506"));
    EXPECT_FALSE(RefMeterValue(QStringLiteral("n/a")).has_value());
    EXPECT_EQ(RefMeterValue(QStringLiteral(" 12.5")), 12.5);
    // The reference meter's set: one series "T" of two decimals; a text that
    // is no number leaves a gap, and the rows count on.
    std::unique_ptr<TData> meter = CreateRefMeterData();
    ASSERT_EQ(meter->SeriesCount(), 1);
    EXPECT_EQ(meter->GetDecimals(0), 2);
    AddRefMeterRow(*meter, QStringLiteral("12.5"), 45429.5);
    AddRefMeterRow(*meter, QString(), 45429.6);
    ASSERT_EQ(meter->DataCount2(), 2);
    EXPECT_EQ(meter->ReadMeas(0, 0), 12.5);
    EXPECT_GT(meter->ReadMeas(0, 1), NullThreshold);  // a gap
    EXPECT_EQ(meter->MeasurementNumber(1), 2u);
    EXPECT_EQ(meter->ReadDate(1), 45429.6);
}

class AcousticOnlineTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        dir = MakeTempDir(QStringLiteral("acoustic"));
        rid = dir + QStringLiteral("/T0001.RID");
        data = dir + QStringLiteral("/M0001.DAT");
        DatFormatOptions().DecimalPointMode = 1;
    }
    void TearDown() override
    {
        session.reset();
        SimLinkTest::TearDown();
        ResetGlobals();
    }
    void Start(TAcousticOnlineKind AKind)
    {
        session = std::make_unique<TOnlineSession>(CreateAcousticOnlineKind(AKind, data), rid);
        session->SetUp();
    }
    QString File(const QString& AExtension) const { return dir + QStringLiteral("/0T0001.") + AExtension; }
    // Three readings of temperature bin 528 and pressure bin 800, the second
    // unanswered (ACommand swallowed once): skipped, the run goes on.
    void ReadSkippingAFailure(uint8_t ACommand)
    {
        ASSERT_TRUE(session->Tick());
        sim->addFault(Fault{FaultKind::NoEcho, ACommand, 1});
        EXPECT_TRUE(session->Tick());
        ASSERT_TRUE(session->Tick());
        EXPECT_EQ(session->Readings(), 2);
        ASSERT_EQ(session->Bin().DataCount2(), 2);
        EXPECT_EQ(session->Bin().ReadMeas(0, 1), 528);
        EXPECT_EQ(session->Bin().ReadMeas(1, 1), 800);
    }
    // Readings until the unit set holds ARows rows (the stream comes at the
    // simulator's pace); false when a reading fails or the rows never come.
    bool TickUntilRows(int ARows)
    {
        bool failed = false;
        const bool done = WaitFor(
            [&] {
                failed = !session->Tick();
                return failed || session->Unit().DataCount2() >= ARows;
            },
            30000);
        return done && !failed;
    }
    // A case of a table ends: the link closed, the folder emptied.
    void NextRound()
    {
        session.reset();
        DisconnectRecorder();
        sim->stop();
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
    }

    QString dir, rid, data;
    std::unique_ptr<TOnlineSession> session;
};

// The transmitter's echo: words 1 and 3 in the raw set, three raw file
// lines, the package in the ".TXD" beside the data file; a reading that
// fails is skipped and the run goes on.
TEST_F(AcousticOnlineTest, TransmitterEcho)
{
    RecorderConfig c = Config(BrakkaTxNr);
    c.acoustic.temperature = 0x0210;
    c.acoustic.pressure = 0x0320;
    c.acoustic.package = QByteArray::fromHex("418203048506");
    Connect(c);
    SetCalibration();
    Start(TAcousticOnlineKind::TransmitEcho);
    ASSERT_NO_FATAL_FAILURE(ReadSkippingAFailure(40));
    session.reset();
    EXPECT_EQ(RunFileLines(File(QStringLiteral("DAD"))), QStringList({"16", "32", "50", "16", "32", "50"}));
    const QStringList echo = RunFileLines(dir + QStringLiteral("/M0001.TXD"));
    ASSERT_EQ(echo.size(), 2);
    for (const QString& line : echo)
        EXPECT_TRUE(line.endsWith(QStringLiteral("\t418203048506"))) << line.toStdString();
}

// An echo file that cannot be written stops the run as the run's other
// files do, naming the file; what the run wrote stays: the raw file's lines
// and the reading in the data sets.
TEST_F(AcousticOnlineTest, AnEchoFileThatCannotBeWrittenStopsTheRun)
{
    struct {
        const char* Name;
        TLoggerType Type;
        TAcousticOnlineKind Kind;
        const char* Echo;
        QStringList RawLines;
    } cases[] = {
        {"transmitter", BrakkaTxNr, TAcousticOnlineKind::TransmitEcho, "/M0001.TXD", {"16", "32", "50"}},
        {"receiver", BrakkaRxNr, TAcousticOnlineKind::RxTransmitEcho, "/M0001.RXD", {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        RecorderConfig c = Config(k.Type);
        c.acoustic.temperature = 0x0210;
        c.acoustic.pressure = 0x0320;
        c.acoustic.package = k.Type == BrakkaTxNr ? QByteArray::fromHex("418203048506") : PacketBytes(MatPackage(5, 3));
        Connect(c);
        SetCalibration();
        // A folder holds the echo file's name.
        const QString echo = dir + QString::fromLatin1(k.Echo);
        ASSERT_TRUE(QDir().mkdir(echo));
        Start(k.Kind);
        EXPECT_FALSE(session->Tick());
        EXPECT_TRUE(session->FileError().startsWith(QStringLiteral("Could not write ") + QDir::toNativeSeparators(echo)))
            << session->FileError().toStdString();
        EXPECT_TRUE(session->FileError().endsWith(QStringLiteral("\rOnline measurements are discontinued")));
        session.reset();
        const QStringList raw = RunFileLines(File(QStringLiteral("DAD")));
        EXPECT_EQ(raw, k.RawLines);
        EXPECT_EQ(TData::CreateFromFile(File(QStringLiteral("ONL")))->DataCount2(), 1);
        NextRound();
    }
}

// The receiver's echo: the record's id numbers the unit row, its 14-bit
// value is the row's time in days.
TEST_F(AcousticOnlineTest, ReceiverEcho)
{
    RecorderConfig c = Config(BrakkaRxNr);
    c.acoustic.package = PacketBytes(MatPackage(5, 3));
    Connect(c);
    Start(TAcousticOnlineKind::RxTransmitEcho);
    ASSERT_TRUE(session->Tick());
    ASSERT_EQ(session->Unit().DataCount2(), 1);
    EXPECT_EQ(session->Bin().DataCount2(), 0);
    EXPECT_EQ(session->Unit().MeasurementNumber(0), 5u);
    EXPECT_EQ(session->Unit().ReadDate(0), 3.0);
    session.reset();
    const QStringList echo = RunFileLines(dir + QStringLiteral("/M0001.RXD"));
    ASSERT_EQ(echo.size(), 1);
    EXPECT_TRUE(echo[0].endsWith(QStringLiteral("\tB58080808020"))) << echo[0].toStdString();
}

// "Command 1": the receiver streams after its activation; the frame takes
// whole packages only and ends the mode with one 0x00.
TEST_F(AcousticOnlineTest, CommandOneListensToTheStream)
{
    RecorderConfig c = Config(BrakkaRxNr);
    c.acoustic.streamIntervalMs = 20;
    c.acoustic.stream = {{PacketBytes(MatPackage(5, 9)), 0}, {PacketBytes(MatPackage(5, 10)), 0}};
    Connect(c);
    Start(TAcousticOnlineKind::Command1);
    ASSERT_TRUE(TickUntilRows(2));
    ASSERT_EQ(session->Unit().DataCount2(), 2);
    EXPECT_EQ(session->Unit().ReadMeas(1, 1), 10);  // the 14-bit number
    session->TearDown();
    EXPECT_TRUE(WaitFor([&] { return sim->state().acoustic.streamsEnded != 0; }, 30000));
    EXPECT_EQ(sim->state().acoustic.streamsEnded, 1);
}

// A receiver that does not answer: three attempts, the message, and the
// previous run's files as they were.
TEST_F(AcousticOnlineTest, CommandOneNotActivated)
{
    Connect(Config(BrakkaRxNr));
    sim->addFault(Fault{FaultKind::NoEcho, 1, 3});
    QFile previous(File(QStringLiteral("DAD")));
    ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
    previous.write("17\r\n");
    previous.close();
    session = std::make_unique<TOnlineSession>(CreateAcousticOnlineKind(TAcousticOnlineKind::Command1, data), rid);
    try {
        session->SetUp();
        ADD_FAILURE() << "no error";
    } catch (const TOnlineSetupError& e) {
        EXPECT_STREQ(e.what(), "Could not activate recorder");
    }
    EXPECT_EQ(sim->receivedBytes().count('\x01'), 3);
    EXPECT_EQ(ReadAll(File(QStringLiteral("DAD"))), QByteArray("17\r\n"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 1);
}

// "Online Measurements" of the transmitter and of the receiver: temperature
// word 1 and pressure bytes 5 and 6 of command 1, three raw file lines; a
// reading that fails is skipped and the run goes on.
TEST_F(AcousticOnlineTest, BinaryTemperaturePressureOfBothRecorders)
{
    for (TLoggerType type : {BrakkaTxNr, BrakkaRxNr}) {
        SCOPED_TRACE(static_cast<int>(type));
        RecorderConfig c = Config(type);
        c.liveSamples[1] = {{0x0210, 0x0000, 0x0320, 0x0000}};
        Connect(c);
        Start(TAcousticOnlineKind::BinaryTemperaturePressure);
        SetCalibration();
        ASSERT_NO_FATAL_FAILURE(ReadSkippingAFailure(1));
        EXPECT_NEAR(session->Unit().ReadMeas(0, 1), 0.28, 1e-9);  // -5 + 0.01 x 528
        session.reset();
        EXPECT_EQ(RunFileLines(File(QStringLiteral("DAD"))), QStringList({"16", "32", "50", "16", "32", "50"}));
        NextRound();
    }
}

// "Command 2": the receiver streams 2-byte packages; each is a unit row of
// its two bytes and two zeros, and the mode ends with one 0x00.
TEST_F(AcousticOnlineTest, CommandTwoListensToTheStream)
{
    RecorderConfig c = Config(BrakkaRxNr);
    c.acoustic.streamIntervalMs = 20;
    c.acoustic.stream = {{QByteArray::fromHex("0507"), 0}, {QByteArray::fromHex("090A"), 0}};
    Connect(c);
    Start(TAcousticOnlineKind::Command2);
    ASSERT_TRUE(TickUntilRows(2));
    ASSERT_EQ(session->Unit().DataCount2(), 2);
    const TData& unit = session->Unit();
    EXPECT_EQ((std::vector<double>{unit.ReadMeas(0, 0), unit.ReadMeas(1, 0), unit.ReadMeas(2, 0), unit.ReadMeas(3, 0)}),
              (std::vector<double>{5, 7, 0, 0}));
    EXPECT_EQ((std::vector<double>{unit.ReadMeas(0, 1), unit.ReadMeas(1, 1)}), (std::vector<double>{9, 10}));
    EXPECT_EQ(session->Bin().DataCount2(), 0);
    EXPECT_EQ(sim->state().acoustic.modeCommands, std::vector<uint8_t>({2}));
    session->TearDown();
    EXPECT_TRUE(WaitFor([&] { return sim->state().acoustic.streamsEnded != 0; }, 30000));
}

// The pop-up tag's three kinds: their commands, raw words, raw file bytes
// and files; the primary reading's words are reordered to temperature,
// pressure, inner temperature, light; a failed reading ends the run.
TEST_F(AcousticOnlineTest, PopUpTagPrimarySecondaryAndBurnWire)
{
    struct Case {
        TAcousticOnlineKind kind;
        uint8_t command;
        QStringList extensions;  // raw file, raw set, unit set
        std::vector<double> raw;
        QStringList dad;
        int unitRow;  // 0: converted, 1: no value (burn wire), 2: zeros
    } cases[] = {
        // The tag's reply 20 01 40 01 60 01 80 01.
        {TAcousticOnlineKind::HverixPrimary, 1, {"DAD", "ONB", "ONL"}, {320, 352, 288, 384},
         {"32", "1", "64", "1", "96", "1", "128", "1"}, 0},
        // 10 00 20 00 30 00 40 00: conductivity and the three tilt bins.
        {TAcousticOnlineKind::HverixSecondary, 43, {"DAD2", "ONB2", "ONL2"}, {16, 32, 48, 64},
         {"16", "0", "32", "0", "48", "0", "64", "0"}, 2},
        // Burn-wire word 0x1234.
        {TAcousticOnlineKind::HverixBurnWire, 34, {"DADBW", "OBB", "OBD"}, {4660}, {"52", "18"}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.command));
        RecorderConfig c = Config(PTHverixNr);
        c.liveSamples[34] = {{0x1234}};
        Connect(c);
        Start(k.kind);
        ASSERT_TRUE(session->Tick());
        sim->addFault(Fault{FaultKind::NoEcho, k.command, 1});
        EXPECT_FALSE(session->Tick());
        ASSERT_EQ(session->Bin().DataCount2(), 1);
        std::vector<double> raw;
        for (int j = 0; j < session->Bin().SeriesCount(); ++j)
            raw.push_back(session->Bin().ReadMeas(j, 0));
        EXPECT_EQ(raw, k.raw);
        ASSERT_EQ(session->Unit().DataCount2(), 1);
        for (int j = 0; k.unitRow != 0 && j < session->Unit().SeriesCount(); ++j) {
            if (k.unitRow == 1)
                EXPECT_GT(session->Unit().ReadMeas(j, 0), NullThreshold) << j;
            else
                EXPECT_EQ(session->Unit().ReadMeas(j, 0), 0) << j;
        }
        session.reset();
        EXPECT_EQ(RunFileLines(File(k.extensions[0])), k.dad);
        for (const QString& e : k.extensions.mid(1))
            EXPECT_TRUE(QFile::exists(File(e))) << e.toStdString();
        NextRound();
    }
}
