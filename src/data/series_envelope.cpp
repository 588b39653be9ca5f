/*
 * Turns one series into the points of its line in a single left-to-right pass without keeping
 * state between calls. Binary searches on the ascending x values find the visible rows, which are
 * then either copied whole or scanned one pixel column at a time. The two helpers look outward
 * past nulls for the neighbour on each side, so the output runs from the left neighbour through
 * the visible rows to the right neighbour, in row order.
 */
#include "data/series_envelope.h"

#include <algorithm>
#include <cmath>

namespace {

// The last non-null row at or before ARow (-1 when none).
int NonNullBefore(std::span<const uint8_t> ANulls, int ARow)
{
    // An empty mask means no row is null, so ARow is the answer as it stands, including -1 when
    // nothing lies before the range.
    if (ANulls.empty())
        return ARow;
    while (ARow >= 0 && ANulls[static_cast<size_t>(ARow)] != 0)
        --ARow;
    return ARow;
}

// The first non-null row at or after ARow, or -1 when the rows run out before ACount.
int NonNullFrom(std::span<const uint8_t> ANulls, int ARow, int ACount)
{
    if (ANulls.empty())
        return ARow < ACount ? ARow : -1;
    while (ARow < ACount && ANulls[static_cast<size_t>(ARow)] != 0)
        ++ARow;
    return ARow < ACount ? ARow : -1;
}

}  // namespace

void BuildSeriesEnvelope(std::span<const double> AX, std::span<const double> AY, std::span<const uint8_t> ANulls,
                         int ACount, double AMin, double AMax, int APixels, QList<QPointF>& APoints)
{
    APoints.clear();
    // The shortest span sets the count, so every index below is valid in all of them.
    ACount = std::min({ACount, static_cast<int>(AX.size()), static_cast<int>(AY.size())});
    if (!ANulls.empty())
        ACount = std::min(ACount, static_cast<int>(ANulls.size()));
    // Written as a negation so that a NaN limit is rejected too; equal limits pass.
    if (ACount <= 0 || !(AMax >= AMin))
        return;
    const double* x = AX.data();
    const double* y = AY.data();
    const uint8_t* nulls = ANulls.empty() ? nullptr : ANulls.data();

    // Rows inside the range: [first, end).
    const int first = static_cast<int>(std::lower_bound(x, x + ACount, AMin) - x);
    // Both limits are inclusive: with x = 1, 2, 2, 3 and the range 2..2, first is 1 and end is 3.
    // Searching from first keeps end from falling below it.
    const int end = static_cast<int>(std::upper_bound(x + first, x + ACount, AMax) - x);

    const int before = NonNullBefore(ANulls, first - 1);
    if (before >= 0)
        APoints.append(QPointF(x[before], y[before]));

    const int pixels = std::max(APixels, 1);
    const int inside = end - first;
    // A column gives up to two points, so thinning saves nothing up to this size: at 800 pixels,
    // 1600 rows are still copied.
    if (inside <= 2 * pixels) {
        // Few enough to draw every point.
        APoints.reserve(APoints.size() + inside + 1);
        for (int r = first; r < end; ++r)
            if (!nulls || nulls[r] == 0)
                APoints.append(QPointF(x[r], y[r]));
    } else {
        APoints.reserve(APoints.size() + 2 * pixels + 2);
        const double span = AMax - AMin;
        // With equal limits the visible rows share one x, and a width of 1 puts them all in the
        // first column.
        const double perPixel = span > 0 ? span / pixels : 1;
        int r = first;
        for (int column = 0; column < pixels && r < end; ++column) {
            // Rows of this column: x below the column's right edge (the last
            // column takes the rest).
            int stop = end;
            if (column + 1 < pixels) {
                const double edge = AMin + (column + 1) * perPixel;
                // A row exactly on the edge belongs to the next column: for 0..100 over 10 pixels,
                // x = 10 goes to column 1. Starting at r means no row is scanned twice.
                stop = static_cast<int>(std::lower_bound(x + r, x + end, edge) - x);
            }
            int lo = -1, hi = -1;
            double vlo = 0, vhi = 0;
            if (nulls) {
                for (int i = r; i < stop; ++i) {
                    if (nulls[i] != 0)
                        continue;
                    const double v = y[i];
                    if (lo < 0) {
                        lo = hi = i;
                        vlo = vhi = v;
                    } else if (v < vlo) {
                        lo = i;
                        vlo = v;
                    } else if (v > vhi) {
                        hi = i;
                        vhi = v;
                    }
                }
            } else if (stop > r) {
                lo = hi = r;
                vlo = vhi = y[r];
                for (int i = r + 1; i < stop; ++i) {
                    const double v = y[i];
                    if (v < vlo) {
                        lo = i;
                        vlo = v;
                    } else if (v > vhi) {
                        hi = i;
                        vhi = v;
                    }
                }
            }
            r = stop;
            // No rows here, or only null ones: nothing is added and the line bridges the column.
            if (lo < 0)
                continue;
            // Row order keeps x ascending: values 5, 9, 2 in rows 10 to 12 give lo 12 and hi 11,
            // so row 11 is added first.
            const int a = std::min(lo, hi);
            const int b = std::max(lo, hi);
            APoints.append(QPointF(x[a], y[a]));
            // A flat or single-row column has the same row as both extremes and gives one point.
            if (b != a)
                APoints.append(QPointF(x[b], y[b]));
        }
    }

    const int after = NonNullFrom(ANulls, end, ACount);
    if (after >= 0)
        APoints.append(QPointF(x[after], y[after]));
}
