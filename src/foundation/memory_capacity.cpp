/*
 * Works out how many bytes and measurements the current recorder can hold, starting from its
 * catalogue row and letting a chain of firmware and variant tests override the figures, so the
 * last matching step wins. Figures for larger memories come from constant tables, while the
 * measurement sizes and the used-bytes count sit in one resettable state that callers change
 * through references. The used-bytes check compares that count with the capacity and can lower it;
 * the stored-count text instead decodes a pointer from a register image and divides by the
 * measurement size. Type, version and variant flags are read afresh on each call, so the
 * recorder's identity must be set first.
 */
#include "foundation/memory_capacity.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "foundation/crc.h"
#include "foundation/current_logger.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/type_sets.h"

// Indexed by type ordinal: type 2 gets the larger memory from version 16 on. A type given a
// version here also needs a row in LargeMemoryRows, or its capacity becomes 0.
constinit const TPerTypeBytes LargeMemoryMinVersion = std::to_array<uint8_t>({
    255, 255, 16, 255, 9, 11, 17, 2, 5, 4, 3, 3, 14, 9, 1,                  // 0..14
    1, 1, 255, 255, 11, 255, 255, 11, 2, 255, 6, 255, 255, 255, 255,         // 15..29
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 37, 255, 255, 255,  // 30..44
});

namespace {

struct TLargeMemoryRow {
    int type;
    int32_t measurements;
    int32_t bytes;
};

// Rows are placed by their type number, so their order is free. Types 21, 27, 35, 39 and 42 have
// no first version above and reach their rows only through StationaryMemoryCode2.
constexpr TLargeMemoryRow LargeMemoryRows[] = {
    {2, 43583, 130751},        {4, 87273, 261821},       {5, 87217, 392478},     {6, 65435, 261741},
    {7, 251539, 786071},       {8, 84860, 392478},       {9, 87284, 523705},     {10, 87284, 523705},
    {11, 85535, 523929},       {12, 699050, 2097152},    {13, 21738, 65216},     {14, 43597, 392379},
    {15, 20120, 261575},       {16, 26158, 392379},      {19, 43690, 131070},    {22, 43690, 131070},
    {21, 11184810, 67108864},  {23, 255, 65216},         {25, 699050, 2097152},  {27, 16777216, 67108864},
    {35, 6710886, 67108864},   {39, 2796202, 67108864},  {41, 798915, 16777216}, {42, 33554432, 67108864},
};

// Both public columns are built from the same rows, which keeps a type's measurements and bytes in
// step. Types without a row stay 0.
template <bool Bytes>
constexpr std::array<int32_t, LoggerTypeCount> LargeMemoryColumn()
{
    std::array<int32_t, LoggerTypeCount> column{};
    for (const TLargeMemoryRow& row : LargeMemoryRows)
        column[static_cast<size_t>(row.type)] = Bytes ? row.bytes : row.measurements;
    return column;
}

// Fractions are sizes of packed measurements: at 1.5f two of them share three bytes. The 0.0f of
// type 24 must be tested for before dividing.
constexpr auto BytesPerMeasurementStart = std::to_array<float>({
    1.5f, 4.5f, 3.0f, 3.0f, 3.0f, 4.5f, 4.0f, 3.125f, 4.625f, 6.0f,   // 0..9
    6.0f, 6.125f, 3.0f, 3.0f, 9.0f, 13.0f, 15.0f, 15.0f, 2.5f, 3.0f,  // 10..19
    1.5f, 8.0f, 3.0f, 1.5f, 0.0f, 3.0f, 4.5f, 4.0f, 8.0f, 4.0f,       // 20..29
    4.0f, 1.5f, 9.0f, 3.0f, 7.5f, 10.0f, 20.0f, 4.0f, 21.0f, 30.0f,   // 30..39
    20.0f, 21.0f, 2.0f, 20.0f, 3.0f,                                  // 40..44
});
// to_array takes its size from the list, so a forgotten or extra entry would compile and shift
// later types; this stops the build instead.
static_assert(BytesPerMeasurementStart.size() == LoggerTypeCount);

struct TMemoryCapacityState {
    std::array<float, LoggerTypeCount> BytesPerMeasurement = BytesPerMeasurementStart;
    int32_t MeasBytesUsed = 0;
    bool MeasBytesUsedChanged = false;
};

TMemoryCapacityState& state()
{
    // Created on first use, so code running during another file's static initialisation still
    // finds the start values.
    static TMemoryCapacityState s;
    return s;
}

const GlobalsRegistrar memoryCapacityReset("foundation", [] { state() = TMemoryCapacityState(); });

bool LargeMemoryVersion(TLoggerType type, uint8_t version)
{
    const uint8_t first = LargeMemoryMinVersion[type];
    // The test for NeverVersion is needed because a recorder reporting version 255 would otherwise
    // pass the comparison with 255.
    return first != NeverVersion && version >= first;
}

// The stationary recorders with memory code 2 have the larger memory whatever their firmware.
bool StationaryMemoryCode2(TLoggerType type)
{
    return PelluneVariant2() && In(type, {21, 27, 35, 39, 42});
}

// Type 0 firmware bands and their memory codes; false outside the bands.
bool RoderBandCapacity(std::pair<int32_t, int32_t>& capacity)
{
    if (RoderFirmware12To14())
        capacity = RoderEepromSize2() ? std::pair{349364, 524063} : std::pair{174612, 261927};
    else if (RoderFirmware15To17())
        capacity = RoderEepromSize2()   ? std::pair{524116, 786199}
                   : RoderEepromSize3() ? std::pair{698868, 1048335}
                                        : std::pair{349364, 524063};
    else if (RoderFirmware22Up())
        capacity = RoderEepromSize2()   ? std::pair{393088, 786199}
                   : RoderEepromSize3() ? std::pair{524152, 1048335}
                                        : std::pair{262024, 524063};
    else
        return false;
    return true;
}

// Type 3 variants above version 29 in sub-type mode 1 and at version 14.
bool QuelpCapacity(uint8_t version, std::pair<int32_t, int32_t>& capacity)
{
    // The sub-type test comes before the version 14 test and wins when both hold. Version 40 in
    // that sub-type gives 131070 measurements in 262140 bytes, version 39 half of each.
    if (QuelpSubType2())
        capacity = version >= 40 ? std::pair{131070, 262140} : std::pair{65535, 131070};
    else if (QuelpV14())
        capacity = {43582, 130750};
    else
        return false;
    return true;
}

}  // namespace

