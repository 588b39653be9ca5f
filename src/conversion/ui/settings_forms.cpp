/*
 * Shows the modal settings dialogs for units, out-of-range limits and their correction, link
 * timings and the data file format, and writes the settings back only after OK. The units and
 * limits forms run through ExecuteKind, which loads, shows and stores in that order; they keep
 * what was loaded and overlay it with the controls that exist, so quantities without a control
 * survive. The other dialogs follow a similar path in their own execute functions. Buttons such as
 * Default and Previous only refill the controls, and nothing is stored until OK.
 */
#include "conversion/ui/settings_forms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <type_traits>
#include <utility>

#include "conversion/ui/dialog_parts.h"
#include "foundation/current_logger.h"
#include "foundation/identity_flags.h"
#include "foundation/message_box.h"
#include "foundation/out_of_range.h"

namespace {

void Check(QButtonGroup* AGroup, int AId)
{
    // button() returns null for an id the group does not have, so a stored value outside the
    // choices leaves the group as it is instead of crashing.
    if (QAbstractButton* b = AGroup->button(AId))
        b->setChecked(true);
}

// A units frame: optional unit choice, then the decimals.
TUnitsFrameControls UnitsFrame(QWidget* AOwner, QBoxLayout* ALayout, const QString& AName, const QString& ATitle,
                               const QStringList& AItems, const QString& ADecimalsLabel, int AMaxDecimals)
{
    TUnitsFrameControls f;
    f.Box = new QGroupBox(AOwner);
    f.Box->setObjectName(AName);
    auto* lay = new QVBoxLayout(f.Box);
    // Without items there is no button group: Choice is left unset, the form tests for that, and
    // the title moves to the box itself.
    if (!AItems.isEmpty()) {
        f.Choice = AddChoice(f.Box, lay, ATitle, AItems, AName + QStringLiteral("Choice"));
    } else {
        f.Box->setTitle(ATitle);
    }
    f.DecimalsLabel = new QLabel(ADecimalsLabel, f.Box);
    lay->addWidget(f.DecimalsLabel);
    f.Decimals = NamedSpin(f.Box, AName + QStringLiteral("Decimals"), 0, AMaxDecimals, 1);
    // A starting value until LoadSettings runs: 4 where the maximum is 4 or 6, and 1 for the
    // compass, whose maximum is 1.
    f.Decimals->setValue(std::min(4, AMaxDecimals));
    lay->addWidget(f.Decimals);
    ALayout->addWidget(f.Box);
    return f;
}

// A dialog of one kind: loads the settings, shows them modally and stores
// them back on OK only.
template <class TForm, class TKind>
bool ExecuteKind(TKind AKind, QWidget* parent)
{
    TForm form(AKind, parent);
    // Loading has to come before showing, because Values starts from the loaded record and changes
    // only what the controls cover.
    form.LoadSettings();
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    form.StoreSettings();
    return true;
}

// Shared by the outer and inner temperature frames, so both offer the units in the same order.
const QStringList TemperatureItems = {QStringLiteral("Celsius [°C]"), QStringLiteral("Fahrenheit [°F]")};

}  // namespace

// ---- Units ----------------------------------------------------------------------

