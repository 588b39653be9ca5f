#include "app/reconversion_workflow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "app/file_group_copy.h"
#include "app/main_form_state.h"
#include "app/open_files.h"
#include "app/program_services.h"
#include "app/recorder_image_files.h"
#include "app/recorder_ini_file.h"
#include "app/recorder_type_switching.h"
#include "app/type_ini_file.h"
#include "conversion/conversion_driver.h"
#include "conversion/conversion_report.h"
#include "conversion/conversion_reporter.h"
#include "conversion/conversion_utils.h"
#include "conversion/formulas.h"
#include "conversion/output_setup.h"
#include "conversion/reconversion_definitions.h"
#include "conversion/reconversion_settings.h"
#include "conversion/result_files.h"
#include "conversion/result_run.h"
#include "conversion/spike_correction.h"
#include "conversion/tsd_roc_files.h"
#include "data/data_file_format.h"
#include "data/data_set.h"
#include "foundation/calibration.h"
#include "decoders/gps/gps_converter.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/format_helpers.h"
#include "foundation/globals_registry.h"
#include "foundation/interval_decoding.h"
#include "foundation/global_variables.h"
#include "foundation/message_box.h"
#include "foundation/program_end.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "foundation/veltara_utils.h"

namespace {

void inform(TReconversionSeams& S, const QString& ACaption, const QString& AText)
{
    if (S.Information)
        S.Information(ACaption, AText);
    else
        ThreadSafeMessageBox(ACaption, AText, MB_OK | MB_ICONINFORMATION);
}

void wait(TReconversionSeams& S, const QString& AText)
{
    if (S.Wait)
        S.Wait(AText);
}

TReconversionRun runHere(const TConvertParameters& AParameters, TReconversionOOR& O, IConversionReporter& AMessages)
{
    TReconversionRun run;
    try {
        run.Ok = Convert(AParameters, {O.Temp, O.Press, O.Ti, O.Cond, O.Light, O.Angle}, &AMessages);
    } catch (const EFileError& e) {
        run.Error = e.Message();
    } catch (const EConvertError& e) {
        run.Error = e.Message();
    } catch (const std::exception& e) {
        run.Error = QString::fromLocal8Bit(e.what());
    }
    return run;
}

// The GPS recorder has a converter of its own; it runs on the calling thread.
TReconversionRun runGpsHere(const TConvertParameters& AParameters, const QString& ADataFileName, TReconversionOOR& O,
                            IConversionReporter& AMessages)
{
    TReconversionRun run;
    try {
        run.Ok = ConvertGPS(true, AParameters.AOffsetAdjustTemp, AParameters.AOffsetAdjustPress, AParameters.ATestFile,
                            ADataFileName, &AMessages, AParameters.Run);
    } catch (const EFileError& e) {
        run.Error = e.Message();
    } catch (const std::exception& e) {
        run.Error = QString::fromLocal8Bit(e.what());
    }
    O.Temp = GpsTemperatureOOR();
    O.Press = GpsPressureOOR();
    return run;
}

bool writeReport(const QString& ADataFileName, TReconversionOOR& O)
{
    return WriteConversionReport(ADataFileName, true, O.Temp, O.Press, O.Cond, O.Angle, TemperatureOffset().FOn,
                                 PressureOffset().FOn, ConductivityOffset().FOn, TemperatureLinearEstimation().FOn,
                                 false);
}

// The types whose recorder settings keep the axis statistics.
bool keepsAxisStatistics(TLoggerType AType)
{
    const bool twoAxis = AType >= 9 && AType <= 11;
    const bool magnetic = AType >= 15 && AType <= 17;
    return twoAxis || magnetic;
}

// The raw extremes of the axis channels of the conversion just finished,
// into the recorder's settings (written to its settings file once the run
// stood): X and Y from the first two axis channels (3 and 4), for types 16
// and 17 W from the third (5). A channel without values keeps the earlier
// figures.
void takeAxisStatistics(TLoggerType AType)
{
    if (!keepsAxisStatistics(AType))
        return;
    const auto& statistics = ChannelStatistics();
    std::array<TRawAxisLimits, 6>& stat = RecorderIniSettings().Stat;
    const auto take = [&](int AChannel, int AAxis) {
        const TChannelStatistic& c = statistics[static_cast<size_t>(AChannel - 1)];
        if (c.Count > 0)
            stat[static_cast<size_t>(AAxis)] = {c.MinBin, c.MaxBin};
    };
    take(3, 0);
    take(4, 1);
    if (AType == TavikMagneticNr || AType == TavikGeoMagNr)
        take(5, 5);
}

// The compass-point series the heading is rounded into.
struct TCompassPointSeries {
    const char* Name;
    TCompassPoints Points;
};
constexpr TCompassPointSeries CompassPointSeries[] = {
    {"Comp.4p", e4Points}, {"Comp.8p", e8Points}, {"Comp16p", e16Points}};

}  // namespace

