/*
 * Checks that a recorder's memory pointer becomes the right byte and measurement counts. A case
 * installs a recorder identity with Identify, places raw pointer bytes in DataBuffer, a register
 * image or the simulator's RAM, calls a decoder and reads the results back through global
 * accessors such as MeasBytesUsed and MeasurementsTaken. The identity must stand before decoding,
 * because type, version and sub-type decide the byte layout and the divisor. Buffer, identity,
 * counts and application type are global state, so many cases plant marker values first and the
 * fixtures reset what they can afterwards.
 */
#include <algorithm>
// Memory pointer decoding: bytes used and measurements taken for every
// recorder generation, the reference values kept beside the pointer, and the
// same figures from the RAM of a simulated recorder read over the link.
#include <QStringList>
#include <gtest/gtest.h>

#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/memory_capacity.h"
#include "foundation/message_box.h"
#include "foundation/register_image.h"
#include "link/identity_flags.h"
#include "link/memory_pointer.h"
#include "link_test_support.h"
#include "test_support.h"

using namespace recsim;

namespace {

// Filled by position in the tables, so the member order matters: {TavikZibboNr, 9, 16} is version
// 9 with register 1 holding 16, which the cases below call sub-type 1; 32 is sub-type 2. Leaving
// out the tail gives no sub-type, serial 300 and memory code 0.
struct TRecorderId {
    TLoggerType type;
    uint8_t version;
    uint8_t subTypeByte = 0;  // register 1
    uint16_t serial = 300;
    uint8_t memoryCode = 0;  // register 11
};

// The recorder identified from its register image, as when its file is opened.
void Identify(const TRecorderId& id)
{
    // The type comes first, and the same type sizes the image through its table entry.
    // ApplyRidIdentity takes no argument, so the finished image has to be in RIDImage before the
    // call.
    CurrentLogger().SetTypeNr(id.type);
    TRegisterImage rid(LoggerTypeTable[id.type].MaxInd);
    rid[1] = id.subTypeByte;
    rid.SetWord(4, id.serial);
    rid[9] = id.version;
    rid[11] = id.memoryCode;
    RIDImage() = rid;
    ApplyRidIdentity();
}

// Pointer bytes at the given DataBuffer address, in the order given.
void Put(int address, std::initializer_list<int> bytes)
{
    // The address moves up by one per byte and the cast keeps the low 8 bits. Put(48, {1, 0, 1})
    // therefore fills 48, 49 and 50 and leaves byte 51 as it was.
    for (int b : bytes)
        DataBuffer()[static_cast<size_t>(address++)] = static_cast<uint8_t>(b);
}

void ClearBuffer()
{
    // Clears the first 2048 bytes, well past the highest pointer address used here, 296.
    std::fill(DataBuffer().begin(), DataBuffer().begin() + 2048, 0);
}

// Stands in for the message box so that a decoder reporting an error does not wait for a user.
// Each box is kept as caption, text and type joined by '|', with the type in hexadecimal: type 16
// ends the string as "|10".
class CapturingPresenter : public IMessageBoxPresenter {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int type) override
    {
        boxes.append(caption + QLatin1Char('|') + text + QLatin1Char('|') + QString::number(type, 16));
        return IDOK;
    }
    void ShowTimedNotice(const QString&, int) override {}
    QStringList boxes;
};

class MemoryPointerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before it is overwritten, because the application type changes some counts and
        // must go back to its former value for tests outside this fixture.
        savedApplication = ApplicationType();
        SetApplicationType(atOrbanel);
        ResetGlobals();
        UseAllRecorderTypes();
        ClearBuffer();
    }
    void TearDown() override
    {
        // A presenter set by a test is a local object of that test and is gone by now, so the
        // global pointer to it must not stay behind.
        SetMessageBoxPresenter(nullptr);
        ResetGlobals();
        SetApplicationType(savedApplication);
    }
    TApplicationType savedApplication = atInvalid;
};

// --- Banked tag memories

struct TBankedCase {
    TRecorderId id;
    int E, P, A;
    int32_t bytes;
    int32_t count;
};

