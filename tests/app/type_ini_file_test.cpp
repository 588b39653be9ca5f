/*
 * Checks how the settings of a recorder type move between the global state and that type's INI
 * file. A test picks the file either with SwitchRecorderType, which sets TypeIniFileName and reads
 * the file, or by setting the name itself before it calls ReadTypeIniFile or WriteTypeIniFile.
 * Since the values live in globals, the fixture resets them and gives each test its own folder.
 * Besides the values, the tests hold the rules for the file: reading neither creates nor changes
 * it, a write without changes leaves its bytes alone, and a failed write keeps an earlier file.
 */
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

#include "app/main_form_state.h"
#include "app/recorder_type_switching.h"
#include "app/settings_file_io.h"
#include "app/type_ini_file.h"
#include "conversion/conversion_options.h"
#include "conversion/conversion_utils.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/sequence_settings.h"
#include "link/connection.h"
#include "settings_test_support.h"

namespace {
class TypeIniFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        SetApplicationType(atOrbanel);
        dir = MakeTempDir(QStringLiteral("typeini"));
        MainFormState().Dir = dir;
        // A fixed time, so that nothing derived from the program's start differs from run to run.
        MainFormState().ProgramStartTime = EncodeDateTime(2026, 3, 15, 14, 5, 9, 0);
    }
    void TearDown() override
    {
        // One test switches to atGastrel; setting atOrbanel again keeps that from reaching tests
        // that run later in the same process.
        SetApplicationType(atOrbanel);
        ResetGlobals();
    }
    QString dir;
};
}  // namespace

// The stem decides which file holds a type's settings, so changing one would leave settings
// already stored under the old name unread. TavikKestoActivityNr and TavikKestoActG2Nr both lead
// to TavikCXL.ini and so share their settings.
TEST(TypeFileStems, NamesFollowTheTypesAndTwoTypesShareOneFile)
{
    EXPECT_STREQ(TypeFileStems[TavikCTDNr], "TavikS");
    EXPECT_STREQ(TypeFileStems[PelluneCTDnr], "PlCTD");
    EXPECT_STREQ(TypeFileStems[PTHverixNr], "Hverix");
    EXPECT_STREQ(TypeFileStems[BrakkaRxNr], "BrakkaRx");
    EXPECT_STREQ(TypeFileStems[TavikKestoHrtActG2Nr], "TavikCAL2");
    EXPECT_EQ(TypeIniFilePath(QStringLiteral("/p"), TavikKestoActivityNr), QStringLiteral("/p/TavikCXL.ini"));
    EXPECT_EQ(TypeIniFilePath(QStringLiteral("/p"), TavikKestoActivityNr),
              TypeIniFilePath(QStringLiteral("/p"), TavikKestoActG2Nr));
}

TEST_F(TypeIniFile, MissingFileGivesDefaultsIsNotCreatedByReadingAndIsWrittenWhole)
{
    QString error;
    // The switch succeeds without a file: a missing file counts as all defaults, not as an error.
    ASSERT_TRUE(SwitchRecorderType(TavikKestoNr, false, &error)) << error.toStdString();
    const QString path = dir + QStringLiteral("/TavikC.ini");
    EXPECT_EQ(MainFormState().TypeIniFileName, path);
    EXPECT_FALSE(QFileInfo::exists(path)) << "reading must not create the file";

    EXPECT_EQ(Retrys(), 3);
    EXPECT_EQ(CommandTout(), 2000);
    EXPECT_EQ(ComPortNumber(), QStringLiteral("1"));
    EXPECT_EQ(AutoDataRetrieve(), 2);
    // The default delay is the type's own DT from the table, not one number for all types.
    EXPECT_EQ(NmsDelay(), LoggerTypeTable[TavikKestoNr].DT);
    EXPECT_EQ(PressureUnits().FType, eMeter);
    EXPECT_EQ(TempUnits().FDecimals, 2);
    EXPECT_FALSE(NegativeToZero());
    EXPECT_TRUE(ZeroNegativeConductivity());
    EXPECT_TRUE(ReconvCopy());
    EXPECT_TRUE(MainFormState().RecentRecorders.isEmpty());

    // No setting was changed, yet the file is written, because there was none; it then lists the
    // defaults in full.
    ASSERT_TRUE(WriteTypeIniFile(&error)) << error.toStdString();
    ExpectSameLines(GoldenLines(QStringLiteral("TavikC_defaults.ini"), dir), WrittenLines(path));
}

