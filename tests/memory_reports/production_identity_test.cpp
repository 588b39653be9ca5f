// Production and calibration identity texts from the recorder's image.
#include <gtest/gtest.h>

#include <array>

#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/register_image.h"
#include "memory_reports/production_identity.h"
#include "test_support.h"

namespace {

// Each test starts and ends with the globals of the foundation and memory_reports groups reset.
// FillUOIData reads the recorder's registers from RIDImage and leaves its texts in the shared
// UOIData, so either would otherwise carry over.
class ProductionIdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals("foundation");
        ResetGlobals("memory_reports");
        UseAllRecorderTypes();
    }
    void TearDown() override
    {
        ResetGlobals("foundation");
        ResetGlobals("memory_reports");
    }
};

TEST_F(ProductionIdentityTest, IdentityTextsComeFromTheRid)
{
    CurrentLogger().SetTypeNr(TavikTarvoNr);
    CurrentLogger().SetRecVersion(14);
    RIDImage() = TRegisterImage(LoggerTypeTable[TavikTarvoNr].MaxInd);
    const struct {
        // Row one has 0 and 13 in registers 12 and 13, row two 32 and 0: none is a valid day or
        // month, and each comes out as 01. Register 14 gives 0 for 100 but keeps 99.
        std::array<int, 9> reg;  // registers 3, 6, 7, 8, 9, 12, 13, 14, 15
        TUOIData expected;
    } cases[] = {
        {{0xA7, 9, 4, 26, 123, 0, 13, 100, 37},
         {QString(), "A7", QString(), "123", "26", "4", "9", QString(), QString(), "0", "01", "01", "3"}},
        {{0x05, 31, 12, 99, 7, 32, 0, 99, 0},
         {QString(), "05", QString(), "7", "99", "12", "31", QString(), QString(), "99", "01", "01", "0"}},
    };
    // Same order as reg, so c.reg[0], 0xA7 in the first row, goes to register 3.
    const int addresses[] = {3, 6, 7, 8, 9, 12, 13, 14, 15};
    for (const auto& c : cases) {
        for (int i = 0; i < 9; ++i)
            RIDImage()[addresses[i]] = static_cast<uint8_t>(c.reg[static_cast<size_t>(i)]);
        // Set before the call to show that FillUOIData does not touch this field.
        UOIData().USER = QStringLiteral("left alone");
        FillUOIData();
        TUOIData expected = c.expected;
        expected.USER = QStringLiteral("left alone");
        EXPECT_EQ(UOIData(), expected) << UOIData().ORDER.toStdString();
    }

    RIDImage() = TRegisterImage();  // no image: everything reads 0
    FillUOIData();
    EXPECT_EQ(UOIData().ORDER, QStringLiteral("00"));
    EXPECT_EQ(UOIData().DateM, QStringLiteral("01"));
    EXPECT_EQ(UOIData().Cnum, QStringLiteral("0"));

    // Two digits with a leading zero, letters in upper case.
    EXPECT_EQ(ByteToHexText(0), QStringLiteral("00"));
    EXPECT_EQ(ByteToHexText(0x0A), QStringLiteral("0A"));
    EXPECT_EQ(ByteToHexText(0xFF), QStringLiteral("FF"));
}

}  // namespace
