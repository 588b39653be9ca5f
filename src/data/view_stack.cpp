/*
 * Keeps a chart's zoom history as parallel arrays, one per axis limit, indexed by level. PushView
 * writes the chart's ranges at FViewIndex, and PopView writes a recorded level back to the chart.
 * FViewIndex is one past the current view and FMaxIndex is the number of recorded levels.
 * RefreshView starts the history, and storage grows inside PushView.
 */
#include "data/view_stack.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kInitialLevels = 5;
constexpr int kGrowLevels = 4;
}  // namespace

TViewStack::TViewStack(IViewAxes& AChart) : FChart(AChart)
{
    InitStacks();
}

void TViewStack::InitStacks()
{
    FViewIndex = 0;
    for (ArrayOfDouble* s : {&FLeftMinStack, &FLeftMaxStack, &FRightMinStack, &FRightMaxStack, &FBottomMinStack,
                             &FBottomMaxStack, &FTopMaxStack, &FTopMinStack})
        s->assign(kInitialLevels, 0.0);
    const size_t axes = static_cast<size_t>(std::max(0, FChart.CustomAxisCount()));
    FCustomMinStack.assign(kInitialLevels, ArrayOfDouble(axes, 0.0));
    FCustomMaxStack.assign(kInitialLevels, ArrayOfDouble(axes, 0.0));
}

void TViewStack::ResizeStacks()
{
    // Grows only when the next level equals the capacity: 5 levels become 9 at the sixth push,
    // then 13. PushView must call this before it writes.
    if (static_cast<int>(FBottomMinStack.size()) != FViewIndex)
        return;
    const size_t levels = FBottomMinStack.size() + kGrowLevels;
    for (ArrayOfDouble* s : {&FLeftMinStack, &FLeftMaxStack, &FRightMinStack, &FRightMaxStack, &FBottomMinStack,
                             &FBottomMaxStack, &FTopMaxStack, &FTopMinStack})
        s->resize(levels, 0.0);
    const size_t axes = static_cast<size_t>(std::max(0, FChart.CustomAxisCount()));
    FCustomMinStack.resize(levels, ArrayOfDouble(axes, 0.0));
    FCustomMaxStack.resize(levels, ArrayOfDouble(axes, 0.0));
}

void TViewStack::PushView()
{
    ResizeStacks();
    const size_t n = static_cast<size_t>(FViewIndex);
    FLeftMinStack[n] = FChart.AxisMin(IViewAxes::Left);
    FLeftMaxStack[n] = FChart.AxisMax(IViewAxes::Left);
    FRightMinStack[n] = FChart.AxisMin(IViewAxes::Right);
    FRightMaxStack[n] = FChart.AxisMax(IViewAxes::Right);
    FBottomMinStack[n] = FChart.AxisMin(IViewAxes::Bottom);
    FBottomMaxStack[n] = FChart.AxisMax(IViewAxes::Bottom);
    FTopMinStack[n] = FChart.AxisMin(IViewAxes::Top);
    FTopMaxStack[n] = FChart.AxisMax(IViewAxes::Top);
    // A chart template may have added axes since this level's storage was
    // made: the level grows to hold them all.
    const int axes = FChart.CustomAxisCount();
    ArrayOfDouble& mins = FCustomMinStack[n];
    ArrayOfDouble& maxs = FCustomMaxStack[n];
    // Also true when axes were removed. Both arrays are resized together, since the loop below
    // writes to both with the same index.
    if (static_cast<int>(mins.size()) != axes) {
        mins.assign(static_cast<size_t>(axes), 0.0);
        maxs.assign(static_cast<size_t>(axes), 0.0);
    }
    for (int i = 0; i < axes; ++i) {
        mins[static_cast<size_t>(i)] = FChart.CustomAxisMin(i);
        maxs[static_cast<size_t>(i)] = FChart.CustomAxisMax(i);
    }
    ++FViewIndex;
    // Drops the levels ahead. With levels 0 to 2 recorded, PopView(0) sets FViewIndex to 1; a push
    // then writes level 1 and both counters become 2, so the old level 2 can't be restored.
    FMaxIndex = FViewIndex;
}

void TViewStack::PopView(int n)
{
    // Checked against the recorded count, not the capacity, because storage beyond it holds zeros
    // or dropped levels.
    if (n < 0 || n >= FMaxIndex)
        return;
    const size_t k = static_cast<size_t>(n);
    FChart.SetAxisMinMax(IViewAxes::Left, FLeftMinStack[k], FLeftMaxStack[k]);
    FChart.SetAxisMinMax(IViewAxes::Right, FRightMinStack[k], FRightMaxStack[k]);
    FChart.SetAxisMinMax(IViewAxes::Bottom, FBottomMinStack[k], FBottomMaxStack[k]);
    FChart.SetAxisMinMax(IViewAxes::Top, FTopMinStack[k], FTopMaxStack[k]);
    // Axes the level does not know keep their range.
    const int axes = std::min(FChart.CustomAxisCount(), static_cast<int>(FCustomMinStack[k].size()));
    for (int i = 0; i < axes; ++i)
        FChart.SetCustomAxisMinMax(i, FCustomMinStack[k][static_cast<size_t>(i)],
                                   FCustomMaxStack[k][static_cast<size_t>(i)]);
    // Levels ahead stay recorded, as FMaxIndex is unchanged: after PopView(0) with three levels,
    // CanZoomIn is true and CanZoomOut false.
    FViewIndex = n + 1;
}

void TViewStack::RefreshView()
{
    const double bottomMax = FChart.AxisMax(IViewAxes::Bottom);
    // NaN is tested separately because NaN > 0 is false. After ResetViewIndex this records level 0
    // again, and that push drops the older levels.
    if (FViewIndex == 0 && (bottomMax > 0 || std::isnan(bottomMax)))
        PushView();
}

void TViewStack::DumpStatus(QString& AText) const
{
    AText += QStringLiteral("ind: ") + QString::number(FViewIndex) + QStringLiteral(" -");
    AText += QStringLiteral("LeftMin: (");
    for (int i = 0; i < FViewIndex; ++i)
        AText += QString::asprintf("%g", FLeftMinStack[static_cast<size_t>(i)]);
    AText += QStringLiteral(")");
}
