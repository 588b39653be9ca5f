/*
 * Computes page numbers, row ranges, series order and the editor's tree from the values passed in,
 * keeping no state between calls. ChartPageCount feeds ClampChartPage, which feeds ChartPageRows,
 * so a page out of range is corrected on that path. The series functions start from
 * ChartSeriesOrder, which replaces an unusable stored order by the data-set order.
 */
#include "data/chart_editor.h"

#include <algorithm>
#include <cmath>
#include <numeric>

int ChartPageCount(int ARows, int AMaxPointsPerPage)
{
    if (!ChartIsPaged(AMaxPointsPerPage) || ARows <= 0)
        return 1;
    // In 64 bits: rows close to the int limit must not wrap.
    return static_cast<int>((static_cast<long long>(ARows) + AMaxPointsPerPage - 1) / AMaxPointsPerPage);
}

int ClampChartPage(int APage, int ARows, int AMaxPointsPerPage)
{
    // The count is at least 1, so the bounds given to clamp cannot cross.
    return std::clamp(APage, 1, ChartPageCount(ARows, AMaxPointsPerPage));
}

void ChartPageRows(int ARows, int AMaxPointsPerPage, int APage, int& AFirst, int& ALast)
{
    if (ARows <= 0) {
        AFirst = 0;
        ALast = -1;
        return;
    }
    if (!ChartIsPaged(AMaxPointsPerPage)) {
        AFirst = 0;
        ALast = ARows - 1;
        return;
    }
    // 10 rows at 4 per page: page 3 gives first 8 and last min(10, 12) - 1 = 9. The products need
    // 64 bits because the end of the last page can pass the int limit.
    const long long page = ClampChartPage(APage, ARows, AMaxPointsPerPage);
    AFirst = static_cast<int>((page - 1) * AMaxPointsPerPage);
    ALast = static_cast<int>(std::min<long long>(ARows, page * AMaxPointsPerPage) - 1);
}

int StepChartPage(int APage, int APageCount, TPageStep AStep)
{
    const int count = std::max(1, APageCount);
    const int page = std::clamp(APage, 1, count);
    switch (AStep) {
    case psFirst: return 1;
    case psPrior: return std::max(1, page - 1);
    case psNext: return std::min(count, page + 1);
    case psLast: return count;
    }
    return page;
}

bool CanStepChartPage(int APage, int APageCount, TPageStep AStep)
{
    // Compared with the clamped page, so page 9 of 3 does not enable psLast: both sides are 3.
    return StepChartPage(APage, APageCount, AStep) != std::clamp(APage, 1, std::max(1, APageCount));
}

QString ChartPageText(int APage, int APageCount)
{
    return QStringLiteral("Page %1 of %2").arg(APage).arg(std::max(1, APageCount));
}

std::vector<int> ChartSeriesOrder(const std::vector<int>& AOrder, int ACount)
{
    std::vector<int> identity(static_cast<size_t>(std::max(ACount, 0)));
    std::iota(identity.begin(), identity.end(), 0);
    // The size is compared first because is_permutation reads as many elements of identity as
    // AOrder holds. Duplicates fail: {0, 0, 2} for three series yields {0, 1, 2}.
    if (AOrder.size() == identity.size() && std::is_permutation(AOrder.begin(), AOrder.end(), identity.begin()))
        return AOrder;
    return identity;
}

std::vector<int> ChartSeriesOrder(const TChartDesign& ADesign)
{
    return ChartSeriesOrder(ADesign.Order, static_cast<int>(ADesign.Series.size()));
}

QString ChartSeriesCaption(const TChartDesign& ADesign, int ASeries)
{
    const QString title = ADesign.Series[static_cast<size_t>(ASeries)].Title;
    return title.isEmpty() ? QStringLiteral("Series %1").arg(ASeries + 1) : title;
}

bool MoveChartSeries(TChartDesign& ADesign, int APosition, int ADelta)
{
    std::vector<int> order = ChartSeriesOrder(ADesign);
    const int to = APosition + ADelta;
    if (APosition < 0 || APosition >= static_cast<int>(order.size()) || to < 0 || to >= static_cast<int>(order.size()) ||
        ADelta == 0)
        return false;
    const int moved = order[static_cast<size_t>(APosition)];
    // The target index counts in the finished list: moving position 1 of {0, 1, 2, 3} by +2 leaves
    // {0, 2, 3}, then inserts at 3, the end, giving {0, 2, 3, 1}.
    order.erase(order.begin() + APosition);
    order.insert(order.begin() + to, moved);
    ADesign.Order = std::move(order);
    return true;
}

TChartPart ChartEditorParts(const TChartDesign& ADesign, bool AEditData)
{
    TChartPart root{cpChart, QStringLiteral("Chart"), -1, {}};
    root.Children.push_back({cpTitles, QStringLiteral("Titles"), -1, {}});
    root.Children.push_back({cpPaging, QStringLiteral("Paging"), -1, {}});
    TChartPart list{cpSeriesList, QStringLiteral("Series"), -1, {}};
    // i is a data-set index; the node's place in the list is the chart position that
    // MoveChartSeries takes.
    for (int i : ChartSeriesOrder(ADesign)) {
        TChartPart series{cpSeries, ChartSeriesCaption(ADesign, i), i, {}};
        if (AEditData)
            series.Children.push_back({cpSeriesData, QStringLiteral("Data"), i, {}});
        list.Children.push_back(std::move(series));
    }
    root.Children.push_back(std::move(list));
    return root;
}

bool ParseChartValue(const QString& AText, double& AValue, const TFormatSettings& ASettings)
{
    // Parsed into a local so that AValue keeps its old value on failure, which includes infinities
    // and NaN.
    double v = 0;
    if (!TryStrToFloat(AText.trimmed(), v, ASettings) || !std::isfinite(v))
        return false;
    AValue = v;
    return true;
}