TUnitsForm::TUnitsForm(TUnitsDialogKind AKind, QWidget* parent) : TMasterForm(parent), FKind(AKind)
{
    setObjectName(QStringLiteral("UnitsForm"));
    setWindowTitle(UnitsDialogCaption(AKind));
    auto* lay = new QVBoxLayout(this);
    // The kind decides which frames are built and in what order; LoadSettings later decides from
    // the current logger which of them are visible.
    const TUnitsFrames f = UnitsDialogFrames(AKind);
    // The pitch-roll/compass frame leads in its dialog, follows elsewhere.
    auto compassFrame = [this, lay] {
        Compass = UnitsFrame(this, lay, QStringLiteral("UnitsPR"), QStringLiteral("Compass definition"),
                             {QStringLiteral("4 point compass"), QStringLiteral("8 point compass"),
                              QStringLiteral("16 point compass")},
                             QStringLiteral("Number of decimals:  (0-1)"), 1);
        Compass.FirstLabel = new QLabel(Compass.Box);
        Compass.SecondLabel = new QLabel(Compass.Box);
        // UnitsFrame gives the box a QVBoxLayout, which makes the cast valid; insertWidget is not
        // part of QLayout. Both labels go above the choice, the first at position 0 and the second
        // at 1.
        static_cast<QVBoxLayout*>(Compass.Box->layout())->insertWidget(0, Compass.FirstLabel);
        static_cast<QVBoxLayout*>(Compass.Box->layout())->insertWidget(1, Compass.SecondLabel);
    };
    // This dialog gets its compass frame whatever f.Compass says. The later test excludes PR, so
    // the frame is never built twice.
    if (AKind == TUnitsDialogKind::PR)
        compassFrame();
    Temperature = UnitsFrame(this, lay, QStringLiteral("UnitsT"), QStringLiteral("Temperature units:"),
                             TemperatureItems, QStringLiteral("Number of decimals(0-4):"), 4);
    InnerTemperature = UnitsFrame(this, lay, QStringLiteral("UnitsTi"), QStringLiteral("Inner temperature units:"),
                                  TemperatureItems, QStringLiteral("Number of decimals(0-4):"), 4);
    // Light comes before pressure in this dialog and after the load cell in the others. The two
    // conditions exclude each other, so at most one light frame is built.
    if (f.Light && AKind == TUnitsDialogKind::UnitSettings)
        Light = UnitsFrame(this, lay, QStringLiteral("UnitsL"), QStringLiteral("Light units"),
                           {QStringLiteral("Lux (lx)"), QStringLiteral("Footcandle (lm/sqft)")},
                           QStringLiteral("Number of decimals(0-6)"), 6);
    if (f.Pressure)
        Pressure = UnitsFrame(this, lay, QStringLiteral("UnitsP"), QStringLiteral("Pressure units"),
                              {QStringLiteral("Pressure (Bar)"), QStringLiteral("Depth (m)"),
                               QStringLiteral("Depth (fthm)"), QStringLiteral("Pressure (psi)")},
                              QStringLiteral("Number of decimals(0-4)"), 4);
    if (f.Compass && AKind != TUnitsDialogKind::PR)
        compassFrame();
    if (f.LoadCell)
        LoadCell = UnitsFrame(this, lay, QStringLiteral("UnitsLC"), QStringLiteral("Load cell units:"),
                              {QStringLiteral("Kilogram [kg]"), QStringLiteral("Pound [lb]")},
                              QStringLiteral("Number of decimals(0-4):"), 4);
    if (f.Light && AKind != TUnitsDialogKind::UnitSettings)
        Light = UnitsFrame(this, lay, QStringLiteral("UnitsL"), QStringLiteral("Light units"),
                           {QStringLiteral("Lux (lx)"), QStringLiteral("Footcandle (lm/sqft)")},
                           QStringLiteral("Number of decimals(0-6)"), 6);
    if (f.Salinity) {
        // The empty item list leaves this frame without a unit choice; the box carries two decimal
        // counts instead, salinity and conductivity.
        Salinity = UnitsFrame(this, lay, QStringLiteral("UnitsS"), QStringLiteral("Salinity (PSU)"), {},
                              QStringLiteral("Number of decimals(0-4)"), 4);
        auto* con = new QGroupBox(QStringLiteral("Conductivity [mS/cm]"), Salinity.Box);
        auto* conLay = new QVBoxLayout(con);
        conLay->addWidget(new QLabel(QStringLiteral("Number of decimals(0-4)"), con));
        Salinity.Decimals2 = NamedSpin(con, QStringLiteral("UnitsSConDecimals"), 0, 4, 1);
        Salinity.Decimals2->setValue(4);
        conLay->addWidget(Salinity.Decimals2);
        Salinity.Box->layout()->addWidget(con);
    }
    if (f.Velocity)
        Velocity = UnitsFrame(this, lay, QStringLiteral("UnitsV"), QStringLiteral("Sound Velocity [m/sec]"), {},
                              QStringLiteral("Number of decimals(0-4):"), 4);
    AddOkCancel(this, lay);
}

bool TUnitsForm::Execute(TUnitsDialogKind AKind, QWidget* parent)
{
    return ExecuteKind<TUnitsForm>(AKind, parent);
}

