#include <QDir>
#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

#include "app/main_form_state.h"
#include "app/recorder_ini_file.h"
#include "app/recorder_type_switching.h"
#include "app/type_ini_file.h"
#include "conversion/conversion_utils.h"
#include "conversion/reconversion_settings.h"
#include "foundation/current_logger.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"
#include "foundation/out_of_range.h"
#include "settings_test_support.h"

namespace {
class RecorderIniFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        SetApplicationType(atOrbanel);
        dir = MakeTempDir(QStringLiteral("recini"));
        MainFormState().Dir = dir;
    }
    void TearDown() override { ResetGlobals(); }

    // A recorder of the type as the connect leaves it: type switched, name set.
    void SelectRecorder(TLoggerType type, int serial)
    {
        ASSERT_TRUE(SwitchRecorderType(type, false));
        CurrentLogger().SetSerialNumber(serial);
        CurrentLogger().SetRecorderName();
    }

    // A recorder of a type this program does not offer.
    void SelectOtherRecorder(TLoggerType type, int serial)
    {
        UseAllRecorderTypes();
        CurrentLogger().SetTypeNr(type);
        TypePath() = dir;
        CurrentLogger().SetSerialNumber(serial);
        CurrentLogger().SetRecorderName();
    }
    QString dir;
};
}  // namespace

TEST_F(RecorderIniFile, DefaultsAreWrittenWholeAndChangesRoundTripKeepingOtherWriters)
{
    SelectRecorder(TavikKestoNr, 815);
    const QString path = CurrentLogger().RecIniFileName();
    EXPECT_EQ(path, dir + QStringLiteral("/Tavik Kesto/C0815.INI"));
    QString error;
    ASSERT_TRUE(ReadRecIniFile(&error)) << error.toStdString();
    ASSERT_TRUE(WriteRecIniFile(&error)) << error.toStdString();
    ExpectSameLines(GoldenLines(QStringLiteral("C0815_defaults.INI"), dir), WrittenLines(path));

    // The recorder groups keep their own section in the same file.
    {
        TIniStore groups(path);
        groups.WriteString(QStringLiteral("Sequence17"), QStringLiteral("Group"), QStringLiteral("North"));
        groups.WriteString(QStringLiteral("Sequence17"), QStringLiteral("Alias"), QStringLiteral("Buoy 3"));
        groups.UpdateFile();
    }
    ReconversionCounter() = 2;
    ASSERT_TRUE(WriteSeqReconCounter(17));

    TMainFormState& mf = MainFormState();
    mf.LastUplMeasNr = 17;
    mf.LastUplNrData = 4711;
    mf.LastUplNrByte = 9422;
    TemperatureOffset().FOn = true;
    TemperatureOffset().FValue = -0.25;
    PressureOffset().FValue = 0.125;
    PressureOffset().FOnRetrieveData = true;
    SeawaterDensityOn() = false;
    FreezeStepOn() = true;
    FrozenTemperature() = 1.5;
    NmsMeasDD() = 2500;
    mf.RecentMeasurements = {dir + QStringLiteral("/Tavik Kesto/17C0815.MID"),
                             dir + QStringLiteral("/Tavik Kesto/16C0815.MID")};
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const bool ok = WriteRecIniFile(&error);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(before);
    ASSERT_TRUE(ok) << error.toStdString();
    ExpectSameLines(GoldenLines(QStringLiteral("C0815_changed.INI"), dir), WrittenLines(path));

    // Back as a fresh program would find it.
    ResetGlobals();
    MainFormState().Dir = dir;
    SelectRecorder(TavikKestoNr, 815);
    ASSERT_TRUE(ReadRecIniFile());
    ASSERT_TRUE(ReadSeqRecIniFile(17));
    EXPECT_EQ(ReconversionCounter(), 2);
    EXPECT_EQ(MainFormState().TestLastUplMeasNr, 17);
    EXPECT_EQ(MainFormState().StoredUplNrData, 4711);
    EXPECT_EQ(MainFormState().StoredDataPath, dir + QStringLiteral("/Tavik Kesto/"));
    EXPECT_TRUE(TemperatureOffset().FOn);
    EXPECT_DOUBLE_EQ(TemperatureOffset().FValue, -0.25);
    EXPECT_DOUBLE_EQ(PressureOffset().FValue, 0.125);
    EXPECT_FALSE(SeawaterDensityOn());
    EXPECT_DOUBLE_EQ(FrozenTemperature(), 1.5);
    EXPECT_EQ(NmsDelay(), 2);
    EXPECT_EQ(ConvertToMeasurement(), 43582);
    EXPECT_TRUE(ConvertAllMeasurements());
    EXPECT_EQ(MainFormState().RecentMeasurements.size(), 2);
    ASSERT_TRUE(ReadSeqRecIniFile(18));
    EXPECT_EQ(ReconversionCounter(), 0);
}

