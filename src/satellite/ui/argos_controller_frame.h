#pragma once
#include <QFrame>
#include <QPointer>

#include "satellite/argos_controller.h"

class QDockWidget;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;

// The Argos test panel of the satellite pop-up tag: buttons for single tag
// commands and sequences, lamps for the transceiver's interrupt lines and
// registers, the command log and the hex-dump log. At most one lives in the
// main window; while it does, the Recorder menu is disabled.
class TArgosControllerFrame : public QFrame {
    Q_OBJECT
public:
    // Opens the panel in AOwner (docked at the left of a main window) and
    // disables the Recorder menu. The hex-dump lines go to "Test buffer.txt"
    // in ADataFolder.
    static TArgosControllerFrame* Execute(QWidget* AOwner, const QString& ADataFolder);
    // The panel that exists, or null.
    static TArgosControllerFrame* Current();
    // Ends the panel at once: cancels the running command, aborts pending
    // link I/O and joins the worker (the main window closing).
    static void Kill();

    ~TArgosControllerFrame() override;

    TArgosController& Controller() { return *FController; }

    // Engage, Disengage and Close run as small state machines on the
    // worker's idle signal, each bounded by a time-out.
    enum class TPhase { Idle, PoweringOff, Pausing, Starting, Disengaging, ReadingRegister, Closing };
    TPhase Phase() const { return FPhase; }

signals:
    void Closed();

private:
    TArgosControllerFrame(QWidget* AParent, const QString& ATestBufferFile);
    void BuildControls();
    QWidget* BuildStatusPanel();
    QWidget* BuildPages();
    QPushButton* CommandButton(QWidget* APage, const QString& AName, const QString& ACaption, TPtHverixCommand ACommand);
    void Engage(bool AR2);
    void Disengage();
    void Close();
    void OnWentIdle();
    void OnTimeout();
    void Finish();
    void SetLamp(QFrame* ALamp, bool AOn);

    std::unique_ptr<TArgosController> FController;
    QPointer<QDockWidget> FDock;
    TPhase FPhase = TPhase::Idle;
    bool FEngageR2 = false;
    QTimer* FPause = nullptr;
    QTimer* FTimeout = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QLineEdit* FEdits[3] = {};
    QFrame* InterruptLine1 = nullptr;
    QFrame* InterruptLine2 = nullptr;
    QFrame* Register1 = nullptr;
    QFrame* FRegInt[24] = {};
    QPushButton* EngageBtn = nullptr;
    QPushButton* EngageR2Btn = nullptr;
    QPushButton* DisengageBtn = nullptr;
    QSpinBox* Argos2TxSpn = nullptr;
    QSpinBox* Argos3TxSpn = nullptr;
};
