#pragma once
#include <QStringList>

class TMainForm;

// The production menu's calibration and after-test commands: Conductivity
// Optimization, ARC > New RBD, After test and BrakkaTX AfterTest.
void BindAfterTestCommands(TMainForm& AForm);

// The open dialog of calibration result lists ("Select ARC file"), several
// files, starting in the window's import folder; empty when cancelled.
QStringList SelectArcFiles(TMainForm& AForm);

// The Arc ID asked for by both after-test commands; empty when cancelled or
// refused (it must be a plain file name: letters, digits, "-" and "_").
QString AskArcID(TMainForm& AForm);
