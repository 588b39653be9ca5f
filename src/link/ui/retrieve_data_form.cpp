/*
 * Downloads the recorder's data on a worker thread while a modal window shows the progress.
 * RunDataRetrieval holds the link and calls Execute, whose worker runs RetrieveData and reports
 * through the setters; Post carries their changes to the window's thread. Finish closes the
 * dialog, and Execute then waits for the worker before it returns the result. The state goes from
 * Working, possibly through Cancelling, to Done or Failed, and decides whether Cancel and closing
 * have an effect.
 */
#include "link/ui/retrieve_data_form.h"

#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

#include "foundation/event_log.h"
#include "foundation/format_helpers.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "link/program_workers.h"

TRDform::TRDform(QWidget* parent)
    : TMasterForm(parent)
{
    setWindowTitle(QStringLiteral("Retrieve Data from Recorder"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    RDG = new QTextEdit(this);
    RDG->setReadOnly(true);
    RDG->setMinimumSize(420, 180);
    layout->addWidget(RDG);

    auto* grid = new QGridLayout;
    auto label = [this](const QString& text) { return new QLabel(text, this); };
    L1 = label(QStringLiteral("Bytes received:"));
    RByteTxt = label(QString());
    L2 = label(QStringLiteral("of"));
    TByteTxt = label(QString());
    L3 = label(QStringLiteral("Packs received:"));
    RPacksTxt = label(QString());
    L4 = label(QStringLiteral("of"));
    TpacksTxt = label(QString());
    L5 = label(QStringLiteral("Resent packs:"));
    ResentPacksTxt = label(QString());
    L6 = label(QStringLiteral("Time (min:sec):"));
    RTimeTxt = label(QString());
    L7 = label(QStringLiteral("of"));
    TTimetxt = label(QString());
    L8 = label(QStringLiteral("Receive errors:"));
    RErrorsTxt = label(QString());
    L9 = label(QStringLiteral("Rate (bytes/s):"));
    RateTxt = label(QString());
    // One inner list per grid row; shorter rows leave their last columns empty.
    const QList<QList<QLabel*>> rows = {{L1, RByteTxt, L2, TByteTxt}, {L3, RPacksTxt, L4, TpacksTxt},
                                        {L5, ResentPacksTxt}, {L6, RTimeTxt, L7, TTimetxt},
                                        {L8, RErrorsTxt}, {L9, RateTxt}};
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            grid->addWidget(rows[r][c], r, c);
    layout->addLayout(grid);

    RDProgress = new QProgressBar(this);
    RDProgress->setRange(0, 1);
    RDProgress->setValue(0);
    layout->addWidget(RDProgress);
    RDCancelBtn = new QPushButton(QStringLiteral("Cancel data retrieval "), this);
    layout->addWidget(RDCancelBtn);
    connect(RDCancelBtn, &QPushButton::clicked, this, &TRDform::RDCancelBtnClick);
}

void TRDform::Post(std::function<void()> AChange)
{
    // Runs at once on the window's own thread and is queued from others. Callers capture their
    // values by copy, since the change may run after they have returned.
    if (QThread::currentThread() == thread())
        AChange();
    else
        QMetaObject::invokeMethod(this, std::move(AChange), Qt::QueuedConnection);
}

void TRDform::SetState(TState AState)
{
    if (state_ == AState)
        return;
    state_ = AState;
    emit StateChanged(AState);
}

void TRDform::RDCancelBtnClick()
{
    // A second cancel, or one after the end, does nothing. The button and the program's end both
    // come through here.
    if (state_ != TState::Working)
        return;
    SetState(TState::Cancelling);
    RDCancelBtn->setEnabled(false);
    // Every wait of the download returns at once; it stops with 0xCC.
    GlobalDelay().Cancel();
}

void TRDform::reject()
{
    // A download may take an hour: a stray Escape or a click on the
    // window's close box must not end it. Only the Cancel button does.
    if (state_ == TState::Working || state_ == TState::Cancelling)
        return;
    TMasterForm::reject();
}

void TRDform::SetTByte(const QString& v) { Post([this, v] { TByteTxt->setText(v); }); }
void TRDform::SetTPacks(const QString& v) { Post([this, v] { TpacksTxt->setText(v); }); }
void TRDform::SetErrors(const QString& v) { Post([this, v] { RErrorsTxt->setText(v); }); }
void TRDform::SetResent(const QString& v) { Post([this, v] { ResentPacksTxt->setText(v); }); }
void TRDform::SetRPacks(const QString& v) { Post([this, v] { RPacksTxt->setText(v); }); }
void TRDform::SetRTime(const QString& v) { Post([this, v] { RTimeTxt->setText(v); }); }
void TRDform::SetTTime(const QString& v) { Post([this, v] { TTimetxt->setText(v); }); }

void TRDform::SetRByte(const QString& v)
{
    Post([this, v] {
        RByteTxt->setText(v);
        // Text that is not a number converts to 0 and so restarts the clock too.
        const qint64 bytes = v.toLongLong();
        if (bytes <= 0) {
            // A count of 0 marks the start of a transfer, from which the rate is measured.
            rateClock_.start();
            RateTxt->clear();
        } else if (rateClock_.isValid() && rateClock_.elapsed() > 0) {
            // Average since the start: 30000 bytes after 2500 ms give 30000 * 1000 / 2500 = 12000
            // bytes/s. The test above avoids a division by zero in the first millisecond.
            RateTxt->setText(QString::number(bytes * 1000 / rateClock_.elapsed()));
        }
    });
}

int TRDform::GetMaxValue() { return RDProgress->maximum(); }
int TRDform::GetProgress() { return RDProgress->value(); }

void TRDform::SetMaxValue(int v)
{
    // At least 1, because a QProgressBar with the range 0 to 0 shows a busy indicator instead of
    // progress.
    Post([this, v] { RDProgress->setRange(0, std::max(v, 1)); });
}

void TRDform::SetProgress(int v)
{
    // Clamped when the change runs, so a maximum posted just before already counts: 120 with a
    // maximum of 100 shows 100.
    Post([this, v] { RDProgress->setValue(std::clamp(v, 0, RDProgress->maximum())); });
}

void TRDform::AddLine(const QString& ALine)
{
    Post([this, ALine] {
        lines_.append(ALine);
        RDG->setPlainText(lines_.join(QLatin1Char('\n')));
    });
}

void TRDform::LastLine(const QString& ALine)
{
    Post([this, ALine] {
        // With no line to replace yet, the text becomes the first one.
        if (lines_.isEmpty())
            lines_.append(ALine);
        else
            lines_.last() = ALine;
        RDG->setPlainText(lines_.join(QLatin1Char('\n')));
    });
}

void TRDform::EnablePacketTexts(bool AEnable)
{
    Post([this, AEnable] {
        for (QLabel* l : {L3, L4, L5, L6, L7, L8})
            l->setEnabled(AEnable);
    });
}

void TRDform::Finish(int AResult)
{
    SetState(AResult > 0 ? TState::Done : TState::Failed);
    // Calls done directly, because reject refuses while a download is active. The caller takes its
    // result from AData, not from this dialog code.
    done(AResult > 0 ? 1 : 3);
}

int TRDform::Execute(RRetrieveData& AData)
{
    lines_.clear();
    RDG->clear();
    RDProgress->setValue(0);
    RDCancelBtn->setEnabled(true);
    // Set before the worker starts, so that a cancel is accepted from the beginning.
    SetState(TState::Working);
    // The program's end by a signal stops the download as the button does.
    const TLinkJobCancel cancel([this] { RDCancelBtnClick(); });
    // The worker reports through this window and ends it by its result.
    std::unique_ptr<QThread> worker(QThread::create([this, &AData] {
        const int result = RetrieveData(AData, *this);
        // Queued behind the display changes already posted, so the last of them are applied before
        // the dialog closes.
        QMetaObject::invokeMethod(this, [this, result] { Finish(result); }, Qt::QueuedConnection);
    }));
    TrackProgramWorker(worker.get());
    worker->start();
    ShowModal();
    // The dialog can close while the thread is still finishing. Deleting a running QThread is
    // fatal, and AData must be complete before it is read.
    WaitForWorker(worker.get());
    return AData.Result;
}

int TRDform::RunDataRetrieval(bool Recon, bool F9ON, const QString& ADataFileName, QWidget* parent,
                              QString* AConversionError)
{
    // Held until this function returns, so the summary and the log entry still fall under the
    // download's hold.
    const TLinkHold linkHold(TLinkJob::Download);
    RRetrieveData data;
    data.Recon = Recon;
    data.F9ON = F9ON;
    data.DataFileName = ADataFileName;
    {
        // The inner scope destroys the window before the summary is shown.
        TRDform form(parent);
        form.Execute(data);
    }
    ShowOORSummary();
    // Ends the effect of a cancel, so that later waits run their time again.
    GlobalDelay().Reset();
    EventLog::RegisterEvent(RetrievalLogLine(data));
    // The caller may pass null when the conversion error is of no interest.
    if (AConversionError)
        *AConversionError = data.ConversionError;
    return data.Result;
}