constinit const std::array<int32_t, LoggerTypeCount> LargeMemoryMaxMeas = LargeMemoryColumn<false>();
constinit const std::array<int32_t, LoggerTypeCount> LargeMemoryMaxData = LargeMemoryColumn<true>();

constinit const std::array<bool, LoggerTypeCount> TwoIntervalType = [] {
    std::array<bool, LoggerTypeCount> table{};
    for (int t : {0, 1, 26, 31})
        table[static_cast<size_t>(t)] = true;
    return table;
}();

constinit const std::array<float, LoggerTypeCount> DefaultBytesPerMeasurement = BytesPerMeasurementStart;

std::array<float, LoggerTypeCount>& BytesPerMeasurement() { return state().BytesPerMeasurement; }
int32_t& MeasBytesUsed() { return state().MeasBytesUsed; }
bool& MeasBytesUsedChanged() { return state().MeasBytesUsedChanged; }

void GetMemoryCapacity(int32_t& AMaxMeasurements, int32_t& AMemoryBytes)
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const uint8_t version = logger.RecVersion();
    const TRec& row = LoggerTypeTable[type];

    // From here on order matters: each later step replaces what earlier ones set. GetMemorySize
    // has its own list of steps, so a new memory band has to be considered there too; only the two
    // band helpers and the tables are shared.
    int32_t meas = static_cast<int32_t>(row.MaxMeas);
    int32_t bytes = row.MaxData;
    auto set = [&](std::pair<int32_t, int32_t> capacity) {
        meas = capacity.first;
        bytes = capacity.second;
    };

    if (LargeMemoryVersion(type, version) || StationaryMemoryCode2(type))
        set({LargeMemoryMaxMeas[type], LargeMemoryMaxData[type]});

    std::pair<int32_t, int32_t> capacity;
    if (type == PelluneRoderNr && RoderBandCapacity(capacity))
        set(capacity);

    if (type == TavikKestoNr && KestoVariant11())
        set(version < 9 ? std::pair{130958, 392874} : std::pair{262033, 786101});

    if (type == TavikTarvoNr) {
        if (TarvoVariant11())
            set(version < 16 ? std::pair{43582, 130749} : std::pair{87273, 261821});
        else if (version < 16 && !TarvoFirmware9Up())
            set({10816, 32448});
    }

    // Has to follow the large-memory step, which already applies to this type from version 1.
    // Version 3 first gets 43597 measurements and is then cut to 29062.
    if (type == TavikTiltNr && version < 5)
        set({29062, 261575});
    if (type == TavikZibboNr && (version == 6 || version == 8))
        set({5354, 16064});
    if (type == TavikTarvoHRTnr && version < 5)
        set({21844, 65535});

    // A sub-type changes only how many measurements fit; the bytes stay. It works on the count set
    // so far, so a type 14 recorder at version 3 with index 1 goes from 29062 to 58124. Steps
    // below replace the count outright and are not doubled.
    if (logger.SubTypeActive()) {
        switch (SubTypeIndex()) {
        case 1:
        case 2:
            meas *= 2;
            break;
        case 3:
            meas = LargeMemoryVersion(type, version) ? 130826 : 65374;
            break;
        case 4:
            if (type == PelluneCTDnr)
                meas = PelluneCtdVariant2() ? 16777216 : 8388608;
            break;
        default:
            break;
        }
    }

    if (type == TavikMagneticNr && TavikMagneticOldIndON())
        set({17437, 261575});

    if (HeartNewLayout() && In(type, {25, 33, 44}))
        set({699050, 2097152});

    if (type == TavikQuelpNr && QuelpCapacity(version, capacity))
        set(capacity);

    if ((type == TavikQuelpHRTNr && QuelpHrtV30()) || (type == TavikQuelpRfHrtNr && QuelpRfHrtV30()))
        set({87381, 262144});

    if (type == TavikZibboNr && ZibboV11Sub())
        set({87166, 130749});

    AMaxMeasurements = meas;
    AMemoryBytes = bytes;
}

