/*
 * Turns mouse, wheel and hover input over a chart into signals, and paints the vertical time grid
 * and the cursor line on top of it. A press picks a drag mode from the button and the position;
 * moves and the release then act on that mode alone. Both pixel mappings and the painting rest on
 * the range given to SetTimeRange, so the owner has to keep it in step with the time axis shown.
 * The view changes neither the range nor the cursor time by itself: it reports the gesture and
 * waits to be told the new values.
 */
#include "data/ui/chart_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QWheelEvent>
#include <cmath>
#include <limits>

namespace {
// Pixels around the cursor line that grab it.
constexpr int kCursorGrab = 4;
// A rubber band shorter than this is a click.
constexpr int kMinBand = 4;
}  // namespace

// The cursor time starts as NaN, so no line is drawn or can be grabbed until SetCursorX gets a
// real time.
TChartView::TChartView(QChart* AChart, QWidget* AParent)
    : QChartView(AChart, AParent), FCursorX(std::numeric_limits<double>::quiet_NaN())
{
    // QChartView's own rubber band would zoom the chart directly; the band here is made in
    // mousePressEvent and only reported.
    setRubberBand(QChartView::NoRubberBand);
    setDragMode(QGraphicsView::NoDrag);
    // Without tracking, moves arrive only while a button is held, and the pointer could not change
    // its shape when it passes over the cursor line.
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing, false);
    // The cursor line is drawn in the foreground; without a full update it
    // leaves traces where it was.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
}

// Maps the plot area from chart to scene to viewport pixels, the coordinates in which mouse
// positions arrive.
QRectF TChartView::PlotRect() const
{
    return mapFromScene(chart()->mapToScene(chart()->plotArea())).boundingRect();
}

void TChartView::SetTimeRange(double AMin, double AMax)
{
    FMin = AMin;
    FMax = AMax;
    viewport()->update();
}

// Linear over the plot: with its left edge at 100, a width of 400 and the range 0 to 10, pixel 200
// gives 2.5. Pixels outside the plot give times outside the range. A plot without width gives the
// start of the range instead of dividing by zero.
double TChartView::TimeAtPixel(double APixelX) const
{
    const QRectF plot = PlotRect();
    if (plot.width() <= 0)
        return FMin;
    return FMin + (APixelX - plot.left()) / plot.width() * (FMax - FMin);
}

// The inverse of TimeAtPixel; an empty range maps to the left edge of the plot.
double TChartView::PixelAtTime(double AX) const
{
    const QRectF plot = PlotRect();
    if (FMax <= FMin)
        return plot.left();
    return plot.left() + (AX - FMin) / (FMax - FMin) * plot.width();
}

void TChartView::SetTimeGrid(std::vector<double> ATicks, bool AVisible)
{
    FTicks = std::move(ATicks);
    FGridVisible = AVisible;
    viewport()->update();
}

void TChartView::SetCursorX(double AX)
{
    FCursorX = AX;
    viewport()->update();
}

void TChartView::SetCursorActive(bool AActive)
{
    FCursorActive = AActive;
    viewport()->update();
}

void TChartView::mousePressEvent(QMouseEvent* AEvent)
{
    FPressAt = FLastAt = AEvent->position().toPoint();
    const QRectF plot = PlotRect();
    if (AEvent->button() == Qt::LeftButton) {
        // The cursor line is tested before the zoom: it lies inside the plot, so a press on it
        // would otherwise start a rubber band.
        if (FCursorActive && !std::isnan(FCursorX) && plot.contains(FPressAt) &&
            std::abs(PixelAtTime(FCursorX) - FPressAt.x()) <= kCursorGrab) {
            FDrag = dCursor;
        } else if (plot.contains(FPressAt)) {
            FDrag = dZoom;
            // Made at the first zoom and reused after that. The viewport owns it, which also makes
            // its geometry viewport pixels.
            if (!FBand)
                FBand = new QRubberBand(QRubberBand::Rectangle, viewport());
            FBand->setGeometry(QRect(FPressAt, QSize()));
            FBand->show();
        } else {
            FDrag = dNone;
        }
        AEvent->accept();
        return;
    }
    if (AEvent->button() == Qt::RightButton && plot.contains(FPressAt)) {
        FDrag = dScroll;
        AEvent->accept();
        return;
    }
    QChartView::mousePressEvent(AEvent);
}

