/*
 * Shows how the displayed values of one chart series are distributed, as bars with nine
 * statistics, and prints that view. Prepare loads the series and the data set; choosing another
 * series, switching between Default and User or editing a bin field then ends in SetupChart, which
 * recalculates FStats and rebuilds bars, axes, marks and labels from it. FBins holds the bin
 * settings of each series until the next Prepare. Series numbers count from 1, with -1 for none,
 * while the vectors count from 0. FLoading must be set while code fills the bin controls, as their
 * signals would otherwise write into FBins.
 */
#include "data/ui/histogram_dialog.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QFontMetrics>
#include <algorithm>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QCategoryAxis>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "data/data_set.h"
#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/general_type.h"

namespace {

// Bar colours: the series' colour, with four strong colours softened.
QColor BarColor(const QColor& AColor)
{
    // rgb() carries the alpha in its top byte; the mask drops it so that the cases compare red,
    // green and blue alone.
    const QRgb rgb = AColor.rgb() & 0xFFFFFF;
    switch (rgb) {
    case 0xFF0000: return QColor(0xC7, 0x36, 0x2E);
    case 0x008000: return QColor(0x7E, 0xC4, 0x84);
    case 0xFF80FF: return QColor(0xFF, 0xF0, 0xF5);
    case 0x0000FF: return QColor(0x41, 0x69, 0xE1);
    default: return AColor;
    }
}

}  // namespace

THistogramDialog1::THistogramDialog1(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Histogram and data statistics"));
    resize(820, 520);
    auto* main = new QHBoxLayout(this);

    Chart1 = new QChart;
    Chart1->legend()->hide();
    FChartView = new QChartView(Chart1, this);
    FChartView->setRenderHint(QPainter::Antialiasing);
    main->addWidget(FChartView, 1);
    // A narrower or wider plot may turn the bar labels.
    connect(Chart1, &QChart::plotAreaChanged, this, [this] {
        FitBarLabels();
        PlaceBarMarks();
    });

    auto* side = new QVBoxLayout;
    RadioGroup1 = new QGroupBox(QStringLiteral("Select"), this);
    FRadioHost = RadioGroup1;
    new QVBoxLayout(RadioGroup1);
    FRadioButtons = new QButtonGroup(this);
    // idClicked comes from clicks, not from setChecked, so Prepare has to call RadioGroup1Click
    // itself.
    connect(FRadioButtons, &QButtonGroup::idClicked, this, [this](int AId) { RadioGroup1Click(AId); });
    side->addWidget(RadioGroup1);

    auto* stat = new QGroupBox(QStringLiteral("Data Statistics"), this);
    auto* statLayout = new QVBoxLayout(stat);
    auto label = [&](const QString& AHint) {
        auto* l = new QLabel(stat);
        l->setToolTip(AHint);
        statLayout->addWidget(l);
        return l;
    };
    MaxLabel = label(QStringLiteral("The maximum value"));
    MinLabel = label(QStringLiteral("The minimum value"));
    RangeLabel = label(QStringLiteral("The maximum value"));
    PointsLabel = label(QStringLiteral("Number of data points"));
    MeanLabel = label(QStringLiteral("The average of the data"));
    MedianLabel = label(QStringLiteral("The middle value of the data"));
    ModeLabel = label(QStringLiteral("The most frequent value in the data"));
    StdDevLabel = label(QStringLiteral("The standard deviation of the data"));
    VarianceLabel = label(QStringLiteral("The variance of the data"));
    side->addWidget(stat);

    auto* bins = new QGroupBox(QStringLiteral("Bin Settings"), this);
    auto* binLayout = new QFormLayout(bins);
    DefaultRdo = new QRadioButton(QStringLiteral("Default"), bins);
    UserRdo = new QRadioButton(QStringLiteral("User"), bins);
    auto* choice = new QHBoxLayout;
    choice->addWidget(DefaultRdo);
    choice->addWidget(UserRdo);
    binLayout->addRow(choice);
    BinsEdit = new QLineEdit(bins);
    MinEdit = new QLineEdit(bins);
    MaxEdit = new QLineEdit(bins);
    binLayout->addRow(QStringLiteral("Number of Bins"), BinsEdit);
    binLayout->addRow(QStringLiteral("Minimum"), MinEdit);
    binLayout->addRow(QStringLiteral("Maximum"), MaxEdit);
    side->addWidget(bins);
    // The two buttons exclude each other, so this one signal reports the switch in both
    // directions.
    connect(UserRdo, &QRadioButton::toggled, this, [this] {
        if (!FLoading)
            UserRdoClick();
    });
    // textChanged also fires on setText. Without the FLoading test the first field filled by
    // ShowBinSettings would store all three, two of them still holding the texts of the series
    // shown before.
    for (QLineEdit* e : {BinsEdit, MinEdit, MaxEdit})
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (!FLoading)
                BinsEditChange();
        });

    auto* buttons = new QHBoxLayout;
    PrintButton = new QPushButton(QStringLiteral("Print"), this);
    CloseButton1 = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(PrintButton);
    buttons->addWidget(CloseButton1);
    side->addLayout(buttons);
    side->addStretch();
    main->addLayout(side);
    connect(PrintButton, &QPushButton::clicked, this, [this] { PrintButtonClick(); });
    connect(CloseButton1, &QPushButton::clicked, this, &QDialog::accept);
}