QString ReconversionStepError(const QString& AStep, const QString& AFile, const QString& AError)
{
    const QString error = AError.isEmpty() ? QStringLiteral("It failed.") : AError;
    // The file is named once: the step's own message usually names it.
    if (AFile.isEmpty() || error.contains(QFileInfo(AFile).fileName(), Qt::CaseInsensitive))
        return AStep + QStringLiteral(": ") + error;
    return AStep + QStringLiteral(" (") + AFile + QStringLiteral("): ") + error;
}

QString ReconversionStepErrorsText(const QStringList& AStepErrors, bool APartial, const TResultRun* AUndone)
{
    return QStringLiteral("The data were not reconverted; %1. This step failed:\r")
               .arg(EarlierResultsFate(APartial, AUndone)) +
           AStepErrors.join(QLatin1Char('\r'));
}

QString ReconversionRefusalText(const QStringList& AReasons, bool APartial, const TResultRun* AUndone)
{
    return QStringLiteral("The data were not reconverted; %1.\r").arg(EarlierResultsFate(APartial, AUndone)) +
           AReasons.join(QLatin1Char('\r'));
}

TConvertParameters ReconversionParameters(const QString& ADataFileName, const QString& ATestFile)
{
    TConvertParameters p;
    p.APath = ChangeFileExt(ADataFileName, QStringLiteral(".DAT"));
    p.AIsReconvert = true;
    p.AOffsetAdjustTemp = TemperatureOffset().FOn;
    p.AOffsetAdjustPress = PressureOffset().FOn;
    p.AOffsetAdjustTi = InnerTempOffset().FOn;
    p.AOffsetAdjustLight = LightOffset().FOn;
    p.AOffsetAdjustLoadCell = LoadCellOffset().FOn;
    p.AOffsetAdjustCond = ConductivityOffset().FOn;
    p.ALinearCorrectionT = TemperatureLinearEstimation().FOn;
    p.ALinearCorrectionTi = false;
    p.ATestFile = ATestFile;
    p.AShowWorkingForm = true;
    return p;
}

void ApplyTsdRocOptions()
{
    const TTypeIniOptions& o = TypeIniOptions();
    MakeTsdFile() = o.TsdMake;
    TsdIncludeEmptyCells() = o.TsdIES;
    TsdInterval() = static_cast<uint8_t>(std::clamp(o.TsdIS, 0, 3));
    MakeRocFile() = o.RocMake;
    RocMilli() = o.RocM;
    RocTimeUnit() = static_cast<uint16_t>(std::clamp(o.RocUnit, 0, 3));
    RocDecimals() = RocMilli() ? 0 : static_cast<uint8_t>(std::clamp(o.RocTU, 0, 4));
    RocMultiplier() = RocMilli() ? 1000.0 : 1.0;
}

void StoreTsdRocOptions()
{
    TTypeIniOptions& o = TypeIniOptions();
    o.TsdMake = MakeTsdFile();
    o.TsdIES = TsdIncludeEmptyCells();
    o.TsdIS = TsdInterval();
    o.RocMake = MakeRocFile();
    o.RocM = RocMilli();
    o.RocUnit = RocTimeUnit();
    o.RocTU = RocDecimals();
    o.RocRateFactor = RocMilli() ? 1000 : 1;
}