// The rows of the newer map follow bytes = F + (E - 1) * L + 256 * P + A - E for E from 1 to 31.
// With E 2, P 0, A 1 that is 65216 + 65535 + 1 - 2 = 130750, and 130750 div 3 = 43583. In bank 0
// the register bytes come off instead: P 2, A 0 gives 512 - 1 - 319 = 192. The older map takes off
// two more, and its type 1 rows use 4.5 bytes per measurement: 32290 / 4.5 gives 7175.
TEST_F(MemoryPointerTest, BankedPointer)
{
    // Type 13 from version 9: 64 KB banks (L 65535), the first bank less the
    // 319 register bytes (F 65216). Type 1: older stationary map, L 32767,
    // F 32767 - 475. Type 3 from version 20: F = L = 32767, 1.5 bytes per
    // measurement in its sub-type. Type 5 in a sub-type: bytes div 3. Type 0
    // from version 22: bytes div 2.
    const TBankedCase cases[] = {
        {{TavikZibboNr, 9}, 0, 0, 100, 0, 0},             // G 99 below the register area
        {{TavikZibboNr, 9}, 0, 2, 0, 192, 64},            // G 511 - 319
        {{TavikZibboNr, 9}, 1, 0, 1, 65216, 21738},       // F + 0
        {{TavikZibboNr, 9}, 2, 0, 1, 130750, 43583},      // L + F - 1
        {{TavikZibboNr, 9}, 3, 0, 1, 196284, 65428},      // F + 2L - 2
        {{TavikZibboNr, 9}, 4, 0, 1, 261818, 87272},      // F + 3L + 1 - 4
        {{TavikZibboNr, 9}, 31, 0, 1, 2031236, 677078},   // F + 30L + 1 - 31
        {{TavikZibboNr, 9}, 32, 0, 1, 0, 0},              // no bank above 31
        {{TavikZibboNr, 8}, 1, 0, 1, 32448, 10816},       // small memory: L 32767, F 32448
        {{PelluneGTnr, 5}, 1, 0, 1, 32290, 7175},         // older map: less 2
        {{PelluneGTnr, 5}, 2, 0, 1, 65056, 14456},        // less 3
        {{PelluneGTnr, 5}, 3, 0, 1, 97822, 21738},        // less 4
        {{TavikQuelpNr, 25, 16}, 1, 128, 0, 65534, 43689},   // P 128, A 0 counts as 32767
        {{TavikQuelpNr, 25, 16}, 1, 127, 255, 65533, 43688},
        {{TavikCTDNr, 11, 64}, 1, 0, 1, 64804, 21601},       // sub-type: bytes div 3
        {{PelluneRoderNr, 22}, 1, 0, 1, 32556, 16278},       // 16-bit firmware: bytes div 2
        {{PelluneRoderNr, 12, 0, 600, 7}, 1, 0, 1, 32556, 21704},
    };
    for (const TBankedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.id.type) << " v" << int(c.id.version) << " E" << c.E
                                        << " P" << c.P << " A" << c.A);
        Identify(c.id);
        Put(48, {c.E, c.P, c.A});
        // The marker text shows that the decoder really wrote the count, also where the count is
        // 0.
        MeasCountText() = QStringLiteral("old");
        DecodeRamMemoryCounts();
        EXPECT_EQ(MeasBytesUsed(), c.bytes);
        EXPECT_EQ(MeasBytesUsedCopy(), c.bytes);
        EXPECT_EQ(MeasurementsTaken(), c.count);
        EXPECT_EQ(MeasCountText(), QString::number(c.count));
    }
}

// One pointer, 65216 bytes, decoded under three conditions. Identity and pointer bytes stay in
// place between the calls, so a changed count comes from the application type or the reference
// value alone.
TEST_F(MemoryPointerTest, BankedCountDoublingAndReferenceValue)
{
    Identify({TavikZibboNr, 9, 16});  // sub-type 1
    Put(48, {1, 0, 1});
    DecodeCountsBanked();
    EXPECT_EQ(MeasurementsTaken(), 21738);  // this application counts sub-type measurements as they are

    SetApplicationType(atMarivox);
    DecodeCountsBanked();
    // The doubling follows the division: 65216 div 3 = 21738, times 2 = 43476. Dividing by 1.5 in
    // one step would give 43477.
    EXPECT_EQ(MeasurementsTaken(), 43476);

    SetApplicationType(atOrbanel);
    // A stored reference value counts as one more measurement, 21738 + 1, and the text has to show
    // the same figure.
    ReferenceValueA() = {1000, true};
    DecodeCountsBanked();
    EXPECT_EQ(MeasurementsTaken(), 21739);
    EXPECT_EQ(MeasCountText(), QStringLiteral("21739"));
}

