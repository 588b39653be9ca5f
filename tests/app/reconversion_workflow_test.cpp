// File > Reconvert Data as the main window runs it, without the window: a
// stored dump converted again, the numbered copy of its group, a cancelled
// or failed reconversion that changes nothing, and an earlier dump.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>

#include "app/main_form_state.h"
#include "app/reconversion_workflow.h"
#include "app/recorder_ini_file.h"
#include "app/recorder_type_switching.h"
#include "app/type_ini_file.h"
#include "conversion/reconversion_definitions.h"
#include "conversion/reconversion_settings.h"
#include "conversion/conversion_reporter.h"
#include "conversion/reconversion_thread.h"
#include "conversion/conversion_driver.h"
#include "conversion/result_run.h"
#include "conversion/spike_correction.h"
#include "data/data_set.h"
#include "decoders/gps/gps_converter.h"
#include "conversion/conversion_utils.h"
#include "conversion/family_settings.h"
#include "conversion/oor_report.h"
#include "conversion/tilt_settings.h"
#include "decoders/record_decoders.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/event_log.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"
#include "foundation/message_box.h"
#include "foundation/program_end.h"
#include "foundation/register_image_ops.h"
#include "foundation/sequence_settings.h"
#include "foundation/text_codec.h"
#include "foundation/veltara_utils.h"
#include "cut_run.h"
#include "gen_dump_lib.h"
#include "link/identity_flags.h"
#include "recorded_boxes.h"
#include "satellite/pthverix_buffers.h"
#include "test_support.h"

namespace {

QByteArray FileBytes(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ReadImage(const QString& APath, TRegisterImage& AImage)
{
    AImage.Clear();
    int count = 0;
    return TVLFile::ReadBinaryFileToBufferStartingFromIndex1(APath, AImage, count) && count > 0;
}

class ReconversionWorkflowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        DatFormatOptions().DecimalPointMode = 1;
        Dir = MakeTempDir(QStringLiteral("recon"));
    }
    void TearDown() override { ResetGlobals(); }

    // A temperature recorder's measurement 7R0001 in the data folder, the
    // recorder opened from its images as the main window opens it.
    // AGps: a GPS recorder of firmware 12 (temperature-pressure groups on a
    // one-minute row) instead.
    void Measurement(int AFrames, bool AGps = false)
    {
        Open(MeasurementSpec(AFrames, AGps), QStringLiteral("R0001"));
    }
    static gendump::TGenDumpSpec MeasurementSpec(int AFrames, bool AGps)
    {
        gendump::TGenDumpSpec spec = Spec(AGps ? TavikGPSNr : TavikQuelpRFNr, AGps ? 12 : 5);
        if (AGps)
            spec.Intervals = {gendump::TGenInterval{60, 1000}};
        for (int k = 0; k < AFrames; ++k)
            spec.Records.push_back(AGps ? gendump::TGenRecord::Primary(static_cast<uint16_t>(1000 + k), 200)
                                        : gendump::TGenRecord::TempPair(static_cast<uint16_t>(1000 + k % 1000),
                                                                        static_cast<uint16_t>(2000 + k % 1000)));
        return spec;
    }

    // Measurement 7 of a recorder of AType with firmware AVersion, serial 1,
    // started on 01.03.2026 at 12:00.
    static gendump::TGenDumpSpec Spec(TLoggerType AType, uint8_t AVersion)
    {
        gendump::TGenDumpSpec spec;
        spec.Type = AType;
        spec.Version = AVersion;
        spec.Serial = 1;
        spec.SequenceNumber = 7;
        spec.Start = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
        return spec;
    }

    // The measurement 7 of the recorder ARecorder (letters and serial) from
    // ASpec, opened as the main window opens it.
    void Open(const gendump::TGenDumpSpec& spec, const QString& ARecorder)
    {
        const QString base = QStringLiteral("7") + ARecorder;
        gendump::GenerateDump(spec, Dir, base);
        CurrentLogger().SetTypeNr(spec.Type);
        ASSERT_TRUE(ReadImage(Dir + QLatin1Char('/') + base + QStringLiteral(".MID"), MIDImage()));
        ASSERT_TRUE(ReadImage(Dir + QLatin1Char('/') + base + QStringLiteral(".RID"), RIDImage()));
        ApplyRidIdentity();
        CurrentLogger().SetRecorderName();
        ApplyMidIdentity();
        CurrentLogger().SetSequenceNumber(ImageSequenceNumber());
        ReadImageExtras(MIDImage());
        StoreReconversionStartFromMid();
        InstallRecordDecoders();
        TypePath() = Dir;
        Request.DataFileName = Dir + QLatin1Char('/') + base + QStringLiteral(".MID");
        Request.RecorderFileName = Dir + QLatin1Char('/') + ARecorder + QStringLiteral(".RID");
        Request.DataPath = Dir;
        Request.SuppressMessages = true;
    }
    QString Path(const QString& AName) const { return Dir + QLatin1Char('/') + AName; }

    // The third temperature constant of the recorder image (ARid) or the
    // measurement image made a NaN (x87 extended).
    static void SpoilTemperature(bool AGps, bool ARid)
    {
        gendump::TGenDumpSpec spec = MeasurementSpec(20, AGps);
        const int at = LoggerTypeTable[spec.Type].TCA + 20;
        std::vector<std::pair<int, uint8_t>> nan;
        const QByteArray bytes = QByteArray::fromHex("00000000000000c0ff7f");
        for (int i = 0; i < bytes.size(); ++i)
            nan.push_back({at + i, static_cast<uint8_t>(bytes[i])});
        (ARid ? spec.RidRegisters : spec.MidRegisters) = nan;
        (ARid ? RIDImage() : MIDImage()) = gendump::BuildImage(spec, ARid);
    }
    // The numbered copy's folder cannot be made: a file of its name is in
    // the way (the first copies moved aside).
    void BlockCopies()
    {
        ASSERT_TRUE(QDir().rename(Path(QStringLiteral("7")), Path(QStringLiteral("copies"))));
        QFile blocker(Path(QStringLiteral("7")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("in the way");
    }

    QString Dir;
    TReconversionRequest Request;
};

TEST_F(ReconversionWorkflowTest, NumberedCopiesSkipNamesThatExist)
{
    Measurement(20);
    // A stray file holds the name of the first copy.
    QDir().mkpath(Path(QStringLiteral("7")));
    QFile stray(Path(QStringLiteral("7/1-7R0001.OOR")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("kept");
    stray.close();

    TReconversionSeams seams;
    TReconversionResult r = FileReconvertDataExecute(Request, seams);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.FileGroupTarget, Path(QStringLiteral("7/2-7R0001.DAT")));
    EXPECT_EQ(ReconversionCounter(), 2);
    EXPECT_EQ(FileBytes(Path(QStringLiteral("7/1-7R0001.OOR"))), QByteArray("kept"));
    for (const char* ext : {".DAT", ".CIT", ".DAB", ".OOR"})
        EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("7/2-7R0001")) + QLatin1String(ext))) << ext;
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("7/2-7R0001.DAD"))));
    EXPECT_EQ(FileBytes(Path(QStringLiteral("7/2-7R0001.DAT"))), FileBytes(Path(QStringLiteral("7R0001.DAT"))));
    // The copied report is the reconversion's, with its number.
    const QByteArray cit = FileBytes(Path(QStringLiteral("7/2-7R0001.CIT")));
    EXPECT_TRUE(cit.contains("\tConversion type                : ReConversion\r\n")) << cit.constData();
    EXPECT_TRUE(cit.contains("\tConvertion number              : 2\r\n")) << cit.constData();
    EXPECT_EQ(r.ReportFile, Path(QStringLiteral("7/2-7R0001.CIT")));

    // The next one takes the next number, and the counter is in the
    // recorder's settings file.
    r = FileReconvertDataExecute(Request, seams);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.FileGroupTarget, Path(QStringLiteral("7/3-7R0001.DAT")));
    TIniStore ini(Path(QStringLiteral("R0001.INI")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("SeqReconNr"), QStringLiteral("7")), 3);
}

