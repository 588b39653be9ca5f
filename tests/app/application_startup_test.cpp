#include <QSettings>
#include <gtest/gtest.h>

#include "app/application_startup.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"

namespace {
TBuildVersion Build(int major, int minor, const char* file, const char* special = "")
{
    TBuildVersion b;
    b.Major = major;
    b.Minor = minor;
    b.FileVersion = QString::fromLatin1(file);
    b.SpecialBuild = QString::fromLatin1(special);
    return b;
}
}  // namespace

TEST(ApplicationStartup, TitleAndAboutTextFollowTheBuildKind)
{
    ResetGlobals();
    const TStartupResult normal = ApplicationStartup(SupportedRecorderTypes(), atOrbanel, Build(6, 5, "6.5.0.0"));
    ASSERT_TRUE(normal.Ok) << normal.Error.toStdString();
    EXPECT_EQ(normal.Title.toStdString(), "Orbanel 6.05");
    EXPECT_EQ(normal.AboutText.toStdString(), "Version 6.05");
    EXPECT_FALSE(normal.IsLtsBuild);

    const TStartupResult lts = ApplicationStartup(SupportedRecorderTypes(), atOrbanel, Build(6, 5, "6.5.3.12", "LTS"));
    ASSERT_TRUE(lts.Ok);
    EXPECT_EQ(lts.Title.toStdString(), "Orbanel 6.5.3.12");
    EXPECT_EQ(lts.AboutText.toStdString(), "LTS 6.5.3.12");
    ResetGlobals();
}

TEST(ApplicationStartup, SetsApplicationStateAndCurrentRecorder)
{
    ResetGlobals();
    PressureUnits().FType = ePSI;
    const TStartupResult r = ApplicationStartup(SupportedRecorderTypes(), atOrbanel, Build(1, 0, "1.0.0.0"));
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(ApplicationType(), atOrbanel);
    EXPECT_EQ(PressureUnits().FType, eBar);
    EXPECT_EQ(CurrentLogger().ValidTypeCount(), 19);
    // The program path is published for sibling programs.
    QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    EXPECT_FALSE(settings.value(QStringLiteral("Directory")).toString().isEmpty());
    ResetGlobals();
}

TEST(ApplicationStartup, DefaultPressureUnitOnlyForDepthApplications)
{
    struct Case { TApplicationType app; bool forcesBar; };
    const Case cases[] = {{atMarivox, true}, {atGastrel, true}, {atOrbanel, true}, {atKestrova, true},
                          {atOrvik, false}, {atAltivox, false}, {atMarivoxCP, false}};
    for (const Case& c : cases) {
        PressureUnits().FType = ePSI;
        SetDefaultPressureUnit(c.app);
        EXPECT_EQ(PressureUnits().FType, c.forcesBar ? eBar : ePSI) << int(c.app);
    }
    ResetGlobals();
}