// With a power-down flagged, a pointer inside the register area is an error: both counts go to 0,
// the user is told, and the count text keeps its old value. Both decoders that make this check are
// called directly and must behave alike.
TEST_F(MemoryPointerTest, CorruptPointerAfterPowerDown)
{
    CapturingPresenter presenter;
    SetMessageBoxPresenter(&presenter);
    const QString ridBox = QStringLiteral(
        "Error in RID|The data file size registers\rin the RID-file are corrupted\rThere may be data in the "
        "recorder\rPlease try to retreive the whole eeprom file|10");
    // The wording depends on the connection: a connected recorder gets the "RID" box, which
    // suggests reading the whole eeprom, and an unconnected one gets the shorter "MID" box.
    const QString midBox =
        QStringLiteral("Error in MID|The data file size registers\rin the RID-file are corrupted\r|10");

    for (const TRecorderId& id : {TRecorderId{TavikZibboNr, 9}, TRecorderId{TavikQuelpNr, 14}}) {
        SCOPED_TRACE(int(id.type));
        Identify(id);
        // Emptied per recorder type so that the list comparison below sees this round's boxes
        // alone.
        presenter.boxes.clear();
        // The pointer lies inside the register area (319 bytes).
        Put(48, {0, 1, 63});
        // Non-zero starting values make the zeros expected below proof that the decoder cleared
        // them, and the "5" proof that it left the text alone.
        MeasBytesUsed() = 5;
        MeasurementsTaken() = 5;
        MeasCountText() = QStringLiteral("5");
        PowerDownDetected() = true;
        RecorderConnected() = true;
        if (id.type == TavikQuelpNr)
            DecodeCountsQuelpV14();
        else
            DecodeCountsBanked();
        EXPECT_EQ(MeasBytesUsed(), 0);
        EXPECT_EQ(MeasurementsTaken(), 0);
        EXPECT_EQ(MeasCountText(), QStringLiteral("5"));
        RecorderConnected() = false;
        if (id.type == TavikQuelpNr)
            DecodeCountsQuelpV14();
        else
            DecodeCountsBanked();
        // Compares the complete list, so it also fixes the order, connected first, and exactly one
        // box per call.
        EXPECT_EQ(presenter.boxes, (QStringList{ridBox, midBox}));

        // Without a power-down the same pointer is simply an empty memory.
        presenter.boxes.clear();
        PowerDownDetected() = false;
        if (id.type == TavikQuelpNr)
            DecodeCountsQuelpV14();
        else
            DecodeCountsBanked();
        EXPECT_TRUE(presenter.boxes.isEmpty());
        EXPECT_EQ(MeasBytesUsed(), 0);
        // Here the text is written, unlike in the power-down case, where "5" stayed.
        EXPECT_EQ(MeasCountText(), QStringLiteral("0"));
    }
}

// --- The other generations

struct TDecoderCase {
    const char* what;
    TRecorderId id;
    int address;  // first pointer byte in DataBuffer
    std::vector<int> bytes;
    // Stored in byte 47. Value 2 marks a full memory: for Zibbo v11 the same pointer {1, 0, 1}
    // then gives 130749 bytes instead of 65216.
    int runStat;
    int32_t bytesUsed;
    int32_t count;
    const char* text;  // MeasCountText afterwards ("old": untouched)
};

