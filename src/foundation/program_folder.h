#pragma once
#include <QString>
#include <QStringList>

// The program folder holds everything the program keeps beside itself:
// log, Filters, Scripts, Groups, NMS, Templates, per-type settings,
// Templets.INI, UserPath.INI ...
//
// Chosen once at start-up: "--home DIR" on the command line, else the
// environment variable ORBANEL_HOME, else the per-user application data
// folder. The folder is created when missing.

// Works out the program folder from the command line arguments (without
// the program name) and the environment. Does not create it.
QString ResolveProgramFolder(const QStringList& arguments);

// Resolves, creates and registers the program folder; returns its path
// (absolute, with '/' separators, no trailing slash). Empty on failure.
// Also takes the program's file name (ProgramFilePath) at this start.
QString InitProgramFolder(const QStringList& arguments);

// The registered program folder (empty until InitProgramFolder or
// SetProgramFolder ran).
QString ProgramFolder();
void SetProgramFolder(const QString& path);

// Path of an entry inside the program folder, e.g. ProgramFile("log").
QString ProgramFile(const QString& relative);

// The running program's file (empty while there is no application object).
// Qt works it out on its first request and keeps it, and that first request
// is not safe from several threads at once: the name is taken here once,
// under a lock, and InitProgramFolder takes it before any worker runs.
// Everything that asks for the program's file asks here.
QString ProgramFilePath();