THistogramDialog1* THistogramDialog1::Instance()
{
    // The pointer turns null when the dialog is deleted along with its parent window; the next
    // call then builds a new one.
    static QPointer<THistogramDialog1> instance;
    if (!instance)
        instance = new THistogramDialog1(QApplication::activeWindow());
    return instance;
}

bool THistogramDialog1::Execute(const QString& AFileName, const TDataOld& AData,
                                const std::vector<THistogramSeries>& ASeries, bool AIsChartZoomed, int AGrafType,
                                double AAxisMin, double AAxisMax)
{
    THistogramDialog1* d = Instance();
    d->Prepare(AFileName, AData, ASeries, AIsChartZoomed, AGrafType, AAxisMin, AAxisMax);
    const bool closed = d->ShowModal() == QDialog::Accepted;
    // The data set belongs to the chart; nothing of it is kept.
    d->FData = nullptr;
    return closed;
}

void THistogramDialog1::Prepare(const QString& AFileName, const TDataOld& AData,
                                const std::vector<THistogramSeries>& ASeries, bool AIsChartZoomed, int AGrafType,
                                double AAxisMin, double AAxisMax)
{
    FAxisMin = AAxisMin;
    FAxisMax = AAxisMax;
    FBins.assign(ASeries.size(), TBin());
    FSwitches = THistogramSwitches::FromKind(AGrafType, CurrentLogger().TypeNr());
    IsChartZoomed = AIsChartZoomed;
    FFileName = AFileName;
    // The data set is kept by address and not copied, so it must stay alive for as long as the
    // dialog can recalculate or print.
    FData = &AData;
    FSeries = ASeries;

    for (QRadioButton* b : RadioItems) {
        FRadioButtons->removeButton(b);
        delete b;
    }
    RadioItems.clear();
    int chosen = 0;
    for (size_t i = 0; i < FSeries.size(); ++i) {
        auto* b = new QRadioButton(FSeries[i].Title, FRadioHost);
        b->setEnabled(FSeries[i].Active);
        FRadioHost->layout()->addWidget(b);
        // The button's id is the series number that RadioGroup1Click expects, hence one more than
        // the index.
        FRadioButtons->addButton(b, static_cast<int>(i) + 1);
        RadioItems.push_back(b);
        // The first active series is preselected: with the flags false, true, true this gives 2.
        // If none is active, number 1 is taken.
        if (chosen == 0 && FSeries[i].Active)
            chosen = static_cast<int>(i) + 1;
    }
    if (chosen == 0)
        chosen = 1;
    RadioGroup1->setEnabled(FSeries.size() > 1);

    // FSelectedSeriesNr still belongs to the previous call here and may lie beyond the new FBins,
    // so UserRdoClick must not run.
    FLoading = true;
    DefaultRdo->setChecked(true);
    FLoading = false;
    FSelectedSeriesNr = chosen;
    SetupChart();
    // With -1 the chosen number counts as a change, so RadioGroup1Click loads that series
    // completely. For an empty series list it stays -1, and the handlers of the bin controls
    // return at once.
    FSelectedSeriesNr = -1;
    if (!RadioItems.empty())
        RadioItems[static_cast<size_t>(chosen - 1)]->setChecked(true);
    RadioGroup1Click(chosen);
}