// The recorder's data folder set elsewhere while the measurement is open:
// the reconversion stands, and its numbered copy is made in that folder
// only once the run stood, with the number its report carries. A copy that
// cannot be made there is told; the results stand and the number stays
// free, so the next copy takes it with a report that names it.
TEST_F(ReconversionWorkflowTest, ANumberedCopyOutsideTheMeasurementsFolderIsMadeOnceTheRunStood)
{
    Measurement(20);
    const QString elsewhere = MakeTempDir(QStringLiteral("data_elsewhere"));
    const QString copies = elsewhere + QStringLiteral("/7");
    Request.DataPath = elsewhere;
    QStringList copiedWhileOpen;
    ResultRunStepHook() = [&](const char* AStep, const QString&) {
        if (QFileInfo::exists(copies + QStringLiteral("/1-7R0001.DAT")))
            copiedWhileOpen << QLatin1String(AStep);
    };
    QStringList told;
    TReconversionSeams seams;
    seams.Information = [&](const QString& ACaption, const QString& AText) { told << ACaption + '|' + AText; };
    const QByteArray numberOne = "\tConvertion number              : 1\r\n";
    const auto counterInFile = [&] {
        const TIniStore ini(Path(QStringLiteral("R0001.INI")));
        return ini.ReadInteger(QStringLiteral("SeqReconNr"), QStringLiteral("7"), 0);
    };

    // A file in the place of the copies' folder.
    WriteTestBytes(copies, "in the way");
    TReconversionResult r = FileReconvertDataExecute(Request, seams);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_TRUE(r.CopyError.contains(QStringLiteral("Numbered copy")) && r.CopyError.contains(copies))
        << r.CopyError.toStdString();
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Numbered copy|")) &&
                told[0].contains(QStringLiteral("The reconverted results stand.")))
        << told[0].toStdString();
    EXPECT_TRUE(r.FileGroupTarget.isEmpty());
    EXPECT_EQ(r.ReportFile, Path(QStringLiteral("7R0001.CIT")));
    EXPECT_TRUE(FileBytes(Path(QStringLiteral("7R0001.CIT"))).contains(numberOne));
    EXPECT_EQ(ReconversionCounter(), 0);
    EXPECT_EQ(counterInFile(), 0);
    EXPECT_EQ(FileBytes(copies), QByteArray("in the way"));

    // The folder can be made: the copy takes the number, made after the run.
    ASSERT_TRUE(QFile::remove(copies));
    told.clear();
    r = FileReconvertDataExecute(Request, seams);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_TRUE(r.CopyError.isEmpty()) << r.CopyError.toStdString();
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    EXPECT_TRUE(copiedWhileOpen.isEmpty()) << copiedWhileOpen.join(' ').toStdString();
    EXPECT_EQ(r.FileGroupTarget, copies + QStringLiteral("/1-7R0001.DAT"));
    for (const char* ext : {".DAT", ".CIT", ".DAB", ".OOR"})
        EXPECT_EQ(FileBytes(copies + QStringLiteral("/1-7R0001") + QLatin1String(ext)),
                  FileBytes(Path(QStringLiteral("7R0001")) + QLatin1String(ext)))
            << ext;
    EXPECT_TRUE(FileBytes(copies + QStringLiteral("/1-7R0001.CIT")).contains(numberOne));
    EXPECT_EQ(ReconversionCounter(), 1);
    EXPECT_EQ(counterInFile(), 1);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("7"))));
}

TEST_F(ReconversionWorkflowTest, ARangeIsConvertedAndNamedInTheReport)
{
    Measurement(20);
    ConvertAllMeasurements() = false;
    ConvertFromMeasurement() = 3;
    ConvertToMeasurement() = 6;
    ReconvCopy() = false;
    TReconversionSeams seams;
    const TReconversionResult r = FileReconvertDataExecute(Request, seams);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.ReportFile, Path(QStringLiteral("7R0001.CIT")));
    const QByteArray cit = FileBytes(r.ReportFile);
    EXPECT_TRUE(cit.contains("\tUser def. convert meas. from/to: 3 - 6\r\n")) << cit.constData();
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("7"))));
}

