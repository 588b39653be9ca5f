/*
 * Builds synthetic recorder files from a TGenDumpSpec: two register images and a dump text with
 * one decimal byte value per line. LayoutInfo turns recorder type and firmware into layout flags
 * that both halves follow, so dump and images describe the same recorder. BuildDump encodes the
 * records with FrameBytes and lets TPager, or BuildGpsDump for one layout, insert page fillers;
 * BuildImage writes the registers, then the overrides, then the checksum. GenerateDump builds
 * everything before it touches the disk. A spec can come from INI text through ApplySpecIni, and
 * input that fails a check ends in an EGenDumpError.
 */
#include "gen_dump_lib.h"

#include <cstring>

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "foundation/crc.h"
#include "foundation/extended_float.h"
#include "foundation/ini_store.h"
#include "foundation/text_codec.h"
#include "foundation/type_sets.h"

namespace gendump {

// The text is kept twice: as UTF-8 for what() through std::runtime_error, and as the QString, so
// Qt callers need no conversion back.
EGenDumpError::EGenDumpError(const QString& message)
    : std::runtime_error(message.toStdString()), FMessage(message)
{
}

namespace {

// Being [[noreturn]], it can end a function that returns a value, as in ParseRecord, and code
// after a check may rely on the check having held.
[[noreturn]] void Fail(const QString& message)
{
    throw EGenDumpError(message);
}

// First firmware of the large-page memory layout (255: never).
uint8_t LargePageMinVersion(int type)
{
    // LayoutInfo compares the firmware with this number: type 5 at firmware 10 still has the small
    // layout, at 11 the large one.
    switch (type) {
    case 2: return 16;
    case 4: return 9;
    case 5: return 11;
    case 6: return 17;
    case 7: return 2;
    case 8: return 5;
    case 9: return 4;
    case 10: return 3;
    case 11: return 3;
    case 12: return 14;
    case 13: return 9;
    case 14: case 15: case 16: return 1;
    case 19: return 11;
    case 22: return 11;
    case 23: return 2;
    case 25: return 6;
    case 41: return 37;
    default: return NeverVersion;
    }
}

// Values in the first memory page of the large-page layout.
int LargeFirstPageLength(int type)
{
    if (In(type, {0, 1})) return 65326;
    if (In(type, {2, 4, 13})) return 65216;
    if (In(type, {5, 8})) return 64804;
    if (type == 6) return 65134;
    if (In(type, {7, 11})) return 65186;
    if (In(type, {9, 10, 14, 15, 16, 17})) return 64960;
    return 255;
}

// Decides whether WriteCalibration writes the two pressure blocks. For other types the pressure
// coefficients of the spec are passed over without an error.
bool HasPressureSensor(int type)
{
    return (type >= 1 && type <= 17) || In(type, {21, 26, 27, 28, 29, 35, 37, 39});
}

// These types keep two intervals at fixed registers and no slot sequence, so BuildImage calls
// WriteTwoIntervals for them in place of WriteIntervalRows.
bool IsTwoIntervalType(int type)
{
    return In(type, {0, 1, 26, 31});
}

// Control bits of each burst list index.
std::vector<uint8_t> BurstControlBits(int type)
{
    // The position in the list is the interval's BurstIndex and the length is its limit: on type
    // 12 index 2 gives 64 and index 3 is refused. Types without an entry accept index 0 alone,
    // which adds no bits.
    switch (type) {
    case 4: return {0, 32};
    case 12: return {0, 32, 64};
    case 14: return {0, 64};
    case 27: case 42: return {0, 16, 32, 48};
    case 35: case 39: return {0, 16, 32, 48, 64, 80};
    default: return {0};
    }
}

// Register image size, shorter for the older layouts of some families.
int ImageSize(const TGenDumpSpec& spec)
{
    // The version limits for types 5 and 16 are the same ones CrcContext uses for its old-layout
    // flags. Change them together, or the checksum is computed for another layout than the image
    // has.
    const int t = spec.Type;
    const int v = spec.Version;
    if (t == 5 && v < 8) return 475;
    if (t == 16 && v < 5) return 575;
    if (t == 19 && v < 7) return 200;
    if (t == 1 && v < 2) return 397;
    return LoggerTypeTable[t].MaxInd;
}

// The ordinal is checked first because the next test indexes LoggerTypeTable with it. LayoutInfo
// calls this before anything else, so BuildDump and BuildImage may index the type tables freely
// afterwards.
void CheckType(const TGenDumpSpec& spec)
{
    if (!IsLoggerTypeOrdinal(spec.Type))
        Fail(QStringLiteral("Unknown recorder type %1").arg(int(spec.Type)));
    if (LoggerTypeTable[spec.Type].MaxInd == 0)
        Fail(QStringLiteral("Recorder type %1 is not supported by gen_dump").arg(int(spec.Type)));
}

// Puts two 12-bit values into three bytes: both low bytes, then one byte with the high nibble of
// the second value above that of the first. Low 0x123 and high 0xABC give 23 BC A1. A larger value
// is refused, since its upper bits would spill into the neighbour's nibble.
void Pack12(uint16_t low, uint16_t high, std::vector<uint8_t>& out)
{
    if (low > 4095 || high > 4095)
        Fail(QStringLiteral("A 12-bit frame value is above 4095 (%1, %2)").arg(low).arg(high));
    out.push_back(static_cast<uint8_t>(low & 0xFF));
    out.push_back(static_cast<uint8_t>(high & 0xFF));
    out.push_back(static_cast<uint8_t>(((high >> 8) << 4) | (low >> 8)));
}

// Adds the page fillers a reader expects after each frame.
class TPager {
public:
    // Keeps references to the spec and the dump, so both must outlive the pager.
    TPager(const TGenDumpSpec& spec, TPageLayout layout, TGenDump& dump)
        : FSpec(spec), FLayout(layout), FDump(dump)
    {
    }

    // Value of a record (not a filler).
    void Data(uint8_t value)
    {
        FDump.Values.push_back(value);
        ++FLine;
    }

    // A value the reader reads and drops.
    void Filler()
    {
        // The line number is noted after the push, so it counts from 1. BuildDump later subtracts
        // the number of these entries to get the measurement bytes alone.
        FDump.Values.push_back(FSpec.FillerValue);
        FDump.FillerLines.push_back(static_cast<int>(FDump.Values.size()));
        ++FLine;
    }

    // Lines already written on the current page, fillers included. With layout None the page never
    // changes, so this counts through the whole dump; the two-bank check in BuildDump depends on
    // that.
    int Line() const { return FLine; }

    // Must be called once after each frame and not inside one: a page change is tested here only,
    // so a frame is never split by a filler. The thresholds are therefore met or passed by up to a
    // frame's length, not hit exactly.
    void AfterFrame()
    {
        const int type = FSpec.Type;
        const int feEnd = LoggerTypeTable[type].FEEnd;
        switch (FLayout) {
        case TPageLayout::None:
            return;
        case TPageLayout::Page32K:
        case TPageLayout::Page64K:
        case TPageLayout::Magnetic: {
            // The first page is shorter than the later ones and its length depends on the type.
            // With three-byte frames, type 7 stands at 65184 = 65186 - 2 and gets two fillers,
            // while type 8 stands at 65803 - 1000 = 64803, one past 64804 - 2, and gets one.
            if (FPage == 1) {
                int p = FLayout == TPageLayout::Page64K ? LargeFirstPageLength(type) : feEnd;
                if (FLayout == TPageLayout::Magnetic && type == 16 && FSpec.Version < 5)
                    p = 64960;
                if (FLine >= p - 2)
                    FillerPair(p - 2);
            } else {
                // Later pages have a fixed length. Three-byte frames reach 32766 on a 32K page,
                // one past the mark, and get one filler; on a 64K page they reach 65535, two past
                // the mark, and get none.
                const int at = FLayout == TPageLayout::Page32K ? 32765 : 65533;
                if (FLine > at - 1)
                    FillerPair(at);
            }
            return;
        }
        // The first page ends without fillers here; the later ones follow the common short-page
        // rule.
        case TPageLayout::ShortFirst:
            if (FPage == 1) {
                if (FLine > 32557)
                    PageChange();
            } else {
                LaterShortPage();
            }
            return;
        // The two layouts differ only in the number of fillers that end the first page. With
        // three-byte frames both fill it to its length: type 2 goes from 65214 to 65216 with two,
        // type 9 from 64959 to 64960 with one. Later pages end without fillers.
        case TPageLayout::Large:
        case TPageLayout::OneFiller:
            if (FPage == 1) {
                if (FLine >= LargeFirstPageLength(type) - 2) {
                    Filler();
                    if (FLayout == TPageLayout::Large)
                        Filler();
                    PageChange();
                }
            } else if (FLine > 65533) {
                PageChange();
            }
            return;
        case TPageLayout::ByType:
            if (FPage == 1)
                FirstPageByType(feEnd);
            else
                LaterShortPage();
            return;
        // Fillers come once, at the end of the first page. After that PageChange has raised FPage,
        // so the test fails for the rest of the dump.
        case TPageLayout::BankEndNotUsed:
            if (FPage == 1 && FLine > 65213) {
                Filler();
                Filler();
                PageChange();
            }
            return;
        }
    }

private:
    // Call it after the fillers of a page are written, since they count as lines of the page that
    // ends.
    void PageChange()
    {
        FLine = 0;
        ++FPage;
    }

