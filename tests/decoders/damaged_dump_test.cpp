// Damaged dumps of the recorders whose decoders read their own records: a
// dump cut short before its first measurement is complete, and one longer
// than the recorder's memory, get the same words as the other types'.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "conversion_run.h"
#include "foundation/memory_capacity.h"
#include "test_support.h"

using gendump::TGenDumpSpec;
using gendump::TGenRecord;

namespace {

class DamagedDumpTest : public ConversionRunTest {
protected:
    // Keeps the first ACount values of the run's dump.
    static void CutDump(const TConversionRun& ARun, int ACount)
    {
        const QList<QByteArray> lines = ReadAll(ARun.Path(QStringLiteral("DAD"))).split('\n');
        QFile dad(ARun.Path(QStringLiteral("DAD")));
        ASSERT_TRUE(dad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int i = 0; i < ACount && i < lines.size(); ++i)
            dad.write(lines[i] + '\n');
    }

    // Appends ACount values to the run's dump.
    static void GrowDump(const TConversionRun& ARun, int ACount, const QByteArray& AValue)
    {
        QFile dad(ARun.Path(QStringLiteral("DAD")));
        ASSERT_TRUE(dad.open(QIODevice::WriteOnly | QIODevice::Append));
        QByteArray lines;
        lines.reserve(ACount * (AValue.size() + 2));
        for (int i = 0; i < ACount; ++i)
            lines += AValue + "\r\n";
        dad.write(lines);
    }
};

TEST_F(DamagedDumpTest, ADumpShorterThanItsFirstMeasurementIsAnError)
{
    struct TCase {
        const char* Name;
        TLoggerType Type;
        uint8_t Version;
        std::vector<TGenRecord> Records;
    };
    const std::vector<TCase> cases = {
        {"temperature pairs", TavikQuelpRFNr, 5, {TGenRecord::TempPair(1000, 1010), TGenRecord::TempPair(1020, 1030)}},
        {"heart rate and activity", TavikKestoHrtActivityNr, 20,
         {TGenRecord::Axis(0, 0, 1000), TGenRecord::Heart(1500, 70, 1), TGenRecord::Axis(0, 0, 1000)}},
        {"heart rate", TavikKestoHrtNr, 20, {TGenRecord::Heart(1500, 70, 1), TGenRecord::Heart(1510, 71, 1)}},
        {"activity", TavikTarvoActNr, 20,
         {TGenRecord::ActivityG2({1, 2, 1000, 3, 4, 1000, 5, 6, 1000, 7, 8, 1000}, {}, 1500)}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGenDumpSpec spec = BaseSpec(c.Type, c.Version);
        spec.Records = c.Records;
        TConversionRun run;
        run.BeforeConvert = [&run] { CutDump(run, 2); };
        run.Run(spec);
        EXPECT_FALSE(run.Converted);
        ASSERT_EQ(run.Errors.size(), 1) << run.Errors.join('\n').toStdString();
        EXPECT_TRUE(run.Errors[0].contains(run.Path(QStringLiteral("DAD")) +
                                           QStringLiteral(" ends before its first measurement is complete (2 values)")))
            << run.Errors[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(run.Path(QStringLiteral("DAT"))));
    }
}

// A type 36 dump holding more values than the recorder's 2 MiB of memory:
// converted, and said, as for the other types.
TEST_F(DamagedDumpTest, AnActivityDumpLongerThanTheMemoryIsNamed)
{
    TGenDumpSpec spec = BaseSpec(TavikTarvoActNr, 20);
    spec.Intervals[0].Seconds = 60;
    spec.MidRegisters = {{172, 0x80 | 4}};  // the activity buffer saved, 30 samples a minute
    spec.RidRegisters = spec.MidRegisters;
    std::vector<uint16_t> samples;
    for (int j = 0; j < 30; ++j)
        samples.insert(samples.end(), {uint16_t(j), uint16_t(2 * j), uint16_t(1000 + j)});
    spec.Records.push_back(TGenRecord::ActivityG2({1, 2, 1000, 3, 4, 1000, 5, 6, 1000, 7, 8, 1000}, {}, 1500));
    spec.Records.push_back(TGenRecord::ActivityG2(samples, {}, 1510));
    TConversionRun run;
    int memory = 0;
    run.BeforeConvert = [&run, &memory] {
        memory = GetMemorySize();
        GrowDump(run, memory + memory / 16, "0");
    };
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    ASSERT_EQ(memory, 2097152);
    EXPECT_TRUE(run.Messages.join('\n').contains(QStringLiteral("more than the %1 bytes of the recorder's memory").arg(memory)))
        << run.Messages.join('\n').left(2000).toStdString();
}

}  // namespace
