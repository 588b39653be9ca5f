#pragma once
// link_session: runs recorder link work headless on a serial device, as the
// program's workflows do, for tests and manual runs against the simulated
// recorder.
//
//   link_session --port DEV --type N [--home DIR] <command> [--out DIR]
//
// Commands are looked up in LinkSessionCommands(); a command that needs a
// connected recorder calls ConnectSession first. A command lives in its own
// link_session_<name>.{h,cpp} (picked up by the build); the retrieval's
// "int RunRetrieveCommand(const TLinkSessionOptions&)" in
// link_session_retrieve.h joins the table by itself when that header exists.
#include <QString>
#include <QStringList>
#include <cstdio>
#include <vector>

#include "foundation/message_box.h"
#include "recorder_workflows/connect_and_identify.h"

struct TLinkSessionOptions {
    QString Port;       // serial device (e.g. /dev/pts/5)
    int Type = -1;      // recorder type 0..44
    QString Home;       // program folder; empty: a temporary one
    QString Command;    // the sub-command
    QString Out;        // folder of the files the command writes
    QStringList Extra;  // arguments the sub-command parses itself
};

// One sub-command: returns the exit code (0 success, 1 the work failed, 2
// bad arguments).
using TLinkSessionCommand = int (*)(const TLinkSessionOptions& AOptions);
struct TLinkSessionCommandEntry {
    const char* Name;
    TLinkSessionCommand Run;
    const char* Usage;
};
const std::vector<TLinkSessionCommandEntry>& LinkSessionCommands();

// Exit codes.
constexpr int LinkSessionOK = 0;
constexpr int LinkSessionFailed = 1;
constexpr int LinkSessionBadArguments = 2;

// Parses the command line (without the program name); false with AError.
bool ParseLinkSessionOptions(const QStringList& AArguments, TLinkSessionOptions& AOptions, QString& AError);

// Program folder, application type, current recorder type and port as the
// program's start-up and Connect command set them. False with AError.
bool SetUpLinkSession(const TLinkSessionOptions& AOptions, QString& AError);

// Prints a text as lines (CR and LF both end a line).
void PrintSessionLine(FILE* AStream, const QString& AText);

// The progress lines of a procedure, each printed once it is final (a line
// that the procedure replaces is printed in its last form).
class TConsoleProgress {
public:
    TConsoleProgress() = default;
    ~TConsoleProgress() { Flush(); }
    TConnectProgressSink Sink();
    void Flush();

private:
    QString pending_;
    bool hasPending_ = false;
};

// While it lives, the boxes of a procedure are printed as lines
// "caption: text" on stdout and answered OK. The progress line waiting to be
// printed goes first, so the output keeps the order of the procedure. The
// box presenter it found is set again when it ends.
class TConsoleSessionBoxes : public IMessageBoxPresenter {
public:
    TConsoleSessionBoxes();
    ~TConsoleSessionBoxes() override;
    TConsoleSessionBoxes(const TConsoleSessionBoxes&) = delete;
    TConsoleSessionBoxes& operator=(const TConsoleSessionBoxes&) = delete;

    int ShowMessageBox(const QString& caption, const QString& text, int type) override;
    void ShowTimedNotice(const QString& text, int ms) override;
    // The procedure's progress lines.
    TConnectProgressSink Sink() { return progress_.Sink(); }

private:
    TConsoleProgress progress_;
    IMessageBoxPresenter* previous_;
};

// Connect-and-identify into AOptions.Out (the recorder's files directly in
// that folder), progress on stdout, the boxes the run asked for on stdout
// as "caption: text". The link stays open on success.
TConnectResult ConnectSession(const TLinkSessionOptions& AOptions);

// The folder AOptions.Out of the command ACommand made: LinkSessionOK, or
// the exit code with the error printed.
int MakeCommandOut(const char* ACommand, const TLinkSessionOptions& AOptions);

// MakeCommandOut, then ConnectSession: LinkSessionOK with the link open, or
// the exit code with the link released and the error printed.
int ConnectCommandSession(const char* ACommand, const TLinkSessionOptions& AOptions, TConnectResult& AConnected);

// "connect": ConnectSession, then the link is released. Exit 1 with the
// error text on stderr when the recorder was not identified or its state
// could not be written back.
int RunConnectCommand(const TLinkSessionOptions& AOptions);
