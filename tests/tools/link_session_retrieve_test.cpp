// link_session retrieve against the simulated recorder: the dump, the
// report, the conversion, the state written back and the log line, and the
// failures (identity mismatch, link fault, stop) that leave the data not
// retrieved.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>
#include <gtest/gtest.h>
#include <thread>

#include "data/group_operations.h"
#include "data/logger_group.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/globals_registry.h"
#include "foundation/memory_capacity.h"
#include "foundation/recorder_state.h"
#include "gen_dump_lib.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "link/link_test_support.h"
#include "link/data_retrieval.h"
#include "link/identity_flags.h"
#include "link_session_retrieve.h"
#include "recorded_boxes.h"
#include "recorder_sim.h"
#include "test_support.h"

using namespace recsim;

namespace {

QByteArray DumpValues(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray values;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            values.append(static_cast<char>(line.trimmed().toInt()));
    return values;
}

QString Only(const QString& dir, const QString& pattern)
{
    const QStringList files = QDir(dir).entryList({pattern}, QDir::Files);
    return files.size() == 1 ? QDir(dir).filePath(files.first()) : QString();
}

QString FileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// A RAM whose memory pointer (registers 48..50) holds E, P, A.
QByteArray RamWithPointer(TLoggerType type, uint8_t E, uint8_t P, uint8_t A)
{
    QByteArray ram(LoggerTypeTable[type].MaxRam, '\0');
    ram[47] = static_cast<char>(E);
    ram[48] = static_cast<char>(P);
    ram[49] = static_cast<char>(A);
    return ram;
}

class LinkSessionRetrieveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        out = MakeTempDir(QStringLiteral("retrieve"));
    }
    void TearDown() override
    {
        DisconnectLinkForTest();
        for (auto& s : sims)
            s->stop();
        ResetGlobals();
    }

    RecorderSim& Start(RecorderConfig c)
    {
        c.pacing = false;
        c.handshakeTimeoutMs = 5000;  // longer than the PC's read time-out
        sims.push_back(std::make_unique<RecorderSim>(c));
        QString error;
        EXPECT_TRUE(sims.back()->start(&error)) << error.toStdString();
        return *sims.back();
    }

    // A heart recorder of the newer layout (uniform packets) holding
    // `memory`, not yet retrieved (PC-connection state 0).
    RecorderConfig KestoHrt(const QByteArray& memory)
    {
        RecorderConfig c;
        c.type = TavikKestoHrtNr;
        c.version = 3;
        c.serial = 1234;
        c.initialMode = RecorderMode::Asleep;
        c.memory = memory;
        QByteArray image = RecorderSim::BuildImage(c);
        image[44] = 0;
        RecorderSim::StoreImageCrc(image, c.type, c.version);
        c.image = image;
        const int n = static_cast<int>(memory.size());
        c.ram = RamWithPointer(TavikKestoHrtNr, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                               static_cast<uint8_t>(n));
        return c;
    }

    // Fast waits for the in-process runs (the program's own are kept by
    // the run of the real executable).
    static void ShortWaits()
    {
        RetrievalTiming().AfterConversionMs = 0;
        RetrievalTiming().BeforeStateWriteMs = 0;
        LinkTiming().CommandDelay = 5;
        LinkTiming().EchoDelay = 2;
        LinkTiming().StatusCommandWait = 5;
        LinkTiming().WakeSettle = 20;
        PowOn() = 0;
        AF0D() = 10;
        // Replies time out after a second: a loaded machine answers late, not never.
        CommandTout() = 1000;
        TSerialTimeouts t;
        t.ReadConstantMs = 1000;
        t.ReadMultiplierMs = 2;
        t.ReadIntervalMs = 1000;
        Form2().ComPort().SetTimeouts(t);
    }

    int Run(const QString& port, TLoggerType type, const TRetrieveConnectStep& connect = ConnectForRetrieve)
    {
        TRetrieveCommandOptions o;
        o.Port = port;
        o.Type = type;
        o.Out = out;
        QTextStream so(&stdoutText);
        QTextStream se(&stderrText);
        return RunRetrieveCommand(o, [&](const TRetrieveCommandOptions& opt, QString& error) {
            ShortWaits();
            return connect(opt, error);
        }, so, se);
    }

    QString out;
    QString stdoutText;
    QString stderrText;
    std::vector<std::unique_ptr<RecorderSim>> sims;
};

