/*
 * Shows the Test Controller panel, which sends transceiver commands to a TArgosController and
 * displays what comes back as log lines, lamps and filter values. Execute creates the single
 * current frame and takes the online link; Kill deletes the frame and gives the link back. Plain
 * buttons send one command each, while engaging, disengaging and closing run as sequences whose
 * position is kept in FPhase. The controller's idle notices and the pause timer move a sequence
 * on, a second timer bounds it, and Finish ends it and enables the buttons again.
 */
#include "satellite/ui/argos_controller_frame.h"

#include <QDir>
#include <QDockWidget>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/message_box.h"
#include "link/link_owner.h"
#include "online/online_state.h"
#include "satellite/ui/tag_values_form.h"

namespace {

using C = TPtHverixCommand;

// Pause between powering the transceiver off and starting it again.
constexpr int EngagePauseMs = 2000;
// Gap in Close between cancelling the running command and sending the power-off.
constexpr int ClosePauseMs = 100;
// Bounds of the steps: a start polls up to ten seconds after several
// seconds of pauses; everything else is a few exchanges.
constexpr int StartTimeoutMs = 120000;
constexpr int StepTimeoutMs = 30000;

// Indexed by 8 * byte + bit, the same numbering as FRegInt: byte 1, bit 5 is entry 13, RX_TIMEOUT.
// The "-" entries hold the place of bits without a label, so removing one would shift the labels
// after it.
const char* const RegIntLabels[24] = {
    "IDLE", "RX_IN_PROGRESS", "TX_IN_PROGRESS", "BUSY", "RX_VALID_MESSAGE", "RX_SATELLITE_DETECTED", "TX_FINISHED",
    "MCU_COMMAND_ACCEPTED", "CRC_CALCULATED deprecated", "IDLE_STATE", "RX_CALIBRATION_FINISHED", "-", "-",
    "RX_TIMEOUT", "SATELLITE_TIMEOUT", "RX_BUFFER_OVERFLOW", "TX_INVALID_MESSAGE", "MCU_COMMAND_REJECTED",
    "MCU_COMMAND_OVERFLOW", "-", "-", "INTERNAL_ERROR", "dsp2mcu_int1", "dsp2mcu_int2"};

// A QPointer clears itself when the frame is destroyed by its parent, so Current returns null then
// and not a stale address.
QPointer<TArgosControllerFrame>& currentFrame()
{
    static QPointer<TArgosControllerFrame> frame;
    return frame;
}

// Gray means that no state has been reported yet; SetLamp later switches between green and maroon.
// The "lamp" property carries the same state as text.
QFrame* Lamp(const QString& AName)
{
    auto* lamp = new QFrame;
    lamp->setObjectName(AName);
    lamp->setFixedSize(12, 12);
    lamp->setProperty("lamp", QStringLiteral("gray"));
    lamp->setStyleSheet(QStringLiteral("background-color: gray; border: 1px solid black;"));
    return lamp;
}

void AddLampRow(QGridLayout* AGrid, int ARow, QFrame* ALamp, const QString& ACaption)
{
    AGrid->addWidget(ALamp, ARow, 0);
    AGrid->addWidget(new QLabel(ACaption), ARow, 1);
}

QPlainTextEdit* Memo(const QString& AName)
{
    auto* memo = new QPlainTextEdit;
    memo->setObjectName(AName);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A bounded log: the oldest lines go first.
    memo->setMaximumBlockCount(ArgosLogLineLimit);
    return memo;
}

}  // namespace

TArgosControllerFrame* TArgosControllerFrame::Execute(QWidget* AOwner, const QString& ADataFolder)
{
    // Ends a previous panel first, so its controller is gone and its link is released before the
    // new ones are set up.
    Kill();
    const QString file =
        ADataFolder.isEmpty() ? QString() : QDir(ADataFolder).filePath(QStringLiteral("Test buffer.txt"));
    // Created without a parent, because either the dock or AOwner adopts it below.
    auto* frame = new TArgosControllerFrame(nullptr, file);
    if (auto* window = qobject_cast<QMainWindow*>(AOwner)) {
        // Docked at the left: the user drags its width.
        auto* dock = new QDockWidget(QStringLiteral("Test Controller"), window);
        dock->setObjectName(QStringLiteral("ArgosControllerDock"));
        // Without features the dock cannot be closed, moved or floated by the user, so the panel
        // is ended through its own Close button or by the program.
        dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        dock->setWidget(frame);
        window->addDockWidget(Qt::LeftDockWidgetArea, dock);
        frame->FDock = dock;
        dock->show();
    } else {
        // A null AOwner also comes here, since qobject_cast passes null through, and the frame
        // becomes a window of its own. setParent hides a widget, hence the show after it.
        frame->setParent(AOwner);
        frame->show();
    }
    currentFrame() = frame;
    TakeOnlineLink(TLinkJob::TestController);
    return frame;
}

