#pragma once
#include <QGroupBox>
#include <QWidget>

#include "foundation/date_time.h"
#include "foundation/ui/master_form.h"

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

// A group of radio buttons with one chosen item (ItemIndex -1: none).
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(const QString& ACaption, const QStringList& AItems, QWidget* AParent = nullptr);
    int ItemIndex() const;
    void SetItemIndex(int AIndex);
    int Count() const;
    QString Item(int AIndex) const;
    // Replaces the items (the choice is cleared).
    void SetItems(const QStringList& AItems);
signals:
    void clicked(int AIndex);

private:
    QButtonGroup* FGroup;
    QVBoxLayout* FLayout;
};

// Start date and time of a sequence: a date and the hour and minute.
class TDateTimeConfigFrame : public QWidget {
    Q_OBJECT
public:
    explicit TDateTimeConfigFrame(QWidget* AParent = nullptr);
    // Whole days.
    TDateTime Date() const;
    void SetDate(TDateTime AValue);
    // The date plus hour and minute; seconds dropped.
    TDateTime DateTime() const;
    void SetDateTime(TDateTime AValue);

    QDateEdit* StartDatePck;
    QSpinBox* StartTimeHourSpn;
    QSpinBox* StartTimeMinSpn;
    QLabel* DateLabel;
    QLabel* HourLabel;
    QLabel* MinLabel;
};

// The base of every "Set New Measurement Sequence" dialog: start time,
// start mode, calculator days, template buttons, "Save as template", OK and
// Cancel, and the run procedure RunDialog that every family's Execute uses.
// The family forms put their controls into FamilyArea and implement the
// virtual operations; every override calls the inherited one first.
class TNmsBaseForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TNmsBaseForm(QWidget* AParent = nullptr);

    // LoadSettings; the wizard path applies the built-in defaults and the
    // wizard's start without showing the form (and refuses what the
    // recorder cannot be programmed with, CheckWizardSettings); otherwise
    // the form is shown. When confirmed: StoreSettings and, when asked, the
    // template is saved; otherwise CancelSettings. True when confirmed.
    bool RunDialog(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime);

    // A control corrected by a validation is marked until the next OK.
    static void MarkCorrected(QWidget* AControl);
    static bool IsMarkedCorrected(const QWidget* AControl);

    QGroupBox* StartTimeBox;
    TDateTimeConfigFrame* StartTimeConfigFrame;
    TRadioGroup* ModeBox;
    QLabel* MeasPeriodLabel2;
    QSpinBox* MeasPeriodDays2;
    QPushButton* TemplateBtn;
    QPushButton* DefaultBtn;
    QPushButton* PreviousBtn;
    QCheckBox* SaveAsTemplateChk;
    QPushButton* OKBtn2;
    QPushButton* CancelBtn2;

protected:
    virtual void SaveLastValues();
    virtual void RestoreLastValues();
    virtual void LoadSettings();
    virtual void StoreSettings(bool AShowUserDialog, TDateTime& AStartTime);
    virtual void LoadDefaults(bool AFromTemplate);
    virtual bool ValidateSettings();
    virtual void CancelSettings();
    // The wizard path's check of the defaults it stores: false (the user
    // told why) when they cannot be programmed into the recorder.
    virtual bool CheckWizardSettings();

    // Handlers.
    void TemplateBtnClick();
    void DefaultBtnClick();
    void PreviousBtnClick();
    virtual void OKBtn2Click();

    // Where the family forms put their controls.
    QVBoxLayout* FamilyArea;
    TDateTime FLastStartDateTime = 0;
    uint8_t FCTFNr = 0;

private:
    void clearCorrectionMarks();
};

// The template description dialog ("Save NMS as Template" / "Edit Template
// Description").
bool AskTemplateDescription();
// The "Select Template" dialog: the listed templates; sets TemplateName.
bool SelectTemplate();
// Puts the template description asker of the dialogs in place (used by
// PrepareTemplateSave).
void InstallTemplateDescriptionAsker();
