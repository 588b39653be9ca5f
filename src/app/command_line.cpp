/*
 * Turns the argument list into options in one pass from left to right, and combines the production
 * switch with the stored settings. The parser neither prints nor exits; it leaves Help, Ok and
 * Error for the caller to act on. The first error ends the pass and keeps what was read before it;
 * otherwise a later --home replaces an earlier one.
 */
#include "app/command_line.h"

TCommandLineOptions ParseCommandLine(const QStringList& arguments)
{
    TCommandLineOptions o;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Parsing goes on after this, so an unknown option further along still clears Ok.
            o.Help = true;
        } else if (a == QLatin1String("--production")) {
            o.Production = true;
        } else if (a == QLatin1String("--home")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                o.Ok = false;
                o.Error = QStringLiteral("--home needs a folder");
                return o;
            }
            // Advancing the index keeps the folder from being parsed again as an argument of its
            // own.
            o.Home = arguments.at(++i);
        } else if (a.startsWith(QLatin1String("--home="))) {
            // Seven is the length of "--home=", so "--home=data" leaves "data".
            o.Home = a.mid(7);
            if (o.Home.isEmpty()) {
                o.Ok = false;
                o.Error = QStringLiteral("--home needs a folder");
                return o;
            }
        } else if (a.toUpper() == QLatin1String(ProductionWord)) {
            o.Production = true;
        } else if (a.startsWith(QLatin1Char('-'))) {
            // Must stay behind the known options, since it takes whatever else begins with a dash.
            o.Ok = false;
            o.Error = QStringLiteral("Unknown option: ") + a;
            return o;
        }
    }
    return o;
}

QString CommandLineHelpText(const QString& programName)
{
    // The word and the mode value are written out here, so they must be changed together with
    // ProductionWord and ProductionModeValue.
    return QStringLiteral("Usage: %1 [options]\n"
                          "\n"
                          "Options:\n"
                          "  --home DIR     Use DIR as the program folder (settings, logs, recorder data).\n"
                          "                 Without it: the environment variable ORBANEL_HOME, else the\n"
                          "                 per-user application data folder.\n"
                          "  --production   Start in production mode: the Production and Script menus and\n"
                          "                 the production tests (F8, F9). Commands that change a recorder\n"
                          "                 ask for confirmation. The word QUIBZE (any letter case) and\n"
                          "                 the per-user settings Mode/Production=true and Mode/M=93 do\n"
                          "                 the same.\n"
                          "  -h, --help     Show this text and exit.\n")
        .arg(programName);
}

bool ResolveProductionMode(bool commandLineFlag, bool setting, int modeValue)
{
    // Each source can only switch the mode on: a stored 93 holds even without the command-line
    // flag.
    return commandLineFlag || setting || modeValue == ProductionModeValue;
}
