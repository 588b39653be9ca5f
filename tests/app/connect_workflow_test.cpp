/*
 * Runs ConnectToRecorder from start to end against FakeRoad, which takes the place of the window,
 * the port and the recorder and notes what was called, logged and asked in Calls, Log and
 * Messages. A test sets what the connect will find (AfterConnect, Files, Rid, Answers), connects,
 * and compares the notes, often their order too. Smaller tests check the burst decision, the USB
 * question, the link seams and the folders without the fake. The program's globals are shared, so
 * tests that change them reset them before and after.
 */
#include <gtest/gtest.h>

#include "app/main_form_state.h"
#include "app/type_ini_file.h"
#include "foundation/globals_registry.h"
#include "foundation/global_variables.h"
#include "foundation/recorder_state.h"
#include "recorder_workflows/connect_and_identify.h"
#include "link/connection.h"
#include "workflow_fakes.h"

namespace {

// Each test gets its own folder and its own fake, so files and recorded calls of one test cannot
// show up in another. The preset recorder is due for a retrieval; a test about something else
// turns that off with AutoDataRetrieve = 1.
class ConnectWorkflow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        // The type goes in after the reset, so that the reset cannot take it away again.
        CurrentLogger().SetTypeNr(TavikTarvoNr);
        root = MakeTempDir(QStringLiteral("connect"));
        road = std::make_unique<FakeRoad>(root);
        // A measuring type-2 recorder with data that was not retrieved yet.
        road->AfterConnect.RecorderConnected = true;
        // An automatic retrieval needs these three values, with DataRetrieved left false.
        // AutomaticRetrievalDecision spoils them one at a time.
        road->AfterConnect.MeasurementsInRecorder = true;
        road->AfterConnect.RecorderMeasuring = true;
        road->AfterConnect.MeasurementsTaken = 300;
        road->AfterConnect.MeasBytesUsed = 1200;
    }
    void TearDown() override { ResetGlobals(); }

    QString root;
    std::unique_ptr<FakeRoad> road;
};

}  // namespace

TEST_F(ConnectWorkflow, MenuConnectBringsTheWindowUpToDate)
{
    road->Files.AutoDataRetrieve = 1;  // no retrieval here
    // The second argument tells the callers apart: false is the menu, std::nullopt a wizard.
    ASSERT_TRUE(ConnectToRecorder(road->Context, false));

    EXPECT_EQ(road->Log, QStringList({QStringLiteral("Connected to recorder (M0042) Mode: measurement")}));
    // The order carries meaning. The settings file is read before the LM list is shown, because
    // that list takes its entries from the file; shown earlier, it would lack the recorder's own
    // measurements.
    const QStringList expected = {
        QStringLiteral("UsbDisconnectPellune"),
        QStringLiteral("TestPath"),
        QStringLiteral("EnsureComPort"),
        QStringLiteral("RunConnectDialog"),
        QStringLiteral("SetCaption:Orbanel 6.05 - Tavik Tarvo - M0042 - ") + road->Files.DataPath,
        QStringLiteral("ShowRecentItems:LF"),
        QStringLiteral("WriteTypeIniFile"),
        QStringLiteral("EnableNewTypeAndOpen:0"),
        QStringLiteral("ResetReconversionToRecorderInfo"),
        QStringLiteral("ReadRecIniFile"),
        QStringLiteral("ShowRecentItems:LM"),
        QStringLiteral("LoadTableText:M0042.RIT"),
        QStringLiteral("LoadTableText:M0042.RCI"),
    };
    // The whole list is compared, so a step that is missing, added or moved fails here, even if
    // the end state is right.
    EXPECT_EQ(road->Calls, expected);
    EXPECT_EQ(road->Files.RecentRecorders.first(), road->Files.RecorderFileName);
    // The recorder's own recent measurements, from its settings file.
    EXPECT_EQ(road->Files.RecentMeasurements, QStringList({road->Files.DataPath + QStringLiteral("2M0042.MID")}));
    EXPECT_FALSE(CurrentLogger().RecorderNotSelected);
    EXPECT_FALSE(road->ShowComErrors);
}

