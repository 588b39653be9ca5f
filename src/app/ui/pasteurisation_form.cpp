/*
 * Edits one temperature limit in a modal dialog. ExecuteSetCovForm hands ExecuteForm two
 * callbacks, one loading the limit from the type settings into the spin box and one writing it
 * back, so opening the dialog alone changes no setting.
 */
#include "app/ui/pasteurisation_form.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/type_ini_file.h"

TSetCovForm::TSetCovForm(QWidget* AParent) : TMasterForm(AParent)
{
    setObjectName(QStringLiteral("SetCovForm"));
    setWindowTitle(QStringLiteral("Pasteurisation Definition"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    LimitSpin = new QSpinBox(this);
    LimitSpin->setObjectName(QStringLiteral("LimitSpin"));
    // The spin box clamps to this range, so a stored limit of 70000 would show as 65535.
    LimitSpin->setRange(0, 65535);
    LimitSpin->setSuffix(QStringLiteral(" °C"));
    form->addRow(QStringLiteral("Temperature start limit"), LimitSpin);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool ExecuteSetCovForm(QWidget* AParent)
{
    return TMasterForm::ExecuteForm<TSetCovForm>(
        AParent, [](TSetCovForm& f) { f.LimitSpin->setValue(TypeIniOptions().PuLimit); },
        [](TSetCovForm& f) {
            TTypeIniOptions& o = TypeIniOptions();
            o.PuLimit = f.LimitSpin->value();
            // Rebuilt from the number just stored so that the two agree: 60 gives "60", without
            // the unit.
            o.PuLimitText = QString::number(o.PuLimit);
        });
}