void THistogramDialog1::RadioGroup1Click(int ASeriesNr)
{
    if (ASeriesNr < 1 || ASeriesNr > static_cast<int>(FSeries.size()))
        return;
    // A click on the series already selected only refreshes the bin fields; the chart stays as it
    // is.
    if (ASeriesNr != FSelectedSeriesNr) {
        FSelectedSeriesNr = ASeriesNr;
        FLoading = true;
        // Both buttons are set because the checked one of an exclusive pair cannot be cleared by
        // setChecked(false); it gives way when its partner is checked. This has to come before
        // SetupChart, which reads DefaultRdo.
        UserRdo->setChecked(FBins[static_cast<size_t>(ASeriesNr - 1)].User);
        DefaultRdo->setChecked(!FBins[static_cast<size_t>(ASeriesNr - 1)].User);
        FLoading = false;
        SetupChart();
    }
    // Follows SetupChart because the suggested limits are taken from the new FStats.
    ShowBinSettings();
}

// Fills the bin fields from the selected series' settings, with suggestions for empty ones: with
// FMin 2, FMax 12 and nothing stored, the fields offer 2, 12 and 5 bins. The suggestions are not
// stored here; UserRdoClick or BinsEditChange does that. Needs a valid FSelectedSeriesNr.
void THistogramDialog1::ShowBinSettings()
{
    TBin& bin = FBins[static_cast<size_t>(FSelectedSeriesNr - 1)];
    FLoading = true;
    MinEdit->setText(bin.min.isEmpty() ? FloatToStr(FStats.FMin, SystemFormatSettings()) : bin.min);
    MaxEdit->setText(bin.max.isEmpty() ? FloatToStr(FStats.FMax, SystemFormatSettings()) : bin.max);
    BinsEdit->setText(bin.Bins.isEmpty() ? QStringLiteral("5") : bin.Bins);
    UserRdo->setChecked(bin.User);
    DefaultRdo->setChecked(!bin.User);
    for (QLineEdit* e : {BinsEdit, MinEdit, MaxEdit})
        e->setEnabled(bin.User);
    FLoading = false;
}

// Runs for a switch to User and back to Default. Going back keeps the texts in FBins with User
// false, so they reappear in the fields while SetupChart ignores them.
void THistogramDialog1::UserRdoClick()
{
    if (FSelectedSeriesNr < 1)
        return;
    const bool user = UserRdo->isChecked();
    for (QLineEdit* e : {BinsEdit, MinEdit, MaxEdit})
        e->setEnabled(user);
    TBin& bin = FBins[static_cast<size_t>(FSelectedSeriesNr - 1)];
    bin.User = user;
    // The limits shown become the user's starting point.
    bin.Bins = BinsEdit->text();
    bin.min = MinEdit->text();
    bin.max = MaxEdit->text();
    SetupChart();
}

// Runs at each change of a field's text, so half-typed numbers reach the calculation too.
// SetupChart leaves the fields alone, so the text being typed is not replaced.
void THistogramDialog1::BinsEditChange()
{
    if (FSelectedSeriesNr < 1)
        return;
    TBin& bin = FBins[static_cast<size_t>(FSelectedSeriesNr - 1)];
    bin.Bins = BinsEdit->text();
    bin.min = MinEdit->text();
    bin.max = MaxEdit->text();
    bin.User = UserRdo->isChecked();
    SetupChart();
}