TEST_F(ConnectWorkflow, AutomaticRetrievalDecision)
{
    struct Case {
        const char* what;
        int measurements;
        bool inRecorder, measuring, retrieved;
        int setting;  // AutoDataRetrieve
        bool answerYes;
        bool asked, retrieves;
    };
    // Setting 0 retrieves without a question, 1 does neither and 2 lets the answer decide. The
    // last four rows keep setting 0 and spoil one condition each, so that condition alone must
    // stop the retrieval. In the row for setting 1 the answer is yes, so a question put by mistake
    // would also lead to a visible retrieval.
    const Case cases[] = {
        {"set to retrieve", 300, true, true, false, 0, false, false, true},
        {"set to never", 300, true, true, false, 1, true, false, false},
        {"asked, yes", 300, true, true, false, 2, true, true, true},
        {"asked, no", 300, true, true, false, 2, false, true, false},
        {"no measurements reported", 0, true, true, false, 0, true, false, false},
        {"none in the recorder", 300, false, true, false, 0, true, false, false},
        {"asleep", 300, true, false, false, 0, true, false, false},
        {"already retrieved", 300, true, true, true, 0, true, false, false},
    };
    for (const Case& c : cases) {
        // A new fake for each row starts with no calls and no questions counted; with a shared
        // one, a retrieval in the first row would still be found in the later ones.
        FakeRoad r(MakeTempDir(QStringLiteral("auto")));
        r.AfterConnect.RecorderConnected = true;
        r.AfterConnect.MeasurementsTaken = c.measurements;
        r.AfterConnect.MeasurementsInRecorder = c.inRecorder;
        r.AfterConnect.RecorderMeasuring = c.measuring;
        r.AfterConnect.DataRetrieved = c.retrieved;
        r.Files.AutoDataRetrieve = c.setting;
        r.RetrieveAnswer = {c.answerYes, false};
        // The connect succeeds in every row: a retrieval that is declined or not due is no
        // failure.
        EXPECT_TRUE(ConnectToRecorder(r.Context, false)) << c.what;
        EXPECT_EQ(r.AskedRetrieve > 0, c.asked) << c.what;
        EXPECT_EQ(r.Called(QStringLiteral("RunDataRetrieval:00")), c.retrieves) << c.what;
    }

    // In a wizard whose next step retrieves, the connect leaves the data to
    // that step: no question, no retrieval of its own, whatever the setting.
    for (int setting : {0, 2}) {
        FakeRoad r(MakeTempDir(QStringLiteral("auto")));
        // These values meet all conditions for a retrieval, so the third argument of the call is
        // what holds it back. Setting 1 is left out of the loop because it retrieves nothing
        // anyway.
        r.AfterConnect = road->AfterConnect;
        r.Files.AutoDataRetrieve = setting;
        r.RetrieveAnswer = {true, false};
        EXPECT_TRUE(ConnectToRecorder(r.Context, std::nullopt, true)) << setting;
        EXPECT_EQ(r.AskedRetrieve, 0) << setting;
        EXPECT_FALSE(r.Called(QStringLiteral("RunDataRetrieval:00"))) << setting;
        EXPECT_TRUE(r.Called(QStringLiteral("LoadTableText:M0042.RIT"))) << setting;
    }
}

