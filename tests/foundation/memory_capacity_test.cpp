// Memory capacity of every recorder variant, the plausibility test of the
// used-bytes count, the stored-measurement count of a memory pointer, and
// the application constants the start-up sets.
#include <gtest/gtest.h>

#include <functional>

#include "foundation/application_constants.h"
#include "foundation/crc.h"
#include "foundation/current_logger.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/memory_capacity.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"

namespace {

// Keeps caption, text and type of each box under the same index, so captions[1], texts[1] and
// types[1] describe the second message. It answers IDOK at once, so a check that asks for a box
// returns without a user.
class RecordingPresenter : public IMessageBoxPresenter {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int type) override
    {
        captions << caption;
        texts << text;
        types << type;
        return IDOK;
    }
    // Notices are dropped without a trace, so a count of texts speaks for boxes alone.
    void ShowTimedNotice(const QString&, int) override {}
    QStringList captions, texts;
    QList<int> types;
};

// Gives each test fresh globals and a current logger that knows every recorder type. The capacity
// and pointer functions take no recorder argument here. They work from the global type, version
// and identity flags, so a test has to set these before it calls them.
class MemoryCapacityTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    // The presenter of a test is a local object and is already destroyed when TearDown runs, so
    // the global pointer to it has to be cleared here. The reset then removes the flags, images
    // and tables the test changed.
    void TearDown() override
    {
        SetMessageBoxPresenter(nullptr);
        ResetGlobals("foundation");
    }

    // Static and separate from SetUp because the capacity test also calls it between its cases.
    // The globals are reset first and the logger is created afterwards from every type number, 0
    // to LoggerTypeCount - 1.
    static void Reset()
    {
        ResetGlobals("foundation");
        RArrayOfLoggerType all;
        for (int t = 0; t < LoggerTypeCount; ++t)
            all.push_back(static_cast<TLoggerType>(t));
        CreateCurrentLogger(all);
    }

    // Selects type and version on the logger that Reset created, so it must run after Reset. The
    // version is narrowed to 8 bits: a case above 255 would silently wrap, 256 becoming 0.
    static void Select(TLoggerType type, int version)
    {
        CurrentLogger().SetTypeNr(type);
        CurrentLogger().SetRecVersion(static_cast<uint8_t>(version));
    }

    // Sets both halves of the sub-type state, the active switch on the logger and the global mode
    // index. Both stay set for the rest of the test unless Reset is called.
    static void SubType(uint8_t mode)
    {
        CurrentLogger().SetSubTypeActive(true);
        SubTypeIndex() = mode;
    }
};

// One recorder variant with its expected figures. Measurements and bytes come from
// GetMemoryCapacity and memorySize from GetMemorySize. They are separate columns because the two
// functions can differ: Zibbo version 6 has a capacity of 16064 bytes but a memory size of 7872.
struct CapacityCase {
    const char* name;
    TLoggerType type;
    int version;
    // Runs after the type and version are selected and sets the global flags that tell this
    // variant from others of the same type and version. It must be callable, so a case without
    // flags passes None and not an empty function.
    std::function<void()> variant;  // identity flags of the recorder
    int32_t measurements;
    int32_t bytes;
    int32_t memorySize;  // GetMemorySize
};

void None() {}

