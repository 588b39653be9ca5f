/*
 * Turns the interval rows of a register image into per-row feature flags and into the
 * measurement-settings text of a report. DecodeIntervalFeatures fills the shared table behind
 * IntervalFeatures, which UsesSecondaryInSequence then reads, so a decode has to come first.
 * WriteMeasurementSettings reads the same registers itself and joins the headings from BuildLayout
 * to row lines whose columns have to match them. Addresses and bit meanings depend on the type and
 * firmware of CurrentLogger, which must therefore describe the recorder the image came from.
 * WritePopUpTagSettings works from a settings record instead of an image.
 */
#include "foundation/interval_features.h"

#include <algorithm>
#include <initializer_list>

#include "foundation/current_logger.h"
#include "foundation/date_time_fields.h"
#include "foundation/date_time_format.h"
#include "foundation/general_type.h"
#include "foundation/globals_registry.h"
#include "foundation/heart_filter.h"
#include "foundation/interval_decoding.h"
#include "foundation/memory_capacity.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/register_image_ops.h"
#include "foundation/sequence_settings.h"
#include "foundation/utc.h"
#include "foundation/veltara_utils.h"
#include "foundation/type_sets.h"

namespace {

struct TIntervalFeaturesState {
    TIntervalFeaturesArray IntervalFeatures{};
    // Copy of row 1's SaveBuffer flag, set at the end of each decode and cleared together with the
    // table.
    bool FirstRowSaveBuffer = false;
    // Not filled by the decoding here; WriteTransmitterLines only reads it, so the values must
    // have been stored through the accessor before.
    THrTxRecorderSettings HrTxRecorderSettings;
};

TIntervalFeaturesState& state()
{
    // A function-local static is built on first use, so it is ready even when the static
    // initializer of another source file asks for it first.
    static TIntervalFeaturesState s;
    return s;
}

// The reset assigns a fresh value to the same object, so references handed out by the accessors
// stay valid and simply see the defaults.
const GlobalsRegistrar intervalFeaturesReset("foundation", [] { state() = TIntervalFeaturesState(); });

constexpr int RowCount = 7;
// The seven rows of seven registers fill 66..114 without gaps: row 1 is 66..72 and row 7 is
// 108..114.
constexpr int FirstRowAddress = 66;
constexpr int RowSize = 7;
// One below the first slot because slots are numbered from 1: slot 1 is at 115 and slot 14 at 128.
// Register 114 itself still belongs to row 7.
constexpr int SequenceSlotBase = 114;
// Burst byte of row 1. The other rows follow one register apart, so row 7 is at 178.
constexpr int AccelerationBurstBase = 172;

// ARow counts from 1; row 2 gives 66 + 7 x 1 = 73.
int RowAddress(int ARow)
{
    return FirstRowAddress + RowSize * (ARow - 1);
}

bool Bit(uint8_t AValue, int ABit)
{
    return (AValue >> ABit) & 1;
}

uint8_t At(const TRegisterImage& AImage, int AAddress)
{
    return ImageByteOrZero(AImage, AAddress);
}

uint16_t WordAt(const TRegisterImage& AImage, int AAddress)
{
    return ImageWordOrZero(AImage, AAddress);
}

// Offset of the secondary count in a row, by firmware layout.
int SecondaryCountOffset(const TCurrentLogger& ALogger)
{
    // The layouts are tested from the newest down, as a recorder that meets the highest minimum
    // meets the lower one too. The offset moves because the period takes up different registers in
    // each layout; RowPeriod makes the same three-way choice and has to stay in step with it.
    if (FirmwareAtLeast(SettingsByteMinVersion, ALogger))
        return 4;
    if (FirmwareAtLeast(MsoMinVersion, ALogger))
        return 3;
    return 2;
}

// The width is a minimum: 5 becomes "05", but 120 stays "120" and makes the line longer.
QString Pad2(int AValue)
{
    return QStringLiteral("%1").arg(AValue, 2, 10, QLatin1Char('0'));
}

QString Hms(int AHours, int AMinutes, int ASeconds)
{
    return Pad2(AHours) + QLatin1Char(':') + Pad2(AMinutes) + QLatin1Char(':') + Pad2(ASeconds);
}

// Pads with blanks but never cuts, so a column keeps its width only while the value fits. The
// interval counts are 16-bit, at most 65535, and fit their width of 5.
QString RightAligned(qint64 AValue, int AWidth)
{
    return QStringLiteral("%1").arg(AValue, AWidth, 10, QLatin1Char(' '));
}

// Changes AText in place; a text already at or over the width is left as it is.
void PadRight(QString& AText, int AWidth, QChar AFill = QLatin1Char(' '))
{
    if (AText.size() < AWidth)
        AText += QString(AWidth - AText.size(), AFill);
}

// How the columns after the count look for the recorder's type.
enum class TRowColumns { None, Gps, PrimarySecondary, Radio, Burst };

struct TSettingsLayout {
    TRowColumns Columns = TRowColumns::None;
    QString Head1;
    QString Head2;
    QString Dashes;
};

// The order of the tests matters: the GPS type is taken out first, then the types with a secondary
// selection, and the radio and burst types only get what remains. ALogger has to be the current
// logger, because SupportsPrimarySecondary looks at CurrentLogger and not at this argument.
TSettingsLayout BuildLayout(const TCurrentLogger& ALogger)
{
    const int t = ALogger.TypeNr();
    const int v = ALogger.RecVersion();
    TSettingsLayout layout;
    if (t == TavikGPSNr) {
        layout.Columns = TRowColumns::Gps;
        layout.Head1 = QStringLiteral("  Secondary       GPS     --------- After GOOD -------");
        layout.Head2 = QStringLiteral("  x primary     Primary   Do SI   Change interval def.");
        layout.Dashes = QStringLiteral("-------------------------------------------------------");
    } else if (SupportsPrimarySecondary()) {
        layout.Columns = TRowColumns::PrimarySecondary;
        layout.Head2 = QStringLiteral("  x primary     Selection ");
        layout.Dashes = QStringLiteral("---------------------------------");
        // Only the first heading line differs within this group. The types headed "Burst" or
        // "Acc-Nr" here must agree with IsBurstRowType and IsAccelerationBurstType, which decide
        // whether a row gets those columns.
        if (t == 18)
            layout.Head1 = QStringLiteral("  Secondary     TL-P/S           ");
        else if (In(t, {19, 22, 25, 32, 33, 44}))
            layout.Head1 = QStringLiteral("  Secondary     TH-P/S           ");
        else if ((t == 4 && v >= 14) || (t == 12 && v >= 15) || (t == 14 && v > 4))
            layout.Head1 = QStringLiteral("  Secondary     TD-P/S         Burst");
        else if (t == 16 && v >= 5)
            layout.Head1 = QStringLiteral("  Secondary     TD-P/S         NoAccFilter");
        else if (t == 2 && ApplicationType() == atGastrel)
            layout.Head1 = QStringLiteral("  Secondary     TP-P/S           ");
        else if (In(t, {38, 41}))
            layout.Head1 = QStringLiteral("  Secondary     THA-P/S          Acc-Nr Save-Acc ");
        else if (t == 34)
            layout.Head1 = QStringLiteral("  Secondary     TAct-P/S         ");
        else if (In(t, {36, 40, 43}))
            layout.Head1 = QStringLiteral("  Secondary     TAct-P/S          Acc-Nr Save-Acc");
        else
            layout.Head1 = QStringLiteral("  Secondary     TD-P/S           ");
    } else if (In(t, {20, 23})) {
        layout.Columns = TRowColumns::Radio;
        layout.Head1 = QStringLiteral("     RF   ");
        layout.Head2 = QStringLiteral(" x primary");
        layout.Dashes = QStringLiteral("------------------");
    } else if (In(t, {27, 35, 39, 42})) {
        // Head2 stays empty here and is filled with blanks by the padding below.
        layout.Columns = TRowColumns::Burst;
        layout.Head1 = QStringLiteral("     Burst");
        layout.Dashes = QStringLiteral("----------");
    }

    // Both heading lines are brought to one width before each feature is added, so that its header
    // and subheader start in the same column even where one line was shorter.
    int width = std::max(layout.Head1.size(), layout.Head2.size());
    PadRight(layout.Head1, width);
    PadRight(layout.Head2, width);
    for (const TFeatureITCV* feature : ITCVFeatureList()) {
        // FeatureFlagsText walks the same list with the same test; a difference between the two
        // would shift the flags away from their headings.
        if (!feature->Supported(ALogger))
            continue;
        layout.Head1 += feature->Header();
        layout.Head2 += feature->SubHeader();
        width = std::max(layout.Head1.size(), layout.Head2.size());
        PadRight(layout.Head1, width);
        PadRight(layout.Head2, width);
    }
    // The dashes were sized for the type columns alone, so they are extended under the feature
    // columns added above.
    PadRight(layout.Dashes, static_cast<int>(layout.Head1.size()), QLatin1Char('-'));
    return layout;
}

// The burst measurements of a control byte: "%8d" + "x ", blanks when none.
QString BurstMeasurementsText(const TCurrentLogger& ALogger, uint8_t AControl)
{
    const uint8_t count = ALogger.GetBurstIndexToMeasurements(ALogger.GetBurstIndexFromITCV(AControl));
    // Ten blanks, as wide as the eight digits plus "x " of the other case, so the columns after it
    // stay aligned.
    if (count == 0)
        return QStringLiteral("          ");
    return QString::asprintf("%8d", count) + QStringLiteral("x ");
}

// The acceleration burst columns of the activity types: count and
// save-acceleration mark of a row's burst byte.
QString AccelerationBurstText(const TCurrentLogger& ALogger, uint8_t ABurstByte, uint8_t AControl,
                              uint8_t ASelection)
{
    const std::vector<uint8_t> counts = ALogger.GetBurstCountList();
    // The low seven bits select the entry and bit 7 is the save-acceleration mark: 137 (128 + 9)
    // means entry 9 with the mark set. An entry beyond the list falls back to entry 0, which is
    // then also shown unscaled.
    size_t index = ABurstByte & 127;
    if (index >= counts.size())
        index = 0;
    int value = counts.empty() ? 0 : counts[index];
    // List entries are bytes and cannot exceed 255, so larger counts are held scaled: entries
    // 8..14 in tens and from 15 on in hundreds. An entry 9 holding 12 would be shown as 0120.
    if (index >= 15)
        value *= 100;
    else if (index >= 8)
        value *= 10;
    QString text = QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
    // Heart rate and temperature only: the row measures no acceleration.
    if (In(ALogger.TypeNr(), {38, 41}) && Bit(AControl, 3) && (ASelection & 7) == 3)
        text = QStringLiteral("    ");
    // Both endings are nine characters wide, so a row without the mark keeps its alignment.
    return QStringLiteral("  ") + text + (Bit(ABurstByte, 7) ? QStringLiteral("      x  ") : QStringLiteral("         "));
}

QString FeatureFlagsText(const TCurrentLogger& ALogger, uint8_t AControl)
{
    QString text;
    for (const TFeatureITCV* feature : ITCVFeatureList())
        if (feature->Supported(ALogger))
            text += feature->IsActiveString(ALogger, AControl);
    return text;
}

// The secondary-count, selection or GPS columns that open a row's suffix.
QString RowColumnsText(TRowColumns AColumns, uint8_t AControl, uint8_t ASelection, uint8_t ASecondaryCount)
{
    // Three digits are enough for any count, as it is a single byte.
    const QString n = RightAligned(ASecondaryCount, 3);
    switch (AColumns) {
    case TRowColumns::Gps:
        return QStringLiteral("    ") + n + QStringLiteral("           ") + SecondaryFlagsText(AControl);
    case TRowColumns::PrimarySecondary:
        return QStringLiteral("    ") + n + QStringLiteral("    ") + PrimarySelectionText(AControl, ASelection);
    case TRowColumns::Radio:
        return QStringLiteral("   ") + n + QStringLiteral("       ");
    // Burst types have no column here; rowSuffix appends their burst text itself.
    default:
        return QString();
    }
}

// The interval period of a row (address B) as hours, minutes, seconds.
void RowPeriod(const TCurrentLogger& ALogger, const TRegisterImage& AImage, int B, bool AHoursWord, uint16_t& AHours,
               uint16_t& AMinutes, uint16_t& ASeconds)
{
    const uint8_t control = At(AImage, B);
    const uint16_t word = WordAt(AImage, B + 1);
    // Oldest layout: hours, minutes and seconds stand in registers of their own. With AHoursWord
    // the hours take B + 1 and B + 2, otherwise only B + 1, which leaves B + 2 for the secondary
    // count.
    if (!FirmwareAtLeast(MsoMinVersion, ALogger)) {
        AHours = AHoursWord ? word : At(AImage, B + 1);
        AMinutes = At(AImage, B + 3);
        ASeconds = At(AImage, B + 4);
    } else if (!FirmwareAtLeast(SettingsByteMinVersion, ALogger)) {
        // Middle layout: the word holds minutes and the seconds have their own register. The
        // conversion also takes ASeconds, so the register value has to be stored after the call.
        MinutesToHms(word, AHours, AMinutes, ASeconds);
        ASeconds = At(AImage, B + 4);
    } else if (Bit(control, 0)) {
        SecondsToHms(word, AHours, AMinutes, ASeconds);
    } else {
        MinutesToHms(word, AHours, AMinutes, ASeconds);
    }
}

QString IntervalPeriodLine(int ARow, uint16_t AHours, uint16_t AMinutes, uint16_t ASeconds, uint16_t ACount)
{
    return QLatin1Char('\t') + QString::number(ARow) + QStringLiteral(". interval period   :     ") +
           Hms(AHours, AMinutes, ASeconds) + QStringLiteral("  x  ") + RightAligned(ACount, 5);
}

// The same types and versions as under the "Burst" heading in BuildLayout. It is used for row 1
// only, where the control byte gives a burst index; later rows of these types use single bits.
bool IsBurstRowType(const TCurrentLogger& ALogger)
{
    const int t = ALogger.TypeNr();
    const int v = ALogger.RecVersion();
    return (t == 4 && v >= 14) || (t == 12 && v >= 15) || (t == 14 && v > 4);
}

bool IsAccelerationBurstType(int AType)
{
    return In(AType, {36, 38, 40, 41, 43});
}

void WriteHeartFilterLines(QStringList& ALines, const TCurrentLogger& ALogger, const TRegisterImage& AImage,
                           bool AHeartFilter)
{
    uint16_t target = 0;
    uint16_t actual = 0;
    // Writes the three lines of a filter loaded from a file and, through the captured references,
    // also sets target and actual for the lines at the end. The actual frequency is in the first
    // two filter bytes, low byte first, like a register word.
    auto fileFilterLines = [&](const TImportHeartFilter& AFilter, const QString& AIntro) {
        ALines << AIntro + AFilter.ID;
        ALines << QStringLiteral("\tFrom file: ") + AFilter.FileName;
        ALines << QStringLiteral("\tFilter def.: ") + AFilter.Title;
        target = AFilter.TargetFrequency;
        actual = static_cast<uint16_t>(AFilter.Filter[0] | (AFilter.Filter[1] << 8));
    };
    // An imported filter goes before a loaded correction filter. Without either, or when
    // AHeartFilter is false, the actual frequency comes from the image, at 141 for four types and
    // at 201 for the others.
    if (AHeartFilter && HeartFilterIndex() == HeartFilterImportRow) {
        fileFilterLines(ImportedHeartFilter(), QStringLiteral("\tImported heart filter used. ID= "));
    } else if (AHeartFilter && CorrectionFilterLoaded()) {
        fileFilterLines(CorrectionHeartFilter(), QStringLiteral("\tCorrection heart filter used. ID= "));
    } else {
        actual = In(ALogger.TypeNr(), {32, 38, 41, 44}) ? WordAt(AImage, 141) : WordAt(AImage, 201);
        if (AHeartFilter) {
            target = HeartFilterTarget(HeartFilterIndex());
            ALines << QStringLiteral("\tHeart filter def.: ") +
                          HeartFilterName(HeartFilterIndex(), FirmwareAtLeast(BigHrBufferMinVersion, ALogger));
        }
    }
    // The target is only known when a filter was asked for; the actual frequency is written in
    // every case.
    if (AHeartFilter)
        ALines << QStringLiteral("\tHeart filter target frequency: ") + QString::number(target);
    ALines << QStringLiteral("\tHeart filter actual frequency: ") + QString::number(actual);
    ALines << QString();
}

void WriteTransmitterLines(QStringList& ALines, const QString& AKind)
{
    uint8_t offset = 0;
    uint8_t interval = 0;
    int32_t count = 0;
    // For "NMS" and "RDT" the values come from the sequence settings, for any other kind from the
    // recorder settings. The two OP-ID lines also need kind "RIT" and a connected recorder.
    if (AKind != QLatin1String("NMS") && AKind != QLatin1String("RDT")) {
        const THrTxRecorderSettings& recorder = HrTxRecorderSettings();
        if (AKind == QLatin1String("RIT") && RecorderConnected()) {
            ALines << QStringLiteral("\tOP-ID Temp                : ") + QString::number(recorder.TempOpId);
            ALines << QStringLiteral("\tOP-ID HR                  : ") + QString::number(recorder.HrOpId);
        }
        offset = recorder.TransmitOffset;
        interval = recorder.RetransmitInterval;
        count = recorder.RetransmitCount;
    } else {
        const THrTxSequenceSettings& sequence = HrTxSequenceSettings();
        offset = sequence.TransmitOffset;
        interval = sequence.RetransmitInterval;
        count = sequence.RetransmitCount;
    }
    ALines << QStringLiteral("\tTransmit offset (sec)       : ") + QString::number(offset);
    ALines << QStringLiteral("\tReTransmit interval (min)   : ") + QString::number(interval);
    ALines << QStringLiteral("\tReTransmit each measurement : ") + QString::number(count);
}

}  // namespace

