/*
 * Picks the program folder, registers it and builds paths inside it. InitProgramFolder runs the
 * whole path: resolve, create, register, then fetch the program's file name. The folder string has
 * no lock, so it must be set before other threads read it; the file name is kept apart, under its
 * own mutex.
 */
#include "foundation/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <mutex>

namespace {
QString& programFolderValue()
{
    static QString value;
    return value;
}

struct TProgramFileState {
    std::mutex lock;
    QString path;
};

TProgramFileState& programFileState()
{
    static TProgramFileState s;
    return s;
}
}  // namespace

QString ResolveProgramFolder(const QStringList& arguments)
{
    // The first usable "--home" from the left wins, in either form; one that ends the list has no
    // value and is passed over.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--home") && i + 1 < arguments.size())
            return QDir::cleanPath(QDir(arguments.at(i + 1)).absolutePath());
        if (a.startsWith(QLatin1String("--home=")))
            return QDir::cleanPath(QDir(a.mid(7)).absolutePath());
    }
    const QString env = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ORBANEL_HOME"));
    if (!env.isEmpty())
        return QDir::cleanPath(QDir(env).absolutePath());
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString InitProgramFolder(const QStringList& arguments)
{
    const QString path = ResolveProgramFolder(arguments);
    // mkpath also succeeds when the folder exists already; a failure leaves the registered folder
    // unchanged.
    if (path.isEmpty() || !QDir().mkpath(path))
        return QString();
    SetProgramFolder(path);
    // Known from the start, so no worker is the first to ask.
    ProgramFilePath();
    return path;
}

QString ProgramFolder()
{
    return programFolderValue();
}

void SetProgramFolder(const QString& path)
{
    programFolderValue() = QDir::cleanPath(path);
}

QString ProgramFile(const QString& relative)
{
    return QDir(programFolderValue()).filePath(relative);
}

QString ProgramFilePath()
{
    TProgramFileState& s = programFileState();
    const std::lock_guard<std::mutex> guard(s.lock);
    // Without an application object nothing is kept, so a later call can still fill the path in.
    if (s.path.isEmpty() && QCoreApplication::instance())
        s.path = QCoreApplication::applicationFilePath();
    return s.path;
}
