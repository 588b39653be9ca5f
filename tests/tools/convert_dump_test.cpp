// convert_dump as a program: it takes the recorder from its images as
// opening a measurement does, leaves every conversion step to the
// conversion entry, and ends with an error that says why on a dump it
// cannot convert.
#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

#include "foundation/date_time.h"
#include "foundation/globals_registry.h"
#include "dump_tool_test_support.h"
#include "gen_dump_lib.h"
#include "test_support.h"

using namespace gendump;

namespace {

TToolRun ConvertDump(const TGenDumpResult& AFiles, const TGenDumpSpec& ASpec, const QString& AOut)
{
    return RunDumpTool(QStringLiteral(CONVERT_DUMP_PROGRAM), AFiles, ASpec, AOut);
}

class ConvertDumpTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        Dir = MakeTempDir(QStringLiteral("convert_dump"));
        // A temperature recorder whose image holds the calibration range
        // 500..3000 (packed: max 3000, min 500), sequence 7.
        Spec.Type = TavikQuelpRFNr;
        Spec.Version = 5;
        Spec.Serial = 77;
        Spec.SequenceNumber = 7;
        Spec.Start = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
        Spec.Calibration.TempRangeMax = 3000;
        Spec.Calibration.TempRangeMin = 500;
        Spec.Records = {TGenRecord::TempPair(1000, 400), TGenRecord::TempPair(3100, 2000)};
    }
    void TearDown() override { ResetGlobals(); }

    QString Dir;
    TGenDumpSpec Spec;
};

TEST_F(ConvertDumpTool, TakesTheSequenceFromTheImageAndTheRawLimitsFromItsRange)
{
    const TGenDumpResult files = GenerateDump(Spec, Dir, QStringLiteral("dump"));
    const TToolRun run = ConvertDump(files, Spec, Dir + QStringLiteral("/out"));
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();

    const QByteArray dat = ReadAll(Dir + QStringLiteral("/out/dump.DAT"));
    EXPECT_TRUE(dat.contains("##\tRecorder\t7\t")) << dat.left(600).constData();
    // The range 500..3000 is the recorder image's: bins 400 and 3100 lie
    // outside it (the full scale would have let both pass).
    const QByteArray oor = ReadAll(Dir + QStringLiteral("/out/dump.OOR"));
    EXPECT_TRUE(oor.contains("\tDV OOR detection method: RID values\r\n")) << oor.constData();
    EXPECT_TRUE(oor.contains("\t2\t01.03.26 12:01:00\tTemp\t400\tDV-min")) << oor.constData();
    EXPECT_TRUE(oor.contains("\t3\t01.03.26 12:02:00\tTemp\t3100\tDV-max")) << oor.constData();

    // The same dump with CR line ends gives the same rows.
    QByteArray text = ReadAll(files.DadPath);
    text.replace("\r\n", "\r");
    QFile dad(files.DadPath);
    ASSERT_TRUE(dad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dad.write(text);
    dad.close();
    const TToolRun cr = ConvertDump(files, Spec, Dir + QStringLiteral("/cr"));
    ASSERT_EQ(cr.ExitCode, 0) << cr.Err.toStdString();
    const QByteArray crDat = ReadAll(Dir + QStringLiteral("/cr/dump.DAT"));
    EXPECT_EQ(crDat.mid(crDat.indexOf("\r\n1\t")), dat.mid(dat.indexOf("\r\n1\t")));
}

TEST_F(ConvertDumpTool, ADumpWithoutAWholeMeasurementIsAnError)
{
    const TGenDumpResult files = GenerateDump(Spec, Dir, QStringLiteral("short"));
    QFile dad(files.DadPath);
    ASSERT_TRUE(dad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dad.write("12\r\n34\r\n");
    dad.close();
    const TToolRun run = ConvertDump(files, Spec, Dir + QStringLiteral("/out"));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("ends before its first measurement is complete (2 values)")))
        << run.Err.toStdString();
    EXPECT_FALSE(QFile::exists(Dir + QStringLiteral("/out/short.DAT")));

    // A firmware the image does not name is refused before anything is read.
    TGenDumpSpec other = Spec;
    other.Version = 6;
    const TToolRun wrong = ConvertDump(files, other, Dir + QStringLiteral("/out"));
    EXPECT_EQ(wrong.ExitCode, 2);
    EXPECT_TRUE(wrong.Err.contains(QStringLiteral("firmware 5, not 6"))) << wrong.Err.toStdString();
}

