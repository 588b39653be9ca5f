#include "conversion/ui/convert_working_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QWindow>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "conversion/reconversion_thread.h"
#include "foundation/globals_registry.h"
#include "link/link_owner.h"
#include "link/program_workers.h"

namespace {

TFormConvertWorking* current = nullptr;

std::function<void(TConvertThread&)>& startingHook()
{
    static std::function<void(TConvertThread&)> hook;
    return hook;
}
const GlobalsRegistrar startingHookReset("conversion", [] { startingHook() = nullptr; });

// While the first wait runs nothing the user does reaches the program, as
// if the progress window were up: a click or key that reached a menu there
// would start a second job beside the conversion. A box shown meanwhile
// (the conversion asks and waits) still takes its answer.
class TUserInputBlock : public QObject {
public:
    TUserInputBlock() { qApp->installEventFilter(this); }
    ~TUserInputBlock() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* AReceiver, QEvent* AEvent) override
    {
        switch (AEvent->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return !InsideModalWindow(AReceiver);
        case QEvent::Close:
            return AEvent->spontaneous() && !InsideModalWindow(AReceiver);
        default:
            return false;
        }
    }

private:
    static bool InsideModalWindow(QObject* AReceiver)
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return false;
        if (auto* w = qobject_cast<QWidget*>(AReceiver))
            return w == modal || modal->isAncestorOf(w);
        if (auto* window = qobject_cast<QWindow*>(AReceiver))
            return window == modal->windowHandle();
        // A shortcut under a modal box: only the box's own are matched.
        return qobject_cast<QAction*>(AReceiver) != nullptr;
    }
};

}  // namespace

TFormConvertWorking::TFormConvertWorking(QWidget* AOwner, int ANumberOfmeasurementsToConvert) : QDialog(AOwner)
{
    setWindowTitle(QStringLiteral("Please Wait!"));
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    LabelHeader = new QLabel(QStringLiteral("Converting data (DAD->DAT)"), this);
    LabelData = new QLabel(QStringLiteral("0"), this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, std::max(1, ANumberOfmeasurementsToConvert));
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    layout->addWidget(LabelHeader);
    layout->addWidget(LabelData);
    layout->addWidget(ProgressBar1);
    layout->addWidget(CancelButton);
}

void TFormConvertWorking::UpdateFormConvertWorking(int AData)
{
    QMetaObject::invokeMethod(
        this,
        [this, AData] {
            FData = AData;
            LabelData->setText(QString::number(FData));
            ProgressBar1->setValue(std::min(FData, ProgressBar1->maximum()));
        },
        Qt::QueuedConnection);
}

void TFormConvertWorking::reject()
{
    // Escape does not close it; only the end of the thread does.
    if (FFinished)
        QDialog::reject();
}

void TFormConvertWorking::closeEvent(QCloseEvent* AEvent)
{
    if (!FFinished)
        AEvent->ignore();
}

TFormConvertWorking* TFormConvertWorking::Current() { return current; }

std::function<void(TConvertThread&)>& TFormConvertWorking::StartingHook() { return startingHook(); }

void TFormConvertWorking::Run(TConvertThread& AThread, int ANumberOfMeasurements, QWidget* AOwner, int AShowAfterMs)
{
    TFormConvertWorking form(AOwner, ANumberOfMeasurements);
    current = &form;
    connect(&AThread, &TConvertThread::Progress, &form, &TFormConvertWorking::UpdateFormConvertWorking,
            Qt::DirectConnection);
    connect(form.CancelButton, &QPushButton::clicked, &form, [&AThread, &form] {
        AThread.Cancel();
        form.CancelButton->setEnabled(false);
    });
    // The end is signalled (queued to this thread): no fixed wait can race
    // with a fast thread.
    QEventLoop early;
    connect(&AThread, &TConvertThread::Finished, &form, [&form, &early] {
        form.FFinished = true;
        early.quit();
        if (form.isVisible())
            form.done(QDialog::Accepted);
    });
    // The program's end by a signal cancels the conversion as the button does.
    const TLinkJobCancel cancel([&form] {
        if (form.CancelButton->isEnabled())
            form.CancelButton->click();
    });
    if (startingHook())
        startingHook()(AThread);
    TrackProgramWorker(&AThread);
    AThread.start();
    QTimer::singleShot(AShowAfterMs, &early, &QEventLoop::quit);
    {
        const TUserInputBlock block;
        early.exec();
    }
    if (!form.FFinished)
        form.exec();
    WaitForWorker(&AThread);
    current = nullptr;
}
