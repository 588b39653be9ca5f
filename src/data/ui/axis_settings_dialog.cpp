/*
 * Edits the title, gridlines and limits of a chart axis in one modal dialog that is created on
 * first use and kept for later calls. Execute passes to ShowForAxis, which loads the axis into the
 * controls, waits for the user and writes the controls back after OK. Between those two steps the
 * limits live only as the text of the two labels, which the Change buttons rewrite. The check box
 * handlers keep the three automatic boxes and the Change buttons in step, whether the user or the
 * program sets a box.
 */
#include "data/ui/axis_settings_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/axis_limits.h"
#include "data/ui/chart_input.h"
#include "foundation/format_settings.h"
#include "foundation/general_type.h"
#include "foundation/message_box.h"

namespace {
// The QPointer turns null when the dialog is destroyed, for example along with its parent window,
// so Instance then builds a new one instead of returning a dangling pointer.
QPointer<TAxisSettingsDlg>& instance()
{
    static QPointer<TAxisSettingsDlg> dlg;
    return dlg;
}
}  // namespace

TAxisSettingsDlg::TAxisSettingsDlg(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Axis Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(QStringLiteral("Title:"), this));
    TitleEdit = new QLineEdit(this);
    titleRow->addWidget(TitleEdit);
    layout->addLayout(titleRow);
    GridlinesChk = new QCheckBox(QStringLiteral("Display Gridlines"), this);
    layout->addWidget(GridlinesChk);

    auto* scales = new QGroupBox(QStringLiteral("Scales"), this);
    auto* grid = new QGridLayout(scales);
    AutomaticCheck = new QCheckBox(QStringLiteral("Automatic"), scales);
    grid->addWidget(AutomaticCheck, 0, 0, 1, 3);
    AutoMaxCheck = new QCheckBox(QStringLiteral("Auto"), scales);
    ChangeMaxButton = new QPushButton(QStringLiteral("Change Max"), scales);
    MaxLabel = new QLabel(QStringLiteral("Maximum:"), scales);
    grid->addWidget(AutoMaxCheck, 1, 0);
    grid->addWidget(ChangeMaxButton, 1, 1);
    grid->addWidget(MaxLabel, 1, 2);
    AutoMinCheck = new QCheckBox(QStringLiteral("Auto"), scales);
    ChangeMinButton = new QPushButton(QStringLiteral("Change Min"), scales);
    MinLabel = new QLabel(QStringLiteral("Minimum:"), scales);
    grid->addWidget(AutoMinCheck, 2, 0);
    grid->addWidget(ChangeMinButton, 2, 1);
    grid->addWidget(MinLabel, 2, 2);
    grid->setColumnStretch(2, 1);
    MinLabel->setMinimumWidth(160);
    layout->addWidget(scales);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    // As the default button, Cancel is what Enter presses unless another button has the focus.
    CancelBtn->setDefault(true);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Clicks by the user; the rules also run when the program sets a box.
    connect(AutomaticCheck, &QCheckBox::clicked, this, [this] { AutomaticCheckClick(); });
    connect(AutoMaxCheck, &QCheckBox::clicked, this, [this] { AutoMaxCheckClick(); });
    connect(AutoMinCheck, &QCheckBox::clicked, this, [this] { AutoMinCheckClick(); });
    connect(ChangeMaxButton, &QPushButton::clicked, this, [this] { ChangeMaxButtonClick(); });
    connect(ChangeMinButton, &QPushButton::clicked, this, [this] { ChangeMinButtonClick(); });
}

// The parent is the window active at creation; later calls return the same dialog with that
// parent.
TAxisSettingsDlg* TAxisSettingsDlg::Instance()
{
    if (!instance())
        instance() = new TAxisSettingsDlg(QApplication::activeWindow());
    return instance();
}

bool TAxisSettingsDlg::Execute(TAxisSettings& AAxis, bool AGrid, QString& APreFix)
{
    return Instance()->ShowForAxis(AAxis, AGrid, APreFix);
}

// Qt emits clicked for the user's clicks but not for setChecked, so the matching handler is called
// by hand here. Use this instead of setChecked wherever the dependent controls must follow.
void TAxisSettingsDlg::SetChecked(QCheckBox* ABox, bool AChecked)
{
    ABox->setChecked(AChecked);
    if (ABox == AutomaticCheck)
        AutomaticCheckClick();
    else if (ABox == AutoMaxCheck)
        AutoMaxCheckClick();
    else if (ABox == AutoMinCheck)
        AutoMinCheckClick();
}