// Corrupted calibration constants in the measurement image stop the
// conversion with a message that names the image's file.
TEST_F(ConvertDumpTool, CorruptedConstantsNameTheirFile)
{
    const TGenDumpResult files = GenerateDump(Spec, Dir, QStringLiteral("bad"));
    ASSERT_TRUE(SpoilTemperatureConstant(files.MidPath, Spec.Type));
    const TToolRun run = ConvertDump(files, Spec, Dir + QStringLiteral("/out"));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("calibration constants in the MID file are corrupted")))
        << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("File: ") + files.MidPath)) << run.Err.toStdString();
    EXPECT_FALSE(QFile::exists(Dir + QStringLiteral("/out/bad.DAT")));
}

// Damaged inputs, each after a good conversion into the same folder: each
// is refused with a message naming its file, the tool exits with 1, and the
// results of the earlier conversion stay byte for byte.
TEST_F(ConvertDumpTool, DamagedInputsAreRefusedAndEarlierResultsStay)
{
    // A tilt recorder (type 14): its first conversion takes the secondary
    // frames of each interval from the recorder image.
    TGenDumpSpec tilt;
    tilt.Type = TavikTiltNr;
    tilt.Version = 5;
    tilt.Serial = 5;
    tilt.SequenceNumber = 3;
    tilt.Start = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
    for (int k = 0; k < 2; ++k)
        tilt.Records.insert(tilt.Records.end(), {TGenRecord::Pair(1500, 200), TGenRecord::Raw({0xD0, 0x07, 0xD0}),
                                                 TGenRecord::Raw({0x07, 0xD0, 0x07})});
    const auto keepFirstLines = [](const QString& APath, int ACount) {
        QList<QByteArray> lines = ReadAll(APath).split('\n').mid(0, ACount);
        QFile f(APath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines.join('\n') + '\n');
    };
    const auto patch = [](const QString& APath, int AAddress, uint8_t AValue) {
        QFile f(APath);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(AAddress - 1));
        f.write(QByteArray(1, static_cast<char>(AValue)));
    };
    // Another recorder's image in place of the recorder image.
    const auto foreignRid = [this](const TGenDumpSpec& AOther, const QString& ARidPath) {
        const TGenDumpResult other = GenerateDump(AOther, Dir + QStringLiteral("/other"), QStringLiteral("other"));
        QFile::remove(ARidPath);
        ASSERT_TRUE(QFile::copy(other.RidPath, ARidPath));
    };
    TGenDumpSpec otherSerial = tilt;
    otherSerial.Serial = 6;
    TGenDumpSpec otherType = Spec;
    otherType.Serial = tilt.Serial;

    struct TCase {
        const char* Name;
        std::function<void(const TGenDumpResult&)> Damage;
        std::vector<QString TGenDumpResult::*> Named;  // the files the message names
        const char* Says;
    };
    const std::vector<TCase> cases = {
        {"dump shorter than its first measurement", [&](const TGenDumpResult& f) { keepFirstLines(f.DadPath, 3); },
         {&TGenDumpResult::DadPath}, "ends before its first measurement is complete"},
        {"recorder image of another recorder", [&](const TGenDumpResult& f) { foreignRid(otherSerial, f.RidPath); },
         {&TGenDumpResult::RidPath, &TGenDumpResult::MidPath}, "different serial numbers (5 against 6)"},
        {"recorder image of another type", [&](const TGenDumpResult& f) { foreignRid(otherType, f.RidPath); },
         {&TGenDumpResult::RidPath, &TGenDumpResult::MidPath}, "different recorder types"},
        {"one interval register differs", [&](const TGenDumpResult& f) { patch(f.RidPath, 66, 0x08); },
         {&TGenDumpResult::RidPath, &TGenDumpResult::MidPath}, "interval row 1 differs (register 66 holds 0 in the measurement image and 8"},
        {"recorder image cut short", [&](const TGenDumpResult& f) { ASSERT_TRUE(QFile::resize(f.RidPath, 64)); },
         {&TGenDumpResult::RidPath, &TGenDumpResult::MidPath}, "the recorder image holds 64 bytes"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString dir = Dir + QLatin1Char('/') + QString::fromLatin1(c.Name).replace(QLatin1Char(' '), QLatin1Char('_'));
        const TGenDumpResult files = GenerateDump(tilt, dir, QStringLiteral("dump"));
        const TToolRun good = ConvertDump(files, tilt, dir + QStringLiteral("/out"));
        ASSERT_EQ(good.ExitCode, 0) << good.Err.toStdString();
        const QByteArray dat = ReadAll(dir + QStringLiteral("/out/dump.DAT"));
        const QByteArray dab = ReadAll(dir + QStringLiteral("/out/dump.DAB"));
        ASSERT_FALSE(dat.isEmpty());

        c.Damage(files);
        const TToolRun run = ConvertDump(files, tilt, dir + QStringLiteral("/out"));
        EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString() << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QString::fromLatin1(c.Says))) << run.Err.toStdString();
        for (QString TGenDumpResult::*named : c.Named)
            EXPECT_TRUE(run.Err.contains(files.*named)) << (files.*named).toStdString() << "\n" << run.Err.toStdString();
        EXPECT_EQ(ReadAll(dir + QStringLiteral("/out/dump.DAT")), dat);
        EXPECT_EQ(ReadAll(dir + QStringLiteral("/out/dump.DAB")), dab);
    }
}

