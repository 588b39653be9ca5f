/*
 * Provides two input panels that are created on first use and then shared: the number of packages
 * to send, and the receiver's pulse settings. The callers show them modally and then read the
 * controls into 8-bit and 16-bit values. The limits of the spin boxes keep those values within
 * their types, so a wider range here would also need a wider field there.
 */
#include "online/ui/acoustic_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "data/logger_group.h"
#include "foundation/message_box.h"

namespace {

// The range is set before the value because a QSpinBox clamps to its current range: with the
// default maximum of 99, a start value of 710 would end up as 99.
QSpinBox* Spin(QWidget* AParent, const char* AName, int AMin, int AMax, int AValue)
{
    auto* s = new QSpinBox(AParent);
    s->setObjectName(QString::fromLatin1(AName));
    s->setRange(AMin, AMax);
    s->setValue(AValue);
    return s;
}

}  // namespace

TTransmitMESInputFrame::TTransmitMESInputFrame(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("TransmitMESInputFrame"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Number of MES packages to send"), this));
    // The count goes to the transmitter as 16 bits: the spin edit holds no more.
    SpinEdit1 = Spin(this, "SpinEdit1", 0, 65535, 0);
    layout->addWidget(SpinEdit1);
}

// The QPointer turns null if a parent widget deletes the frame, and the next call then builds a
// new one.
TTransmitMESInputFrame* TTransmitMESInputFrame::GetFrame()
{
    static QPointer<TTransmitMESInputFrame> frame;
    if (!frame) {
        frame = new TTransmitMESInputFrame(nullptr);
        QObject::connect(qApp, &QObject::destroyed, frame.data(), [] { delete frame.data(); });
    }
    return frame;
}

// Replaces whatever was typed last time, so it has to run before the frame is shown, not after.
void TTransmitMESInputFrame::Default()
{
    SpinEdit1->setValue(StoredMesPackageCount());
}

uint16_t TTransmitMESInputFrame::GetData() const
{
    return static_cast<uint16_t>(SpinEdit1->value());
}

TBrakkaConfigRxForm::TBrakkaConfigRxForm(QWidget* AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("BrakkaConfigRxForm"));
    setWindowTitle(QStringLiteral("Config"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // The upper limits match the casts in Execute: the first two go into 16 bits, the package
    // interval and the factor into 8.
    PulseSpn = Spin(this, "PulseSpn", 0, 32767, 710);
    PulseIntervalSpn = Spin(this, "PulseIntervalSpn", 0, 32767, 1700);
    PackageIntervalSpn = Spin(this, "PackageIntervalSpn", 0, 255, 40);
    SPulseFactorSpn = Spin(this, "SPulseFactorSpn", 1, 200, 50);
    form->addRow(QStringLiteral("Pulse"), PulseSpn);
    form->addRow(QStringLiteral("Pulse Interval"), PulseIntervalSpn);
    form->addRow(QStringLiteral("Package Interval"), PackageIntervalSpn);
    form->addRow(QStringLiteral("S-Pulse factor"), SPulseFactorSpn);
    UseClockingChk = new QCheckBox(QStringLiteral("Use clocking"), this);
    UseClockingChk->setObjectName(QStringLiteral("UseClockingChk"));
    UseClockingChk->setChecked(true);
    // The box shows a fixed choice: it is ticked and the user cannot change it.
    UseClockingChk->setEnabled(false);
    UseGroupChk = new QCheckBox(QStringLiteral("Use Group"), this);
    UseGroupChk->setObjectName(QStringLiteral("UseGroupChk"));
    layout->addWidget(UseClockingChk);
    layout->addWidget(UseGroupChk);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Only ticking is checked. CheckGroup unticks the box again, which emits this signal once more
    // with false, and that must not start another check.
    connect(UseGroupChk, &QCheckBox::toggled, this, [this](bool AOn) {
        if (AOn)
            CheckGroup();
    });
}

void TBrakkaConfigRxForm::CheckGroup()
{
    if (!UseGroupChk->isChecked() || ActiveGroup())
        return;
    ThreadSafeMessageBox(QString(), QStringLiteral("No group selected"), MB_OK);
    UseGroupChk->setChecked(false);
}

// AParent matters only when the form is made; later calls return the existing form under its first
// parent. If that parent deletes it, the next call starts again with the default values.
TBrakkaConfigRxForm* TBrakkaConfigRxForm::Instance(QWidget* AParent)
{
    static QPointer<TBrakkaConfigRxForm> form;
    if (!form) {
        form = new TBrakkaConfigRxForm(AParent);
        if (!AParent)
            QObject::connect(qApp, &QObject::destroyed, form.data(), [] { delete form.data(); });
    }
    return form;
}

bool TBrakkaConfigRxForm::Execute(TConfigRx& AConfig, QWidget* AParent)
{
    TBrakkaConfigRxForm* f = Instance(AParent);
    // The tick is kept between uses while the group may have been closed since, so it is checked
    // again before the form is shown.
    f->CheckGroup();
    // Cancel leaves AConfig untouched, but the edited values remain in the controls for the next
    // time.
    if (f->exec() != QDialog::Accepted)
        return false;
    AConfig.FPulse = static_cast<uint16_t>(f->PulseSpn->value());
    AConfig.FPulseInterval = static_cast<uint16_t>(f->PulseIntervalSpn->value());
    AConfig.FPackageInterval = static_cast<uint8_t>(f->PackageIntervalSpn->value());
    AConfig.FUseClocking = f->UseClockingChk->isChecked() ? 1 : 0;
    AConfig.FSPulseFactor = static_cast<uint8_t>(f->SPulseFactorSpn->value());
    return true;
}
