#include <QApplication>
#include <QMessageBox>

#include "app/application_startup.h"
#include "app/ui/main_form.h"
#include "app/version.h"
#include "foundation/event_log.h"
#include "foundation/general_type.h"
#include "foundation/progress.h"
#include "foundation/program_folder.h"
#include "foundation/ui/message_box_presenter.h"
#include "foundation/ui/progress_window.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Veltara"));
    QApplication::setApplicationName(ApplicationName(atOrbanel));

    const QStringList arguments = app.arguments().mid(1);
    if (InitProgramFolder(arguments).isEmpty()) {
        QMessageBox::critical(nullptr, ApplicationName(atOrbanel),
                              QStringLiteral("The program folder cannot be created: %1")
                                  .arg(ResolveProgramFolder(arguments)));
        return 1;
    }

    // Message boxes and the "Please Wait !" window asked for by any thread
    // are shown by these on the main thread.
    TMessageBoxPresenter presenter;
    TMF progressWindow;
    SetProgressWindow(&progressWindow);

    TBuildVersion build;
    build.Major = ORBANEL_VERSION_MAJOR;
    build.Minor = ORBANEL_VERSION_MINOR;
    build.FileVersion = QStringLiteral(ORBANEL_FILE_VERSION);
    const TStartupResult startup = ApplicationStartup(SupportedRecorderTypes(), atOrbanel, build);
    if (!startup.Ok) {
        QMessageBox::critical(nullptr, ApplicationName(atOrbanel), startup.Error);
        return 1;
    }
    QApplication::setApplicationVersion(startup.ApplicationVersion);
    QApplication::setApplicationDisplayName(startup.Title);
    EventLog::RegisterEvent(QStringLiteral("Started ") + ApplicationName(atOrbanel) + QLatin1Char(' ') +
                            startup.ApplicationVersion);

    TMainForm mainForm;
    mainForm.show();
    const int rc = app.exec();
    SetProgressWindow(nullptr);
    return rc;
}
