// link_session run as a program against the simulated recorder: what the
// connect command prints, writes and answers with.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <grp.h>
#include <unistd.h>

#include "foundation/logger_type.h"
#include "recorder_sim.h"

namespace {

struct TRun {
    int exitCode = -1;
    QString out;
    QString err;
};

TRun RunTool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(LINK_SESSION_PROGRAM), args);
    TRun run;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

class LinkSessionTest : public ::testing::Test {
protected:
    // A type-2 recorder asleep on the cable, measuring since its start with
    // data in memory, not yet connected.
    void Start(std::vector<recsim::Fault> faults = {})
    {
        recsim::RecorderConfig c;
        c.type = TavikTarvoNr;
        c.serial = 1234;
        c.pacing = false;
        QByteArray image = recsim::RecorderSim::BuildImage(c);
        image[45 - 1] = 0;
        image[47 - 1] = 7;
        c.image = image;
        c.fixImageCrc = true;
        QByteArray ram(LoggerTypeTable[TavikTarvoNr].MaxRam, '\0');
        ram[48 - 1] = 1;
        ram[49 - 1] = 2;
        c.ram = ram;
        c.faults = std::move(faults);
        sim = std::make_unique<recsim::RecorderSim>(c);
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
    }
    void TearDown() override
    {
        if (sim)
            sim->stop();
    }
    QStringList Args(const QString& out) const
    {
        return {QStringLiteral("--port"), sim->slavePath(), QStringLiteral("--type"), QStringLiteral("2"),
                QStringLiteral("--home"), dir.filePath(QStringLiteral("home")), QStringLiteral("connect"),
                QStringLiteral("--out"), out};
    }

    QTemporaryDir dir;
    std::unique_ptr<recsim::RecorderSim> sim;
};

TEST_F(LinkSessionTest, ConnectWritesTheRecorderFilesAndPrintsTheSteps)
{
    Start();
    const QString out = dir.filePath(QStringLiteral("out"));
    const TRun run = RunTool(Args(out));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    for (const char* line : {"Connecting to recorder 1\tOK", "Retrieving recorder EP-ID..\tOK",
                             "Confirming type & version..\tOK", "Retrieving recorder RID..\tOK",
                             "Making CRC test..     \tOK", "Retrieving RAM data..\tOK", "Reading Clk-data     \tOK",
                             "Updating settings to recorder  \tOK", "Connected: M1234"})
        EXPECT_TRUE(run.out.contains(QLatin1String(line) + QLatin1Char('\n'))) << line << "\n" << run.out.toStdString();
    for (const char* file : {"M1234.RID", "M1234.RIT", "M1234.RCI", "M1234.CLK", "1M1234.MED", "x1M1234.MED",
                             "1M1234.MRD", "1M1234.MID", "1M1234.CLK"})
        EXPECT_TRUE(QFileInfo::exists(QDir(out).filePath(QLatin1String(file)))) << file;
    EXPECT_EQ(static_cast<uint8_t>(sim->image()[45 - 1]), 3);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("home/log"))));
}

TEST_F(LinkSessionTest, ALinkFaultExitsWithTheFailedStep)
{
    Start({recsim::Fault{recsim::FaultKind::NoEcho, 6, recsim::Always, -1}});
    const QString out = dir.filePath(QStringLiteral("out"));
    const TRun run = RunTool(Args(out));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Retrieving recorder RID..\tFault\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("link_session: Retrieving recorder RID: "))) << run.err.toStdString();
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}

// A port that cannot be opened is named with the system's reason, as the
// program's window says it; no command is tried on it.
TEST_F(LinkSessionTest, APortThatCannotBeOpenedIsNamed)
{
    const QString port = dir.filePath(QStringLiteral("no-such-port"));
    const TRun run = RunTool({QStringLiteral("--port"), port, QStringLiteral("--type"), QStringLiteral("2"),
                              QStringLiteral("--home"), dir.filePath(QStringLiteral("home")), QStringLiteral("connect"),
                              QStringLiteral("--out"), dir.filePath(QStringLiteral("out"))});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("link_session: The serial port ") + port +
                                   QStringLiteral(" cannot be opened: No such file or directory.")))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("Timeout"))) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("Connecting to recorder"))) << run.out.toStdString();
}

