#pragma once
#include <QString>
#include <QStringList>

class QWidget;
class TMainForm;

// The View items that show files beside the current measurement and the
// program: the "Previous" items of Data Trend and Table and of Measurement
// Data, Out Of Range Data, Raw Data, the GPS texts, the register listings,
// Text files, the SNMS and production logs and the screenshots.
void BindViewItemCommands(TMainForm& AForm);

// The main window's open dialog ("OpenDialog2") as these items use it: a
// title, a start folder and one filter; the chosen files (several when
// AMultiple), empty when the user cancelled.
QStringList AskOpenFiles(QWidget* AParent, const QString& ATitle, const QString& AFolder, const QString& AFilter,
                         bool AMultiple = false);