void TUnitsForm::LoadSettings()
{
    // FLoaded stays unchanged while the dialog is open and is the base that Values copies.
    FLoaded = LoadUnitsValues();
    const TUnitsValues& v = FLoaded;
    const TUnitsFrames shown = UnitsFramesShown(FKind, CurrentLogger());
    // Hidden frames are filled too, since Values reads each built frame without asking whether it
    // is visible; skipping them would store the constructor's starting decimals.
    auto fill = [](TUnitsFrameControls& f, int AType, int ADecimals, bool AShown) {
        if (!f.Box)
            return;
        if (f.Choice)
            Check(f.Choice, AType);
        // The spin box cuts a number beyond its range, so a stored 5 shows as 4 in a frame limited
        // to 4 decimals and is read back as 4.
        f.Decimals->setValue(ADecimals);
        f.Box->setVisible(AShown);
    };
    fill(Temperature, v.Temperature.FType, v.Temperature.FDecimals, shown.Temperature);
    fill(InnerTemperature, v.InnerTemperature.FType, v.InnerTemperature.FDecimals, shown.InnerTemperature);
    fill(Pressure, v.Pressure.FType, v.Pressure.FDecimals, shown.Pressure);
    fill(Light, v.Light.FType, v.Light.FDecimals, shown.Light);
    fill(LoadCell, v.LoadCell.FType, v.LoadCell.FDecimals, shown.LoadCell);
    fill(Salinity, 0, v.Salinity.FSalDecimals, shown.Salinity);
    if (Salinity.Decimals2)
        Salinity.Decimals2->setValue(v.Salinity.FConDecimals);
    fill(Velocity, 0, v.VelocityDecimals, shown.Velocity);
    fill(Compass, v.Compass.FType, v.Compass.FDecimals, shown.Compass);
    if (Compass.Box) {
        const TCompassFrameLook look = CompassFrameLook(CurrentLogger().TypeNr());
        Compass.FirstLabel->setText(look.FirstLabel);
        Compass.SecondLabel->setText(look.SecondLabel);
        // A button group is no widget and cannot be hidden, so the choice is hidden through the
        // parent widget of its first button.
        Compass.Choice->buttons().first()->parentWidget()->setVisible(look.CompassChoice);
        Compass.DecimalsLabel->setVisible(look.Decimals);
        Compass.Decimals->setVisible(look.Decimals);
        Compass.Box->setMinimumHeight(look.Height);
    }
    // The window is refitted last, once it is settled which frames are visible.
    adjustSize();
}

TUnitsValues TUnitsForm::Values() const
{
    TUnitsValues v = FLoaded;
    // A frame the dialog does not show keeps the loaded unit and decimals;
    // no choice made keeps the loaded unit.
    auto read = [](const TUnitsFrameControls& f, auto& AUnit) {
        if (!f.Box)
            return;
        // checkedId gives -1 with no button chosen, and that must not be cast into FType. The cast
        // takes its target from the member because the lambda serves records of several types.
        if (f.Choice && f.Choice->checkedId() >= 0)
            AUnit.FType = static_cast<std::remove_reference_t<decltype(AUnit.FType)>>(f.Choice->checkedId());
        AUnit.FDecimals = f.Decimals->value();
    };
    read(Temperature, v.Temperature);
    read(InnerTemperature, v.InnerTemperature);
    read(Pressure, v.Pressure);
    read(Light, v.Light);
    read(LoadCell, v.LoadCell);
    read(Compass, v.Compass);
    // The salinity record has two decimal counts and no unit to read, so the generic reader does
    // not fit it.
    if (Salinity.Box) {
        v.Salinity.FSalDecimals = Salinity.Decimals->value();
        v.Salinity.FConDecimals = Salinity.Decimals2->value();
    }
    if (Velocity.Box)
        v.VelocityDecimals = Velocity.Decimals->value();
    return v;
}

void TUnitsForm::StoreSettings() const
{
    StoreUnitsValues(FKind, Values());
}

// ---- Out-of-range limits ------------------------------------------------------------

