/*
 * Runs RetrieveRecorderData, and once ConnectToRecorder, against a fake road that notes calls, log
 * lines and message boxes instead of using a recorder and a window. A test sets the recorder's
 * identity, the answers to the questions and the files on disk, starts the workflow and compares
 * what was noted. The path runs from the folder check and the on-line check through the questions
 * to the retrieval, then to the copied file group, the reports and the chart. Each way out before
 * the retrieval has its own case, as do a lost link, a failed copy and a failed conversion.
 */
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "foundation/globals_registry.h"
#include "workflow_fakes.h"

namespace {

// The identity set up here leads straight to a retrieval without a question. Tests change single
// fields of it to reach the other paths.
class RetrieveWorkflow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        CurrentLogger().SetTypeNr(TavikTarvoNr);
        // The name appears in the log line and in the file names; the data files put a 3 before
        // it, as in 3M0042.MID.
        CurrentLogger().RecorderName = QStringLiteral("M0042");
        road = std::make_unique<FakeRoad>(MakeTempDir(QStringLiteral("retrieve")));
        // Connected, measuring, with measurements not yet retrieved.
        road->Id.RecorderConnected = true;
        road->Id.MeasurementsInRecorder = true;
        road->Id.RecorderMeasuring = true;
        road->Id.MeasurementsTaken = 300;
        road->Id.MeasBytesUsed = 1200;
    }
    void TearDown() override { ResetGlobals(); }

    std::unique_ptr<FakeRoad> road;
};

// Written before any question is asked, so it also stands in the log when the user cancels.
const QString RetrievingLine = QStringLiteral("Retrieving data from recorder (M0042)");

}  // namespace

TEST_F(RetrieveWorkflow, MenuRetrievalShowsReportsAndChart)
{
    // The files a retrieval would leave are laid down beforehand, since the copy and the reports
    // need them on disk.
    road->WriteRetrievedFiles();
    ASSERT_TRUE(RetrieveRecorderData(road->Context, true));
    EXPECT_TRUE(road->Messages.isEmpty());
    EXPECT_EQ(road->Log, QStringList({RetrievingLine}));
    // Communication errors are switched on for the length of the retrieval only; the second check
    // sees that they are off again afterwards.
    EXPECT_TRUE(road->ShowComErrorsDuringRetrieval);
    EXPECT_FALSE(road->ShowComErrors);
    // The whole list is compared, so an extra call or a changed order fails as well. The recent
    // files and the settings are written before the first report is shown.
    EXPECT_EQ(road->Calls, QStringList({QStringLiteral("TestPath"), QStringLiteral("RunDataRetrieval:10"),
                                        QStringLiteral("ShowRecentItems:LM"), QStringLiteral("WriteRecIniFile"),
                                        QStringLiteral("LoadTableText:3M0042.MIT"),
                                        QStringLiteral("LoadTableText:3M0042.CIT"), QStringLiteral("ViewData:3M0042.MID:1")}));
    EXPECT_EQ(road->Files.RecentMeasurements.first(), road->Files.DataFileName);
    // The copy goes into a folder named 3 beside the data, and its name starts with 0-, the first
    // number in that folder.
    EXPECT_EQ(ReadAll(road->Files.DataPath + QStringLiteral("3/0-3M0042.CIT")), QByteArray("cit"));
}

TEST_F(RetrieveWorkflow, WhoSeesTheReports)
{
    // An empty arg means that the caller leaves the choice open, which differs from passing false:
    // the wizard row shows everything, the false row nothing.
    struct Case {
        std::optional<bool> arg;
        bool afterDRView;
        bool reports, chart;
    };
    // The reports depend on the argument alone; the chart needs AfterDRView as well, as the second
    // row shows.
    const Case cases[] = {
        {true, true, true, true},        // menu
        {true, false, true, false},      // After DR View off
        {false, true, false, false},     // start workflow: retrieve first, show nothing
        {std::nullopt, true, true, true},  // wizard
    };
    // A new road and folder for each row, so that calls and copied files of one row cannot satisfy
    // the checks of the next.
    for (const Case& c : cases) {
        FakeRoad r(MakeTempDir(QStringLiteral("who")));
        r.Id = road->Id;
        r.Files.AfterDRView = c.afterDRView;
        r.WriteRetrievedFiles();
        ASSERT_TRUE(RetrieveRecorderData(r.Context, c.arg));
        EXPECT_EQ(r.Called(QStringLiteral("LoadTableText:3M0042.MIT")), c.reports);
        EXPECT_EQ(r.Called(QStringLiteral("ViewData:3M0042.MID:1")), c.chart);
        // The group is copied whoever asked.
        EXPECT_TRUE(QFileInfo::exists(r.Files.DataPath + QStringLiteral("3/0-3M0042.DAT")));
    }
}

