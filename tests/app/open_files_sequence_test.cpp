#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <map>

#include "app/connect_workflow.h"
#include "app/main_form_state.h"
#include "app/open_file_steps.h"
#include "app/open_files.h"
#include "conversion/result_run.h"
#include "cut_run.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/register_image.h"
#include "foundation/register_image_ops.h"
#include "test_support.h"
#include "conversion/run_record.h"
#include <QJsonArray>
#include <QJsonObject>

namespace {

// The seams capture this object's address, so a FakeOpen has to stay where it was built; a copy
// would go on writing into the first one.
struct FakeOpen {
    TWorkflowFiles Files;
    TOpenFilesSeams Seams;
    QStringList Calls;
    QList<TWorkflowMessage> Messages;
    QString PutBack;  // what the opening handed to the views of the put-back
    // These two are looked up when a reading seam is called, not when it is built, so a test can
    // still change them after construction. False plays a file that is there but can't be read.
    bool MidReads = true;
    bool RidReads = true;
    // What the recorder's settings file is to yield: the folder as the seam's result, empty for
    // none stored, and the recent measurements put into Files.
    QString StoredFolder;
    QStringList StoredRecent;

    FakeOpen()
    {
        auto call = [this](const QString& c) { Calls.append(c); };
        TOpenFilesSeams& S = Seams;
        S.SwitchRecorderType = [=](TLoggerType t, bool close) {
            call(QStringLiteral("SwitchRecorderType:%1:%2").arg(int(t)).arg(int(close)));
            // The switch has to take effect in the global logger as well, since the opening goes
            // on with the new type after this call.
            CurrentLogger().SetTypeNr(t);
        };
        S.Last2Settings = [=] { call(QStringLiteral("Last2Settings")); };
        S.ReadRecIniFile = [=, this] {
            call(QStringLiteral("ReadRecIniFile"));
            Files.RecentMeasurements = StoredRecent;
            return StoredFolder;
        };
        S.TakeStoredRetrievalCounts = [=] { call(QStringLiteral("TakeStoredRetrievalCounts")); };
        S.OpenRIDFile = [=, this](const QString& f, bool readIni) {
            call(QStringLiteral("OpenRIDFile:%1:%2").arg(QFileInfo(f).fileName()).arg(int(readIni)));
            return RidReads;
        };
        S.AfterRecorderFileOpened = [=](TRecorderFileSource source, bool suppress) {
            call(QStringLiteral("AfterRecorderFileOpened:%1:%2").arg(int(source)).arg(int(suppress)));
        };
        S.BrowseWithOpenDialog = [=](const TBrowseRequest&) {
            call(QStringLiteral("Browse"));
            // An empty name is what a cancelled dialog gives, so unless a test replaces this seam
            // no file is chosen.
            return QString();
        };
        S.Settings2Last = [=] { call(QStringLiteral("Settings2Last")); };
        S.SetMagneticVersionFlags = [=] { call(QStringLiteral("SetMagneticVersionFlags")); };
        S.ReadMIDFile = [=, this](const QString& f) { call(QStringLiteral("ReadMIDFile:") + QFileInfo(f).fileName()); return MidReads; };
        S.ApplyMidImage = [=] { call(QStringLiteral("ApplyMidImage")); };
        S.WriteRecIniFile = [=] { call(QStringLiteral("WriteRecIniFile")); };
        S.SetStatusText = [=](const QString& t) { call(QStringLiteral("SetStatusText:") + t); };
        S.SetCaption = [=](const QString& t) { call(QStringLiteral("SetCaption:") + t); };
        S.Title = [] { return QStringLiteral("Orbanel"); };
        // Only the first item is written down, which takes for granted that the list isn't empty.
        S.ShowRecentItems = [=](const std::vector<TRecentMenuItem>& items) { call(QStringLiteral("ShowRecentItems:") + items.front().Name); };
        S.AfterMeasurementOpened = [=, this](bool suppress, bool full, const QString& putBack) {
            call(QStringLiteral("AfterMeasurementOpened:%1:%2").arg(int(suppress)).arg(int(full)));
            PutBack = putBack;
        };
        S.MessageBox = [this](const TWorkflowMessage& m) {
            Messages.append(m);
            // The answer is OK for every box, so a yes-or-no question put to this seam never gets
            // a Yes.
            return IDOK;
        };
    }
};

// Makes the folders on the way as well. An existing file is emptied, so call it before writing
// content.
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
        // Stands for no measurement opened yet; the refusal test checks that it is still -1
        // afterwards.
        CurrentLogger().SetSequenceNumber(-1);
        // Ends with a slash, as the opening's DataPath does, so tests append a file name directly.
        // Only the part before M0125 is made here; Touch makes the rest.
        dir = MakeTempDir(QStringLiteral("open")) + QStringLiteral("/M0125/");
    }
    void TearDown() override { ResetGlobals(); }
    QString dir;
};

}  // namespace

