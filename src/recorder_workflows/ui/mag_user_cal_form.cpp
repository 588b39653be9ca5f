/*
 * Leads the user through the compass calibration in one reused modal dialog. Execute creates the
 * window on first use, holds the link for the whole run and calls RunUserCalibration, which resets
 * the buttons and labels and waits in exec(). The button handlers send the magnetometer steps and
 * close the dialog with a result code; RunUserCalibration then picks the closing message or turns
 * the calibration mode off. A failed step shows its error in the handler and sets FStepFailed,
 * which suppresses the success message.
 */
#include "recorder_workflows/ui/mag_user_cal_form.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "foundation/global_variables.h"
#include "foundation/message_box.h"
#include "link/link_owner.h"
#include "recorder_workflows/mag_user_cal.h"

namespace {

std::unique_ptr<TMagUserCalForm>& owner()
{
    static std::unique_ptr<TMagUserCalForm> form;
    return form;
}

QString MessageCaption() { return QCoreApplication::applicationName(); }

}  // namespace

TMagUserCalForm::TMagUserCalForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MagUserCalForm"));
    setWindowTitle(QStringLiteral("Compass User Calibration"));
    // The pointer comes in by reference, so the helper fills the member itself.
    auto label = [this](QLabel*& l, const char* name, const QString& text, bool visible) {
        l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setVisible(visible);
    };
    label(Start1Lbl, "Start1Lbl", QStringLiteral("To start the calibration process click the Start button"), true);
    label(Start2Lbl, "Start2Lbl", QStringLiteral("Do not disconnect the logger. Perform the  calibration"), false);
    label(Start3lbl, "Start3lbl", QStringLiteral("as described in the user manual."), false);
    label(FinishLbl, "FinishLbl", QStringLiteral("When finished calibrating click the Finish button"), false);
    auto button = [this](QPushButton*& b, const char* name, const QString& text) {
        b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Buttons in a dialog are auto-default, so a focused one would take over the Enter key;
        // switched off, Enter stays with Start, the default set below.
        b->setAutoDefault(false);
    };
    button(StartBtn, "StartBtn", QStringLiteral("Start"));
    button(FinishBtn, "FinishBtn", QStringLiteral("Finish"));
    button(CancelBtn, "CancelBtn", QStringLiteral("Cancel"));
    button(DefaultBtn, "DefaultBtn", QStringLiteral("Restore compass to factory calibration"));
    StartBtn->setDefault(true);
    FinishBtn->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    for (QLabel* l : {Start1Lbl, Start2Lbl, Start3lbl, FinishLbl})
        layout->addWidget(l);
    auto* row = new QHBoxLayout;
    row->addWidget(StartBtn);
    row->addWidget(FinishBtn);
    row->addWidget(CancelBtn);
    layout->addLayout(row);
    layout->addWidget(DefaultBtn);

    connect(StartBtn, &QPushButton::clicked, this, &TMagUserCalForm::StartBtnClick);
    connect(FinishBtn, &QPushButton::clicked, this, &TMagUserCalForm::FinishBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(DefaultBtn, &QPushButton::clicked, this, &TMagUserCalForm::DefaultBtnClick);
}

TMagUserCalForm* TMagUserCalForm::Instance() { return owner().get(); }
void TMagUserCalForm::DestroyInstance() { owner().reset(); }

bool TMagUserCalForm::Execute()
{
    if (!owner()) {
        owner() = std::make_unique<TMagUserCalForm>();
        qAddPostRoutine(&TMagUserCalForm::DestroyInstance);
    }
    // Every step of the window talks to the recorder.
    const TLinkHold linkHold(TLinkJob::UserCalibration);
    // The result is not passed on: Execute returns true after a cancel or a failed step as well.
    owner()->RunUserCalibration();
    return true;
}

void TMagUserCalForm::ShowError(const QString& AText)
{
    ThreadSafeMessageBox(QStringLiteral("Error"), AText, MB_OK | MB_ICONERROR);
}

int TMagUserCalForm::RunUserCalibration()
{
    // The window is kept between runs, so the state the last run left (Start disabled, labels
    // swapped, failure flag set) must be undone before it is shown again.
    DefaultBtn->setEnabled(true);
    StartBtn->setEnabled(true);
    FinishBtn->setEnabled(false);
    Start1Lbl->show();
    Start2Lbl->hide();
    Start3lbl->hide();
    FinishLbl->hide();
    FStepFailed = false;
    // Start leaves the window open, so exec() returns 1 from Finish, 4 from the restore button, 2
    // from Cancel and 0 from Esc or the title bar. The last two go on to MagTurnOff() below, even
    // when Start was never clicked.
    const int result = exec();
    // A step that failed has shown its error; no success follows it.
    if (FStepFailed && (result == mrOk || result == mrRetry))
        return result;
    if (result == mrOk) {
        ThreadSafeMessageBox(MessageCaption(), QStringLiteral("The calibration is finished\r\nPlease check the results"),
                             MB_OK);
        return result;
    }
    if (result == mrRetry) {
        ThreadSafeMessageBox(MessageCaption(), QStringLiteral("Factory calibration constants restored"), MB_OK);
        return result;
    }
    // Cancelled or closed: the magnetometer leaves its calibration mode.
    const QString error = MagTurnOff();
    if (!error.isEmpty())
        ShowError(error);
    return result;
}

void TMagUserCalForm::StartBtnClick()
{
    ThreadSafeMessageBox(MessageCaption(),
                         QStringLiteral("Please hold/place the logger in a horizontal position\r\nBefore clicking OK"),
                         MB_OK);
    const QString error = MagStartCalibration();
    if (!error.isEmpty()) {
        ShowError(error);
        // Nothing has been switched yet, so Start stays enabled for another try and Cancel still
        // works.
        return;
    }
    Start1Lbl->hide();
    Start2Lbl->show();
    Start3lbl->show();
    FinishLbl->show();
    // From here only Finish and Cancel can be clicked, so neither a second start nor a factory
    // restore can come in the middle of a calibration.
    StartBtn->setEnabled(false);
    DefaultBtn->setEnabled(false);
    FinishBtn->setEnabled(true);
}

void TMagUserCalForm::FinishBtnClick()
{
    const QString error = MagFinishCalibration();
    if (!error.isEmpty()) {
        // Must be set before done(): RunUserCalibration reads it once exec() returns, and mrOk
        // alone would bring up the success message.
        FStepFailed = true;
        ShowError(error);
    }
    done(mrOk);  // the button's result closes the window in any case
}

void TMagUserCalForm::DefaultBtnClick()
{
    Start1Lbl->hide();
    Start2Lbl->hide();
    Start3lbl->hide();
    StartBtn->setEnabled(false);
    DefaultBtn->setEnabled(false);
    const QString error = MagRestoreFactory(RIDImage());
    if (!error.isEmpty()) {
        FStepFailed = true;
        ShowError(error);
    }
    // mrRetry repeats nothing; it is the code by which RunUserCalibration tells a restore from a
    // finished calibration.
    done(mrRetry);
}