// Cancelled at its first progress, the pass stops at the next measurement,
// far from its end, whatever the machine's load. The user's Cancel is no
// failure to log; a cut by the program's end (which cancels as the button
// does, the end under way first) leaves one line in the event log.
TEST_F(ReconversionWorkflowTest, CancelStopsThePassAtOnceAndKeepsTheEarlierResults)
{
    Measurement(10819);
    // The results of the earlier conversion.
    for (const char* ext : {".DAT", ".CIT"}) {
        QFile f(Path(QStringLiteral("7R0001")) + QLatin1String(ext));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    const QString cutAtTheEnd = QStringLiteral("Reconvert Data ") + Request.DataFileName
                                + QStringLiteral(" at the program's end: The reconversion was cut short; nothing of "
                                                 "it was kept.");
    // The program's end is never undone while it runs: its row comes last.
    for (const bool byProgramEnd : {false, true}) {
        SCOPED_TRACE(byProgramEnd ? "by the program's end" : "by the user");
        const QString logBefore = QString::fromLatin1(FileBytes(EventLog::LogFileName()));
        int cancelledAt = -1;
        int lastProgress = -1;
        TReconversionSeams seams;
        seams.RunConversion = [&](const TConvertParameters& AParameters, TReconversionOOR& O, IConversionReporter&) {
            TConvertThread thread(AParameters, O.Temp, O.Press, O.Ti, O.Cond, O.Light, O.Angle);
            // Cancel while it runs: at its first progress.
            QObject::connect(&thread, &TConvertThread::Progress, &thread, [&](int ACount) {
                lastProgress = ACount;
                if (cancelledAt < 0) {
                    cancelledAt = ACount;
                    if (byProgramEnd)
                        SetProgramEndUnderWay();
                    thread.Cancel();
                }
            }, Qt::DirectConnection);
            thread.start();
            EXPECT_TRUE(thread.wait(60000));
            TReconversionRun run;
            run.Ok = thread.ConvertOK() && !thread.Cancelled();
            run.Cancelled = thread.Cancelled();
            return run;
        };
        const int counter = ReconversionCounter();
        const TReconversionResult r = FileReconvertDataExecute(Request, seams);
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(r.Cancelled);
        ASSERT_GE(cancelledAt, 0);
        EXPECT_LE(lastProgress, cancelledAt + 1);
        EXPECT_LT(lastProgress, 10819 / 2);
        EXPECT_EQ(FileBytes(Path(QStringLiteral("7R0001.DAT"))), QByteArray("earlier"));
        EXPECT_EQ(FileBytes(Path(QStringLiteral("7R0001.CIT"))), QByteArray("earlier"));
        EXPECT_EQ(ReconversionCounter(), counter);
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("7"))));
        // No temporary file is left behind.
        const QStringList left = QDir(Dir).entryList(QDir::Files);
        for (const QString& f : left)
            EXPECT_FALSE(f.endsWith(QStringLiteral(".part"))) << f.toStdString();
        const QString logged = QString::fromLatin1(FileBytes(EventLog::LogFileName())).mid(logBefore.size());
        EXPECT_EQ(logged.count(QStringLiteral("Reconvert Data ")), byProgramEnd ? 1 : 0) << logged.toStdString();
        EXPECT_EQ(logged.contains(cutAtTheEnd), byProgramEnd) << logged.toStdString();
    }
}

// Another recorder's image loaded with the measurement: the reconversion is
// refused whatever the calibration source, through the conversion engine
// and through the GPS recorder's own converter, before anything is
// written: the folder stays as it was, no numbered copy, no counter.
TEST_F(ReconversionWorkflowTest, AnotherRecordersImageIsRefusedBeforeAnythingIsWritten)
{
    for (const bool gps : {false, true}) {
        SCOPED_TRACE(gps ? "GPS converter" : "conversion engine");
        ResetGlobals();
        UseAllRecorderTypes();
        Dir = MakeTempDir(QStringLiteral("recon_pair"));
        Measurement(20, gps);
        TReconversionSeams seams;
        ASSERT_TRUE(FileReconvertDataExecute(Request, seams).Ok);
        ASSERT_TRUE(QDir().rename(Path(QStringLiteral("7")), Path(QStringLiteral("first"))));
        const QByteArray dat = FileBytes(Path(QStringLiteral("7R0001.DAT")));
        const QByteArray cit = FileBytes(Path(QStringLiteral("7R0001.CIT")));
        const QByteArray counterFile = FileBytes(CurrentLogger().RecIniFileName());
        ASSERT_FALSE(dat.isEmpty());

        // The recorder image of serial 2.
        gendump::TGenDumpSpec other = Spec(gps ? TavikGPSNr : TavikQuelpRFNr, gps ? 12 : 5);
        other.Serial = 2;
        RIDImage() = gendump::BuildImage(other, true);
        for (const uint8_t source : {uint8_t(0), uint8_t(1)}) {
            CalibrationSource() = source;
            TRecordedBoxes boxes;
            SetMessageBoxPresenter(&boxes);
            const TReconversionResult r = FileReconvertDataExecute(Request, seams);
            SetMessageBoxPresenter(nullptr);
            EXPECT_FALSE(r.Ok);
            // Told once, by the reconversion's caller.
            EXPECT_TRUE(r.Error.contains(QStringLiteral("different serial numbers (1 against 2)")))
                << r.Error.toStdString();
            EXPECT_TRUE(boxes.Shown.isEmpty()) << boxes.Shown.join('\n').toStdString();
            EXPECT_EQ(FileBytes(Path(QStringLiteral("7R0001.DAT"))), dat);
            EXPECT_EQ(FileBytes(Path(QStringLiteral("7R0001.CIT"))), cit);
            EXPECT_EQ(FileBytes(CurrentLogger().RecIniFileName()), counterFile);
            EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("7"))));
        }
    }
}

