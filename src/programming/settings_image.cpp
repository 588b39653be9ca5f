/*
 * Turns the new-sequence settings held in the program's globals into register bytes of
 * ParameterImage. EncodeNmsSettings is the entry: it writes the common registers, picks the
 * two-interval or the seven-block layout by recorder type and then adds the type-specific blocks.
 * Single and multiple definitions both pass through TBlockValues and WriteBlock, so the
 * firmware-dependent block layout is decided in one place. The heart filter block comes last and
 * is the step that can fail; its table choice is shared with the functions that judge and explain
 * filter rows. Order matters, since later steps overwrite registers such as 60 that earlier ones
 * set.
 */
#include "programming/settings_image.h"

#include <QDir>

#include "foundation/bcd.h"
#include "foundation/current_logger.h"
#include "foundation/feature.h"
#include "foundation/heart_filter.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/interval_features.h"
#include "foundation/logger_type.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/sequence_settings.h"
#include "foundation/type_sets.h"
#include "link/identity_flags.h"
#include "programming/argos_orbital.h"
#include "programming/popup_tag_sequence.h"
#include "programming/sequence_record.h"

#include <cmath>

namespace {

// Seven blocks of seven bytes fill registers 66 to 114, which is why the order slots start at 115
// = 66 + 7 * 7. A change to one of these three constants has to keep that sum.
constexpr int FirstBlock = 66;
constexpr int BlockSize = 7;
constexpr int SequenceOrder = 115;

// These types take EncodeTwoIntervalBlocks instead of the seven blocks, and EncodeNmsSettings
// returns true for them without trying the heart filter.
bool IsTwoIntervalType(int t) { return In(t, {0, 1, 26, 31}); }
// Types whose interval options include the ECG buffer, the extra
// measurements and the heart filter.
bool IsHeartType(int t) { return In(t, {19, 22, 25, 32, 33, 38, 41, 44}); }

struct TMaps {
    bool Mso;     // hours folded into a minutes word
    bool NewMap;  // period word and primary code
};

// The two flags are found independently from the type's two firmware thresholds. When both are
// set, WriteBlock lets NewMap decide the layout, while UnitBits still follows Mso.
TMaps CurrentMaps()
{
    const TCurrentLogger& l = CurrentLogger();
    const uint8_t v = l.RecVersion();
    return {v >= MsoMinVersion[l.TypeNr()], v >= SettingsByteMinVersion[l.TypeNr()]};
}

// Unit bits of a period: seconds alone when it has seconds; else minutes
// and (below the minutes-word firmware) hours.
uint8_t UnitBits(uint16_t H, uint16_t M, uint16_t S, bool AMso)
{
    // Seconds win outright. Without them, 2 h 15 min gives 0x02 | 0x04 = 0x06 with separate bytes
    // but just 0x02 with folded hours, because the word then counts minutes only. An interval of
    // zero gives 0.
    if (S != 0)
        return 0x01;
    uint8_t c = 0;
    if (M != 0)
        c |= 0x02;
    if (H != 0)
        c |= AMso ? 0x02 : 0x04;
    return c;
}

// The code byte at offset 3 of a block in the newer map. P is the interval's primary choice, and a
// value that a case does not list gives 0. Type 29 gets 0x21 only from a single definition; from a
// multiple one it ends in the default.
uint8_t PrimaryCode(int t, uint16_t P, bool ASingle, uint8_t ABurstIndex)
{
    if (In(t, {19, 22, 25, 33, 44}) || (ASingle && t == 29))
        return 0x21;
    switch (t) {
    case 32:
        return (P == 1 || P == 2) ? 0x34 : 0;
    case 34: case 36: case 40: case 43:
        return P == 1 ? 0x41 : P == 2 ? 0x14 : 0;
    case 37:
        return P == 1 ? 0x81 : P == 2 ? 0x18 : 0;
    case 38: case 41:
        return P == 0 ? 7 : P == 1 ? 3 : P == 2 ? 5 : 0;
    case 35: {
        // This type's code hangs on the burst index, not on P. When PelluneTiltAbove22 holds,
        // index 4 or more gives 6, and index 3 gives 4 in a multiple definition but 7 in a single
        // one. When it does not hold, only a single definition with an index above 2 gives 4.
        const bool v23 = PelluneTiltAbove22();
        if (v23 && ABurstIndex >= 4)
            return 6;
        if (ASingle ? (!v23 && ABurstIndex > 2) : (v23 && ABurstIndex == 3))
            return 4;
        return 7;
    }
    case 39: return 15;
    case 27: return 3;
    case 42: return 1;
    case 21: return 7;
    default: return 0;
    }
}

// One interval in a form that does not depend on the layout: EncodeIntervalBlocks fills it from
// the single or the multiple definition, and WriteBlock decides which byte each value lands in.
struct TBlockValues {
    uint8_t Control = 0;
    uint16_t H = 0, M = 0, S = 0, G = 0, P = 0, N = 0;
    uint8_t BurstIndex = 0;
};

// k counts from 1, so k = 3 starts at 66 + 7 * 2 = 80. The control byte at the front and the count
// word at offset 5 keep their places in every layout; only the four bytes between them change with
// the firmware.
void WriteBlock(TRegisterImage& img, int k, const TBlockValues& b, bool ASingle)
{
    const TCurrentLogger& l = CurrentLogger();
    const int t = l.TypeNr();
    const TMaps maps = CurrentMaps();
    const int a = FirstBlock + BlockSize * (k - 1);
    img[a] = b.Control;
    if (maps.NewMap) {
        // One word carries either minutes or seconds: 1 h 30 min is stored as 90 and 45 s as 45.
        // The unit bits in the control byte tell the two apart.
        const uint16_t period = (b.H == 0 && b.M == 0) ? b.S : static_cast<uint16_t>(b.H * 60 + b.M);
        img.SetWord(a + 1, period);
        img[a + 3] = PrimaryCode(t, b.P, ASingle, b.BurstIndex);
        img[a + 4] = static_cast<uint8_t>(b.G);
    } else {
        // The older maps store the secondary counter only for the types and definitions listed
        // here. Otherwise the byte is forced to 0, so that a counter still standing in the
        // settings does not reach the recorder.
        const bool withCounter = t == TavikGPSNr || (ASingle && In(t, {20, 23}))
                                 || (SupportsPrimarySecondary() && (ASingle || b.P != 0));
        const uint8_t g = withCounter ? static_cast<uint8_t>(b.G) : 0;
        // The counter moves with the layout: behind the minutes word at offset 3, or between hours
        // and minutes at offset 2. For 2 h 15 min the first form holds the word 135, the second
        // the bytes 2 and 15.
        if (maps.Mso) {
            img.SetWord(a + 1, static_cast<uint16_t>(b.H * 60 + b.M));
            img[a + 3] = g;
        } else {
            img[a + 1] = static_cast<uint8_t>(b.H);
            img[a + 2] = g;
            img[a + 3] = static_cast<uint8_t>(b.M);
        }
        img[a + 4] = static_cast<uint8_t>(b.S);
    }
    img.SetWord(a + 5, b.N);
}

// The result is ORed into the control byte beside the unit bits. APrimary with AExecuteSI 1 and
// AAfterGood 2 gives 0x08 | 0x90 | 0x20 = 0xB8. An AExecuteSI above 1 gives 0x10 without the top
// bit, and an AAfterGood other than 1 or 2 adds nothing.
uint8_t GpsBits(bool APrimary, uint16_t AExecuteSI, uint16_t AAfterGood)
{
    uint8_t c = 0;
    if (APrimary)
        c |= 0x08;
    if (AExecuteSI != 0)
        c |= AExecuteSI == 1 ? 0x90 : 0x10;
    if (AAfterGood == 1)
        c |= 0x40;
    else if (AAfterGood == 2)
        c |= 0x20;
    return c;
}

// Registers 165 to 171 have the shape of an interval block with separate hour and minute bytes,
// whatever the firmware. Seconds exclude the other unit bits; 1 h 30 min gives 2 + 4 = 6.
void WriteGpsSpecialInterval(TRegisterImage& img)
{
    const auto& si = NewSequenceRecord().Gps.GpsSpecialInterval;
    const uint16_t h = si[0], m = si[1], s = si[2];
    img[165] = s != 0 ? 1 : static_cast<uint8_t>((m != 0 ? 2 : 0) + (h != 0 ? 4 : 0));
    img[166] = static_cast<uint8_t>(h);
    img[167] = 0;
    img[168] = static_cast<uint8_t>(m);
    img[169] = static_cast<uint8_t>(s);
    img.SetWord(170, si[3]);
}

// Has to run before WriteCorrection and WriteGpsSpecialInterval, whose registers lie inside this
// range. Without it, a single definition would leave corrections 2 to 7 of an earlier multiple
// definition in the image.
void ClearGpsBlock(TRegisterImage& img)
{
    for (int a = 133; a <= 193; ++a)
        img[a] = 0;
}

void WriteCorrection(TRegisterImage& img, int AAddress, const TGpsCorrection& c)
{
    for (int i = 0; i < 4; ++i)
        img[AAddress + i] = static_cast<uint8_t>(c[i]);
}

// lsLast and lsDisabled write registers 59 and 60 directly, while the other two sources leave the
// placing to TFeatureLogicLevel; a user level is converted from metres to its binary value first.
// Register 32 is cleared whatever the source.
void EncodeLogicLevel(TRegisterImage& img)
{
    const TNewSequenceRecord& r = NewSequenceRecord();
    switch (r.LogicSource) {
    case lsFactory:
        TFeatureLogicLevel::SetFactoryToWorking(CurrentLogger(), img);
        break;
    case lsLast:
        img[59] = RIDImage()[59];
        img[60] = RIDImage()[60];
        break;
    case lsUser:
        TFeatureLogicLevel::SetWorking(TFeatureLogicLevel::MetersToBin(r.LogicUserLevel), img);
        break;
    case lsDisabled:
        img[59] = 0;
        img[60] = 0;
        break;
    }
    img[32] = 0;
}

}  // namespace