TEST_F(OpenFilesSequence, AMeasurementOfTheCurrentRecorderOpens)
{
    FakeOpen f;
    // Set beforehand so that the check below shows the opening clearing it.
    f.Files.FileGroupCopied = true;
    const QString mid = dir + QStringLiteral("3M0125.MID");
    Touch(mid);
    ASSERT_TRUE(OpenMeasurement(f.Files, f.Seams, mid, false));
    // The name 3M0125.MID is read as sequence number 3, type letter M and serial number 0125.
    EXPECT_EQ(CurrentLogger().SequenceNumber(), 3);
    EXPECT_EQ(f.Files.DataFileName, mid);
    EXPECT_EQ(f.Files.DataPath, dir);
    EXPECT_EQ(f.Files.RecentMeasurements, QStringList({mid}));
    EXPECT_FALSE(f.Files.FileGroupCopied);
    // The image is read first, and the recent list, settings file, status text and caption follow
    // only once that worked. A read that fails can therefore leave all of them as they were.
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
    // The first file has another serial number, the second another type letter; both are turned
    // down by name. The third belongs to the recorder and fails only when it is read.
    const Case cases[] = {
        {"3M0126.MID", true, "MID-file does not belong to recorder: M0125"},
        {"3T0125.MID", true, "MID-file does not belong to recorder: M0125"},
        {"3M0125.MID", false, "Error reading %1"},
    };
    for (const Case& c : cases) {
        FakeOpen f;
        f.MidReads = c.reads;
        // An earlier measurement is in place, so a refusal that had already changed the names
        // would show.
        f.Files.DataFileName = QStringLiteral("/before/2M0125.MID");
        f.Files.DataPath = QStringLiteral("/before/");
        const QString path = dir + QString::fromLatin1(c.file);
        // The file must exist, or the recent list's own "not found" message would come before the
        // check that is meant here.
        Touch(path);
        EXPECT_FALSE(OpenRecentMeasurement(f.Files, f.Seams, path)) << c.file;
        ASSERT_EQ(f.Messages.size(), 1) << c.file;
        // Only the third text has a place for the path; for the others arg returns the text
        // unchanged.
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
    EXPECT_FALSE(OpenRecentRecorder(f.Files, f.Seams, rid));
    EXPECT_FALSE(OpenRecentMeasurement(f.Files, f.Seams, dir + QStringLiteral("4M0125.MID")));
    ASSERT_EQ(f.Messages.size(), 2);
    EXPECT_EQ(f.Messages[0].Caption, QStringLiteral("RID file not found"));
    EXPECT_EQ(f.Messages[0].Text, rid + QStringLiteral("\rPlease use the browser"));
    EXPECT_EQ(f.Messages[1].Caption, QStringLiteral("MID File Not Found"));
    EXPECT_EQ(f.Messages[1].Text, dir + QStringLiteral("4M0125.MID\rPlease use the browser"));
    // The files are looked for before the first seam is called, so a vanished file leaves no trace
    // but its message.
    EXPECT_TRUE(f.Calls.isEmpty());

    Touch(rid);
    // The same call succeeds now that the file exists. The source is written down as 0 for the
    // recent list; in the tests below it is 1 for a settings file and 2 for a RID file opened
    // directly.
    EXPECT_TRUE(OpenRecentRecorder(f.Files, f.Seams, rid));
    // No recent measurement of the recorder: the user is asked for one.
    EXPECT_EQ(f.Calls, QStringList({QStringLiteral("OpenRIDFile:M0125.RID:1"), QStringLiteral("AfterRecorderFileOpened:0:0"),
                                    QStringLiteral("Browse")}));
    EXPECT_EQ(f.Files.DataPath, dir);
    EXPECT_EQ(f.Files.RecorderFileName, rid);
    // An empty path is turned down as well, which covers a menu item without a file.
    EXPECT_FALSE(OpenRecentRecorder(f.Files, f.Seams, QString()));
    // The mask leaves the buttons and drops icon and default-button bits. From the recent list the
    // user can cancel; from a settings file there is only OK.
    EXPECT_EQ(RitMissingQuestion(TRecorderFileSource::RecentList).Type & MB_TYPEMASK, MB_OKCANCEL);
    EXPECT_EQ(RitMissingQuestion(TRecorderFileSource::IniFile).Type & MB_TYPEMASK, MB_OK);
}

TEST_F(OpenFilesSequence, RecorderFilesOpenByTheirExtensionAfterTheLetterCheck)
{
    FakeOpen f;
    // An extension that is neither INI nor RID counts as done: the result is true, but nothing
    // beyond the saving of the settings happens.
    EXPECT_TRUE(OpenRecorderFile(f.Files, f.Seams, dir + QStringLiteral("M0125.TXT"), true, false, true, false));
    EXPECT_EQ(f.Calls, QStringList({QStringLiteral("Settings2Last")}));

    // Another type's file is refused while browsing ...
    f.Calls.clear();
    EXPECT_FALSE(OpenRecorderFile(f.Files, f.Seams, dir + QStringLiteral("UHL0042.RID"), true, false, true, false));
    ASSERT_EQ(f.Messages.size(), 1);
    EXPECT_EQ(f.Messages[0].Text, QStringLiteral("The selected file is not the right recorder type!\rPlease try again"));
    // The settings are saved before the letter check. The refusal comes before anything was
    // changed, so they needn't be brought back and Last2Settings is not called.
    EXPECT_EQ(f.Calls, QStringList({QStringLiteral("Settings2Last")}));

    // ... and switched to where switching is allowed.
    f.Calls.clear();
    const QString rid = dir + QStringLiteral("UHL0042.RID");
    Touch(rid);
    EXPECT_TRUE(OpenRecorderFile(f.Files, f.Seams, rid, false, true, false, true));
    // The type is switched before the RID file is read, so the reading already works with the type
    // of the file, here number 19 for the letters UHL.
    EXPECT_EQ(f.Calls.mid(0, 3), QStringList({QStringLiteral("Settings2Last"), QStringLiteral("SwitchRecorderType:19:0"),
                                              QStringLiteral("OpenRIDFile:UHL0042.RID:0")}));
    EXPECT_EQ(f.Files.DataPath, dir);
    EXPECT_EQ(f.Files.RecorderFileName, rid);
    // The recorder's name follows the file name, not the M0125 that was set before.
    EXPECT_EQ(CurrentLogger().RecorderName, QStringLiteral("UHL0042"));
    EXPECT_TRUE(f.Calls.contains(QStringLiteral("AfterRecorderFileOpened:2:1")));
}

TEST_F(OpenFilesSequence, ARecorderOpensFromItsSettingsFile)
{
    FakeOpen f;
    f.StoredFolder = dir.chopped(1);  // stored without the separator
    f.StoredRecent = {dir + QStringLiteral("2M0125.MID")};
    Touch(dir + QStringLiteral("M0125.RID"));
    Touch(dir + QStringLiteral("2M0125.MID"));
    // The settings file lies in another folder than the recorder's files, so DataPath can come
    // only from the folder stored in it. It is never created: its reading goes through the seam.
    const QString ini = MakeTempDir(QStringLiteral("types")) + QStringLiteral("/M0125.INI");
    ASSERT_TRUE(OpenRecorderFile(f.Files, f.Seams, ini, true, false, true, false));
    EXPECT_EQ(f.Files.DataPath, dir);
    EXPECT_EQ(f.Files.RecorderFileName, dir + QStringLiteral("M0125.RID"));
    // Taken from the digits of M0125 in the settings file's name.
    EXPECT_EQ(CurrentLogger().SerialNumber(), 125);
    EXPECT_FALSE(CurrentLogger().RecorderNotSelected);
    EXPECT_TRUE(f.Messages.isEmpty());
    // Just the first six calls are compared; those of opening the measurement come after them. The
    // recent list is shown before the RID file is read, and the counts are taken in between.
    EXPECT_EQ(f.Calls.mid(0, 6),
              QStringList({QStringLiteral("Settings2Last"), QStringLiteral("ReadRecIniFile"), QStringLiteral("ShowRecentItems:LM1"),
                           QStringLiteral("TakeStoredRetrievalCounts"), QStringLiteral("OpenRIDFile:M0125.RID:0"),
                           QStringLiteral("AfterRecorderFileOpened:1:0")}));
    // Then the newest measurement of the recorder opens.
    EXPECT_EQ(f.Files.DataFileName, dir + QStringLiteral("2M0125.MID"));
    EXPECT_EQ(CurrentLogger().SequenceNumber(), 2);
}

TEST_F(OpenFilesSequence, AnUnusableSettingsFileBringsThePreviousRecorderBack)
{
    struct Case {
        const char* what;
        bool folderStored, ridThere, ridReads;
        const char* caption;
        const char* text;  // %1: the RID path
    };
    // The cases fail one step later each time: no folder stored, a folder without the RID file, a
    // RID file that can't be read. Each has its own message, so the user learns how far the
    // opening came.
    const Case cases[] = {
        {"no folder", false, true, true, "INI file error", "Error occured while reading the INI file\rPlease try again"},
        {"no RID file", true, false, true, "RID file not found", "Found the INI file but not the RID file!\rPlease try again"},
        {"RID unreadable", true, true, false, "RID file error",
         "Read INI file OK, but an error occured while reading the RID file\r%1\rPlease try to locate the RID file"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, or the RID file of one would be found by the next.
        const QString folder = MakeTempDir(QStringLiteral("ini")) + QStringLiteral("/M0125/");
        FakeOpen f;
        f.StoredFolder = c.folderStored ? folder : QString();
        f.RidReads = c.ridReads;
        if (c.ridThere)
            Touch(folder + QStringLiteral("M0125.RID"));
        EXPECT_FALSE(OpenRecorderFile(f.Files, f.Seams, folder + QStringLiteral("M0125.INI"), true, false, true, false))
            << c.what;
        ASSERT_EQ(f.Messages.size(), 1) << c.what;
        EXPECT_EQ(f.Messages[0].Caption, QString::fromLatin1(c.caption)) << c.what;
        EXPECT_EQ(f.Messages[0].Text, QString::fromLatin1(c.text).arg(folder + QStringLiteral("M0125.RID"))) << c.what;
        // The settings saved at the start of the opening are brought back, because the recorder's
        // data were already being replaced when the step failed.
        EXPECT_TRUE(f.Calls.contains(QStringLiteral("Last2Settings"))) << c.what;
        EXPECT_FALSE(f.Calls.contains(QStringLiteral("AfterRecorderFileOpened:1:0"))) << c.what;
    }

    // A RID file that cannot be read.
    FakeOpen f;
    // Opened directly instead of through a settings file, the same failure has its own caption and
    // text.
    f.RidReads = false;
    const QString rid = dir + QStringLiteral("M0125.RID");
    Touch(rid);
    EXPECT_FALSE(OpenRecorderFile(f.Files, f.Seams, rid, true, false, true, false));
    ASSERT_EQ(f.Messages.size(), 1);
    EXPECT_EQ(f.Messages[0].Caption, QStringLiteral("RID File Error"));
    EXPECT_EQ(f.Messages[0].Text,
              QStringLiteral("Error occured while reading the RID file\r") + rid +
                  QStringLiteral("\rPlease select a different INI/RID file"));
    // Bringing the settings back comes after everything else, so no later step can overwrite them.
    EXPECT_EQ(f.Calls.last(), QStringLiteral("Last2Settings"));

    // A settings file name without a serial number.
    FakeOpen g;
    // "12A5" is no number, so the name is refused before the settings file is read. The second
    // FakeOpen starts with empty lists, which keeps the counts apart from those above.
    EXPECT_FALSE(OpenRecorderFile(g.Files, g.Seams, dir + QStringLiteral("M12A5.INI"), true, false, true, false));
    ASSERT_EQ(g.Messages.size(), 1);
    EXPECT_TRUE(g.Messages[0].Text.contains(QStringLiteral("M12A5.INI")));
    EXPECT_FALSE(g.Calls.contains(QStringLiteral("ReadRecIniFile")));
}

TEST(OpenFilesRid, TypeCodeMustBeTheTypesOwn)
{
    TRegisterImage rid(300);
    // Register 2 of the RID image holds the type code. The type's main code and its alternative
    // are both accepted, shown by an empty message text; the code of another type is not.
    rid[2] = TypeCodes[TavikTarvoNr];
    EXPECT_TRUE(CheckRidTypeCode(rid, TavikTarvoNr).Text.isEmpty());
    rid[2] = TypeCodesAlt[TavikTarvoNr];
    EXPECT_TRUE(CheckRidTypeCode(rid, TavikTarvoNr).Text.isEmpty());
    rid[2] = TypeCodes[TavikZibboNr];
    const TWorkflowMessage m = CheckRidTypeCode(rid, TavikTarvoNr);
    EXPECT_EQ(m.Caption, QStringLiteral("Recorder Type Error"));
    EXPECT_EQ(m.Text, QStringLiteral("The RID file belongs to a different type"));
}

TEST_F(OpenFilesSequence, SelectMeasurementTakesTheNewestOrAsks)
{
    FakeOpen f;
    f.Files.DataPath = dir;
    QList<TBrowseRequest> asked;
    QString answer;
    // Takes the place of the cancelling dialog. Both variables are captured by reference, so the
    // requests can be looked at afterwards and the answer changed between calls.
    f.Seams.BrowseWithOpenDialog = [&](const TBrowseRequest& r) {
        asked.append(r);
        return answer;
    };
    const QString newest = dir + QStringLiteral("4M0125.MID");
    Touch(newest);
    f.Files.RecentMeasurements = {newest};
    // With true the newest of the recent measurements opens without a question.
    ASSERT_TRUE(OpenMID_User(f.Files, f.Seams, true));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(CurrentLogger().SequenceNumber(), 4);

    // Browsing: the recorder's MID files in its folder; cancelling does nothing.
    f.Calls.clear();
    // With false the dialog comes up although a recent measurement is known. The answer is still
    // empty here, which counts as cancelled.
    EXPECT_FALSE(OpenMID_User(f.Files, f.Seams, false));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], (TBrowseRequest{QStringLiteral("Select a measurement file (*.MID)"), dir, 2,
                                        QStringLiteral("*M0125.mid")}));
    EXPECT_TRUE(f.Calls.isEmpty());

    answer = dir + QStringLiteral("2M0125.MID");
    Touch(answer);
    ASSERT_TRUE(OpenMID_User(f.Files, f.Seams, false));
    EXPECT_EQ(f.Files.DataFileName, answer);
    // The request carries a position in the list of filters, so the two must agree: position 2 has
    // to be the MID filter.
    EXPECT_EQ(OpenDialogFilterPairs(QStringLiteral("*.DAT"))[asked[0].FilterPair].second, QStringLiteral("*.MID"));
}