TArgosControllerFrame* TArgosControllerFrame::Current() { return currentFrame().data(); }

// Does nothing without a current frame, so it may be called at any time, also twice.
void TArgosControllerFrame::Kill()
{
    TArgosControllerFrame* frame = currentFrame().data();
    if (!frame)
        return;
    // Cleared before the deletion, so code that runs during it and asks for Current gets null.
    currentFrame() = nullptr;
    // Copied out because the frame's member is gone after the next line. The frame is deleted
    // before the dock: the dock is its parent and would delete it as a child, leaving the frame
    // pointer stale.
    QPointer<QDockWidget> dock = frame->FDock;
    delete frame;
    delete dock.data();
    // Released last, once the frame's destructor has stopped the controller.
    FreeOnlineLink(TLinkJob::TestController);
}

TArgosControllerFrame::TArgosControllerFrame(QWidget* AParent, const QString& ATestBufferFile)
    : QFrame(AParent), FController(std::make_unique<TArgosController>(ATestBufferFile))
{
    setObjectName(QStringLiteral("ArgosControllerFrame"));
    setMinimumWidth(781);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xC0, 0xDC, 0xC0));  // money green
    setPalette(p);
    // Must come before the connections below, which use the memos as receivers.
    BuildControls();

    FPause = new QTimer(this);
    FPause->setSingleShot(true);
    // One timer serves two sequences, and the phase at expiry decides which command follows. In
    // any other phase the expiry has no effect.
    connect(FPause, &QTimer::timeout, this, [this] {
        if (FPhase == TPhase::Pausing) {
            // Set before the command goes out, so that the idle notice at its end is judged as the
            // end of the start.
            FPhase = TPhase::Starting;
            FController->SetCommand(FEngageR2 ? C::pgcPowerUpArticChipR2 : C::pgcPowerUpArticChipR1);
        } else if (FPhase == TPhase::Closing) {
            FController->SetCommand(C::pgcArticChipPowerOff);
        }
    });
    FTimeout = new QTimer(this);
    FTimeout->setSingleShot(true);
    connect(FTimeout, &QTimer::timeout, this, &TArgosControllerFrame::OnTimeout);

    TArgosController* c = FController.get();
    connect(c, &TArgosController::CommandLogLine, Memo1, &QPlainTextEdit::appendPlainText);
    connect(c, &TArgosController::DumpLogLine, Memo2, &QPlainTextEdit::appendPlainText);
    connect(c, &TArgosController::WentIdle, this, &TArgosControllerFrame::OnWentIdle);
    connect(c, &TArgosController::InterruptLines, this, [this](bool AL1, bool AL2) {
        SetLamp(InterruptLine1, AL1);
        SetLamp(InterruptLine2, AL2);
    });
    // The panel has one lamp for this register, so reports for other indexes are dropped.
    connect(c, &TArgosController::Register1, this, [this](int AIndex, bool AActive) {
        if (AIndex == 0)
            SetLamp(Register1, AActive);
    });
    // AIndex is the byte and k the bit, lowest first. AIndex 1 with AValue 0x20 lights lamp 13 and
    // turns the other lamps from 8 to 15 off.
    connect(c, &TArgosController::RegisterINT, this, [this](int AIndex, int AValue) {
        if (AIndex < 0 || AIndex > 2)
            return;
        for (int k = 0; k < 8; ++k)
            SetLamp(FRegInt[8 * AIndex + k], (AValue >> k) & 1);
    });
    connect(c, &TArgosController::RxFilterMode, this, [this](int AIndex, int AValue) {
        if (AIndex >= 0 && AIndex < 3)
            FEdits[AIndex]->setText(QString::number(AValue));
    });
    // Started last, when the controls exist and the signals are connected, so no early report is
    // lost.
    FController->Start();
}

