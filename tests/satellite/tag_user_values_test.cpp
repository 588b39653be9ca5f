// The satellite tag's per-user values: what each entry must look like, where
// it is kept, and the tag's settings read from the same keys.
#include <gtest/gtest.h>

#include "foundation/globals_registry.h"
#include "satellite/argos_import.h"
#include "satellite/pthverix_commands.h"
#include "satellite/tag_user_values.h"

namespace {

using V = TTagUserValue;

// The order matters: the tests compare the result of MissingTagUserValues with this list and with
// a subset of it, element by element, so the missing values must come back in the order they were
// asked for.
const std::vector<V> All = {V::ArgosProgramNumber, V::ArgosPlatformId, V::DownlinkAddress, V::ReferenceLatitude,
                            V::ReferenceLongitude};

// The values outlive a test object, so they are emptied both before and after each test: leftovers
// from earlier runs cannot change a result, and nothing set here reaches later tests.
class TagUserValuesTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        // An empty text stands for "not set": after this loop every value in the list is reported
        // as missing.
        for (V v : All)
            SetTagUserValueText(v, QString());
    }
};

TEST(TagUserValues, EntriesChecked)
{
    // The rows sit on both sides of each rule. " 012345 " passes because outer blanks are ignored
    // and the leading zero counts as one of the six digits. "0x1A2B3C" has eight characters but
    // fails as a platform ID, since x is not a hexadecimal digit; the downlink address does take
    // that prefix. "nan" needs its own row because a NaN compares false with both limits, so a
    // plain range comparison would not catch it.
    struct {
        V Value;
        const char* Text;
        bool Ok;
    } const cases[] = {
        {V::ArgosProgramNumber, "123456", true},
        {V::ArgosProgramNumber, " 012345 ", true},
        {V::ArgosProgramNumber, "12345", false},
        {V::ArgosProgramNumber, "1234567", false},
        {V::ArgosProgramNumber, "12345a", false},
        {V::ArgosProgramNumber, "", false},
        {V::ArgosPlatformId, "1A2B3C4D", true},
        {V::ArgosPlatformId, "1a2b3c4d", true},
        {V::ArgosPlatformId, "1A2B3C4G", false},
        {V::ArgosPlatformId, "1A2B3C4", false},
        {V::ArgosPlatformId, "0x1A2B3C", false},
        {V::DownlinkAddress, "0", true},
        {V::DownlinkAddress, "268435455", true},  // 2^28 - 1
        {V::DownlinkAddress, "268435456", false},
        {V::DownlinkAddress, "0x0FFFFFFF", true},
        {V::DownlinkAddress, "0x10000000", false},
        {V::DownlinkAddress, "0x", false},
        {V::DownlinkAddress, "-1", false},
        {V::DownlinkAddress, "12 34", false},
        {V::DownlinkAddress, "", false},
        {V::ReferenceLatitude, "-90", true},
        {V::ReferenceLatitude, "90", true},
        {V::ReferenceLatitude, "47.25", true},
        {V::ReferenceLatitude, "90.01", false},
        {V::ReferenceLatitude, "47,25", false},
        {V::ReferenceLatitude, "north", false},
        {V::ReferenceLongitude, "-180", true},
        {V::ReferenceLongitude, "180", true},
        {V::ReferenceLongitude, "-12.5", true},
        {V::ReferenceLongitude, "180.5", false},
        {V::ReferenceLongitude, "-180.5", false},
        {V::ReferenceLongitude, "nan", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " as " + TagUserValueCaption(c.Value).toStdString());
        // An empty problem text means the entry is accepted. Nothing is stored here, so this test
        // does without the clearing fixture.
        const QString problem = TagUserValueProblem(c.Value, QString::fromLatin1(c.Text));
        EXPECT_EQ(problem.isEmpty(), c.Ok) << problem.toStdString();
        if (!c.Ok)  // the message says what the value must look like
            EXPECT_TRUE(problem.contains(TagUserValueHint(c.Value))) << problem.toStdString();
    }
}

// Each value in its own key; empty by default; only missing or malformed
// ones are asked for.
TEST_F(TagUserValuesTest, KeptInTheirKeys)
{
    EXPECT_EQ(MissingTagUserValues(All), All);
    SetTagUserValueText(V::ArgosProgramNumber, QStringLiteral(" 123456 "));
    // G is not a hexadecimal digit, yet storing does not refuse the text: it reads back unchanged
    // below and is then listed as missing along with the two values never set.
    SetTagUserValueText(V::ArgosPlatformId, QStringLiteral("1A2B3C4G"));
    SetTagUserValueText(V::DownlinkAddress, QStringLiteral("0x123456"));
    EXPECT_EQ(ArgosProgramNumber(), QStringLiteral("123456"));
    EXPECT_EQ(ArgosPlatformId(), QStringLiteral("1A2B3C4G"));
    EXPECT_EQ(MissingTagUserValues(All), (std::vector<V>{V::ArgosPlatformId, V::ReferenceLatitude, V::ReferenceLongitude}));
    EXPECT_EQ(TagUserValueKey(V::DownlinkAddress), QStringLiteral("Satellite/DownlinkAddress"));
    EXPECT_EQ(TagUserValueKey(V::ArgosPlatformId), QStringLiteral("Argos/PlatformID"));
    EXPECT_EQ(ReadPtHverixSettings().DownlinkAddress, std::optional<uint32_t>(0x123456));
}

// The tag gets the longitude as 0..360 east: a western entry is turned
// round; an older entry in that form is still read.
TEST_F(TagUserValuesTest, ReferencePositionAsTheTagTakesIt)
{
    struct {
        const char* Latitude;
        const char* Longitude;
        std::optional<float> Sent;
    } const cases[] = {
        {"47.5", "-12.5", 347.5f},
        {"47.5", "12.5", 12.5f},
        {"-33", "200", 200.0f},  // an older entry
        {"47.5", "", std::nullopt},
        {"", "12.5", std::nullopt},
        {"91", "12.5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Latitude) + "/" + c.Longitude);
        // Both values are written in every round, empty ones included, so no row sees the position
        // of the row before it.
        SetTagUserValueText(V::ReferenceLatitude, QString::fromLatin1(c.Latitude));
        SetTagUserValueText(V::ReferenceLongitude, QString::fromLatin1(c.Longitude));
        const TPtHverixSettings s = ReadPtHverixSettings();
        // Exact comparison works because these values are exact in a float: -12.5 + 360 = 347.5.
        // The 200 passes through unchanged, although a new entry above 180 is refused.
        EXPECT_EQ(s.ReferenceLongitude, c.Sent);
        // The position is all or nothing: a valid 47.5 is dropped when the longitude is empty, and
        // a valid 12.5 is dropped when the latitude is 91.
        EXPECT_EQ(s.ReferenceLatitude.has_value(), c.Sent.has_value());
    }
}

}  // namespace
