#pragma once
// Runs a dump tool (convert_dump, reconvert_dump) as a program on the files
// gen_dump made, with the recorder type and firmware of their spec.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "foundation/logger_type.h"
#include "gen_dump_lib.h"

struct TToolRun {
    int ExitCode = -1;  // -1: the program did not end in time
    QString Out;
    QString Err;
};

inline TToolRun RunDumpTool(const QString& AProgram, const gendump::TGenDumpResult& AFiles,
                            const gendump::TGenDumpSpec& ASpec, const QString& AOut, const QStringList& AExtra = {})
{
    QProcess run;
    run.start(AProgram, QStringList{QStringLiteral("--type"), QString::number(int(ASpec.Type)),
                                    QStringLiteral("--version"), QString::number(ASpec.Version),
                                    QStringLiteral("--mid"), AFiles.MidPath, QStringLiteral("--rid"), AFiles.RidPath,
                                    QStringLiteral("--dad"), AFiles.DadPath, QStringLiteral("--out"), AOut} +
                            AExtra);
    TToolRun result;
    if (!run.waitForFinished(60000))
        return result;
    result.ExitCode = run.exitCode();
    result.Out = QString::fromLocal8Bit(run.readAllStandardOutput());
    result.Err = QString::fromLocal8Bit(run.readAllStandardError());
    return result;
}

// Makes the third temperature constant of the register image file APath
// (of recorder type AType) a quiet NaN in the x87 extended format: damaged
// constants the conversion checks.
inline bool SpoilTemperatureConstant(const QString& APath, TLoggerType AType)
{
    QFile image(APath);
    return image.open(QIODevice::ReadWrite) && image.seek(LoggerTypeTable[AType].TCA + 20 - 1) &&
           image.write(QByteArray::fromHex("00000000000000c0ff7f")) == 10;
}
