/*
 * Three setup dialogs for the after test share one base form, which builds rows of reference
 * value, time and optional check box, plus a footer with date, full scale and buttons. OK turns
 * the entered text into reference values and runs the evaluation over the data path; errors are
 * shown in a message box. The tilt and transmitter dialogs fill their fields from stored
 * references and write them back when closing, while the satellite tag dialog starts from fixed
 * entries. A derived constructor has to add its footer before it touches the date or full scale
 * field, since these are created there.
 */
#include "aftertest/ui/after_test_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <exception>
#include <functional>
#include <memory>

#include "aftertest/after_test.h"
#include "aftertest/after_test_setup.h"
#include "foundation/date_time_format.h"
#include "foundation/format_settings.h"
#include "foundation/message_box.h"
#include "foundation/text_codec.h"

namespace {

const QString Caption = QStringLiteral("After test");

void ShowError(const QString& AText)
{
    ThreadSafeMessageBox(Caption, AText, MB_OK | MB_ICONERROR);
}

// Reads the message as UTF-8, so characters such as the degree sign survive if the exception
// stored them that way.
QString ErrorText(const std::exception& e)
{
    return QString::fromStdString(e.what());
}

}  // namespace

// Lays down only the label and an empty grid. The derived constructors fill the grid, since the
// channels and their order differ from dialog to dialog.
TAfterTestSetupForm::TAfterTestSetupForm(QWidget* aOwner, const QString& aArcID, const QString& aDataPath,
                                         const QString& aObjectName, const QString& aCaption)
    : QDialog(aOwner), FArcID(aArcID), FDataPath(aDataPath)
{
    setObjectName(aObjectName);
    setWindowTitle(aCaption);
    auto* layout = new QVBoxLayout(this);
    lblArcID = new QLabel(aArcID, this);
    lblArcID->setObjectName(QStringLiteral("lblArcID"));
    layout->addWidget(lblArcID);
    FGrid = new QGridLayout;
    layout->addLayout(FGrid);
}

// Returns pointers to widgets that belong to the dialog, so a copied TRow still reaches the same
// fields and must not be used after the dialog is gone. With an empty ACheckName no box is
// created, and Check of such a row must not be read.
TAfterTestSetupForm::TRow TAfterTestSetupForm::AddRow(const QString& ALabel, const QString& AValueName,
                                                      const QString& AHoursName, const QString& AMinutesName,
                                                      const QString& ACheckName, bool ALimited)
{
    TRow row;
    const int r = FNextRow++;
    FGrid->addWidget(new QLabel(ALabel, this), r, 0);
    row.Value = new QLineEdit(this);
    row.Value->setObjectName(AValueName);
    FGrid->addWidget(row.Value, r, 1);
    row.Hours = new QSpinBox(this);
    row.Hours->setObjectName(AHoursName);
    row.Minutes = new QSpinBox(this);
    row.Minutes->setObjectName(AMinutesName);
    // Limited rows take a time of day, 0:00 to 23:59. The others also accept negative and large
    // values, such as 30 hours.
    row.Hours->setRange(ALimited ? 0 : -99999, ALimited ? 23 : 99999);
    row.Minutes->setRange(ALimited ? 0 : -99999, ALimited ? 59 : 99999);
    FGrid->addWidget(row.Hours, r, 2);
    FGrid->addWidget(row.Minutes, r, 3);
    if (!ACheckName.isEmpty()) {
        row.Check = new QCheckBox(this);
        row.Check->setObjectName(ACheckName);
        row.Check->setChecked(true);
        FGrid->addWidget(row.Check, r, 4);
    }
    return row;
}

// Derives the object names from the key: "Temp" gives editRefTemp, editTempHours, editTempMinutes
// and, when selectable, chkTemp. A key may therefore be used once per dialog if the names are to
// stay unique.
TAfterTestSetupForm::TRow TAfterTestSetupForm::AddChannel(const QString& ALabel, const QString& AKey, bool ASelectable,
                                                          bool ALimited)
{
    return AddRow(ALabel, QStringLiteral("editRef") + AKey, QStringLiteral("edit") + AKey + QStringLiteral("Hours"),
                  QStringLiteral("edit") + AKey + QStringLiteral("Minutes"),
                  ASelectable ? QStringLiteral("chk") + AKey : QString(), ALimited);
}