// Fills only the first correction slot; the other six stay 0 from the clearing.
void EncodeGpsSingleSettings()
{
    TRegisterImage& img = ParameterImage();
    ClearGpsBlock(img);
    WriteCorrection(img, 133, NewSequenceRecord().Gps.GpsSICorrection);
    WriteGpsSpecialInterval(img);
}

void EncodeGpsMultiSettings()
{
    TRegisterImage& img = ParameterImage();
    ClearGpsBlock(img);
    // Seven corrections of four bytes take 133 to 160, which ends short of the special interval at
    // 165.
    for (int k = 1; k <= 7; ++k)
        WriteCorrection(img, 133 + 4 * (k - 1), NewSequenceRecord().Gps.MgpsSICorrection[k - 1]);
    WriteGpsSpecialInterval(img);
}

// The gate for the heart filter functions: when it is false, encoding succeeds without writing
// anything and any row counts as programmable. TavikQuelpHRTNr passes only from firmware 7 on.
bool HeartFilterBlockWritten()
{
    const TCurrentLogger& l = CurrentLogger();
    const int t = l.TypeNr();
    return In(t, {22, 25, 32, 33, 38, 41, 44}) || (t == TavikQuelpHRTNr && l.RecVersion() >= 7);
}

// Type is judged first, then firmware: BurstActMinVersion separates table 1 from table 3 for types
// 38 and 41, and table 1 from table 2 for the next group.
int HeartFilterTableOfRecorder()
{
    if (!HeartFilterBlockWritten())
        return 0;
    const TCurrentLogger& l = CurrentLogger();
    const int t = l.TypeNr();
    const int v = l.RecVersion();
    const bool below = v < BurstActMinVersion[t];
    if (In(t, {38, 41}))
        return below ? 1 : 3;
    // TavikQuelpHRTNr enters this group at firmware 11 and TavikTarvoHRTnr at firmware 3. Below
    // that they fall through to the old table.
    if ((t == TavikQuelpHRTNr && v > 10) || (t == TavikTarvoHRTnr && v > 2) || In(t, {22, 33, 32, 44}))
        return below ? 1 : 2;
    return HeartFilterOldTable;  // 19 up to firmware 10, 25 up to firmware 2
}

