#pragma once
#include <QString>
#include <QStringList>

// The program's command line:
//   --home DIR     program folder (else ORBANEL_HOME, else the per-user data folder)
//   --production   production mode: the Production and Script menus, the
//                  production tests and the extra options; the plain word
//                  QUIBZE (any letter case) does the same
//   --help, -h     the usage text
struct TCommandLineOptions {
    bool Ok = true;
    QString Error;  // set when Ok is false
    bool Help = false;
    bool Production = false;
    QString Home;  // empty: not given
};

// Parses the arguments without the program name. An unknown option or a
// missing folder after --home is an error; plain words are ignored, except
// the production word.
TCommandLineOptions ParseCommandLine(const QStringList& arguments);

// The usage text printed by --help.
QString CommandLineHelpText(const QString& programName);

// The command-line word that switches production mode on, compared in upper
// case.
inline constexpr const char* ProductionWord = "QUIBZE";

// Settings keys (per-user settings, group "Mode") that switch production
// mode on like --production does: Mode/Production true, or Mode/M at
// ProductionModeValue (default DefaultModeValue: off).
inline constexpr const char* ProductionModeSettingKey = "Mode/Production";
inline constexpr const char* ModeSettingKey = "Mode/M";
inline constexpr int ProductionModeValue = 93;
inline constexpr int DefaultModeValue = 99;

// Production mode is on when the command line asks for it, the setting is
// set, or the mode value is the production value.
bool ResolveProductionMode(bool commandLineFlag, bool setting, int modeValue = DefaultModeValue);
