// link_session start against the simulated recorder: connect, then the new
// sequence; the recorder measures, or a refused start exits 1 with the
// report named.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "foundation/logger_type.h"
#include "recorder_sim.h"

namespace {

// Runs the real program as a child process against a simulated recorder, once for a start that
// succeeds and once with a refusal injected. Each case checks both sides: what the program printed
// and returned, and how many sequences the simulator counted as started.
TEST(LinkSessionStart, StartsTheSequenceOrReportsTheRefusal)
{
    struct Case {
        std::vector<recsim::Fault> faults;
        int exitCode;
        QString line;
        int started;
    };
    const Case cases[] = {
        {{}, 0, QStringLiteral("Initiating new meas. seq...\tOK"), 1},
        {{recsim::Fault{recsim::FaultKind::Refuse, 28, 1, -1}}, 1,
         QStringLiteral("Initiation Error: The recorder was unable to start the measurement sequence"), 0},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so files left by the successful start cannot affect the
        // refused one.
        QTemporaryDir dir;
        recsim::RecorderConfig config;
        config.type = TavikZibboNr;
        config.serial = 1234;
        config.pacing = false;
        config.faults = c.faults;
        recsim::RecorderSim sim(config);
        QString error;
        ASSERT_TRUE(sim.start(&error)) << error.toStdString();
        const QString out = dir.filePath(QStringLiteral("out"));
        QProcess p;
        p.start(QStringLiteral(LINK_SESSION_PROGRAM),
                {QStringLiteral("--port"), sim.slavePath(), QStringLiteral("--type"), QStringLiteral("13"),
                 QStringLiteral("--home"), dir.filePath(QStringLiteral("home")), QStringLiteral("start"),
                 QStringLiteral("--out"), out, QStringLiteral("--start-in"), QStringLiteral("10")});
        // Waits up to two minutes; a program that hangs or cannot be launched fails the test here,
        // before its output is read.
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString stdOut = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.exitCode) << stdOut.toStdString() << stdErr.toStdString();
        // Both expected lines are looked for on stdout, the refusal included, because the
        // procedure's messages are printed there; stderr carries the closing summary checked
        // below.
        EXPECT_TRUE(stdOut.contains(c.line)) << stdOut.toStdString();
        EXPECT_EQ(sim.state().sequencesStarted, c.started);
        if (c.exitCode == 0) {
            // The name combines the letter N with the simulator's serial number 1234, and the same
            // name is the base of the files expected in the out directory.
            EXPECT_TRUE(stdOut.contains(QStringLiteral("Measuring: N1234 sequence "))) << stdOut.toStdString();
            for (const char* file : {"N1234.RDD", "N1234.RDT", "N1234.RDR"})
                EXPECT_TRUE(QFileInfo::exists(QDir(out).filePath(QLatin1String(file)))) << file;
        } else {
            EXPECT_TRUE(stdErr.contains(QStringLiteral(".MDT"))) << stdErr.toStdString();
        }
        sim.stop();
    }
}

}  // namespace