TEST_F(ConnectWorkflow, AutomaticRetrievalCopiesTheGroupAndOpensTheChart)
{
    road->Files.AutoDataRetrieve = 0;
    // The files must be on disk before the connect, because the copy into the sequence folder
    // follows the retrieval within the same call.
    road->WriteRetrievedFiles();
    ASSERT_TRUE(ConnectToRecorder(road->Context, false));

    // The flag was on while the retrieval ran. The tests that look at it after the connect expect
    // it to be off again.
    EXPECT_TRUE(road->ShowComErrorsDuringRetrieval);
    EXPECT_EQ(road->Files.RecentMeasurements.first(), road->Files.DataFileName);
    const QString folder = road->Files.DataPath + QStringLiteral("3/");
    EXPECT_EQ(road->Files.ConvDataPath, road->Files.DataPath + QStringLiteral("3"));
    // Sequence 3 gives both the folder name and the number in the file name: 3M0042.DAT becomes
    // 3/0-3M0042.DAT.
    EXPECT_EQ(road->Files.FileGroupTarget, folder + QStringLiteral("0-3M0042.DAT"));
    EXPECT_FALSE(road->Files.FileGroupCopied);
    EXPECT_EQ(ReadAll(folder + QStringLiteral("0-3M0042.DAT")), QByteArray("#B\tdata\r\n"));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("0-3M0042.DAD")), QByteArray("1\r\n2\r\n"));
    const qsizetype retrieval = road->IndexOf(QStringLiteral("RunDataRetrieval:00"));
    // A call that was not made has a negative index. Without this stop, an index of -1 would make
    // mid start at 0 and compare the whole run.
    ASSERT_GE(retrieval, 0);
    const QStringList after = road->Calls.mid(retrieval + 1);
    // The new measurement is listed and the recorder's settings file written before the tables and
    // the chart open. The chart comes last.
    EXPECT_EQ(after, QStringList({QStringLiteral("ShowRecentItems:LM"), QStringLiteral("WriteRecIniFile"),
                                  QStringLiteral("LoadTableText:3M0042.MIT"), QStringLiteral("LoadTableText:3M0042.CIT"),
                                  QStringLiteral("ViewData:3M0042.MID:1")}));
}

TEST_F(ConnectWorkflow, ARefusedConnectChangesNothing)
{
    road->ConnectSucceeds = false;
    // An entry put in beforehand shows that a refused connect neither adds to the recent recorders
    // nor clears them.
    road->Files.RecentRecorders = {QStringLiteral("/old/T1.RID")};
    EXPECT_FALSE(ConnectToRecorder(road->Context, false));
    EXPECT_TRUE(road->Log.isEmpty());
    EXPECT_FALSE(road->ShowComErrors);
    EXPECT_EQ(road->Files.RecentRecorders, QStringList({QStringLiteral("/old/T1.RID")}));
    // The dialog is the last call, so no caption, list or report followed the refusal.
    EXPECT_EQ(road->Calls.last(), QStringLiteral("RunConnectDialog"));

    // No serial port to open: stop before the recorder is woken.
    FakeRoad noPort(MakeTempDir(QStringLiteral("noport")));
    noPort.Seams.EnsureComPort = [] { return false; };
    EXPECT_FALSE(ConnectToRecorder(noPort.Context, false));
    EXPECT_FALSE(noPort.Called(QStringLiteral("RunConnectDialog")));
}

TEST_F(ConnectWorkflow, ACutRetrievalKeepsTheConnectAndReopensTheMenus)
{
    road->Files.AutoDataRetrieve = 0;
    // Nothing is retrieved and the link drops as well, which is the harder of the ways a retrieval
    // can end early.
    road->Retrieved = 0;
    road->LinkLostOnFailure = true;
    // The result speaks for the connect, which had worked before the retrieval was cut, so it
    // stays true.
    EXPECT_TRUE(ConnectToRecorder(road->Context, false));
    // A normal connect passes 0 here. Once the link is lost, the call with 1 has to follow, or the
    // menus would stay as they are for a connected recorder.
    EXPECT_TRUE(road->Called(QStringLiteral("EnableNewTypeAndOpen:1")));
    EXPECT_FALSE(road->Called(QStringLiteral("WriteRecIniFile")));
    // No copy is attempted after a failed retrieval, so not even an empty sequence folder is left
    // behind.
    EXPECT_FALSE(QFileInfo::exists(road->Files.DataPath + QStringLiteral("3")));
    EXPECT_FALSE(road->ShowComErrors);
}

