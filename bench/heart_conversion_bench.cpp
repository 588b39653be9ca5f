// The whole conversion of a full heart-rate recorder memory: a type 33
// recorder (Kesto-HRT, firmware 20) whose 2 MB memory is filled with
// records of an interval with alternation (secondary count 3: a temperature
// pair, then a heart group), 1,048,573 measurements in 2,097,147 bytes. Each
// run reads the .DAD, decodes every record and writes the DAT and DAB data
// sets, the .DAC, .HAT, .RQI and .OOR files (the conversion entry), then the
// .CIT report.
// Times are wall-clock times of the conversion and report.
// Counters: measurements per second (target: at least 2,000,000) and the
// peak resident memory of the process (VmHWM, target: under 200 MB) and its
// growth over the conversion.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

#include "bench_support.h"
#include "conversion/conversion_driver.h"
#include "conversion/conversion_reporter.h"
#include "conversion/conversion_report.h"
#include "conversion/pass_state.h"
#include "decoders/record_decoders.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/register_image_ops.h"
#include "foundation/veltara_utils.h"
#include "gen_dump_lib.h"
#include "link/identity_flags.h"
#include "memory_reports/production_identity.h"

namespace {

constexpr int kCycles = (2097152 - 3) / 6;      // a pair and a heart group: 6 bytes, 3 measurements
constexpr int kMeasurements = 3 * kCycles + 1;  // and the first heart group
constexpr TLoggerType kType = TavikKestoHrtNr;

class TQuietReporter : public IConversionReporter {
public:
    void Progress(int) override {}
    void Message(const QString&, const QString&) override {}
    void Error(const QString& ACaption, const QString& AText) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(ACaption), qPrintable(AText));
        ++Errors;
    }
    int Errors = 0;
};

QTemporaryDir& WorkDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orbanel-heart-bench-XXXXXX"));
    return dir;
}

const gendump::TGenDumpResult& Dump()
{
    static const gendump::TGenDumpResult result = [] {
        gendump::TGenDumpSpec spec;
        spec.Type = kType;
        spec.Version = 20;
        spec.Serial = 1;
        spec.Start = EncodeDateTime(2026, 1, 1, 0, 0, 0, 0);
        spec.Intervals[0].Seconds = 10;
        spec.Intervals[0].SecondaryOn = true;
        spec.Intervals[0].SecondaryCount = 3;
        spec.MidRegisters = {{201, 100}, {202, 0}};
        spec.RidRegisters = spec.MidRegisters;
        spec.Records.reserve(2 * kCycles + 1);
        spec.Records.push_back(gendump::TGenRecord::Heart(1500, 70, 0));
        for (int i = 0; i < kCycles; ++i) {
            spec.Records.push_back(gendump::TGenRecord::TempPair(static_cast<uint16_t>(1000 + (i * 7) % 2000),
                                                                 static_cast<uint16_t>(1000 + (i * 11) % 2000)));
            spec.Records.push_back(gendump::TGenRecord::Heart(static_cast<uint16_t>(1000 + (i * 7) % 2000),
                                                              static_cast<uint16_t>(40 + i % 150),
                                                              static_cast<uint16_t>(i % 4)));
        }
        return gendump::GenerateDump(spec, WorkDir().path(), QStringLiteral("1H0001"));
    }();
    return result;
}

bool ReadImage(const QString& APath, TRegisterImage& AImage)
{
    AImage.Clear();
    int count = 0;
    return TVLFile::ReadBinaryFileToBufferStartingFromIndex1(APath, AImage, count) && count > 0;
}

bool Identify()
{
    RArrayOfLoggerType types;
    for (int t = 0; t < LoggerTypeCount; ++t)
        types.push_back(static_cast<TLoggerType>(t));
    CreateCurrentLogger(types);
    CurrentLogger().SetTypeNr(kType);
    SetRecordVersion(20);
    if (!ReadImage(Dump().MidPath, MIDImage()) || !ReadImage(Dump().RidPath, RIDImage()))
        return false;
    CurrentLogger().SetSerialNumber(RIDImage().Word(4));
    CurrentLogger().SetRecorderName();
    CurrentLogger().SetSequenceNumber(1);
    SetImageSequenceNumber(MIDImage().Word(43));
    SetSubTypeMode(MIDImage());
    SetVariantFlags(MIDImage());
    SetOldFirmwareFlags(kType);
    ReadImageExtras(MIDImage());
    SelectCalibrationSource();
    InstallRecordDecoders();
    InstallCalibrationRangeLoaders();
    DatFormatOptions().DecimalPointMode = 1;
    return true;
}

void BM_ConvertFullHeartMemory(benchmark::State& state)
{
    Dump();
    if (!Identify()) {
        state.SkipWithError("cannot read the images");
        return;
    }
    TConvertParameters parameters;
    parameters.ATestFile = Dump().DadPath;
    ResetPeak();
    const double rssBefore = StatusKb("VmRSS");
    double best = 1e9;
    int converted = 0;
    int run = 0;
    for (auto _ : state) {
        const QString out = WorkDir().filePath(QStringLiteral("run") + QString::number(run++));
        QDir().mkpath(out);
        parameters.APath = out + QStringLiteral("/1H0001.DAT");
        TQuietReporter reporter;
        TOOR temp, press, ti, cond, light;
        TOORArray angle;
        const auto t0 = std::chrono::steady_clock::now();
        if (!Convert(parameters, {temp, press, ti, cond, light, angle}, &reporter) || reporter.Errors) {
            state.SkipWithError("the conversion failed");
            return;
        }
        WriteConversionReport(parameters.APath, false, temp, press, cond, angle, false, false, false, false, false,
                              0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        converted = PassState().MeasNr;
        QDir(out).removeRecursively();
    }
    if (converted != kMeasurements)
        state.SkipWithError("wrong number of measurements");
    state.counters["measurements"] = converted;
    state.counters["meas_per_s"] =
        benchmark::Counter(static_cast<double>(converted), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["best_meas_per_s"] = best > 0 ? converted / best : 0;
    state.counters["VmHWM_MB"] = StatusKb("VmHWM") / 1024;
    state.counters["peak_growth_MB"] = (StatusKb("VmHWM") - rssBefore) / 1024;
}
BENCHMARK(BM_ConvertFullHeartMemory)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