TConvertCotSection& ConvertCOTHook()
{
    static TConvertCotSection hook;
    return hook;
}
namespace {
const GlobalsRegistrar convertCotReset("app", [] { ConvertCOTHook() = nullptr; });
}  // namespace

namespace {

QString cotDumpOf(const QString& ADataFileName)
{
    return ChangeFileExt(ADataFileName, QStringLiteral(".COT")) + QStringLiteral(".DAD");
}

// The convert section's dump as bytes; true (with AHas false) when there is
// nothing to decode.
bool readCotSection(const QString& ADataFileName, QByteArray& ABytes, bool& AHas, QString* AError)
{
    AHas = false;
    const QString dump = cotDumpOf(ADataFileName);
    if (!QFileInfo::exists(dump) || !ConvertCOTHook())
        return true;
    try {
        if (!ReadByteListFile(dump, ABytes)) {
            if (AError)
                *AError = QStringLiteral("The convert section dump %1 cannot be read.").arg(dump);
            return false;
        }
    } catch (const EFileError& e) {
        if (AError)
            *AError = e.Message();
        return false;
    } catch (const EConvertError& e) {
        if (AError)
            *AError = e.Message();
        return false;
    }
    AHas = true;
    return true;
}

}  // namespace

bool ConvertCotSection(const QString& ADataFileName, QString* AError)
{
    QByteArray bytes;
    bool has = false;
    if (!readCotSection(ADataFileName, bytes, has, AError))
        return false;
    if (has)
        ConvertCOTHook()(ADataFileName, EncodeStartDateTime(StartTimeFields()), bytes);
    return true;
}

bool ApplySpikeCorrectionAndCompassPoints(const QString& ADatFile, QString* AError)
{
    if (!TSingleSpikeCorrection::DoCorrection())
        return true;
    try {
        std::unique_ptr<TData> data = TData::CreateFromFile(ADatFile);
        TSingleSpikeCorrection::Execute(*data);
        int heading = -1;
        for (int s = 0; s < data->SeriesInfoCount(); ++s) {
            QString name, unit;
            SplitNameAndUnit(data->GetSeries(s).FCaption, name, unit);
            if (name == QStringLiteral("Comp.Head"))
                heading = s;
        }
        if (heading >= 0) {
            for (int s = 0; s < data->SeriesInfoCount(); ++s) {
                QString name, unit;
                SplitNameAndUnit(data->GetSeries(s).FCaption, name, unit);
                for (const TCompassPointSeries& c : CompassPointSeries) {
                    if (name != QLatin1String(c.Name))
                        continue;
                    for (int r = 0; r < data->DataCount2(); ++r)
                        if (!data->IsNull(heading, r))
                            data->SetValue(s, r, RoundToCompassPoint(c.Points, static_cast<int64_t>(std::trunc(
                                                                                   data->ReadMeas(heading, r) + 0.5))));
                }
            }
        }
        SetupDatFormatSettings();
        WriteResultDataSet(*data, QString(FieldSeparatorChar()), DataFormatSettings());
    } catch (const EFileError& e) {
        if (AError)
            *AError = e.Message();
        return false;
    } catch (const EConvertError& e) {
        if (AError)
            *AError = e.Message();
        return false;
    }
    return true;
}

