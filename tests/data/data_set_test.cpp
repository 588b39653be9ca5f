#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "data/data_set.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/text_codec.h"

namespace {
class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override { ResetGlobals(); }
    void TearDown() override { ResetGlobals(); }
};

// A data set with n series on one axis and row storage.
void AddSeries(TData& d, int n)
{
    if (d.AxesCount() == 0)
        d.AddAxis(QStringLiteral("Values"), clBlack, false);
    for (int k = 0; k < n; ++k)
        d.AddSeries(0, QStringLiteral("S%1").arg(k), QStringLiteral("S%1").arg(k), clRed, 2);
}
}  // namespace

TEST_F(DataSetTest, CapacityAndRowAppends)
{
    TData d;
    d.SetArrays(0);
    EXPECT_EQ(d.Capacity(), 1024);
    AddSeries(d, 3);  // series added after SetArrays get storage with the first row

    // Fewer values than series: the rest are null; more: the extra ones are ignored.
    d.Add(7, 1.5, {1.25});
    d.Add(8, 2.5, {1.0, 2.0, 3.0, 4.0});
    ASSERT_EQ(d.DataCount2(), 2);
    EXPECT_EQ(d.MeasurementNumber(0), 7u);
    EXPECT_EQ(d.ReadDate(0), 1.5);
    EXPECT_EQ(d.ReadMeas(0, 0), 1.25);
    EXPECT_FALSE(d.IsNull(0, 0));
    EXPECT_TRUE(d.IsNull(1, 0));
    EXPECT_TRUE(d.IsNull(2, 0));
    EXPECT_EQ(d.ReadMeas(2, 1), 3.0);
    EXPECT_FALSE(d.IsNull(2, 1));

    // A Null value: Add stores the sentinel with the flag clear, Add2Graph sets the flag.
    d.Add(9, 3.0, {std::nullopt, 1.0, 1.0});
    EXPECT_EQ(d.ReadMeas(0, 2), NullSentinel);
    EXPECT_FALSE(d.IsNull(0, 2));
    d.Add2Graph(10, 4.0, {std::nullopt, 1.0, 1.0});
    EXPECT_TRUE(d.IsNull(0, 3));

    // Rows grow the arrays by doubling, so a long load is linear.
    TData big;
    AddSeries(big, 1);
    for (int i = 0; i < 100000; ++i)
        big.Add2Graph(i, i, {static_cast<double>(i)});
    EXPECT_EQ(big.DataCount2(), 100000);
    EXPECT_LT(big.Capacity(), 2 * 100000 + 1024);
    EXPECT_EQ(big.ReadMeas(0, 99999), 99999.0);

    // A shrink cuts rows off and the count with them.
    big.SetArrays(10);
    EXPECT_EQ(big.DataCount2(), 10);
}

TEST_F(DataSetTest, StationaryRecorderChunks)
{
    CreateCurrentLogger({PelluneCTDnr, TavikQuelpNr});
    CurrentLogger().SetTypeNr(PelluneCTDnr);
    TData d;
    AddSeries(d, 1);
    d.SetArrays(11000);
    for (int i = 0; i < 10000; ++i)
        d.Add(i, i, {1.0});
    EXPECT_FALSE(DataChunkFull());
    d.Add(10000, 10000, {1.0});
    EXPECT_TRUE(DataChunkFull());
    EXPECT_EQ(d.Capacity(), 11000);

    // After a flush the rows are reused; a flag of the last chunk must not stay.
    d.Add(1, 1, {});
    d.ClearDataCount();
    d.Add(1, 1, {std::nullopt});
    EXPECT_FALSE(d.IsNull(0, 0));

    // Online measuring ignores the chunk limit.
    DataChunkFull() = false;
    OnlineMeasurementActive() = true;
    for (int i = 0; i < 10001; ++i)
        d.Add(i, i, {1.0});
    EXPECT_FALSE(DataChunkFull());
}

