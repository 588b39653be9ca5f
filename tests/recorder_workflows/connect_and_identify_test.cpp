// Connect-and-identify against the simulated recorder on the real serial
// path: the files a connection leaves, the CRC rules, refusals, the state
// written back, and every link fault of the steps that end the run.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "conversion/spike_correction.h"
#include "foundation/crc.h"
#include "foundation/event_log.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/memory_capacity.h"
#include "foundation/register_image.h"
#include "recorder_workflows/connect_and_identify.h"
#include "link/memory_pointer.h"
#include "link/wake_up.h"
#include "connect_sim_test_support.h"
#include "link/identity_flags.h"
#include "memory_reports/clock_record.h"
#include "memory_reports/information_report.h"
#include "test_support.h"

namespace {

using recsim::Fault;
using recsim::FaultKind;
using recsim::RecorderMode;

// Measuring builds a recorder's configuration, a test may add faults or change registers in it,
// Start puts the simulator on the link, and Connect runs the workflow and collects its progress
// lines. File and Read depend on dataPath, which Connect takes from the result; a test that needs
// a path before the connect sets dataPath itself.
class ConnectTest : public ConnectSimTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataRoot.isValid());
        ResetGlobals("memory_reports");
        ResetGlobals("foundation");
        // Set after the resets, so that they cannot undo it. The notices expected in the tests
        // below name this program.
        SetApplicationType(atOrbanel);
    }
    void TearDown() override
    {
        // The simulated link is ended before the globals are reset. Tests with several cases also
        // call this base step themselves between two cases, so it runs more than once for one test
        // object.
        ConnectSimTest::TearDown();
        ResetGlobals("foundation");
        ResetGlobals("memory_reports");
    }

    // A recorder of the type, asleep on the cable, measuring since its
    // start and not yet connected (PSSM 0, run status "measuring"), with
    // data in its memory (the RAM's memory pointer past the start).
    static recsim::RecorderConfig Measuring(TLoggerType type, uint8_t version = 1)
    {
        recsim::RecorderConfig c = Config(type, RecorderMode::Asleep);
        c.version = version;
        c.serial = 1234;
        // The image is built from the configuration, so version and serial must be set before this
        // line; a later change to them would not reach it. Registers are numbered from 1, so
        // register n is byte n - 1. Bytes changed afterwards are covered by fixImageCrc, without
        // which the changed registers would no longer fit the stored CRC.
        QByteArray image = recsim::RecorderSim::BuildImage(c);
        image[45 - 1] = 0;  // PSSM: measuring, not yet connected
        image[47 - 1] = 7;  // RUN_STAT: measuring
        c.image = image;
        c.fixImageCrc = true;
        QByteArray ram(LoggerTypeTable[type].MaxRam, '\0');
        ram[48 - 1] = 0;  // pointer E, P, A: 512 bytes in
        // The middle byte counts blocks of 256, so 0, 2, 0 gives 2 * 256 + 0 = 512. With a pointer
        // still at the start the recorder would look as if it had taken no data.
        ram[49 - 1] = 2;
        ram[50 - 1] = 0;
        c.ram = ram;
        return c;
    }

    // Starts the simulator; the program supports only its own types, as
    // the start-up sets them.
    void Start(const recsim::RecorderConfig& config)
    {
        // The configured type also becomes the program's current type. A test that wants the
        // program to expect another type has to change it after this call.
        StartForConnect(config, SupportedRecorderTypes(), static_cast<TLoggerType>(config.type));
    }

    // Runs one connection with the test's own data root. The adjust function gets the request
    // after the defaults are filled in, so it can override any of them, and lines holds the text
    // of the latest run only.
    TConnectResult Connect(int quiet = 0, bool wizard = false,
                           const std::function<void(TConnectRequest&)>& adjust = {})
    {
        lines.clear();
        TConnectRequest request;
        request.DataRoot = dataRoot.path();
        request.Quiet = quiet;
        request.WizardDeviceChosen = wizard;
        if (adjust)
            adjust(request);
        TConnectProgressSink sink;
        // The two callbacks keep lines as a progress window would show it: AddLine appends and
        // LastLine replaces the newest entry. A step is first shown without a result and then
        // overwritten, so a test finds "Making the RID file..\tOK" and not the unfinished text
        // before it.
        sink.AddLine = [this](const QString& s) {
            lines.append(s);
            if (lineShown)
                lineShown(s);
        };
        sink.LastLine = [this](const QString& s) {
            if (lines.isEmpty())
                lines.append(s);
            else
                lines.last() = s;
            // The hook sees the unfinished text too, before it is overwritten in lines. The clock
            // test relies on this to act at the moment a step begins.
            if (lineShown)
                lineShown(s);
        };
        const TConnectResult r = ConnectAndIdentify(request, sink);
        // A run that ends before it has a folder leaves the former path in place, so a path set by
        // the test beforehand is not lost.
        if (!r.DataPath.isEmpty())
            dataPath = r.DataPath;
        return r;
    }

    // The recorder's files lie in its own folder below the data root.
    QString File(const QString& name) const { return QDir(dataPath).filePath(name); }
    // A failed run leaves the recorder's folder as it was; for a box
    // recorder the lines stay raised (it stays powered), else the port closes.
    void ExpectReleased(TLoggerType type)
    {
        EXPECT_FALSE(RecorderConnected());
        EXPECT_EQ(Form2().ComPort().IsOpen(), IsBoxConnected(type));
    }
    QByteArray Read(const QString& name) const
    {
        QFile f(File(name));
        // A file that cannot be opened reads as empty, so a comparison with expected bytes fails
        // in the test instead of needing a check of its own.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Without a text the caption alone decides. With one, the whole text must be equal, including
    // its carriage returns; a part of it is not enough.
    bool HasNotice(const TConnectResult& r, const QString& caption, const QString& text = QString()) const
    {
        for (const auto& n : r.Notices)
            if (n.Caption == caption && (text.isEmpty() || n.Text == text))
                return true;
        return false;
    }
    QStringList lines;
    std::function<void(const QString&)> lineShown;  // each progress line as it is shown
    // Each test object has a new folder, so what lies below it was made by that test.
    QTemporaryDir dataRoot;
    QString dataPath;
};

