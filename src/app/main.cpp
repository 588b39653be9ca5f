#include <QApplication>
#include <QMessageBox>

#include "app/application_version.h"
#include "app/ui/main_form.h"
#include "app/version.h"
#include "foundation/general_type.h"
#include "foundation/program_folder.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Veltara"));
    QApplication::setApplicationName(QStringLiteral("Orbanel"));

    SetApplicationType(atOrbanel);
    const QString version =
        FormatApplicationVersion(ORBANEL_VERSION_MAJOR, ORBANEL_VERSION_MINOR, false, QStringLiteral(ORBANEL_FILE_VERSION));
    QApplication::setApplicationVersion(version);
    QApplication::setApplicationDisplayName(ApplicationTitle(ApplicationName(atOrbanel), version));

    if (InitProgramFolder(app.arguments().mid(1)).isEmpty()) {
        QMessageBox::critical(nullptr, ApplicationName(atOrbanel),
                              QStringLiteral("The program folder cannot be created: %1")
                                  .arg(ResolveProgramFolder(app.arguments().mid(1))));
        return 1;
    }

    TMainForm mainForm;
    mainForm.show();
    return app.exec();
}