    // Fillers at lines at and at + 1 of the page, each only when the page
    // stands exactly there.
    void FillerPair(int at)
    {
        // The first filler moves FLine on, so the second test then holds as well: standing at the
        // mark gives two fillers, one past it gives one, and further on none. The page changes in
        // each case.
        if (FLine == at)
            Filler();
        if (FLine == at + 1)
            Filler();
        PageChange();
    }

    // Three-byte frames reach 32766, and the one filler brings the page to 32767 lines.
    void LaterShortPage()
    {
        if (FLine > 32765) {
            Filler();
            PageChange();
        }
    }

    void FirstPageByType(int feEnd)
    {
        // Type 5 before firmware 8 has its own, shorter first page and no fillers. From 8 on it
        // shares the branch of the two-interval types and gets two fillers, as type 0 does; types
        // 1, 26 and 31 change the page without one.
        const int type = FSpec.Type;
        const bool oldCtd = type == 5 && FSpec.Version < 8;
        if (In(type, {0, 1, 26, 31}) || (type == 5 && !oldCtd)) {
            const int p = type == 1 && FSpec.Version < 2 ? 32370 : feEnd;
            if (FLine >= p) {
                if (In(type, {0, 5})) {
                    Filler();
                    Filler();
                }
                PageChange();
            }
        } else if (oldCtd) {
            if (FLine >= 32292)
                PageChange();
        } else if (FLine >= feEnd) {
            // In this branch types 9 and 10 alone end the first page with two fillers; the others
            // go straight to the next page.
            if (In(type, {9, 10})) {
                Filler();
                Filler();
            }
            PageChange();
        }
    }

    const TGenDumpSpec& FSpec;
    TPageLayout FLayout;
    TGenDump& FDump;
    // Lines written on the current page, reset by PageChange. Data and Filler must both raise it,
    // or the later page ends drift.
    int FLine = 0;
    int FPage = 1;
};

// Indices 3 and 4 share the value 64; LayoutInfo tells them apart again by the recorder type. An
// index outside 1 to 4 gives 0, which means no sub-type.
uint8_t SubTypeRegister(const TGenDumpSpec& spec)
{
    switch (spec.SubTypeIndex) {
    case 1: return 16;
    case 2: return 32;
    case 3: case 4: return 64;
    default: return 0;
    }
}

// The value comes in as a long so that it can be checked before it is narrowed. A minute count of
// 65536 fails here instead of being stored as 0.
void SetWordChecked(TRegisterImage& image, int address, long value, const char* what)
{
    if (value < 0 || value > 65535)
        Fail(QStringLiteral("%1 does not fit its 16-bit register (%2)").arg(QLatin1String(what)).arg(value));
    image.SetWord(address, static_cast<uint16_t>(value));
}

void SetByteChecked(TRegisterImage& image, int address, long value, const char* what)
{
    if (value < 0 || value > 255)
        Fail(QStringLiteral("%1 does not fit its byte register (%2)").arg(QLatin1String(what)).arg(value));
    image.SetByte(address, static_cast<uint8_t>(value));
}

// Stores the moment of initiation, which is the start less the delay, and then the start itself in
// the form the layout keeps: as a date, or as the delay from initiation. A start at 12:00 with a
// delay of 5400 s gives an initiation at 10:30.
void WriteStartTime(const TGenDumpSpec& spec, const TGenLayoutInfo& info, TRegisterImage& image)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(spec.Start, y, mo, d, h, mi, s, ms);
    // The registers for start and delay have no seconds, so a start or a delay with a part of a
    // minute could not be read back as given.
    if (s != 0 || ms != 0)
        Fail(QStringLiteral("The start time must be a whole minute"));
    if (spec.StartDelaySeconds % 60 != 0)
        Fail(QStringLiteral("The start delay must be a whole number of minutes"));
    const TDateTime initiation = IncSecond(spec.Start, -static_cast<int64_t>(spec.StartDelaySeconds));
    int iy, imo, id, ih, imi, is, ims;
    DecodeDateTime(initiation, iy, imo, id, ih, imi, is, ims);
    // The year is stored as its distance from 2000. Both dates are checked because a long delay
    // can push the initiation before 2000 while the start is still valid.
    if (y < 2000 || y > 2099 || iy < 2000 || iy > 2099)
        Fail(QStringLiteral("Start and initiation must lie in the years 2000 to 2099"));

    // The order is day, month, year, a zero byte, minute, hour; the minute comes before the hour
    // here, unlike in the start time registers below.
    image[18] = static_cast<uint8_t>(id);
    image[19] = static_cast<uint8_t>(imo);
    image[20] = static_cast<uint8_t>(iy - 2000);
    image[21] = 0;
    image[22] = static_cast<uint8_t>(imi);
    image[23] = static_cast<uint8_t>(ih);

