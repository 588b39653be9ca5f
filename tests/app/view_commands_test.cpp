/*
 * Checks the rules behind the view commands: which file a command opens, whether that file can be
 * shown, which menu items a recorder type gets and when the user is asked. Most are plain
 * functions tried with tables of inputs, and the path rules use invented names because they do not
 * need the files. Tests that depend on files work in a temporary directory. There the list from
 * ReportViewFiles is handed on to WriteMissingListing or NoProgrammedSequenceMessage, which look
 * at what exists on disk. The listing test also sets the process-wide current recorder type and
 * resets the globals before and after.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "app/view_commands.h"
#include "data/report_print.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/logger_type.h"
#include "foundation/message_box.h"
#include "foundation/register_image.h"
#include "foundation/veltara_utils.h"
#include "settings_test_support.h"
#include "test_support.h"

TEST(ViewCommands, ChartKindsAndTextViewsOpenTheirExtensions)
{
    // Several kinds share a file: 57 and 60 both open CBT, while 1, 77 and 99 all open DAT. These
    // extensions come without the dot, unlike those of the text views below.
    const std::pair<int, const char*> charts[] = {{1, "DAT"},  {4, "DAB"},  {8, "ACC"},  {15, "HAT"}, {17, "BTD"},
                                                  {52, "VOH"}, {60, "CBT"}, {61, "ACT"}, {62, "DAX"}, {99, "DAT"},
                                                  {50, "ONL"}, {57, "CBT"}, {59, "LIT"}, {77, "DAT"}};
    for (const auto& [kind, ext] : charts)
        EXPECT_EQ(ChartKindExtension(kind), QString::fromLatin1(ext)) << kind;

    // The tags 0 and 22 give an empty extension, which means there is no text view for them.
    const std::pair<int, const char*> texts[] = {{1, ".CIT"}, {3, ".DAT"}, {11, ".BPD"}, {16, ".HAT"},
                                                 {19, ".ACT"}, {21, ".DAX"}, {0, ""},      {22, ""}};
    for (const auto& [tag, ext] : texts)
        EXPECT_EQ(TextViewExtension(tag), QString::fromLatin1(ext)) << tag;
}

TEST(ViewCommands, CurrentShowsTheReconversionCopyOnlyWhileItIsCurrent)
{
    const QString mid = QStringLiteral("/d/T1/3T1.MID");
    const QString copy = QStringLiteral("/d/T1/3/2-3T1.DAT");
    // Both flags are needed for the copy. If either is missing, the given MID path comes back
    // unchanged, with its extension not yet replaced.
    EXPECT_EQ(CurrentDataViewFile(mid, copy, true, true), copy);
    EXPECT_EQ(CurrentDataViewFile(mid, copy, true, false), mid);
    EXPECT_EQ(CurrentDataViewFile(mid, copy, false, true), mid);
    EXPECT_EQ(CurrentDataViewFile(mid, copy, false, false), mid);
}

TEST(ViewCommands, ReportViewsOpenTheRecordersOrTheMeasurementsFile)
{
    // The two names differ on purpose, 3M1 for the measurement and M1 for the recorder, so a path
    // built from the wrong one is noticed.
    const QString mid = QStringLiteral("/d/M1/3M1.MID");
    const QString rid = QStringLiteral("/d/M1/M1.RID");
    using F = TTextViewFile;
    EXPECT_EQ(ReportViewFiles(TReportView::MeasurementInformation, mid, rid, false),
              QList<F>({{QStringLiteral("/d/M1/3M1.MIT"), false}}));
    // The last argument is true here and still only one file results: this view has no listing to
    // add.
    EXPECT_EQ(ReportViewFiles(TReportView::RecorderInformation, mid, rid, true),
              QList<F>({{QStringLiteral("/d/M1/M1.RIT"), false}}));
    EXPECT_EQ(ReportViewFiles(TReportView::DownloadDefinition, mid, rid, false),
              QList<F>({{QStringLiteral("/d/M1/3M1.MDT"), false}}));
    // With the last argument true the listing follows the report. Its flag is true, which is what
    // WriteMissingListing goes by; the report itself keeps false. The order matters as well, since
    // whole lists are compared.
    EXPECT_EQ(ReportViewFiles(TReportView::DownloadDefinition, mid, rid, true),
              QList<F>({{QStringLiteral("/d/M1/3M1.MDT"), false}, {QStringLiteral("/d/M1/3M1.MDR"), true}}));
    EXPECT_EQ(ReportViewFiles(TReportView::RecorderDownloadSnms, mid, rid, true),
              QList<F>({{QStringLiteral("/d/M1/M1.RDT"), false}, {QStringLiteral("/d/M1/M1.RDR"), true}}));
    EXPECT_EQ(ReportViewFiles(TReportView::DownloadInfoRegisters, mid, rid, false),
              QList<F>({{QStringLiteral("/d/M1/M1.DIR"), false}}));

    const TWorkflowMessage missing = MissingFileMessage(QStringLiteral("/d/M1/M1.RIT"));
    EXPECT_EQ(missing.Text, QStringLiteral("/d/M1/M1.RIT does not exist."));
}

TEST(ViewCommands, DataFileChecksOnlyReadAndNameTheFile)
{
    const QString dir = MakeTempDir(QStringLiteral("view"));
    const QString mid = dir + QStringLiteral("/3M1.MID");
    // The first characters decide: a file starting with "#0" is reported as an old type, one
    // starting with "#B" is accepted.
    WriteTestBytes(dir + QStringLiteral("/3M1.DAB"), "#0\tOld header\r\n1\t2\r\n");
    WriteTestBytes(dir + QStringLiteral("/3M1.DAT"), "#B\tVeltara\r\n");

    // Kind 4 stands for DAB, so the check replaces the extension of the MID path and looks at
    // 3M1.DAB beside it. The MID file itself does not exist here and is not needed.
    TDataViewCheck r = CheckDataViewFile(mid, 4);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Message.Text, QStringLiteral("The ") + dir + QStringLiteral("/3M1.DAB is an old type. Please Reconvert."));
    // The check only advises reconverting; the old file must keep its bytes.
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/3M1.DAB")), QByteArray("#0\tOld header\r\n1\t2\r\n"));

    WriteTestBytes(dir + QStringLiteral("/3M1.DAB"), "#B\tnew\r\n");
    r = CheckDataViewFile(mid, 4);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.File, dir + QStringLiteral("/3M1.DAB"));

    r = CheckDataViewFile(mid, 99);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.File, dir + QStringLiteral("/3M1.DAT"));

    r = CheckDataViewFile(mid, 15);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Message.Text, dir + QStringLiteral("/3M1.HAT does not exist."));
    // Looking for a missing file must not leave an empty one behind, or the next check would find
    // it.
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/3M1.HAT")));
}

TEST(ViewCommands, PrintTextAndDataFileFilter)
{
    // One leading tab is dropped from a line and CR LF becomes a plain LF; a line without a tab
    // keeps its text.
    EXPECT_EQ(ReportPrintText(QStringLiteral("\tTitle\r\n\tLine 1\r\nLine 2\r\n")),
              QStringLiteral("Title\nLine 1\nLine 2\n"));
    // The four masks DAT, DAB, TSD and ROC come first for all three applications, followed by
    // those of the application. The whole string is compared, so the order counts too.
    EXPECT_EQ(DataFileFilterMask(atOrbanel), QStringLiteral("*.DAT;*.DAB;*.TSD;*.ROC;*.A90"));
    EXPECT_EQ(DataFileFilterMask(atMarivox), QStringLiteral("*.DAT;*.DAB;*.TSD;*.ROC;*.BCD;*.BPD;*.A90;*.TNR;*.ACC;*.MAG"));
    EXPECT_EQ(DataFileFilterMask(atGastrel), QStringLiteral("*.DAT;*.DAB;*.TSD;*.ROC;*.BPD;*.A90"));
    EXPECT_EQ(ImportBrowseCaption(QStringLiteral("*.DAT")), QStringLiteral("Browse for Datafile to Import (*.DAT)"));
}

TEST(ViewCommands, RecorderModeWordFromThePcConnectionState)
{
    TRegisterImage rid(128);
    const std::pair<int, const char*> cases[] = {
        {0, "measurement"}, {1, "sleep"}, {2, "sleep"}, {3, "sleep"}, {4, "measurement"}};
    for (const auto& [state, word] : cases) {
        // Only register 45 changes between the rounds. The states 1 to 3 mean sleep; 0 and 4, on
        // either side of them, mean measurement.
        rid[45] = uint8_t(state);
        EXPECT_EQ(GetRecorderModeWord(rid), QString::fromLatin1(word)) << state;
    }
}

TEST(ViewCommands, AutomaticRetrievalSettingAndTheRememberedAnswer)
{
    struct Case {
        int setting;
        // The answer the question would give. Where asked is false it must have no effect: setting
        // 1 with yes true still results in false.
        bool yes, remember;
        bool asked, result;
        int settingAfter;
        bool written;
    };
    const Case cases[] = {
        {0, false, false, false, true, 0, false},  // retrieve at once
        {1, true, false, false, false, 1, false},  // never
        {2, true, false, true, true, 2, false},    // asked, not remembered
        {2, false, false, true, false, 2, false},
        {2, true, true, true, true, 0, true},      // remembered Yes: from now on at once
        {2, false, true, true, false, 1, true},    // remembered No: never again
        {7, true, false, true, true, 7, false},    // anything else asks
    };
    for (const Case& c : cases) {
        // A copy, because the function changes the setting in place when the answer is to be
        // remembered.
        int setting = c.setting;
        bool asked = false, written = false;
        // The question and the saving are passed in as callbacks, so no box opens and nothing is
        // stored. The first may run only if the setting does not already decide, the second only
        // after a remembered answer: setting 2 with Yes and remember becomes 0, is saved and
        // returns true, while with No it becomes 1 and returns false.
        const bool result = AskRetrieveRecorderData(
            setting,
            [&] {
                asked = true;
                return TRememberAnswer{c.yes, c.remember};
            },
            [&] { written = true; });
        EXPECT_EQ(asked, c.asked) << c.setting;
        EXPECT_EQ(result, c.result) << c.setting;
        EXPECT_EQ(setting, c.settingAfter) << c.setting;
        EXPECT_EQ(written, c.written) << c.setting;
    }
}

TEST(ViewCommands, DataTrendItemsFollowTheRecorderType)
{
    // The defaults describe a plain recorder of format version 1 without acceleration or magnetic
    // data, so each call below names only what differs.
    auto visible = [](TLoggerType type, const char* item, bool subType = false, uint8_t version = 1,
                      bool acc = false, bool mag1 = false, bool mag2 = false) {
        // value() gives a default-built state for a name that is not in the map, without any
        // error, so the item names have to match the keys exactly.
        return DataTrendMenuItems(type, subType, version, acc, mag1, mag2).value(QString::fromLatin1(item)).Visible;
    };
    // The activity chart for the tilt and activity types, not the heart-rate one.
    EXPECT_TRUE(visible(TavikTiltNr, "ActivityACT1"));
    EXPECT_FALSE(visible(TavikKestoHrtNr, "ActivityACT1"));
    EXPECT_TRUE(visible(TavikKestoHrtNr, "Hat1"));
    EXPECT_FALSE(visible(TavikTarvoNr, "Hat1"));
    // Acceleration and the tilt files.
    EXPECT_TRUE(visible(TavikKestoActivityNr, "ViewAccel"));
    EXPECT_TRUE(visible(TavikKestoActivityNr, "ilt90A901"));
    EXPECT_FALSE(visible(TavikTarvoNr, "ViewAccel"));
    EXPECT_FALSE(visible(PTHverixNr, "ViewTNR"));
    // The same type shows the item once the acceleration flag is set: the data it has counts as
    // well as the type.
    EXPECT_TRUE(visible(PTHverixNr, "ViewTNR", false, 1, true));
    EXPECT_TRUE(visible(PTHverixNr, "TPL"));
    // Magnetic files: BMD with the first format flag or the VorAvi, BAD with the second.
    EXPECT_TRUE(visible(TavikGeoMagNr, "ShowBMD"));
    EXPECT_FALSE(visible(TavikMagneticNr, "ShowBMD"));
    EXPECT_TRUE(visible(TavikMagneticNr, "ShowBMD", false, 1, false, true));
    EXPECT_TRUE(visible(TavikMagneticNr, "ViewMNR"));
    EXPECT_FALSE(visible(TavikTiltNr, "ShowBAD"));
    EXPECT_TRUE(visible(TavikTiltNr, "ShowBAD", false, 1, false, false, true));
    EXPECT_FALSE(visible(TavikTiltNr, "ViewMag"));
    EXPECT_TRUE(visible(TavikCompTiltNr, "ViewMag"));
    // Corrections.
    EXPECT_TRUE(visible(TavikTarvoNr, "ViewPressCorr"));
    // The subtype alone takes the pressure correction away from a type that otherwise has it.
    EXPECT_FALSE(visible(TavikTarvoNr, "ViewPressCorr", true));
    EXPECT_FALSE(visible(TavikKestoHrtNr, "ViewPressCorr"));
    EXPECT_FALSE(visible(PelluneESnr, "ViewPressCorr"));
    // This type has an item of its own in place of ViewPressCorr, which the line above expects to
    // be hidden.
    EXPECT_TRUE(visible(PelluneESnr, "Unitbarcorrection1"));
    EXPECT_TRUE(visible(PelluneESnr, "ViewTempTiCorr"));
    EXPECT_FALSE(visible(PelluneGTnr, "ViewTempTiCorr", false, 1));
    // For this type the format version decides: hidden with 1, shown with 2.
    EXPECT_TRUE(visible(PelluneGTnr, "ViewTempTiCorr", false, 2));
    EXPECT_TRUE(visible(TavikCTDNr, "ViewCondCorr"));
    // Enabled travels with visible where the rules set both.
    const auto items = DataTrendMenuItems(TavikTarvoNr, false, 21, false, false, false);
    EXPECT_EQ(items.value(QStringLiteral("ShowBMD")), (TMenuItemState{false, false}));
    EXPECT_EQ(items.value(QStringLiteral("ViewPressCorr")), (TMenuItemState{true, true}));
    // Enabled may also be unset, which is different from false: here the rules decide about the
    // visibility only and say nothing about enabling.
    EXPECT_FALSE(items.value(QStringLiteral("ViewMNR")).Enabled.has_value());
}

// In production the download views list the images they show: a listing that
// is missing is written from its image first, one that exists is kept, and
// without its image nothing is written.
TEST(ViewCommands, MissingProductionListingsAreWrittenFromTheirImages)
{
    // The current recorder type is a global, so one set by an earlier test must not reach this
    // one.
    ResetGlobals();
    CurrentLogger().SetTypeNr(TavikTarvoNr);
    const QString dir = MakeTempDir(QStringLiteral("listings"));
    // As long as the table says for this recorder type, with 7 in each byte, so a listed register
    // is easy to recognise by its value.
    const QByteArray image(LoggerTypeTable[TavikTarvoNr].MaxInd, '\x07');
    const QString rid = dir + QStringLiteral("/T1234.RID");
    const QString mid = dir + QStringLiteral("/3T1234.MID");
    // The images have the extensions RDD and MDD; the listings made from them are RDR and MDR.
    WriteText(dir + QStringLiteral("/T1234.RDD"), image);
    WriteText(dir + QStringLiteral("/3T1234.MDD"), image);

    // Four files in all: RDT, RDR, MDT and MDR. Only the two listings among them may be written by
    // the loop.
    const auto views = ReportViewFiles(TReportView::RecorderDownloadSnms, mid, rid, true) +
                       ReportViewFiles(TReportView::DownloadDefinition, mid, rid, true);
    for (const TTextViewFile& f : views)
        WriteMissingListing(f, 3);
    const QString rdr = QString::fromLatin1(ReadAll(dir + QStringLiteral("/T1234.RDR")));
    EXPECT_TRUE(rdr.contains(QStringLiteral("   Last known sequence number: 3\r\n"))) << rdr.toStdString();
    EXPECT_TRUE(rdr.contains(QStringLiteral("   Creation Time: "))) << rdr.toStdString();
    // The row of register 1 with its value 7, which shows that the contents come from the image
    // and not only the heading.
    EXPECT_TRUE(rdr.contains(QStringLiteral("\r\n     1      7    "))) << rdr.toStdString();
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/3T1234.MDR")).isFile());
    // The reports themselves are no listings.
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/T1234.RDT")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/3T1234.MDT")));

    // An existing listing stays as it is; a missing image writes nothing.
    WriteText(dir + QStringLiteral("/T1234.RDR"), QByteArray("kept"));
    // Listing and image both go, so there is nothing left to write the MDR from. The RDD stays, so
    // the RDR could be written again and is kept only because it exists.
    QFile::remove(dir + QStringLiteral("/3T1234.MDR"));
    QFile::remove(dir + QStringLiteral("/3T1234.MDD"));
    for (const TTextViewFile& f : views)
        WriteMissingListing(f, 3);
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/T1234.RDR")), QByteArray("kept"));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/3T1234.MDR")));
    // The checks above are EXPECTs, which do not leave the test, so the globals are reset after a
    // failed one too.
    ResetGlobals();
}

// View > MDT / RDT in production with no sequence programmed yet (neither
// the report, nor its listing, nor the listing's register file): one box
// says so, naming the report. Any one of the three there, or a view of a
// single file, leaves the views to name their missing files themselves.
TEST(ViewCommands, NoProgrammedSequenceIsSaidOnce)
{
    const QString dir = MakeTempDir(QStringLiteral("nosequence"));
    const QString rid = dir + QStringLiteral("/T1234.RID");
    const QString mid = dir + QStringLiteral("/3T1234.MID");
    struct Case {
        TReportView view;
        QString report;
    };
    for (const Case& c : {Case{TReportView::DownloadDefinition, dir + QStringLiteral("/3T1234.MDT")},
                          Case{TReportView::RecorderDownloadSnms, dir + QStringLiteral("/T1234.RDT")}}) {
        // The list is made once for each view and used again below: it holds only names, and the
        // message function looks at the disk anew on each call.
        const QList<TTextViewFile> files = ReportViewFiles(c.view, mid, rid, true);
        const auto none = NoProgrammedSequenceMessage(c.view, files);
        // Must be an ASSERT, because the optional is dereferenced in the next lines.
        ASSERT_TRUE(none.has_value()) << c.report.toStdString();
        EXPECT_EQ(none->Caption, QStringLiteral("File not found"));
        EXPECT_EQ(none->Text, QStringLiteral("No measurement sequence has been programmed for this recorder yet:\r") +
                                  c.report + QStringLiteral(" does not exist."));
        // The same empty directory, but without the listing the view has a single file, and its
        // own missing-file message is enough.
        EXPECT_FALSE(NoProgrammedSequenceMessage(c.view, ReportViewFiles(c.view, mid, rid, false)).has_value());
        // The report, its listing and the image, one at a time: each of them alone must suppress
        // the message.
        for (const char* ext : {".MDT", ".MDR", ".MDD"}) {
            const QString base = c.view == TReportView::DownloadDefinition ? mid : rid;
            QString e = QString::fromLatin1(ext);
            if (c.view == TReportView::RecorderDownloadSnms)
                e.replace(QLatin1Char('M'), QLatin1Char('R'));
            const QString file = ChangeFileExt(base, e);
            WriteText(file, QByteArray("x"));
            EXPECT_FALSE(NoProgrammedSequenceMessage(c.view, files).has_value()) << file.toStdString();
            // Removed again so that the next extension is tested alone and the next view starts
            // with an empty directory.
            QFile::remove(file);
        }
    }
    // Production is on and the file is missing, but this view has no listing, so the message does
    // not apply to it.
    EXPECT_FALSE(NoProgrammedSequenceMessage(TReportView::MeasurementInformation,
                                             ReportViewFiles(TReportView::MeasurementInformation, mid, rid, true))
                     .has_value());
}
