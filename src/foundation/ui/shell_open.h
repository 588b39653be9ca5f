#pragma once
#include <QString>

// Opens a file with the program the desktop associates with it.

// The text shown for a shell error code; empty for a code that means success.
QString ShellOpenErrorText(int code);

// Opens the file with its associated program. When that fails, shows the
// matching error text in a message box and then opens the file's folder in
// the file manager, when that folder exists.
void ShellOpenFile(const QString& fileName);
