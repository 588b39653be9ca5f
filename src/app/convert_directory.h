#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// "Convert All Files In Directory": which measurements of a folder are
// converted. For each recorder file (*.RID) the newest measurement that has
// its dump (.DAD) beside its MID file is taken; one converted before (its
// .DAB is there) is left alone unless the user wants those too.

struct TConvertDirectoryItem {
    QString RidFile;   // names in the folder, as found
    QString MidFile;
    int Sequence = 0;  // the measurement's number in front of the recorder's name
    bool Reconvert = false;  // no .DAB yet
    QString DatFile;   // N + base + ".DAT"
    QString DabFile;   // N + base + ".DAB"
};

struct TConvertDirectoryPlan {
    std::vector<TConvertDirectoryItem> Items;
    // Set when a measurement's number is not a whole number; the
    // conversion stops there.
    QString Error;
};

// AFileNames: the names of the files in the folder (no paths). Extensions
// match without regard to case.
TConvertDirectoryPlan PlanDirectoryConversion(const QStringList& AFileNames, bool AViewOld);

// What converting a folder calls on the program: the main window's opening
// of a stored measurement, its reconversion and its data view.
struct TConvertDirectorySeams {
    // Opens the recorder file and then its measurement (paths); false when
    // either was refused.
    std::function<bool(const QString& ARidFile, const QString& AMidFile)> OpenMeasurement;
    // Reconverts the measurement just opened.
    std::function<void()> Reconvert;
    // Shows a file in the data window: kind 1 .DAT, 4 .DAB.
    std::function<void(const QString&, int)> ViewData;
    // The error that stopped the conversion (a measurement number that is
    // not a whole number).
    std::function<void(const QString&)> Error;
};

struct TConvertDirectoryOptions {
    bool ViewOld = false;  // also the measurements converted before
    bool ViewDAT = false;
    bool ViewDAB = false;
};

// Converts the newest measurement of every recorder file in APath (see
// PlanDirectoryConversion): opened, reconverted unless converted before,
// then shown as the options say. False when the folder's names stopped it.
bool ConvertDirectory(const QString& APath, const TConvertDirectoryOptions& AOptions,
                      const TConvertDirectorySeams& ASeams);