TIntervalFeaturesArray& IntervalFeatures() { return state().IntervalFeatures; }
bool& FirstRowSaveBuffer() { return state().FirstRowSaveBuffer; }
THrTxRecorderSettings& HrTxRecorderSettings() { return state().HrTxRecorderSettings; }

const TITCVFeatureList& ITCVFeatureList()
{
    // The order of this list is the order of the feature columns, in the headings as well as in
    // the rows. It holds pointers, so the feature objects have to live as long as the list.
    static const TITCVFeatureList list = {
        &FeatureClass<TFeatureSaveBuffer>(), &FeatureClass<TFeatureNoAccelerationFilter>(),
        &FeatureClass<TFeatureBlink>(),      &FeatureClass<TFeatureBlinkOnTx>(),
        &FeatureClass<TFeatureBlinkOnHrt>(), &FeatureClass<TFeatureRF>(),
        &FeatureClass<TFeatureContinuous>(), &FeatureClass<TFeatureBigHrBuffer>(),
    };
    return list;
}

// --- Decoding

void ClearIntervalFeatures()
{
    // Every row goes back to its defaults, so nothing from the previous recorder remains in fields
    // that a decode leaves untouched, such as the selection of a row without secondary.
    IntervalFeatures().fill(TIntervalFeatures());
    FirstRowSaveBuffer() = false;
}

