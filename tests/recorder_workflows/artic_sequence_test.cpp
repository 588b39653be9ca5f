// A new sequence of the satellite pop-up tag against the simulated tag,
// through the run's entry as the program binds it: in normal and simulation
// mode the transceiver program is written and verified before the settings,
// and its header, checksums and version go into the settings image.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "foundation/register_image.h"
#include "foundation/register_image_ops.h"
#include "recorder_workflows/connect_and_identify.h"
#include "recorder_workflows/sleep_mode.h"
#include "link/link_test_support.h"
#include "programming/battery_estimate.h"
#include "programming/memory_erase.h"
#include "programming/nms_progress.h"
#include "programming/sequence_record.h"
#include "recorder_workflows/snms_procedure.h"
#include "programming/snms_report.h"
#include "programming/start_time.h"
#include "recorder_workflows/sequence_sim_test_support.h"
#include "satellite/artic_program.h"

namespace {

class ArticSequenceTest : public NewSequenceSimTest {
protected:
    ArticSequenceTest() : NewSequenceSimTest("artic_home") {}

    // The transceiver files beside the program: P 300 bytes, X 100, Y 112
    // (512 in all: two blocks, no fill).
    void ArticFiles()
    {
        QDir(home).mkpath(QStringLiteral("Artic"));
        auto image = [](int ACount, int AFirst) {
            QByteArray text;
            for (int at = 0; at < ACount; at += 16) {
                text += QByteArray::number(at, 16).rightJustified(8, '0');
                for (int i = at; i < std::min(ACount, at + 16); ++i)
                    text += QByteArray::number((AFirst + i) & 0xFF, 16).rightJustified(2, '0');
                text += "\r\n";
            }
            return text;
        };
        const QString dir = home + QStringLiteral("/Artic/");
        WriteTestBytes(dir + "p1.c.x.PMEM", image(300, 1));
        WriteTestBytes(dir + "p1.c.x.XMEM", image(100, 2));
        WriteTestBytes(dir + "p1.c.x.YMEM", image(112, 3));
        WriteTestBytes(dir + "Release_README.txt",
                  "ARTIC_R3_0v211_2020\r\nCRC checksum values:\r\n\r\n\r\nP: 0x010203\r\nX: 0x040506\r\nY: 459528\r\n\r\n");
    }

    // The tag's registers say tag mode ARegister37 (1 normal, 16
    // calibration, 32 simulation).
    void ConnectTag(uint8_t ARegister37)
    {
        recsim::RecorderConfig c = Config(PTHverixNr, recsim::RecorderMode::Asleep);
        c.version = 22;
        c.serial = 1234;
        c.image = recsim::RecorderSim::BuildImage(c);
        c.image[36] = static_cast<char>(ARegister37);
        c.fixImageCrc = true;
        // The tag is not among this program's own recorder types: the
        // current recorder is made as for a program that serves it.
        RArrayOfLoggerType types = SupportedRecorderTypes();
        types.push_back(PTHverixNr);
        ConnectForSequence(c, types, PTHverixNr);
        StartSequenceIn(10 * 60);
    }

    bool Run()
    {
        lines.clear();
        return NewSequenceSimTest::Run();
    }