struct CleanCase {
    TLoggerType type;
    QString name;  // recorder name: the type's letters and the serial
    bool endAck;   // command 18 closes the connection
};

// The same full connection is run for a type whose connection ends without command 18 and for one
// that needs it.
class CleanConnectTest : public ConnectTest, public ::testing::WithParamInterface<CleanCase> {};

TEST_P(CleanConnectTest, IdentifiesSavesAndWritesTheConnectedStateBack)
{
    const CleanCase& c = GetParam();
    recsim::RecorderConfig config = Measuring(c.type);
    Start(config);
    // Taken from the running simulator, where the CRC fits the changed registers, and before the
    // connect, which later writes register 45 back as 3.
    const QByteArray served = sim->image();
    // Type 2 by hand; the others by their letters.
    const QString name = c.name.isEmpty() ? QString::fromLatin1(LoggerTypeTable[c.type].Letter) + QStringLiteral("1234") : c.name;

    const TConnectResult r = Connect();
    ASSERT_EQ(r.Outcome, TConnectOutcome::Connected) << r.ErrorText.toStdString() << "\n"
                                                     << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(RecorderConnected());
    EXPECT_EQ(CurrentLogger().RecorderName, name);
    EXPECT_EQ(CurrentLogger().SerialNumber(), 1234);
    EXPECT_EQ(CurrentLogger().SequenceNumber(), 1);
    EXPECT_TRUE(MeasurementsInRecorder());
    EXPECT_TRUE(RecorderMeasuring());
    EXPECT_FALSE(DataRetrieved());

    // The steps, in order, each ending OK.
    const QStringList expected = {
        QStringLiteral("Connecting to recorder 1\tOK"),
        QStringLiteral("Retrieving recorder EP-ID..\tOK"),
        QStringLiteral("Confirming type & version..\tOK"),
        QStringLiteral("Testing recorder ID for type..\tOK"),
        QStringLiteral("Retrieving recorder RID..\tOK"),
        QStringLiteral("Testing recorder sub-type..\tOK"),
        QStringLiteral("Making CRC test..     \tOK"),
        QStringLiteral("Making the MED file..\tOK"),
        QStringLiteral("Retrieving RAM data..\tOK"),
        QStringLiteral("Making the MRD file..\tOK"),
        QStringLiteral("Testing power-down..\tOK"),
        QStringLiteral("Making the MID file..\tOK"),
        QStringLiteral("Reading Clk-data     \tOK"),
        QStringLiteral("Making the RID file..\tOK"),
        QStringLiteral("Making the RIT file..\tOK"),
        QStringLiteral("Making the RCI file..\tOK"),
        QStringLiteral("Updating settings to recorder  \tOK"),
    };
    // Lines with another ending, such as a remark about a new folder, are left out. A step that is
    // missing, repeated, out of order or ended with a fault still makes the two lists differ.
    QStringList okLines;
    for (const QString& l : lines)
        if (l.endsWith(QStringLiteral("\tOK")))
            okLines.append(l);
    EXPECT_EQ(okLines, expected) << lines.join(QLatin1Char('\n')).toStdString();
    // The clock files are written without a line of their own, and no file
    // is named as not written.
    EXPECT_TRUE(lines.filter(QStringLiteral("clock files")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("CLK file")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("not written")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.FilesNotWritten.isEmpty());

    // The recorder's and the measurement's files, with the first copies.
    const QString m = QStringLiteral("1") + name;
    // A recorder file has the bare name, as M1234.RID. A measurement file has the sequence number
    // in front, as 1M1234.MED, and its first copy an x before that, as x1M1234.MED.
    for (const QString& f : {name + ".RID", name + ".RIT", name + ".RCI", name + ".CLK", name + ".CCT",
                             m + ".MED", m + ".MET", "x" + m + ".MED", "x" + m + ".MET", m + ".MRD", m + ".MRT",
                             "x" + m + ".MRD", "x" + m + ".MRT", m + ".MID", m + ".CLK", m + ".CCT"})
        EXPECT_TRUE(QFileInfo::exists(File(f))) << f.toStdString();
    const int maxInd = LoggerTypeTable[c.type].MaxInd;
    // The register file is made from the read, before the state is written back, so it equals the
    // image served at the start and still has 0 in register 45. It holds MaxInd registers, hence
    // the cut.
    EXPECT_EQ(Read(m + ".MED"), served.left(maxInd));
    EXPECT_EQ(Read(m + ".MRD"), config.ram);
    EXPECT_EQ(r.RecorderFileName, File(name + ".RID"));
    EXPECT_EQ(r.DataFileName, File(m + ".MID"));

    // The state went back: PSSM 3 with a valid image CRC in the recorder.
    EXPECT_EQ(static_cast<uint8_t>(sim->image()[45 - 1]), 3);
    if (c.endAck)  // counted once the recorder has served it to its end
        sim->waitForCommandCount(18, 1, 30000);
    EXPECT_EQ(sim->commandCount(18) > 0, c.endAck);
    EXPECT_TRUE(HasNotice(r, QStringLiteral("Connection OK"),
                          QStringLiteral("The recorder is on-line!\rThe recorder was in measurement mode\r"
                                         "Number of measurements taken: ") +
                              QString::number(GetMeasurementsTaken())));

    // A second connection finds it in sleep mode and writes nothing back;
    // the first copies keep the registers of the first connection.
    sim->clearLog();
    // The simulator may still be busy with the end of the first connection. The counts below are a
    // baseline, so they are taken when it is idle; a late write would otherwise be charged to the
    // second connection.
    ASSERT_TRUE(sim->waitForIdle());
    const int writes14 = sim->commandCount(14);
    const int writes15 = sim->commandCount(15);
    const TConnectResult second = Connect();
    ASSERT_EQ(second.Outcome, TConnectOutcome::Connected) << second.ErrorText.toStdString();
    EXPECT_FALSE(RecorderMeasuring());
    EXPECT_TRUE(HasNotice(second, QStringLiteral("Connection OK"),
                          QStringLiteral("The recorder is on-line!\rThe recorder was in sleep mode")));
    EXPECT_EQ(sim->commandCount(14), writes14);
    EXPECT_EQ(sim->commandCount(15), writes15);
    EXPECT_FALSE(lines.contains(QStringLiteral("Updating settings to recorder  \tOK")));
    // The plain file is written anew by the second connection and shows the 3 that the first one
    // left in the recorder. The x copy is not overwritten and still shows the 0 from before.
    EXPECT_EQ(static_cast<uint8_t>(Read(m + ".MED")[45 - 1]), 3);
    EXPECT_EQ(static_cast<uint8_t>(Read("x" + m + ".MED")[45 - 1]), 0);
}

// The type number is added to the letters in the test name, so that names stay different even
// where two types share letters.
INSTANTIATE_TEST_SUITE_P(Types, CleanConnectTest,
                         ::testing::Values(CleanCase{TavikTarvoNr, QStringLiteral("M1234"), false},
                                           CleanCase{TavikKestoHrtNr, QString(), true}),
                         [](const auto& info) { return std::string(LoggerTypeTable[info.param.type].Letter) + "_" + std::to_string(info.param.type); });

TEST_F(ConnectTest, FirstBadCrcThenGoodReadIsAccepted)
{
    recsim::RecorderConfig config = Measuring(TavikTarvoNr);
    // The fault position counts from 0, so 69 is register 70. It acts on one reply to command 6,
    // which leaves the repeated read intact.
    config.faults.push_back(Fault{FaultKind::CorruptByte, 6, 1, 69});  // address 70, under the CRC
    Start(config);
    const QByteArray served = sim->image();
    const TConnectResult r = Connect();
    ASSERT_EQ(r.Outcome, TConnectOutcome::Connected) << r.ErrorText.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Making CRC test..     \tFault")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Making CRC test 2..     \tOK")));
    // The file must come from the second read; the spoiled byte of the first one would show up
    // here.
    EXPECT_EQ(Read(QStringLiteral("1M1234.MED")), served.left(LoggerTypeTable[TavikTarvoNr].MaxInd));
}