TEST(OpenFilesBrowse, RecorderFilesAndTheLatestMeasurement)
{
    // The first argument chooses the starting folder: the recorder's own when true, the other one
    // when false.
    EXPECT_EQ(RecorderBrowseRequest(true, QStringLiteral("/u/M1/"), QStringLiteral("/t")).InitialDir, QStringLiteral("/u/M1/"));
    const TBrowseRequest r = RecorderBrowseRequest(false, QStringLiteral("/u/M1/"), QStringLiteral("/t"));
    EXPECT_EQ(r.InitialDir, QStringLiteral("/t"));
    EXPECT_EQ(r.Title, QStringLiteral("Select a recorder *.INI or *.RID file"));
    EXPECT_TRUE(r.FileName.isEmpty());
    const auto pairs = OpenDialogFilterPairs(QStringLiteral("*.DAT;*.DAB"));
    // Ends the test on a shorter list, as the lines below index into it.
    ASSERT_EQ(pairs.size(), 9);
    EXPECT_EQ(pairs[r.FilterPair].second, QStringLiteral("*.ini;*.rid"));
    // The pattern handed in fills position 6 and leaves the other positions where they are, so the
    // numbers in the requests stay valid.
    EXPECT_EQ(pairs[6].second, QStringLiteral("*.DAT;*.DAB"));
    // The sequence number goes in front without padding: 7 and M0125 give 7M0125.MID.
    EXPECT_EQ(LatestMeasurementFile(QStringLiteral("/d/M0125/"), 7, QStringLiteral("M0125")),
              QStringLiteral("/d/M0125/7M0125.MID"));
}

