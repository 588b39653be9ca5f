/*
 * Builds three modal option dialogs and moves values between the caller and their widgets. The
 * constructors only create, name and lay out widgets; a static Execute, or
 * ShowRetrieveDataOptions, then puts a form on the stack, fills it, runs ShowModal and writes
 * results back only after Accepted, so Cancel leaves the caller's values alone. The retrieve
 * dialog carries its state in one TRetrieveOptionsView, which Show puts into the widgets and View
 * reads back for StoreRetrieveOptions. Building the port list and choosing the final port are left
 * to the serial port helpers.
 */
#include "link/ui/link_option_forms.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "link/serial_port_list.h"

namespace {

// Wires both buttons to the dialog's accept and reject, which give the result that the callers
// compare with QDialog::Accepted. The constructors call it last because addWidget appends, which
// puts the buttons at the bottom.
void AddButtons(QDialog* ADialog, QBoxLayout* ALayout)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, ADialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, ADialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, ADialog, &QDialog::reject);
    ALayout->addWidget(buttons);
}

// The array index doubles as the button id and as the ABaudIndex value, so the order must stay:
// index 0 is step -3, 3 is normal and 6 is +3.
const char* const BaudItems[7] = {"Slow (-3)", "Slow (-2)", "Slow (-1)", "Normal ",
                                  "Fast (+1)", "Fast (+2)", "Fast (+3)"};

}  // namespace

// ---- Communication Definition ----------------------------------------------------------

TComForm::TComForm(QWidget* parent) : TMasterForm(parent)
{
    setObjectName(QStringLiteral("ComForm"));
    setWindowTitle(QStringLiteral("Communication Definition"));
    auto* lay = new QVBoxLayout(this);
    auto* pgb = new QGroupBox(QStringLiteral("Port enable / Power :"), this);
    auto* pgbLay = new QHBoxLayout(pgb);
    RbPON = new QRadioButton(QStringLiteral("ON"), pgb);
    RbPON->setObjectName(QStringLiteral("RbPON"));
    RbPOFF = new QRadioButton(QStringLiteral("OFF"), pgb);
    RbPOFF->setObjectName(QStringLiteral("RbPOFF"));
    pgbLay->addWidget(RbPON);
    pgbLay->addWidget(RbPOFF);
    lay->addWidget(pgb);
    auto* portBox = new QGroupBox(QStringLiteral("Select communication port"), this);
    auto* portLay = new QVBoxLayout(portBox);
    AvailablePorts = new QListWidget(portBox);
    AvailablePorts->setObjectName(QStringLiteral("AvailablePorts"));
    AvailablePorts->setFlow(QListView::TopToBottom);
    portLay->addWidget(AvailablePorts);
    portLay->addWidget(new QLabel(QStringLiteral("Other port (device path):"), portBox));
    PortPath = new QLineEdit(portBox);
    PortPath->setObjectName(QStringLiteral("PortPath"));
    // The placeholder is only a hint and is not part of text(), so an untouched field reaches
    // ChosenSerialPort as an empty string.
    PortPath->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));
    portLay->addWidget(PortPath);
    lay->addWidget(portBox);
    AddButtons(this, lay);
}

bool TComForm::Execute(bool& APowerOn, QString& APort, const QStringList& ASystemPorts, QWidget* parent)
{
    TComForm form(parent);
    (APowerOn ? form.RbPON : form.RbPOFF)->setChecked(true);
    // The list rows are filled in the order of choices, so an index into choices is also a row
    // number. Sorting or filtering the widget would break the preselection below.
    const QList<TSerialPortEntry> choices = SerialPortChoices(APort, ASystemPorts);
    for (const TSerialPortEntry& entry : choices) {
        auto* item = new QListWidgetItem(SerialPortItemText(entry), form.AvailablePorts);
        // The visible text comes from SerialPortItemText, so the plain port name is kept in the
        // item's data and read back from there after OK.
        item->setData(Qt::UserRole, entry.Name);
    }
    const int current = CurrentSerialPortIndex(choices, APort);
    if (current >= 0)
        form.AvailablePorts->setCurrentRow(current);
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    // The current item can be null, for example with an empty list; an empty name is then passed
    // on. The item belongs to the form and is read while the form still exists.
    const QListWidgetItem* item = form.AvailablePorts->currentItem();
    APort = ChosenSerialPort(APort, item ? item->data(Qt::UserRole).toString() : QString(), form.PortPath->text());
    APowerOn = form.RbPON->isChecked();
    return true;
}

