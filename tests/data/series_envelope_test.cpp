#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "data/series_envelope.h"

namespace {

std::vector<QPointF> ToVector(const QList<QPointF>& p)
{
    return std::vector<QPointF>(p.begin(), p.end());
}

}  // namespace

TEST(SeriesEnvelope, FewRowsAreDrawnAsTheyAreWithTheNeighboursOutsideAndNullsSkipped)
{
    const std::vector<double> x = {1, 2, 3, 4, 5, 6};
    const std::vector<double> y = {10, 20, 1e11, 40, 50, 60};
    const std::vector<uint8_t> nulls = {0, 0, 1, 0, 0, 0};
    QList<QPointF> p;
    BuildSeriesEnvelope(x, y, nulls, 6, 2.5, 4.5, 100, p);
    // Row 1 before the range (row 2 is null), row 3 inside, row 4 after it.
    EXPECT_EQ(ToVector(p), (std::vector<QPointF>{{2, 20}, {4, 40}, {5, 50}}));

    BuildSeriesEnvelope(x, y, nulls, 6, 0, 100, 100, p);
    EXPECT_EQ(p.size(), 5);
    BuildSeriesEnvelope(x, y, nulls, 0, 0, 100, 100, p);
    EXPECT_TRUE(p.isEmpty());
    BuildSeriesEnvelope(x, y, {}, 6, 7, 8, 100, p);  // right of all rows: only the last
    EXPECT_EQ(ToVector(p), (std::vector<QPointF>{{6, 60}}));
}

TEST(SeriesEnvelope, EachPixelColumnKeepsItsExtremesInRowOrder)
{
    // 8 rows on 2 columns of [0, 8): column 0 rows 0..3, column 1 rows 4..7.
    const std::vector<double> x = {0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<double> y = {5, 9, 1, 5, 3, 3, 2, 8};
    QList<QPointF> p;
    BuildSeriesEnvelope(x, y, {}, 8, 0, 8, 2, p);
    EXPECT_EQ(ToVector(p), (std::vector<QPointF>{{1, 9}, {2, 1}, {6, 2}, {7, 8}}));
    // A null minimum gives way to the next smallest value.
    const std::vector<uint8_t> nulls = {0, 0, 1, 0, 0, 0, 1, 0};
    BuildSeriesEnvelope(x, y, nulls, 8, 0, 8, 2, p);
    EXPECT_EQ(ToVector(p), (std::vector<QPointF>{{0, 5}, {1, 9}, {4, 3}, {7, 8}}));
}

TEST(SeriesEnvelope, LargeSeriesKeepEveryColumnsMinimumAndMaximum)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-50, 50);
    const int n = 200000;
    std::vector<double> x(n), y(n);
    std::vector<uint8_t> nulls(n);
    for (int i = 0; i < n; ++i) {
        x[i] = 1000 + i * 0.5;
        y[i] = value(rng);
        nulls[i] = (i % 97 == 0) ? 1 : 0;
    }
    const double lo = x[12345] + 0.1, hi = x[187654] - 0.1;
    const int pixels = 700;
    QList<QPointF> p;
    BuildSeriesEnvelope(x, y, nulls, n, lo, hi, pixels, p);
    EXPECT_LE(p.size(), 2 * pixels + 2);
    // Ascending in time, first and last outside the range.
    for (qsizetype i = 1; i < p.size(); ++i)
        ASSERT_LT(p[i - 1].x(), p[i].x());
    EXPECT_EQ(p.front().x(), x[12345]);
    EXPECT_EQ(p.back().x(), x[187654]);
    // Overall extremes of the range are among the points.
    double mn = 1e300, mx = -1e300;
    for (int i = 12346; i < 187654; ++i)
        if (!nulls[i]) {
            mn = std::min(mn, y[i]);
            mx = std::max(mx, y[i]);
        }
    double pmn = 1e300, pmx = -1e300;
    for (qsizetype i = 1; i + 1 < p.size(); ++i) {
        pmn = std::min(pmn, p[i].y());
        pmx = std::max(pmx, p[i].y());
    }
    EXPECT_EQ(pmn, mn);
    EXPECT_EQ(pmx, mx);
    // Per column: brute force over one column in the middle.
    const double per = (hi - lo) / pixels;
    const int col = 350;
    double cmn = 1e300, cmx = -1e300;
    for (int i = 0; i < n; ++i)
        if (!nulls[i] && x[i] >= lo + col * per && x[i] < lo + (col + 1) * per) {
            cmn = std::min(cmn, y[i]);
            cmx = std::max(cmx, y[i]);
        }
    bool seenMin = false, seenMax = false;
    for (const QPointF& q : p)
        if (q.x() >= lo + col * per && q.x() < lo + (col + 1) * per) {
            seenMin = seenMin || q.y() == cmn;
            seenMax = seenMax || q.y() == cmx;
        }
    EXPECT_TRUE(seenMin);
    EXPECT_TRUE(seenMax);
}