// A GPS measurement opened from its files decodes its codes in its own
// receive-code format, not in one left from another recorder.
// Adopting a GPS measurement's image leaves the receive-code format alone:
// File > Open measurement takes it afterwards, a measurement from the recent
// list keeps the one in force. Either way its GPS codes and positions are
// shown with its .MIT.
TEST_F(OpenFilesSequence, AGpsMeasurementKeepsTheFormatUntilOpenedAndShowsItsPositions)
{
    UseAllRecorderTypes();
    CurrentLogger().SetTypeNr(TavikGPSNr);
    CurrentLogger().SetSerialNumber(700);
    MainFormState().DataPath = dir;
    // The size depends on the recorder type, so the image can be made only after the type is set.
    MIDImage() = TRegisterImage(CurrentLogger().GetMaxIndSize(), 0);
    MIDImage()[9] = 12;
    const uint8_t format[] = {0, 1, 30, 40, 2};  // NS, EW, BK, LK, PRC at 25..29
    for (int i = 0; i < 5; ++i)
        MIDImage()[25 + i] = format[i];
    // Differs from the image's format in each of the five fields, so the two checks below can't
    // both pass with the same value.
    GpsReceiveFormat() = TFPS{1, 0, 60, 20, 3};  // the one in force
    const QString mid = dir + QStringLiteral("3G0700.MID");
    AdoptMidImage(mid, 3);
    EXPECT_EQ(GpsReceiveFormat(), (TFPS{1, 0, 60, 20, 3}));
    // This step, not the adopting of the image, copies registers 25 to 29 into the format in
    // force.
    AfterMeasurementFilesOpened(mid, true);
    EXPECT_EQ(GpsReceiveFormat(), (TFPS{0, 1, 30, 40, 2}));

    EXPECT_EQ(MeasurementOpenedReports(mid),
              (QStringList{dir + QStringLiteral("3G0700.MIT"), dir + QStringLiteral("3G0700.GPS"),
                           dir + QStringLiteral("3G0700.POS")}));
    // The list depends on the type in force and not on the G in the file name: for a type without
    // GPS just the .MIT remains.
    CurrentLogger().SetTypeNr(TavikQuelpNr);
    EXPECT_EQ(MeasurementOpenedReports(mid), (QStringList{dir + QStringLiteral("3G0700.MIT")}));
}

