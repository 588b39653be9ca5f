#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <map>
#include <vector>

#include "conversion/conversion_clock.h"
#include "conversion/conversion_driver.h"
#include "conversion/conversion_report.h"
#include "conversion/conversion_reporter.h"
#include "conversion/decoder_table.h"
#include "conversion/pass_state.h"
#include "conversion/reconversion_settings.h"
#include "conversion/result_run.h"
#include "data/data_set.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/memory_capacity.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image_ops.h"
#include "foundation/text_codec.h"
#include "link/ram_tail.h"
#include "test_support.h"

namespace {

class RecordingReporter : public IConversionReporter {
public:
    void Progress(int ACount) override { Counts << ACount; }
    void Message(const QString& ACaption, const QString& AText) override { Messages << ACaption + ": " + AText; }
    void Error(const QString& ACaption, const QString& AText) override { Errors << ACaption + ": " + AText; }

    QList<int> Counts;
    QStringList Messages;
    QStringList Errors;
};

// A decoder of the test: one dump value is one measurement, written to the
// DAT data set.
bool OneValueDecoder(TConversionPass& P)
{
    uint16_t value = 0;
    if (!P.S.Dump.ReadDadWord(value))
        return false;
    NextMeasurement(P.S.MeasNr, true, true);
    if (TData* dat = P.DataSet(dkDAT))
        dat->Add(P.S.MeasNr, CurMeasDateTime(), {static_cast<double>(value)});
    P.S.LastRowCount = P.S.ConvertedCount;
    P.S.LastRowMeasNr = P.S.MeasNr;
    return true;
}

// Fails like a full disk after a few measurements.
bool FailingDecoder(TConversionPass& P)
{
    if (P.S.MeasNr == 5)
        throw EFileError(QStringLiteral("Cannot write: disk full"));
    return OneValueDecoder(P);
}

// Fails like a full disk once a stationary recorder's first chunk was saved.
bool FailingAfterAChunkDecoder(TConversionPass& P)
{
    if (P.S.MeasNr == 10020)
        throw EFileError(QStringLiteral("Cannot write: disk full"));
    return OneValueDecoder(P);
}

int DecoderResets = 0;
void CountReset()
{
    ++DecoderResets;
}

class ConversionDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        // A heart-rate and activity recorder: its decoders read their own
        // records, so the pass hands every turn straight to the decoder.
        CurrentLogger().SetTypeNr(TavikKestoHrtActivityNr);
        CurrentLogger().SetRecVersion(10);
        CurrentLogger().SetSerialNumber(123);
        MIDImage() = TRegisterImage(360);
        RIDImage() = TRegisterImage(360);
        // Start 1 June 2021 10:00; interval row 1: 60 s, 1000 times; slot 1: row 1.
        const int start[] = {21, 6, 1, 10, 0};
        for (int i = 0; i < 5; ++i)
            MIDImage()[24 + i] = static_cast<uint8_t>(start[i]);
        MIDImage()[67] = 60;
        MIDImage().SetWord(71, 1000);
        MIDImage()[115] = 1;
        HeartMsInterval() = 100;
        DatFormatOptions().DecimalPointMode = 1;
        ClearRecordDecoders();
        SetRecordDecoder(21, &OneValueDecoder);
        Dir = MakeTempDir();
        Path = Dir + "/rec.DAT";
    }
    void TearDown() override
    {
        ClearRecordDecoders();
        ResetGlobals();
    }

    QString WriteDump(int ACount, const QString& AName = "rec.DAD")
    {
        QByteArray text;
        for (int i = 0; i < ACount; ++i)
            text += QByteArray::number((i + 7) % 256) + "\r\n";
        const QString path = Dir + "/" + AName;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    bool Run(RecordingReporter& AReporter, bool AReconvert = false)
    {
        TConvertParameters parameters;
        parameters.APath = Path;
        parameters.AIsReconvert = AReconvert;
        return Convert(parameters, {Temp, Press, Ti, Cond, Light, Angle}, &AReporter);
    }

    QString Text(const QString& AExtension) const
    {
        QFile file(Dir + "/rec." + AExtension);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return DecodeTextFileBytes(file.readAll());
    }

    QStringList Leftovers() const { return QDir(Dir).entryList({"*.part"}, QDir::Files); }

    QString Dir;
    QString Path;
    TOOR Temp, Press, Ti, Cond, Light;
    TOORArray Angle;
};