// Returns true once OK was pressed, even if a limit could not be read and only part of the
// settings was applied. On Cancel it returns false with AAxis and APreFix untouched.
bool TAxisSettingsDlg::ShowForAxis(TAxisSettings& AAxis, bool AGrid, QString& APreFix)
{
    const TFormatSettings& fs = SystemFormatSettings();
    FIsDateTime = AAxis.IsDateTime;
    // On a date-time axis the title box edits APreFix, and AAxis.Title is neither shown nor
    // changed.
    TitleEdit->setText(FIsDateTime ? APreFix : AAxis.Title);
    // Automatic must come first, because its handler overwrites both Auto boxes with its own
    // state. For Automatic off, AutoMax on and AutoMin off, the first call clears both boxes, the
    // second checks AutoMax, and Automatic stays off since AutoMin is clear. If both Auto values
    // are on, the last call turns Automatic on as well.
    SetChecked(AutomaticCheck, AAxis.Automatic);
    SetChecked(AutoMaxCheck, AAxis.AutoMax);
    SetChecked(AutoMinCheck, AAxis.AutoMin);
    MaxLabel->setText(AxisLimitText(AAxis.Max, FIsDateTime, fs));
    MinLabel->setText(AxisLimitText(AAxis.Min, FIsDateTime, fs));
    GridlinesChk->setChecked(AAxis.Grid);
    GridlinesChk->setVisible(AGrid);
    if (ShowModal() != QDialog::Accepted)
        return false;

    if (FIsDateTime)
        APreFix = TitleEdit->text();
    else
        AAxis.Title = TitleEdit->text();
    AAxis.Automatic = AutomaticCheck->isChecked();
    if (AAxis.Automatic) {
        // Automatic implies both Auto flags; the stored Max and Min keep their old numbers.
        AAxis.AutoMin = AAxis.AutoMax = true;
    } else {
        AAxis.AutoMax = AutoMaxCheck->isChecked();
        AAxis.AutoMin = AutoMinCheck->isChecked();
        // A label that does not read stops the applying here; what was set
        // before stays.
        double v = 0;
        if (!AAxis.AutoMax) {
            if (!TryAxisLimitValue(MaxLabel->text(), FIsDateTime, fs, v)) {
                // The same label is passed as minimum and maximum, so the message concerns this
                // one text and not its relation to the other limit.
                Warn(CheckAxisLimits(MaxLabel->text(), MaxLabel->text(), FIsDateTime, true, fs));
                // Leaving here skips the minimum and the gridlines, while the title and the three
                // automatic flags are already stored.
                return true;
            }
            AAxis.Max = v;
        }
        if (!AAxis.AutoMin) {
            if (!TryAxisLimitValue(MinLabel->text(), FIsDateTime, fs, v)) {
                Warn(CheckAxisLimits(MinLabel->text(), MinLabel->text(), FIsDateTime, false, fs));
                // By now a manual maximum has been stored; the old minimum and gridline setting
                // remain.
                return true;
            }
            AAxis.Min = v;
        }
    }
    AAxis.Grid = GridlinesChk->isChecked();
    return true;
}

// Switching Automatic on checks and greys both Auto boxes and disables the Change buttons;
// switching it off clears the boxes and frees everything. Plain setChecked is used on purpose: it
// does not run the Auto handlers, which could otherwise call back into this one.
void TAxisSettingsDlg::AutomaticCheckClick()
{
    const bool on = AutomaticCheck->isChecked();
    ChangeMaxButton->setEnabled(!on);
    ChangeMinButton->setEnabled(!on);
    AutoMaxCheck->setChecked(on);
    AutoMinCheck->setChecked(on);
    AutoMaxCheck->setEnabled(!on);
    AutoMinCheck->setEnabled(!on);
}

// Once both Auto boxes are checked, Automatic is switched on too, and its handler then greys them.
// The test that Automatic is still off avoids repeating that when it is already set.
void TAxisSettingsDlg::AutoMaxCheckClick()
{
    ChangeMaxButton->setEnabled(!AutoMaxCheck->isChecked());
    if (AutoMinCheck->isChecked() && AutoMaxCheck->isChecked() && !AutomaticCheck->isChecked())
        SetChecked(AutomaticCheck, true);
}

// Mirrors AutoMaxCheckClick for the minimum, so the order in which the user checks the two boxes
// makes no difference.
void TAxisSettingsDlg::AutoMinCheckClick()
{
    ChangeMinButton->setEnabled(!AutoMinCheck->isChecked());
    if (AutoMinCheck->isChecked() && AutoMaxCheck->isChecked() && !AutomaticCheck->isChecked())
        SetChecked(AutomaticCheck, true);
}

// An empty text means the check found nothing to report, so callers can pass the result of
// CheckAxisLimits straight in.
void TAxisSettingsDlg::Warn(const QString& AText)
{
    if (!AText.isEmpty())
        ThreadSafeMessageBox(ApplicationName(ApplicationType()), AText, MB_OK | MB_ICONWARNING);
}

// The query starts from the label's text and writes the entry back into value. The check against
// the other limit only warns; the text is turned into a number when ShowForAxis applies the
// dialog.
void TAxisSettingsDlg::ChangeMaxButtonClick()
{
    QString value = MaxLabel->text();
    // Cancel leaves the default: the label keeps its text and is checked
    // all the same. The entry stays in the label even when it is refused.
    ChartInputQuery()(this, QStringLiteral("Axis Maximum"), QStringLiteral("Enter new maximum value:"), value);
    MaxLabel->setText(value);
    Warn(CheckAxisLimits(MinLabel->text(), MaxLabel->text(), FIsDateTime, true, SystemFormatSettings()));
}

void TAxisSettingsDlg::ChangeMinButtonClick()
{
    QString value = MinLabel->text();
    ChartInputQuery()(this, QStringLiteral("Axis Minimum"), QStringLiteral("Enter new minimum value:"), value);
    MinLabel->setText(value);
    // Both labels are passed in the order minimum, maximum as for the other button; false marks
    // the minimum as the limit just edited.
    Warn(CheckAxisLimits(MinLabel->text(), MaxLabel->text(), FIsDateTime, false, SystemFormatSettings()));
}
