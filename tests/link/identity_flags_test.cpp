// Recorder identity flags: the same recorder classified from its live
// identity (identity, type/version and register image read from the
// simulated recorder) and from its stored register image file gives the
// same flags, and those are the flags its firmware, serial and register
// bytes call for.
#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>

#include "test_support.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/memory_capacity.h"
#include "foundation/register_image.h"
#include "link/command_primitives.h"
#include "link/identity_flags.h"
#include "link_test_support.h"

using namespace recsim;

namespace {

// The flag member points to an accessor that returns a reference, so one table entry serves both
// to read a flag for the snapshot and to overwrite it when poisoning.
struct TFlagRef {
    const char* name;
    bool& (*flag)();
};

// Every flag the identity routines assign.
const TFlagRef IdentityFlagList[] = {
    {"TavikCtdOldIndON", TavikCtdOldIndON},
    {"PelluneGtOldIndON", PelluneGtOldIndON},
    {"TavikQuelpHrtOldIndON", TavikQuelpHrtOldIndON},
    {"TavikMagneticOldIndON", TavikMagneticOldIndON},
    {"OldIdentity", OldIdentity},
    {"TarvoEchoedSettings", TarvoEchoedSettings},
    {"KestoVariant11", KestoVariant11},
    {"TarvoVariant11", TarvoVariant11},
    {"PelluneCtdVariant2", PelluneCtdVariant2},
    {"PelluneVariant2", PelluneVariant2},
    {"HeartNewLayout", HeartNewLayout},
    {"ActivityType", ActivityType},
    {"QuelpSubType2", QuelpSubType2},
    {"QuelpV14", QuelpV14},
    {"QuelpHrtV30", QuelpHrtV30},
    {"QuelpRfHrtV30", QuelpRfHrtV30},
    {"KestoHrtActG2V37", KestoHrtActG2V37},
    {"ZibboV11Sub", ZibboV11Sub},
    {"RoderFirmware12To14", RoderFirmware12To14},
    {"RoderFirmware15To17", RoderFirmware15To17},
    {"RoderFirmware22Up", RoderFirmware22Up},
    {"RoderEepromSize2", RoderEepromSize2},
    {"RoderEepromSize3", RoderEepromSize3},
    {"CtdNewCond", CtdNewCond},
    {"MagneticAbove7", MagneticAbove7},
    {"PelluneTiltAbove22", PelluneTiltAbove22},
    {"TiltSerialVariant", TiltSerialVariant},
};

// The flags that are set, then the sub-type state, as one comparable text.
QString Snapshot()
{
    // The names follow the order of IdentityFlagList, so the expected texts must list their flags
    // in that order too. For example, OldIdentity stands before RoderFirmware12To14. Adding a flag
    // to the list without adding it to the affected texts makes those cases fail.
    QStringList set;
    // A cleared flag leaves no word behind, so a flag set by mistake shows up as an extra name in
    // the comparison and a missing one as a gap.
    for (const TFlagRef& f : IdentityFlagList)
        if (f.flag())
            set.append(QString::fromLatin1(f.name));
    set.append(QStringLiteral("sub=%1/%2").arg(CurrentLogger().SubTypeActive()).arg(SubTypeIndex()));
    // This value is part of the text for every type, not just type 3, so a classification that
    // leaves the bytes per measurement of the previous recorder in place is noticed as well.
    set.append(QStringLiteral("bpm3=%1").arg(BytesPerMeasurement()[TavikQuelpNr]));
    return set.join(QLatin1Char(' '));
}

// Every flag on and a sub-type that no image gives, so a routine that only
// ever sets a flag (and never clears it) shows. The type-0 firmware bands
// are assigned for type 0 only; the type switch clears them for the others.
void PoisonFlags(TLoggerType type)
{
    // Going through the same table as Snapshot() keeps both in step: a flag that is compared is
    // also one that started out wrong.
    for (const TFlagRef& f : IdentityFlagList)
        f.flag() = true;
    // For other types the live path does not call SetRoderEepromFlags(), so bands left on here
    // would stay on and fail the comparison.
    if (type != PelluneRoderNr)
        RoderFirmware12To14() = RoderFirmware15To17() = RoderFirmware22Up() = false;
    CurrentLogger().SetSubTypeActive(true);
    SubTypeIndex() = 9;
    // 7 is neither 1.5 nor 2, the two values in the expected texts, so the identity has to write
    // this entry itself.
    BytesPerMeasurement()[TavikQuelpNr] = 7.0f;
}

// One recorder and its expected result. The sub-type code is read per type: 64 gives index 3 for
// TavikCTDNr but 4 for PelluneCTDnr, while 16 and 32 give 1 and 2 where the type has sub-types.
struct TIdentityCase {
    TLoggerType type;
    uint8_t version;
    uint16_t serial;
    uint8_t subTypeByte;  // register 1
    uint8_t memoryCode;   // register 11
    const char* expected;  // Snapshot() of the right classification
};

// bpm3 is the bytes per measurement of type 3 after the identity: 2 for the
// 16-bit Quelp, else 1.5.
const TIdentityCase IdentityCases[] = {
    {TavikCTDNr, 7, 500, 0, 0, "TavikCtdOldIndON sub=0/0 bpm3=1.5"},
    {TavikCTDNr, 20, 100, 64, 0, "CtdNewCond sub=1/3 bpm3=1.5"},
    {TavikCTDNr, 9, 10620, 0, 0, "CtdNewCond sub=0/0 bpm3=1.5"},
    {PelluneGTnr, 1, 300, 0, 0, "PelluneGtOldIndON sub=0/0 bpm3=1.5"},
    {TavikQuelpHRTNr, 6, 300, 0, 0, "TavikQuelpHrtOldIndON sub=0/0 bpm3=1.5"},
    {TavikQuelpHRTNr, 30, 300, 0, 0, "QuelpHrtV30 sub=0/0 bpm3=1.5"},
    {TavikQuelpRfHrtNr, 30, 300, 0, 0, "QuelpRfHrtV30 sub=0/0 bpm3=1.5"},
    {TavikMagneticNr, 4, 535, 0, 0, "TavikMagneticOldIndON sub=0/0 bpm3=1.5"},
    {TavikMagneticNr, 8, 535, 0, 0, "MagneticAbove7 sub=0/0 bpm3=1.5"},
    {PelluneRoderNr, 13, 600, 0, 15, "RoderFirmware12To14 RoderEepromSize2 sub=0/0 bpm3=1.5"},
    {PelluneRoderNr, 16, 600, 0, 31, "RoderFirmware15To17 RoderEepromSize3 sub=0/0 bpm3=1.5"},
    {PelluneRoderNr, 22, 600, 0, 23, "RoderFirmware22Up RoderEepromSize2 sub=0/0 bpm3=1.5"},
    {PelluneRoderNr, 18, 600, 0, 23, "sub=0/0 bpm3=1.5"},  // between the bands
    {PelluneRoderNr, 12, 549, 0, 7, "OldIdentity RoderFirmware12To14 sub=0/0 bpm3=1.5"},
    {TavikTarvoNr, 7, 999, 16, 0, "TarvoEchoedSettings sub=0/0 bpm3=1.5"},  // no sub-type below 11
    {TavikTarvoNr, 16, 1000, 16, 11, "TarvoVariant11 sub=1/1 bpm3=1.5"},
    {TavikKestoNr, 10, 300, 0, 11, "KestoVariant11 sub=0/0 bpm3=1.5"},
    {TavikKestoNr, 14, 300, 0, 11, "sub=0/0 bpm3=1.5"},
    {TavikQuelpNr, 30, 300, 0, 0, "QuelpSubType2 sub=1/1 bpm3=2"},  // newer Quelp: always sub-type 1
    {TavikQuelpNr, 14, 300, 0, 0, "QuelpV14 sub=0/0 bpm3=1.5"},
    {PelluneCTDnr, 3, 300, 64, 2, "PelluneCtdVariant2 PelluneVariant2 sub=1/4 bpm3=1.5"},
    {TavikZibboNr, 11, 300, 32, 0, "ZibboV11Sub sub=1/2 bpm3=1.5"},
    {TavikZibboNr, 11, 300, 48, 0, "sub=0/0 bpm3=1.5"},  // unknown sub-type code
    {TavikZibboRFnr, 3, 300, 16, 0, "sub=0/0 bpm3=1.5"},  // never a sub-type
    {PelluneTiltNr, 23, 216, 0x80, 0, "PelluneTiltAbove22 TiltSerialVariant sub=0/0 bpm3=1.5"},
    {PelluneTiltNr, 9, 221, 0, 0, "sub=0/0 bpm3=1.5"},
    {PelluneTDNr, 14, 5, 0x80, 2, "PelluneVariant2 TiltSerialVariant sub=0/0 bpm3=1.5"},
    {TavikTiltNr, 5, 5, 0x80, 0, "sub=0/0 bpm3=1.5"},  // bit 7 counts only on rechargeable types
    {TavikTarvoHRTnr, 6, 300, 0, 0, "HeartNewLayout sub=0/0 bpm3=1.5"},
    {TavikTarvoHRTnr, 5, 300, 0, 0, "sub=0/0 bpm3=1.5"},
    {TavikKestoHrtNr, 1, 300, 0, 0, "HeartNewLayout sub=0/0 bpm3=1.5"},
    {TavikKestoHrtActG2Nr, 37, 300, 0, 0, "ActivityType KestoHrtActG2V37 sub=0/0 bpm3=1.5"},
    {TavikKestoActivityNr, 9, 300, 0, 0, "ActivityType sub=0/0 bpm3=1.5"},
};

// Builds the register image that belongs to a case. Register addresses count from 1 and the byte
// array from 0, so register n sits at image[n - 1]: the version in register 9 goes to image[8].
QByteArray ImageFor(const TIdentityCase& c)
{
    // The length comes from the type table and the rest is zero, so a register that a case does
    // not name reads as 0.
    QByteArray image(LoggerTypeTable[c.type].MaxInd, '\0');
    image[0] = static_cast<char>(c.subTypeByte);
    // The serial is stored low byte first in registers 4 and 5. Serial 500 is 0x01F4, which gives
    // 0xF4 here and 0x01 in the next byte.
    image[3] = static_cast<char>(c.serial & 0xFF);
    image[4] = static_cast<char>(c.serial >> 8);
    image[8] = static_cast<char>(c.version);
    image[10] = static_cast<char>(c.memoryCode);
    image[42] = 7;  // sequence number 7
    return image;
}

class IdentityFlagsTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        // The application type is changed for the test, so the old value is kept for TearDown() to
        // put back.
        savedApplication = ApplicationType();
        SetApplicationType(atOrbanel);
    }
    void TearDown() override
    {
        // The base class closes the link first, while the globals it may use still hold the test's
        // values. The application type and the globals are reset after that.
        SimLinkTest::TearDown();
        SetApplicationType(savedApplication);
        ResetGlobals();
    }
    TApplicationType savedApplication = atInvalid;

    // The identity as a connection reads it: serial from the identity
    // answer, type and version from the type/version command, then the
    // sub-type and variants from the register image read from the recorder.
    void IdentifyLive(TLoggerType type)
    {
        // An ASSERT in this helper leaves just the helper, not the test that called it. Callers
        // therefore have to check HasFatalFailure() before they use the result.
        ASSERT_TRUE(SendCommandReadReply(10, 4));
        // Reply bytes start at index 1, with the serial low byte at 3 and the high byte at 4. For
        // serial 500 that is 1 * 256 + 244.
        CurrentLogger().SetSerialNumber(DataBuffer()[4] * 256 + DataBuffer()[3]);
        ASSERT_TRUE(SendCommandReadReply(LoggerTypeTable[type].CmVNr, 2));
        TLoggerType detected = type;
        ASSERT_TRUE(FindLoggerTypeByCode(DataBuffer()[1], detected));
        ASSERT_EQ(detected, type);
        SetRecordVersion(DataBuffer()[2]);
        // Serial and version have to be set by now, because the old-firmware flags depend on both:
        // type 0 with version 12 and serial 549 counts as OldIdentity, while version 13 with
        // serial 600 does not.
        SetOldFirmwareFlags(detected);
        if (type == PelluneRoderNr)
            SetRoderEepromFlags();
        // The size is asked for after the old-firmware flags are set, since an older layout can
        // have a shorter image. Taken earlier, it could request more bytes than that layout has.
        const uint16_t size = CurrentLogger().GetMaxIndSize();
        ASSERT_TRUE(SendCommandReadReply(6, size));
        TRegisterImage read(size);
        // Buffer and image both count from 1 here, so register 1 is taken from DataBuffer()[1] and
        // index 0 is skipped.
        read.SetBytes(1, DataBuffer().data() + 1, size);
        SetSubTypeMode(read);
        SetVariantFlags(read);
    }
};