// A measurement whose results a run left half replaced when the program
// ended inside it: opening it puts the earlier results back before its
// image is read, and the event log says so once.
TEST_F(OpenFilesSequence, OpeningAMeasurementPutsBackTheResultsOfARunThatDidNotEnd)
{
    FakeOpen f;
    const QString mid = dir + QStringLiteral("3M0125.MID");
    const QString dat = dir + QStringLiteral("3M0125.DAT");
    Touch(mid);
    WriteTestBytes(dat, "earlier DAT\r\n");
    // Taken before the run starts, so the run's own files, the .part, the set-aside DAT and the
    // record, are not in it and must be gone again later.
    const std::map<QString, QByteArray> before = FolderBytes(dir);
    // The run is ended at its second step: the earlier DAT has been moved aside and the new one
    // has not taken its place. The check after it makes sure that no DAT stands there, without
    // which the test would prove nothing.
    ASSERT_TRUE(RunCutAt(2, [&] {
        TResultRun run(dat);
        WriteTestBytes(dat + QStringLiteral(".part"), "new DAT");
        run.Replace(dat + QStringLiteral(".part"), dat);  // replace, set aside: ended between
    }));
    ASSERT_FALSE(QFileInfo::exists(dat));

    std::map<QString, QByteArray> whenRead;
    f.Seams.ReadMIDFile = [&](const QString&) {
        // The folder is looked at from inside the reading seam, which is what proves the order:
        // the files must already be back when the image is read.
        whenRead = FolderBytes(dir);
        return true;
    };
    ASSERT_TRUE(OpenMeasurement(f.Files, f.Seams, mid, false));
    const QStringList differences = Differences(before, whenRead);
    EXPECT_TRUE(differences.isEmpty()) << differences.join(QLatin1Char('\n')).toStdString();
    const QByteArray told =
        QStringLiteral("The earlier results of %1 were put back").arg(dir + QStringLiteral("3M0125")).toUtf8();
    // Exactly one line; a put-back reported twice would fail as well.
    EXPECT_EQ(ReadAll(EventLog::LogFileName()).count(told), 1);
}