namespace {

// The numbered copy of a run that stood, into a folder the run did not
// hold: made with its folder as any file outside a run. No earlier copy is
// replaced; a copy that fails takes back the files it made.
void copyAfterStand(const QString& ADat, const QStringList& AExtensions, TFileGroupCopyResult& ACopy)
{
    ACopy.Ok = false;
    for (const QString& ext : AExtensions) {
        const QString target = ChangeFileExt(ACopy.FileGroupTarget, ext);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            ACopy.Error = QStringLiteral("%1 is there already; the numbered copy was not made.").arg(target);
            return;
        }
    }
    if (!QFileInfo(ACopy.ConvDataPath).isDir() && !QDir().mkpath(ACopy.ConvDataPath)) {
        ACopy.Error = QStringLiteral("Cannot create ") + ACopy.ConvDataPath;
        return;
    }
    ACopy.Ok = true;
    try {
        CopyReconversionGroup(ADat, AExtensions, ACopy);
    } catch (const std::exception& e) {
        ACopy.Ok = false;
        ACopy.Error = QString::fromLocal8Bit(e.what());
    }
    if (ACopy.Ok)
        return;
    for (const QString& made : ACopy.Copied)
        QFile::remove(made);
    ACopy.Copied.clear();
}

// The run of a reconversion: every file it writes stands whole or not at
// all. Nothing here waits on the user while the run is open: what the
// conversion says goes to AMessages, the out-of-range summary to
// AOORSummary, both shown by the caller once the run is over.
TReconversionResult runReconversion(const TReconversionRequest& ARequest, TReconversionSeams& ASeams,
                                    THeldConversionNotices& AMessages, QString& AOORSummary)
{
    TReconversionResult result;
    TMainFormState& mf = MainFormState();
    const TCurrentLogger& logger = CurrentLogger();

    // A run cut in the measurement's folder before is put back first,
    // whatever becomes of this one; while another conversion runs this one
    // is refused before it starts.
    TPutBackAccount told;
    const QString notice = PutBackCutRunsOf(ARequest.DataFileName, &told);
    if (!told.Told.isEmpty())
        inform(ASeams, QStringLiteral("Results of a run that did not end"), told.Told.join(QStringLiteral("\r\r")));
    // A refusal from here on does not call the earlier results kept when
    // some of them could not come back.
    const bool partial = !told.Whole;
    if (!notice.isEmpty()) {
        result.Error = notice + QStringLiteral("\rNothing was written.");
        return result;
    }
    if (const QString busy = TResultRun::Refusal(ARequest.DataFileName); !busy.isEmpty()) {
        result.Error = busy;
        return result;
    }

    // 1. The backup image as calibration source: its file, else the recorder's .RBD.
    if (CalibrationSource() == 2 && !ReadRBDFile(ARequest.RBDFileName) &&
        !ReadRBDFile(ChangeFileExt(ARequest.RecorderFileName, QStringLiteral(".RBD")))) {
        mf.RBDLoaded = false;
        CalibrationSource() = 0;
        inform(ASeams, QStringLiteral("RBD-file"), QStringLiteral("The RBD-file was not found in datapath. MID-file used instead!"));
    }

    // The report names the reconversion's number.
    SetConversionReportFactsSource(&ProgramConversionReportFacts);

    const TConvertParameters parameters = ReconversionParameters(ARequest.DataFileName, ARequest.TestFile);
    const QString dat = parameters.APath;

    // Checked before anything is written: the files of the steps after the
    // conversion can be put in place, and the convert section's dump can be
    // read; else the run is refused.
    ApplyTsdRocOptions();
    const struct {
        bool Made;
        const char* Step;
        const char* Extension;
    } stepFiles[] = {{MakeTsdFile(), "TSD file", ".TSD"},
                     {MakeRocFile(), "ROC file", ".ROC"},
                     {true, "Conversion report", ".CIT"}};
    for (const auto& f : stepFiles) {
        const QString file = ChangeFileExt(dat, QLatin1String(f.Extension));
        if (f.Made && !OutputTargetReplaceable(file)) {
            result.StepErrors.append(ReconversionStepError(
                QLatin1String(f.Step), file,
                QStringLiteral("%1 cannot be written (a folder or a file that may not be written is in its place).")
                    .arg(file)));
            result.Error = ReconversionStepErrorsText(result.StepErrors, partial);
            return result;
        }
    }
    QByteArray cotBytes;
    bool hasCot = false;
    QString cotError;
    if (!readCotSection(dat, cotBytes, hasCot, &cotError)) {
        result.StepErrors.append(ReconversionStepError(QStringLiteral("Convert section"), cotDumpOf(dat), cotError));
        result.Error = ReconversionStepErrorsText(result.StepErrors, partial);
        return result;
    }

    // The recorder's settings file takes the axis statistics and the
    // counter of the numbered copies: checked here, written once the run
    // stood (it lies with the program's settings, not beside the
    // measurement, so it is not one of the run's files).
    const QString settingsFile = logger.RecIniFileName();
    const bool writesStatistics = keepsAxisStatistics(logger.TypeNr());
    if ((writesStatistics || ReconvCopy()) && !OutputTargetReplaceable(settingsFile)) {
        result.StepErrors.append(ReconversionStepError(
            writesStatistics ? QStringLiteral("Axis statistics") : QStringLiteral("Reconversion counter"), settingsFile,
            QStringLiteral("%1 cannot be written (a folder or a file that may not be written is in its place).")
                .arg(settingsFile)));
        result.Error = ReconversionStepErrorsText(result.StepErrors, partial);
        return result;
    }

    // The numbered copy is one of the run's files when its folder is a
    // numbered folder beside the measurement. Elsewhere (a data folder the
    // user set apart from the open measurement) the run cannot stand for it:
    // it is made once the run stood, with the number and report the run gave.
    const QString copiesFolder = ConversionFolder(ARequest.DataPath, logger.SequenceNumber());
    const bool copyInRun = ReconvCopy() && NumberedCopiesFolderFault(dat, copiesFolder).isEmpty();

    // Every file of the run (the conversion's results, the derived files,
    // the report and the numbered copy) stands only when the whole run
    // stood; any failure puts the folders back as they were. Each is written
    // under a temporary name the run knows before it is made.
    TResultRun filesOfRun(nullptr, dat);
    const int keptCounter = ReconversionCounter();
    const std::array<TRawAxisLimits, 6> keptStat = RecorderIniSettings().Stat;
    const auto failed = [&]() -> TReconversionResult {
        if (ASeams.CreatingFiles)
            ASeams.CreatingFiles(false);
        filesOfRun.Undo();
        ReconversionCounter() = keptCounter;
        RecorderIniSettings().Stat = keptStat;
        result.Ok = false;
        result.FileGroupCopied = false;
        result.FileGroupTarget.clear();
        result.Copied.clear();
        result.ReportFile.clear();
        result.Error = ReconversionStepErrorsText(result.StepErrors, partial, &filesOfRun);
        return result;
    };

    // Previous: the earlier dump's report becomes the measurement's, as one
    // of the run's files.
    const QString measurementReport = ChangeFileExt(dat, QStringLiteral(".MIT"));
    if (!ARequest.PreviousReport.isEmpty()) {
        try {
            CopyResultFile(ARequest.PreviousReport, measurementReport);
        } catch (const EFileError& e) {
            result.StepErrors.append(ReconversionStepError(QStringLiteral("Measurement report"), measurementReport,
                                                           e.Message()));
            return failed();
        }
    }

    // 2. The conversion. What it says is held until the whole run stood
    // (a refusal tells it in the reconversion's one box).
    TReconversionOOR oor;
    THeldConversionNotices& messages = AMessages;
    const bool gps = ConverterForCurrentRecorder() == TRecorderConverter::Gps;
    // The conversion is a step of this run: its results join it.
    TConvertParameters step = parameters;
    step.Run = &filesOfRun;
    step.EarlierResultsPartial = partial;
    const TReconversionRun run = gps                     ? runGpsHere(step, ARequest.DataFileName, oor, messages)
                                 : ASeams.RunConversion ? ASeams.RunConversion(step, oor, messages)
                                                        : runHere(step, oor, messages);
    // Its window is gone: the wait window too before any box.
    wait(ASeams, QString());
    // 3. A failed or cancelled conversion changed nothing: no files, no
    // counter. What it said is told once, in the reconversion's box.
    if (!run.Ok) {
        filesOfRun.Undo();
        result.Cancelled = run.Cancelled;
        if (run.Cancelled) {
            result.Error = QStringLiteral("The reconversion was cancelled");
            return result;
        }
        QStringList reasons = messages.Texts();
        if (!run.Error.isEmpty() && !reasons.contains(run.Error))
            reasons << run.Error;
        if (reasons.isEmpty())
            reasons << QStringLiteral("The conversion stopped.");
        result.Error = ReconversionRefusalText(reasons, partial, &filesOfRun);
        return result;
    }

    // 4. Axis statistics; the files are made from here on. A step that
    // fails from here on undoes the whole run; its error names the step
    // and its file.
    struct TFilesWindow {
        TReconversionSeams& S;
        explicit TFilesWindow(TReconversionSeams& AS) : S(AS) { if (S.CreatingFiles) S.CreatingFiles(true); }
        ~TFilesWindow() { if (S.CreatingFiles) S.CreatingFiles(false); }
    } filesWindow(ASeams);
    const auto stepFailed = [&result](const QString& AStep, const QString& AFile, const QString& AError) {
        result.StepErrors.append(ReconversionStepError(AStep, AFile, AError));
    };
    try {
        takeAxisStatistics(logger.TypeNr());

        // 5. The out-of-range summary (shown once the run stood) and the
        // satellite tag's convert section.
        if (!ARequest.SuppressMessages)
            AOORSummary = OORSummaryText();
        if (hasCot)
            ConvertCOTHook()(dat, EncodeStartDateTime(StartTimeFields()), cotBytes);

        // 6. Derived files.
        if (MakeTsdFile()) {
            wait(ASeams, QStringLiteral("Converting data(DAT->TSD)"));
            const QString tsdFile = ChangeFileExt(dat, QStringLiteral(".TSD"));
            QString error;
            const bool made = ConvertDatToTsd(dat, &error);
            wait(ASeams, QString());
            if (!made) {
                stepFailed(QStringLiteral("TSD file"), tsdFile, error);
                return failed();
            }
        }
        if (MakeRocFile()) {
            wait(ASeams, QStringLiteral("Converting data(DAT->ROC)"));
            const QString rocFile = ChangeFileExt(dat, QStringLiteral(".ROC"));
            try {
                std::unique_ptr<TData> roc = ConvertDatToRoc(dat);
                roc->SetFullPath(rocFile);
                SetupDatFormatSettings();
                WriteResultDataSet(*roc, QString(FieldSeparatorChar()), DataFormatSettings());
            } catch (const EFileError& e) {
                stepFailed(QStringLiteral("ROC file"), rocFile, e.Message());
            } catch (const EConvertError& e) {
                stepFailed(QStringLiteral("ROC file"), rocFile, e.Message());
            }
            wait(ASeams, QString());
            if (!result.StepErrors.isEmpty())
                return failed();
        }

        // 7. Spikes and compass points.
        QString spikeError;
        if (!ApplySpikeCorrectionAndCompassPoints(dat, &spikeError)) {
            stepFailed(QStringLiteral("Spike correction"), dat, spikeError);
            return failed();
        }

        // The conversion report: an earlier one left beside the measurement
        // is never shown or copied as this run's.
        const QString report = ChangeFileExt(dat, QStringLiteral(".CIT"));
        const auto writeThisReport = [&] {
            if (writeReport(dat, oor))
                return true;
            stepFailed(QStringLiteral("Conversion report"), report, QStringLiteral("The file cannot be written."));
            return false;
        };

        // 8. The numbered copy: the counter first, so that the report copied
        // with the group carries its number.
        if (ReconvCopy()) {
            const QStringList exts = ReconversionGroupExtensions(logger.TypeNr(), logger.SubTypeActive(),
                                                                 logger.RecVersion(), MakeTsdFile(), MakeRocFile());
            int counter = ReconversionCounter();
            if (copyInRun)
                filesOfRun.KeepFolder(copiesFolder);
            TFileGroupCopyResult copy =
                NextReconversionTarget(ARequest.DataPath, logger.SequenceNumber(), dat, exts, counter, copyInRun);
            if (!copy.Ok) {
                stepFailed(QStringLiteral("Numbered copy"), copy.ConvDataPath, copy.Error);
                return failed();
            }
            ReconversionCounter() = counter;
            if (!writeThisReport())
                return failed();
            if (copyInRun) {
                QStringList copies;
                for (const QString& ext : exts)
                    copies << ChangeFileExt(copy.FileGroupTarget, ext);
                filesOfRun.Keep(copies);
                CopyReconversionGroup(dat, exts, copy);
                if (!copy.Ok) {
                    stepFailed(QStringLiteral("Numbered copy"), copy.FileGroupTarget, copy.Error);
                    return failed();
                }
                result.FileGroupTarget = copy.FileGroupTarget;
                result.Copied = copy.Copied;
            } else {
                filesOfRun.AfterStand([&result, dat, exts, copy]() mutable {
                    copyAfterStand(dat, exts, copy);
                    if (copy.Ok) {
                        result.FileGroupTarget = copy.FileGroupTarget;
                        result.Copied = copy.Copied;
                    } else {
                        result.CopyError = ReconversionStepError(QStringLiteral("Numbered copy"),
                                                                 copy.FileGroupTarget, copy.Error);
                    }
                });
            }
        } else if (!writeThisReport()) {
            return failed();
        }
    } catch (const EFileError& e) {
        // A file of the run could not be kept or put in place.
        stepFailed(QStringLiteral("Reconversion"), QString(), e.Message());
        return failed();
    }

    // 9. The whole run stood. The files window goes first.
    if (ASeams.CreatingFiles)
        ASeams.CreatingFiles(false);
    try {
        filesOfRun.Stand();
    } catch (const EFileError& e) {
        // Its record could not say it stood: undone instead.
        stepFailed(QStringLiteral("Reconversion"), QString(), e.Message());
        return failed();
    }
    // A numbered copy made after the run that failed takes no number: the
    // next one takes it again.
    if (!result.CopyError.isEmpty())
        ReconversionCounter() = keptCounter;
    // The settings come last: a run that did not stand leaves them as they
    // were. Should they not be written now, the results stand all the same
    // (the next numbered copy takes the next free number).
    QStringList settingsErrors;
    QString error;
    if (writesStatistics && !WriteStatRecIniFile(&error))
        settingsErrors << ReconversionStepError(QStringLiteral("Axis statistics"), settingsFile, error);
    if (!result.FileGroupTarget.isEmpty()) {
        error.clear();
        if (!WriteSeqReconCounter(logger.SequenceNumber(), &error))
            settingsErrors << ReconversionStepError(QStringLiteral("Reconversion counter"), settingsFile, error);
    }
    result.SettingsError = settingsErrors.join(QLatin1Char('\r'));
    mf.FileGroupCopied = true;
    result.FileGroupCopied = true;
    result.Ok = true;
    return result;
}

