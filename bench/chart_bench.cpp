// Charts of a data set of 1,000,000 rows x 3 series: the min/max envelopes
// of the full view at 2,000 pixels, one zoom or scroll step of a shown
// chart (envelopes rebuilt, series replaced, labels and statistics), and
// opening the data file as a chart against reading the file alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "data/data_set.h"
#include "data/series_envelope.h"
#include "data/ui/data_chart_frame.h"
#include "data/ui/tabular_forms.h"
#include "foundation/date_time.h"
#include "foundation/format_settings.h"
#include "foundation/global_variables.h"

namespace {
// Times the chart code from the bare envelope computation up to a whole form. MakeDataSet builds a
// synthetic data set in memory, which the envelope benchmark reads directly and TShownChart opens
// in a form for the zoom and scroll steps. The two file benchmarks share one file that BenchFile
// writes, so their times can be set side by side. No Qt event loop ever runs, so events are pumped
// and flushed by hand.
constexpr int kRows = 1000000;
// Must match the number of AddSeries calls in MakeDataSet, as the envelope loop indexes the series
// from 0 to kSeries - 1.
constexpr int kSeries = 3;
constexpr int kPixels = 2000;

std::unique_ptr<TData> MakeDataSet(const QString& APath)
{
    auto d = std::make_unique<TData>();
    d->AddAxis(QStringLiteral("Temperature(C)"), clRed, false);
    d->AddAxis(QStringLiteral("Depth(m)"), clBlue, true);
    d->AddSeries(0, QStringLiteral("Temp(C)"), QStringLiteral("Temp(C)"), clRed, 3);
    d->AddSeries(1, QStringLiteral("Depth(m)"), QStringLiteral("Depth(m)"), clBlue, 2);
    d->AddSeries(1, QStringLiteral("Salinity(psu)"), QStringLiteral("Sal(psu)"), clGreen, 2);
    d->SetRecorder(1, TavikQuelpNr, 1234);
    d->SetChart(QStringLiteral("Bench"), QString());
    d->SetArrays(kRows);
    const TDateTime start = EncodeDateTime(2026, 1, 1, 0, 0, 0, 0);
    // Rows lie 10 seconds apart, so the million rows span about 115.7 days. Salinity is an empty
    // TRowValue on every 101st row, starting with row 0, which makes 9,901 gaps.
    for (int i = 0; i < kRows; ++i) {
        const double t = 4 + std::sin(i * 0.0005) * 3 + (i % 7) * 0.01;
        d->Add2Graph(i + 1, start + i * OneSecond * 10,
                     {t, 12.5 + (i % 777) * 0.01, i % 101 == 0 ? TRowValue() : TRowValue(34.5 + (i % 50) * 0.02)});
    }
    d->SetFullPath(APath);
    return d;
}

QTemporaryDir& Dir()
{
    static QTemporaryDir dir;
    return dir;
}

// The static initializer writes the file on the first call only. Callers fetch the path before
// their timing loop, so the write stays out of the measured time.
QString BenchFile()
{
    static const QString path = [] {
        const QString p = Dir().path() + QStringLiteral("/5T1234.DAT");
        TFormatSettings fs;
        fs.DateSeparator = QLatin1Char('/');
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        DatHeader().DateAndTimeTogether = true;
        MakeDataSet(p)->WriteToFile(QStringLiteral("\t"), fs);
        return p;
    }();
    return path;
}

void BM_EnvelopeFullView(benchmark::State& state)
{
    const auto d = MakeDataSet(QString());
    std::vector<QList<QPointF>> points(kSeries);
    const double lo = d->ReadDate(0), hi = d->ReadDate(kRows - 1);
    for (auto _ : state) {
        for (int s = 0; s < kSeries; ++s) {
            const auto& x = d->XValue();
            const auto& y = d->YValue(s);
            const auto& n = d->Nulls(s);
            BuildSeriesEnvelope({x.data(), x.size()}, {y.data(), y.size()}, {n.data(), n.size()}, kRows, lo, hi,
                                kPixels, points[static_cast<size_t>(s)]);
        }
        benchmark::DoNotOptimize(points[0].data());
    }
    state.counters["points"] = static_cast<double>(points[0].size());
}

// A shown chart 2,000 pixels of plot wide.
struct TShownChart {
    TTabularGraphForm* Form;
    TDataChartFrame* Frame;
    TShownChart()
    {
        Form = TTabularGraphForm::OpenGraphFile(MakeDataSet(Dir().path() + QStringLiteral("/6T4321.DAT")), false);
        // A plot of about 2,000 pixels beside the vertical axes.
        Form->resize(2130, 900);
        // The resize and first layout need these passes to take effect; the second round does the
        // same after the button click.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        Frame = Form->Frame(0);
        Frame->TableHideBtnClick();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    ~TShownChart()
    {
        Form->close();
        // processEvents does not carry out deferred deletes here, so a deletion posted by the
        // close is flushed explicitly; otherwise the form and its million rows could outlive the
        // benchmark.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void BM_ZoomStep(benchmark::State& state)
{
    TShownChart chart;
    TDataChartFrame* f = chart.Frame;
    const double lo = f->BottomMin(), hi = f->BottomMax();
    // Alternates the two steps, so the reported time is a mean of both, and the points counter
    // belongs to whichever came last.
    bool in = true;
    for (auto _ : state) {
        // A wheel notch in from the full view, then back to the full view:
        // each step rebuilds the envelopes of 700,000 or 1,000,000 rows.
        if (in)
            f->DataChartMouseWheel(true);
        else
            f->SetBottomRange(lo, hi);
        in = !in;
    }
    state.counters["plot_px"] = f->Chart()->plotArea().width();
    state.counters["points"] = static_cast<double>(f->SeriesPoints(0).size());
}

void BM_ScrollStep(benchmark::State& state)
{
    TShownChart chart;
    TDataChartFrame* f = chart.Frame;
    const double lo = f->BottomMin(), hi = f->BottomMax();
    const double span = (hi - lo) / 4;
    int step = 0;
    for (auto _ : state) {
        // The window is a quarter of the full range and moves by 1/50 of its width a step. The
        // largest offset is 99 / 50 = 1.98 spans, so its end gets to 2.98 of the 4 spans before it
        // jumps back to lo.
        const double a = lo + (step++ % 100) * span / 50;
        f->SetBottomRange(a, a + span);
    }
}

void BM_ReadFileAlone(benchmark::State& state)
{
    const QString path = BenchFile();
    for (auto _ : state) {
        auto d = TData::CreateFromFile(path);
        benchmark::DoNotOptimize(d.get());
    }
}

void BM_OpenFileAsChart(benchmark::State& state)
{
    const QString path = BenchFile();
    for (auto _ : state) {
        TTabularGraphForm* form = TTabularGraphForm::OpenDataFile(path, false);
        // Until the chart has laid itself out and drawn its first view.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Closing the form is left out of the time, while BM_ReadFileAlone frees its data set
        // inside the timed loop.
        state.PauseTiming();
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_EnvelopeFullView)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadFileAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenFileAsChart)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which picks the platform plugin. A value
    // given by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
