// TEMPORARY driver of the retrieve subcommand until link_session has it:
//
//   link_retrieve --port DEV --type N [--home DIR] retrieve --out DIR
//
// The same command line as link_session; the integrator moves the dispatch
// into link_session and removes this program.
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "foundation/current_logger.h"
#include "foundation/logger_type.h"
#include "foundation/program_folder.h"
#include "link_session_retrieve.h"
#include "link_session_temp_connect.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    TRetrieveCommandOptions options;
    const QStringList args = app.arguments().mid(1);
    bool retrieve = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& v) {
            if (i + 1 >= args.size())
                return false;
            v = args[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--port") && value(v))
            options.Port = v;
        else if (a == QLatin1String("--type") && value(v))
            options.Type = v.toInt();
        else if (a == QLatin1String("--home") && value(v))
            options.Home = v;
        else if (a == QLatin1String("--out") && value(v))
            options.Out = v;
        else if (a == QLatin1String("retrieve"))
            retrieve = true;
        else {
            err << "link_retrieve: unknown argument " << a << Qt::endl;
            return 2;
        }
    }
    if (!retrieve) {
        err << "usage: link_retrieve --port DEV --type N [--home DIR] retrieve --out DIR" << Qt::endl;
        return 2;
    }
    if (!options.Home.isEmpty())
        SetProgramFolder(options.Home);
    CreateCurrentLogger(SupportedRecorderTypes());
    return RunRetrieveCommand(options, TemporaryConnectForRetrieve, out, err);
}
