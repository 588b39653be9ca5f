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
QString InitProgramFolder(const QStringList& arguments);

// The registered program folder (empty until InitProgramFolder or
// SetProgramFolder ran).
QString ProgramFolder();
void SetProgramFolder(const QString& path);

// Path of an entry inside the program folder, e.g. ProgramFile("log").
QString ProgramFile(const QString& relative);
