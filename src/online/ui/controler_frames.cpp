/*
 * Lets the user drive an acoustic transmitter or receiver from two panels, with at most one
 * registered panel of each kind. A button goes through SelectCommand, which first stops a running
 * command, and then either sends a single command or activates the worker that does the polling.
 * The worker signals that rows are due, and the shared base class moves them into the chart. The
 * enabled state of the Stop button doubles as the mark that something is running. Stopping or
 * showing a modal dialog can end the panel itself, so code after such a call must check that it
 * still exists.
 */
#include "online/ui/controler_frames.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "conversion/ui/small_setting_forms.h"
#include "data/ui/data_chart.h"
#include "foundation/message_box.h"
#include "link/link_owner.h"
#include "online/online_state.h"
#include "online/ui/acoustic_dialogs.h"
#include "online/ui/online_frame.h"
#include "sequence_dialogs/ui/nms_tag_forms.h"

namespace {
// Returned by reference so that the constructor, the destructor and Kill can all change the one
// registration. It turns null by itself when Qt deletes the frame with its owner.
QPointer<TTxControlerFrame>& txFrame()
{
    static QPointer<TTxControlerFrame> frame;
    return frame;
}
QPointer<TRxControlerFrame>& rxFrame()
{
    static QPointer<TRxControlerFrame> frame;
    return frame;
}

// Without the automatic fill, a child widget would not paint the palette's window colour.
void SetColour(QWidget* AWidget, const QColor& AColour)
{
    QPalette p = AWidget->palette();
    p.setColor(QPalette::Window, AColour);
    AWidget->setPalette(p);
    AWidget->setAutoFillBackground(true);
}

// The counterpart of the TakeOnlineLink call in ShowFrame; closing a frame and killing it both end
// here.
void ReleaseControlerLink()
{
    FreeOnlineLink(TLinkJob::TestController);
}

// Shows the single frame of a kind inside AOwner; the Recorder menu waits
// until its Close.
template <typename TFrame>
TFrame* ShowFrame(QPointer<TFrame>& AFrame, QWidget* AOwner, const QString& ADataFileName)
{
    // The new pointer is not stored here because the frame's constructor registers itself in
    // AFrame. AOwner owns the frame as its parent.
    if (!AFrame)
        new TFrame(AOwner, ADataFileName);
    else if (AFrame->parentWidget() != AOwner)
        AFrame->setParent(AOwner);
    // Needed for an existing frame as well, since setParent hides a widget.
    AFrame->show();
    TakeOnlineLink(TLinkJob::TestController);
    return AFrame.data();
}
}  // namespace

// ---- Common part

TAcousticControlerFrame::TAcousticControlerFrame(QWidget* AOwner) : QFrame(AOwner) {}

TAcousticControlerFrame::~TAcousticControlerFrame() = default;

QPushButton* TAcousticControlerFrame::Button(const QString& ACaption, const char* AName, QWidget* AParent)
{
    auto* b = new QPushButton(ACaption, AParent);
    b->setObjectName(QString::fromLatin1(AName));
    return b;
}

// Joins a worker to its chart and is called at the end of each frame's constructor, when the
// worker exists. AWorker is not owned here: the derived frame holds it and clears FWorkerBase when
// it goes.
void TAcousticControlerFrame::MakeChart(TAcousticWorker& AWorker, const QString& AExtension,
                                        const QString& ADataFileName)
{
    FWorkerBase = &AWorker;
    auto data = std::make_unique<TData>();
    InitAcousticDataSet(*data, AExtension, ADataFileName);
    // The raw pointer is taken before the move empties data. From then on the chart owns the set,
    // which is why RefreshChart tests FChart before it uses FChartData.
    FChartData = data.get();
    FChart = new TDataChart(std::move(data), false);
    FChart->SetOnLineGraph(true);
    // With a presenter registered, placing the chart is left to it; otherwise the chart opens by
    // itself.
    if (OnlineChartPresenter())
        OnlineChartPresenter()(FChart);
    else
        FChart->show();
    connect(&AWorker, &TAcousticWorker::ChartDue, this, &TAcousticControlerFrame::RefreshChart);
    connect(&AWorker, &TAcousticWorker::WriteFailed, this, &TAcousticControlerFrame::WriteFailed);
}

