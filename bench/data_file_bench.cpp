// Reading and writing a converted data file of 1,000,000 rows x 3 series.
// Counters: rows per second, and for the read the peak resident memory
// (VmHWM, reset before the read) against the values' own size.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "data/data_set.h"
#include "foundation/date_time.h"
#include "foundation/format_settings.h"
#include "foundation/global_variables.h"

namespace {
// Measures writing a data set to disk and reading it back, for speed and for memory. MakeDataSet
// fills the rows in memory and BenchFile names the one temporary path the benchmarks share; the
// write benchmark leaves its file there, and ReadBench makes it only when it is absent. The
// growing read works on a copy whose declared row count is too small. The DatHeader flag is global
// state, so both paths set it before they touch the file.
constexpr int kRows = 1000000;
constexpr int kSeries = 3;

TFormatSettings FileFormat()
{
    TFormatSettings s;
    s.DecimalSeparator = QLatin1Char('.');
    s.DateSeparator = QLatin1Char('/');
    s.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    s.TimeSeparator = QLatin1Char(':');
    s.LongTimeFormat = QStringLiteral("hh:mm:ss");
    return s;
}

std::unique_ptr<TData> MakeDataSet(const QString& path)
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
    for (int i = 0; i < kRows; ++i) {
        const double t = 4 + (i % 1000) * 0.0125;
        d->Add(i + 1, start + i * OneSecond * 10,
               {t, 12.5 + (i % 777) * 0.01, i % 101 == 0 ? TRowValue() : TRowValue(34.5 + (i % 50) * 0.02)});
    }
    d->SetFullPath(path);
    return d;
}

// The directory is static, so the path stays the same for the whole process and the files are
// removed at its exit.
QString BenchFile()
{
    static QTemporaryDir dir;
    return dir.path() + QStringLiteral("/bench.DAT");
}

void BM_WriteDataFile(benchmark::State& state)
{
    DatHeader().DateAndTimeTogether = true;
    const auto d = MakeDataSet(BenchFile());
    for (auto _ : state)
        d->WriteToFile(QStringLiteral("\t"), FileFormat());
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
    state.counters["file_MB"] = QFile(BenchFile()).size() / 1e6;
}

// The same file whose row count line gives only the first chunk (as after
// a chunked conversion), so the arrays grow while reading.
QString ChunkedBenchFile()
{
    const QString path = BenchFile() + QStringLiteral(".chunked.DAT");
    // Made once from BenchFile, which must already exist; ReadBench sees to that before calling.
    if (!QFile::exists(path)) {
        QFile in(BenchFile());
        in.open(QIODevice::ReadOnly);
        QByteArray bytes = in.readAll();
        // Only the text from the #D marker up to its line end is swapped, so the count falls from
        // 1000000 to 10000 while all the rows stay. The reader then meets 100 times as many rows
        // as announced.
        const qsizetype at = bytes.indexOf("#D\tData:\t");
        const qsizetype end = bytes.indexOf("\r\n", at);
        bytes.replace(at, end - at, "#D\tData:\t10000");
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
    }
    return path;
}

void ReadBench(benchmark::State& state, bool chunked)
{
    DatHeader().DateAndTimeTogether = true;
    // Lets the reads run on their own, for example with a benchmark filter that leaves out the
    // write.
    if (!QFile::exists(BenchFile()))
        MakeDataSet(BenchFile())->WriteToFile(QStringLiteral("\t"), FileFormat());
    const QString path = chunked ? ChunkedBenchFile() : BenchFile();
    double peakKb = 0;
    double baseKb = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The order matters: freed memory is handed back first, then the resident size is taken as
        // the base. The other way round, memory left from the last iteration could count in the
        // base and hide part of the growth.
        ResetPeak();
        baseKb = StatusKb("VmRSS");
        state.ResumeTiming();
        const auto d = TData::CreateFromFile(path);
        rows = d->DataCount2();
        state.PauseTiming();
        // Keeps the largest growth of the iterations. The data set is freed only after timing
        // resumes, so its release counts in the time.
        peakKb = std::max(peakKb, StatusKb("VmHWM") - baseKb);
        state.ResumeTiming();
    }
    // Number, time, and per series a value and a null flag.
    const double valuesMb = rows * (4.0 + 8.0 + kSeries * (8.0 + 1.0)) / 1e6;
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakKb * 1024 / 1e6;
    // For 1,000,000 rows this is 12 bytes a row for number and time plus 27 for the three series,
    // 39 MB in all.
    state.counters["values_MB"] = valuesMb;
    state.counters["peak_per_values"] = valuesMb > 0 ? (peakKb * 1024 / 1e6) / valuesMb : 0;
}

void BM_ReadDataFile(benchmark::State& state)
{
    ReadBench(state, false);
}

void BM_ReadDataFileGrowing(benchmark::State& state)
{
    ReadBench(state, true);
}

BENCHMARK(BM_WriteDataFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadDataFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadDataFileGrowing)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