TEST_F(RecorderIniFile, TypeRulesOfTheReader)
{

    // Only the stationary ES recorder reads its inner-temperature switch.
    for (TLoggerType type : {PelluneESnr, TavikTarvoNr}) {
        SelectOtherRecorder(type, 12);
        WriteText(CurrentLogger().RecIniFileName(),
                  "[Settings Temperature]\r\nDisable inner temp correction=0\r\n"
                  "[Settings Pressure]\r\nDisable pre temp correction=0\r\n");
        ASSERT_TRUE(ReadRecIniFile());
        EXPECT_EQ(NoInnerTempCorrection(), type != PelluneESnr) << int(type);
        EXPECT_EQ(NoInnerTempPressureCorrection(), type != PelluneESnr) << int(type);
    }

    // A magnetic recorder without statistics: the third axis has its own default.
    SelectOtherRecorder(TavikMagneticNr, 13);
    WriteText(CurrentLogger().RecIniFileName(), "[Measurments]\r\nUmin=1000\r\nUmax=3000\r\n");
    ASSERT_TRUE(ReadRecIniFile());
    const TRecorderIniSettings& s = RecorderIniSettings();
    EXPECT_EQ(s.Stat[3].Max, 25000);  // U
    EXPECT_EQ(s.Stat[4].Max, 25000);  // V
    EXPECT_EQ(s.Stat[5].Max, 17000);  // W
    EXPECT_EQ(s.Stat[5].Min, 15000);
    EXPECT_EQ(s.MagneticCentre[0], 2000);
    EXPECT_EQ(s.MagneticSpan[0], 2000);
    EXPECT_EQ(s.MagneticCentre[1], 20000);

    // The statistics the reconversion writes come back.
    RecorderIniSettings().Stat[5] = {100, 900};
    ASSERT_TRUE(WriteStatRecIniFile());
    RecorderIniSettings().Stat[5] = {};
    ASSERT_TRUE(ReadRecIniFile());
    EXPECT_EQ(RecorderIniSettings().Stat[5].Max, 900);

    // The logic level: the older key in decimetres, and not for a second
    // recorder of a multi-start.
    SelectOtherRecorder(TavikLogicNr, 14);
    WriteText(CurrentLogger().RecIniFileName(), "[LogicLevel]\r\nValue=30\r\n");
    ASSERT_TRUE(ReadRecIniFile());
    EXPECT_EQ(RecorderIniSettings().LogicLevel, 3);
    EXPECT_TRUE(RecorderIniSettings().LogicLevelPresent);
    MainFormState().MultiStartMode = true;
    WriteText(CurrentLogger().RecIniFileName(), "[LogicLevel]\r\nMValue=7\r\n");
    ASSERT_TRUE(ReadRecIniFile());
    EXPECT_EQ(RecorderIniSettings().LogicLevel, 3);
}

TEST_F(RecorderIniFile, RecentMeasurementsSkipGapsAndStopAtTwenty)
{
    SelectRecorder(TavikTarvoNr, 7);
    WriteText(CurrentLogger().RecIniFileName(),
              "[History]\r\nLastMeasurement1=a\r\nLastMeasurement2=b\r\nLastMeasurement5=e\r\n"
              "LastMeasurement21=u\r\n");
    ASSERT_TRUE(ReadRecIniFile());
    EXPECT_EQ(MainFormState().RecentMeasurements,
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("e")}));

    // An empty list adds nothing; keys of a longer earlier list stay.
    MainFormState().RecentMeasurements.clear();
    ASSERT_TRUE(WriteRecIniFile());
    TIniStore after(CurrentLogger().RecIniFileName());
    EXPECT_EQ(after.ReadString(QStringLiteral("History"), QStringLiteral("LastMeasurement5")), QStringLiteral("e"));
}

TEST_F(RecorderIniFile, ReconversionCounterErrorsKeepTheCounter)
{
    SelectRecorder(TavikTarvoNr, 8);
    // The recorder's settings file is a folder: it cannot be read.
    ASSERT_TRUE(QDir().mkpath(CurrentLogger().RecIniFileName()));
    ReconversionCounter() = 4;
    QString error;
    EXPECT_FALSE(ReadSeqRecIniFile(3, &error));
    EXPECT_EQ(ReconversionCounter(), 4);
    EXPECT_TRUE(error.contains(CurrentLogger().RecIniFileName())) << error.toStdString();
    error.clear();
    EXPECT_FALSE(WriteSeqReconCounter(3, &error));
    EXPECT_FALSE(error.isEmpty());
}
