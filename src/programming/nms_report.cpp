/*
 * Builds the estimate report as a list of text lines, without running the estimate or writing a
 * file. NmsReportLines goes through the parts in order: recorder data, settings, cycle table,
 * battery and memory events, and last the end of the experiment period. It reads finished results
 * from NmsCalcResult, NmsContinuation and NmsExperimentPeriod, so the estimate has to run first.
 * WriteCycleTable and WriteEstimateCounts append to the caller's list, and both pick their columns
 * or lines by recorder type and by whether a subtype is active.
 */
#include "programming/nms_report.h"

#include <QCoreApplication>
#include <cmath>

#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/feature.h"
#include "foundation/format_helpers.h"
#include "foundation/format_settings.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/interval_features.h"
#include "foundation/memory_capacity.h"
#include "foundation/register_image.h"
#include "foundation/register_image_ops.h"
#include "foundation/text_util.h"
#include "foundation/type_sets.h"
#include "foundation/utc.h"
#include "link/identity_flags.h"
#include "programming/sequence_record.h"

namespace {

// Turns a list of type numbers into a lookup table indexed by type. The tables built from it are
// constinit, so a number outside LoggerTypeCount stops the build instead of writing past the
// array.
constexpr std::array<bool, LoggerTypeCount> TypeSet(std::initializer_list<int> ATypes)
{
    std::array<bool, LoggerTypeCount> set{};
    for (int t : ATypes)
        set[static_cast<size_t>(t)] = true;
    return set;
}

const QString Separator52 = QStringLiteral("\t") + QString(52, QLatin1Char('-'));

// Divisor for the battery percentages. A battery life of 0 becomes 1, so the report still prints a
// number instead of dividing by zero.
double LifeOrOne()
{
    const double life = GetBatteryLife();
    return life == 0 ? 1.0 : life;
}

bool SubTypeActive()
{
    return CurrentLogger().GetSubTypeActive();
}

// Types that get an ECG line in WriteEstimateCounts. Types 38 and 41 belong here too, but keep
// their ECG count in a different field from the rest.
bool HeartType(int AType)
{
    return In(AType, {19, 22, 25, 32, 33, 38, 41, 44});
}

}  // namespace

// Types whose measurements are reported per quantity (Part1, Part2 and so on) instead of as one
// total. An active subtype overrides this: both the counts and the table rows then fall back to
// the total.
constinit const std::array<bool, LoggerTypeCount> PartCountsShown =
    TypeSet({2, 3, 4, 6, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 22, 25, 29, 30, 32, 33, 34, 35, 36, 37, 38, 40, 41, 43,
             44});

// Types whose cycle has 14 table rows, one per sequence slot. WriteCycleTable uses this to place
// the cycle headings and to work out the slot from the row number, so a type missing here may get
// the alternating 1/2 numbering in the estimate table.
constinit const std::array<bool, LoggerTypeCount> FourteenSlotSequence =
    TypeSet({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23, 25, 29, 32, 33, 34, 36, 37, 38,
             40, 41, 43, 44});

// The first match wins, so at most one suffix is added. The checks for particular types come
// before the general one for rechargeable recorders.
QString EstimateTypeSuffix()
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    if (type == TavikQuelpNr && QuelpSubType2())
        return QStringLiteral("16");
    if (type == TavikQuelpHRTNr && QuelpHrtV30())
        return QStringLiteral(" (G2)");
    if (type == TavikKestoHrtActG2Nr && KestoHrtActG2V37())
        return QStringLiteral(" (Fenno)");
    if (logger.IsReChargeableType() && TiltSerialVariant())
        return QStringLiteral(" recharge");
    return QString();
}

QString EstimatePercentText(double AValue)
{
    return FloatToStrWidth(5, 1, DatFormatOptions().DecimalPointMode, AValue);
}

