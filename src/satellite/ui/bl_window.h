#pragma once
#include <QWidget>

#include "satellite/pthverix_bootloader.h"

class QLabel;

// The bootloader's progress: the erase, the record being sent and the
// records read back. Shown without blocking the main window.
class TBLForm : public QWidget {
public:
    explicit TBLForm(QWidget* AParent = nullptr);

    // Creates the window when none exists and shows it.
    static TBLForm* Execute(QWidget* AParent);
    // Closes and destroys the window; a later Execute creates a new one.
    static void Finish();
    static TBLForm* Current();

    // What the flash step reports, shown here.
    TBootloaderProgress Progress();

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
};
