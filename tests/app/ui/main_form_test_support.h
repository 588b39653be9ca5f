#pragma once
#include <QSettings>
#include <QString>

#include "app/application_startup.h"

// Helpers of the tests that start the whole program as its entry does.

// The build a test program reports: version 2.03.
inline TBuildVersion TestBuildVersion()
{
    TBuildVersion b;
    b.Major = 2;
    b.Minor = 3;
    b.FileVersion = QStringLiteral("2.3.0.0");
    return b;
}

// Clears what the program keeps in its user settings and sets the answer of
// the start-up connection wizard question (3: neither asked nor run).
inline void ResetProgramSettings(int AWizardStartup = 3)
{
    QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    s.clear();
    s.setValue(QStringLiteral("Connection Wizard/Startup"), AWizardStartup);
    s.sync();
}
