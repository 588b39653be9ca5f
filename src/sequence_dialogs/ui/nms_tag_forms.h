#pragma once
#include <QWidget>

#include "programming/sequence_record.h"
#include "sequence_dialogs/ui/nms_single_forms.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;

// A position in degrees, minutes and seconds.
class TLatLongFrame : public QWidget {
    Q_OBJECT
public:
    explicit TLatLongFrame(QWidget* AParent = nullptr);
    double GetLatitude() const;
    double GetLongitude() const;
    void Init(double ALatitude, double ALongitude);

    QSpinBox *DLatD, *DLatM, *DLatS;
    QSpinBox *DLonD, *DLonM, *DLonS;
};

// The acoustic transmitter's pulse configuration.
class TBrakkaTxPulseConfigFrame : public QWidget {
    Q_OBJECT
public:
    explicit TBrakkaTxPulseConfigFrame(QWidget* AParent = nullptr);
    TBrakkaTxPulseConfig GetData() const;
    // One frame shared by the tools that show it outside a dialog, made on
    // first use and kept.
    static TBrakkaTxPulseConfigFrame* GetFrame();

    QSpinBox* PulseSpn;
    QSpinBox* PulseIntervalSpn;
    QSpinBox* PackageIntervalSpn;
};

// The satellite pop-up tag's sequence dialog: the single interval with the
// release, transmission, position and limits of the tag. The form is made
// on first use and reused, so the choices it does not load keep their state.
class TDefNMSHverixForm : public TDefNMSForm {
    Q_OBJECT
public:
    explicit TDefNMSHverixForm(QWidget* AParent = nullptr);
    static bool Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime);

    QLabel* UtcLbl;
    QLabel* ReleaseUtcLbl;
    QGroupBox* ReleaseTimeGrp;
    TDateTimeConfigFrame* ReleaseTimeCfg;
    TRadioGroup* TransmitMode;
    TRadioGroup* TimeSlot;
    QGroupBox* RunModeGrp;
    QComboBox* RunModeCbo;
    QGroupBox* ReleaseLocationGrp;
    TLatLongFrame* LatLongFrame1;
    QGroupBox* BulkStorageIntervalGrp;
    QSpinBox* BulkStorageInterval;
    QGroupBox* GroupBox2;
    QSpinBox *TiltLimitSpn, *WetDryLimitSpn, *ConstDepthMarginSpn, *ConstDepthTimeLimitSpn, *SurfaceDepthMarginSpn,
        *SurfaceDepthTimeLimitSpn;
    QGroupBox* GroupBox3;
    QSpinBox* GoodPassSpn;
    QCheckBox* SaltWaterSwitchOptionChk;

protected:
    void LoadSettings() override;
    void StoreSettings(bool AShowUserDialog, TDateTime& AStartTime) override;
    bool ValidateSettings() override;
    void showEvent(QShowEvent* AEvent) override;
};

// The acoustic transmitter's sequence dialog, in both interval modes.
class TDefNMSBrakkaForm : public TDefNMSForm {
    Q_OBJECT
public:
    explicit TDefNMSBrakkaForm(QWidget* AParent = nullptr);
    static bool Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime);

    QGroupBox* GroupBox1;
    TBrakkaTxPulseConfigFrame* BrakkaTxPulseConfigFrame;
    QGroupBox* TransmissionTimeGrp;
    TDateTimeConfigFrame* TransmissionTimeConfig;
    QCheckBox* TestTPChk;

protected:
    void LoadSettings() override;
    void StoreSettings(bool AShowUserDialog, TDateTime& AStartTime) override;
    void showEvent(QShowEvent* AEvent) override;
};
