#pragma once
#include <QString>
#include <QStringList>

#include "foundation/general_type.h"
#include "foundation/logger_type.h"

// Version data of the build, handed in by the program's entry point (there is
// no version resource to read on this platform).
struct TBuildVersion {
    int Major = 0;
    int Minor = 0;
    QString FileVersion;   // "major.minor.patch.build"
    QString SpecialBuild;  // "LTS" for a long-term-support build
};

// What the start-up worked out for the windows it then creates.
struct TStartupResult {
    bool Ok = false;
    QString Error;  // shown to the user when Ok is false
    QString ApplicationVersion;
    bool IsLtsBuild = false;
    QString Title;      // application name + " " + version
    QString AboutText;  // "Version " / "LTS " + version
    // Lines of the heart filter table file that were not taken, each naming
    // the file and the line; shown to the user once the window is up.
    QStringList HeartFilterTableRefusals;
};

// The engine half of the program's start-up: checks the machine and the
// catalogue, sets the application type and its dependent constants, registers
// the program path, creates the current recorder for the valid types, and
// works out version and title. The windows are created by the caller.
TStartupResult ApplicationStartup(const RArrayOfLoggerType& validTypes, TApplicationType applicationType,
                                  const TBuildVersion& build);

// The box text for the rows of the heart filter table file that were not
// taken (the first ten; all of them are in the event log).
QString HeartFilterTableRefusalText(const QStringList& ARefused);

// The pressure unit is bar for the applications that measure depth as
// pressure (types 1, 2, 3 and 10); the others keep their stored unit.
void SetDefaultPressureUnit(TApplicationType applicationType);

// What the start-up set for the rest of the run: the version text shown in
// the title, the about box and the event log, whether this is a
// long-term-support build, and the application title (name and version).
const QString& ApplicationVersion();
bool IsLtsBuild();
const QString& ApplicationTitleText();

// False on a big-endian machine: the recorder images are little-endian.
bool IsLittleEndianMachine();
