/*
 * Checks helpers that turn global options and recorder state into data file formats, battery
 * estimate input, template names, range warnings and default records. Most of them take few
 * arguments or none: a test fills the globals, calls the helper, and reads the result from other
 * globals. Many tests first store a value that differs from the expected one, so that a helper
 * which wrote nothing would be noticed. User interaction runs through replaceable hooks for the
 * message box, the template question and the battery conditions, which the fixture removes after
 * each test.
 */
#include <gtest/gtest.h>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/date_time_format.h"
#include "foundation/format_helpers.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/memory_capacity.h"
#include "foundation/message_box.h"
#include "foundation/out_of_range.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image_ops.h"
#include "foundation/sequence_settings.h"

namespace {

class FormatHelpers : public ::testing::Test {
protected:
    void SetUp() override { ResetGlobals("foundation"); }
    // The hooks must go before the next test. A presenter or a lambda installed by a test refers
    // to that test's local variables, which no longer exist once the body has returned.
    void TearDown() override
    {
        SetBatteryCalcConditionsSource(nullptr);
        SetTemplateDescriptionAsker(nullptr);
        SetMessageBoxPresenter(nullptr);
        SetApplicationType(atOrbanel);
        ResetGlobals("foundation");
    }

    // A selected recorder of AType with its register image sized.
    static void SelectRecorder(TLoggerType AType, uint8_t AVersion)
    {
        CurrentLogger().SetTypeNr(AType);
        CurrentLogger().SetRecVersion(AVersion);
        CurrentLogger().SetSerialNumber(125);
        CurrentLogger().RecorderNotSelected = false;
        // The size comes from the type's table entry, so the images can be indexed by that type's
        // register addresses. A test that switches type has to call this again before it writes
        // registers.
        RIDImage().Resize(LoggerTypeTable[AType].MaxInd);
        RBDImage().Resize(LoggerTypeTable[AType].MaxInd);
    }
};

// Stands in for the user: it counts the boxes, keeps the last arguments and answers OK at once, so
// nothing waits for input. Timed notices are ignored and not counted.
class RecordingPresenter : public IMessageBoxPresenter {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int type) override
    {
        ++boxes;
        lastCaption = caption;
        lastText = text;
        lastType = type;
        return IDOK;
    }
    void ShowTimedNotice(const QString&, int) override {}
    int boxes = 0;
    int lastType = 0;
    // Not empty at the start, so that an empty caption later proves that one was really passed.
    QString lastCaption = QStringLiteral("none");
    QString lastText;
};

}  // namespace

TEST_F(FormatHelpers, DataFileFormatFromOptions)
{
    struct Case {
        // The rows here and in the next test show the order of the six options: decimal separator,
        // day or month first, date separator, time separator, field separator, and date and time
        // in separate fields. In the last row, for example, the leading 1 gives the decimal point
        // and the fifth value gives the blank.
        TDatFormatOptions Options;
        QChar Date, Time, Field;
        bool Together;
        const char* ShortDate;
        const char* LongTime;
        QChar Decimal;
        const char* Formatted;  // 2026-03-15 14:05:09 as "ddddd tt"
    };
    const Case cases[] = {
        // The per-type settings file's defaults: all options 0.
        {{0, 0, 0, 0, 0, 0}, '.', ':', '\t', true, "dd.mm.yyyy", "hh:mm:ss", ',', "15.03.2026 14:05:09"},
        {{1, 1, 1, 1, 0, 0}, '/', '.', '\t', true, "mm/dd/yyyy", "hh.mm.ss", '.', "03/15/2026 14.05.09"},
        {{0, 0, 2, 0, 0, 1}, '-', ':', '\t', false, "dd-mm-yyyy", "hh:mm:ss", ',', "15-03-2026 14:05:09"},
        // A blank field separator puts date and time in separate fields.
        {{1, 0, 0, 0, 1, 0}, '.', ':', ' ', false, "dd.mm.yyyy", "hh:mm:ss", '.', "15.03.2026 14:05:09"},
    };
    for (const Case& c : cases) {
        DatFormatOptions() = c.Options;
        // Starts at the opposite of the expected value, so the setup has to write it.
        DatHeader().DateAndTimeTogether = !c.Together;
        SetupDatFormatSettings();
        SCOPED_TRACE(c.ShortDate);
        EXPECT_EQ(DatSeparators(), (TDatSeparators{c.Date, c.Time, c.Field}));
        EXPECT_EQ(FieldSeparatorChar(), c.Field);
        EXPECT_EQ(DatHeader().DateAndTimeTogether, c.Together);
        // The option itself is updated too. The last row passes 0 for it, but a blank field
        // separator forces separate fields, and the option must be non-zero afterwards.
        EXPECT_EQ(DatFormatOptions().DateTimeSeparate != 0, !c.Together);
        const TFormatSettings& f = DataFormatSettings();
        EXPECT_EQ(f.ShortDateFormat, QString::fromLatin1(c.ShortDate));
        EXPECT_EQ(f.LongTimeFormat, QString::fromLatin1(c.LongTime));
        EXPECT_EQ(f.DecimalSeparator, c.Decimal);
        EXPECT_EQ(f.DateSeparator, c.Date);
        EXPECT_EQ(f.TimeSeparator, c.Time);
        EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd tt"), EncodeDateTime(2026, 3, 15, 14, 5, 9, 0), f),
                  QString::fromLatin1(c.Formatted));
        // The decimal separator has to reach number formatting through the settings record as
        // well: 2.5 gives "2,50" or "2.50".
        EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), 2.5, f), QStringLiteral("2") + c.Decimal + QStringLiteral("50"));
    }
}