// Changes the first selection only; SelectSecond keeps its value. The next decode overwrites
// whatever was set here.
void SetIntervalSelectionFlag(TIntervalFeatures& AFeatures, uint8_t AValue)
{
    AFeatures.SelectFirst = AValue;
}

void DecodeIntervalFeatures(const TRegisterImage& AImage)
{
    const TCurrentLogger& logger = CurrentLogger();
    const int t = logger.TypeNr();
    const int k = SecondaryCountOffset(logger);
    // Must come before the loop, because the loop sets the selection flags and the count only for
    // rows whose secondary is on.
    ClearIntervalFeatures();
    for (int r = 1; r <= RowCount; ++r) {
        const int b = RowAddress(r);
        const uint8_t c = At(AImage, b);
        const uint8_t s = At(AImage, b + 3);
        TIntervalFeatures& f = IntervalFeatures()[static_cast<size_t>(r - 1)];
        f.SecondaryOn = Bit(c, 3);
        f.SelectionByte = s;
        // Bit 3 of the control byte switches the secondary on. What is then selected depends on
        // the type: bits of the selection byte, a fixed first choice, or bit 4 of the control
        // byte. For a type in the last group, control 24 (bits 3 and 4) gives SelectSecond and
        // control 8 gives SelectFirst.
        if (f.SecondaryOn) {
            if (In(t, {32, 34, 36, 37, 40, 43})) {
                f.SelectFirst = Bit(s, 0);
                f.SelectSecond = Bit(s, 2);
            } else if (In(t, {38, 41})) {
                f.SelectFirst = Bit(s, 1);
                f.SelectSecond = Bit(s, 2);
            } else if (In(t, {19, 22, 25, 33, 44})) {
                f.SelectFirst = 1;
            } else if (Bit(c, 4)) {
                f.SelectFirst = 0;
                f.SelectSecond = 1;
            } else {
                f.SelectFirst = 1;
                f.SelectSecond = 0;
            }
            f.SecondaryCount = At(AImage, b + k);
        }
        f.BurstIndex = logger.GetBurstIndexFromITCV(c);
        // Index 0 stands for no burst.
        f.BurstOn = f.BurstIndex > 0;
        f.Continuous = FeatureClass<TFeatureContinuous>().IsSupportedAndActive(logger, c);
        f.SaveBuffer = FeatureClass<TFeatureSaveBuffer>().IsSupportedAndActive(logger, c);
        f.RF = FeatureClass<TFeatureRF>().IsSupportedAndActive(logger, c);
        f.NoAccelerationFilter = FeatureClass<TFeatureNoAccelerationFilter>().IsSupportedAndActive(logger, c);
        f.BigHrBuffer = FeatureClass<TFeatureBigHrBuffer>().IsSupportedAndActive(logger, c);
        // Three different blink features share one flag; after decoding it can no longer be told
        // which of them was active.
        f.Blink = FeatureClass<TFeatureBlink>().IsSupportedAndActive(logger, c) ||
                  FeatureClass<TFeatureBlinkOnTx>().IsSupportedAndActive(logger, c) ||
                  FeatureClass<TFeatureBlinkOnHrt>().IsSupportedAndActive(logger, c);
    }
    // Has to follow the loop, since it copies what the loop found for row 1.
    FirstRowSaveBuffer() = IntervalFeatures()[0].SaveBuffer != 0;
}

