#pragma once
// The run shared by the full-memory conversion benchmarks: identify the
// recorder from the generated images, convert the generated .DAD once per
// iteration (conversion and .CIT report timed), and report the counters
// every one of them shows.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QString>

#include <algorithm>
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

// Counts the errors instead of showing them; a conversion with errors is a
// failed run.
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

inline bool ReadBenchImage(const QString& APath, TRegisterImage& AImage)
{
    AImage.Clear();
    int count = 0;
    return TVLFile::ReadBinaryFileToBufferStartingFromIndex1(APath, AImage, count) && count > 0;
}

// The recorder and where its conversions go.
struct TFullMemoryConversion {
    TLoggerType Type = TavikTarvoFNr;
    int Version = 0;
    bool EepromAndMagneticFlags = false;  // set the Roder EEPROM and magnetic version flags
    bool SelectCalibration = true;        // pick the calibration source as connect does
    QString Folder;                       // each run in Folder + run number, or in Folder itself
    bool OverEarlierResults = false;      // all runs in Folder, over the files of the one before
    QString DatName;                      // the .DAT written in the run folder
};

// What the runs measured.
struct TConversionRuns {
    int Converted = 0;
    double Best = 1e9;  // the fastest run, seconds
    double First = 0;   // the first run of the process, seconds
    double Later = 0;   // the other runs together, seconds
    int LaterRuns = 0;
    double RssBefore = 0;
};

// The recorder as connect identifies it from its images.
inline bool IdentifyBenchRecorder(const gendump::TGenDumpResult& ADump, const TFullMemoryConversion& AConversion)
{
    RArrayOfLoggerType types;
    for (int t = 0; t < LoggerTypeCount; ++t)
        types.push_back(static_cast<TLoggerType>(t));
    CreateCurrentLogger(types);
    CurrentLogger().SetTypeNr(AConversion.Type);
    SetRecordVersion(AConversion.Version);
    if (!ReadBenchImage(ADump.MidPath, MIDImage()) || !ReadBenchImage(ADump.RidPath, RIDImage()))
        return false;
    CurrentLogger().SetSerialNumber(RIDImage().Word(4));
    CurrentLogger().SetRecorderName();
    CurrentLogger().SetSequenceNumber(1);
    SetImageSequenceNumber(MIDImage().Word(43));
    SetSubTypeMode(MIDImage());
    SetVariantFlags(MIDImage());
    if (AConversion.EepromAndMagneticFlags) {
        SetRoderEepromFlags();
        SetMagneticVersionFlags();
    }
    SetOldFirmwareFlags(AConversion.Type);
    ReadImageExtras(MIDImage());
    if (AConversion.SelectCalibration)
        SelectCalibrationSource();
    InstallRecordDecoders();
    DatFormatOptions().DecimalPointMode = 1;
    return true;
}

// Identifies the recorder and converts ADump's .DAD in every iteration of
// AState. False (the error set on AState) when a step failed.
inline bool ConvertEachIteration(benchmark::State& AState, const gendump::TGenDumpResult& ADump,
                                 const TFullMemoryConversion& AConversion, TConversionRuns& ARuns)
{
    if (!IdentifyBenchRecorder(ADump, AConversion)) {
        AState.SkipWithError("cannot read the images");
        return false;
    }
    TConvertParameters parameters;
    parameters.ATestFile = ADump.DadPath;

    ResetPeak();
    ARuns.RssBefore = StatusKb("VmRSS");
    int run = 0;
    bool firstRun = true;
    for (auto _ : AState) {
        // A new folder for each run after a download; one folder for all
        // runs over earlier results. Folders are made and removed untimed.
        const QString out =
            AConversion.OverEarlierResults ? AConversion.Folder : AConversion.Folder + QString::number(run++);
        QDir().mkpath(out);
        parameters.APath = out + QStringLiteral("/") + AConversion.DatName;
        TQuietReporter reporter;
        TOOR temp, press, ti, cond, light;
        TOORArray angle;
        const auto t0 = std::chrono::steady_clock::now();
        if (!Convert(parameters, {temp, press, ti, cond, light, angle}, &reporter) || reporter.Errors) {
            AState.SkipWithError("the conversion failed");
            return false;
        }
        WriteConversionReport(parameters.APath, false, temp, press, cond, angle, false, false, false, false, false,
                              0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        AState.SetIterationTime(seconds);
        ARuns.Best = std::min(ARuns.Best, seconds);
        if (firstRun) {
            ARuns.First = seconds;
            firstRun = false;
        } else {
            ARuns.Later += seconds;
            ++ARuns.LaterRuns;
        }
        ARuns.Converted = PassState().MeasNr;
        if (!AConversion.OverEarlierResults)
            QDir(out).removeRecursively();
    }
    return true;
}

// The counters of every conversion benchmark; an error on AState when the
// runs did not convert AExpected measurements.
inline void SetConversionCounters(benchmark::State& AState, const TConversionRuns& ARuns, int AExpected)
{
    if (ARuns.Converted != AExpected)
        AState.SkipWithError("wrong number of measurements");
    AState.counters["measurements"] = ARuns.Converted;
    AState.counters["meas_per_s"] =
        benchmark::Counter(static_cast<double>(ARuns.Converted), benchmark::Counter::kIsIterationInvariantRate);
    // The first conversion of a process pays for memory it takes for the
    // first time; a user's first conversion after starting the program does.
    AState.counters["first_ms"] = ARuns.First * 1000;
    AState.counters["later_mean_ms"] = ARuns.LaterRuns > 0 ? ARuns.Later / ARuns.LaterRuns * 1000 : 0;
    AState.counters["VmHWM_MB"] = StatusKb("VmHWM") / 1024;
    AState.counters["peak_growth_MB"] = (StatusKb("VmHWM") - ARuns.RssBefore) / 1024;
}
