#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The save-file dialog of the chart windows (window data, workbook and CSV
// export). AFilters are the dialog's filters ("Excel Workbook (*.xlsx)");
// AFilterIndex the 1-based filter shown first and, on return, the one
// chosen. APath holds the proposed path and, on return, the chosen one.
// AConfirmOverwrite asks before an existing file is replaced. True when the
// user chose a file. Tests replace it.
struct TSaveFileRequest {
    QString Caption;
    QStringList Filters;
    int FilterIndex = 1;
    QString Path;
    // Added to a name typed without extension (".xlsx"); empty: none.
    QString DefaultSuffix;
    bool ConfirmOverwrite = true;
};
using TSaveFileQueryFn = std::function<bool(QWidget* AParent, TSaveFileRequest& ARequest)>;
TSaveFileQueryFn& ChartSaveFileQuery();
