/*
 * Shows a recorder's readings as text lines in one of two dialogs, one for temperature and one
 * with time and light. Start opens the run and starts a timer; each Tick takes a reading, appends
 * its lines and either restarts the timer or calls End, which finishes the run and reports to the
 * caller's callback. FActive marks the run from start to end and keeps the window from closing
 * meanwhile. The dialogs are built on first use and reused for later runs.
 */
#include "online/ui/online_windows.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include "foundation/message_box.h"
#include "online/ui/online_frame.h"

namespace {

QPointer<TOnLMeasForm>& temperatureForm()
{
    static QPointer<TOnLMeasForm> form;
    return form;
}

QPointer<TOnlWMeasForm>& lightForm()
{
    static QPointer<TOnlWMeasForm> form;
    return form;
}

}  // namespace

TOnlineTextForm::TOnlineTextForm(bool ALight, int AIntervalMs, QWidget* AParent)
    : QDialog(AParent), FRun(ALight), FLight(ALight)
{
    setWindowTitle(QStringLiteral("Online Measurements "));
    // With CustomizeWindowHint the title bar shows only what is named here, so it has no close
    // button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   (ALight ? Qt::WindowStaysOnTopHint : Qt::WindowType(0)));
    auto* grid = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("Meas. Nr."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    grid->addWidget(Label1, 0, 0);
    if (ALight) {
        Label4 = new QLabel(QStringLiteral("Time"), this);
        Label4->setObjectName(QStringLiteral("Label4"));
        Label3 = new QLabel(this);
        Label3->setObjectName(QStringLiteral("Label3"));
        grid->addWidget(Label4, 0, 1);
        grid->addWidget(Label2, 0, 2);
        grid->addWidget(Label3, 0, 3);
    } else {
        grid->addWidget(Label2, 0, 1);
    }
    M = new QTextEdit(this);
    M->setObjectName(QStringLiteral("M"));
    M->setReadOnly(true);
    M->setLineWrapMode(QTextEdit::NoWrap);
    M->setPlainText(QStringLiteral("    1\t\t   0.00"));  // the design-time sample line
    grid->addWidget(M, 1, 0, 1, 4);
    CancelBtn = new QPushButton(QStringLiteral("Quit"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    Clbut = new QPushButton(QStringLiteral("Close"), this);
    Clbut->setObjectName(QStringLiteral("Clbut"));
    grid->addWidget(CancelBtn, 2, 0);
    grid->addWidget(Clbut, 2, 3);
    FTimer = new QTimer(this);
    FTimer->setInterval(AIntervalMs);
    connect(FTimer, &QTimer::timeout, this, &TOnlineTextForm::Tick);
    // Only sets a flag, which Tick looks at after its reading. One more reading is therefore taken
    // after Quit before the run ends.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { FStop = true; });
    connect(Clbut, &QPushButton::clicked, this, &QDialog::close);
}

TOnLMeasForm::TOnLMeasForm(QWidget* AParent) : TOnlineTextForm(false, 1000, AParent)
{
    setObjectName(QStringLiteral("OnLMeasForm"));
}

TOnlWMeasForm::TOnlWMeasForm(QWidget* AParent) : TOnlineTextForm(true, 995, AParent)
{
    setObjectName(QStringLiteral("OnlWMeasForm"));
}

// AFinished is stored only once the run has started, so after a false return it is never called.
// FStop is reset because a Quit from before would otherwise end the new run at its first tick.
bool TOnlineTextForm::Start(const QString& ADataFileName, std::function<void(bool)> AFinished)
{
    FStop = false;
    Clbut->setEnabled(false);
    Label2->setText(FRun.TemperatureCaption());
    if (Label3)
        Label3->setText(FRun.LightCaption());
    QString error;
    if (!FRun.Start(ADataFileName, error)) {
        Clbut->setEnabled(true);
        ThreadSafeMessageBox(QStringLiteral("IO Error"), error, MB_OK | MB_ICONERROR);
        return false;
    }
    FFinished = std::move(AFinished);
    FActive = true;
    show();
    M->clear();
    FTimer->start();
    return true;
}

bool TOnlineTextForm::Running() const
{
    return FActive;
}

void TOnlineTextForm::reject()
{
    // Escape: the run holds the recorder link until Quit ends it.
    if (!FActive)
        QDialog::reject();
}

// The Close button and the system's close request arrive here and not first at reject, so the
// refusal is needed in both places.
void TOnlineTextForm::closeEvent(QCloseEvent* AEvent)
{
    if (FActive)
        AEvent->ignore();
    else
        QDialog::closeEvent(AEvent);
}

void TOnlineTextForm::Tick()
{
    // The pause is counted from the end of a reading: with 1000 ms and a reading of 300 ms,
    // readings begin 1300 ms apart.
    FTimer->stop();  // a slow reading never overlaps the next tick
    QStringList lines;
    FRun.Step(lines);
    for (const QString& l : lines)
        M->append(l);
    if (!FLight)
        Label2->setText(FRun.TemperatureCaption());
    if (!FRun.FileError().isEmpty()) {
        // The file takes no more readings: the recording stops here.
        ThreadSafeMessageBox(QStringLiteral("IO Error"), FRun.FileError(), MB_OK | MB_ICONERROR);
        End();
        return;
    }
    if (FStop) {
        End();
        return;
    }
    FTimer->start();
}

// The callback is moved out and the member emptied before the call, so it runs once per run, and a
// new run started from inside it keeps its own callback. FActive is already false by then, so the
// window can be closed from there too.
void TOnlineTextForm::End()
{
    FActive = false;
    FTimer->stop();
    FRun.Finish();
    Clbut->setEnabled(true);
    if (auto finished = std::move(FFinished)) {
        FFinished = nullptr;
        finished(FRun.LastOk());
    }
}

void TOnlineTextForm::Stop()
{
    if (FActive || FFinished)
        End();
}

// AParent counts only on the call that creates the window. If the parent deletes the window, the
// reference empties and the next call builds a new one.
TOnLMeasForm& OnLMeasForm(QWidget* AParent)
{
    if (!temperatureForm())
        temperatureForm() = new TOnLMeasForm(AParent);
    return *temperatureForm();
}

TOnlWMeasForm& OnlWMeasForm(QWidget* AParent)
{
    if (!lightForm())
        lightForm() = new TOnlWMeasForm(AParent);
    return *lightForm();
}

bool RunOnlineTemperature(const QString& ADataFileName, std::function<void(bool)> AFinished)
{
    return OnLMeasForm().Start(ADataFileName, std::move(AFinished));
}

bool RunOnlineTemperatureLight(const QString& ADataFileName, std::function<void(bool)> AFinished)
{
    return OnlWMeasForm().Start(ADataFileName, std::move(AFinished));
}

// Asks the references and not OnLMeasForm or OnlWMeasForm, which would create a window just to
// stop it.
void StopOnlineMeasurements()
{
    TOnlBrakka2Frame::Kill();
    TOnlRefMeters::Kill();
    if (temperatureForm())
        temperatureForm()->Stop();
    if (lightForm())
        lightForm()->Stop();
}
