// Online runs of the tag and stationary kinds against the simulated
// recorder, through the real serial port: the raw file, both data sets and
// the commands the recorder hears, with values worked out by hand from the
// samples the simulator serves. The calibration gives T = -5 + 0.01 x bin.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>

#include "conversion/reconversion_settings.h"
#include "data/data_set.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "gen_dump_lib.h"
#include "link/link_test_support.h"
#include "online_test_support.h"
#include "online/online_interval.h"
#include "online/online_kind.h"
#include "online/online_session.h"
#include "link/link_owner.h"
#include "online/online_state.h"

using namespace recsim;

namespace {

// The data rows of a data set file (the lines after "#D").
QStringList DataRows(const QString& APath)
{
    const QStringList all = RunFileLines(APath);
    QStringList rows;
    bool data = false;
    for (const QString& l : all) {
        if (data)
            rows << l;
        else if (l.startsWith(QStringLiteral("#D")))
            data = true;
    }
    return rows;
}

// Row fields without the date and time (number, then the values).
QStringList Values(const QString& ARow)
{
    QStringList f = ARow.split(QLatin1Char('\t'));
    if (f.size() > 1)
        f.removeAt(1);
    return f;
}

// The Zibbo answers its temperature command only once its sensor is awake:
// the link drops what comes right after that command.
std::vector<Fault> ZibboEchoDelay(TLoggerType AType)
{
    if (AType != TavikZibboNr)
        return {};
    Fault f;
    f.kind = FaultKind::SlowEcho;
    f.command = 2;
    f.times = Always;
    f.arg = 50;
    return {f};
}

class OnlineSessionTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        linkJob = TLinkJob::OnlineRun;  // the test runs the online run's steps
        dir = MakeTempDir(QStringLiteral("online"));
        rid = dir + QStringLiteral("/T0001.RID");
        DatFormatOptions().DecimalPointMode = 1;
        TempUnits().FDecimals = 2;
    }
    void TearDown() override
    {
        session.reset();
        SimLinkTest::TearDown();
        ResetGlobals();
    }

    // A recorder of the type in PC mode serving the samples of a command.
    void ConnectRecorder2(TLoggerType AType, uint8_t AVersion, uint8_t ACommand,
                          std::vector<std::vector<uint16_t>> ASamples)
    {
        gendump::TGenDumpSpec spec;
        spec.Type = AType;
        spec.Version = AVersion;
        spec.Start = 45429.5;  // 2024-05-17 12:00
        const TRegisterImage image = gendump::BuildImage(spec, true);
        RecorderConfig c = Config(AType);
        c.version = AVersion;
        c.image = image.ToByteArray();
        c.liveSamples[ACommand] = std::move(ASamples);
        c.faults = ZibboEchoDelay(AType);
        // Generous time-outs: the machine may be loaded.
        Connect(c, 1000);
        CurrentLogger().SetRecVersion(AVersion);
        RIDImage() = image;
        CalibrationSource() = 1;
    }

    void Start(bool ACompassHeading = false)
    {
        HoldLinkForTest(TLinkJob::OnlineRun);  // as the online entry does before each run
        session = std::make_unique<TOnlineSession>(CreateTagOnlineKind(CurrentLogger().TypeNr(), ACompassHeading),
                                                   rid);
        session->SetUp();
    }

    void Run(int AReadings)
    {
        for (int i = 0; i < AReadings; ++i)
            ASSERT_TRUE(session->Tick()) << "reading " << i + 1  << " error " << static_cast<int>(LastComError()) << " heard " << sim->receivedBytes().right(24).toHex().toStdString() << " sent " << sim->sentBytes().right(24).toHex().toStdString();
    }

    QString File(const QString& AExtension) const { return dir + QStringLiteral("/0T0001.") + AExtension; }

    QString dir, rid;
    std::unique_ptr<TOnlineSession> session;
};

