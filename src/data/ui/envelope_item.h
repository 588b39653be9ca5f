#pragma once
#include <QGraphicsItem>
#include <QList>
#include <QPen>
#include <QPointF>
#include <functional>
#include <vector>

class QChart;
class QValueAxis;

// Draws the series of a chart from their envelopes as plain polylines over
// the plot area. The chart's own line series stay (they carry the name,
// pen, visibility and axes of each series) but hold no points: Qt's line
// series builds a stroked outline of every point for hit testing, which
// costs more than the drawing itself once a series has thousands of
// points.
class TEnvelopeItem : public QGraphicsItem {
public:
    struct TLine {
        const QList<QPointF>* Points = nullptr;
        QPen Pen;
        bool Visible = true;
        // The vertical axis, read when painting (ranges change without a
        // new envelope).
        const QValueAxis* Axis = nullptr;
    };
    explicit TEnvelopeItem(QChart* AChart);

    // The lines and the time range to draw; the item repaints.
    void SetLines(std::vector<TLine> ALines, double AMin, double AMax, bool AMarkers);

    QRectF boundingRect() const override;
    void paint(QPainter* APainter, const QStyleOptionGraphicsItem* AOption, QWidget* AWidget) override;

private:
    QChart* FChart;
    std::vector<TLine> FLines;
    double FMin = 0, FMax = 1;
    bool FMarkers = false;
    QPolygonF FPolygon;
};