int32_t GetMemorySize()
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const uint8_t version = logger.RecVersion();

    // With no recorder selected, the version and variant steps below are skipped and the type
    // alone decides. Types 4 and 0 answer with a larger figure than a plain catalogue lookup is
    // used for.
    if (logger.RecorderNotSelected) {
        if (type == TavikKestoNr)
            return LargeMemoryMaxData[type];
        if (type == PelluneRoderNr)
            return 524063;
        return LoggerTypeTable[type].MaxData;
    }

    int32_t bytes = LoggerTypeTable[type].MaxData;
    if (LargeMemoryVersion(type, version))
        bytes = LargeMemoryMaxData[type];
    if (type == TavikKestoNr && KestoVariant11())
        bytes = version < 9 ? 392874 : 786101;
    if (type == TavikTarvoNr && TarvoVariant11())
        bytes = version < 16 ? 130749 : 261821;
    std::pair<int32_t, int32_t> capacity;
    if (type == PelluneRoderNr && RoderBandCapacity(capacity))
        bytes = capacity.second;
    if (type == TavikCTDNr && TavikCtdOldIndON())
        bytes = 196127;
    if (type == PelluneGTnr && PelluneGtOldIndON())
        bytes = 523875;
    if (type == TavikMagneticNr && TavikMagneticOldIndON())
        bytes = 261575;
    if (StationaryMemoryCode2(type))
        bytes = LargeMemoryMaxData[type];
    if (type == TavikTiltNr && version < 5)
        bytes = 261575;
    if (type == TavikTarvoHRTnr && version < 5)
        bytes = 65535;
    if (type == TavikQuelpNr && QuelpCapacity(version, capacity))
        bytes = capacity.second;
    if (type == TavikQuelpHRTNr && QuelpHrtV30())
        bytes = 262144;
    if (type == TavikZibboNr && ZibboV11Sub())
        bytes = 130749;
    return bytes;
}

bool CheckMeasBytesUsed(bool AFix, bool AShowMessage, bool AFromRid)
{
    // Cleared before anything else so that the flag tells about this call only; a second check
    // after a correction returns true and leaves it false.
    MeasBytesUsedChanged() = false;
    const int32_t oldValue = MeasBytesUsed();
    int32_t maxMeasurements = 0, memoryBytes = 0;
    GetMemoryCapacity(maxMeasurements, memoryBytes);

    // The sum is widened so the tolerance cannot overflow 32 bits. With 261821 memory bytes a
    // count of 261831 still passes and 261832 fails.
    if (static_cast<int64_t>(memoryBytes) + 10 >= oldValue)
        return true;

    QString text;
    if (AFix) {
        MeasBytesUsedChanged() = true;
        MeasBytesUsed() = memoryBytes;
        text = QStringLiteral("Changed from %1 to %2").arg(oldValue).arg(memoryBytes);
    } else {
        text = QStringLiteral("The value was not changed");
    }
    // The box is asked to wait, so this call can block until it is answered. The answer is
    // ignored, and the result is false even when the value was corrected.
    if (AShowMessage)
        ThreadSafeMessageBox(AFromRid ? QStringLiteral("Wrong RID-number of meas.bytes used")
                                      : QStringLiteral("Wrong MID-number of meas.bytes used"),
                             text, MB_OK | MB_ICONERROR | MB_SETFOREGROUND, true);
    return false;
}

