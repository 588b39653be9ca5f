/*
 * Tests how a recorder's settings are written to its INI file and read back. The settings live in
 * globals, so a round trip sets them, writes the file, resets the globals, selects the same
 * recorder again and reads. Type and serial number decide the file's path, and the type also
 * decides which keys are written and which are read. Other tests cover keys kept for other
 * writers, files that cannot be read or written, and the temporary through which the file is
 * replaced.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <clocale>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <gtest/gtest.h>

#include "app/main_form_state.h"
#include "app/multi_start.h"
#include "app/recorder_ini_file.h"
#include "app/recorder_type_switching.h"
#include "app/type_ini_file.h"
#include "conversion/conversion_utils.h"
#include "conversion/family_settings.h"
#include "conversion/reconversion_definitions.h"
#include "conversion/tilt_settings.h"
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
        // The type folders are looked for below this folder, so a test that resets the globals
        // midway has to set it again before it selects a recorder.
        MainFormState().Dir = dir;
    }
    void TearDown() override { ResetGlobals(); }

    // A recorder of the type as the connect leaves it: type switched, name set.
    void SelectRecorder(TLoggerType type, int serial)
    {
        // The switch also sets the type's folder, so the INI file lies in a subfolder such as
        // "Tavik Kesto". A failed assertion leaves this helper but not the test that called it.
        ASSERT_TRUE(SwitchRecorderType(type, false));
        CurrentLogger().SetSerialNumber(serial);
        CurrentLogger().SetRecorderName();
    }

    // A recorder of a type this program does not offer.
    void SelectOtherRecorder(TLoggerType type, int serial)
    {
        // The type is set directly instead of through the switch, so the folder has to be set by
        // hand; the INI file then lies in dir itself.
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
    // Nothing has been written for this recorder yet, so the read has to succeed and leave
    // defaults, which the write then puts into the file in full.
    ASSERT_TRUE(ReadRecIniFile(&error)) << error.toStdString();
    ASSERT_TRUE(WriteRecIniFile(&error)) << error.toStdString();
    ExpectSameLines(GoldenLines(QStringLiteral("C0815_defaults.INI"), dir), WrittenLines(path));

    // The recorder groups keep their own section in the same file.
    {
        // A second writer adds a section that the recorder settings know nothing of. The later
        // whole write must leave it in place, as the comparison with the changed golden file
        // shows.
        TIniStore groups(path);
        groups.WriteString(QStringLiteral("Sequence17"), QStringLiteral("Group"), QStringLiteral("North"));
        groups.WriteString(QStringLiteral("Sequence17"), QStringLiteral("Alias"), QStringLiteral("Buoy 3"));
        groups.UpdateFile();
    }
    // The counter is kept per measurement sequence, here 2 for sequence 17, and is written by its
    // own function.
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
    // Under German settings a number would be printed as "-0,25". The file must keep the decimal
    // point, whichever of the two locale mechanisms a conversion goes through.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // The result is kept and checked after both locales are back, because a failing assertion here
    // would leave the test with the German locale still set for the tests that follow.
    const bool ok = WriteRecIniFile(&error);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(before);
    ASSERT_TRUE(ok) << error.toStdString();
    ExpectSameLines(GoldenLines(QStringLiteral("C0815_changed.INI"), dir), WrittenLines(path));

    // Back as a fresh program would find it.
    ResetGlobals();
    MainFormState().Dir = dir;
    // The same type and serial number lead to the same path, so the values checked below have to
    // come from the file.
    SelectRecorder(TavikKestoNr, 815);
    ASSERT_TRUE(ReadRecIniFile());
    ASSERT_TRUE(ReadSeqRecIniFile(17));
    EXPECT_EQ(ReconversionCounter(), 2);
    // The upload values return in other fields than they were written from: LastUplMeasNr comes
    // back as TestLastUplMeasNr, and LastUplNrData as StoredUplNrData.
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
    // Sequence 18 has no entry, so the read succeeds and sets the counter to 0 instead of leaving
    // the 2 of sequence 17.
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
        // Both files say 0. For PelluneESnr that turns the switch off; the other type ignores the
        // key and stays at true.
        EXPECT_EQ(NoInnerTempCorrection(), type != PelluneESnr) << int(type);
        EXPECT_EQ(NoInnerTempPressureCorrection(), type != PelluneESnr) << int(type);
    }

    // A magnetic recorder without statistics: the third axis has its own default.
    SelectOtherRecorder(TavikMagneticNr, 13);
    // The section name has to be spelled exactly like this, as it is the one the settings are
    // stored under. Just the U axis is given, so V and W show their defaults.
    WriteText(CurrentLogger().RecIniFileName(), "[Measurments]\r\nUmin=1000\r\nUmax=3000\r\n");
    ASSERT_TRUE(ReadRecIniFile());
    const TRecorderIniSettings& s = RecorderIniSettings();
    // Umax=3000 belongs to the compass range and does not touch the statistics limit of the same
    // axis, which stays at its default.
    EXPECT_EQ(s.Stat[3].Max, 25000);  // U
    EXPECT_EQ(s.Stat[4].Max, 25000);  // V
    EXPECT_EQ(s.Stat[5].Max, 17000);  // W
    EXPECT_EQ(s.Stat[5].Min, 15000);
    // The middle is (1000 + 3000) / 2 = 2000 and the span is 3000 - 1000 = 2000.
    EXPECT_EQ(CompassRange()[0].Mid, 2000);
    EXPECT_EQ(CompassRange()[0].Span, 2000);
    EXPECT_EQ(CompassRange()[1].Mid, 20000);

    // The statistics the reconversion writes come back.
    RecorderIniSettings().Stat[5] = {100, 900};
    ASSERT_TRUE(WriteStatRecIniFile());
    // Emptied in memory, so that the 900 expected below can only come from the file.
    RecorderIniSettings().Stat[5] = {};
    ASSERT_TRUE(ReadRecIniFile());
    EXPECT_EQ(RecorderIniSettings().Stat[5].Max, 900);

    // The logic level: the older key in decimetres, and not for a second
    // recorder of a multi-start.
    SelectOtherRecorder(TavikLogicNr, 14);
    // 30 decimetres are held as 3.
    WriteText(CurrentLogger().RecIniFileName(), "[LogicLevel]\r\nValue=30\r\n");
    ASSERT_TRUE(ReadRecIniFile());
    EXPECT_EQ(RecorderIniSettings().LogicLevel, 3);
    EXPECT_TRUE(RecorderIniSettings().LogicLevelPresent);
    SetMultiStartMode(true);
    // The file now has just the newer key. In multi-start the reader passes over its 7, and the 3
    // from the read before stays in memory.
    WriteText(CurrentLogger().RecIniFileName(), "[LogicLevel]\r\nMValue=7\r\n");
    ASSERT_TRUE(ReadRecIniFile());
    EXPECT_EQ(RecorderIniSettings().LogicLevel, 3);
}

TEST_F(RecorderIniFile, RecentMeasurementsSkipGapsAndStopAtTwenty)
{
    SelectRecorder(TavikTarvoNr, 7);
    // Numbers 3 and 4 are missing, yet 5 is still found, so a gap does not end the search. Number
    // 21 lies past the limit and is ignored.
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
    // A value other than 0 tells a counter left alone from one that the failed read has reset.
    ReconversionCounter() = 4;
    QString error;
    EXPECT_FALSE(ReadSeqRecIniFile(3, &error));
    EXPECT_EQ(ReconversionCounter(), 4);
    EXPECT_TRUE(error.contains(CurrentLogger().RecIniFileName())) << error.toStdString();
    error.clear();
    EXPECT_FALSE(WriteSeqReconCounter(3, &error));
    EXPECT_FALSE(error.isEmpty());
}

// The recorder's settings file is written through "<file>.part" and no
// other temporary, always one the write makes itself: whatever lies in that
// place (a temporary a cut write left, a hard or symbolic link to a file
// elsewhere, a pipe) is removed, the file has the bytes the program's
// settings files always have and keeps its permissions, and a file a link
// led to is as it was. A
// folder in that place is an error naming it; the file stays as it was.
TEST_F(RecorderIniFile, TheSettingsFileIsWrittenThroughItsOwnTemporaryOnly)
{
    SelectRecorder(TavikTarvoNr, 8);
    const QString file = CurrentLogger().RecIniFileName();
    const QString part = file + QStringLiteral(".part");
    const QString linked = dir + QStringLiteral("/linked.INI");
    // The file already holds a counter for sequence 3 and a foreign section, so the write has to
    // replace one value and carry the rest over.
    const QByteArray earlier = "[Meas]\r\nA=1\r\n\r\n[SeqReconNr]\r\n3=2\r\n";
    const struct {
        const char* Name;
        std::function<void()> Leave;
        // Whether the write is expected to succeed with this object in the temporary's place.
        bool Written;
    } cases[] = {
        {"a temporary a cut write left", [&] { WriteTestBytes(part, "[SeqReconNr]\r\n3=99\r\nhalf a li"); }, true},
        {"no temporary", [] {}, true},
        {"a hard link to another file",
         [&] {
             WriteTestBytes(linked, "another file");
             // A hard link is a second name for the same file, so writing into the temporary
             // without removing it first would overwrite the other file's bytes.
             ASSERT_EQ(::link(QFile::encodeName(linked).constData(), QFile::encodeName(part).constData()), 0);
         },
         true},
        {"a link to another file",
         [&] {
             WriteTestBytes(linked, "another file");
             ASSERT_TRUE(QFile::link(linked, part));
         },
         true},
        {"a link to no file", [&] { ASSERT_TRUE(QFile::link(linked, part)); }, true},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(part).constData(), 0600), 0); }, true},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(part)); }, false},
    };
    // The counter rises by one per case, from 11 to 17, so a value left by an earlier case, the 2
    // in the file or the 99 in the leftover temporary cannot pass for the new one.
    int counter = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears whatever the previous case left. remove_all takes files, pipes and folders alike,
        // removes a symbolic link and not its target, and does not mind a path that is absent.
        for (const QString& path : {part, linked})
            std::filesystem::remove_all(QFile::encodeName(path).toStdString());
        WriteTestBytes(file, earlier);
        // Set explicitly so that the check below does not depend on the permissions a newly
        // created file happens to get.
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
        c.Leave();
        // For the link to no file this is false, and it must still be false afterwards: a write
        // that followed the link would create the target.
        const bool linkedBefore = QFileInfo::exists(linked);
        const QByteArray linkedBytes = linkedBefore ? ReadAll(linked) : QByteArray();
        ReconversionCounter() = ++counter;
        QString error;
        const bool written = WriteSeqReconCounter(3, &error);
        EXPECT_EQ(written, c.Written) << error.toStdString();
        EXPECT_EQ(QFileInfo::exists(linked), linkedBefore);
        EXPECT_EQ(linkedBefore ? ReadAll(linked) : QByteArray(), linkedBytes);
        if (c.Written) {
            // As the settings store writes any settings file.
            const QString expected = dir + QStringLiteral("/expected.INI");
            WriteTestBytes(expected, earlier);
            // The expected bytes come from applying the same change to the same starting text
            // directly through the settings store.
            TIniStore store(expected);
            store.WriteInteger(QStringLiteral("SeqReconNr"), QStringLiteral("3"), counter);
            store.UpdateFile();
            EXPECT_EQ(ReadAll(file), ReadAll(expected));
            struct stat now {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &now), 0);
            // The mask drops the file type bits from st_mode and leaves the permissions.
            EXPECT_EQ(now.st_mode & 07777, 0640u);
            // exists() follows links and reports false for one whose target is missing, so a
            // leftover link needs the second check.
            EXPECT_FALSE(QFileInfo::exists(part) || QFileInfo(part).isSymLink());
        } else {
            // The message has to name the folder in the way and tell the user what to do about it.
            EXPECT_TRUE(error.contains(part) && error.contains(QStringLiteral("rename or move it")))
                << error.toStdString();
            EXPECT_EQ(ReadAll(file), earlier);
            EXPECT_TRUE(QFileInfo(part).isDir());
        }
    }
}

// The tilt, two-axis, compass and light definitions of one recorder: what the
// dialogs store is written under the file's keys for the recorder's type and
// comes back into the same settings when a fresh program reads the file.
TEST_F(RecorderIniFile, DefinitionSettingsRoundTripUnderTheirKeysByType)
{
    // One case per recorder type: the keys its file must have, the keys it must not have, and the
    // settings expected after reading back.
    struct Case {
        TLoggerType Type;
        std::vector<std::pair<const char*, const char*>> Keys;  // written text of [Measurments]
        std::vector<const char*> Absent;
        std::function<void()> Check;  // after reading back
    };
    // Sets the same values for each type, including those the type has no use for. Differences
    // between the files therefore come from the type alone.
    const auto defined = [] {
        AngleOffsetX() = -5;
        AngleOffsetY() = 2.5;
        AngleOffsetZ() = 7;
        TiltOffsetAtRetrieve() = true;
        TiltRangeAtRetrieve() = true;
        AngleOffset2DAtRetrieve() = true;
        CompassHeadingOffset() = -12.5;
        CompassOffsetAtRetrieve() = true;
        CompassRangeAtRetrieve() = true;
        // The third axis is given with its ends reversed. Both ends are kept as they are, while
        // the middle is 600 and the span is the positive 200.
        CompassRange() = {MakeAxisRange(1000, 3000), MakeAxisRange(14000, 26000), MakeAxisRange(700, 500)};
        LightLinearEstimationAtRetrieve() = true;
    };
    const std::vector<Case> cases = {
        {TavikBirdNr,
         {{"LightOCRLinCalcAtRetrieve", "1"}},
         {"Magnetic-Adjust", "Tilt-XAdjust", "2D-XAdjust"},
         [] {
             EXPECT_TRUE(LightLinearEstimationAtRetrieve());
             // Set to true before the write but not stored for this type, so after the reset it is
             // back at its default.
             EXPECT_FALSE(CompassOffsetAtRetrieve());
             EXPECT_EQ(AngleOffsetX(), 0);
         }},
        {TavikPRNr,
         {{"2D-XAdjust", "-5"}, {"2D-YAdjust", "2.5"}, {"2DAdjusAtRetrieve", "1"}, {"NOrigoAtRetrieve", "1"}},
         {"Tilt-XAdjust", "Magnetic-Adjust", "LightOCRLinCalcAtRetrieve"},
         [] {
             EXPECT_EQ(AngleOffsetX(), -5);
             EXPECT_EQ(AngleOffsetY(), 2.5);
             EXPECT_TRUE(AngleOffset2DAtRetrieve());
             // The setup above does not set this flag directly, so it shows that the reader also
             // fills the settings record and not just the separate global.
             EXPECT_TRUE(RecorderIniSettings().PitchRollAdjustAtRetrieve.Active);
             EXPECT_FALSE(LightLinearEstimationAtRetrieve());
         }},
        {TavikCompassNr,
         {{"Magnetic-Adjust", "-12.5"},
          {"MagneticAdjusAtRetrieve", "1"},
          {"MagneticNOrigoAtRetrieve", "1"},
          {"Umin", "1000"},
          {"Umax", "3000"},
          {"Vmax", "26000"},
          {"Wmin", "700"},
          {"Wmax", "500"}},
         {"Tilt-XAdjust", "2D-XAdjust"},
         [] {
             EXPECT_EQ(CompassHeadingOffset(), -12.5);
             EXPECT_TRUE(CompassOffsetAtRetrieve());
             EXPECT_TRUE(CompassRangeAtRetrieve());
             EXPECT_TRUE(RecorderIniSettings().MagneticAdjustAtRetrieve.Active);
             EXPECT_TRUE(RecorderIniSettings().MagneticNOrigoAtRetrieve.Active);
             // The order is middle, span, minimum, maximum; for the V axis below, 14000 and 26000
             // give 20000 and 12000.
             EXPECT_EQ(CompassRange()[0], (TAxisRange{2000, 2000, 1000, 3000}));
             EXPECT_EQ(CompassRange()[1], (TAxisRange{20000, 12000, 14000, 26000}));
             EXPECT_EQ(CompassRange()[2], (TAxisRange{600, 200, 700, 500}));
         }},
        {TavikMagneticNr,
         {{"Tilt-XAdjust", "-5"},
          {"Tilt-YAdjust", "2.5"},
          {"Tilt-ZAdjust", "7"},
          {"TiltAdjusAtRetrieve", "1"},
          {"TiltNewOrigoRetrieve", "1"},
          {"2D-XAdjust", "-5"},
          {"Magnetic-Adjust", "-12.5"},
          {"Vmin", "14000"}},
         {"LightOCRLinCalcAtRetrieve", "Head-Adjust"},
         [] {
             EXPECT_EQ(AngleOffsetZ(), 7);
             EXPECT_TRUE(TiltOffsetAtRetrieve());
             EXPECT_TRUE(TiltRangeAtRetrieve());
             EXPECT_TRUE(RecorderIniSettings().TiltNewOrigoAtRetrieve.Active);
             // Written for the two-axis form but read only for types 9 and 11.
             EXPECT_FALSE(AngleOffset2DAtRetrieve());
             EXPECT_EQ(CompassHeadingOffset(), -12.5);
             EXPECT_EQ(CompassRange()[1].Min, 14000);
         }},
        {PelluneCompassNr,
         {{"Head-Adjust", "-12.5"}, {"Head-AdjusAtRetrieve", "1"}},
         {"Magnetic-Adjust", "Umin", "Tilt-XAdjust"},
         [] {
             // The same heading offset is stored here under "Head-Adjust", where TavikCompassNr
             // uses "Magnetic-Adjust". The reader must choose the key by type as the writer does.
             EXPECT_EQ(CompassHeadingOffset(), -12.5);
             EXPECT_TRUE(CompassOffsetAtRetrieve());
             EXPECT_FALSE(CompassRangeAtRetrieve());
         }},
    };
    int serial = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Type));
        // Without this reset, values read in the case before could hide a key that this type fails
        // to write or read.
        ResetGlobals();
        MainFormState().Dir = dir;
        // Each case gets its own serial number, from 21 on, and with it its own file. The second
        // selection below uses the number unchanged to reach the same file.
        SelectOtherRecorder(c.Type, ++serial);
        defined();
        QString error;
        ASSERT_TRUE(WriteRecIniFile(&error)) << error.toStdString();
        // Opened afresh after the write, so the checks see the text stored in the file and not the
        // settings in memory.
        const TIniStore written(CurrentLogger().RecIniFileName());
        for (const auto& [key, text] : c.Keys)
            EXPECT_EQ(written.ReadString(QStringLiteral("Measurments"), QLatin1String(key)), QLatin1String(text)) << key;
        for (const char* key : c.Absent)
            EXPECT_FALSE(written.ValueExists(QStringLiteral("Measurments"), QLatin1String(key))) << key;

        // The settings go back to their defaults here, so what Check finds has come through the
        // file.
        ResetGlobals();
        MainFormState().Dir = dir;
        SelectOtherRecorder(c.Type, serial);
        ASSERT_TRUE(ReadRecIniFile(&error)) << error.toStdString();
        c.Check();
    }
}

// Reading the file clears the X-Z swap of the tilt definition: it is chosen
// for one reconversion only.
TEST_F(RecorderIniFile, ReadingClearsTheTiltSwap)
{
    SelectOtherRecorder(TavikMagneticNr, 9);
    SwapTiltXZ() = true;
    // No settings file is written for this recorder in the test, so the swap has to be cleared
    // even when there is nothing to read.
    ASSERT_TRUE(ReadRecIniFile());
    EXPECT_FALSE(SwapTiltXZ());
}
