#pragma once
#include <QDialog>

#include "online/pu_calc.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QSpinBox;

// "Pasteurization Calculator": holding time, temperature and pasteurisation
// units; Calc computes the selected one from the other two.
class TCalcForm : public QDialog {
    Q_OBJECT
public:
    explicit TCalcForm(QWidget* AParent = nullptr);
    // Shows the dialog modally; it is created on first use and kept, so the
    // last values come back.
    static bool Execute(QWidget* AParent = nullptr);
    static TCalcForm* Instance();

    QGroupBox* Crg = nullptr;
    QButtonGroup* CrgButtons = nullptr;
    QPushButton* CalcBtn = nullptr;
    QPushButton* OkBtn = nullptr;
    QSpinBox* Time = nullptr;
    QSpinBox* Temp = nullptr;
    QSpinBox* PU = nullptr;

    void CalcClick();
    void CrgClick(int AItem);

private:
    QSpinBox* ResultEdit(int AItem) const;
};