// The spike settings of an earlier recorder do not carry over: each
// connection starts from the defaults before the recorder's own settings
// file is read.
TEST_F(ConnectTest, SpikeSettingsStartFromTheDefaultsBeforeTheRecordersFileIsRead)
{
    Start(Measuring(TavikTarvoNr));
    // Stands for a correction left switched on by a recorder connected earlier.
    TSingleSpikeCorrection::GetRecord(QStringLiteral("Temp"))->FDoCorrection = true;
    // Starts as true, so the test also fails if the hook is not called at all.
    bool onWhenRead = true;
    ConnectHooks().ReadRecorderSettings = [&onWhenRead] { onWhenRead = TSingleSpikeCorrection::DoCorrection(); };
    const TConnectResult r = Connect();
    // The hook is global and refers to a local variable of this test, so it is removed before the
    // first check that can leave the function.
    ConnectHooks().ReadRecorderSettings = {};
    ASSERT_EQ(r.Outcome, TConnectOutcome::Connected) << r.ErrorText.toStdString();
    EXPECT_FALSE(onWhenRead);
}

TEST_F(ConnectTest, TwoDifferentBadReadsAreACrcErrorAndNothingIsWritten)
{
    recsim::RecorderConfig config = Measuring(TavikTarvoNr);
    // Each fault is used up by one read: the first spoils register 70, the second register 75.
    // Both reads fail the CRC and also differ from each other, so the comparison cannot rescue
    // them. Two equal reads would be accepted, as the test after this one shows.
    config.faults.push_back(Fault{FaultKind::CorruptByte, 6, 1, 69});
    config.faults.push_back(Fault{FaultKind::CorruptByte, 6, 1, 74});
    Start(config);
    const TConnectResult r = Connect();
    EXPECT_EQ(r.Outcome, TConnectOutcome::Failed);
    EXPECT_TRUE(r.ErrorText.contains(QStringLiteral("CRC error"))) << r.ErrorText.toStdString();
    EXPECT_TRUE(HasNotice(r, QStringLiteral("CRC error"),
                          QStringLiteral("The CRC test and 2xRID compare failed!\rPlease try again")));
    EXPECT_EQ(lines.last(), QStringLiteral("Making RID comparison: \tFault"));
    // Not even the recorder's folder may be left behind, since the registers that would name it
    // were not confirmed.
    EXPECT_TRUE(QDir(dataRoot.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    ExpectReleased(TavikTarvoNr);
}

TEST_F(ConnectTest, TwoEqualBadReadsAreComparedAndAccepted)
{
    recsim::RecorderConfig config = Measuring(TavikTarvoNr);
    config.fixImageCrc = false;
    // Exclusive-or with a value other than 0 changes the byte whatever it was, so the mismatch is
    // certain. The recorder serves the same bytes each time, so both reads fail the CRC but agree,
    // which the connection takes as a stored CRC that is wrong and not as a bad transfer.
    config.image[70 - 1] = static_cast<char>(config.image[70 - 1] ^ 0x5A);  // the stored CRC no longer fits
    Start(config);
    const TConnectResult r = Connect();
    ASSERT_EQ(r.Outcome, TConnectOutcome::Connected) << r.ErrorText.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Making RID comparison: \tOK")));
    EXPECT_TRUE(RitConnectionFacts().RidComparedAfterCrcFault);
}

TEST_F(ConnectTest, RefusesWhatThisProgramDoesNotServe)
{
    {
        SCOPED_TRACE("sub-type other than the full variant");
        recsim::RecorderConfig config = Measuring(TavikTarvoNr);
        // This is register 1. The type itself is one the program serves, so the type steps pass
        // and the refusal comes only after the registers have been read.
        config.image[0] = 32;
        Start(config);
        const TConnectResult r = Connect();
        EXPECT_EQ(r.Outcome, TConnectOutcome::Failed);
        EXPECT_EQ(r.FailedStep, QStringLiteral("Testing recorder sub-type"));
        EXPECT_EQ(lines.last(), QStringLiteral("Testing recorder sub-type..\tFault"));
        EXPECT_TRUE(HasNotice(r, QStringLiteral("Please use ") + ApplicationName(atMarivox),
                              QStringLiteral("This recorder is not supported by Orbanel")));
        ExpectReleased(TavikTarvoNr);
        // Ends this case's simulator and link, so that the next Start in the same test begins
        // anew.
        ConnectSimTest::TearDown();
    }
    {
        SCOPED_TRACE("a recorder type the program does not serve");
        recsim::RecorderConfig config = Measuring(TavikTarvoNr);
        // Only the code the recorder reports is changed. The configured type stays, so the program
        // still expects the served type and meets a different one on the link.
        config.typeCode = TypeCodes[PelluneCTDnr];
        Start(config);
        const TConnectResult r = Connect();
        EXPECT_EQ(r.Outcome, TConnectOutcome::Failed);
        EXPECT_EQ(r.FailedStep, QStringLiteral("Testing recorder ID for type"));
        EXPECT_TRUE(HasNotice(r, QStringLiteral("Type error"), QStringLiteral("The recorder is not supported")));
        EXPECT_TRUE(HasNotice(r, QStringLiteral("Please use ") + ApplicationName(atMarivox),
                              QStringLiteral("This recorder is not supported by Orbanel")));
        ExpectReleased(TavikTarvoNr);
        ConnectSimTest::TearDown();
    }
    {
        SCOPED_TRACE("a type code no type has: the user is asked, and No (the default) ends it");
        recsim::RecorderConfig config = Measuring(TavikTarvoNr);
        config.typeCode = 0xEE;
        Start(config);
        const TConnectResult r = Connect();
        EXPECT_EQ(r.Outcome, TConnectOutcome::Failed);
        EXPECT_EQ(r.FailedStep, QStringLiteral("Confirming type & version"));
        EXPECT_TRUE(HasNotice(r, QStringLiteral("Type error"),
                              QStringLiteral("The recorder is an unknown type!\rContinue anyway?")));
        // Command 6 reads the registers. The refusal at the type step has to come before it, so it
        // was not sent.
        EXPECT_EQ(sim->commandCount(6), 0);
        ExpectReleased(TavikTarvoNr);
    }
}

TEST_F(ConnectTest, PowerDownIsReportedAndTheConnectionGoesOn)
{
    recsim::RecorderConfig config = Measuring(TavikTarvoNr);
    // Register 57 holds the power-down mark. The CRC is made to fit this change, so the CRC test
    // passes and the power-down step is the one that reacts.
    config.image[57 - 1] = 1;
    Start(config);
    const TConnectResult r = Connect();
    ASSERT_EQ(r.Outcome, TConnectOutcome::Connected) << r.ErrorText.toStdString();
    EXPECT_TRUE(PowerDownDetected());
    EXPECT_TRUE(lines.contains(QStringLiteral("Testing for power-down..\tfault")));
    EXPECT_TRUE(HasNotice(r, QStringLiteral("Power down fault"),
                          QStringLiteral("A power down was registered by the recorder\rThis can be caused by an expired "
                                         "battery\ror a circuitry failure in the recorder\rConnection was OK and the "
                                         "recorder is on-line\r")));
}

// At this step the recorder has been identified and its files are made, so the outcome is Degraded
// and not Failed. Success is false all the same, because the recorder does not hold the connected
// state.
TEST_F(ConnectTest, AFailedStateWriteIsADegradedConnect)
{
    for (FaultKind kind : {FaultKind::NoEcho, FaultKind::WrongDataEcho}) {
    SCOPED_TRACE(recsim::FaultName(kind).toStdString());
    recsim::RecorderConfig config = Measuring(TavikTarvoNr);
    // Both write commands are faulted for good. With one of them left working, the state could
    // still reach the recorder by that way and the case would not arise.
    config.faults.push_back(Fault{kind, LoggerTypeTable[TavikTarvoNr].CmHNr, recsim::Always, -1});
    config.faults.push_back(Fault{kind, 14, recsim::Always, -1});
    Start(config);
    const TConnectResult r = Connect();
    EXPECT_EQ(r.Outcome, TConnectOutcome::Degraded);
    EXPECT_FALSE(r.Success());
    EXPECT_EQ(r.FailedStep, QStringLiteral("Updating settings to recorder"));
    EXPECT_TRUE(r.ErrorText.contains(QStringLiteral("Writing settings to recorder failed"))) << r.ErrorText.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Updating settings to recorder  \tFault"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(File(QStringLiteral("M1234.RID"))));
    // Register 45 is still the 0 it was configured with, so the failed write changed nothing
    // there.
    EXPECT_EQ(static_cast<uint8_t>(sim->image()[45 - 1]), 0);
    SimLinkTest::TearDown();
    }
}

// A file the connect cannot write (here a folder has its name) is named
// with the system's reason on a line of its own and in the event log, and
// the connection goes on. The step of the file says "Fault"; a step whose
// own file was written says "OK" when only a file made along with it (a
// listing, the first copy) was not, and the line names that one as not
// written. The clock files, which have no step line, get one when they fail.
// The closing box does not say "Connection OK" but names every file not
// written. A register image not written is kept in mind: the retrieval does
// not convert from it.
TEST_F(ConnectTest, AFileNotWrittenIsNamedWithTheReasonAndTheStepOfItsImageSaysFault)
{
    struct Blocked {
        const char* file;
        const char* stepLine;
        bool companion;  // named under its step's "OK"
    };
    // Two runs are needed because one step line can show one result. With the MED file blocked the
    // step says "Fault"; to see "OK" with only its listing missing, the MED file must be written
    // and the MET file blocked. The MRD file and its companions are split in the same way.
    const QList<QList<Blocked>> runs = {
        {{"M1234.RIT", "Making the RIT file..\tFault", false},
         {"1M1234.MID", "Making the MID file..\tFault", false},
         {"1M1234.MED", "Making the MED file..\tFault", false},
         {"x1M1234.MRT", "Making the MRD file..\tOK", true},
         {"M1234.CLK", "Making the clock files..\tFault", false}},
        {{"1M1234.MET", "Making the MED file..\tOK", true},
         {"1M1234.MRD", "Making the MRD file..\tFault", false},
         {"1M1234.CCT", "Making the clock files..\tFault", false}},
    };
    for (const QList<Blocked>& run : runs) {
        SCOPED_TRACE(run.first().file);
        Start(Measuring(TavikTarvoNr));
        const QString root = MakeTempDir(QStringLiteral("unwritten"));
        // Set by hand, because File is needed before the connect to block the names. It must be
        // the folder the connection will use itself: the data root plus the recorder's name.
        dataPath = QDir(root).filePath(QStringLiteral("M1234"));
        for (const Blocked& b : run)
            ASSERT_TRUE(QDir().mkpath(File(QLatin1String(b.file))));
        // Removed so that the lines searched for below can come from this run only.
        QFile::remove(EventLog::LogFileName());
        const TConnectResult r = Connect(0, false, [&](TConnectRequest& request) { request.DataRoot = root; });
        ASSERT_EQ(r.Outcome, TConnectOutcome::Connected) << r.ErrorText.toStdString();
        const QString log = QString::fromLatin1(ReadAll(EventLog::LogFileName()));
        QStringList named;
        for (const Blocked& b : run) {
            // The line with the reason stands directly after its step's line, so the position of
            // the step is looked up and the next line taken. If there is none, value gives an
            // empty string and the check below fails without an access past the end.
            const qsizetype at = lines.indexOf(QString::fromLatin1(b.stepLine));
            ASSERT_GE(at, 0) << b.file << "\n" << lines.join(QLatin1Char('\n')).toStdString();
            QString line = lines.value(at + 1);
            if (b.companion) {
                ASSERT_TRUE(line.startsWith(QStringLiteral("File not written: "))) << line.toStdString();
                // The prefix is cut off so that both kinds have the same form, path, colon and
                // reason, which is also the form used in FilesNotWritten and, after its own
                // prefix, in the event log.
                line.remove(0, QStringLiteral("File not written: ").size());
            }
            named << line;
            EXPECT_TRUE(line.startsWith(QDir::toNativeSeparators(File(QLatin1String(b.file))) + QStringLiteral(": ")))
                << line.toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("]File not written: ") + line)) << log.toStdString();
        }
        // The equal count together with the search for each named line shows that the list has
        // these files and no others.
        EXPECT_EQ(r.FilesNotWritten.size(), run.size()) << r.FilesNotWritten.join(QLatin1Char('\n')).toStdString();
        for (const QString& line : named)
            EXPECT_TRUE(r.FilesNotWritten.contains(line)) << line.toStdString();
        EXPECT_FALSE(HasNotice(r, QStringLiteral("Connection OK")));
        EXPECT_TRUE(HasNotice(r, QStringLiteral("Connection made, files not written"),
                              QStringLiteral("The recorder is on-line!\rThe recorder was in measurement mode\r"
                                             "Number of measurements taken: ") +
                                  QString::number(GetMeasurementsTaken()) +
                                  QStringLiteral("\r\rThe connection is made, but these files were not written:\r") +
                                  r.FilesNotWritten.join(QLatin1Char('\r'))));
        EXPECT_TRUE(lines.contains(QStringLiteral("Making the RID file..\tOK")));
        EXPECT_TRUE(UnwrittenImages().Rid.isEmpty());
        // The first run, the one with five blocked files, is where the MID file is blocked. It
        // stands second in that run, and named keeps the order of the run, so its line is at index
        // 1.
        if (run.size() == 5)
            EXPECT_EQ(UnwrittenImages().Mid, named[1]);
        ConnectSimTest::TearDown();
    }
}

