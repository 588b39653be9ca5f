#pragma once
#include <QString>

// The text of a text window as the report printer takes it: every CR
// removed, LF followed by a tab reduced to LF, one leading tab removed (the
// reports indent every line by a tab, which on paper is only a margin).
QString ReportPrintText(const QString& AWindowText);
