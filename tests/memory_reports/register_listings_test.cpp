// Register listings (.MET, .MDR, .RDR, .MRT) and the MED/MDD comparison
// (.DMD) of fixture images against expected files written from the listing
// rules and the register maps (tests/fixtures/listings, see its README).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include "test_support.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/format_settings.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/recorder_state.h"
#include "foundation/text_codec.h"
#include "link/identity_flags.h"
#include "memory_reports/register_listings.h"
#include "memory_reports/register_map.h"

namespace {

// Puts the globals into the state of one recorder. The order matters: the reset would wipe what is
// set before it, and the flag functions are not given the version, so type and version are stored
// in the logger first.
void Select(int type, int version)
{
    ResetGlobals();
    UseAllRecorderTypes();
    CurrentLogger().SetTypeNr(static_cast<TLoggerType>(type));
    CurrentLogger().SetRecVersion(static_cast<uint8_t>(version));
    SetOldFirmwareFlags(static_cast<TLoggerType>(type));
    if (type == PelluneRoderNr)
        SetRoderEepromFlags();
}

// The writers take the path of an image file and put the listing beside it under the same base
// name with another extension. A test calls Select, copies a fixture or writes bytes of its own
// into the work folder, runs the writer and checks the result, mostly by comparing Output with
// Expected byte for byte. TearDown drops just the clock, as the next Select resets the other
// globals.
class RegisterListingsTest : public ::testing::Test {
protected:
    void SetUp() override { FDir = MakeTempDir(QStringLiteral("listings")); }
    void TearDown() override { SetClockOverride(nullptr); }

    // A fixture copied into the work folder; returns its path there.
    QString Copy(const QString& name)
    {
        const QString target = Path(name);
        // QFile::copy does not overwrite, so a file of that name is removed first.
        QFile::remove(target);
        // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns
        // void.
        EXPECT_TRUE(QFile::copy(FixturePath(QStringLiteral("listings/") + name), target)) << name.toStdString();
        return target;
    }
    QString Path(const QString& name) const { return FDir + QLatin1Char('/') + name; }
    void WriteBytes(const QString& name, const QByteArray& bytes) { WriteFileAtomically(Path(name), bytes); }

    // The written file with the work folder dropped from the "Filename:" line.
    std::string Output(const QString& name) const
    {
        QByteArray bytes = ReadAll(Path(name));
        // The expected files hold the bare file name, as the folder belongs to the test run.
        bytes.replace((FDir + QLatin1Char('/')).toUtf8(), QByteArray());
        return bytes.toStdString();
    }
    static std::string Expected(const QString& name)
    {
        return ReadAll(FixturePath(QStringLiteral("listings/") + name)).toStdString();
    }

    QString FDir;
};

}  // namespace

TEST_F(RegisterListingsTest, MetListsTheReadBackImageWithTheRegisterNames)
{
    Select(PelluneRoderNr, 22);
    Copy(QStringLiteral("roder_v22.MED"));
    EXPECT_TRUE(WriteMETFile(Path(QStringLiteral("roder_v22.MED"))));
    EXPECT_EQ(Output(QStringLiteral("roder_v22.MET")), Expected(QStringLiteral("roder_v22.MET")));
    // The table of register names is filled for the listing and left empty again afterwards.
    EXPECT_TRUE(RegisterNames().isEmpty());
}

TEST_F(RegisterListingsTest, MdrListsTheWrittenSettingsImage)
{
    Select(TavikKestoHrtNr, 31);
    // Only the .MDD is copied, so the call below can succeed just by replacing the .RID extension
    // it is given.
    Copy(QStringLiteral("kesto_hrt_v31.MDD"));
    // Any extension may be passed; the base name decides.
    WriteMDRFile(Path(QStringLiteral("kesto_hrt_v31.RID")));
    EXPECT_EQ(Output(QStringLiteral("kesto_hrt_v31.MDR")), Expected(QStringLiteral("kesto_hrt_v31.MDR")));
}

