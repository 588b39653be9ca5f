#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "app/connect_workflow.h"
#include "app/open_files.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "test_support.h"

namespace {

struct FakeOpen {
    TWorkflowFiles Files;
    TOpenFilesSeams Seams;
    QStringList Calls;
    QList<TWorkflowMessage> Messages;
    bool MidReads = true;

    FakeOpen()
    {
        auto call = [this](const QString& c) { Calls.append(c); };
        TOpenFilesSeams& S = Seams;
        S.SwitchRecorderType = [=](TLoggerType t, bool close) {
            call(QStringLiteral("SwitchRecorderType:%1:%2").arg(int(t)).arg(int(close)));
            CurrentLogger().SetTypeNr(t);
        };
        S.OpenRecorderIniFile = [=](const QString& f, bool, bool) { call(QStringLiteral("OpenRecorderIniFile:") + QFileInfo(f).fileName()); };
        S.OpenRecorderRidFile = [=](const QString& f, bool, bool) { call(QStringLiteral("OpenRecorderRidFile:") + QFileInfo(f).fileName()); };
        S.Settings2Last = [=] { call(QStringLiteral("Settings2Last")); };
        S.SetMagneticVersionFlags = [=] { call(QStringLiteral("SetMagneticVersionFlags")); };
        S.ReadMIDFile = [=, this](const QString& f) { call(QStringLiteral("ReadMIDFile:") + QFileInfo(f).fileName()); return MidReads; };
        S.ApplyMidImage = [=] { call(QStringLiteral("ApplyMidImage")); };
        S.WriteRecIniFile = [=] { call(QStringLiteral("WriteRecIniFile")); };
        S.SetStatusText = [=](const QString& t) { call(QStringLiteral("SetStatusText:") + t); };
        S.SetCaption = [=](const QString& t) { call(QStringLiteral("SetCaption:") + t); };
        S.Title = [] { return QStringLiteral("Orbanel"); };
        S.ShowRecentItems = [=](const std::vector<TRecentMenuItem>& items) { call(QStringLiteral("ShowRecentItems:") + items.front().Name); };
        S.AfterMeasurementOpened = [=](bool suppress, bool full) {
            call(QStringLiteral("AfterMeasurementOpened:%1:%2").arg(int(suppress)).arg(int(full)));
        };
        S.OpenRecentRecorder = [=](const QString& f) { call(QStringLiteral("OpenRecentRecorder:") + QFileInfo(f).fileName()); };
        S.MessageBox = [this](const TWorkflowMessage& m) {
            Messages.append(m);
            return IDOK;
        };
    }
};

void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

class OpenFilesSequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        CurrentLogger().SetTypeNr(TavikTarvoNr);
        CurrentLogger().RecorderName = QStringLiteral("M0125");
        CurrentLogger().SetSequenceNumber(-1);
        dir = MakeTempDir(QStringLiteral("open")) + QStringLiteral("/M0125/");
    }
    void TearDown() override { ResetGlobals(); }
    QString dir;
};

}  // namespace

TEST_F(OpenFilesSequence, AMeasurementOfTheCurrentRecorderOpens)
{
    FakeOpen f;
    f.Files.FileGroupCopied = true;
    const QString mid = dir + QStringLiteral("3M0125.MID");
    Touch(mid);
    ASSERT_TRUE(OpenMeasurement(f.Files, f.Seams, mid, false));
    EXPECT_EQ(CurrentLogger().SequenceNumber(), 3);
    EXPECT_EQ(f.Files.DataFileName, mid);
    EXPECT_EQ(f.Files.DataPath, dir);
    EXPECT_EQ(f.Files.RecentMeasurements, QStringList({mid}));
    EXPECT_FALSE(f.Files.FileGroupCopied);
    EXPECT_EQ(f.Calls, QStringList({QStringLiteral("ReadMIDFile:3M0125.MID"), QStringLiteral("ShowRecentItems:LM1"),
                                    QStringLiteral("WriteRecIniFile"), QStringLiteral("SetStatusText:Meas.seq.no: 3"),
                                    QStringLiteral("SetCaption:Orbanel - Tavik Tarvo - M0125 - ") + dir,
                                    QStringLiteral("ApplyMidImage"), QStringLiteral("AfterMeasurementOpened:0:1")}));
}

