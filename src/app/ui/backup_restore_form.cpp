/*
 * Runs the restore of a recorder backup on a worker thread while a progress window stays usable.
 * The worker reaches the user interface through callbacks: progress lines are queued to the
 * window, while questions block the worker until the main thread has answered. A local event loop
 * keeps the starting function alive until the worker ends, because the window, the callbacks and
 * the result variables all live on its stack. A second dialog collects the sequence number,
 * battery percentage and pressure limit when the restore asks for them.
 */
#include "app/ui/backup_restore_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>
#include <exception>

#include "app/main_form_messages.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/feature.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "link/program_workers.h"
#include "link/ui/list_usb_devices.h"

TRbdf::TRbdf(QWidget* AParent) : TMasterForm(AParent)
{
    setObjectName(QStringLiteral("Rbdf"));
    setWindowTitle(QStringLiteral("Restore Recorder Backup Data "));
    auto* layout = new QVBoxLayout(this);
    RbdW = new QPlainTextEdit(this);
    RbdW->setObjectName(QStringLiteral("RbdW"));
    RbdW->setReadOnly(true);
    RbdW->setTabStopDistance(120);
    layout->addWidget(RbdW);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    layout->addWidget(CancelBtn, 0, Qt::AlignRight);
    // One button with two meanings, chosen by FFinished. While the restore runs, a click only
    // cancels the global delay and leaves the window open, so the worker can still report how it
    // ends.
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        if (FFinished)
            close();
        else
            GlobalDelay().Cancel();
    });
    resize(460, 300);
}

void TRbdf::AddLine(const QString& AText)
{
    FLines << AText;
    RbdW->setPlainText(FLines.join(QLatin1Char('\n')));
}

// Overwrites the last line, for text that changes in place: "A", "B" followed by a replace with
// "C" gives "A", "C". With no lines yet it adds one, since last() must not be called on an empty
// list.
void TRbdf::ReplaceLine(const QString& AText)
{
    if (FLines.isEmpty())
        FLines << AText;
    else
        FLines.last() = AText;
    RbdW->setPlainText(FLines.join(QLatin1Char('\n')));
}

void TRbdf::Finished()
{
    FFinished = true;
    CancelBtn->setText(QStringLiteral("Close"));
}

