#pragma once
#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

#include "data/histogram.h"
#include "foundation/ui/master_form.h"

class QBarSeries;
class QBarSet;
class QButtonGroup;
class QChart;
class QChartView;
class QGraphicsSimpleTextItem;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPrinter;
class QPushButton;
class QRadioButton;
class TDataOld;

// A series of the chart as the histogram dialog shows it.
struct THistogramSeries {
    QString Title;
    QColor Color;
    bool Active = true;
    int Decimals = 0;
};

// "Histogram and data statistics": for one series of a chart the bar chart
// of how its shown values are distributed (fixed classes or equal-width
// bins) and their nine statistics, with printing. The rules are in
// data/histogram.h; this form shows them. One dialog serves the program.
class THistogramDialog1 : public TMasterForm {
    Q_OBJECT
public:
    explicit THistogramDialog1(QWidget* AParent = nullptr);

    // Series i of ASeries is series i of AData. The values counted are
    // those shown for the bottom axis range [AAxisMin, AAxisMax]. AGrafType
    // is the histogram kind (GetHistogramKind). True when closed with Close.
    static bool Execute(const QString& AFileName, const TDataOld& AData, const std::vector<THistogramSeries>& ASeries,
                        bool AIsChartZoomed, int AGrafType, double AAxisMin, double AAxisMax);
    static THistogramDialog1* Instance();
    // Fills the dialog as Execute does, without showing it.
    void Prepare(const QString& AFileName, const TDataOld& AData, const std::vector<THistogramSeries>& ASeries,
                 bool AIsChartZoomed, int AGrafType, double AAxisMin, double AAxisMax);

    void RadioGroup1Click(int ASeriesNr);  // 1-based
    void UserRdoClick();
    void BinsEditChange();
    void PrintButtonClick();
    // The report's text columns in their order: application title, "File
    // name: ...", "Time range: ...", first and last row of the range (from
    // 1), then the nine statistics texts.
    QStringList ReportRow() const;
    void PaintReport(QPainter& APainter, const QRect& APage);

    const THistogramStatistics& Statistics() const { return FStats; }
    int SelectedSeriesNr() const { return FSelectedSeriesNr; }
    QStringList BarLabels() const;
    std::vector<double> BarValues() const;
    QString LeftAxisTitle() const;
    // The texts of the left axis' marks, bottom first.
    QStringList LeftAxisLabels() const;
    // The values shown over the bars (empty while they are hidden).
    QStringList BarMarks() const;

    QGroupBox* RadioGroup1;
    std::vector<QRadioButton*> RadioItems;
    QLabel* MaxLabel;
    QLabel* MinLabel;
    QLabel* RangeLabel;
    QLabel* PointsLabel;
    QLabel* MeanLabel;
    QLabel* MedianLabel;
    QLabel* ModeLabel;
    QLabel* StdDevLabel;
    QLabel* VarianceLabel;
    QRadioButton* DefaultRdo;
    QRadioButton* UserRdo;
    QLineEdit* BinsEdit;
    QLineEdit* MinEdit;
    QLineEdit* MaxEdit;
    QPushButton* PrintButton;
    QPushButton* CloseButton1;
    QChart* Chart1;
    QChartView* ChartView() const { return FChartView; }

private:
    void SetupChart();
    void UpdateVisualStatistics();
    void ShowBinSettings();
    void FitBarLabels();
    void PlaceBarMarks();
    QWidget* FRadioHost;
    // The values over the bars, in the bars' order: drawn by the dialog as
    // the series' own labels cannot take their number format.
    std::vector<QGraphicsSimpleTextItem*> FBarMarks;
    bool FBarMarksVisible = true;
    QChartView* FChartView;
    QButtonGroup* FRadioButtons;
    const TDataOld* FData = nullptr;
    std::vector<THistogramSeries> FSeries;
    std::vector<TBin> FBins;
    THistogramSwitches FSwitches;
    QString FFileName;
    double FAxisMin = 0;
    double FAxisMax = 0;
    bool IsChartZoomed = false;
    int FSelectedSeriesNr = -1;
    int FFirst = 0;
    int FLast = -1;
    THistogramStatistics FStats;
    bool FLoading = false;
};