TEST_F(ConnectWorkflow, AlreadyOnline)
{
    // Both marks of a running link are set: the recorder counts as connected and the port lines
    // are on.
    road->Id.RecorderConnected = true;
    road->PortLines = true;

    // From a wizard: nothing to do.
    EXPECT_TRUE(ConnectToRecorder(road->Context, std::nullopt));
    EXPECT_TRUE(road->Messages.isEmpty());
    EXPECT_FALSE(road->Called(QStringLiteral("RunConnectDialog")));

    // From the menu, answered Cancel: nothing is read again.
    road->Answers = {IDCANCEL};
    // Cancel still returns true, since the recorder is on-line and the caller can go on.
    EXPECT_TRUE(ConnectToRecorder(road->Context, false));
    ASSERT_EQ(road->Messages.size(), 1);
    EXPECT_EQ(road->Messages[0].Caption, QStringLiteral("Connect to Recorder"));
    EXPECT_EQ(road->Messages[0].Text, QStringLiteral("The recorder is already on-line!\rWant to retrieve RID again?"));
    EXPECT_FALSE(road->Called(QStringLiteral("RunConnectDialog")));

    // Answered OK: the link is dropped first, with the pause of a wake-up.
    road->Answers = {IDOK};
    // The earlier calls are cleared so that the positions below belong to this run. Messages is
    // not cleared and still holds the first question.
    road->Calls.clear();
    EXPECT_TRUE(ConnectToRecorder(road->Context, false));
    const qsizetype drop = road->IndexOf(QStringLiteral("DisconnectRecorder"));
    ASSERT_GE(drop, 0);
    // These four must follow each other directly; the pause of 100 comes after the link is down,
    // and the new connect dialog only after the pause.
    EXPECT_EQ(road->Calls.mid(drop, 4),
              QStringList({QStringLiteral("DisconnectRecorder"), QStringLiteral("SetLinkStatus:"),
                           QStringLiteral("LoggerDisconnect"), QStringLiteral("Wait:100")}));
    EXPECT_LT(drop, road->IndexOf(QStringLiteral("RunConnectDialog")));
}

TEST_F(ConnectWorkflow, ARetrievedRecorderTakesItsMeasurementImage)
{
    road->AfterConnect.DataRetrieved = true;  // state 2: all data retrieved
    road->AfterConnect.RecorderMeasuring = false;
    // The register image has to agree with the flag above: byte 45 holds the same state 2.
    road->Rid[45] = 2;
    ASSERT_TRUE(ConnectToRecorder(road->Context, false));
    EXPECT_EQ(road->Log.first(), QStringLiteral("Connected to recorder (M0042) Mode: sleep"));
    EXPECT_EQ(road->AskedRetrieve, 0);
    EXPECT_TRUE(road->Called(QStringLiteral("ReadMIDFile:3M0042.MID")));
    EXPECT_TRUE(road->Called(QStringLiteral("UseMidImage")));
    // The two images exclude each other. When the MID file of sequence 3 can be read, the
    // recorder's own image must not replace it.
    EXPECT_FALSE(road->Called(QStringLiteral("UseRidImageAsMid")));

    // Without a MID file the recorder's image stands in, except in multi-start.
    FakeRoad noMid(MakeTempDir(QStringLiteral("nomid")));
    noMid.AfterConnect = road->AfterConnect;
    noMid.MidReads = false;
    ASSERT_TRUE(ConnectToRecorder(noMid.Context, false));
    EXPECT_TRUE(noMid.Called(QStringLiteral("UseRidImageAsMid")));

    FakeRoad multi(MakeTempDir(QStringLiteral("multi")));
    multi.AfterConnect = road->AfterConnect;
    // The setup matches the case before except for MultiStart, so that flag alone explains the
    // different result.
    multi.MidReads = false;
    multi.MultiStart = true;
    ASSERT_TRUE(ConnectToRecorder(multi.Context, false));
    EXPECT_FALSE(multi.Called(QStringLiteral("UseRidImageAsMid")));
}

TEST_F(ConnectWorkflow, CrcOffIsLoggedAndTheSettingsComparisonShown)
{
    road->Files.AutoDataRetrieve = 1;
    road->AfterConnect.CrcTestOnRid = false;
    road->AfterConnect.NewSequenceSettingsDiffer = true;
    ASSERT_TRUE(ConnectToRecorder(road->Context, false));
    // The note about the CRC is added to the end of the usual line, not logged as a line of its
    // own.
    EXPECT_EQ(road->Log.first(), QStringLiteral("Connected to recorder (M0042) Mode: measurement CRC was disabled"));
    EXPECT_TRUE(road->Called(QStringLiteral("LoadTableText:3M0042.DMD")));
}

