/*
 * Makes a dump from a spec in a fresh folder, converts it, and keeps the outcome so that tests can
 * inspect it. Run first loads both register images into the program's global recorder state, then
 * calls a converter, then reads the written data files back. The conversion's settings are global
 * too, so the fixture resets them before and after a test. Path, Text, Lines, Rows and Fields
 * build on one another to reach a result file, and CompareWithGolden matches such text with a
 * golden line by line.
 */
#include "conversion_run.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <exception>

#include "conversion/conversion_driver.h"
#include "conversion/conversion_reporter.h"
#include "data/data_file_format.h"
#include "data/data_set.h"
#include "decoders/gps/gps_converter.h"
#include "decoders/record_decoders.h"
#include "decoders/retrieval_conversion.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/recorder_files_setup.h"
#include "foundation/globals_registry.h"
#include "foundation/register_image_ops.h"
#include "foundation/text_codec.h"
#include "foundation/veltara_utils.h"
#include "link/identity_flags.h"
#include "test_support.h"

#if __has_include("conversion/conversion_report.h")
#include "conversion/conversion_report.h"
// Lets the same source build where the report header does not exist; the direct conversion then
// leaves ReportWritten untouched.
#define HAVE_CONVERSION_REPORT 1
#endif

namespace {

// Hands what the converter reports to the run it belongs to, which must outlive it because only a
// reference is held.
class TRecordingReporter : public IConversionReporter {
public:
    explicit TRecordingReporter(TConversionRun& ARun) : FRun(ARun) {}
    void Progress(int ACount) override
    {
        // A limit of zero or less never cancels. With 100, the first progress count of 100 or more
        // does, and the flag then stays set for this reporter's life.
        if (FRun.CancelAtProgress > 0 && ACount >= FRun.CancelAtProgress)
            FCancelled = true;
    }
    bool Cancelled() const override { return FCancelled; }
    void Message(const QString& ACaption, const QString& AText) override
    {
        FRun.Messages << ACaption + QStringLiteral(": ") + AText;
    }
    void Error(const QString& ACaption, const QString& AText) override
    {
        FRun.Errors << ACaption + QStringLiteral(": ") + AText;
    }

private:
    TConversionRun& FRun;
    bool FCancelled = false;
};

// Clears the image first so that registers of an earlier dump cannot remain, and counts a file
// that yields no values as a failure.
bool ReadImage(const QString& APath, TRegisterImage& AImage)
{
    AImage.Clear();
    int count = 0;
    return TVLFile::ReadBinaryFileToBufferStartingFromIndex1(APath, AImage, count) && count > 0;
}

}  // namespace

// Pins the formats, units and clock that show up in the result files, since goldens are compared
// as text. Tests that call ResetGlobals themselves call this after it.
void ResetConversionSettings()
{
    TDatFormatOptions& f = DatFormatOptions();
    f.DecimalPointMode = 1;
    f.DateOrder = 0;
    f.DateSeparatorOption = 0;
    f.TimeSeparatorOption = 0;
    f.FieldSeparatorOption = 0;
    f.DateTimeSeparate = 0;
    TempUnits().FType = eCelsius;
    TempUnits().FDecimals = 3;
    PressureUnits().FType = eBar;
    PressureUnits().FDecimals = 2;
    SetClockOverride([] { return EncodeDateTime(2026, 3, 20, 9, 15, 30, 0); });
}

// A failed ASSERT in ConvertDump leaves only that function, so control still comes back here and
// Converted decides whether there is something to read back.
void TConversionRun::Run(const gendump::TGenDumpSpec& ASpec)
{
    ConvertDump(ASpec);
    // What a conversion writes, the data reader reads whole.
    if (Converted && ReadBack)
        ExpectDataFilesReadBackWhole();
}