TDefOorForm::TDefOorForm(TOorDialogKind AKind, QWidget* parent) : TMasterForm(parent)
{
    setObjectName(QStringLiteral("DefOorForm"));
    // The layout, taken from the kind and the current logger, is kept because loading, storing,
    // defaults and validation all have to work on the same one.
    FLayout = OorLayoutFor(AKind, CurrentLogger());
    setWindowTitle(FLayout.Caption);
    auto* lay = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    lay->addLayout(grid);
    grid->addWidget(new QLabel(QStringLiteral("Decimal values (0-4095)"), this), 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Unit values"), this), 0, 3, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Min"), this), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Max"), this), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Min"), this), 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Max"), this), 1, 4);
    int row = 2;
    // Adds one grid row and moves row on, so rows left out leave no gap. The ranges of minimum and
    // maximum overlap: the temperature row takes a raw minimum up to 3500 and a raw maximum from
    // 50, so 3000 and 2000 can both be entered, and OkClick runs a check before it accepts.
    auto addRow = [&](TOorRowControls& r, const QString& name, const QString& label, const QString& hint, int dvMinHi,
                      int dvMaxLo, int uvMinLo, int uvMinHi, int uvMaxLo, int uvMaxHi, bool withDv = true) {
        r.Label = new QLabel(label, this);
        grid->addWidget(r.Label, row, 0);
        // Without raw limits DvMin and DvMax stay null, and Show and Values skip them.
        if (withDv) {
            r.DvMin = NamedSpin(this, name + QStringLiteral("DvMin"), 0, dvMinHi, 10);
            r.DvMax = NamedSpin(this, name + QStringLiteral("DvMax"), dvMaxLo, 4095, 10);
            grid->addWidget(r.DvMin, row, 1);
            grid->addWidget(r.DvMax, row, 2);
        }
        r.UvMin = NamedSpin(this, name + QStringLiteral("UvMin"), uvMinLo, uvMinHi, 10);
        r.UvMax = NamedSpin(this, name + QStringLiteral("UvMax"), uvMaxLo, uvMaxHi, 10);
        grid->addWidget(r.UvMin, row, 3);
        grid->addWidget(r.UvMax, row, 4);
        r.Hint = new QLabel(hint, this);
        grid->addWidget(r.Hint, row, 5);
        ++row;
    };
    addRow(Temperature, QStringLiteral("Temp"), QStringLiteral("Temp."), QStringLiteral("(-10  -  120 °C)"), 3500, 50,
           -50, 100, 5, 300);
    if (FLayout.InnerTemperature)
        addRow(InnerTemperature, QStringLiteral("Ti"), QStringLiteral("Temp. inner"),
               QStringLiteral("(-10  -  120 °C)"), 3500, 500, -50, 100, 5, 300);
    // Only these three kinds can have a second row, and only when the layout asks for it as well.
    const bool second = AKind == TOorDialogKind::TD || AKind == TOorDialogKind::CTD || AKind == TOorDialogKind::TwoD;
    if (second && FLayout.Second)
        addRow(Second, QStringLiteral("Second"), FLayout.SecondIsLight ? QStringLiteral("Light") : QStringLiteral("Pressure"),
               FLayout.SecondIsLight ? QStringLiteral("(0 - 1000 Lux)") : QStringLiteral("( 0 - 3000 m)"), 3500, 500, 0,
               3000, 10, 5000);
    if (AKind == TOorDialogKind::CTD) {
        addRow(Conductivity, QStringLiteral("Cond"), QStringLiteral("Conductivity"),
               QStringLiteral("(  0  -  100 mS/cm)"), 3500, 500, 0, 70, 1, 200);
        // Salinity has unit limits only; the first two zeros just fill the unused raw-limit
        // arguments.
        addRow(Salinity, QStringLiteral("Sal"), QStringLiteral("Salinity"), QStringLiteral("(  0  -  100 PSU)"), 0, 0, 0,
               70, 1, 200, false);
    }
    if (AKind == TOorDialogKind::TwoD) {
        const bool pr = FLayout.PitchRoll;
        addRow(AxisX, QStringLiteral("X"), pr ? QStringLiteral("Pitch") : QStringLiteral("Compass-X"),
               QStringLiteral("(  0  -  180 °)"), 3500, 500, 0, 150, 10, 180);
        addRow(AxisY, QStringLiteral("Y"), pr ? QStringLiteral("Roll") : QStringLiteral("Compass-Y"),
               QStringLiteral("(  0  -  180 °)"), 3500, 500, 0, 150, 30, 180);
        // A compass shows only its raw limits. Disabling the unit boxes matters as well as hiding
        // them, because Values uses the enabled state to decide whether to read them. Visibility
        // would not do there: once the modal dialog has closed, all its controls count as
        // invisible.
        for (TOorRowControls* r : {&AxisX, &AxisY}) {
            r->Hint->setVisible(pr);
            r->UvMin->setVisible(pr);
            r->UvMax->setVisible(pr);
            r->UvMin->setEnabled(pr);
            r->UvMax->setEnabled(pr);
        }
        auto* note = new QLabel(QStringLiteral("Compass heading has a fixed range (0-360°)"), this);
        note->setObjectName(QStringLiteral("CompassNote"));
        note->setVisible(!pr);
        lay->addWidget(note);
    }
    DisplayOor = new QCheckBox(QStringLiteral("Display OOR after conversion"), this);
    DisplayOor->setObjectName(QStringLiteral("DisplayOor"));
    // The box is still filled and read when disabled, so kind T keeps the loaded setting.
    DisplayOor->setEnabled(AKind != TOorDialogKind::T);
    lay->addWidget(DisplayOor);
    auto* row2 = new QHBoxLayout;
    auto* def = new QPushButton(QStringLiteral("Default"), this);
    def->setObjectName(QStringLiteral("DefaultBtn"));
    auto* prev = new QPushButton(QStringLiteral("Previous"), this);
    prev->setObjectName(QStringLiteral("PreviousBtn"));
    connect(def, &QPushButton::clicked, this, [this] { SetDefaults(); });
    connect(prev, &QPushButton::clicked, this, [this] { SetPrevious(); });
    row2->addWidget(def);
    row2->addWidget(prev);
    lay->addLayout(row2);
    // OK goes to OkClick so that a failed check can keep the dialog open; OkClick calls accept
    // itself.
    AddOkCancel(this, lay, [this] { OkClick(); });
}