TEST_F(ConnectTest, CancelBeforeTheRecorderAnswersEndsWithoutABox)
{
    recsim::RecorderConfig config = Measuring(TavikTarvoNr);
    // The recorder stays silent to everything, so the connection cannot get past the wake-up
    // before the cancel is noticed.
    config.faults.push_back(Fault{FaultKind::Silence, recsim::AnyCommand, recsim::Always, -1});
    Start(config);
    // Raised so that the run ends by the cancel and not by running out of attempts, which would be
    // an ordinary failure with a notice.
    Retrys() = 50;
    // Cancelled before the run starts, so the result also depends on the connection not clearing a
    // cancel that is already set.
    GlobalDelay().Cancel();
    const TConnectResult r = Connect();
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.Outcome, TConnectOutcome::Failed);
    EXPECT_TRUE(r.Notices.isEmpty());
    EXPECT_FALSE(RecorderConnected());
    EXPECT_FALSE(Form2().ComPort().IsOpen());
    // The delay object is global. A cancel left in it would carry over to whatever uses it next.
    GlobalDelay().SetCanceled(false);
    GlobalDelay().Reset();
}

TEST_F(ConnectTest, StoredCalibrationRegistersOfAType32RecorderAreReportedWhenTheyReplaceTheRead)
{
    // The program carries a stored image for CAL1234 (test resource).
    QFile fixture(QStringLiteral(ORBANEL_FIXTURES "/connect/CAL1234.bin"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray stored = fixture.readAll();
    recsim::RecorderConfig config = Measuring(TavikKestoHrtActivityNr, 6);
    Start(config);
    const TConnectResult r = Connect();
    ASSERT_EQ(r.Outcome, TConnectOutcome::Connected) << r.ErrorText.toStdString();
    EXPECT_EQ(CurrentLogger().RecorderName, QStringLiteral("CAL1234"));
    // Bytes counts registers from 1 and mid counts from 0, so both name registers 201 to 360: 201
    // + 160 - 1 = 360.
    EXPECT_EQ(RIDImage().Bytes(201, 160), stored.mid(200, 160));
    EXPECT_TRUE(lines.contains(QStringLiteral("Calibration registers replaced")));
    EXPECT_TRUE(HasNotice(r, QStringLiteral("Calibration registers replaced"),
                          QStringLiteral("Registers 201..360 of recorder CAL1234 were replaced by the program's "
                                         "stored calibration image.")));

    // From firmware 7 on the recorder's own registers stay.
    SimLinkTest::TearDown();
    // Same type and serial, so the name again matches the stored image. The firmware version is
    // the one difference, and it alone must keep the replacement away.
    config = Measuring(TavikKestoHrtActivityNr, 7);
    Start(config);
    const QByteArray served = sim->image();
    const TConnectResult own = Connect();
    ASSERT_EQ(own.Outcome, TConnectOutcome::Connected) << own.ErrorText.toStdString();
    EXPECT_EQ(RIDImage().Bytes(201, 160), served.mid(200, 160));
    EXPECT_FALSE(HasNotice(own, QStringLiteral("Calibration registers replaced")));
}

TEST_F(ConnectTest, ARecorderOfAnotherServedTypeSwitchesTheProgramAndConnectsAgain)
{
    Start(Measuring(TavikQuelpNr));
    // Start has just made the recorder's own type current, so the program is put on the other type
    // only now. The connection then meets a served type it did not expect.
    CurrentLogger().SetTypeNr(TavikTarvoNr);
    const TConnectResult r = Connect();
    ASSERT_EQ(r.Outcome, TConnectOutcome::Connected) << r.ErrorText.toStdString();
    EXPECT_EQ(CurrentLogger().TypeNr(), TavikQuelpNr);
    EXPECT_EQ(CurrentLogger().RecorderName, QStringLiteral("U1234"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Recorder type changed to ") + CurrentLogger().LoggerTypeName()));
    // The run goes through the identification twice, yet the step may end with OK only once, in
    // the pass after the switch.
    EXPECT_EQ(lines.count(QStringLiteral("Testing recorder ID for type..\tOK")), 1);
}

// After the switch every file goes to the folders of the recorder's type,
// as the caller names them for it; none to the folders of the type before.
TEST_F(ConnectTest, AfterATypeSwitchTheFilesGoToTheNewTypesFolder)
{
    Start(Measuring(TavikQuelpNr));
    CurrentLogger().SetTypeNr(TavikTarvoNr);
    const QString before = dataRoot.path() + QStringLiteral("/before");
    const QString after = dataRoot.path() + QStringLiteral("/after");
    int asked = 0;
    const TConnectResult r = Connect(0, false, [&](TConnectRequest& request) {
        request.DataRoot = before;
        // The connection calls this to have its request changed for the new type. The count kept
        // here shows that it asks once, and the type check shows that the new type is already
        // current when it does.
        request.FoldersAfterTypeChange = [&](TConnectRequest& again) {
            ++asked;
            EXPECT_EQ(CurrentLogger().TypeNr(), TavikQuelpNr);  // asked once the switch is done
            again.DataRoot = after;
            // Without the subfolder the files lie directly in the new root, as after/U1234.RID,
            // and not in a folder U1234 below it.
            again.RecorderSubfolder = false;
        };
    });
    ASSERT_EQ(r.Outcome, TConnectOutcome::Connected) << r.ErrorText.toStdString();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r.DataPath, after + QLatin1Char('/'));
    EXPECT_EQ(r.RecorderFileName, after + QStringLiteral("/U1234.RID"));
    EXPECT_TRUE(QFileInfo(r.RecorderFileName).isFile());
    for (const char* ext : {".RIT", ".RCI"})
        EXPECT_TRUE(QFileInfo(after + QStringLiteral("/U1234") + QLatin1String(ext)).isFile()) << ext;
    // The old root was never created by the test, so its absence shows that the connection made
    // neither files nor folders before the type was settled.
    EXPECT_FALSE(QFileInfo::exists(before));
}

// A stationary compass whose register 38 holds 70 is the compass variant;
// with any other value it is not.
TEST_F(ConnectTest, TheStationaryCompassVariantFollowsRegister38)
{
    // Every type is declared as supported, so the connection cannot be refused for its type and
    // the result depends on the register.
    RArrayOfLoggerType all;
    for (int t = 0; t < LoggerTypeCount; ++t)
        all.push_back(static_cast<TLoggerType>(t));
    for (const auto& [value, variant] : {std::pair{70, true}, std::pair{69, false}}) {
        SCOPED_TRACE(value);
        recsim::RecorderConfig config = Measuring(PelluneCompassNr);
        config.image[38 - 1] = static_cast<char>(value);
        StartForConnect(config, all, PelluneCompassNr);
        // Starts from the opposite of the expected value, so a connection that leaves the flag
        // alone fails in both cases.
        CompassVariant() = !variant;
        const TConnectResult r = Connect();
        // A degraded connection is enough here, because the variant is read from the registers and
        // does not depend on the later write.
        ASSERT_NE(r.Outcome, TConnectOutcome::Failed) << r.ErrorText.toStdString();
        EXPECT_EQ(CompassVariant(), variant);
        ConnectSimTest::TearDown();
    }
}

TEST_F(ConnectTest, ANewerFirmwareThanKnownIsAnnouncedAndTheConnectionGoesOn)
{
    Start(Measuring(TavikTarvoNr, 22));
    const TConnectResult r = Connect();
    ASSERT_EQ(r.Outcome, TConnectOutcome::Connected) << r.ErrorText.toStdString();
    EXPECT_TRUE(HasNotice(r, QStringLiteral("Please update Orbanel"),
                          QStringLiteral("This recorder version 22 is not recognized by Orbanel.\r"
                                         "Some new functions may not be supported by this version of Orbanel")));
}

TEST_F(ConnectTest, AClockFaultIsMarkedAndTheConnectionGoesOn)
{
    // The clock data are read with three commands. Each is left unanswered in its own run, since
    // the loss of one is enough to mark the whole reading as a fault.
    for (int command : {23, 25, 27}) {
        SCOPED_TRACE(command);
        recsim::RecorderConfig config = Measuring(TavikTarvoNr);
        config.faults.push_back(Fault{FaultKind::NoEcho, command, recsim::Always, -1});
        // Both ends wait long for each other, as a loaded machine may be
        // slow at any of the connection's exchanges (the state write answers
        // every byte), but the PC waits out the missing clock answer with
        // the tests' short reply time-out.
        config.handshakeTimeoutMs = PatientRecorderWaitMs;
        Start(config);
        SetTestReplyTimeout(PatientRecorderWaitMs);
        // The name without a result is shown when the clock step begins, so the short time-out
        // applies from there. The next line shown, the step's own result included, brings the long
        // one back. The spaces at the end belong to the text; without them the comparison would
        // not match.
        lineShown = [](const QString& line) {
            SetTestReplyTimeout(line == QStringLiteral("Reading Clk-data     ") ? TestReplyTimeoutMs
                                                                              : PatientRecorderWaitMs);
        };
        const TConnectResult r = Connect();
        ASSERT_EQ(r.Outcome, TConnectOutcome::Connected) << r.ErrorText.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("Reading Clk-data     \tFault")));
        EXPECT_EQ(CurrentClockRecord().ClockReadOK, 0);
        // The file is still written after the fault, although the record is marked as not read.
        EXPECT_TRUE(QFileInfo::exists(File(QStringLiteral("M1234.CLK"))));
        ConnectSimTest::TearDown();
    }
}

TEST_F(ConnectTest, TheSettingsImageOfTheLastStartIsListedAndComparedWithTheRead)
{
    recsim::RecorderConfig config = Measuring(TavikTarvoNr);
    Start(config);
    QByteArray written = sim->image().left(LoggerTypeTable[TavikTarvoNr].MaxInd);
    // Flips the lowest bit, so that the comparison with the registers read finds one difference.
    written[70 - 1] = static_cast<char>(written[70 - 1] ^ 0x01);  // a settings register the recorder did not keep
    const QString folder = QDir(dataRoot.path()).filePath(QStringLiteral("M1234"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile mdd(QDir(folder).filePath(QStringLiteral("1M1234.MDD")));
    ASSERT_TRUE(mdd.open(QIODevice::WriteOnly));
    mdd.write(written);
    // Closed before the connect, so that the bytes are on disk when the connection looks for the
    // file.
    mdd.close();

    const TConnectResult r = Connect();
    ASSERT_EQ(r.Outcome, TConnectOutcome::Connected) << r.ErrorText.toStdString();
    EXPECT_TRUE(RitConnectionFacts().MddFound);
    EXPECT_TRUE(QFileInfo::exists(File(QStringLiteral("1M1234.MDR"))));
    EXPECT_TRUE(QFileInfo::exists(File(QStringLiteral("1M1234.DMD"))));
    // The test made the folder itself, so the connection has none to create and must not report
    // one.
    EXPECT_FALSE(lines.contains(QStringLiteral("Created recorder data-directory:")));
}

TEST_F(ConnectTest, WakeUpFindsTheRecordersRate)
{
    struct Case {
        const char* name;
        int recorderBaud;
        bool trim;
        int expectedBaud;
    };
    for (const Case& c : {Case{"alternate rate", 2400, false, 2400}, Case{"tuned rate", 4700, true, 4700},
                          Case{"tuning off", 4800, false, 4800}}) {
        SCOPED_TRACE(c.name);
        recsim::RecorderConfig config = Measuring(TavikTarvoNr);
        config.recorderBaud = c.recorderBaud;
        // One percent of 4700 is 47 baud, while 4800 is 100 away. The recorder at 4700 therefore
        // does not understand the usual rate, and only an attempt at the tuned rate can wake it.
        config.baudTolerancePercent = 1;
        Start(config);
        BaudTrimOn() = c.trim;
        // Set in all three cases. With tuning off the value must be ignored, and the last case
        // then connects at 4800.
        TrimmedBaud() = 4700;
        const TConnectResult r = Connect();
        ASSERT_EQ(r.Outcome, TConnectOutcome::Connected) << r.ErrorText.toStdString();
        EXPECT_EQ(BaudRate(), c.expectedBaud);
        EXPECT_EQ(lines.first(), QStringLiteral("Connecting to recorder 1\tOK"));
        ConnectSimTest::TearDown();
    }
}

TEST_F(ConnectTest, TheConnectionWizardsDeviceIsIdentifiedRightAfterTheWakeUp)
{
    Start(Measuring(TavikTarvoNr));
    const TConnectResult r = Connect(1, true);
    ASSERT_EQ(r.Outcome, TConnectOutcome::Connected) << r.ErrorText.toStdString();
    // Command 10 asks for the EP-ID. A single one shows that the recorder was identified at the
    // first attempt, without a second request.
    EXPECT_EQ(sim->commandCount(10), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("Retrieving recorder EP-ID..\tOK")));
    EXPECT_FALSE(TestBoardMode());
}

// The step is the name expected in FailedStep; the error text begins with the same name and a
// colon.
struct LinkFaultCase {
    int command;  // 0: the wake-up NUL
    QString step;
};

class ConnectLinkFaultTest : public ConnectTest,
                             public ::testing::WithParamInterface<std::tuple<FaultKind, LinkFaultCase>> {};

TEST_P(ConnectLinkFaultTest, EndsWithAnErrorNamingTheStepAndReleasesThePort)
{
    const auto& [kind, c] = GetParam();
    recsim::RecorderConfig config = Measuring(TavikTarvoNr);
    // The fault does not wear off, so repeated attempts cannot get past it and the run has to end
    // at the step that uses the command.
    config.faults.push_back(Fault{kind, c.command, recsim::Always, -1});
    Start(config);
    const TConnectResult r = Connect();
    EXPECT_EQ(r.Outcome, TConnectOutcome::Failed);
    EXPECT_EQ(r.FailedStep, c.step) << r.ErrorText.toStdString();
    EXPECT_TRUE(r.ErrorText.startsWith(c.step + QStringLiteral(": "))) << r.ErrorText.toStdString();
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("\tFault"))) << lines.last().toStdString();
    EXPECT_TRUE(HasNotice(r, QStringLiteral("Communication Fault!")));
    ExpectReleased(TavikTarvoNr);
}

