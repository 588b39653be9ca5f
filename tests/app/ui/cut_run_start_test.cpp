// The program's start with a measurement whose results a run left half
// replaced when the program ended inside it: the earlier results are put
// back before anything reads them, and the event log says so once.
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <gtest/gtest.h>

#include <QTest>

#include "app/open_files.h"
#include "app/ui/main_form_workflows.h"
#include "conversion/result_run.h"
#include "cut_run.h"
#include "foundation/event_log.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "gen_dump_lib.h"
#include "main_form_test_support.h"
#include "program_road_test_support.h"
#include "recorded_boxes.h"
#include "test_support.h"

namespace {

const QString CutCaption = QStringLiteral("Results of a run that did not end");

class CutRunStartTest : public ProgramRoadTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(3);
    }
    void TearDown() override
    {
        if (MessageBoxPresenter() == &boxes)
            SetMessageBoxPresenter(nullptr);
        ProgramRoadTest::TearDown();
    }
    // The program's boxes come to the test from here on.
    void TakeBoxes() { SetMessageBoxPresenter(&boxes); }
    // What the start told in a box once its window was up: the text of the
    // box of that caption, or empty when there was none. Everything the start
    // posted has run when a call posted after it has.
    QString ToldOnceUp(const QString& ACaption)
    {
        bool through = false;
        QTimer::singleShot(0, [&through] { through = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return through; }, 10000));
        for (const QString& s : boxes.Shown)
            if (s.startsWith(ACaption + boxes.Separator))
                return s.mid(ACaption.size() + boxes.Separator.size());
        return QString();
    }

    TRecordedBoxes boxes{QStringLiteral(": ")};
};

TEST_F(CutRunStartTest, TheStartPutsBackTheEarlierResultsOfARunThatDidNotEnd)
{
    // A measurement in a data folder of the program folder.
    const QString data = home + QStringLiteral("/Data");
    const QString base = data + QStringLiteral("/7R0001");
    WriteTestBytes(base + QStringLiteral(".DAT"), "earlier DAT\r\n");
    WriteTestBytes(base + QStringLiteral(".CIT"), "earlier CIT\r\n");
    WriteTestBytes(base + QStringLiteral(".MID"), "image");
    const auto before = FolderBytes(data);

    // The run ends with its new .DAB in place, the .CIT written anew and the
    // .DAT moved aside, its new one not yet in its place.
    const auto run = [&] {
        TResultRun r(base + QStringLiteral(".DAT"));
        r.Temporary(base + QStringLiteral(".DAB.part"));
        WriteTestBytes(base + QStringLiteral(".DAB.part"), "new DAB");
        r.Keep(base + QStringLiteral(".CIT"));
        WriteTestBytes(base + QStringLiteral(".CIT"), "new CIT");
        r.Replace(base + QStringLiteral(".DAB.part"), base + QStringLiteral(".DAB"));
        r.Temporary(base + QStringLiteral(".DAT.part"));
        WriteTestBytes(base + QStringLiteral(".DAT.part"), "new DAT");
        r.Replace(base + QStringLiteral(".DAT.part"), base + QStringLiteral(".DAT"));
        r.Stand();
    };
    // Steps: temporary, keep, kept, replace, temporary, replace, set aside.
    ASSERT_TRUE(RunCutAt(7, run));
    ASSERT_FALSE(QFileInfo::exists(base + QStringLiteral(".DAT")));
    ASSERT_TRUE(QFileInfo::exists(base + QStringLiteral(".DAT.kept")));
    ASSERT_EQ(ReadAll(base + QStringLiteral(".CIT")), QByteArray("new CIT"));

    ASSERT_NE(Start(), nullptr);
    TakeBoxes();
    const QStringList differences = Differences(before, FolderBytes(data));
    EXPECT_TRUE(differences.isEmpty()) << differences.join(QLatin1Char('\n')).toStdString();
    const QByteArray told = QStringLiteral("The earlier results of %1 were put back").arg(base).toUtf8();
    EXPECT_EQ(ReadAll(EventLog::LogFileName()).count(told), 1);
    // Everything came back whole: the event log has it, no box.
    EXPECT_TRUE(ToldOnceUp(CutCaption).isEmpty()) << boxes.Shown.join('\n').toStdString();
}

