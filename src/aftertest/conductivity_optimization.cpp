/*
 * Checks or refits the calibration polynomial of each recorder in a list and writes how far it
 * lies from the reference values. The samples are averaged per point, sorted, converted for
 * conductivity lists and filled up with interpolated points; the coefficients are then read or
 * fitted and evaluated at each raw value. OptimizeConductivityCalibration drives the other
 * functions in that order and works in two stages: it collects the results of all recorders in
 * memory, then writes them. RunConductivityOptimization calls it twice per list, first with the
 * stored coefficients and then with a fit.
 */
#include "aftertest/conductivity_optimization.h"

#include <QFileInfo>
#include <cmath>
#include <limits>

#include "aftertest/salinity.h"
#include "data/data_set.h"
#include "foundation/format_helpers.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "foundation/veltara_utils.h"

namespace {

// y0 + (y1 - y0) (x - x0) / (x1 - x0), in double as the densified points
// have always been computed.
double LinearInterpolate(double X, double X0, double Y0, double X1, double Y1)
{
    // X0 and X1 must differ. InterpolateCalibrationPoints keeps to this, as it only gets here for
    // a gap of at least one step.
    return Y0 + (Y1 - Y0) * (X - X0) / (X1 - X0);
}

bool IsStationaryCalibrationType(TLoggerType AType)
{
    return AType == PelluneCTDnr || AType == PelluneTDNr || AType == PelluneTiltNr || AType == PelluneCompassNr;
}

QString ItemFile(const QString& AFolder, const QString& AItemNr, const QString& AExt)
{
    return AFolder + QLatin1Char('/') + AItemNr + AExt;
}

}  // namespace

TCalibrationKind CalibrationKindOfList(const QString& AListFile)
{
    // Only the first letter of the extension decides. Another letter, or no extension, is not an
    // error here: it gives kind 3 with degree 0, and its "?" then goes into the names of the
    // companion files.
    const QString suffix = QFileInfo(AListFile).suffix();
    // Picked files match by extension whatever its case.
    const QChar letter = suffix.isEmpty() ? QChar() : suffix[0].toUpper();
    if (letter == QLatin1Char('H'))
        return {0, QLatin1Char('H'), QStringLiteral("Temp"), QStringLiteral("Temperature"), 5, clRed};
    if (letter == QLatin1Char('P'))
        return {1, QLatin1Char('P'), QStringLiteral("Press"), QStringLiteral("Pressure"), 5, clBlue};
    if (letter == QLatin1Char('S'))
        return {2, QLatin1Char('S'), QStringLiteral("Cond"), QStringLiteral("Conductivity"), 7, clGreen};
    return {3, QLatin1Char('?'), QStringLiteral("?"), QStringLiteral("?"), 0, clBlack};
}

TSca AverageConversionBins(const TSalinityConversions& AConversions)
{
    // Samples farther than one standard deviation from the mean are left out, and the rest are
    // averaged again. Raw values 10, 10, 10 and 20 have mean 12.5 and deviation about 4.33, so the
    // band is 8.17 to 16.83 and the point gets 10. The reference value is that of the point's
    // first sample.
    TSca points;
    for (const TSalinityConversion& p : AConversions) {
        const size_t m = p.Bin.size();
        long double mean = 0;
        for (int32_t b : p.Bin)
            mean += b;
        // This needs at least one sample per point, which ReadSalinityConversions ensures by
        // refusing a count below 1.
        mean /= static_cast<long double>(m);
        long double var = 0;
        for (int32_t b : p.Bin)
            var += (b - mean) * (b - mean);
        const long double s = std::sqrt(var / static_cast<long double>(m));
        long double sum = 0;
        int count = 0;
        for (int32_t b : p.Bin)
            if (mean - s <= b && b <= mean + s) {
                sum += b;
                ++count;
            }
        points.Add(p.Conductivity.empty() ? 0 : p.Conductivity[0], count ? sum / count : mean);
    }
    return points;
}

