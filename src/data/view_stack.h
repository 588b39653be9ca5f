#pragma once
#include <QString>
#include <vector>

// The axes of a chart as the zoom history sees them: four standard axes and
// any number of custom axes, each with a minimum and a maximum.
class IViewAxes {
public:
    enum TStandardAxis { Left = 0, Right = 1, Bottom = 2, Top = 3 };
    virtual ~IViewAxes() = default;
    virtual double AxisMin(TStandardAxis AAxis) const = 0;
    virtual double AxisMax(TStandardAxis AAxis) const = 0;
    virtual void SetAxisMinMax(TStandardAxis AAxis, double AMin, double AMax) = 0;
    virtual int CustomAxisCount() const = 0;
    virtual double CustomAxisMin(int AIndex) const = 0;
    virtual double CustomAxisMax(int AIndex) const = 0;
    virtual void SetCustomAxisMinMax(int AIndex, double AMin, double AMax) = 0;
};

using ArrayOfDouble = std::vector<double>;

// The zoom history of one chart. Level 0 is the first full view; each
// rectangle zoom records a level after the current one (discarding levels
// ahead of it), and Zoom In / Zoom Out / undo zoom restore recorded levels.
// The stack does not own the chart.
class TViewStack {
public:
    explicit TViewStack(IViewAxes& AChart);

    // Records the chart's current ranges as the level after the current one.
    void PushView();
    // Restores level n and makes it the current view; a level that is not
    // recorded (n < 0 or n >= the recorded count) changes nothing.
    void PopView(int n);
    // Records level 0 at the first drawing with data.
    void RefreshView();
    bool CanZoomIn() const { return FViewIndex < FMaxIndex; }
    bool CanZoomOut() const { return FViewIndex > 1; }
    // The number of the level after the current view (0: nothing recorded).
    int GetViewIndex() const { return FViewIndex; }
    int MaxIndex() const { return FMaxIndex; }
    void ResetViewIndex() { FViewIndex = 0; }
    // Grows every stack by 4 levels when the next push would not fit.
    void ResizeStacks();
    // Levels the storage holds (for diagnostics and tests).
    int Capacity() const { return static_cast<int>(FBottomMinStack.size()); }
    void DumpStatus(QString& AText) const;

private:
    void InitStacks();

    ArrayOfDouble FLeftMinStack, FLeftMaxStack;
    ArrayOfDouble FRightMinStack, FRightMaxStack;
    ArrayOfDouble FBottomMinStack, FBottomMaxStack;
    ArrayOfDouble FTopMaxStack, FTopMinStack;
    // [level][custom axis]; each level keeps the axis count it was made with.
    std::vector<ArrayOfDouble> FCustomMinStack, FCustomMaxStack;
    int FViewIndex = 0;
    int FMaxIndex = 0;
    IViewAxes& FChart;
};