bool HeartFilterRowProgrammable(int ARow)
{
    if (!HeartFilterBlockWritten())
        return true;
    const int table = HeartFilterTableOfRecorder();
    // The import row is settled by the table alone. Returning here keeps a correction file from
    // standing in for a filter that was not imported.
    if (ARow == HeartFilterImportRow)
        return HeartFilterRowKnown(table, ARow);
    if (ARow < 1 || ARow > HeartFilterRowCount)
        return false;
    if (HeartFilterRowKnown(table, ARow))
        return true;
    // Reached only when the table lacks the row. The filter itself is dropped on return; just
    // whether one was found counts.
    TImportHeartFilter correction;
    return FindCorrectionHeartFilter(ARow, correction);
}

QString DefaultImportFilterCaption() { return QStringLiteral("----  Default Import Filter [----]"); }

QString HeartFilterCaption(int ARow)
{
    // Table 1 is asked for the import row whatever table the recorder uses. An imported filter
    // with an empty title still shows the default caption.
    if (ARow == HeartFilterImportRow)
        return HeartFilterRowKnown(1, HeartFilterImportRow) && !ImportedHeartFilter().Title.isEmpty()
                   ? ImportedHeartFilter().Title
                   : DefaultImportFilterCaption();
    const TCurrentLogger& l = CurrentLogger();
    return HeartFilterName(ARow, l.RecVersion() >= BigHrBufferMinVersion[l.TypeNr()]);
}

