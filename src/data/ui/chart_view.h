#pragma once
#include <QChartView>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <vector>

class QRubberBand;

// The chart surface of the chart windows: a rubber band that zooms (dragged
// right and down) or undoes the zoom (dragged to the left), a drag with the
// right button that scrolls, the wheel, clicks on the title and the axes,
// and a vertical cursor line that snaps to the rows of one series. The view
// only reports; the chart frame decides what each gesture does.
class TChartView : public QChartView {
    Q_OBJECT
public:
    explicit TChartView(QChart* AChart, QWidget* AParent = nullptr);

    // The cursor line at time AX (NaN: no line); inactive lines are not
    // drawn and cannot be dragged.
    void SetCursorX(double AX);
    double CursorX() const { return FCursorX; }
    void SetCursorActive(bool AActive);
    bool CursorActive() const { return FCursorActive; }
    // Maps a time to the view's x pixel and back, over the plot area and the
    // time range [AMin, AMax] given by the frame.
    void SetTimeRange(double AMin, double AMax);
    // Vertical grid lines at these times (drawn by the view: the time
    // axis' own grid does not follow its labels).
    void SetTimeGrid(std::vector<double> ATicks, bool AVisible);
    bool TimeGridVisible() const { return FGridVisible; }
    double TimeAtPixel(double APixelX) const;
    double PixelAtTime(double AX) const;

signals:
    // A rubber band from left to right: the rectangle in view pixels.
    void ZoomRectangle(const QRectF& ARect);
    // A rubber band dragged to the left.
    void UndoZoom();
    // Scrolled by the right button: the pixel offsets of this move step.
    void ScrollBy(double ADx, double ADy);
    void ScrollDone();
    void Wheel(bool AForward);
    // The cursor line was dragged to time AX.
    void CursorDragged(double AX);
    void TitleClicked();
    // A click below the plot (bottom axis) or right of it at this x pixel
    // (vertical axes).
    void BottomAxisClicked();
    void RightAxisClicked(double APixelX);
    void MouseEntered();
    void MouseLeft();

protected:
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
    void drawForeground(QPainter* APainter, const QRectF& ARect) override;
    void enterEvent(QEnterEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;

private:
    QRectF PlotRect() const;

    enum TDrag { dNone, dZoom, dScroll, dCursor };
    TDrag FDrag = dNone;
    QPoint FPressAt;
    QPoint FLastAt;
    QRubberBand* FBand = nullptr;
    double FCursorX;
    bool FCursorActive = true;
    double FMin = 0;
    double FMax = 1;
    std::vector<double> FTicks;
    bool FGridVisible = true;
};