// A record beside a measurement that no run of this program wrote there (it
// names a file outside its folder and the measurement's dump): the start
// changes no file, inside the folder or outside it, leaves the record, and
// the event log names it and why.
TEST_F(CutRunStartTest, TheStartLeavesARecordThatIsNotItsRunsAndSaysSo)
{
    const QString data = home + QStringLiteral("/Data");
    WriteTestBytes(data + QStringLiteral("/7R0001.DAD"), "dump");
    WriteTestBytes(data + QStringLiteral("/7R0001.DAT"), "results\r\n");
    WriteTestBytes(home + QStringLiteral("/notes.txt"), "the user's notes");
    const QString record = data + QStringLiteral("/7R0001.run");
    WriteTestBytes(record, QStringLiteral("{\"record\": \"orbanel result run\", \"host\": \"%1\", \"machine\": "
                                          "\"%2\", \"pid\": 4242, \"start\": \"7\", \"measurement\": \"7R0001\", "
                                          "\"begun\": 1, \"stood\": false, \"entries\": ["
                                          "{\"kind\": \"file\", \"path\": \"../notes.txt\"}, "
                                          "{\"kind\": \"file\", \"path\": \"7R0001.DAD\"}]}")
                               .arg(QSysInfo::machineHostName(), QString::fromLatin1(QSysInfo::machineUniqueId()))
                               .toUtf8());
    const auto before = FolderBytes(home);

    ASSERT_NE(Start(), nullptr);
    TakeBoxes();
    const auto after = FolderBytes(home);
    for (const auto& [name, bytes] : before)
        if (!name.startsWith(QStringLiteral("log/")))
            EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name.toStdString();
    const QString log = QString::fromUtf8(ReadAll(EventLog::LogFileName()));
    EXPECT_TRUE(log.contains(record) && log.contains(QStringLiteral("lies outside"))) << log.toStdString();
    // The record that stays is told in a box too, once the window is up.
    const QString shown = ToldOnceUp(CutCaption);
    EXPECT_TRUE(shown.contains(record) && shown.contains(QStringLiteral("lies outside"))) << shown.toStdString();
}

// A result whose set-aside copy was lost before the put-back cannot come
// back. The start says so in a box once the window is up, in the words of
// the put-back (a warning). When it befalls the measurement's next run too,
// opening the measurement names the put-back's words as the why of its
// missing .DAT.
TEST_F(CutRunStartTest, AResultThatCouldNotComeBackIsToldAtTheStartAndWhereItIsMissing)
{
    const QString data = home + QStringLiteral("/Data");
    const QString name = QString::fromLatin1(LoggerTypeTable[TavikTarvoNr].Letter) + QStringLiteral("1234");
    const QString base = data + QStringLiteral("/1") + name;
    gendump::GenerateDump(TarvoSpec(), data, QStringLiteral("1") + name);
    const QString dat = base + QStringLiteral(".DAT");
    // The run ends with the .DAT moved aside, its new one not yet in its
    // place; then the copy set aside is deleted.
    const auto cutAndLoseTheCopy = [&] {
        WriteTestBytes(dat, "earlier DAT\r\n");
        ASSERT_TRUE(RunCutAt(2, [&] {
            TResultRun run(dat);
            WriteTestBytes(dat + QStringLiteral(".part"), "new DAT");
            run.Replace(dat + QStringLiteral(".part"), dat);
        }));
        ASSERT_TRUE(QFile::remove(dat + QStringLiteral(".kept")));
    };
    ASSERT_NO_FATAL_FAILURE(cutAndLoseTheCopy());

    ASSERT_NE(Start(), nullptr);
    TakeBoxes();
    const QString atStart = ToldOnceUp(CutCaption);
    EXPECT_TRUE(atStart.contains(base) && atStart.contains(QStringLiteral("could not all come back")) &&
                atStart.contains(name + QStringLiteral(".DAT")))
        << boxes.Shown.join('\n').toStdString();
    EXPECT_TRUE(ReadAll(EventLog::LogFileName()).contains(atStart.toUtf8()));
    ASSERT_EQ(boxes.Types.size(), boxes.Shown.size());
    const qsizetype startBox = boxes.Shown.indexOf(CutCaption + boxes.Separator + atStart);
    EXPECT_EQ(boxes.Types.value(startBox) & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_FALSE(QFileInfo::exists(dat));

    ASSERT_NO_FATAL_FAILURE(cutAndLoseTheCopy());
    boxes.Shown.clear();
    boxes.Types.clear();
    // Its recorder as File > Open has selected it.
    CurrentLogger().SetTypeNr(TavikTarvoNr);
    CurrentLogger().RecorderName = name;
    TMainFormWorkflows* workflows = MainFormWorkflows();
    ASSERT_NE(workflows, nullptr);
    ASSERT_TRUE(OpenMeasurement(workflows->Files(), workflows->OpenSeams(), base + QStringLiteral(".MID"), false));
    ASSERT_FALSE(boxes.Shown.isEmpty());
    ASSERT_TRUE(boxes.Shown.first().startsWith(CutCaption + boxes.Separator)) << boxes.Shown.first().toStdString();
    const QString told = boxes.Shown.first().mid(CutCaption.size() + boxes.Separator.size());
    EXPECT_TRUE(told.contains(QStringLiteral("could not all come back"))) << told.toStdString();
    const QString missing = QStringLiteral("File not found: ") + dat + QStringLiteral(" does not exist.\r") + told;
    EXPECT_TRUE(boxes.Shown.contains(missing)) << boxes.Shown.join('\n').toStdString();
}

}  // namespace
