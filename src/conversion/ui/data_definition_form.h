#pragma once
#include <functional>

#include "conversion/ui/reconversion_frames.h"
#include "foundation/ui/master_form.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QCheckBox;
class QGroupBox;

// "Data Reconvert Definition": what the next reconversion converts (range,
// start, interval and calibration source, out-of-range limits, comment) and
// its time corrections. OK corrects the entries that need it, marks them and
// stays open; a second OK stores.
class TDRForm : public TMasterForm, public TLinearAdjustmentFields {
    Q_OBJECT
public:
    explicit TDRForm(QWidget* AParent = nullptr);

    static bool Execute(QWidget* AParent = nullptr);

    // "MID def.": sets the reconversion start from the measurement image
    // (bound by the main window).
    static std::function<void()>& MidToReconTime();
    // The dump the next reconversion converts (bound by the main window):
    // the dialog offers its last measurement and holds a range to it.
    static std::function<QString()>& ReconversionDump();

    void Load();
    void Store();
    void MidBtClick();
    void PrevBtClick();
    void OKBtnClick();

    QDateEdit* DatePicker = nullptr;
    QSpinBox* SHSpin = nullptr;
    QSpinBox* SMSpin = nullptr;
    QPushButton* MidBt = nullptr;
    QPushButton* PrevBt = nullptr;
    QRadioButton* URIbtn = nullptr;
    QRadioButton* UNIbtn = nullptr;
    QRadioButton* Abtn = nullptr;
    QRadioButton* UBtn = nullptr;
    QSpinBox* ReConSD = nullptr;
    QSpinBox* ReConND = nullptr;
    QCheckBox* DiscardEmpty = nullptr;
    QRadioButton* CCMid = nullptr;
    QRadioButton* CCRID = nullptr;
    QRadioButton* CCRBD = nullptr;
    QRadioButton* OorRb0 = nullptr;
    QRadioButton* OorRb1 = nullptr;
    QRadioButton* OorRb2 = nullptr;
    QRadioButton* OorRb3 = nullptr;
    QLineEdit* CommentBox = nullptr;
    QLabel* LCND = nullptr;
    QComboBox* TOCR_box = nullptr;
    QCheckBox* RemoveFutureChbox = nullptr;
    QCheckBox* SkipInvalidMeasurementsChk = nullptr;
    QCheckBox* EnableBinZeroCorrChBox = nullptr;
    QCheckBox* CalSekCorrectChk = nullptr;

private:
    void ShowStart(TDateTime ADate, TDateTime ATime);
    TCorrectiveOk FOk;
    TDateTime FStartDate = 0;
    TDateTime FStartTime = 0;
    int FDumpLast = 0;  // the dump's last measurement; 0 unknown
};