TEST_F(OpenFilesSequence, RefusalsAreMessagesAndChangeNothing)
{
    struct Case {
        const char* file;
        bool reads;
        const char* text;  // %1: the file's path
    };
    const Case cases[] = {
        {"3M0126.MID", true, "MID-file does not belong to recorder: M0125"},
        {"3T0125.MID", true, "MID-file does not belong to recorder: M0125"},
        {"3M0125.MID", false, "Error reading %1"},
    };
    for (const Case& c : cases) {
        FakeOpen f;
        f.MidReads = c.reads;
        f.Files.DataFileName = QStringLiteral("/before/2M0125.MID");
        f.Files.DataPath = QStringLiteral("/before/");
        const QString path = dir + QString::fromLatin1(c.file);
        Touch(path);
        EXPECT_FALSE(OpenRecentMeasurement(f.Files, f.Seams, path)) << c.file;
        ASSERT_EQ(f.Messages.size(), 1) << c.file;
        EXPECT_EQ(f.Messages[0].Text, QString::fromLatin1(c.text).arg(path)) << c.file;
        EXPECT_EQ(f.Files.DataFileName, QStringLiteral("/before/2M0125.MID"));
        EXPECT_EQ(f.Files.DataPath, QStringLiteral("/before/"));
        EXPECT_TRUE(f.Files.RecentMeasurements.isEmpty());
        EXPECT_FALSE(f.Calls.contains(QStringLiteral("WriteRecIniFile")));
        EXPECT_EQ(CurrentLogger().SequenceNumber(), -1);
    }
}

TEST_F(OpenFilesSequence, RecentItemsWhoseFileIsGoneNameIt)
{
    FakeOpen f;
    const QString rid = dir + QStringLiteral("M0125.RID");
    EXPECT_FALSE(OpenRecentRecorder(f.Seams, rid));
    EXPECT_FALSE(OpenRecentMeasurement(f.Files, f.Seams, dir + QStringLiteral("4M0125.MID")));
    ASSERT_EQ(f.Messages.size(), 2);
    EXPECT_EQ(f.Messages[0].Caption, QStringLiteral("RID file not found"));
    EXPECT_EQ(f.Messages[0].Text, rid + QStringLiteral("\rPlease use the browser"));
    EXPECT_EQ(f.Messages[1].Caption, QStringLiteral("MID File Not Found"));
    EXPECT_EQ(f.Messages[1].Text, dir + QStringLiteral("4M0125.MID\rPlease use the browser"));
    EXPECT_TRUE(f.Calls.isEmpty());

    Touch(rid);
    EXPECT_TRUE(OpenRecentRecorder(f.Seams, rid));
    EXPECT_EQ(f.Calls, QStringList({QStringLiteral("OpenRecentRecorder:M0125.RID")}));
    EXPECT_FALSE(OpenRecentRecorder(f.Seams, QString()));
}