// Appends the counts of one moment. The two flags let the caller drop a line that says nothing
// there: the remaining charge when the battery has run out, or the memory left when the memory is
// full.
void WriteEstimateCounts(QStringList& F, const TNmsCalcCounts& ACounts, bool AShowRemaining, bool AShowMemoryLeft)
{
    const TCurrentLogger& logger = CurrentLogger();
    const int type = logger.TypeNr();
    const TCD_SET& settings = BatteryCalcSettings();
    if (!PartCountsShown[static_cast<size_t>(type)] || SubTypeActive()) {
        F << QStringLiteral("\t    Total meas. taken      : ") + QString::number(ACounts.Total);
        // Type 22 is also in PartCountsShown, so it gets here only with an active subtype; types
        // 20 and 23 get here in either case.
        if (In(type, {20, 22, 23}))
            F << QStringLiteral("\t    Total RF-transmissions : ") + QString::number(ACounts.Transmissions);
    } else {
        auto part = [&](const QString& ACaption, int32_t AValue) {
            F << QStringLiteral("\t    Total ") + ACaption + QStringLiteral(" taken    : ") + QString::number(AValue);
        };
        part(settings.P1St, ACounts.Part1);
        part(settings.P2St, ACounts.Part2);
        if (type == PelluneTiltNr && PelluneTiltAbove22())
            part(settings.P3St, ACounts.Part3);
        // The meaning of Part3 depends on the type: for these types it holds buffer data, for
        // types 38 and 41 a third measured quantity, and for the other heart types the ECG data.
        if (In(type, {36, 40, 43}))
            F << QStringLiteral("\t    Total Acc buffer data  : ") + QString::number(ACounts.Part3);
        if (In(type, {38, 41})) {
            part(settings.P3St, ACounts.Part3);
            F << QStringLiteral("\t    Total Acc buffer data  : ") + QString::number(ACounts.Part4);
        }
        if (HeartType(type)) {
            if (type == TavikQuelpRfHrtNr)
                F << QStringLiteral("\t    Total RF-transmissions : ") + QString::number(ACounts.Transmissions);
            if (type == TavikKestoAtHrtNr)
                F << QStringLiteral("\t    Total AT-transmissions : ") + QString::number(ACounts.AtCount);
            // Types 38 and 41 already use Part3 and Part4 for other counts, so their ECG count
            // travels in Transmissions. A change to how the estimate fills these fields must be
            // matched here.
            F << QStringLiteral("\t    Total ECG data         : ")
                     + QString::number(In(type, {38, 41}) ? ACounts.Transmissions : ACounts.Part3);
            if (TFeatureContinuous().Supported(logger))
                F << QStringLiteral("\t    Total continuous       : ") + QString::number(ACounts.Part4);
        }
    }
    const double life = LifeOrOne();
    F << QStringLiteral("\t    Battery used (%)       : ") + EstimatePercentText(ACounts.ChargeUsed * 100 / life);
    if (AShowRemaining)
        F << QStringLiteral("\t    Battery remaining (%)  : ") + EstimatePercentText(ACounts.ChargeLeft * 100 / life);
    if (AShowMemoryLeft) {
        const double total = settings.TotMEM;
        // The clamp keeps the figure between 0 and 100 even if the count went below zero or above
        // the total, and a memory size of 0 gives 0. For example, 512 bytes left of 2048 prints as
        // 25 percent.
        const double p = total == 0 ? 0.0 : std::clamp(static_cast<double>(ACounts.MemoryLeft) * 100 / total, 0.0, 100.0);
        F << QStringLiteral("\t    Memory left (%)        : ") + EstimatePercentText(p);
    }
}

