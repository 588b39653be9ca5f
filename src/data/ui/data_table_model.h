#pragma once
#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

class TData;

// The table beside a chart: a virtual view of the data set's rows (values
// are formatted only when a cell is shown). Column 0 marks the current
// row, column 1 "Number", column 2 "Time", column 3 + i series i. An empty
// data set shows one row of "N/A".
class TDataTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataTableModel(const TData& AData, QObject* AParent = nullptr);

    // Header texts of the series columns and the decimals of each series.
    void SetSeriesColumns(const QStringList& AHeaders, const std::vector<int>& ADecimals);
    // Rows changed (rows added by an online measurement).
    void Reload();
    void SetCurrentRow(int ARow);
    int CurrentRow() const { return FCurrentRow; }
    // Text of a cell as the table shows it.
    QString CellText(int ARow, int AColumn) const;

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;

private:
    const TData& FData;
    QStringList FHeaders;
    std::vector<int> FDecimals;
    QStringList FFormats;
    int FRows = 0;
    int FCurrentRow = -1;
};