bool SupportsPrimarySecondary()
{
    const TCurrentLogger& logger = CurrentLogger();
    const int t = logger.TypeNr();
    const int v = logger.RecVersion();
    // Being in this list is necessary but not sufficient: types 20 and 23, for example, pass here
    // and still need IsTiltCompType at the end.
    if (!In(t, {2, 3, 4, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23, 25, 32, 33, 34, 36, 37, 38, 40, 41, 43, 44}))
        return false;
    // These types qualify only while no subtype is active, some of them from a certain version on.
    // Type 2 at version 13 without a subtype returns true here, whereas at version 12 the answer
    // rests on IsTiltCompType.
    const bool withoutSubType = In(t, {3, 12, 13, 37}) || (t == 2 && v >= 13) || (t == 4 && v >= 7);
    if (withoutSubType && !logger.SubTypeActive())
        return true;
    return In(t, {9, 10, 18, 19, 22, 25, 32, 33, 34, 36, 38, 40, 41, 43, 44}) || logger.IsTiltCompType();
}

// Reads the table as the last decode left it and decodes nothing itself.
bool UsesSecondaryInSequence(const TIntSeq& ASequence)
{
    for (uint8_t slot : ASequence)
        if (slot >= 1 && slot <= RowCount && IntervalFeatures()[slot - 1].SecondaryOn)
            return true;
    return false;
}