TArgosControllerFrame::~TArgosControllerFrame()
{
    // Matters when a parent deletes the frame without Kill: Current must not hand out a frame that
    // is being torn down. The comparison leaves the entry alone if it already names another frame.
    if (currentFrame() == this)
        currentFrame() = nullptr;
    // Cancels, aborts pending I/O and joins the worker before the widgets go.
    FController.reset();
}

void TArgosControllerFrame::SetLamp(QFrame* ALamp, bool AOn)
{
    ALamp->setProperty("lamp", AOn ? QStringLiteral("on") : QStringLiteral("off"));
    ALamp->setStyleSheet(AOn ? QStringLiteral("background-color: green; border: 1px solid black;")
                             : QStringLiteral("background-color: maroon; border: 1px solid black;"));
}

// Only the memos have a stretch factor; the status panel and the pages have fixed widths, so extra
// width goes to the logs.
void TArgosControllerFrame::BuildControls()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(BuildStatusPanel());
    auto* memos = new QVBoxLayout;
    Memo1 = Memo(QStringLiteral("Memo1"));
    Memo2 = Memo(QStringLiteral("Memo2"));
    memos->addWidget(Memo1, 1);
    memos->addWidget(Memo2, 1);
    layout->addLayout(memos, 1);
    layout->addWidget(BuildPages());
}

QWidget* TArgosControllerFrame::BuildStatusPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("StatusPnl"));
    panel->setFixedWidth(185);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);

    auto* rx = new QGroupBox(QStringLiteral("Rx Filter Mode"));
    auto* rxl = new QHBoxLayout(rx);
    for (int i = 0; i < 3; ++i) {
        // Display only: the RxFilterMode reports overwrite the text.
        FEdits[i] = new QLineEdit(QStringLiteral("0"));
        FEdits[i]->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        FEdits[i]->setReadOnly(true);
        rxl->addWidget(FEdits[i]);
    }
    v->addWidget(rx);

    auto* lines = new QGroupBox(QStringLiteral("Interrupt Lines"));
    auto* ll = new QGridLayout(lines);
    InterruptLine1 = Lamp(QStringLiteral("InterruptLine1"));
    InterruptLine2 = Lamp(QStringLiteral("InterruptLine2"));
    AddLampRow(ll, 0, InterruptLine1, QStringLiteral("Interrupt 1"));
    AddLampRow(ll, 1, InterruptLine2, QStringLiteral("Interrupt 2"));
    v->addWidget(lines);

    auto* r1 = new QGroupBox(QStringLiteral("Register 1"));
    auto* r1l = new QGridLayout(r1);
    Register1 = Lamp(QStringLiteral("Register1"));
    AddLampRow(r1l, 0, Register1, QString());
    v->addWidget(r1);

    for (int b = 0; b < 3; ++b) {
        auto* group = new QGroupBox(QStringLiteral("Reg INT Byte %1").arg(b));
        auto* grid = new QGridLayout(group);
        grid->setVerticalSpacing(0);
        for (int k = 0; k < 8; ++k) {
            // Position in both FRegInt and RegIntLabels. Byte 2, bit 5 gives 21, object name
            // "RegInt_21", label INTERNAL_ERROR; the name is padded to two digits, as in
            // "RegInt_05".
            const int n = 8 * b + k;
            FRegInt[n] = Lamp(QStringLiteral("RegInt_%1").arg(n, 2, 10, QLatin1Char('0')));
            AddLampRow(grid, k, FRegInt[n], QString::fromLatin1(RegIntLabels[n]));
        }
        v->addWidget(group);
    }
    v->addStretch(1);
    return panel;
}

// APage must already have a layout, as the button is added to it without a check. ACommand is
// captured by value, so it outlives the caller's variables.
QPushButton* TArgosControllerFrame::CommandButton(QWidget* APage, const QString& AName, const QString& ACaption,
                                                 TPtHverixCommand ACommand)
{
    auto* button = new QPushButton(ACaption, APage);
    button->setObjectName(AName);
    connect(button, &QPushButton::clicked, this, [this, ACommand] {
        // The values this command needs are settled first; if that does not succeed, nothing is
        // sent.
        if (EnsureTagUserValues(this, QStringLiteral("Test Controller"), TagValuesNeededBy(ACommand)))
            FController->SetCommand(ACommand);
    });
    APage->layout()->addWidget(button);
    return button;
}

