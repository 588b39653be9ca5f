/*
 * Covers how the home folder is picked from arguments and environment, how it is created and
 * registered, and which display name an application type has. The folder tests change process-wide
 * state, the ORBANEL_HOME variable and the registered folder, so they clear or put back what they
 * changed before they end.
 */
#include <QDir>
#include <gtest/gtest.h>

#include "foundation/general_type.h"
#include "foundation/program_folder.h"
#include "test_support.h"

TEST(ProgramFolder, CommandLineWinsOverEnvironment)
{
    const QString dir = MakeTempDir(QStringLiteral("home"));
    qputenv("ORBANEL_HOME", "/nonexistent/env-home");
    EXPECT_EQ(ResolveProgramFolder({QStringLiteral("--home"), dir}), QDir::cleanPath(dir));
    EXPECT_EQ(ResolveProgramFolder({QStringLiteral("--home=") + dir}), QDir::cleanPath(dir));
    EXPECT_EQ(ResolveProgramFolder({}), QStringLiteral("/nonexistent/env-home"));
    qunsetenv("ORBANEL_HOME");
    // With neither an argument nor the variable there is still a default folder, never an empty
    // string.
    EXPECT_FALSE(ResolveProgramFolder({}).isEmpty());
}

TEST(ProgramFolder, InitCreatesAndRegisters)
{
    const QString before = ProgramFolder();
    // Two levels below the temporary folder, so the whole missing path has to be created, not just
    // its last part.
    const QString dir = MakeTempDir(QStringLiteral("init")) + QStringLiteral("/nested/home");
    EXPECT_EQ(InitProgramFolder({QStringLiteral("--home"), dir}), QDir::cleanPath(dir));
    EXPECT_TRUE(QDir(dir).exists());
    EXPECT_EQ(ProgramFile(QStringLiteral("log")), QDir::cleanPath(dir) + QStringLiteral("/log"));
    SetProgramFolder(before);
}

TEST(ApplicationNames, ByType)
{
    EXPECT_EQ(ApplicationName(atOrbanel).toStdString(), "Orbanel");
    EXPECT_EQ(ApplicationName(atMarivoxCP).toStdString(), "Marivox-CP");
    EXPECT_TRUE(ApplicationName(atInvalid).isEmpty());
    EXPECT_TRUE(ApplicationName(static_cast<TApplicationType>(42)).isEmpty());
}
