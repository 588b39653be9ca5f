#pragma once
#include "foundation/ui/master_form.h"

class QRadioButton;
class QPushButton;

// "Measurement intervals ": single or multiple measurement intervals for the
// next sequences of the recorder type.
class TMForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TMForm(QWidget* AParent = nullptr);

    QRadioButton* SRbtn;
    QRadioButton* MRbtn;
    QPushButton* OkBtn;
    QPushButton* CBtn;
};

// Shows the choice preset from MultipleIntervals; on OK stores it there and
// returns True.
bool SelectIntervalMode();