bool TDefOorForm::Execute(TOorDialogKind AKind, QWidget* parent)
{
    if (AKind == TOorDialogKind::None)
        return false;
    return ExecuteKind<TDefOorForm>(AKind, parent);
}

void TDefOorForm::ApplyBounds()
{
    // Must run before values are shown: setValue cuts a number above the current maximum, and
    // lowering the maximum cuts one already there. A light row keeps the 4095 from the
    // constructor.
    Temperature.DvMax->setMaximum(FLayout.TemperatureDvMaxTop);
    if (Second.DvMax && !FLayout.SecondIsLight)
        Second.DvMax->setMaximum(FLayout.SecondDvMaxTop);
}

namespace {
// The rows of the limits dialog and the limits each shows, in one order for
// showing and reading back.
const std::pair<TOorRowControls TDefOorForm::*, TOorPair TOorValues::*> OorRows[] = {
    {&TDefOorForm::Temperature, &TOorValues::Temperature},
    {&TDefOorForm::InnerTemperature, &TOorValues::InnerTemperature},
    {&TDefOorForm::Second, &TOorValues::Second},
    {&TDefOorForm::Conductivity, &TOorValues::Conductivity},
    {&TDefOorForm::Salinity, &TOorValues::Salinity},
    {&TDefOorForm::AxisX, &TOorValues::AxisX},
    {&TDefOorForm::AxisY, &TOorValues::AxisY},
};
}  // namespace

void TDefOorForm::Show(const TOorValues& AValues)
{
    // addRow creates minimum and maximum together, so testing the minimum covers the pair. Rows
    // this kind did not build have null controls and are passed over.
    auto put = [](TOorRowControls& r, const TOorPair& p) {
        if (r.DvMin) {
            r.DvMin->setValue(p.DvMin);
            r.DvMax->setValue(p.DvMax);
        }
        if (r.UvMin) {
            r.UvMin->setValue(p.UvMin);
            r.UvMax->setValue(p.UvMax);
        }
    };
    for (const auto& [row, pair] : OorRows)
        put(this->*row, AValues.*pair);
    DisplayOor->setChecked(AValues.DisplayAfterConversion);
}

