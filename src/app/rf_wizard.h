#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/wizard_handler.h"
#include "foundation/logger_type.h"

class QLocalServer;
class QLocalSocket;

// The "RF-Wizard" for the radio tag recorders (types 20, 22, 23): recorder
// type, a new recorder group, the measurement sequence, then one start per
// recorder of the group (the last step repeats). Another program of the
// same user can ask this one to run it over a local socket.

// What the steps need of the window (unbound: the step aborts).
struct TRfWizardSteps {
    // The recorder type dialog over a list, preset; nullopt on Cancel.
    std::function<std::optional<TLoggerType>(const RArrayOfLoggerType&, TLoggerType)> ChooseType;
    std::function<bool(TLoggerType)> SwitchRecorderType;
    std::function<bool()> CreateNewGroup;
    // Runs the registered wizard (as its menu item does).
    std::function<void()> RunWizard;
    // The application's modal level is above 0.
    std::function<bool()> ModalWindowOpen;
};
TRfWizardSteps& RfWizardSteps();

// The program's types that are radio tag types.
RArrayOfLoggerType RfWizardTypes();

TWizardActionResult RfWizardStepRecorderType();
TWizardActionResult RfWizardStepCreateGroup();
TWizardActionResult RfWizardStepStartRecorder();

TWizardHandler& RegisterRFWizard(const QString& AMenuItem);

// The request of another program: 60 while a modal window is open or a job
// holds the recorder link (nothing happens), else the run is posted and the
// answer is 30.
int RfWizardRequestHandler();
// The posted run: the wizard starts; 1. While a job holds the recorder
// link it is refused (logged) and the answer is 60.
int RfWizardRunHandler();

// The request path on Linux: a local socket that only this user can open.
// A client sends the line "0x8000" and reads the answer as a decimal line;
// anything else is logged and ignored (no answer, the connection closed).
QString& RfWizardServerName();  // "orbanel-rf-wizard-" + user name

class TRfWizardRequestServer : public QObject {
    Q_OBJECT
public:
    explicit TRfWizardRequestServer(QObject* parent = nullptr);
    ~TRfWizardRequestServer() override;
    // False (and logged) when the name is taken by another server.
    bool Listen(const QString& AName);
    QString FullServerName() const;

private:
    void Serve(QLocalSocket* ASocket);
    QLocalServer* FServer = nullptr;
};