void SortByReference(TSca& APoints)
{
    // Both arrays are swapped together, so a reference keeps its raw value. The strict comparison
    // leaves points with equal references in their order, and a pass without a swap ends the sort
    // early.
    const int n = APoints.Count();
    for (int pass = 0; pass < n; ++pass) {
        bool swapped = false;
        for (int i = 0; i + 1 < n; ++i)
            if (APoints.Conductivity[i + 1] < APoints.Conductivity[i]) {
                std::swap(APoints.Conductivity[i], APoints.Conductivity[i + 1]);
                std::swap(APoints.Bin[i], APoints.Bin[i + 1]);
                swapped = true;
            }
        if (!swapped)
            break;
    }
}

TSci InterpolateCalibrationPoints(const TSca& APoints, int AStep, qint64 AMaxAdded, const QString& AFileName)
{
    TSci out;
    if (APoints.Count() == 0)
        return out;
    // How many points the gaps ask for, before any is made.
    qint64 total = 0;
    // The sum is tested after each gap, so one wild raw value stops the run before memory is spent
    // on its points. AStep must not be zero.
    for (int i = 1; i < APoints.Count(); ++i) {
        const long double d = APoints.Bin[i - 1] - APoints.Bin[i];
        total += static_cast<qint64>(std::fabs(std::trunc(d / AStep)));
        if (total > AMaxAdded)
            throw EConvertError(QStringLiteral("%1: the raw values of points %2 and %3 (%4 and %5) are too far apart "
                                               "for steps of %6: more than %7 points between the points in all")
                                    .arg(AFileName)
                                    .arg(i)
                                    .arg(i + 1)
                                    .arg(static_cast<double>(APoints.Bin[i - 1]))
                                    .arg(static_cast<double>(APoints.Bin[i]))
                                    .arg(AStep)
                                    .arg(AMaxAdded));
    }
    out.Add(APoints.Conductivity[0], APoints.Bin[0]);
    for (int i = 1; i < APoints.Count(); ++i) {
        const long double d = APoints.Bin[i - 1] - APoints.Bin[i];
        // A gap takes as many new points as whole steps fit in it, spread evenly. From 100 to 260
        // with a step of 50, d is -160, n is 3 and h is -40, so the new points lie at 140, 180 and
        // 220. Dividing by n + 1 keeps the spacing below the step.
        const qint64 n = static_cast<qint64>(std::fabs(std::trunc(d / AStep)));
        const long double h = d / (n + 1);
        long double r = APoints.Bin[i - 1];
        for (qint64 j = 0; j < n; ++j) {
            r -= h;
            out.Add(LinearInterpolate(static_cast<double>(r), static_cast<double>(APoints.Bin[i - 1]),
                                      static_cast<double>(APoints.Conductivity[i - 1]),
                                      static_cast<double>(APoints.Bin[i]), static_cast<double>(APoints.Conductivity[i])),
                    r);
        }
        // The measured point itself closes the gap, so rounding in r is not carried into the next
        // one.
        out.Add(APoints.Conductivity[i], APoints.Bin[i]);
    }
    return out;
}

TExtendedHC FitCalibrationPolynomial(const TSci& APoints, int ADegree)
{
    // PolyFit is given the number of coefficients, one more than the degree. The array has twelve
    // places whatever the degree, since all twelve are copied below; they start at zero.
    TExtendeds c(12, 0.0L);
    long double r = 0;
    PolyFit(APoints.Bin, APoints.Conductivity, ADegree + 1, APoints.Count(), c, r);
    TExtendedHC hc{};
    for (size_t i = 0; i < hc.size(); ++i)
        hc[i] = c[i];
    return hc;
}