void TConversionRun::ConvertDump(const gendump::TGenDumpSpec& ASpec)
{
    Dir = MakeTempDir(QStringLiteral("conversion"));
    const gendump::TGenDumpResult files = gendump::GenerateDump(ASpec, Dir, BaseName);

    // The recorder as the main window identifies it from its files: the
    // recorder image, then the measurement's image as opening a measurement
    // applies it; the sequence is the one the image names. Everything the
    // conversion itself prepares (calibration ranges, their source) is left
    // to the conversion entry.
    CurrentLogger().SetTypeNr(ASpec.Type);
    // Both images must be filled before the identity calls below, which work on the global images
    // and take no arguments.
    ASSERT_TRUE(ReadImage(files.MidPath, MIDImage()));
    ASSERT_TRUE(ReadImage(files.RidPath, RIDImage()));
    ApplyRidIdentity();
    CurrentLogger().SetRecorderName();
    ApplyMidIdentity();
    CurrentLogger().SetSequenceNumber(ImageSequenceNumber());
    SetMagneticVersionFlags();
    ReadImageExtras(MIDImage());
    // Wiring the program's start-up does.
    InstallRecordDecoders();
    // The hook runs after the recorder is identified and the folder is known, so it can use Path
    // and set globals the conversion will see, such as the dump the RAM values belong to.
    if (BeforeConvert)
        BeforeConvert();

    TRecordingReporter reporter(*this);
    TConvertParameters parameters;
    parameters.APath = Path(QStringLiteral("DAT"));
    parameters.AIsReconvert = Reconvert;
    parameters.AOffsetAdjustLight = OffsetAdjustLight;
    try {
        // This route takes neither the reporter nor the parameters besides the path.
        // CancelAtProgress, Reconvert and OffsetAdjustLight therefore have no effect on it, the
        // statistics are not filled here, and the error text is added by hand.
        if (ThroughRetrieval) {
            QString error;
            Converted = ConvertRetrievedDump(parameters.APath, error);
            if (!Converted)
                Errors << error;
            QString failure;
            if (Converted && WriteReport)
                ReportWritten = WriteRetrievedConversionReport(parameters.APath, failure);
            return;
        }
        // The retrieval's choice of converter.
        if (ConverterForCurrentRecorder() == TRecorderConverter::Gps) {
            // The GPS converter keeps its statistics in globals, so they are fetched after the
            // call. The return also means that no report is written for GPS recorders, even with
            // WriteReport set.
            Converted = ConvertGPS(Reconvert, false, false, QString(), parameters.APath, &reporter);
            Temp = GpsTemperatureOOR();
            Press = GpsPressureOOR();
            return;
        }
        Converted = Convert(parameters, {Temp, Press, Ti, Cond, Light, Angle}, &reporter);
#ifdef HAVE_CONVERSION_REPORT
        if (Converted && WriteReport)
            ReportWritten = WriteConversionReport(parameters.APath, Reconvert, Temp, Press, Cond, Angle, false,
                                                  false, false, false, false, 0);
#endif
    } catch (const EFileError& e) {
        // When a converter throws, its assignment to Converted never takes place, so the flag
        // keeps the value it had before the call.
        Raised = e.Message();
    } catch (const EConvertError& e) {
        Raised = e.Message();
    } catch (const std::exception& e) {
        Raised = QString::fromLocal8Bit(e.what());
    }
    if (!Raised.isEmpty() && !ExpectRaise)
        ADD_FAILURE() << "conversion raised: " << Raised.toStdString();
}

QStringList TConversionRun::DataFiles() const
{
    QStringList files;
    for (const QFileInfo& info : QDir(Dir).entryInfoList(QDir::Files, QDir::Name)) {
        // The kinds of the converted data text format: the extension table
        // answers 1 for .DAT and for every extension it does not know.
        const QString ext = QLatin1Char('.') + info.suffix().toUpper();
        if (ext == QLatin1String(".DAT") || FileExtToTrendTypeNr(ext) != 1)
            files << info.absoluteFilePath();
    }
    return files;
}

// Counts rows independently of the reader and compares the two. A refused file is recorded and the
// loop goes on to the next; a file that cannot be opened ends the check.
void TConversionRun::ExpectDataFilesReadBackWhole() const
{
    for (const QString& path : DataFiles()) {
        SCOPED_TRACE(path.toStdString());
        // The rows as the file holds them: the lines after the header that
        // are not blank.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        int rows = 0;
        bool header = true;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            // A '#' anywhere in the line marks it as header, but only until the first line without
            // one, blank lines included. From there on, a line with '#' counts as a row.
            if (header && line.contains('#'))
                continue;
            header = false;
            if (!line.isEmpty())
                ++rows;
        }
        std::unique_ptr<TData> data;
        try {
            data = TData::CreateFromFile(path);
        } catch (const EFileError& e) {
            ADD_FAILURE() << "refused: " << e.Message().toStdString();
            continue;
        } catch (const EConvertError& e) {
            ADD_FAILURE() << "refused: " << e.Message().toStdString();
            continue;
        }
        EXPECT_EQ(data->DataCount2(), rows);
        EXPECT_EQ(data->ReadWarning(), QString());
    }
}

QString TConversionRun::Path(const QString& AExtension) const
{
    return Dir + QLatin1Char('/') + BaseName + QLatin1Char('.') + AExtension;
}

// A missing file gives empty text, just as an empty file does, and Lines and Rows then return
// empty lists.
QString TConversionRun::Text(const QString& AExtension) const
{
    QFile file(Path(AExtension));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return DecodeTextFileBytes(file.readAll());
}

