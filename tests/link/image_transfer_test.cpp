// Register-image steps that meet the command buffer: the PC clock in the
// recorder's BCD forms, identity and generation checks of an identity reply,
// the copies between DataBuffer and the images, and the settings upload and
// settings byte against the simulated recorder.
#include <gtest/gtest.h>

#include <ctime>

#include "foundation/date_time.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/recorder_state.h"
#include "link/command_primitives.h"
#include "link/image_transfer.h"
#include "link_test_support.h"
#include "test_support.h"

using namespace recsim;

namespace {

// Buffer and image tests: no port is opened.
class ImageBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The globals are cleared before the link is prepared, so each test starts with
        // TavikZibboNr unless it selects another type.
        ResetGlobals();
        ResetLinkForTest(TavikZibboNr);
    }
    void TearDown() override
    {
        // The clock override is global. Left in place, it would give later tests the fixed time of
        // this one.
        SetClockOverride(nullptr);
        ResetGlobals();
    }

    // Sets the type, version and serial of the current logger and nothing more. The recorder name
    // and the old-layout flags stay as they were, so tests that depend on them set them
    // separately.
    static void Select(TLoggerType type, int version = 1, int serial = 0)
    {
        CurrentLogger().SetTypeNr(type);
        CurrentLogger().SetRecVersion(static_cast<uint8_t>(version));
        CurrentLogger().SetSerialNumber(serial);
    }

    // Places bytes where a recorder's reply would be, from index 1 on. Values are cut to one byte,
    // and bytes after the given ones keep their old content.
    static void Reply(std::initializer_list<int> bytes)
    {
        int i = 1;
        for (int b : bytes)
            DataBuffer()[static_cast<size_t>(i++)] = static_cast<uint8_t>(b);
    }

    // Returns a copy of a part of DataBuffer, so it can be compared with an expected byte array in
    // one step.
    static QByteArray Buffer(int first, int count)
    {
        return QByteArray(reinterpret_cast<const char*>(DataBuffer().data() + first), count);
    }
};

// --- PC clock

struct ClockCase {
    const char* name;
    TLoggerType type;
    int version;
    int hour;
    int minute;
    std::array<uint8_t, 6> bytes;  // day, month, year, second, minute, hour
};

