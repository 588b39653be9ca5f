#pragma once
#include <QString>

// Helpers shared by the test executables.

// Path of a file under tests/fixtures.
QString FixturePath(const QString& name);

// The temporary program folder of this test run (created by the test main).
QString TestProgramFolder();

// A fresh empty folder under the run's temporary folder.
QString MakeTempDir(const QString& hint = QString());

// Reads a whole file as bytes; fails the calling test when it is missing.
QByteArray ReadAll(const QString& path);
