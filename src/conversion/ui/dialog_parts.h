#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "foundation/ui/master_form.h"

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QDialog;
class QDialogButtonBox;
class QGridLayout;
class QGroupBox;
class QRadioButton;
class QSpinBox;
class QWidget;

// Pieces the conversion dialogs are built from, so that a caption or a
// behaviour they share is written once.

// Entries carry object names: the two-step OK finds the entries it corrects
// by name.
QSpinBox* NamedSpin(QWidget* AParent, const QString& AName, int AMin, int AMax, int AStep = 1);
QRadioButton* NamedRadio(QWidget* AParent, const QString& AName, const QString& AText);

// A caption in column 0 of row ARow and its field in column 1; the caption
// belongs where the field does.
void AddLabelledRow(QGridLayout* AGrid, int ARow, const QString& ACaption, QWidget* AField);

// "Use at next data retrieval for this recorder".
QCheckBox* AtRetrieveCheck(QWidget* AParent);

// A group box of radio buttons added to ALayout; the button ids are the item
// indexes. With AName the group is named AName and its box AName + "Box".
QButtonGroup* AddChoice(QWidget* AOwner, QBoxLayout* ALayout, const QString& ATitle, const QStringList& AItems,
                        const QString& AName = {}, QGroupBox** ABox = nullptr);

// OK ("OKBtn") and Cancel ("CancelBtn") at the foot of ALayout. OK runs AOk,
// or accepts where there is none; Cancel rejects.
QDialogButtonBox* AddOkCancel(QDialog* ADialog, QBoxLayout* ALayout, std::function<void()> AOk = {});

// OK stores the form's entries, then accepts.
template <class TForm>
QDialogButtonBox* AddStoringOkCancel(TForm* AForm, QBoxLayout* ALayout)
{
    return AddOkCancel(AForm, ALayout, [AForm] {
        AForm->Store();
        AForm->accept();
    });
}

// Builds the form, loads the settings into it and shows it modally; true on
// OK. Storing is the form's own OK.
template <class TForm>
bool ExecuteLoaded(QWidget* AParent)
{
    return TMasterForm::ExecuteForm<TForm>(AParent, [](TForm& AForm) { AForm.Load(); });
}