QWidget* TArgosControllerFrame::BuildPages()
{
    auto* pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("PageControl1"));
    pages->setFixedWidth(196);
    pages->setTabPosition(QTabWidget::East);

    auto* functional = new QWidget;
    functional->setObjectName(QStringLiteral("FunctionalTestPage"));
    // Installs itself as the page's layout, which CommandButton relies on.
    new QVBoxLayout(functional);
    CommandButton(functional, QStringLiteral("SatelliteDetectionBtn"), QStringLiteral("Satellite Detection"),
                  C::pgcSatelliteDetection);
    CommandButton(functional, QStringLiteral("Test4Btn"), QStringLiteral("Test Nr 4"), C::pgcFunctionalTest4);
    CommandButton(functional, QStringLiteral("Test45Btn"), QStringLiteral("OSR: (Nr 4,5)"), C::pgcFunctionalTest4_5);
    CommandButton(functional, QStringLiteral("Test5Btn"), QStringLiteral("Tx Pack+RX ACK ( Nr 5)"),
                  C::pgcFunctionalTest5);
    // The cast holds because the layout was created as a QVBoxLayout above; QLayout itself has no
    // addStretch. The stretch keeps the buttons at the top.
    static_cast<QVBoxLayout*>(functional->layout())->addStretch(1);

    auto* basic = new QWidget;
    basic->setObjectName(QStringLiteral("BasicPage"));
    new QVBoxLayout(basic);
    // Engaging and disengaging take several steps and need their buttons disabled meanwhile, so
    // they are wired by hand and not through CommandButton.
    EngageBtn = new QPushButton(QStringLiteral("Engage Artic Chip"), basic);
    EngageBtn->setObjectName(QStringLiteral("EngageBtn"));
    connect(EngageBtn, &QPushButton::clicked, this, [this] { Engage(false); });
    basic->layout()->addWidget(EngageBtn);
    EngageR2Btn = new QPushButton(QStringLiteral("Engage R2"), basic);
    EngageR2Btn->setObjectName(QStringLiteral("EngageR2Btn"));
    connect(EngageR2Btn, &QPushButton::clicked, this, [this] { Engage(true); });
    basic->layout()->addWidget(EngageR2Btn);
    DisengageBtn = new QPushButton(QStringLiteral("Disengage Artic Chip"), basic);
    DisengageBtn->setObjectName(QStringLiteral("DisengageBtn"));
    connect(DisengageBtn, &QPushButton::clicked, this, &TArgosControllerFrame::Disengage);
    basic->layout()->addWidget(DisengageBtn);
    const struct {
        const char* Name;
        const char* Caption;
        C Command;
    } basics[] = {
        {"TxToArticBtn", "Tx > Artic Tx", C::pgcTxPackageToArticTxBuffer},
        {"TransmitSleepBtn", "Artic Tx Transmit and Sleep", C::pgcArticTransmitTxBufferAndSleep},
        {"PowerOnBtn", "PowerOn", C::pgcArticChipPowerOn},
        {"ReadTxBufferBtn", "ReadTxBuffer", C::pgcReadTxBuffer},
        {"ArticVersionBtn", "Artic version", C::pgcReadArticProgramVersion},
        {"SizeOfPXYBtn", "Size of PXY", C::pgcReadSizeOfPXY},
        {"Argos2TxModeBtn", "Argos2TxMode", C::pgcArgos2TxMode},
        {"Argos3TxModeBtn", "Argos3TxMode", C::pgcArgos3TxMode},
        {"SWResetBtn", "SWReset", C::pgcSWReset},
        {"SleepBtn", "Sleep", C::pgcArticChipIdleMode},
        {"ClearLinesBtn", "ClearArticInterruptLines", C::pgcClearArticInterruptLines},
        {"ReadRxBufferBtn", "ReadRxBuffer", C::pgcReadRxBuffer},
        {"TransparentBtn", "SetTransparentMode", C::pgcSetTransparentMode},
        {"ArgosRxModeBtn", "ArgosRxMode", C::pgcArgos3RxMode},
        {"ReadLinesBtn", "ReadInterruptLines", C::pgcReadInterruptLines},
        {"Set1MesRxBtn", "Set1MesRx", C::pgcSet1MesRx},
        {"ReadINTRegBtn", "ReadINTReg", C::pgcReadINTReg},
    };
    for (const auto& b : basics)
        CommandButton(basic, QString::fromLatin1(b.Name), QString::fromLatin1(b.Caption), b.Command);
    static_cast<QVBoxLayout*>(basic->layout())->addStretch(1);

    auto* test = new QWidget;
    test->setObjectName(QStringLiteral("TestPage"));
    new QVBoxLayout(test);
    CommandButton(test, QStringLiteral("ReprogramBtn"), QStringLiteral("Reprogram,  CRC Interrupt failed"),
                  C::pgcProgramArticChip);
    // Builds one interval box with its TX button and returns the spin box for the caller to keep.
    // The child widgets belong to the group, so the connection may hold the spin pointer as long
    // as the button lives.
    auto txGroup = [this, test](const QString& ATitle, const QString& ASpin, const QString& AButton, C ACommand) {
        auto* group = new QGroupBox(ATitle, test);
        auto* h = new QHBoxLayout(group);
        auto* spin = new QSpinBox(group);
        spin->setObjectName(ASpin);
        spin->setRange(0, 600);
        spin->setValue(60);
        auto* tx = new QPushButton(QStringLiteral("TX"), group);
        tx->setObjectName(AButton);
        h->addWidget(spin);
        h->addWidget(tx);
        connect(tx, &QPushButton::clicked, this, [this, spin, ACommand] {
            // The interval goes ahead of the command, so the command does not start with the
            // previous value.
            FController->SetTxInterval(static_cast<uint32_t>(spin->value()));
            FController->SetCommand(ACommand);
        });
        test->layout()->addWidget(group);
        return spin;
    };
    Argos2TxSpn = txGroup(QStringLiteral("Argos 2"), QStringLiteral("Argos2TxSpn"), QStringLiteral("Argos2TxBtn"),
                          C::pgcTransmitDataToArgos2_Custom);
    Argos3TxSpn = txGroup(QStringLiteral("Argos 3"), QStringLiteral("Argos3TxSpn"), QStringLiteral("Argos3TxBtn"),
                          C::pgcTransmitDataToArgos3_Custom2);
    CommandButton(test, QStringLiteral("RxBtn"), QStringLiteral("RX"), C::pgcAnsemMode);
    auto* interactive = new QPushButton(QStringLiteral("Interactive Test"), test);
    interactive->setObjectName(QStringLiteral("InteractiveTestBtn"));
    connect(interactive, &QPushButton::clicked, this, [this] {
        // The program's close may end the frame while the question is up.
        const QPointer<TArgosControllerFrame> self(this);
        // The tag takes no command after it until it is reconnected.
        if (ThreadSafeMessageBox(QStringLiteral("Interactive Test"),
                                 QStringLiteral("The logger will accept no further commands until you close the "
                                                "Test Controller and reconnect it.\rStart the interactive test?"),
                                 MB_YESNO | MB_ICONQUESTION) == IDYES
            && self)
            FController->SetCommand(C::pgcInteractiveTest);
    });
    test->layout()->addWidget(interactive);
    auto* close = new QPushButton(QStringLiteral("Close"), test);
    close->setObjectName(QStringLiteral("Button29"));
    connect(close, &QPushButton::clicked, this, &TArgosControllerFrame::Close);
    test->layout()->addWidget(close);
    static_cast<QVBoxLayout*>(test->layout())->addStretch(1);

    pages->addTab(functional, QStringLiteral("Functional Test"));
    pages->addTab(basic, QStringLiteral("Basic"));
    pages->addTab(test, QStringLiteral("Test"));
    // Opens on the middle tab, where the engage buttons are.
    pages->setCurrentWidget(basic);
    return pages;
}