    const long delayMinutes = static_cast<long>(spec.StartDelaySeconds / 60);
    // One of four forms is written, and the order of the tests matters: a layout with a stored
    // start time takes precedence over the minute layout. The first two forms keep the date itself
    // and write no delay.
    if (spec.Type == PTHverixNr) {
        // The pop-up tag keeps its start time in BCD at 61..65.
        const auto bcd = [](int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
        // Tens go to the high nibble and units to the low one: 45 becomes 0x45. The year check
        // above keeps the year within the two digits this can hold.
        image[61] = bcd(y - 2000);
        image[62] = bcd(mo);
        image[63] = bcd(d);
        image[64] = bcd(h);
        image[65] = bcd(mi);
    } else if (info.StoredStartTime) {
        image[24] = static_cast<uint8_t>(y - 2000);
        image[25] = static_cast<uint8_t>(mo);
        image[26] = static_cast<uint8_t>(d);
        image[27] = static_cast<uint8_t>(h);
        image[28] = static_cast<uint8_t>(mi);
    } else if (info.MinuteLayout) {
        // The recorder keeps the delay in minutes plus one.
        SetWordChecked(image, 62, delayMinutes + 1, "Start delay (minutes + 1)");
        // These two registers hold the minutes and a zero in the hour form; here the whole delay
        // is already in the word at 62.
        image[64] = 0;
        image[65] = 0;
    } else {
        // A delay of 5400 s is 90 minutes, stored as 1 hour in the word at 62 and 30 minutes at
        // 64. The limit keeps the hours within the 16-bit word.
        const long hours = delayMinutes / 60;
        if (hours > 60000)
            Fail(QStringLiteral("The start delay is above 60000 hours"));
        image.SetWord(62, static_cast<uint16_t>(hours));
        image[64] = static_cast<uint8_t>(delayMinutes % 60);
        image[65] = 0;
    }
}

// Each interval takes six registers from its base: a word of minutes or hours, a byte for the
// remaining minutes, a byte of seconds and the count as a word. An interval of 3661 s is stored as
// 61, 0, 1 in the minute layout and as 1, 1, 1 in the hour layout.
void WriteTwoIntervals(const TGenDumpSpec& spec, const TGenLayoutInfo& info, TRegisterImage& image)
{
    if (spec.Intervals.size() > 2)
        Fail(QStringLiteral("This recorder type keeps two intervals only"));
    for (size_t k = 0; k < spec.Intervals.size(); ++k) {
        const TGenInterval& iv = spec.Intervals[k];
        const int base = k == 0 ? 67 : 75;
        const long s = iv.Seconds;
        if (info.MinuteLayout) {
            SetWordChecked(image, base, s / 60, "Interval minutes");
            image[base + 2] = 0;
        } else {
            SetWordChecked(image, base, s / 3600, "Interval hours");
            image[base + 2] = static_cast<uint8_t>((s % 3600) / 60);
        }
        image[base + 3] = static_cast<uint8_t>(s % 60);
        image.SetWord(base + 4, iv.Count);
        // There is one control register for this layout, just before the first interval's base,
        // and it is taken from the first interval.
        if (k == 0)
            image[66] = iv.Control;
    }
}

// Fills up to seven rows of seven registers from 66 on, so the last row ends at 114 and the slot
// sequence follows at 115. In each row the control byte comes first and the count word last; the
// four registers between them depend on the layout.
void WriteIntervalRows(const TGenDumpSpec& spec, const TGenLayoutInfo& info, TRegisterImage& image)
{
    if (spec.Intervals.size() > 7)
        Fail(QStringLiteral("At most seven intervals"));
    const std::vector<uint8_t> burstBits = BurstControlBits(spec.Type);
    for (size_t r = 0; r < spec.Intervals.size(); ++r) {
        const TGenInterval& iv = spec.Intervals[r];
        const int b = 66 + 7 * static_cast<int>(r);
        // Checked before the list is indexed on the next step, since its length differs by type.
        if (iv.BurstIndex >= burstBits.size())
            Fail(QStringLiteral("Burst index %1 does not exist on type %2").arg(iv.BurstIndex).arg(int(spec.Type)));
        // The control byte is put together from the spec's raw bits, the burst bits and the two
        // secondary flags. It is stored only at the end of the row, because the settings-byte
        // layout still changes it.
        uint8_t control = iv.Control | burstBits[iv.BurstIndex];
        if (iv.SecondaryOn)
            control |= 0x08;
        if (iv.SecondaryPrimary)
            control |= 0x10;
        const long s = iv.Seconds;
        if (info.SettingsByteLayout) {
            // Bit 0 marks a period in seconds; bit 1 one in minutes.
            control &= static_cast<uint8_t>(~0x03);
            // Seconds are preferred and minutes used only when seconds do not fit the word: 3600 s
            // is stored as 3600 with bit 0, 86400 s as 1440 with bit 1. 90001 s is too long for
            // seconds and not a whole number of minutes, so it is refused. Both unit bits were
            // cleared first so that the spec's Control cannot leave the two set together.
            if (s <= 65535) {
                image.SetWord(b + 1, static_cast<uint16_t>(s));
                control |= 0x01;
            } else if (s % 60 == 0 && s / 60 <= 65535) {
                image.SetWord(b + 1, static_cast<uint16_t>(s / 60));
                control |= 0x02;
            } else {
                Fail(QStringLiteral("Interval of %1 s cannot be stored").arg(s));
            }
            image[b + 3] = iv.Selection;
            image[b + 4] = iv.SecondaryCount;
        } else if (info.MinuteLayout) {
            // One register holds both values in this layout, so a selection that differs from the
            // secondary count would be lost without notice.
            if (iv.Selection != 0 && iv.Selection != iv.SecondaryCount)
                Fail(QStringLiteral("In this register layout the selection byte is the secondary count"));
            SetWordChecked(image, b + 1, s / 60, "Interval minutes");
            image[b + 3] = iv.SecondaryCount;
            image[b + 4] = static_cast<uint8_t>(s % 60);
        } else {
            // This layout has no register for a selection; refusing it keeps a spec from asking
            // for something the image cannot hold.
            if (iv.Selection != 0)
                Fail(QStringLiteral("This register layout has no selection byte"));
            // Hours have a single byte here, so the longest interval is 255 h 59 min 59 s. The
            // remaining minutes and seconds follow the secondary count.
            SetByteChecked(image, b + 1, s / 3600, "Interval hours");
            image[b + 2] = iv.SecondaryCount;
            image[b + 3] = static_cast<uint8_t>((s % 3600) / 60);
            image[b + 4] = static_cast<uint8_t>(s % 60);
        }
        image.SetWord(b + 5, iv.Count);
        image[b] = control;
    }

    std::vector<uint8_t> slotValues = spec.Sequence;
    // Without a sequence the slots name the intervals in turn and then repeat the last: three
    // intervals give 1, 2, 3, 3 and so on up to slot 14. With no intervals the slots hold 1.
    if (slotValues.empty()) {
        const uint8_t n = static_cast<uint8_t>(std::max<size_t>(1, spec.Intervals.size()));
        for (uint8_t i = 1; i <= 14; ++i)
            slotValues.push_back(std::min(i, n));
    }
    if (slotValues.size() > 14)
        Fail(QStringLiteral("The interval sequence has 14 slots"));
    // Slots beyond the end of a shorter sequence are not written here.
    for (size_t i = 0; i < slotValues.size(); ++i)
        image[115 + static_cast<int>(i)] = slotValues[i];
}

// An address of zero or less is taken as a block this recorder type does not have and is skipped.
// A block that would run past the image is an error, checked for its last byte before the first
// one is written.
void WriteCoefficients(TRegisterImage& image, int address, const std::array<double, 6>& c)
{
    if (address <= 0)
        return;
    if (!image.Contains(address + 6 * ExtendedSize - 1))
        Fail(QStringLiteral("Calibration block at %1 lies beyond the register image").arg(address));
    for (int i = 0; i < 6; ++i)
        WriteImageExtended(image, address + i * ExtendedSize, c[static_cast<size_t>(i)]);
}

// A range of 0 to 0 counts as not given and leaves the registers alone. Otherwise three bytes hold
// both values, with the shared byte in the middle: maximum 4000 (0xFA0) and minimum 300 (0x12C)
// give A0 1F 2C. Pack12 has the shared byte last, so the two cannot replace each other.
void WritePackedRange(TRegisterImage& image, int address, uint16_t max, uint16_t min)
{
    if (max == 0 && min == 0)
        return;
    if (max > 4095 || min > 4095)
        Fail(QStringLiteral("Calibration range bins are 12-bit values"));
    if (address <= 0 || !image.Contains(address + 2))
        Fail(QStringLiteral("Calibration range at %1 lies beyond the register image").arg(address));
    image[address] = static_cast<uint8_t>(max & 0xFF);
    image[address + 1] = static_cast<uint8_t>((max >> 8) | ((min >> 8) << 4));
    image[address + 2] = static_cast<uint8_t>(min & 0xFF);
}

// Blocks are written in a fixed order and a later one overwrites an earlier one where they
// overlap: float blocks, then those at the table's addresses, then the blocks the spec places
// itself, then the ranges.
void WriteCalibration(const TGenDumpSpec& spec, TRegisterImage& image)
{
    const TGenCalibration& cal = spec.Calibration;
    if (!cal.Write)
        return;
    const TRec& rec = LoggerTypeTable[spec.Type];
    for (const auto& [address, values] : cal.FloatBlocks) {
        const int size = static_cast<int>(values.size()) * 4;
        if (address <= 0 || !image.Contains(address + size - 1))
            Fail(QStringLiteral("Float coefficient set at %1 lies beyond the register image").arg(address));
        // The bit pattern is written low byte first by shifting, so the result does not depend on
        // the byte order of the machine: 1.0 is 0x3F800000 and is stored as 00 00 80 3F.
        for (size_t i = 0; i < values.size(); ++i) {
            uint32_t bits = 0;
            std::memcpy(&bits, &values[i], 4);
            for (int b = 0; b < 4; ++b)
                image[address + 4 * static_cast<int>(i) + b] = static_cast<uint8_t>(bits >> (8 * b));
        }
    }
    // This type takes just the float blocks and packed ranges at the addresses in the spec; none
    // of the table's calibration addresses is used for it.
    if (spec.Type == PTHverixNr) {
        for (const TGenCalibration::TPackedRange& range : cal.PackedRanges)
            WritePackedRange(image, range.Address, range.Max, range.Min);
        return;
    }
    WriteCoefficients(image, rec.TCA, cal.Temp);
    if (HasPressureSensor(spec.Type)) {
        WriteCoefficients(image, rec.PCA, cal.Press);
        // Where both addresses are the same the type has one block, and writing the second set
        // would overwrite the pressure coefficients just stored.
        if (rec.PTCA != rec.PCA)
            WriteCoefficients(image, rec.PTCA, cal.PressTref);
    }
    // These come after the table's blocks so that a spec can replace one of them by naming its
    // address.
    for (const auto& [address, block] : cal.Blocks)
        WriteCoefficients(image, address, block);
    for (const TGenCalibration::TPackedRange& range : cal.PackedRanges)
        WritePackedRange(image, range.Address, range.Max, range.Min);
    WritePackedRange(image, rec.TMMBVA, cal.TempRangeMax, cal.TempRangeMin);
    WritePackedRange(image, rec.PMMBVA, cal.PressRangeMax, cal.PressRangeMin);
}

// Gathers what CalcRidCrc must know about the register layout. The firmware limits are exclusive:
// types 0 and 2 count as new from 14, type 4 from 7 and type 5 from 8; other types take the
// default of their type.
TRidCrcContext CrcContext(const TGenDumpSpec& spec, const TGenLayoutInfo& info, int imageSize)
{
    const int t = spec.Type;
    const int v = spec.Version;
    TRidCrcContext context;
    context.RecVersion = spec.Version;
    if (t == 0 || t == 2)
        context.NewRegisterLayout = v > 13;
    else if (t == 4)
        context.NewRegisterLayout = v > 6;
    else if (t == 5)
        context.NewRegisterLayout = v > 7;
    else
        context.NewRegisterLayout = DefaultNewRegisterLayout(spec.Type);
    context.QuelpSubType2 = info.DoubleMemory;
    context.TavikCtdOldIndON = t == 5 && v < 8;
    context.TavikMagneticOldIndON = t == 16 && v < 5;
    context.MaxIndSize = imageSize;
    return context;
}

// A size in the spec goes first, then the two-bank size, then the table. BuildDump checks the
// records against the result only when it is above zero.
int MemoryLimit(const TGenDumpSpec& spec, const TGenLayoutInfo& info)
{
    if (spec.MemorySize > 0)
        return spec.MemorySize;
    if (info.DoubleMemory)
        return spec.Version >= 40 ? 262140 : 131070;
    return LoggerTypeTable[spec.Type].MaxData;
}

// Base 0 follows the C prefixes: "0x1F" is 31, and a leading zero means octal, so "010" is 8. The
// second argument names the place in the error text.
long ToLong(const QString& text, const QString& what)
{
    bool ok = false;
    const long value = text.trimmed().toLong(&ok, 0);
    if (!ok)
        Fail(QStringLiteral("%1: \"%2\" is not a whole number").arg(what, text));
    return value;
}

// The GPS recorder from firmware 10 writes its memory in the units its
// converter reads: a measurement (three bytes), a line-code byte, and the
// receive-code block after a block marker in pieces of 1, 1, 3 and 3 bytes.
// A page ends once the bytes written reach its length; the values up to the
// page's end position (low bytes compared) are fillers, so a unit that runs
// into them leaves fewer.
bool IsGpsConverterLayout(const TGenDumpSpec& spec)
{
    // For these recorders BuildDump calls BuildGpsDump and leaves TPager and the page layout from
    // LayoutInfo unused.
    return spec.Type == TavikGPSNr && spec.Version > 9;
}

// A byte from this list must be followed by eight more, which BuildGpsDump splits into units; a
// byte outside it is a unit of its own.
bool IsGpsBlockMarker(uint8_t marker)
{
    return In(marker, {21, 22, 23, 31, 32, 33, 133});
}

// Page ends are tested after each unit and not after each record, so fillers can fall inside a raw
// record. A unit must not exceed three bytes: the page length lies two below its end position, so
// three bytes at most reach the end and never pass it.
TGenDump BuildGpsDump(const TGenDumpSpec& spec)
{
    TGenDump dump;
    const bool large = spec.Version >= 17;
    const int firstLength = large ? 65134 : 32366;
    const int firstEnd = large ? 0xFE70 : 0x7E70;
    const int laterLength = large ? 0xFFFD : 0x7FFD;
    const int laterEnd = large ? 0xFFFF : 0x7FFF;
    int page = 1;
    int count = 0;
    auto unit = [&](const uint8_t* bytes, int n) {
        for (int i = 0; i < n; ++i)
            dump.Values.push_back(bytes[i]);
        count += n;
        if (count < (page == 1 ? firstLength : laterLength))
            return;
        const int end = page == 1 ? firstEnd : laterEnd;
        // Only the low bytes are compared. With the first large page ending at 0xFE70, a count of
        // 65134 (0xFE6E) needs two fillers, 65135 one and 65136 none. Adding 256 before the
        // remainder keeps the result from going negative.
        const int fillers = ((end % 256) - (count % 256) + 256) % 256;
        for (int i = 0; i < fillers; ++i) {
            dump.Values.push_back(spec.FillerValue);
            dump.FillerLines.push_back(static_cast<int>(dump.Values.size()));
        }
        count = 0;
        ++page;
    };
    for (const TGenRecord& record : spec.Records) {
        // Fillers are added right after the unit that ends a page, so at this point the next line
        // is the first byte of the record itself.
        dump.FrameStartLines.push_back(static_cast<int>(dump.Values.size()) + 1);
        if (record.Kind != TFrameKind::Raw) {
            const std::vector<uint8_t> bytes = FrameBytes(record);
            if (bytes.size() != 3)
                Fail(QStringLiteral("The GPS recorder stores three-byte measurements and raw GPS records"));
            unit(bytes.data(), 3);
            continue;
        }
        const std::vector<uint8_t>& b = record.Bytes;
        size_t i = 0;
        while (i < b.size()) {
            const uint8_t marker = b[i];
            unit(&b[i], 1);
            ++i;
            if (!IsGpsBlockMarker(marker))
                continue;
            // The index already stands behind the marker, so this asks for the eight bytes after
            // it before the four units read them.
            if (i + 8 > b.size())
                Fail(QStringLiteral("A GPS block marker %1 without its eight bytes").arg(marker));
            unit(&b[i], 1);
            unit(&b[i + 1], 1);
            unit(&b[i + 2], 3);
            unit(&b[i + 5], 3);
            i += 8;
        }
    }
    return dump;
}

}  // namespace

// One measurement becomes three separate frames of three bytes, nine bytes in all. Because TPager
// is asked after each frame, a page may change between them.
std::vector<TGenRecord> CtdRecord(uint16_t AT1, uint16_t AP1, uint16_t AT2, uint16_t AP2, uint16_t AC1,
                                  uint16_t AC2)
{
    return {TGenRecord::Primary(AT1, AP1), TGenRecord::Primary(AT2, AP2), TGenRecord::Conductivity(AC1, AC2)};
}

// Four 10-bit samples take five bytes: the four low bytes, then one byte with the upper bit pairs,
// the first sample's pair on top. 1023, 0, 512 and 1 give FF 00 00 01 C8, where C8 is 3 in bits
// 7-6 and 2 in bits 3-2.
TGenRecord LightRecord(uint16_t AS1, uint16_t AS2, uint16_t AS3, uint16_t AS4)
{
    const std::array<uint16_t, 4> s = {AS1, AS2, AS3, AS4};
    std::vector<uint8_t> bytes(5, 0);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] > 1023)
            Fail(QStringLiteral("Light tag samples are 10-bit values"));
        bytes[i] = static_cast<uint8_t>(s[i] & 0xFF);
        bytes[4] = static_cast<uint8_t>(bytes[4] | ((s[i] >> 8) << (6 - 2 * static_cast<int>(i))));
    }
    return TGenRecord::Raw(std::move(bytes));
}