void TAcousticControlerFrame::WriteFailed(const QString& AText)
{
    // The worker is idle already; the Stop action ends the recorder's mode.
    // The box is told even when the frame has gone meanwhile: it uses
    // nothing of it.
    if (StopBtn->isEnabled())
        StopAndStay();
    ThreadSafeMessageBox(QStringLiteral("IO Error"), AText, MB_OK | MB_ICONERROR);
}

// Called after SelectCommand, which has already enabled Stop, and before the worker is activated.
// On an error Stop is therefore disabled again, so that the frame does not look busy with a
// command that never started.
bool TAcousticControlerFrame::FilesReady()
{
    const QString error = FWorkerBase->PrepareFiles();
    if (error.isEmpty())
        return true;
    StopBtn->setEnabled(false);
    ThreadSafeMessageBox(QStringLiteral("IO Error"), error, MB_OK | MB_ICONERROR);
    return false;
}

void TAcousticControlerFrame::RefreshChart()
{
    // The destructors of the frames set this to null once the worker is gone.
    if (!FWorkerBase)
        return;
    // The test for an empty list also protects rows.back() further down.
    const std::vector<TAcousticRow> rows = FWorkerBase->TakeRows();
    if (rows.empty() || !FChart)
        return;
    // The rows go into the data set first, as the series are then loaded from it.
    AddAcousticRows(*FChartData, rows);
    FChart->LoadData2Series();
    // The reference meter plots the newest temperature the panel measured.
    if (TOnlRefMeters* meter = TOnlRefMeters::Current())
        meter->SetValue(QString::number(rows.back().Values[1], 'f', 2));
}

void TAcousticControlerFrame::Log(const QString& ALine)
{
    Memo1->appendPlainText(ALine);
}

// Runs the Stop action of the actual frame and tells whether the frame survived it. After false
// the caller must return without touching a member, because the object has been deleted.
bool TAcousticControlerFrame::StopAndStay()
{
    const QPointer<TAcousticControlerFrame> self(this);
    StopBtnClick();
    return !self.isNull();
}

void TAcousticControlerFrame::DieBtnClick()
{
    if (!StopAndStay())
        return;
    // Brings the rows that came in up to the stop into the chart.
    RefreshChart();
    hide();
    // This runs inside the click of a button that is a child of the frame, so deleting the frame
    // at once would destroy the sender of the signal. It is hidden now and deleted when control is
    // back in the event loop.
    deleteLater();
    ReleaseControlerLink();
}

// Builds the "Active" group: the running command, Stop and the log.
static QGroupBox* ActiveBox(TAcousticControlerFrame* AFrame, QLabel*& ALabel, QPushButton*& AStop,
                              QPlainTextEdit*& AMemo)
{
    // The reference arguments are the frame's own members, filled here so that both kinds of frame
    // share one layout. The widgets belong to the group box and go with it.
    auto* active = new QGroupBox(QStringLiteral("Active"), AFrame);
    active->setObjectName(QStringLiteral("ActiveGrp"));
    auto* layout = new QVBoxLayout(active);
    ALabel = new QLabel(QStringLiteral("Stop"), active);
    ALabel->setObjectName(QStringLiteral("CurrentLbl"));
    AStop = new QPushButton(QStringLiteral("Stop"), active);
    AStop->setObjectName(QStringLiteral("StopBtn"));
    // Nothing runs yet. SelectCommand and WriteFailed read this state to decide whether a stop is
    // needed.
    AStop->setEnabled(false);
    AMemo = new QPlainTextEdit(active);
    AMemo->setObjectName(QStringLiteral("Memo1"));
    AMemo->setReadOnly(true);
    AMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(ALabel);
    layout->addWidget(AStop);
    layout->addWidget(AMemo, 1);
    return active;
}