TEST_F(TypeIniFile, ReadAppliesTheFilesRulesAndLeavesTheFileAsItWas)
{
    const QString path = dir + QStringLiteral("/TavikM.ini");
    // The bytes are kept so that the last check can compare the file exactly, line ends included.
    const QByteArray original = ReadAll(FixturePath(QStringLiteral("settings_files/TavikM_user.ini")));
    WriteText(path, original);

    QString error;
    ASSERT_TRUE(SwitchRecorderType(TavikTarvoNr, false, &error)) << error.toStdString();

    // Comparing the vectors fixes the order of the levels as well as their values.
    EXPECT_EQ(ActivityLevels().Levels(), (std::vector<double>{15000, 2.5}));
    EXPECT_TRUE(NegativeToZero());
    EXPECT_FALSE(ZeroNegativeConductivity());
    EXPECT_TRUE(TypeIniOptions().Batt100);
    EXPECT_EQ(ComPortNumber(), QStringLiteral("4"));
    EXPECT_EQ(Retrys(), 5);
    EXPECT_EQ(DelBRetrys(), 150);
    EXPECT_EQ(AF0D(), 120);
    EXPECT_EQ(NmsMeasDD(), 2500);
    // Follows from the measured 2500 above: whole thousands count, so 2500 / 1000 gives 2.
    EXPECT_EQ(NmsDelay(), 2);
    EXPECT_EQ(MainFormState().UserDataPath, QStringLiteral("/data/tags"));
    EXPECT_EQ(MainFormState().UserPathIdentity, QStringLiteral("Field season"));
    EXPECT_EQ(MainFormState().UserPathIndex, 2);
    EXPECT_FALSE(TypeIniOptions().UserSubDir);
    EXPECT_TRUE(MultipleIntervals());
    EXPECT_EQ(AutoDataRetrieve(), 0);
    EXPECT_FALSE(TypeIniOptions().AfterDRView);
    EXPECT_TRUE(TypeIniOptions().AfterReconViewROC);
    // The stored sequence definition is not taken over.
    EXPECT_EQ(SingleInterval().Hours, 0);
    EXPECT_EQ(SingleInterval().Minutes, 2);
    EXPECT_EQ(TempUnits().FType, eFahrenheit);
    EXPECT_EQ(TempUnits().FDecimals, 3);
    EXPECT_EQ(PressureUnits().FType, eFthm);
    EXPECT_EQ(PressureUnits().FDecimals, 1);
    // A blank field separator forces date and time into separate fields.
    EXPECT_EQ(DatFormatOptions().FieldSeparatorOption, 1);
    EXPECT_EQ(DatFormatOptions().DateTimeSeparate, 1);
    EXPECT_EQ(DataFormatSettings().DecimalSeparator, QLatin1Char('.'));
    // Rate of change in m: the time unit is fixed.
    EXPECT_TRUE(TypeIniOptions().RocMake);
    EXPECT_EQ(TypeIniOptions().RocTU, 0);
    EXPECT_EQ(TypeIniOptions().RocRateFactor, 1000);
    EXPECT_EQ(TypeIniOptions().RocUnit, 2);
    EXPECT_FALSE(ReconvCopy());
    EXPECT_EQ(MainFormState().RecentRecorders,
              (QStringList{QStringLiteral("M1234"), QStringLiteral("M0815"), QStringLiteral("M0042")}));
    EXPECT_EQ(MainFormState().RecentImportFiles, QStringList{QStringLiteral("/data/a.csv")});

    EXPECT_EQ(ReadAll(path), original) << "reading must not rewrite the file";
}