// Each case runs twice. The simulated recorder is identified over the link and compared with the
// expected text, then its image goes through a file and has to give the same snapshot without a
// connection.
TEST_F(IdentityFlagsTest, LiveAndStoredIdentityGiveTheSameFlags)
{
    const QString dir = MakeTempDir();
    for (const TIdentityCase& c : IdentityCases) {
        // The byte-sized fields are cast to int because a stream would otherwise print them as
        // characters.
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " version " << int(c.version) << " serial "
                                        << c.serial << " byte1 " << int(c.subTypeByte) << " byte11 "
                                        << int(c.memoryCode));
        RecorderConfig config = Config(c.type);
        // Version and serial are given to the simulator and also written into the image, so the
        // identity commands and the registers describe the same recorder.
        config.version = c.version;
        config.serial = c.serial;
        config.image = ImageFor(c);
        config.noAckCommands = std::set<uint8_t>{12};
        config.recorderBaud = LoggerTypeTable[c.type].Baud;
        Connect(config);
        if (HasFatalFailure())
            return;

        // The poisoning comes after Connect(), so flags that connecting may have set cannot pass
        // for results of the identity steps.
        PoisonFlags(c.type);
        IdentifyLive(c.type);
        if (HasFatalFailure())
            return;
        const QString live = Snapshot();
        EXPECT_EQ(live.toStdString(), c.expected);
        EXPECT_EQ(RecVersionText(), QString::number(c.version));
        // This repeats the rule for the echo flag apart from the table: type TavikTarvoNr, serial
        // below 1000 and version below 8. Version 7 with serial 999 meets it, version 16 with
        // serial 1000 does not.
        EXPECT_EQ(TarvoEchoedSettings(), c.type == TavikTarvoNr && c.serial < 1000 && c.version < 8);

        // The stored file of the same recorder.
        const QString path = QDir(dir).filePath(QStringLiteral("R%1.RID").arg(int(c.type)));
        // The file is written from the simulator's own image, not from the case, and before the
        // simulator is stopped.
        ASSERT_TRUE(TRegisterImage::FromByteArray(sim->image()).WriteFile(path));
        DisconnectRecorder();
        sim->stop();

        // The flags are spoiled again and serial and version are set to 0, so nothing from the
        // live pass can make the stored pass look right. The recorder type is left as it is.
        PoisonFlags(c.type);
        CurrentLogger().SetSerialNumber(0);
        CurrentLogger().SetRecVersion(0);
        RIDImage() = TRegisterImage();
        ASSERT_TRUE(RIDImage().ReadFile(path));
        ApplyRidIdentity();
        EXPECT_EQ(Snapshot(), live);
        EXPECT_EQ(CurrentLogger().SerialNumber(), c.serial);
        EXPECT_EQ(CurrentLogger().RecVersion(), c.version);
    }
}

