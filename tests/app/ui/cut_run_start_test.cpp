// The program's start with a measurement whose results a run left half
// replaced when the program ended inside it: the earlier results are put
// back before anything reads them, and the event log says so once.
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <gtest/gtest.h>

#include "conversion/result_run.h"
#include "cut_run.h"
#include "foundation/event_log.h"
#include "foundation/globals_registry.h"
#include "main_form_test_support.h"
#include "program_road_test_support.h"
#include "test_support.h"

namespace {

class CutRunStartTest : public ProgramRoadTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(3);
    }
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
    const QStringList differences = Differences(before, FolderBytes(data));
    EXPECT_TRUE(differences.isEmpty()) << differences.join(QLatin1Char('\n')).toStdString();
    const QByteArray told = QStringLiteral("The earlier results of %1 were put back").arg(base).toUtf8();
    EXPECT_EQ(ReadAll(EventLog::LogFileName()).count(told), 1);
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
    const auto after = FolderBytes(home);
    for (const auto& [name, bytes] : before)
        if (!name.startsWith(QStringLiteral("log/")))
            EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name.toStdString();
    const QString log = QString::fromUtf8(ReadAll(EventLog::LogFileName()));
    EXPECT_TRUE(log.contains(record) && log.contains(QStringLiteral("lies outside"))) << log.toStdString();
}

}  // namespace
