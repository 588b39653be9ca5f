#include "conversion/conversion_driver.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <array>
#include <cmath>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "conversion/calibration_loading.h"
#include "conversion/calibration_range_loading.h"
#include "conversion/conversion_clock.h"
#include "conversion/conversion_reporter.h"
#include "conversion/pass_state.h"
#include "conversion/reconversion_definitions.h"
#include "conversion/reconversion_settings.h"
#include "conversion/result_run.h"
#include "data/data_set.h"
#include "data/group_operations.h"
#include "data/meta_template.h"
#include "foundation/calibration.h"
#include "foundation/calibration_ranges.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/interval_decoding.h"
#include "foundation/interval_features.h"
#include "foundation/out_of_range.h"
#include "foundation/recorder_files_setup.h"
#include "foundation/text_codec.h"
#include "foundation/veltara_utils.h"

namespace {

// The raw-value limits of the user's own definition (detection method 3).
constexpr size_t UserDvLimitIndex = 3;

// Closes everything the pass may have left open; the temporary files stay.
// Errors are swallowed when AQuiet (an exception is already on its way).
void CloseOpenFiles(TPassState& S, bool AQuiet)
{
    auto guarded = [AQuiet](auto&& AAction) {
        if (!AQuiet) {
            AAction();
            return;
        }
        try {
            AAction();
        } catch (...) {
        }
    };
    S.Dump.CloseDump();
    guarded([&S] { S.Dump.DetachDac(); });
    for (TConversionTextFile* file : S.Files.All())
        guarded([file] { file->Close(); });
}

void DiscardOutputs(TPassState& S, const std::array<QString, DataKindCount>& ATargets)
{
    for (TConversionTextFile* file : S.Files.All())
        file->Discard();
    for (const QString& target : ATargets)
        if (!target.isEmpty())
            QFile::remove(DataSetTemporaryPath(target));
}

// The data kinds of the heart-rate types that carry the burst timing.
bool CarriesHeartTiming(int AKind)
{
    return AKind == dkDAT || AKind == dkDAB;
}

void SaveDataSets(TPassState& S, TDataSets& ASets)
{
    const bool heart = CurrentLogger().IsHeartType();
    const QString separator(FieldSeparatorChar());
    std::vector<TData*> pending;
    for (int i = 0; i < DataKindCount; ++i) {
        TData* set = ASets[static_cast<size_t>(i)].get();
        if (!set)
            continue;
        if (heart && CarriesHeartTiming(i)) {
            // A rate of 0 would give no interval at all; the .HAT head counts it as 1.
            const int rate = S.Dump.HeartSampleRate == 0 ? 1 : S.Dump.HeartSampleRate;
            set->SetMsInterval(static_cast<int>(std::trunc(static_cast<double>(HeartBurst) / rate * 1000 + 0.5)));
            set->SetFrequencyHz(rate);
        }
        pending.push_back(set);
    }
    // The sets are written side by side: each has its own file and text, and
    // together they are most of a large conversion's output. Every write is
    // waited for; the first failure, in the order of the kinds, is passed on.
    const TFormatSettings& format = DataFormatSettings();
    std::vector<std::future<void>> writes;
    writes.reserve(pending.size());
    for (size_t i = 1; i < pending.size(); ++i)
        writes.push_back(std::async(std::launch::async, [set = pending[i], &separator, &format] {
            set->WriteToStagingFile(separator, format);
        }));
    std::exception_ptr failure;
    try {
        if (!pending.empty())
            pending.front()->WriteToStagingFile(separator, format);
    } catch (...) {
        failure = std::current_exception();
    }
    for (std::future<void>& write : writes) {
        try {
            write.get();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Puts the new results in place: text outputs first, then the data sets,
// which take the place of a text output of the same name.
void CommitOutputs(TPassState& S, const std::array<QString, DataKindCount>& ATargets)
{
    // The run records them all at once, before the first is replaced.
    QStringList replaced;
    for (TConversionTextFile* file : S.Files.All())
        if (file->Pending())
            replaced << file->TargetPath();
    for (const QString& target : ATargets)
        if (!target.isEmpty() && QFileInfo::exists(DataSetTemporaryPath(target)))
            replaced << target;
    NoteResultsToReplace(replaced);
    for (TConversionTextFile* file : S.Files.All())
        file->Commit();
    for (const QString& target : ATargets) {
        if (target.isEmpty())
            continue;
        const QString temporary = DataSetTemporaryPath(target);
        if (QFileInfo::exists(temporary))
            PutResultInPlace(temporary, target);
    }
}

// The calibration checks of the register image, the calibration ranges (and
// with them the raw-value limits and the image the pass takes its detection
// method from) and the axis centres and spans of the tilt and compass
// decoders, fresh for every conversion: ranges left by an earlier recorder
// or never loaded would give wrong limits without a word. False when the
// recorder image holds corrupted calibration constants (reported).
bool PrepareCalibrationRanges(const TCalibrationMessageSink& AMessage)
{
    // The check starts from the default raw-value limits, which would also
    // put the user's own maximums back to full scale: a reconversion by the
    // user's definition keeps what the user set.
    std::array<TDvLimits*, 8> sets = {&TemperatureDvLimits(), &PressureDvLimits(), &TiDvLimits(),
                                      &ConductivityDvLimits()};
    for (size_t i = 0; i < LightAngleDvLimits().size(); ++i)
        sets[4 + i] = &LightAngleDvLimits()[i];
    std::array<std::pair<uint16_t, uint16_t>, 8> user{};
    for (size_t i = 0; i < sets.size(); ++i)
        user[i] = {sets[i]->Min[UserDvLimitIndex], sets[i]->Max[UserDvLimitIndex]};

    const bool intact = ValidateRidCalibration(AMessage);
    ComputeAxisCentersAndSpans();

    for (size_t i = 0; i < sets.size(); ++i) {
        sets[i]->Min[UserDvLimitIndex] = user[i].first;
        sets[i]->Max[UserDvLimitIndex] = user[i].second;
    }
    return intact;
}

// A recorder that belongs to a recorder group gets a copy of its new .DAT in
// the group's folder, after the results are in place. The conversion has
// succeeded by then: a group file that cannot be read or written is noted
// in the event log and does not turn it into a failure.
void CopyDatToGroup(const QString& APath)
{
    const TCurrentLogger& logger = CurrentLogger();
    try {
        ApplyToGroupLogger(static_cast<uint8_t>(logger.SequenceNumber()), static_cast<uint16_t>(logger.SerialNumber()),
                           logger.TypeNr(), -1, nullptr,
                           [&APath](rLogger& ALogger, void*, int) { CopyDatFileToGroup(ALogger, APath); });
    } catch (const EFileError& e) {
        EventLog::RegisterEvent(QStringLiteral("Group copy of the DAT file failed: ") + e.Message());
    }
}

// Where a register image came from, for the messages.
QString ImageFileText(const TRegisterImage& AImage, const char* AWhat)
{
    return AImage.FileName().isEmpty() ? QStringLiteral("(the %1 read from the recorder)").arg(QLatin1String(AWhat))
                                       : AImage.FileName();
}

// The first register of AFirst..ALast whose bytes differ, as text; empty
// when all agree. A register one image lacks counts as 0.
QString FirstDifference(const TRegisterImage& AMid, const TRegisterImage& ARid, int AFirst, int ALast)
{
    for (int a = AFirst; a <= ALast; ++a) {
        const uint8_t m = ImageByteOrZero(AMid, a);
        const uint8_t r = ImageByteOrZero(ARid, a);
        if (m != r)
            return QStringLiteral("register %1 holds %2 in the measurement image and %3 in the recorder image")
                .arg(a)
                .arg(m)
                .arg(r);
    }
    return QString();
}

// The interval features as the frame layout reads them from an image; the
// globals the decoding fills are left as they were.
TIntervalFeaturesArray FeaturesOf(const TRegisterImage& AImage)
{
    const TIntervalFeaturesArray kept = IntervalFeatures();
    const bool keptSaveBuffer = FirstRowSaveBuffer();
    DecodeIntervalFeatures(AImage);
    const TIntervalFeaturesArray features = IntervalFeatures();
    IntervalFeatures() = kept;
    FirstRowSaveBuffer() = keptSaveBuffer;
    return features;
}

constexpr int PairTypeCodeAddress = 2;
constexpr int PairSerialLow = 4;
constexpr int PairSerialHigh = 5;
constexpr int PairRowsFirst = 66;  // seven rows of seven bytes
constexpr int PairRowSize = 7;
constexpr int PairActivityFirst = 172;  // one per interval row
constexpr int PairActivityLast = 178;

QString ImagePairDifference(const TRegisterImage& AMid, const TRegisterImage& ARid, bool AIsReconvert,
                            bool ARidCalibration)
{
    if (ImageByteOrZero(AMid, PairTypeCodeAddress) != ImageByteOrZero(ARid, PairTypeCodeAddress))
        return QStringLiteral("they name different recorder types (type code %1 against %2)")
            .arg(ImageByteOrZero(AMid, PairTypeCodeAddress))
            .arg(ImageByteOrZero(ARid, PairTypeCodeAddress));
    const auto serial = [](const TRegisterImage& AImage) {
        return ImageByteOrZero(AImage, PairSerialLow) | (ImageByteOrZero(AImage, PairSerialHigh) << 8);
    };
    if (serial(AMid) != serial(ARid))
        return QStringLiteral("they name different serial numbers (%1 against %2)").arg(serial(AMid)).arg(serial(ARid));
    // The recorder's image is read whole: a shorter one was cut.
    if (ARid.Size() < AMid.Size())
        return QStringLiteral("the recorder image holds %1 bytes, the measurement image %2").arg(ARid.Size()).arg(AMid.Size());
    // A first conversion takes the secondary frames of each interval from
    // the recorder's image: rows that measure otherwise would cut the dump
    // into frames of another layout.
    if (!AIsReconvert && SupportsPrimarySecondary()) {
        const TIntervalFeaturesArray mid = FeaturesOf(AMid);
        const TIntervalFeaturesArray rid = FeaturesOf(ARid);
        for (size_t r = 0; r < mid.size(); ++r) {
            if (mid[r] == rid[r])
                continue;
            const int first = PairRowsFirst + PairRowSize * static_cast<int>(r);
            return QStringLiteral("their interval row %1 differs (%2)")
                .arg(r + 1)
                .arg(FirstDifference(AMid, ARid, first, first + PairRowSize - 1));
        }
    }
    const int type = CurrentLogger().TypeNr();
    const bool activity = type == 36 || type == 38 || type == 40 || type == 41 || type == 43;
    if (activity && ARidCalibration) {
        const QString d = FirstDifference(AMid, ARid, PairActivityFirst, PairActivityLast);
        if (!d.isEmpty())
            return QStringLiteral("their activity settings differ (%1)").arg(d);
    }
    return QString();
}

}  // namespace

QString RecorderImagePairFault(bool AIsReconvert)
{
    const TRegisterImage& mid = MIDImage();
    const TRegisterImage& rid = RIDImage();
    const bool ridCalibration = CalibrationSource() == CalibrationSourceRid;
    // Whatever the calibration source, the conversion reads the recorder's
    // image (its calibration ranges, the limits of the out-of-range tests,
    // the recorder named in the headers and the reconversion counter).
    if (rid.Size() == 0)
        return QString();
    const QString why = ImagePairDifference(mid, rid, AIsReconvert, ridCalibration);
    if (why.isEmpty())
        return QString();
    return QStringLiteral("The recorder image %1 does not belong to the measurement image %2: %3.\r"
                          "The dump is converted only with the recorder image read together with its measurement.")
        .arg(ImageFileText(rid, "recorder image"), ImageFileText(mid, "measurement image"), why);
}

QString DataSetTemporaryPath(const QString& ATargetPath)
{
    return ATargetPath + QStringLiteral(".set.part");
}

void CreateDataSets(const TCurrentLogger& ALogger, const QString& APath, TDataSets& ADataSets, bool AFreeOld)
{
    // The array owns its sets: clearing an entry frees its set, whatever
    // AFreeOld says.
    (void)AFreeOld;
    for (auto& set : ADataSets)
        set.reset();
    const QString section = RecorderFilesSection(ALogger.TypeNr(), ALogger.GetSubTypeActive());
    const TIniStore& setup = RecorderFilesSetup();
    for (int i = 0; i < DataKindCount; ++i) {
        const QString kind = QString::fromLatin1(DataKindNames[static_cast<size_t>(i)]);
        if (!setup.ValueExists(section, kind))
            continue;
        auto set = std::make_unique<TData>();
        InitDataFromTemplate(*set, ALogger, kind, APath);
        if (set->SeriesCount() > 0)
            ADataSets[static_cast<size_t>(i)] = std::move(set);
    }
}

namespace {

// The conversion; AKeepResults false: its files are made and then dropped
// (a pass that only reads the dump through).
bool ConvertDump(const TConvertParameters& AParameters, const TConvertOOR& AOOR, IConversionReporter& AReporter,
                 bool AKeepResults)
{
    IConversionReporter& reporter = AReporter;

    // A run cut there before is put back, whatever becomes of this one; a
    // record there that cannot be put back refuses the run before it starts.
    TConvertParameters parameters = AParameters;
    if (!AParameters.Run) {
        TPutBackAccount told;
        const QString notice = PutBackCutRunsOf(AParameters.APath, &told);
        parameters.EarlierResultsPartial = !told.Whole;
        if (!told.Told.isEmpty())
            reporter.Message(QStringLiteral("Results of a run that did not end"), told.Told.join(QStringLiteral("\r\r")));
        if (!notice.isEmpty()) {
            reporter.Error(QStringLiteral("Conversion Error"),
                           notice + QStringLiteral("\rNothing was written.\rTerminating conversion!"));
            return false;
        }
    }
    // The results are put in place together, or not at all; inside a
    // reconversion they stand or fall with the whole reconversion. While
    // another conversion runs this one is refused before it touches
    // anything, the other's state included.
    std::optional<TResultRun> run;
    try {
        run.emplace(AParameters.Run, AParameters.APath);
    } catch (const EResultRunBusy& e) {
        reporter.Error(QStringLiteral("Conversion Error"), e.Message() + QStringLiteral("\rTerminating conversion!"));
        return false;
    }
    const TScopedConversionReporter scope(&reporter);

    // Nothing of an earlier conversion may be reported as this one's.
    ResetPassState();
    ResetConversionClock();
    TPassState& S = PassState();

    // The chunked saving and the online switch are this conversion's alone:
    // whatever its outcome (refusal, failure, exception) a data set written
    // afterwards gets a file of its own with its header, and an online
    // window open around it finds its switch as it left it.
    struct TConversionSwitches {
        const bool KeptOnline = OnlineMeasurementActive();
        TConversionSwitches()
        {
            ChunkLimit() = ConversionChunkLimit;
            ChunkFull() = false;
            ChunkAppend() = false;
            OnlineMeasurementActive() = false;
        }
        ~TConversionSwitches()
        {
            ChunkFull() = false;
            ChunkAppend() = false;
            OnlineMeasurementActive() = KeptOnline;
        }
        TConversionSwitches(const TConversionSwitches&) = delete;
        TConversionSwitches& operator=(const TConversionSwitches&) = delete;
    } switches;

    // Images of two recorders would convert the dump with a wrong layout or
    // wrong constants: refused before anything is written.
    const QString pairFault = RecorderImagePairFault(AParameters.AIsReconvert);
    if (!pairFault.isEmpty()) {
        reporter.Error(QStringLiteral("Conversion Error"), pairFault + QStringLiteral("\rTerminating conversion!"));
        return false;
    }

    TDataSets sets;
    CreateDataSets(CurrentLogger(), AParameters.APath, sets, false);
    std::array<QString, DataKindCount> targets;
    for (int i = 0; i < DataKindCount; ++i) {
        TData* set = sets[static_cast<size_t>(i)].get();
        if (!set)
            continue;
        targets[static_cast<size_t>(i)] = set->FullPath();
        set->SetFullPath(DataSetTemporaryPath(set->FullPath()));
    }

    // Corrupted constants in the recorder image would convert wrong values
    // (their sets read as zeros): the dump is not converted, before anything
    // is written, and the earlier results stay.
    QStringList calibrationCaptions, calibrationTexts;
    const bool calibrationIntact =
        PrepareCalibrationRanges([&](const QString& ACaption, const QString& AText) {
            calibrationCaptions << ACaption;
            calibrationTexts << AText;
        });
    if (!calibrationIntact) {
        // Told once, with every corrupted set.
        reporter.Error(calibrationCaptions.value(0, QStringLiteral("Conversion Error")),
                       calibrationTexts.join(QLatin1Char('\r')) +
                           QStringLiteral("\rThe recorder image %1 holds corrupted calibration constants; the dump "
                                          "is not converted and %2.\rTerminating conversion!")
                               .arg(ImageFileText(RIDImage(), "recorder image"),
                                    EarlierResultsFate(parameters.EarlierResultsPartial)));
        return false;
    }
    // A missing range only (reported, the conversion goes on).
    for (qsizetype i = 0; i < calibrationTexts.size(); ++i)
        reporter.Error(calibrationCaptions[i], calibrationTexts[i]);

    // The data sets are staged beside their files; the text of a set is
    // made in a file of its own first, named here before it is made (a name
    // already taken is not the run's: the set then keeps another).
    for (const QString& target : targets) {
        if (target.isEmpty())
            continue;
        run->Temporary(DataSetTemporaryPath(target));
        const QString spill = TData::RowSpillFilePath(DataSetTemporaryPath(target));
        if (!QFileInfo::exists(spill) && !QFileInfo(spill).isSymLink())
            run->Temporary(spill);
    }
    bool result = false;
    try {
        TConversionPass pass(parameters, AOOR, sets, reporter);
        result = pass.ConvertPass();
        CloseOpenFiles(S, false);
        reporter.Progress(S.MeasNr);
        if (result && AKeepResults) {
            SaveDataSets(S, sets);
            CommitOutputs(S, targets);
            S.ResultsCommitted = true;
        } else {
            DiscardOutputs(S, targets);
        }
    } catch (...) {
        CloseOpenFiles(S, true);
        DiscardOutputs(S, targets);
        reporter.Progress(S.MeasNr);
        S.ResultsCommitted = false;
        throw;  // the run undoes what was put in place
    }
    if (result && AKeepResults) {
        const QString path = AParameters.APath;
        run->AfterStand([path] { CopyDatToGroup(path); });
        // A last measurement cut short by the end of the dump was not
        // converted: said once, when the results stood.
        TellWhenTheRunStands(*run, reporter, QStringLiteral("Conversion"), S.CutNotice);
        try {
            run->Stand();
        } catch (const EFileError& e) {
            // Its record could not say it stood: undone instead.
            reporter.Error(QStringLiteral("Conversion Error"),
                           RunDoesNotStandText(e.Message(), parameters.EarlierResultsPartial, *run));
            return false;
        }
    }
    return result;
}

// Hears nothing: a pass that only counts has nothing to tell.
class TSilentReporter : public IConversionReporter {
public:
    void Progress(int) override {}
    void Message(const QString&, const QString&) override {}
    void Error(const QString&, const QString&) override {}
};

}  // namespace

bool Convert(const TConvertParameters& AParameters, const TConvertOOR& AOOR, IConversionReporter* AReporter)
{
    TDefaultConversionReporter fallback(AParameters.AShowWorkingForm);
    // Said once the run stood or was undone, never while it is open.
    THeldConversionNotices held(AReporter ? *AReporter : fallback);
    bool result = false;
    try {
        result = ConvertDump(AParameters, AOOR, held, true);
    } catch (...) {
        held.Release();
        throw;
    }
    held.Release();
    return result;
}

int CountDumpMeasurements(const QString& ADumpPath)
{
    if (ADumpPath.isEmpty() || !QFileInfo(ADumpPath).isFile())
        return 0;
    // The GPS recorder from firmware 10 has a converter of its own.
    const TCurrentLogger& logger = CurrentLogger();
    if (logger.TypeNr() == TavikGPSNr && logger.RecVersion() > 9)
        return 0;
    // The whole dump in the layout its recorder wrote it (the image's
    // intervals); the definitions the user set stay as they are, and so
    // does what the last conversion left for its reports.
    struct TKept {
        const bool All = ConvertAllMeasurements();
        const bool MidIntervals = UseMidIntervals();
        std::unique_ptr<TPassState> Pass = TakePassState();
        const TTimeTotal MeasurementTime = MeasurementTimeTotal();
        const TTimeTotal ConversionTime = ConversionTimeTotal();
        const TStartTimeFields Start = StartTimeFields();
        const double Delay = StartDelaySeconds();
        const double Seconds1 = Interval1Seconds(), Seconds2 = Interval2Seconds();
        const int32_t Count1 = Interval1Count(), Count2 = Interval2Count();
        const std::array<TChannelStatistic, MaxStatisticsChannels> Statistics = ChannelStatistics();
        const TChannelNames Names = ChannelNames();
        const int16_t Channels = DatHeader().NrOfChannels;
        const std::array<uint16_t, 6> Tilt = LastTiltStatistics();
        const std::array<uint16_t, 6> Compass = LastCompassStatistics();
        const int32_t OorCalibration = OORCalibrationCount();
        const int32_t OorUnitValue = OORUnitValueCount();
        ~TKept()
        {
            ConvertAllMeasurements() = All;
            UseMidIntervals() = MidIntervals;
            PutBackPassState(std::move(Pass));
            MeasurementTimeTotal() = MeasurementTime;
            ConversionTimeTotal() = ConversionTime;
            StartTimeFields() = Start;
            StartDelaySeconds() = Delay;
            Interval1Seconds() = Seconds1;
            Interval2Seconds() = Seconds2;
            Interval1Count() = Count1;
            Interval2Count() = Count2;
            ChannelStatistics() = Statistics;
            ChannelNames() = Names;
            DatHeader().NrOfChannels = Channels;
            LastTiltStatistics() = Tilt;
            LastCompassStatistics() = Compass;
            OORCalibrationCount() = OorCalibration;
            OORUnitValueCount() = OorUnitValue;
        }
        TKept() = default;
        TKept(const TKept&) = delete;
        TKept& operator=(const TKept&) = delete;
    } kept;
    ConvertAllMeasurements() = true;
    UseMidIntervals() = true;

    TConvertParameters parameters;
    parameters.APath = ChangeFileExt(ADumpPath, QStringLiteral(".DAT"));
    parameters.AIsReconvert = true;
    parameters.ATestFile = ADumpPath;
    TOOR temp, press, ti, cond, light;
    TOORArray angle;
    const TConvertOOR records{temp, press, ti, cond, light, angle};
    TSilentReporter silent;
    try {
        // The pass keeps the dump's last measurement once it read it through.
        ConvertDump(parameters, records, silent, false);
    } catch (...) {
        return 0;
    }
    return KeptDumpLastMeasurement(ADumpPath);
}

bool Convert(const QString& APath, bool AIsReconvert, TOOR& OOR_Temp, TOOR& OOR_Press, TOOR& OOR_Ti,
             TOOR& OOR_Cond, TOOR& OOR_Light, TOORArray& OOR_Angle, bool AOffsetAdjustTemp,
             bool AOffsetAdjustPress, bool AOffsetAdjustTi, bool AOffsetAdjustLight, bool AOffsetAdjustLoadCell,
             bool AOffsetAdjustCond, bool ALinearCorrectionT, bool ALinearCorrectionTi, const QString& ATestFile,
             bool AShowWorkingForm, IConversionReporter* AReporter)
{
    TConvertParameters parameters;
    parameters.APath = APath;
    parameters.AIsReconvert = AIsReconvert;
    parameters.AOffsetAdjustTemp = AOffsetAdjustTemp;
    parameters.AOffsetAdjustPress = AOffsetAdjustPress;
    parameters.AOffsetAdjustTi = AOffsetAdjustTi;
    parameters.AOffsetAdjustLight = AOffsetAdjustLight;
    parameters.AOffsetAdjustLoadCell = AOffsetAdjustLoadCell;
    parameters.AOffsetAdjustCond = AOffsetAdjustCond;
    parameters.ALinearCorrectionT = ALinearCorrectionT;
    parameters.ALinearCorrectionTi = ALinearCorrectionTi;
    parameters.ATestFile = ATestFile;
    parameters.AShowWorkingForm = AShowWorkingForm;
    const TConvertOOR records{OOR_Temp, OOR_Press, OOR_Ti, OOR_Cond, OOR_Light, OOR_Angle};
    return Convert(parameters, records, AReporter);
}
