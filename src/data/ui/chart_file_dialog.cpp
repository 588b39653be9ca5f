/*
 * Asks where to save a file through one static function object. The getter returns it by
 * reference, so an assignment replaces the Qt dialog for later callers.
 */
#include "data/ui/chart_file_dialog.h"

#include <QFileDialog>

TSaveFileQueryFn& ChartSaveFileQuery()
{
    static TSaveFileQueryFn fn = [](QWidget* AParent, TSaveFileRequest& ARequest) {
        QFileDialog dialog(AParent, ARequest.Caption, ARequest.Path);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!ARequest.Filters.isEmpty()) {
            dialog.setNameFilters(ARequest.Filters);
            // FilterIndex counts from 1 and the list from 0, so 2 selects entry 1.
            dialog.selectNameFilter(ARequest.Filters.value(ARequest.FilterIndex - 1));
        }
        if (!ARequest.DefaultSuffix.isEmpty())
            dialog.setDefaultSuffix(ARequest.DefaultSuffix);
        if (!ARequest.ConfirmOverwrite)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.selectFile(ARequest.Path);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        ARequest.Path = dialog.selectedFiles().constFirst();
        // Back to counting from 1; a filter not found, -1, becomes 0.
        ARequest.FilterIndex = static_cast<int>(ARequest.Filters.indexOf(dialog.selectedNameFilter())) + 1;
        return true;
    };
    return fn;
}
