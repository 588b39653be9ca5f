// link_session retrieve against the simulated recorder: the dump, the
// report, the conversion, the state written back and the log line, and the
// failures (identity mismatch, link fault, stop) that leave the data not
// retrieved.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>
#include <cerrno>
#include <limits>
#include <optional>
#include <gtest/gtest.h>
#include <thread>

#include "data/group_operations.h"
#include "data/logger_group.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/globals_registry.h"
#include "foundation/format_helpers.h"
#include "foundation/memory_capacity.h"
#include "foundation/out_of_range.h"
#include "foundation/part_file_write.h"
#include "foundation/recorder_state.h"
#include "gen_dump_lib.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "link/link_test_support.h"
#include "link/data_retrieval.h"
#include "link/identity_flags.h"
#include "link_session_retrieve.h"
#include "recorder_workflows/connect_and_identify.h"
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

// Connects as the retrieve command does, keeping the connect's step lines.
// APortOpen runs once the port is open (its lock file written).
bool ConnectKeepingLines(const TRetrieveCommandOptions& AOptions, QString& AError, QStringList& ALines,
                         const std::function<void()>& APortOpen)
{
    const auto type = static_cast<TLoggerType>(AOptions.Type);
    CurrentLogger().SetTypeNr(type);
    ComPortNumber() = AOptions.Port;
    BaudRate() = LoggerTypeTable[type].Baud;
    if (!ConnectRecorder(type)) {
        AError = StoredPortOpenFailureText();
        return false;
    }
    APortOpen();
    TConnectRequest request;
    request.DataRoot = AOptions.Out;
    request.RecorderSubfolder = false;
    TConnectProgressSink sink;
    ALines.clear();
    sink.AddLine = [&ALines](const QString& l) { ALines.append(l); };
    sink.LastLine = [&ALines](const QString& l) {
        if (ALines.isEmpty())
            ALines.append(l);
        else
            ALines.last() = l;
    };
    const TConnectResult result = ConnectAndIdentify(request, sink);
    AError = result.ErrorText;
    return result.Outcome == TConnectOutcome::Connected;
}