TEST_F(RetrieveWorkflow, NotOnlineIsAMessage)
{
    road->Id.RecorderConnected = false;
    EXPECT_FALSE(RetrieveRecorderData(road->Context, true));
    ASSERT_EQ(road->Messages.size(), 1);
    EXPECT_EQ(road->Messages[0].Caption, QStringLiteral("Retrieve Data"));
    EXPECT_EQ(road->Messages[0].Text, QStringLiteral("The recorder is not on-line!\rStart by connecting to the recorder"));
    // Type holds buttons and icon in one number, so the mask picks out the icon part.
    EXPECT_EQ(road->Messages[0].Type & MB_ICONMASK, MB_ICONINFORMATION);
    // An empty log shows that the connection is checked before the retrieving line is written.
    EXPECT_TRUE(road->Log.isEmpty());
    EXPECT_FALSE(road->Called(QStringLiteral("RunDataRetrieval:10")));
}

TEST_F(RetrieveWorkflow, NoMeasurementsQuestionPaths)
{
    // result is the return value and tells the caller whether to go on; it is not the same as
    // retrieves, since "no" returns true without fetching anything.
    struct Case {
        const char* what;
        int answer;
        bool optionsConfirmed;
        bool result, options, retrieves;
    };
    const Case cases[] = {
        {"cancel", IDCANCEL, true, false, false, false},
        {"no: nothing to fetch, the wizard goes on", IDNO, true, true, false, false},
        {"yes, options cancelled", IDYES, false, false, true, false},
        {"yes, options confirmed", IDYES, true, true, true, true},
    };
    for (const Case& c : cases) {
        FakeRoad r(MakeTempDir(QStringLiteral("none")));
        r.Id = road->Id;
        // A count of 0 is enough for the question, although the identity still says that there are
        // measurements in the recorder.
        r.Id.MeasurementsTaken = 0;
        r.Id.DataRetrieved = true;  // no second question after the options
        r.Answers = {c.answer};
        r.OptionsConfirmed = c.optionsConfirmed;
        r.WriteRetrievedFiles();
        EXPECT_EQ(RetrieveRecorderData(r.Context, true), c.result) << c.what;
        // Stops the test if there is no box, because the next checks index Messages[0].
        ASSERT_EQ(r.Messages.size(), 1) << c.what;
        EXPECT_EQ(r.Messages[0].Text,
                  QStringLiteral("There are no measurements to retrieve\rDo you want to retrieve older data?"));
        EXPECT_EQ(r.Messages[0].Type & MB_TYPEMASK, MB_YESNOCANCEL);
        EXPECT_EQ(r.Called(QStringLiteral("ShowRetrieveDataOptions")), c.options) << c.what;
        EXPECT_EQ(r.Called(QStringLiteral("RunDataRetrieval:10")), c.retrieves) << c.what;
        // Cancel, "no" and cancelled options all end with the same second line; only a retrieval
        // that goes ahead leaves the first line alone.
        const QStringList expectedLog =
            c.retrieves ? QStringList({RetrievingLine}) : QStringList({RetrievingLine, QStringLiteral("No measurements to retrieve")});
        EXPECT_EQ(r.Log, expectedLog) << c.what;
    }
}