void TAfterTestSetupForm::AddAngleRows(TRow& AX, TRow& AY, TRow& AZ)
{
    AX = AddChannel(QStringLiteral("X - Pitch"), QStringLiteral("X"), true, true);
    AY = AddChannel(QStringLiteral("Y - Roll"), QStringLiteral("Y"), true, true);
    AZ = AddChannel(QStringLiteral("Z - Tilt"), QStringLiteral("Z"), true, true);
}

// Comes after the last channel, because the date and full scale rows take the next free grid rows.
// The headings go to row 0, which the channels have to leave free. The full scale field's object
// name is a parameter since it differs between the dialogs.
void TAfterTestSetupForm::AddFooter(const QString& ADateLabel, const QString& AFullScaleName, const QString& ATimeCaption)
{
    FGrid->addWidget(new QLabel(QStringLiteral("Ref. Value"), this), 0, 1);
    FGrid->addWidget(new QLabel(ATimeCaption, this), 0, 2, 1, 2);
    const int r = FNextRow++;
    FGrid->addWidget(new QLabel(ADateLabel, this), r, 0);
    editDate = new QLineEdit(this);
    editDate->setObjectName(QStringLiteral("editDate"));
    FGrid->addWidget(editDate, r, 1);
    FGrid->addWidget(new QLabel(QStringLiteral("MaxCalPress"), this), r + 1, 0);
    editFullScale = new QLineEdit(this);
    editFullScale->setObjectName(AFullScaleName);
    FGrid->addWidget(editFullScale, r + 1, 1);
    // The full scale row was placed at r + 1 without passing through the counter, so the counter
    // is moved past it here.
    FNextRow += 1;

    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    // The cast holds because the constructor installed a QVBoxLayout as the dialog's layout;
    // changing the layout type there means changing this line too.
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
    // Cancel is the same for all dialogs and is connected here; OK is left to each derived
    // constructor, because its evaluation differs. Rejecting ends in done(), so dialogs that
    // override done() also store their references on Cancel.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TAfterTestSetupForm::SetTime(const TRow& ARow, int AHours, int AMinutes)
{
    ARow.Hours->setValue(AHours);
    ARow.Minutes->setValue(AMinutes);
}

QString TAfterTestSetupForm::TimeText(const TRow& ARow) const
{
    return RefTimeText(ARow.Hours->value(), ARow.Minutes->value());
}

// Converts one row, the value first and then the time joined with the common date. It shows
// nothing itself: on failure it fills AError and the caller decides whether to display or throw
// it. AError keeps its old content on success, so only the return value tells the outcome.
bool TAfterTestSetupForm::ReadRow(const TRow& ARow, const QString& ATimeText, double& AValue, double& ATime,
                                  QString& AError) const
{
    if (!TryReadRefValue(ARow.Value->text(), AValue)) {
        AError = QStringLiteral("\"%1\" is not a number").arg(ARow.Value->text());
        return false;
    }
    if (!TryReadRefTime(editDate->text(), ATimeText, ATime)) {
        AError = QStringLiteral("\"%1 %2\" is not a date and time").arg(editDate->text(), ATimeText);
        return false;
    }
    return true;
}

// Unlike ReadRow this shows its own message, so a caller only has to stop when it returns false.
bool TAfterTestSetupForm::ReadFullScale(double& AValue) const
{
    if (TryReadRefValue(editFullScale->text(), AValue))
        return true;
    ShowError(QStringLiteral("\"%1\" is not a number").arg(editFullScale->text()));
    return false;
}

// Runs the action and turns a standard exception into a message box and a false result, so that it
// does not escape through the Qt event loop. Callers use the result to decide whether the dialog
// may close.
bool TAfterTestSetupForm::Evaluate(const std::function<void()>& ARun)
{
    try {
        ARun();
        return true;
    } catch (const std::exception& e) {
        ShowError(ErrorText(e));
        return false;
    }
}

// Saves the texts exactly as typed, without parsing them, so an entry that is not a number is kept
// too. AAngles is either null or points to three rows in the order X, Y, Z; the array is read
// without a length check.
void TAfterTestSetupForm::StoreReferences(const TRow& ATemp, const TRow& APress, const TRow* AAngles)
{
    TAfterTestReferences refs;
    refs.Temp = ATemp.Value->text();
    refs.Press = APress.Value->text();
    if (AAngles) {
        refs.X = AAngles[0].Value->text();
        refs.Y = AAngles[1].Value->text();
        refs.Z = AAngles[2].Value->text();
    }
    refs.MaxCalPress = editFullScale->text();
    // The last argument says whether the angle texts in refs were filled. A failed save is shown,
    // but its result is dropped, so closing the dialog goes on.
    Evaluate([&] { SaveAfterTestReferences(FDataPath, refs, AAngles != nullptr); });
}

// --- Tilt -------------------------------------------------------------------------------

TTiltAfterTest::TTiltAfterTest(QWidget* aOwner, const QString& aArcID, const QString& aDataPath)
    : TAfterTestSetupForm(aOwner, aArcID, aDataPath, QStringLiteral("TiltAfterTest"), QStringLiteral("Tilt After Test"))
{
    Temp = AddChannel(QStringLiteral("Temp"), QStringLiteral("Temp"), true, true);
    Press = AddChannel(QStringLiteral("Press"), QStringLiteral("Press"), true, true);
    AddAngleRows(X, Y, Z);
    AddFooter(QStringLiteral("Date"), QStringLiteral("editMaxCalPressVal"), QStringLiteral("Time"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TTiltAfterTest::btnOKClick);

    const TAfterTestReferences refs = LoadAfterTestReferences(aDataPath);
    editDate->setText(DateToStr(Date(), SystemFormatSettings()));  // today, not the stored date
    Temp.Value->setText(refs.Temp);
    Press.Value->setText(refs.Press);
    X.Value->setText(refs.X);
    Y.Value->setText(refs.Y);
    Z.Value->setText(refs.Z);
    editFullScale->setText(refs.MaxCalPress);
    // The times are not among the stored references, so each opening starts from these values.
    SetTime(Temp, 11, 15);
    SetTime(Press, 11, 27);
    SetTime(X, 11, 28);
    SetTime(Y, 11, 29);
    SetTime(Z, 11, 39);
}

// Reads everything before the evaluation starts. The first bad field ends the click with a message
// and leaves the dialog open for correction. Check boxes do not matter at this stage: an unchecked
// channel still needs a readable value and time.
void TTiltAfterTest::btnOKClick()
{
    TTiltRefValues refs;
    QString error;
    // Pairs each row with its target, which also settles the angle names: X is pitch, Y is roll
    // and Z is tilt. A new channel needs an entry here as well as a row in the constructor.
    struct {
        const TRow* row;
        TRefValue* ref;
    } rows[] = {{&Temp, &refs.Temp}, {&Press, &refs.Press}, {&X, &refs.Pitch}, {&Y, &refs.Roll}, {&Z, &refs.Tilt}};
    for (const auto& r : rows)
        if (!ReadRow(*r.row, TimeText(*r.row), r.ref->RefValue, r.ref->RefTime, error)) {
            ShowError(error);
            return;
        }
    if (!ReadFullScale(refs.MaxPressCal))
        return;
    TTiltCheckedTypes checks;
    checks.Temp = Temp.Check->isChecked();
    checks.Press = Press.Check->isChecked();
    checks.Pitch = X.Check->isChecked();
    checks.Roll = Y.Check->isChecked();
    checks.Tilt = Z.Check->isChecked();
    // The test gets plain pointers to these two, so they are declared outside the lambda and
    // outlive the temporary test object, which is gone when the statement ends.
    TStringIndex index;
    TGetPadding padding;
    // The dialog closes only when the evaluation ran through; after an error the entries remain on
    // screen.
    if (Evaluate([&] {
            TTiltTest(FArcID, refs, std::make_shared<TReadFile>(), std::make_shared<TRemoveHeaderData>(),
                      std::make_shared<TSearchFolder>(), &index, checks, &padding)
                .ProcessTiltData(FDataPath);
        }))
        accept();
}

// Accepting and rejecting both end here, so the references are stored either way, and before the
// base class closes the dialog.
void TTiltAfterTest::done(int r)
{
    // Copies of the rows, but their pointers still lead to the live fields; the order has to match
    // what StoreReferences expects.
    const TRow angles[] = {X, Y, Z};
    StoreReferences(Temp, Press, angles);
    QDialog::done(r);
}

// --- Satellite tag ----------------------------------------------------------------------

TPTHverixAfterTestGui::TPTHverixAfterTestGui(QWidget* aOwner, const QString& aArcID, const QString& aDataPath)
    : TAfterTestSetupForm(aOwner, aArcID, aDataPath, QStringLiteral("PTHverixAfterTestGui"),
                          QStringLiteral("PTHverixAfterTestSetup"))
{
    Temp = AddChannel(QStringLiteral("Temp"), QStringLiteral("Temp"), true, true);
    InnerTemp = AddChannel(QStringLiteral("Inner Temp"), QStringLiteral("InnerTemp"), true, true);
    Press = AddChannel(QStringLiteral("Press"), QStringLiteral("Press"), true, true);
    Light = AddChannel(QStringLiteral("Light"), QStringLiteral("Light"), true, true);
    AddAngleRows(X, Y, Z);
    AddFooter(QStringLiteral("Ref. Date"), QStringLiteral("editMaxCalpess"), QStringLiteral("Ref. Time"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TPTHverixAfterTestGui::btnOKClick);

    // The fields start from the texts and times set here instead of from the stored references.
    editDate->setText(QStringLiteral("05.05.2018"));
    const struct {
        TRow* row;
        const char* value;
        int h, m;
    } defaults[] = {{&Temp, "26,666", 11, 6},  {&InnerTemp, "27,666", 11, 7}, {&Press, "11,666", 11, 14},
                    {&Light, "255,666", 11, 4}, {&X, "-30", 11, 6},          {&Y, "30", 11, 15},
                    {&Z, "50", 11, 1}};
    // The row pointers lead to the members themselves, which the AddChannel calls above have
    // already filled; this loop could not run before them.
    for (const auto& d : defaults) {
        d.row->Value->setText(QString::fromLatin1(d.value));
        SetTime(*d.row, d.h, d.m);
    }
    editFullScale->setText(QStringLiteral("90"));
}

void TPTHverixAfterTestGui::btnOKClick()
{
    TPTHverixRefValues refs;
    QString error;
    // Temperature's time carries its seconds.
    const struct {
        const TRow* row;
        TRefValue* ref;
        QString time;
    } rows[] = {{&Temp, &refs.Temp, TimeText(Temp) + QStringLiteral(":00")},
                {&InnerTemp, &refs.InnerTemp, TimeText(InnerTemp)},
                {&Press, &refs.Press, TimeText(Press)},
                {&Light, &refs.Light, TimeText(Light)},
                {&X, &refs.X, TimeText(X)},
                {&Y, &refs.Y, TimeText(Y)},
                {&Z, &refs.Z, TimeText(Z)}};
    // A single handler covers both bad input and a failed evaluation, so the reading steps report
    // by throwing.
    try {
        // Throwing on the first unreadable row skips the remaining rows and the evaluation, so the
        // test does not run on partly filled references.
        for (const auto& r : rows)
            if (!ReadRow(*r.row, r.time, r.ref->RefValue, r.ref->RefTime, error))
                throw EConvertError(error);
        if (!TryReadRefValue(editFullScale->text(), refs.MaxPressCal))
            throw EConvertError(QStringLiteral("\"%1\" is not a number").arg(editFullScale->text()));
        TPtHverixCheckedTypes checks;
        checks.Temp = Temp.Check->isChecked();
        checks.InnerTemp = InnerTemp.Check->isChecked();
        checks.Press = Press.Check->isChecked();
        checks.Light = Light.Check->isChecked();
        checks.X = X.Check->isChecked();
        checks.Y = Y.Check->isChecked();
        checks.Z = Z.Check->isChecked();
        TStringIndex index;
        TGetPadding padding;
        // The ID is taken back from the label, which holds the text given to the constructor;
        // changing the label's text would change what is evaluated.
        TPtHverixAfterTest test(lblArcID->text(), refs, std::make_shared<TReadFile>(),
                                std::make_shared<TRemoveHeaderData>(), std::make_shared<TSearchFolder>(), &index, checks,
                                &padding);
        // Runs while index and padding, passed by address above, are still in scope.
        test.ProcessData(FDataPath);
    } catch (const std::exception& e) {
        ShowError(ErrorText(e));
    }
    accept();
}

// --- Acoustic transmitter ---------------------------------------------------------------

TformBrakkaTxAfterTest::TformBrakkaTxAfterTest(QWidget* aOwner, const QString& aArcID, const QString& aDataPath)
    : TAfterTestSetupForm(aOwner, aArcID, aDataPath, QStringLiteral("formBrakkaTxAfterTest"),
                          QStringLiteral("BrakkaTXAftertTest"))
{
    // Neither row has a check box, so both channels are always evaluated together and Check must
    // not be used here. The times are unlimited, so hours beyond 23 or below 0 can be entered.
    Temp = AddChannel(QStringLiteral("Temp"), QStringLiteral("Temp"), false, false);
    Press = AddChannel(QStringLiteral("Press"), QStringLiteral("Press"), false, false);
    AddFooter(QStringLiteral("Date"), QStringLiteral("editMaxCalPress"), QStringLiteral("Time"));
    connect(btnOK, &QPushButton::clicked, this, &TformBrakkaTxAfterTest::btnOKClick);

    // Only temperature, pressure and full scale are taken from the stored references; the date is
    // set to today.
    const TAfterTestReferences refs = LoadAfterTestReferences(aDataPath);
    editDate->setText(DateToStr(Date(), SystemFormatSettings()));
    Temp.Value->setText(refs.Temp);
    Press.Value->setText(refs.Press);
    editFullScale->setText(refs.MaxCalPress);
    SetTime(Temp, 11, 15);
    SetTime(Press, 11, 27);
}

void TformBrakkaTxAfterTest::btnOKClick()
{
    TBrakkaTxRefValues refs;
    QString error;
    // The second row is read only when the first one succeeded, so the message belongs to the
    // first bad field, temperature before pressure.
    if (!ReadRow(Temp, TimeText(Temp), refs.Temp.RefValue, refs.Temp.RefTime, error)
        || !ReadRow(Press, TimeText(Press), refs.Press.RefValue, refs.Press.RefTime, error)) {
        ShowError(error);
        return;
    }
    if (!ReadFullScale(refs.MaxPressCal))
        return;
    // Both objects have to outlive the test inside the lambda, which receives their addresses.
    TStringIndex index;
    TGetPadding padding;
    // As in the tilt dialog, an error keeps the dialog open and only a completed run accepts it.
    if (Evaluate([&] {
            TBrakkaTXAfterTest(FArcID, refs, std::make_shared<TReadFile>(), std::make_shared<TRemoveHeaderData>(),
                               std::make_shared<TSearchFolder>(), &index, &padding)
                .ProcessData(FDataPath);
        }))
        accept();
}

void TformBrakkaTxAfterTest::done(int r)
{
    // The transmitter shares the tilt dialog's file; the angles stay.
    StoreReferences(Temp, Press, nullptr);
    QDialog::done(r);
}