// Sequence: power off, wait for idle, pause EngagePauseMs, power up R1 or R2, wait for idle,
// Finish. A click during any other sequence is ignored, which also covers the Disengage button,
// left enabled here.
void TArgosControllerFrame::Engage(bool AR2)
{
    if (FPhase != TPhase::Idle)
        return;
    EngageBtn->setEnabled(false);
    EngageR2Btn->setEnabled(false);
    // Remembered because the power-up command is chosen only when the pause expires.
    FEngageR2 = AR2;
    // Phase and time limit are set before the command, so its idle notice cannot arrive while the
    // phase still says Idle.
    FPhase = TPhase::PoweringOff;
    FTimeout->start(StepTimeoutMs);
    FController->SetCommand(C::pgcArticChipPowerOff);
}

// Cancels the running command, powers the transceiver off, then reads the interrupt register so
// that the lamps show the state afterwards.
void TArgosControllerFrame::Disengage()
{
    if (FPhase != TPhase::Idle)
        return;
    DisengageBtn->setEnabled(false);
    FPhase = TPhase::Disengaging;
    // Covers both steps: the timer is not restarted when the register read begins.
    FTimeout->start(StepTimeoutMs);
    FController->SetCommand(C::pgcDone);
    // This is the controller's Kill, which ends the command; the frame's static Kill would delete
    // the panel.
    FController->Kill();
    FController->SetCommand(C::pgcArticChipPowerOff);
}