void THistogramDialog1::SetupChart()
{
    FStats = THistogramStatistics();
    // First 0 and last -1 stand for an empty range, which remains when there is no data set or no
    // valid series.
    FFirst = 0;
    FLast = -1;
    const int nr = FSelectedSeriesNr;
    const bool valid = FData && nr >= 1 && nr <= static_cast<int>(FSeries.size());
    if (valid) {
        GetDisplayedRange(*FData, FAxisMin, FAxisMax, FFirst, FLast);
        // Default calculates with an empty TBin, whatever the user has stored for the series.
        const TBin bin = DefaultRdo->isChecked() ? TBin() : FBins[static_cast<size_t>(nr - 1)];
        FStats = CalculateStatistics(*FData, nr - 1, FFirst, FLast, FSwitches.ClassesOf(nr), bin, SystemFormatSettings());
    }

    Chart1->removeAllSeries();
    // The marks are items of the chart and not of the series, so removeAllSeries does not take
    // them away.
    for (QGraphicsSimpleTextItem* m : FBarMarks)
        delete m;
    FBarMarks.clear();
    for (QAbstractAxis* a : Chart1->axes())
        Chart1->removeAxis(a);
    auto* set = new QBarSet(QString());
    QStringList labels;
    double top = 0;
    const int decimals = valid ? FSeries[static_cast<size_t>(nr - 1)].Decimals : 0;
    for (const TBar& b : FStats.Bars) {
        // Bars show percent of all points unless plain counts are wanted: 5 of 20 points give 25.
        // Without points the count is used, which avoids dividing by zero.
        const double v = FStats.PlainCounts || FStats.FPoints == 0 ? b.Count : 100.0 * b.Count / FStats.FPoints;
        set->append(v);
        top = std::max(top, v);
        labels.append(b.Label.isEmpty() ? BinLabel(b, decimals, SystemFormatSettings()) : b.Label);
    }
    if (valid) {
        QColor c = BarColor(FSeries[static_cast<size_t>(nr - 1)].Color);
        c.setAlphaF(0.9);
        set->setColor(c);
        Chart1->setTitle(FSeries[static_cast<size_t>(nr - 1)].Title);
    }
    auto* series = new QBarSeries;
    series->append(set);
    for (int i = 0; i < set->count(); ++i) {
        auto* mark = new QGraphicsSimpleTextItem(HistogramMarkText(set->at(i), SystemFormatSettings()), Chart1);
        mark->setZValue(10);
        // The choice made by clicking the bars survives each rebuild of the chart.
        mark->setVisible(FBarMarksVisible);
        FBarMarks.push_back(mark);
    }
    // Clicking the bars shows or hides their values.
    connect(series, &QBarSeries::clicked, this, [this] {
        FBarMarksVisible = !FBarMarksVisible;
        for (QGraphicsSimpleTextItem* m : FBarMarks)
            m->setVisible(FBarMarksVisible);
    });
    Chart1->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(labels);
    // Labels are never cut short: too wide for their bar they stand upright
    // (FitBarLabels, once the plot's width is known).
    x->setTruncateLabels(false);
    // A value axis knows printf formats only: the marks are categories that
    // end at the tick values, labelled in the axis' own format.
    auto* y = new QCategoryAxis;
    y->setTitleText(FStats.PlainCounts ? QStringLiteral("Points") : QStringLiteral("Points(%)"));
    y->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // A tenth of headroom is asked for above the tallest bar: 40 becomes 44. The list must hold at
    // least one tick, since back() is read below.
    const std::vector<double> ticks = HistogramAxisTicks(top * 1.1, FStats.PlainCounts);
    // The first category ends at 0, so it starts just below.
    y->setStartValue(-ticks.back() * 1e-6);
    // append ignores a label already present and an end value that does not rise, so the ticks
    // need distinct texts in ascending order.
    for (double t : ticks)
        y->append(HistogramAxisText(t, FStats.PlainCounts, SystemFormatSettings()), t);
    y->setRange(0, ticks.back());
    Chart1->addAxis(x, Qt::AlignBottom);
    Chart1->addAxis(y, Qt::AlignLeft);
    // attachAxis works only once both the series and the axis belong to the chart.
    series->attachAxis(x);
    series->attachAxis(y);
    FitBarLabels();
    PlaceBarMarks();
    // Again once the chart has laid out its new axes, in case the plot
    // kept its size.
    QTimer::singleShot(0, this, [this] { PlaceBarMarks(); });
    UpdateVisualStatistics();
}