// The divisor is the main difference between the rows. 66051 bytes (1 * 65536 + 2 * 256 + 3) are
// 22017 measurements at 3 bytes, 7339 at 9 and 3145 at 21. The 32-bit pointers have their low byte
// first, so 10 20 30 00 hex is 3153936, and a set top bit in the last byte means empty. Tarvo-F
// data starts at 512, hence 65536 - 512 = 65024; its sub-type doubles after dividing, 21674 * 2 =
// 43348, whereas Zibbo v11 divides by 1.5 directly.
TEST_F(MemoryPointerTest, GenerationDecodersFromRam)
{
    const TDecoderCase cases[] = {
        {"heart v4: 32 KB banks", {TavikQuelpHRTNr, 4}, 48, {1, 1, 2}, 0, 33026, 11008, "old"},
        {"heart v5: 64 KB banks", {TavikQuelpHRTNr, 5}, 48, {1, 1, 2}, 0, 65794, 21931, "old"},
        {"heart below 3 bytes", {TavikQuelpHRTNr, 5}, 48, {0, 0, 2}, 0, 0, 0, "old"},
        {"heart, new layout", {TavikKestoHrtNr, 1}, 48, {1, 2, 3}, 0, 66051, 22017, "22017"},
        {"activity", {TavikKestoHrtActivityNr, 9}, 48, {1, 2, 3}, 0, 66051, 7339, "7339"},
        {"activity G2: A, P, E at 42..44", {TavikKestoHrtActG2Nr, 37}, 42, {3, 2, 1}, 0, 66051, 3145, "3145"},
        {"stationary 32-bit", {PelluneCTDnr, 3}, 48, {0x10, 0x20, 0x30, 0x00}, 0, 3153936, 394242, "394242"},
        {"stationary sub-type: div 6", {PelluneCTDnr, 3, 16}, 48, {0x10, 0x20, 0x30, 0x00}, 0, 3153936, 525656, "525656"},
        {"stationary, top bit: empty", {PelluneCTDnr, 3}, 48, {0x10, 0x20, 0x30, 0x80}, 0, 0, 0, "old"},
        {"older stationary at 293..296", {PelluneTDNr, 12}, 293, {0x00, 0x01, 0x02, 0x00}, 0, 131328, 32832, "32832"},
        {"older stationary, top bit", {PelluneTiltNr, 7}, 293, {0x00, 0x01, 0x02, 0x80}, 0, 0, 0, "old"},
        {"satellite tag: 32-bit at 41..44", {PTHverixNr, 30}, 41, {0x01, 0x02, 0x03, 0x00}, 0, 197121, 24640, "old"},
        {"16-bit Quelp", {TavikQuelpNr, 30}, 48, {1, 0, 0}, 0, 65536, 32768, "32768"},
        {"16-bit Quelp, count before the 3-byte floor", {TavikQuelpNr, 30}, 48, {0, 0, 2}, 0, 0, 1, "1"},
        {"Zibbo v11", {TavikZibboNr, 11, 16}, 48, {1, 0, 1}, 0, 65216, 43477, "43477"},
        {"Zibbo v11, memory full", {TavikZibboNr, 11, 16}, 48, {1, 0, 1}, 2, 130749, 87166, "87166"},
        {"Zibbo v11, bank 2", {TavikZibboNr, 11, 16}, 48, {2, 0, 1}, 0, 0, 0, "0"},
        {"Tarvo-F, pointer at its start", {TavikTarvoFNr, 14}, 48, {0, 1, 255}, 0, 0, 0, "old"},
        {"Tarvo-F, first data byte", {TavikTarvoFNr, 14}, 48, {0, 2, 0}, 0, 0, 0, "0"},
        {"Tarvo-F", {TavikTarvoFNr, 14}, 48, {1, 0, 0}, 0, 65024, 21674, "21674"},
        {"Tarvo-F sub-type: doubled", {TavikTarvoFNr, 14, 32}, 48, {1, 0, 0}, 0, 65024, 43348, "43348"},
        {"Fenno", {TavikFennoNr, 1}, 48, {1, 1, 0}, 0, 256, 64, "old"},
        {"Fenno, bank 2", {TavikFennoNr, 1}, 48, {2, 1, 0}, 0, 0, 0, "old"},
        {"Fenno, below 4 bytes", {TavikFennoNr, 1}, 48, {1, 0, 3}, 0, 0, 0, "old"},
    };
    for (const TDecoderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows write at 41, 42, 48 and 293, so without this a row could pick up pointer bytes
        // of the row before.
        ClearBuffer();
        Identify(c.id);
        int address = c.address;
        // Put takes an initializer list, which cannot be made from a vector at run time, so the
        // bytes are copied here by hand.
        for (int b : c.bytes)
            DataBuffer()[static_cast<size_t>(address++)] = static_cast<uint8_t>(b);
        DataBuffer()[47] = static_cast<uint8_t>(c.runStat);
        MeasCountText() = QStringLiteral("old");
        // No decoder result is negative in this table, so -1 exposes a decoder that returns
        // without setting the counts; many rows expect 0, which a cleared value would hide.
        MeasBytesUsed() = -1;
        MeasurementsTaken() = -1;
        DecodeRamMemoryCounts();
        EXPECT_EQ(MeasBytesUsed(), c.bytesUsed);
        EXPECT_EQ(MeasurementsTaken(), c.count);
        EXPECT_EQ(MeasCountText(), QString::fromLatin1(c.text));
    }
}