TEST_F(FormatHelpers, DefaultDatHeader)
{
    CurrentLogger().SetTypeNr(TavikTarvoHRTnr);
    // The dotted date and the dotted time chosen here conflict, which the checks below show
    // resolved in favour of the date.
    DatFormatOptions() = {1, 1, 0, 1, 1, 1};
    TDatHeader header;
    // The old text must be cleared by the call, whereas the graph type set next must survive it.
    header.ExtraHeader = QStringLiteral("old");
    header.GraphTypeNr = TavikQuelpNr;
    GetDefaultDatHeader(header);
    EXPECT_EQ(header.DatDecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(header.DatDateSeparator, QLatin1Char('.'));
    // The year has two digits here, unlike the four digits produced by SetupDatFormatSettings.
    EXPECT_EQ(header.DatShortDateFormat, QStringLiteral("mm.dd.yy"));
    // A dotted date forces the colon between time fields.
    EXPECT_EQ(header.DatTimeSeparator, QLatin1Char(':'));
    // The correction is written back to the shared options, so later users of them see the colon
    // as well.
    EXPECT_EQ(DatFormatOptions().TimeSeparatorOption, 0);
    EXPECT_EQ(header.FieldSeparator, QLatin1Char(' '));
    EXPECT_FALSE(header.DateAndTimeTogether);
    EXPECT_EQ(header.DatLongTimeFormat, QStringLiteral("hh:mm:ss"));
    EXPECT_EQ(header.NrOfChannels, 2);
    EXPECT_TRUE(header.ExtraHeader.isEmpty());
    EXPECT_EQ(header.TrendTypeNr, 1);
    EXPECT_EQ(header.GraphTypeNr, TavikQuelpNr);

    // With a slash in the date there is no conflict, and the dotted time is kept. The header is
    // reused, so values from the first call have to be overwritten.
    DatFormatOptions() = {0, 0, 1, 1, 0, 0};
    GetDefaultDatHeader(header);
    EXPECT_EQ(header.DatDecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(header.DatShortDateFormat, QStringLiteral("dd/mm/yy"));
    EXPECT_EQ(header.DatTimeSeparator, QLatin1Char('.'));
    EXPECT_EQ(header.FieldSeparator, QLatin1Char('\t'));
    EXPECT_TRUE(header.DateAndTimeTogether);
}

TEST_F(FormatHelpers, PressureSensorIndexFromRidThenRbd)
{
    SelectRecorder(TavikQuelpNr, 20);
    const int address = LoggerTypeTable[TavikQuelpNr].PSensAdr;
    // Codes 1 to 4 are valid. The RID register is tried first, then the RBD one if a backup is
    // loaded, and 1 is the last resort.
    struct Case {
        uint8_t Rid;
        bool RbdLoaded;
        uint8_t Rbd;
        uint8_t Expected;
    };
    const Case cases[] = {
        {3, false, 0, 3},  // valid register
        {4, true, 2, 4},   // the type's largest code
        {5, true, 2, 2},   // above 4: the backup's
        {0, true, 2, 2},   // 0: the backup's
        {0, true, 9, 1},   // neither valid
        {7, false, 2, 1},  // no backup loaded
    };
    for (const Case& c : cases) {
        RIDImage()[address] = c.Rid;
        // Written even in rows without a loaded backup. In the last row it holds a valid 2 and the
        // result is still 1, so it is RbdPresent that counts, not the content.
        RBDImage()[address] = c.Rbd;
        RbdPresent() = c.RbdLoaded;
        SetupBatteryCalcForRecorder(0);
        EXPECT_EQ(PressureSensorIndex(), c.Expected) << int(c.Rid) << " " << int(c.Rbd);
    }
    // A type without sensor codes always gets 1.
    SelectRecorder(TavikQuelpHRTNr, 30);
    // The code 2 would be accepted for the type used above, so the 1 below comes from the type and
    // not from the value.
    RIDImage()[LoggerTypeTable[TavikQuelpHRTNr].PSensAdr] = 2;
    SetupBatteryCalcForRecorder(0);
    EXPECT_EQ(PressureSensorIndex(), 1);
}

TEST_F(FormatHelpers, BatteryEstimateInputForRecorder)
{
    SelectRecorder(TavikQuelpNr, 16);  // below the firmware that is always the sub-type
    // The two bytes form 0x8000 = 32768, about half of the 65535 that stands for a full battery.
    // That gives 11050 of 22100, so the stored charge and the full life are easy to tell apart.
    BatteryCalcResult().BLN_H = 0x80;
    BatteryCalcResult().BLN_L = 0x00;
    const int32_t life = 22100;  // Quelp from firmware 9
    const int32_t stored = 11050;  // Round(32768 / 65535 * 22100)
    const TDateTime start = EncodeDateTime(2026, 5, 1, 12, 0, 0, 0);

    // Going by the row notes, the first condition is the open dialog, the second an entered life
    // and the fifth Batt100. With a selected recorder the full life is used when Batt100 is set,
    // otherwise the stored charge. With no recorder selected there is no charge to use, and the
    // type's life applies.
    struct Case {
        bool Connected;
        bool Selected;
        TBatteryCalcConditions Conditions;
        int32_t Expected;
    };
    const Case cases[] = {
        {true, true, {}, stored},                          // on-line: the stored charge
        {true, true, {false, true, false, false, false}, stored},  // life entered, selected, no Batt100
        {true, true, {false, true, false, false, true}, life},     // ... with Batt100
        {true, true, {true, false, false, false, false}, stored},  // dialog open, selected, no Batt100
        {true, true, {true, false, false, false, true}, life},    // ... with Batt100
        {false, true, {}, stored},                         // off-line recorder
        {false, true, {false, false, false, false, true}, life},
        {false, false, {}, life},                          // type only
        {true, true, {false, false, true, true, false}, stored},  // not a rechargeable type
    };
    for (const Case& c : cases) {
        RecorderConnected() = c.Connected;
        // The flag has the opposite sense of the table column.
        CurrentLogger().RecorderNotSelected = !c.Selected;
        SetupBatteryCalcForRecorder(start, c.Conditions);
        const TCD_SET& s = BatteryCalcSettings();
        EXPECT_EQ(s.BEL, c.Expected) << c.Connected << c.Selected;
        // The initial value must match the working value after each setup.
        EXPECT_EQ(s.BEL_Ini, s.BEL);
    }
    // These fields are read after the last row, and the earlier rows share the same type, images
    // and start time.
    const TCD_SET& s = BatteryCalcSettings();
    EXPECT_EQ(s.TotMEM, GetMemorySize());
    EXPECT_DOUBLE_EQ(s.TLife, life);
    EXPECT_DOUBLE_EQ(s.SDT, start);
    EXPECT_EQ(s.SAR, 10);
    EXPECT_EQ(s.ST, 0);
    EXPECT_EQ(s.Header, QStringLiteral("Tavik Quelp"));
    EXPECT_EQ(s.P1St, QStringLiteral("  Temp."));
    EXPECT_EQ(s.P2St, QStringLiteral("  Depth"));

    // The installed conditions are used by the one-argument form.
    SetBatteryCalcConditionsSource([] { return TBatteryCalcConditions{false, false, false, false, true}; });
    RecorderConnected() = false;
    // The recorder is still selected from the last row, so empty conditions would give the stored
    // 11050. The full life can come only from the installed source.
    SetupBatteryCalcForRecorder(start);
    EXPECT_EQ(BatteryCalcSettings().BEL, life);
}

TEST_F(FormatHelpers, BatteryEstimateHeadingsAndSubType)
{
    struct Case {
        TLoggerType Type;
        const char* P1;
        const char* P2;
        const char* P3;  // unchanged "keep" when not given
    };
    const Case cases[] = {
        {TavikTarvoHRTnr, "  Temp.", "  HR   ", "keep"},
        {TavikKestoHrtActivityNr, "Temp+HR", "Accel. ", "keep"},
        {TavikQuelpActNr, "Temp.  ", "Accel. ", "keep"},
        {TavikTarvoHrtActNr, " Temp. ", " HR    ", " ACT   "},
        {TavikZibboRFnr, "keep", "keep", "keep"},
    };
    for (const Case& c : cases) {
        SelectRecorder(c.Type, 30);
        // The marker shows which headings the setup leaves alone. The third is replaced only for
        // the type that also reports activity in a column of its own, and the RF type keeps all
        // three.
        BatteryCalcSettings().P1St = BatteryCalcSettings().P2St = BatteryCalcSettings().P3St = QStringLiteral("keep");
        SetupBatteryCalcForRecorder(0, {});
        const TCD_SET& s = BatteryCalcSettings();
        EXPECT_EQ(s.P1St, QString::fromLatin1(c.P1)) << int(c.Type);
        EXPECT_EQ(s.P2St, QString::fromLatin1(c.P2)) << int(c.Type);
        EXPECT_EQ(s.P3St, QString::fromLatin1(c.P3)) << int(c.Type);
        EXPECT_EQ(s.Header, QString::fromLatin1(LoggerTypeTable[c.Type].Name));
    }

    // A sub-type: its mode, and the header from the heading as it stood.
    SelectRecorder(TavikKestoNr, 20);
    CurrentLogger().SetSubTypeActive(true);
    SubTypeIndex() = 2;
    // Has to be set before the call: the header takes the first heading as it stands, and only
    // then is that heading replaced by the temperature one. Swapping these two steps in the setup
    // would make the header "  Temp.".
    BatteryCalcSettings().P1St = QStringLiteral("  Press");
    SetupBatteryCalcForRecorder(0, {});
    EXPECT_EQ(BatteryCalcSettings().ST, 2);
    EXPECT_EQ(BatteryCalcSettings().Header, QStringLiteral("  Press"));
    EXPECT_EQ(BatteryCalcSettings().P1St, QStringLiteral("  Temp."));
}

TEST_F(FormatHelpers, BatteryEstimateDefaultsWithoutRecorder)
{
    // The start time is taken from the clock when no recorder supplies one, so the clock must
    // stand still for the comparison.
    SetFixedClock(EncodeDateTime(2026, 2, 3, 4, 5, 6, 0));
    CurrentLogger().SetTypeNr(TavikZibboNr);
    CurrentLogger().RecorderNotSelected = true;
    SetupBatteryCalcDefaults();
    const TCD_SET& s = BatteryCalcSettings();
    // With no recorder selected the estimate starts from the type's full life.
    EXPECT_EQ(s.BEL, LoggerTypeTable[TavikZibboNr].TLife);
    EXPECT_EQ(s.BEL_Ini, s.BEL);
    EXPECT_DOUBLE_EQ(s.SDT, EncodeDateTime(2026, 2, 3, 4, 5, 6, 0));
    EXPECT_EQ(s.SAR, LoggerTypeTable[TavikZibboNr].RSACN);
    EXPECT_EQ(s.LTP, 60);
    EXPECT_EQ(s.NGPS, 100);
    EXPECT_EQ(s.NSI, 100);
    EXPECT_EQ(s.Header, QStringLiteral("Tavik Zibbo"));
    EXPECT_EQ(s.P1St, QStringLiteral("  Temp."));
    EXPECT_EQ(s.P2St, QStringLiteral("  Depth"));
    EXPECT_EQ(s.P3St, QStringLiteral("  -----"));
    // The temperature-only variant is selected.
    EXPECT_EQ(s.ST, 1);
    // The defaults change the current recorder as well as the battery settings, so calling them
    // has an effect outside the estimate.
    EXPECT_TRUE(CurrentLogger().TempOnly);
    EXPECT_TRUE(CurrentLogger().SubTypeActive());
    EXPECT_EQ(SubTypeIndex(), 1);

    // A heart recorder has no such variant.
    ResetGlobals("foundation");
    // The reset above removed the temperature-only choice made by the first half; without it the
    // zeros below could not be told from leftovers.
    CurrentLogger().SetTypeNr(TavikQuelpHRTNr);
    SetupBatteryCalcDefaults();
    EXPECT_EQ(BatteryCalcSettings().ST, 0);
    EXPECT_FALSE(CurrentLogger().TempOnly);
    EXPECT_EQ(SubTypeIndex(), 0);
}

TEST_F(FormatHelpers, TemplateName)
{
    // At most two of each separator are removed, as many as a date or a time contains. The third
    // dot and the third dash stay, while both slashes go.
    QString text = QStringLiteral("1.2.3.4//5-6-7-8");
    StripSeparators(text);
    EXPECT_EQ(text, QStringLiteral("123.4567-8"));

    CurrentLogger().SetTypeNr(TavikTarvoNr);
    const TDateTime now = EncodeDateTime(2005, 10, 17, 14, 30, 0, 0);
    // The name holds the date 17 10 2005 and, after the M, the time 14 30 00, both without
    // separators. The suffix changes from SI to MI for multiple intervals.
    EXPECT_EQ(ProposedTemplateName(now, false), QStringLiteral("MST17102005M143000SI"));
    EXPECT_EQ(ProposedTemplateName(now, true), QStringLiteral("MST17102005M143000MI"));

    // With no asker installed nobody can confirm the description, so the save is refused.
    EXPECT_FALSE(PrepareTemplateSave());
    // PrepareTemplateSave takes the time from the clock rather than as an argument.
    SetFixedClock(now);
    MultipleIntervals() = true;
    QString name, typeName;
    bool multi = false;
    // The lambda keeps references to the locals above, so it must not outlive this test; TearDown
    // removes it.
    SetTemplateDescriptionAsker([&](const QString& n, bool m, const QString& t) {
        name = n;
        multi = m;
        typeName = t;
        return true;
    });
    EXPECT_TRUE(PrepareTemplateSave());
    EXPECT_EQ(name, QStringLiteral("MST17102005M143000MI"));
    EXPECT_TRUE(multi);
    EXPECT_EQ(typeName, QStringLiteral("Tavik Tarvo"));
}

TEST_F(FormatHelpers, OutOfRangeSummary)
{
    EXPECT_TRUE(OORMessageOn());
    // Both counts are zero after the reset, and then not even the closing advice is produced.
    EXPECT_TRUE(OORSummaryText().isEmpty());

    OORUnitValueCount() = 5;
    EXPECT_EQ(OORSummaryText(), QStringLiteral("There are 5 measurements outside Unit Value range\r"
                                               "For more information, please view the\r"
                                               "OOR- and the CIT- files\r"));
    // The calibration line comes first although its count was set second. The order is fixed, and
    // a line appears only for a count that is not zero.
    OORCalibrationCount() = 12;
    EXPECT_EQ(OORSummaryText(), QStringLiteral("There are 12 measurements outside calibration range\r"
                                               "There are 5 measurements outside Unit Value range\r"
                                               "For more information, please view the\r"
                                               "OOR- and the CIT- files\r"));

    RecordingPresenter presenter;
    SetMessageBoxPresenter(&presenter);
    ShowOORSummary();
    EXPECT_EQ(presenter.boxes, 1);
    EXPECT_TRUE(presenter.lastCaption.isEmpty());
    EXPECT_EQ(presenter.lastText, OORSummaryText());
    EXPECT_EQ(presenter.lastType, MB_ICONINFORMATION | MB_SETFOREGROUND);

    // The counts are still 12 and 5, so the switch alone suppresses the box. Below it is on again
    // with both counts at zero, and the empty summary suppresses the box instead. The total stays
    // at 1 throughout.
    OORMessageOn() = false;
    ShowOORSummary();
    EXPECT_EQ(presenter.boxes, 1);
    OORMessageOn() = true;
    OORCalibrationCount() = 0;
    OORUnitValueCount() = 0;
    ShowOORSummary();
    EXPECT_EQ(presenter.boxes, 1);
}

TEST_F(FormatHelpers, Resets)
{
    // All five values differ from the defaults, so each field has to be rewritten to pass.
    GpsCodeFormat() = {0, 1, 2, 3, 4};
    GpsReceiveFormat() = {0, 1, 2, 3, 4};
    GpsFormatFromRecord() = true;
    EXPECT_FALSE(SetDefaultFPS());
    EXPECT_EQ(GpsCodeFormat(), (TFPS{1, 0, 60, 20, 0}));
    EXPECT_EQ(GpsReceiveFormat(), (TFPS{1, 0, 60, 20, 0}));
    EXPECT_FALSE(GpsFormatFromRecord());

    SalinityReconvertDef() = {true, 7, 3.5, {1, 2, 3}};
    PressureReconvertDef() = {true, 9, 30, {1, 2, 3}};
    DataReconvertDef() = {true, {5, 6}, 7};
    ResetSalinityReconvertDef();
    ResetPressureReconvertDef();
    ResetDataReconvertDef();
    EXPECT_EQ(SalinityReconvertDef(), (TSalinityReconvertDef{false, 0, 1.0, {0, 0, 0}}));
    EXPECT_EQ(PressureReconvertDef(), (TPressureReconvertDef{false, 0, 1, {0, 0, 0}}));
    EXPECT_EQ(DataReconvertDef(), (TDataReconvertDef{false, {1, 1}, 0}));

    InitMeasurementTimeTotals();
    // The same span in four units: 86400 seconds, 1440 minutes, 24 hours and 1 day. Clearing sets
    // all four to zero.
    const TTimeTotal oneDay{86400, 1440, 24, 1};
    EXPECT_EQ(MeasurementTimeTotal(), oneDay);
    EXPECT_EQ(ConversionTimeTotal(), oneDay);
    ClearMeasurementTimeTotals();
    EXPECT_EQ(MeasurementTimeTotal(), TTimeTotal());
    EXPECT_EQ(ConversionTimeTotal(), TTimeTotal());
}

TEST_F(FormatHelpers, TransmissionsPerIntervalAndAssignByte)
{
    CurrentLogger().SetTypeNr(TavikKestoAtHrtNr);
    CurrentLogger().SetRecVersion(40);
    struct Case {
        int Seconds;
        uint8_t Step;
        int Expected;
    };
    // The results count the multiples of the step, in minutes, that fall strictly inside the
    // interval. Ten minutes with step 5 gives 1, because the one at minute 10 coincides with the
    // interval's end; eleven minutes gives 2, and step 3 gives 3, 6 and 9. A zero step or a
    // negative interval gives 0.
    const Case cases[] = {{600, 3, 3}, {600, 5, 1}, {59, 1, 0}, {600, 0, 0}, {660, 5, 2}, {3600, 60, 0}, {-600, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TransmissionsPerInterval(c.Seconds, c.Step), c.Expected) << c.Seconds << " " << int(c.Step);
    // The same 600 seconds and step 3 gave 3 with firmware 40, so the 0 is due to the version.
    CurrentLogger().SetRecVersion(36);
    EXPECT_EQ(TransmissionsPerInterval(600, 3), 0);

    uint8_t dest = 0;
    // The value is both stored in the destination and returned, which allows use inside a larger
    // expression.
    EXPECT_EQ(AssignByte(dest, 200), 200);
    EXPECT_EQ(dest, 200);
}

TEST_F(FormatHelpers, StartUpDefaults)
{
    // Set to the opposite first, so that the start-up call has to clear it.
    PopUpTagSettings().SaltwaterStart = true;
    InitFormatHelpers();
    EXPECT_FALSE(PopUpTagSettings().SaltwaterStart);
}