void TArgosControllerFrame::Close()
{
    // Whatever runs is cancelled; the transceiver is powered off before
    // the panel goes.
    FPause->stop();
    // Set without asking for Idle, unlike Engage and Disengage: closing takes over from whatever
    // sequence is running, and its later idle notices are then judged as part of the close.
    FPhase = TPhase::Closing;
    FTimeout->start(StepTimeoutMs);
    FController->SetCommand(C::pgcDone);
    FController->Kill();
    // The power-off is sent when this pause expires. The limit started above includes the pause.
    FPause->start(ClosePauseMs);
}

void TArgosControllerFrame::OnWentIdle()
{
    // An idle notice queued before the step's command was taken is not its end.
    if (!FController->IsDone())
        return;
    // Each case either starts the next step of its sequence or finishes it; the phase is changed
    // before the next command is sent.
    switch (FPhase) {
    case TPhase::PoweringOff:
        FPhase = TPhase::Pausing;
        // Restarts the limit with the longer value, which has to cover the pause as well as the
        // start.
        FTimeout->start(StartTimeoutMs);
        FPause->start(EngagePauseMs);
        break;
    case TPhase::Disengaging:
        FPhase = TPhase::ReadingRegister;
        FController->SetCommand(C::pgcReadINTReg);
        break;
    case TPhase::Starting:
    case TPhase::ReadingRegister:
        Finish();
        break;
    case TPhase::Closing:
        // While the pause runs, an idle notice belongs to the cancelled command. Once the
        // single-shot timer has fired, it is inactive and the notice stands for the power-off.
        if (!FPause->isActive())
            Finish();
        break;
    // Commands from the plain buttons end here with no sequence to continue. In Pausing it is the
    // timer, not an idle notice, that moves on.
    case TPhase::Idle:
    case TPhase::Pausing:
        break;
    }
}

// Ends a sequence that stays without an answer. In Closing this still leads through Finish to the
// deletion of the panel, so a silent tag cannot keep it open.
void TArgosControllerFrame::OnTimeout()
{
    if (FPhase == TPhase::Idle)
        return;
    Memo1->appendPlainText(QStringLiteral("The command did not end in time; it was cancelled."));
    FController->SetCommand(C::pgcDone);
    FController->Kill();
    Finish();
}

void TArgosControllerFrame::Finish()
{
    // Kept because the phase is reset before the buttons are enabled and Closed is emitted;
    // receivers then already find the frame idle.
    const TPhase phase = FPhase;
    FPhase = TPhase::Idle;
    FTimeout->stop();
    FPause->stop();
    EngageBtn->setEnabled(true);
    EngageR2Btn->setEnabled(true);
    DisengageBtn->setEnabled(true);
    if (phase == TPhase::Closing) {
        // Emitted while the frame still exists. The deletion follows from the event loop, and Kill
        // looks up the current frame itself, so the timer holds no pointer to this one.
        emit Closed();
        // Leaves the event handler before the panel and its worker go.
        QTimer::singleShot(0, [] { Kill(); });
    }
}
