// convert_dump: runs the conversion entry on a raw dump with the recorder's
// measurement and recorder images, as the retrieval does, and writes the
// results into a folder.
//
//   convert_dump --type N --version V --mid FILE --rid FILE --dad FILE --out DIR
//
// --version must be the firmware the measurement image names (byte 9).
// The results are named after the dump (DIR/<dump name>.DAT ...). Exit code
// 0 on success; 1 when the conversion stopped (its messages on stderr); 2
// for bad arguments, unreadable images or an error raised by the conversion.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <exception>

#include "conversion/conversion_driver.h"
#include "conversion/conversion_reporter.h"
#include "decoders/gps/gps_converter.h"
#include "decoders/record_decoders.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/logger_type.h"
#include "foundation/register_image_ops.h"
#include "foundation/text_codec.h"
#include "foundation/veltara_utils.h"
#include "link/identity_flags.h"
#include "memory_reports/production_identity.h"

namespace {

void PrintLine(FILE* AStream, const QString& AText)
{
    QString text = AText;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(AStream, "%s\n", text.toLocal8Bit().constData());
}

// Messages to the console; errors are kept for the exit report.
class TConsoleReporter : public IConversionReporter {
public:
    void Progress(int) override {}
    void Message(const QString& ACaption, const QString& AText) override
    {
        PrintLine(stdout, ACaption + QStringLiteral(": ") + AText);
    }
    void Error(const QString& ACaption, const QString& AText) override
    {
        PrintLine(stderr, ACaption + QStringLiteral(": ") + AText);
        ++FErrors;
    }
    int Errors() const { return FErrors; }

private:
    int FErrors = 0;
};

int Fail(const QString& AText)
{
    PrintLine(stderr, QStringLiteral("convert_dump: ") + AText);
    return 2;
}

bool ReadImage(const QString& APath, TRegisterImage& AImage)
{
    AImage.Clear();
    int count = 0;
    return TVLFile::ReadBinaryFileToBufferStartingFromIndex1(APath, AImage, count) && count > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Converts a raw recorder dump."));
    parser.addHelpOption();
    const QCommandLineOption typeOption(QStringLiteral("type"), QStringLiteral("Recorder type 0..44."),
                                        QStringLiteral("N"));
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("Firmware version."),
                                           QStringLiteral("V"));
    const QCommandLineOption midOption(QStringLiteral("mid"), QStringLiteral("Measurement image."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption ridOption(QStringLiteral("rid"), QStringLiteral("Recorder image."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption dadOption(QStringLiteral("dad"), QStringLiteral("Raw dump."), QStringLiteral("FILE"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Result folder."),
                                       QStringLiteral("DIR"));
    parser.addOptions({typeOption, versionOption, midOption, ridOption, dadOption, outOption});
    parser.process(app);

    for (const QCommandLineOption* option : {&typeOption, &versionOption, &midOption, &ridOption, &dadOption,
                                             &outOption})
        if (!parser.isSet(*option))
            return Fail(QStringLiteral("--%1 is required").arg(option->names().constFirst()));

    bool ok = false;
    const int type = parser.value(typeOption).toInt(&ok);
    if (!ok || !IsLoggerTypeOrdinal(type))
        return Fail(QStringLiteral("--type must be 0..44"));
    const int version = parser.value(versionOption).toInt(&ok);
    if (!ok || version < 0 || version > 255)
        return Fail(QStringLiteral("--version must be 0..255"));
    const QString dad = QFileInfo(parser.value(dadOption)).absoluteFilePath();
    const QString out = QFileInfo(parser.value(outOption)).absoluteFilePath();
    if (!QDir().mkpath(out))
        return Fail(QStringLiteral("cannot create %1").arg(out));

    // Every type can be converted here, whatever the application offers.
    RArrayOfLoggerType types;
    for (int t = 0; t < LoggerTypeCount; ++t)
        types.push_back(static_cast<TLoggerType>(t));
    CreateCurrentLogger(types);
    CurrentLogger().SetTypeNr(static_cast<TLoggerType>(type));

    if (!ReadImage(parser.value(midOption), MIDImage()))
        return Fail(QStringLiteral("cannot read %1").arg(parser.value(midOption)));
    if (!ReadImage(parser.value(ridOption), RIDImage()))
        return Fail(QStringLiteral("cannot read %1").arg(parser.value(ridOption)));

    // The recorder as the main window identifies it from its files: the
    // recorder image, then the measurement's image as opening a measurement
    // applies it (version, sub-type, variants, sequence number). The
    // sequence is the one the image names, as after a retrieval.
    ApplyRidIdentity();
    CurrentLogger().SetRecorderName();
    ApplyMidIdentity();
    if (CurrentLogger().RecVersion() != version)
        return Fail(QStringLiteral("the measurement image is of firmware %1, not %2")
                        .arg(CurrentLogger().RecVersion())
                        .arg(version));
    CurrentLogger().SetSequenceNumber(ImageSequenceNumber());
    SetMagneticVersionFlags();
    ReadImageExtras(MIDImage());

    InstallRecordDecoders();
    InstallCalibrationRangeLoaders();
    TConsoleReporter reporter;
    TOOR temp, press, ti, cond, light;
    TOORArray angle;
    TConvertParameters parameters;
    parameters.APath = out + QLatin1Char('/') + QFileInfo(dad).completeBaseName() + QStringLiteral(".DAT");
    parameters.ATestFile = dad;
    try {
        // The GPS recorder from firmware 10 has a converter of its own.
        const bool ok = ConverterForCurrentRecorder() == TRecorderConverter::Gps
                            ? ConvertGPS(false, false, false, dad, parameters.APath, &reporter)
                            : Convert(parameters, {temp, press, ti, cond, light, angle}, &reporter);
        if (!ok) {
            if (reporter.Errors() == 0)
                PrintLine(stderr, QStringLiteral("convert_dump: the conversion stopped"));
            return 1;
        }
    } catch (const EFileError& e) {
        return Fail(e.Message());
    } catch (const EConvertError& e) {
        return Fail(e.Message());
    } catch (const std::exception& e) {
        return Fail(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
