#pragma once
#include "foundation/ui/master_form.h"
#include "programming/calc_parameters.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;
class QWidget;

// "Set NMS Batt. Calc.  parameters ": what the estimate of a sequence needs
// to know of a recorder that is not there (memory size, firmware options,
// temperature only, CT), or with a recorder only the deployment values
// (time on deck or land, GPS fixes). Created on first use and kept; the
// values are stored only on OK.
class TDefCalcForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TDefCalcForm(QWidget* parent = nullptr);

    static void Execute(bool OnlON);
    static TDefCalcForm& Instance();
    static void ReleaseInstance();

    // Prepares the controls for the current type; the form is then shown.
    void Prepare(bool OnlON);
    // Stores the shown choice (what OK does).
    void Store();

    void FillMemoryItems();
    void TempOnlyChkClick();
    void RGClick(int AItem);

    QWidget* RGPnl = nullptr;
    QGroupBox* RG = nullptr;
    QWidget* GBPnl = nullptr;
    QLabel* LLogic = nullptr;
    QSpinBox* NLogic = nullptr;
    QLabel* LGPS = nullptr;
    QSpinBox* NGPS = nullptr;
    QCheckBox* CT = nullptr;
    QWidget* TempOnlyPnl = nullptr;
    QCheckBox* TempOnlyChk = nullptr;
    QCheckBox* BurstChk = nullptr;
    QWidget* FennoTempPnl = nullptr;
    QSpinBox* FennoTemp = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    QList<QRadioButton*> MemoryButtons() const;

private:
    void ReadControls();

    TDefCalcView FView;
    bool FOnlON = false;
    QVBoxLayout* FRgLayout = nullptr;
    QButtonGroup* FRgGroup = nullptr;
};