TEST_F(OpenFilesSequence, RecorderFilesOpenByTheirExtensionAfterTheLetterCheck)
{
    FakeOpen f;
    EXPECT_TRUE(OpenRecorderFile(f.Seams, dir + QStringLiteral("M0125.ini"), true, false, true, false));
    EXPECT_TRUE(OpenRecorderFile(f.Seams, dir + QStringLiteral("M0125.RID"), true, false, true, false));
    EXPECT_TRUE(OpenRecorderFile(f.Seams, dir + QStringLiteral("M0125.TXT"), true, false, true, false));
    EXPECT_EQ(f.Calls, QStringList({QStringLiteral("Settings2Last"), QStringLiteral("OpenRecorderIniFile:M0125.ini"),
                                    QStringLiteral("Settings2Last"), QStringLiteral("OpenRecorderRidFile:M0125.RID"),
                                    QStringLiteral("Settings2Last")}));

    // Another type's file is refused while browsing, taken with switching.
    f.Calls.clear();
    EXPECT_FALSE(OpenRecorderFile(f.Seams, dir + QStringLiteral("UHL0042.RID"), true, false, true, false));
    ASSERT_EQ(f.Messages.size(), 1);
    EXPECT_EQ(f.Messages[0].Text, QStringLiteral("The selected file is not the right recorder type!\rPlease try again"));
    EXPECT_EQ(f.Calls, QStringList({QStringLiteral("Settings2Last")}));

    f.Calls.clear();
    EXPECT_TRUE(OpenRecorderFile(f.Seams, dir + QStringLiteral("UHL0042.RID"), false, true, false, true));
    EXPECT_EQ(f.Calls, QStringList({QStringLiteral("Settings2Last"), QStringLiteral("SwitchRecorderType:19:0"),
                                    QStringLiteral("OpenRecorderRidFile:UHL0042.RID")}));
}

TEST_F(OpenFilesSequence, SelectMeasurementTakesTheNewestOrAsks)
{
    FakeOpen f;
    f.Files.DataPath = dir;
    QList<TBrowseRequest> asked;
    QString answer;
    f.Seams.BrowseWithOpenDialog = [&](const TBrowseRequest& r) {
        asked.append(r);
        return answer;
    };
    const QString newest = dir + QStringLiteral("4M0125.MID");
    Touch(newest);
    f.Files.RecentMeasurements = {newest};
    ASSERT_TRUE(OpenMID_User(f.Files, f.Seams, true));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(CurrentLogger().SequenceNumber(), 4);

    // Browsing: the recorder's MID files in its folder; cancelling does nothing.
    f.Calls.clear();
    EXPECT_FALSE(OpenMID_User(f.Files, f.Seams, false));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], (TBrowseRequest{QStringLiteral("Select a measurement file (*.MID)"), dir, 2,
                                        QStringLiteral("*M0125.mid")}));
    EXPECT_TRUE(f.Calls.isEmpty());

    answer = dir + QStringLiteral("2M0125.MID");
    Touch(answer);
    ASSERT_TRUE(OpenMID_User(f.Files, f.Seams, false));
    EXPECT_EQ(f.Files.DataFileName, answer);
    EXPECT_EQ(OpenDialogFilterPairs(QStringLiteral("*.DAT"))[asked[0].FilterPair].second, QStringLiteral("*.MID"));
}

TEST(OpenFilesBrowse, RecorderFilesAndTheLatestMeasurement)
{
    EXPECT_EQ(RecorderBrowseRequest(true, QStringLiteral("/u/M1/"), QStringLiteral("/t")).InitialDir, QStringLiteral("/u/M1/"));
    const TBrowseRequest r = RecorderBrowseRequest(false, QStringLiteral("/u/M1/"), QStringLiteral("/t"));
    EXPECT_EQ(r.InitialDir, QStringLiteral("/t"));
    EXPECT_EQ(r.Title, QStringLiteral("Select a recorder *.INI or *.RID file"));
    EXPECT_TRUE(r.FileName.isEmpty());
    const auto pairs = OpenDialogFilterPairs(QStringLiteral("*.DAT;*.DAB"));
    ASSERT_EQ(pairs.size(), 9);
    EXPECT_EQ(pairs[r.FilterPair].second, QStringLiteral("*.ini;*.rid"));
    EXPECT_EQ(pairs[6].second, QStringLiteral("*.DAT;*.DAB"));
    EXPECT_EQ(LatestMeasurementFile(QStringLiteral("/d/M0125/"), 7, QStringLiteral("M0125")),
              QStringLiteral("/d/M0125/7M0125.MID"));
}
