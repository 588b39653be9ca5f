/*
 * Checks what the start of the application leaves behind: the title and about text it returns, and
 * the process-wide state it sets, such as the pressure unit, the current recorder and the per-type
 * figures. That state is reached through accessors that return references, so a value set by one
 * test is still there for the next. The tests of the start therefore reset it first, which also
 * covers a predecessor that an ASSERT ended early, and again at their end. The program folder goes
 * through QSettings into the user's settings, which one test moves to a place where nothing can be
 * written.
 */
#include <QSettings>
#include <cerrno>
#include <gtest/gtest.h>

#include "app/application_startup.h"
#include "foundation/event_log.h"
#include "foundation/application_constants.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/memory_capacity.h"
#include "foundation/part_file_write.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "test_support.h"

namespace {
// The numbers and the file text are given apart because the two kinds of title use different
// sources: 6 and 5 give 6.05, while the LTS build shows the file version as it stands.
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
    // PSI is set first so that finding bar afterwards proves that the start changed the unit.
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

// The program folder setting that cannot be written is told as the other
// settings writes are, in the event log and on standard error; the start
// goes on.
TEST(ApplicationStartup, AProgramFolderSettingNotWrittenIsTold)
{
    ResetGlobals();
    // The per-user settings below a plain file: no settings file can be made.
    const QString blocker = MakeTempDir(QStringLiteral("startup_settings")) + QStringLiteral("/not-a-folder");
    WriteTestBytes(blocker, "x");
    // QSettings paths hold for the whole process, so the destructor points the user scope back to
    // the tests' own settings folder even when the guarded block is left early.
    struct UserSettingsIn {
        explicit UserSettingsIn(const QString& AFolder) { Place(AFolder); }
        ~UserSettingsIn() { Place(qEnvironmentVariable("ORBANEL_TEST_TMP") + QStringLiteral("/settings")); }
        static void Place(const QString& AFolder)
        {
            // Each format keeps its own path, so both are moved.
            for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
                QSettings::setPath(format, QSettings::UserScope, AFolder);
        }
    };
    TStartupResult r;
    std::string stderrText;
    {
        // The inner block ends the redirection before the checks; r and the captured text are
        // declared outside it to outlive it.
        const UserSettingsIn blocked(blocker);
        testing::internal::CaptureStderr();
        r = ApplicationStartup(SupportedRecorderTypes(), atOrbanel, Build(1, 0, "1.0.0.0"));
        stderrText = testing::internal::GetCapturedStderr();
    }
    EXPECT_TRUE(r.Ok) << r.Error.toStdString();
    // ENOTDIR is the expected reason because the blocker, a plain file, stands where the path
    // needs a folder.
    const QString told = QStringLiteral("The program folder setting could not be kept: the settings file ") + blocker +
                         QStringLiteral("/Veltara/Orbanel.conf cannot be written: ") + ErrnoText(ENOTDIR) +
                         QStringLiteral(".");
    EXPECT_NE(stderrText.find(told.toStdString()), std::string::npos) << stderrText;
    EXPECT_TRUE(ReadAll(EventLog::LogFileName()).contains(told.toLocal8Bit()));
    ResetGlobals();
}

// The start-up gives this application its own record sizes and consumption:
// a Zibbo stores a measurement in 1.5 bytes, so 192 bytes used are 128
// measurements (at 3 bytes they would be 64).
TEST(ApplicationStartup, AppliesThisApplicationsPerTypeConstants)
{
    ResetGlobals();
    const TStartupResult r = ApplicationStartup(SupportedRecorderTypes(), atOrbanel, Build(1, 0, "1.0.0.0"));
    ASSERT_TRUE(r.Ok);
    for (TLoggerType type : {TavikTarvoNr, TavikQuelpNr, TavikKestoNr, TavikTarvoFNr, TavikZibboNr, TavikQuelpRFNr})
        EXPECT_FLOAT_EQ(BytesPerMeasurement()[type], 1.5f) << int(type);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(BatteryEstimateFigures()[TavikZibboNr][k], 23.0f) << k;

    CurrentLogger().SetTypeNr(TavikZibboNr);
    CurrentLogger().SetRecVersion(1);
    CurrentLogger().SetSubTypeActive(true);
    SubTypeIndex() = 1;
    RIDImage() = TRegisterImage(400);
    RIDImage()[34] = 0x02;  // 192 bytes used
    QString text;
    // The recorder type and the register image are not handed over here but come from the global
    // state set up above.
    StoredMeasurementsText(1, 1, text);
    EXPECT_EQ(text.toStdString(), "128");
    ResetGlobals();
}

TEST(ApplicationStartup, DefaultPressureUnitOnlyForDepthApplications)
{
    struct Case { TApplicationType app; bool forcesBar; };
    const Case cases[] = {{atMarivox, true}, {atGastrel, true}, {atOrbanel, true}, {atKestrova, true},
                          {atOrvik, false}, {atAltivox, false}, {atMarivoxCP, false}};
    for (const Case& c : cases) {
        // PSI is set anew for every case: a case before may have left bar, and an application that
        // must not touch the unit would then seem to have changed it.
        PressureUnits().FType = ePSI;
        SetDefaultPressureUnit(c.app);
        EXPECT_EQ(PressureUnits().FType, c.forcesBar ? eBar : ePSI) << int(c.app);
    }
    ResetGlobals();
}
