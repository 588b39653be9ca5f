#pragma once
#include "foundation/ui/master_form.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QSpinBox;

// "Time Synchronous Data Settings": whether a conversion makes the .TSD
// file, its grid and its placeholder rows.
class TTSDForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TTSDForm(QWidget* AParent = nullptr);
    void Load();
    void Store();
    QCheckBox* MakeTsd = nullptr;
    QCheckBox* EmptyCells = nullptr;
    QButtonGroup* Interval = nullptr;
};
bool ExecuteTSDForm(QWidget* AParent = nullptr);

// "Rate Of Change Data Settings": whether a conversion makes the .ROC file,
// its time unit, the milli prefix and the decimals (none with the prefix).
class TROCForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TROCForm(QWidget* AParent = nullptr);
    void Load();
    void Store();
    QCheckBox* MakeRoc = nullptr;
    QButtonGroup* TimeUnit = nullptr;
    QCheckBox* Milli = nullptr;
    QLabel* DecimalsLabel = nullptr;
    QSpinBox* Decimals = nullptr;
};
bool ExecuteROCForm(QWidget* AParent = nullptr);
