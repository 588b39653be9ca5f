#pragma once
#include "foundation/ui/master_form.h"

class QSpinBox;

// "Pasteurisation Definition": the temperature from which a pasteurisation
// is counted (the type settings' pasteurisation limit).
class TSetCovForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TSetCovForm(QWidget* AParent = nullptr);

    QSpinBox* LimitSpin = nullptr;
};

// Shows the dialog with the current limit; on OK stores the entry (and its
// text) in the type settings. True on OK.
bool ExecuteSetCovForm(QWidget* AParent = nullptr);
