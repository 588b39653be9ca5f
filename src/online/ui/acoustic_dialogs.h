#pragma once
#include <QDialog>
#include <QWidget>
#include <cstdint>

#include "online/acoustic_controllers.h"

class QCheckBox;
class QSpinBox;

// The count of "Transmit MES": one shared frame, shown in the frame dialog.
class TTransmitMESInputFrame : public QWidget {
    Q_OBJECT
public:
    explicit TTransmitMESInputFrame(QWidget* AParent = nullptr);
    static TTransmitMESInputFrame* GetFrame();
    // The number of MES packages the transmitter holds.
    void Default();
    uint16_t GetData() const;

    QSpinBox* SpinEdit1;
};

// The receiver's pulse configuration, made on first use and kept: its
// values stay from one use to the next.
class TBrakkaConfigRxForm : public QDialog {
    Q_OBJECT
public:
    explicit TBrakkaConfigRxForm(QWidget* AParent = nullptr);
    static TBrakkaConfigRxForm* Instance(QWidget* AParent = nullptr);
    // True on OK, with AConfig filled from the controls.
    static bool Execute(TConfigRx& AConfig, QWidget* AParent = nullptr);
    // Unticks "Use Group" when no recorder group is open.
    void CheckGroup();

    QSpinBox* PulseSpn;
    QSpinBox* PulseIntervalSpn;
    QSpinBox* PackageIntervalSpn;
    QSpinBox* SPulseFactorSpn;
    QCheckBox* UseClockingChk;
    QCheckBox* UseGroupChk;
};