TEST_F(ImageBufferTest, PutPcTimeInBufferCodesTheClockForTheFirmware)
{
    // The values are BCD, so 30 minutes is 0x30. In the 12-hour form 0x20 marks the afternoon:
    // 13:30 is hour 1 plus 0x20, giving 0x21, and 12:30 gives 0x32. Midnight is hour 12 without
    // the mark, 0x12.
    const ClockCase cases[] = {
        // Zibbo takes the 24-hour hour byte from version 3 on.
        {"00:30 12-hour", TavikZibboNr, 2, 0, 30, {0x05, 0x03, 0x24, 0x09, 0x30, 0x12}},
        {"12:30 12-hour", TavikZibboNr, 2, 12, 30, {0x05, 0x03, 0x24, 0x09, 0x30, 0x32}},
        {"13:30 12-hour", TavikZibboNr, 2, 13, 30, {0x05, 0x03, 0x24, 0x09, 0x30, 0x21}},
        {"23:59 12-hour", TavikZibboNr, 2, 23, 59, {0x05, 0x03, 0x24, 0x09, 0x59, 0x31}},
        {"00:30 24-hour", TavikZibboNr, 3, 0, 30, {0x05, 0x03, 0x24, 0x09, 0x30, 0x00}},
        {"12:30 24-hour", TavikZibboNr, 3, 12, 30, {0x05, 0x03, 0x24, 0x09, 0x30, 0x12}},
        {"13:30 24-hour", TavikZibboNr, 3, 13, 30, {0x05, 0x03, 0x24, 0x09, 0x30, 0x13}},
        {"never 24-hour", TavikTarvoNr, 40, 13, 30, {0x05, 0x03, 0x24, 0x09, 0x30, 0x21}},
        {"bird below 7", TavikBirdNr, 6, 13, 30, {0x05, 0x03, 0x24, 0x09, 0x30, 0x21}},
        {"bird from 7", TavikBirdNr, 7, 13, 30, {0x05, 0x03, 0x24, 0x09, 0x30, 0x13}},
        // Fixed year byte of some firmware versions.
        {"QuelpRF 7", TavikQuelpRFNr, 7, 13, 30, {0x05, 0x03, 0x02, 0x09, 0x30, 0x13}},
        {"QuelpRF 8", TavikQuelpRFNr, 8, 13, 30, {0x05, 0x03, 0x24, 0x09, 0x30, 0x13}},
        {"Quelp 16", TavikQuelpNr, 16, 13, 30, {0x05, 0x03, 0x24, 0x09, 0x30, 0x13}},
        {"Quelp 17", TavikQuelpNr, 17, 13, 30, {0x05, 0x03, 0x02, 0x09, 0x30, 0x13}},
        {"Quelp 18", TavikQuelpNr, 18, 13, 30, {0x05, 0x03, 0x24, 0x09, 0x30, 0x13}},
        {"ZibboRF 9", TavikZibboRFnr, 9, 13, 30, {0x05, 0x03, 0x02, 0x09, 0x30, 0x13}},
        {"ZibboRF 10", TavikZibboRFnr, 10, 13, 30, {0x05, 0x03, 0x24, 0x09, 0x30, 0x13}},
    };
    for (const ClockCase& c : cases) {
        Select(c.type, c.version);
        // The 700 milliseconds check that the second is cut and not rounded: it has to stay 9.
        SetFixedClock(EncodeDateTime(2024, 3, 5, c.hour, c.minute, 9, 700));
        // Seven marker bytes are placed although the clock takes six. The seventh must survive,
        // which shows that nothing is written past the hour.
        Reply({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
        PutPcTimeInBuffer();
        EXPECT_EQ(Buffer(1, 6), QByteArray(reinterpret_cast<const char*>(c.bytes.data()), 6)) << c.name;
        EXPECT_EQ(DataBuffer()[7], 0xEE) << c.name;
    }
}

TEST_F(ImageBufferTest, PutPcTimeInBufferGivesTheSatelliteTagUtc)
{
    const ScopedTimeZone zone("Europe/Berlin");
    Select(PTHverixNr, 20);
    // 01:30 on 1 July in Berlin is 23:30 UTC on 30 June, so the conversion has to carry into the
    // day and the month as well as the hour.
    SetFixedClock(EncodeDateTime(2024, 7, 1, 1, 30, 0, 0));  // summer time, UTC+2
    PutPcTimeInBuffer();
    const uint8_t utc[] = {0x30, 0x06, 0x24, 0x00, 0x30, 0x23};
    EXPECT_EQ(Buffer(1, 6), QByteArray(reinterpret_cast<const char*>(utc), 6));

    Select(TavikKestoHrtNr, 5);  // keeps local time
    PutPcTimeInBuffer();
    const uint8_t local[] = {0x01, 0x07, 0x24, 0x00, 0x30, 0x01};
    EXPECT_EQ(Buffer(1, 6), QByteArray(reinterpret_cast<const char*>(local), 6));
}

// --- Identity and generation

TEST_F(ImageBufferTest, CheckRecorderIdentityOfAConnectedRecorderGoesByItsName)
{
    RecorderConnected() = true;
    const uint8_t code = TypeCodes[TavikZibboNr];
    Select(TavikZibboNr, 10, 1234);
    CurrentLogger().SetRecorderName();  // "N1234"

    // The reply holds the type code, the version and the serial low byte first. 1234 is 0x04D2, so
    // 0xD2 comes before 0x04, and 0xD3 in the next reply makes it 1235.
    Reply({code, 10, 0xD2, 0x04});
    EXPECT_TRUE(CheckRecorderIdentity());
    Reply({code, 10, 0xD3, 0x04});
    EXPECT_FALSE(CheckRecorderIdentity());
    // The serial is right again and just the type code differs, so the refusal must come from the
    // code.
    Reply({code ^ 0xFF, 10, 0xD2, 0x04});
    EXPECT_FALSE(CheckRecorderIdentity());

    // The serial text is padded to four digits, the name is compared exactly.
    Select(TavikZibboNr, 10, 56);
    CurrentLogger().RecorderName = "N0056";
    Reply({code, 10, 56, 0});
    EXPECT_TRUE(CheckRecorderIdentity());
    CurrentLogger().RecorderName = "N56";
    EXPECT_FALSE(CheckRecorderIdentity());

    // The first Quelp-HRT recorders carry the letter V.
    Select(TavikQuelpHRTNr, 5, 100);
    CurrentLogger().SetRecorderName();
    EXPECT_EQ(CurrentLogger().RecorderName, "V0100");
    Reply({TypeCodes[TavikQuelpHRTNr], 5, 100, 0});
    EXPECT_TRUE(CheckRecorderIdentity());
    // A second type code can be tested only where it differs from the first; otherwise this would
    // repeat the check above.
    if (TypeCodesAlt[TavikQuelpHRTNr] != TypeCodes[TavikQuelpHRTNr]) {
        Reply({TypeCodesAlt[TavikQuelpHRTNr], 5, 100, 0});
        EXPECT_TRUE(CheckRecorderIdentity());
    }
}

TEST_F(ImageBufferTest, CheckRecorderIdentityWithoutConnectionGoesByTheImageSerial)
{
    RecorderConnected() = false;
    // The logger's own serial is 9999 on purpose. A match with 40000 then shows that the serial in
    // ParameterImage() is the one compared.
    Select(TavikKestoNr, 10, 9999);
    ParameterImage() = TRegisterImage(CurrentLogger().GetMaxIndSize());
    // 40000 is 0x9C40 and does not fit a signed 16-bit number, so the comparison has to treat the
    // serial as unsigned.
    ParameterImage().SetWord(4, 40000);
    Reply({TypeCodes[TavikKestoNr], 10, 0x40, 0x9C});  // 40000
    EXPECT_TRUE(CheckRecorderIdentity());
    Reply({TypeCodes[TavikKestoNr], 10, 0x41, 0x9C});
    EXPECT_FALSE(CheckRecorderIdentity());
    const uint8_t otherCode = 0xFE;  // neither of the Kesto's codes
    // These two checks guard the test itself: if 0xFE were a valid code for this type, the refusal
    // below would mean nothing.
    ASSERT_NE(otherCode, TypeCodes[TavikKestoNr]);
    ASSERT_NE(otherCode, TypeCodesAlt[TavikKestoNr]);
    Reply({otherCode, 10, 0x40, 0x9C});
    EXPECT_FALSE(CheckRecorderIdentity());
}

TEST_F(ImageBufferTest, CheckIdGenerationComparesOldAndNewSerials)
{
    struct Case {
        int recorder, image;
        bool same;
        const char* message;
        bool oldIdentity;  // after the check; starts as the opposite of a change
    };
    // Serials up to 549 are old and those from 550 on are new. On a mismatch the message names the
    // image's generation first, then the recorder's, and OldIdentity takes that of the image. On a
    // match OldIdentity stays untouched, as 600 with 700 shows: both are new, yet the flag remains
    // true.
    const Case cases[] = {
        {549, 550, false, "The RBD-ID/Recorder-ID are New/Old types", false},
        {550, 549, false, "The RBD-ID/Recorder-ID are Old/New types", true},
        {600, 700, true, "", true},
        {100, 200, true, "", true},
        {0, 549, true, "", true},
    };
    Select(PelluneRoderNr, 7);
    for (const Case& c : cases) {
        ParameterImage() = TRegisterImage(CurrentLogger().GetMaxIndSize());
        ParameterImage().SetWord(4, static_cast<uint16_t>(c.image));
        Reply({TypeCodes[PelluneRoderNr], 7, c.recorder & 0xFF, c.recorder >> 8});
        // For a mismatch the flag starts as the opposite of the expected value, so the check has
        // to change it. For a match it starts as true and has to stay true.
        OldIdentity() = c.same ? true : !c.oldIdentity;
        // The old text must be gone after a successful check too, so an unchanged message would
        // fail the test.
        QString message = "stale";
        EXPECT_EQ(CheckIdGeneration(message), c.same) << c.recorder << "/" << c.image;
        EXPECT_EQ(message, c.message) << c.recorder << "/" << c.image;
        EXPECT_EQ(OldIdentity(), c.oldIdentity) << c.recorder << "/" << c.image;
    }
}

// --- Copies through the buffer

TEST_F(ImageBufferTest, CopiesBetweenBufferAndImages)
{
    Select(TavikTarvoNr);
    const int last = CurrentLogger().GetMaxIndSize();
    // The pattern runs one index past the image. That extra byte is checked at the end to show
    // that the copy back into the buffer stops at the last register.
    for (int a = 0; a <= last + 1; ++a)
        DataBuffer()[static_cast<size_t>(a)] = static_cast<uint8_t>(a * 3 + 1);

    // The image starts with 5 registers, so the copy has to resize it to the size of the current
    // recorder. The size is asserted first because the loop reads up to the last address.
    TRegisterImage image(5);
    CopyBufferToImage(image);
    ASSERT_EQ(image.Size(), last);
    for (int a = 1; a <= last; ++a)
        ASSERT_EQ(image[a], static_cast<uint8_t>(a * 3 + 1)) << a;

    ParameterImage() = TRegisterImage(last);
    for (int a = 1; a <= last; ++a)
        ParameterImage()[a] = static_cast<uint8_t>(255 - a);
    CopyParameterImageToBuffer();
    for (int a = 1; a <= last; ++a)
        ASSERT_EQ(DataBuffer()[static_cast<size_t>(a)], static_cast<uint8_t>(255 - a)) << a;
    EXPECT_EQ(DataBuffer()[static_cast<size_t>(last + 1)], static_cast<uint8_t>((last + 1) * 3 + 1));
}

TEST_F(ImageBufferTest, CopySettingsToBufferTakesTheWritablePart)
{
    struct Case {
        TLoggerType type;
        bool oldLayout;
        int count;
        std::vector<std::pair<int, int>> ranges;  // buffer index -> image address, in blocks
    };
    // With two blocks, indexes 1 to 117 come from addresses 16 to 132 and indexes 118 to 148 from
    // 201 to 231. The older layout has the same count of 148 but takes one run, from 16 to 163.
    const Case cases[] = {
        {TavikZibboNr, false, 117, {{1, 16}}},
        {PTHverixNr, false, 306, {{1, 15}}},
        {TavikKestoHrtNr, false, 148, {{1, 16}, {118, 201}}},
        {TavikQuelpHRTNr, false, 148, {{1, 16}, {118, 201}}},
        {TavikQuelpHRTNr, true, 148, {{1, 16}}},  // the older layout writes one block
        {TavikKestoHrtActG2Nr, false, 185, {{1, 16}}},
    };
    for (const Case& c : cases) {
        ResetGlobals("foundation");
        ResetLinkForTest(c.type);
        // The layout flag is set after the resets, which could otherwise clear it before
        // CopySettingsToBuffer() reads it.
        TavikQuelpHrtOldIndON() = c.oldLayout;
        const int size = LoggerTypeTable[c.type].MaxInd;
        ParameterImage() = TRegisterImage(size);
        // With modulo 251, two addresses share a value only if they lie a multiple of 251 apart,
        // so a block copied with a small offset is noticed.
        for (int a = 1; a <= size; ++a)
            ParameterImage()[a] = static_cast<uint8_t>(a % 251);
        std::fill(DataBuffer().begin(), DataBuffer().begin() + 2048, 0xEE);

        EXPECT_EQ(CopySettingsToBuffer(), c.count) << int(c.type);
        for (int i = 1; i <= c.count; ++i) {
            // the block that holds buffer index i
            auto block = c.ranges.begin();
            // The last block that starts at or before i wins, which requires the ranges to be
            // listed in rising order. Index 120 falls in the block {118, 201} and so comes from
            // address 201 + 120 - 118 = 203.
            for (auto it = c.ranges.begin(); it != c.ranges.end(); ++it)
                if (it->first <= i)
                    block = it;
            const int address = block->second + i - block->first;
            ASSERT_EQ(DataBuffer()[static_cast<size_t>(i)], address % 251)
                << "type " << int(c.type) << " index " << i;
        }
        EXPECT_EQ(DataBuffer()[static_cast<size_t>(c.count + 1)], 0xEE) << int(c.type);
    }
}

// --- Against the simulated recorder

class ImageTransferSimTest : public SimLinkTest {
protected:
    void TearDown() override
    {
        SimLinkTest::TearDown();
        ResetGlobals();
    }

    // A test that leaves no reply missing gives the PC's reads as long as
    // the recorder waits.
    void Start(TLoggerType type, int version, int readConstantMs = TestReplyTimeoutMs)
    {
        // Globals are reset before connecting, so a loop can call this for one recorder after
        // another. The version is set on the PC side as well, because the functions under test
        // read it from the current logger.
        ResetGlobals();
        RecorderConfig c = Config(type);
        c.version = static_cast<uint8_t>(version);
        c.handshakeTimeoutMs = PatientRecorderWaitMs;
        Connect(c, readConstantMs);
        CurrentLogger().SetRecVersion(static_cast<uint8_t>(version));
        // The log is cleared once the recorder is idle. Cleared earlier, it could still receive
        // bytes from connecting, and the tests that count commands would see them.
        ASSERT_TRUE(sim->waitForIdle(PatientRecorderWaitMs));
        sim->clearLog();
    }
};

TEST_F(ImageTransferSimTest, SettingsUploadLandsAtTheRecordersSettingsAddresses)
{
    struct Case {
        TLoggerType type;
        int version;
        std::vector<std::pair<int, int>> written;  // image address ranges
    };
    const Case cases[] = {
        {TavikZibboNr, 10, {{16, 132}}},
        {TavikKestoHrtNr, 5, {{16, 132}, {201, 231}}},
        {PTHverixNr, 20, {{15, 320}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        Start(c.type, c.version, PatientRecorderWaitMs);
        // The image before the upload is kept because addresses outside the written ranges must
        // hold the same bytes afterwards.
        const QByteArray before = sim->image();
        const int size = CurrentLogger().GetMaxIndSize();
        ParameterImage() = TRegisterImage(size);
        for (int a = 1; a <= size; ++a)
            ParameterImage()[a] = static_cast<uint8_t>((a * 7) ^ 0x5A);

        const int count = CopySettingsToBuffer();
        // The acknowledged write needs the echo mode that fits the firmware: 2 below the version
        // that brings the settings byte, 1 from that version on.
        const int echoMode = c.version < SettingsByteMinVersion[c.type] ? 2 : 1;
        ASSERT_TRUE(SendCommandWriteAcked(LoggerTypeTable[c.type].CmHNr, static_cast<uint16_t>(count), echoMode));
        // The recorder may still be storing data when the write returns, so the image is read once
        // it is idle.
        ASSERT_TRUE(sim->waitForIdle(PatientRecorderWaitMs));

        const QByteArray after = sim->image();
        for (int a = 1; a <= size; ++a) {
            bool written = false;
            for (auto [first, last] : c.written)
                written = written || (a >= first && a <= last);
            // Inside a range the recorder must hold the new settings byte, elsewhere the old one.
            // Addresses count from 1 and the byte arrays from 0, hence a - 1.
            const uint8_t expected = written ? ParameterImage()[a] : static_cast<uint8_t>(before[a - 1]);
            ASSERT_EQ(static_cast<uint8_t>(after[a - 1]), expected) << "address " << a;
        }
        DisconnectRecorder();
        sim->stop();
    }
}

TEST_F(ImageTransferSimTest, SendSettingsByteOnlyFromTheSettingsByteFirmware)
{
    Start(TavikKestoHrtNr, 1);
    EXPECT_TRUE(SendSettingsByte(3));
    ASSERT_TRUE(sim->waitForIdle());
    EXPECT_EQ(sim->state().settingsByte, 3);
    EXPECT_EQ(static_cast<uint8_t>(sim->image()[44]), 3);  // address 45
    // Exactly one command 14 is expected. The count starts from zero because Start() clears the
    // log.
    EXPECT_EQ(sim->commandCount(14), 1);
}

TEST_F(ImageTransferSimTest, SendSettingsByteBelowItsFirmwareSendsNothing)
{
    const std::pair<TLoggerType, int> cases[] = {{TavikZibboNr, 10}, {TavikQuelpNr, 19}};
    for (auto [type, version] : cases) {
        Start(type, version);
        EXPECT_FALSE(SendSettingsByte(3)) << int(type);
        ASSERT_TRUE(sim->waitForIdle());
        // A return value of false is not enough here: the recorder must not have received a single
        // byte.
        EXPECT_TRUE(sim->receivedBytes().isEmpty()) << int(type);
        DisconnectRecorder();
        sim->stop();
    }
    // Version 20 is the counterpart to version 19 above, so the two together fix the firmware
    // limit for this type.
    Start(TavikQuelpNr, 20);
    EXPECT_TRUE(SendSettingsByte(1));
    ASSERT_TRUE(sim->waitForIdle());
    EXPECT_EQ(sim->state().settingsByte, 1);
}

TEST_F(ImageTransferSimTest, SendSettingsByteReportsARefusal)
{
    // The default read time is used instead of the patient one, because this test has to wait for
    // an echo that does not come.
    Start(TavikKestoHrtNr, 1);
    Fault f;
    f.kind = FaultKind::NoEcho;
    f.command = 14;
    sim->addFault(f);
    EXPECT_FALSE(SendSettingsByte(3));
    EXPECT_EQ(LastComError(), lecEchoTimeout);
}

}  // namespace