QString HeartFilterNotImportedText(const QString& ACaption)
{
    return QStringLiteral("No filter has been imported into \"%1\": import a filter file (*.FLT) first.")
        .arg(ACaption.trimmed());
}

QString HeartFilterMissingText(int ARow, const QString& ACaption)
{
    // Uses the same test as the callers that judge a row, so text and verdict agree. The reasons
    // are then tried in turn: nothing imported, a row outside the table, and last, bytes that
    // neither the table nor a correction file supplies.
    if (HeartFilterRowProgrammable(ARow))
        return QString();
    const QString caption = ACaption.trimmed();
    const int table = HeartFilterTableOfRecorder();
    // With the old table this answer is skipped, and the import row is judged by the table's row
    // count like any other.
    if (ARow == HeartFilterImportRow && table != HeartFilterOldTable)
        return HeartFilterNotImportedText(caption);
    if (ARow < 1 || ARow > HeartFilterTableRows(table))
        return QStringLiteral("The filter \"%1\" does not exist for this recorder's firmware.").arg(caption);
    const QString correction = QDir::toNativeSeparators(
        QDir(HeartFilterFolder()).filePath(CorrectionFilterFileName(CurrentLogger().RecVersion(), ARow)));
    return QStringLiteral("The filter bytes of \"%1\" are not installed: import a filter file, or install "
                          "the heart filter table file %2 or the correction filter file %3.")
        .arg(caption, QDir::toNativeSeparators(HeartFilterTableFileName()), correction);
}

// Chooses the filter bytes, adjusts one of them for the big buffer, writes them and then adds the
// continuous setting word. A loaded correction filter takes precedence over the table row. When
// the bytes are unknown it returns before it has touched the image.
bool EncodeHeartFilterBlock(QString* AError)
{
    if (!HeartFilterBlockWritten())
        return true;
    const TCurrentLogger& l = CurrentLogger();
    const int t = l.TypeNr();
    const int v = l.RecVersion();
    const TNewSequenceRecord& r = NewSequenceRecord();
    bool bigBuffer = r.LongEcg;
    // One interval that asks for the big buffer is enough, because all intervals share the single
    // filter block.
    for (const TMeasIT& row : MeasurementIntervals())
        bigBuffer = bigBuffer || row.Settings.BigHrBufferOn;
    const int table = HeartFilterTableOfRecorder();
    const int window = In(t, {32, 38, 41, 44}) ? 141 : 201;
    const int n = r.HeartFilterNumber;
    const bool correction = CorrectionFilterLoaded();
    THeartFilterRow bytes{};
    if (correction) {
        for (int i = 0; i < HeartFilterRowSize; ++i)
            bytes[static_cast<size_t>(i)] = CorrectionHeartFilter().Filter[static_cast<size_t>(i)];
    } else {
        // The row must be known before the pointer from HeartFilterRowBytes is dereferenced below.
        // AError may be null, in which case only the return value tells of the failure.
        if (!HeartFilterRowKnown(table, n)) {
            if (AError)
                *AError = QStringLiteral("The filter bytes of heart filter %1 are not installed").arg(n);
            return false;
        }
        bytes = *HeartFilterRowBytes(table, n);
    }
    static constexpr uint8_t bigBufferBytes[12] = {3, 4, 5, 6, 8, 12, 16, 20, 24, 28, 32, 32};
    // Row 5 takes entry 4 of the array, so byte 9 becomes 8. The limits on n keep the index inside
    // the twelve entries, and an imported filter keeps its own byte unless a correction filter is
    // in force.
    if (bigBuffer && v >= BigHrBufferMinVersion[t] && (correction || n != HeartFilterImportRow) && n >= 1
        && n <= 12 && table != HeartFilterOldTable)
        bytes[9] = bigBufferBytes[n - 1];
    TRegisterImage& img = ParameterImage();
    for (int i = 0; i < HeartFilterRowSize; ++i)
        img[window + i] = bytes[static_cast<size_t>(i)];
    if (FeatureClass<TFeatureContinuous>().Supported(l)) {
        // An imported or correction filter brings its continuous setting
        // word (its bytes 30-31); the built-in rows use the nominal rate.
        auto fileWord = [](const TImportHeartFilter& f) {
            // Low byte first: 0x34 followed by 0x12 gives 0x1234. Indexes 29 and 30 lie just
            // behind the 29 bytes that go into the filter window.
            return static_cast<uint16_t>(f.Filter[29] | (f.Filter[30] << 8));
        };
        uint16_t setting = 0;
        if (n == HeartFilterImportRow)
            setting = fileWord(ImportedHeartFilter());
        else if (correction)
            setting = fileWord(CorrectionHeartFilter());
        else
            setting = TFeatureContinuous::SamplingFrequencyToContinuousSetting(HeartFilterTarget(n));
        // The word follows the filter bytes directly in either window: 141 + 29 = 170 and 201 + 29
        // = 230.
        img.SetWord(t == TavikKestoHrtActivityNr ? 170 : 230, setting);
    }
    return true;
}