// Appends up to four cycles of rows from NmsCalcResult, with a heading before each cycle. The
// style changes only which types alternate between two rows and how the interval kinds are named;
// the rows come from the same result in both cases.
void WriteCycleTable(QStringList& F, const TCalcIntervals& AIntervals, TCycleTableStyle AStyle)
{
    const TCurrentLogger& logger = CurrentLogger();
    const int type = logger.TypeNr();
    const TNmsCalcResult& result = NmsCalcResult();
    const TIntSeq& sequence = CalcIntervalTable().Sequence;
    const bool definition = AStyle == TCycleTableStyle::Definition;
    const bool subType = SubTypeActive();
    const bool twoSlot = TwoIntervalType[static_cast<size_t>(type)];
    const bool heartActivity = In(type, {38, 41});

    QString intervalHeading = QStringLiteral("   Interval Def.");
    QString kindHeading = heartActivity ? QString() : QStringLiteral("   Primary   Sec-CNT");
    // These tables have no interval definition to show, so both headings are emptied together to
    // keep the two heading lines consistent.
    if (twoSlot || subType || (definition && type == PTHverixNr)) {
        intervalHeading.clear();
        kindHeading.clear();
    }

    // Counts the filled slots, since a 0 in the sequence marks an unused one. The compact layout
    // has one row per filled slot, so this count is also the length of a cycle in rows.
    int used = 0;
    for (uint8_t s : sequence)
        used += s != 0 ? 1 : 0;
    const bool compact = logger.SupportsNullInterval() && used < 14;

    // Rows that begin cycles 2, 3 and 4.
    std::array<int, 3> cycleRows{-1, -1, -1};
    if (compact) {
        // Row numbers start at 1. With 5 filled slots the cycles 2, 3 and 4 begin at rows 6, 11
        // and 16; with the full 14 slots they begin at 15, 29 and 43, and the fourth ends at row
        // 56, the capacity of the result. An entry left at -1 never matches a row.
        cycleRows = {used + 1, 2 * used + 1, 3 * used + 1};
    } else if (FourteenSlotSequence[static_cast<size_t>(type)] || In(type, {21, 27, 35, 39, 42})) {
        cycleRows = {15, 29, 43};
    } else if (twoSlot) {
        cycleRows = {3, 5, 7};
    }
    // Rows whose slot and interval alternate 1 and 2.
    const bool alternating =
        !compact && (definition ? In(type, {0, 1, 24, 26, 30, 31}) : !(FourteenSlotSequence[static_cast<size_t>(type)]
                                                                        || In(type, {21, 27, 35, 39, 42})));

    auto heading = [&](int ACycle) {
        if (ACycle > 1)
            F << QString();
        F << QStringLiteral("\tCycle ") + QString::number(ACycle) + QString(52, QLatin1Char(' '))
                 + QStringLiteral("Meas.taken") + intervalHeading;
        F << QStringLiteral("\tSeq/Inr      Date&Time      Batt.used(%)  Mem.used(%)   ")
                 + BatteryCalcSettings().Header + kindHeading;
    };

    // Gives the kind and secondary count texts of one interval. The kind texts are all seven
    // characters wide, blanks included, so that the count after them stays in its column; only an
    // unknown kind leaves both texts empty.
    auto kindTexts = [&](const TCalcInterval& AInterval, QString& AKind, QString& ACount) {
        ACount = QString::number(AInterval.SecCount);
        switch (AInterval.Kind) {
        case 0:
            AKind = TFeatureContinuous().Supported(logger) && AInterval.Settings.ContinuousMeasurement
                        ? QStringLiteral("Contin.")
                        : QStringLiteral(" Normal");
            // A kind 0 interval has no secondary measurement, so its count is shown as 0 whatever
            // SecCount holds.
            ACount = QStringLiteral("0");
            break;
        case 1:
            // The two lists differ on purpose of layout: types 20 and 23 read "Temp." only in the
            // definition table that is not compact, while types 36, 40 and 43 read "Temp."
            // everywhere except there and show "TD" instead.
            if (definition ? (compact ? In(type, {2, 3, 4, 12, 13, 19, 22, 25, 33, 34, 36, 40, 43, 44})
                                      : In(type, {2, 3, 4, 12, 13, 19, 20, 22, 23, 25, 33, 34, 44}))
                           : In(type, {2, 3, 4, 12, 13, 19, 22, 25, 33, 34, 36, 40, 43, 44}))
                AKind = QStringLiteral(" Temp. ");
            else if (heartActivity && (!definition || compact))
                AKind = QStringLiteral(" T+HR  ");
            else if (type == 32)
                AKind = QStringLiteral("  ACT  ");
            else
                AKind = QStringLiteral("  TD   ");
            break;
        case 2:
            if (In(type, {2, 3, 4, 12, 13}))
                AKind = QStringLiteral(" Depth ");
            else if (type == 34 || (!definition && In(type, {36, 40, 43})))
                AKind = QStringLiteral(" ACT   ");
            else if (heartActivity && (!definition || compact))
                AKind = QStringLiteral(" T+ACT ");
            else if (type == 9)
                AKind = QStringLiteral("  P&R  ");
            else if (type == 10)
                AKind = QStringLiteral("Compass");
            else
                AKind = QString(7, QLatin1Char(' '));
            break;
        default:
            AKind.clear();
            ACount.clear();
            break;
        }
        if (heartActivity && compact)
            ACount.clear();
    };

    heading(1);
    for (int i = 1; i <= result.RowCount; ++i) {
        // The heading has to go in before its row is written. Index c stands for cycle c + 2,
        // because the heading of cycle 1 is already there.
        for (int c = 0; c < 3; ++c)
            if (cycleRows[static_cast<size_t>(c)] == i)
                heading(c + 2);
        const TNmsCalcRow& r = result.Rows[static_cast<size_t>(i - 1)];
        QString seq;
        QString intr;
        QString kind;
        QString count;
        // A compact row carries its own slot and interval, because skipped slots make them
        // impossible to derive from the row number. Otherwise the row number is enough: row 16
        // gives slot (16 - 1) % 14 + 1 = 2, the second slot of cycle 2, and the interval is looked
        // up in the sequence.
        if (compact) {
            seq = QString::number(r.Slot);
            intr = QString::number(r.Interval);
        } else if (alternating) {
            seq = intr = i % 2 == 1 ? QStringLiteral("1") : QStringLiteral("2");
        } else {
            const int slot = (i - 1) % 14 + 1;
            seq = QString::number(slot);
            intr = QString::number(sequence[static_cast<size_t>(slot - 1)]);
        }
        if (!alternating) {
            const int index = intr.toInt();
            // Intervals are numbered 1 to 7 and stored from element 0. A slot holding 0 fails this
            // check, so its kind and count stay blank and nothing is read before the start of the
            // array.
            if (index >= 1 && index <= 7)
                kindTexts(AIntervals[static_cast<size_t>(index - 1)], kind, count);
        }

        QString time = TUtc::DateTimeToString(r.Time);
        PadLeftSpaces(19, time);
        QString line = QStringLiteral("\t ") + seq.rightJustified(2, QLatin1Char(' ')) + QLatin1Char('/')
                       + intr.rightJustified(1, QLatin1Char(' ')) + QStringLiteral("   ") + time
                       + QStringLiteral("     ") + IntToStrWidth(3, r.BatteryUsedPercent) + QString(9, QLatin1Char(' '))
                       + IntToStrWidth(3, r.MemoryUsedPercent);
        // Three layouts follow: one total, three narrow columns for types 38 and 41, or two wide
        // columns. They have to fit under the Header text of BatteryCalcSettings, which the
        // heading prints above them.
        const bool parts = PartCountsShown[static_cast<size_t>(type)] && !subType;
        if (!parts) {
            line += QString(9, QLatin1Char(' ')) + IntToStrWidth(7, r.Total);
        } else if (heartActivity && (definition || compact)) {
            line += QString(6, QLatin1Char(' ')) + IntToStrWidth(5, r.Part1) + QLatin1Char(' ') + IntToStrWidth(5, r.Part2)
                    + QLatin1Char(' ') + IntToStrWidth(5, r.Part3);
        } else {
            line += QString(6, QLatin1Char(' ')) + IntToStrWidth(7, r.Part1) + QStringLiteral("  ")
                    + IntToStrWidth(7, r.Part2);
        }
        if (!subType)
            line += QStringLiteral("   ") + kind + QStringLiteral("    ") + count;
        F << line;
    }
    F << QString();
}

