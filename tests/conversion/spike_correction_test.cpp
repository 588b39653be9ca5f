/*
 * Builds small one-series data sets in memory, runs the single-spike correction over them and
 * compares the rows that come back. The correction records are global state: a test switches one
 * on through the pointer GetRecord returns, and Execute finds it again from the series caption.
 * The fixture therefore resets the globals before and after a test, and the table test also
 * restores the defaults before each case. A null row travels as NaN both ways, into the data set
 * and out of it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "conversion/spike_correction.h"
#include "data/data_set.h"
#include "foundation/date_time.h"
#include "foundation/globals_registry.h"

namespace {

// Times are counted in days, so one second is 1/86400 of the unit.
constexpr double Second = 1.0 / 86400.0;

class SpikeCorrectionTest : public ::testing::Test {
protected:
    void SetUp() override { ResetGlobals(); }
    void TearDown() override { ResetGlobals(); }

    // One series ACaption with the values at AStep seconds apart; a NaN is a null row.
    static std::unique_ptr<TData> Series(const QString& ACaption, std::vector<double> AValues, double AStep)
    {
        auto d = std::make_unique<TData>();
        d->AddAxis(QStringLiteral("A"), 0, false);
        d->AddSeries(0, ACaption, ACaption, 0, 1);
        const double t0 = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
        for (size_t i = 0; i < AValues.size(); ++i) {
            // The NaN has to become an empty TRowValue here; passed on as a number it would be a
            // value in the row and not a null.
            const TRowValue v = std::isnan(AValues[i]) ? TRowValue() : TRowValue(AValues[i]);
            d->Add2Graph(static_cast<int64_t>(i + 1), t0 + static_cast<double>(i) * AStep * Second, {v});
        }
        return d;
    }
    // NaN is not equal to itself, so the result can be compared as a whole vector only when no
    // null is expected; the table test goes value by value for that reason.
    static std::vector<double> Values(const TData& d)
    {
        std::vector<double> v;
        for (int i = 0; i < d.DataCount2(); ++i)
            v.push_back(d.IsNull(0, i) ? NAN : d.ReadMeas(0, i));
        return v;
    }
};

TEST_F(SpikeCorrectionTest, DefaultsCorrectNothingAndLookUpByExactName)
{
    EXPECT_FALSE(TSingleSpikeCorrection::DoCorrection());
    ASSERT_NE(TSingleSpikeCorrection::GetRecord(QStringLiteral("HR")), nullptr);
    // Pointers are compared, not contents: both names must lead to one shared record, so a change
    // made under either name holds for the other.
    EXPECT_EQ(TSingleSpikeCorrection::GetRecord(QStringLiteral("HR")),
              TSingleSpikeCorrection::GetRecord(QStringLiteral("Heart rate")));
    EXPECT_EQ(TSingleSpikeCorrection::GetRecord(QStringLiteral("Tilt-Z"))->FLimit, 45.0);
    EXPECT_EQ(TSingleSpikeCorrection::GetRecord(QStringLiteral("temp")), nullptr);  // case matters
    auto d = Series(QStringLiteral("Heart rate(bpm)"), {60, 200, 62}, 1);
    TSingleSpikeCorrection::Execute(*d);
    EXPECT_EQ(Values(*d), (std::vector<double>{60, 200, 62}));

    // Switched on and reset: the defaults come back in the same records.
    PSpikeRecord hr = TSingleSpikeCorrection::GetRecord(QStringLiteral("HR"));
    hr->FDoCorrection = true;
    // With the identifiers overwritten, the lookup of "HR" below succeeds only if DefaultValues
    // restores the names as well as the switch.
    hr->FIdentifier = {QStringLiteral("X")};
    TSingleSpikeCorrection::DefaultValues();
    EXPECT_FALSE(hr->FDoCorrection);
    EXPECT_EQ(TSingleSpikeCorrection::GetRecord(QStringLiteral("HR")), hr);
}

TEST_F(SpikeCorrectionTest, TriplesAreCorrectedByTheRule)
{
    // A corrected middle value lies on the straight line between its neighbours: 60, 200, 62 gives
    // 61, and 10, 100, 40 on a slope gives 25. In the edge case the smaller jump is 67.5 - 22.5 =
    // 45, the tilt limit, and the neighbours differ by 22.5, half of it.
    struct TCase {
        const char* Name;
        const char* Caption;
        bool Slope;
        double Step;
        std::vector<double> In, Out;
    } cases[] = {
        {"heart spike 1 s apart", "Heart rate(bpm)", false, 1, {60, 200, 62}, {60, 61, 62}},
        {"same values 3 s apart", "Heart rate(bpm)", false, 3, {60, 200, 62}, {60, 200, 62}},
        {"tilt: neighbours disagree", "Tilt-X(°)", false, 1, {10, 100, 40}, {10, 100, 40}},
        {"tilt on a slope", "Tilt-X(°)", true, 1, {10, 100, 40}, {10, 25, 40}},
        // Jumps exactly the limit count, and |V0 - V2| exactly half of it.
        {"edges count", "Tilt-Y(°)", false, 1, {0, 67.5, 22.5}, {0, 11.25, 22.5}},
        {"too few rows", "Heart rate(bpm)", false, 1, {60, 200}, {60, 200}},
        // Null rows are passed over and do not break the triple.
        {"null inside", "HR", false, 0.5, {60, NAN, 200, NAN, 62}, {60, NAN, 61, NAN, 62}},
        {"two spikes, ends stay", "HR", false, 1, {60, 200, 62, 200, 64}, {60, 61, 62, 63, 64}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Without this the switch and the slope flag set by one case would still hold in the next
        // one that uses the same record.
        TSingleSpikeCorrection::DefaultValues();
        // Cuts the caption at the first "(", so "Heart rate(bpm)" is looked up as "Heart rate".
        QString name = QString::fromUtf8(c.Caption).section(QLatin1Char('('), 0, 0);
        PSpikeRecord r = TSingleSpikeCorrection::GetRecord(name);
        ASSERT_NE(r, nullptr);
        r->FDoCorrection = true;
        r->FSlope = c.Slope;
        auto d = Series(QString::fromUtf8(c.Caption), c.In, c.Step);
        TSingleSpikeCorrection::Execute(*d);
        const std::vector<double> got = Values(*d);
        ASSERT_EQ(got.size(), c.Out.size());
        for (size_t i = 0; i < got.size(); ++i) {
            if (std::isnan(c.Out[i]))
                EXPECT_TRUE(std::isnan(got[i])) << i;
            else
                // Times are day fractions: the line is exact to far below the values' decimals.
                EXPECT_NEAR(got[i], c.Out[i], 1e-5) << i;
        }
    }
}

TEST_F(SpikeCorrectionTest, ChannelsWithoutRecordOrTimeAreLeftAlone)
{
    // "Temp" has time 0 by default: switched on, it still corrects nothing.
    TSingleSpikeCorrection::GetRecord(QStringLiteral("Temp"))->FDoCorrection = true;
    auto temp = Series(QStringLiteral("Temp(°C)"), {1, 50, 1}, 1);
    TSingleSpikeCorrection::Execute(*temp);
    // An exact comparison is right here because the rows must not have been written at all; a
    // corrected value needs a tolerance.
    EXPECT_EQ(Values(*temp), (std::vector<double>{1, 50, 1}));
    // A caption without "(" is looked up whole; a blank before "(" is part of the name.
    TSingleSpikeCorrection::GetRecord(QStringLiteral("HR"))->FDoCorrection = true;
    auto whole = Series(QStringLiteral("HR"), {60, 200, 62}, 1);
    TSingleSpikeCorrection::Execute(*whole);
    EXPECT_NEAR(Values(*whole)[1], 61, 1e-5);
    auto blank = Series(QStringLiteral("HR (bpm)"), {60, 200, 62}, 1);
    TSingleSpikeCorrection::Execute(*blank);
    EXPECT_EQ(Values(*blank), (std::vector<double>{60, 200, 62}));
}

}  // namespace
