#pragma once
#include <QString>

#include "foundation/general_type.h"
#include "foundation/logger_type.h"
#include "link/link_owner.h"

// Decisions of the main window's life cycle that need no window.

// What closing the main window asks.
enum class TCloseQueryKind {
    Refuse,        // an old-identity type-0 recorder is on-line: stay open
    AskUnplug,     // port lines on, cable type: quit? with the unplug warning
    AskPortLines,  // port lines on, other types: quit? (link released on OK)
    AskQuit,       // quit?
};

struct TCloseQuery {
    TCloseQueryKind Kind = TCloseQueryKind::AskQuit;
    QString Caption;
    QString Text;  // lines separated by a carriage return
    int BoxType = 0;  // MB_ flags of the box
    bool ReleaseLinkOnOk = false;
};

TCloseQuery CloseQueryFor(const QString& applicationName, TLoggerType type, bool recorderConnected,
                          bool oldIdentity, bool portLinesOn);

// The jobs the close ends itself before the program goes (online runs, the
// test controllers). Any other job holding the link refuses the close.
bool CloseEndsLinkJob(TLinkJob AJob);
// The box that refuses the close while AJob runs (Kind Refuse).
TCloseQuery CloseRefusedWhileJobRuns(const QString& applicationName, TLinkJob AJob);

// Caption of the main window: title + " - " + type name + " - " + data path.
QString MainFormCaption(const QString& title, const QString& typeName, const QString& dataPath);

// Registry default of Recorder/Nr (recorder type + 1) by application type.
int DefaultRecorderNr(TApplicationType application);

// Checks a screenshot name the user typed: a plain base name (no folder
// separators, no "..", no drive), whose extension becomes ".JPG". Ok false
// with Error set for a name that is refused; Empty for an empty answer
// (nothing is written then).
struct TScreenshotName {
    bool Ok = false;
    bool Empty = false;
    QString FileName;  // the base name with ".JPG"
    QString Error;
};
TScreenshotName CheckScreenshotName(const QString& answer);