    QString Trace() const { return (lines + boxes.Shown).join(QLatin1Char('|')); }
};

// Normal and simulation mode: the program goes to the tag before the
// settings; in simulation mode the simulation data follow before the start.
TEST_F(ArticSequenceTest, ProgramWrittenInNormalAndSimulationMode)
{
    struct {
        const char* Name;
        uint8_t Register37;
        int Mode;
    } const cases[] = {{"normal", 1, 0}, {"simulation", 32, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ArticFiles();
        // 300 values: only whole blocks of 256 go up.
        QByteArray dad, values;
        for (int i = 0; i < 300; ++i) {
            dad += QByteArray::number((i * 3) & 0xFF) + "\r\n";
            values.append(static_cast<char>((i * 3) & 0xFF));
        }
        WriteTestBytes(home + QStringLiteral("/SimulationTest.DAD"), dad);
        ConnectTag(c.Register37);
        ASSERT_EQ(PtHverixMode(), c.Mode);
        ASSERT_TRUE(Run()) << Trace().toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("Write artic program to recorder..\t\tOK"))) << Trace().toStdString();
        EXPECT_EQ(sim->state().sequencesStarted, 1);
        const recsim::RecorderState st = sim->state();
        EXPECT_EQ(st.articHeader, Bytes({0x2C, 0x01, 100, 0, 112, 0}));
        ASSERT_EQ(st.articProgram.size(), 512);
        EXPECT_EQ(static_cast<uint8_t>(st.articProgram[0]), 1);
        EXPECT_EQ(static_cast<uint8_t>(st.articProgram[300]), 2);
        EXPECT_EQ(static_cast<uint8_t>(st.articProgram[400]), 3);
        EXPECT_EQ(st.upload, c.Mode == 2 ? values.left(256) : QByteArray());
        // The settings the tag now holds: header at 285, checksums at 291
        // (459528 = 0x070308), version 2.11 at 317.
        const QByteArray image = sim->image();
        EXPECT_EQ(image.mid(284, 6), Bytes({0x2C, 0x01, 100, 0, 112, 0}));
        EXPECT_EQ(image.mid(290, 9), Bytes({1, 2, 3, 4, 5, 6, 7, 3, 8}));
        EXPECT_EQ(image.mid(316, 2), Bytes({2, 11}));
        EXPECT_EQ(static_cast<uint8_t>(image[36]), c.Register37);  // the run mode read at connect
        TearDown();
        SetUp();
    }
}

TEST_F(ArticSequenceTest, ProgramStepEndings)
{
    struct {
        const char* Name;
        uint8_t Register37;
        bool Files;
        int SpoiledBlocks;  // CRC mismatches in a row
        bool Written;       // the program went to the tag
        QString Last;       // the step's last line, empty: not run
    } const cases[] = {
        // Calibration mode skips the program and starts.
        {"calibration", 16, true, 0, false, QString()},
        // No files: their message is the last line; nothing is sent.
        {"no files", 1, false, 0, false, QStringLiteral("?")},
        {"block fails three times", 1, true, 3, false, QStringLiteral("Write artic program to recorder..\t\tFault")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Files)
            ArticFiles();
        ConnectTag(c.Register37);
        if (c.SpoiledBlocks)
            sim->addFault({recsim::FaultKind::CorruptByte, 0x31, c.SpoiledBlocks, -1, -1});
        const bool started = Run();
        EXPECT_EQ(started, c.Last.isEmpty()) << Trace().toStdString();
        EXPECT_EQ(sim->state().articProgram.isEmpty(), !c.Written);
        if (c.Last.isEmpty()) {
            EXPECT_FALSE(lines.join(QLatin1Char('|')).contains(QStringLiteral("artic")));
            EXPECT_EQ(sim->state().sequencesStarted, 1);
        } else {
            // The step's last line, then the run's: the tag was not started.
            ASSERT_GE(lines.size(), 2);
            EXPECT_EQ(lines.last(), QStringLiteral("Please note that the recorder was NOT started !"));
            const QString step = lines[lines.size() - 2];
            if (c.Last != QStringLiteral("?"))
                EXPECT_EQ(step, c.Last);
            else
                EXPECT_TRUE(step.contains(QStringLiteral("p1.c.x.PMEM"))) << step.toStdString();
            EXPECT_EQ(sim->state().sequencesStarted, 0);
            // The run ends there: no settings upload, no error report.
            EXPECT_EQ(sim->commandCount(LoggerTypeTable[PTHverixNr].CmHNr), 0);
            EXPECT_FALSE(QFile::exists(SnmsLogFileName(PTHverixNr)));
        }
        TearDown();
        SetUp();
        QDir(home + QStringLiteral("/Artic")).removeRecursively();
    }
}

}  // namespace