TEST_F(RegisterListingsTest, RdrCarriesTheSequenceAndTheTimeInTheGivenFormat)
{
    Select(PelluneRoderNr, 22);
    Copy(QStringLiteral("roder_v22.RDD"));
    SetFixedClock(EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
    TFormatSettings settings;
    settings.DateSeparator = QLatin1Char('/');
    // With this format 15 March 2026 is written 03/15/2026.
    settings.ShortDateFormat = QStringLiteral("mm/dd/yyyy");

    WriteRDRFile(Path(QStringLiteral("roder_v22.RDD")), 12, true, settings);
    EXPECT_EQ(Output(QStringLiteral("roder_v22.RDR")), Expected(QStringLiteral("roder_v22.RDR")));

    // A listing outside a new sequence names the last known sequence only
    // when there is one.
    struct {
        uint16_t Sequence;
        QStringList Head;
    } const cases[] = {
        {7, {"   Last known sequence number: 7", "   Creation Time: 03/15/2026 14:05:09", "", ""}},
        {0, {"   Creation Time: 03/15/2026 14:05:09", "", "", "   Reg.   Value  Function"}},
    };
    for (const auto& c : cases) {
        WriteRDRFile(Path(QStringLiteral("roder_v22.RDD")), c.Sequence, false, settings);
        const QStringList lines = ReadTextFileLines(Path(QStringLiteral("roder_v22.RDR")));
        EXPECT_EQ(lines.mid(3, 4), c.Head) << c.Sequence;
    }
}

TEST_F(RegisterListingsTest, MrtOfABankedRamHasTheBankSections)
{
    Select(TavikKestoNr, 11);
    Copy(QStringLiteral("kesto_v11.MRD"));
    EXPECT_TRUE(WriteMRTFile(Path(QStringLiteral("kesto_v11.MRD"))));
    EXPECT_EQ(Output(QStringLiteral("kesto_v11.MRT")), Expected(QStringLiteral("kesto_v11.MRT")));
}

TEST_F(RegisterListingsTest, MrtOfAHeartRecorderIsOneBlock)
{
    Select(TavikKestoHrtNr, 31);
    Copy(QStringLiteral("kesto_hrt_v31.MRD"));
    EXPECT_TRUE(WriteMRTFile(Path(QStringLiteral("kesto_hrt_v31.MRD"))));
    EXPECT_EQ(Output(QStringLiteral("kesto_hrt_v31.MRT")), Expected(QStringLiteral("kesto_hrt_v31.MRT")));
}

TEST_F(RegisterListingsTest, DmdListsEachDifferingSettingsRegisterOnce)
{
    // 100 lies in both the interval range 61..132 and the settings range
    // 90..149 of this type; 200 and 230 lie in no compared range.
    Select(TavikKestoHrtNr, 31);
    Copy(QStringLiteral("kesto_hrt_v31.MDD"));
    Copy(QStringLiteral("kesto_hrt_v31.MED"));
    WriteDMDFile(Path(QStringLiteral("kesto_hrt_v31.MED")));
    // WriteDMDFile returns nothing here; its result is this counter, in which register 100 counts
    // once although two ranges cover it.
    EXPECT_EQ(DmdErrorCount(), 5);
    EXPECT_EQ(Output(QStringLiteral("kesto_hrt_v31.DMD")), Expected(QStringLiteral("kesto_hrt_v31.DMD")));
}

TEST_F(RegisterListingsTest, DmdIsNotWrittenWhenTheSettingsAgree)
{
    Select(TavikKestoHrtNr, 31);
    Copy(QStringLiteral("kesto_hrt_v31.MDD"));
    QByteArray readBack = ReadAll(FixturePath(QStringLiteral("listings/kesto_hrt_v31.MDD")));
    // Registers count from 1 and bytes from 0, so register n is byte n - 1.
    readBack[199] = 42;  // address 200: not a compared register
    WriteBytes(QStringLiteral("kesto_hrt_v31.MED"), readBack);
    // Set to a wrong count first, so the 0 below proves that the writer sets the counter itself
    // even when it writes no file.
    DmdErrorCount() = 3;
    WriteDMDFile(Path(QStringLiteral("kesto_hrt_v31.MED")));
    EXPECT_EQ(DmdErrorCount(), 0);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("kesto_hrt_v31.DMD"))));
}

TEST_F(RegisterListingsTest, DmdComparesNoAddressBeyondTheImage)
{
    // Type 1 below version 2 keeps the 397-byte layout; its settings range
    // runs to 475 in the catalogue of ranges.
    Select(PelluneGTnr, 0);
    QByteArray written(397, '\x10');
    QByteArray readBack = written;
    // The last byte is address 397. The line checked below shows the read-back value 0x11 as 17
    // first and the written 0x10 as 16 second.
    readBack[396] = 0x11;
    WriteBytes(QStringLiteral("gt.MDD"), written);
    WriteBytes(QStringLiteral("gt.MED"), readBack);
    WriteDMDFile(Path(QStringLiteral("gt.MED")));
    EXPECT_EQ(DmdErrorCount(), 1);
    const QStringList lines = ReadTextFileLines(Path(QStringLiteral("gt.DMD")));
    // ASSERT, because indexes 8 and 10 below need all eleven lines.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[8], QStringLiteral("   397     17     16    "));
    EXPECT_EQ(lines[10], QStringLiteral("   Number of Errors: 1"));
}

