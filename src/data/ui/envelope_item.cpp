/*
 * Maps each visible line's points from time and axis values to pixels and strokes them inside the
 * chart's plot area. SetLines stores pointers to the point lists and axes, not copies, so both
 * must stay alive until they are replaced. Axis limits are read at each paint.
 */
#include "data/ui/envelope_item.h"

#include <QChart>
#include <QPainter>
#include <QValueAxis>

TEnvelopeItem::TEnvelopeItem(QChart* AChart) : QGraphicsItem(AChart), FChart(AChart)
{
    setZValue(10);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void TEnvelopeItem::SetLines(std::vector<TLine> ALines, double AMin, double AMax, bool AMarkers)
{
    prepareGeometryChange();
    FLines = std::move(ALines);
    FMin = AMin;
    FMax = AMax;
    FMarkers = AMarkers;
    update();
}

QRectF TEnvelopeItem::boundingRect() const
{
    return FChart->plotArea();
}

void TEnvelopeItem::paint(QPainter* APainter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF plot = FChart->plotArea();
    // Written as a negation so that NaN limits are rejected too, before the division below.
    if (plot.width() <= 0 || plot.height() <= 0 || !(FMax > FMin))
        return;
    APainter->save();
    APainter->setClipRect(plot);
    APainter->setRenderHint(QPainter::Antialiasing, false);
    const double sx = plot.width() / (FMax - FMin);
    for (const TLine& line : FLines) {
        if (!line.Visible || !line.Points || line.Points->isEmpty() || !line.Axis)
            continue;
        const double yMin = line.Axis->min(), yMax = line.Axis->max();
        const bool reverse = line.Axis->isReverse();
        if (!(yMax > yMin))
            continue;
        const double sy = plot.height() / (yMax - yMin);
        // The polygon is a member so its buffer is reused between lines and paints.
        FPolygon.resize(line.Points->size());
        QPointF* out = FPolygon.data();
        for (const QPointF& p : *line.Points) {
            // Pixel y grows downwards. With the plot from 100 to 300 and an axis from 0 to 50, sy
            // is 4 and value 10 lands at 260, or at 140 on a reversed axis.
            const double y = reverse ? plot.top() + (p.y() - yMin) * sy : plot.bottom() - (p.y() - yMin) * sy;
            *out++ = QPointF(plot.left() + (p.x() - FMin) * sx, y);
        }
        APainter->setPen(line.Pen);
        APainter->drawPolyline(FPolygon);
        if (FMarkers) {
            APainter->setBrush(line.Pen.color());
            for (const QPointF& p : FPolygon)
                APainter->drawRect(QRectF(p.x() - 1.5, p.y() - 1.5, 3, 3));
            APainter->setBrush(Qt::NoBrush);
        }
    }
    APainter->restore();
}