// ---- Retrieve Data Options --------------------------------------------------------------

TUplDefForm::TUplDefForm(QWidget* parent) : TMasterForm(parent, Qt::Dialog | Qt::WindowSystemMenuHint)
{
    setObjectName(QStringLiteral("UplDefForm"));
    setWindowTitle(QStringLiteral("Retrieve Data Options"));
    auto* lay = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    lay->addLayout(top);
    // The labels start as children of the form; adding one to a layout inside the group box moves
    // it to that box. Assigning the result within the addWidget calls keeps a pointer to the
    // labels that Show fills later.
    auto label = [this](const QString& text, const QString& name = QString()) {
        auto* l = new QLabel(text, this);
        if (!name.isEmpty())
            l->setObjectName(name);
        return l;
    };
    top->addWidget(label(QStringLiteral("Recorder capacity:     Byte")), 0, 0);
    top->addWidget(MNB = label(QString(), QStringLiteral("MNB")), 0, 1);
    top->addWidget(label(QStringLiteral("Measurements:")), 1, 0);
    top->addWidget(MNM = label(QString(), QStringLiteral("MNM")), 1, 1);
    auto* box = new QGroupBox(QStringLiteral("Retrieve number of data according to:"), this);
    auto* g = new QGridLayout(box);
    LNDRbtn = new QRadioButton(QStringLiteral("Last saved number of byte: "), box);
    LNDRbtn->setObjectName(QStringLiteral("LNDRbtn"));
    Sbyte = label(QString(), QStringLiteral("Sbyte"));
    Smeas = label(QString(), QStringLiteral("Smeas"));
    UserRBtn = new QRadioButton(QStringLiteral("User defined number of byte"), box);
    UserRBtn->setObjectName(QStringLiteral("UserRBtn"));
    UND = new QSpinBox(box);
    UND->setObjectName(QStringLiteral("UND"));
    // A spin box stops at 99 by default, so the range must be set before Show puts in a value.
    // Show caps at the same 99999999.
    UND->setRange(0, 99999999);
    MaxRbtn = new QRadioButton(QStringLiteral("The whole recorder memory: "), box);
    MaxRbtn->setObjectName(QStringLiteral("MaxRbtn"));
    MNB2 = label(QString(), QStringLiteral("MNB2"));
    g->addWidget(LNDRbtn, 0, 0);
    g->addWidget(Sbyte, 0, 1);
    g->addWidget(label(QStringLiteral("Equivalent number of measurements")), 1, 0);
    g->addWidget(Smeas, 1, 1);
    g->addWidget(UserRBtn, 2, 0);
    g->addWidget(UND, 2, 1);
    g->addWidget(MaxRbtn, 3, 0);
    g->addWidget(MNB2, 3, 1);
    lay->addWidget(box);
    auto* page = new QHBoxLayout;
    PageNrLbl = label(QStringLiteral("Page address"), QStringLiteral("PageNrLbl"));
    PageNr = new QSpinBox(this);
    PageNr->setObjectName(QStringLiteral("PageNr"));
    PageNr->setRange(0, 99999999);
    page->addWidget(PageNrLbl);
    page->addWidget(PageNr);
    lay->addLayout(page);
    // The clicked signal comes from the user's clicks and not from setChecked, so Show has to set
    // the enabled state of UND itself.
    connect(UserRBtn, &QRadioButton::clicked, this, [this] { UND->setEnabled(true); });
    connect(LNDRbtn, &QRadioButton::clicked, this, [this] { UND->setEnabled(false); });
    connect(MaxRbtn, &QRadioButton::clicked, this, [this] { UND->setEnabled(false); });
    AddButtons(this, lay);
}