TEST_F(IdentityFlagsTest, MeasurementImageGivesFlagsAndSequenceNumber)
{
    ResetLinkForTest(TavikZibboNr);
    const TIdentityCase c{TavikZibboNr, 11, 300, 32, 0, ""};
    QByteArray image = ImageFor(c);
    // Registers 43 and 44 hold the sequence number low byte first, so 2 and 1 give 1 * 256 + 2 =
    // 258. Using both bytes shows that the high one is read.
    image[42] = 2;  // sequence number 0x0102 = 258
    image[43] = 1;
    MIDImage() = TRegisterImage::FromByteArray(image);
    PoisonFlags(TavikZibboNr);
    ApplyMidIdentity();
    EXPECT_EQ(Snapshot(), QStringLiteral("ZibboV11Sub sub=1/2 bpm3=1.5"));
    EXPECT_EQ(CurrentLogger().RecVersion(), 11);
    EXPECT_EQ(RecVersionText(), QStringLiteral("11"));
    EXPECT_EQ(ImageSequenceNumber(), 258);
    EXPECT_EQ(ImageSequenceText(), QStringLiteral("258"));
}

TEST_F(IdentityFlagsTest, RidIdentitySizesTheBuffersBeforeReadingTheSubType)
{
    ResetLinkForTest(TavikCTDNr);
    RIDImage() = TRegisterImage::FromByteArray(ImageFor({TavikCTDNr, 7, 500, 64, 0, ""}));
    QStringList calls;
    // The handler records what is known at the moment the buffers are sized. The text 7/500/0
    // means that version and serial are set while the sub-type index still has its starting value.
    AllocateRecorderBuffersHandler() = [&] {
        // Version and serial are known, the sub-type not yet.
        calls.append(QStringLiteral("%1/%2/%3")
                         .arg(CurrentLogger().RecVersion())
                         .arg(CurrentLogger().SerialNumber())
                         .arg(SubTypeIndex()));
    };
    SubTypeIndex() = 0;
    ApplyRidIdentity();
    // Comparing with a list of one entry also checks that the buffers were sized exactly once.
    EXPECT_EQ(calls, QStringList{QStringLiteral("7/500/0")});
    EXPECT_EQ(SubTypeIndex(), 3);
    EXPECT_TRUE(TavikCtdOldIndON());
    // The older layout of this firmware is the shorter image.
    EXPECT_EQ(CurrentLogger().GetMaxIndSize(), 475);
}

