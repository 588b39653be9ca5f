// convert_dump: runs the conversion entry on a raw dump with the recorder's
// measurement and recorder images, as the retrieval does, and writes the
// results into a folder.
//
//   convert_dump --type N --version V --mid FILE --rid FILE --dad FILE --out DIR
//
// --version must be the firmware the measurement image names (byte 9).
// The results are named after the dump (DIR/<dump name>.DAT ...). Exit code
// 0 on success; 1 when the conversion stopped or reported an error (its
// messages on stderr; results it still wrote stay); 2 for bad arguments,
// unreadable images or an error raised by the conversion.
// ORBANEL_RUN_CUT_AT=N ends the program at the N-th step of its result run
// (exit code 9), as a program killed there; ORBANEL_HOME names its program
// folder (InstallRunCutHook).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <exception>

#include "conversion/conversion_driver.h"
#include "conversion/conversion_reporter.h"
#include "decoders/gps/gps_converter.h"
#include "decoders/record_decoders.h"
#include "dump_tool_common.h"
#include "foundation/text_codec.h"

namespace {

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

int Fail(const QString& AText) { return DumpToolFailure("convert_dump", AText); }

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const TDumpToolOptions options(QStringLiteral("Result folder."));
    options.AddTo(parser, QStringLiteral("Converts a raw recorder dump."));
    parser.process(app);

    TDumpToolArguments arguments;
    QString error;
    if (!options.Read(parser, arguments, error) || !LoadDumpToolRecorder(arguments, error))
        return Fail(error);
    const QString& dad = arguments.Dad;
    const QString& out = arguments.Out;

    InstallRecordDecoders();
    InstallRunCutHook();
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
        // An error the user would have had to confirm is no success.
        if (reporter.Errors() > 0) {
            PrintLine(stderr, QStringLiteral("convert_dump: the conversion reported %1 error(s)").arg(reporter.Errors()));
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