TEST_F(TypeIniFile, ProgrammingDelayFollowsTheMeasuredValue)
{
    UseAllRecorderTypes();
    struct Case {
        TLoggerType type;
        uint8_t version;
        bool oldIdentity;
        int measured;
        int expected;
    };
    // Taken from the table, so the fallback cases stay right if a DT there changes.
    const uint8_t dt5 = LoggerTypeTable[TavikCTDNr].DT;
    const uint8_t dt0 = LoggerTypeTable[PelluneRoderNr].DT;
    // For TavikCTDNr a measured value from 1000 to 50000 is divided by 1000 without rounding up,
    // so 2500 gives 2; 0, 999 and 50001 lie outside and give the table's DT. For PelluneRoderNr
    // the same 700 gives 5 with the old identity, 1 from version 13 without it, and the table's DT
    // at version 12. TavikTarvoNr at 700 also falls back to its DT.
    const Case cases[] = {
        {TavikCTDNr, 15, false, 0, dt5},      {TavikCTDNr, 15, false, 999, dt5},
        {TavikCTDNr, 15, false, 50001, dt5},  {TavikCTDNr, 15, false, 2500, 2},
        {TavikCTDNr, 15, false, 1000, 1},     {TavikCTDNr, 15, false, 50000, 50},
        {PelluneRoderNr, 23, true, 700, 5},   {PelluneRoderNr, 13, false, 700, 1},
        {PelluneRoderNr, 12, false, 700, dt0}, {TavikTarvoNr, 21, false, 700, LoggerTypeTable[TavikTarvoNr].DT},
    };
    for (const Case& c : cases) {
        // NmsDelayFromMeasDD receives only the measured value and takes type, version and identity
        // from the globals. All three are set for every case, so nothing carries over from the
        // case before.
        CurrentLogger().SetTypeNr(c.type);
        CurrentLogger().SetRecVersion(c.version);
        OldIdentity() = c.oldIdentity;
        EXPECT_EQ(NmsDelayFromMeasDD(c.measured), c.expected) << "type " << int(c.type) << " value " << c.measured;
    }
}

TEST_F(TypeIniFile, SecondApplicationReadsPressureUnitsAsBar)
{
    // Has to be set before the switch, because the read inside it interprets PU by the
    // application: here 2 becomes eBar, with a limit of 60.
    SetApplicationType(atGastrel);
    WriteText(dir + QStringLiteral("/TavikM.ini"), "[Formats]\r\nPU=2\r\n");
    ASSERT_TRUE(SwitchRecorderType(TavikTarvoNr, false));
    EXPECT_EQ(PressureUnits().FType, eBar);
    EXPECT_EQ(TypeIniOptions().PuLimit, 60);
}

TEST_F(TypeIniFile, GpsSettingsRoundTripForTheGpsRecorder)
{
    UseAllRecorderTypes();
    // Type and file name are set directly; SwitchRecorderType would also read the file.
    CurrentLogger().SetTypeNr(TavikGPSNr);
    MainFormState().TypeIniFileName = TypeIniFilePath(dir, TavikGPSNr);
    TypeIniOptions().Gps.SiH = 3;
    TypeIniOptions().Gps.SiM = 4;
    TypeIniOptions().Gps.SiS = 5;
    TypeIniOptions().Gps.SiN = 77;
    TypeIniOptions().Gps.RowAG[6] = 9;
    TypeIniOptions().Gps.RowPrim[2] = false;
    ASSERT_TRUE(WriteTypeIniFile());

    // Puts every option back to its default, so the values checked below can only come from the
    // file.
    TypeIniOptions() = TTypeIniOptions();
    ASSERT_TRUE(ReadTypeIniFile());
    EXPECT_EQ(TypeIniOptions().Gps.SiH, 3);
    EXPECT_EQ(TypeIniOptions().Gps.SiM, 4);
    EXPECT_EQ(TypeIniOptions().Gps.SiS, 5);
    EXPECT_EQ(TypeIniOptions().Gps.SiN, 77);
    EXPECT_EQ(TypeIniOptions().Gps.RowAG[6], 9);
    EXPECT_FALSE(TypeIniOptions().Gps.RowPrim[2]);
    // A neighbour that was not changed: it would be false if the row flags were stored under a
    // shifted index or all alike.
    EXPECT_TRUE(TypeIniOptions().Gps.RowPrim[1]);
}