// A second session on the port a first one is using is told the port is in
// use, and by which process, not that the user may not use it; the first
// goes on.
TEST_F(LinkSessionTest, ASecondSessionOnAHeldPortSaysItIsInUse)
{
    Start();
    QProcess first;
    first.start(QStringLiteral(LINK_SESSION_PROGRAM),
                {QStringLiteral("--port"), sim->slavePath(), QStringLiteral("--type"), QStringLiteral("2"),
                 QStringLiteral("--home"), dir.filePath(QStringLiteral("home1")), QStringLiteral("online"),
                 QStringLiteral("--out"), dir.filePath(QStringLiteral("out1")), QStringLiteral("--readings"),
                 QStringLiteral("100000"), QStringLiteral("--interval"), QStringLiteral("50")});
    struct TEnd {
        QProcess& P;
        ~TEnd()
        {
            P.kill();
            P.waitForFinished();
        }
    } end{first};
    QString firstOut;
    QElapsedTimer waited;
    waited.start();
    while (!firstOut.contains(QStringLiteral("Reading 1:")) && first.state() != QProcess::NotRunning &&
           waited.elapsed() < 60000) {
        first.waitForReadyRead(100);
        firstOut += QString::fromLocal8Bit(first.readAllStandardOutput());
    }
    ASSERT_TRUE(firstOut.contains(QStringLiteral("Reading 1:")))
        << firstOut.toStdString() << QString::fromLocal8Bit(first.readAllStandardError()).toStdString();

    const TRun second = RunTool({QStringLiteral("--port"), sim->slavePath(), QStringLiteral("--type"),
                                 QStringLiteral("2"), QStringLiteral("--home"), dir.filePath(QStringLiteral("home2")),
                                 QStringLiteral("connect"), QStringLiteral("--out"), dir.filePath(QStringLiteral("out2"))});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.err.startsWith(QStringLiteral("link_session: The serial port %1 cannot be opened: it is in use "
                                                     "by process %2 (link_session).")
                                          .arg(sim->slavePath())
                                          .arg(first.processId())))
        << second.err.toStdString();
    EXPECT_FALSE(second.err.contains(QStringLiteral("group"))) << second.err.toStdString();
    EXPECT_FALSE(second.out.contains(QStringLiteral("Connecting to recorder"))) << second.out.toStdString();

    // The first session still takes its readings.
    const int before = static_cast<int>(firstOut.count(QStringLiteral("Reading ")));
    waited.restart();
    while (firstOut.count(QStringLiteral("Reading ")) <= before + 1 && first.state() == QProcess::Running &&
           waited.elapsed() < 60000) {
        first.waitForReadyRead(100);
        firstOut += QString::fromLocal8Bit(first.readAllStandardOutput());
    }
    EXPECT_GT(firstOut.count(QStringLiteral("Reading ")), before + 1) << firstOut.right(400).toStdString();
    EXPECT_FALSE(firstOut.contains(QStringLiteral("Fault"))) << firstOut.right(400).toStdString();
}

// Another program's lock file in the system's lock folder: a live process
// it names, in each form serial programs write, refuses the connect naming
// that process, and the file stays as it was; a lock of a process that has
// ended is taken. The port is the simulator's own terminal, so the file's
// name is this test's alone.
TEST_F(LinkSessionTest, AnotherProgramsLockFileIsRespected)
{
    const QString folder = QStringLiteral("/var/lock");
    if (!QFileInfo(folder).isWritable())
        GTEST_SKIP() << "the lock folder is not writable";
    QProcess live;
    live.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(live.waitForStarted());
    struct TEnd {
        QProcess& P;
        ~TEnd()
        {
            P.kill();
            P.waitForFinished();
        }
    } end{live};
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());

    struct Case {
        const char* form;
        qint64 pid;
        QByteArray text;
    };
    const qint64 livePid = live.processId();
    const Case cases[] = {
        {"number alone", livePid, QByteArray::number(livePid).rightJustified(10, ' ') + '\n'},
        {"number, program, user", livePid, QByteArray::number(livePid) + " sleep root\n"},
        {"Qt's lock", livePid, QByteArray::number(livePid) + "\nsleep\nlabhost\n"},
        {"number alone, ended", endedPid, QByteArray::number(endedPid).rightJustified(10, ' ') + '\n'},
        {"number, program, user, ended", endedPid, QByteArray::number(endedPid) + " minicom root\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        Start();
        const QString lock =
            folder + QStringLiteral("/LCK..") + sim->slavePath().mid(5).replace(QLatin1Char('/'), QLatin1Char('_'));
        {
            QFile f(lock);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << lock.toStdString();
            f.write(c.text);
        }
        struct TRemove {
            QString Path;
            ~TRemove() { QFile::remove(Path); }
        } remove{lock};
        const TRun run = RunTool(Args(dir.filePath(QStringLiteral("out"))));
        if (c.pid == livePid) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.err.startsWith(QStringLiteral("link_session: The serial port %1 cannot be opened: it is in "
                                                          "use by process %2 (sleep).")
                                               .arg(sim->slavePath())
                                               .arg(livePid)))
                << run.err.toStdString();
            EXPECT_TRUE(sim->receivedBytes().isEmpty());
            QFile f(lock);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), c.text);
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
            EXPECT_TRUE(run.out.contains(QStringLiteral("Connected: M1234"))) << run.out.toStdString();
        }
        // Gone before the port is: a test running beside this one may get
        // the same terminal next and must not find it locked.
        QFile::remove(lock);
        sim->stop();
    }
}