void EncodeBrakkaTxBlock()
{
    TNewSequenceRecord& r = NewSequenceRecord();
    TRegisterImage& img = ParameterImage();
    img[59] = 10;
    // A count of zero or less is stored as 1.
    img[60] = r.OpenGroupRecorderCount > 0 ? static_cast<uint8_t>(r.OpenGroupRecorderCount) : 1;
    img.SetWord(133, r.TxPulseConfig.FPulse);
    img.SetWord(135, r.TxPulseConfig.FPulseInterval);
    img[137] = r.TxPulseConfig.FPackageInterval;
    img[138] = r.TxTestTP ? 1 : 0;
    std::array<uint8_t, 5> bcd{};
    // The time takes five BCD bytes at 139 to 143, and the fixed tail follows at 144 to 153.
    DateTimeToBcd(bcd, TransmissionTime());
    for (int i = 0; i < 5; ++i)
        img[139 + i] = bcd[static_cast<size_t>(i)];
    static constexpr uint8_t tail[10] = {0, 0xAB, 0, 0, 0xAB, 0, 0, 0, 0, 0};
    for (int i = 0; i < 10; ++i)
        img[144 + i] = tail[i];
}

void EncodeHverixTagBlock()
{
    const TPopUpTagSettings& tag = PopUpTagSettings();
    const TPopUpTagSequence& seq = PopUpTagSequence();
    TRegisterImage& img = ParameterImage();
    // Tag mode by run mode (normal, calibration, simulation); any other run
    // mode leaves the register as the recorder holds it.
    static constexpr uint8_t tagModes[3] = {0x01, 0x10, 0x20};
    if (tag.RunMode < 3)
        img[37] = tagModes[tag.RunMode];
    img[133] = seq.TransmitMode;
    img[134] = seq.TimeSlot;
    img.SetWord(135, seq.BulkStorageCount);
    const TDateTimeFields& r = tag.ReleaseTime;
    // The year loses its century so that it fits two BCD digits: 2024 is passed on as 24.
    const uint16_t release[5] = {static_cast<uint16_t>(r.Year % 100), r.Month, r.Day, r.Hour, r.Minute};
    for (int i = 0; i < 5; ++i)
        img[137 + i] = ByteToBcd(release[i]);
    // Bit 0 is read back from the image, so register 37 must already have its new tag mode here.
    // Run mode 0 on a tag whose register 1 holds 8, with saltwater start, gives 1 | 2 = 3.
    uint8_t flags = (img[37] == 1 && img[1] == 8) ? 1 : 0;
    if (tag.SaltwaterStart)
        flags |= 2;
    img[142] = flags;
    for (int a = 143; a <= 174; ++a)
        img[a] = 0;
    // Only production mode takes the limits from the settings. Otherwise fixed values go in, and
    // these include 177, so the tag's own wet-dry limit is replaced.
    if (ProductionMode()) {
        // The wet-dry limit (177) stays as the tag holds it.
        img.SetWord(175, tag.TiltLimit);
        img.SetWord(179, tag.ConstDepthMargin);
        img.SetWord(181, tag.ConstDepthTimeLimit);
        img.SetWord(183, tag.SurfaceDepthMargin);
    } else {
        img.SetWord(175, 1000);
        img.SetWord(177, 3000);
        img.SetWord(179, 20);
        img.SetWord(181, 100);
        img.SetWord(183, 20);
    }
    img.SetWord(185, 14400);
    // The deployment position in whole degrees, rounded to nearest.
    auto setLong = [&img](int AAddress, float ADegrees) {
        // The step through int32_t is needed because converting a negative float straight to an
        // unsigned type is undefined. -33.6 rounds to -34 and is written low byte first as DE FF
        // FF FF.
        const auto v = static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(ADegrees)));
        for (int i = 0; i < 4; ++i)
            img[AAddress + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    setLong(187, seq.Latitude);
    setLong(191, seq.Longitude);
    const auto& orbital = ArgosOrbital();
    for (int i = 0; i < ArgosOrbitalSize; ++i)
        img[195 + i] = orbital[static_cast<size_t>(i)];
    img[300] = 5;
    img[301] = 5;
    img[302] = 10;
    img[303] = 7;
    img[304] = seq.GoodPass;
    for (int a = 305; a <= 316; ++a)
        img[a] = 0;
}