TOorValues TDefOorForm::Values() const
{
    // Limits without a control, or with disabled unit boxes, keep their loaded numbers.
    TOorValues v = FLoaded;
    auto get = [](const TOorRowControls& r, TOorPair& p) {
        if (r.DvMin) {
            p.DvMin = r.DvMin->value();
            p.DvMax = r.DvMax->value();
        }
        if (r.UvMin && r.UvMin->isEnabled()) {
            p.UvMin = r.UvMin->value();
            p.UvMax = r.UvMax->value();
        }
    };
    for (const auto& [row, pair] : OorRows)
        get(this->*row, v.*pair);
    v.DisplayAfterConversion = DisplayOor->isChecked();
    return v;
}

void TDefOorForm::LoadSettings()
{
    FLoaded = LoadOorValues(FLayout);
    ApplyBounds();
    Show(FLoaded);
}

void TDefOorForm::StoreSettings() const
{
    StoreOorValues(FLayout, Values());
}

void TDefOorForm::SetDefaults()
{
    // FLoaded is not touched, so after Default the Previous button can still bring back what was
    // loaded.
    const TOorValues d = OorDefaults(FLayout, CurrentLogger().TypeNr(), RoderFirmware22Up());
    ApplyBounds();
    Show(d);
}

void TDefOorForm::SetPrevious()
{
    Show(FLoaded);
}

void TDefOorForm::OkClick()
{
    // v is a working copy. When the check passes it is dropped, and StoreSettings reads the
    // controls again through Values.
    TOorValues v = Values();
    if (ValidateOorValues(FLayout, v)) {
        accept();
        return;
    }
    // Whatever the check changed in v is put into the controls before the message appears, and the
    // dialog stays open for another OK.
    Show(v);
    ThreadSafeMessageBox(QString::fromLatin1(OorInputErrorCaption), QString::fromLatin1(OorInputErrorText),
                         MB_OK | MB_ICONINFORMATION);
}

TDefOorCorrForm::TDefOorCorrForm(QWidget* parent) : TMasterForm(parent)
{
    setObjectName(QStringLiteral("DefOorCorrForm"));
    setWindowTitle(QStringLiteral("OOR Correction"));
    auto* lay = new QVBoxLayout(this);
    DvCorrection = AddChoice(this, lay, QStringLiteral("DV-Correction"),
                             {QStringLiteral("No Correction"), QStringLiteral("Last Value"),
                              QStringLiteral("Max/Min DV-limits")},
                             QStringLiteral("DvCorrection"));
    UvCorrection = AddChoice(this, lay, QStringLiteral("UV-Correction"),
                             {QStringLiteral("No Correction"), QStringLiteral("Last Value"),
                              QStringLiteral("Max/Min UV-limits")},
                             QStringLiteral("UvCorrection"));
    // The current modes are read here, so Execute needs no separate load step.
    Check(DvCorrection, DvCorrectionMode());
    Check(UvCorrection, UvCorrectionMode());
    AddOkCancel(this, lay);
}

bool TDefOorCorrForm::Execute(QWidget* parent)
{
    TDefOorCorrForm form(parent);
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    // With no button chosen checkedId is -1, which the cast to uint8_t would turn into 255; the
    // test keeps the old mode instead. The function returns a reference, so the assignment sets
    // the mode itself.
    if (form.DvCorrection->checkedId() >= 0)
        DvCorrectionMode() = static_cast<uint8_t>(form.DvCorrection->checkedId());
    if (form.UvCorrection->checkedId() >= 0)
        UvCorrectionMode() = static_cast<uint8_t>(form.UvCorrection->checkedId());
    return true;
}

// ---- Link timings ------------------------------------------------------------------