void StoredMeasurementsText(uint8_t AImageKind, uint8_t APointer, QString& AText)
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const TRegisterImage& image = AImageKind == 1 ? RIDImage() : MIDImage();
    const int p = APointer == 1 ? 33 : 36;
    // An address outside the image reads as 0 instead of failing; an image lacking the pointer
    // then ends in the text "1".
    auto byteAt = [&](int a) -> int64_t { return image.Contains(a) ? image[a] : 0; };

    // The first byte is the page number, the next two the position in that page, high byte first.
    // The settings area of m bytes takes up the start of page 0, so g is what page 0 leaves for
    // data.
    const int64_t e = byteAt(p);
    const int64_t a = byteAt(p + 1) * 256 + byteAt(p + 2) - 1;
    const int64_t m = logger.GetMaxIndSize();
    const int64_t g = MemoryPageSize - m;
    const bool two = TwoIntervalType[type];

    int64_t bytes = 0;
    // For example page 1, bytes 16 and 1, and m = 512: a = 4096, g = 32255, so 36351 bytes, or
    // 12117 measurements of 3 bytes. The last branch gives the same sums as pages 1 to 3 without
    // the two-interval deduction. Pages above 15 leave 0 bytes.
    if (e == 0)
        bytes = a - m;
    else if (e == 1)
        bytes = g + a - (two ? 2 : 0);
    else if (e == 2)
        bytes = g + MemoryPageSize + a - (two ? 3 : 1);
    else if (e == 3)
        bytes = g + 2 * MemoryPageSize + a - (two ? 4 : 2);
    else if (e <= 15)
        bytes = a + MemoryPageSize * e - m - e + 1;
    // A pointer inside the settings area, or one never set, gives a negative sum.
    if (bytes < 0)
        bytes = 0;

    int64_t count = 0;
    // These two types ignore BytesPerMeasurement: 4.5 bytes each is done in whole numbers as bytes
    // * 2 / 9, so 100 bytes give 22; an active sub-type uses 3 bytes.
    if (type == TavikCTDNr || type == TavikLogicCTDNr) {
        count = logger.SubTypeActive() ? bytes / 3 : bytes * 2 / 9;
    } else {
        // A type without a measurement size (the monitor recorder) stores no measurements.
        const float perMeasurement = BytesPerMeasurement()[type];
        if (perMeasurement > 0)
            count = static_cast<int64_t>(std::trunc(static_cast<double>(bytes) / perMeasurement));
        // Doubling follows the truncation, so 10 bytes at 3.0 give 3 and then 6, not 6.67 cut
        // down.
        if (type != TavikQuelpRFNr && type != TavikZibboRFnr && logger.SubTypeActive() &&
            ApplicationType() != atOrbanel)
            count *= 2;
    }
    AText = count == 0 ? QStringLiteral("1") : QString::number(count);
}

int32_t GetMeasurementsTaken()
{
    bool ok = false;
    const int32_t value = BatteryCalcResult().MF10St.trimmed().toInt(&ok);
    return ok ? value : 0;
}

uint8_t GetRecorderState()
{
    const TCurrentLogger& logger = CurrentLogger();
    // The tests run from the strongest state down, so a connected recorder gives 3 whatever is
    // selected.
    if (RecorderConnected())
        return 3;
    if (logger.SequenceSelected())
        return 2;
    if (!logger.RecorderNotSelected)
        return 1;
    return 0;
}

void PatchSerial1000Image(TRegisterImage& AImage, int ASize)
{
    // The word at 43 reaches address 44, so both the used size and the image itself must cover it.
    if (ASize < 44 || AImage.Size() < 44)
        return;
    if (AImage.Word(16) != 1000 || AImage.Word(43) >= 2)
        return;
    AImage[16] = 255;
    AImage[17] = 255;
    const TLoggerType type = CurrentLogger().TypeNr();
    const uint8_t crcAddress = LoggerTypeTable[type].CRCA;
    // The CRC takes two bytes, so the address after CRCA must exist as well. Without room for it
    // the serial stays changed and no CRC is written.
    if (crcAddress == 0 || !AImage.Contains(crcAddress + 1))
        return;
    // Must come after the serial bytes are replaced, because the CRC is calculated from the image
    // as it now stands.
    StoreImageWord(AImage, CalcRidCrc(AImage, type, CurrentRidCrcContext(type, QuelpSubType2())), crcAddress);
}

bool IsSalinitySwitchOn(const TRegisterImage& ARegisters, int ASize)
{
    const int address = LoggerTypeTable[CurrentLogger().TypeNr()].FlagA;
    // A FlagA of 0 means the type has no such register and gives false.
    if (address < 1 || address > ASize || !ARegisters.Contains(address))
        return false;
    return (ARegisters[address] & 0x80) != 0;
}
