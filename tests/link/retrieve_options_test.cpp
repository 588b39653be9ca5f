// "Retrieve Data Options": how much the next retrieval asks for.
#include <gtest/gtest.h>

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/memory_capacity.h"
#include "link/data_retrieval.h"
#include "link/retrieve_options.h"
#include "test_support.h"

namespace {

// Checks how a retrieval amount chosen in a view becomes the global settings the next retrieval
// uses. The tests load a view, change its fields as a user would, and pass it through the
// fixture's helper, which stores it and returns the prompts raised on the way. They then read the
// globals back, directly or by loading a second view. Those globals are shared state, so the
// fixture resets them before and after each test.
class RetrieveOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        CurrentLogger().SetTypeNr(TavikKestoNr);
    }
    void TearDown() override { ResetGlobals(); }

    // Confirms AView, answering the over-capacity question with AKeep.
    QStringList Store(TRetrieveOptionsView AView, bool AKeep, TLoggerType AType = TavikKestoNr, bool AProduction = false)
    {
        // Question and messages go into one list, so a test checks their order as well as their
        // text; an empty list means the store went through silently.
        QStringList seen;
        TRetrieveOptionsPrompts prompts;
        prompts.KeepOverCapacity = [&seen, AKeep] {
            seen << QStringLiteral("question");
            return AKeep;
        };
        prompts.ShowMessage = [&seen](const QString& AText) { seen << AText; };
        StoreRetrieveOptions(AView, AType, AProduction, prompts);
        return seen;
    }
};

}  // namespace

TEST_F(RetrieveOptions, AUserCountAboveTheMemoryIsQuestioned)
{
    struct Case {
        int64_t bytes;
        bool keep;
        QStringList seen;
        int32_t stored;
    };
    // The limit itself is allowed: 130859 raises no question. 140000 does, and is then stored
    // whole if kept or cut to 130859 if not.
    const Case cases[] = {
        {120000, false, {}, 120000},
        {130859, false, {}, 130859},
        {140000, true, {"question", "Using 140000"}, 140000},
        {140000, false, {"question", "Number of data changed to 130859"}, 130859},
    };
    for (const Case& c : cases) {
        TRetrieveOptionsView v = LoadRetrieveOptions(TavikKestoNr, false, QString());
        // Set by hand, so the rows do not depend on the capacity the load filled in.
        v.CapacityBytes = 130859;
        v.Amount = raUserDefined;
        v.UserBytes = c.bytes;
        EXPECT_EQ(Store(v, c.keep), c.seen) << c.bytes;
        EXPECT_TRUE(UserDefinedRetrieval());
        EXPECT_EQ(UserByteCount(), c.stored) << c.bytes;
    }
}

TEST_F(RetrieveOptions, TheWholeMemoryReopensAsAUserCountOfTheCapacity)
{
    int32_t measurements = 0, bytes = 0;
    GetMemoryCapacity(measurements, bytes);
    TRetrieveOptionsView v = LoadRetrieveOptions(TavikKestoNr, false, QString());
    EXPECT_EQ(v.CapacityBytes, bytes);
    EXPECT_EQ(v.CapacityMeasurements, measurements);
    EXPECT_EQ(v.Amount, raLastSaved);
    v.Amount = raWholeMemory;
    EXPECT_TRUE(Store(v, false).isEmpty());
    // The whole-memory choice does not come back as such: it is stored as a user count equal to
    // the capacity in bytes.
    const TRetrieveOptionsView again = LoadRetrieveOptions(TavikKestoNr, false, QString());
    EXPECT_EQ(again.Amount, raUserDefined);
    EXPECT_EQ(again.UserBytes, bytes);
    // Back to the recorder's own count.
    TRetrieveOptionsView last = again;
    last.Amount = raLastSaved;
    Store(last, false);
    EXPECT_FALSE(UserDefinedRetrieval());
}

TEST_F(RetrieveOptions, TheSavedCountShowsZeroWithoutOne)
{
    // No bytes are recorded as used after the reset, so the "77" passed in is not shown.
    EXPECT_EQ(LoadRetrieveOptions(TavikKestoNr, false, QStringLiteral("77")).SavedMeasurementsText, QStringLiteral("0"));
    MeasBytesUsed() = 300;
    const TRetrieveOptionsView v = LoadRetrieveOptions(TavikKestoNr, false, QStringLiteral("77"));
    EXPECT_EQ(v.SavedBytesText, QStringLiteral("300"));
    EXPECT_EQ(v.SavedMeasurementsText, QStringLiteral("77"));
}

TEST_F(RetrieveOptions, OnlyStationaryRecordersInProductionStartAtAPage)
{
    struct Case {
        TLoggerType type;
        bool production;
        int64_t stored;
    };
    // PelluneCTDnr appears with production on and off: the same request for page 40 is stored only
    // in the first case.
    const Case cases[] = {
        {PelluneCTDnr, true, 40}, {PelluneTDNr, true, 40},  {TavikKestoHrtActivityNr, true, 40},
        {TavikKestoActivityNr, true, 40}, {PelluneRoderUsbNr, true, 40}, {TavikKestoAtHrtNr, true, 1}, {TavikKestoHrtNr, true, 1},
        {PelluneCTDnr, false, 1},
    };
    for (const Case& c : cases) {
        // Rows share the global, so a 40 left by the row before must not pass for this row's
        // result.
        RetrieveStartPage() = 1;
        TRetrieveOptionsView v = LoadRetrieveOptions(c.type, c.production, QString());
        v.Page = 40;
        Store(v, false, c.type, c.production);
        EXPECT_EQ(RetrieveStartPage(), c.stored) << c.type << " production " << c.production;
    }
}