TEST_F(IdentityFlagsTest, ShortImageIsReadAsZeroBytes)
{
    ResetLinkForTest(TavikZibboNr);
    // The image ends at register 5, so the version in register 9 lies beyond it and has to come
    // out as 0, while the serial in registers 4 and 5 is still complete.
    RIDImage() = TRegisterImage(5, 0);
    RIDImage()[1] = 16;
    RIDImage()[4] = 0x34;
    RIDImage()[5] = 0x12;
    ApplyRidIdentity();
    EXPECT_EQ(CurrentLogger().SerialNumber(), 0x1234);
    EXPECT_EQ(CurrentLogger().RecVersion(), 0);
    EXPECT_EQ(SubTypeIndex(), 1);
}

TEST(IdentityFlagBandsTest, MagneticFormatFlags)
{
    struct {
        TLoggerType type;
        uint8_t version;
        int serial;
        bool newFormat;
        bool version2;
    } const cases[] = {
        {TavikMagneticNr, 3, 900, false, false}, {TavikMagneticNr, 4, 534, false, false},
        {TavikMagneticNr, 4, 535, true, false},  {TavikMagneticNr, 5, 1, true, true},
        {TavikMagneticNr, 9, 1, true, true},
        // Other types never carry the magnetic formats, whatever their firmware.
        {TavikKestoNr, 9, 1, false, false},      {TavikCompTiltNr, 5, 900, false, false},
    };
    UseAllRecorderTypes();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " version " << int(c.version) << " serial "
                                        << c.serial);
        CurrentLogger().SetTypeNr(c.type);
        CurrentLogger().SetRecVersion(c.version);
        CurrentLogger().SetSerialNumber(c.serial);
        // Both flags start as the opposite of the expected value, so the routine has to assign
        // them in both directions.
        MagneticNewFormat() = !c.newFormat;
        MagneticVersion2() = !c.version2;
        SetMagneticVersionFlags();
        EXPECT_EQ(MagneticNewFormat(), c.newFormat);
        EXPECT_EQ(MagneticVersion2(), c.version2);
    }
    // These tests have no fixture, so they reset the globals themselves at the end.
    ResetGlobals();
}

