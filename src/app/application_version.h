#pragma once
#include <QString>

// Version text shown in the title, the about box and the event log: the
// file version for a long-term-support build, otherwise major and minor with
// the minor written in two digits (6.05 for 6.5, 6.41 for 6.41).
QString FormatApplicationVersion(int major, int minor, bool ltsBuild, const QString& fileVersion);

// Title of the main window: application name, a blank and the version.
QString ApplicationTitle(const QString& applicationName, const QString& version);
