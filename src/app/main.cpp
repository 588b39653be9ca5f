#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "app/command_line.h"
#include "app/ui/program_startup.h"
#include "app/ui/signal_end.h"
#include "app/version.h"
#include "foundation/general_type.h"
#include "foundation/heap_tuning.h"
#include "foundation/standard_descriptors.h"

int main(int argc, char** argv)
{
    // Before anything opens a file: none may take a standard descriptor's
    // number.
    OpenClosedStandardDescriptors();
    UseHeapForWorkBuffers();
    // --help works without a display.
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(CommandLineHelpText(QStringLiteral("orbanel")).toLocal8Bit().constData(), stdout);
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Veltara"));
    QApplication::setApplicationName(ApplicationName(atOrbanel));

    TBuildVersion build;
    build.Major = ORBANEL_VERSION_MAJOR;
    build.Minor = ORBANEL_VERSION_MINOR;
    build.FileVersion = QStringLiteral(ORBANEL_FILE_VERSION);

    // Qt has taken its own options out of the arguments by now.
    QString error;
    const QStringList arguments = app.arguments().mid(1);
    const TCommandLineOptions options = ParseCommandLine(arguments);
    if (!options.Ok) {
        std::fputs((options.Error + QStringLiteral("\n\n") + CommandLineHelpText(QStringLiteral("orbanel")))
                       .toLocal8Bit()
                       .constData(),
                   stderr);
        return 2;
    }
    std::unique_ptr<TProgram> program = StartProgram(arguments, build, &error);
    if (!program) {
        QMessageBox::critical(nullptr, ApplicationName(atOrbanel), error);
        return 1;
    }
    // Ended by a signal: the close's steps are taken; no window left open
    // may keep the program.
    QObject::connect(program->SignalEnd(), &TSignalEnd::Ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
