#pragma once
#include "conversion/reconversion_rules.h"
#include "conversion/ui/reconversion_frames.h"
#include "foundation/ui/master_form.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// The reconversion definitions of single quantities: temperature, inner
// temperature, load cell and pressure. Each loads the settings, shows them
// modally and stores them on OK only.

// "Temperature Reconvert Definition ": offset, linear estimation, spike
// correction and, for type 26, the inner-temperature correction switch.
class TDRTForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TDRTForm(QWidget* AParent = nullptr);
    void Load();
    void Store();
    TOffSetFrame* Offset = nullptr;
    TLinearEstimationFrame* Estimation = nullptr;
    TSingleSpikeFrame* Spike = nullptr;
    QCheckBox* CorrectionInnerTemperatureChk = nullptr;
};
bool ExecuteDRTForm(QWidget* AParent = nullptr);

// "Temp. Inner Reconvert Definition ": offset and spike correction.
class TDRTiForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TDRTiForm(QWidget* AParent = nullptr);
    void Load();
    void Store();
    TOffSetFrame* Offset = nullptr;
    TSingleSpikeFrame* Spike = nullptr;
};
bool ExecuteDRTiForm(QWidget* AParent = nullptr);

// "Load Cell Reconvert Definition ": the load cell offset in grams.
class TLoadCellReconvertDefinitionForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TLoadCellReconvertDefinitionForm(QWidget* AParent = nullptr);
    static bool Execute(QWidget* AParent = nullptr);
    void Load();
    void Store();
    TOffSetFrame* Offset = nullptr;
};

// "Pressure Reconvert Definition ": depth formula, seawater density,
// compensation temperature, pressure drift, linear estimation, the frozen
// temperature of a pressure step, offset and spike correction of depth.
// OK marks a rejected g or compensation temperature and stays open; a
// second OK stores them with the standard g or the entered temperature and
// reports them.
class TDRPForm : public TMasterForm, public TLinearAdjustmentFields {
    Q_OBJECT
public:
    explicit TDRPForm(QWidget* AParent = nullptr);
    void Load();
    void Store();
    void OKBtnClick();

    QCheckBox* CorrectionTemperatureChk = nullptr;
    QCheckBox* CorrectionInnerTemperatureChk = nullptr;
    QCheckBox* UnitBarCorrectionChk = nullptr;
    QCheckBox* TempCorrWithPress = nullptr;
    QCheckBox* Override_Type_TLC = nullptr;
    QLineEdit* TLC = nullptr;
    QLabel* TLClb = nullptr;
    QGroupBox* DepthBox = nullptr;
    QRadioButton* DSBtn = nullptr;
    QRadioButton* DUBtn = nullptr;
    QRadioButton* DLatBtn = nullptr;
    QLineEdit* ReDepthG = nullptr;
    QSpinBox* DLatD = nullptr;
    QSpinBox* DLatM = nullptr;
    QSpinBox* DLatS = nullptr;
    QGroupBox* DensityBox = nullptr;
    QCheckBox* USWD = nullptr;
    QCheckBox* AtRDcb = nullptr;
    QCheckBox* TP = nullptr;
    QLabel* Tl = nullptr;
    QLineEdit* T = nullptr;
    QCheckBox* COCR = nullptr;
    QCheckBox* UCOCRNt = nullptr;
    QCheckBox* FreezeStep = nullptr;
    QSpinBox* FromPoint = nullptr;
    QSpinBox* ToPoint = nullptr;
    QLineEdit* FTemp = nullptr;
    TOffSetFrame* Offset = nullptr;
    TSingleSpikeFrame* Spike = nullptr;

private:
    void DepthControls();
    void TlcControls();
    TCorrectiveOk FOk;
    TPressureCompensationLayout FLayout;
};
bool ExecuteDRPForm(QWidget* AParent = nullptr);

class QButtonGroup;
class QComboBox;

// "Heart Rate Reconvert Definition ": the quality-index filter of the heart
// rate and the spike correction of its channel. Bad values are always
// removed (the hidden output choice is "Remove" on every show).
class TDRHForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TDRHForm(QWidget* AParent = nullptr);
    void Load();
    void Store();
    QCheckBox* HRQIon = nullptr;
    QButtonGroup* QIdef = nullptr;
    QButtonGroup* AndOrLimits = nullptr;
    QButtonGroup* OUTbox = nullptr;
    QSpinBox* HighLim = nullptr;
    QSpinBox* LowLim = nullptr;
    TSingleSpikeFrame* Spike = nullptr;
};
bool ExecuteDRHForm(QWidget* AParent = nullptr);

// "Conductivity / Salinity Reconvert Definition ": circuit temperature
// correction, a fixed depth for salinity and sound (types 5 and 21 without
// an active sub-type only), zero conductivity on a low raw value, a linear
// drift from a measurement on, the offset from a measurement on and the
// spike correction of salinity.
class TDRSForm : public TMasterForm, public TLinearAdjustmentFields {
    Q_OBJECT
public:
    explicit TDRSForm(QWidget* AParent = nullptr);
    void Load();
    void Store();
    QCheckBox* TempcorCb = nullptr;
    QCheckBox* UserDefPressCor = nullptr;
    QSpinBox* CTP = nullptr;
    QCheckBox* SetConducToZero = nullptr;
    QSpinBox* CondLinearFromPoint = nullptr;
    TOffSetFrame* Offset = nullptr;
    TSingleSpikeFrame* Spike = nullptr;
};
bool ExecuteDRSForm(QWidget* AParent = nullptr);

// "Light Reconvertion Definition ": circuit temperature correction, a
// linear drift in mLux over a span of days, linear estimation outside the
// calibration, the offset and the spike correction of light.
class TDRLForm : public TMasterForm, public TLinearAdjustmentFields {
    Q_OBJECT
public:
    explicit TDRLForm(QWidget* AParent = nullptr);
    void Load();
    void Store();
    QCheckBox* TempcorCb = nullptr;
    QCheckBox* COCR = nullptr;
    QCheckBox* UCOCRNt = nullptr;
    TOffSetFrame* Offset = nullptr;
    TSingleSpikeFrame* Spike = nullptr;
};
bool ExecuteDRLForm(QWidget* AParent = nullptr);

// "Set Primary GPS Receive Code Formats": the hemispheres, the sector and
// the receive-code format the GPS conversion reads. OK stores them; the
// result is always false, as nothing of it goes to the recorder's settings
// file.
class TDefRGpsCForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TDefRGpsCForm(QWidget* AParent = nullptr);
    void Load();
    void Store();
    QComboBox* NS = nullptr;     // "S", "N"
    QComboBox* EW = nullptr;     // "W", "E"
    QSpinBox* BK = nullptr;
    QSpinBox* LK = nullptr;
    QComboBox* Tmode = nullptr;
};
bool ExecuteDefRGpsCForm(QWidget* AParent = nullptr);