TDefSeqNrForm::TDefSeqNrForm(QWidget* AParent) : TMasterForm(AParent)
{
    setObjectName(QStringLiteral("DefSeqNrForm"));
    setWindowTitle(QStringLiteral("Set Sequence Number and battery life"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    Lrbd = new QLabel(QStringLiteral("Input new sequence number:"), this);
    Snr = new QSpinBox(this);
    Snr->setObjectName(QStringLiteral("Snr"));
    // The range matches uint16_t, so the cast in Execute loses nothing; the same holds for PLimit.
    Snr->setRange(0, 65535);
    Bl = new QSpinBox(this);
    Bl->setObjectName(QStringLiteral("Bl"));
    Bl->setRange(0, 100);
    form->addRow(new QLabel(QStringLiteral("Number from RBD file:"), this), Lrbd);
    form->addRow(QStringLiteral("Input new sequence number:"), Snr);
    form->addRow(QStringLiteral("Set battery life remaining (%)"), Bl);
    ChangePLRef = new QCheckBox(QStringLiteral("Change Pressure Limit Referance"), this);
    ChangePLRef->setObjectName(QStringLiteral("ChangePLRef"));
    PLimit = new QSpinBox(this);
    PLimit->setObjectName(QStringLiteral("PLimit"));
    PLimit->setRange(0, 65535);
    PLimit->setValue(500);
    PLimit->setEnabled(false);
    form->addRow(ChangePLRef, PLimit);
    connect(ChangePLRef, &QCheckBox::toggled, this, &TDefSeqNrForm::ChangePLRefClick);
    // Only the logic recorders keep a pressure limit.
    const bool logic = TFeatureLogicLevel().Supported(CurrentLogger());
    ChangePLRef->setVisible(logic);
    PLimit->setVisible(logic);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TDefSeqNrForm::ChangePLRefClick()
{
    PLimit->setEnabled(ChangePLRef->isChecked());
    PLimit->setVisible(true);
}

bool TDefSeqNrForm::Execute(TRestoreBackupChoice& AChoice, QWidget* AParent)
{
    TDefSeqNrForm form(AParent);
    form.Snr->setValue(AChoice.SequenceNumber);
    form.Lrbd->setText(QStringLiteral("Seq. number from RBD file: ") + QString::number(AChoice.SequenceNumber));
    // The battery value is preset to 100 and not taken from AChoice. On cancel AChoice stays
    // untouched.
    form.Bl->setValue(100);
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    AChoice.SequenceNumber = static_cast<uint16_t>(form.Snr->value());
    AChoice.BatteryPercent = form.Bl->value();
    // The form is hidden again once the modal run ends, so isVisible() would be false here for
    // every recorder. isVisibleTo(&form) tells whether the box itself was hidden by the
    // constructor.
    AChoice.ChangePressureLimit = form.ChangePLRef->isVisibleTo(&form) && form.ChangePLRef->isChecked();
    // Filled in even without a requested change, then usually with the preset 500;
    // ChangePressureLimit tells whether it counts.
    AChoice.PressureLimit = static_cast<uint16_t>(form.PLimit->value());
    return true;
}

bool RunRestoreRecorderBackup(QWidget* AParent, bool AWizardDeviceChosen, TRestoreStage* AStage)
{
    // The window is not modal: the restore holds the link until it ends.
    const TLinkHold linkHold(TLinkJob::Restore);
    TRbdf window(AParent);
    window.show();
    QPointer<TRbdf> form(&window);
    TRestoreBackupSeams seams;
    // The worker's lines and questions go to the window on the main thread.
    seams.AddLine = [form](const QString& AText) {
        // The call runs later on the main thread, so the text is captured by value. Queued calls
        // keep their order, so a ReplaceLine meets the line that the worker added before it.
        QMetaObject::invokeMethod(form, [form, AText] { if (form) form->AddLine(AText); }, Qt::QueuedConnection);
    };
    seams.ReplaceLine = [form](const QString& AText) {
        QMetaObject::invokeMethod(form, [form, AText] { if (form) form->ReplaceLine(AText); }, Qt::QueuedConnection);
    };
    // The captures by reference are valid because the worker waits until the main thread has
    // finished the dialog. This callback must therefore come from the worker: a blocking queued
    // call from the window's own thread would deadlock.
    seams.AskSequenceAndBattery = [form](TRestoreBackupChoice& AChoice) {
        bool ok = false;
        QMetaObject::invokeMethod(
            form, [&] { ok = form && TDefSeqNrForm::Execute(AChoice, form); }, Qt::BlockingQueuedConnection);
        return ok;
    };
    seams.AskUseUsb = [] {
        // Outside production mode the answer is yes without a question; in production mode only
        // Yes selects USB.
        return !ProductionMode() || ThreadSafeMessageBox(QStringLiteral("Connect to Recorder"),
                                                         QStringLiteral("Use USB connection?"),
                                                         MB_YESNO | MB_ICONQUESTION) == IDYES;
    };
    // The USB recorders' link is chosen on the main thread, as the connect
    // does; one that cannot be opened is told.
    seams.ConnectUsb = [AParent] {
        bool active = false;
        // qApp serves as the context because it lives on the main thread, so the link is opened
        // there while the worker waits.
        QMetaObject::invokeMethod(
            qApp, [&] { active = UsbConnectPelluneWithMessage(AParent); }, Qt::BlockingQueuedConnection);
        return active;
    };
    seams.ClearLinkPanel = [] { MainForm_SetStatusBar(spLinkState, QString()); };
    seams.WizardDeviceChosen = AWizardDeviceChosen;

    bool result = false;
    // Start value for a restore that throws before it has reported a stage.
    TRestoreStage stage = TRestoreStage::NotConnected;
    QEventLoop loop;
    QThread* worker = QThread::create([&] {
        // An exception leaving the thread's function would end the program. It is logged instead,
        // and result stays false because the assignment was never reached.
        try {
            result = RestoreRecorderBackup(seams, &stage);
        } catch (const std::exception& e) {
            EventLog::RegisterEvent(QStringLiteral("Restore of the recorder backup failed: ") +
                                    QString::fromLocal8Bit(e.what()));
        }
    });
    // Connected before the start, so the signal cannot be missed. The loop belongs to this thread,
    // so quit arrives as a queued call: even a worker that ends before exec() begins still ends
    // the loop.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    TrackProgramWorker(worker);
    worker->start();
    // This loop delivers the queued lines and answers the blocking questions. Simply waiting for
    // the thread here would deadlock at the first question.
    loop.exec();
    // The finished signal comes while the thread is still winding down, and a QThread must not be
    // deleted while it runs.
    WaitForWorker(worker);
    delete worker;
    window.Finished();
    if (AStage)
        *AStage = stage;
    return result;
}
