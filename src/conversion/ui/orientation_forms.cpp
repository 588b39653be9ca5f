#include "conversion/ui/orientation_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "conversion/reconversion_definitions.h"
#include "conversion/reconversion_rules.h"
#include "conversion/spike_correction.h"
#include "conversion/tilt_settings.h"
#include "foundation/calibration_ranges.h"
#include "foundation/current_logger.h"

namespace {
const char* const AxisNames[3] = {"X", "Y", "Z"};
}

TTiltForm::TTiltForm(QWidget* AParent) : TMasterForm(AParent)
{
    auto* layout = new QVBoxLayout(this);
    EalGroup = new QGroupBox(QStringLiteral("External Acceleration Limit (EAL)"), this);
    auto* eal = new QGridLayout(EalGroup);
    TiltBoundarySpn = new QSpinBox(EalGroup);
    TiltBoundarySpn->setRange(0, 100000);
    eal->addWidget(new QLabel(QStringLiteral("Limit (mg)"), EalGroup), 0, 0);
    eal->addWidget(TiltBoundarySpn, 0, 1);
    layout->addWidget(EalGroup);
    Spike = new TSingleSpikeFrame(this);
    layout->addWidget(Spike);

    Aadj = new QCheckBox(QStringLiteral("No angle offset adjustment"), this);
    layout->addWidget(Aadj);
    OffsetGroup = new QGroupBox(QStringLiteral("Angle offset"), this);
    auto* og = new QGridLayout(OffsetGroup);
    for (int a = 0; a < 3; ++a) {
        Offset[a] = new QSpinBox(OffsetGroup);
        Offset[a]->setRange(0, 90);
        OffsetSign[a] = new QComboBox(OffsetGroup);
        OffsetSign[a]->addItems({QStringLiteral("Add"), QStringLiteral("Subtract")});
        og->addWidget(new QLabel(QLatin1String(AxisNames[a]), OffsetGroup), a, 0);
        og->addWidget(Offset[a], a, 1);
        og->addWidget(OffsetSign[a], a, 2);
    }
    CB2 = new QCheckBox(QStringLiteral("Use at next data retrieval for this recorder"), OffsetGroup);
    og->addWidget(CB2, 3, 0, 1, 3);
    layout->addWidget(OffsetGroup);

    NewOr = new QCheckBox(QStringLiteral("No New Range"), this);
    layout->addWidget(NewOr);
    RangeGroup = new QGroupBox(QStringLiteral("New Tilt Range Values"), this);
    auto* rg = new QGridLayout(RangeGroup);
    for (int a = 0; a < 3; ++a) {
        Min[a] = new QSpinBox(RangeGroup);
        Max[a] = new QSpinBox(RangeGroup);
        for (QSpinBox* s : {Min[a], Max[a]}) {
            s->setRange(1, 32767);
            s->setSingleStep(100);
        }
        rg->addWidget(new QLabel(QLatin1String(AxisNames[a]), RangeGroup), a, 0);
        rg->addWidget(Min[a], a, 1);
        rg->addWidget(Max[a], a, 2);
    }
    auto* rid = new QPushButton(QStringLiteral("Calibration values from recorder "), RangeGroup);
    auto* cur = new QPushButton(QStringLiteral("Last defined values"), RangeGroup);
    rg->addWidget(rid, 3, 1);
    rg->addWidget(cur, 3, 2);
    CB3 = new QCheckBox(QStringLiteral("Use at next data retrieval for this recorder"), RangeGroup);
    rg->addWidget(CB3, 4, 0, 1, 3);
    layout->addWidget(RangeGroup);

    K90Option = new QCheckBox(QStringLiteral("Use 90° sum correction"), this);
    QuiescentOptionChb = new QCheckBox(QStringLiteral("Use Quiescent 2° level correction"), this);
    SwapXZ = new QCheckBox(QStringLiteral("Swap X-tilt and Z-tilt values in DAT"), this);
    DisablePitchLimitChk = new QCheckBox(QStringLiteral("Disable Pitch-Limit in Roll calculation"), this);
    for (QCheckBox* c : {K90Option, QuiescentOptionChb, SwapXZ, DisablePitchLimitChk})
        layout->addWidget(c);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Store();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Aadj, &QCheckBox::toggled, this, [this](bool AOff) { OffsetGroup->setVisible(!AOff); });
    connect(NewOr, &QCheckBox::toggled, this, [this](bool AOff) { RangeGroup->setVisible(!AOff); });
    connect(rid, &QPushButton::clicked, this, [this] { RIDbtnClick(); });
    connect(cur, &QPushButton::clicked, this, [this] { CURbtnClick(); });
}

