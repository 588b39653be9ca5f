#pragma once
#include <QString>

// The key that gathers files into one tabbed viewer window: the file name
// without folder and extension (the extension in upper case, with its dot,
// in the atKestrova application), from its first capital letter on. So
// 5T1234.DAT and 12$5T1234.DAT share the window T1234; 0815.TXT has 0815.
QString GetWindowKey(const QString& AFileName);
