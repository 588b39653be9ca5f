#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "aftertest/after_test_services.h"
#include "aftertest/after_test_values.h"

// After-test evaluation: every converted data file (.DAT) of a batch's
// folder is compared with reference values taken at known times, and one
// result line per recorder goes to the batch's report, the folder's file
// Arc ID + ".SPT" (created with a header, appended to afterwards).

// G(P, E): at most P significant digits, fixed notation unless the number
// needs more than P integer digits or is below 0.00001, else scientific with
// at least E (at most 4) exponent digits; the program's number format.
QString GeneralNumberText(double AValue, int APrecision, int AExponentDigits);

// The part shared by the three evaluators: a table of channels and the
// report's layout.
class TAfterTestEvaluator {
public:
    virtual ~TAfterTestEvaluator() = default;
    // Evaluates every .DAT file of aFolder into the report. The first error
    // ends the evaluation (EFileError or EConvertError naming the file and
    // line); lines written before stay.
    void ProcessData(const QString& aFolder);

protected:
    struct TChannel {
        QString Name;   // by which FormatDeviation looks it up
        QString Label;  // of its reference line in the header
        int Field;      // of a data row (0 the row number, 1 the time)
        bool Scaled;    // deviation x 1000 (temperatures, pressure, light)
        TRefValue Ref;
        bool Checked;
    };
    // A result cell: a channel, or the pressure's percent of full scale (-1);
    // width 0 is not padded.
    struct TCell {
        int Channel;
        int Width;
    };
    TAfterTestEvaluator(QString aArcID, std::shared_ptr<IReadFile> aReadFile,
                        std::shared_ptr<IRemoveHeaderData> aRemoveHeader, std::shared_ptr<ISearchFolder> aSearchFolder,
                        TStringIndex* aStringIndex, TGetPadding* aGetPadding);

    QString FArcID;
    std::vector<TChannel> FChannels;
    int FPressure = 1;             // channel of the full-scale percent
    double FMaxPressCal = 0;
    bool FHasChecks = true;        // the transmitter has no selection
    int FNameWidth = 13;
    std::vector<TCell> FCells;
    QString FColumnHeader;
    bool FResultsLine = false;     // "Results:" above the columns
    int FRefPrecision = 15, FRefExponent = 0;
    int FPercentExponent = 1;

private:
    std::vector<double> CalcDeviations(const QString& aFile, const QStringList& aLines) const;
    double ValueAtRefTime(const QString& aFile, const QStringList& aLines, const TChannel& aChannel) const;
    QString FormatDeviation(const QString& aName, const std::vector<double>& aDeviations) const;
    QString FormatPercentFS(const std::vector<double>& aDeviations) const;
    QString RefValueText(const QString& aName) const;
    void WriteReport(const QString& aFolder, const std::vector<double>& aDeviations, const QString& aName) const;

    std::shared_ptr<IReadFile> FReadFile;
    std::shared_ptr<IRemoveHeaderData> FRemoveHeaderData;
    std::shared_ptr<ISearchFolder> FSearchFolder;
    TStringIndex* FStringIndex;
    TGetPadding* FGetPadding;
};

// The stationary tilt recorder: temperature, pressure, pitch, roll, tilt.
class TTiltTest : public TAfterTestEvaluator {
public:
    TTiltTest(const QString& aArcID, const TTiltRefValues& aTilRefValues, std::shared_ptr<IReadFile> aReadFile,
              std::shared_ptr<IRemoveHeaderData> aRemoveHeader, std::shared_ptr<ISearchFolder> aSearchFolder,
              TStringIndex* aStringIndex, const TTiltCheckedTypes& aCheckedTypes, TGetPadding* aGetPadding);
    void ProcessTiltData(const QString& aFilePath) { ProcessData(aFilePath); }
};

// The satellite pop-up tag: temperature, inner temperature, pressure,
// light, X, Y, Z.
class TPtHverixAfterTest : public TAfterTestEvaluator {
public:
    TPtHverixAfterTest(const QString& aArcID, const TPTHverixRefValues& aPTHverixRefValues,
                       std::shared_ptr<IReadFile> aReadFile, std::shared_ptr<IRemoveHeaderData> aRemoveHeader,
                       std::shared_ptr<ISearchFolder> aSearchFolder, TStringIndex* aStringIndex,
                       const TPtHverixCheckedTypes& aCheckedTypes, TGetPadding* aGetPadding);
};

// The acoustic transmitter: temperature and pressure.
class TBrakkaTXAfterTest : public TAfterTestEvaluator {
public:
    TBrakkaTXAfterTest(const QString& aArcID, const TBrakkaTxRefValues& aBrakkaTXRefValues,
                       std::shared_ptr<IReadFile> aReadFile, std::shared_ptr<IRemoveHeaderData> aRemoveHeader,
                       std::shared_ptr<ISearchFolder> aSearchFolder, TStringIndex* aStringIndex,
                       TGetPadding* aGetPadding);
};