TEST_F(ConversionDriverTest, ConvertsEveryMeasurementAndSavesTheDataSets)
{
    WriteDump(3);
    RecordingReporter reporter;
    AddDecoderPassReset(&CountReset);
    DecoderResets = 0;
    ASSERT_TRUE(Run(reporter)) << reporter.Errors.join("\n").toStdString();
    EXPECT_TRUE(reporter.Errors.isEmpty());
    EXPECT_EQ(DecoderResets, 1);
    EXPECT_EQ(PassState().MeasNr, 3);
    EXPECT_EQ(PassState().LastRowMeasNr, 3);
    EXPECT_EQ(reporter.Counts, QList<int>{3});

    const auto data = TData::CreateFromFile(Path);
    ASSERT_EQ(data->DataCount2(), 3);
    EXPECT_DOUBLE_EQ(data->ReadDate(0), EncodeDateTime(2021, 6, 1, 10, 0, 0, 0));
    EXPECT_DOUBLE_EQ(data->ReadDate(2), EncodeDateTime(2021, 6, 1, 10, 2, 0, 0));
    EXPECT_DOUBLE_EQ(data->ReadMeas(0, 1), 8.0);
    EXPECT_EQ(data->MeasurementNumber(2), 3u);

    // The heart types' burst timing goes to the DAT and DAB sets only:
    // 600 samples at 100 Hz last 6000 ms.
    for (const char* ext : {"DAT", "DAB"}) {
        EXPECT_TRUE(Text(ext).contains("#35\tMS interval\t6000")) << ext;
        EXPECT_TRUE(Text(ext).contains("#36\tFrequency Hz\t100")) << ext;
    }
    for (const char* ext : {"TNR", "ACC", "ACT"}) {
        EXPECT_TRUE(QFileInfo::exists(Dir + "/rec." + ext)) << ext;
        EXPECT_FALSE(Text(ext).contains("MS interval")) << ext;
    }
    EXPECT_TRUE(Text("DAC").startsWith("------------  1  -----------------------------------\r\n"));
    EXPECT_TRUE(Text("RQI").startsWith("Rnr\tHR\tQI\r\n---------------------------------\r\n"));
    EXPECT_TRUE(QFileInfo::exists(Dir + "/rec.OOR"));
    EXPECT_TRUE(QFileInfo::exists(Dir + "/rec.HAT"));
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(", ").toStdString();
}

TEST_F(ConversionDriverTest, ProgressIsReportedAtTheNamedCounts)
{
    WriteDump(2500);
    RecordingReporter reporter;
    ASSERT_TRUE(Run(reporter));
    // 100, 1000, every further thousand, and the last count once more.
    EXPECT_EQ(reporter.Counts, (QList<int>{100, 1000, 2000, 2500}));
}

TEST_F(ConversionDriverTest, AFailedOrEmptyConversionNeverShowsThePreviousCounts)
{
    WriteDump(150);
    RecordingReporter first;
    ASSERT_TRUE(Run(first));
    ASSERT_EQ(PassState().MeasNr, 150);

    WriteDump(0);
    RecordingReporter empty;
    EXPECT_FALSE(Run(empty));
    EXPECT_EQ(empty.Counts, QList<int>{0});
    EXPECT_EQ(PassState().MeasNr, 0);
    EXPECT_EQ(PassState().LastRowMeasNr, 0);
    EXPECT_EQ(PassState().LastRowCount, 0);
    ASSERT_EQ(empty.Errors.size(), 1);
    EXPECT_EQ(empty.Errors[0], "DAD File empty: No data in " + Dir + "/rec.DAD\rTerminating conversion!");

    QFile::remove(Dir + "/rec.DAD");
    RecordingReporter missing;
    ReconvertStartDate() = EncodeDate(2021, 6, 1);
    EXPECT_FALSE(Run(missing, true));
    EXPECT_EQ(missing.Counts, QList<int>{0});
    ASSERT_EQ(missing.Errors.size(), 1);
    EXPECT_EQ(missing.Errors[0], "DAD File Not Found: Not found: " + Dir + "/rec.DAD\rTerminating conversion!");
}