// Writes the rows with separate hour and minute bytes without consulting CurrentMaps, so the
// firmware thresholds have no effect on these types.
void EncodeTwoIntervalBlocks()
{
    TRegisterImage& img = ParameterImage();
    img[51] = 0;
    img[52] = 2;
    img[55] = 16;
    img[59] = 0;
    img[60] = 3;
    TTwoIntervalRow rows[2];
    if (MultipleIntervals()) {
        rows[0] = TwoIntervalDefinition()[0];
        rows[1] = TwoIntervalDefinition()[1];
    } else {
        const TSingleInterval& s = SingleInterval();
        // A single interval is put into both rows with the largest count, so the two rows describe
        // the same interval.
        rows[0] = rows[1] = TTwoIntervalRow{s.Hours, s.Minutes, s.Seconds, MaxIntervalCount};
    }
    for (int i = 0; i < 2; ++i) {
        const TTwoIntervalRow& r = rows[i];
        const int a = FirstBlock + 8 * i;  // 66 and 74; 73 is left alone
        // The unit bits follow the rule of UnitBits with separate hours: seconds alone, or for 1 h
        // 30 min 4 + 2 = 6.
        img[a] = r.Seconds != 0 ? 1 : static_cast<uint8_t>((r.Hours != 0 ? 4 : 0) + (r.Minutes != 0 ? 2 : 0));
        img[a + 1] = static_cast<uint8_t>(r.Hours);
        img[a + 2] = 0;
        img[a + 3] = static_cast<uint8_t>(r.Minutes);
        img[a + 4] = static_cast<uint8_t>(r.Seconds);
        img.SetWord(a + 5, r.Count);
    }
}