// Keeps a copy of the whole view so that View can return the fields that have no input widget
// here. Call it before View.
void TUplDefForm::Show(const TRetrieveOptionsView& AView)
{
    FView = AView;
    // The cap is applied in 64 bits before the cast to int: 5000000000 becomes 99999999, whereas a
    // bare cast to 32 bits would give 705032704.
    UND->setValue(static_cast<int>(std::min<int64_t>(AView.UserBytes, 99999999)));
    Sbyte->setText(AView.SavedBytesText);
    Smeas->setText(AView.SavedMeasurementsText);
    (AView.Amount == raUserDefined ? UserRBtn : (AView.Amount == raWholeMemory ? MaxRbtn : LNDRbtn))->setChecked(true);
    UND->setEnabled(AView.Amount == raUserDefined);
    MNM->setText(QString::number(AView.CapacityMeasurements));
    MNB->setText(QString::number(AView.CapacityBytes));
    MNB2->setText(QString::number(AView.CapacityBytes));
    PageNr->setVisible(AView.PageShown);
    PageNrLbl->setVisible(AView.PageShown);
    if (AView.PageShown)
        PageNr->setValue(static_cast<int>(std::min<int64_t>(AView.Page, 99999999)));
}

TRetrieveOptionsView TUplDefForm::View() const
{
    TRetrieveOptionsView v = FView;
    // Last saved is the fallback when neither of the other buttons is checked, matching the choice
    // made in Show.
    v.Amount = UserRBtn->isChecked() ? raUserDefined : (MaxRbtn->isChecked() ? raWholeMemory : raLastSaved);
    v.UserBytes = UND->value();
    v.Page = PageNr->value();
    return v;
}

bool ShowRetrieveDataOptions(const std::function<void()>& AWriteTypeIniFile, QWidget* parent)
{
    // The type is read once, before the dialog opens, so the options are loaded and stored for the
    // same type.
    const TLoggerType type = CurrentLogger().TypeNr();
    TUplDefForm form(parent);
    form.Show(LoadRetrieveOptions(type, ProductionMode(), BatteryCalcResult().MF10St));
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    TRetrieveOptionsPrompts prompts;
    // StoreRetrieveOptions receives its questions and messages as callbacks, so the message boxes
    // stay in this function. Only a Yes answer counts as keeping the value.
    prompts.KeepOverCapacity = [] {
        return ThreadSafeMessageBox(QString::fromLatin1(RetrieveOverCapacityCaption),
                                    QString::fromLatin1(RetrieveOverCapacityText),
                                    MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND)
            == IDYES;
    };
    prompts.ShowMessage = [](const QString& AText) {
        ThreadSafeMessageBox(QStringLiteral("Retrieve Data Options"), AText, MB_OK | MB_ICONINFORMATION);
    };
    StoreRetrieveOptions(form.View(), type, ProductionMode(), prompts);
    // Calling an empty std::function throws, so a caller may pass none. Storing comes first, so a
    // callback that saves the options finds the new ones.
    if (AWriteTypeIniFile)
        AWriteTypeIniFile();
    return true;
}

// ---- Tune Baud -------------------------------------------------------------------------

TFormTuneBaudrate::TFormTuneBaudrate(QWidget* parent) : TMasterForm(parent)
{
    setObjectName(QStringLiteral("FormTuneBaudrate"));
    setWindowTitle(QStringLiteral("Tune Baud"));
    auto* lay = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Baud Options:"), this);
    auto* boxLay = new QVBoxLayout(box);
    // The group is not a widget and places nothing: the layout positions the buttons, while the
    // group makes them exclusive and maps them to ids 0 to 6.
    RadioGroupBaudrateOptions = new QButtonGroup(box);
    RadioGroupBaudrateOptions->setObjectName(QStringLiteral("RadioGroupBaudrateOptions"));
    for (int i = 0; i < 7; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(BaudItems[i]), box);
        boxLay->addWidget(b);
        RadioGroupBaudrateOptions->addButton(b, i);
    }
    RadioGroupBaudrateOptions->button(3)->setChecked(true);
    lay->addWidget(box);
    AddButtons(this, lay);
}

bool TFormTuneBaudrate::Execute(int& ABaudIndex, QWidget* parent)
{
    TFormTuneBaudrate form(parent);
    // An id outside 0 to 6 gives a null button, and the constructor's preset stays: with
    // ABaudIndex 9, pressing OK at once returns 3.
    if (QAbstractButton* b = form.RadioGroupBaudrateOptions->button(ABaudIndex))
        b->setChecked(true);
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    // The checkedId call would give -1 with nothing checked, but the constructor's preset and the
    // exclusive group keep one button checked.
    ABaudIndex = form.RadioGroupBaudrateOptions->checkedId();
    return true;
}
