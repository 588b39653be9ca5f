// The satellite tag's section retrieval: which section is read with which
// size, earlier results kept under the next number, the table's sizes back
// after a "1024" item.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "app/main_form_state.h"
#include "app/recorder_image_files.h"
#include "app/satellite_sections.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/text_codec.h"
#include "test_support.h"

namespace {

class SatelliteSectionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        CurrentLogger().SetTypeNr(PTHverixNr);
        CurrentLogger().SetSequenceNumber(3);
        dir = MakeTempDir(QStringLiteral("sections")) + QLatin1Char('/');
        MainFormState().DataPath = dir;
        MainFormState().DataFileName = dir + QStringLiteral("3Z1234");
    }
    void TearDown() override { ResetGlobals(); }

    // Reads nothing from a tag: notes the call and writes AData as the dump.
    TSectionDownload Fake(QByteArray AData = {})
    {
        return [this, AData](const QString& AFile, uint8_t ACommand, int ACount) {
            asked.push_back({ACommand, ACount});
            QStringList lines;
            for (char c : AData)
                lines << QString::number(static_cast<uint8_t>(c));
            WriteTextFileLines(AFile, lines);
            return true;
        };
    }
    QString dir;
    std::vector<std::pair<int, int>> asked;
};

TEST_F(SatelliteSectionsTest, CommandsAndSizes)
{
    // The RAM file's table: log records 18204, convert 70000, bulk 5000,
    // statistics 600, light 300 (little-endian, from RAM byte 38 on).
    QByteArray ram(LoggerTypeTable[PTHverixNr].MaxRam, '\0');
    auto put = [&](int AAt, uint32_t AValue, int ABytes) {
        for (int i = 0; i < ABytes; ++i)
            ram[AAt + i] = static_cast<char>(AValue >> (8 * i));
    };
    put(38, 18204, 2);
    put(44, 70000, 4);
    put(52, 5000, 4);
    put(56, 600, 4);
    put(60, 300, 4);
    const QString mrd = dir + QStringLiteral("3Z1234.MRD");
    WriteFileAtomically(mrd, ram);
    ASSERT_TRUE(ReadRAMFile(mrd));

    for (int kind : {tsBulk, tsConvert, tsCTilt, tsLight, tsLog, tsStatistics})
        EXPECT_TRUE(RetrieveTagSection(kind, Fake())) << kind;
    PtHverixSectionSizes().Bytes[0] = 0x1D;  // 18205 records
    EXPECT_TRUE(RetrieveTagSection(tsLog, Fake()));
    for (int kind : {tsBulk, tsConvert, tsLight, tsStatistics})
        EXPECT_TRUE(RetrieveTagSectionPart(kind, Fake())) << kind;
    EXPECT_FALSE(RetrieveTagSectionPart(tsLog, Fake()));

    const std::vector<std::pair<int, int>> expected = {
        {0x35, 5000},  {0x34, 70000}, {0x38, 0},     {0x37, 300},  {0x8C, 18204 * 36}, {0x36, 600},
        {0x8C, 655360}, {0x35, 10240}, {0x34, 40960}, {0x37, 1024}, {0x36, 1024}};
    EXPECT_EQ(asked, expected);
    // The table's own sizes are back.
    EXPECT_EQ(PtHverixSectionSizes().Light(), 300u);
    EXPECT_EQ(PtHverixSectionSizes().Convert(), 70000u);
    for (const char* ext : {".BUT", ".COT", ".COT.DAB", ".CTT", ".LIT", ".LOG.DAD", ".STT", ".STB", ".STT.DAD"})
        EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("3Z1234") + QLatin1String(ext))) << ext;
}

// A repeated retrieval keeps the earlier files in the sequence's folder.
TEST_F(SatelliteSectionsTest, EarlierResultsNumbered)
{
    ASSERT_TRUE(RetrieveTagSection(tsStatistics, Fake(QByteArray(29, '\0'))));
    ASSERT_TRUE(RetrieveTagSection(tsStatistics, Fake(QByteArray(29, '\0'))));
    for (const char* ext : {".STT", ".STT.DAD", ".STB"}) {
        EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("3Z1234") + QLatin1String(ext))) << ext;
        EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("3/1-3Z1234") + QLatin1String(ext))) << ext;
    }
}

// A failed read names the dump.
TEST_F(SatelliteSectionsTest, FailedReadIsReported)
{
    QString error;
    EXPECT_FALSE(RetrieveTagSection(
        tsBulk, [](const QString&, uint8_t, int) { return false; }, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("3Z1234.BUT.DAD"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("3Z1234.BUT")));
}

}  // namespace
