/*
 * Runs an online measurement from a panel docked in its chart window, and a reference meter built
 * on the same panel. Each timer tick goes through the virtual Execute to one reading, after which
 * the chart reloads its series; a failed session reading leads to a message and EndRun. The panel
 * owns the session while the chart owns the plotted data set, so the chart can stay open after the
 * run. The two sorts of panel are held in separate references, which lets them run side by side.
 */
#include "online/ui/online_frame.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "data/chart_scales.h"
#include "data/ui/data_chart.h"
#include "data/ui/data_chart_frame.h"
#include "foundation/message_box.h"
#include "foundation/date_time.h"
#include "online/acoustic_online_kinds.h"
#include "online/online_state.h"

namespace {

// Empties itself when the frame is deleted, even when the chart window frees it as its child.
QPointer<TOnlBrakka2Frame>& currentFrame()
{
    static QPointer<TOnlBrakka2Frame> frame;
    return frame;
}

}  // namespace

std::function<void(QWidget*)>& OnlineChartPresenter()
{
    static std::function<void(QWidget*)> presenter;
    return presenter;
}

// The shown set is taken before the session moves into the frame. The frame's constructor ends a
// run still going on, so the old session is torn down before SetUp runs on the new one. The timer
// starts last, once the set-up has succeeded.
TOnlBrakka2Frame* TOnlBrakka2Frame::Start(std::unique_ptr<TOnlineKind> AKind, bool ABinary, const QString& APath)
{
    auto session = std::make_unique<TOnlineSession>(std::move(AKind), APath);
    auto* chart = new TDataChart(session->TakeShownSet(ABinary), false);
    auto* frame = new TOnlBrakka2Frame(chart, std::move(session));
    try {
        frame->FSession->SetUp();
    } catch (...) {
        // Nothing of the run exists yet: no file written, no recorder command owed.
        delete chart;
        throw;
    }
    frame->TextInfo->setText(frame->FSession->TextInfo());
    Present(chart);
    frame->Timer1->start();
    return frame;
}

void TOnlBrakka2Frame::Present(TDataChart* AChart)
{
    if (OnlineChartPresenter())
        OnlineChartPresenter()(AChart);
    else
        AChart->show();
}

// Without a session the constructor returns before it touches the current-frame reference, so a
// reference meter does not end a running measurement.
TOnlBrakka2Frame::TOnlBrakka2Frame(TDataChart* AChart, std::unique_ptr<TOnlineSession> ASession)
    : QFrame(AChart), FSession(std::move(ASession)), FChart(AChart)
{
    setObjectName(QStringLiteral("OnlBrakka2Frame"));
    // 125 pixels at the least; wider where a font needs it, so no caption
    // is cut.
    setMinimumWidth(125);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    BuildControls();
    // Dock at the left edge of the chart.
    delete AChart->layout();
    // A widget holds one layout at a time, so the chart's own had to go first; its widgets survive
    // that and the chart's frame is added again here.
    auto* layout = new QHBoxLayout(AChart);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(this);
    layout->addWidget(AChart->Frame(), 1);
    // First among the chart's children: the chart window frees the frame (and
    // so ends the run, writing the data sets) before the data set it shows.
    lower();
    AChart->SetOnLineGraph(true);
    OnlineRescalePeriod() = 20;

    if (!FSession)
        return;
    QPointer<TDataChart> chart(AChart);
    FSession->RowsAdded = [chart] {
        if (chart)
            chart->LoadData2Series();
    };
    // EndRun frees the old frame only later. Its destructor then finds this frame in the reference
    // and leaves it there.
    if (currentFrame())
        currentFrame()->EndRun();
    currentFrame() = this;
}

// Also ends a run that skipped EndRun, as when Kill or the chart window deletes the frame. The
// session is ended directly because a virtual call from here would not reach a descendant's
// TearDown.
TOnlBrakka2Frame::~TOnlBrakka2Frame()
{
    if (currentFrame() == this)
        currentFrame() = nullptr;
    Timer1->stop();
    // The session ends once, whichever way the run ended (again is harmless).
    if (FSession)
        FSession->TearDown();
    if (!FEnded)
        emit Ended();
}

void TOnlBrakka2Frame::TearDown()
{
    if (FSession)
        FSession->TearDown();
}

TOnlBrakka2Frame* TOnlBrakka2Frame::Current()
{
    return currentFrame().data();
}

void TOnlBrakka2Frame::Kill()
{
    delete currentFrame().data();
}