TEST_F(TypeIniFile, WrittenOnlyWhenSomethingChangedWithAPointInAnyLocale)
{
    ASSERT_TRUE(SwitchRecorderType(TavikKestoNr, false));
    const QString path = MainFormState().TypeIniFileName;
    ASSERT_TRUE(WriteTypeIniFile());
    // A comment the user added survives a write that changes nothing.
    QByteArray withComment = "; my notes\r\n" + ReadAll(path);
    // The write has to compare settings rather than text: the added line makes the file differ
    // from what would be generated, although no value has changed.
    WriteText(path, withComment);
    ASSERT_TRUE(WriteTypeIniFile());
    EXPECT_EQ(ReadAll(path), withComment);

    // Kept to restore the default locale afterwards. Both the Qt and the C locale are switched,
    // since a number may be formatted through either; if the system lacks de_DE, setlocale changes
    // nothing and the Qt half still applies.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    ActivityLevels().Reset();
    ActivityLevels().Add(1500.5);
    ActivityLevels().Add(2.25);
    // The result is only stored here. An ASSERT at this point could leave the test with the German
    // locale still set for the tests after it.
    const bool ok = WriteTypeIniFile();
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(before);
    ASSERT_TRUE(ok);
    // 1500.5 and 2.25 keep their decimal point, where German formatting would use a comma; each
    // level is followed by a semicolon.
    EXPECT_TRUE(ReadAll(path).contains("ActivityCategory=1500.5;2.25;\r\n"));
    // Once a value differs, the file is generated anew and the user's comment is gone.
    EXPECT_FALSE(ReadAll(path).startsWith("; my notes"));
}