// Returns the whole report. It is not a pure read: for a subtype with ST 3 it also changes Header
// in BatteryCalcSettings, and that change remains after the call.
QStringList NmsReportLines(const QString& AFileName, const TRegisterImage& AImage)
{
    TCurrentLogger& logger = CurrentLogger();
    const int type = logger.TypeNr();
    TCD_SET& settings = BatteryCalcSettings();
    const TNmsCalcResult& result = NmsCalcResult();
    const uint8_t version = logger.RecVersion();
    const bool subType = SubTypeActive();
    const double life = LifeOrOne();

    QStringList F;
    const QString appVersion = QCoreApplication::applicationVersion();
    const QString title = appVersion.isEmpty() ? QCoreApplication::applicationName()
                                               : QCoreApplication::applicationName() + QLatin1Char(' ') + appVersion;
    F << QStringLiteral("\tFilename: ") + AFileName;
    F << QLatin1Char('\t') + title;
    F << QStringLiteral("\tFile creation Date & Time  : ")
             + FormatDateTime(QStringLiteral("ddddd tt"), Now(), SystemFormatSettings());
    F << Separator52;
    F << QStringLiteral("\tRecorder type              : ") + logger.LoggerTypeName() + EstimateTypeSuffix();
    QString versionText = QString::number(version);
    // The version additions are independent and build up in this order, so a version that reaches
    // both minimums ends in "/MSO/RST".
    if (version >= MsoMinVersion[static_cast<size_t>(type)])
        versionText += QStringLiteral("/MSO");
    if (version >= RstMinVersion[static_cast<size_t>(type)])
        versionText += QStringLiteral("/RST");
    if (type == PelluneRoderNr && RoderFirmware22Up())
        versionText += QStringLiteral(" /HighRes");
    F << QStringLiteral("\tRecorder version           : ") + versionText;
    F << QStringLiteral("\tRecorder number            : ") + logger.RecorderName;

    QString measures;
    double bytesPerMeasurement = 0;
    if (subType) {
        if (settings.ST == 3) {
            measures = QStringLiteral("Temperature and Conductivity");
            // Has to be set before WriteCycleTable runs below, as the table heading takes its
            // column title from here.
            settings.Header = QStringLiteral("    CT    ");
            bytesPerMeasurement = 3.0;
        } else {
            measures = settings.ST == 2 ? QStringLiteral("Pressure only") : QStringLiteral("Temperature only");
            // A single quantity takes 1.5 bytes, or 2 for the two recorders named here;
            // conductivity above takes 3 for the pair. The value only serves to work out the
            // capacity line.
            bytesPerMeasurement = (type == TavikQuelpNr && QuelpSubType2()) || type == TavikFennoNr ? 2.0 : 1.5;
        }
    } else {
        measures = QLatin1String(MeasuresText[static_cast<size_t>(type)]);
        bytesPerMeasurement = type == PelluneRoderNr && RoderFirmware22Up()
                                  ? 2.0
                                  : static_cast<double>(BytesPerMeasurement()[static_cast<size_t>(type)]);
    }
    F << QStringLiteral("\tRecorder measures          : ") + measures;
    // Rounds to the nearest whole measurement: 1000 bytes at 1.5 bytes each give 666.67, printed
    // as 667. A type with 0 bytes per measurement gets a capacity of 0 instead of a division by
    // zero.
    const qint64 capacity =
        bytesPerMeasurement > 0 ? static_cast<qint64>(std::nearbyint(settings.TotMEM / bytesPerMeasurement)) : 0;
    F << QStringLiteral("\tRecorder memory(Meas./Byte): ") + QString::number(capacity) + QStringLiteral(" / ")
             + QString::number(settings.TotMEM);
    WritePopUpTagSettings(F, PopUpTagSettings(), 27);
    WriteMeasurementSettings(F, AImage, QStringLiteral("NMS"), true, true, settings.SDT, Now());
    if (type == TavikGPSNr) {
        F << QStringLiteral("\tGPS mesurements scheduled  : ") + QString::number(settings.NGPS);
        F << QStringLiteral("\tSI Scheduled               : ") + QString::number(settings.NSI);
    }
    // LTP is the share of time out of the water, so the report prints its complement: an LTP of 30
    // shows as 70.
    if (In(type, {7, 8, 11}))
        F << QStringLiteral("\tScheduled time (%) in water: ") + QString::number(100 - settings.LTP);
    F << Separator52 << QString() << QStringLiteral("\tEstimated time duration and battery usage for NMS")
      << Separator52;
    F << QStringLiteral("\tMeasurement starts         : ") + TUtc::DateTimeToString(settings.SDT);
    F << QStringLiteral("\tBattery energy at initiation (%): ") + EstimatePercentText(settings.BEL_Ini / life * 100);
    F << QStringLiteral("\tBattery energy at start meas.(%): ") + EstimatePercentText(settings.BEL / life * 100);
    F << Separator52 << QString();

    // The table is left out for the short presentation, and also when the estimate saved no rows,
    // which would leave a heading with nothing under it.
    if (!SimpleEstimateReport() && result.RowCount != 0)
        WriteCycleTable(F, CalcIntervalTable().Rows, TCycleTableStyle::Estimate);

    // Shared by the battery and memory events, so both sections keep the same lines in the same
    // order.
    auto eventLines = [&](int32_t ADays, uint16_t AHours, int32_t ACycle, uint8_t ASlot, uint8_t AInterval,
                          int32_t AMeasurement) {
        F << QStringLiteral("\t    After (days:hours)     : ") + QString::number(ADays) + QLatin1Char(':')
                 + QString::number(AHours);
        F << QStringLiteral("\t    In Cycle               : ") + QString::number(ACycle);
        F << QStringLiteral("\t    In sequence            : ") + QString::number(ASlot);
        F << QStringLiteral("\t    In Interval            : ") + QString::number(AInterval);
        F << QStringLiteral("\t    In measurement         : ") + QString::number(AMeasurement);
    };
    if (result.BatteryOut) {
        F << QStringLiteral("\tBattery ran out            : ") + TUtc::DateTimeToString(result.BatteryOutTime);
        eventLines(result.BatteryOutDays, result.BatteryOutHours, result.BatteryOutCycle, result.BatteryOutSlot,
                   result.BatteryOutInterval, result.BatteryOutMeasurement);
        WriteEstimateCounts(F, result.BatteryOutCounts, false, true);
        F << QString();
    }
    // Separate from the battery check, not an alternative to it: if the estimate set both flags,
    // the report shows both events, the battery first.
    if (result.MemoryFull) {
        F << QStringLiteral("\tMemory full                : ") + TUtc::DateTimeToString(result.MemoryFullTime);
        eventLines(result.MemoryFullDays, result.MemoryFullHours, result.MemoryFullCycle, result.MemoryFullSlot,
                   result.MemoryFullInterval, result.MemoryFullMeasurement);
        WriteEstimateCounts(F, result.MemoryFullCounts, true, false);
        if (In(type, {7, 8, 11}))
            F << QStringLiteral("\t    Total meas. saved      : ") + QString::number(result.SavedMeasurements);
    }
    const TNmsContinuation& extra = NmsContinuation();
    // What counts is the number of extra transmissions: with none, the whole section is left out,
    // even if extra measurements were recorded.
    if (In(type, {20, 22, 23}) && extra.ExtraRfTransmissions > 0) {
        F << QString() << QStringLiteral("\tBattery empty              : ") + TUtc::DateTimeToString(extra.BatteryEmptyTime);
        F << QStringLiteral("\t  Extra measurements taken : ") + QString::number(extra.ExtraRfMeasurements);
        F << QStringLiteral("\t  Extra RF transmissions   : ") + QString::number(extra.ExtraRfTransmissions);
        F << QString();
    }
    if (type == TavikKestoAtHrtNr && extra.ExtraAtTransmissions > 0) {
        F << QString() << QStringLiteral("\tBattery empty              : ") + TUtc::DateTimeToString(extra.BatteryEmptyTime);
        F << QStringLiteral("\t  Extra measurements taken : ") + QString::number(extra.ExtraAtMeasurements);
        F << QStringLiteral("\t  Extra AT transmissions   : ") + QString::number(extra.ExtraAtTransmissions);
        F << QString();
    }
    const TNmsExperimentPeriod& experiment = NmsExperimentPeriod();
    if (experiment.Ended) {
        const uint16_t days = NewSequenceRecord().CalculatorDays;
        F << QString();
        if (type == PTHverixNr) {
            F << QStringLiteral("\tTag popped up after ") + QString::number(days) + QStringLiteral(" days. Date : ")
                     + TUtc::DateTimeToString(experiment.Time);
            WriteEstimateCounts(F, experiment.Counts, true, true);
            // Package counts in 16-bit arithmetic, as the tag counts them.
            const uint16_t light = static_cast<uint16_t>(2 * days);
            const uint16_t stat = static_cast<uint16_t>(6 * days);
            // The first of the three counts to wrap: 910 days give 65520, but 911 days give 65592,
            // which is stored as 56. The sum below is built from the wrapped values.
            const uint16_t bulk = static_cast<uint16_t>(72 * days);
            F << QStringLiteral("            Light packages created : ") + QString::number(light);
            F << QStringLiteral("            Stat packages created  : ") + QString::number(stat);
            F << QStringLiteral("            Bulk packages created  : ") + QString::number(bulk);
            // 803.468 is the charge taken for one package, in the unit of ChargeLeft. It is used
            // again for the remaining charge below, so the two places have to change together.
            const double transmittable = std::nearbyint(experiment.Counts.ChargeLeft / 803.468);
            F << QStringLiteral("            Transmittable packages : ") + QString::number(static_cast<qint64>(transmittable));
            const int sum = light + stat + bulk;
            // One day creates 2 + 6 + 72 = 80 packages. With a charge of 80346.8 left, 100 can be
            // sent, so the line shows what remains after 80 * 803.468 = 64277.44 is spent. Because
            // the transmittable count is rounded, the strict comparison matters: it leaves at
            // least half a package of charge, so the percentage cannot be negative.
            if (sum < transmittable)
                F << QStringLiteral("            Battery after transmission (%): ")
                         + EstimatePercentText((experiment.Counts.ChargeLeft - sum * 803.468) * 100 / life);
        } else {
            F << QStringLiteral("\tExperiment period (") + QString::number(days) + QStringLiteral(" days) ended : ")
                     + TUtc::DateTimeToString(experiment.Time);
            // At the end of the period neither resource has to be used up, so both the remaining
            // battery and the memory left are shown.
            WriteEstimateCounts(F, experiment.Counts, true, true);
        }
    }
    return F;
}