TCPForm::TCPForm(bool AStationary, QWidget* parent) : TMasterForm(parent), FStationary(AStationary)
{
    setObjectName(QStringLiteral("CPForm"));
    setWindowTitle(QStringLiteral("Communication parameters"));
    auto* lay = new QVBoxLayout(this);
    auto slider = [this, lay](const QString& label, int lo, int hi, int tick, const QString& name) {
        lay->addWidget(new QLabel(label, this));
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setRange(lo, hi);
        s->setTickInterval(tick);
        s->setTickPosition(QSlider::TicksBelow);
        s->setObjectName(name);
        lay->addWidget(s);
        return s;
    };
    Prompts = slider(QStringLiteral("Number of connection prompts [1 - 5]"), 1, 5, 1, QStringLiteral("Prompts"));
    // The labels speak of seconds while the sliders hold finer steps: 4000 here for 4 seconds, and
    // 10 to 40 tenths for the timeout, so 25 means 2.5 seconds. This slider reaches 0 only in the
    // stationary form; otherwise a stored 0 shows as 100.
    RetryDelay = slider(QStringLiteral("Delay between connection promts [0 - 4] (sec)"), AStationary ? 0 : 100, 4000,
                        100, QStringLiteral("RetryDelay"));
    Timeout = slider(QStringLiteral("Command reply timeout [1 - 4] (sec)"), 10, 40, 1, QStringLiteral("Timeout"));
    CommandDelay = slider(QStringLiteral("Delay between commands [0 -1] (sec)"), 0, 1000, 50,
                          QStringLiteral("CommandDelay"));
    auto spin = [this, lay](const QString& label, const QString& name) {
        lay->addWidget(new QLabel(label, this));
        QSpinBox* s = NamedSpin(this, name, 10, 2000, 50);
        lay->addWidget(s);
        return s;
    };
    PowerOn = spin(QStringLiteral("Power on delay [10 -2000] (ms]"), QStringLiteral("PowerOn"));
    // These two boxes exist in the stationary form only. They are made together, so Show and
    // Values test InterruptPulse for both.
    if (AStationary) {
        InterruptPulse = spin(QStringLiteral("Interrupt pulse length [10 - 2000] (ms)"), QStringLiteral("InterruptPulse"));
        InterruptWakeup =
            spin(QStringLiteral("Interupt wakeup time delay [10 - 2000] (ms)"), QStringLiteral("InterruptWakeup"));
    }
    auto* def = new QPushButton(QStringLiteral("Default"), this);
    def->setObjectName(QStringLiteral("DefaultBtn"));
    connect(def, &QPushButton::clicked, this, [this] { DefaultClick(); });
    lay->addWidget(def);
    AddOkCancel(this, lay);
    // Filling comes last because Show writes to controls that must exist by then.
    Show(LoadComParameters(AStationary));
}

void TCPForm::Show(const TComParameters& AValues)
{
    Prompts->setValue(AValues.Prompts);
    RetryDelay->setValue(AValues.RetryDelay);
    Timeout->setValue(AValues.TimeoutTenths);
    CommandDelay->setValue(AValues.CommandDelay);
    PowerOn->setValue(AValues.PowerOnDelay);
    if (InterruptPulse) {
        InterruptPulse->setValue(AValues.InterruptPulse);
        InterruptWakeup->setValue(AValues.InterruptWakeup);
    }
}

TComParameters TCPForm::Values() const
{
    // Starting from the stored parameters keeps the fields this form has no control for, such as
    // the interrupt times when it is not stationary.
    TComParameters p = LoadComParameters(FStationary);
    p.Prompts = Prompts->value();
    p.RetryDelay = RetryDelay->value();
    p.TimeoutTenths = Timeout->value();
    p.CommandDelay = CommandDelay->value();
    p.PowerOnDelay = PowerOn->value();
    if (InterruptPulse) {
        p.InterruptPulse = InterruptPulse->value();
        p.InterruptWakeup = InterruptWakeup->value();
    }
    return p;
}

void TCPForm::DefaultClick()
{
    // The defaults are worked out from the values now in the controls and only shown; Cancel still
    // discards them.
    Show(ComParameterDefaults(Values(), FStationary));
}

namespace {
bool ExecuteCP(bool AStationary, QWidget* parent)
{
    TCPForm form(AStationary, parent);
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    // The flag given to the form must also go to the store call, so that the parameters are
    // written for the same variant they were loaded for.
    StoreComParameters(form.Values(), AStationary);
    return true;
}
}  // namespace