// What the opening's put-back told of the measurement goes on to its views,
// where a result found missing says it as the why: the whole text of its
// own record, never that of another measurement of the folder.
TEST_F(OpenFilesSequence, TheOpeningHandsOnWhatThePutBackToldOfTheMeasurement)
{
    const struct {
        const char* Name;
        const char* Cut;     // the measurement whose run was cut
        bool KeptGone;       // its set-aside DAT was deleted before the opening
        const char* Handed;  // in what the views get; null: nothing
    } cases[] = {
        {"its run, the earlier DAT gone", "3M0125", true, "could not all come back"},
        {"its run, put back whole", "3M0125", false, "were put back"},
        {"the run of another measurement of the folder", "13M0125", true, nullptr},
    };
    // The name 13M0125 contains 3M0125, so a put-back matched by part of the name would hand on
    // the text of the wrong measurement.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own folder, because the put-back goes by the records it finds beside
        // the measurement.
        dir = MakeTempDir(QStringLiteral("open_told")) + QStringLiteral("/M0125/");
        FakeOpen f;
        const QString mid = dir + QStringLiteral("3M0125.MID");
        const QString dat = dir + QLatin1String(c.Cut) + QStringLiteral(".DAT");
        Touch(mid);
        WriteTestBytes(dat, "earlier DAT\r\n");
        ASSERT_TRUE(RunCutAt(2, [&] {
            TResultRun run(dat);
            WriteTestBytes(dat + QStringLiteral(".part"), "new DAT");
            run.Replace(dat + QStringLiteral(".part"), dat);
        }));
        // Without the set-aside file the earlier DAT can't be restored, which brings the other
        // wording.
        if (c.KeptGone)
            ASSERT_TRUE(QFile::remove(dat + QStringLiteral(".kept")));
        ASSERT_TRUE(OpenMeasurement(f.Files, f.Seams, mid, false));
        ASSERT_FALSE(f.Messages.isEmpty());
        // The box comes up for a run of another measurement in the folder too, but in that case
        // nothing is handed to the views.
        EXPECT_EQ(f.Messages.first().Caption, QStringLiteral("Results of a run that did not end"));
        if (!c.Handed) {
            EXPECT_TRUE(f.PutBack.isEmpty()) << f.PutBack.toStdString();
            continue;
        }
        // The views get the very text of the box, not a shortened one.
        EXPECT_EQ(f.PutBack, f.Messages.first().Text);
        EXPECT_TRUE(f.PutBack.contains(QLatin1String(c.Handed)) && f.PutBack.contains(dir + QLatin1String(c.Cut)))
            << f.PutBack.toStdString();
    }
}

