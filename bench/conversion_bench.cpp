// The whole conversion of a full recorder memory: a type 12 recorder
// (Tarvo-F, firmware 13) whose 1 MB memory holds 349,354 temperature-depth
// measurements. Each run reads the .DAD, decodes every frame and writes the
// .DAT, .DAB, .BPD, .DAC and .OOR files (the conversion entry), then the
// .CIT report when the build has it.
// Two cases: the conversion after a download, into a folder without earlier
// results, and a conversion over the results of the one before (their files
// are replaced, which costs the file system the freeing of the old ones).
// Times are wall-clock times of the conversion and report (the conversion
// spreads the writing of its data sets over the cores).
// Counters: measurements per second (target: at least 2,000,000) and the
// peak resident memory of the process (VmHWM, target: under 200 MB) and its
// growth over the conversion.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "conversion/conversion_driver.h"
#include "conversion/conversion_reporter.h"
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

#if __has_include("conversion/conversion_report.h")
#include "conversion/conversion_report.h"
#define HAVE_CONVERSION_REPORT 1
#endif

namespace {

constexpr int kMeasurements = 349354;  // 3 bytes each in the 1,048,064 bytes of memory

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
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orbanel-conv-bench-XXXXXX"));
    return dir;
}

// The dump and images, generated once.
const gendump::TGenDumpResult& Dump()
{
    static const gendump::TGenDumpResult result = [] {
        gendump::TGenDumpSpec spec;
        spec.Type = TavikTarvoFNr;
        spec.Version = 13;
        spec.Serial = 1;
        spec.Start = EncodeDateTime(2026, 1, 1, 0, 0, 0, 0);
        spec.Intervals[0].Seconds = 10;
        spec.Records.reserve(kMeasurements);
        for (int i = 0; i < kMeasurements; ++i) {
            // A slow temperature wave and a dive profile, all inside the limits.
            const auto temp = static_cast<uint16_t>(1000 + (i * 7) % 2000);
            const auto press = static_cast<uint16_t>(50 + (i * 13) % 1500);
            spec.Records.push_back(gendump::TGenRecord::Primary(temp, press));
        }
        return gendump::GenerateDump(spec, WorkDir().path(), QStringLiteral("1B0001"));
    }();
    return result;
}

bool ReadImage(const QString& APath, TRegisterImage& AImage)
{
    AImage.Clear();
    int count = 0;
    return TVLFile::ReadBinaryFileToBufferStartingFromIndex1(APath, AImage, count) && count > 0;
}

// The recorder as connect identifies it from its images.
bool Identify()
{
    RArrayOfLoggerType types;
    for (int t = 0; t < LoggerTypeCount; ++t)
        types.push_back(static_cast<TLoggerType>(t));
    CreateCurrentLogger(types);
    CurrentLogger().SetTypeNr(TavikTarvoFNr);
    SetRecordVersion(13);
    if (!ReadImage(Dump().MidPath, MIDImage()) || !ReadImage(Dump().RidPath, RIDImage()))
        return false;
    CurrentLogger().SetSerialNumber(RIDImage().Word(4));
    CurrentLogger().SetRecorderName();
    CurrentLogger().SetSequenceNumber(1);
    SetImageSequenceNumber(MIDImage().Word(43));
    SetSubTypeMode(MIDImage());
    SetVariantFlags(MIDImage());
    SetRoderEepromFlags();
    SetMagneticVersionFlags();
    SetOldFirmwareFlags(TavikTarvoFNr);
    ReadImageExtras(MIDImage());
    InstallRecordDecoders();
    InstallCalibrationRangeLoaders();
    DatFormatOptions().DecimalPointMode = 1;
    return true;
}

void ConvertFullMemory(benchmark::State& state, bool AOverEarlierResults)
{
    Dump();
    if (!Identify()) {
        state.SkipWithError("cannot read the images");
        return;
    }
    const QString base = WorkDir().filePath(AOverEarlierResults ? QStringLiteral("again") : QStringLiteral("fresh"));
    TConvertParameters parameters;
    parameters.ATestFile = Dump().DadPath;

    ResetPeak();
    const double rssBefore = StatusKb("VmRSS");
    double best = 1e9;
    int converted = 0;
    int run = 0;
    for (auto _ : state) {
        // A new folder for each run after a download; one folder for all
        // runs over earlier results. Folders are made and removed untimed.
        const QString out = AOverEarlierResults ? base : base + QString::number(run++);
        QDir().mkpath(out);
        parameters.APath = out + QStringLiteral("/1B0001.DAT");
        TQuietReporter reporter;
        TOOR temp, press, ti, cond, light;
        TOORArray angle;
        const auto t0 = std::chrono::steady_clock::now();
        if (!Convert(parameters, {temp, press, ti, cond, light, angle}, &reporter) || reporter.Errors) {
            state.SkipWithError("the conversion failed");
            return;
        }
#ifdef HAVE_CONVERSION_REPORT
        WriteConversionReport(parameters.APath, false, temp, press, cond, angle, false, false, false, false,
                              false, 0);
#endif
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        converted = PassState().MeasNr;
        if (!AOverEarlierResults)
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

void BM_ConvertFullMemory(benchmark::State& state)
{
    ConvertFullMemory(state, false);
}
BENCHMARK(BM_ConvertFullMemory)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_ReconvertOverResults(benchmark::State& state)
{
    ConvertFullMemory(state, true);
}
BENCHMARK(BM_ReconvertOverResults)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