TEST_F(RegisterListingsTest, MissingOrShortImagesGiveNoListing)
{
    Select(PelluneRoderNr, 22);
    EXPECT_FALSE(WriteMETFile(Path(QStringLiteral("none.MED"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("none.MET"))));

    // A short image would be listed with the bytes of an earlier one.
    WriteBytes(QStringLiteral("short.MED"), QByteArray(100, '\0'));
    EXPECT_FALSE(WriteMETFile(Path(QStringLiteral("short.MED"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("short.MET"))));

    WriteBytes(QStringLiteral("short.MDD"), QByteArray(208, '\0'));
    // The call gives no result to check, so only the missing .MDR shows that the image of 208
    // bytes was refused.
    WriteMDRFile(Path(QStringLiteral("short.MDD")));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("short.MDR"))));

    Select(TavikKestoNr, 11);
    WriteBytes(QStringLiteral("short.MRD"), QByteArray(348, '\0'));
    EXPECT_FALSE(WriteMRTFile(Path(QStringLiteral("short.MRD"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("short.MRT"))));
    EXPECT_FALSE(WriteMRTFile(Path(QStringLiteral("none.MRD"))));
}

TEST_F(RegisterListingsTest, ListingIsWindows1252WithWideAddresses)
{
    Select(PTHverixNr, 1);
    WriteBytes(QStringLiteral("tag.MED"), QByteArray(1024, '\0'));
    ASSERT_TRUE(WriteMETFile(Path(QStringLiteral("tag.MED"))));
    const QByteArray bytes = ReadAll(Path(QStringLiteral("tag.MET")));
    // 0xB0 is the degree sign in Windows-1252; in UTF-8 it would be C2 B0, which the last check
    // rules out.
    EXPECT_TRUE(bytes.contains("\r\n   304      0    Max elevation in Pass (\xB0)\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n   329      0    Ti_5\xB0_C0_0\r\n"));
    // Address 1024 keeps the three blanks in front and pushes the value one column to the right,
    // as the address has no fixed width.
    EXPECT_TRUE(bytes.endsWith("\r\n   1024      0    NU\r\n   ---------------------------\r\n"));
    EXPECT_FALSE(bytes.contains("\xC2\xB0"));
}

TEST_F(RegisterListingsTest, ImageSizeSelectsTheLayoutBeforeNaming)
{
    // The conductivity recorder below version 8 has the 475-byte layout; a
    // full-size image switches it back, and the listing names the whole map.
    Select(TavikCTDNr, 7);
    // Makes sure the small layout is in force, so that the change seen below comes from the image
    // size.
    ASSERT_EQ(CurrentLogger().GetMaxIndSize(), 475);
    WriteBytes(QStringLiteral("ctd.MED"), QByteArray(731, '\x01'));
    ASSERT_TRUE(WriteMETFile(Path(QStringLiteral("ctd.MED"))));
    EXPECT_FALSE(TavikCtdOldIndON());
    const QStringList lines = ReadTextFileLines(Path(QStringLiteral("ctd.MET")));
    // Eight heading lines, one line for each register and a closing rule. Register a is therefore
    // at index 7 + a, as with 530 at 537.
    ASSERT_EQ(lines.size(), 8 + 731 + 1);
    EXPECT_EQ(lines[7 + 530], QStringLiteral("   530      1    SA11_C0_0"));
    EXPECT_EQ(lines[7 + 731], QStringLiteral("   731      1    NU       "));

    // Going back to 475 bytes shows that the switch works in both directions.
    WriteBytes(QStringLiteral("ctd.MED"), QByteArray(475, '\x01'));
    ASSERT_TRUE(WriteMETFile(Path(QStringLiteral("ctd.MED"))));
    EXPECT_TRUE(TavikCtdOldIndON());
    EXPECT_EQ(ReadTextFileLines(Path(QStringLiteral("ctd.MET"))).size(), 8 + 475 + 1);
}