// A report the connect named as not written is not opened to say it is
// missing; an earlier file of that name that stayed is still shown, and so
// is a report that was written.
TEST_F(ConnectWorkflow, AReportNotWrittenIsNotLookedForAgain)
{
    road->Files.AutoDataRetrieve = 1;
    road->AfterConnect.CrcTestOnRid = false;
    road->AfterConnect.NewSequenceSettingsDiffer = true;
    // The folder has to exist before the connect here, because an earlier report is put into it.
    ASSERT_TRUE(QDir().mkpath(road->Files.DataPath));
    const QString rit = road->Files.DataPath + QStringLiteral("M0042.RIT");
    const QString rci = road->Files.DataPath + QStringLiteral("M0042.RCI");
    WriteTestBytes(rci, "earlier\r\n");
    // Each entry is a path in the platform's separators, then a colon and the reason. The connect
    // has to find its own file in such a text, whose slashes may differ from those in DataPath.
    road->AfterConnect.FilesNotWritten = {QDir::toNativeSeparators(rit) + QStringLiteral(": No space left on device"),
                                          QDir::toNativeSeparators(rci) + QStringLiteral(": No space left on device")};
    ASSERT_TRUE(ConnectToRecorder(road->Context, false));
    // RIT is named and not on disk, so it is skipped. RCI is named too, but the earlier file is
    // there and is shown. DMD is not named and is opened as usual.
    EXPECT_FALSE(road->Called(QStringLiteral("LoadTableText:M0042.RIT"))) << road->Calls.join(' ').toStdString();
    EXPECT_TRUE(road->Called(QStringLiteral("LoadTableText:M0042.RCI"))) << road->Calls.join(' ').toStdString();
    EXPECT_TRUE(road->Called(QStringLiteral("LoadTableText:3M0042.DMD"))) << road->Calls.join(' ').toStdString();
}

TEST_F(ConnectWorkflow, MultiStartQuestion)
{
    // With retrieval off, the multi-start question is the one message expected, which the count of
    // 1 below relies on.
    road->Files.AutoDataRetrieve = 1;
    road->MultiStart = true;
    road->Answers = {IDOK};
    ASSERT_TRUE(ConnectToRecorder(road->Context, false));
    ASSERT_EQ(road->Messages.size(), 1);
    EXPECT_EQ(road->Messages[0].Caption, QStringLiteral("Multi Start Mode"));
    EXPECT_EQ(road->Messages[0].Text,
              QStringLiteral("The recorder\u00B4s new measurement sequence settings are:   \r\rStart time: 01.06.2026 12:00:00"));
    EXPECT_TRUE(road->Called(QStringLiteral("ProgramAndStartSequence")));

    // Cancel ends multi-start and the connect still ends well.
    FakeRoad cancel(MakeTempDir(QStringLiteral("cancel")));
    cancel.AfterConnect = road->AfterConnect;
    cancel.Files.AutoDataRetrieve = 1;
    cancel.MultiStart = true;
    cancel.Answers = {IDCANCEL};
    EXPECT_TRUE(ConnectToRecorder(cancel.Context, false));
    // The mode itself is switched off, not just this one start, so a later connect would not find
    // it set.
    EXPECT_FALSE(cancel.MultiStart);
    EXPECT_FALSE(cancel.Called(QStringLiteral("ProgramAndStartSequence")));
    EXPECT_FALSE(cancel.ShowComErrors);

    // A wizard call never asks.
    FakeRoad wizard(MakeTempDir(QStringLiteral("wizard")));
    wizard.AfterConnect = road->AfterConnect;
    wizard.Files.AutoDataRetrieve = 1;
    wizard.MultiStart = true;
    EXPECT_TRUE(ConnectToRecorder(wizard.Context, std::nullopt));
    EXPECT_TRUE(wizard.Messages.isEmpty());
}

