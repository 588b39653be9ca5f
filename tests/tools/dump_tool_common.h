#pragma once
// What convert_dump and reconvert_dump share: the console lines, the six
// options that name the recorder and its files, and the recorder made
// current from its images as the main window identifies it.
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "conversion/result_run.h"
#include "foundation/current_logger.h"
#include "foundation/program_folder.h"
#include "foundation/global_variables.h"
#include "foundation/logger_type.h"
#include "foundation/register_image_ops.h"
#include "foundation/veltara_utils.h"
#include "link/identity_flags.h"

// Prints a text as lines (a CR ends a line too).
inline void PrintLine(FILE* AStream, const QString& AText)
{
    QString text = AText;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(AStream, "%s\n", text.toLocal8Bit().constData());
}

// The error line "AProgram: AText"; returns the exit code of bad arguments
// or files.
inline int DumpToolFailure(const char* AProgram, const QString& AText)
{
    PrintLine(stderr, QLatin1String(AProgram) + QStringLiteral(": ") + AText);
    return 2;
}

// With ORBANEL_RUN_CUT_AT=N in the environment the program ends at once
// (exit code 9, nothing cleaned up) at the N-th step of its result run that
// changes the disk, as a program killed there would; each step is listed on
// stderr ("run step N: <step> <file>"), so N=0 lists them all.
// With ORBANEL_HOME set, that is the program folder (its event log).
inline void InstallRunCutHook()
{
    if (!qEnvironmentVariableIsEmpty("ORBANEL_HOME"))
        InitProgramFolder({});
    if (!qEnvironmentVariableIsSet("ORBANEL_RUN_CUT_AT"))
        return;
    const int cutAt = qEnvironmentVariableIntValue("ORBANEL_RUN_CUT_AT");
    ResultRunStepHook() = [cutAt, n = 0](const char* AStep, const QString& APath) mutable {
        ++n;
        std::fprintf(stderr, "run step %d: %s %s\n", n, AStep, APath.toLocal8Bit().constData());
        std::fflush(stderr);
        if (n == cutAt)
            ::_exit(9);
    };
}

// The recorder and its files as the command line names them.
struct TDumpToolArguments {
    int Type = 0;
    int Version = 0;
    QString Mid;
    QString Rid;
    QString Dad;  // absolute
    QString Out;  // absolute, made
};

// The options every dump tool takes: --type, --version, --mid, --rid,
// --dad and --out (AOutText: what the folder is for).
class TDumpToolOptions {
public:
    explicit TDumpToolOptions(const QString& AOutText)
        : Type(QStringLiteral("type"), QStringLiteral("Recorder type 0..44."), QStringLiteral("N")),
          Version(QStringLiteral("version"), QStringLiteral("Firmware version."), QStringLiteral("V")),
          Mid(QStringLiteral("mid"), QStringLiteral("Measurement image."), QStringLiteral("FILE")),
          Rid(QStringLiteral("rid"), QStringLiteral("Recorder image."), QStringLiteral("FILE")),
          Dad(QStringLiteral("dad"), QStringLiteral("Raw dump."), QStringLiteral("FILE")),
          Out(QStringLiteral("out"), AOutText, QStringLiteral("DIR"))
    {
    }

    // The tool's description, --help and these options, before any of the
    // tool's own.
    void AddTo(QCommandLineParser& AParser, const QString& ADescription) const
    {
        AParser.setApplicationDescription(ADescription);
        AParser.addHelpOption();
        AParser.addOptions({Type, Version, Mid, Rid, Dad, Out});
    }

    // The values, checked, and the result folder made; false with AError.
    bool Read(const QCommandLineParser& AParser, TDumpToolArguments& AArguments, QString& AError) const
    {
        for (const QCommandLineOption* option : {&Type, &Version, &Mid, &Rid, &Dad, &Out})
            if (!AParser.isSet(*option)) {
                AError = QStringLiteral("--%1 is required").arg(option->names().constFirst());
                return false;
            }
        bool ok = false;
        AArguments.Type = AParser.value(Type).toInt(&ok);
        if (!ok || !IsLoggerTypeOrdinal(AArguments.Type)) {
            AError = QStringLiteral("--type must be 0..44");
            return false;
        }
        AArguments.Version = AParser.value(Version).toInt(&ok);
        if (!ok || AArguments.Version < 0 || AArguments.Version > 255) {
            AError = QStringLiteral("--version must be 0..255");
            return false;
        }
        AArguments.Mid = AParser.value(Mid);
        AArguments.Rid = AParser.value(Rid);
        AArguments.Dad = QFileInfo(AParser.value(Dad)).absoluteFilePath();
        AArguments.Out = QFileInfo(AParser.value(Out)).absoluteFilePath();
        if (!QDir().mkpath(AArguments.Out)) {
            AError = QStringLiteral("cannot create %1").arg(AArguments.Out);
            return false;
        }
        return true;
    }

    const QCommandLineOption Type, Version, Mid, Rid, Dad, Out;
};

inline bool ReadDumpToolImage(const QString& APath, TRegisterImage& AImage)
{
    AImage.Clear();
    int count = 0;
    return TVLFile::ReadBinaryFileToBufferStartingFromIndex1(APath, AImage, count) && count > 0;
}

// The recorder as the main window identifies it from its files: the
// recorder image, then the measurement's image as opening a measurement
// applies it (version, sub-type, variants, sequence number). The sequence
// is the one the image names, as after a retrieval. Every type can be made
// current here, whatever the application offers. False with AError.
inline bool LoadDumpToolRecorder(const TDumpToolArguments& AArguments, QString& AError)
{
    RArrayOfLoggerType types;
    for (int t = 0; t < LoggerTypeCount; ++t)
        types.push_back(static_cast<TLoggerType>(t));
    CreateCurrentLogger(types);
    CurrentLogger().SetTypeNr(static_cast<TLoggerType>(AArguments.Type));

    const auto read = [&AError](const QString& APath, TRegisterImage& AImage) {
        if (ReadDumpToolImage(APath, AImage))
            return true;
        AError = QStringLiteral("cannot read %1").arg(APath);
        return false;
    };
    if (!read(AArguments.Mid, MIDImage()) || !read(AArguments.Rid, RIDImage()))
        return false;

    ApplyRidIdentity();
    CurrentLogger().SetRecorderName();
    ApplyMidIdentity();
    if (CurrentLogger().RecVersion() != AArguments.Version) {
        AError = QStringLiteral("the measurement image is of firmware %1, not %2")
                     .arg(CurrentLogger().RecVersion())
                     .arg(AArguments.Version);
        return false;
    }
    CurrentLogger().SetSequenceNumber(ImageSequenceNumber());
    SetMagneticVersionFlags();
    ReadImageExtras(MIDImage());
    return true;
}
