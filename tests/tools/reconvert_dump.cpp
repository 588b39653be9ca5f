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
// when the reconversion stopped, a step after it failed or an error box was
// shown (the boxes go to stderr); 2 for bad arguments or files.
// ORBANEL_RUN_CUT_AT=N ends the program at the N-th step of its result run
// (exit code 9), as a program killed there; ORBANEL_HOME names its program
// folder (InstallRunCutHook).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "app/reconversion_workflow.h"
#include "app/recorder_type_switching.h"
#include "app/type_ini_file.h"
#include "conversion/reconversion_definitions.h"
#include "decoders/record_decoders.h"
#include "dump_tool_common.h"
#include "foundation/message_box.h"

namespace {

// Message boxes go to the console and are answered with their default.
class TConsoleBoxes : public IMessageBoxPresenter {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int type) override
    {
        PrintLine(stderr, caption + QStringLiteral(": ") + text);
        if ((type & MB_ICONMASK) == MB_ICONERROR)
            ++FErrors;
        return DefaultMessageBoxAnswer(type);
    }
    void ShowTimedNotice(const QString& text, int) override { PrintLine(stdout, text); }
    int Errors() const { return FErrors; }

private:
    int FErrors = 0;
};

int Fail(const QString& AText) { return DumpToolFailure("reconvert_dump", AText); }

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const TDumpToolOptions common(QStringLiteral("Data folder."));
    common.AddTo(parser, QStringLiteral("Reconverts a stored recorder dump."));
    const QCommandLineOption definitionsOption(QStringLiteral("definitions"),
                                               QStringLiteral("Reconversion definitions."), QStringLiteral("FILE"));
    const QCommandLineOption tsdOption(QStringLiteral("tsd"), QStringLiteral("Make the .TSD file."),
                                       QStringLiteral("INTERVAL"));
    const QCommandLineOption rocOption(QStringLiteral("roc"), QStringLiteral("Make the .ROC file."),
                                       QStringLiteral("UNIT"));
    parser.addOptions({definitionsOption, tsdOption, rocOption});
    parser.process(app);

    TDumpToolArguments arguments;
    QString error;
    if (!common.Read(parser, arguments, error))
        return Fail(error);
    const QString& dad = arguments.Dad;
    const QString& out = arguments.Out;

    TConsoleBoxes boxes;
    SetMessageBoxPresenter(&boxes);
    if (!LoadDumpToolRecorder(arguments, error))
        return Fail(error);
    StoreReconversionStartFromMid();
    TypePath() = out;

    if (parser.isSet(definitionsOption)) {
        if (!ReadReconversionDefinitionsFile(parser.value(definitionsOption), &error))
            return Fail(error);
    }
    TTypeIniOptions& options = TypeIniOptions();
    bool ok = false;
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
    InstallRunCutHook();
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
    // An error the user would have had to confirm is no success.
    if (boxes.Errors() > 0) {
        PrintLine(stderr, QStringLiteral("reconvert_dump: the reconversion reported %1 error(s)").arg(boxes.Errors()));
        return 1;
    }
    PrintLine(stdout, result.FileGroupTarget);
    return 0;
}