// Same pointer as the Zibbo v11 row above, 65216 / 1.5 = 43477. The banked decoder would add one
// for the reference value; this one must not.
TEST_F(MemoryPointerTest, ZibboCountsNoReferenceValue)
{
    Identify({TavikZibboNr, 11, 16});
    Put(48, {1, 0, 1});
    ReferenceValueA() = {1000, true};
    DecodeRamMemoryCounts();
    EXPECT_EQ(MeasurementsTaken(), 43477);
}

// The transmitter keeps a second counter at 108 and 109, low byte first: 34 12 hex is 4660
// records, and at 6 bytes each that makes 27960 bytes. The ordinary pointer is decoded in the same
// call, 256 bytes div 4 = 64.
TEST_F(MemoryPointerTest, TransmitterMesCounts)
{
    Identify({BrakkaTxNr, 1});
    Put(48, {0, 1, 0});
    Put(108, {0x34, 0x12});
    DecodeRamMemoryCounts();
    EXPECT_EQ(MeasBytesUsed(), 256);
    EXPECT_EQ(MeasurementsTaken(), 64);
    EXPECT_EQ(MesRecordCount(), 0x1234);
    EXPECT_EQ(MesByteCount(), 0x1234 * 6);
}

// --- Stored images

TEST_F(MemoryPointerTest, StoredImageCounts)
{
    // An image is indexed by register number, and the pointer sits at 48 to 51 for all these
    // types, also for those whose RAM pointer lies elsewhere: the older stationary type uses 293
    // and the satellite tag 41. The satellite row still has its first byte as the lowest, 1 + 2 *
    // 256 + 3 * 65536 = 197121.
    struct {
        const char* what;
        TRecorderId id;
        std::vector<int> pointer;  // image bytes 48..51
        int runStat;               // image byte 47
        int32_t bytes;
        int32_t count;
    } const cases[] = {
        {"Quelp v14, bank 0", {TavikQuelpNr, 14}, {0, 2, 0, 0}, 0, 192, 64},
        {"Quelp v14, bank 1", {TavikQuelpNr, 14}, {1, 0, 1, 0}, 0, 65216, 21738},
        {"Quelp v14, memory full", {TavikQuelpNr, 14}, {1, 0, 1, 0}, 2, 130750, 43583},
        {"Quelp v14, bank 2", {TavikQuelpNr, 14}, {2, 0, 1, 0}, 0, 0, 0},
        {"satellite tag: 24-bit E, P, A", {PTHverixNr, 30}, {1, 2, 3, 0}, 0, 197121, 24640},
        {"older stationary: image 48..51", {PelluneTDNr, 12}, {0x00, 0x01, 0x02, 0x00}, 0, 131328, 32832},
        {"stationary: D from the image", {PelluneCTDnr, 3}, {0x10, 0x20, 0x30, 0x80}, 0, 0, 0},
        {"banked", {TavikZibboNr, 9}, {1, 0, 1, 0}, 0, 65216, 21738},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Bytes an earlier reply left in the buffer must not reach the decoders.
        std::fill(DataBuffer().begin() + 1, DataBuffer().begin() + 300, uint8_t{0xFF});
        Identify(c.id);
        TRegisterImage image(LoggerTypeTable[c.id.type].MaxInd);
        image[47] = static_cast<uint8_t>(c.runStat);
        for (int i = 0; i < 4; ++i)
            image[48 + i] = static_cast<uint8_t>(c.pointer[static_cast<size_t>(i)]);
        // True means the decoded count was accepted as it stands; the next test has the case that
        // returns false.
        EXPECT_TRUE(DecodeMemoryCounts(image, false, true));
        EXPECT_EQ(MeasBytesUsed(), c.bytes);
        EXPECT_EQ(MeasurementsTaken(), c.count);
    }
}