// A reconversion stands whole or changes nothing. After a first
// reconversion (results, numbered copy 1, the counter in the recorder's
// settings file), each failure point refuses or undoes the next one: every
// file under the data folder keeps its bytes, nothing is added, and the
// user is told.
TEST_F(ReconversionWorkflowTest, ARefusalOrFailureAtAnyStepLeavesTheFolderByteIdentical)
{
    const auto spoilTemperature = [](bool AGps, bool ARid) { SpoilTemperature(AGps, ARid); };
    const auto blockCopies = [this] { BlockCopies(); };
    const struct {
        const char* Name;
        bool Gps;
        std::function<void()> Fault;
        const char* Told;
    } cases[] = {
        {"corrupt constants in the recorder image", false, [&] { spoilTemperature(false, true); },
         "holds corrupted calibration constants"},
        {"corrupt constants in the measurement image", false,
         [&] {
             spoilTemperature(false, false);
             CalibrationSource() = 0;
         },
         "The temperature calibration constants in the MID file are corrupted"},
        {"the image of another recorder", false,
         [&] {
             gendump::TGenDumpSpec other = MeasurementSpec(20, false);
             other.Serial = 2;
             RIDImage() = gendump::BuildImage(other, true);
         },
         "different serial numbers (1 against 2)"},
        {"the GPS recorder with the image of another recorder", true,
         [&] {
             gendump::TGenDumpSpec other = MeasurementSpec(20, true);
             other.Serial = 2;
             RIDImage() = gendump::BuildImage(other, true);
         },
         "different serial numbers (1 against 2)"},
        {"corrupt constants of the GPS recorder's measurement image", true,
         [&] {
             spoilTemperature(true, false);
             CalibrationSource() = 0;
         },
         "The calibration constants in the MID file"},
        // The numbered copy's folder cannot be made: a file of its name is
        // in the way. The conversion's results were already in place.
        {"a write that fails after the conversion", false, blockCopies, "Cannot create"},
        {"a write that fails after the conversion of the GPS recorder", true, blockCopies, "Cannot create"},
        // The satellite tag's convert section is decoded into files of its
        // own before the numbered copy fails.
        {"a write that fails after the convert section was decoded", false,
         [&] {
             ConvertCOTHook() = &TPtHverixBuffers::ConvertCOT;
             WriteTextFileLines(Path(QStringLiteral("7R0001.COT.DAD")),
                                {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14"});
             blockCopies();
         },
         "Cannot create"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetGlobals();
        UseAllRecorderTypes();
        DatFormatOptions().DecimalPointMode = 1;
        Dir = MakeTempDir(QStringLiteral("recon_whole"));
        Measurement(20, c.Gps);
        TReconversionSeams seams;
        const TReconversionResult first = FileReconvertDataExecute(Request, seams);
        ASSERT_TRUE(first.Ok) << first.Error.toStdString();
        ASSERT_TRUE(QFileInfo::exists(Path(QStringLiteral("7/1-7R0001.DAT"))));
        const int counter = ReconversionCounter();

        c.Fault();
        // Another range: a run that went through would change the results.
        ConvertAllMeasurements() = false;
        ConvertFromMeasurement() = 3;
        ConvertToMeasurement() = 6;
        const std::map<QString, QByteArray> before = FolderBytes(Dir);
        TRecordedBoxes boxes;
        SetMessageBoxPresenter(&boxes);
        const TReconversionResult r = FileReconvertDataExecute(Request, seams);
        SetMessageBoxPresenter(nullptr);
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(boxes.Contains(QLatin1String(c.Told)) || r.Error.contains(QLatin1String(c.Told)))
            << (boxes.Shown.join('\n') + QLatin1Char('\n') + r.Error).toStdString();
        const QStringList differences = Differences(before, FolderBytes(Dir));
        EXPECT_TRUE(differences.isEmpty()) << differences.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(ReconversionCounter(), counter);
    }
}

// A reconversion refused or undone just after the put-back of a run that
// did not end says the earlier results are kept only when that put-back
// brought them all back; when one could not come back (its set-aside copy
// was gone) it says they are as the put-back left them, whichever step
// refused.
TEST_F(ReconversionWorkflowTest, ARefusalAfterAPutBackThatWasNotWholeDoesNotCallTheResultsKept)
{
    const struct {
        const char* Name;
        std::function<void()> Fault;
    } faults[] = {
        {"corrupt constants in the recorder image", [] { SpoilTemperature(false, true); }},
        {"corrupt constants in the measurement image",
         [] {
             SpoilTemperature(false, false);
             CalibrationSource() = 0;
         }},
        {"a write that fails after the conversion", [this] { BlockCopies(); }},
    };
    for (const auto& f : faults)
        for (const bool keptGone : {false, true}) {
            SCOPED_TRACE(std::string(f.Name) + (keptGone ? ", the earlier DAT gone" : ", put back whole"));
            ResetGlobals();
            UseAllRecorderTypes();
            DatFormatOptions().DecimalPointMode = 1;
            Dir = MakeTempDir(QStringLiteral("recon_partial"));
            Measurement(20);
            TReconversionSeams seams;
            ASSERT_TRUE(FileReconvertDataExecute(Request, seams).Ok);
            f.Fault();
            const QString dat = Path(QStringLiteral("7R0001.DAT"));
            ASSERT_TRUE(RunCutAt(2, [&] {
                TResultRun run(dat);
                WriteTestBytes(dat + QStringLiteral(".part"), "new DAT");
                run.Replace(dat + QStringLiteral(".part"), dat);
            }));
            if (keptGone)
                ASSERT_TRUE(QFile::remove(dat + QStringLiteral(".kept")));

            TRecordedBoxes boxes;
            SetMessageBoxPresenter(&boxes);
            const TReconversionResult r = FileReconvertDataExecute(Request, seams);
            SetMessageBoxPresenter(nullptr);
            EXPECT_FALSE(r.Ok);
            EXPECT_TRUE(boxes.Contains(QStringLiteral("Results of a run that did not end")))
                << boxes.Shown.join('\n').toStdString();
            const QString said = boxes.Shown.join(QLatin1Char('\n')) + QLatin1Char('\n') + r.Error;
            EXPECT_EQ(said.contains(QStringLiteral("the earlier results are kept")), !keptGone) << said.toStdString();
            EXPECT_EQ(r.Error.startsWith(QStringLiteral("The data were not reconverted; the earlier results are as "
                                                        "the put-back of the run that did not end left them (see "
                                                        "above).")),
                      keptGone)
                << r.Error.toStdString();
        }
}

// The notice that the dump's last measurement was cut short says the ones
// before it were converted: told only once the whole reconversion stood,
// never before a later step undoes it. The dump's last value loses its
// last digit and its line end.
TEST_F(ReconversionWorkflowTest, TheCutNoticeIsToldOnlyWhenTheReconversionStood)
{
    for (const bool gps : {false, true}) {
        SCOPED_TRACE(gps ? "GPS recorder" : "temperature recorder");
        ResetGlobals();
        UseAllRecorderTypes();
        DatFormatOptions().DecimalPointMode = 1;
        Dir = MakeTempDir(QStringLiteral("recon_cut"));
        Measurement(20, gps);
        TReconversionSeams seams;
        ASSERT_TRUE(FileReconvertDataExecute(Request, seams).Ok);
        QFile dump(Path(QStringLiteral("7R0001.DAD")));
        ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
        QByteArray text = dump.readAll().trimmed();
        dump.close();
        text.chop(1);  // the last value loses its last digit and its line end
        ASSERT_TRUE(dump.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dump.write(text);
        dump.close();
        // The numbered copy's folder cannot be made: a file of its name is in the way.
        ASSERT_TRUE(QDir().rename(Path(QStringLiteral("7")), Path(QStringLiteral("copies"))));
        {
            QFile blocker(Path(QStringLiteral("7")));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        for (const bool stands : {false, true}) {
            if (stands)
                ASSERT_TRUE(QFile::remove(Path(QStringLiteral("7"))));
            TRecordedBoxes boxes;
            SetMessageBoxPresenter(&boxes);
            const TReconversionResult r = FileReconvertDataExecute(Request, seams);
            SetMessageBoxPresenter(nullptr);
            EXPECT_EQ(r.Ok, stands) << r.Error.toStdString();
            EXPECT_EQ(boxes.Shown.filter(QStringLiteral("that measurement was not converted")).size(), stands ? 1 : 0)
                << boxes.Shown.join('\n').toStdString();
        }
    }
}

// The spike correction rewrites the .DAT from what the reader read: a last
// row of the value the recorder held in RAM, its other channels absent,
// stays in the rewritten file as it was (an end row is never corrected).
TEST_F(ReconversionWorkflowTest, TheSpikeCorrectedDatKeepsTheRamTailRow)
{
    const QString dat = Path(QStringLiteral("ram_tail.DAT"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("data/as_written/ram_tail.DAT")), dat));
    // The temperatures 10.000, 10.030, 10.010, 10.040 a minute apart, under
    // a record that looks at every triple of them.
    PSpikeRecord temp = TSingleSpikeCorrection::GetRecord(QStringLiteral("Temp"));
    ASSERT_NE(temp, nullptr);
    temp->FDoCorrection = true;
    temp->FTime = 60;
    temp->FLimit = 0.015;
    temp->FSlope = true;
    QString error;
    ASSERT_TRUE(ApplySpikeCorrectionAndCompassPoints(dat, &error)) << error.toStdString();
    const auto read = TData::CreateFromFile(dat);
    EXPECT_EQ(read->ReadWarning(), QString());
    ASSERT_EQ(read->DataCount2(), 4);
    EXPECT_EQ(read->MeasurementNumber(3), 4u);
    EXPECT_EQ(read->ReadMeas(0, 3), 10.04);
    for (int s = 1; s < read->SeriesCount(); ++s)
        EXPECT_TRUE(read->IsNull(s, 3)) << s;
    EXPECT_FALSE(read->IsNull(3, 2));
    EXPECT_EQ(read->ReadMeas(0, 0), 10.0);
}

TEST_F(ReconversionWorkflowTest, AnEarlierDumpIsConvertedAndTheCurrentReportStays)
{
    Measurement(20);
    ASSERT_TRUE(QFile::copy(Path(QStringLiteral("7R0001.DAD")), Path(QStringLiteral("2#7R0001.DAD"))));
    ASSERT_TRUE(QFile::copy(Path(QStringLiteral("7R0001.DAD")), Path(QStringLiteral("1#7R0001.DAD"))));
    for (const char* name : {"7R0001.MIT", "1#7R0001.MIT"}) {
        QFile f(Path(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    const QStringList dumps = PreviousDumps(Request.DataFileName);
    ASSERT_EQ(dumps, (QStringList{Path(QStringLiteral("1#7R0001.DAD")), Path(QStringLiteral("2#7R0001.DAD"))}))
        << dumps.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(PreviousDumpReport(dumps[0]), Path(QStringLiteral("1#7R0001.MIT")));

    Request.TestFile = dumps[0];
    TReconversionSeams seams;
    const TReconversionResult r = FileReconvertDataExecute(Request, seams);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(FileBytes(Path(QStringLiteral("7R0001.MIT"))), QByteArray("7R0001.MIT"));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("7R0001.DAT"))));
}

// The out-of-range summary of a reconversion is shown once its files stood:
// the run is over, the results, the numbered copy and the report are in
// place and nothing is kept aside for an undo. The program ending while the
// box is up (the box never returns) changes nothing on disk.
TEST_F(ReconversionWorkflowTest, TheOutOfRangeBoxComesOnceTheFilesStood)
{
    struct TProgramEnded {};
    class TEndAtTheSummary : public IMessageBoxPresenter {
    public:
        explicit TEndAtTheSummary(const QString& ADir) : FDir(ADir) {}
        int ShowMessageBox(const QString& ACaption, const QString& AText, int) override
        {
            Shown << ACaption + QStringLiteral("|") + AText;
            if (!AText.contains(QStringLiteral("outside Unit Value range")))
                return IDOK;
            RunOpen = TResultRun::Current() != nullptr;
            AtTheBox = FolderBytes(FDir);
            throw TProgramEnded();
        }
        void ShowTimedNotice(const QString&, int) override {}
        QStringList Shown;
        bool RunOpen = true;
        std::map<QString, QByteArray> AtTheBox;

    private:
        QString FDir;
    };

    Measurement(20);
    TReconversionSeams first;
    ASSERT_TRUE(FileReconvertDataExecute(Request, first).Ok);
    // Every temperature (5 to 15 degrees) above the unit-value range.
    TemperatureUvLimits() = {-5, 2};
    OORMessageOn() = true;
    Request.SuppressMessages = false;
    TReconversionSeams seams;
    QStringList shownFiles;
    seams.ShowText = [&](const QString& AFile) { shownFiles << AFile; };
    TEndAtTheSummary boxes(Dir);
    SetMessageBoxPresenter(&boxes);
    bool ended = false;
    try {
        FileReconvertDataExecute(Request, seams);
    } catch (const TProgramEnded&) {
        ended = true;
    }
    SetMessageBoxPresenter(nullptr);
    ASSERT_TRUE(ended) << boxes.Shown.join('\n').toStdString();
    EXPECT_FALSE(boxes.RunOpen);
    EXPECT_EQ(TResultRun::Current(), nullptr);
    // The run's files as it leaves them, none kept aside.
    for (const char* name : {"7R0001.DAT", "7R0001.OOR", "7/2-7R0001.DAT", "7/2-7R0001.CIT", "7/2-7R0001.OOR"})
        EXPECT_EQ(boxes.AtTheBox.count(QLatin1String(name)), 1u) << name;
    for (const auto& [name, bytes] : boxes.AtTheBox)
        EXPECT_FALSE(name.contains(QStringLiteral(".kept")) || name.endsWith(QStringLiteral(".part")))
            << name.toStdString();
    EXPECT_TRUE(boxes.AtTheBox[QStringLiteral("7/2-7R0001.CIT")].contains("\tConvertion number              : 2\r\n"));
    EXPECT_TRUE(boxes.AtTheBox[QStringLiteral("7R0001.OOR")].contains("max")) << boxes.AtTheBox[QStringLiteral("7R0001.OOR")].constData();
    const TIniStore ini(Path(QStringLiteral("R0001.INI")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("SeqReconNr"), QStringLiteral("7")), 2);
    // The program ended at the box: the folder is as the box found it.
    const QStringList differences = Differences(boxes.AtTheBox, FolderBytes(Dir));
    EXPECT_TRUE(differences.isEmpty()) << differences.join(QLatin1Char('\n')).toStdString();
    // The report comes after the summary, as before.
    EXPECT_TRUE(shownFiles.isEmpty()) << shownFiles.join(' ').toStdString();
}

// File > Reconvert Data > Previous: the earlier dump's .MIT becomes the
// measurement's as a file of the run. A run that stands shows it first, once
// the files stood; a refused or failed one puts the .MIT back as it was with
// everything else, and shows nothing of it.
TEST_F(ReconversionWorkflowTest, PreviousTakesTheEarlierReportIntoTheRun)
{
    const struct {
        const char* Name;
        std::function<void()> Fault;
        bool Stands;
    } cases[] = {
        {"the run stands", [] {}, true},
        {"the conversion refuses a range beyond the dump",
         [] {
             ConvertAllMeasurements() = false;
             ConvertFromMeasurement() = 500;
             ConvertToMeasurement() = 600;
         },
         false},
        {"the numbered copy cannot be made",
         [this] {
             QFile blocker(Path(QStringLiteral("7")));
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
             blocker.write("in the way");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetGlobals();
        UseAllRecorderTypes();
        DatFormatOptions().DecimalPointMode = 1;
        Dir = MakeTempDir(QStringLiteral("recon_previous"));
        Measurement(20);
        ASSERT_TRUE(QFile::copy(Path(QStringLiteral("7R0001.DAD")), Path(QStringLiteral("1#7R0001.DAD"))));
        for (const char* name : {"7R0001.MIT", "1#7R0001.MIT"}) {
            QFile f(Path(QLatin1String(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(name);
        }
        c.Fault();
        const std::map<QString, QByteArray> before = FolderBytes(Dir);
        Request.TestFile = Path(QStringLiteral("1#7R0001.DAD"));
        Request.PreviousReport = PreviousDumpReport(Request.TestFile);
        Request.SuppressMessages = false;
        TReconversionSeams seams;
        QStringList shown;
        seams.ShowText = [&](const QString& AFile) {
            EXPECT_EQ(TResultRun::Current(), nullptr) << AFile.toStdString();
            shown << QFileInfo(AFile).fileName() + QLatin1Char('=') + QString::fromLatin1(FileBytes(AFile).left(12));
        };
        TRecordedBoxes boxes;
        SetMessageBoxPresenter(&boxes);
        const TReconversionResult r = FileReconvertDataExecute(Request, seams);
        SetMessageBoxPresenter(nullptr);
        EXPECT_EQ(r.Ok, c.Stands) << r.Error.toStdString();
        if (c.Stands) {
            EXPECT_EQ(FileBytes(Path(QStringLiteral("7R0001.MIT"))), QByteArray("1#7R0001.MIT"));
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_EQ(shown.first(), QStringLiteral("7R0001.MIT=1#7R0001.MIT"));
        } else {
            const QStringList differences = Differences(before, FolderBytes(Dir));
            EXPECT_TRUE(differences.isEmpty()) << differences.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(shown.isEmpty()) << shown.join(' ').toStdString();
            EXPECT_TRUE(r.Error.contains(QStringLiteral("the earlier results are kept"))) << r.Error.toStdString();
        }
    }
}

TEST_F(ReconversionWorkflowTest, BackupImageMissingFallsBackToTheMeasurementImageOnce)
{
    Measurement(20);
    CalibrationSource() = 2;
    QStringList told;
    TReconversionSeams seams;
    seams.Information = [&](const QString& ACaption, const QString& AText) { told << ACaption + ": " + AText; };
    const TReconversionResult r = FileReconvertDataExecute(Request, seams);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(told, QStringList{QStringLiteral("RBD-file: The RBD-file was not found in datapath. MID-file used instead!")});
    EXPECT_EQ(CalibrationSource(), 0);
    EXPECT_FALSE(MainFormState().RBDLoaded);
}

// The GPS recorder goes through its own converter, on the calling thread,
// and its report carries the converter's counts.
TEST_F(ReconversionWorkflowTest, TheGpsRecorderIsReconvertedByItsOwnConverter)
{
    Measurement(20, true);
    UseMidIntervals() = true;
    ConvertAllMeasurements() = false;
    ConvertFromMeasurement() = 3;
    ConvertToMeasurement() = 6;
    ReconvCopy() = false;
    TReconversionSeams seams;
    bool engineUsed = false;
    seams.RunConversion = [&](const TConvertParameters&, TReconversionOOR&, IConversionReporter&) {
        engineUsed = true;
        return TReconversionRun{};
    };
    const TReconversionResult r = FileReconvertDataExecute(Request, seams);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_FALSE(engineUsed);
    const QByteArray dat = FileBytes(Path(QStringLiteral("7R0001.DAT")));
    EXPECT_TRUE(dat.contains("\r\n3\t01.03.26 12:02:00\t")) << dat.constData();
    EXPECT_TRUE(dat.contains("\r\n6\t01.03.26 12:05:00\t")) << dat.constData();
    EXPECT_FALSE(dat.contains("\r\n7\t")) << dat.constData();
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("7R0001.GPS"))));
    const QByteArray cit = FileBytes(r.ReportFile);
    EXPECT_TRUE(cit.contains("\tNumber of TD measurements      : 6\r\n")) << cit.constData();
}

// "Current new measurement sequence definition": a temperature-depth
// recorder (type 13) whose measurement image holds a 30 s interval without
// secondary measurements is reconverted with the current definition: one minute, the primary/secondary selection and a
// secondary counter of 2. Selection 1 reads the frame after each primary
// frame as a temperature pair, selection 2 as a pressure pair, none as a
// primary frame. Values by the generator's calibration: T = -5 + 0.01 x bin,
// P = 0.05 x bin.
TEST_F(ReconversionWorkflowTest, TheCurrentDefinitionsSecondarySelectionDecodesSecondaryRows)
{
    using gendump::TGenRecord;
    struct {
        int Selection;
        TGenRecord Second;
        QList<QByteArray> Rows;
    } const cases[] = {
        {1, TGenRecord::TempPair(1600, 1700),
         {"1\t01.03.2026 12:00:00\t10.000\t5.00", "2\t01.03.2026 12:01:00\t11.000\t____",
          "3\t01.03.2026 12:02:00\t12.000\t____", "4\t01.03.2026 12:03:00\t10.100\t5.50"}},
        {2, TGenRecord::PressPair(120, 140),
         {"1\t01.03.2026 12:00:00\t10.000\t5.00", "2\t01.03.2026 12:01:00\t____\t6.00",
          "3\t01.03.2026 12:02:00\t____\t7.00", "4\t01.03.2026 12:03:00\t10.100\t5.50"}},
        // Without a selection the middle frame is a primary one: its low
        // value 1700 is the temperature, its high value 1600 the pressure.
        {0, TGenRecord::TempPair(1600, 1700),
         {"1\t01.03.2026 12:00:00\t10.000\t5.00", "2\t01.03.2026 12:01:00\t12.000\t80.00",
          "3\t01.03.2026 12:02:00\t10.100\t5.50"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Selection);
        gendump::TGenDumpSpec spec = Spec(TavikZibboNr, 9);
        spec.Intervals = {gendump::TGenInterval{30, 65520}};
        spec.Records = {TGenRecord::Primary(1500, 100), c.Second, TGenRecord::Primary(1510, 110)};
        Open(spec, QStringLiteral("Z0001"));

        // The definition as the recorder's single-interval dialog leaves it
        // on OK (its count: 65520 div 2 x 2).
        MultipleIntervals() = false;
        SingleInterval().Hours = 0;
        SingleInterval().Minutes = 1;
        SingleInterval().Seconds = 0;
        IntervalPrimary() = static_cast<uint16_t>(c.Selection);
        IntervalSecondaryCounter() = 2;
        IntervalCount() = 65520;
        UseMidIntervals() = false;

        TReconversionSeams seams;
        const TReconversionResult r = FileReconvertDataExecute(Request, seams);
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        QList<QByteArray> rows;
        for (const QByteArray& line : FileBytes(Path(QStringLiteral("7Z0001.DAT"))).split('\n'))
            if (!line.startsWith('#') && !line.trimmed().isEmpty())
                rows << line.trimmed();
        EXPECT_EQ(rows, c.Rows);
        TearDown();
        SetUp();
    }
}

}  // namespace

// The conversion report of a reconversion names the orientation and
// salinity settings in force, as the program gathers them: the compass-tilt
// tag's angle offsets and declination, the CTD tag's salinity units, its
// disabled circuit correction and its conductivity offset.
TEST_F(ReconversionWorkflowTest, TheReportNamesTheAngleCompassAndSalinitySettingsInForce)
{
    auto lines = [](const QString& APath) {
        return QString::fromLatin1(FileBytes(APath)).split(QStringLiteral("\r\n"));
    };
    // The block of AExpected lines, found where its first line is.
    auto block = [](const QStringList& AReport, const QStringList& AExpected) {
        const qsizetype at = AReport.indexOf(AExpected.first());
        return at < 0 ? QStringList() : AReport.mid(at, AExpected.size());
    };
    ReconvCopy() = false;
    // The measurement opened last, reconverted; its report's lines.
    auto reconvertedReport = [&] {
        TReconversionSeams seams;
        const TReconversionResult r = FileReconvertDataExecute(Request, seams);
        EXPECT_TRUE(r.Ok) << r.Error.toStdString();
        return r.Ok ? lines(r.ReportFile) : QStringList();
    };

    {
        gendump::TGenDumpSpec spec = Spec(TavikCompTiltNr, 5);
        for (int k = 0; k < 5; ++k)
            for (const gendump::TGenRecord& r :
                 gendump::TiltTagRecord(static_cast<uint16_t>(1500 + k), 200, {2000, 2000, 2400},
                                        {static_cast<uint16_t>(1800 + k), 1900}))
                spec.Records.push_back(r);
        Open(spec, QStringLiteral("C0001"));
        TiltOffsetOn() = true;
        AngleOffsetX() = 1.5;
        AngleOffsetY() = -2.25;
        AngleOffsetZ() = 0.125;
        AngleDecimals() = 2;
        CompassUnits().FDecimals = 1;
        CompassOffsetOn() = true;
        CompassHeadingOffset() = 7;
        const QStringList report = reconvertedReport();
        // FloatToStrWidth(5, 3): at least five characters, three decimals;
        // the declination with FloatToStrWidth(3, 0).
        const QStringList expected{
            QStringLiteral("\tAngle unit: deg.(°)"),
            QStringLiteral("\tAngle numb. of decimals :\t2"),
            QStringLiteral("\tX-angle offset adjusted (°) : 1.500"),
            QStringLiteral("\tY-angle offset adjusted (°) : -2.250"),
            QStringLiteral("\tZ-angle offset adjusted (°) : 0.125"),
            QStringLiteral("\tCompass Heading unit           : deg.(°)"),
            QStringLiteral("\tHeading numb. of decimals      :\t1"),
            QStringLiteral("\tCompass declination adjusted(°):   7"),
            QStringLiteral("\t(U,V) decimal limits used:"),
        };
        EXPECT_EQ(block(report, expected), expected) << report.join('\n').toStdString();
        EXPECT_FALSE(report.contains(QStringLiteral("\tSalinity unit                  : (PSU)")));
    }
    {
        gendump::TGenDumpSpec spec = Spec(TavikCTDNr, 8);
        spec.Calibration.Blocks = {{320, {0, 0.012, 0, 0, 0, 0}}, {380, {1500, 0, 0, 0, 0, 0}}};
        spec.Calibration.PackedRanges = {{457, 1500, 500}, {520, 3500, 2500}};
        for (int k = 0; k < 4; ++k)
            for (const gendump::TGenRecord& r : gendump::CtdRecord(static_cast<uint16_t>(1500 + k), 200, 1503, 201,
                                                                    static_cast<uint16_t>(3000 + k), 3005))
                spec.Records.push_back(r);
        Open(spec, QStringLiteral("S0001"));
        SalinityUnits().FSalDecimals = 3;
        SalinityUnits().FConDecimals = 2;
        NoConductivityTempCorrection() = true;
        ConductivityOffset().FOn = true;
        ConductivityOffset().FValue = 0.25;
        const QStringList report = reconvertedReport();
        const QStringList salinity{
            QStringLiteral("\tSalinity unit                  : (PSU)"),
            QStringLiteral("\tSalinity number of decimals    : 3"),
            QStringLiteral("\tConductivity unit              : (mS/cm)"),
            QStringLiteral("\tConductivity numb. of decimals : 2"),
            QStringLiteral("\tSalinity circuit temp. corr.   : Disabled"),
        };
        EXPECT_EQ(block(report, salinity), salinity) << report.join('\n').toStdString();
        // The offset as it was subtracted.
        EXPECT_TRUE(report.contains(QStringLiteral("\tConductivity offset corr. (mS/cm)    : -0.250")))
            << report.join('\n').toStdString();
        EXPECT_FALSE(report.contains(QStringLiteral("\tAngle unit: deg.(°)")));
    }
}

// A pitch-and-roll recorder: the raw extremes of its two axis channels are
// kept for the two-axis definition's "Use Last Conversion Statistic values"
// and written to the recorder's settings file as StatX and StatY; the other
// figures there stay as they were.
TEST_F(ReconversionWorkflowTest, AxisStatisticsOfThePitchRollRecorderAreKept)
{
    gendump::TGenDumpSpec spec = Spec(TavikPRNr, 3);
    // Temperature and pressure, then X and Y, per measurement.
    const uint16_t axes[][2] = {{1300, 2000}, {1800, 1400}, {1550, 2600}};
    for (int k = 0; k < 3; ++k) {
        spec.Records.push_back(gendump::TGenRecord::Pair(static_cast<uint16_t>(1500 + 10 * k), static_cast<uint16_t>(100 + 10 * k)));
        spec.Records.push_back(gendump::TGenRecord::Pair(axes[k][0], axes[k][1]));
    }
    Open(spec, QStringLiteral("X0001"));
    // As the recorder's settings file gave them.
    RecorderIniSettings().Stat[5] = {15000, 17000};
    ReconvCopy() = false;
    TReconversionSeams seams;
    const TReconversionResult r = FileReconvertDataExecute(Request, seams);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();

    // X min, Y min, X max, Y max; no Z.
    EXPECT_EQ(LastTiltStatistics(), (std::array<uint16_t, 6>{1300, 1400, 1800, 2600, 0, 0}));
    EXPECT_EQ(LastCompassStatistics(), (std::array<uint16_t, 6>{}));
    const TIniStore ini(Path(QStringLiteral("X0001.INI")));
    const QString m = QStringLiteral("Measurments");
    EXPECT_EQ(ini.ReadInteger(m, QStringLiteral("StatX_min")), 1300);
    EXPECT_EQ(ini.ReadInteger(m, QStringLiteral("StatX_max")), 1800);
    EXPECT_EQ(ini.ReadInteger(m, QStringLiteral("StatY_min")), 1400);
    EXPECT_EQ(ini.ReadInteger(m, QStringLiteral("StatY_max")), 2600);
    EXPECT_EQ(ini.ReadInteger(m, QStringLiteral("StatW_min")), 15000);
    EXPECT_EQ(ini.ReadInteger(m, QStringLiteral("StatW_max")), 17000);
}

// The satellite tag's convert section kept beside the measurement is decoded
// again from the sequence start; a dump that is no list of byte values is
// named in the result and the reconversion changes nothing.
TEST_F(ReconversionWorkflowTest, TheConvertSectionIsDecodedAgainWhenItsDumpIsKept)
{
    Measurement(20);
    ReconvCopy() = false;
    QString path;
    TDateTime start = 0;
    QByteArray buffer;
    int calls = 0;
    ConvertCOTHook() = [&](const QString& AFilePath, TDateTime AStartTime, const QByteArray& ABuffer) {
        ++calls;
        path = AFilePath;
        start = AStartTime;
        buffer = ABuffer;
    };
    TReconversionSeams seams;
    // No dump: nothing to decode.
    ASSERT_TRUE(FileReconvertDataExecute(Request, seams).Ok);
    EXPECT_EQ(calls, 0);

    QFile dump(Path(QStringLiteral("7R0001.COT.DAD")));
    ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
    dump.write("1\r\n2\r\n255\r\n");
    dump.close();
    TReconversionResult r = FileReconvertDataExecute(Request, seams);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(buffer, QByteArray("\x01\x02\xFF", 3));
    EXPECT_EQ(QFileInfo(path).completeBaseName(), QStringLiteral("7R0001"));
    EXPECT_DOUBLE_EQ(start, EncodeDateTime(2026, 3, 1, 12, 0, 0, 0));

    // A dump that is no list of byte values refuses the run before anything
    // is written.
    ASSERT_TRUE(dump.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dump.write("1\r\nx\r\n");
    dump.close();
    const QByteArray dat = FileBytes(Path(QStringLiteral("7R0001.DAT")));
    ConvertAllMeasurements() = false;
    ConvertFromMeasurement() = 3;
    ConvertToMeasurement() = 6;
    r = FileReconvertDataExecute(Request, seams);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(r.Error.contains(QStringLiteral("7R0001.COT.DAD"))) << r.Error.toStdString();
    EXPECT_EQ(FileBytes(Path(QStringLiteral("7R0001.DAT"))), dat);
}

namespace {

class TErrorsReporter : public IConversionReporter {
public:
    void Progress(int) override {}
    void Message(const QString&, const QString&) override {}
    void Error(const QString&, const QString& AText) override { Errors << AText; }
    QStringList Errors;
};

}  // namespace

// While the run of another measurement's conversion is current, a
// reconversion, a conversion and the GPS recorder's conversion of this
// measurement are each refused before they write anything, saying why; the
// conversion inside a reconversion joins the reconversion's run, which it
// is handed, and the run is current while it converts.
TEST_F(ReconversionWorkflowTest, ARunWhileAnotherIsCurrentIsRefusedBeforeItWritesAndOnlyTheNestedStepJoins)
{
    Measurement(20);
    TReconversionSeams seams;
    ASSERT_TRUE(FileReconvertDataExecute(Request, seams).Ok);
    const std::map<QString, QByteArray> before = FolderBytes(Dir);
    const QString busy = QStringLiteral("being written by another conversion");
    {
        TResultRun other(Path(QStringLiteral("elsewhere/9R0002.DAT")));
        const TReconversionResult r = FileReconvertDataExecute(Request, seams);
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(r.Error.contains(busy) && r.Error.contains(Path(QStringLiteral("elsewhere/9R0002"))))
            << r.Error.toStdString();

        TOOR temp, press, ti, cond, light;
        TOORArray angle;
        TErrorsReporter engine, gps;
        EXPECT_FALSE(Convert(ReconversionParameters(Request.DataFileName, QString()),
                             {temp, press, ti, cond, light, angle}, &engine));
        EXPECT_FALSE(ConvertGPS(true, false, false, QString(), Path(QStringLiteral("7R0001.DAT")), &gps));
        for (const TErrorsReporter* told : {&engine, &gps})
            EXPECT_TRUE(told->Errors.size() == 1 && told->Errors[0].contains(busy))
                << told->Errors.join('\n').toStdString();
        EXPECT_EQ(TResultRun::Current(), &other);
        const QStringList differences = Differences(before, FolderBytes(Dir));
        EXPECT_TRUE(differences.isEmpty()) << differences.join(QLatin1Char('\n')).toStdString();
    }

    int converted = 0;
    seams.RunConversion = [&](const TConvertParameters& AParameters, TReconversionOOR& O, IConversionReporter& AMessages) {
        ++converted;
        EXPECT_NE(AParameters.Run, nullptr);
        EXPECT_EQ(AParameters.Run, TResultRun::Current());
        TReconversionRun run;
        run.Ok = Convert(AParameters, {O.Temp, O.Press, O.Ti, O.Cond, O.Light, O.Angle}, &AMessages);
        return run;
    };
    const TReconversionResult r = FileReconvertDataExecute(Request, seams);
    EXPECT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(converted, 1);
    EXPECT_EQ(TResultRun::Current(), nullptr);
}

// A reconversion undone for a failed step whose undo cannot write which
// earlier files it brings back (its folder made unwritable at that moment)
// moves none back: it says that the earlier results are in their ".kept"
// copies and come back at the next opening or conversion, not that they
// are kept; once the cause is gone the put-back brings the folder back as
// it was.
TEST_F(ReconversionWorkflowTest, AnUndoThatCannotWriteItsListSaysWhereTheEarlierResultsAre)
{
    Measurement(20);
    TReconversionSeams seams;
    ASSERT_TRUE(FileReconvertDataExecute(Request, seams).Ok);
    BlockCopies();
    ConvertAllMeasurements() = false;
    ConvertFromMeasurement() = 3;
    ConvertToMeasurement() = 6;
    const std::map<QString, QByteArray> before = FolderBytes(Dir);
    bool blocked = false;
    ResultRunStepHook() = [&](const char* AStep, const QString&) {
        if (std::strcmp(AStep, "bring back") == 0 && !blocked)
            blocked = SetUnremovable(Dir, true);
    };
    const TReconversionResult r = FileReconvertDataExecute(Request, seams);
    ResultRunStepHook() = nullptr;
    if (!blocked)
        GTEST_SKIP() << "this file system keeps no folder from being written";
    ASSERT_TRUE(SetUnremovable(Dir, false));
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.startsWith(QStringLiteral("The data were not reconverted; the earlier results are in the files "
                                                  "ending \".kept\" and are put back at the next opening or "
                                                  "conversion once the cause is gone; nothing was lost.")))
        << r.Error.toStdString();
    EXPECT_FALSE(r.Error.contains(QStringLiteral("the earlier results are kept"))) << r.Error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("7R0001.DAT.kept"))));

    TPutBackAccount told;
    EXPECT_TRUE(PutBackCutRunsOf(Request.DataFileName, &told).isEmpty());
    EXPECT_TRUE(told.Whole);
    const QStringList differences = Differences(before, FolderBytes(Dir));
    EXPECT_TRUE(differences.isEmpty()) << differences.join(QLatin1Char('\n')).toStdString();
}
