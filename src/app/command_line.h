#pragma once
#include <QString>
#include <QStringList>

// The program's command line:
//   --home DIR     program folder (else ORBANEL_HOME, else the per-user data folder)
//   --production   production mode: the Production and Script menus, the
//                  production tests and the extra options
//   --help, -h     the usage text
struct TCommandLineOptions {
    bool Ok = true;
    QString Error;  // set when Ok is false
    bool Help = false;
    bool Production = false;
    QString Home;  // empty: not given
};

// Parses the arguments without the program name. An unknown option or a
// missing folder after --home is an error; plain words are ignored.
TCommandLineOptions ParseCommandLine(const QStringList& arguments);

// The usage text printed by --help.
QString CommandLineHelpText(const QString& programName);

// Settings key (per-user settings, group "Mode") that switches production
// mode on like --production does.
inline constexpr const char* ProductionModeSettingKey = "Mode/Production";

// Production mode is on when the command line asks for it or the setting is
// set.
bool ResolveProductionMode(bool commandLineFlag, bool setting);
