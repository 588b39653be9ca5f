#pragma once
#include <QStringList>

#include "conversion/settings_rules.h"
#include "foundation/ui/master_form.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QSlider;
class QSpinBox;

// The conversion's settings dialogs: units, out-of-range limits and
// corrections, link timings, data file format. Each Execute fills the
// controls from the settings, shows the dialog modally and stores the
// controls back only on OK (true); Cancel changes nothing. The rules are
// those of conversion/settings_rules.h.

// One quantity's units: a unit choice (where there is one) and its decimals.
struct TUnitsFrameControls {
    QGroupBox* Box = nullptr;
    QButtonGroup* Choice = nullptr;  // button ids are the enumeration values
    QSpinBox* Decimals = nullptr;
    QSpinBox* Decimals2 = nullptr;   // conductivity of the salinity frame
    QLabel* FirstLabel = nullptr;    // pitch-roll/compass frame
    QLabel* SecondLabel = nullptr;
    QLabel* DecimalsLabel = nullptr;
};

// The six units dialogs ("Units", "Temperature Units"), by kind.
class TUnitsForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TUnitsForm(TUnitsDialogKind AKind, QWidget* parent = nullptr);
    static bool Execute(TUnitsDialogKind AKind, QWidget* parent = nullptr);

    void LoadSettings();
    void StoreSettings() const;
    TUnitsValues Values() const;
    TUnitsDialogKind Kind() const { return FKind; }

    TUnitsFrameControls Temperature, InnerTemperature, Pressure, Light, LoadCell, Compass, Salinity, Velocity;

private:
    TUnitsDialogKind FKind;
    TUnitsValues FLoaded;
};

// "Set Out Of Range (OOR) Parameters": one row of DV Min, DV Max, UV Min,
// UV Max per quantity.
struct TOorRowControls {
    QLabel* Label = nullptr;
    QLabel* Hint = nullptr;
    QSpinBox* DvMin = nullptr;
    QSpinBox* DvMax = nullptr;
    QSpinBox* UvMin = nullptr;
    QSpinBox* UvMax = nullptr;
};

class TDefOorForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TDefOorForm(TOorDialogKind AKind, QWidget* parent = nullptr);
    static bool Execute(TOorDialogKind AKind, QWidget* parent = nullptr);

    void LoadSettings();
    void StoreSettings() const;
    TOorValues Values() const;
    void SetDefaults();   // "Default"
    void SetPrevious();   // "Previous": the values of the last load
    // OK: stores only when every Min lies below its Max; otherwise the Min
    // entries are reset, the user told, and the dialog stays open.
    void OkClick();

    TOorRowControls Temperature, InnerTemperature, Second, Conductivity, Salinity, AxisX, AxisY;
    QCheckBox* DisplayOor = nullptr;
    const TOorLayout& Layout() const { return FLayout; }

private:
    void Show(const TOorValues& AValues);
    void ApplyBounds();
    TOorLayout FLayout;
    TOorValues FLoaded;
};

// "OOR Correction": the DV and UV correction methods.
class TDefOorCorrForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TDefOorCorrForm(QWidget* parent = nullptr);
    static bool Execute(QWidget* parent = nullptr);
    QButtonGroup* DvCorrection = nullptr;
    QButtonGroup* UvCorrection = nullptr;
};

// "Communication parameters" of the tag recorders and, with AStationary,
// of the stationary recorders (with the interrupt pulse).
class TCPForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TCPForm(bool AStationary, QWidget* parent = nullptr);
    TComParameters Values() const;
    void Show(const TComParameters& AValues);
    void DefaultClick();

    QSlider* Prompts = nullptr;
    QSlider* RetryDelay = nullptr;
    QSlider* Timeout = nullptr;
    QSlider* CommandDelay = nullptr;
    QSpinBox* PowerOn = nullptr;
    QSpinBox* InterruptPulse = nullptr;
    QSpinBox* InterruptWakeup = nullptr;

private:
    bool FStationary;
};
bool ExecuteCPForm(QWidget* parent = nullptr);
bool ExecuteStationaryCPForm(QWidget* parent = nullptr);

// "Data File Format".
class TDatDefForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TDatDefForm(QWidget* parent = nullptr);
    static bool Execute(QWidget* parent = nullptr);
    void Show(const TDatFormatChoice& AChoice);
    TDatFormatChoice Choice() const;

    QButtonGroup* DateFormat = nullptr;     // 0 "dd mm yy", 1 "mm dd yy"
    QButtonGroup* DateSeparation = nullptr;
    QButtonGroup* TimeSeparation = nullptr;  // 0 colon, 1 dot
    QButtonGroup* FieldSeparation = nullptr;  // 0 tab, 1 space
    QButtonGroup* DateTimeColumns = nullptr;  // 0 joined, 1 separate
    QButtonGroup* DecimalPoint = nullptr;     // 0 comma, 1 dot
};