TEST(IdentityFlagBandsTest, RoderBandsClearEachOther)
{
    // The versions sit on both sides of the band edges: 11 and 12, 14 and 15, 17 and 18, 21 and
    // 22. An empty band means that all three flags must end up off.
    const struct {
        uint8_t version;
        const char* band;
    } cases[] = {{11, ""}, {12, "12"}, {14, "12"}, {15, "15"}, {17, "15"}, {18, ""}, {21, ""}, {22, "22"}, {40, "22"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.version));
        CurrentLogger().SetRecVersion(c.version);
        RoderFirmware12To14() = RoderFirmware15To17() = RoderFirmware22Up() = true;
        SetRoderEepromFlags();
        // This picks the first band that is set and would hide a second one, which is why the
        // flags are also added up below.
        const QString band = RoderFirmware12To14()   ? QStringLiteral("12")
                             : RoderFirmware15To17() ? QStringLiteral("15")
                             : RoderFirmware22Up()   ? QStringLiteral("22")
                                                     : QString();
        EXPECT_EQ(band, QString::fromLatin1(c.band));
        EXPECT_EQ(int(RoderFirmware12To14()) + int(RoderFirmware15To17()) + int(RoderFirmware22Up()), band.isEmpty() ? 0 : 1);
    }
    ResetGlobals();
}

}  // namespace
