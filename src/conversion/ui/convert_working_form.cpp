#include "conversion/ui/convert_working_form.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "conversion/reconversion_thread.h"
#include "link/program_workers.h"

namespace {
TFormConvertWorking* current = nullptr;
}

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
    TrackProgramWorker(&AThread);
    AThread.start();
    QTimer::singleShot(AShowAfterMs, &early, &QEventLoop::quit);
    early.exec();
    if (!form.FFinished)
        form.exec();
    WaitForWorker(&AThread);
    current = nullptr;
}