// BurstCheckAction works on the type and the register image alone, so neither a fake nor a
// connection is needed.
TEST(ConnectBurstCheck, RecorderLeftWithAOneSecondBurst)
{
    struct Case {
        TLoggerType type;
        int version, row, control, interval;
        TBurstAction action;
    };
    // Each type that needs an action has a version from which it no longer does: 21 for
    // PelluneTDNr, 11 for PelluneRoderUsbNr and 21 for PelluneTiltNr. The rows just below and at
    // that version pin the limit. In the control byte the lowest bit marks the row as active and
    // the upper half holds the burst bits, so 0x11 passes while 0x10 and 0x01 each lack one part.
    const Case cases[] = {
        {PelluneTDNr, 19, 2, 0x11, 1, TBurstAction::ResendBurstRegisters},
        {PelluneTDNr, 20, 1, 0x21, 1, TBurstAction::ResendBurstRegisters},
        {PelluneTDNr, 21, 2, 0x11, 1, TBurstAction::None},
        {PelluneTDNr, 19, 2, 0x10, 1, TBurstAction::None},  // row not active
        {PelluneTDNr, 19, 2, 0x01, 1, TBurstAction::None},  // no burst bits
        {PelluneTDNr, 19, 2, 0x11, 2, TBurstAction::None},  // not a 1-second interval
        {PelluneTDNr, 19, 0, 0x11, 1, TBurstAction::None},  // no active row
        {PelluneTDNr, 19, 8, 0x11, 1, TBurstAction::None},
        {PelluneRoderUsbNr, 10, 7, 0x41, 1, TBurstAction::SendStatusHandshake},
        {PelluneRoderUsbNr, 11, 7, 0x41, 1, TBurstAction::None},
        {PelluneTiltNr, 20, 3, 0x71, 1, TBurstAction::WarnUser},
        {PelluneTiltNr, 21, 3, 0x71, 1, TBurstAction::None},
        {TavikTarvoNr, 19, 2, 0x11, 1, TBurstAction::None},
    };
    for (const Case& c : cases) {
        TRegisterImage rid(600);
        rid[9] = uint8_t(c.version);
        rid[59] = uint8_t(c.row);
        // Rows count from 1 to 7. For 0 and 8 there is no row to fill in, and the check must
        // answer None.
        if (c.row >= 1 && c.row <= 7) {
            // Rows are 7 bytes apart from byte 66, the control byte first and the interval word
            // after it. Row 2 starts at 66 + 7 = 73 with its interval at 74; row 7 starts at 66 +
            // 42 = 108.
            const int at = 66 + 7 * (c.row - 1);
            rid[at] = uint8_t(c.control);
            rid.SetWord(at + 1, uint16_t(c.interval));
        }
        EXPECT_EQ(BurstCheckAction(c.type, rid), c.action)
            << int(c.type) << " v" << c.version << " row " << c.row << " control " << c.control;
    }
}

TEST_F(ConnectWorkflow, BurstRegistersSentAgainAfterTheConnect)
{
    UseAllRecorderTypes();
    CurrentLogger().SetTypeNr(PelluneTDNr);
    road->Files.AutoDataRetrieve = 1;
    // The first row of the table above, written out by hand: version 19, active row 2, its control
    // byte at 73 and an interval of 1 at 74.
    road->Rid[9] = 19;
    road->Rid[59] = 2;
    road->Rid[73] = 0x11;
    road->Rid.SetWord(74, 1);
    ASSERT_TRUE(ConnectToRecorder(road->Context, false));
    EXPECT_TRUE(road->Called(QStringLiteral("ResendBurstRegisters")));
    // The registers can be sent only over an open link, so the call must come after the dialog
    // that makes it.
    EXPECT_GT(road->IndexOf(QStringLiteral("ResendBurstRegisters")), road->IndexOf(QStringLiteral("RunConnectDialog")));
}