TEST_F(TypeIniFile, WriteAndReadErrorsNameTheFileAndLoseNothing)
{
    // A folder in place of the file's parent folder: the file cannot be written.
    const QString blocker = dir + QStringLiteral("/blocker");
    // The blocker is a plain file, so nothing can be created beneath it.
    WriteText(blocker, "x");
    MainFormState().TypeIniFileName = blocker + QStringLiteral("/TavikC.ini");
    QString error;
    EXPECT_FALSE(WriteTypeIniFile(&error));
    EXPECT_TRUE(error.contains(MainFormState().TypeIniFileName)) << error.toStdString();

    // A folder where the file should be: it cannot be read, and a write must
    // not replace it with defaults.
    const QString folder = dir + QStringLiteral("/TavikM.ini");
    ASSERT_TRUE(QDir().mkpath(folder));
    MainFormState().TypeIniFileName = folder;
    // Emptied so that the check after the read sees only the read's own message.
    error.clear();
    EXPECT_FALSE(ReadTypeIniFile(&error));
    EXPECT_TRUE(error.contains(folder)) << error.toStdString();
    // The failed read leaves the setting at its default of 3.
    EXPECT_EQ(Retrys(), 3);
    error.clear();
    EXPECT_FALSE(WriteTypeIniFile(&error));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// A write the disk refuses tells what became of the earlier file: that it
// is kept only when there was one, and then byte for byte.
TEST_F(TypeIniFile, AFailedWriteSaysTheEarlierFileIsKeptOnlyWhenThereWasOne)
{
    const struct {
        // Also serves as the folder name, so each case has its own path and cannot find a file
        // left by the other.
        const char* what;
        QByteArray earlier;  // empty: no earlier file
    } cases[] = {
        {"no earlier file", {}},
        {"an earlier file", "; my notes\r\n[Communication]\r\nRetrys=5\r\n"},
    };
    for (const auto& c : cases) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.what) + QStringLiteral("/TavikC.ini");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        if (!c.earlier.isEmpty())
            WriteText(path, c.earlier);
        MainFormState().TypeIniFileName = path;
        QString error;
        // Both start with values that neither case expects, so the checks pass only if the write
        // reports its failure and sets what became of the earlier file.
        TEarlierSettingsFile earlier = TEarlierSettingsFile::NotPutBack;
        bool written = true;
        {
            // The block confines the limit to this one write; the checks that follow run without
            // it.
            const FileSizeLimit full(16);  // as a full disk: the new file cannot be written
            written = WriteTypeIniFile(&error, &earlier);
        }
        ASSERT_FALSE(written) << c.what;
        // The message is put together from the error text and the fate of the earlier file, so the
        // checks below cover both results of the write.
        const QString told = SettingsFileNotWrittenText(error, earlier);
        EXPECT_TRUE(told.startsWith(QStringLiteral("Unable to write the settings file ") + path)) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("could not be put back"))) << told.toStdString();
        if (c.earlier.isEmpty()) {
            EXPECT_EQ(earlier, TEarlierSettingsFile::NoneWasThere) << c.what;
            EXPECT_FALSE(told.contains(QStringLiteral("kept as it was"))) << told.toStdString();
            // Without an earlier file the text ends after the error itself, with no sentence about
            // a file being kept.
            EXPECT_TRUE(told.endsWith(QLatin1Char('.'))) << told.toStdString();
            EXPECT_FALSE(QFileInfo::exists(path)) << c.what;
        } else {
            EXPECT_EQ(earlier, TEarlierSettingsFile::KeptAsItWas) << c.what;
            EXPECT_TRUE(told.endsWith(QStringLiteral(". The earlier settings file is kept as it was.")))
                << told.toStdString();
            EXPECT_EQ(ReadAll(path), c.earlier) << c.what;
        }
    }
}

TEST_F(TypeIniFile, ThePortIsANumberOrTheDevicesName)
{
    // Where serial ports are devices, the setting names the device; it is
    // read and written back as it is.
    const struct {
        const char* stored;
        const char* port;
    } cases[] = {
        {"4", "4"},
        {" 7 ", "7"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"ttyACM1", "ttyACM1"},
        // No port stored (a type not used before) or "0": the port in use
        // stays, as a switch of type does not move the interface.
        {"", "ttyACM1"},
        {"0", "ttyACM1"},
    };
    const QString path = dir + QStringLiteral("/TavikC.ini");
    // The order of the rows matters: the globals are not reset between them, and the last two
    // expect ttyACM1 because the row before them left that port in use. The row " 7 " shows that
    // blanks around the number are dropped.
    for (const auto& c : cases) {
        // Replaces the whole file, so a port written in the previous round cannot be read again.
        WriteText(path, QByteArray("[Communication]\r\nPort=") + c.stored + "\r\n");
        QString error;
        ASSERT_TRUE(SwitchRecorderType(TavikKestoNr, false, &error)) << error.toStdString();
        EXPECT_EQ(ComPortNumber(), QString::fromLatin1(c.port)) << c.stored;
        ASSERT_TRUE(WriteTypeIniFile(&error)) << error.toStdString();
        // Switching to the same type again reads back the file just written, so the port has to
        // come through a full round unchanged.
        ASSERT_TRUE(SwitchRecorderType(TavikKestoNr, false, &error)) << error.toStdString();
        EXPECT_EQ(ComPortNumber(), QString::fromLatin1(c.port)) << c.stored;
    }
}