TEST_F(ConversionDriverTest, EarlierResultsStayUntilTheNewOnesAreComplete)
{
    const QStringList extensions = {"DAT", "DAB", "DAC", "OOR", "HAT", "RQI", "TNR"};
    for (const QString& ext : extensions) {
        QFile file(Dir + "/rec." + ext);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }

    // A conversion that raises half-way.
    WriteDump(20);
    SetRecordDecoder(21, &FailingDecoder);
    RecordingReporter failing;
    EXPECT_THROW(Run(failing), EFileError);
    for (const QString& ext : extensions)
        EXPECT_EQ(Text(ext), "old") << ext.toStdString();
    EXPECT_TRUE(Leftovers().isEmpty());

    // One that stops in its set-up.
    WriteDump(0);
    SetRecordDecoder(21, &OneValueDecoder);
    RecordingReporter empty;
    EXPECT_FALSE(Run(empty));
    for (const QString& ext : extensions)
        EXPECT_EQ(Text(ext), "old") << ext.toStdString();

    // One that succeeds replaces them all.
    WriteDump(20);
    RecordingReporter good;
    ASSERT_TRUE(Run(good));
    for (const QString& ext : extensions)
        EXPECT_NE(Text(ext), "old") << ext.toStdString();
    EXPECT_TRUE(Leftovers().isEmpty());
    EXPECT_EQ(ReadAll(Dir + "/rec.DAD").count('\n'), 20);  // the dump is only read
}

TEST_F(ConversionDriverTest, TheTemperatureHeldInRamIsAppendedAsOneMoreMeasurement)
{
    WriteDump(3);
    RamTailTemp() = {2000, true};
    RamTailDump() = Dir + "/rec.DAD";  // as the retrieval names its dump
    RecordingReporter reporter;
    ASSERT_TRUE(Run(reporter));
    EXPECT_EQ(PassState().MeasNr, 4);
    EXPECT_EQ(PassState().LastRowMeasNr, 4);
    const auto raw = TData::CreateFromFile(Dir + "/rec.DAB");
    ASSERT_EQ(raw->DataCount2(), 1);
    EXPECT_EQ(raw->MeasurementNumber(0), 4u);
    EXPECT_DOUBLE_EQ(raw->ReadMeas(0, 0), 2000);
    EXPECT_DOUBLE_EQ(raw->ReadDate(0), EncodeDateTime(2021, 6, 1, 10, 3, 0, 0));
    EXPECT_EQ(TData::CreateFromFile(Path)->DataCount2(), 4);
}

// A stationary recorder's data sets are saved in chunks while it is
// converted; the chunked saving ends with its conversion, whatever the
// outcome: a data set written afterwards is a file of its own with its
// header. An online window open around it finds its switch as it was.
TEST_F(ConversionDriverTest, TheChunkedSavingEndsWithItsConversion)
{
    CurrentLogger().SetTypeNr(PelluneTDNr);
    CurrentLogger().SetRecVersion(1);
    const struct {
        const char* Name;
        TRecordDecoder Decoder;
    } cases[] = {{"completed", &OneValueDecoder}, {"raised after its first chunk", &FailingAfterAChunkDecoder}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteDump(10050);
        SetRecordDecoder(17, c.Decoder);
        OnlineMeasurementActive() = true;
        RecordingReporter reporter;
        try {
            Run(reporter);
        } catch (const EFileError&) {
        }
        EXPECT_FALSE(ChunkAppend());
        EXPECT_FALSE(ChunkFull());
        EXPECT_TRUE(OnlineMeasurementActive());
        OnlineMeasurementActive() = false;

        // The completed one's results (the failed one keeps them).
        const auto written = TData::CreateFromFile(Path);
        ASSERT_EQ(written->DataCount2(), 10050);
        written->SetFullPath(Dir + "/again.DAT");
        written->WriteToFile("\t", DataFormatSettings());
        const auto again = TData::CreateFromFile(Dir + "/again.DAT");
        EXPECT_EQ(again->DataCount2(), written->DataCount2());
        QFile::remove(Dir + "/again.DAT");
    }
}

// The values a retrieval took from the recorder's RAM belong to its dump:
// a conversion of that dump appends them, one of another measurement
// opened afterwards does not.
TEST_F(ConversionDriverTest, TheValuesHeldInRamBelongToTheRetrievedDumpOnly)
{
    const struct {
        const char* Owner;  // the dump the retrieval named
        int Rows;
    } cases[] = {{"rec.DAD", 4}, {"other.DAD", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Owner);
        WriteDump(3);
        RamTailTemp() = {2000, true};
        RamTailDump() = Dir + "/" + QLatin1String(c.Owner);
        RecordingReporter reporter;
        ASSERT_TRUE(Run(reporter));
        EXPECT_EQ(TData::CreateFromFile(Path)->DataCount2(), c.Rows);
    }
}