// A conversion thread's run of rows: plain values with a mask of the Null
// ones, under Add's rules.
TEST_F(DataSetTest, RowRunAddsAsAddDoes)
{
    constexpr double S = NullSentinel;
    struct TCase {
        const char* Name;
        std::vector<double> Values;
        uint32_t Nulls;
        // Of the three series: the value stored (for a flag clear) and the flag.
        double Stored[3];
        bool Flagged[3];
    };
    const std::vector<TCase> cases = {
        {"every value", {1.5, -2.0, 3.25}, 0, {1.5, -2.0, 3.25}, {false, false, false}},
        {"a Null stores the sentinel, flag clear", {1.5, 7.0, 3.25}, 0b010, {1.5, S, 3.25}, {false, false, false}},
        {"fewer values than series", {4.0}, 0, {4.0, 0, 0}, {false, true, true}},
        {"a mask bit past the values is ignored", {4.0}, 0b110, {4.0, 0, 0}, {false, true, true}},
        {"more values than series", {1.0, 2.0, 3.0, 9.0}, 0b1000, {1.0, 2.0, 3.0}, {false, false, false}},
        {"no values", {}, 0, {0, 0, 0}, {true, true, true}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TData d;
        AddSeries(d, 3);
        TData::TRowRun run(&d);
        ASSERT_TRUE(run);
        // A row flagged before: the run's row reusing it must not keep the flags.
        d.Add2Graph(1, 1, {});
        d.ClearDataCount();
        run.Add(42, 2.5, c.Values.data(), static_cast<int>(c.Values.size()), c.Nulls);
        ASSERT_EQ(d.DataCount2(), 1);
        EXPECT_EQ(d.MeasurementNumber(0), 42u);
        EXPECT_EQ(d.ReadDate(0), 2.5);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(d.IsNull(j, 0), c.Flagged[j]) << j;
            if (!c.Flagged[j])
                EXPECT_EQ(d.ReadMeas(j, 0), c.Stored[j]) << j;
        }
    }

    // Past the room the arrays grow and keep every row.
    TData grown;
    AddSeries(grown, 2);
    grown.SetArrays(10);
    TData::TRowRun run(&grown);
    for (int i = 0; i < 3000; ++i) {
        const double values[2] = {double(i), -double(i)};
        run.Add(static_cast<uint32_t>(i), i * 0.25, values, 2, i % 5 == 0 ? 0b01u : 0u);
    }
    ASSERT_EQ(grown.DataCount2(), 3000);
    bool same = true;
    for (int i = 0; i < 3000; ++i)
        same = same && grown.MeasurementNumber(i) == static_cast<uint32_t>(i) && grown.ReadDate(i) == i * 0.25 &&
               grown.ReadMeas(0, i) == (i % 5 == 0 ? NullSentinel : i) && grown.ReadMeas(1, i) == -i &&
               !grown.IsNull(0, i) && !grown.IsNull(1, i);
    EXPECT_TRUE(same);

    // No set: nothing to add to.
    EXPECT_FALSE(TData::TRowRun(nullptr));
}

// The chunk rule holds for a run as for Add: a stationary recorder's set
// raises the flag once its rows exceed the chunk, other recorders' and
// online measuring's never.
TEST_F(DataSetTest, RowRunKeepsTheChunkRule)
{
    struct TCase {
        TLoggerType Type;
        bool Online;
        bool Raised;
    };
    for (const TCase& c : {TCase{PelluneCTDnr, false, true}, TCase{PelluneRoderUsbNr, false, true},
                           TCase{PelluneCTDnr, true, false}, TCase{TavikTarvoActNr, false, false}}) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.Type) << (c.Online ? " online" : ""));
        ResetGlobals();
        CreateCurrentLogger({c.Type});
        CurrentLogger().SetTypeNr(c.Type);
        OnlineMeasurementActive() = c.Online;
        DataChunkRows() = 100;
        TData d;
        AddSeries(d, 1);
        TData::TRowRun run(&d);
        const double one = 1.0;
        for (int i = 0; i < 100; ++i)
            run.Add(static_cast<uint32_t>(i), i, &one, 1, 0);
        EXPECT_FALSE(DataChunkFull());
        run.Add(100, 100, &one, 1, 0);
        EXPECT_EQ(DataChunkFull(), c.Raised);
    }
}

TEST_F(DataSetTest, SetValueGrowsItsSeriesOnly)
{
    TData d;
    AddSeries(d, 2);
    d.SetArrays(16);
    d.SetValue(1, 16, 5.5);
    EXPECT_EQ(d.YValue(1).size(), 1016u);
    EXPECT_EQ(d.YValue(0).size(), 16u);
    EXPECT_EQ(d.ReadMeas(1, 16), 5.5);
    EXPECT_FALSE(d.IsNull(1, 16));
    EXPECT_EQ(d.DataCount2(), 0);
}

