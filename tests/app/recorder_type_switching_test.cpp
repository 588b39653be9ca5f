/*
 * Switches between recorder types with SwitchRecorderType and ApplyChosenRecorderType and checks
 * what is left in the global state: start version, raw limits, image sizes, intervals and the
 * type's own settings file. The fixture gives each test reset globals, a temporary directory for
 * the settings files and hooks that note window actions in one list. Several tests first write a
 * settings file or put unusual values into the globals, then switch and read the globals back, so
 * that loaded, cleared and kept values can be told apart.
 */
#include <QFileInfo>
#include <QSettings>
#include <map>
#include <gtest/gtest.h>

#include "app/main_form_state.h"
#include "app/recorder_type_switching.h"
#include "app/type_ini_file.h"
#include "conversion/conversion_utils.h"
#include "foundation/current_logger.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/out_of_range.h"
#include "foundation/recorder_state.h"
#include "foundation/sequence_settings.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "settings_test_support.h"

namespace {
// The hooks stand in for the main window and add to one list, so a test can check that a step
// happened and, with calls.first(), that closing the windows came before the other steps.
class RecorderTypeSwitching : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        SetApplicationType(atOrbanel);
        dir = MakeTempDir(QStringLiteral("switch"));
        MainFormState().Dir = dir;
        TRecorderTypeSwitchHooks& h = RecorderTypeSwitchHooks();
        h.CloseAllWindows = [this] { calls << QStringLiteral("close"); };
        h.SetConnectionWizardCaption = [this](const QString& c) { calls << c; };
        h.SetStatusPanel = [this](int p, const QString& t) { calls << QStringLiteral("panel%1=[%2]").arg(p).arg(t); };
        h.UpdateCaption = [this] { calls << QStringLiteral("caption"); };
        h.ApplyMenuRules = [this] { calls << QStringLiteral("menus"); };
    }
    void TearDown() override
    {
        // The Zibbo test ends with atMarivox set, and the application type decides which version a
        // type starts with, so it is put back here.
        SetApplicationType(atOrbanel);
        ResetGlobals();
    }
    QString dir;
    QStringList calls;
};
}  // namespace

TEST_F(RecorderTypeSwitching, ZibboStartsAsTemperatureOnlyWithItsSettingsFile)
{
    // The file has to exist before the switch, because the switch itself loads it. Retrys=7 can be
    // told from the 3 that a Tarvo has in the last test.
    WriteText(dir + QStringLiteral("/TavikN.ini"), "[Communication]\r\nRetrys=7\r\n[Conversion]\r\nZeroNegativePressure=1\r\n");
    QString error;
    ASSERT_TRUE(SwitchRecorderType(TavikZibboNr, true, &error)) << error.toStdString();
    // A reference to the global logger, not a copy: the checks after the second switch below read
    // the new state through it.
    const TCurrentLogger& logger = CurrentLogger();
    EXPECT_EQ(logger.TypeNr(), TavikZibboNr);
    EXPECT_EQ(logger.RecVersion(), 10);
    EXPECT_TRUE(logger.TempOnly);
    EXPECT_TRUE(logger.GetSubTypeActive());
    EXPECT_EQ(SubTypeIndex(), 1);
    EXPECT_EQ(Retrys(), 7);
    EXPECT_TRUE(NegativeToZero()) << "the type's settings survive the reset of the recorder's";
    EXPECT_EQ(MainFormState().TypeIniFileName, dir + QStringLiteral("/TavikN.ini"));
    EXPECT_EQ(BaudRate(), LoggerTypeTable[TavikZibboNr].Baud);
    EXPECT_EQ(MaxMeasurements(), static_cast<int32_t>(LoggerTypeTable[TavikZibboNr].MaxMeas));
    EXPECT_EQ(IntervalState(), -1);
    EXPECT_EQ(RIDImage().Size(), logger.GetMaxIndSize());
    EXPECT_EQ(RAMImage().Size(), logger.GetRAMSize());
    EXPECT_EQ(calls.first(), QStringLiteral("close"));
    EXPECT_TRUE(calls.contains(QStringLiteral("Harnel Connection")));
    EXPECT_TRUE(calls.contains(QStringLiteral("menus")));
    // A default QSettings opens the application's own store, so these two values are checked apart
    // from the settings file in dir.
    QSettings registry;
    EXPECT_EQ(registry.value(QStringLiteral("Recorder/Type")).toString(), QStringLiteral("Tavik Zibbo-T"));
    EXPECT_EQ(registry.value(QStringLiteral("Recorder/Nr")).toInt(), 14);

    // Another application of the code base keeps the full recorder.
    SetApplicationType(atMarivox);
    ASSERT_TRUE(SwitchRecorderType(TavikZibboNr, false));
    EXPECT_EQ(logger.RecVersion(), 9);
    EXPECT_FALSE(logger.TempOnly);
    EXPECT_FALSE(logger.GetSubTypeActive());
}

