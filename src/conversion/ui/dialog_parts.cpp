/*
 * Small builders for the controls that the conversion dialogs share. Each new widget gets a Qt
 * parent, which deletes it, so callers may keep the returned pointers but must not delete them.
 * Object names are set where a control has to be found by name.
 */
#include "conversion/ui/dialog_parts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

QSpinBox* NamedSpin(QWidget* AParent, const QString& AName, int AMin, int AMax, int AStep)
{
    auto* s = new QSpinBox(AParent);
    s->setObjectName(AName);
    s->setRange(AMin, AMax);
    s->setSingleStep(AStep);
    return s;
}

QRadioButton* NamedRadio(QWidget* AParent, const QString& AName, const QString& AText)
{
    auto* r = new QRadioButton(AText, AParent);
    r->setObjectName(AName);
    return r;
}

// The label takes the field's parent as its own, so the field must already be created inside the
// box that owns the grid.
void AddLabelledRow(QGridLayout* AGrid, int ARow, const QString& ACaption, QWidget* AField)
{
    AGrid->addWidget(new QLabel(ACaption, AField->parentWidget()), ARow, 0);
    AGrid->addWidget(AField, ARow, 1);
}

QCheckBox* AtRetrieveCheck(QWidget* AParent)
{
    return new QCheckBox(QStringLiteral("Use at next data retrieval for this recorder"), AParent);
}

// Each button's id is its index in AItems, so checkedId gives the chosen position, or -1 while
// nothing is checked; no button is preselected here. The group belongs to the box and goes with
// it. ABox may be null if the caller does not need the box.
QButtonGroup* AddChoice(QWidget* AOwner, QBoxLayout* ALayout, const QString& ATitle, const QStringList& AItems,
                        const QString& AName, QGroupBox** ABox)
{
    auto* box = new QGroupBox(ATitle, AOwner);
    auto* lay = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    if (!AName.isEmpty()) {
        box->setObjectName(AName + QStringLiteral("Box"));
        group->setObjectName(AName);
    }
    for (int i = 0; i < AItems.size(); ++i) {
        auto* b = new QRadioButton(AItems[i], box);
        lay->addWidget(b);
        group->addButton(b, i);
    }
    ALayout->addWidget(box);
    if (ABox)
        *ABox = box;
    return group;
}

QDialogButtonBox* AddOkCancel(QDialog* ADialog, QBoxLayout* ALayout, std::function<void()> AOk)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, ADialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    // A given handler takes the place of accept, so it must close the dialog itself; this lets it
    // refuse the entries and keep the dialog open. Cancel always rejects.
    if (AOk)
        QObject::connect(buttons, &QDialogButtonBox::accepted, ADialog, std::move(AOk));
    else
        QObject::connect(buttons, &QDialogButtonBox::accepted, ADialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, ADialog, &QDialog::reject);
    ALayout->addWidget(buttons);
    return buttons;
}