void TOnlBrakka2Frame::BuildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GroupBox1 = new QGroupBox(QStringLiteral("Online Measurement"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    outer->addWidget(GroupBox1);
    auto* box = new QVBoxLayout(GroupBox1);

    Label1 = new QLabel(QStringLiteral("Interval (mSec)"), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    SpinEdit1 = new QSpinBox(GroupBox1);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setRange(200, 2000);
    SpinEdit1->setSingleStep(10);
    SpinEdit1->setValue(2000);
    RadioGroup1 = new QGroupBox(QStringLiteral("Time unit"), GroupBox1);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioButtons = new QButtonGroup(RadioGroup1);
    auto* radios = new QVBoxLayout(RadioGroup1);
    const char* items[] = {"Min (1-10)", "Sec (1-59)", "mSec (200-2000)"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(items[i]), RadioGroup1);
        // The ids 0, 1 and 2 are cast to TOnlineTimeUnit in RadioGroup1Click, so the order of the
        // captions matters.
        RadioButtons->addButton(r, i);
        radios->addWidget(r);
    }
    RadioButtons->button(2)->setChecked(true);
    Button1 = new QPushButton(QStringLiteral("Pause"), GroupBox1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Clbut = new QPushButton(QStringLiteral("Exit"), GroupBox1);
    Clbut->setObjectName(QStringLiteral("Clbut"));
    TextInfo = new QLabel(GroupBox1);
    TextInfo->setObjectName(QStringLiteral("TextInfo"));

    box->addWidget(Label1);
    box->addWidget(SpinEdit1);
    box->addWidget(RadioGroup1);
    box->addWidget(Button1);
    box->addWidget(Clbut);
    box->addWidget(TextInfo);
    box->addStretch(1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(2001);  // as designed; the spin edit's first change sets it
    connect(Timer1, &QTimer::timeout, this, &TOnlBrakka2Frame::Timer1Timer);
    connect(Button1, &QPushButton::clicked, this, &TOnlBrakka2Frame::Button1Click);
    connect(Clbut, &QPushButton::clicked, this, &TOnlBrakka2Frame::ClbutClick);
    connect(RadioButtons, &QButtonGroup::idClicked, this, &TOnlBrakka2Frame::RadioGroup1Click);
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &TOnlBrakka2Frame::SpinEdit1Change);
}

// The unit is switched first, so that FInterval.Value below is the new unit's own. An equal
// setValue sends no signal, hence the direct call of the handler in that case.
void TOnlBrakka2Frame::RadioGroup1Click(int AItem)
{
    const auto unit = static_cast<TOnlineTimeUnit>(AItem);
    FInterval.SetUnit(unit);
    const TOnlineIntervalRange r = OnlineIntervalRange(unit);
    Label1->setText(r.Label);
    if (RadioButtons->checkedId() != AItem)
        RadioButtons->button(AItem)->setChecked(true);
    {
        // A new range can cut the value: 2000 mSec under a range of 1 to 59 becomes 59. Unblocked,
        // SpinEdit1Change would store that 59 over the value kept for the seconds.
        const QSignalBlocker block(SpinEdit1);
        SpinEdit1->setRange(r.Min, r.Max);
        SpinEdit1->setSingleStep(r.Step);
    }
    // The unit's last value; the change handler follows it as for any change.
    if (SpinEdit1->value() == FInterval.Value())
        SpinEdit1Change(FInterval.Value());
    else
        SpinEdit1->setValue(FInterval.Value());
}

// A running timer restarts with the new period, while a paused one stays stopped until Continue.
void TOnlBrakka2Frame::SpinEdit1Change(int AValue)
{
    FInterval.SetValue(AValue);
    OnlineRescalePeriod() = FInterval.RescaleRows();
    Timer1->setInterval(FInterval.TimerMs());
}

void TOnlBrakka2Frame::Button1Click()
{
    if (Timer1->isActive()) {
        Timer1->stop();
        Button1->setText(QStringLiteral("Continue"));
    } else {
        Timer1->start();
        Button1->setText(QStringLiteral("Pause"));
    }
}

void TOnlBrakka2Frame::ClbutClick()
{
    EndRun();
}

void TOnlBrakka2Frame::Timer1Timer()
{
    if (!FEnded)
        Execute();
}

void TOnlBrakka2Frame::Execute()
{
    if (FSession->Tick())
        return;
    // Stopped before the message, so no further tick takes a reading while the box is open.
    Timer1->stop();
    if (!FSession->FileError().isEmpty())
        ThreadSafeMessageBox(QStringLiteral("IO Error"), FSession->FileError(), MB_OK | MB_ICONERROR);
    else
        ThreadSafeMessageBox(QString(), OnlineCommunicationErrorText(), MB_OK | MB_ICONERROR);
    EndRun();
}

// FEnded is set first, so a repeated call, for instance from a listener of Ended, returns at once.
// Listeners are told only after TearDown.
void TOnlBrakka2Frame::EndRun()
{
    if (FEnded)
        return;
    FEnded = true;
    Timer1->stop();
    TearDown();
    if (currentFrame() == this)
        currentFrame() = nullptr;
    emit Ended();
    hide();
    // Exit arrives here from Clbut's own clicked signal; deleting at once would destroy the button
    // while it is still emitting.
    deleteLater();
}

// ---- The reference meter

namespace {

QPointer<TOnlRefMeters>& currentRefMeter()
{
    static QPointer<TOnlRefMeters> frame;
    return frame;
}

}  // namespace

// Kill frees only the old panel, and its chart window stays open. The plain pointer is taken
// before the data set moves into the new chart.
TOnlRefMeters* TOnlRefMeters::Start()
{
    Kill();
    std::unique_ptr<TData> data = CreateRefMeterData();
    TData* unit = data.get();
    auto* chart = new TDataChart(std::move(data), false);
    auto* frame = new TOnlRefMeters(chart, unit);
    currentRefMeter() = frame;
    Present(chart);
    frame->Timer1->start();
    return frame;
}

TOnlRefMeters::TOnlRefMeters(TDataChart* AChart, TData* AUnit)
    : TOnlBrakka2Frame(AChart, nullptr), FUnit(AUnit)
{
    setObjectName(QStringLiteral("OnlRefMeters"));
}

TOnlRefMeters::~TOnlRefMeters()
{
    if (currentRefMeter() == this)
        currentRefMeter() = nullptr;
}

TOnlRefMeters* TOnlRefMeters::Current()
{
    return currentRefMeter().data();
}

void TOnlRefMeters::Kill()
{
    delete currentRefMeter().data();
}

// Needs no session. The text last given to SetValue is used again at each tick until another
// replaces it.
void TOnlRefMeters::Execute()
{
    AddRefMeterRow(*FUnit, GetValue(), Now());
    if (Chart())
        Chart()->LoadData2Series();
}