// A device the user may not read and write keeps the advice on the group
// that owns it. Run as root, the session drops to the unprivileged user
// "nobody" so the refusal is real.
TEST_F(LinkSessionTest, ADeviceTheUserMayNotOpenGetsTheGroupAdvice)
{
    QTemporaryDir open;
    ASSERT_TRUE(open.isValid());
    // The unprivileged session reaches its folder through this run's own.
    const QString parent = QFileInfo(open.path()).absolutePath();
    if (::geteuid() == 0 && QFileInfo(parent).ownerId() == 0)
        QFile::setPermissions(parent, QFile::permissions(parent) | QFileDevice::ExeOther);
    QFile::setPermissions(open.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    const QString device = open.filePath(QStringLiteral("ttyLocked"));
    {
        QFile f(device);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::setPermissions(device, QFileDevice::Permissions()));
    QProcess p;
    p.setChildProcessModifier([] {
        if (::geteuid() == 0) {
            const gid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(99);
        }
    });
    p.start(QStringLiteral(LINK_SESSION_PROGRAM),
            {QStringLiteral("--port"), device, QStringLiteral("--type"), QStringLiteral("2"), QStringLiteral("--home"),
             open.filePath(QStringLiteral("home")), QStringLiteral("connect"), QStringLiteral("--out"),
             open.filePath(QStringLiteral("out"))});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    ASSERT_NE(p.exitCode(), 99) << "could not drop to the user nobody";
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.startsWith(QStringLiteral("link_session: The serial port ") + device +
                               QStringLiteral(" cannot be opened: Permission denied.")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("This user may not use the port. Join the group \""))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("in use"))) << err.toStdString();
}

TEST_F(LinkSessionTest, BadArgumentsShowTheUsage)
{
    const TRun run = RunTool({QStringLiteral("--type"), QStringLiteral("2"), QStringLiteral("connect")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("connect --out DIR"))) << run.err.toStdString();
}

// sleep: connect, then the sleep sequence with the clock test; the recorder
// holds state 2 and the type's trim afterwards. A clock that reads back
// other control bytes ends the run with the clock box and exit 1.
TEST_F(LinkSessionTest, SleepPutsTheRecorderToSleepOrReportsTheClockFault)
{
    struct Case {
        std::vector<recsim::Fault> faults;
        int exitCode;
        QString line;
    };
    const Case cases[] = {
        {{}, 0, QStringLiteral("Trim-value -> CLK..\tOK")},
        // The connect reads the control bytes first: the second read is the sleep's.
        {{recsim::Fault{recsim::FaultKind::CorruptByte, 25, 2, 0}}, 1,
         QStringLiteral("CLK Write/Read Error: The CLK test failed!")},
    };
    for (const Case& c : cases) {
        Start(c.faults);
        QStringList args = Args(dir.filePath(QStringLiteral("sleep")));
        args.replace(args.indexOf(QStringLiteral("connect")), QStringLiteral("sleep"));
        args << QStringLiteral("--clock-test") << QStringLiteral("--state") << QStringLiteral("2");
        const TRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(c.line)) << run.out.toStdString();
        const QByteArray image = sim->image();
        if (c.exitCode == 0) {
            EXPECT_EQ(uint8_t(image[45 - 1]), 2);
            EXPECT_EQ(uint8_t(image[56 - 1]), DefaultClockTrim[TavikTarvoNr]);
            EXPECT_EQ(sim->clock().trim, DefaultClockTrim[TavikTarvoNr]);
            EXPECT_EQ(sim->state().offLink, recsim::OffLinkMode::Sleeping);
        } else {
            EXPECT_TRUE(run.err.contains(QStringLiteral("CLK Write/Read Error"))) << run.err.toStdString();
            EXPECT_EQ(uint8_t(image[45 - 1]), 3);  // as the connect left it
        }
        sim->stop();
    }
}

}  // namespace