// Row storage is not zero-filled when it is made: only the rows Add writes
// and the rows a change brings under the count may be read, and those must
// hold what was written or zero, never a stale flag.
TEST_F(DataSetTest, RowsBelowTheCountAreAlwaysSet)
{
    // A set outgrowing its first room keeps every row, flags included.
    TData grown;
    AddSeries(grown, 2);
    grown.SetArrays(100);
    for (int i = 0; i < 5000; ++i)
        grown.Add(i, i * 0.5, {i % 3 == 0 ? TRowValue() : TRowValue(i), 1.0});
    for (int i = 0; i < 5000; i += 7)
        grown.Add(i, 0, {});
    ASSERT_EQ(grown.DataCount2(), 5000 + 715);
    bool same = true;
    for (int i = 0; i < 5000; ++i)
        same = same && grown.MeasurementNumber(i) == static_cast<uint32_t>(i) && grown.ReadDate(i) == i * 0.5 &&
               grown.ReadMeas(0, i) == (i % 3 == 0 ? NullSentinel : i) && !grown.IsNull(0, i) &&
               !grown.IsNull(1, i);
    for (int i = 5000; i < grown.DataCount2(); ++i)
        same = same && grown.IsNull(0, i) && grown.IsNull(1, i);
    EXPECT_TRUE(same);

    // Rows counted before a series existed, or brought under the count,
    // read as zero and not null.
    struct TCase {
        const char* Name;
        std::function<void(TData&)> Change;
        int Row;  // of series 1
    };
    const std::vector<TCase> cases = {
        {"series added after rows", [](TData& d) { AddSeries(d, 1); d.Add(4, 4, {1.0, 2.0}); }, 2},
        {"series added, then room set",
         [](TData& d) {
             AddSeries(d, 1);
             d.SetArrays(5000);
         },
         2},
        {"count set past the room", [](TData& d) { AddSeries(d, 1); d.SetDataCount(3000); }, 2500},
        {"value set past the room", [](TData& d) { AddSeries(d, 1); d.SetValue(1, 4000, 1.0); }, 3500},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TData d;
        AddSeries(d, 1);
        d.SetArrays(2048);
        for (int i = 0; i < 3; ++i)
            d.Add(i, i, {1.0});
        c.Change(d);
        ASSERT_GE(d.SeriesCount(), 2);
        ASSERT_GT(d.YValue(1).size(), static_cast<size_t>(c.Row));
        EXPECT_EQ(d.ReadMeas(1, c.Row), 0.0);
        EXPECT_FALSE(d.IsNull(1, c.Row));
    }
}

TEST_F(DataSetTest, MetaBuildersAndApplyMeta)
{
    TData d;
    d.AddMeta_Axis(0, QString::fromUtf8("Depth(m)"), clBlue, true);
    d.AddMeta_Axis(1, QStringLiteral("Tilt"), 0x404080, false);
    d.AddMeta_Series(0, QStringLiteral("Depth(m)"), clBlue, 0, QStringLiteral("Depth"), 2);
    d.AddMeta_Series2(1, QStringLiteral("Tilt-X"), 0xFF0080, 1, QStringLiteral("X"), QStringLiteral("1"));
    d.AddMeta_Chart(QStringLiteral("Caption"), QStringLiteral("Sub"));
    d.AddMeta_Recorder(4, TavikQuelpNr, 1234);
    d.AddMeta_HistogramSetting(5);
    d.AddMeta_PuSettings(QStringLiteral("60"), QStringLiteral("12.5"), QStringLiteral("3:00"), QString());
    EXPECT_EQ(d.GetMeta(0), QStringLiteral("##\tAxis\t0\tDepth(m)\tclBlue\tTrue"));
    EXPECT_EQ(d.GetMeta(1), QStringLiteral("##\tAxis\t1\tTilt\t$00404080\tFalse"));
    EXPECT_EQ(d.GetMeta(3), QStringLiteral("##\tSeries\t1\tTilt-X\t$00FF0080\t1\tX\t1"));
    EXPECT_EQ(d.GetMeta(5), QStringLiteral("##\tRecorder\t4\tTavik Quelp\t1234"));

    d.ApplyMeta(d);
    ASSERT_EQ(d.AxesCount(), 2);
    EXPECT_EQ(d.GetAxis(0), (TAxis{0, QStringLiteral("Depth(m)"), clBlue, true}));
    EXPECT_EQ(d.GetSeries(1), (TSeries{1, QStringLiteral("Tilt-X"), 0xFF0080, 1, QStringLiteral("X"), 1}));
    EXPECT_EQ(d.SeriesCount(), 2);
    EXPECT_EQ(d.GetDecimals(0), 2);
    EXPECT_EQ(d.Caption(), QStringLiteral("Caption"));
    EXPECT_EQ(d.SubTitle(), QStringLiteral("Sub"));
    EXPECT_EQ(d.Recorder2(), (TRecorder{TavikQuelpNr, 1234, 4}));
    EXPECT_TRUE(d.HistogramSet());
    EXPECT_EQ(d.HistogramSetting2(), 5);
    EXPECT_TRUE(d.Pu().FActive);
    EXPECT_EQ(d.Pu().FPuTime, QStringLiteral("3:00"));
}