void TTiltForm::RIDbtnClick()
{
    for (int a = 0; a < 3; ++a) {
        Min[a]->setValue(TiltAxisLow()[a]);
        Max[a]->setValue(TiltAxisHigh()[a]);
    }
}

void TTiltForm::CURbtnClick()
{
    for (int a = 0; a < 3; ++a) {
        Min[a]->setValue(TiltRange()[a].Min);
        Max[a]->setValue(TiltRange()[a].Max);
    }
}

void TTiltForm::Load()
{
    const int type = CurrentLogger().TypeNr();
    setWindowTitle(type == 39 ? QStringLiteral("3D-Tilt Definition") : QStringLiteral("Tilt Definition"));
    EalGroup->setVisible(type != 39);
    TiltBoundarySpn->setValue(TiltBoundary());
    Spike->SetRecord(TSingleSpikeCorrection::GetRecord(QStringLiteral("Tilt-X")));
    Aadj->setChecked(!TiltOffsetOn());
    OffsetGroup->setVisible(TiltOffsetOn());
    const double offsets[3] = {AngleOffsetX(), AngleOffsetY(), AngleOffsetZ()};
    for (int a = 0; a < 3; ++a) {
        Offset[a]->setValue(static_cast<int>(std::fabs(std::trunc(offsets[a]))));
        OffsetSign[a]->setCurrentIndex(offsets[a] < 0 ? 1 : 0);
    }
    CB2->setChecked(TiltOffsetAtRetrieve());
    NewOr->setChecked(!TiltRangeOn());
    RangeGroup->setVisible(TiltRangeOn());
    if (TiltRangeOn())
        CURbtnClick();
    else
        RIDbtnClick();
    CB3->setChecked(TiltRangeAtRetrieve());
    K90Option->setChecked(K90CorrectionOn());
    QuiescentOptionChb->setChecked(QuiescentCorrectionOn());
    SwapXZ->setVisible(type == 16);
    SwapXZ->setChecked(SwapTiltXZ());
    DisablePitchLimitChk->setVisible(type == 14 || type == 16 || type == 35);
    DisablePitchLimitChk->setChecked(DisablePitchLimit());
}

void TTiltForm::Store()
{
    const int type = CurrentLogger().TypeNr();
    Spike->CommitChanges();
    if (!EalGroup->isHidden())
        TiltBoundary() = TiltBoundarySpn->value();
    TiltOffsetOn() = !Aadj->isChecked();
    TiltOffsetAtRetrieve() = TiltOffsetOn() && CB2->isChecked();
    if (TiltOffsetOn()) {
        double* targets[3] = {&AngleOffsetX(), &AngleOffsetY(), &AngleOffsetZ()};
        for (int a = 0; a < 3; ++a)
            *targets[a] = SignedOffset(Offset[a]->value(), OffsetSign[a]->currentIndex() == 1);
    }
    TiltRangeOn() = !NewOr->isChecked();
    TiltRangeAtRetrieve() = TiltRangeOn() && CB3->isChecked();
    if (TiltRangeOn())
        for (int a = 0; a < 3; ++a)
            TiltRange()[a] = MakeAxisRange(static_cast<uint16_t>(Min[a]->value()), static_cast<uint16_t>(Max[a]->value()));
    K90CorrectionOn() = K90Option->isChecked();
    QuiescentCorrectionOn() = QuiescentOptionChb->isChecked();
    SwapTiltXZ() = type == 16 && SwapXZ->isChecked();
    DisablePitchLimit() = (type == 14 || type == 16 || type == 35) && DisablePitchLimitChk->isChecked();
}

bool ExecuteTiltForm(QWidget* AParent)
{
    TTiltForm form(AParent);
    form.Load();
    return form.ShowModal() == QDialog::Accepted;
}