// A retrieval over an earlier one into a folder that is full (every file
// limited below the size of the smallest one the earlier retrieval left):
// every earlier file keeps its bytes under its name, nothing new is left
// (no empty dump or report beside the numbered earlier ones), and no step
// says OK for a file it could not write: it says its fault, and the next
// line names the file with the system's reason. Nothing is converted, the
// recorder is not told its data was retrieved, and the out-of-range box
// shows no counts of an earlier conversion. Then, on a disk with room for
// the dump but not for the converted data, the event log says that the
// retrieved data was not converted, and why.
TEST_F(LinkSessionRetrieveTest, AFullFolderKeepsEveryEarlierFileAndNoStepSaysOkForAFileNotWritten)
{
    QByteArray memory;
    for (int i = 0; i < 1000; ++i)
        memory.append(static_cast<char>(i * 11));
    const RecorderConfig config = KestoHrt(memory);
    ASSERT_EQ(Run(Start(config).slavePath(), TavikKestoHrtNr), 0) << stderrText.toStdString();
    const auto earlier = FolderBytes(out);
    qint64 smallest = std::numeric_limits<qint64>::max();
    for (const auto& [name, bytes] : earlier)
        if (!bytes.isEmpty())
            smallest = std::min<qint64>(smallest, bytes.size());
    ASSERT_GT(smallest, 1);
    const QString dad = Only(out, QStringLiteral("*.DAD"));
    for (const char* kind : {"RID", "MID", "MED", "MRD", "RIT", "RCI", "CLK", "CAT", "CCT", "MIT", "DAT", "CIT"})
        ASSERT_FALSE(QDir(out).entryList({QStringLiteral("*.") + QLatin1String(kind)}, QDir::Files).isEmpty()) << kind;

    // The same recorder, not yet connected again: a new measurement for the
    // program, under the same names. The disk fills once the port is open
    // (its lock file is no file of the retrieval).
    QStringList connectLines;
    std::optional<FileSizeLimit> limit;
    qint64 limitBytes = smallest - 1;
    const auto connect = [&](const TRetrieveCommandOptions& o, QString& e) {
        return ConnectKeepingLines(o, e, connectLines, [&] { limit.emplace(limitBytes); });
    };
    OORCalibrationCount() = 7;  // an earlier conversion's
    stdoutText.clear();
    RecorderSim& full = Start(config);
    EXPECT_EQ(Run(full.slavePath(), TavikKestoHrtNr, connect), 1);
    limit.reset();
    ASSERT_FALSE(connectLines.isEmpty()) << stderrText.toStdString();
    EXPECT_EQ(Differences(earlier, FolderBytes(out)), QStringList());

    const QString reason = QStringLiteral(": ") + ErrnoText(EFBIG);
    const QString folder = QDir::toNativeSeparators(QDir(out).absolutePath()) + QLatin1Char('/');
    for (const char* step : {"MED file", "MRD file", "MID file", "clock files", "RID file", "RIT file", "RCI file"}) {
        const qsizetype at = connectLines.indexOf(QStringLiteral("Making the %1..\tFault").arg(QLatin1String(step)));
        ASSERT_GE(at, 0) << step << "\n" << connectLines.join(QLatin1Char('\n')).toStdString();
        ASSERT_LT(at + 1, connectLines.size());
        const QString named = connectLines[at + 1];
        EXPECT_TRUE(named.startsWith(folder) && named.endsWith(reason)) << step << ": " << named.toStdString();
    }
    EXPECT_TRUE(connectLines.filter(QRegularExpression(QStringLiteral("file\\.\\.\\tOK$"))).isEmpty())
        << connectLines.join(QLatin1Char('\n')).toStdString();
    // (the console prints a step line's tabs as blanks)
    const QStringList retrieval = stdoutText.split(QLatin1Char('\n'));
    const qsizetype fault = retrieval.indexOf(QStringLiteral("Retrieving data..  Fault"));
    ASSERT_GE(fault, 0) << stdoutText.toStdString();
    EXPECT_EQ(retrieval.value(fault + 1),
              QStringLiteral("The dump %1 could not be written: %2").arg(QDir::toNativeSeparators(dad), ErrnoText(EFBIG)));
    EXPECT_TRUE(retrieval.filter(QRegularExpression(QStringLiteral("file\\.\\. +OK$"))).isEmpty()) << stdoutText.toStdString();
    EXPECT_TRUE(retrieval.contains(QStringLiteral("Converting the data.. Fault"))) << stdoutText.toStdString();
    EXPECT_FALSE(stdoutText.contains(QStringLiteral("Making the CIT file"))) << stdoutText.toStdString();
    EXPECT_FALSE(DataRetrieved());
    EXPECT_TRUE(OORSummaryText().isEmpty());
    ASSERT_TRUE(full.waitForIdle());
    EXPECT_EQ(full.state().settingsByte, 3);  // "not retrieved", as the connect left it

    // Room for the dump, not for the converted data: the data counts as
    // retrieved, and the log says it was not converted and why.
    const qint64 dumpSize = QFileInfo(dad).size();
    const QString dat = Only(out, QStringLiteral("*.DAT"));
    ASSERT_GT(QFileInfo(dat).size(), dumpSize + 4096);
    QFile::remove(EventLog::LogFileName());
    stdoutText.clear();
    RecorderSim& room = Start(config);
    limitBytes = dumpSize + 4096;
    EXPECT_EQ(Run(room.slavePath(), TavikKestoHrtNr, connect), 1);
    limit.reset();
    EXPECT_TRUE(stdoutText.contains(QStringLiteral("Retrieving data..  OK"))) << stdoutText.toStdString();
    EXPECT_TRUE(stdoutText.contains(QStringLiteral("Converting the data.. Fault"))) << stdoutText.toStdString();
    EXPECT_EQ(DumpValues(dad), memory);
    EXPECT_EQ(ReadAll(dat), earlier.at(QFileInfo(dat).fileName()));
    EXPECT_TRUE(DataRetrieved());
    const QStringList log = FileText(EventLog::LogFileName()).split(QStringLiteral("\r\n"));
    const QStringList notConverted = log.filter(QStringLiteral("]Retrieved data not converted: "));
    ASSERT_EQ(notConverted.size(), 1) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(notConverted.first().contains(ErrnoText(EFBIG))) << notConverted.first().toStdString();
}

TEST(RetrievalState, ShortByMoreThanTwoBytesIsNotRetrieved)
{
    EXPECT_EQ(RetrievalStateFor(1000, 1000), 2);
    EXPECT_EQ(RetrievalStateFor(998, 1000), 2);
    EXPECT_EQ(RetrievalStateFor(997, 1000), 3);
}

}  // namespace
