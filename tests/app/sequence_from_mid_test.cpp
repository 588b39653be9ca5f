// The sequence settings taken back from a measurement image: MID images
// written register by register, the expected start and intervals worked out
// by hand from the register layout.
#include <gtest/gtest.h>

#include "app/sequence_from_mid.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/register_image.h"
#include "foundation/sequence_settings.h"
#include "programming/sequence_record.h"
#include "test_support.h"

namespace {

class TBoxes : public IMessageBoxPresenter {
public:
    int ShowMessageBox(const QString&, const QString& text, int) override
    {
        Shown << text;
        return IDOK;
    }
    void ShowTimedNotice(const QString&, int) override {}
    QStringList Shown;
};

class Mid2NtNmsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        SetApplicationType(atOrbanel);
        SetFixedClock(EncodeDateTime(2026, 12, 14, 10, 0, 0, 0));
        SetMessageBoxPresenter(&boxes);
        NmsTemplateWriter() = [this](int kind, TDateTime start) {
            templateKind = kind;
            templateStart = start;
        };
    }
    void TearDown() override
    {
        SetMessageBoxPresenter(nullptr);
        SetClockOverride(nullptr);
        ResetGlobals();
    }
    void Recorder(TLoggerType type, uint8_t version)
    {
        CurrentLogger().SetTypeNr(type);
        CurrentLogger().SetRecVersion(version);
        MIDImage() = TRegisterImage(CurrentLogger().GetMaxIndSize(), 0);
    }
    void Set(std::initializer_list<std::pair<int, int>> bytes)
    {
        for (const auto& [a, v] : bytes)
            MIDImage()[a] = static_cast<uint8_t>(v);
    }
    TBoxes boxes;
    int templateKind = -1;
    TDateTime templateStart = 0;
};

constexpr double Second = 1.0 / 86400;