// The words go out low byte first, so a record takes 8 or 16 bytes and, being one frame, is not
// divided by a page change.
TGenRecord SatTagRecord(const std::vector<uint16_t>& AWords)
{
    if (AWords.size() != 4 && AWords.size() != 8)
        Fail(QStringLiteral("A pop-up tag record holds 4 or 8 words"));
    return TGenRecord::Words(AWords);
}

// Turns one record into the bytes the recorder stores. The ranges are checked here and not when a
// record is made, so a bad value shows up only when the dump is built. Which of First, Second,
// Values and Bytes is used depends on the kind.
std::vector<uint8_t> FrameBytes(const TGenRecord& record)
{
    std::vector<uint8_t> out;
    switch (record.Kind) {
    case TFrameKind::Conductivity:
        if (record.First > 4095 || record.Second > 4095)
            Fail(QStringLiteral("Conductivity values are 12-bit values"));
        // Like Pack12 but with the two low bytes exchanged; the nibble byte is the same. First
        // 0x123 and second 0xABC give BC 23 A1.
        out.push_back(static_cast<uint8_t>(record.Second & 0xFF));
        out.push_back(static_cast<uint8_t>(record.First & 0xFF));
        out.push_back(static_cast<uint8_t>((record.Second >> 8) << 4 | (record.First >> 8)));
        break;
    case TFrameKind::Words:
        if (record.Values.empty())
            Fail(QStringLiteral("A word record holds no words"));
        for (const uint16_t w : record.Values) {
            out.push_back(static_cast<uint8_t>(w & 0xFF));
            out.push_back(static_cast<uint8_t>(w >> 8));
        }
        break;
    case TFrameKind::Primary:
        Pack12(record.First, record.Second, out);
        break;
    case TFrameKind::TempPair:
        // The second temperature goes in as the low value, so it is stored first: 0x123 and 0xABC
        // give BC 23 1A. A pressure pair keeps its order.
        Pack12(record.Second, record.First, out);
        break;
    case TFrameKind::PressPair:
        Pack12(record.First, record.Second, out);
        break;
    case TFrameKind::Word:
        out.push_back(static_cast<uint8_t>(record.First & 0xFF));
        out.push_back(static_cast<uint8_t>(record.First >> 8));
        break;
    case TFrameKind::Raw:
        if (record.Bytes.empty())
            Fail(QStringLiteral("A raw record holds no bytes"));
        out = record.Bytes;
        break;
    case TFrameKind::Heart: {
        if (record.Values.size() != 3)
            Fail(QStringLiteral("A heart group has a temperature, a heart rate and a quality index"));
        const uint16_t temp = record.Values[0], rate = record.Values[1], qi = record.Values[2];
        if (temp > 4095 || rate > 1023 || qi > 3)
            Fail(QStringLiteral("Heart group out of range (bin %1, rate %2, QI %3)").arg(temp).arg(rate).arg(qi));
        // The quality index sits in bits 10 and 11 above the 10-bit rate, so the word fits 12
        // bits. Temperature 0x123, rate 300 and quality 2 make the word 0x92C and the bytes 23 2C
        // 91.
        const uint16_t word = static_cast<uint16_t>(qi << 10 | rate);
        // Byte 2: the heart word's high nibble above the temperature's.
        out.push_back(static_cast<uint8_t>(temp & 0xFF));
        out.push_back(static_cast<uint8_t>(word & 0xFF));
        out.push_back(static_cast<uint8_t>((word >> 8) << 4 | (temp >> 8)));
        break;
    }
    case TFrameKind::Ecg:
        if (record.Values.empty() || record.Values.size() % 4 != 0)
            Fail(QStringLiteral("An ECG burst holds four samples per frame"));
        // Each four samples become five bytes, packed as in LightRecord, so a burst of 40 samples
        // takes 50 bytes. The whole burst is one frame.
        for (size_t i = 0; i < record.Values.size(); i += 4) {
            uint8_t high = 0;
            for (size_t k = 0; k < 4; ++k) {
                const uint16_t sample = record.Values[i + k];
                if (sample > 1023)
                    Fail(QStringLiteral("ECG sample %1 is above 1023").arg(sample));
                out.push_back(static_cast<uint8_t>(sample & 0xFF));
                high = static_cast<uint8_t>(high | (sample >> 8) << (6 - 2 * k));
            }
            out.push_back(high);
        }
        break;
    case TFrameKind::Axis: {
        if (record.Values.size() != 3)
            Fail(QStringLiteral("An acceleration sample has three axis words"));
        // The axes are given as x, y, z but stored as y, x, z.
        for (const uint16_t w : {record.Values[1], record.Values[0], record.Values[2]}) {
            out.push_back(static_cast<uint8_t>(w & 0xFF));
            out.push_back(static_cast<uint8_t>(w >> 8));
        }
        break;
    }
    case TFrameKind::ActivityG2: {
        // A record without samples passes and holds just the summary. The summary takes 18 bytes
        // and the optional temperature 2, so two samples with a temperature make 12 + 18 + 2 = 32
        // bytes. The axis words keep the order they are given in, unlike in an Axis frame.
        if (record.Values.size() % 3 != 0)
            Fail(QStringLiteral("An activity record holds three axis words per sample"));
        const auto word = [&out](uint16_t w) {
            out.push_back(static_cast<uint8_t>(w & 0xFF));
            out.push_back(static_cast<uint8_t>(w >> 8));
        };
        const auto single = [&out](float f) {
            uint32_t bits;
            static_assert(sizeof bits == sizeof f);
            std::memcpy(&bits, &f, sizeof bits);
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        };
        for (const uint16_t w : record.Values)
            word(w);
        single(record.Summary.Var);
        word(record.Summary.MinEA);
        word(record.Summary.MaxEA);
        word(record.Summary.AvgEA);
        single(record.Summary.Skew);
        single(record.Summary.Kurt);
        if (record.HasTemperature)
            word(record.First);
        break;
    }
    }
    return out;
}

