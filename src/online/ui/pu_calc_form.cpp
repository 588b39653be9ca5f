/*
 * Runs a modal dialog with three number boxes, one of which is the result of the other two.
 * Execute keeps one dialog and shows it again on later calls. The radio button ids 0 to 2 tie the
 * parts together: CrgClick marks the chosen box red and read-only, and CalcClick passes the box
 * values and the checked id to CalcPasteurisation, then writes the chosen figure back through
 * ResultEdit.
 */
#include "online/ui/pu_calc_form.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QPointer<TCalcForm>& instance()
{
    // The QPointer turns null when a parent destroys the dialog, so Execute then builds a new one
    // instead of using a dangling pointer.
    static QPointer<TCalcForm> form;
    return form;
}

void SetColor(QSpinBox* AEdit, bool AResult)
{
    AEdit->setStyleSheet(AResult ? QStringLiteral("color: red") : QString());
}

QSpinBox* NewEdit(QWidget* AParent, const char* AName, int AValue)
{
    auto* e = new QSpinBox(AParent);
    e->setObjectName(QString::fromLatin1(AName));
    // The range has to come before the value, since a new spin box stops at 99 and would clamp a
    // larger start value. Results written later are clamped to 1 to 99999 as well.
    e->setRange(1, 99999);
    e->setValue(AValue);
    return e;
}

}  // namespace

TCalcForm::TCalcForm(QWidget* AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("CalcForm"));
    setWindowTitle(QStringLiteral("Pasteurization Calculator"));
    auto* layout = new QVBoxLayout(this);
    Crg = new QGroupBox(QStringLiteral("Select Result Parameter"), this);
    Crg->setObjectName(QStringLiteral("Crg"));
    CrgButtons = new QButtonGroup(Crg);
    auto* radios = new QVBoxLayout(Crg);
    const char* items[] = {"Time duration (minutes)", "Temperature setpoint (°C)", "Pasteurisation Units (PU)"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(items[i]), Crg);
        // The id is the label's index, so the order of the labels must match the TPuResult values
        // that ResultEdit tests.
        CrgButtons->addButton(r, i);
        radios->addWidget(r);
    }
    CrgButtons->button(puUnits)->setChecked(true);
    layout->addWidget(Crg);

    const TPuValues start;
    auto* fields = new QFormLayout;
    Time = NewEdit(this, "Time", start.Time);
    Temp = NewEdit(this, "Temp", start.Temperature);
    PU = NewEdit(this, "PU", start.Units);
    SetColor(PU, true);
    fields->addRow(QStringLiteral("Time (min)"), Time);
    fields->addRow(QStringLiteral("Temp (°C)"), Temp);
    fields->addRow(QStringLiteral("PU"), PU);
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    CalcBtn = new QPushButton(QStringLiteral("Calc"), this);
    CalcBtn->setObjectName(QStringLiteral("CalcBtn"));
    OkBtn = new QPushButton(QStringLiteral("Exit"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    buttons->addWidget(CalcBtn);
    buttons->addWidget(OkBtn);
    layout->addLayout(buttons);

    connect(CalcBtn, &QPushButton::clicked, this, &TCalcForm::CalcClick);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CrgButtons, &QButtonGroup::idClicked, this, &TCalcForm::CrgClick);
}

TCalcForm* TCalcForm::Instance()
{
    return instance().data();
}

bool TCalcForm::Execute(QWidget* AParent)
{
    if (!instance())
        instance() = new TCalcForm(AParent);
    // Exit accepts and gives true; Escape or the window's close button rejects and gives false.
    return instance()->exec() == QDialog::Accepted;
}

QSpinBox* TCalcForm::ResultEdit(int AItem) const
{
    return AItem == puTime ? Time : AItem == puTemperature ? Temp : PU;
}

void TCalcForm::CalcClick()
{
    const auto item = static_cast<TPuResult>(CrgButtons->checkedId());
    const TPuValues v = CalcPasteurisation({Time->value(), Temp->value(), PU->value()}, item);
    ResultEdit(item)->setValue(item == puTime ? v.Time : item == puTemperature ? v.Temperature : v.Units);
}

void TCalcForm::CrgClick(int AItem)
{
    for (int i = 0; i < 3; ++i) {
        const bool result = i == AItem;
        ResultEdit(i)->setReadOnly(result);
        SetColor(ResultEdit(i), result);
    }
}