bool UsesPrimarySecondary(const TRegisterImage& AImage, const TIntSeq& ASequence)
{
    if (!SupportsPrimarySecondary())
        return false;
    // A side effect to know about: for a supported type this replaces IntervalFeatures and
    // FirstRowSaveBuffer with the contents of AImage. For other types both stay as they were.
    DecodeIntervalFeatures(AImage);
    return UsesSecondaryInSequence(ASequence);
}

// --- Column texts

QString SecondaryFlagsText(uint8_t AControl)
{
    // Builds three columns in the order of the GPS headings. Bit 7 counts only when bit 4 is set,
    // and bit 6 goes before bit 5. Control 152 (bits 7, 4 and 3) gives "On", "Once" and "Continue
    // as is".
    QString text = Bit(AControl, 3) ? QStringLiteral("On        ") : QStringLiteral("Off       ");
    if (!Bit(AControl, 4))
        text += QStringLiteral("No       ");
    else if (Bit(AControl, 7))
        text += QStringLiteral("Once     ");
    else
        text += QStringLiteral("Yes      ");
    if (Bit(AControl, 6))
        text += QStringLiteral("Swap P & S     ");
    else if (Bit(AControl, 5))
        text += QStringLiteral("Stop GPS meas. ");
    else
        text += QStringLiteral("Continue as is");
    return text;
}

