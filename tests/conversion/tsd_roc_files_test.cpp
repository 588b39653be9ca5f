// The time-synchronous (.TSD) and rate-of-change (.ROC) files of a converted
// data file, against rows worked out by hand (fixtures conversion/tsd_roc).
#include <gtest/gtest.h>

#include <cmath>

#include <QFile>
#include <QFileInfo>

#include "conversion/tsd_roc_files.h"
#include "data/data_set.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "recorded_boxes.h"
#include "foundation/text_codec.h"
#include "foundation/veltara_utils.h"
#include "test_support.h"

namespace {

class TsdRocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        DatFormatOptions().DecimalPointMode = 1;
        Dir = MakeTempDir(QStringLiteral("tsd_roc"));
    }
    void TearDown() override { ResetGlobals(); }

    // Writes a .DAT of one header line and one row per time (value = number).
    QString WriteDat(const QString& AName, const QStringList& ATimes)
    {
        QStringList lines{QStringLiteral("#B\tCreated:\t20.03.2026 09:15:30")};
        int n = 0;
        for (const QString& t : ATimes) {
            ++n;
            lines << QStringLiteral("%1\t01.03.2026 %2\t%3.000").arg(n).arg(t).arg(n);
        }
        const QString path = Dir + QLatin1Char('/') + AName + QStringLiteral(".DAT");
        WriteTextFileLines(path, lines);
        return path;
    }
    QStringList TsdRows(const QString& ADat)
    {
        QStringList rows;
        for (const QString& l : ReadTextFileLines(ChangeFileExt(ADat, QStringLiteral(".TSD"))))
            if (!l.startsWith(QLatin1Char('#')) && !l.isEmpty())
                rows << l;
        return rows;
    }
    QString Dir;
};

TEST_F(TsdRocTest, TenMinuteGridWithEmptyCellsMatchesTheHandWorkedFile)
{
    const QString dat = Dir + QStringLiteral("/gap.DAT");
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("conversion/tsd_roc/gap.DAT")), dat));
    TsdInterval() = 1;
    TsdIncludeEmptyCells() = true;
    QString error;
    ASSERT_TRUE(ConvertDatToTsd(dat, &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(Dir + QStringLiteral("/gap.TSD")), ReadAll(FixturePath(QStringLiteral("conversion/tsd_roc/gap.TSD"))));
    // Its count is its own: it reads back with every row, nothing said.
    const auto tsd = TData::CreateFromFile(Dir + QStringLiteral("/gap.TSD"));
    EXPECT_EQ(tsd->DataCount2(), 4);
    EXPECT_TRUE(tsd->IsNull(0, 2));
    EXPECT_EQ(tsd->ReadWarning(), QString());
}