// Sets a few type registers, encodes the single or the multiple definition, and ends with the
// types that need their own values in 59 and 60. The control byte is built by ORing, and bits such
// as 0x10 and 0x20 serve different options on different types, so a new option has to be checked
// against the others its type can set.
void EncodeIntervalBlocks()
{
    const TCurrentLogger& l = CurrentLogger();
    const int t = l.TypeNr();
    const int v = l.RecVersion();
    const TMaps maps = CurrentMaps();
    TNewSequenceRecord& r = NewSequenceRecord();
    TRegisterImage& img = ParameterImage();
    const bool sps = SupportsPrimarySecondary();
    const bool burstAct = FeatureClass<TFeatureBurstACT>().Supported(l);
    const bool oldMagnetic = t == TavikMagneticNr && v < 5;

    // Done before any block is built, because the single path copies this counter into every
    // block. It changes the shared setting itself, not just the image.
    if (t == BrakkaTxNr)
        IntervalSecondaryCounter() = 0;

    if (In(t, {32, 34, 36, 38, 40, 41, 43})) {
        img[40] = 0;
        img[41] = 4;
    } else if (t == TavikQuelpNr && QuelpSubType2()) {
        img[40] = r.MeasurementShift;
    }
    for (int a = 51; a <= 54; ++a)
        img[a] = 0;
    // A default that the GPS lines below and the type chain near the end may replace, so it has to
    // stay ahead of them.
    if (t != PelluneCTDnr)
        img[60] = TarvoFirmware9Up() ? 1 : 0;
    if (t == TavikGPSNr) {
        img[59] = static_cast<uint8_t>(r.Gps.GpsGood);
        img[60] = static_cast<uint8_t>(r.Gps.GpsDigitalFilter);
    }
    if (t == PelluneCompassNr)
        img[38] = r.OrientationVertical ? 'F' : 'L';

    if (!MultipleIntervals()) {
        const TSingleInterval& si = SingleInterval();
        uint8_t c = UnitBits(si.Hours, si.Minutes, si.Seconds, maps.Mso);
        if (t == TavikGPSNr) {
            c |= GpsBits(r.Gps.GpsPrimary, r.Gps.GpsExecuteSI, r.Gps.GpsAfterGood);
            EncodeGpsSingleSettings();
        }
        // 0x08 says that a primary choice was made, and 0x10 on top marks choice 2. The older map
        // sets both for choice 2 on every type; the newer one does so only for types 3 and 37
        // without an active subtype.
        if (sps && IntervalPrimary() != 0) {
            const bool second = !l.SubTypeActive() && In(t, {3, 37}) && IntervalPrimary() == 2;
            c |= second ? 0x18 : 0x08;
            if (!maps.NewMap && IntervalPrimary() == 2)
                c |= 0x10;
        }
        if (IsHeartType(t)) {
            if (r.SaveEcgData)
                c |= 0x10;
            if ((t == 22 && r.HeartRfTransmission) || (t == 44 && r.AcousticOption))
                c |= 0x20;
            if (r.ExtraMeasurements)
                c |= 0x40;
        }
        if (t == TavikMagneticNr && !oldMagnetic && r.UnfilteredAcceleration)
            c |= 0x20;
        // Recorders with burst activity get the index in registers of their own further down, so
        // the control byte carries it only for the others.
        if (!burstAct)
            c |= static_cast<uint8_t>(l.GetBurstITC(r.SingleBurstIndex));
        if (t == PelluneTiltNr && !PelluneTiltAbove22() && r.SingleBurstIndex > 2)
            c |= 0x04;
        // Each feature is handed the recorder along with the setting, so this list needs no type
        // test. The one blink setting is offered to three features.
        c |= static_cast<uint8_t>(
            FeatureClass<TFeatureContinuous>().GetItcvIfSupportedAndActive(l, r.ContinuousMeasurementSingle)
            | FeatureClass<TFeatureNoAccelerationFilter>().GetItcvIfSupportedAndActive(l, r.UnfilteredAcceleration)
            | FeatureClass<TFeatureBlink>().GetItcvIfSupportedAndActive(l, r.SingleBlink)
            | FeatureClass<TFeatureBlinkOnTx>().GetItcvIfSupportedAndActive(l, r.SingleBlink)
            | FeatureClass<TFeatureBlinkOnHrt>().GetItcvIfSupportedAndActive(l, r.SingleBlink)
            | FeatureClass<TFeatureBigHrBuffer>().GetItcvIfSupportedAndActive(l, r.LongEcg));
        TBlockValues b;
        b.Control = c;
        b.H = si.Hours;
        b.M = si.Minutes;
        b.S = si.Seconds;
        b.G = IntervalSecondaryCounter();
        b.P = IntervalPrimary();
        b.N = IntervalCount();
        b.BurstIndex = r.SingleBurstIndex;
        // The single interval fills all seven blocks alike, and all 14 order slots, 115 to 128,
        // name block 1.
        for (int k = 1; k <= 7; ++k)
            WriteBlock(img, k, b, true);
        for (int s = 0; s < 14; ++s)
            img[SequenceOrder + s] = 1;
        if (burstAct)
            for (int k = 1; k <= 7; ++k)
                img[171 + k] = static_cast<uint8_t>(r.SingleBurstIndex | (r.SingleSaveActBuffer ? 0x80 : 0));
    } else {
        for (int k = 1; k <= 7; ++k) {
            // Blocks count from 1 but the definitions from 0, hence k - 1 here and in the GPS
            // arrays.
            const TMeasIT& T = MeasurementIntervals()[k - 1];
            const uint16_t P = IntervalTypePrimary()[k - 1];
            uint8_t c = UnitBits(T.H, T.M, T.S, maps.Mso);
            c |= static_cast<uint8_t>(l.GetBurstITC(T.Settings.BurstIndex));
            if (t == PelluneTiltNr && T.Settings.BurstIndex > 2 && !PelluneTiltAbove22())
                c |= 0x04;
            c |= static_cast<uint8_t>(
                FeatureClass<TFeatureContinuous>().GetItcvIfSupportedAndActive(l, T.Settings.ContinuousMeasurement)
                | FeatureClass<TFeatureBlink>().GetItcvIfSupportedAndActive(l, T.Settings.Blink)
                | FeatureClass<TFeatureBlinkOnTx>().GetItcvIfSupportedAndActive(l, T.Settings.Blink)
                | FeatureClass<TFeatureBlinkOnHrt>().GetItcvIfSupportedAndActive(l, T.Settings.Blink)
                | FeatureClass<TFeatureBigHrBuffer>().GetItcvIfSupportedAndActive(l, T.Settings.BigHrBufferOn));
            // The older map tells primary choice 2 from choice 1 by 0x18 against 0x08. In the
            // newer map 0x08 only says that there is a choice, and WriteBlock passes P on to
            // PrimaryCode.
            if (!maps.NewMap) {
                if (t == TavikGPSNr)
                    c |= GpsBits(r.Gps.MgpsPrimary[k - 1], r.Gps.MgpsExecuteSI[k - 1], r.Gps.MgpsAfterGood[k - 1]);
                if (sps && P != 0)
                    c |= P == 2 ? 0x18 : 0x08;
                if (t == TavikMagneticNr && !oldMagnetic && T.Settings.AccON)
                    c |= 0x20;
                if (t == TavikTiltNr && v > 4 && T.Settings.AccON)
                    c |= 0x20;
            } else {
                if (sps && P != 0)
                    c |= 0x08;
                if (IsHeartType(t)) {
                    if (T.Settings.SaveBuff)
                        c |= 0x10;
                    if (r.ExtraMeasurements)
                        c |= 0x40;
                }
                if ((t == 22 && (r.HeartRfTransmission || T.Settings.RF)) || (t == 44 && r.AcousticOption))
                    c |= 0x20;
                if (t == TavikFennoNr && P == 2)
                    c |= 0x10;
            }
            TBlockValues b;
            b.Control = c;
            b.H = T.H;
            b.M = T.M;
            b.S = T.S;
            b.G = T.G;
            b.P = P;
            b.N = T.N;
            b.BurstIndex = T.Settings.BurstIndex;
            WriteBlock(img, k, b, false);
            if (burstAct)
                img[171 + k] = static_cast<uint8_t>(T.Settings.BurstIndex | (T.Settings.SaveActBuffer ? 0x80 : 0));
        }
        if (t == TavikGPSNr)
            EncodeGpsMultiSettings();
        for (int s = 0; s < 14; ++s)
            img[SequenceOrder + s] = IntervalSequence()[s];
    }

    // These types replace the value put into 60 near the top, except the last branch, which writes
    // 196 and 197 and leaves 59 and 60 alone.
    if (In(t, {7, 8, 11})) {
        EncodeLogicLevel(img);
    } else if (t == TavikCompassNr || In(t, {14, 15, 16, 17})) {
        img[59] = 250;
        img[60] = 1;
    } else if (t == TavikBirdNr) {
        img[59] = 0;
        img[60] = 80;
    } else if (In(t, {20, 22, 23})) {
        img[59] = 20;
        img[60] = 0;
    } else if (t == TavikKestoAtHrtNr) {
        img[196] = r.AcousticOffset;
        img[197] = r.AtTransmitIntervalMinutes;
    }

    // The word at 129 comes directly behind the last order slot, 128.
    if (FeatureClass<TFeatureContinuous>().Supported(l))
        img.SetWord(129, ContinuousInterval());
}

