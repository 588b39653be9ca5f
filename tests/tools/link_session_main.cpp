// link_session's entry: parses the command line, sets the session up as the
// program's start-up does and runs the sub-command.
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <memory>

#include "link_session.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The boxes a run asks for are printed on stdout with its progress;
    // stderr keeps the error text alone.
    QLoggingCategory::setFilterRules(QStringLiteral("orbanel.messagebox=false"));
    TLinkSessionOptions options;
    QString error;
    if (!ParseLinkSessionOptions(app.arguments().mid(1), options, error)) {
        PrintSessionLine(stderr, QStringLiteral("link_session: ") + error);
        QString usage = QStringLiteral("usage: link_session --port DEV --type N [--home DIR] <command>\ncommands:");
        for (const auto& c : LinkSessionCommands())
            usage += QStringLiteral("\n  ") + QString::fromLatin1(c.Usage);
        PrintSessionLine(stderr, usage);
        return LinkSessionBadArguments;
    }
    std::unique_ptr<QTemporaryDir> temporaryHome;
    if (options.Home.isEmpty()) {
        temporaryHome = std::make_unique<QTemporaryDir>();
        options.Home = temporaryHome->path();
    }
    if (!SetUpLinkSession(options, error)) {
        PrintSessionLine(stderr, QStringLiteral("link_session: ") + error);
        return LinkSessionBadArguments;
    }
    for (const auto& c : LinkSessionCommands())
        if (options.Command == QLatin1String(c.Name))
            return c.Run(options);
    PrintSessionLine(stderr, QStringLiteral("link_session: unknown command ") + options.Command);
    return LinkSessionBadArguments;
}