TEST_F(TsdRocTest, GridCases)
{
    struct TCase {
        const char* Name;
        uint8_t Interval;
        bool Empty;
        QStringList Times;
        QStringList Rows;
    } cases[] = {
        // One-hour grid from 10:37: the alignment gives up after 101 steps
        // (10:26:54), the clock starts at 11:26:54; the 11:00 row is kept.
        {"hour",
         0,
         true,
         {"10:37:00", "10:52:00", "11:00:00", "11:01:00"},
         {"3\t01.03.2026 11:00:00\t3.000"}},
        // A later row in the same grid minute repeats the minute: dropped.
        {"repeated minute",
         1,
         false,
         {"10:10:00", "11:10:00"},
         {"1\t01.03.2026 10:10:00\t1.000"}},
        // The same with empty cells: placeholders at 10:20 .. 11:00.
        {"repeated minute, empty cells",
         1,
         true,
         {"10:10:00", "11:10:00"},
         {"1\t01.03.2026 10:10:00\t1.000", "2\t01.03.2026 10:20:00\t____", "2\t01.03.2026 10:30:00\t____",
          "2\t01.03.2026 10:40:00\t____", "2\t01.03.2026 10:50:00\t____", "2\t01.03.2026 11:00:00\t____"}},
        // Every minute: the second row of a minute is dropped.
        {"minute",
         3,
         false,
         {"10:00:00", "10:00:30", "10:01:00"},
         {"1\t01.03.2026 10:00:00\t1.000", "3\t01.03.2026 10:01:00\t3.000"}},
        // Five minutes: 10:05 kept, 10:07 not.
        {"five", 2, false, {"10:05:00", "10:07:00", "10:10:00"},
         {"1\t01.03.2026 10:05:00\t1.000", "3\t01.03.2026 10:10:00\t3.000"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TsdInterval() = c.Interval;
        TsdIncludeEmptyCells() = c.Empty;
        const QString dat = WriteDat(QStringLiteral("case"), c.Times);
        ASSERT_TRUE(ConvertDatToTsd(dat));
        EXPECT_EQ(TsdRows(dat), c.Rows);
    }
}

TEST_F(TsdRocTest, MissingDatIsReportedAndMakesNoFile)
{
    TRecordedBoxes boxes{QStringLiteral(": ")};
    SetMessageBoxPresenter(&boxes);
    QString error;
    EXPECT_FALSE(ConvertDatToTsd(Dir + QStringLiteral("/none.MID"), &error));
    EXPECT_FALSE(QFileInfo::exists(Dir + QStringLiteral("/none.TSD")));
    SetMessageBoxPresenter(nullptr);
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_TRUE(boxes.Shown[0].startsWith(QStringLiteral("File Not Found: "))) << boxes.Shown[0].toStdString();
    EXPECT_TRUE(boxes.Shown[0].endsWith(QStringLiteral("none.DAT Not found\rTerminating DAT->TSD conversion!")))
        << boxes.Shown[0].toStdString();
}

// A data set of one series ACaption with values one minute apart.
std::unique_ptr<TData> OneSeries(const QString& AAxis, const QString& ACaption, const std::vector<double>& AValues,
                                 const std::vector<double>& AMinutes)
{
    auto d = std::make_unique<TData>();
    d->SetFullPath(QStringLiteral("/data/ABC.DAT"));
    d->AddMeta(QStringLiteral("#B\tCreated:\t20.03.2026 09:15:30"));
    d->AddMeta_Axis(0, AAxis, 0, false);
    d->AddMeta_Series(0, ACaption, 0, 0, ACaption, 1);
    d->AddMeta_Chart(QStringLiteral("ABCDAT"), QString());
    d->ApplyMeta(*d);
    const double t0 = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
    for (size_t i = 0; i < AValues.size(); ++i)
        d->Add2Graph(static_cast<int64_t>(i + 1), t0 + AMinutes[i] / 1440.0,
                     {std::isnan(AValues[i]) ? TRowValue() : TRowValue(AValues[i])});
    return d;
}

std::vector<double> RocValues(const TData& ARoc)
{
    std::vector<double> v;
    for (int i = 0; i < ARoc.DataCount2(); ++i)
        v.push_back(ARoc.IsNull(0, i) ? NAN : ARoc.ReadMeas(0, i));
    return v;
}

TEST_F(TsdRocTest, RatesOfChange)
{
    struct TCase {
        const char* Name;
        uint16_t Unit;
        bool Milli;
        const char* Axis;
        const char* Caption;
        std::vector<double> Values, Minutes, Rates;
        const char* Column;
    } cases[] = {
        // 350 to 10 degrees a minute later: +20 per minute, not -340.
        {"compass", 1, false, "Heading(°)", "Comp.Head(°)", {350, 10, 350}, {0, 1, 2}, {0, 20, -20}, "Comp.Head(°/min)"},
        {"no unit", 3, false, "T(°C)", "Temp(°C)", {1.0, 1.5, 3.0}, {0, 1, 5}, {0, 0.5, 1.5}, "Temp(°C)"},
        {"milli per hour", 0, true, "T(°C)", "Temp(°C)", {1.0, 1.5}, {0, 30}, {0, 1000}, "Temp(m°C/hour)"},
        {"seconds", 2, false, "T(°C)", "Temp(°C)", {1.0, 1.6}, {0, 1}, {0, 0.01}, "Temp(°C/sec)"},
        // A null row stays null and does not move the previous value.
        {"null", 1, false, "T(°C)", "Temp(°C)", {1.0, NAN, 3.0}, {0, 1, 2}, {0, NAN, 1}, "Temp(°C/min)"},
        // Two rows at one time: the change over 100000000.
        {"same time", 1, false, "T(°C)", "Temp(°C)", {1.0, 200000001.0}, {0, 0}, {0, 2}, "Temp(°C/min)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        RocTimeUnit() = c.Unit;
        RocMilli() = c.Milli;
        auto source = OneSeries(QString::fromUtf8(c.Axis), QString::fromUtf8(c.Caption), c.Values, c.Minutes);
        std::unique_ptr<TData> roc = MakeRocData(*source);
        const std::vector<double> got = RocValues(*roc);
        ASSERT_EQ(got.size(), c.Rates.size());
        for (size_t i = 0; i < got.size(); ++i) {
            if (std::isnan(c.Rates[i]))
                EXPECT_TRUE(std::isnan(got[i])) << i;
            else
                // Times are day fractions: exact to far below the rates' decimals.
                EXPECT_NEAR(got[i], c.Rates[i], 1e-5 * std::max(1.0, std::fabs(c.Rates[i]))) << i;
        }
        EXPECT_EQ(roc->MeasurementNumber(1), 2u);
        EXPECT_EQ(roc->ReadDate(1), source->ReadDate(1));
        ASSERT_EQ(roc->SeriesInfoCount(), 1);
        EXPECT_EQ(roc->GetSeries(0).FColumnCaption, QString::fromUtf8(c.Column));
    }
}

TEST_F(TsdRocTest, RocMetaLinesOfADataFile)
{
    RocTimeUnit() = 1;
    RocMilli() = true;
    std::unique_ptr<TData> roc = ConvertDatToRoc(FixturePath(QStringLiteral("conversion/tsd_roc/gap.DAT")));
    QStringList meta = roc->MetaLines();
    EXPECT_TRUE(meta.contains(QStringLiteral("##\tAxis\t0\tTemperature(m°C/min)\tclRed\tFALSE"))) << meta.join('\n').toStdString();
    EXPECT_TRUE(meta.contains(QStringLiteral("##\tSeries\t0\tTemp(°C)\tclRed\t0\tTemp(m°C/min)\t0")));
    EXPECT_TRUE(meta.contains(QStringLiteral("##\tChart\tgapROC\tRate Of Change:(Change in Unit Value)/min")));
    EXPECT_FALSE(meta.contains(QStringLiteral("##\tChart\t1A0001DAT\t")));
    // One degree a minute, then one degree over the eleven-minute gap.
    ASSERT_EQ(roc->DataCount2(), 29);
    EXPECT_EQ(roc->ReadMeas(0, 0), 0.0);
    EXPECT_NEAR(roc->ReadMeas(0, 1), 1000.0, 1e-4);
    EXPECT_NEAR(roc->ReadMeas(0, 23), 1000.0 / 11, 1e-4);
}

// The .ROC of a .DAT whose last row is the value the recorder held in RAM
// (its other channels absent) keeps that row; one of a .DAT whose meta line
// adds a series beyond its channels is made without harm, that series null.
TEST_F(TsdRocTest, RocOfTheRamTailRowAndOfASeriesBeyondTheChannels)
{
    RocTimeUnit() = 1;
    RocMilli() = false;
    RocDecimals() = 3;
    for (const char* name : {"ram_tail.DAT", "extra_series.DAT"})
        ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("data/as_written/") + QLatin1StringView(name)),
                                Dir + QLatin1Char('/') + QLatin1StringView(name)));

    std::unique_ptr<TData> roc = ConvertDatToRoc(Dir + QStringLiteral("/ram_tail.DAT"));
    ASSERT_EQ(roc->DataCount2(), 4);
    EXPECT_EQ(roc->MeasurementNumber(3), 4u);
    EXPECT_NEAR(roc->ReadMeas(0, 3), 0.03, 1e-9);  // 10.010 to 10.040 in a minute
    for (int s = 1; s < roc->SeriesCount(); ++s)
        EXPECT_TRUE(roc->IsNull(s, 3)) << s;
    // Written and read again, the row is still there.
    roc->SetFullPath(Dir + QStringLiteral("/ram_tail.ROC"));
    roc->WriteToFile(QStringLiteral("\t"), DataFormatSettings());
    const auto again = TData::CreateFromFile(Dir + QStringLiteral("/ram_tail.ROC"));
    ASSERT_EQ(again->DataCount2(), 4);
    EXPECT_NEAR(again->ReadMeas(0, 3), 0.03, 1e-9);
    EXPECT_EQ(again->ReadWarning(), QString());

    roc = ConvertDatToRoc(Dir + QStringLiteral("/extra_series.DAT"));
    ASSERT_EQ(roc->DataCount2(), 2);
    ASSERT_EQ(roc->SeriesCount(), 8);
    EXPECT_NEAR(roc->ReadMeas(0, 1), 0.03, 1e-9);
    for (int s = 1; s < 8; ++s)
        EXPECT_TRUE(roc->IsNull(s, 0) && roc->IsNull(s, 1)) << s;
}

}  // namespace
