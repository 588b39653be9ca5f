// reconvert_dump: File > Reconvert Data without a display. The measurement's
// dump is converted again with the definitions of a file, then the derived
// files, the conversion report and the numbered copy in the sequence's
// conversion folder are made as the main window makes them.
//
//   reconvert_dump --type N --version V --mid FILE --rid FILE --dad FILE --out DIR
//                  [--definitions FILE] [--tsd INTERVAL] [--roc UNIT]
//
// The measurement is DIR/<dump name>; DIR is also the recorder's data folder
// (the numbered copies go to DIR/<sequence>/) and its type folder (the
// reconversion counter is kept in DIR/<recorder>.INI). --tsd 0..3 makes the
// .TSD file (grid: hour, 10, 5, 1 minutes, with empty cells), --roc 0..3
// the .ROC file (hour, minute, second, no unit). Exit code 0 on success; 1
// when the reconversion stopped; 2 for bad arguments or files.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "app/reconversion_workflow.h"
#include "app/recorder_type_switching.h"
#include "app/type_ini_file.h"
#include "conversion/reconversion_definitions.h"
#include "decoders/record_decoders.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/logger_type.h"
#include "foundation/message_box.h"
#include "foundation/register_image_ops.h"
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

// Message boxes go to the console and are answered with their default.
class TConsoleBoxes : public IMessageBoxPresenter {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int type) override
    {
        PrintLine(stderr, caption + QStringLiteral(": ") + text);
        return DefaultMessageBoxAnswer(type);
    }
    void ShowTimedNotice(const QString& text, int) override { PrintLine(stdout, text); }
};

int Fail(const QString& AText)
{
    PrintLine(stderr, QStringLiteral("reconvert_dump: ") + AText);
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
    parser.setApplicationDescription(QStringLiteral("Reconverts a stored recorder dump."));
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
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Data folder."), QStringLiteral("DIR"));
    const QCommandLineOption definitionsOption(QStringLiteral("definitions"),
                                               QStringLiteral("Reconversion definitions."), QStringLiteral("FILE"));
    const QCommandLineOption tsdOption(QStringLiteral("tsd"), QStringLiteral("Make the .TSD file."),
                                       QStringLiteral("INTERVAL"));
    const QCommandLineOption rocOption(QStringLiteral("roc"), QStringLiteral("Make the .ROC file."),
                                       QStringLiteral("UNIT"));
    parser.addOptions(
        {typeOption, versionOption, midOption, ridOption, dadOption, outOption, definitionsOption, tsdOption, rocOption});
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

    TConsoleBoxes boxes;
    SetMessageBoxPresenter(&boxes);

    RArrayOfLoggerType types;
    for (int t = 0; t < LoggerTypeCount; ++t)
        types.push_back(static_cast<TLoggerType>(t));
    CreateCurrentLogger(types);
    CurrentLogger().SetTypeNr(static_cast<TLoggerType>(type));
    if (!ReadImage(parser.value(midOption), MIDImage()))
        return Fail(QStringLiteral("cannot read %1").arg(parser.value(midOption)));
    if (!ReadImage(parser.value(ridOption), RIDImage()))
        return Fail(QStringLiteral("cannot read %1").arg(parser.value(ridOption)));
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
    StoreReconversionStartFromMid();
    TypePath() = out;

    if (parser.isSet(definitionsOption)) {
        QString error;
        if (!ReadReconversionDefinitionsFile(parser.value(definitionsOption), &error))
            return Fail(error);
    }
    TTypeIniOptions& options = TypeIniOptions();
    if (parser.isSet(tsdOption)) {
        options.TsdMake = true;
        options.TsdIES = true;
        options.TsdIS = parser.value(tsdOption).toInt(&ok);
        if (!ok || options.TsdIS < 0 || options.TsdIS > 3)
            return Fail(QStringLiteral("--tsd must be 0..3"));
    }
    if (parser.isSet(rocOption)) {
        options.RocMake = true;
        options.RocM = false;
        options.RocTU = 3;
        options.RocUnit = parser.value(rocOption).toInt(&ok);
        if (!ok || options.RocUnit < 0 || options.RocUnit > 3)
            return Fail(QStringLiteral("--roc must be 0..3"));
    }

    InstallRecordDecoders();
    InstallCalibrationRangeLoaders();
    TReconversionRequest request;
    request.DataFileName = out + QLatin1Char('/') + QFileInfo(dad).completeBaseName() + QStringLiteral(".MID");
    request.RecorderFileName = out + QLatin1Char('/') + CurrentLogger().RecorderName + QStringLiteral(".RID");
    request.DataPath = out;
    request.TestFile = dad;
    request.SuppressMessages = true;
    TReconversionSeams seams;
    const TReconversionResult result = FileReconvertDataExecute(request, seams);
    SetMessageBoxPresenter(nullptr);
    if (!result.Ok) {
        PrintLine(stderr, QStringLiteral("reconvert_dump: ") + result.Error);
        return 1;
    }
    if (!result.Error.isEmpty())
        PrintLine(stderr, QStringLiteral("reconvert_dump: ") + result.Error);
    PrintLine(stdout, result.FileGroupTarget);
    return 0;
}