// Mark i belongs to value i, as SetupChart creates one mark per bar in the same order. The plot
// area can change while the chart has no series or marks, hence the early return.
void THistogramDialog1::PlaceBarMarks()
{
    const auto all = Chart1->series();
    if (all.isEmpty() || FBarMarks.empty())
        return;
    const QRectF plot = Chart1->plotArea();
    const std::vector<double> values = BarValues();
    for (size_t i = 0; i < FBarMarks.size() && i < values.size(); ++i) {
        QGraphicsSimpleTextItem* mark = FBarMarks[i];
        // Centred over the bar's top, inside the plot (chart coordinates).
        const QPointF top = Chart1->mapToPosition(QPointF(static_cast<double>(i), values[i]), all.first());
        const QRectF r = mark->boundingRect();
        // The mark sits 2 above the bar unless that leaves the plot: with the plot's top at 50, a
        // bar top at 60 and a text height of 14, 44 is raised to 50.
        const double y = std::max(plot.top(), top.y() - r.height() - 2);
        mark->setPos(top.x() - r.width() / 2, y);
    }
}

void THistogramDialog1::FitBarLabels()
{
    for (QAbstractAxis* a : Chart1->axes(Qt::Horizontal)) {
        auto* axis = qobject_cast<QBarCategoryAxis*>(a);
        if (!axis)
            continue;
        const QFontMetrics metrics(axis->labelsFont());
        int widest = 0;
        for (const QString& label : axis->categories())
            widest = std::max(widest, metrics.horizontalAdvance(label));
        double width = Chart1->plotArea().width();
        // A plot this narrow has not been laid out yet; 80 percent of the view stands in for it,
        // so a view 600 wide counts as 480.
        if (width < 10)
            width = FChartView->width() * 0.8;
        const int angle = HistogramLabelAngle(widest, width, static_cast<int>(axis->count()));
        // A new angle can change the plot area, whose signal calls this method again. Leaving an
        // equal angle untouched ends that cycle.
        if (axis->labelsAngle() != angle)
            axis->setLabelsAngle(angle);
    }
}

void THistogramDialog1::UpdateVisualStatistics()
{
    const int decimals = FSelectedSeriesNr >= 1 && FSelectedSeriesNr <= static_cast<int>(FSeries.size())
                             ? FSeries[static_cast<size_t>(FSelectedSeriesNr - 1)].Decimals
                             : 0;
    const QStringList t = StatisticsTexts(FStats, decimals, SystemFormatSettings());
    // The labels stand in the order of the texts from StatisticsTexts, which has to deliver at
    // least nine.
    QLabel* labels[] = {MaxLabel, MinLabel, RangeLabel, PointsLabel, MeanLabel,
                        MedianLabel, ModeLabel, StdDevLabel, VarianceLabel};
    for (int i = 0; i < 9; ++i)
        labels[i]->setText(t.at(i));
}

QStringList THistogramDialog1::BarLabels() const
{
    QStringList l;
    for (QAbstractAxis* a : Chart1->axes(Qt::Horizontal))
        if (auto* c = qobject_cast<QBarCategoryAxis*>(a))
            l = c->categories();
    return l;
}

// Reads the heights back from the chart, so they are percentages or counts, just as SetupChart
// drew them.
std::vector<double> THistogramDialog1::BarValues() const
{
    std::vector<double> v;
    for (QAbstractSeries* s : Chart1->series())
        if (auto* b = qobject_cast<QBarSeries*>(s))
            for (QBarSet* set : b->barSets())
                for (int i = 0; i < set->count(); ++i)
                    v.push_back(set->at(i));
    return v;
}