TEST_F(MemoryCapacityTest, CapacityAndMemorySizeOfEveryVariant)
{
    // Builds the variant function for a sub-type mode. The inner lambda copies mode, because it is
    // called from the loop long after the outer call and its parameter are gone.
    auto sub = [](uint8_t mode) { return [mode] { CurrentLogger().SetSubTypeActive(true); SubTypeIndex() = mode; }; };
    // The counts are whole measurements. Zibbo version 9 has 65216 bytes at 3 bytes each,
    // 21738.67, so 21738 are expected. A sub-type that halves the size doubles the rounded count:
    // 2 x 21738 = 43476, where 65216 / 1.5 would give 43477. The count is not always bytes divided
    // by size: Kesto version 8 expects 43582 from 130749 bytes, although 130749 / 3 is 43583. Take
    // new rows from the recorder's real figures and do not calculate them.
    const CapacityCase cases[] = {
        {"Zibbo catalogue row", TavikZibboNr, 1, None, 2624, 7872, 7872},
        {"Zibbo larger memory", TavikZibboNr, 9, None, 21738, 65216, 65216},
        {"Zibbo version 6", TavikZibboNr, 6, None, 5354, 16064, 7872},
        {"Zibbo version 8 sub-type", TavikZibboNr, 8, sub(1), 10708, 16064, 7872},
        {"Zibbo sub-type doubles", TavikZibboNr, 10, sub(1), 43476, 65216, 65216},
        {"Zibbo version 11 sub-type", TavikZibboNr, 11, [] { CurrentLogger().SetSubTypeActive(true); SubTypeIndex() = 1; ZibboV11Sub() = true; }, 87166, 130749, 130749},
        {"Roder band 1", PelluneRoderNr, 13, [] { RoderFirmware12To14() = true; }, 174612, 261927, 261927},
        {"Roder band 1 code 15", PelluneRoderNr, 13, [] { RoderFirmware12To14() = true; RoderEepromSize2() = true; }, 349364, 524063, 524063},
        {"Roder band 2", PelluneRoderNr, 16, [] { RoderFirmware15To17() = true; }, 349364, 524063, 524063},
        {"Roder band 2 code 23", PelluneRoderNr, 16, [] { RoderFirmware15To17() = true; RoderEepromSize2() = true; }, 524116, 786199, 786199},
        {"Roder band 2 code 31", PelluneRoderNr, 17, [] { RoderFirmware15To17() = true; RoderEepromSize3() = true; }, 698868, 1048335, 1048335},
        {"Roder band 3", PelluneRoderNr, 22, [] { RoderFirmware22Up() = true; }, 262024, 524063, 524063},
        {"Roder band 3 code 23", PelluneRoderNr, 23, [] { RoderFirmware22Up() = true; RoderEepromSize2() = true; }, 393088, 786199, 786199},
        {"Roder band 3 code 31", PelluneRoderNr, 23, [] { RoderFirmware22Up() = true; RoderEepromSize3() = true; }, 524152, 1048335, 1048335},
        {"Roder between the bands", PelluneRoderNr, 20, None, 87236, 130859, 130859},
        {"Kesto catalogue row", TavikKestoNr, 8, None, 43582, 130749, 130749},
        {"Kesto larger memory", TavikKestoNr, 9, None, 87273, 261821, 261821},
        {"Kesto code 11 below 9", TavikKestoNr, 8, [] { KestoVariant11() = true; }, 130958, 392874, 392874},
        {"Kesto code 11 from 9", TavikKestoNr, 9, [] { KestoVariant11() = true; }, 262033, 786101, 786101},
        {"Tarvo old identity", TavikTarvoNr, 8, None, 10816, 32448, 65214},
        {"Tarvo identity 9 up", TavikTarvoNr, 10, [] { TarvoFirmware9Up() = true; }, 21738, 65214, 65214},
        {"Tarvo larger memory", TavikTarvoNr, 16, None, 43583, 130751, 130751},
        {"Tarvo code 11 below 16", TavikTarvoNr, 15, [] { TarvoVariant11() = true; }, 43582, 130749, 130749},
        {"Tarvo code 11 from 16", TavikTarvoNr, 16, [] { TarvoVariant11() = true; }, 87273, 261821, 261821},
        {"Tarvo-F sub-type mode 2", TavikTarvoFNr, 14, sub(2), 1398100, 2097152, 2097152},
        {"tilt below 5", TavikTiltNr, 4, None, 29062, 261575, 261575},
        {"tilt from 5", TavikTiltNr, 5, None, 43597, 392379, 392379},
        {"magnetic old layout", TavikMagneticNr, 4, [] { TavikMagneticOldIndON() = true; }, 17437, 261575, 261575},
        {"CTD old layout", TavikCTDNr, 7, [] { TavikCtdOldIndON() = true; }, 43524, 195871, 196127},
        {"CTD larger memory", TavikCTDNr, 11, None, 87217, 392478, 392478},
        {"CTD sub-type mode 3", TavikCTDNr, 10, sub(3), 65374, 195871, 195871},
        {"CTD sub-type mode 3 larger", TavikCTDNr, 11, sub(3), 130826, 392478, 392478},
        {"Pellune GT old layout", PelluneGTnr, 1, [] { PelluneGtOldIndON() = true; }, 116396, 523797, 523875},
        {"Tarvo-HRT below 5", TavikTarvoHRTnr, 4, None, 21844, 65535, 65535},
        {"Tarvo-HRT new layout", TavikTarvoHRTnr, 6, [] { HeartNewLayout() = true; }, 699050, 2097152, 2097152},
        {"Kesto-HRT new layout", TavikKestoHrtNr, 1, [] { HeartNewLayout() = true; }, 699050, 2097152, 2097152},
        {"Quelp 16-bit below 40", TavikQuelpNr, 39, [] { SubTypeIndex() = 1; QuelpSubType2() = true; }, 65535, 131070, 131070},
        {"Quelp 16-bit from 40", TavikQuelpNr, 40, [] { SubTypeIndex() = 1; QuelpSubType2() = true; }, 131070, 262140, 262140},
        {"Quelp version 14", TavikQuelpNr, 14, [] { QuelpV14() = true; }, 43582, 130750, 130750},
        {"Quelp-HRT version 30", TavikQuelpHRTNr, 30, [] { QuelpHrtV30() = true; }, 87381, 262144, 262144},
        {"QuelpRF-HRT version 30", TavikQuelpRfHrtNr, 30, [] { QuelpRfHrtV30() = true; }, 87381, 262144, 131070},
        {"Pellune CTD code 2", PelluneCTDnr, 1, [] { PelluneVariant2() = true; PelluneCtdVariant2() = true; }, 11184810, 67108864, 67108864},
        {"Pellune CTD mode 4 code 2", PelluneCTDnr, 1, [] { PelluneVariant2() = true; PelluneCtdVariant2() = true; CurrentLogger().SetSubTypeActive(true); SubTypeIndex() = 4; }, 16777216, 67108864, 67108864},
        {"Pellune CTD mode 4", PelluneCTDnr, 1, sub(4), 8388608, 33554432, 33554432},
        {"Pellune tilt code 2", PelluneTiltNr, 1, [] { PelluneVariant2() = true; }, 6710886, 67108864, 67108864},
        {"Pellune Roder USB code 2", PelluneRoderUsbNr, 1, [] { PelluneVariant2() = true; }, 33554432, 67108864, 67108864},
        {"Kesto-HRT ACT G2 from 37", TavikKestoHrtActG2Nr, 37, None, 798915, 16777216, 16777216},
    };
    // Each case starts with a full Reset, since the identity flags are global and would add up.
    // Without it RoderFirmware12To14 from the band 1 cases would still be set when the band 2
    // cases run.
    for (const CapacityCase& c : cases) {
        Reset();
        Select(c.type, c.version);
        c.variant();
        // No case expects -1, so an output that GetMemoryCapacity leaves unset shows up as a
        // failure and cannot pass with the value of an earlier case.
        int32_t measurements = -1, bytes = -1;
        GetMemoryCapacity(measurements, bytes);
        EXPECT_EQ(measurements, c.measurements) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
        EXPECT_EQ(GetMemorySize(), c.memorySize) << c.name;
    }
}