// Yields one frame per sample, then the block's axis frame, then the temperature pair. They are
// separate frames, so a page may end between any two of them: three samples make five frames.
std::vector<TGenRecord> ActivitySecondaryRecord(const std::vector<std::array<uint16_t, 3>>& AAxes,
                                                const std::array<uint16_t, 3>& ABlockAxis, uint16_t AT1,
                                                uint16_t AT2)
{
    std::vector<TGenRecord> out;
    for (const auto& a : AAxes)
        out.push_back(TGenRecord::Axis(a[0], a[1], a[2]));
    out.push_back(TGenRecord::Axis(ABlockAxis[0], ABlockAxis[1], ABlockAxis[2]));
    out.push_back(TGenRecord::TempPair(AT1, AT2));
    return out;
}

// The single place that derives the layout from type, firmware and sub-type. BuildDump, BuildImage
// and ImageCrc each call it again on the spec, so they agree as long as the spec is not changed
// between the calls.
TGenLayoutInfo LayoutInfo(const TGenDumpSpec& spec)
{
    CheckType(spec);
    const int t = spec.Type;
    const uint8_t v = spec.Version;
    TGenLayoutInfo info;

    // Sub-type as the recorder's identity sets it from register 1.
    if (t == 3 && v > 16) {
        // From firmware 17 type 3 has this sub-type whatever index the spec gives.
        info.SubTypeActive = true;
        info.SubTypeIndex = 1;
    } else if (SubTypeSupported[t] && t != 23 && !(t == 2 && v < 11)) {
        const uint8_t reg = SubTypeRegister(spec);
        if (reg != 0) {
            info.SubTypeActive = true;
            // The register value 64 means sub-type 4 on type 21 and sub-type 3 on the others.
            info.SubTypeIndex = reg == 16 ? 1 : reg == 32 ? 2 : (t == 21 ? 4 : 3);
        }
    }
    // This flag turns paging off below; BuildDump then places the bank fillers itself.
    info.DoubleMemory = t == 3 && v > 29 && info.SubTypeActive && info.SubTypeIndex == 1;

    // Type 3 is large at firmware 14 as well, but just there and without a sub-type; this needs
    // the sub-type worked out above.
    const bool large = v >= LargePageMinVersion(t) || (t == 3 && v == 14 && !info.SubTypeActive);
    const bool noPages = In(t, {12, 19, 21, 22, 25, 27, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 43, 44}) ||
                         info.DoubleMemory;
    const bool tiltComp = t >= 14 && t <= 17;
    if (t == 28) {
        info.Pages = TPageLayout::None;
    } else if (large) {
        // The first match decides, so the order carries meaning. Type 13 shows it: it has no
        // pages, except at firmware 11 with a sub-type, where it falls through to BankEndNotUsed.
        if (In(t, {2, 4}))
            info.Pages = TPageLayout::Large;
        else if (In(t, {0, 5, 9, 10}))
            info.Pages = TPageLayout::OneFiller;
        else if (In(t, {7, 8, 11}))
            info.Pages = TPageLayout::Page64K;
        else if (tiltComp)
            info.Pages = TPageLayout::Magnetic;
        else if (t == 13 && !(v == 11 && info.SubTypeActive))
            info.Pages = TPageLayout::None;
        else if (noPages)
            info.Pages = TPageLayout::None;
        else if (t == 3 || t == 13)
            info.Pages = TPageLayout::BankEndNotUsed;
        else
            info.Pages = TPageLayout::ByType;
    } else {
        // The small layouts, again by first match. Type 0 moves to ShortFirst at firmware 22; what
        // no test picks out uses the per-type rules of TPager.
        if (In(t, {7, 8, 11}))
            info.Pages = TPageLayout::Page32K;
        else if (noPages)
            info.Pages = TPageLayout::None;
        else if (tiltComp)
            info.Pages = TPageLayout::Magnetic;
        else if (t == 0 && v >= 22)
            info.Pages = TPageLayout::ShortFirst;
        else
            info.Pages = TPageLayout::ByType;
    }

    // The version flags are set independently and more than one can hold. The writers settle it by
    // their order of tests: the stored start time before the minute form, the settings byte before
    // the minute rows.
    info.TwoIntervalLayout = IsTwoIntervalType(t);
    info.StoredStartTime = v >= RstMinVersion[t];
    info.MinuteLayout = v >= MsoMinVersion[t];
    info.SettingsByteLayout = v >= SettingsByteMinVersion[t];
    return info;
}

// Writes the records in order, each frame followed by the page check. The memory size is tested at
// the end, when the number of fillers is known.
TGenDump BuildDump(const TGenDumpSpec& spec)
{
    const TGenLayoutInfo info = LayoutInfo(spec);
    if (IsGpsConverterLayout(spec)) {
        TGenDump dump = BuildGpsDump(spec);
        const int dataBytes = static_cast<int>(dump.Values.size() - dump.FillerLines.size());
        const int limit = MemoryLimit(spec, info);
        if (limit > 0 && dataBytes > limit)
            Fail(QStringLiteral("The records hold %1 bytes, more than the memory of %2 bytes").arg(dataBytes).arg(limit));
        return dump;
    }
    TGenDump dump;
    TPager pager(spec, info.Pages, dump);
    // The two-bank memory starts each bank with a byte that is not data;
    // the reader drops it when a frame would begin on that line.
    const int secondBankLine = spec.Version >= 40 ? 131073 : 65537;
    for (const TGenRecord& record : spec.Records) {
        const std::vector<uint8_t> bytes = FrameBytes(record);
        if (info.DoubleMemory) {
            const int next = pager.Line() + 1;
            if (next == 1 || next == secondBankLine)
                pager.Filler();
        }
        // Taken after a possible bank filler, so it names the first byte of the frame, counted
        // from 1.
        dump.FrameStartLines.push_back(static_cast<int>(dump.Values.size()) + 1);
        for (uint8_t b : bytes)
            pager.Data(b);
        pager.AfterFrame();
    }
    // The memory size counts measurement bytes; fillers come on top.
    const int limit = MemoryLimit(spec, info);
    const int dataBytes = static_cast<int>(dump.Values.size() - dump.FillerLines.size());
    if (limit > 0 && dataBytes > limit)
        Fail(QStringLiteral("The records hold %1 bytes, more than the memory of %2 bytes").arg(dataBytes).arg(limit));
    return dump;
}

