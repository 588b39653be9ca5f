/*
 * Lets the user pick one existing filter file, hands its path to the importer and shows the
 * importer's error text if that fails.
 */
#include "foundation/ui/heart_filter_import.h"

#include <QFileDialog>

#include "foundation/heart_filter.h"
#include "foundation/message_box.h"

bool ImportHeartFilter(QWidget* AParent)
{
    QFileDialog dialog(AParent, QStringLiteral("Select a *.FLT file"), HeartFilterFolder(),
                       QStringLiteral("Text file(*.flt *.FLT)"));
    // Our own dialog, so it looks the same everywhere and can be driven in tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;

    QString error;
    // Cancelling returns false silently, while a failed import returns false after its error box,
    // so the caller cannot tell the two apart.
    if (ImportHeartFilterFile(dialog.selectedFiles().constFirst(), &error))
        return true;
    ThreadSafeMessageBox(QStringLiteral("Heart filter import"), error, MB_OK | MB_ICONERROR);
    return false;
}