// Bank 31 with A 1 decodes to 2031236 bytes in the banked table, more than this recorder holds.
// The function then returns false, raises the changed flag and reports the full memory size in
// place of the decoded figure.
TEST_F(MemoryPointerTest, StoredImageCountAboveTheMemoryIsCapped)
{
    Identify({TavikZibboNr, 9});
    int32_t maxMeas = 0, memoryBytes = 0;
    // Called after Identify, since it receives no recorder and has to work from the current
    // identity.
    GetMemoryCapacity(maxMeas, memoryBytes);
    TRegisterImage image(LoggerTypeTable[TavikZibboNr].MaxInd);
    image[48] = 31;
    image[50] = 1;
    EXPECT_FALSE(DecodeMemoryCounts(image, false, true));
    EXPECT_TRUE(MeasBytesUsedChanged());
    EXPECT_EQ(MeasBytesUsed(), memoryBytes);
}

// --- Reference values

TEST_F(MemoryPointerTest, ReferenceValueLimitsAreExclusive)
{
    Identify({TavikZibboNr, 9});
    const int flagA = LoggerTypeTable[TavikZibboNr].FlagA;
    // Pairs each reader with the accessor of the value it fills, so one loop covers all three.
    // Temperature A and conductivity accept 101 to 3999, temperature B 41 to 4049; the limits
    // themselves are rejected.
    struct {
        void (*read)();
        TReferenceValue& (*value)();
        int address;
        int word;
        bool present;
    } const cases[] = {
        {ReadTempReferenceA, ReferenceValueA, 80, 100, false},
        {ReadTempReferenceA, ReferenceValueA, 80, 101, true},
        {ReadTempReferenceA, ReferenceValueA, 80, 3999, true},
        {ReadTempReferenceA, ReferenceValueA, 80, 4000, false},
        {ReadTempReferenceB, ReferenceValueB, 84, 40, false},
        {ReadTempReferenceB, ReferenceValueB, 84, 41, true},
        {ReadTempReferenceB, ReferenceValueB, 84, 4049, true},
        {ReadTempReferenceB, ReferenceValueB, 84, 4050, false},
        {ReadConductivityReference, ConductivityReference, 82, 100, false},
        {ReadConductivityReference, ConductivityReference, 82, 101, true},
        {ReadConductivityReference, ConductivityReference, 82, 3999, true},
        {ReadConductivityReference, ConductivityReference, 82, 4000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.address << ": " << c.word);
        // Low byte first: 3999 is 0F9F hex and is stored as 9F, 0F.
        Put(c.address, {c.word & 0xFF, c.word >> 8});
        DataBuffer()[static_cast<size_t>(flagA)] = 0x40;
        // A stale value marked present, so that a rejected word has to clear both fields and not
        // just leave them.
        c.value() = {7, true};
        c.read();
        EXPECT_EQ(c.value().Present, c.present);
        EXPECT_EQ(c.value().Value, c.present ? c.word : 0);

        // Not stored (option bit 6 clear), or a power-down: nothing is read.
        DataBuffer()[static_cast<size_t>(flagA)] = 0xBF;
        // BF hex has all bits set except bit 6, so the other bits of the option byte must not make
        // a value count as stored.
        c.read();
        EXPECT_FALSE(c.value().Present);
        DataBuffer()[static_cast<size_t>(flagA)] = 0x40;
        PowerDownDetected() = true;
        c.read();
        EXPECT_FALSE(c.value().Present);
        // Global state, so it goes back to false before the next row, whose first read expects a
        // normal start.
        PowerDownDetected() = false;
    }
}