// The raw file of each kind, line by line, and the values of the unit set:
// the packing of two readings into three bytes, the pending conductivity of
// the conductivity tag, the stationary recorders' plain bytes.
TEST_F(OnlineSessionTest, RawFilesAndRowsOfTheKinds)
{
    struct Case {
        TLoggerType type;
        uint8_t command;
        std::vector<std::vector<uint16_t>> samples;
        int readings;
        QStringList dad;
        QStringList binRows;  // number and values
    } cases[] = {
        // Tarvo-F, two-byte replies 0x0211, 0x0322, 0x0433: the first reading
        // paired with an empty slot, then the second and third together.
        {TavikTarvoFNr, 2, {{0x0211}, {0x0322}, {0x0433}}, 3, {"17", "0", "2", "51", "34", "52"},
         {"1\t529", "2\t802", "3\t1075"}},
        // Stationary T-D: 0x34 0x12 0x78 0x06 -> 4660, 1656.
        {PelluneTDNr, 1, {{0x1234, 0x0678}}, 1, {"52", "18", "120", "6"}, {"0\t4660\t1656"}},
        // Conductivity tag without sub-type, T=0x0123, P=0x0456, C=0x0789 twice.
        {TavikCTDNr, 2, {{0x0123, 0x0456, 0x0789}}, 2,
         {"86", "35", "20", "86", "35", "20", "137", "137", "119"},
         {"0\t291\t1110\t1929", "1\t291\t1110\t1929"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        ConnectRecorder2(c.type, 1, c.command, c.samples);
        Start();
        Run(c.readings);
        session.reset();
        EXPECT_EQ(RunFileLines(File(QStringLiteral("DAD"))), c.dad);
        QStringList bins;
        for (const QString& row : DataRows(File(QStringLiteral("ONB"))))
            bins << Values(row).join(QLatin1Char('\t'));
        EXPECT_EQ(bins, c.binRows);
        for (const char* kind : {"ONL", "ONB"})
            ExpectReadsBackWhole(File(QLatin1String(kind)), c.readings);
        DisconnectLinkForTest();
        sim->stop();
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
    }
}

// Three runs leave the newest unnumbered and the older ones numbered up;
// a run the recorder refuses to set up touches none of them.
TEST_F(OnlineSessionTest, PreviousRunsAreNumberedOnlyAfterTheSetUp)
{
    ConnectRecorder2(TavikZibboNr, 1, 2, {{2000}});
    for (int run = 0; run < 3; ++run) {
        Start();
        Run(run + 1);
        session.reset();
    }
    const QStringList expected = {"0T0001.DAD", "0T0001.ONB", "0T0001.ONL", "1-0T0001.DAD", "1-0T0001.ONB",
                                  "1-0T0001.ONL", "2-0T0001.DAD", "2-0T0001.ONB", "2-0T0001.ONL"};
    EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), expected);
    // The newest run holds three readings: 15.00 degrees each.
    EXPECT_EQ(DataRows(File(QStringLiteral("ONL"))).size(), 3);
    EXPECT_EQ(Values(DataRows(File(QStringLiteral("ONL"))).value(0)).value(1), QStringLiteral("15.00"));
    ExpectReadsBackWhole(File(QStringLiteral("ONL")), 3);
    ExpectReadsBackWhole(dir + QStringLiteral("/1-0T0001.ONL"), 1);
    ExpectReadsBackWhole(dir + QStringLiteral("/2-0T0001.ONL"), 2);
    const QByteArray newest = ReadAll(File(QStringLiteral("ONB")));

    Fault refuse;
    refuse.kind = FaultKind::Refuse;
    refuse.command = 9;
    sim->addFault(refuse);
    session = std::make_unique<TOnlineSession>(CreateTagOnlineKind(TavikZibboNr), rid);
    HoldLink(TLinkJob::OnlineRun);
    EXPECT_THROW(session->SetUp(), TOnlineSetupError);
    session.reset();
    EXPECT_FALSE(LinkHeld());
    EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), expected);
    EXPECT_EQ(ReadAll(File(QStringLiteral("ONB"))), newest);
}

