// Entry point of every test executable: a Qt application object (a GUI one
// for the widget tests), a temporary program folder and per-user settings
// redirected into it.
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef ORBANEL_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

#include "foundation/program_folder.h"
#include "foundation/unheld_link_use.h"
#include "test_support.h"

namespace {

// A job drives the recorder link only while it holds it, and no second job
// takes it meanwhile: the test during which the link was used without a
// holder, or held for another job, fails, naming it.
class UnheldLinkUseListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        TakeUnheldLinkUses();
        TakeNestedLinkHolds();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { FailOnUnheldLinkUses(); }
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir run(QDir::tempPath() + QStringLiteral("/orbanel-test-XXXXXX"));
    if (!run.isValid())
        return 2;
    qputenv("ORBANEL_TEST_TMP", run.path().toLocal8Bit());
    // What the program keeps in the temporary folder (the RF wizard's request
    // socket, named per user) stays within this run, so runs at once do not meet.
    qputenv("TMPDIR", run.path().toLocal8Bit());
    // Keep XDG look-ups and settings away from the user's home.
    qputenv("XDG_CONFIG_HOME", (run.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (run.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (run.path() + QStringLiteral("/cache")).toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, run.path() + QStringLiteral("/settings"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, run.path() + QStringLiteral("/settings"));
    // Nor are the machine's own system-wide settings read.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, run.path() + QStringLiteral("/system"));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, run.path() + QStringLiteral("/system"));

    TestApp app(argc, argv);
    TestApp::setOrganizationName(QStringLiteral("Veltara"));
    TestApp::setApplicationName(QStringLiteral("Orbanel"));

    const QString home = run.path() + QStringLiteral("/home");
    QDir().mkpath(home);
    SetProgramFolder(home);

    ::testing::InitGoogleTest(&argc, argv);
    SetUnheldLinkUsesKept(true);
    ::testing::UnitTest::GetInstance()->listeners().Append(new UnheldLinkUseListener);
    return RUN_ALL_TESTS();
}