// At most one of the three stored values is chosen. Type, sub-type and the option bits in byte 39
// decide: bit 3 selects A for most types but conductivity for the logic CTD, and bits 3 and 4
// together give B or A depending on the application.
TEST_F(MemoryPointerTest, ImageReferenceValueChoice)
{
    struct {
        const char* what;
        TRecorderId id;
        int options;  // byte 39
        TApplicationType application;
        bool powerDown;
        const char* chosen;  // A, B, C (conductivity) or nothing
    } const cases[] = {
        {"type 0", {PelluneRoderNr, 12, 0, 600}, 0, atOrbanel, false, "A"},
        {"type 0 after a power-down", {PelluneRoderNr, 12, 0, 600}, 0x08, atOrbanel, true, ""},
        {"sub-type 1", {TavikZibboNr, 9, 16}, 0, atOrbanel, false, "A"},
        {"sub-type 2", {TavikZibboNr, 9, 32}, 0, atOrbanel, false, "B"},
        {"no option bit", {TavikZibboNr, 9}, 0x10, atOrbanel, false, ""},
        {"option bit", {TavikZibboNr, 9}, 0x08, atOrbanel, false, "A"},
        {"option bits 3 and 4, other application", {TavikTarvoNr, 7}, 0x18, atMarivox, false, "B"},
        {"option bits 3 and 4, this application", {TavikTarvoNr, 7}, 0x18, atOrbanel, false, "A"},
        {"CTD", {TavikCTDNr, 11}, 0, atOrbanel, false, "C"},
        {"CTD sub-type", {TavikCTDNr, 11, 64}, 0x08, atOrbanel, false, "A"},
        {"logic CTD", {TavikLogicCTDNr, 5}, 0x08, atOrbanel, false, "C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetApplicationType(c.application);
        Identify(c.id);
        ClearBuffer();
        // Set after ClearBuffer, which would wipe it. With bit 6 set, all three values are on
        // offer, so a missing one is due to the choice.
        DataBuffer()[LoggerTypeTable[c.id.type].FlagA] = 0x40;
        // Three adjoining words: A at 80, conductivity at 82, B at 84. Their values differ, so
        // reading from the wrong address shows up in the checks at the end of the loop.
        Put(80, {1000 & 0xFF, 1000 >> 8, 2000 & 0xFF, 2000 >> 8, 3000 & 0xFF, 3000 >> 8});
        DataBuffer()[39] = static_cast<uint8_t>(c.options);
        PowerDownDetected() = c.powerDown;
        // Drops what the previous row chose; otherwise an old value could be taken for this row's
        // choice.
        ClearImageReferenceValues();
        SelectImageReferenceValue();
        // Letters are collected and not compared one at a time, so a second value chosen by
        // mistake gives "AB" and fails as well.
        QString chosen;
        if (ReferenceValueA().Present)
            chosen += QStringLiteral("A");
        if (ReferenceValueB().Present)
            chosen += QStringLiteral("B");
        if (ConductivityReference().Present)
            chosen += QStringLiteral("C");
        EXPECT_EQ(chosen, QString::fromLatin1(c.chosen));
        EXPECT_EQ(ReferenceValueA().Value, ReferenceValueA().Present ? 1000 : 0);
        EXPECT_EQ(ReferenceValueB().Value, ReferenceValueB().Present ? 3000 : 0);
        EXPECT_EQ(ConductivityReference().Value, ConductivityReference().Present ? 2000 : 0);
    }
}

// --- The RAM of a recorder read over the link

class RamPointerTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        savedApplication = ApplicationType();
        SetApplicationType(atOrbanel);
    }
    void TearDown() override
    {
        // This override hides the base version, so the simulator's own teardown has to be called
        // explicitly; the globals are reset after it.
        SimLinkTest::TearDown();
        ResetGlobals();
        SetApplicationType(savedApplication);
    }
    TApplicationType savedApplication = atInvalid;
};