// With RecorderNotSelected set, the version plays no part in the expected size. The Zibbo case
// expects 7872, the figure of its version 1, although versions 9 and 10 of a selected Zibbo give
// 65216.
TEST_F(MemoryCapacityTest, MemorySizeWithoutARecorderIsTheTypesRow)
{
    const std::pair<TLoggerType, int32_t> cases[] = {
        {TavikKestoNr, 261821}, {PelluneRoderNr, 524063}, {TavikZibboNr, 7872}, {TavikTarvoNr, 65214}};
    for (auto [type, size] : cases) {
        Select(type, 30);
        CurrentLogger().RecorderNotSelected = true;
        EXPECT_EQ(GetMemorySize(), size) << int(type);
    }
}

// The limit is the memory size plus 10: with 65216 bytes, 65226 passes and 65227 fails. In these
// calls true as first and third argument goes with the RID caption and a corrected value, false
// with the MID caption and an untouched value. The second argument decides whether a message is
// shown.
TEST_F(MemoryCapacityTest, UsedBytesUpToTenAboveTheMemoryAreAccepted)
{
    RecordingPresenter presenter;
    SetMessageBoxPresenter(&presenter);
    Select(TavikZibboNr, 9);  // 65216 bytes

    MeasBytesUsed() = 65226;
    // Set beforehand so that the check below proves an accepted value clears the flag, and does
    // not just find it false from the reset.
    MeasBytesUsedChanged() = true;
    EXPECT_TRUE(CheckMeasBytesUsed(true, true, true));
    EXPECT_EQ(MeasBytesUsed(), 65226);
    EXPECT_FALSE(MeasBytesUsedChanged());
    EXPECT_TRUE(presenter.texts.isEmpty());

    // A rejected value that may not be corrected still returns false, but the changed flag stays
    // off because the count was left alone. The caller learns of the problem from the return value
    // and the message, not from the flag.
    MeasBytesUsed() = 65227;
    EXPECT_FALSE(CheckMeasBytesUsed(false, true, false));
    EXPECT_EQ(MeasBytesUsed(), 65227);
    EXPECT_FALSE(MeasBytesUsedChanged());
    // ASSERT and not EXPECT, because the next lines index the lists: with no message recorded,
    // index 0 would lie outside them.
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_EQ(presenter.captions[0], "Wrong MID-number of meas.bytes used");
    EXPECT_EQ(presenter.texts[0], "The value was not changed");
    EXPECT_EQ(MessageBoxIconOf(presenter.types[0]), TMessageBoxIcon::Error);
    EXPECT_TRUE(presenter.types[0] & MB_SETFOREGROUND);

    // The count is still 65227 from the step before, and this call may correct it. It falls back
    // to the memory size of 65216 itself, not to the highest accepted value of 65226, and the flag
    // now reports the change.
    EXPECT_FALSE(CheckMeasBytesUsed(true, true, true));
    EXPECT_EQ(MeasBytesUsed(), 65216);
    EXPECT_TRUE(MeasBytesUsedChanged());
    ASSERT_EQ(presenter.texts.size(), 2);
    EXPECT_EQ(presenter.captions[1], "Wrong RID-number of meas.bytes used");
    EXPECT_EQ(presenter.texts[1], "Changed from 65227 to 65216");

    MeasBytesUsed() = 2000000000;  // no overflow near the top of the range
    EXPECT_FALSE(CheckMeasBytesUsed(true, false, true));
    EXPECT_EQ(MeasBytesUsed(), 65216);
    EXPECT_EQ(presenter.texts.size(), 2);  // no message asked for
}