TEST_F(RetrieveWorkflow, RetrievingAgainAsksFirst)
{
    // The first three fields after the name and the byte count decide the opening line of the
    // question; datFile decides whether the note about the earlier file is added.
    struct Case {
        const char* what;
        bool retrieved, userDefined;
        int userBytes;
        qint64 bytes;
        bool datFile;
        const char* text;
    };
    // The opening line follows the state: data already retrieved, a user count with 0 bytes in
    // use, or a user count with data present. The third row also has the user count 0, which is
    // raised to 100 before the text is made, so the box names 100.
    const Case cases[] = {
        {"already retrieved, no data file", true, false, 0, 1200, false,
         "Data is already retrieved\rDo you want to retrieve data according to\ruser settings, i.e. 1234 data.\r"},
        {"already retrieved, data file kept", true, false, 0, 1200, true,
         "Data is already retrieved\rDo you want to retrieve data according to\ruser settings, i.e. 1234 data.\r"
         "Note that previous data-file will be renamed/numbered and saved"},
        {"user count 0 becomes 100", false, true, 0, 0, false,
         "There is no data to load\rDo you want to retrieve data according to\ruser settings, i.e. 100 data.\r"},
        {"user count", false, true, 5000, 1200, false,
         "Data retrieval according to user definition\rDo you want to retrieve data according to\r"
         "user settings, i.e. 5000 data.\r"},
    };
    for (const Case& c : cases) {
        FakeRoad r(MakeTempDir(QStringLiteral("again")));
        r.Id = road->Id;
        r.Id.DataRetrieved = c.retrieved;
        r.Id.MeasBytesUsed = c.bytes;
        r.UserDefined = c.userDefined;
        r.UserBytes = c.userBytes;
        if (c.datFile)
            r.WriteRetrievedFiles();
        // Cancel ends each row after its one question, so only the text and the log have to be
        // checked.
        r.Answers = {IDCANCEL};
        EXPECT_FALSE(RetrieveRecorderData(r.Context, true)) << c.what;
        ASSERT_EQ(r.Messages.size(), 1) << c.what;
        EXPECT_EQ(r.Messages[0].Caption, QStringLiteral("Retrieve Data"));
        EXPECT_EQ(r.Messages[0].Text, QString::fromUtf8(c.text)) << c.what;
        EXPECT_EQ(r.Log.last(), QStringLiteral("Data retrieval canceled by user")) << c.what;
        EXPECT_FALSE(r.Called(QStringLiteral("RunDataRetrieval:10"))) << c.what;
        // The raised count is stored and not just shown, and it stays at 100 even though the user
        // cancels.
        if (c.userDefined && c.userBytes <= 0) {
            EXPECT_EQ(r.UserBytes, 100);
        }
    }

    // OK on a recorder without measurements rebuilds the MID image first.
    road->Id.DataRetrieved = true;
    road->Id.MeasurementsInRecorder = false;
    road->Answers = {IDOK};
    road->WriteRetrievedFiles();
    ASSERT_TRUE(RetrieveRecorderData(road->Context, true));
    EXPECT_LT(road->IndexOf(QStringLiteral("RebuildMidFromRid")), road->IndexOf(QStringLiteral("RunDataRetrieval:10")));
    // The comparison above would also hold for a negative index, so this check makes sure that the
    // rebuild really took place.
    EXPECT_GE(road->IndexOf(QStringLiteral("RebuildMidFromRid")), 0);
}

TEST_F(RetrieveWorkflow, ACutDownloadLosesNothingAndLeavesTheWindowUsable)
{
    // An earlier data file with the name that the new retrieval would use; its content must be the
    // same after the failure.
    road->WriteRetrievedFiles("#B\tearlier data\r\n");
    road->Files.RecentMeasurements = {QStringLiteral("/d/2M0042.MID")};
    // A result of 0 makes the retrieval fail, and the next line lets the link go down with it.
    road->Retrieved = 0;
    road->LinkLostOnFailure = true;
    EXPECT_FALSE(RetrieveRecorderData(road->Context, true));
    // With the link gone, choosing a new type and opening files have to be possible again, or the
    // window would stay locked.
    EXPECT_TRUE(road->Called(QStringLiteral("EnableNewTypeAndOpen:1")));
    EXPECT_FALSE(road->ShowComErrors);
    EXPECT_FALSE(road->Called(QStringLiteral("WriteRecIniFile")));
    EXPECT_EQ(road->Files.RecentMeasurements, QStringList({QStringLiteral("/d/2M0042.MID")}));
    EXPECT_EQ(ReadAll(road->Files.DataPath + QStringLiteral("3M0042.DAT")), QByteArray("#B\tearlier data\r\n"));
    // No folder 3 means that the copy of the file group was not started either.
    EXPECT_FALSE(QFileInfo::exists(road->Files.DataPath + QStringLiteral("3")));

    // The link still up: the menus stay as they are.
    FakeRoad kept(MakeTempDir(QStringLiteral("kept")));
    kept.Id = road->Id;
    // The identity is copied after the failed run above, which lost the link, so the connection is
    // set again here.
    kept.Id.RecorderConnected = true;
    // A negative result counts as a failure just like 0, but here the link stays up.
    kept.Retrieved = -1;
    EXPECT_FALSE(RetrieveRecorderData(kept.Context, true));
    EXPECT_FALSE(kept.Called(QStringLiteral("EnableNewTypeAndOpen:1")));
}

