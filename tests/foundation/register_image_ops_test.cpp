// Register-image operations: the 12-hour hour coding of old recorder
// firmware, BCD date decoding with its fallbacks, the comparison of a written
// image with its read-back, the sequence registers a new sequence clears and
// the values read from a loaded image.
#include <gtest/gtest.h>

#include <set>

#include "foundation/bcd.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image_ops.h"

namespace {

// Gives each test fresh globals and a current logger that knows the whole range of types. The
// functions under test take their images, flags and settings from those globals, so a test sets
// them up first and reads the results from the same place.
class RegisterImageOpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes before the logger is created, so that the logger starts on fresh
        // globals. ReadImageExtrasTakesTheHeartIntervalAndContinuousWord repeats the same two
        // steps for each of its rows.
        ResetGlobals("foundation");
        RArrayOfLoggerType all;
        for (int t = 0; t < LoggerTypeCount; ++t)
            all.push_back(static_cast<TLoggerType>(t));
        CreateCurrentLogger(all);
    }
    void TearDown() override
    {
        // The transfer set by the load correction test captures a local variable by reference.
        // That variable is gone once the test body returns, so the callback has to be removed
        // before anything can call it again.
        SetTlcDefinitionTransfer(nullptr);
        // Otherwise the fixed time of the clock stamp test would reach the tests that run after
        // it.
        SetClockOverride(nullptr);
        ResetGlobals("foundation");
    }

    // Call this before asking for GetMaxIndSize(), since the size of the register area belongs to
    // the selected type.
    static void Select(TLoggerType type, int version = 1)
    {
        CurrentLogger().SetTypeNr(type);
        CurrentLogger().SetRecVersion(static_cast<uint8_t>(version));
    }

    // Writes the bytes from address index onwards and leaves the other addresses at zero. The
    // bytes have to fit: Bcd(9, two bytes, 10) fills 9 and 10, and a third would throw
    // std::out_of_range.
    static TRegisterImage Bcd(int index, std::initializer_list<int> bytes, int size = 20)
    {
        TRegisterImage image(size);
        int a = index;
        for (int b : bytes)
            image[a++] = static_cast<uint8_t>(b);
        return image;
    }
};

// --- 12-hour hour coding

TEST_F(RegisterImageOpsTest, HourTo12HourClockGivesTheRecorderHourByteAfterBcd)
{
    // hour -> BCD byte of the 12-hour form with the afternoon flag 0x20
    const std::pair<int, int> cases[] = {{0, 0x12}, {1, 0x01}, {11, 0x11}, {12, 0x32},
                                         {13, 0x21}, {19, 0x27}, {23, 0x31}};
    for (auto [hour, expected] : cases) {
        uint16_t h = static_cast<uint16_t>(hour);
        // The function leaves a decimal number whose BCD form is the recorder's byte, so the
        // afternoon flag is an added 20. Hour 19 becomes 7 + 20 = 27 and then 0x27; hour 12
        // becomes 32 and 0x32; midnight becomes 12 and 0x12.
        HourTo12HourClock(h);
        EXPECT_EQ(ByteToBcd(h), expected) << "hour " << hour;
    }
}

TEST_F(RegisterImageOpsTest, HourFrom12HourClockInvertsTheCodingForEveryHour)
{
    for (int hour = 0; hour < 24; ++hour) {
        uint16_t coded = static_cast<uint16_t>(hour);
        HourTo12HourClock(coded);
        // Goes the whole way through the BCD byte, as with a real register: 13 becomes 21, 0x21,
        // 21 again and then 13.
        uint8_t decoded = BcdToByte(ByteToBcd(coded));
        HourFrom12HourClock(decoded);
        EXPECT_EQ(decoded, hour);
    }
    // The codes in use are 1 to 12 and 21 to 32, so 40 lies outside both ranges.
    uint8_t other = 40;  // not a value of the coding: unchanged
    HourFrom12HourClock(other);
    EXPECT_EQ(other, 40);
}

// --- BCD dates