// Damaged constants in the recorder image refuse the conversion before a
// result is written: the tool fails, naming the image, and makes no file.
TEST_F(ConvertDumpTool, DamagedConstantsAreRefusedBeforeAnythingIsWritten)
{
    const TGenDumpResult files = GenerateDump(Spec, Dir, QStringLiteral("rid"));
    ASSERT_TRUE(SpoilTemperatureConstant(files.RidPath, Spec.Type));
    const QString out = Dir + QStringLiteral("/out");
    const TToolRun run = ConvertDump(files, Spec, out);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Error in RID"))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(files.RidPath)) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("the dump is not converted and the earlier results are kept")))
        << run.Err.toStdString();
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty()) << QDir(out).entryList().join(' ').toStdString();
}

}  // namespace

namespace {

// The other recorder families are reached through the tool too: each small
// dump converts into the files of its family.
TEST(ConvertDumpFamilies, EachFamilyConvertsThroughTheTool)
{
    struct TCase {
        TLoggerType Type;
        uint8_t Version;
        std::vector<TGenRecord> Records;
        const char* File;   // a result that must hold the rows
        const char* Row;    // its first row begins with this
    };
    std::vector<TCase> cases = {
        {TavikCTDNr, 8, CtdRecord(1500, 200, 1510, 210, 3000, 3010), "BCD", "1\t01.03.26 12:00:00\t3000\t0"},
        {TavikPRNr, 3, {TGenRecord::Pair(1500, 200), TGenRecord::Pair(2047, 2047)}, "DAB",
         "1\t01.03.26 12:00:00\t1500\t200\t2047\t2047"},
        {PelluneLCnr, 2, {TGenRecord::Pair(0x310, 0x520)}, "DAB", "1\t01.03.26 12:00:00\t1312"},
        {TavikTiltNr, 5, {TGenRecord::Pair(1500, 200), TGenRecord::Raw({0xD0, 0x07, 0xD0}), TGenRecord::Raw({0x07, 0xD0, 0x07})},
         "DAB", "1\t01.03.26 12:00:00\t1500\t200\t2000\t2000\t2000"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Type));
        ResetGlobals();
        UseAllRecorderTypes();
        const QString dir = MakeTempDir(QStringLiteral("convert_dump_family"));
        TGenDumpSpec spec;
        spec.Type = c.Type;
        spec.Version = c.Version;
        spec.Serial = 5;
        spec.SequenceNumber = 3;
        spec.Start = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
        spec.Records = c.Records;
        if (c.Type == TavikCTDNr) {
            spec.Calibration.Blocks = {{320, {0, 0.012, 0, 0, 0, 0}}, {380, {1500, 0, 0, 0, 0, 0}}};
            spec.Calibration.PackedRanges = {{457, 1500, 500}, {520, 3500, 2500}};
        }
        if (c.Type == PelluneLCnr)
            spec.Calibration.Blocks = {{LoggerTypeTable[PelluneLCnr].PCA, {0, 1, 0, 0, 0, 0}}};
        const TGenDumpResult files = GenerateDump(spec, dir, QStringLiteral("dump"));
        const TToolRun run = ConvertDump(files, spec, dir + QStringLiteral("/out"));
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        const QByteArray text = ReadAll(dir + QStringLiteral("/out/dump.") + QLatin1String(c.File));
        EXPECT_TRUE(text.contains(QByteArray("\r\n") + c.Row)) << text.right(300).constData();
    }
    ResetGlobals();
}

}  // namespace