QString PrimarySelectionText(uint8_t AControl, uint8_t ASelection)
{
    const int t = CurrentLogger().TypeNr();
    QString text;
    // With the secondary off the text names the type's normal measurement and the selection byte
    // is ignored. With it on, some types read the selection byte, some have a fixed text, and the
    // rest follow bit 4 of the control byte.
    if (!Bit(AControl, 3)) {
        if (In(t, {9, 11}))
            text = QStringLiteral("TD-PR normal");
        else if (t == 10)
            text = QStringLiteral("TD-Compass normal");
        else if (t == 14)
            text = QStringLiteral("TD-Tilt normal");
        else if (t == 15)
            text = QStringLiteral("TD-CompTilt normal");
        else if (t == 16)
            text = QStringLiteral("TD-Magnetic normal");
        else if (t == 17)
            text = QStringLiteral("TD-VorAvi normal");
        else if (t == 18)
            text = QStringLiteral("TL normal");
        else if (In(t, {20, 23}))
            text = QStringLiteral("T-RF normal");
        else if (In(t, {25, 33}))
            text = Bit(AControl, 2) ? QStringLiteral("Continuous ECG") : QStringLiteral("Normal (T + HR)");
        else if (In(t, {19, 22, 44}))
            text = QStringLiteral("Normal (T + HR)");
        else if (t == 32)
            text = Bit(AControl, 2) ? QStringLiteral("Continuous ECG") : QStringLiteral("Normal (T + HR + ACT)");
        else if (In(t, {34, 36, 40, 43}))
            text = QStringLiteral("Normal (T + ACT)");
        else if (In(t, {38, 41}))
            text = QStringLiteral("T+HR+ACT");
        else if (t == 2 && ApplicationType() == atGastrel)
            text = QStringLiteral("Temp-pressure normal");
        else
            text = QStringLiteral("TD normal");
    } else if (t == 32) {
        // This type compares the whole selection byte, while the next groups look at its low three
        // bits only. Any extra bit set here therefore ends in "Invalid".
        if (ASelection == 33)
            text = QStringLiteral("T as primary");
        else if (ASelection == 37)
            text = QStringLiteral("T-ACT as primary");
        else if (ASelection == 52)
            text = QStringLiteral("ACT as primary");
        else
            text = QStringLiteral("Invalid");
    } else if (t == 34) {
        if ((ASelection & 7) == 1)
            text = QStringLiteral("T as primary");
        else if ((ASelection & 7) == 4)
            text = QStringLiteral("ACT as primary");
        else
            text = QStringLiteral("Invalid");
    } else if (In(t, {38, 41})) {
        if ((ASelection & 7) == 1)
            text = QStringLiteral("T-only");
        else if ((ASelection & 7) == 3)
            text = QStringLiteral("T + HR  ");
        else if ((ASelection & 7) == 5)
            text = QStringLiteral("T + ACT ");
        else
            text = QStringLiteral("Invalid");
    } else if (In(t, {36, 40, 43})) {
        // Only one choice exists for these types, so the selection byte is not consulted.
        text = QStringLiteral("T as primary");
    } else if (Bit(AControl, 4)) {
        if (In(t, {9, 11}))
            text = QStringLiteral("PR as primary");
        else if (t == 10)
            text = QStringLiteral("Compass as primary");
        else if (t == 14)
            text = QStringLiteral("Tilt as primary");
        else if (t == 15)
            text = QStringLiteral("CompTilt as primary");
        else if (t == 16)
            text = QStringLiteral("Magnetic as primary");
        else if (t == 17)
            text = QStringLiteral("VorAvi as primary");
        else if (t == 18)
            text = QStringLiteral("L as primary");
        else if (In(t, {19, 22, 25, 33, 44}))
            text = QStringLiteral("T as primary");
        else
            text = QStringLiteral("P as primary");
    } else if (In(t, {2, 3, 4, 12, 13, 18, 19, 20, 22, 23, 25, 33, 37, 44})) {
        text = QStringLiteral("T as primary");
    } else {
        text = QStringLiteral("TD as primary");
    }

    // Centres the text in 22 characters by adding blanks right and left in turn. "T as primary"
    // has 12 characters and gets 5 on each side; when the number of blanks is odd, the extra one
    // goes to the right.
    while (text.size() < 22) {
        text += QLatin1Char(' ');
        if (text.size() < 22)
            text.prepend(QLatin1Char(' '));
    }
    return text;
}

QString DelayText(TDateTime AStart, TDateTime AInitiation)
{
    // Whole milliseconds, so that a delay of whole days does not come out
    // one tick short of the day.
    int64_t ms = DateTimeToMSecs(AStart) - DateTimeToMSecs(AInitiation);
    // A start before the initiation is shown as no delay.
    if (ms < 0)
        ms = 0;
    // Days are split off because the time format only covers what is left of a day. 93,600,000 ms
    // (26 hours) gives 1 day and a rest of 7,200,000 ms, 2 hours. Without whole days four blanks
    // replace the three digits and the colon, so the times stay in line.
    const int64_t days = ms / MSecsPerDayInt;
    const int64_t rest = ms % MSecsPerDayInt;
    const QString dayText = days > 0 ? RightAligned(days, 3) + QLatin1Char(':') : QStringLiteral("    ");
    return dayText + FormatDateTime(QStringLiteral("hh:nn:ss"), MSecsToDateTime(rest), SystemFormatSettings());
}