TEST_F(ConversionDriverTest, AKindWithoutDecoderFailsBeforeAnyFileIsMade)
{
    WriteDump(20);
    ClearRecordDecoders();
    RecordingReporter reporter;
    EXPECT_FALSE(Run(reporter));
    ASSERT_EQ(reporter.Errors.size(), 1);
    EXPECT_TRUE(reporter.Errors[0].startsWith("Conversion Error: No converter for ")) << reporter.Errors[0].toStdString();
    EXPECT_EQ(QDir(Dir).entryList(QDir::Files), QStringList{"rec.DAD"});
}

TEST_F(ConversionDriverTest, AReconversionEndsWithItsRange)
{
    WriteDump(100);
    ReconvertStartDate() = EncodeDate(2021, 6, 1);
    ReconvertStartTime() = EncodeTime(10, 0, 0, 0);
    ConvertAllMeasurements() = false;
    ConvertFromMeasurement() = 10;
    ConvertToMeasurement() = 20;
    ReconvertOorMode() = 3;
    RamTailTemp() = {2000, true};  // not appended: the range ended inside the dump
    RamTailDump() = Dir + "/rec.DAD";
    RecordingReporter reporter;
    ASSERT_TRUE(Run(reporter, true));
    EXPECT_EQ(PassState().MeasNr, 20);
    EXPECT_EQ(PassState().Formula.DvOORDetectionMethod, 3);
}

TEST_F(ConversionDriverTest, OutOfRangeRecordsAndLimitSetStartFresh)
{
    WriteDump(5);
    Ti.DV.Sum = 7;
    Temp.UV.CorrSum = 3;
    // The recorder's image holds a temperature range (bins 1000..3000,
    // packed), so the conversion takes its limits from the RID.
    RIDImage()[136] = 0xB8;
    RIDImage()[137] = 0x3B;
    RIDImage()[138] = 0xE8;
    ReconvertOorMode() = 0;
    RecordingReporter reporter;
    ASSERT_TRUE(Run(reporter));
    EXPECT_EQ(Ti.DV.Sum, 0);
    EXPECT_EQ(Temp.UV.CorrSum, 0);
    // Stand-ins for a first value already out of range.
    EXPECT_EQ(Temp.DV.L, 1000);
    EXPECT_DOUBLE_EQ(Temp.UV.L, 15.0);
    EXPECT_EQ(Press.DV.L, 1000);
    EXPECT_DOUBLE_EQ(Press.UV.L, 10.0);
    // After a retrieval the RID limits are used and kept for reconversions.
    EXPECT_EQ(PassState().Formula.DvOORDetectionMethod, 2);
    EXPECT_EQ(ReconvertOorMode(), 2);
}

// The default decoders: the pass reads three-value frames and converts the
// first temperature before the decoder runs.
bool FrameDecoder(TConversionPass& P)
{
    NextMeasurement(P.S.MeasNr, true, true);
    if (TData* dab = P.DataSet(dkDAB))
        dab->Add(P.S.MeasNr, CurMeasDateTime(), {static_cast<double>(P.S.RawTemp)});
    P.S.LastRowMeasNr = P.S.MeasNr;
    return true;
}

TEST_F(ConversionDriverTest, ADumpEndingInsideAFrameDropsThatFrameAndSaysSo)
{
    CurrentLogger().SetTypeNr(TavikZibboNr);
    CurrentLogger().SetRecVersion(10);
    SetRecordDecoder(20, &FrameDecoder);
    WriteDump(7);  // two frames of three values and one value more
    RecordingReporter reporter;
    ASSERT_TRUE(Run(reporter)) << reporter.Errors.join("\n").toStdString();
    EXPECT_EQ(PassState().MeasNr, 2);
    ASSERT_EQ(reporter.Messages.size(), 1);
    EXPECT_TRUE(reporter.Messages[0].contains("1 of its 3")) << reporter.Messages[0].toStdString();
    // Values 7, 8, 9: low nibble of 9 and 7 give the temperature bin.
    const auto raw = TData::CreateFromFile(Dir + "/rec.DAB");
    ASSERT_EQ(raw->DataCount2(), 2);
    EXPECT_DOUBLE_EQ(raw->ReadMeas(0, 0), 9 * 256 + 7);
    EXPECT_TRUE(Text("DAC").contains("      7   8   9")) << Text("DAC").toStdString();
}