// Decodes each pointer twice, once from the reply of a simulated recorder and once from the
// configured bytes copied straight into the buffer. Equal results show that the transfer puts
// every pointer byte at the address where its decoder looks.
TEST_F(RamPointerTest, RamReadOverTheLinkGivesTheSameCounts)
{
    const struct {
        const char* what;
        TRecorderId id;
        int address;
        std::vector<int> bytes;
        int32_t bytesUsed;
    } cases[] = {
        {"banked", {TavikZibboNr, 9}, 48, {2, 0, 1}, 130750},
        {"heart", {TavikQuelpHRTNr, 5}, 48, {1, 1, 2}, 65794},
        {"stationary", {PelluneCTDnr, 3}, 48, {0x10, 0x20, 0x30, 0x00}, 3153936},
        {"older stationary", {PelluneTDNr, 12}, 293, {0x00, 0x01, 0x02, 0x00}, 131328},
        {"satellite tag", {PTHverixNr, 30}, 41, {0x01, 0x02, 0x03, 0x00}, 197121},
        {"activity G2", {TavikKestoHrtActG2Nr, 37}, 42, {3, 2, 1}, 66051},
        {"old identity, read without acknowledge", {PelluneRoderNr, 12, 0, 549, 7}, 48, {1, 0, 1}, 32556},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecorderConfig config = Config(c.id.type);
        config.version = c.id.version;
        config.serial = c.id.serial;
        QByteArray ram(LoggerTypeTable[c.id.type].MaxRam, '\0');
        // RAM bytes are numbered from 1 but the array from 0, hence the - 1: the pointer at 48
        // starts at ram[47], and byte 47 is ram[46].
        for (size_t i = 0; i < c.bytes.size(); ++i)
            ram[c.address - 1 + static_cast<int>(i)] = static_cast<char>(c.bytes[i]);
        ram[46] = 7;  // measuring
        config.ram = ram;
        StartSim(config);
        // A fatal assertion inside StartSim leaves that helper alone, so the test has to check for
        // it and stop by itself.
        if (HasFatalFailure())
            return;
        if (c.id.type == PelluneRoderNr && c.id.serial <= 549)
            BaudRate() = 9600;  // the old identity's line rate
        ASSERT_TRUE(ConnectRecorder(c.id.type));
        // Repeated after connecting so that the decoders go by the type, version, sub-type and
        // memory code of this row.
        Identify(c.id);

        // Fills the buffer with a pattern that is no expected pointer, so the right counts can
        // come from the RAM read alone.
        std::fill(DataBuffer().begin(), DataBuffer().begin() + 2048, 0xEE);
        ASSERT_TRUE(ReadRecorderRam()) << int(LastComError());
        EXPECT_EQ(RAMImage().ToByteArray().left(ram.size()), ram);
        DecodeRamMemoryCounts();
        // Kept in locals because the second decode below writes to the same globals.
        const int32_t overLink = MeasBytesUsed();
        const int32_t countOverLink = MeasurementsTaken();

        // The configured RAM decoded in place.
        ClearBuffer();
        // The + 1 puts RAM byte 1 at DataBuffer index 1, the numbering the decoders use.
        std::copy(ram.begin(), ram.end(), DataBuffer().begin() + 1);
        DecodeRamMemoryCounts();
        EXPECT_EQ(overLink, c.bytesUsed);
        EXPECT_EQ(MeasBytesUsed(), c.bytesUsed);
        EXPECT_EQ(countOverLink, MeasurementsTaken());

        // The link is closed before its simulator goes, and the next row then starts a new one
        // with its own configuration.
        DisconnectRecorder();
        sim->stop();
        sim.reset();
    }
}

// A shortened reply must make the read return false and set an error code, without leaving partial
// data in RAMImage.
TEST_F(RamPointerTest, FailedRamReadLeavesTheImage)
{
    RecorderConfig config = Config(TavikZibboNr);
    Fault f;
    f.kind = FaultKind::ShortReply;
    f.command = 5;
    f.times = 1;
    f.arg = 1;
    // The fault has to be in the configuration before Connect, which starts from it.
    config.faults = {f};
    Connect(config);
    // Emptied after connecting, so anything found in the image later would have come from the
    // failed read.
    RAMImage() = TRegisterImage();
    EXPECT_FALSE(ReadRecorderRam());
    EXPECT_NE(LastComError(), lecOK);
    EXPECT_TRUE(RAMImage().IsEmpty());
}

}  // namespace