// A memory pointer as it lies in the register image, with the text expected for it. The address is
// high byte first, so {0, 0x02, 0x00} is page 0, address 512.
struct PointerCase {
    const char* name;
    TLoggerType type;
    std::array<uint8_t, 3> pointer;  // page, address high, address low
    const char* text;
};

// The address points one past the last used byte. For Zibbo page 0 at 512 that leaves 511 - 319 =
// 192 data bytes, 64 measurements. Later pages add 32767 bytes each, less one per page from the
// second on. The text is "1" where no count can be formed: an address inside the registers, a page
// above 15, or a type without a measurement size.
TEST_F(MemoryCapacityTest, StoredMeasurementsTextFromTheMemoryPointer)
{
    // Zibbo: 319 register bytes, 3 bytes per measurement, first page 32448
    // data bytes. Roder: 209 register bytes, two-interval map, 1.5 bytes.
    const PointerCase cases[] = {
        {"page 0", TavikZibboNr, {0, 0x02, 0x00}, "64"},             // 511 - 319 = 192 bytes
        {"page 0 inside the registers", TavikZibboNr, {0, 0x00, 0x10}, "1"},
        {"page 1", TavikZibboNr, {1, 0x00, 0x01}, "10816"},          // 32448
        {"page 2", TavikZibboNr, {2, 0x00, 0x01}, "21738"},          // 32448 + 32767 - 1
        {"page 3", TavikZibboNr, {3, 0x00, 0x01}, "32660"},          // 32448 + 65534 - 2
        {"page 4", TavikZibboNr, {4, 0x01, 0x00}, "43667"},          // 255 + 4 x 32767 - 319 - 3
        {"page 15", TavikZibboNr, {15, 0x00, 0x01}, "163724"},       // 15 x 32767 - 319 - 14
        {"page above 15", TavikZibboNr, {16, 0x10, 0x00}, "1"},
        {"two-interval page 1", PelluneRoderNr, {1, 0x00, 0x0B}, "21710"},  // (32558 + 10 - 2) / 1.5
        {"two-interval page 2", PelluneRoderNr, {2, 0x00, 0x01}, "43548"},  // 32558 + 32767 - 3
        {"CTD", TavikCTDNr, {0, 0x04, 0x00}, "64"},                  // 292 x 2 div 9
        {"no measurement size", ltRimolog, {1, 0x00, 0x01}, "1"},
    };
    for (const PointerCase& c : cases) {
        // Kind 1 reads the RID image and kind 2 the MID image. Each case runs for both kinds and
        // both pointers, four times in all, and has to give the same text.
        for (int kind : {1, 2}) {
            for (int pointer : {1, 2}) {
                Select(c.type, 1);
                // Both images are renewed in every pass and the bytes go into just one of them. A
                // read from the other image, or from the other pointer of the same image,
                // therefore does not find the bytes of the case.
                RIDImage() = TRegisterImage(400);
                MIDImage() = TRegisterImage(400);
                TRegisterImage& image = kind == 1 ? RIDImage() : MIDImage();
                // The first pointer takes registers 33 to 35 and the second 36 to 38, each as
                // page, address high, address low.
                const int p = pointer == 1 ? 33 : 36;
                for (int i = 0; i < 3; ++i)
                    image[p + i] = c.pointer[static_cast<size_t>(i)];
                QString text;
                StoredMeasurementsText(static_cast<uint8_t>(kind), static_cast<uint8_t>(pointer), text);
                EXPECT_EQ(text, c.text) << c.name << " image " << kind << " pointer " << pointer;
            }
        }
    }
}