bool ExecuteCPForm(QWidget* parent)
{
    return ExecuteCP(false, parent);
}

bool ExecuteStationaryCPForm(QWidget* parent)
{
    return ExecuteCP(true, parent);
}

// ---- Data file format ---------------------------------------------------------------

TDatDefForm::TDatDefForm(QWidget* parent) : TMasterForm(parent)
{
    setObjectName(QStringLiteral("DatDefForm"));
    setWindowTitle(QStringLiteral("Data File Format"));
    auto* lay = new QVBoxLayout(this);
    DateFormat = AddChoice(this, lay, QStringLiteral("Date format"),
                           {QStringLiteral("dd mm yy"), QStringLiteral("mm dd yy")}, QStringLiteral("DateFormat"));
    DateSeparation = AddChoice(this, lay, QStringLiteral("Date separation"),
                               {QStringLiteral("Dot    (.)"), QStringLiteral("Slash (/)"), QStringLiteral("Dash (-)")},
                               QStringLiteral("DateSeparation"));
    TimeSeparation = AddChoice(this, lay, QStringLiteral("Time separation"),
                               {QStringLiteral("Colon ( : ) "), QStringLiteral("Dot ( . )")},
                               QStringLiteral("TimeSeparation"));
    FieldSeparation = AddChoice(this, lay, QStringLiteral("Field separation"),
                                {QStringLiteral(" Tab"), QStringLiteral(" Space")}, QStringLiteral("FieldSeparation"));
    DateTimeColumns = AddChoice(this, lay, QStringLiteral("Date and time column definition"),
                                {QStringLiteral("Joined date and time "), QStringLiteral("Separate date and time")},
                                QStringLiteral("DateTimeColumns"));
    DecimalPoint = AddChoice(this, lay, QStringLiteral("Select decimal point:"),
                             {QStringLiteral("Comma ( , )"), QStringLiteral("Dot ( . )")},
                             QStringLiteral("DecimalPoint"));
    // A joined date and time needs tabs between fields; blanks need them apart.
    connect(DateTimeColumns->button(0), &QAbstractButton::clicked, this,
            [this] { Show(ChooseJoinedDateTime(Choice())); });
    // clicked answers the user and not setChecked, so the Show call in one handler cannot set off
    // the other. Choice already contains the click, because the button is checked before the
    // signal.
    connect(FieldSeparation->button(1), &QAbstractButton::clicked, this, [this] { Show(ChooseFieldSpace(Choice())); });
    AddOkCancel(this, lay);
}

bool TDatDefForm::Execute(QWidget* parent)
{
    TDatDefForm form(parent);
    // The constructor does not load the stored format, so it has to be shown before the dialog
    // opens.
    form.Show(LoadDatFormatChoice());
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    StoreDatFormatChoice(form.Choice());
    return true;
}

void TDatDefForm::Show(const TDatFormatChoice& AChoice)
{
    // A setting with two choices maps false to button 0 and true to button 1, so a dot as decimal
    // point checks button 1. The date separator has three choices and is passed as the id itself.
    Check(DateFormat, AChoice.MonthFirst ? 1 : 0);
    Check(DateSeparation, AChoice.DateSeparator);
    Check(TimeSeparation, AChoice.TimeDot ? 1 : 0);
    Check(FieldSeparation, AChoice.FieldSpace ? 1 : 0);
    Check(DateTimeColumns, AChoice.SeparateDateTime ? 1 : 0);
    Check(DecimalPoint, AChoice.DecimalDot ? 1 : 0);
}

TDatFormatChoice TDatDefForm::Choice() const
{
    TDatFormatChoice c;
    c.MonthFirst = DateFormat->checkedId() == 1;
    // A group with nothing chosen gives -1, which becomes 0 here and false in the comparisons
    // around it; unlike the units form, no loaded value is kept.
    c.DateSeparator = std::max(0, DateSeparation->checkedId());
    c.TimeDot = TimeSeparation->checkedId() == 1;
    c.FieldSpace = FieldSeparation->checkedId() == 1;
    c.SeparateDateTime = DateTimeColumns->checkedId() == 1;
    c.DecimalDot = DecimalPoint->checkedId() == 1;
    return c;
}