// ---- Transmitter

TTxControlerFrame::TTxControlerFrame(QWidget* owner, const QString& ADataFileName)
    : TAcousticControlerFrame(owner)
{
    setObjectName(QStringLiteral("TxControlerFrame"));
    SetColour(this, QColor(0xA6, 0xCA, 0xF0));  // sky blue
    // An earlier frame must go before this one is registered: after the assignment, Kill would
    // delete the frame under construction.
    Kill();
    txFrame() = this;

    auto* layout = new QVBoxLayout(this);
    auto* commands = new QGroupBox(QStringLiteral("Commands"), this);
    commands->setObjectName(QStringLiteral("CommandsGrp"));
    auto* grid = new QGridLayout(commands);
    // Each entry is one row of the grid, with the single command on the left and its train on the
    // right. The entry holds the addresses of the button members, so the loop can fill them in.
    struct Pair {
        QPushButton** single;
        QPushButton** train;
        const char* singleName;
        const char* trainName;
        const char* caption;
        TTxCommand singleCommand;
        TTxCommand trainCommand;
    } pairs[] = {
        {&ModePullPulseBtn, &ModeTrainPulseBtn, "ModePullPulseBtn", "ModeTrainPulseBtn", "Pulse", TTxCommand::cRead1,
         TTxCommand::cTrain},
        {&ModePullStBtn, &ModeTrainStBtn, "ModePullStBtn", "ModeTrainStBtn", "ST-MES", TTxCommand::cModePullSt,
         TTxCommand::cModeTrainSt},
        {&ModePull01Btn, &ModeTrain01Btn, "ModePull01Btn", "ModeTrain01Btn", "01-MES", TTxCommand::cModePull01,
         TTxCommand::cModeTrain01},
        {&Mode85PullBtn, &Mode85TrainBtn, "Mode85PullBtn", "Mode85TrainBtn", "85-MES", TTxCommand::cModePull85,
         TTxCommand::cModeTrain85},
        {&ModePullByteBtn, &ModeTrainByteBtn, "ModePullByteBtn", "ModeTrainByteBtn", "Byte",
         TTxCommand::cModePullByte, TTxCommand::cModeTrainByte},
    };
    int row = 0;
    for (const Pair& p : pairs) {
        const QString caption = QString::fromLatin1(p.caption);
        const QString trainCaption = caption + QStringLiteral(" Train");
        *p.single = Button(caption, p.singleName, commands);
        *p.train = Button(trainCaption, p.trainName, commands);
        grid->addWidget(*p.single, row, 0);
        grid->addWidget(*p.train, row, 1);
        // Copied because the lambdas outlive the array: p refers to a local that is gone when the
        // constructor returns.
        const TTxCommand single = p.singleCommand, train = p.trainCommand;
        connect(*p.single, &QPushButton::clicked, this, [this, single, caption] { ModeButtonClick(single, caption); });
        connect(*p.train, &QPushButton::clicked, this,
                [this, train, trainCaption] { ModeButtonClick(train, trainCaption); });
        ++row;
    }
    ConfigBtn = Button(QStringLiteral("Config"), "ConfigBtn", commands);
    Train41Btn = Button(QStringLiteral("Transmit MES"), "Train41Btn", commands);
    ModeINCPullBtn = Button(QStringLiteral("Measure and Transmit"), "ModeINCPullBtn", commands);
    grid->addWidget(ConfigBtn, row, 0);
    // Config and this button share a row, so the row advances only after the second one is placed.
    grid->addWidget(Train41Btn, row++, 1);
    grid->addWidget(ModeINCPullBtn, row++, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Interval"), commands), row, 0);
    SpinEdit1 = new QSpinBox(commands);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setToolTip(QStringLiteral("Pull Timer"));
    SpinEdit1->setRange(0, 65535);
    SpinEdit1->setValue(100);
    grid->addWidget(SpinEdit1, row++, 1);
    OnLineRefMeterBtn = Button(QStringLiteral("OnLineRefMeter"), "OnLineRefMeterBtn", commands);
    grid->addWidget(OnLineRefMeterBtn, row++, 0, 1, 2);
    DieBtn = Button(QStringLiteral("Close"), "DieBtn", commands);
    grid->addWidget(DieBtn, row, 0, 1, 2);
    layout->addWidget(commands);
    layout->addWidget(ActiveBox(this, CurrentLbl, StopBtn, Memo1), 1);

    connect(ConfigBtn, &QPushButton::clicked, this, &TTxControlerFrame::ConfigBtnClick);
    connect(Train41Btn, &QPushButton::clicked, this, &TTxControlerFrame::Train41BtnClick);
    connect(ModeINCPullBtn, &QPushButton::clicked, this, &TTxControlerFrame::ModeINCPullBtnClick);
    connect(StopBtn, &QPushButton::clicked, this, &TTxControlerFrame::StopBtnClick);
    connect(DieBtn, &QPushButton::clicked, this, &TTxControlerFrame::DieBtnClick);
    // Opens the meter that RefreshChart feeds with the newest temperature.
    connect(OnLineRefMeterBtn, &QPushButton::clicked, this, [] { TOnlRefMeters::Start(); });

    // Made after the widgets, since the worker's signals lead to handlers that use the Stop
    // button.
    FWorker = std::make_unique<TTxWorker>(ADataFileName);
    MakeChart(*FWorker, QStringLiteral("Tx"), ADataFileName);
}

TTxControlerFrame::~TTxControlerFrame()
{
    // The registration is cleared only if it still names this frame, so a frame that took its
    // place stays registered.
    if (txFrame() == this)
        txFrame() = nullptr;
    // The worker ends (and writes its data set) before the frame goes.
    FWorker.reset();
    // The base class holds a second, plain pointer to the worker, which would otherwise dangle.
    FWorkerBase = nullptr;
}

// ADataFileName counts only when a frame is created; a frame that is already there keeps the name
// it was built with.
TTxControlerFrame* TTxControlerFrame::Execute(QWidget* AOwner, const QString& ADataFileName)
{
    return ShowFrame(txFrame(), AOwner, ADataFileName);
}

TTxControlerFrame* TTxControlerFrame::Current() { return txFrame().data(); }

// Deletes the frame at once, without the Stop action; the destructor then ends the worker. With no
// frame registered it does nothing, and the link is not released either.
void TTxControlerFrame::Kill()
{
    if (!txFrame())
        return;
    delete txFrame().data();
    txFrame() = nullptr;
    ReleaseControlerLink();
}

bool TTxControlerFrame::SelectCommand(TTxCommand ACommand, const QString& ACaption)
{
    // The stop comes back into this method with cStop. That inner call finds the button already
    // disabled by StopBtnClick, so it goes straight on and does not stop again.
    if (StopBtn->isEnabled() && !StopAndStay())
        return false;
    // Pressing the same command again adds to the log, and Stop leaves the log readable. After a
    // stop FCommand is cStop, so the next command clears it, even if it is the one that ran
    // before.
    if (ACommand != TTxCommand::cStop && ACommand != FCommand)
        Memo1->clear();
    FCommand = ACommand;
    CurrentLbl->setText(ACaption);
    // Stop becomes available only for commands that go on by themselves; after a one-time command
    // it stays disabled.
    StopBtn->setEnabled(TxCommandContinuous(FCommand));
    return true;
}

void TTxControlerFrame::ModeButtonClick(TTxCommand ACommand, const QString& ACaption)
{
    // False means the frame was deleted during the stop, so not even Log may be called.
    if (!SelectCommand(ACommand, ACaption))
        return;
    Log(SendAcousticModeCommand(TxModeByte(ACommand)) ? QStringLiteral("OK") : QStringLiteral("Error"));
}

void TTxControlerFrame::ConfigBtnClick()
{
    // The dialog is modal: the program's close may end the frame meanwhile,
    // so the dialog belongs to the window, not to the frame.
    const QPointer<TTxControlerFrame> self(this);
    TBrakkaTxPulseConfigFrame* frame = TBrakkaTxPulseConfigFrame::GetFrame();
    if (!TDisplayFrameForm::Execute(frame, QStringLiteral("Brakka-Tx Config"), window()) || !self)
        return;
    // The config frame is shared and outlives the dialog, so its data can still be read here.
    const TBrakkaTxPulseConfig config = frame->GetData();
    FWorker->SetPulse(config.FPulse, config.FPulseInterval);
    if (!SelectCommand(TTxCommand::cConfig, QStringLiteral("Config")))
        return;
    Log(SendTxPulseConfig(config) ? QStringLiteral("Config OK") : QStringLiteral("Failed"));
}

void TTxControlerFrame::Train41BtnClick()
{
    const QPointer<TTxControlerFrame> self(this);
    TTransmitMESInputFrame* frame = TTransmitMESInputFrame::GetFrame();
    // The field starts from the stored count each time, not from the number typed before.
    frame->Default();
    if (!TDisplayFrameForm::Execute(frame, QStringLiteral("MES"), window()) || !self)
        return;
    if (!SelectCommand(TTxCommand::c41, QStringLiteral("Transmit MES")))
        return;
    Log(SendTransmitMes(frame->GetData()) ? QStringLiteral("41 OK") : QStringLiteral("Failed"));
}

// No mode command is sent from here: the worker does the measuring, with the value of the
// "Interval" field passed to Activate. The files are prepared in between, so the worker does not
// start without them.
void TTxControlerFrame::ModeINCPullBtnClick()
{
    if (!SelectCommand(TTxCommand::cModePullINC, ModeINCPullBtn->text()))
        return;
    if (FilesReady())
        FWorker->Activate(SpinEdit1->value());
}

void TTxControlerFrame::StopBtnClick()
{
    // Disabled before anything else, so that a write error or another command arriving during the
    // stop does not start a second one.
    StopBtn->setEnabled(false);
    // The measuring command is run by the worker, so the worker is ended. The other commands never
    // activate it, and for them StopAcousticTrain is called instead.
    if (FCommand == TTxCommand::cModePullINC) {
        // The stop waits out the cut poll's late answer with the window
        // served: the program's close may end the frame meanwhile.
        const QPointer<TTxControlerFrame> self(this);
        FWorker->DeActivate();
        if (!self)
            return;
        RefreshChart();
    } else {
        StopAcousticTrain();
    }
    SelectCommand(TTxCommand::cStop, QStringLiteral("Stop"));
}

// ---- Receiver

TRxControlerFrame::TRxControlerFrame(QWidget* owner, const QString& ADataFileName)
    : TAcousticControlerFrame(owner)
{
    setObjectName(QStringLiteral("RxControlerFrame"));
    SetColour(this, QColor(0xC0, 0xDC, 0xC0));  // money green
    Kill();
    rxFrame() = this;

    auto* layout = new QVBoxLayout(this);
    auto* commands = new QGroupBox(QStringLiteral("Commands"), this);
    commands->setObjectName(QStringLiteral("CommandsGrp"));
    auto* c = new QVBoxLayout(commands);
    ReadMESBtn = Button(QStringLiteral("Retrieve MES packages"), "ReadMESBtn", commands);
    ReadSingleByteBtn = Button(QStringLiteral("Retrieve single byte"), "ReadSingleByteBtn", commands);
    ConfigBtn = Button(QStringLiteral("Config"), "ConfigBtn", commands);
    DieBtn = Button(QStringLiteral("Close"), "DieBtn", commands);
    for (QPushButton* b : {ReadMESBtn, ReadSingleByteBtn, ConfigBtn, DieBtn})
        c->addWidget(b);
    layout->addWidget(commands);

    auto* stats = new QGroupBox(QStringLiteral("Statistics"), this);
    stats->setObjectName(QStringLiteral("StatisticsGrp"));
    auto* g = new QGridLayout(stats);
    g->addWidget(new QLabel(QStringLiteral("Type"), stats), 0, 0);
    ComboBox1 = new QComboBox(stats);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The position of each entry is passed to the statistics as the method number, so changing the
    // order here would change what is counted.
    ComboBox1->addItems({QStringLiteral("St MES"), QStringLiteral("01 MES"), QStringLiteral("85 MES"),
                         QStringLiteral("MAT"), QStringLiteral("Single byte")});
    g->addWidget(ComboBox1, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("ID"), stats), 1, 0);
    IDSpn = new QSpinBox(stats);
    IDSpn->setObjectName(QStringLiteral("IDSpn"));
    IDSpn->setRange(1, 15);
    IDSpn->setValue(1);
    g->addWidget(IDSpn, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Interval"), stats), 2, 0);
    IntervalSpn = new QSpinBox(stats);
    IntervalSpn->setObjectName(QStringLiteral("IntervalSpn"));
    IntervalSpn->setRange(1, 9000);
    IntervalSpn->setValue(100);
    g->addWidget(IntervalSpn, 2, 1);
    Memo2 = new QPlainTextEdit(stats);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    g->addWidget(Memo2, 3, 0, 1, 2);
    layout->addWidget(stats);
    layout->addWidget(ActiveBox(this, CurrentLbl, StopBtn, Memo1), 1);

    connect(ReadMESBtn, &QPushButton::clicked, this, &TRxControlerFrame::ReadMESBtnClick);
    connect(ReadSingleByteBtn, &QPushButton::clicked, this, &TRxControlerFrame::ReadSingleByteBtnClick);
    connect(ConfigBtn, &QPushButton::clicked, this, &TRxControlerFrame::ConfigBtnClick);
    connect(StopBtn, &QPushButton::clicked, this, &TRxControlerFrame::StopBtnClick);
    connect(DieBtn, &QPushButton::clicked, this, &TRxControlerFrame::DieBtnClick);
    // The activated signal comes only from the user, and also when the current entry is picked
    // again, so repeating a choice resets the statistics.
    connect(ComboBox1, &QComboBox::activated, this, &TRxControlerFrame::ComboBox1Click);
    // Both spin boxes are connected after their start values are set, so building the frame does
    // not run the handlers.
    connect(IDSpn, &QSpinBox::valueChanged, this, &TRxControlerFrame::IDSpnChange);
    connect(IntervalSpn, &QSpinBox::valueChanged, this, &TRxControlerFrame::IntervalSpnChange);

    FWorker = std::make_unique<TRxWorker>(ADataFileName, FStatistics);
    MakeChart(*FWorker, QStringLiteral("Rx"), ADataFileName);
    // The log shows the last ten lines at most.
    auto log = [this](const QString& ALine) {
        // Ten lines make ten blocks, so the eleventh line clears the log and then stands there
        // alone.
        if (Memo1->document()->blockCount() > 9)
            Memo1->clear();
        Log(ALine);
    };
    connect(FWorker.get(), &TRxWorker::PackageRead, this, [this, log](const QString& ALine, const QString& AStatistics) {
        log(ALine);
        Memo2->setPlainText(AStatistics);
    });
    connect(FWorker.get(), &TRxWorker::ReadFailed, this, log);
    // Fills the panel before the first package arrives; later texts come with PackageRead.
    Memo2->setPlainText(FStatistics.ToString());
}

TRxControlerFrame::~TRxControlerFrame()
{
    if (rxFrame() == this)
        rxFrame() = nullptr;
    // Ended here while the child widgets still exist, because the worker's signals write to Memo1
    // and Memo2.
    FWorker.reset();
    FWorkerBase = nullptr;
}

TRxControlerFrame* TRxControlerFrame::Execute(QWidget* AOwner, const QString& ADataFileName)
{
    return ShowFrame(rxFrame(), AOwner, ADataFileName);
}

TRxControlerFrame* TRxControlerFrame::Current() { return rxFrame().data(); }

// Works like its transmitter counterpart: an immediate delete, with the link released only if
// there was a frame.
void TRxControlerFrame::Kill()
{
    if (!rxFrame())
        return;
    delete rxFrame().data();
    rxFrame() = nullptr;
    ReleaseControlerLink();
}

bool TRxControlerFrame::SelectCommand(TCommand ACommand, const QString& ACaption)
{
    // As in the transmitter, the nested call with cStop finds the button disabled and does not
    // stop twice.
    if (StopBtn->isEnabled() && !StopAndStay())
        return false;
    if (ACommand != TCommand::cStop && ACommand != FCommand)
        Memo1->clear();
    FCommand = ACommand;
    CurrentLbl->setText(ACaption);
    // Both retrievals keep the worker on the link: Stop ends either.
    StopBtn->setEnabled(FCommand == TCommand::cTrain || FCommand == TCommand::cRead1);
    return true;
}

// Common path of both retrievals: AMode goes to the recorder and ACount to the worker. They are 1
// and 6 for packages, 2 and 2 for a single byte.
void TRxControlerFrame::Retrieve(TCommand ACommand, const QString& ACaption, uint8_t AMode, int ACount)
{
    // The order of the two tests matters: when SelectCommand returns false the frame is gone, and
    // FilesReady must not be called on it.
    if (!SelectCommand(ACommand, ACaption) || !FilesReady())
        return;
    if (!SendAcousticModeCommand(AMode)) {
        // The mode was not accepted and the worker is not activated, so the Stop that
        // SelectCommand enabled is withdrawn.
        StopBtn->setEnabled(false);
        return;
    }
    Log(QStringLiteral("OK"));
    FWorker->Activate(ACount);
}

void TRxControlerFrame::ReadMESBtnClick()
{
    Retrieve(TCommand::cTrain, ReadMESBtn->text(), 1, 6);
}

void TRxControlerFrame::ReadSingleByteBtnClick()
{
    Retrieve(TCommand::cRead1, ReadSingleByteBtn->text(), 2, 2);
}

void TRxControlerFrame::ConfigBtnClick()
{
    // The dialog is modal: the program's close may end the frame meanwhile,
    // so the dialog belongs to the window, not to the frame.
    const QPointer<TRxControlerFrame> self(this);
    TConfigRx config;
    if (!TBrakkaConfigRxForm::Execute(config, window()) || !self)
        return;
    FPulse = config.FPulse;
    FPulseInterval = config.FPulseInterval;
    // Called by hand because the spin boxes themselves did not change and so send no signal. The
    // pulse values above must be stored first, as the interval is derived from them.
    IntervalSpnChange();
    IDSpnChange();
    if (!SelectCommand(TCommand::cConfig, ConfigBtn->text()))
        return;
    Log(SendRxConfig(config) ? QStringLiteral("Config OK") : QStringLiteral("Failed"));
}

// The worker is ended first, so that it no longer uses the link when StopAcousticTrain is called.
// The rows it collected are drawn before that call.
void TRxControlerFrame::StopBtnClick()
{
    StopBtn->setEnabled(false);
    FWorker->DeActivate();
    RefreshChart();
    StopAcousticTrain();
    SelectCommand(TCommand::cStop, QStringLiteral("Stop"));
}

// Choosing a type starts the statistics afresh, and the text is renewed at once so that no figures
// of the former type remain on view.
void TRxControlerFrame::ComboBox1Click()
{
    FStatistics.ResetAndSetMethod(ComboBox1->currentIndex());
    Memo2->setPlainText(FStatistics.ToString());
}

// Memo2 is not rewritten here; the new ID shows with the next package or choice of type.
void TRxControlerFrame::IDSpnChange()
{
    FStatistics.SetRecID(IDSpn->value());
}

// The interval depends on the spin box and on both pulse values, so this has to run again whenever
// one of the three changes.
void TRxControlerFrame::IntervalSpnChange()
{
    FStatistics.SetMeasurementInterval(RxMeasurementInterval(IntervalSpn->value(), FPulse, FPulseInterval));
}