// Covers what changes the measurement size besides the type: the sub-type mode, the application
// type and the table of bytes per measurement. The pointer stays the same within each recorder, so
// a different text comes from the size alone.
TEST_F(MemoryCapacityTest, StoredMeasurementsTextForSubTypesAndApplications)
{
    Select(TavikCTDNr, 1);
    RIDImage() = TRegisterImage(400);
    RIDImage()[34] = 0x04;  // page 0, address 1023: 292 bytes
    QString text;
    // Mode 3 takes 3 bytes per measurement in place of 4.5. The same pointer gave 64 in the test
    // above and gives 97 here, 97.33 rounded down.
    SubType(3);
    StoredMeasurementsText(1, 1, text);
    EXPECT_EQ(text, "97");  // 292 div 3

    Select(TavikZibboNr, 1);
    RIDImage() = TRegisterImage(400);
    RIDImage()[34] = 0x02;  // 192 bytes
    // The sub-type stays active through the three calls that follow; between them just the
    // application settings change.
    SubType(1);
    StoredMeasurementsText(1, 1, text);
    EXPECT_EQ(text, "64");  // this application does not double
    // Here the active sub-type counts: 192 / 3 = 64, doubled to 128.
    SetApplicationType(atGastrel);
    StoredMeasurementsText(1, 1, text);
    EXPECT_EQ(text, "128");

    // Reaches 128 by another path, 192 / 1.5 with no doubling; both effects together would give
    // 256. Setting the application type and applying its constants are two separate calls, and the
    // smaller size comes from the second.
    SetApplicationType(atOrbanel);
    ApplyApplicationTypeConstants(atOrbanel);  // 1.5 bytes per Zibbo measurement
    StoredMeasurementsText(1, 1, text);
    EXPECT_EQ(text, "128");
}

