/*
 * Asks for single or multiple measurement intervals in a small modal dialog. SelectIntervalMode
 * hands ExecuteForm one callback that presets the buttons from the shared MultipleIntervals flag
 * and one that writes the choice back.
 */
#include "sequence_dialogs/ui/interval_mode_form.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/sequence_settings.h"

TMForm::TMForm(QWidget* AParent) : TMasterForm(AParent)
{
    setObjectName(QStringLiteral("MForm"));
    setWindowTitle(QStringLiteral("Measurement intervals "));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Number of measurement intervals to use"), this);
    auto* choices = new QVBoxLayout(group);
    // Both radio buttons have the group box as parent, which is what makes Qt treat them as
    // exclusive.
    SRbtn = new QRadioButton(QStringLiteral("Single interval"), group);
    SRbtn->setObjectName(QStringLiteral("SRbtn"));
    MRbtn = new QRadioButton(QStringLiteral("Multiple intervals"), group);
    MRbtn->setObjectName(QStringLiteral("MRbtn"));
    choices->addWidget(SRbtn);
    choices->addWidget(MRbtn);
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout();
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    // Push buttons in a QDialog are auto-default, so without this a focused OK would take Enter
    // over from Cancel.
    OkBtn->setAutoDefault(false);
    CBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CBtn->setObjectName(QStringLiteral("CBtn"));
    // Cancel is the default button: Enter leaves the mode as it was.
    CBtn->setDefault(true);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CBtn);
    layout->addLayout(buttons);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CBtn, &QPushButton::clicked, this, &QDialog::reject);
}

bool SelectIntervalMode()
{
    return TMasterForm::ExecuteForm<TMForm>(
        nullptr,
        [](TMForm& f) {
            // One of the two is preset in either case, so reading MRbtn alone is enough when
            // storing.
            f.MRbtn->setChecked(MultipleIntervals());
            f.SRbtn->setChecked(!MultipleIntervals());
        },
        [](TMForm& f) { MultipleIntervals() = f.MRbtn->isChecked(); });
}