TReconversionResult reconvert(const TReconversionRequest& ARequest, TReconversionSeams& ASeams)
{
    TDefaultConversionReporter programReporter(
        ReconversionParameters(ARequest.DataFileName, ARequest.TestFile).AShowWorkingForm);
    THeldConversionNotices messages(programReporter);
    QString oorSummary;
    TReconversionResult result = runReconversion(ARequest, ASeams, messages, oorSummary);
    if (!result.Ok)
        return result;

    // The run is over. What it held back, in the order it came: the
    // earlier dump's report, the conversion's notices, the out-of-range
    // summary.
    const QString dat = ChangeFileExt(ARequest.DataFileName, QStringLiteral(".DAT"));
    if (!ARequest.PreviousReport.isEmpty() && !ARequest.SuppressMessages && ASeams.ShowText)
        ASeams.ShowText(ChangeFileExt(dat, QStringLiteral(".MIT")));
    messages.Release();
    ShowOORSummary(oorSummary);
    // What failed after the run stood: the results stand all the same.
    const auto tellAfterRun = [&](const QString& ACaption, const QString& AError) {
        if (AError.isEmpty())
            return;
        QString logged = AError;
        EventLog::RegisterEvent(QStringLiteral("Reconvert Data %1: %2")
                                    .arg(ARequest.DataFileName, logged.replace(QLatin1Char('\r'), QLatin1Char(' '))));
        inform(ASeams, ACaption, AError + QStringLiteral("\rThe reconverted results stand."));
    };
    tellAfterRun(QStringLiteral("Numbered copy"), result.CopyError);
    tellAfterRun(QStringLiteral("Recorder settings"), result.SettingsError);

    // 10. The report and 11. the views.
    const bool copied = ReconvCopy() && !result.FileGroupTarget.isEmpty();
    const QString viewFile = copied ? result.FileGroupTarget : dat;
    result.ReportFile = ChangeFileExt(viewFile, QStringLiteral(".CIT"));
    if (!ARequest.SuppressMessages && ASeams.ShowText) {
        ASeams.ShowText(result.ReportFile);
        if (CurrentLogger().TypeNr() == TavikGPSNr) {
            ASeams.ShowText(ChangeFileExt(dat, QStringLiteral(".GPS")));
            ASeams.ShowText(ChangeFileExt(dat, QStringLiteral(".POS")));
        }
    }
    if (!ARequest.SuppressMessages && ASeams.ViewData) {
        const TTypeIniOptions& o = TypeIniOptions();
        if (o.AfterReconViewDAT)
            ASeams.ViewData(viewFile, 1);
        if (o.AfterReconViewTSD && MakeTsdFile())
            ASeams.ViewData(viewFile, 2);
        if (o.AfterReconViewROC && MakeRocFile())
            ASeams.ViewData(viewFile, 3);
    }
    return result;
}

}  // namespace

