/*
 * Lets the user set a battery life, either typed as a percentage or calculated from sleep time and
 * weekly measurement use. Execute prepares the kept form, runs it modally and hands back
 * ResultWord when it is accepted. The calculation has two stages: CalculateSleepPart fills FSleep
 * and CalculateMeasurementPart builds FMeasurement from it, so the sleep part must be current
 * first. The labels also serve as state, because several methods test their text to learn whether
 * a calculation has been made.
 */
#include "programming/ui/battery_life_form.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/memory_capacity.h"
#include "foundation/text_util.h"
#include "programming/nms_estimate.h"

namespace {

// Compared as well as shown: Prepare, WeeksChange and OkBtnClick take a label with exactly this
// text as not yet calculated.
const QString NotCalculated = QStringLiteral("xxx");

// Returned by reference so that ReleaseInstance can set it back to null and a later Instance() can
// build a new form.
TBatteryLifeForm*& InstancePointer()
{
    static TBatteryLifeForm* form = nullptr;
    return form;
}

// Empty until someone assigns it, so it must be tested before it is called.
std::function<bool()>& DefineHandler()
{
    static std::function<bool()> handler;
    return handler;
}

QLabel* ValueLabel(QWidget* AParent)
{
    auto* label = new QLabel(NotCalculated, AParent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(50);
    return label;
}

}  // namespace

TBatteryLifeForm::TBatteryLifeForm(QWidget* parent) : TMasterForm(parent)
{
    setWindowTitle(QStringLiteral("Set Battery Life"));
    auto* layout = new QVBoxLayout(this);

    auto* direct = new QHBoxLayout;
    UserDefRb = new QRadioButton(QStringLiteral("Direct definition:   Battery life left ( % )"), this);
    UserTotBattLeft = new QSpinBox(this);
    UserTotBattLeft->setRange(0, 100);
    direct->addWidget(UserDefRb);
    direct->addStretch();
    direct->addWidget(UserTotBattLeft);
    layout->addLayout(direct);

    auto* calc = new QHBoxLayout;
    CalcFromNMSRb = new QRadioButton(QStringLiteral("Calculate from NMS, measurement weeks, and sleep time:"), this);
    calc->addWidget(CalcFromNMSRb);
    layout->addLayout(calc);

    auto* grid = new QGridLayout;
    int row = 0;
    auto add = [&](const QString& ACaption, QWidget* AValue) {
        grid->addWidget(new QLabel(ACaption, this), row, 0);
        grid->addWidget(AValue, row, 1);
        ++row;
    };
    RecorderDefBattLeftlb = ValueLabel(this);
    CalcTotSleepWeeksLb = ValueLabel(this);
    CalcSleepUsedLb = ValueLabel(this);
    NmsPerWeekLb = ValueLabel(this);
    WeeksUseageLb = ValueLabel(this);
    CalcbattleftLb = ValueLabel(this);
    // 0 weeks counts as not entered: OkBtnClick refuses it when the calculation is chosen.
    Weeks = new QSpinBox(this);
    Weeks->setRange(0, 5200);
    UseNmsBtn = new QPushButton(QStringLiteral("Calculate NMS"), this);
    add(QStringLiteral("Recorder definition: Battery life left ( %)"), RecorderDefBattLeftlb);
    add(QStringLiteral("Total sleep-time (weeks) "), CalcTotSleepWeeksLb);
    add(QStringLiteral(" battery used ( %)"), CalcSleepUsedLb);
    add(QStringLiteral("Measurement weeks"), Weeks);
    // The button has no caption label, so it bypasses add; row++ keeps the rows that follow in
    // step.
    grid->addWidget(UseNmsBtn, row++, 1);
    add(QStringLiteral("Estimated measurement battery usage pr. week (%)"), NmsPerWeekLb);
    add(QStringLiteral("Calculated total battery used ( % )"), WeeksUseageLb);
    add(QStringLiteral("Calculated battery life left  ( % )"), CalcbattleftLb);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    connect(UserDefRb, &QRadioButton::clicked, this, [this] { UserDefRbClick(); });
    connect(CalcFromNMSRb, &QRadioButton::clicked, this, [this] { CalcFromNMSRbClick(); });
    connect(Weeks, &QSpinBox::valueChanged, this, [this] { WeeksChange(); });
    connect(UseNmsBtn, &QPushButton::clicked, this, [this] { UseNmsBtnClick(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate.
    UserDefRb->setChecked(true);
    // setChecked does not emit clicked, so the handler is called by hand to bring the enabled
    // inputs in line with the button.
    UserDefRbClick();
    CalculateSleepPart();
    // BNP is divided by 10 to get percent, so 870 gives 87. This is set at construction only;
    // Prepare leaves the box alone, and the user's last entry is still there at the next opening.
    UserTotBattLeft->setValue(BatteryCalcResult().BNP / 10);
}

// The form has no parent to delete it, so aboutToQuit frees it while the application object still
// exists. A form built after a release connects once more; the extra release then deletes null,
// which does nothing.
TBatteryLifeForm& TBatteryLifeForm::Instance()
{
    TBatteryLifeForm*& form = InstancePointer();
    if (!form) {
        form = new TBatteryLifeForm;
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { ReleaseInstance(); });
    }
    return *form;
}

void TBatteryLifeForm::ReleaseInstance()
{
    delete InstancePointer();
    InstancePointer() = nullptr;
}

std::function<bool()>& TBatteryLifeForm::DefineSequenceHandler()
{
    return DefineHandler();
}

// On Cancel neither pBattery nor BatteryLifeEntered is touched.
bool TBatteryLifeForm::Execute(uint16_t& pBattery)
{
    TBatteryLifeForm& form = Instance();
    form.Prepare();
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    pBattery = form.ResultWord();
    BatteryLifeEntered() = true;
    return true;
}

void TBatteryLifeForm::Prepare()
{
    // Stays set until done() clears it, so a prepared form has to be closed through done().
    BatteryDialogActive() = true;
    RecorderDefBattLeftlb->setText(QString::number(BatteryCalcResult().BNP / 10));
    CalculateSleepPart();
    // The sleep part runs up to Now(), so a result kept from an earlier opening is renewed from
    // the fresh FSleep. With nothing calculated before, 0 weeks or no weekly use there is nothing
    // to renew.
    if (CalcbattleftLb->text() != NotCalculated && Weeks->value() != 0 && NmsWeeklyBatteryUse() != 0)
        CalculateMeasurementPart();
}

uint16_t TBatteryLifeForm::ResultWord() const
{
    if (UserDefRb->isChecked())
        return BatteryWordFromPercent(UserTotBattLeft->value());
    // The word from the last CalculateMeasurementPart; OkBtnClick keeps the form from being
    // accepted before there is one.
    return FMeasurement.ResultWord;
}

void TBatteryLifeForm::CalculateSleepPart()
{
    FSleep = BatterySleepPart(RIDImage(), Now());
    // Rounded for display only, with halves going to the even number by default (12.5 shows 12);
    // the calculation goes on with the unrounded FSleep.
    CalcTotSleepWeeksLb->setText(QString::number(std::nearbyint(FSleep.Weeks)));
    CalcSleepUsedLb->setText(QString::number(FSleep.SleepPercent));
}

void TBatteryLifeForm::CalculateMeasurementPart()
{
    // Uses FSleep as it stands and does not refresh it. The weekly fraction is shown as percent:
    // 0.0125 becomes 1.25.
    FMeasurement = BatteryMeasurementPart(FSleep, Weeks->value(), NmsWeeklyBatteryUse());
    NmsPerWeekLb->setText(FloatToStrWidth(5, 2, DatFormatOptions().DecimalPointMode, FMeasurement.WeeklyFraction * 100));
    WeeksUseageLb->setText(QString::number(FMeasurement.UsedPercent));
    CalcbattleftLb->setText(QString::number(FMeasurement.LeftPercent));
}

void TBatteryLifeForm::UserDefRbClick()
{
    Weeks->setEnabled(false);
    UseNmsBtn->setEnabled(false);
    UserTotBattLeft->setEnabled(true);
}

void TBatteryLifeForm::CalcFromNMSRbClick()
{
    Weeks->setEnabled(true);
    UseNmsBtn->setEnabled(true);
    UserTotBattLeft->setEnabled(false);
}

void TBatteryLifeForm::WeeksChange()
{
    // Before the first "Calculate NMS" the weekly use is not known, so changing the weeks must not
    // produce a result.
    if (NmsPerWeekLb->text() != NotCalculated)
        CalculateMeasurementPart();
}

void TBatteryLifeForm::UseNmsBtnClick()
{
    // The first call tests that a handler is assigned, the second runs it. Only a successful
    // definition renews both parts, sleep first; otherwise the earlier figures stay.
    if (DefineHandler() && DefineHandler()()) {
        CalculateSleepPart();
        CalculateMeasurementPart();
    }
}

void TBatteryLifeForm::OkBtnClick()
{
    // The form simply stays open when the calculation is chosen but incomplete. The direct
    // percentage needs no test, as the spin box holds it within 0 to 100.
    if (CalcFromNMSRb->isChecked() && (CalcbattleftLb->text() == NotCalculated || Weeks->value() == 0))
        return;
    accept();
}

void TBatteryLifeForm::done(int r)
{
    // Cleared before the base class ends the dialog, so the flag is already down when Execute goes
    // on.
    BatteryDialogActive() = false;
    TMasterForm::done(r);
}