TEST_F(ConversionDriverTest, ADumpWithoutAWholeFrameFailsAndOneLongerThanTheMemoryIsNamed)
{
    CurrentLogger().SetTypeNr(TavikZibboNr);
    CurrentLogger().SetRecVersion(10);
    SetRecordDecoder(20, &FrameDecoder);

    // Two values: not one measurement. An error, and no result files.
    WriteDump(2);
    RecordingReporter shortDump;
    EXPECT_FALSE(Run(shortDump));
    ASSERT_EQ(shortDump.Errors.size(), 1);
    EXPECT_TRUE(shortDump.Errors[0].contains("rec.DAD ends before its first measurement is complete (2 values)"))
        << shortDump.Errors[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(Dir + "/rec.DAT"));
    EXPECT_FALSE(QFileInfo::exists(Dir + "/rec.DAB"));
    EXPECT_TRUE(Leftovers().isEmpty());

    // Far more values than the memory holds bytes: converted, and said in
    // the messages and in the report.
    const int memory = GetMemorySize();
    ASSERT_GT(memory, 0);
    const int values = (memory * 4 / 3) * 3;
    WriteDump(values);
    RecordingReporter longDump;
    ASSERT_TRUE(Run(longDump)) << longDump.Errors.join("\n").toStdString();
    EXPECT_TRUE(longDump.Errors.isEmpty());
    const QString said = QString("%1 values, more than the %2 bytes of the recorder's memory").arg(values).arg(memory);
    EXPECT_TRUE(longDump.Messages.join("\n").contains(said)) << longDump.Messages.join("\n").toStdString();
    ASSERT_TRUE(WriteConversionReport(Path, false, Temp, Press, Cond, Angle, false, false, false, false, false));
    EXPECT_TRUE(Text("CIT").contains(
        QString("\r\n\tDump longer than memory        : %1 values, %2 bytes of memory\r\n").arg(values).arg(memory)))
        << Text("CIT").toStdString();

    // A dump that fits says nothing of the kind.
    WriteDump(30);
    RecordingReporter fits;
    ASSERT_TRUE(Run(fits));
    EXPECT_TRUE(fits.Messages.isEmpty()) << fits.Messages.join("\n").toStdString();
    EXPECT_FALSE(PassState().DumpLongerThanMemory);
}

