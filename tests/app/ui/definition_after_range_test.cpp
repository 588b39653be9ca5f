// The data definition after a range reconversion: the range it offers and
// holds to ends at the dump's own last measurement, counted from the dump,
// not at the last row of the data file the range reconversion cut.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRadioButton>
#include <QSpinBox>
#include <map>

#include "app/reconversion_workflow.h"
#include "app/recorder_type_switching.h"
#include "app/type_ini_file.h"
#include "conversion/reconversion_definitions.h"
#include "conversion/reconversion_settings.h"
#include "conversion/ui/data_definition_form.h"
#include "decoders/record_decoders.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/register_image_ops.h"
#include "foundation/veltara_utils.h"
#include "gen_dump_lib.h"
#include "link/identity_flags.h"
#include "recorded_boxes.h"
#include "test_support.h"

namespace {

bool ReadImage(const QString& APath, TRegisterImage& AImage)
{
    AImage.Clear();
    int count = 0;
    return TVLFile::ReadBinaryFileToBufferStartingFromIndex1(APath, AImage, count) && count > 0;
}

std::map<QString, QByteArray> FolderFiles(const QString& ADir)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(ADir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            files[f.fileName()] = f.readAll();
    }
    return files;
}

class DefinitionAfterRangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        DatFormatOptions().DecimalPointMode = 1;
        SetMessageBoxPresenter(&Boxes);
    }
    void TearDown() override
    {
        SetMessageBoxPresenter(nullptr);
        TDRForm::ReconversionDump() = {};
        ResetGlobals();
    }
    TRecordedBoxes Boxes{QStringLiteral(": ")};
};

// A temperature recorder's ten measurements, reconverted from 1 to 3 in a
// program that has not converted the dump before: the next definition
// offers measurement 10 and takes 6..10 at OK, which the reconversion then
// converts; opening the definition changes no file.
TEST_F(DefinitionAfterRangeTest, OffersTheDumpsLastMeasurementAndAcceptsARangeAfterTheCutDataFile)
{
    gendump::TGenDumpSpec spec;
    spec.Type = TavikQuelpRFNr;
    spec.Version = 5;
    spec.Serial = 1;
    spec.SequenceNumber = 7;
    spec.Start = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
    // Five frames of two temperatures: ten measurements.
    for (int k = 0; k < 5; ++k)
        spec.Records.push_back(gendump::TGenRecord::TempPair(static_cast<uint16_t>(1000 + k), 2000));
    const QString dir = MakeTempDir(QStringLiteral("definition_range"));
    gendump::GenerateDump(spec, dir, QStringLiteral("7R0001"));
    CurrentLogger().SetTypeNr(spec.Type);
    ASSERT_TRUE(ReadImage(dir + QStringLiteral("/7R0001.MID"), MIDImage()));
    ASSERT_TRUE(ReadImage(dir + QStringLiteral("/7R0001.RID"), RIDImage()));
    ApplyRidIdentity();
    CurrentLogger().SetRecorderName();
    ApplyMidIdentity();
    CurrentLogger().SetSequenceNumber(ImageSequenceNumber());
    ReadImageExtras(MIDImage());
    StoreReconversionStartFromMid();
    InstallRecordDecoders();
    TypePath() = dir;

    TReconversionRequest request;
    request.DataFileName = dir + QStringLiteral("/7R0001.MID");
    request.RecorderFileName = dir + QStringLiteral("/R0001.RID");
    request.DataPath = dir;
    request.SuppressMessages = true;
    ConvertAllMeasurements() = false;
    KeptConvertAll() = false;
    ConvertFromMeasurement() = 1;
    ConvertToMeasurement() = 3;
    TReconversionSeams seams;
    const TReconversionResult r = FileReconvertDataExecute(request, seams);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    const std::map<QString, QByteArray> files = FolderFiles(dir);
    UseMidIntervals() = false;

    TDRForm::ReconversionDump() = [dir] { return dir + QStringLiteral("/7R0001.DAD"); };
    TDRForm form;
    form.Load();
    form.show();
    EXPECT_EQ(form.ReConSD->value(), 1);
    EXPECT_EQ(form.ReConND->value(), 10);
    // Counting the dump wrote nothing and left the definitions as they were.
    EXPECT_TRUE(FolderFiles(dir) == files);
    EXPECT_FALSE(ConvertAllMeasurements());
    EXPECT_FALSE(UseMidIntervals());

    form.UBtn->setChecked(true);
    form.ReConSD->setValue(6);
    form.ReConND->setValue(10);
    form.OKBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(Boxes.Shown.isEmpty()) << Boxes.Shown.join('\n').toStdString();
    EXPECT_EQ(ConvertFromMeasurement(), 6);
    EXPECT_EQ(ConvertToMeasurement(), 10);

    // The range is the dump's last five measurements.
    ASSERT_TRUE(FileReconvertDataExecute(request, seams).Ok);
    QFile dat(dir + QStringLiteral("/7R0001.DAT"));
    ASSERT_TRUE(dat.open(QIODevice::ReadOnly));
    QStringList numbers;
    for (const QByteArray& line : dat.readAll().split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            numbers << QString::fromLatin1(line.left(line.indexOf('\t')));
    EXPECT_EQ(numbers, (QStringList{"6", "7", "8", "9", "10"}));
}

}  // namespace