// The whole retrieval through the program's command line: a temperature-
// depth recorder (banked packets) whose dump is converted.
TEST_F(LinkSessionRetrieveTest, RetrievesConvertsAndWritesTheStateBack)
{
    gendump::TGenDumpSpec spec;
    spec.Type = TavikZibboNr;
    spec.Version = 9;
    spec.Serial = 1;
    spec.SequenceNumber = 7;
    spec.Start = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
    for (int k = 0; k < 15; ++k)
        spec.Records.push_back(gendump::TGenRecord::Primary(static_cast<uint16_t>(1500 + k), static_cast<uint16_t>(200 + k)));
    const gendump::TGenDump dump = gendump::BuildDump(spec);
    const QByteArray memory(reinterpret_cast<const char*>(dump.Values.data()), static_cast<qsizetype>(dump.Values.size()));

    RecorderConfig c;
    c.type = TavikZibboNr;
    c.version = 9;
    c.serial = 1;
    c.initialMode = RecorderMode::Asleep;
    c.image = gendump::BuildImage(spec, true).ToByteArray();
    c.image[44] = 0;  // measuring, not yet connected
    c.fixImageCrc = true;
    c.memory = memory;
    // The banked pointer counts from the end of the register area.
    CurrentLogger().SetTypeNr(TavikZibboNr);
    CurrentLogger().SetRecVersion(9);
    const int pointer = static_cast<int>(memory.size()) + CurrentLogger().GetMaxIndSize() + 1;
    c.ram = RamWithPointer(TavikZibboNr, 0, static_cast<uint8_t>(pointer >> 8), static_cast<uint8_t>(pointer));
    RecorderSim& sim = Start(c);

    const QString home = MakeTempDir(QStringLiteral("home"));
    QProcess p;
    p.start(QStringLiteral(LINK_SESSION_PROGRAM),
            {QStringLiteral("--port"), sim.slavePath(), QStringLiteral("--type"), QStringLiteral("13"),
             QStringLiteral("--home"), home, QStringLiteral("retrieve"), QStringLiteral("--out"), out});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString so = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString se = QString::fromLocal8Bit(p.readAllStandardError());
    ASSERT_EQ(p.exitCode(), 0) << so.toStdString() << se.toStdString();

    const QString dad = Only(out, QStringLiteral("*.DAD"));
    ASSERT_FALSE(dad.isEmpty());
    EXPECT_EQ(DumpValues(dad), memory);
    const QString base = dad.left(dad.size() - 4);
    EXPECT_TRUE(QFile::exists(base + QStringLiteral(".MID")));
    EXPECT_TRUE(QFile::exists(base + QStringLiteral(".DAT"))) << so.toStdString();
    EXPECT_TRUE(QFile::exists(base + QStringLiteral(".CIT")));
    const QString mit = FileText(base + QStringLiteral(".MIT"));
    EXPECT_TRUE(mit.contains(QStringLiteral("\tRetrieved according to    : Recorder definition\r\n")));
    EXPECT_TRUE(mit.contains(QStringLiteral("\t\tRequested bytes  : %1\r\n").arg(memory.size())));
    EXPECT_TRUE(mit.contains(QStringLiteral("\t\tReceived bytes   : %1\r\n").arg(memory.size())));
    EXPECT_TRUE(mit.contains(QStringLiteral("\t\tRequested packs  : 1\r\n")));
    EXPECT_FALSE(mit.contains(QStringLiteral("Error message")));
    EXPECT_TRUE(so.contains(QStringLiteral("Retrieving data..  OK"))) << so.toStdString();
    EXPECT_TRUE(so.contains(QStringLiteral("Converting the data.. OK"))) << so.toStdString();
    EXPECT_TRUE(so.contains(QStringLiteral("Updating settings to recorder   OK"))) << so.toStdString();

    // State 2 and a valid image CRC in the recorder.
    ASSERT_TRUE(sim.waitForIdle());
    const QByteArray image = sim.image();
    EXPECT_EQ(static_cast<uint8_t>(image[44]), 2);
    const int crca = LoggerTypeTable[TavikZibboNr].CRCA;
    EXPECT_EQ(static_cast<uint8_t>(image[crca - 1]) | (static_cast<uint8_t>(image[crca]) << 8),
              RecorderSim::ImageCrc(image, TavikZibboNr, 9));
    EXPECT_EQ(sim.mode(), RecorderMode::PcMode);

    const QString log = FileText(QDir(home).filePath(QStringLiteral("log")) + QLatin1Char('/') +
                                 QDir(QDir(home).filePath(QStringLiteral("log"))).entryList({QStringLiteral("*.log")}).value(0));
    EXPECT_TRUE(log.contains(QStringLiteral("Recorder data retrieved: %1 of %1 bytes").arg(memory.size()))) << log.toStdString();
}