// Applies the constants of two applications in turn and then resets. The first leaves both tables
// at their defaults, while the second changes six measurement sizes and one battery row. The type
// name differs as well.
TEST_F(MemoryCapacityTest, ApplicationConstantsOfTheStartUp)
{
    EXPECT_EQ(BytesPerMeasurement(), DefaultBytesPerMeasurement);
    EXPECT_FLOAT_EQ(BatteryEstimateFigures()[TavikZibboNr][0], 43.0f);

    ApplyApplicationTypeConstants(atGastrel);
    EXPECT_EQ(BytesPerMeasurement(), DefaultBytesPerMeasurement);
    EXPECT_EQ(BatteryEstimateFigures(), DefaultBatteryEstimateFigures);
    EXPECT_EQ(TypeName(TavikTarvoNr), "Tavik Tarvo PU");

    ApplyApplicationTypeConstants(atOrbanel);
    EXPECT_EQ(TypeName(TavikTarvoNr), "Tavik Tarvo");
    for (int t = 0; t < LoggerTypeCount; ++t) {
        // The types are given by number, so these have to be adapted if the order of TLoggerType
        // changes.
        const bool changed = t == 2 || t == 3 || t == 4 || t == 12 || t == 13 || t == 20;
        EXPECT_FLOAT_EQ(BytesPerMeasurement()[t], changed ? 1.5f : DefaultBytesPerMeasurement[t]) << t;
    }
    EXPECT_FLOAT_EQ(DefaultBytesPerMeasurement[TavikQuelpNr], 3.0f);
    const TBatteryFigures zibbo = {23.0f, 23.0f, 23.0f, 10.0f, 10.0f, 10.0f, 17.0f, 17.0f};
    EXPECT_EQ(BatteryEstimateFigures()[TavikZibboNr], zibbo);
    // Compares every other row with its default, so a change that spills into a neighbouring row
    // is noticed.
    for (int t = 0; t < LoggerTypeCount; ++t)
        if (t != TavikZibboNr)
            EXPECT_EQ(BatteryEstimateFigures()[t], DefaultBatteryEstimateFigures[t]) << t;

    // Spot checks of the table's ends and its empty row.
    const TBatteryFigures roder = {19.3f, 19.3f, 19.3f, 2.8f, 2.8f, 2.8f, 8.8f, 8.8f};
    const TBatteryFigures kestoAtHrt = {13.0f, 233.0f, 220.0f, 13.0f, 152.0f, 816.0f, 1.0f, 1280.0f};
    EXPECT_EQ(DefaultBatteryEstimateFigures[PelluneRoderNr], roder);
    EXPECT_EQ(DefaultBatteryEstimateFigures[TavikKestoAtHrtNr], kestoAtHrt);
    // A type without figures has a row of zeros, which is what the empty braces compare with.
    EXPECT_EQ(DefaultBatteryEstimateFigures[ltRimolog], TBatteryFigures{});

    // The changed tables are globals too. The reset has to bring back their defaults, or the
    // constants of one application would reach the next test.
    ResetGlobals("foundation");
    EXPECT_EQ(BytesPerMeasurement(), DefaultBytesPerMeasurement);
    EXPECT_EQ(BatteryEstimateFigures(), DefaultBatteryEstimateFigures);
}

// The count is read back from a displayed text. Blanks around the number are ignored, and empty or
// non-numeric text gives 0, so a caller cannot tell "no estimate" from a real count of zero.
TEST_F(MemoryCapacityTest, MeasurementsTakenFromTheEstimateText)
{
    const std::pair<const char*, int32_t> cases[] = {{"1234", 1234}, {" 56 ", 56}, {"", 0}, {"n/a", 0}};
    for (auto [text, value] : cases) {
        BatteryCalcResult().MF10St = QString::fromLatin1(text);
        EXPECT_EQ(GetMeasurementsTaken(), value) << text;
    }
}