TEST_F(RecorderTypeSwitching, ThePreviousRecordersStateIsGone)
{
    ASSERT_TRUE(SwitchRecorderType(TavikKestoNr, false));
    TMainFormState& mf = MainFormState();
    // The values set from here to the second switch differ from the ones expected after it, so a
    // reset that is left out fails its own check. The byte in RIDImage is the exception: it has to
    // survive.
    mf.DataFileName = QStringLiteral("/x/17C0001.MID");
    mf.RecentMeasurements = {QStringLiteral("/x/17C0001.MID")};
    mf.FileGroupCopied = true;
    mf.RBDLoaded = true;
    CurrentLogger().RecorderNotSelected = false;
    CurrentLogger().SetSequenceNumber(17);
    TavikCtdOldIndON() = true;
    OldIdentity() = true;
    CtdNewCond() = true;
    TemperatureOffset().FOn = true;
    FrozenTemperature() = 3.0;
    FixedCorrectionTemperature() = 5.0;
    DataEchoCheck() = false;
    MeasurementIntervals()[3].N = 999;
    MeasurementIntervals()[3].Settings.SaveBuff = true;
    RIDImage()[10] = 0x77;
    BaudTrimIndex() = 0;

    ASSERT_TRUE(SwitchRecorderType(TavikTarvoNr, false));
    EXPECT_TRUE(mf.DataFileName.isEmpty());
    EXPECT_TRUE(mf.RecentMeasurements.isEmpty());
    EXPECT_FALSE(mf.FileGroupCopied);
    EXPECT_FALSE(mf.RBDLoaded);
    EXPECT_TRUE(CurrentLogger().RecorderNotSelected);
    EXPECT_EQ(CurrentLogger().SequenceNumber(), -1);
    EXPECT_FALSE(TavikCtdOldIndON());
    EXPECT_FALSE(OldIdentity());
    EXPECT_FALSE(CtdNewCond());
    EXPECT_FALSE(TemperatureOffset().FOn);
    EXPECT_DOUBLE_EQ(FrozenTemperature(), 19.49);
    EXPECT_DOUBLE_EQ(FixedCorrectionTemperature(), 20.0);
    EXPECT_TRUE(DataEchoCheck());
    // Row 3 is back at 60 measurements every 2 minutes, which agrees with the single interval text
    // 00:02:00 below.
    EXPECT_EQ(MeasurementIntervals()[3].N, 60);
    EXPECT_EQ(MeasurementIntervals()[3].M, 2);
    EXPECT_FALSE(MeasurementIntervals()[3].Settings.SaveBuff);
    EXPECT_EQ(SingleInterval().Text, QStringLiteral("00:02:00"));
    EXPECT_EQ(TypeIniOptions().Sequence.SingleCount, 65520);
    EXPECT_EQ(IntervalSequence()[13], 1);
    EXPECT_EQ(RIDImage()[10], 0x77) << "buffers keep their bytes";
    // The index was set to 0 above; the switch puts it back to 3, where the trimmed rate is 4800
    // baud.
    EXPECT_EQ(BaudTrimIndex(), 3);
    EXPECT_EQ(TrimmedBaudRate(), 4800);
}

TEST_F(RecorderTypeSwitching, RawLimitsAndMemoryOfTheStationaryTypes)
{
    // A type outside the supported list is replaced by the first one in it, so the list is widened
    // before these types are asked for.
    UseAllRecorderTypes();
    ASSERT_TRUE(SwitchRecorderType(PelluneCTDnr, false));
    // 32767 is 2^15 - 1, the largest value of a signed 16-bit number.
    EXPECT_EQ(TemperatureDvLimits().Max[0], 32767);
    EXPECT_EQ(PressureDvLimits().Max[0], 32767);
    EXPECT_TRUE(calls.contains(QStringLiteral("Cable Connection")));

    ASSERT_TRUE(SwitchRecorderType(TavikTiltNr, false));
    // Down from 32767 to 4095 (2^12 - 1): the limits are set anew on each of these switches and do
    // not keep the larger value. The light and angle channels go to 16383 (2^14 - 1).
    EXPECT_EQ(TemperatureDvLimits().Max[0], 4095);
    EXPECT_EQ(LightAngleDvLimits()[1].Max[0], 16383);
    EXPECT_EQ(LightAngleDvLimits()[3].Max[0], 16383);

    ASSERT_TRUE(SwitchRecorderType(PelluneCompassNr, false));
    // 67108864 bytes are 64 * 1024 * 1024.
    EXPECT_EQ(MemorySize(), 67108864);
    EXPECT_EQ(IntervalState(), 1);
}

