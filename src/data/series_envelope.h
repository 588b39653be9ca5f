#pragma once
#include <QList>
#include <QPointF>
#include <cstdint>
#include <span>

// The points a chart draws of one series: of the rows inside the visible
// time range, per pixel column only the smallest and the largest value (in
// row order, at their own times), plus the nearest row outside each end so
// that the line runs to the edges. A million-row series is drawn from a few
// thousand points and looks the same as all of them drawn. Null rows are
// skipped: the line joins the values on either side.
//
// AX ascending, ACount rows; ANulls one byte per row (non-zero = null), or
// empty. APoints is replaced; its storage is reused between calls.
void BuildSeriesEnvelope(std::span<const double> AX, std::span<const double> AY, std::span<const uint8_t> ANulls,
                         int ACount, double AMin, double AMax, int APixels, QList<QPointF>& APoints);