// The two images differ only in the overrides that are applied: those for RID or those for MID.
// Everything before that step is the same for both.
TRegisterImage BuildImage(const TGenDumpSpec& spec, bool forRid)
{
    const TGenLayoutInfo info = LayoutInfo(spec);
    const int size = ImageSize(spec);
    // The last interval slot lies at register 115 + 13 = 128, so a shorter image could not take
    // the sequence.
    if (size < 128)
        Fail(QStringLiteral("The register image of type %1 is too short for gen_dump").arg(int(spec.Type)));
    TRegisterImage image(size, 0);

    image[1] = SubTypeRegister(spec);
    image[2] = TypeCodes[static_cast<size_t>(spec.Type)];  // the type code, as the factory writes it
    image.SetWord(4, spec.Serial);
    image[9] = spec.Version;
    image.SetWord(43, spec.SequenceNumber);

    WriteStartTime(spec, info, image);
    if (info.TwoIntervalLayout)
        WriteTwoIntervals(spec, info, image);
    else
        WriteIntervalRows(spec, info, image);
    WriteCalibration(spec, image);

    // Overrides come after the regular registers, so a test can replace any of them, and in list
    // order, so the last entry for an address counts.
    for (const auto& [address, value] : forRid ? spec.RidRegisters : spec.MidRegisters) {
        if (!image.Contains(address))
            Fail(QStringLiteral("Register %1 lies beyond the register image (%2 bytes)").arg(address).arg(size));
        image[address] = value;
    }
    // Must stay the last step, since the checksum covers the overrides too. It also replaces an
    // override of the checksum register itself; to keep such a value, turn WriteCrc off.
    if (spec.WriteCrc) {
        const int crcAddress = LoggerTypeTable[spec.Type].CRCA;
        if (crcAddress > 0)
            image.SetWord(crcAddress, ImageCrc(spec, image));
    }
    return image;
}

// Computes the checksum without storing it. A caller that changes a register after BuildImage has
// to call this again and write the result. The size comes from the image given, not from the
// table.
uint16_t ImageCrc(const TGenDumpSpec& spec, const TRegisterImage& image)
{
    const TGenLayoutInfo info = LayoutInfo(spec);
    return CalcRidCrc(image, spec.Type, CrcContext(spec, info, image.Size()));
}

// The dump and both images are built first, so a spec that fails a check leaves neither folder nor
// files. A write error can leave the files written before it.
TGenDumpResult GenerateDump(const TGenDumpSpec& spec, const QString& dir, const QString& baseName)
{
    const TGenDump dump = BuildDump(spec);
    const TRegisterImage mid = BuildImage(spec, false);
    const TRegisterImage rid = BuildImage(spec, true);

    if (!QDir().mkpath(dir))
        Fail(QStringLiteral("Cannot create the folder %1").arg(dir));
    TGenDumpResult result;
    const QString base = QDir(dir).filePath(baseName);
    result.DadPath = base + QStringLiteral(".DAD");
    result.MidPath = base + QStringLiteral(".MID");
    result.RidPath = base + QStringLiteral(".RID");

    QByteArray text;
    // Five bytes are the most a value needs: three digits and the line end.
    text.reserve(static_cast<qsizetype>(dump.Values.size()) * 5);
    for (uint8_t v : dump.Values) {
        text.append(QByteArray::number(v));
        text.append("\r\n");
    }
    try {
        WriteFileAtomically(result.DadPath, text);
    } catch (const EFileError& e) {
        Fail(e.Message());
    }
    QString error;
    // The second write is not tried when the first fails, so the error text belongs to the file
    // that failed.
    if (!mid.WriteFile(result.MidPath, &error) || !rid.WriteFile(result.RidPath, &error))
        Fail(error);

    // The byte count includes the fillers, which are also given on their own.
    result.ByteCount = static_cast<int>(dump.Values.size());
    result.FillerCount = static_cast<int>(dump.FillerLines.size());
    result.FrameCount = static_cast<int>(dump.FrameStartLines.size());
    return result;
}

// --- Engineering values -----------------------------------------------------

double EvaluatePolynomial(const std::array<double, 6>& c, double x)
{
    // Horner's scheme from the highest coefficient down, with c[0] as the constant term. For 1, 2,
    // 3 and zeros at x = 2 the steps end in 3, then 3 * 2 + 2 = 8, then 8 * 2 + 1 = 17.
    double result = 0;
    for (int i = 5; i >= 0; --i)
        result = result * x + c[static_cast<size_t>(i)];
    return result;
}

double TemperatureOfBin(const TGenCalibration& cal, double bin)
{
    return EvaluatePolynomial(cal.Temp, bin);
}

namespace {
// Tries all 4096 bins in place of inverting the polynomial, so the curve need not rise or fall
// steadily. On a tie the lowest bin stays, and a wanted value outside the curve gives the bin that
// comes closest, not an error.
template <typename F>
uint16_t NearestBin(F valueOf, double wanted)
{
    uint16_t best = 0;
    double bestDiff = std::abs(valueOf(0.0) - wanted);
    for (int bin = 1; bin <= 4095; ++bin) {
        const double diff = std::abs(valueOf(static_cast<double>(bin)) - wanted);
        if (diff < bestDiff) {
            bestDiff = diff;
            best = static_cast<uint16_t>(bin);
        }
    }
    return best;
}
}  // namespace

uint16_t TemperatureBin(const TGenCalibration& cal, double celsius)
{
    return NearestBin([&](double bin) { return TemperatureOfBin(cal, bin); }, celsius);
}

// The first PressTref entry is a temperature bin, not a coefficient. It goes through the
// temperature polynomial to give degrees; the other five entries are the correction terms.
double PressureReferenceTemperature(const TGenCalibration& cal)
{
    return EvaluatePolynomial(cal.Temp, cal.PressTref[0]);
}

// Shifts the raw bin by each coefficient times the difference of the powers of the two
// temperatures. With a first coefficient of 0.5, a reference of 20 and a measured 10 degrees the
// bin rises by 5; at the reference temperature it stays as it is.
double CorrectedPressureBin(const TGenCalibration& cal, double rawPress, double celsius)
{
    const double tRef = PressureReferenceTemperature(cal);
    double v = rawPress;
    for (int i = 1; i <= 5; ++i)
        v += cal.PressTref[static_cast<size_t>(i)] * (std::pow(tRef, i) - std::pow(celsius, i));
    return v;
}

double PressureOfBin(const TGenCalibration& cal, double rawPress, double celsius)
{
    return EvaluatePolynomial(cal.Press, CorrectedPressureBin(cal, rawPress, celsius));
}

// The same pressure has another bin at another temperature, so pass the temperature of the same
// measurement. The result is the raw bin, before the correction.
uint16_t PressureBin(const TGenCalibration& cal, double bar, double celsius)
{
    return NearestBin([&](double bin) { return PressureOfBin(cal, bin, celsius); }, bar);
}

// The lists given choose the frame: both make pairs of temperature and pressure, pressures alone
// go two to a frame, and temperatures alone go two to a frame or, in the two-bank memory, one to a
// word. Two empty lists give no records.
std::vector<TGenRecord> RecordsFromBins(const TGenDumpSpec& spec, const std::vector<double>& temps,
                                        const std::vector<double>& press)
{
    auto bin = [](double v) {
        // Allows the full 16 bits because a word record can hold them; the 12-bit limit of the
        // packed frames is tested later in FrameBytes.
        if (v < 0 || v > 65535 || v != std::floor(v))
            Fail(QStringLiteral("%1 is not a raw bin").arg(v));
        return static_cast<uint16_t>(v);
    };
    std::vector<TGenRecord> records;
    if (!temps.empty() && !press.empty()) {
        if (temps.size() != press.size())
            Fail(QStringLiteral("As many pressures as temperatures are needed"));
        for (size_t i = 0; i < temps.size(); ++i)
            records.push_back(TGenRecord::Primary(bin(temps[i]), bin(press[i])));
    } else if (!press.empty()) {
        if (press.size() % 2 != 0)
            Fail(QStringLiteral("Pressure-only frames hold two pressures: give an even count"));
        for (size_t i = 0; i < press.size(); i += 2)
            records.push_back(TGenRecord::PressPair(bin(press[i]), bin(press[i + 1])));
    } else if (LayoutInfo(spec).DoubleMemory) {
        for (double t : temps)
            records.push_back(TGenRecord::Word(bin(t)));
    } else {
        if (temps.size() % 2 != 0)
            Fail(QStringLiteral("Temperature-only frames hold two temperatures: give an even count"));
        for (size_t i = 0; i < temps.size(); i += 2)
            records.push_back(TGenRecord::TempPair(bin(temps[i]), bin(temps[i + 1])));
    }
    return records;
}