// A conversion that stops, here on damaged temperature constants in the
// recorder's image (and so in the measurement's, made from it), makes the
// retrieval fail with its error; the dump is kept.
TEST_F(LinkSessionRetrieveTest, AnErrorOfTheConversionIsNoSuccess)
{
    RecorderConfig c = KestoHrt(QByteArray(600, '\x11'));
    c.image.replace(LoggerTypeTable[c.type].TCA + 20 - 1, 10, QByteArray::fromHex("00000000000000c0ff7f"));
    RecorderSim::StoreImageCrc(c.image, c.type, c.version);
    RecorderSim& sim = Start(c);
    EXPECT_EQ(Run(sim.slavePath(), TavikKestoHrtNr), 1) << stdoutText.toStdString();
    EXPECT_TRUE(stderrText.contains(QStringLiteral("Error in RID"))) << stderrText.toStdString();
    EXPECT_TRUE(stderrText.contains(QStringLiteral("The data was retrieved, its conversion failed: Error in RID")))
        << stderrText.toStdString();
    EXPECT_FALSE(Only(out, QStringLiteral("*.DAD")).isEmpty());
}

// A heart recorder: the dump, the report and the converted data are made
// and the state is written.
TEST_F(LinkSessionRetrieveTest, HeartRecorderDumpIsReportedAndConverted)
{
    QByteArray memory;
    for (int i = 0; i < 1000; ++i)
        memory.append(static_cast<char>(i * 13));
    RecorderSim& sim = Start(KestoHrt(memory));
    ASSERT_EQ(Run(sim.slavePath(), TavikKestoHrtNr), 0) << stderrText.toStdString();
    EXPECT_EQ(DumpValues(Only(out, QStringLiteral("*.DAD"))), memory.left(MeasBytesUsed()));
    EXPECT_EQ(MeasBytesUsed(), 1000);
    EXPECT_FALSE(stdoutText.contains(QStringLiteral("No converter for"))) << stdoutText.toStdString();
    EXPECT_FALSE(Only(out, QStringLiteral("*.DAT")).isEmpty());
    EXPECT_FALSE(Only(out, QStringLiteral("*.MIT")).isEmpty());
    ASSERT_TRUE(sim.waitForIdle());
    EXPECT_EQ(sim.state().settingsByte, 2);
    EXPECT_EQ(RetrievalState(), 2);
    EXPECT_TRUE(DataRetrieved());
    EXPECT_TRUE(stdoutText.contains(QStringLiteral("Recorder data retrieved: 1000 of 1000 bytes")));

    // A second retrieval keeps the first dump and its report as 1#.
    ASSERT_EQ(Run(sim.slavePath(), TavikKestoHrtNr), 0) << stderrText.toStdString();
    EXPECT_FALSE(Only(out, QStringLiteral("1#*.DAD")).isEmpty());
    EXPECT_FALSE(Only(out, QStringLiteral("1#*.MIT")).isEmpty());
}