QStringList TConversionRun::Lines(const QString& AExtension) const
{
    QString text = Text(AExtension);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text ending in a line break splits into one empty piece too many: "a\nb\n" gives three
    // pieces and two lines. Only that one is dropped, so further blank lines at the end still
    // count.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList TConversionRun::Rows(const QString& AExtension) const
{
    QStringList rows;
    for (const QString& line : Lines(AExtension))
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            rows << line;
    return rows;
}

// ARow counts from 0 over the data rows alone. Empty fields are kept, so a column's position holds
// even when values before it are blank.
QStringList TConversionRun::Fields(const QString& AExtension, int ARow) const
{
    const QStringList rows = Rows(AExtension);
    if (ARow < 0 || ARow >= rows.size())
        return {};
    return rows.at(ARow).split(QLatin1Char('\t'));
}

namespace {

QStringList SplitLines(QString AText)
{
    AText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = AText.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Turns "a{*}b" into the anchored pattern "a.*b"; the wildcard may also match nothing. The literal
// parts are escaped, so a decimal point in a golden matches only a point.
bool LineMatches(const QString& AActual, const QString& AGolden)
{
    if (!AGolden.contains(QStringLiteral("{*}")))
        return AActual == AGolden;
    const QStringList parts = AGolden.split(QStringLiteral("{*}"));
    QString pattern;
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            pattern += QStringLiteral(".*");
        pattern += QRegularExpression::escape(parts.at(i));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::DotMatchesEverythingOption)
        .match(AActual)
        .hasMatch();
}

}  // namespace

// Returns an empty string on a match, otherwise the first difference. The golden index g and the
// file index a advance separately, because one "{skip n}" line stands for n lines of the file.
QString CompareWithGolden(const QString& AActual, const QString& AGolden)
{
    const QStringList actual = SplitLines(AActual);
    const QStringList golden = SplitLines(AGolden);
    static const QRegularExpression skip(QStringLiteral("^\\{skip (\\d+)\\}$"));
    int a = 0;
    for (int g = 0; g < golden.size(); ++g) {
        const QRegularExpressionMatch m = skip.match(golden.at(g));
        if (m.hasMatch()) {
            a += m.captured(1).toInt();
            // A skip may end exactly at the end of the file: with 10 lines and a at 8, "{skip 2}"
            // passes and "{skip 3}" is reported.
            if (a > actual.size())
                return QStringLiteral("the file ends inside skipped line run (golden line %1)").arg(g + 1);
            continue;
        }
        // Must come before the comparison, which reads the file's line at index a.
        if (a >= actual.size())
            return QStringLiteral("the file ends at line %1; golden line %2 expects \"%3\"")
                .arg(actual.size())
                .arg(g + 1)
                .arg(golden.at(g));
        // The two line texts go in through a single arg call, so a "%3" inside a file's line is
        // not taken for a placeholder.
        if (!LineMatches(actual.at(a), golden.at(g)))
            return QStringLiteral("line %1 is \"%2\"; golden line %3 expects \"%4\"")
                .arg(a + 1)
                .arg(actual.at(a), QString::number(g + 1), golden.at(g));
        ++a;
    }
    // Catches lines left over after the golden's last one.
    if (a != actual.size())
        return QStringLiteral("the file has %1 lines; the golden ends after %2 (next: \"%3\")")
            .arg(actual.size())
            .arg(a)
            .arg(actual.at(a));
    return QString();
}

// A missing golden fails the test here but does not stop it; the empty text returned then goes
// into the comparison.
QString GoldenText(const QString& AName)
{
    QFile file(FixturePath(QStringLiteral("conversion/e2e/") + AName));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "golden file missing: " << AName.toStdString();
        return QString();
    }
    return DecodeTextFileBytes(file.readAll());
}

// The global reset comes first so that it cannot undo the settings made after it.
void ConversionRunTest::SetUp()
{
    ResetGlobals();
    UseAllRecorderTypes();
    ResetConversionSettings();
}

void ConversionRunTest::TearDown()
{
    SetClockOverride({});
    ResetGlobals();
}

// Fixed identity and start time keep the generated dump the same from run to run; tests add the
// records and change intervals or calibration as they need.
gendump::TGenDumpSpec ConversionRunTest::BaseSpec(TLoggerType AType, uint8_t AVersion)
{
    gendump::TGenDumpSpec spec;
    spec.Type = AType;
    spec.Version = AVersion;
    spec.Serial = 1;
    spec.SequenceNumber = 7;
    spec.Start = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
    return spec;
}
