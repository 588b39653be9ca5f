#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "aftertest/calibration_files.h"
#include "data/colors.h"

class TData;

// The calibration optimisation of a calibration result list: for every
// recorder of the list the reference points are averaged, densified,
// evaluated with the recorder's present polynomial (load run) or a newly
// fitted one (fit run), and reported. The list's extension names the
// channel: ".HTD" temperature, ".PPD" pressure, ".SSM" conductivity.

// Per-channel constants, by the letter after the extension's point.
struct TCalibrationKind {
    int Index;           // 0 temperature, 1 pressure, 2 conductivity, 3 unknown
    QChar Letter;        // "H", "P", "S", "?"
    QString ShortName;   // "Temp", "Press", "Cond", "?"
    QString LongName;    // "Temperature", "Pressure", "Conductivity", "?"
    int Degree;          // 5, 5, 7, 0
    TColor Color;
};
TCalibrationKind CalibrationKindOfList(const QString& AListFile);

// Point sets: parallel reference and raw values.
struct TSca {
    TExtendeds Conductivity;
    TExtendeds Bin;
    int Count() const { return static_cast<int>(Bin.size()); }
    void Add(long double AConductivity, long double ABin)
    {
        Conductivity.push_back(AConductivity);
        Bin.push_back(ABin);
    }
};
using TSci = TSca;

// Largest deviation of one recorder and where it occurred.
struct TOptimizationReport {
    QString ItemNr;
    long double Max = 0;
    long double Conductivity = 0;
};

// Per point: the reference of its first sample, and the mean of the raw
// values within one standard deviation of their mean.
TSca AverageConversionBins(const TSalinityConversions& AConversions);
// Stable exchange sort by ascending reference value.
void SortByReference(TSca& APoints);
// The pairs with points every AStep raw units between neighbours. Throws
// EConvertError (naming AFileName) when the gaps ask for more than
// AMaxAdded points in all.
TSci InterpolateCalibrationPoints(const TSca& APoints, int AStep, qint64 AMaxAdded, const QString& AFileName);
// The fitted polynomial of degree ADegree (raw -> value), higher places 0.
TExtendedHC FitCalibrationPolynomial(const TSci& APoints, int ADegree);
// The empty data set of a recorder's evaluation.
std::unique_ptr<TData> CreateOptimizationData(const QString& APath, int ASerial, const TCalibrationKind& AKind);

// Where the run's windows go: each evaluated data set (the viewer keeps it)
// and the summary. Either may be empty.
struct TOptimizationViewer {
    std::function<void(std::unique_ptr<TData>)> OpenGraph;
    std::function<void(const QString&)> ShowText;
};

// One run over one list. Every input of every entry is read and checked
// before the first file is written: an input error ends it with every file
// as it was; an output error ends it (files written so far stay). AIsType5: the current recorder is a type 5 CTD tag,
// whose result table is the ".LAS".
void OptimizeConductivityCalibration(const QString& AListFile, bool AFit, bool AAddRawSamples, int AStep,
                                     bool AIsType5, const TOptimizationViewer& AViewer);

// The menu command's two runs over each list for the current recorder type.
void RunConductivityOptimization(const QStringList& AListFiles, TLoggerType ACurrentType,
                                 const TOptimizationViewer& AViewer);