TEST(ConnectUsbChoice, AskedOnlyInProductionMode)
{
    int asked = 0;
    int answer = IDYES;
    // The box takes asked and answer by reference, so changing answer later changes the next
    // reply, and the count runs on over all three calls.
    const TShowMessage box = [&](const TWorkflowMessage& m) {
        ++asked;
        EXPECT_EQ(m.Text, QStringLiteral("Use USB connection?"));
        return answer;
    };
    // Outside production mode USB is taken without a question. Inside it, the answer is the
    // result.
    EXPECT_TRUE(EnsureUsbChoice(false, box));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(EnsureUsbChoice(true, box));
    answer = IDNO;
    EXPECT_FALSE(EnsureUsbChoice(true, box));
    EXPECT_EQ(asked, 2);
}

TEST_F(ConnectWorkflow, UsbRecorderWithoutADeviceStopsBeforeTheLink)
{
    UseAllRecorderTypes();
    CurrentLogger().SetTypeNr(PelluneCTDnr);
    road->Seams.UsbActive = [] { return false; };
    EXPECT_FALSE(ConnectToRecorder(road->Context, false));
    // Both USB steps run and then the connect ends: no path test, no serial port and no dialog. A
    // type without USB starts with UsbDisconnectPellune instead.
    EXPECT_EQ(road->Calls, QStringList({QStringLiteral("EnsureUsbChoice"), QStringLiteral("UsbConnectPellune")}));
    EXPECT_FALSE(road->ShowComErrors);
}

TEST(ConnectLinkSeams, BoundToTheLinkGlobals)
{
    ResetGlobals();
    TRecorderWorkflowSeams seams;
    BindLinkSeams(seams);
    // The globals change after the binding, in both directions. A seam that had kept the value
    // from the time of binding would fail one of the two checks.
    PortLinesOn() = false;
    EXPECT_FALSE(seams.PortLinesOn());
    PortLinesOn() = true;
    EXPECT_TRUE(seams.PortLinesOn());
    PortLinesOn() = false;
    DelBRetrys() = 250;
    EXPECT_EQ(seams.DelBRetrys(), 250);
    seams.SetShowComErrors(true);
    EXPECT_TRUE(ShowComErrors().load());
    seams.SetShowComErrors(false);
    EXPECT_FALSE(ShowComErrors().load());
    EXPECT_FALSE(seams.UsbActive());
    // With production mode off the choice needs no message box, so the seam can be called in a
    // test.
    ProductionMode() = false;
    EXPECT_TRUE(seams.EnsureUsbChoice());
    // The addresses are compared because the seam must hand out the global image itself; a copy
    // would lose whatever the connect writes into it.
    EXPECT_EQ(&seams.RidImage(), &RIDImage());
    DelBRetrys() = 100;
    ResetGlobals();
}

// The folders a connect fills in, before and after a type switch: the
// user's own folder only where the type uses one that is set.
TEST(ConnectFolders, UserFolderOnlyWhereTheTypeUsesOneThatIsSet)
{
    ResetGlobals();
    TypePath() = QStringLiteral("/data/Type2/");
    // The first two rows fall back to the type's folder, once because the type has no user folder
    // and once because none is set. There the recorder's subfolder stays on although UserSubDir is
    // false; that option counts only when the user's folder is used, as the last two rows show.
    const struct {
        bool UserDefOn;
        const char* UserPath;
        bool UserSubDir;
        const char* Root;
        bool Subfolder;
    } cases[] = {
        {false, "/mine/", false, "/data/Type2/", true},
        {true, "", false, "/data/Type2/", true},
        {true, "/mine/", true, "/mine/", true},
        {true, "/mine/", false, "/mine/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.UserPath);
        CurrentLogger().SetUserDefOn(c.UserDefOn);
        MainFormState().UserDataPath = QString::fromLatin1(c.UserPath);
        TypeIniOptions().UserSubDir = c.UserSubDir;
        TConnectRequest request;
        // The request is filled from the globals set above, so they have to be in place before
        // this call.
        SetRecorderFolders(request);
        EXPECT_EQ(request.DataRoot, QString::fromLatin1(c.Root));
        EXPECT_EQ(request.RecorderSubfolder, c.Subfolder);
    }
    ResetGlobals();
}