std::unique_ptr<TData> CreateOptimizationData(const QString& APath, int ASerial, const TCalibrationKind& AKind)
{
    auto data = std::make_unique<TData>();
    data->AddMeta_Axis(0, AKind.LongName, AKind.Color, false);
    data->AddMeta_Axis(1, QStringLiteral("Diff"), clBlack, false);
    // The three series are numbered in the order in which OptimizeConductivityCalibration hands
    // over its values: reference, polynomial result, difference. Change both places together.
    data->AddMeta_Series(0, AKind.LongName + QStringLiteral(" Ref"), clPurple, 0, AKind.ShortName + QStringLiteral("Ref"),
                         4);
    const QString ck = QString(AKind.Letter) + QStringLiteral("CK");
    data->AddMeta_Series(1, AKind.LongName + QLatin1Char(' ') + ck, AKind.Color, 0, AKind.ShortName + ck, 4);
    data->AddMeta_Series(2, QStringLiteral("Diff"), clBlack, 1, QStringLiteral("Diff"), 4);
    data->ApplyMeta(*data);
    data->SetArrays(1024);
    data->SetRecorder(0, TavikCTDNr, ASerial);
    data->SetFullPath(APath);
    return data;
}

void OptimizeConductivityCalibration(const QString& AListFile, bool AFit, bool AAddRawSamples, int AStep,
                                     bool AIsType5, const TOptimizationViewer& AViewer)
{
    // Keeps the reports of different runs apart: KO for stored coefficients, KT for a fit, with a
    // 2 added when the raw samples take part. For a conductivity list, a fit with raw samples
    // gives a report with the extension .SKT2.
    const QString sfx = QString::fromLatin1(AFit ? "KT" : "KO") + (AAddRawSamples ? QStringLiteral("2") : QString());
    const QString folder = QFileInfo(AListFile).absolutePath();

    TCalibrations list;
    ReadCalibrationList(AListFile, list);
    std::vector<TOptimizationReport> reports(list.size());

    // One such recorder is enough to make the whole list read the .LAP table, and only a fitting
    // run looks for it.
    bool stationary = false;
    if (AFit)
        for (const TCalibration& c : list)
            if (IsStationaryCalibrationType(c.GetType())) {
                stationary = true;
                break;
            }
    const TCalibrationKind kind = CalibrationKindOfList(AListFile);
    const int D = kind.Degree;
    const QString L(kind.Letter);
    const bool conductivity = kind.Index == 2;

    bool keepTable = false;
    TLAPs table;
    if (stationary) {
        ReadResultTable(ChangeFileExt(AListFile, QStringLiteral(".LAP")), table);
        keepTable = true;
    } else if (AIsType5) {
        ReadResultTable(ChangeFileExt(AListFile, QStringLiteral(".LAS")), table);
        keepTable = true;
    }

    // Every input of every entry is read and checked, and every result
    // made, before the first file is written: a damaged file of the last
    // entry leaves the work files of the run before as they were.
    struct TItemResults {
        QString Item;
        TSca Averaged;         // the reference values as read
        TExtendeds Converted;  // conductivity lists: the converted references
        TSci Interpolated;
        TExtendedHC Hc{};
        long double MaxDiff = 0;
        long double MaxAt = 0;
        std::unique_ptr<TData> Data;
    };
    std::vector<TItemResults> results(list.size());
    for (size_t e = 0; e < list.size(); ++e) {
        const TCalibration& entry = list[e];
        TItemResults& res = results[e];
        const QString item = entry.ItemNr;
        CheckItemNr(AListFile, item);
        res.Item = item;

        const QString cdFile = ItemFile(folder, item, QLatin1Char('.') + L + QStringLiteral("CD"));
        TSalinityConversions conversions;
        ReadSalinityConversions(cdFile, conversions);

        TSca averaged = AverageConversionBins(conversions);
        SortByReference(averaged);
        // Copied before the conversion below replaces the references, since the CA table shows
        // them as read. The raw values and their order are the same for both.
        res.Averaged = averaged;

        if (conductivity) {
            long double t1 = 0, t2 = 0, t3 = 0;
            ReadSalinityTemperatures(ItemFile(folder, item, QLatin1Char('.') + L + QStringLiteral("CS")), t1, t2, t3);
            ConvertReferenceConductivities(averaged.Conductivity, res.Converted, t1, t3);
            averaged.Conductivity = res.Converted;
        }

        // A raw value mistyped by a few digits would ask for millions of
        // points: the points made may not outnumber the data file's bytes
        // plus a whole 16-bit sensor range.
        const qint64 maxAdded = QFileInfo(cdFile).size() + 65536;
        TSci points = InterpolateCalibrationPoints(averaged, AStep, maxAdded, cdFile);
        // This copy is taken early as well: the CI table shows the points without the raw samples
        // that may be added next.
        res.Interpolated = points;

        if (AAddRawSamples) {
            for (const TSalinityConversion& p : conversions)
                for (size_t s = 0; s < p.Bin.size(); ++s)
                    points.Add(p.Conductivity[s], p.Bin[s]);
            SortByReference(points);
        }

        TExtendedHC& hc = res.Hc;
        // A fit is checked here, although WriteConstantsFile checks it again, so that a bad one
        // stops the run before the first file is written. Without a fit the stored coefficients
        // are read, from .S11 for conductivity and from .HCC, for example, for temperature.
        if (AFit) {
            hc = FitCalibrationPolynomial(points, D);
            CheckConstantsFinite(ItemFile(folder, item, QLatin1Char('.') + L + QStringLiteral("CK")), hc);
        } else
            ReadConstantsFile(ItemFile(folder, item, conductivity ? QStringLiteral(".S11") : QLatin1Char('.') + L + QStringLiteral("CC")),
                              hc);

        // For a floating type min() is the smallest positive normal value, so the search starts
        // just above zero. The strict comparison below keeps the first of equal maxima, and maxAt
        // stays 0 if no difference exceeds the start value.
        long double maxDiff = std::numeric_limits<long double>::min();
        long double maxAt = 0;
        long double sum = 0;
        res.Data = CreateOptimizationData(ItemFile(folder, item, QStringLiteral(".DAT_") + sfx), entry.SerialNr(), kind);
        for (int k = 0; k < points.Count(); ++k) {
            const long double v = EvaluateExtendedPolynomial(hc, D, points.Bin[k]);
            const long double diff = v - points.Conductivity[k];
            res.Data->Add(k + 1, static_cast<double>(points.Bin[k]),
                          {static_cast<double>(points.Conductivity[k]), static_cast<double>(v), static_cast<double>(diff)});
            sum += std::fabs(diff);
            if (std::fabs(diff) > maxDiff) {
                maxDiff = std::fabs(diff);
                maxAt = points.Conductivity[k];
            }
        }
        res.MaxDiff = maxDiff;
        res.MaxAt = maxAt;

        if (keepTable) {
            const QString serial = entry.SerialFull();
            // The pointer into the table stays valid while this entry is handled, because the
            // table grows only before the pointer is set to its last row.
            TLAP* row = nullptr;
            for (TLAP& r : table)
                if (r.Columns.value(0) == serial) {
                    row = &r;
                    break;
                }
            if (!row) {
                if (static_cast<int>(table.size()) == MaxResultTableRows)
                    throw EConvertError(QStringLiteral("%1: the result table would exceed %2 rows")
                                            .arg(AListFile)
                                            .arg(MaxResultTableRows));
                TLAP added;
                added.Columns = QStringList(AIsType5 ? D + 9 : D + 10, QString());
                added.Columns[0] = serial;
                table.push_back(added);
                row = &table.back();
            }
            const int needed = AIsType5 ? D + 9 : D + 10;
            // TLAP writes to cells by index, so a row that came from the file is measured before
            // it is filled.
            if (row->Columns.size() < needed)
                throw EConvertError(QStringLiteral("%1: the result table's row of %2 has %3 cells; %4 are needed for "
                                                   "the accuracy and the coefficients")
                                        .arg(AListFile, serial)
                                        .arg(row->Columns.size())
                                        .arg(needed));
            row->HC(hc, D);
            // Differences go into the table times 1000: 0.0123 is written as 12.
            row->Accuracy(static_cast<double>(maxDiff * 1000));
            row->Reference(static_cast<double>(maxAt));
            row->AccuracyAvg(points.Count() ? static_cast<double>(sum / points.Count() * 1000) : 0.0);
        }

        reports[e].ItemNr = item;
        reports[e].Max = maxDiff;
        reports[e].Conductivity = maxAt;
    }

    // The CA, CO and CI names carry no run suffix, so a second run over the same list replaces the
    // tables of the first.
    for (TItemResults& res : results) {
        const QString& item = res.Item;
        WriteColumnTable(ItemFile(folder, item, QLatin1Char('.') + L + QStringLiteral("CA")),
                         {res.Averaged.Conductivity, res.Averaged.Bin});
        if (conductivity)
            WriteColumnTable(ItemFile(folder, item, QLatin1Char('.') + L + QStringLiteral("CO")),
                             {res.Converted, res.Averaged.Bin});
        WriteColumnTable(ItemFile(folder, item, QLatin1Char('.') + L + QStringLiteral("CI")),
                         {res.Interpolated.Conductivity, res.Interpolated.Bin});
        if (AFit)
            WriteConstantsFile(ItemFile(folder, item, QLatin1Char('.') + L + QStringLiteral("CK")), res.Hc);

        WriteCoefficientReport(ItemFile(folder, item, QLatin1Char('.') + L + sfx), res.Hc, D, res.MaxAt, res.MaxDiff);

        res.Data->SetChart(QStringLiteral("_") + sfx, QString());
        res.Data->WriteToFile(QString(FieldSeparatorChar()), DataFormatSettings());
        // The data must be written before this: the viewer takes it over, and res.Data is empty
        // afterwards. Without a viewer it is freed with the results.
        if (AViewer.OpenGraph)
            AViewer.OpenGraph(std::move(res.Data));
    }

    // Stable exchange sort by ascending Max.
    for (size_t pass = 0; pass < reports.size(); ++pass) {
        bool swapped = false;
        for (size_t i = 0; i + 1 < reports.size(); ++i)
            if (reports[i + 1].Max < reports[i].Max) {
                std::swap(reports[i], reports[i + 1]);
                swapped = true;
            }
        if (!swapped)
            break;
    }

    // The summary lists the recorder with the largest error last. For a list named run.S01, a fit
    // without raw samples writes it to run._KT.
    const QString summary = ChangeFileExt(AListFile, QStringLiteral("._") + sfx);
    QStringList lines;
    lines << QFileInfo(summary).absoluteFilePath() << QString();
    lines << QStringLiteral("Item nr.\tMax ") + kind.ShortName + QStringLiteral(" (abs)\t@") + kind.ShortName;
    for (const TOptimizationReport& r : reports)
        lines << r.ItemNr + QLatin1Char('\t') + FloatToStrWidth(6, 4, 1, static_cast<double>(r.Max)) + QLatin1Char('\t')
                + FloatToStrWidth(6, 4, 1, static_cast<double>(r.Conductivity));
    WriteTextFileLines(summary, lines);
    if (AViewer.ShowText)
        AViewer.ShowText(summary);

    // The table goes to another extension than the one it was read from, so the next run starts
    // from the same rows again.
    if (keepTable)
        WriteResultTable(ChangeFileExt(AListFile, AIsType5 ? QStringLiteral(".LS1") : QStringLiteral(".LP1")), table);
}

void RunConductivityOptimization(const QStringList& AListFiles, TLoggerType ACurrentType,
                                 const TOptimizationViewer& AViewer)
{
    // The run with stored coefficients comes first, and an exception from it also stops the fit
    // and the lists that follow. Both CTD types work without the raw samples, and only TavikCTDNr
    // can lead to the .LAS table.
    const bool ctd = ACurrentType == TavikCTDNr || ACurrentType == TavikLogicCTDNr;
    const bool type5 = ACurrentType == TavikCTDNr;
    for (const QString& file : AListFiles) {
        if (ctd) {
            OptimizeConductivityCalibration(file, false, false, 50, type5, AViewer);
            OptimizeConductivityCalibration(file, true, false, 50, type5, AViewer);
        } else {
            OptimizeConductivityCalibration(file, false, true, 50, false, AViewer);
            OptimizeConductivityCalibration(file, true, true, 50, false, AViewer);
        }
    }
}