// The states build on each other: 0 with no recorder selected, 1 for a recorder whose sequence
// number is still -1, 2 once it has a sequence number, 3 when it is also connected. Each step
// changes one condition and keeps the earlier ones.
TEST_F(MemoryCapacityTest, RecorderState)
{
    TCurrentLogger& logger = CurrentLogger();
    logger.RecorderNotSelected = true;
    logger.SetSequenceNumber(-1);
    EXPECT_EQ(GetRecorderState(), 0);
    logger.RecorderNotSelected = false;
    EXPECT_EQ(GetRecorderState(), 1);
    logger.SetSequenceNumber(3);
    EXPECT_EQ(GetRecorderState(), 2);
    RecorderConnected() = true;
    EXPECT_EQ(GetRecorderState(), 3);
}

// Serial 1000 in registers 16 and 17 becomes 65535, both bytes 255, and the checksum is calculated
// again to match. This happens here for sequence number 1; the second half lists images that must
// stay as they are.
TEST_F(MemoryCapacityTest, PatchSerial1000ImageRenamesThePlaceholderSerial)
{
    Select(TavikZibboNr, 10);
    const int size = CurrentLogger().GetMaxIndSize();
    const uint8_t crcAddress = LoggerTypeTable[TavikZibboNr].CRCA;
    // Fills every register with the low byte of its own address, so that a change in any place
    // shows in a comparison. Registers count from 1. The serial and sequence words are written
    // after the fill, which would otherwise overwrite them.
    auto image = [&](uint16_t serial, uint16_t sequence) {
        TRegisterImage i(size);
        for (int a = 1; a <= size; ++a)
            i[a] = static_cast<uint8_t>(a);
        i.SetWord(16, serial);
        i.SetWord(43, sequence);
        return i;
    };

    TRegisterImage patched = image(1000, 1);
    PatchSerial1000Image(patched, size);
    EXPECT_EQ(patched[16], 255);
    EXPECT_EQ(patched[17], 255);
    const TRidCrcContext context = CurrentRidCrcContext(TavikZibboNr, false);
    EXPECT_EQ(patched.Word(crcAddress), CalcRidCrc(patched, TavikZibboNr, context));
    // Compares with a newly built image that was not patched, to show that the stored checksum was
    // really rewritten.
    EXPECT_NE(patched.Word(crcAddress), image(1000, 1).Word(crcAddress));

    // Each row breaks one condition: the sequence number is 2, the serial is 999, or just 40
    // registers are in use, so that the sequence word at 43 lies beyond them.
    const struct {
        uint16_t serial, sequence;
        int used;
    } untouched[] = {{1000, 2, size}, {999, 0, size}, {1000, 0, 40}};
    for (const auto& c : untouched) {
        TRegisterImage unchanged = image(c.serial, c.sequence);
        // The copy is taken before the call and the whole image is compared, so the checksum must
        // be untouched too and not just the serial.
        const TRegisterImage before = unchanged;
        PatchSerial1000Image(unchanged, c.used);
        EXPECT_EQ(unchanged, before) << c.serial << " " << c.sequence << " " << c.used;
    }
}

// 0x7F sets every bit except bit 7 and 0x80 sets bit 7 alone, so the two values show that no other
// bit counts.
TEST_F(MemoryCapacityTest, SalinitySwitchIsBit7OfTheOptionRegister)
{
    Select(TavikZibboNr, 1);
    const int flagA = LoggerTypeTable[TavikZibboNr].FlagA;
    TRegisterImage image(100);
    image[flagA] = 0x7F;
    EXPECT_FALSE(IsSalinitySwitchOn(image, 100));
    image[flagA] = 0x80;
    EXPECT_TRUE(IsSalinitySwitchOn(image, 100));
    // The register must lie within both the used count and the image itself. Here the count ends
    // one register short, in the next line the image does although 100 is passed. Both read as
    // switched off and not as an error.
    EXPECT_FALSE(IsSalinitySwitchOn(image, flagA - 1));
    EXPECT_FALSE(IsSalinitySwitchOn(TRegisterImage(flagA - 1), 100));
}

}  // namespace
