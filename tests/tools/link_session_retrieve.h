#pragma once
#include <QString>
#include <QTextStream>
#include <functional>

#include "link_session.h"

// The "retrieve" subcommand of link_session:
//
//   link_session --port DEV --type N [--home DIR] retrieve --out DIR
//
// connects (through the connect step handed in), retrieves the recorder's
// data into DIR (the .DAD, the .MIT and the converted files), writes the
// PC-connection state back, prints the step lines and the progress, logs
// the result and returns 0, or prints the error text and returns 1.

struct TRetrieveCommandOptions {
    QString Port;  // serial device of the recorder
    int Type = -1; // recorder type 0..44
    QString Home;  // program folder (event log); empty: as the program finds it
    QString Out;   // folder of the retrieved files
};

// Connects to the recorder of AOptions.Type on AOptions.Port and leaves the
// program in the connected state (CurrentLogger, RIDImage, MIDImage,
// MeasBytesUsed, RecorderConnected, the file bases of the data folder
// AOptions.Out). False with the reason in AError.
using TRetrieveConnectStep = std::function<bool(const TRetrieveCommandOptions& AOptions, QString& AError)>;

int RunRetrieveCommand(const TRetrieveCommandOptions& AOptions, const TRetrieveConnectStep& AConnect,
                       QTextStream& AOut, QTextStream& AErr);

// The connect step of link_session: connect-and-identify into AOptions.Out,
// progress on stdout; the link stays open on success.
bool ConnectForRetrieve(const TRetrieveCommandOptions& AOptions, QString& AError);

// link_session's "retrieve" command.
int RunRetrieveCommand(const TLinkSessionOptions& AOptions);