// The streamed sets: the header ends with the placeholder count, rows are
// numbered from 0; the stationary T-D recorder of firmware 19 and 20 gets
// its registers 129..132 back with command 21, other firmware nothing.
TEST_F(OnlineSessionTest, StreamedRunOfTheStationaryRecorderAndItsRelease)
{
    for (uint8_t version : {18, 19, 20, 21}) {
        SCOPED_TRACE(version);
        ConnectRecorder2(PelluneTDNr, version, 1, {{2000, 100}});
        RIDImage()[129] = 1;
        RIDImage()[130] = 2;
        RIDImage()[131] = 3;
        RIDImage()[132] = 4;
        Start();
        EXPECT_TRUE(session->Streaming());
        const QStringList header = RunFileLines(File(QStringLiteral("ONL")));
        EXPECT_EQ(header.last(), QStringLiteral("#D\tData:\t65535"));
        // Before its first reading the file is its header: an empty set.
        ExpectReadsBackWhole(File(QStringLiteral("ONL")), 0);
        Run(2);
        session.reset();
        const QStringList rows = DataRows(File(QStringLiteral("ONB")));
        ASSERT_EQ(rows.size(), 2);
        for (const char* kind : {"ONL", "ONB"})
            ExpectReadsBackWhole(File(QLatin1String(kind)), 2);
        EXPECT_EQ(Values(rows[1]), (QStringList{"1", "2000", "100"}));
        // Milliseconds in the time stamps.
        EXPECT_TRUE(QRegularExpression(QStringLiteral(":\\d\\d\\.\\d\\d\\d$"))
                        .match(rows[0].split(QLatin1Char('\t')).value(1))
                        .hasMatch())
            << rows[0].toStdString();
        sim->waitForIdle();
        const RecorderState st = sim->state();
        if (version == 19 || version == 20) {
            EXPECT_EQ(st.leaveOnlineCommands, std::vector<uint8_t>{21});
            EXPECT_EQ(st.leaveOnlineBytes, Bytes({1, 2, 3, 4}));
        } else {
            EXPECT_TRUE(st.leaveOnlineCommands.empty());
        }
        DisconnectLinkForTest();
        sim->stop();
    }
}

// A streamed run whose data set file stops taking rows ends the reading
// with a message naming the file; every row written before stays. The file
// is taken away by a folder of its name before the first row, or fills up
// (a file size limit, as on a full device: root writes past permissions)
// after two rows.
TEST_F(OnlineSessionTest, StreamedRunStopsWhenItsDataFileFails)
{
    ConnectRecorder2(PelluneTDNr, 18, 1, {{2000, 100}});
    // A folder where the unit set's file was: the file cannot be opened.
    Start();
    QFile::remove(File(QStringLiteral("ONL")));
    ASSERT_TRUE(QDir().mkdir(File(QStringLiteral("ONL"))));
    EXPECT_FALSE(session->Tick());
    EXPECT_TRUE(session->FileError().contains(QDir::toNativeSeparators(File(QStringLiteral("ONL")))))
        << session->FileError().toStdString();
    EXPECT_TRUE(session->FileError().endsWith(QStringLiteral("\rOnline measurements are discontinued")));
    session.reset();
    EXPECT_EQ(RunFileLines(File(QStringLiteral("DAD"))), (QStringList{"208", "7", "100", "0"}));
    EXPECT_EQ(RunFileLines(File(QStringLiteral("ONB"))).last(), QStringLiteral("#D\tData:\t65535"));
    ASSERT_TRUE(QDir(File(QStringLiteral("ONL"))).removeRecursively());

    // The raw set's file full after two rows.
    Start();
    Run(2);
    const qint64 full = QFileInfo(File(QStringLiteral("ONB"))).size();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limit = saved;
    limit.rlim_cur = static_cast<rlim_t>(full);
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool ok = session->Tick();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(session->FileError().contains(QDir::toNativeSeparators(File(QStringLiteral("ONB")))))
        << session->FileError().toStdString();
    session.reset();
    EXPECT_EQ(QFileInfo(File(QStringLiteral("ONB"))).size(), full);
    EXPECT_EQ(DataRows(File(QStringLiteral("ONB"))).size(), 2);
    EXPECT_EQ(DataRows(File(QStringLiteral("ONL"))).size(), 2);
    EXPECT_EQ(Values(DataRows(File(QStringLiteral("ONB"))).value(1)), (QStringList{"1", "2000", "100"}));
}