// --- Spec texts ---------------------------------------------------------------

TDateTime ParseStartTime(const QString& text)
{
    // Seconds may be left out and count as 0. Seconds other than 0 are read here but refused by
    // WriteStartTime. The pattern checks the digits alone; an impossible date such as month 13 is
    // caught by TryEncodeDateTime.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})[ T](\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    TDateTime result = 0;
    if (!m.hasMatch() ||
        !TryEncodeDateTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                           m.captured(4).toInt(), m.captured(5).toInt(),
                           m.captured(6).isEmpty() ? 0 : m.captured(6).toInt(), 0, result))
        Fail(QStringLiteral("\"%1\" is not a start time (yyyy-mm-dd hh:nn:ss)").arg(text));
    return result;
}

// Colons and blanks both separate, so "P:1200:300" and "p 1200 300" mean the same. Most kinds need
// an exact number of values; with one too many the text matches no kind and ends in the error at
// the bottom.
TGenRecord ParseRecord(const QString& text)
{
    static const QRegularExpression sep(QStringLiteral("[:\\s]+"));
    const QStringList parts = text.trimmed().split(sep, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        Fail(QStringLiteral("Empty record"));
    const QString kind = parts[0].toUpper();
    // Index 0 is the kind, so values start at 1. The numbers go through ToLong and may be
    // hexadecimal with 0x.
    auto value = [&](int i) {
        if (i >= parts.size())
            Fail(QStringLiteral("Record \"%1\" lacks a value").arg(text));
        const long v = ToLong(parts[i], QStringLiteral("Record \"%1\"").arg(text));
        if (v < 0 || v > 65535)
            Fail(QStringLiteral("Record \"%1\": %2 is out of range").arg(text).arg(v));
        return static_cast<uint16_t>(v);
    };
    if (kind == QLatin1String("P") && parts.size() == 3)
        return TGenRecord::Primary(value(1), value(2));
    if (kind == QLatin1String("TP") && parts.size() == 3)
        return TGenRecord::TempPair(value(1), value(2));
    if (kind == QLatin1String("PP") && parts.size() == 3)
        return TGenRecord::PressPair(value(1), value(2));
    if (kind == QLatin1String("W") && parts.size() == 2)
        return TGenRecord::Word(value(1));
    if (kind == QLatin1String("R") && parts.size() >= 2) {
        std::vector<uint8_t> bytes;
        for (int i = 1; i < parts.size(); ++i) {
            const uint16_t v = value(i);
            if (v > 255)
                Fail(QStringLiteral("Record \"%1\": %2 is not a byte").arg(text).arg(v));
            bytes.push_back(static_cast<uint8_t>(v));
        }
        return TGenRecord::Raw(std::move(bytes));
    }
    if (kind == QLatin1String("H") && parts.size() == 4)
        return TGenRecord::Heart(value(1), value(2), value(3));
    if (kind == QLatin1String("A") && parts.size() == 4)
        return TGenRecord::Axis(value(1), value(2), value(3));
    if (kind == QLatin1String("C") && parts.size() == 3)
        return TGenRecord::Conductivity(value(1), value(2));
    if (kind == QLatin1String("WS") && parts.size() >= 2) {
        std::vector<uint16_t> words;
        for (int i = 1; i < parts.size(); ++i)
            words.push_back(value(i));
        return TGenRecord::Words(std::move(words));
    }
    if (kind == QLatin1String("L") && parts.size() == 5)
        return LightRecord(value(1), value(2), value(3), value(4));
    if (kind == QLatin1String("E") && parts.size() >= 2) {
        std::vector<uint16_t> samples;
        for (int i = 1; i < parts.size(); ++i)
            samples.push_back(value(i));
        return TGenRecord::Ecg(std::move(samples));
    }
    Fail(QStringLiteral("\"%1\" is not a record (P:t:p, TP:a:b, PP:a:b, W:w, R:b b ..., H:t:rate:qi, "
                        "E:s s s s ..., A:x:y:z, C:c1:c2, WS:w w ..., L:s1:s2:s3:s4)").arg(text));
}

// Empty parts are skipped and not read as zero: "1,,2" gives two numbers.
std::vector<double> ParseNumberList(const QString& text)
{
    std::vector<double> values;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        double v = 0;
        if (!TIniStore::TryTextToFloat(part.trimmed(), v))
            Fail(QStringLiteral("\"%1\" is not a number").arg(part));
        values.push_back(v);
    }
    return values;
}

namespace {

// Without the key the coefficients stay as they were. With it the whole set is replaced and a
// short list is filled up with zeros: "10,0.5" gives 10, 0.5, 0, 0, 0, 0.
void ReadCoefficients(const TIniStore& ini, const QString& key, std::array<double, 6>& c)
{
    if (!ini.ValueExists(QStringLiteral("Calibration"), key))
        return;
    const std::vector<double> values = ParseNumberList(ini.ReadString(QStringLiteral("Calibration"), key));
    if (values.size() > 6)
        Fail(QStringLiteral("Calibration %1: at most six coefficients").arg(key));
    c.fill(0);
    std::copy(values.begin(), values.end(), c.begin());
}

// The maximum comes first in the list, as in the packed registers. A missing key leaves both
// values unchanged.
void ReadRange(const TIniStore& ini, const QString& key, uint16_t& max, uint16_t& min)
{
    if (!ini.ValueExists(QStringLiteral("Calibration"), key))
        return;
    const std::vector<double> values = ParseNumberList(ini.ReadString(QStringLiteral("Calibration"), key));
    if (values.size() != 2)
        Fail(QStringLiteral("Calibration %1: give maximum,minimum").arg(key));
    max = static_cast<uint16_t>(values[0]);
    min = static_cast<uint16_t>(values[1]);
}

// Adds to the list already in the spec. BuildImage applies it in order, so a register named again
// later wins; whether the address lies in the image is tested there too.
void ReadRegisters(const TIniStore& ini, const QString& section, std::vector<std::pair<int, uint8_t>>& out)
{
    for (const auto& [key, value] : ini.ReadSectionValues(section)) {
        const long address = ToLong(key, section + QStringLiteral(" register"));
        const long v = ToLong(value, section + QStringLiteral(" register ") + key);
        if (v < 0 || v > 255)
            Fail(QStringLiteral("%1 register %2: %3 is not a byte").arg(section, key).arg(v));
        out.emplace_back(static_cast<int>(address), static_cast<uint8_t>(v));
    }
}

}  // namespace