// A recorder of the open group: the retrieval marks its member retrieved
// and files the new .DAB and .DAT in the group folder.
TEST_F(LinkSessionRetrieveTest, AGroupMemberGetsItsRetrievedFilesInTheGroupFolder)
{
    QByteArray memory;
    for (int i = 0; i < 1000; ++i)
        memory.append(static_cast<char>(i * 7));
    RecorderSim& sim = Start(KestoHrt(memory));
    // The first retrieval tells the sequence number the recorder holds.
    ASSERT_EQ(Run(sim.slavePath(), TavikKestoHrtNr), 0) << stderrText.toStdString();
    const auto sequence = static_cast<uint8_t>(CurrentLogger().SequenceNumber());
    TLoggerGroup* group =
        TLoggerGroup::Create2(QStringLiteral("Retrieved"), QString(), {FileGroupListener()}, true, atOrbanel);
    group->AddLogger(QStringLiteral("hrt"), QString(), 0, sequence, 1234, TavikKestoHrtNr);

    ASSERT_EQ(Run(sim.slavePath(), TavikKestoHrtNr), 0) << stderrText.toStdString();
    const QString base = GroupLoggerFileBase(sequence, TavikKestoHrtNr, 1234);
    const QString dab = Only(out, base + QStringLiteral(".DAB"));
    const QString dat = Only(out, base + QStringLiteral(".DAT"));
    ASSERT_FALSE(dat.isEmpty()) << QDir(out).entryList().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(ReadAll(group->GetDirectory() + QLatin1Char('/') + base + QStringLiteral(".DAT")), ReadAll(dat));
    if (!dab.isEmpty()) {
        EXPECT_EQ(ReadAll(group->GetDirectory() + QLatin1Char('/') + base + QStringLiteral(".DAB")), ReadAll(dab));
    }
    std::unique_ptr<TLoggerGroup> saved(TLoggerGroup::LoadFromFile(group->GetPath(), {}, false));
    EXPECT_GT(saved->GetLogger(0)->FRetrieved, 0.0);
    EXPECT_EQ(saved->GetLogger(0)->DatString(), QStringLiteral("OK"));
}

// Another recorder in the interface than the one connected: refused, both
// named, nothing filed.
TEST_F(LinkSessionRetrieveTest, IdentityMismatchIsRefused)
{
    RecorderSim& first = Start(KestoHrt(QByteArray(600, '\x11')));
    RecorderConfig other = KestoHrt(QByteArray(600, '\x22'));
    other.serial = 4321;
    other.initialMode = RecorderMode::PcMode;
    RecorderSim& second = Start(other);
    const int code = Run(first.slavePath(), TavikKestoHrtNr, [&](const TRetrieveCommandOptions& o, QString& e) {
        if (!ConnectForRetrieve(o, e))
            return false;
        // The recorder is exchanged after the connection.
        DisconnectRecorder();
        ComPortNumber() = second.slavePath();
        const bool opened = ConnectRecorder(TavikKestoHrtNr);
        RecorderConnected() = true;
        return opened;
    });
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(stderrText.contains(QStringLiteral("4321"))) << stderrText.toStdString();
    EXPECT_TRUE(stderrText.contains(QStringLiteral("1234"))) << stderrText.toStdString();
    EXPECT_TRUE(Only(out, QStringLiteral("*.DAD")).isEmpty());
    EXPECT_FALSE(DataRetrieved());
    EXPECT_EQ(second.commandCount(7), 0);
}

