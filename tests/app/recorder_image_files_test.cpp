/*
 * Tests the reading of recorder image and RAM files and the rules that build and parse their
 * names. Each fixture test selects a recorder type, writes files of chosen size and content into a
 * temporary folder, and reads them through the functions under test. The results land in global
 * images, buffers and flags, so the type must be set before a read, and the globals are reset
 * around each fixture test. Images and the data buffer count from 1, as do the addresses the tests
 * use.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "app/main_form_state.h"
#include "app/open_file_steps.h"
#include "conversion/oor_report.h"
#include "app/recorder_image_files.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image_ops.h"
#include "link/connection.h"
#include "link/memory_pointer.h"
#include "settings_test_support.h"

namespace {
class RecorderImageFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        dir = MakeTempDir(QStringLiteral("images"));
    }
    void TearDown() override { ResetGlobals(); }

    // The addresses in bytes count from 1 like the images, so {39, 0x34} changes data[38]; they
    // must lie within 1 to size. A file of the same name is replaced, which lets a test offer new
    // content under an old path.
    QString File(const QString& name, int size, char fill, std::initializer_list<std::pair<int, uint8_t>> bytes = {})
    {
        QByteArray data(size, fill);
        for (auto [address, value] : bytes)
            data[address - 1] = static_cast<char>(value);
        const QString path = dir + QLatin1Char('/') + name;
        WriteText(path, data);
        return path;
    }
    QString dir;
};
}  // namespace

TEST_F(RecorderImageFiles, OlderLayoutFollowsTheFileSizeAndOtherSizesAreRefused)
{
    CurrentLogger().SetTypeNr(TavikCTDNr);
    QString error;
    // For this type 475 bytes select the older layout and 731 the newer one. The size sets the
    // flag, and GetMaxIndSize follows it.
    ASSERT_TRUE(ReadMIDFile(File(QStringLiteral("17S0100.MID"), 475, 1), &error)) << error.toStdString();
    EXPECT_TRUE(TavikCtdOldIndON());
    EXPECT_EQ(CurrentLogger().GetMaxIndSize(), 475);

    // 300 bytes fit neither layout. The read must fail before it touches the flag or the image,
    // which still holds the fill byte 1 of the first file.
    const QString wrong = File(QStringLiteral("18S0100.MID"), 300, 2);
    EXPECT_FALSE(ReadMIDFile(wrong, &error));
    EXPECT_TRUE(error.contains(wrong)) << error.toStdString();
    EXPECT_TRUE(TavikCtdOldIndON());
    EXPECT_EQ(MIDImage()[1], 1) << "a refused file leaves the image as it was";

    // A RID file switches the same layout flag as a MID file, here back to the newer layout.
    ASSERT_TRUE(ReadRIDFile(File(QStringLiteral("S0100.RID"), 731, 3)));
    EXPECT_FALSE(TavikCtdOldIndON());
    EXPECT_FALSE(MainFormState().RidFileTimeText.isEmpty());

    // The same older-size file belongs to no layout of another type.
    CurrentLogger().SetTypeNr(TavikTarvoNr);
    EXPECT_FALSE(ReadMIDFile(dir + QStringLiteral("/17S0100.MID"), &error));
    EXPECT_FALSE(TavikCtdOldIndON());

    // The error text has to name the file, also when it cannot be opened at all.
    EXPECT_FALSE(ReadRBDFile(dir + QStringLiteral("/missing.RBD"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.RBD")));
}

TEST_F(RecorderImageFiles, AShorterImageLeavesNothingOfThePreviousRecorder)
{
    CurrentLogger().SetTypeNr(TavikCTDNr);
    // The image starts full of 0xAA, so a byte the read fails to clear would show up behind the
    // end of the shorter file.
    RIDImage() = TRegisterImage(731, 0xAA);
    ASSERT_TRUE(ReadRIDFile(File(QStringLiteral("S0101.RID"), 475, 0x11)));
    // The image keeps its 731 bytes: 1 to 475 come from the file, and 476 to 731 are zero.
    ASSERT_EQ(RIDImage().Size(), 731);
    EXPECT_EQ(RIDImage()[475], 0x11);
    EXPECT_EQ(RIDImage()[476], 0);
    EXPECT_EQ(RIDImage()[731], 0);
}

TEST_F(RecorderImageFiles, PowerDownMarksOfTheRamFile)
{
    // One row is one RAM file, zero except for a single byte, and tells whether that byte counts
    // as a power-down mark for the type and version.
    struct Case {
        TLoggerType type;
        uint8_t version;
        int address;
        uint8_t value;
        bool detected;
    };
    // The rows come in contrasting pairs where the place or value matters: PelluneTiltNr has its
    // mark at 381 in version 7 but at 39 in version 8, and PTHverixNr accepts 0x02 at address 15
    // but not 0x04.
    const Case cases[] = {
        {PelluneTiltNr, 7, 381, 1, true},     {PelluneTiltNr, 7, 39, 1, false},
        {PelluneTiltNr, 8, 39, 1, true},      {PelluneTiltNr, 8, 381, 1, false},
        {PelluneTDNr, 12, 381, 4, true},      {PelluneCompassNr, 1, 39, 4, true},
        {PTHverixNr, 1, 15, 0x02, true},      {PTHverixNr, 1, 15, 0x04, false},
        {TavikTarvoNr, 21, 57, 9, true},      {TavikTarvoNr, 21, 39, 9, false},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that a mark found in the row before cannot pass for one found
        // in this file.
        PowerDownDetected() = false;
        CurrentLogger().SetTypeNr(c.type);
        CurrentLogger().SetRecVersion(c.version);
        const QString path = File(QStringLiteral("1X.MRD"), LoggerTypeTable[c.type].MaxRam, 0, {{c.address, c.value}});
        QString error;
        ASSERT_TRUE(ReadRAMFile(path, &error)) << error.toStdString();
        EXPECT_EQ(PowerDownDetected(), c.detected) << "type " << int(c.type) << " v" << int(c.version) << " @"
                                                   << c.address;
        // The byte is loaded whether or not it is a mark, and sits in the buffer under the same
        // address as in the file.
        EXPECT_EQ(DataBuffer()[static_cast<size_t>(c.address)], c.value);
    }
}

TEST_F(RecorderImageFiles, SatelliteTagSectionsComeFromItsRam)
{
    CurrentLogger().SetTypeNr(PTHverixNr);
    // The numbers are stored low byte first: 0x34 at 39 and 0x12 at 40 give 0x1234, and 1, 2, 3, 4
    // from 45 on give 0x04030201. The 0x80 at 64 sets the top bit of the last value, which must
    // come out as unsigned.
    const QString path = File(QStringLiteral("3H0001.MRD"), LoggerTypeTable[PTHverixNr].MaxRam, 0,
                              {{39, 0x34}, {40, 0x12}, {45, 0x01}, {46, 0x02}, {47, 0x03}, {48, 0x04},
                               {53, 0xFF}, {57, 7}, {61, 0}, {64, 0x80}});
    ASSERT_TRUE(ReadRAMFile(path));
    const TSatTagSectionTable& t = SatTagSections();
    EXPECT_EQ(t.LogRecords, 0x1234);
    EXPECT_EQ(t.ConvertBytes, 0x04030201u);
    EXPECT_EQ(t.BulkBytes, 0xFFu);
    EXPECT_EQ(t.StatisticsBytes, 7u);
    EXPECT_EQ(t.LightBytes, 0x80000000u);
}

TEST_F(RecorderImageFiles, AnUnusableRamFileClearsTheReferenceValuesAndNoStaleBytesStay)
{
    CurrentLogger().SetTypeNr(TavikTarvoNr);
    // Two marker bytes, one inside the 349 bytes of a valid file for this type and one beyond
    // them, tell a refused read from a completed one.
    DataBuffer()[200] = 0x5A;
    DataBuffer()[400] = 0x5A;
    ReferenceValueA() = {123, true};
    QString error;
    const QString shortFile = File(QStringLiteral("2M0001.MRD"), 100, 1);
    EXPECT_FALSE(ReadRAMFile(shortFile, &error));
    EXPECT_TRUE(error.contains(shortFile)) << error.toStdString();
    EXPECT_FALSE(ReferenceValueA().Present);
    EXPECT_EQ(DataBuffer()[200], 0x5A) << "a refused file leaves the buffer";

    // Set again because the refused file has just cleared it; a missing file must clear it as
    // well.
    ReferenceValueA() = {123, true};
    EXPECT_FALSE(ReadRAMFile(dir + QStringLiteral("/none.MRD")));
    EXPECT_FALSE(ReferenceValueA().Present);

    ASSERT_TRUE(ReadRAMFile(File(QStringLiteral("2M0001.MRD"), 349, 1)));
    EXPECT_EQ(DataBuffer()[349], 1);
    // Address 400 lies behind the 349 bytes read, so the old 0x5A there has to be wiped.
    EXPECT_EQ(DataBuffer()[400], 0);
}

// This test needs no files and so does without the fixture, but it must reset the globals itself.
TEST(RecorderNames, NamesWithNonNumericPartsGiveAMessage)
{
    ResetGlobals();
    int serial = -1;
    QString error;
    EXPECT_TRUE(ParseRecorderName(QStringLiteral("S1234"), TavikCTDNr, serial, &error));
    EXPECT_EQ(serial, 1234);
    // Leading zeros are dropped, and the error pointer may be left out.
    EXPECT_TRUE(ParseRecorderName(QStringLiteral("V0107"), TavikQuelpHRTNr, serial));
    EXPECT_EQ(serial, 107);
    // In turn: a letter among the digits, a second letter, another type's letter, no digits, no
    // letter, too many digits, and a blank. The message must quote the refused name.
    for (const char* bad : {"S12a4", "SX1234", "M1234", "S", "1234", "S99999", "S 12"}) {
        error.clear();
        EXPECT_FALSE(ParseRecorderName(QString::fromLatin1(bad), TavikCTDNr, serial, &error)) << bad;
        EXPECT_TRUE(error.contains(QString::fromLatin1(bad))) << error.toStdString();
    }

    int sequence = -1;
    // A measurement name is the sequence number followed by the exact recorder name, so 17S1234
    // splits into 17 and S1234. A missing number, a sign, a blank or another recorder's name is
    // refused.
    EXPECT_TRUE(ParseMeasurementName(QStringLiteral("17S1234"), QStringLiteral("S1234"), sequence));
    EXPECT_EQ(sequence, 17);
    for (const char* bad : {"x7S1234", "S1234", "17S1235", "-1S1234", "1 7S1234"}) {
        error.clear();
        EXPECT_FALSE(ParseMeasurementName(QString::fromLatin1(bad), QStringLiteral("S1234"), sequence, &error)) << bad;
        EXPECT_TRUE(error.contains(QString::fromLatin1(bad))) << error.toStdString();
    }
}

TEST_F(RecorderImageFiles, FilesOfARecorderAndItsMeasurementAreFoundByTheirNames)
{
    CurrentLogger().SetTypeNr(TavikCTDNr);
    CurrentLogger().SetSerialNumber(1234);
    CurrentLogger().SetRecorderName();
    const QString dataPath = dir + QLatin1Char('/');
    // The base names carry no extension, and dataPath has to end with a slash because it is put
    // directly in front of the name.
    const QString recorderFile = RecorderFileBaseName(dataPath, CurrentLogger().RecorderName) + QStringLiteral(".RID");
    const QString dataFile = MeasurementFileBaseName(dataPath, 17, CurrentLogger().RecorderName) + QStringLiteral(".MID");
    EXPECT_EQ(recorderFile, dir + QStringLiteral("/S1234.RID"));
    EXPECT_EQ(dataFile, dir + QStringLiteral("/17S1234.MID"));
    EXPECT_EQ(MeasurementFilePath(dataFile, QStringLiteral(".MED")), dir + QStringLiteral("/17S1234.MED"));
    EXPECT_EQ(FirstCopyPath(MeasurementFilePath(dataFile, QStringLiteral(".MRD"))), dir + QStringLiteral("/x17S1234.MRD"));
    EXPECT_EQ(RBDFileNameFor(dir + QStringLiteral("/RBD"), CurrentLogger().RecorderName), dir + QStringLiteral("/RBD/S1234.RBD"));

    // Byte 44 is set to 0 because the fill of 1 would otherwise be the high byte and make the word
    // 17 + 256 = 273.
    File(QStringLiteral("S1234.RID"), 731, 1, {{43, 17}, {44, 0}});
    // Each file has its own fill byte, which shows below that it reached the image meant for it.
    File(QStringLiteral("17S1234.MID"), 731, 2);
    File(QStringLiteral("17S1234.MED"), 731, 3);
    File(QStringLiteral("17S1234.MRD"), 349, 4);
    ASSERT_TRUE(ReadRIDFile(recorderFile));
    EXPECT_EQ(RIDImage().Word(43), 17);
    ASSERT_TRUE(ReadMIDFile(dataFile));
    ASSERT_TRUE(ReadMEDFile(MeasurementFilePath(dataFile, QStringLiteral(".MED"))));
    ASSERT_TRUE(ReadRAMFile(MeasurementFilePath(dataFile, QStringLiteral(".MRD"))));
    EXPECT_EQ(MIDImage()[731], 2);
    EXPECT_EQ(MEDImage()[1], 3);
    EXPECT_EQ(DataBuffer()[349], 4);
}

// A GPS measurement opened from the file menu: its conversion takes the
// receive code of the measurement's own image. Opened from the recent list
// the code is left as it was. Either way the connection time is the one of
// the measurement's clock file.
TEST_F(RecorderImageFiles, AGpsMeasurementTakesTheReceiveCodeOfItsImage)
{
    CurrentLogger().SetTypeNr(TavikGPSNr);
    CurrentLogger().SetSerialNumber(1234);  // above 645: the image's own code counts
    MainFormState().MidStatusByteSet = true;
    // Bytes 25 to 29 hold the receive code 0, 1, 30, 170, 2, which differs from the code set below
    // in each of its five parts.
    const QString mid = File(QStringLiteral("1G1234.MID"), 399, 0, {{25, 0}, {26, 1}, {27, 30}, {28, 170}, {29, 2}});
    QString error;
    ASSERT_TRUE(ReadMIDFile(mid, &error)) << error.toStdString();

    GpsReceiveFormat() = TFPS{1, 0, 60, 20, 0};
    // Any time other than 0 will do here; it makes the reset to 0 visible.
    ConnectionTime() = EncodeDateTime(2026, 3, 15, 14, 5, 9, 0);
    // The second argument decides whether the code is taken from the image: false stands for the
    // recent list, true for the file menu.
    AfterMeasurementFilesOpened(mid, false);
    // The sequence keeps no clock file: its connection time is unknown.
    EXPECT_EQ(ConnectionTime(), 0);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(GpsReceiveFormat(), (TFPS{1, 0, 60, 20, 0}));
    AfterMeasurementFilesOpened(mid, true);
    EXPECT_EQ(GpsReceiveFormat(), (TFPS{0, 1, 30, 170, 2}));
}