QStringList THistogramDialog1::LeftAxisLabels() const
{
    for (QAbstractAxis* a : Chart1->axes(Qt::Vertical))
        if (auto* c = qobject_cast<QCategoryAxis*>(a))
            return c->categoriesLabels();
    return {};
}

QStringList THistogramDialog1::BarMarks() const
{
    QStringList l;
    for (const QGraphicsSimpleTextItem* m : FBarMarks)
        if (m->isVisible())
            l.append(m->text());
    return l;
}

QString THistogramDialog1::LeftAxisTitle() const
{
    const auto axes = Chart1->axes(Qt::Vertical);
    return axes.isEmpty() ? QString() : axes.first()->titleText();
}

QStringList THistogramDialog1::ReportRow() const
{
    QStringList row;
    row.append(ApplicationName(ApplicationType()));
    row.append(QStringLiteral("File name: ") + FFileName);
    QString range = QStringLiteral("Time range: ");
    // The times are added only for a non-empty range inside the data set. Once Execute has cleared
    // FData, the bare caption remains.
    if (FData && FFirst <= FLast && FLast < FData->DataCount2())
        range += FormatDateTime(QStringLiteral("ddddd tt"), FData->ReadDate(FFirst), SystemFormatSettings()) +
                 QStringLiteral(" to ") +
                 FormatDateTime(QStringLiteral("ddddd tt"), FData->ReadDate(FLast), SystemFormatSettings());
    row.append(range);
    // Rows are shown counting from 1: rows 0 to 9 print as 1 and 10, and the empty range 0 to -1
    // as 1 and 0.
    row.append(QString::number(FFirst + 1));
    row.append(QString::number(FLast + 1));
    // The minimum comes before the maximum here, unlike in the panel. PaintReport prints by
    // position, so a changed order or count changes the page.
    for (const QLabel* l : {MinLabel, MaxLabel, RangeLabel, PointsLabel, MeanLabel, MedianLabel, ModeLabel,
                            StdDevLabel, VarianceLabel})
        row.append(l->text());
    return row;
}

void THistogramDialog1::PaintReport(QPainter& APainter, const QRect& APage)
{
    const QStringList row = ReportRow();
    const int line = APainter.fontMetrics().height() * 3 / 2;
    // drawText takes the baseline, so the first text starts one line below the page's top edge to
    // be fully visible.
    int y = APage.top() + line;
    QFont title = APainter.font();
    title.setBold(true);
    APainter.save();
    APainter.setFont(title);
    APainter.drawText(APage.left(), y, row.at(0) + QStringLiteral(" - Histogram"));
    APainter.restore();
    y += line;
    APainter.drawText(APage.left(), y, row.at(1));
    y += line;
    APainter.drawText(APage.left(), y, row.at(2));
    y += line;
    APainter.drawText(APage.left(), y, QStringLiteral("Data range: ") + row.at(3) + QStringLiteral(" to ") + row.at(4));
    y += line;
    // Entries 5 to 13 are the statistics, set in three columns: on a page 900 wide they start at
    // 0, 300 and 600 from the left, and the third of each row moves y down.
    for (int i = 5; i < row.size(); ++i) {
        APainter.drawText(APage.left() + ((i - 5) % 3) * APage.width() / 3, y, row.at(i));
        if ((i - 5) % 3 == 2)
            y += line;
    }
    y += line;
    // The chart gets the rest of the page, but at least one line of height, so the rectangle never
    // turns negative on a short page.
    const QRect chart(APage.left(), y, APage.width(), std::max(APage.bottom() - y, line));
    FChartView->render(&APainter, chart, FChartView->viewport()->rect(), Qt::KeepAspectRatio);
}

void THistogramDialog1::PrintButtonClick()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Print Preview"));
    // The preview asks for the page whenever it needs it, so PaintReport may run several times and
    // must not change the dialog's state. The painter ends with the lambda, before the preview
    // goes on using the printer.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* APrinter) {
        QPainter painter(APrinter);
        PaintReport(painter, painter.viewport());
    });
    preview.exec();
}