// A download cut short by the link is a failure: the partial dump and the
// report stay, the data counts as not retrieved, no state is written.
TEST_F(LinkSessionRetrieveTest, LinkFaultIsAFailureAndLeavesDataNotRetrieved)
{
    QByteArray memory(2000, '\x5A');
    RecorderConfig c = KestoHrt(memory);
    c.faults.push_back(Fault{FaultKind::ShortReply, 7, Always, 258, 3});
    RecorderSim& sim = Start(c);
    EXPECT_EQ(Run(sim.slavePath(), TavikKestoHrtNr), 1);
    EXPECT_TRUE(stdoutText.contains(QStringLiteral("Retrieving data..  Fault"))) << stdoutText.toStdString();
    EXPECT_TRUE(stderrText.contains(QStringLiteral("Number of Data Retrieved: 512"))) << stderrText.toStdString();
    EXPECT_TRUE(stdoutText.contains(QStringLiteral("Failed to retrieve recorder data")));
    EXPECT_EQ(DumpValues(Only(out, QStringLiteral("*.DAD"))), memory.left(512));
    EXPECT_TRUE(FileText(Only(out, QStringLiteral("*.MIT"))).contains(QStringLiteral("\t\tError message    : ")));
    EXPECT_FALSE(DataRetrieved());
    EXPECT_FALSE(DataAlreadyRetrieved());
    // The connect marked the data "not retrieved" (3); nothing changed it.
    EXPECT_EQ(sim.state().settingsByte, 3);
}

// Stopped by the user: the data stays "not retrieved", nothing is written
// back, and the result is a failure. What arrived is converted; the user is
// told once that the dump's end cut a record, and that the retrieval was
// cancelled.
TEST_F(LinkSessionRetrieveTest, StopLeavesDataNotRetrieved)
{
    RecorderConfig c = KestoHrt(QByteArray(20000, '\x33'));
    sims.push_back(std::make_unique<RecorderSim>(c));  // paced at 4800 baud
    ASSERT_TRUE(sims.back()->start());
    RecorderSim& sim = *sims.back();
    std::thread canceller([&sim] {
        // While the third packet comes: the dump ends inside a heart group.
        for (int i = 0; i < 12000 && sim.state().packetAnswers.size() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        GlobalDelay().Cancel();
    });
    EXPECT_EQ(Run(sim.slavePath(), TavikKestoHrtNr), 1);
    canceller.join();
    EXPECT_TRUE(stdoutText.contains(QStringLiteral("Retrieving data..  Stopped by user"))) << stdoutText.toStdString();
    EXPECT_EQ(ReceivedByteCount(), 512);
    // The session writes the retrieval's boxes to its error stream, one
    // "caption: text" each.
    const QStringList shown = stderrText.split(QLatin1Char('\n'));
    const QStringList cutEnd = shown.filter(QRegularExpression(QStringLiteral("^Conversion: The dump .* ends ")));
    EXPECT_EQ(cutEnd.size(), 1) << stderrText.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Data retrieval canceled: Retrieved data converted to DAT-file")))
        << stderrText.toStdString();
    EXPECT_FALSE(DataRetrieved());
    // The connect marked the data "not retrieved" (3); nothing changed it.
    EXPECT_EQ(sim.state().settingsByte, 3);
}

// The retrieve options ask for fewer bytes than the recorder holds: the
// recorder is told its data was not all retrieved (state 3), and so is the
// program.
TEST_F(LinkSessionRetrieveTest, UserCountShortOfTheMemoryWritesState3)
{
    QByteArray memory(1000, '\x44');
    RecorderSim& sim = Start(KestoHrt(memory));
    const int code = Run(sim.slavePath(), TavikKestoHrtNr, [](const TRetrieveCommandOptions& o, QString& e) {
        UserDefinedRetrieval() = true;
        UserByteCount() = 997;
        return ConnectForRetrieve(o, e);
    });
    EXPECT_EQ(code, 0) << stderrText.toStdString();
    EXPECT_EQ(DumpValues(Only(out, QStringLiteral("*.DAD"))), memory.left(997));
    ASSERT_TRUE(sim.waitForIdle());
    EXPECT_EQ(sim.state().settingsByte, 3);
    EXPECT_FALSE(DataRetrieved());
    EXPECT_TRUE(FileText(Only(out, QStringLiteral("*.MIT"))).contains(QStringLiteral("\tRetrieved according to    : User definition\r\n")));
}

TEST(RetrievalState, ShortByMoreThanTwoBytesIsNotRetrieved)
{
    EXPECT_EQ(RetrievalStateFor(1000, 1000), 2);
    EXPECT_EQ(RetrievalStateFor(998, 1000), 2);
    EXPECT_EQ(RetrievalStateFor(997, 1000), 3);
}

}  // namespace