QByteArray ReadTwoCharField(const std::array<uint8_t, 2>& AField)
{
    // The length is given explicitly, so a zero byte in the field is kept and does not end the
    // text.
    return QByteArray(reinterpret_cast<const char*>(AField.data()), 2);
}

void WriteTwoCharField(std::array<uint8_t, 2>& AField, const QByteArray& AText)
{
    // A text that is too short leaves the field unchanged instead of half written; characters
    // after the second are dropped.
    if (AText.size() < 2)
        return;
    AField[0] = static_cast<uint8_t>(AText[0]);
    AField[1] = static_cast<uint8_t>(AText[1]);
}

// --- The settings block

void WriteMeasurementSettings(QStringList& ALines, const TRegisterImage& AImage, const QString& AKind,
                              bool AHeartFilter, bool ANoDelay, TDateTime AStartTime, TDateTime AInitiation)
{
    const TCurrentLogger& logger = CurrentLogger();
    const int t = logger.TypeNr();
    const bool twoIntervals = TwoIntervalType[logger.TypeNr()];
    const int k = SecondaryCountOffset(logger);
    // The layout is built once and used for the headings and for every row, which keeps the two
    // consistent.
    const TSettingsLayout layout = BuildLayout(logger);

    ALines << QString();
    ALines << QStringLiteral("\tMeasurement start time     : ") + TUtc::DateTimeToString(AStartTime);
    if (t == BrakkaTxNr)
        ALines << QStringLiteral("\tTransmission time          : ") +
                      FormatDateTime(QStringLiteral("ddddd tt"), TransmissionTime(), SystemFormatSettings());
    ALines << QStringLiteral("\t----------------------------------------------");
    ALines << QString();
    ALines << QStringLiteral("\tMeasurement settings:  [dd:hh:mm:ss] x number") + layout.Head1;
    ALines << QStringLiteral("\t                                             ") + layout.Head2;
    ALines << QStringLiteral("\t---------------------------------------------") + layout.Dashes;

    // AInitiation is used only in this block, and only for the newest firmware; the older ones
    // store the delay itself in registers 62..65.
    if (!ANoDelay) {
        if (!FirmwareAtLeast(RstMinVersion, logger)) {
            const uint16_t word = WordAt(AImage, 62);
            int days = 0, hours = 0, minutes = 0;
            if (!FirmwareAtLeast(MsoMinVersion, logger)) {
                // Oldest firmware: the word counts hours, so 50 becomes 2 days and 2 hours, with
                // the minutes in a register of their own.
                days = word / 24;
                hours = word % 24;
                minutes = At(AImage, 64);
            } else {
                // Here the word counts minutes and is one higher than the delay; the test keeps 0
                // from turning negative. A word of 1501 gives 1500 minutes: 1 day, 1 hour, 0
                // minutes.
                const int w = word > 0 ? word - 1 : 0;
                days = w / 1440;
                hours = (w % 1440) / 60;
                minutes = w % 60;
            }
            ALines << QStringLiteral("\tStart delay          :  ") + Pad2(days) + QLatin1Char(':') +
                          Hms(hours, minutes, At(AImage, 65));
        } else {
            ALines << QStringLiteral("\tStart delay          : ") + DelayText(AStartTime, AInitiation);
        }
    }

    // The suffix after a row's count: type columns, burst columns, features.
    auto rowSuffix = [&](int ARow) {
        const int b = RowAddress(ARow);
        const uint8_t control = At(AImage, b);
        const uint8_t selection = At(AImage, b + 3);
        int countAddress = b + k;
        // Row 1 of the radio types has its count at a fixed offset of 3, whatever the firmware;
        // their other rows use the general offset.
        if (ARow == 1 && layout.Columns == TRowColumns::Radio)
            countAddress = b + 3;
        QString x = RowColumnsText(layout.Columns, control, selection, At(AImage, countAddress));
        if (ARow == 1) {
            if (IsBurstRowType(logger) || In(t, {27, 35, 39, 42}))
                x += BurstMeasurementsText(logger, control);
        } else {
            // Rows after the first carry the burst as single bits, not as an index. Bit 5 means
            // 10x; bit 6 means 20x, but only for type 12 above version 15. All three texts are ten
            // characters wide, like BurstMeasurementsText.
            if ((t == 4 && logger.RecVersion() >= 14) || (t == 12 && logger.RecVersion() >= 15)) {
                if (Bit(control, 5))
                    x += QStringLiteral("      10x ");
                else if (t == 12 && logger.RecVersion() > 15 && Bit(control, 6))
                    x += QStringLiteral("      20x ");
                else
                    x += QStringLiteral("          ");
            } else if (t == 14 && logger.RecVersion() > 4) {
                x += Bit(control, 6) ? QStringLiteral("    x   ") : QStringLiteral("        ");
            } else if (In(t, {27, 35, 39, 42})) {
                x += BurstMeasurementsText(logger, control);
            }
        }
        if (IsAccelerationBurstType(t))
            x += AccelerationBurstText(logger, At(AImage, AccelerationBurstBase + ARow - 1), control, selection);
        return x + FeatureFlagsText(logger, control);
    };

    auto rowLine = [&](int ARow) {
        const int b = RowAddress(ARow);
        uint16_t hours = 0, minutes = 0, seconds = 0;
        // Two-interval types store the hours of the oldest layout as a word, hence the flag.
        RowPeriod(logger, AImage, b, twoIntervals, hours, minutes, seconds);
        return IntervalPeriodLine(ARow, hours, minutes, seconds, WordAt(AImage, b + 5)) + rowSuffix(ARow);
    };

    if (twoIntervals) {
        ALines << rowLine(1);
        // The second interval is read from fixed addresses, with hours as a word and separate
        // minutes and seconds, and gets no suffix columns.
        ALines << IntervalPeriodLine(2, WordAt(AImage, 75), At(AImage, 77), At(AImage, 78), WordAt(AImage, 79));
    } else {
        std::array<uint8_t, 14> sequenceSlots{};
        for (int n = 1; n <= 14; ++n)
            sequenceSlots[static_cast<size_t>(n - 1)] = At(AImage, SequenceSlotBase + n);
        // A row is printed once, in row order, however often the sequence names it, and not at all
        // when no slot does. A sequence starting 2-1-2 followed by zeros prints rows 1 and 2; the
        // sequence line below still shows all 14 slots, zeros included.
        for (int r = 1; r <= RowCount; ++r)
            if (std::find(sequenceSlots.begin(), sequenceSlots.end(), r) != sequenceSlots.end())
                ALines << rowLine(r);
        if (t == TavikGPSNr)
            ALines << QStringLiteral("\tSpecial Interval (SI)  :    ") +
                          Hms(At(AImage, 166), At(AImage, 168), At(AImage, 169)) + QStringLiteral("  x  ") +
                          RightAligned(WordAt(AImage, 170), 5);
        QStringList slotTexts;
        for (uint8_t slot : sequenceSlots)
            slotTexts << QString::number(slot);
        ALines << QString();
        ALines << QStringLiteral("\tMeasurement interval sequence: ") + slotTexts.join(QLatin1Char('-'));
    }

    if (t == PelluneCompassNr) {
        ALines << QString();
        // Any value other than 70 is reported as horizontal, including the 0 read when the image
        // is too short to have this register.
        ALines << (At(AImage, 38) == 70 ? QStringLiteral("\tLogger (compass) Orientation  = Vertical")
                                        : QStringLiteral("\tLogger (compass) Orientation  = Horizontal"));
    }

    // Everything below is for heart types only, so the transmitter lines too are written only if
    // the type passes this test.
    if (!logger.IsHeartType())
        return;
    ALines << QString();
    WriteHeartFilterLines(ALines, logger, AImage, AHeartFilter);
    if (t == TavikKestoAtHrtNr)
        WriteTransmitterLines(ALines, AKind);
    ALines << QString();
}