TEST_F(RetrieveWorkflow, ACopyThatFailsIsAMessageAndTheReportsStillShow)
{
    road->WriteRetrievedFiles();
    // A plain file with the name of the folder: the folder cannot be created while it is there, so
    // the copy fails.
    QFile blocker(road->Files.DataPath + QStringLiteral("3"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Still true, because the data itself has been retrieved; the failed copy is only reported.
    EXPECT_TRUE(RetrieveRecorderData(road->Context, true));
    ASSERT_EQ(road->Messages.size(), 1);
    EXPECT_EQ(road->Messages[0].Text, QStringLiteral("Cannot create ") + road->Files.DataPath + QStringLiteral("3"));
    EXPECT_EQ(road->Messages[0].Type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_TRUE(road->Called(QStringLiteral("LoadTableText:3M0042.CIT")));
    EXPECT_TRUE(road->Called(QStringLiteral("ViewData:3M0042.MID:1")));
    EXPECT_EQ(ReadAll(road->Files.DataPath + QStringLiteral("3M0042.DAD")), QByteArray("1\r\n2\r\n"));
}

// Data retrieved but not converted is told in one box, which says what it
// takes to convert it again; the files the conversion did not make are not
// shown (no box per missing file), the retrieval's own report only when it
// is there. The same after the automatic retrieval of a connect.
TEST_F(RetrieveWorkflow, DataNotConvertedIsOneBoxAndNoMissingFileIsShown)
{
    // imagesNotWritten chooses between the two endings of the box, and reportThere says whether
    // the .MIT report is on disk to be shown.
    struct Case {
        const char* what;
        bool byConnect;
        const char* error;
        bool imagesNotWritten;
        bool reportThere;
        const char* after;  // the box's text after the error and "kept in <dump>"
    };
    const Case cases[] = {
        {"the conversion failed", false, "Not enough memory", false, true, " and can be converted again."},
        {"a register image not written", false, "Register image not written: /d/3M0042.MID: No space left on device",
         true, false,
         ".\rConnect to the recorder again first, so that its register images are written; then it can be converted "
         "again."},
        {"after a connect, a register image not written", true, "Register image not written: /d/M0042.RID: Permission denied",
         true, true,
         ".\rConnect to the recorder again first, so that its register images are written; then it can be converted "
         "again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRoad r(MakeTempDir(QStringLiteral("unconverted")));
        r.Id = road->Id;
        r.AfterConnect = road->Id;
        r.Files.AutoDataRetrieve = 0;
        r.ConversionError = QString::fromUtf8(c.error);
        r.ImagesNotWritten = c.imagesNotWritten;
        r.WriteRetrievedFiles();
        // WriteRetrievedFiles lays down the full group, so the files that a conversion makes are
        // taken away again. The assertion also proves that each of them was there.
        for (const char* made : {".DAT", ".CIT", ".DAB"})
            ASSERT_TRUE(QFile::remove(r.Files.DataPath + QStringLiteral("3M0042") + QLatin1String(made)));
        if (!c.reportThere)
            ASSERT_TRUE(QFile::remove(r.Files.DataPath + QStringLiteral("3M0042.MIT")));
        // A connect has to start off-line; AfterConnect holds the identity that the recorder has
        // once the connect is done.
        if (c.byConnect) {
            r.Id.RecorderConnected = false;
            ASSERT_TRUE(ConnectToRecorder(r.Context, false));
        } else {
            ASSERT_TRUE(RetrieveRecorderData(r.Context, true));
        }

        const QString dump = r.Files.DataPath + QStringLiteral("3M0042.DAD");
        // Exactly one box: a second one for a missing .CIT or .DAT would fail here.
        ASSERT_EQ(r.Messages.size(), 1);
        EXPECT_EQ(r.Messages[0].Caption, QStringLiteral("Retrieve Data"));
        EXPECT_EQ(r.Messages[0].Text, QStringLiteral("The data was retrieved, but it could not be converted:\r") +
                                          QString::fromUtf8(c.error) + QStringLiteral("\rThe retrieved data is kept in ") +
                                          dump + QString::fromUtf8(c.after));
        EXPECT_EQ(r.Messages[0].Type & MB_ICONMASK, MB_ICONWARNING);
        // The pattern accepts any number after the colon, since the menu and the connect need not
        // start the retrieval with the same one.
        const qsizetype retrieval = r.Calls.indexOf(QRegularExpression(QStringLiteral("RunDataRetrieval:.*")));
        ASSERT_GE(retrieval, 0);
        QStringList shown = r.Calls.mid(retrieval + 1).filter(QRegularExpression(QStringLiteral("^(LoadTableText|ViewData):")));
        // The connect's own reports come before its retrieval.
        EXPECT_EQ(shown, c.reportThere ? QStringList({QStringLiteral("LoadTableText:3M0042.MIT")}) : QStringList());
        // The box promises that the dump is kept, so its two lines must be unchanged.
        EXPECT_EQ(ReadAll(dump), QByteArray("1\r\n2\r\n"));
    }
}

TEST_F(RetrieveWorkflow, ATypeFolderThatCannotBeMadeStopsAtOnce)
{
    // Replaces the folder check with one that fails, the first step of the workflow.
    road->Seams.TestPath = [](const QString&) { return false; };
    EXPECT_FALSE(RetrieveRecorderData(road->Context, true));
    // Nothing logged and no box from the workflow itself: it returns before the retrieving line is
    // written.
    EXPECT_TRUE(road->Log.isEmpty());
    EXPECT_TRUE(road->Messages.isEmpty());
}
