// A 24-hour online run at one reading a second: 86,400 readings of a
// temperature tag, each converted, appended to both data sets and the raw
// file, and drawn in the run's chart window (offscreen), then the chart's
// redraw at the end. The recorder's answer is made up in place of the link,
// so the figures are the program's own work per reading.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <memory>

#include "conversion/calibration_loading.h"
#include "conversion/conversion_utils.h"
#include "conversion/formulas.h"
#include "data/data_set.h"
#include "data/ui/data_chart.h"
#include "data/ui/data_chart_frame.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "online/online_kind.h"
#include "online/online_session.h"

namespace {

constexpr int kReadings = 86400;

// The temperature tag's reading without the link: a slowly varying bin,
// converted as the tag's kind converts it.
class TBenchKind : public TOnlineKind {
public:
    bool Execute(TOnlineReading& R, int) override
    {
        const auto raw = static_cast<uint16_t>(2000 + 500 * std::sin(FN++ * 0.001));
        R.Raw = {raw};
        R.Unit = {ConvertRawTemperature(FPass, raw, false, FOOR, false, false).UnitValue};
        R.RawFile = QByteArray(1, static_cast<char>(raw & 0xFF)) + QByteArray(1, static_cast<char>(raw >> 8));
        return true;
    }

private:
    TFormulaPass FPass;
    TOOR FOOR;
    int FN = 0;
};

void BM_OnlineDay(benchmark::State& state)
{
    CurrentLogger().SetTypeNr(TavikQuelpNr);  // needs no set-up commands
    TempConstants() = THC{-5.0, 0.01};
    TempUnits().FDecimals = 2;
    for (auto _ : state) {
        QTemporaryDir dir;
        auto session = std::make_unique<TOnlineSession>(std::make_unique<TBenchKind>(),
                                                        dir.path() + QStringLiteral("/T0001.RID"));
        auto* chart = new TDataChart(session->TakeShownSet(false), false);
        chart->SetOnLineGraph(true);
        chart->resize(1200, 600);
        chart->show();
        session->RowsAdded = [chart] { chart->LoadData2Series(); };
        session->SetUp();
        QElapsedTimer t;
        t.start();
        double worst = 0, paint = 0, paintWorst = 0;
        for (int i = 0; i < kReadings; ++i) {
            const auto s = std::chrono::steady_clock::now();
            session->Tick();
            // A repaint of the growing chart now and then (every 2.4 hours
            // of readings), timed on its own.
            if ((i + 1) % 8640 == 0) {
                const auto p = std::chrono::steady_clock::now();
                chart->grab();
                paint = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p).count();
                paintWorst = std::max(paintWorst, paint);
            }
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s).count();
            worst = std::max(worst, ms);
        }
        const double ticks = static_cast<double>(t.nsecsElapsed()) / 1e6;
        // The last redraw: the series rebound and the whole window rendered.
        QElapsedTimer r;
        r.start();
        chart->Frame()->LoadData2Series();
        chart->grab();
        const double redraw = static_cast<double>(r.nsecsElapsed()) / 1e6;
        state.counters["tick_ms_avg"] = ticks / kReadings;
        state.counters["tick_ms_worst"] = worst;
        state.counters["redraw_ms"] = redraw;
        state.counters["paint_ms_worst"] = paintWorst;
        state.counters["rows"] = session->Unit().DataCount2();
        session.reset();
        delete chart;
    }
}

}  // namespace

BENCHMARK(BM_OnlineDay)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
