#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/application_startup.h"
#include "app/command_line.h"

class TAboutForm;
class TMainForm;
class TMessageBoxPresenter;
class TMF;
class TSignalEnd;
class TWizardHandlerForm;

// The keys the program answers wherever the focus is: releasing Print
// Screen saves a screenshot, releasing F1 opens the support ticket. Keys
// pass on as usual; a held key does not repeat the command.
class TTicketKeyboardHook : public QObject {
    Q_OBJECT
public:
    explicit TTicketKeyboardHook(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A running program: everything the start-up creates, released in reverse
// order. main() and the window tests start the program through StartProgram.
class TProgram {
public:
    ~TProgram();

    TMainForm* MainForm() const { return FMainForm.get(); }
    TAboutForm* AboutBox() const { return FAboutBox.get(); }
    TWizardHandlerForm* WizardHandlerForm() const { return FWizardHandlerForm.get(); }
    const TStartupResult& Startup() const { return FStartup; }
    const TCommandLineOptions& Options() const { return FOptions; }
    // The end by a signal of the system (TERM, HUP, INT), caught from the
    // start on; its Ended tells main() to leave the event loop.
    TSignalEnd* SignalEnd() const { return FSignalEnd.get(); }

private:
    friend std::unique_ptr<TProgram> StartProgram(const QStringList&, const TBuildVersion&, QString*);
    TProgram() = default;

    TCommandLineOptions FOptions;
    TStartupResult FStartup;
    std::unique_ptr<TMessageBoxPresenter> FPresenter;
    std::unique_ptr<TMF> FProgressWindow;
    std::unique_ptr<TMainForm> FMainForm;
    std::unique_ptr<TAboutForm> FAboutBox;
    std::unique_ptr<TTicketKeyboardHook> FKeyboardHook;
    std::unique_ptr<TWizardHandlerForm> FWizardHandlerForm;
    std::unique_ptr<TSignalEnd> FSignalEnd;
};

// Starts the program once the application object exists: command line
// (arguments without the program name), program folder, message boxes and
// progress window, the start-up of the application type, the main window
// and the splash, the keyboard commands, the online downloads (in the
// background), the end by a signal. Null with error set when the
// program cannot start (the caller shows or prints it).
std::unique_ptr<TProgram> StartProgram(const QStringList& arguments, const TBuildVersion& build, QString* error);