TEST_F(RegisterImageOpsTest, DecodeBcdDateTimeFallsBackFieldByField)
{
    struct Case {
        std::initializer_list<int> bytes;  // year, month, day, hour, minute
        TDateTime expected;
    };
    // Two steps show in these rows. First each field is checked alone and, if out of range, takes
    // its lowest value: month 13 becomes 1, hour 24 becomes 0. Then the date is checked as a
    // whole, and a day its month does not have turns the complete date into 1 January 2000, while
    // the time is kept. Years count from 2000, so 0x24 is 2024 and its 29 February is accepted.
    const Case cases[] = {
        {{0x23, 0x05, 0x17, 0x12, 0x34}, EncodeDateTime(2023, 5, 17, 12, 34, 0, 0)},
        {{0x24, 0x02, 0x29, 0x23, 0x59}, EncodeDateTime(2024, 2, 29, 23, 59, 0, 0)},
        // 30 February does not exist; hour 25 and minute 61 fall back to 0
        {{0x23, 0x02, 0x30, 0x25, 0x61}, EncodeDateTime(2000, 1, 1, 0, 0, 0, 0)},
        // an impossible date keeps its time
        {{0x23, 0x02, 0x29, 0x10, 0x15}, EncodeDateTime(2000, 1, 1, 10, 15, 0, 0)},
        // month 13 and day 0 take their lowest values
        {{0x23, 0x13, 0x00, 0x08, 0x00}, EncodeDateTime(2023, 1, 1, 8, 0, 0, 0)},
        {{0x23, 0x04, 0x31, 0x24, 0x30}, EncodeDateTime(2000, 1, 1, 0, 30, 0, 0)},
        {{0x00, 0x00, 0x00, 0x00, 0x00}, EncodeDateTime(2000, 1, 1, 0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        // Starting at address 5 shows that the fields are counted from the given address and not
        // from the start of the image.
        const TRegisterImage image = Bcd(5, c.bytes);
        EXPECT_DOUBLE_EQ(DecodeBcdDateTime(image, 5), c.expected) << "byte 1 " << *c.bytes.begin();
    }
}

TEST_F(RegisterImageOpsTest, DecodeBcdDateTimeBeyondTheImageReadsZeroBytes)
{
    // From address 9 only year and month lie inside ten addresses. Day, hour and minute would be
    // at 11 to 13, where plain indexing throws; the decoder takes them as zero, and the zero day
    // then becomes 1.
    EXPECT_DOUBLE_EQ(DecodeBcdDateTime(TRegisterImage(10), 9), EncodeDate(2000, 1, 1));
    // the month byte is the image's last address
    EXPECT_DOUBLE_EQ(DecodeBcdDateTime(Bcd(9, {0x23, 0x05}, 10), 9), EncodeDate(2023, 5, 1));
}

TEST_F(RegisterImageOpsTest, ClampOrDefault)
{
    // A value outside the range goes to the minimum on either side, also when it is too high: 13
    // in 1 to 12 becomes 1, not 12. Both limits belong to the range, and the result tells whether
    // the value was inside.
    const struct {
        uint16_t value, min, max, after;
        bool inside;
    } cases[] = {{5, 1, 12, 5, true}, {1, 1, 12, 1, true}, {12, 1, 12, 12, true},
                 {0, 1, 12, 1, false}, {13, 1, 12, 1, false}, {65535, 0, 59, 0, false}};
    for (const auto& c : cases) {
        uint16_t v = c.value;
        EXPECT_EQ(ClampOrDefault(v, c.min, c.max), c.inside) << c.value;
        EXPECT_EQ(v, c.after) << c.value;
    }
}

// --- Written image against its read-back

TEST_F(RegisterImageOpsTest, CompareParameterImageSkipsTheSelfChangingRegistersOfEachType)
{
    struct Case {
        TLoggerType type;
        int address;  // the one address that differs
        bool equal;
    };
    // An expected true means that the address is left out of the comparison for that type. The
    // rows test the edges of the gaps: 205 to 207 are skipped for TavikKestoHrtNr while 204 and
    // 208 count, and for TavikKestoActG2Nr 147 is skipped while 148 and 206 count. A gap of one
    // type must not spread to another, as 319 shows for PTHverixNr and TavikZibboNr.
    const Case cases[] = {
        {TavikZibboNr, 9, true},         {TavikZibboNr, 10, false},       {TavikZibboNr, 319, false},
        {PTHverixNr, 9, true},           {PTHverixNr, 303, true},         {PTHverixNr, 319, true},
        {PTHverixNr, 320, true},         {PTHverixNr, 304, false},        {TavikKestoHrtNr, 205, true},
        {TavikKestoHrtNr, 206, true},    {TavikKestoHrtNr, 207, true},    {TavikKestoHrtNr, 208, false},
        {TavikKestoHrtNr, 204, false},   {TavikQuelpHRTNr, 206, true},    {TavikTarvoHRTnr, 205, true},
        {TavikQuelpRfHrtNr, 207, true},  {TavikKestoHrtActivityNr, 146, true},
        {TavikKestoAtHrtNr, 145, true},  {TavikKestoActG2Nr, 147, true},  {TavikKestoActG2Nr, 148, false},
        {TavikKestoActG2Nr, 206, false}, {TavikQuelpActNr, 144, false},   {TavikTarvoNr, 146, false},
    };
    for (const Case& c : cases) {
        Select(c.type);
        const int size = CurrentLogger().GetMaxIndSize();
        ParameterImage() = TRegisterImage(size, 0x5A);
        // Starts as an exact copy, so the byte changed next is the only difference.
        RIDCompareImage() = ParameterImage();
        RIDCompareImage()[c.address] = 0xA5;
        // A leftover value that has to be overwritten in both outcomes. Addresses start at 1,
        // which leaves 0 free to mean that no difference was found.
        ImageDifferenceAddress() = 77;
        EXPECT_EQ(CompareParameterImage(), c.equal) << "type " << int(c.type) << " address " << c.address;
        EXPECT_EQ(ImageDifferenceAddress(), c.equal ? 0 : c.address) << "type " << int(c.type);
    }
}

TEST_F(RegisterImageOpsTest, CompareParameterImageReportsTheFirstDifferenceAndTheLastAddress)
{
    Select(TavikZibboNr);
    const int last = CurrentLogger().GetMaxIndSize();
    ParameterImage() = TRegisterImage(last, 1);
    RIDCompareImage() = ParameterImage();
    // The higher address is changed as well, so that reporting 20 proves the lowest differing
    // address is the one returned.
    RIDCompareImage()[30] = 2;
    RIDCompareImage()[20] = 2;
    EXPECT_FALSE(CompareParameterImage());
    EXPECT_EQ(ImageDifferenceAddress(), 20);

    RIDCompareImage() = ParameterImage();
    // Addresses count from 1, so the size is itself the last address; a loop that stops before it
    // would miss this byte.
    RIDCompareImage()[last] = 9;
    EXPECT_FALSE(CompareParameterImage());
    EXPECT_EQ(ImageDifferenceAddress(), last);

    // A read-back that ends early differs where its missing bytes are not zero.
    RIDCompareImage() = ParameterImage();
    RIDCompareImage().Resize(last - 1);
    EXPECT_FALSE(CompareParameterImage());
    EXPECT_EQ(ImageDifferenceAddress(), last);
}

// --- Copies

TEST_F(RegisterImageOpsTest, CopiesIntoTheParameterImageCoverTheWholeRegisterArea)
{
    Select(TavikTarvoNr);
    const int last = CurrentLogger().GetMaxIndSize();
    TRegisterImage source(last);
    // Multiplying by 7 makes neighbouring bytes differ, so a copy shifted by one address cannot
    // pass. The cast wraps at 256: address 37 holds 259 - 256 = 3.
    for (int a = 1; a <= last; ++a)
        source[a] = static_cast<uint8_t>(a * 7);

    RIDImage() = source;
    ParameterImage() = TRegisterImage(10);  // grows to the register area
    CopyRidToParameterImage();
    EXPECT_EQ(ParameterImage(), source);

    RBDImage() = source;
    RBDImage().Resize(100);  // a short backup: the rest reads as zero
    // Filled with 0xFF so that a zero at address 101 must come from the copy and cannot be an old
    // value.
    ParameterImage() = TRegisterImage(last, 0xFF);
    CopyRbdToParameterImage();
    EXPECT_EQ(ParameterImage()[100], source[100]);
    EXPECT_EQ(ParameterImage()[101], 0);
    EXPECT_EQ(ParameterImage()[last], 0);

    RIDCompareImage() = source;
    // Makes this image differ from source, which the other two copies used, so a copy from the
    // wrong image fails.
    RIDCompareImage()[5] = 0;
    CopyRidCompareToParameterImage();
    EXPECT_EQ(ParameterImage(), RIDCompareImage());
}

TEST_F(RegisterImageOpsTest, CopyGpsSettingsToImage)
{
    Select(TavikGPSNr);
    ParameterImage() = TRegisterImage(CurrentLogger().GetMaxIndSize(), 0xEE);
    GpsCodeFormat() = TFPS{1, 2, 3, 4, 5};
    CopyGpsSettingsToImage();
    EXPECT_EQ(ParameterImage()[24], 0xEE);
    // The five settings go to addresses 25 to 29 in order, so address a holds a - 24. The
    // neighbours 24 and 30 keep the fill byte.
    for (int a = 25; a <= 29; ++a)
        EXPECT_EQ(ParameterImage()[a], a - 24);
    EXPECT_EQ(ParameterImage()[30], 0xEE);
}

// --- PC clock stamp

TEST_F(RegisterImageOpsTest, StampPcTimeInImageWritesBinaryDateAndTime)
{
    SetFixedClock(EncodeDateTime(2024, 3, 5, 14, 7, 9, 500));
    TRegisterImage image(300, 0xEE);
    StampPcTimeInImage(image);
    // The order is day, month, two-digit year, second, minute, hour, at addresses 18 to 23. The
    // values are plain binary: hour 14 is stored as 14 and not as the BCD byte 0x14. The half
    // second of the clock is dropped.
    const int expected[] = {5, 3, 24, 9, 7, 14};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(image[18 + i], expected[i]) << "address " << 18 + i;
    EXPECT_EQ(image[17], 0xEE);
    EXPECT_EQ(image[24], 0xEE);
}

// --- Sequence registers

std::set<int> Range(int first, int last)
{
    // Both ends belong to the set.
    std::set<int> s;
    for (int a = first; a <= last; ++a)
        s.insert(a);
    return s;
}

// Union of two sets. The first is taken by value, so inserting into it leaves the caller's set as
// it was.
std::set<int> operator+(std::set<int> a, const std::set<int>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

TEST_F(RegisterImageOpsTest, ClearSequenceRegistersByType)
{
    struct Case {
        TLoggerType type;
        int version;
        bool tiltVariant;
        std::set<int> cleared;
    };
    const std::set<int> seq = Range(32, 39);
    const std::set<int> clock = Range(24, 29);
    // What is cleared depends on type, firmware version and tilt variant. Some types lose only the
    // clock registers, some only the sequence, some both. PelluneCTDnr and PelluneCompassNr keep
    // 38 between 37 and 39, and the tilt variant of PelluneTiltNr clears 32 alone. For
    // PelluneRoderNr the two ranges join into 24 to 41. Versions 16 and 17 of TavikQuelpNr sit on
    // the two sides of the firmware limit.
    const Case cases[] = {
        {PelluneRoderNr, 23, false, Range(30, 41) + clock},
        {PelluneGTnr, 2, false, clock},
        {PelluneESnr, 1, false, clock},
        {PelluneLCnr, 1, false, clock},
        {TavikZibboNr, 10, false, seq + clock},       // never reaches the reset firmware
        {TavikQuelpNr, 16, false, seq + clock},
        {TavikQuelpNr, 17, false, seq},               // from the reset firmware on
        {PelluneCTDnr, 1, false, Range(32, 37) + std::set<int>{39}},
        {PelluneCompassNr, 1, false, Range(32, 37) + std::set<int>{39}},
        {PelluneTiltNr, 1, false, seq},
        {PelluneTiltNr, 1, true, {32}},
        {PelluneTDNr, 1, true, {32}},
        {TavikKestoHrtNr, 1, true, seq},              // not rechargeable: the variant does not count
    };
    for (const Case& c : cases) {
        Select(c.type, c.version);
        // Set again in each row because it is a global and the value of the row before would still
        // hold.
        TiltSerialVariant() = c.tiltVariant;
        ParameterImage() = TRegisterImage(CurrentLogger().GetMaxIndSize(), 0xAA);
        ClearSequenceRegisters();
        // Looks at both directions: a listed address must be 0, and an address not listed must
        // keep its 0xAA. Clearing too much fails just like clearing too little.
        for (int a = 1; a <= 60; ++a)
            EXPECT_EQ(ParameterImage()[a], c.cleared.count(a) ? 0 : 0xAA)
                << "type " << int(c.type) << " version " << c.version << " address " << a;
    }
}

TEST_F(RegisterImageOpsTest, ClearSequenceRegistersTakesTheLoadCorrectionFromTheBackupInsteadOfTheClock)
{
    int transfers = 0;
    // Takes the place of the real transfer. The counter shows how often it was called, and the
    // mark at address 100, outside the cleared registers, shows that its change to the image
    // survives.
    SetTlcDefinitionTransfer([&] {
        ++transfers;
        ParameterImage()[100] = 0x42;
        return true;
    });
    // Starting point for the backup route: this application, load correction on and a backup
    // present. The blocks further down take these conditions away one by one to show what each of
    // them decides.
    SetApplicationType(atGastrel);
    Select(TavikTarvoNr, 21);
    TlcOn() = true;
    RbdPresent() = true;
    ParameterImage() = TRegisterImage(CurrentLogger().GetMaxIndSize(), 0xAA);
    ClearSequenceRegisters();
    EXPECT_EQ(transfers, 1);
    EXPECT_EQ(ParameterImage()[100], 0x42);
    EXPECT_EQ(ParameterImage()[24], 0xAA);  // the clock registers stay
    EXPECT_EQ(ParameterImage()[32], 0);

    // Without a backup nothing is transferred, and still the clock stays.
    RbdPresent() = false;
    ParameterImage() = TRegisterImage(CurrentLogger().GetMaxIndSize(), 0xAA);
    ClearSequenceRegisters();
    EXPECT_EQ(transfers, 1);
    EXPECT_EQ(ParameterImage()[24], 0xAA);

    // Load correction off: the ordinary rule, clock registers cleared.
    TlcOn() = false;
    // The image is not refilled here. Address 24 still holds 0xAA from the call before, so the
    // zero expected next can only come from this call.
    ClearSequenceRegisters();
    EXPECT_EQ(ParameterImage()[24], 0);

    // The same recorder in this application never takes the backup route.
    SetApplicationType(atOrbanel);
    TlcOn() = true;
    RbdPresent() = true;
    ParameterImage() = TRegisterImage(CurrentLogger().GetMaxIndSize(), 0xAA);
    ClearSequenceRegisters();
    EXPECT_EQ(transfers, 1);
    EXPECT_EQ(ParameterImage()[24], 0);
}

// --- Values read from a loaded image

TEST_F(RegisterImageOpsTest, ReadImageExtrasFillsThePopUpTagSettings)
{
    Select(PTHverixNr, 20);
    TRegisterImage image(CurrentLogger().GetMaxIndSize());
    // The second value of each pair is stored as a word with its low byte at the given address,
    // which is why the addresses are two apart. The package words come in two groups of three: 305
    // to 309 hold the first numbers of bulk, status and light, and 311 to 315 the second ones.
    // Bulk therefore reads {1, 4}, and light {3, 600}.
    const std::pair<int, uint16_t> words[] = {
        {175, 1000}, {177, 3000}, {179, 20}, {181, 100}, {183, 21}, {185, 14400},
        {305, 1}, {307, 2}, {309, 3}, {311, 4}, {313, 5}, {315, 600},
    };
    for (auto [address, value] : words)
        image.SetWord(address, value);
    image[317] = 2;
    image[318] = 7;
    image[142] = 0x03;
    image[37] = 16;
    image[133] = 1;  // transmit on surfacing
    // Year, month, day, hour and minute as BCD at addresses 137 to 141, so the release is on 30
    // June 2025 at 18:45.
    const uint8_t release[] = {0x25, 0x06, 0x30, 0x18, 0x45};
    for (int i = 0; i < 5; ++i)
        image[137 + i] = release[i];

    ReadImageExtras(image);
    const TPopUpTagSettings& tag = PopUpTagSettings();
    EXPECT_EQ(tag.TiltLimit, 1000);
    EXPECT_EQ(tag.ConstDepthMargin, 20);
    EXPECT_EQ(tag.ConstDepthTimeLimit, 100);
    EXPECT_EQ(tag.SurfaceDepthMargin, 21);
    EXPECT_EQ(tag.SurfaceDepthTimeLimit, 14400);
    EXPECT_EQ(tag.BulkPackages, (TPopUpPackageCount{1, 4}));
    EXPECT_EQ(tag.StatusPackages, (TPopUpPackageCount{2, 5}));
    EXPECT_EQ(tag.LightPackages, (TPopUpPackageCount{3, 600}));
    EXPECT_EQ(tag.ArticMajorVersion, 2);
    EXPECT_EQ(tag.ArticMinorVersion, 7);
    EXPECT_TRUE(tag.SaltwaterStart);
    EXPECT_TRUE(tag.Surfaced);
    EXPECT_EQ(tag.PackageCountNumber, 6);
    EXPECT_EQ(tag.RunMode, 1);
    EXPECT_DOUBLE_EQ(tag.ReleaseTime.Value, EncodeDateTime(2025, 6, 30, 18, 45, 0, 0));
    EXPECT_EQ(tag.ReleaseTime.Hour, 18);
    // Loading a time from an image does not count as changing it.
    EXPECT_FALSE(tag.ReleaseTime.Changed);

    // Run mode from the tag mode register; an unknown value keeps the last one.
    const std::pair<int, int> modes[] = {{1, 0}, {32, 2}, {7, 2}, {16, 1}, {0, 1}};
    for (auto [reg, mode] : modes) {
        image[37] = static_cast<uint8_t>(reg);
        ReadImageExtras(image);
        EXPECT_EQ(PopUpTagSettings().RunMode, mode) << "register 37 = " << reg;
    }
    // Down from 0x03, so one bit is still set. The saltwater start has to go off all the same,
    // which a plain test for nonzero would miss.
    image[142] = 0x01;
    image[133] = 0;  // transmit only when released
    ReadImageExtras(image);
    EXPECT_FALSE(PopUpTagSettings().SaltwaterStart);
    EXPECT_FALSE(PopUpTagSettings().Surfaced);

    // The bulk buffer's spacing: the bulk storage count at 135-136; an image
    // without one gives the two minutes of the normal settings.
    const std::pair<uint16_t, uint16_t> counts[] = {{3, 3}, {0, 6}, {300, 300}, {1, 1}};
    for (auto [count, factor] : counts) {
        image.SetWord(135, count);
        ReadImageExtras(image);
        EXPECT_EQ(PtHverixIntervalFactor(), factor) << "bulk storage count " << count;
    }
}

TEST_F(RegisterImageOpsTest, ReadImageExtrasTakesTheHeartIntervalAndContinuousWord)
{
    struct Case {
        TLoggerType type;
        int version;
        bool production;
        int heartAddress;       // 0: not a heart type
        bool continuous;
    };
    // Neighbouring rows differ in one condition at a time: production mode for TavikKestoHrtNr,
    // version 8 against 7 for TavikTarvoHRTnr, version 6 against 31 for TavikKestoHrtActivityNr.
    // The heart interval does not depend on production mode and is read for the heart types either
    // way.
    const Case cases[] = {
        {TavikKestoHrtNr, 1, false, 201, false},
        {TavikKestoHrtNr, 1, true, 201, true},          // continuous measurement only in production mode
        {TavikTarvoHRTnr, 8, true, 201, true},
        {TavikTarvoHRTnr, 7, true, 201, false},
        {TavikKestoHrtActivityNr, 6, true, 141, true},
        {TavikKestoHrtActivityNr, 31, true, 141, false}, // burst firmware has no continuous mode
        {TavikTarvoHrtActNr, 1, false, 141, false},
        {TavikKestoHrtActG2Nr, 1, false, 141, false},
        {TavikKestoAtHrtNr, 1, false, 141, false},
        {TavikQuelpHRTNr, 1, false, 201, false},
        {TavikTarvoNr, 1, true, 0, false},
    };
    for (const Case& c : cases) {
        // A full reset per row, since the interval and the continuous word are globals. Without it
        // the last row, which expects zeros, would see values left by earlier ones.
        ResetGlobals("foundation");
        RArrayOfLoggerType all;
        for (int t = 0; t < LoggerTypeCount; ++t)
            all.push_back(static_cast<TLoggerType>(t));
        CreateCurrentLogger(all);
        Select(c.type, c.version);
        ProductionMode() = c.production;
        TRegisterImage image(CurrentLogger().GetMaxIndSize());
        // Three different words, so the value found tells which address it was read from. 0x0141
        // stands at 141 and 0x0201 at 201 to keep failures easy to read.
        image.SetWord(129, 0x1234);
        image.SetWord(141, 0x0141);
        image.SetWord(201, 0x0201);
        ReadImageExtras(image);
        EXPECT_EQ(HeartMsInterval(), c.heartAddress == 0 ? 0 : (c.heartAddress == 141 ? 0x0141 : 0x0201))
            << "type " << int(c.type);
        EXPECT_EQ(ContinuousSettingWord(), c.continuous ? 0x1234 : 0) << "type " << int(c.type);
    }
}

}  // namespace