TReconversionResult FileReconvertDataExecute(const TReconversionRequest& ARequest, TReconversionSeams& ASeams)
{
    TReconversionResult result = reconvert(ARequest, ASeams);
    // The program's end cancels the conversion as its Cancel button does,
    // the end under way first: nobody is there to see the run go, so the
    // event log tells it.
    if (result.Cancelled && ProgramEndUnderWay())
        EventLog::RegisterEvent(QStringLiteral("Reconvert Data %1 at the program's end: The reconversion was cut "
                                               "short; nothing of it was kept.")
                                    .arg(ARequest.DataFileName));
    // Every refusal and failure passes here: in the event log on one line.
    if (!result.Ok && !result.Cancelled)
        EventLog::RegisterEvent(QStringLiteral("Reconvert Data %1: %2")
                                    .arg(ARequest.DataFileName,
                                         result.Error.split(QRegularExpression(QStringLiteral("[\\r\\n]+")),
                                                            Qt::SkipEmptyParts)
                                             .join(QLatin1Char(' '))));
    return result;
}

QStringList PreviousDumps(const QString& ADataFileName)
{
    const QFileInfo info(ChangeFileExt(ADataFileName, QStringLiteral(".DAD")));
    QStringList names = GetFileNames(info.absolutePath(), QStringLiteral("*#") + info.fileName());
    // In the order they were kept: by the number before "#".
    auto number = [](const QString& AName) { return AName.section(QLatin1Char('#'), 0, 0).toInt(); };
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString& a, const QString& b) { return number(a) < number(b); });
    QStringList paths;
    for (const QString& n : names)
        paths.append(info.absolutePath() + QLatin1Char('/') + n);
    return paths;
}

QString PreviousDumpReport(const QString& ADumpFile)
{
    return ChangeFileExt(ADumpFile, QStringLiteral(".MIT"));
}

void StoreReconversionStartFromMid()
{
    const TCurrentLogger& logger = CurrentLogger();
    const TReconStart start = MID2ReConTime(MIDImage(), logger.TypeNr(), logger.RecVersion(), false);
    ReconvertStartDate() = start.ReconStartDate;
    ReconvertStartTime() = start.ReconStartTime;
}

void ResetReconversionToMeasurement()
{
    ConvertAllMeasurements() = true;
    StoreReconversionStartFromMid();
}