// What the conversion says reaches its reporter only once its run is over:
// the results stood, or (refused) nothing of the run is left, so the
// folder is already as the conversion leaves it; in the order it was said.
// A dump longer than the memory and cut inside its last frame (two
// notices), and one without a whole frame (the refusal, the earlier
// results in place).
TEST_F(ConversionDriverTest, WhatTheConversionSaysComesOnceItsRunIsOver)
{
    class TAtEachMessage : public IConversionReporter {
    public:
        explicit TAtEachMessage(const QString& ADir) : FDir(ADir) {}
        void Progress(int) override {}
        void Message(const QString& ACaption, const QString& AText) override { Note(ACaption, AText); }
        void Error(const QString& ACaption, const QString& AText) override { Note(ACaption, AText); }
        QStringList Said;
        std::vector<bool> RunOpen;
        std::vector<std::map<QString, QByteArray>> Folder;

    private:
        void Note(const QString& ACaption, const QString& AText)
        {
            Said << ACaption + ": " + AText;
            RunOpen.push_back(TResultRun::Current() != nullptr);
            Folder.push_back(FolderBytes(FDir));
        }
        QString FDir;
    };

    CurrentLogger().SetTypeNr(TavikZibboNr);
    CurrentLogger().SetRecVersion(10);
    SetRecordDecoder(20, &FrameDecoder);
    const int memory = GetMemorySize();
    ASSERT_GT(memory, 0);
    const struct {
        const char* Name;
        int Values;
        bool Converted;
        QStringList Said;  // a part of each message, in order
    } cases[] = {
        {"longer than the memory, cut inside its last frame", (memory * 4 / 3) * 3 + 1, true,
         {"more than the " + QString::number(memory) + " bytes", "1 of its 3"}},
        {"without a whole frame", 2, false, {"ends before its first measurement is complete"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            QFile earlier(Dir + "/rec.DAB");
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
            earlier.write("earlier");
        }
        WriteDump(c.Values);
        TAtEachMessage reporter(Dir);
        TOOR temp, press, ti, cond, light;
        TOORArray angle;
        TConvertParameters parameters;
        parameters.APath = Path;
        EXPECT_EQ(Convert(parameters, {temp, press, ti, cond, light, angle}, &reporter), c.Converted);
        const std::map<QString, QByteArray> after = FolderBytes(Dir);
        EXPECT_EQ(after.at("rec.DAB") == "earlier", !c.Converted);
        ASSERT_EQ(reporter.Said.size(), c.Said.size()) << reporter.Said.join('\n').toStdString();
        for (qsizetype i = 0; i < c.Said.size(); ++i) {
            EXPECT_TRUE(reporter.Said[i].contains(c.Said[i])) << reporter.Said[i].toStdString();
            EXPECT_FALSE(reporter.RunOpen[static_cast<size_t>(i)]) << reporter.Said[i].toStdString();
            const QStringList changedLater = Differences(reporter.Folder[static_cast<size_t>(i)], after);
            EXPECT_TRUE(changedLater.isEmpty()) << changedLater.join('\n').toStdString();
        }
    }
}

TEST_F(ConversionDriverTest, DecoderKindFollowsTheTypeTable)
{
    struct Case {
        TLoggerType type;
        int version;
        bool subActive;
        uint8_t subIndex;
        bool lateFrames;
        uint8_t kind;
    };
    const Case cases[] = {
        {PelluneRoderNr, 22, false, 0, true, 15},  {PelluneRoderNr, 10, false, 0, false, 1},
        {TavikZibboRFnr, 1, false, 0, false, 1},   {TavikTarvoNr, 20, true, 1, false, 1},
        {TavikTarvoNr, 20, true, 2, false, 2},     {TavikCTDNr, 20, true, 3, false, 3},
        {TavikCTDNr, 20, false, 0, false, 4},      {TavikLogicCTDNr, 5, false, 0, false, 4},
        {TavikLogicPRNr, 3, false, 0, false, 6},   {TavikCompassNr, 3, false, 0, false, 7},
        {TavikGeoMagNr, 5, false, 0, false, 9},    {TavikBirdNr, 5, false, 0, false, 10},
        {PelluneGTnr, 1, false, 0, false, 11},     {PelluneGTnr, 2, false, 0, false, 16},
        {TavikQuelpHRTNr, 4, false, 0, false, 13}, {TavikQuelpHRTNr, 5, false, 0, false, 14},
        {PelluneTDNr, 1, false, 0, false, 17},     {PTHverixNr, 1, false, 0, false, 18},
        {PelluneLCnr, 1, false, 0, false, 19},     {TavikKestoActivityNr, 1, false, 0, false, 22},
        {TavikKestoActG2Nr, 1, false, 0, false, 24}, {TavikKestoHrtActG2Nr, 37, false, 0, false, 25},
        {TavikQuelpActNr, 1, false, 0, false, 27}, {PelluneRoderUsbNr, 1, false, 0, false, 28},
        {ltRimolog, 1, false, 0, false, 20},       {TavikFennoNr, 1, true, 1, false, 15},
    };
    for (const Case& c : cases) {
        CurrentLogger().SetTypeNr(c.type);
        CurrentLogger().SetRecVersion(static_cast<uint8_t>(c.version));
        CurrentLogger().SetSubTypeActive(c.subActive);
        SubTypeIndex() = c.subIndex;
        RoderFirmware22Up() = c.lateFrames;
        EXPECT_EQ(SelectDecoderKind(), c.kind) << "type " << int(c.type) << " version " << c.version;
    }
    // Kinds without a table row run kind 20's decoder; kind 27 runs kind 24's.
    ClearRecordDecoders();
    SetRecordDecoder(20, &OneValueDecoder);
    SetRecordDecoder(24, &FailingDecoder);
    EXPECT_EQ(RecordDecoder(5), &OneValueDecoder);
    EXPECT_EQ(RecordDecoder(0), &OneValueDecoder);
    EXPECT_EQ(RecordDecoder(27), &FailingDecoder);
    EXPECT_EQ(RecordDecoder(26), nullptr);
}

}  // namespace