TEST_F(DataSetTest, ApplyMetaLineRules)
{
    TData d;
    d.AddMeta(QStringLiteral("##\tChart\tOnly caption"));
    d.AddMeta(QStringLiteral("##\tHistogram setting\t1"));        // lower-case s: skipped
    d.AddMeta(QStringLiteral("##\tRecorder\t1\tNo such recorder\t5"));  // unknown type: skipped
    d.AddMeta(QStringLiteral("##\tAxis\t3\tFour\tclGreen\tfalse"));
    d.AddMeta(QStringLiteral("##\tSeries\t5\tSix\t255\t3\tSix\t4"));
    d.AddMeta(QStringLiteral("##\tSeries\t1\ttoo\tfew"));  // wrong field count: skipped
    d.AddMeta(QStringLiteral("# \tAxis\t0\tx\tclRed\tFalse"));
    d.ApplyMeta(d);
    EXPECT_EQ(d.Caption(), QStringLiteral("Only caption"));
    EXPECT_EQ(d.SubTitle(), QString());
    EXPECT_FALSE(d.HistogramSet());
    EXPECT_EQ(d.Recorder2(), TRecorder());
    ASSERT_EQ(d.AxesCount(), 4);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(d.GetAxis(k), (TAxis{k, QString(), 0, false}));
    EXPECT_EQ(d.GetAxis(3), (TAxis{3, QStringLiteral("Four"), clGreen, false}));
    EXPECT_EQ(d.SeriesCount(), 6);
    EXPECT_EQ(d.GetSeries(5).FColor, clRed);
    EXPECT_EQ(d.GetDecimals(5), 4);

    // Text the meta cannot read raises; the lines before stay applied.
    for (const char* bad : {"##\tAxis\tx\tA\tclRed\tFalse", "##\tAxis\t0\tA\tclNoSuch\tFalse",
                            "##\tAxis\t0\tA\tclRed\tmaybe", "##\tSeries\t-1\tA\tclRed\t0\tA\t1",
                            "##\tSeries\t100000000\tA\tclRed\t0\tA\t1"}) {
        TData e;
        e.AddMeta(QStringLiteral("##\tChart\tBefore\t"));
        e.AddMeta(QString::fromLatin1(bad));
        EXPECT_THROW(e.ApplyMeta(e), EConvertError) << bad;
        EXPECT_EQ(e.Caption(), QStringLiteral("Before"));
    }
}

TEST_F(DataSetTest, IteratorSkipsNulls)
{
    TData d;
    AddSeries(d, 2);
    d.Add2Graph(1, 10, {std::nullopt, 1.0});
    d.Add2Graph(2, 20, {2.0, std::nullopt});
    d.Add2Graph(3, 30, {std::nullopt, 3.0});
    d.Add2Graph(4, 40, {4.0, 4.0});

    TDataIteratorSkipNulls it(d, 0);
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.GetTime(), 20);
    EXPECT_EQ(it.GetValue(), 2.0);
    it.SetValue(-2.0);
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.GetTime(), 40);
    EXPECT_FALSE(it.Next());
    EXPECT_EQ(d.ReadMeas(0, 1), -2.0);

    TData allNull;
    AddSeries(allNull, 1);
    allNull.Add2Graph(1, 1, {std::nullopt});
    allNull.Add2Graph(2, 2, {std::nullopt});
    TDataIteratorSkipNulls none(allNull, 0);
    EXPECT_FALSE(none.Next());
}