// Works on the shared image in place and undoes nothing: when the heart filter fails at the end,
// the sequence number, memory pointer and interval blocks are already the new ones.
bool EncodeNmsSettings(QString* AError)
{
    const TCurrentLogger& l = CurrentLogger();
    const int t = l.TypeNr();
    const TRec& rec = LoggerTypeTable[t];
    TRegisterImage& img = ParameterImage();

    img.SetWord(43, SnmsSequenceNumber());
    img[45] = 0;
    img[46] = 0;
    img[47] = 0;
    SetMemoryPointerStart(img);
    // FlagA and RSACA are register addresses from the type table, and 0 there means that nothing
    // is written.
    if (rec.FlagA != 0)
        img[rec.FlagA] = 0;
    if (rec.RSACA != 0)
        img[rec.RSACA] = rec.RSACN;
    img[57] = 0;
    img[58] = 0;
    img[39] = 0;
    // The saltwater switch of the logic recorders.
    const TLogicType logic = NewSequenceRecord().LogicType;
    // Has to follow the clearing of the same register above, which would wipe the bit again.
    if (rec.FlagA != 0 && (logic == ltDlCl || logic == ltCl) && t == TavikLogicCTDNr && l.RecVersion() >= 7)
        img[rec.FlagA] = static_cast<uint8_t>(img[rec.FlagA] | 0x80);
    img[56] = DefaultClockTrim[t];

    if (IsTwoIntervalType(t))
        EncodeTwoIntervalBlocks();
    else
        EncodeIntervalBlocks();
    if (t == PTHverixNr)
        EncodeHverixTagBlock();
    // Must follow EncodeIntervalBlocks, whose default in register 60 is replaced here by the
    // recorder count.
    if (t == BrakkaTxNr)
        EncodeBrakkaTxBlock();
    return IsTwoIntervalType(t) || EncodeHeartFilterBlock(AError);
}
