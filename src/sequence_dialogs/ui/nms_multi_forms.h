#pragma once
#include <QVector>
#include <array>

#include "foundation/global_types.h"
#include "sequence_dialogs/sequence_rules.h"
#include "sequence_dialogs/ui/nms_base_form.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QSpinBox;

// The balloon over the burst column of the activity recorders: its title
// and, below it, its text.
QString ActivityBurstBalloonHint();

// The base of the multi-interval dialogs: the 14-slot interval sequence.
class TNmsMultipleInterval : public TNmsBaseForm {
    Q_OBJECT
public:
    explicit TNmsMultipleInterval(QWidget* AParent = nullptr);
    std::array<QSpinBox*, 14> IntervalSpn{};  // Interval1Spn .. Interval14Spn

protected:
    void SaveLastValues() override;
    void RestoreLastValues() override;
    void LoadSettings() override;
    void StoreSettings(bool AShowUserDialog, TDateTime& AStartTime) override;
    void LoadDefaults(bool AFromTemplate) override;
    void OKBtn2Click() override;

    TIntSeq spinSequence() const;
    void setSpinSequence(const TIntSeq& ASequence);
    QGroupBox* SequenceBox;
    TIntSeq FLMIS{};
    TIntSeq FCMIS{};
};

// The general multi-interval dialog: seven interval types with hours,
// minutes, seconds, number of measurements, burst, blink and save-Acc.
class TDefDMNForm : public TNmsMultipleInterval {
    Q_OBJECT
public:
    explicit TDefDMNForm(QWidget* AParent = nullptr);
    static bool Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime);

    // A column of the type rows: a panel with a caption and one control per
    // type.
    QWidget* AddColumn(const char* AName, const QString& ACaption);

    QGroupBox* TypesBox;
    QWidget *HoursPnl, *MinutesPnl, *SecondsPnl, *NumberOfMeasurementsPnl, *BurstPnl, *BlinkPnl, *SaveAccPnl;
    QLabel* BurstLabel;
    QLabel* BlinkLbl;
    std::array<QSpinBox*, 7> HS{}, MS{}, SS{}, NS{};
    std::array<QComboBox*, 7> BU{};
    std::array<QCheckBox*, 7> BlinkChk{}, SAccChk{};
    TRadioGroup* OrientationBox;
    QCheckBox* FullyChargedCheckBox;

protected:
    void SaveLastValues() override;
    void RestoreLastValues() override;
    void LoadSettings() override;
    void StoreSettings(bool AShowUserDialog, TDateTime& AStartTime) override;
    void LoadDefaults(bool AFromTemplate) override;
    bool ValidateSettings() override;
    void CancelSettings() override;

    bool Shown(const QWidget* AControl) const { return AControl->isVisibleTo(this); }
    // The H, M, S, N entries of the seven rows.
    TRowEntries rowEntries() const;
    // Puts corrected entries back, marking the changed ones.
    void putRowEntries(const TRowEntries& AEntries);
    // The blink boxes: the big heart-rate buffer where the recorder has it,
    // else the blink option.
    void loadBlinkBoxes(const TMeasITs& ARows);
    // The sequence notice with the corrected rows.
    void showSequenceNotice(const TNoticeLines& ALines, const std::vector<int>& AChecked);

    QHBoxLayout* ColumnsLayout;
    TMeasITs FOMIT{};
    TIntSeq FOMIS{};
    TMeasITs FLMIT{};
};