// The compass heading: signed tenths of a degree; a set-up the compass does
// not confirm with "d" "U" leaves no file at all.
TEST_F(OnlineSessionTest, CompassHeadingAndItsRefusedSetUp)
{
    ConnectRecorder2(PelluneCompassNr, 11, 59, {{0x0E10, 0xFF9C, 0x0032}});
    OnlineTiltMode() = false;
    CompassHorizontal() = false;
    Start(true);
    EXPECT_EQ(session->TextInfo(), QStringLiteral("Vertical"));
    Run(1);
    EXPECT_EQ(session->Unit().ReadMeas(0, 0), 360.0);
    EXPECT_EQ(session->Unit().ReadMeas(1, 0), -10.0);
    EXPECT_EQ(session->Unit().ReadMeas(2, 0), 5.0);
    EXPECT_EQ(session->Bin().DataCount2(), 0);
    session.reset();
    EXPECT_TRUE(QFileInfo::exists(File(QStringLiteral("MAG"))));
    EXPECT_EQ(RunFileLines(File(QStringLiteral("DAD"))), QStringList());
    EXPECT_EQ(sim->state().parameterBytes,
              (std::vector<std::pair<uint8_t, uint8_t>>{{52, 100}, {59, 4}}));

    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    sim->setCommand(52, [](Session& s) {
        uint8_t p = 0;
        if (s.handshake() && s.readByte(p))
            s.sendReply(Bytes({'d', 'X'}));
    });
    session = std::make_unique<TOnlineSession>(CreateTagOnlineKind(PelluneCompassNr, true), rid);
    HoldLinkForTest(TLinkJob::OnlineRun);
    EXPECT_THROW(session->SetUp(), TOnlineSetupError);
    session.reset();
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
}

// The tilt tag's reading counts even when the angle command is refused
// (level angles); a refused temperature command fails the reading.
TEST_F(OnlineSessionTest, TiltTagReadingsAndFailures)
{
    ConnectRecorder2(TavikTiltNr, 1, 2, {{2000, 1000}});
    Fault refuse;
    refuse.kind = FaultKind::Refuse;
    refuse.command = 3;
    sim->addFault(refuse);
    Start();
    Run(1);
    const TData& bin = session->Bin();
    EXPECT_EQ(bin.ReadMeas(2, 0), 1000);
    EXPECT_EQ(bin.ReadMeas(3, 0), 2000);
    EXPECT_EQ(bin.ReadMeas(4, 0), 3000);
    EXPECT_EQ(session->Unit().ReadMeas(2, 0), 0);
    EXPECT_EQ(session->Unit().ReadMeas(3, 0), 0);
    EXPECT_EQ(session->Unit().ReadMeas(4, 0), 90);

    Fault silent;
    silent.kind = FaultKind::NoEcho;
    silent.command = 2;
    sim->addFault(silent);
    EXPECT_FALSE(session->Tick());
    EXPECT_EQ(session->Unit().DataCount2(), 1);
    session.reset();
    // T and P packed, a zero, six zero angle bytes.
    EXPECT_EQ(RunFileLines(File(QStringLiteral("DAD"))),
              (QStringList{"232", "208", "115", "0", "0", "0", "0", "0", "0", "0"}));
}

// The interval: each unit's range, the last value of a unit coming back,
// values below the minimum raised, and the chart's rescaling pace.
TEST(OnlineInterval, UnitsValuesAndRescaling)
{
    TOnlineInterval i;
    EXPECT_EQ(i.TimerMs(), 2000);
    struct Step {
        int unit;  // -1: set the value only
        int value;
        int timerMs, rescale;
    } steps[] = {
        {-1, 500, 500, 100},   {-1, 1500, 1500, 20}, {0, 0, 60000, 2},     {-1, 0, 60000, 2},
        {-1, 3, 180000, 2},    {2, 0, 1500, 20},     {-1, 150, 200, 100},  {1, 0, 5000, 20},
        {0, 0, 180000, 2},
    };
    for (const Step& s : steps) {
        if (s.unit >= 0)
            i.SetUnit(static_cast<TOnlineTimeUnit>(s.unit));
        else
            i.SetValue(s.value);
        EXPECT_EQ(i.TimerMs(), s.timerMs) << s.unit << " " << s.value;
        EXPECT_EQ(i.RescaleRows(), s.rescale) << s.unit << " " << s.value;
    }
}

}  // namespace