// A record beside the measurement that a run of another computer wrote:
// the opening leaves it and every file as they are, tells the user which
// computer's run has not ended and what to do, and opens the measurement.
TEST_F(OpenFilesSequence, OpeningAMeasurementLeavesARunOfAnotherComputerAndSaysSo)
{
    FakeOpen f;
    const QString mid = dir + QStringLiteral("3M0125.MID");
    const QString dat = dir + QStringLiteral("3M0125.DAT");
    Touch(mid);
    // The files stand as a run leaves them when it ends after a replacement: the new DAT in place
    // and the earlier one beside it as .kept.
    WriteTestBytes(dat, "new DAT\r\n");
    WriteTestBytes(dat + QStringLiteral(".kept"), "earlier DAT\r\n");
    const QString record = dir + QStringLiteral("3M0125.run");
    // Names another host and machine, so this computer can't tell from the process number whether
    // that run is still alive.
    WriteTestBytes(record, "{\"record\": \"orbanel result run\", \"version\": 2, \"host\": \"field-laptop\", "
                           "\"machine\": \"0123456789abcdef\", \"pid\": 4242, \"start\": \"77\", "
                           "\"measurement\": \"3M0125\", \"begun\": 1, \"stood\": false, \"entries\": "
                           "[{\"kind\": \"file\", \"path\": \"3M0125.DAT\", \"earlier\": \"3M0125.DAT.kept\"}]}");
    const std::map<QString, QByteArray> before = FolderBytes(dir);
    bool read = false;
    // Notes that the image was read and reports success in one expression.
    f.Seams.ReadMIDFile = [&](const QString&) { return read = true; };
    ASSERT_TRUE(OpenMeasurement(f.Files, f.Seams, mid, false));
    EXPECT_TRUE(read);
    const QStringList differences = Differences(before, FolderBytes(dir));
    EXPECT_TRUE(differences.isEmpty()) << differences.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(f.Messages.isEmpty());
    const QString told = f.Messages.first().Text;
    EXPECT_TRUE(told.contains(QStringLiteral("field-laptop")) && told.contains(record)) << told.toStdString();
    // Asked whether that run has ended: no answer but Yes changes anything.
    EXPECT_TRUE(told.contains(QStringLiteral("Has that run ended")) && (f.Messages.first().Type & MB_YESNO))
        << told.toStdString();

    // On Yes the earlier set comes back as a run of this computer's, and the
    // user is told so. The same for a record of this program's own version
    // where the folder gives no lock that could tell whether the run lives.
    // A record of this program's version, sealed, of the run of "field-laptop".
    const auto sealedRecord = [&](const QJsonArray& AEntries) {
        // The record of the pass before is removed first, so the sealed one is written as a new
        // file.
        QFile::remove(record);
        WriteTestBytes(record, RunRecordText(QJsonObject{{QStringLiteral("host"), QStringLiteral("field-laptop")},
                                                         {QStringLiteral("pid"), 4242},
                                                         {QStringLiteral("start"), QStringLiteral("77")},
                                                         {QStringLiteral("measurement"), QStringLiteral("3M0125")},
                                                         {QStringLiteral("begun"), 1},
                                                         {QStringLiteral("stood"), false},
                                                         {QStringLiteral("entries"), AEntries}}));
    };
    // Makes the folder look like one without locks. The hook is global, so it has to be cleared
    // again before the part below that needs a real lock.
    RunLockAbsentHook() = [](const QString&) { return true; };
    for (const bool sealed : {false, true}) {
        SCOPED_TRACE(sealed ? "a sealed record, no lock" : "an older record");
        // The pass before has consumed both files by putting the earlier DAT back, so they are
        // written again. The first pass uses the older record that is still there from above.
        WriteTestBytes(dat, "new DAT\r\n");
        WriteTestBytes(dat + QStringLiteral(".kept"), "earlier DAT\r\n");
        if (sealed)
            sealedRecord(QJsonArray{RunRecordEntry({QStringLiteral("file"), QStringLiteral("3M0125.DAT"),
                                                    QStringLiteral("3M0125.DAT.kept"), QString(), true})});
        f.Messages.clear();
        f.Seams.MessageBox = [&](const TWorkflowMessage& m) {
            f.Messages.append(m);
            // Yes goes only to the question; the report that follows has no such buttons and gets
            // OK.
            return (m.Type & MB_YESNO) ? IDYES : IDOK;
        };
        ASSERT_TRUE(OpenMeasurement(f.Files, f.Seams, mid, false));
        EXPECT_EQ(FolderBytes(dir).at(QStringLiteral("3M0125.DAT")), QByteArray("earlier DAT\r\n"));
        for (const QString& gone : {record, dat + QStringLiteral(".kept"), record + QStringLiteral(".lock")})
            EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
        // The question first, then the report that the results were put back.
        ASSERT_EQ(f.Messages.size(), 2);
        EXPECT_TRUE(f.Messages[1].Text.contains(QStringLiteral("were put back"))) << f.Messages[1].Text.toStdString();
    }
    RunLockAbsentHook() = nullptr;

    // A run that lives (it holds its record's lock) is said to be writing,
    // by the process that holds the lock, not as a run that did not end.
    WriteTestBytes(dat + QStringLiteral(".kept"), "earlier DAT\r\n");
    // The record has no entries; the held lock alone has to decide here.
    sealedRecord(QJsonArray());
    // Holds the lock until the end of the test, so the opening below finds it taken.
    const TRunLock live(record);
    ASSERT_EQ(live.State(), TRunLock::Taken);
    const std::map<QString, QByteArray> living = FolderBytes(dir);
    f.Messages.clear();
    ASSERT_TRUE(OpenMeasurement(f.Files, f.Seams, mid, false));
    // The .kept file written above would be moved or removed by a put-back, so an unchanged folder
    // shows that none was tried.
    EXPECT_TRUE(Differences(living, FolderBytes(dir)).isEmpty());
    // A single message and no question: while the lock is held there is nothing for the user to
    // decide.
    ASSERT_EQ(f.Messages.size(), 1);
    EXPECT_EQ(f.Messages[0].Caption, QStringLiteral("Results being written"));
    EXPECT_TRUE(f.Messages[0].Text.contains(QStringLiteral("still writing")) &&
                !f.Messages[0].Text.contains(QStringLiteral("process 0")))
        << f.Messages[0].Text.toStdString();
}