// The older start layout (a Tarvo): start date and time at 18..23, the delay
// in hours (62-63), minutes (64) and seconds (65).
TEST_F(Mid2NtNmsTest, StartOfTheOlderLayout)
{
    struct Case {
        const char* name;
        std::initializer_list<std::pair<int, int>> bytes;  // on top of 17 May 2024, 12:34:00
        bool show;
        TDateTime expected;
        QStringList boxes;
    };
    const TDateTime may17 = EncodeDate(2024, 5, 17);
    const TDateTime noon34 = EncodeTime(12, 34, 0, 0);
    const Case cases[] = {
        {"month 0", {{19, 0}}, true, EncodeDate(2001, 1, 1) + noon34, {}},
        {"month 13", {{19, 13}}, true, EncodeDate(2001, 1, 1) + noon34, {}},
        {"31 February", {{18, 31}, {19, 2}}, true, EncodeDate(2026, 12, 14) + noon34, {"Error in MID start date"}},
        {"31 February, quiet", {{18, 31}, {19, 2}}, false, EncodeDate(2026, 12, 14) + noon34, {}},
        {"seconds 20 + 10", {{21, 20}, {65, 10}}, false, may17 + EncodeTime(12, 35, 0, 0), {}},
        {"seconds 50 + 10", {{21, 50}, {65, 10}}, false, may17 + EncodeTime(12, 35, 0, 0), {}},
        {"seconds 50 + 30", {{21, 50}, {65, 30}}, false, may17 + EncodeTime(12, 35, 0, 0), {}},
        {"50 delay hours", {{62, 50}}, false, EncodeDate(2024, 5, 19) + EncodeTime(14, 34, 0, 0), {}},
        {"delay minutes", {{62, 1}, {64, 5}}, false, may17 + EncodeTime(13, 39, 0, 0), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder(TavikTarvoNr, 9);
        Set({{18, 17}, {19, 5}, {20, 24}, {23, 12}, {22, 34}});
        Set(c.bytes);
        boxes.Shown.clear();
        const TDateTime start = Mid2NtNms(2, c.show);
        EXPECT_NEAR(start, c.expected, 0.5 * Second);
        EXPECT_EQ(boxes.Shown, c.boxes);
        const TNewSequenceRecord& r = NewSequenceRecord();
        EXPECT_NEAR(r.SequenceStartDate + r.SequenceStartTime, c.expected, 0.5 * Second);
        EXPECT_EQ(templateKind, 2);
        EXPECT_NEAR(templateStart, c.expected, 0.5 * Second);
    }
}

// Interval rows of the newest layout (a Kesto heart tag): the control byte
// says whether the word holds seconds, minutes or hours; bits 3 and 4 the
// primary/secondary selection. The slots give the order and the flag.
TEST_F(Mid2NtNmsTest, RowsSelectionsAndSlots)
{
    Recorder(TavikKestoHrtNr, 31);
    MeasurementIntervals()[0].N = 600;
    MeasurementIntervals()[0].G = 3;
    Set({{66, 0x02}, {67, 125}, {68, 0},             // row 1: 125 minutes
         {73, 0x01 | 0x08}, {74, 0x2C}, {75, 0x01},  // row 2: 300 s, selection 1
         {80, 0x04 | 0x18}, {81, 24}});              // row 3: 24 h, selection 2
    for (int k = 1; k <= 14; ++k)
        Set({{114 + k, 1}});
    Mid2NtNms(2, false);
    const TMeasITs& rows = MeasurementIntervals();
    EXPECT_EQ((std::array<int, 3>{rows[0].H, rows[0].M, rows[0].S}), (std::array<int, 3>{2, 5, 0}));
    EXPECT_EQ((std::array<int, 3>{rows[1].H, rows[1].M, rows[1].S}), (std::array<int, 3>{0, 0, 300}));
    EXPECT_EQ((std::array<int, 3>{rows[2].H, rows[2].M, rows[2].S}), (std::array<int, 3>{24, 0, 0}));
    EXPECT_EQ(rows[0].N, 600);  // counts stay as they are in this layout
    EXPECT_EQ(rows[0].G, 3);
    EXPECT_EQ(IntervalTypePrimary()[0], 0);
    EXPECT_EQ(IntervalTypePrimary()[1], 1);
    EXPECT_EQ(IntervalTypePrimary()[2], 2);
    EXPECT_EQ(SingleInterval().Text, QStringLiteral("02:05:00"));
    EXPECT_EQ(MidIntervalsDiffer(), 0);
    EXPECT_EQ(IntervalSequence()[13], 1);

    Set({{128, 2}});
    Mid2NtNms(2, false);
    EXPECT_EQ(MidIntervalsDiffer(), 1);
    EXPECT_EQ(IntervalSequence()[13], 2);
}

// The two-interval recorders: two rows of 8 registers from 67.
TEST_F(Mid2NtNmsTest, TwoIntervals)
{
    Recorder(PelluneRoderNr, 20);
    Set({{67, 1}, {69, 2}, {70, 3}, {71, 0x10}, {72, 0x01},    // 1:02:03 x 272
         {75, 1}, {77, 2}, {78, 3}, {79, 0x10}, {80, 0x01}});  // the same
    Mid2NtNms(2, false);
    const TTwoIntervalDefinition& two = TwoIntervalDefinition();
    EXPECT_EQ(two[0].Hours, 1);
    EXPECT_EQ(two[0].Minutes, 2);
    EXPECT_EQ(two[0].Seconds, 3);
    EXPECT_EQ(two[0].Count, 272);
    EXPECT_EQ(two[1], two[0]);
    EXPECT_EQ(MidIntervalsDiffer(), 0);
    EXPECT_EQ(SingleInterval().Text, QStringLiteral("01:02:03"));
    Set({{80, 0x02}});
    Mid2NtNms(2, false);
    EXPECT_EQ(MidIntervalsDiffer(), 1);
}

}  // namespace