TEST_F(RecorderTypeSwitching, AnOpenLinkIsDroppedFirst)
{
    // Lines that are on stand for an open link; the switch has to turn them off before the new
    // type is used.
    PortLinesOn() = true;
    ASSERT_TRUE(SwitchRecorderType(TavikTarvoNr, false));
    EXPECT_FALSE(PortLinesOn());
    EXPECT_FALSE(RecorderConnected());
    // The hook puts the text in brackets, so the five blanks that clear panel 2 can be checked
    // exactly.
    EXPECT_TRUE(calls.contains(QStringLiteral("panel2=[     ]")));
}

TEST_F(RecorderTypeSwitching, ChosenHeartTypeGetsItsVersionAndDefaultConnectionOptions)
{
    // Both options start as the opposite of their defaults, so the checks below hold only if
    // choosing the type sets them.
    TestBoardMode() = true;
    FlashErasePostTest() = false;
    ASSERT_TRUE(ApplyChosenRecorderType(TavikQuelpHRTNr));
    EXPECT_EQ(CurrentLogger().RecVersion(), 30);
    EXPECT_TRUE(QuelpHrtV30());
    EXPECT_FALSE(TestBoardMode());
    EXPECT_TRUE(FlashErasePostTest());
    EXPECT_EQ(calls.first(), QStringLiteral("close"));
}

TEST_F(RecorderTypeSwitching, AnUnsupportedTypeFallsBackToTheFirstSupportedOne)
{
    // The call still returns true here, so success alone does not say that the requested type was
    // taken; a caller has to look at TypeNr().
    ASSERT_TRUE(SwitchRecorderType(TavikCTDNr, false));
    EXPECT_EQ(CurrentLogger().TypeNr(), SupportedRecorderTypes().front());
}

TEST_F(RecorderTypeSwitching, EverySupportedTypeGetsItsStartVersionAndItsOwnSettingsFile)
{
    // Type number to start version. A type added to the supported list needs an entry here too.
    const std::map<int, int> versions = {
        {13, 10}, {3, 31}, {2, 21}, {12, 15}, {4, 15}, {19, 30}, {25, 32}, {33, 32}, {23, 5}, {20, 8},
        {22, 19}, {40, 4}, {36, 9}, {34, 9}, {43, 11}, {38, 36}, {32, 9}, {41, 36}, {44, 36},
    };
    // Compared before the loop, so that a missing entry shows as a plain size difference and not
    // as an exception from versions.at().
    ASSERT_EQ(versions.size(), SupportedRecorderTypes().size());
    for (TLoggerType type : SupportedRecorderTypes()) {
        ASSERT_TRUE(SwitchRecorderType(type, false));
        EXPECT_EQ(CurrentLogger().TypeNr(), type);
        EXPECT_EQ(CurrentLogger().RecVersion(), versions.at(type)) << "type " << int(type);
        EXPECT_EQ(RIDImage().Size(), CurrentLogger().GetMaxIndSize()) << "type " << int(type);
        ASSERT_TRUE(WriteTypeIniFile());
        EXPECT_TRUE(QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(TypeFileStems[type]) +
                                      QStringLiteral(".ini")))
            << "type " << int(type);
    }

    // The two activity tags share one settings file.
    ASSERT_TRUE(SwitchRecorderType(TavikKestoActivityNr, false));
    Retrys() = 9;
    ASSERT_TRUE(WriteTypeIniFile());
    // The Tarvo in between brings Retrys back to 3, so the 9 read after the next switch can only
    // come from the shared file and not from a value left in memory.
    ASSERT_TRUE(SwitchRecorderType(TavikTarvoNr, false));
    EXPECT_EQ(Retrys(), 3);
    ASSERT_TRUE(SwitchRecorderType(TavikKestoActG2Nr, false));
    EXPECT_EQ(Retrys(), 9);
}