void WritePopUpTagSettings(QStringList& ALines, const TPopUpTagSettings& ASettings, int AWidth)
{
    // For any other recorder type nothing is added, not even the separator.
    if (CurrentLogger().TypeNr() != PTHverixNr)
        return;
    auto line = [&](const QString& ALabel, const QString& AValue) {
        QString label = ALabel;
        // The leading tab counts as one character of AWidth. A label longer than AWidth is not cut
        // and pushes its colon to the right.
        PadRight(label, AWidth);
        ALines << label + QStringLiteral(": ") + AValue;
    };
    auto pair = [](const TPopUpPackageCount& ACount) {
        return QString::number(ACount.Transmissions) + QStringLiteral(" / ") + QString::number(ACount.Measurements);
    };
    QString runMode;
    switch (ASettings.RunMode) {
    case 0:
        runMode = QStringLiteral("Normal");
        break;
    case 1:
        runMode = QStringLiteral("Calibration");
        break;
    case 2:
        runMode = QStringLiteral("Simulation");
        break;
    default:
        runMode = QStringLiteral("Undefined");
        break;
    }
    // A local copy is handed to the conversion, so ASettings stays unchanged whatever the
    // conversion does with the fields.
    TDateTimeFields release = ASettings.ReleaseTime;

    ALines << QString();
    ALines << QStringLiteral("\t------------------------------------------------------");
    line(QStringLiteral("\tRecorder run mode"), runMode);
    line(QStringLiteral("\tTransmit mode"), ASettings.Surfaced ? QStringLiteral("Tx when surfaced (Shark mode)")
                                                               : QStringLiteral("Tx only when released (Tuna mode)"));
    line(QStringLiteral("\tBulk trans. / meas."), pair(ASettings.BulkPackages));
    line(QStringLiteral("\tStat trans. / meas."), pair(ASettings.StatusPackages));
    line(QStringLiteral("\tLight trans. / meas."), pair(ASettings.LightPackages));
    ALines << QString();
    line(QStringLiteral("\tStart time initiation"),
         ASettings.SaltwaterStart ? QStringLiteral("Measurement time is initiated with a saltwater check")
                                  : QStringLiteral("Predefined by user"));
    line(QStringLiteral("\tRelease time"), TUtc::DateTimeToString(DateTimeFieldsGetValue(release)));
}
