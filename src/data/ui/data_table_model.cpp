/*
 * Serves a data set to Qt views as a table that owns no cell values. Text is formatted from the
 * data set on demand, while the row count is cached, so a view learns of new rows only through
 * Reload. With no data, one placeholder row is reported instead of none. The data set is held by
 * reference and must outlive the model.
 */
#include "data/ui/data_table_model.h"

#include <QBrush>
#include <QColor>

#include "data/chart_scales.h"
#include "data/data_set.h"
#include "data/ui/qt_colors.h"
#include "foundation/date_time_format.h"
#include "foundation/veltara_utils.h"

TDataTableModel::TDataTableModel(const TData& AData, QObject* AParent) : QAbstractTableModel(AParent), FData(AData)
{
    FRows = FData.DataCount2();
}

void TDataTableModel::SetSeriesColumns(const QStringList& AHeaders, const std::vector<int>& ADecimals)
{
    beginResetModel();
    FHeaders = AHeaders;
    FDecimals = ADecimals;
    FFormats.clear();
    // The formats are built once here, so painting a cell only looks one up by series index.
    for (int d : FDecimals)
        FFormats.append(DecimalsToFormat(d));
    endResetModel();
}

void TDataTableModel::Reload()
{
    const int rows = FData.DataCount2();
    if (rows == FRows)
        return;
    // Growing from 10 to 13 rows announces rows 10 to 12, which keeps the view's scroll position
    // and selection. Growing from 0 cannot be an insert, because the placeholder already counts as
    // row 0, so that case resets, as shrinking does.
    if (rows > FRows && FRows > 0) {
        beginInsertRows(QModelIndex(), FRows, rows - 1);
        FRows = rows;
        endInsertRows();
    } else {
        beginResetModel();
        FRows = rows;
        endResetModel();
    }
}

void TDataTableModel::SetCurrentRow(int ARow)
{
    const int old = FCurrentRow;
    FCurrentRow = ARow;
    // Only the marker cells of the two rows are repainted. A row outside the table, such as -1,
    // removes the mark.
    if (old >= 0 && old < rowCount())
        emit dataChanged(index(old, 0), index(old, 0));
    if (ARow >= 0 && ARow < rowCount())
        emit dataChanged(index(ARow, 0), index(ARow, 0));
}

int TDataTableModel::rowCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : std::max(FRows, 1);
}

int TDataTableModel::columnCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : 3 + static_cast<int>(FHeaders.size());
}

QString TDataTableModel::CellText(int ARow, int AColumn) const
{
    if (AColumn == 0)
        return QString();
    // Both counts are checked because the data set can change before Reload updates the cached
    // one.
    if (ARow >= FRows || ARow >= FData.DataCount2())
        return QStringLiteral("N/A");
    if (AColumn == 1)
        return QString::number(FData.MeasurementNumber(ARow));
    if (AColumn == 2)
        return FormatDateTime(QStringLiteral("ddddd tt"), FData.ReadDate(ARow), SystemFormatSettings());
    const int s = AColumn - 3;
    if (s >= FData.SeriesCount() || FData.IsNull(s, ARow))
        return QString();
    return FormatFloat(FFormats.value(s, QStringLiteral("0")), FData.ReadMeas(s, ARow), SystemFormatSettings());
}

QVariant TDataTableModel::data(const QModelIndex& AIndex, int ARole) const
{
    if (!AIndex.isValid())
        return {};
    switch (ARole) {
    case Qt::DisplayRole:
        // Column 0 marks the current row.
        if (AIndex.column() == 0)
            return AIndex.row() == FCurrentRow ? QString(QChar(0x25B6)) : QString();
        return CellText(AIndex.row(), AIndex.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole: {
        const int s = AIndex.column() - 3;
        // The row check leaves the placeholder row untinted.
        if (s >= 0 && s < FData.SeriesInfoCount() && AIndex.row() < FRows)
            return QBrush(ToQColor(LightenTowardsWhite(FData.GetSeries(s).FColor)));
        return {};
    }
    default:
        return {};
    }
}

QVariant TDataTableModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation != Qt::Horizontal)
        return {};
    if (ARole == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
    if (ARole != Qt::DisplayRole)
        return {};
    if (ASection == 1)
        return QStringLiteral("Number");
    if (ASection == 2)
        return QStringLiteral("Time");
    if (ASection >= 3)
        return FHeaders.value(ASection - 3);
    return QString();
}