void TChartView::mouseMoveEvent(QMouseEvent* AEvent)
{
    const QPoint at = AEvent->position().toPoint();
    switch (FDrag) {
    case dZoom:
        FBand->setGeometry(QRect(FPressAt, at).normalized());
        break;
    case dScroll:
        // The offsets count from the previous move, not from the press, so a receiver has to add
        // them up. FLastAt is therefore updated at the end of each move.
        emit ScrollBy(at.x() - FLastAt.x(), at.y() - FLastAt.y());
        break;
    case dCursor: {
        const QRectF plot = PlotRect();
        // The position is clamped to the plot, so dragging past an edge reports the first or last
        // visible time.
        emit CursorDragged(TimeAtPixel(std::clamp<double>(at.x(), plot.left(), plot.right())));
        break;
    }
    case dNone:
        if (FCursorActive && !std::isnan(FCursorX) && PlotRect().contains(at) &&
            std::abs(PixelAtTime(FCursorX) - at.x()) <= kCursorGrab)
            setCursor(Qt::SizeHorCursor);
        else
            unsetCursor();
        QChartView::mouseMoveEvent(AEvent);
        break;
    }
    FLastAt = at;
}

void TChartView::mouseReleaseEvent(QMouseEvent* AEvent)
{
    const QPoint at = AEvent->position().toPoint();
    // The mode is reset before a signal goes out, so a slot that opens a dialog does not leave the
    // view in the middle of a drag.
    const TDrag drag = FDrag;
    FDrag = dNone;
    if (drag == dZoom) {
        FBand->hide();
        const QRect band(FPressAt, at);
        // A band dragged to the left has a negative width: from x 100 to x 60 it is -39, hence the
        // absolute values. Both sides must reach the minimum, so a long but flat band does
        // nothing.
        if (std::abs(band.width()) >= kMinBand && std::abs(band.height()) >= kMinBand) {
            if (at.x() < FPressAt.x())
                emit UndoZoom();
            else
                emit ZoomRectangle(QRectF(band.normalized()).intersected(PlotRect()));
        }
        AEvent->accept();
        return;
    }
    if (drag == dScroll) {
        emit ScrollDone();
        AEvent->accept();
        return;
    }
    if (drag == dCursor) {
        AEvent->accept();
        return;
    }
    // Reached when the press started no drag, that is, outside the plot. The space above the plot
    // counts as the title at any x; a click beside the plot on the left reports nothing.
    if (AEvent->button() == Qt::LeftButton && (at - FPressAt).manhattanLength() < kMinBand) {
        const QRectF plot = PlotRect();
        if (at.y() < plot.top())
            emit TitleClicked();
        else if (at.y() > plot.bottom() && at.x() >= plot.left() && at.x() <= plot.right())
            emit BottomAxisClicked();
        else if (at.x() > plot.right() && at.y() >= plot.top() && at.y() <= plot.bottom())
            emit RightAxisClicked(at.x());
    }
    QChartView::mouseReleaseEvent(AEvent);
}

void TChartView::wheelEvent(QWheelEvent* AEvent)
{
    // A purely horizontal wheel turn reports nothing, yet it is accepted too, so that the view
    // does not scroll its scene.
    if (AEvent->angleDelta().y() != 0)
        emit Wheel(AEvent->angleDelta().y() > 0);
    AEvent->accept();
}

void TChartView::drawForeground(QPainter* APainter, const QRectF& ARect)
{
    QChartView::drawForeground(APainter, ARect);
    // The foreground is painted in scene coordinates.
    const QRectF plot = chart()->mapToScene(chart()->plotArea()).boundingRect();
    if (FGridVisible && FMax > FMin) {
        APainter->save();
        APainter->setPen(QPen(QColor(128, 128, 128), 1, Qt::DotLine));
        for (double t : FTicks) {
            const double x = plot.left() + (t - FMin) / (FMax - FMin) * plot.width();
            // Ticks within half a pixel of the left or right edge are left out, as they would fall
            // on the border of the plot.
            if (x > plot.left() + 0.5 && x < plot.right() - 0.5)
                APainter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
        APainter->restore();
    }
    // A cursor outside the range is kept but not painted; it shows again once the range includes
    // its time.
    if (!FCursorActive || std::isnan(FCursorX) || FCursorX < FMin || FCursorX > FMax)
        return;
    const double x = plot.left() + (FCursorX - FMin) / (FMax - FMin) * plot.width();
    APainter->save();
    APainter->setPen(QPen(QColor(0, 0, 128), 1));
    APainter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    APainter->restore();
}

void TChartView::enterEvent(QEnterEvent* AEvent)
{
    emit MouseEntered();
    QChartView::enterEvent(AEvent);
}

void TChartView::leaveEvent(QEvent* AEvent)
{
    emit MouseLeft();
    QChartView::leaveEvent(AEvent);
}
