/*
 * Shows two modal dialogs, each reached through a free function that builds the form, runs it and
 * turns the outcome into a bool. The erase dialog runs a worker object on its own thread: queued
 * signals bring its text lines and its result back to the window, and the thread is joined before
 * the form goes away. The battery dialog works without a thread. It remembers the measured colour
 * and text so that its check box can switch the panel between that reading and a full one.
 */
#include "sequence_dialogs/ui/small_forms.h"

#include <QHBoxLayout>
#include <QTextBlock>
#include <QVBoxLayout>

#include "foundation/message_box.h"
#include "link/connection.h"
#include "sequence_dialogs/flash_erase.h"
#include "sequence_dialogs/ui/nms_definition_forms.h"

// --- TETMMFForm

TETMMFForm::TETMMFForm(QWidget* AParent) : TMasterForm(AParent)
{
    setObjectName(QStringLiteral("ETMMFForm"));
    setWindowTitle(QStringLiteral("Erase Total Flash in Tarvo-F "));
    auto* layout = new QVBoxLayout(this);
    SMW = new QPlainTextEdit(this);
    SMW->setObjectName(QStringLiteral("SMW"));
    SMW->setReadOnly(true);
    SMW->setStyleSheet(QStringLiteral("background-color: yellow;"));
    layout->addWidget(SMW);
    auto* buttons = new QHBoxLayout();
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    Button1 = new QPushButton(QStringLiteral("Close"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    buttons->addStretch();
    buttons->addWidget(CancelBtn);
    buttons->addWidget(Button1);
    layout->addLayout(buttons);
    resize(420, 200);
    // Cancel reaches the worker through the protocol's cancellable delay.
    connect(CancelBtn, &QPushButton::clicked, this, [] { GlobalDelay().Cancel(); });
    // Uses done() rather than reject(), because reject() is overridden to cancel the worker while
    // an erase runs.
    connect(Button1, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

// Destroying a QThread that still runs aborts the program, so a worker left over here is cancelled
// and joined before the member FThread is destroyed.
TETMMFForm::~TETMMFForm()
{
    if (FThread.isRunning()) {
        GlobalDelay().Cancel();
        FThread.quit();
        // A box the erase asks for meanwhile cannot be shown.
        const TMainThreadWaitsOnWorker waiting;
        FThread.wait();
    }
}

// While the worker runs, this only requests the cancel and keeps the window open; workerEnded()
// clears FRunning once the worker has reported back, and from then on Escape closes the window as
// usual.
void TETMMFForm::reject()
{
    if (FRunning) {
        GlobalDelay().Cancel();
        return;
    }
    QDialog::reject();
}

void TETMMFForm::addLine(const QString& ALine) { SMW->appendPlainText(ALine); }

void TETMMFForm::replaceLastLine(const QString& ALine)
{
    QTextCursor c(SMW->document());
    if (SMW->document()->isEmpty()) {
        SMW->appendPlainText(ALine);
        return;
    }
    c.movePosition(QTextCursor::End);
    c.select(QTextCursor::BlockUnderCursor);
    // Must be read before the removal. For a block other than the first, BlockUnderCursor also
    // selects the separator in front of it, so removing it leaves the cursor in the previous
    // block. With lines A and B, replacing B by C first leaves A, then the newline and C restore
    // two lines.
    const bool first = c.block().blockNumber() == 0;
    c.removeSelectedText();
    if (!first)
        c.insertText(QStringLiteral("\n"));
    c.insertText(ALine);
}

// Runs in the form's thread, after the lines the worker emitted earlier, since queued events
// arrive in order. The thread is joined first; only result 1 closes the window. Any other result
// leaves the text on show until the user presses Close.
void TETMMFForm::workerEnded(int AResult)
{
    FRunning = false;
    FThread.quit();
    FThread.wait();
    CancelBtn->setEnabled(false);
    if (AResult == 1) {
        done(QDialog::Accepted);
        return;
    }
    Button1->setEnabled(true);
}

int TETMMFForm::RunErase()
{
    SMW->clear();
    Button1->setEnabled(false);
    CancelBtn->setEnabled(true);
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread. The thread's finished signal deletes it instead.
    FWorker = new TFlashEraseWorker();
    FWorker->moveToThread(&FThread);
    connect(&FThread, &QThread::finished, FWorker, &QObject::deleteLater);
    connect(FWorker, &TFlashEraseWorker::lineAdded, this, &TETMMFForm::addLine, Qt::QueuedConnection);
    connect(FWorker, &TFlashEraseWorker::lastLineReplaced, this, &TETMMFForm::replaceLastLine, Qt::QueuedConnection);
    connect(FWorker, &TFlashEraseWorker::finished, this, &TETMMFForm::workerEnded, Qt::QueuedConnection);
    FThread.start();
    FRunning = true;
    // Queued, so Run executes in the worker thread's event loop and this thread stays free to show
    // the lines and take the Cancel click.
    QMetaObject::invokeMethod(FWorker, &TFlashEraseWorker::Run, Qt::QueuedConnection);
    return ShowModal();
}

bool TETMMFForm::EraseTotalTarvoF()
{
    TETMMFForm form;
    return form.RunErase() == QDialog::Accepted;
}

bool EraseTotalTarvoF() { return TETMMFForm::EraseTotalTarvoF(); }

// --- TRechargeForm

TRechargeForm::TRechargeForm(QWidget* AParent) : TMasterForm(AParent)
{
    setObjectName(QStringLiteral("RechargeForm"));
    setWindowTitle(QStringLiteral("Recharge battery info"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Have you recently fully charged the battery?"), this));
    layout->addWidget(new QLabel(QStringLiteral("If so, then check the box below."), this));
    BattPanel = new QWidget(this);
    BattPanel->setObjectName(QStringLiteral("BattPanel"));
    // A child widget does not paint its own background by default; without this the Window colour
    // set in setPanel() would not show.
    BattPanel->setAutoFillBackground(true);
    auto* panel = new QHBoxLayout(BattPanel);
    BattLeftLb = new QLabel(QStringLiteral("Battery energy left (%) :"), BattPanel);
    BattLeftLb->setObjectName(QStringLiteral("BattLeftLb"));
    panel->addWidget(BattLeftLb);
    layout->addWidget(BattPanel);
    IsFullyRechargedChk = new QCheckBox(QStringLiteral("The battery is fully charged"), this);
    IsFullyRechargedChk->setObjectName(QStringLiteral("IsFullyRechargedChk"));
    layout->addWidget(IsFullyRechargedChk);
    auto* buttons = new QHBoxLayout();
    OkBt = new QPushButton(QStringLiteral("OK"), this);
    OkBt->setObjectName(QStringLiteral("OkBt"));
    CancelBt = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBt->setObjectName(QStringLiteral("CancelBt"));
    buttons->addWidget(OkBt);
    buttons->addWidget(CancelBt);
    layout->addLayout(buttons);
    setPanel(QColor(Qt::cyan), BattLeftLb->text());
    connect(OkBt, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBt, &QPushButton::clicked, this, &QDialog::reject);
    // Listens to clicked, not toggled: setChecked() in Prepare() does not emit clicked, so the
    // handler runs for user input only.
    connect(IsFullyRechargedChk, &QCheckBox::clicked, this, [this] { IsFullyRechargedChkClick(); });
}

// The tests depend on their order, as each relies on the lower ranges having been handled. 50
// fails the first two and gives yellow; 85 passes through them all to the last return; 96 is
// caught just before it. Negative values count as red.
QColor TRechargeForm::PanelColour(int APercent)
{
    if (APercent <= 20)
        return QColor(255, 0, 0);       // red
    if (APercent <= 40)
        return QColor(255, 0, 255);     // fuchsia
    if (APercent <= 60)
        return QColor(255, 255, 0);     // yellow
    if (APercent <= 80)
        return QColor(128, 128, 0);     // olive
    if (APercent >= 96)
        return QColor(0, 128, 0);       // green
    return QColor(192, 220, 192);       // money green
}

void TRechargeForm::setPanel(const QColor& AColour, const QString& AText)
{
    QPalette p = BattPanel->palette();
    p.setColor(QPalette::Window, AColour);
    BattPanel->setPalette(p);
    BattLeftLb->setText(AText);
}

// Call before showing the form, since the check box handler falls back on the colour and text kept
// here. With 35 and true, fuchsia and 35 are kept while the panel shows 100; clearing the box
// brings 35 back.
void TRechargeForm::Prepare(int APercent, bool AFullyRecharged)
{
    FKeptColour = PanelColour(APercent);
    FKeptText = QStringLiteral("Battery energy left (%) : ") + QString::number(APercent);
    setPanel(FKeptColour, FKeptText);
    IsFullyRechargedChk->setChecked(false);
    if (AFullyRecharged) {
        setPanel(QColor(0, 255, 0), QStringLiteral("Battery energy left (%) : 100"));
        IsFullyRechargedChk->setChecked(true);
    }
}

void TRechargeForm::IsFullyRechargedChkClick()
{
    if (IsFullyRechargedChk->isChecked())
        setPanel(QColor(0, 255, 0), QStringLiteral("Battery energy left (%) : 100"));
    else
        setPanel(FKeptColour, FKeptText);
}

// On Cancel the result is false and AFullyRecharged keeps the value it came with.
bool AskBatteryRecharge(int APercent, bool& AFullyRecharged)
{
    TRechargeForm form;
    form.Prepare(APercent, AFullyRecharged);
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    if (form.IsFullyRechargedChk->isChecked())
        AFullyRecharged = true;
    return true;
}