// Five kinds of fault with five commands give 25 runs. The commands follow the order of the
// connection, from the first contact to the RAM data; later steps are not listed because a fault
// there does not end the run.
INSTANTIATE_TEST_SUITE_P(
    Faults, ConnectLinkFaultTest,
    ::testing::Combine(::testing::Values(FaultKind::NoEcho, FaultKind::WrongEcho, FaultKind::Refuse,
                                         FaultKind::ShortReply, FaultKind::Silence),
                       ::testing::Values(LinkFaultCase{12, QStringLiteral("Connecting to recorder")},
                                         LinkFaultCase{10, QStringLiteral("Retrieving recorder EP-ID")},
                                         LinkFaultCase{LoggerTypeTable[TavikTarvoNr].CmVNr,
                                                       QStringLiteral("Confirming type & version")},
                                         LinkFaultCase{6, QStringLiteral("Retrieving recorder RID")},
                                         LinkFaultCase{5, QStringLiteral("Retrieving RAM data")})),
    [](const auto& info) {
        // A test name may hold only letters, digits and underscores, so the hyphens of the fault
        // names are replaced. The command number tells the steps apart under the same fault.
        return recsim::FaultName(std::get<0>(info.param)).replace(QLatin1Char('-'), QLatin1Char('_')).toStdString() +
               "_" + std::to_string(std::get<1>(info.param).command);
    });

}  // namespace
