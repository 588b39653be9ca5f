// Damaged calibration constants refuse a conversion before any file is
// made, in whichever image the conversion reads them (the measurement's
// blocks and the recorder's), also the sets that are not the temperature
// or pressure: their values would be converted as zeros. The user is told
// once, with every damaged set.
#include <gtest/gtest.h>

#include <QDir>

#include "conversion_run.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/logger_type.h"
#include "test_support.h"

using gendump::TGenDumpSpec;
using gendump::TGenRecord;

namespace {

class CalibrationRefusalTest : public ConversionRunTest {};

// A quiet NaN in the x87 extended format as the first value of the set at
// AAddress (register k holds file byte k - 1).
std::vector<std::pair<int, uint8_t>> NanAt(int AAddress)
{
    return {{AAddress + 7, 0xC0}, {AAddress + 8, 0xFF}, {AAddress + 9, 0x7F}};
}

TEST_F(CalibrationRefusalTest, ADamagedSetRefusesTheConversionBeforeAFileIsMade)
{
    const struct {
        const char* Name;
        TLoggerType Type;
        uint8_t Version;
        bool InRecorderImage;
        int Address;
        const char* Told;
    } cases[] = {
        // The CTD's conductivity block of the measurement image.
        {"conductivity block of the measurement image", TavikCTDNr, 8, false, 320,
         "Error in MID: The Salinity or temp.Ref. calibration constants are corrupted"},
        {"temperature block of the measurement image", TavikQuelpRFNr, 5, false, LoggerTypeTable[TavikQuelpRFNr].TCA,
         "Conversion Error: The temperature calibration constants in the MID file are corrupted"},
        // The recorder image is checked whatever the calibration source.
        {"temperature block of the recorder image", TavikQuelpRFNr, 5, true, LoggerTypeTable[TavikQuelpRFNr].TCA,
         "Error in RID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetGlobals();
        UseAllRecorderTypes();
        ResetConversionSettings();
        TGenDumpSpec spec = BaseSpec(c.Type, c.Version);
        if (c.Type == TavikCTDNr)
            spec.Records = gendump::CtdRecord(1500, 200, 1510, 210, 3000, 3010);
        else
            spec.Records = {TGenRecord::TempPair(1000, 1010), TGenRecord::TempPair(1020, 1030)};
        (c.InRecorderImage ? spec.RidRegisters : spec.MidRegisters) = NanAt(c.Address);
        CalibrationSource() = 0;
        TConversionRun run;
        run.Run(spec);
        EXPECT_FALSE(run.Converted);
        // (A CTD image without its range constants is told so besides.)
        const QStringList refusals = run.Errors.filter(QStringLiteral("the earlier results are kept"));
        ASSERT_EQ(refusals.size(), 1) << run.Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(refusals[0].startsWith(QLatin1String(c.Told))) << refusals[0].toStdString();
        EXPECT_EQ(run.Errors.filter(QStringLiteral("corrupted")).size(), 1);
        // Only the retrieved files are there.
        QStringList made = QDir(run.Dir).entryList(QDir::Files);
        made.removeAll(run.BaseName + QStringLiteral(".DAD"));
        made.removeAll(run.BaseName + QStringLiteral(".MID"));
        made.removeAll(run.BaseName + QStringLiteral(".RID"));
        EXPECT_TRUE(made.isEmpty()) << made.join(QLatin1Char(' ')).toStdString();
    }
}

}  // namespace