// Changes only what the text names, so texts can be applied one after another on the same spec.
// Scalars are replaced one by one, the intervals, sequence and records as whole lists, while
// blocks and register overrides are added to.
void ApplySpecIniText(const QString& text, TGenDumpSpec& spec)
{
    TIniStore ini;
    ini.LoadFromText(text);
    auto has = [&](const char* section, const char* key) {
        return ini.ValueExists(QLatin1String(section), QLatin1String(key));
    };
    auto integer = [&](const char* section, const char* key) {
        return ToLong(ini.ReadString(QLatin1String(section), QLatin1String(key)),
                      QStringLiteral("[%1] %2").arg(QLatin1String(section), QLatin1String(key)));
    };

    // The recorder keys have to be read before the records: RecordsFromBins asks LayoutInfo for
    // type, version and sub-type to choose the frame.
    if (has("Recorder", "Type")) {
        const long t = integer("Recorder", "Type");
        if (!IsLoggerTypeOrdinal(static_cast<int>(t)))
            Fail(QStringLiteral("Unknown recorder type %1").arg(t));
        spec.Type = static_cast<TLoggerType>(t);
    }
    if (has("Recorder", "Version"))
        spec.Version = static_cast<uint8_t>(integer("Recorder", "Version"));
    if (has("Recorder", "Serial"))
        spec.Serial = static_cast<uint16_t>(integer("Recorder", "Serial"));
    if (has("Recorder", "Sequence"))
        spec.SequenceNumber = static_cast<uint16_t>(integer("Recorder", "Sequence"));
    if (has("Recorder", "SubType"))
        spec.SubTypeIndex = static_cast<uint8_t>(integer("Recorder", "SubType"));

    if (has("Start", "Time"))
        spec.Start = ParseStartTime(ini.ReadString(QStringLiteral("Start"), QStringLiteral("Time")));
    if (has("Start", "Delay"))
        spec.StartDelaySeconds = static_cast<uint32_t>(integer("Start", "Delay"));

    // The highest section present sets the number of rows. With Interval1 and Interval3 given
    // there are three rows and the second keeps the defaults of TGenInterval. With no section at
    // all the intervals of the spec stay.
    int lastRow = 0;
    for (int r = 1; r <= 7; ++r)
        if (ini.SectionExists(QStringLiteral("Interval%1").arg(r)))
            lastRow = r;
    if (lastRow > 0) {
        spec.Intervals.assign(static_cast<size_t>(lastRow), TGenInterval{});
        for (int r = 1; r <= lastRow; ++r) {
            // The byte array has to live through the loop body, since s points into it.
            const QByteArray section = QStringLiteral("Interval%1").arg(r).toLatin1();
            const char* s = section.constData();
            TGenInterval& iv = spec.Intervals[static_cast<size_t>(r - 1)];
            if (has(s, "Seconds")) iv.Seconds = static_cast<uint32_t>(integer(s, "Seconds"));
            if (has(s, "Count")) iv.Count = static_cast<uint16_t>(integer(s, "Count"));
            if (has(s, "Secondary")) iv.SecondaryOn = integer(s, "Secondary") != 0;
            if (has(s, "SecondaryPrimary")) iv.SecondaryPrimary = integer(s, "SecondaryPrimary") != 0;
            if (has(s, "SecondaryCount")) iv.SecondaryCount = static_cast<uint8_t>(integer(s, "SecondaryCount"));
            if (has(s, "Selection")) iv.Selection = static_cast<uint8_t>(integer(s, "Selection"));
            if (has(s, "Burst")) iv.BurstIndex = static_cast<uint8_t>(integer(s, "Burst"));
            if (has(s, "Control")) iv.Control = static_cast<uint8_t>(integer(s, "Control"));
        }
    }
    if (has("Sequence", "Slots")) {
        spec.Sequence.clear();
        for (double v : ParseNumberList(ini.ReadString(QStringLiteral("Sequence"), QStringLiteral("Slots"))))
            spec.Sequence.push_back(static_cast<uint8_t>(v));
    }

    if (has("Calibration", "Write"))
        spec.Calibration.Write = integer("Calibration", "Write") != 0;
    ReadCoefficients(ini, QStringLiteral("Temp"), spec.Calibration.Temp);
    ReadCoefficients(ini, QStringLiteral("Press"), spec.Calibration.Press);
    ReadCoefficients(ini, QStringLiteral("PressTref"), spec.Calibration.PressTref);
    // The address is part of the key: Block120 places its six coefficients at register 120.
    for (const QString& key : ini.ReadSection(QStringLiteral("Calibration"))) {
        if (!key.startsWith(QLatin1String("Block"), Qt::CaseInsensitive))
            continue;
        const long address = ToLong(key.mid(5), QStringLiteral("Calibration %1").arg(key));
        std::array<double, 6> block{};
        ReadCoefficients(ini, key, block);
        spec.Calibration.Blocks.emplace_back(static_cast<int>(address), block);
    }
    ReadRange(ini, QStringLiteral("TempRange"), spec.Calibration.TempRangeMax, spec.Calibration.TempRangeMin);
    ReadRange(ini, QStringLiteral("PressRange"), spec.Calibration.PressRangeMax, spec.Calibration.PressRangeMin);

    if (has("Dump", "Filler"))
        spec.FillerValue = static_cast<uint8_t>(integer("Dump", "Filler"));
    if (has("Dump", "MemorySize"))
        spec.MemorySize = static_cast<int>(integer("Dump", "MemorySize"));
    if (has("Dump", "WriteCrc"))
        spec.WriteCrc = integer("Dump", "WriteCrc") != 0;

    // [Records]: Temps= and Press= lists, or one record per key in file order.
    if (ini.SectionExists(QStringLiteral("Records"))) {
        // The section replaces earlier records, also when it is empty.
        spec.Records.clear();
        std::vector<double> temps, press;
        for (const auto& [key, value] : ini.ReadSectionValues(QStringLiteral("Records"))) {
            if (key.compare(QLatin1String("Temps"), Qt::CaseInsensitive) == 0)
                temps = ParseNumberList(value);
            else if (key.compare(QLatin1String("Press"), Qt::CaseInsensitive) == 0)
                press = ParseNumberList(value);
            else
                spec.Records.push_back(ParseRecord(value));
        }
        // Frames made from the lists go after the single records, wherever Temps and Press stand
        // in the section.
        if (!temps.empty() || !press.empty()) {
            std::vector<TGenRecord> lists = RecordsFromBins(spec, temps, press);
            spec.Records.insert(spec.Records.end(), lists.begin(), lists.end());
        }
    }

    ReadRegisters(ini, QStringLiteral("MID"), spec.MidRegisters);
    ReadRegisters(ini, QStringLiteral("RID"), spec.RidRegisters);
}

// A file that cannot be read is reported as an EGenDumpError, so callers handle one kind of error
// for a bad file and a bad text.
void ApplySpecIni(const QString& fileName, TGenDumpSpec& spec)
{
    QString text;
    try {
        text = ReadTextFile(fileName);
    } catch (const EFileError& e) {
        Fail(e.Message());
    }
    ApplySpecIniText(text, spec);
}

// --- Frames of the tilt, compass-tilt and magnetic tags

namespace {

uint8_t LowByte(uint16_t AWord)
{
    return static_cast<uint8_t>(AWord & 0xFF);
}

uint8_t HighByte(uint16_t AWord)
{
    return static_cast<uint8_t>(AWord >> 8);
}

}  // namespace

// Six bytes are split over two frames of three, so the y word is divided between them: 0x0102,
// 0x0304 and 0x0506 give 02 01 04 and 03 06 05. The order is x, y, z, unlike in an Axis frame.
std::vector<TGenRecord> TiltAxisFrame(uint16_t AX, uint16_t AY, uint16_t AZ)
{
    return {TGenRecord::Raw({LowByte(AX), HighByte(AX), LowByte(AY)}),
            TGenRecord::Raw({HighByte(AY), LowByte(AZ), HighByte(AZ)})};
}

// The second frame has a single byte, the high one of y, so this takes four bytes in all. As
// separate records the two can have a page change between them.
std::vector<TGenRecord> CompassTiltMagnetometerFrame(uint16_t AMX, uint16_t AMY)
{
    return {TGenRecord::Raw({LowByte(AMX), HighByte(AMX), LowByte(AMY)}), TGenRecord::Raw({HighByte(AMY)})};
}

std::vector<TGenRecord> MagnetometerFrame(uint16_t AMX, uint16_t AMY, uint16_t AMZ)
{
    return TiltAxisFrame(AMX, AMY, AMZ);
}

// The number of magnetometer words picks the form: none gives three frames with 9 bytes, two give
// five frames with 13 bytes, three give five frames with 15 bytes. Other counts are refused.
std::vector<TGenRecord> TiltTagRecord(uint16_t AT, uint16_t AP, const std::array<uint16_t, 3>& AAxes,
                                      const std::vector<uint16_t>& AMagnetometer)
{
    std::vector<TGenRecord> records{TGenRecord::Primary(AT, AP)};
    const auto append = [&records](const std::vector<TGenRecord>& AMore) {
        records.insert(records.end(), AMore.begin(), AMore.end());
    };
    append(TiltAxisFrame(AAxes[0], AAxes[1], AAxes[2]));
    if (AMagnetometer.size() == 2)
        append(CompassTiltMagnetometerFrame(AMagnetometer[0], AMagnetometer[1]));
    else if (AMagnetometer.size() == 3)
        append(MagnetometerFrame(AMagnetometer[0], AMagnetometer[1], AMagnetometer[2]));
    else if (!AMagnetometer.empty())
        Fail(QStringLiteral("A magnetometer frame holds two or three words, not %1").arg(AMagnetometer.size()));
    return records;
}

}  // namespace gendump

// --- The stationary tilt recorder (type 35)
namespace gendump {

// The values are full 16-bit words, not packed to 12 bits, and y is stored before x: ten bytes in
// one frame. The two functions below keep the same axis order and leave out the temperature, or
// both temperature and pressure.
TGenRecord TiltTPRecord(uint16_t ATemp, uint16_t APress, uint16_t AX, uint16_t AY, uint16_t AZ)
{
    return TGenRecord::Words({ATemp, APress, AY, AX, AZ});
}

TGenRecord TiltOnlyRecord(uint16_t AX, uint16_t AY, uint16_t AZ)
{
    return TGenRecord::Words({AY, AX, AZ});
}

TGenRecord PressureTiltRecord(uint16_t APress, uint16_t AX, uint16_t AY, uint16_t AZ)
{
    return TGenRecord::Words({APress, AY, AX, AZ});
}

}  // namespace gendump
