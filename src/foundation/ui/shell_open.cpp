/*
 * Opens a file through the desktop and turns a failure into a shell-style error code, whose text
 * goes into a message box. QDesktopServices reports only success or failure, so the code is worked
 * out here from what exists on disk. After an error the containing folder is opened instead, once
 * the message box call has returned.
 */
#include "foundation/ui/shell_open.h"

#include "foundation/message_box.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {
// Error codes as the shell reports them.
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
// Stands for any refusal by openUrl on a file that exists, since openUrl gives no reason.
constexpr int NoAssociation = 31;
}  // namespace

QString ShellOpenErrorText(int code)
{
    // Codes without a case give an empty string, so a new code used in ShellOpenFile needs its
    // text here.
    switch (code) {
    case 0: return QStringLiteral("The operating system is out of memory or resources.");
    case 2: return QStringLiteral("The specified file was not found.");
    case 3: return QStringLiteral("The specified path was not found.");
    case 5: return QStringLiteral("The operating system denied access to the specified file.");
    case 8: return QStringLiteral("There was not enough memory to complete the operation.");
    case 11: return QStringLiteral("The .exe file is invalid (non-Win32 .exe or error in .exe image).");
    case 26: return QStringLiteral("A sharing violation occurred.");
    case 27: return QStringLiteral("The file name association is incomplete or invalid.");
    case 28: return QStringLiteral("The DDE transaction could not be completed because the request timed out.");
    case 29: return QStringLiteral("The DDE transaction failed.");
    case 30:
        return QStringLiteral(
            "The DDE transaction could not be completed because other DDE transactions were being processed.");
    case 31: return QStringLiteral("There is no application associated with the given file name extension.");
    case 32: return QStringLiteral("The specified DLL was not found.");
    default: return QString();
    }
}

void ShellOpenFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    // A relative name is resolved against the current directory, so folder is an absolute path
    // even for a bare file name.
    const QString folder = info.absolutePath();
    int code;
    // For /data/a.txt, a missing file in an existing /data gives 2, and a missing /data gives 3.
    if (!info.exists())
        code = QFileInfo(folder).isDir() ? FileNotFound : PathNotFound;
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())))
        code = NoAssociation;
    else
        return;

    ThreadSafeMessageBox(QCoreApplication::applicationName(), ShellOpenErrorText(code), MB_ICONERROR);
    // There is no portable way to ask a file manager to select one file, so
    // the folder is shown, with the file in it when it exists.
    if (QFileInfo(folder).isDir())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
