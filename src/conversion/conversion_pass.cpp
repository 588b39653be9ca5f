#include "conversion/conversion_pass.h"

#include "foundation/type_sets.h"

#include <QFileInfo>
#include <algorithm>
#include <initializer_list>

#include "conversion/calibration_loading.h"
#include "conversion/conversion_clock.h"
#include "conversion/conversion_reporter.h"
#include "conversion/data_headers.h"
#include "conversion/decoder_table.h"
#include "conversion/family_settings.h"
#include "conversion/formulas.h"
#include "conversion/frame_unpacking.h"
#include "conversion/oor_report.h"
#include "conversion/output_setup.h"
#include "conversion/reconversion_definitions.h"
#include "conversion/reconversion_settings.h"
#include "conversion/result_run.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/feature.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/interval_decoding.h"
#include "foundation/interval_features.h"
#include "foundation/memory_capacity.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/register_image_ops.h"
#include "foundation/text_util.h"
#include "foundation/veltara_utils.h"
#include "link/identity_flags.h"
#include "link/ram_tail.h"

const std::array<const char*, DataKindCount> DataKindNames = {"BPD", "VOH", "DAT", "DAB", "UPD",
                                                              "CBT", "TNR", "ACC", "ACT", "DAX"};

namespace {

// The types whose decoders read their own records (the pass reads no frame,
// converts no first temperature, writes no .DAC line and checks no page end).
bool IsRecordReadingType(int AType)
{
    return In(AType, {19, 21, 22, 25, 27, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 43, 44});
}

constexpr int IntervalRowBase = 66;
constexpr int IntervalRowSize = 7;
constexpr int ActivityBurstBase = 172;
constexpr int FirstProgressCount = 100;
constexpr int SecondProgressCount = 1000;

const QString ConversionErrorCaption = QStringLiteral("Conversion Error");
const QString Terminating = QStringLiteral("Terminating conversion!");

}  // namespace

QString EarlierResultsFate(bool APartial, const TResultRun* AUndone)
{
    // The run's files stand in the results' places until the next put-back.
    if (AUndone && AUndone->Earlier() != TResultRun::EarlierBack)
        return QStringLiteral("%1 in the files ending \".kept\" and are put back at the next opening or conversion "
                              "once the cause is gone; nothing %2was lost")
            .arg(AUndone->Earlier() == TResultRun::EarlierAside
                     ? QStringLiteral("the earlier results are")
                     : QStringLiteral("the earlier results that did not come back are"),
                 APartial ? QStringLiteral("more ") : QString());
    return APartial ? QStringLiteral("the earlier results are as the put-back of the run that did not end left them "
                                     "(see above)")
                    : QStringLiteral("the earlier results are kept");
}

QString RunDoesNotStandText(const QString& ARunError, bool APartial, const TResultRun& AUndone)
{
    return ARunError + QStringLiteral("\rThe results of the conversion do not stand; %1.\r")
                           .arg(EarlierResultsFate(APartial, &AUndone)) +
           Terminating;
}

bool IsStationaryType(TLoggerType AType)
{
    return In(AType, {21, 27, 35, 39, 42});
}

uint8_t SelectDecoderKind()
{
    const TCurrentLogger& logger = CurrentLogger();
    const int t = logger.TypeNr();
    const int v = logger.RecVersion();
    const bool subActive = logger.GetSubTypeActive();
    const bool subSupported = SubTypeSupported[logger.TypeNr()];
    const uint8_t subIndex = SubTypeIndex();

    if ((t == 0 && LateFirmwareFrames()) || (t == 37 && subActive && subIndex == 1))
        return 15;
    if (In(t, {0, 20, 23}))
        return 1;
    if (subSupported && subActive && subIndex == 1)
        return 1;
    if (subSupported && subActive && subIndex == 2)
        return 2;
    if (t == 5 && subActive)
        return 3;
    if (t == 5 || t == 8)
        return 4;
    if (t == 9 || t == 11)
        return 6;
    if (t == 10)
        return 7;
    if (logger.IsTiltCompType())
        return 9;
    if (t == 18)
        return 10;
    if (t == 1 && v == 1)
        return 11;
    if (t == 21)
        return 12;
    if (t == 19 && v < 5)
        return 13;
    if (In(t, {19, 22, 25, 33, 44}))
        return 14;
    if (t == 1 || t == 26)
        return 16;
    if (t == 27)
        return 17;
    if (t == 28)
        return 18;
    if (t == 31)
        return 19;
    if (t == 32)
        return 21;
    if (t == 34)
        return 22;
    if (t == 35)
        return 23;
    if (t == 36 || t == 43)
        return 24;
    if (t == 38 || t == 41)
        return 25;
    if (t == 39)
        return 26;
    if (t == 40)
        return 27;
    if (t == 42)
        return 28;
    return 20;
}

TConversionPass::TConversionPass(const TConvertParameters& AParameters, const TConvertOOR& AOOR,
                                 TDataSets& ADataSets, IConversionReporter& AReporter)
    : Parameters(AParameters),
      AIsReconvert(AParameters.AIsReconvert),
      OOR_Temp(AOOR.OOR_Temp),
      OOR_Press(AOOR.OOR_Press),
      OOR_Ti(AOOR.OOR_Ti),
      OOR_Cond(AOOR.OOR_Cond),
      OOR_Light(AOOR.OOR_Light),
      OOR_Angle(AOOR.OOR_Angle),
      DataSets(ADataSets),
      S(PassState()),
      Reporter(AReporter),
      Logger(CurrentLogger()),
      Type(CurrentLogger().TypeNr()),
      Firmware(CurrentLogger().RecVersion())
{
}

bool TConversionPass::TypeIn(std::initializer_list<int> ATypes) const
{
    return In(Type, ATypes);
}

bool TConversionPass::NotAvailable(const QString& AStep)
{
    Reporter.Error(ConversionErrorCaption,
                   QStringLiteral("%1 is not available for %2 recorders.\r%3")
                       .arg(AStep, Logger.LoggerTypeName(), Terminating));
    S.EndOfDump = true;
    FStopped = true;
    return false;
}

// ---------------------------------------------------------------- the pass

bool TConversionPass::ConvertPass()
{
    if (!SetUp())
        return false;
    FrameLoop();
    if (FStopped)
        return false;
    EndOfPass();
    return S.PassCompleted;
}

// ---------------------------------------------------------------- set-up

bool TConversionPass::SetUp()
{
    // 1. Decoder families' own state; the zero correction and the tilt roll.
    RunDecoderPassResets();
    S.BinZeroLastWords = {};
    S.RememberedRoll = 1000.0;
    // 2. Statistics and time totals.
    StartChannelStatistics();
    ClearMeasurementTimeTotals();
    // 3. First-stamp state of the clock.
    ArmTimeStamps(AIsReconvert);
    // 4. Out-of-range records. The inner temperature's is reset with the
    // others, so its counts are always this conversion's.
    ResetOOR(OOR_Temp);
    ResetOOR(OOR_Press);
    ResetOOR(OOR_Ti);
    ResetOOR(OOR_Cond);
    ResetOOR(OOR_Light);
    ResetOOR(OOR_Angle);
    S.OorDvTotal = 0;
    S.OorUvTotal = 0;
    // No earlier conversion's totals may be summarised after this one.
    OORCalibrationCount() = 0;
    OORUnitValueCount() = 0;
    // 5. Raw-value limit set.
    SelectOORDetectionMethod();
    // 6. Estimation counters, frame flags, loop control.
    S.Formula.TempEstimationCount = 0;
    S.Formula.TiEstimationCount = 0;
    S.Formula.LinearEstimationCount = 0;
    S.Formula.LightEstimationCount = 0;
    S.TempPairFrame = S.PressPairFrame = false;
    S.PrPressFrame = S.PrAxisFrame = false;
    S.TiltSecondFrame = S.TiltAxisFrame = false;
    S.LightFrameFlags = {};
    S.HrCycleEndFrame = S.ActCycleEndFrame = false;
    S.SecondaryCount = 0;
    S.EndOfDump = false;
    S.PassCompleted = false;
    // 7. Start time, intervals and the data text format.
    SetUpTimeStamps();
    // 8 to 10. Calibration.
    if (!LoadCalibration())
        return false;
    // 11. Lines used outside the calibration range.
    FitEstimationLines();
    // Nothing is created for a recorder this build cannot convert.
    if (!CheckDecoderInstalled())
        return false;
    // 12, 13. The dump and the output files.
    if (!SetupDataFiles(*this, Parameters.APath, DumpName()))
        return false;
    // 14. Primary/secondary features of the intervals in use.
    if (!AIsReconvert || UseMidIntervals())
        S.UsesSecondary = UsesPrimarySecondary(AIsReconvert ? MIDImage() : RIDImage(), ConvIntervalSequence());
    // 15. Headers.
    WriteHeaders();
    // 16. The type's extra files.
    if (!CreateExtraFiles())
        return false;
    // 17. Counters.
    ResetCounters();
    // 18. Interval switches.
    DecodeAllItcv();
    if (TypeIn({36, 38, 40, 41, 43}))
        DecodeAllActivityBursts();
    // 19. Decoder kind; a logic dump starts with one frame before its first flags byte.
    S.DecoderKind = SelectDecoderKind();
    S.LogicCount = 1;
    S.LogicIndex = 8;
    S.LogicFlags[7] = true;
    return true;
}

void TConversionPass::SelectOORDetectionMethod()
{
    uint8_t method = 0;
    if (AIsReconvert) {
        method = ReconvertOorMode();
    } else {
        if (UseRidCalibration())
            method = 2;
        else if (UseRbdCalibration())
            method = 1;
        ReconvertOorMode() = method;
    }
    S.Formula.DvOORDetectionMethod = method;
}

void TConversionPass::SetUpTimeStamps()
{
    if (AIsReconvert)
        ApplyReconvertStartTime(ReconvertStartDate() + ReconvertStartTime());
    else
        DecodeStartTimeAndIntervals(false);
    if (IsTwoIntervalType(Type))
        InitTwoIntervalTable(AIsReconvert);
    else
        BuildIntervalTable(AIsReconvert);
    SetupDatFormatSettings();
}

bool TConversionPass::LoadCalibration()
{
    // 8. The sets of the type from the chosen image; the loader reports
    // corrupted sets itself. A corrupted set would be converted as zeros:
    // the pass stops before its files are made.
    const uint8_t source = CalibrationSource();
    QStringList captions, texts;
    const TCalibrationLoadResult loaded =
        LoadCalibrationForConversion(source, [&captions, &texts](const QString& ACaption, const QString& AText) {
            captions << ACaption;
            texts << AText;
        });
    if (!CalibrationSourceImage(source)) {
        Reporter.Error(loaded.ErrorCaption, loaded.ErrorText);
        return false;
    }
    if (!loaded.Usable || !loaded.AllGood) {
        // Told once, with every corrupted set.
        Reporter.Error(captions.value(0, ConversionErrorCaption),
                       texts.join(QStringLiteral("\r")) +
                           QStringLiteral("\rThe dump is not converted; %1.\r").arg(EarlierResultsFate(
                               Parameters.EarlierResultsPartial)) +
                           Terminating);
        return false;
    }
    for (qsizetype i = 0; i < texts.size(); ++i)
        Reporter.Error(captions[i], texts[i]);
    // 9. The freeze variant of type 0 keeps its polynomial at 150.
    if (Logger.IsPelluneRoderFreeze())
        ReadImageConstants(source, 150, 2, PressConstants());
    // 10. The magnetic temperature regulation sets.
    if (Type == TavikGeoMagNr || (Type == TavikMagneticNr && MagneticNewFormat())) {
        if (!LoadMagneticCalibration(source)) {
            Reporter.Error(ConversionErrorCaption,
                           NamingImageFile(QStringLiteral("The calibration constants in the sequence file\rare erronous."),
                                           *CalibrationSourceImage(source)));
            return false;
        }
    }
    return true;
}

namespace {

// The straight line through the low end of a calibration range (ALowValue),
// its middle (the polynomial's value) and its high end (AHighValue). False,
// leaving ASlope and AIntercept, when the range has no width.
bool FitLine(uint16_t ALow, uint16_t AHigh, double ALowValue, double AHighValue, const THC& APolynomial,
             double& ASlope, double& AIntercept)
{
    const uint16_t middle = RangeMiddle(ALow, AHigh);
    auto& points = CalibrationPoints();
    points[0] = {static_cast<double>(ALow), ALowValue};
    points[1] = {static_cast<double>(middle), EvaluatePolynomial(APolynomial, 5, middle)};
    points[2] = {static_cast<double>(AHigh), AHighValue};
    if (!CalcLinearEstimation())
        return false;
    ASlope = EstimationSlope();
    AIntercept = EstimationIntercept();
    return true;
}

}  // namespace

void TConversionPass::FitEstimationLines()
{
    const bool subActive = Logger.GetSubTypeActive() && SubTypeSupported[Type];
    const uint8_t subIndex = SubTypeIndex();
    TFormulaPass& F = S.Formula;
    if (PressureSensorTypes[Type] && !(subActive && (subIndex == 1 || subIndex == 3 || subIndex == 4)) &&
        PressureLinearEstimationOn()) {
        const TRawCalRange& range = PressRawRange();
        FitLine(range.Min, range.Max, 0.0, 500.0, PressConstants(), F.LinearEstimationSlope,
                F.LinearEstimationIntercept);
    }
    if (Parameters.ALinearCorrectionT && !(Logger.GetSubTypeActive() && subIndex == 2)) {
        const TRawCalRange& range = TempRawRange();
        FitLine(range.Min, range.Max, -5.0, 100.0, TempConstants(), F.TempEstimationSlope,
                F.TempEstimationIntercept);
    }
    // Light: no light at the range's first word (its maximum), 10000 lux at
    // its second.
    if (Type == TavikBirdNr && LightLinearEstimationOn()) {
        const TRawCalRange& range = LightRawRange();
        FitLine(range.Max, range.Min, 0.0, 10000.0, LightConstants(), F.LightEstimationSlope,
                F.LightEstimationIntercept);
    }
}

bool TConversionPass::CheckDecoderInstalled()
{
    const uint8_t kind = SelectDecoderKind();
    if (RecordDecoder(kind))
        return true;
    Reporter.Error(ConversionErrorCaption, QStringLiteral("No converter for %1 recorders (kind %2) is installed.\r%3")
                                               .arg(Logger.LoggerTypeName())
                                               .arg(kind)
                                               .arg(Terminating));
    return false;
}

QString TConversionPass::DumpName()
{
    S.DadExt = QStringLiteral("DAD");
    if (Parameters.ATestFile.isEmpty()) {
        const QFileInfo info(Parameters.APath);
        return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".") + S.DadExt;
    }
    const QString suffix = QFileInfo(Parameters.ATestFile).suffix();
    S.DadExt = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    return Parameters.ATestFile;
}

void TConversionPass::WriteHeaders()
{
    // The .HAT head goes first: it puts a zero ECG sample rate to 1, which
    // the .DAT and .DAB heads then show.
    if (Logger.IsHeartType())
        WriteHatHeader(S.Files.HatFile);
    if (!IsStationaryType(Type)) {
        WriteDatHeader(AIsReconvert, Parameters.AOffsetAdjustTemp, Parameters.AOffsetAdjustPress, DataSet(dkDAT),
                       Parameters.AOffsetAdjustCond, S.Files.DatFile);
        WriteDabHeader(S.Files.DabFile);
    }
    WriteOORReportHead(S);
}

bool TConversionPass::CreateExtraFiles()
{
    const QString& path = Parameters.APath;
    if ((Type == PelluneESnr || (Type == PelluneGTnr && Firmware >= 2)) && !CreateBtdFile(*this, path))
        return false;
    if (TypeIn({5, 8, 21}) && !CreateBcdFile(*this, path))
        return false;
    if (TypeIn({15, 16, 17})) {
        if (!CreateMnrFile(*this, path) || !CreateMhnFile(*this, path) || !CreateMagFile(*this, path))
            return false;
        WriteMnrHeader(2, S.Files.MnrFile);
        WriteMhnHeader(1, S.Files.MhnFile);
        WriteMagHeader(2, S.Files.MagFile);
    }
    // The .BMD file also for the newer magnetic tags when their centres
    // are corrected for temperature.
    if (Type == TavikGeoMagNr || (TypeIn({15, 16}) && MagneticNewFormat() && MagTempCorrectionOn())) {
        if (!CreateBmdFile(*this, path))
            return false;
        WriteBmdHeader(S.Files.BmdFile);
    }
    // The .BAD file option starts on for every recorder type.
    if (Type == TavikGeoMagNr || MagneticVersion2()) {
        if (!CreateBadFile(*this, path))
            return false;
        WriteBadHeader(S.Files.BadFile);
    }
    return true;
}

void TConversionPass::ResetCounters()
{
    S.CtdFrameIndex = 0;
    TDumpLayout layout;
    layout.Type = Type;
    layout.Version = Firmware;
    layout.DoubleMemoryOption = DoubleMemoryOption();
    layout.TavikCtdOldIndON = TavikCtdOldIndON();
    layout.SkipInvalidMeasurements = SkipInvalidMeasurements();
    S.Dump.Reset(layout);
    // Taken from the measurement image when it was loaded.
    S.Dump.HeartSampleRate = HeartMsInterval();
    S.Dump.ContinuousDuration = ContinuousSettingWord();
    S.MeasNr = 0;
    S.ConvertedCount = 0;
    S.ProgressStep = 1000;
    // Stand-ins for a first value that is already out of range.
    OOR_Temp.DV.L = 1000;
    OOR_Temp.UV.L = 15.0;
    OOR_Press.DV.L = 1000;
    OOR_Press.UV.L = 10.0;
    S.InBurst = false;
    S.BurstSample = 0;
    S.BurstMsText.clear();
}

void TConversionPass::DecodeAllItcv()
{
    for (int i = 1; i <= 7; ++i)
        DecodeItcv(S.IntervalSettings[static_cast<size_t>(i - 1)],
                   ImageByteOrZero(MIDImage(), IntervalRowBase + IntervalRowSize * (i - 1)));
}

void TConversionPass::DecodeAllActivityBursts()
{
    const TRegisterImage* image = CalibrationSourceImage(CalibrationSource());
    if (!image)
        return;
    for (int i = 1; i <= 7; ++i)
        DecodeActivityBurst(S.IntervalSettings[static_cast<size_t>(i - 1)],
                            ImageByteOrZero(*image, ActivityBurstBase + i - 1));
}

// ---------------------------------------------------------------- frame loop

void TConversionPass::SetFrameRules()
{
    R.PrimarySecondary = SupportsPrimarySecondary();
    R.HeartType = Logger.IsHeartType();
    R.LogicBlocks = TypeIn({7, 8, 11});
    R.LogicIndexCycles = TypeIn({7, 11});
    R.EchoesFrames = !TypeIn({19, 21, 22, 25, 27, 28, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 43, 44});
    R.Stationary = IsStationaryType(Type);
    R.DoubleMemory = DoubleMemoryOption();
    R.SubSupported = SubTypeSupported[Type];
    R.SubActive = Logger.GetSubTypeActive();
    R.SubIndex = SubTypeIndex();
    R.WordFrames = (Type == 0 && LateFirmwareFrames()) || (Type == 37 && R.SubActive && R.SubIndex == 1);
    R.TiltComp = Logger.IsTiltCompType();
    R.RecordReading = IsRecordReadingType(Type);
    // The pop-up tag (28) converts its temperature from its own float sets:
    // a first temperature through the older sets would only count bogus
    // out-of-range values.
    R.NoFirstTemperature = (R.SubSupported && R.SubActive && R.SubIndex == 2) ||
                           TypeIn({18, 19, 21, 22, 25, 26, 27, 28, 31, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 43, 44}) ||
                           (Type == 1 && Firmware >= 2);
    R.PageEnd = PageEndCheck();
}

void TConversionPass::FrameLoop()
{
    SetFrameRules();
    // The rows are formatted while the loop adds them (the set-up has
    // settled the format); a stationary recorder's sets are written in
    // chunks instead.
    if (!R.Stationary)
        for (auto& set : DataSets)
            if (set)
                set->BeginRowStreaming(QString(FieldSeparatorChar()), DataFormatSettings());
    while (!S.EndOfDump && !S.Dump.DumpAtEnd()) {
        if (Reporter.Cancelled()) {
            FStopped = true;
            break;
        }
        FLastTurnFailed = !Turn();
        if (FLastTurnFailed)
            continue;
        TurnFinished();
        AfterDecoder();
    }
    // The rows a worker still holds are added before the pass reads them;
    // a stopped pass drops them (its outputs are discarded) and the worker
    // ends before the files it writes are closed.
    if (Worker) {
        if (FStopped)
            Worker.reset();
        else
            Worker->Finish();
    }
}

// The worker's thread reads the pass's state and data sets: it is stopped
// before they go.
TConversionPass::~TConversionPass()
{
    Worker.reset();
}

// One turn up to the decoder; false ends it there.
bool TConversionPass::Turn()
{
    S.Dump.FrameHasData = true;
    if (R.PrimarySecondary && S.MeasNr > 0)
        SetFrameLayoutFlags(S, Type, R.HeartType);
    if (R.LogicBlocks && S.Dump.DadByteCount > 0 && S.LogicIndex == 0) {
        if (!ReadLogicFlagsByte())
            return false;
        if (!S.EndOfDump)
            S.Dump.CheckPageEnd(Firmware < LargePageMinVersion[Type] ? TPageEndCheck::Page32K
                                                                      : TPageEndCheck::Page64K);
    }
    if (!ReadFrame())
        return false;
    if (S.FrameRead && !UnpackFrame())
        return false;
    if (S.FrameRead && FirstTemperatureDue())
        ConvertFirstTemperature(*this);
    return Dispatch();
}

bool TConversionPass::ReadLogicFlagsByte()
{
    TDumpReader& D = S.Dump;
    if (D.DumpAtEnd()) {
        S.EndOfDump = true;
        return false;
    }
    // A block: one flags byte, then a frame for every bit set (bit 0 the
    // first slot).
    uint16_t flags = 0;
    D.ReadDadWord(flags);
    ++D.DadByteCount;
    D.WriteDacLn();
    D.WriteDacLn((QStringLiteral("\t    ") + IntToStrWidth(3, flags)).toStdString());
    D.DacLine = (QLatin1Char('\t') + IntToStrWidth(5, S.MeasNr) + QLatin1Char(' ') +
                 IntToStrWidth(7, D.DadByteCount)).toStdString();
    S.LogicFlags = {};
    S.LogicCount = 0;
    for (int i = 0; i < 8; ++i) {
        if (flags & (1 << i)) {
            S.LogicFlags[static_cast<size_t>(i)] = true;
            ++S.LogicCount;
        }
    }
    S.LogicIndex = 1;
    return true;
}

bool TConversionPass::ReadFrame()
{
    TDumpReader& D = S.Dump;
    const auto logicFlag = [this] {
        return S.LogicIndex >= 1 && S.LogicIndex <= 8 && S.LogicFlags[S.LogicIndex - 1];
    };

    S.FrameRead = true;
    if (R.DoubleMemory)
        return D.ReadDadPair(false);
    if ((R.LogicBlocks && !logicFlag()) || S.EndOfDump) {
        S.FrameRead = false;
        return true;
    }
    if (Type == 18)
        return S.MeasNr == 0 ? D.ReadDadGroup3(false) : D.ReadDadGroup5(false);
    if (R.WordFrames)
        return D.ReadDadPair(false);
    if (Type == 29 || Type == 37)
        return D.ReadDadPairFrame4();
    if ((R.TiltComp && S.TiltAxisFrame) || Type == 26 || Type == 28 || R.RecordReading ||
        (Type == 1 && Firmware >= 2))
        return true;
    // A logic block's flags byte has begun the .DAC line with the block's
    // place in the dump: the block's first frame follows it on that line.
    return D.ReadDadGroup3(R.LogicBlocks && !D.DacLine.empty());
}

bool TConversionPass::UnpackFrame()
{
    TDumpReader& D = S.Dump;
    const auto& b = D.RawB;
    const uint16_t L = static_cast<uint16_t>((b[2] & 0x0F) * 256 + (b[0] & 0xFF));
    const uint16_t H = static_cast<uint16_t>((b[2] >> 4 & 0x0F) * 256 + (b[1] & 0xFF));
    const auto word = [&b](int lo, int hi) { return static_cast<uint16_t>(b[lo] + 256 * b[hi]); };
    const auto invert = [](uint16_t v) { return InvertedConductivity() ? static_cast<uint16_t>(4095 - v) : v; };
    const bool subActive = R.SubActive;
    const bool subSupported = R.SubSupported;
    const uint8_t subIndex = R.SubIndex;
    const auto conductivity = [&] {
        S.RawCond = invert(static_cast<uint16_t>((b[2] & 0x0F) * 256 + b[1]));
        S.RawCond2 = invert(static_cast<uint16_t>((b[2] >> 4 & 0x0F) * 256 + b[0]));
    };

    if (R.DoubleMemory || R.WordFrames) {
        S.RawTemp = word(0, 1);
    } else if (Type == 0 || Type == 20 || Type == 23 || (Type == 1 && Firmware == 1)) {
        S.RawTemp2 = L;
        S.RawTemp = H;
    } else if (Type == 29) {
        S.RawTemp = word(0, 1);
        S.RawValue2 = word(2, 3);
    } else if (Type == 37 && ((subActive && subIndex == 1) || S.TempPairFrame)) {
        S.RawTemp = word(0, 1);
        S.RawTemp2 = word(2, 3);
    } else if ((subSupported && subActive && subIndex == 1) || S.TempPairFrame) {
        S.RawTemp2 = L;
        S.RawTemp = H;
    } else if ((subSupported && subActive && subIndex == 2) || S.PressPairFrame) {
        S.RawPress = L;
        S.RawPress2 = H;
    } else if (Type == 5 && subActive) {
        S.RawTemp = L;
        S.RawCondCT = invert(H);
    } else if (Type == 5 || Type == 8) {
        ++S.CtdFrameIndex;
        if (S.CtdFrameIndex == 3) {
            conductivity();
        } else if (S.CtdFrameIndex == 2) {
            S.RawTemp2 = L;
            S.RawPress2 = H;
            if (Type == 8) {
                D.CheckPageEnd(Firmware < LargePageMinVersion[Type] ? TPageEndCheck::Page32K
                                                                     : TPageEndCheck::Page64K);
                if (!D.DumpAtEnd()) {
                    S.CtdFrameIndex = 3;
                    if (!D.ReadDadGroup3(true))
                        return false;
                    conductivity();
                }
            }
        } else {
            S.RawTemp = L;
            S.RawPress = H;
        }
    } else if (S.PrAxisFrame) {
        S.RawAxisX = L;
        S.RawAxisY = H;
    } else if ((R.TiltComp && S.TiltAxisFrame) || R.RecordReading) {
        // the decoder unpacks its own record
    } else if (Type == 37) {
        S.RawTemp = word(0, 1);
        S.RawValue2 = word(2, 3);
    } else if (PressureSensorTypes[Type]) {
        S.RawTemp = L;
        S.RawValue2 = H;
    }
    return true;
}

bool TConversionPass::FirstTemperatureDue() const
{
    return !(R.NoFirstTemperature || S.DecoderKind == 2 || S.PressPairFrame || S.PrAxisFrame || S.TiltAxisFrame);
}

bool TConversionPass::Dispatch()
{
    if (!S.FrameRead) {
        S.LastRowMeasNr = S.MeasNr;
        if (R.LogicBlocks)
            NextMeasurement(S.MeasNr, false, false);
        if (Type == 8)
            S.LogicIndex = S.LogicIndex >= 8 ? 0 : S.LogicIndex + 1;
        return true;
    }
    const TRecordDecoder decoder = RecordDecoder(S.DecoderKind);
    if (!decoder)
        return NotAvailable(QStringLiteral("The record converter"));
    if (!decoder(*this))
        return false;
    if (S.DecoderKind == 24 || S.DecoderKind == 27)
        S.Dump.WriteNumberedDacLine(S.MeasNr);
    return true;
}

TPageEndCheck TConversionPass::PageEndCheck() const
{
    if (Type == 28)
        return TPageEndCheck::None;
    const bool noCheck = TypeIn({12, 19, 21, 22, 25, 27, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 43, 44}) ||
                         DoubleMemoryOption();
    const bool subActive = Logger.GetSubTypeActive();
    const bool zibboV11Sub = Type == 13 && Firmware == 11 && subActive;
    if (Firmware >= LargePageMinVersion[Type] || (Type == 3 && Firmware == 14 && !subActive)) {
        if (TypeIn({2, 4}))
            return TPageEndCheck::Large;
        if (TypeIn({0, 5, 9, 10}))
            return TPageEndCheck::OneFiller;
        if (TypeIn({7, 8, 11}))
            return TPageEndCheck::Page64K;
        if (Logger.IsTiltCompType())
            return TPageEndCheck::Magnetic;
        if (Type == 13 && !zibboV11Sub)
            return TPageEndCheck::None;
        if (noCheck)
            return TPageEndCheck::None;
        if (Type == 3 || zibboV11Sub)
            return TPageEndCheck::BankNotUsed;
        return TPageEndCheck::ByType;
    }
    if (TypeIn({7, 8, 11}))
        return TPageEndCheck::Page32K;
    if (noCheck)
        return TPageEndCheck::None;
    if (Logger.IsTiltCompType())
        return TPageEndCheck::Magnetic;
    if (Type == 0 && LateFirmwareFrames())
        return TPageEndCheck::ShortFirst;
    return TPageEndCheck::ByType;
}

void TConversionPass::AfterDecoder()
{
    if (R.EchoesFrames)
        S.Dump.WriteDacLine(S.MeasNr);
    if (R.LogicIndexCycles)
        S.LogicIndex = S.LogicIndex >= 8 ? 0 : S.LogicIndex + 1;
    S.Dump.CheckPageEnd(R.PageEnd);
    // The range ends once its last measurement's record is finished.
    if (AIsReconvert && !ConvertAllMeasurements() && S.MeasNr >= ConvertToMeasurement() && !RecordOpen())
        S.EndOfDump = FRangeEnded = true;
    const int n = S.MeasNr;
    if (n == FirstProgressCount || n == SecondProgressCount || (n >= S.ProgressStep && n % S.ProgressStep == 0))
        ReportProgress(n);
    if (R.Stationary && !S.Dump.DumpAtEnd() && ChunkFull()) {
        FlushDataSets();
        ChunkFull() = false;
        ChunkAppend() = true;
    }
}

void TConversionPass::TurnFinished()
{
    if (RecordOpen())
        return;
    if (S.FrameRead) {
        // The measurements this record finished: those after the number the
        // pass had reached before it.
        // Rows the connection time drops are no rows of the range.
        const bool timeFiltered = RemoveFutureTimestamps() && ConnectionTime() != 0;
        if (std::max(S.PassedMeasNr + 1, ConvertFromMeasurement()) <= std::min(S.MeasNr, ConvertToMeasurement()) &&
            (!timeFiltered || S.RecordRowPassed))
            S.RangeHadRows = true;
        if (S.MeasNr > S.PassedMeasNr)
            S.WholeMeasNr = S.MeasNr;
    }
    S.PassedMeasNr = S.MeasNr;
    S.RecordRowPassed = false;
}

bool TConversionPass::RecordOpen() const
{
    return S.DecoderKind == 4 && S.CtdFrameIndex != 0;
}

int TConversionPass::MissingLogicRecord() const
{
    if (!R.LogicBlocks || S.LogicIndex < 1 || S.LogicIndex > 8)
        return -1;
    for (int slot = S.LogicIndex; slot <= 8; ++slot)
        if (S.LogicFlags[static_cast<size_t>(slot - 1)])
            return slot - S.LogicIndex;
    return -1;
}

bool TConversionPass::EndAtUnreadableRecords(const QString& AWhy)
{
    S.EndOfDump = true;
    FUnreadable = true;
    Reporter.Message(QStringLiteral("Conversion"),
                     QStringLiteral("The records of the dump %1 from line %2 on belong to interval %3, %4; the "
                                    "conversion ends after measurement %5.")
                         .arg(QFileInfo(S.Dump.DadFile.FileName()).fileName(),
                              QString::number(S.Dump.DadFile.LineNumber() + 1), QString::number(ConvIntervalIndex()),
                              AWhy, QString::number(S.MeasNr)));
    return false;
}

void TConversionPass::ReportProgress(int ACount)
{
    // A count is reported once, however many turns end on it.
    if (ACount == FLastProgress)
        return;
    FLastProgress = ACount;
    Reporter.Progress(ACount);
}

void TConversionPass::FlushDataSets()
{
    if (Worker)
        Worker->Finish();
    const QString separator(FieldSeparatorChar());
    for (auto& set : DataSets) {
        if (!set)
            continue;
        set->WriteToStagingFile(separator, DataFormatSettings());
        set->ClearDataCount();
    }
}

// ---------------------------------------------------------------- end of pass

bool TConversionPass::RamTailDue() const
{
    return !(AIsReconvert && !ConvertAllMeasurements() && ConvertToMeasurement() <= S.MeasNr);
}

void TConversionPass::EndOfPass()
{
    S.PassCompleted = true;
    bool ramTailWritten = false;
    // The values a retrieval took from the recorder's RAM belong to the dump
    // it named alone: another measurement converted later does not get them.
    const QString& tailDump = RamTailDump();
    const bool tailOfThisDump =
        !tailDump.isEmpty() && QFileInfo(tailDump).absoluteFilePath() ==
                                   QFileInfo(S.Dump.DadFile.FileName()).absoluteFilePath();
    if (RamTailDue() && tailOfThisDump) {
        if (RamTailTemp().Present) {
            AppendRamTailTemperature();
            ramTailWritten = true;
        }
        if (RamTailCond().Present && S.DecoderKind == 4 && S.CtdFrameIndex == 1) {
            AppendRamTailConductivity();
            // The record's first measurement is whole now.
            S.CtdFrameIndex = 0;
            S.WholeMeasNr = S.PassedMeasNr = S.MeasNr;
            ramTailWritten = true;
        }
    }
    if (FStopped) {
        S.PassCompleted = false;
        return;
    }
    if (ramTailWritten && ConvertFromMeasurement() <= S.MeasNr && S.MeasNr <= ConvertToMeasurement())
        S.RangeHadRows = true;
    DecideCut();
    // The values the recorder held in RAM make a whole measurement of their
    // own; a measurement the dump cuts short is not one.
    const int lastWhole = ramTailWritten ? S.MeasNr : S.CutMeasNr > 0 ? S.WholeMeasNr : S.MeasNr;
    // A dump that ends before its first measurement is complete has nothing
    // to convert: an error, never a result without rows, wherever the end
    // falls (inside a value, a frame or between two frames of the
    // measurement). No measurement finished also means that, unless a
    // reconversion range left the measurements unwritten (the range is
    // checked below).
    const bool rangeInForce = AIsReconvert && !ConvertAllMeasurements();
    const bool noneFinished = S.LastRowMeasNr == 0 && !rangeInForce;
    if (!ramTailWritten && (lastWhole == 0 || noneFinished)) {
        Reporter.Error(ConversionErrorCaption, FirstMeasurementCutError(S.Dump.DadFile.FileName(), S.Dump.ValuesRead()));
        S.PassCompleted = false;
        return;
    }
    // A reconversion whose range holds none of the dump's whole
    // measurements would leave files without rows: an error, and the
    // earlier results stay.
    if (AIsReconvert) {
        const QString why = ReconversionRangeFault(S.Dump.DadFile.FileName(), lastWhole, S.RangeHadRows);
        if (!why.isEmpty()) {
            Reporter.Error(ConversionErrorCaption, why + QStringLiteral("\r") + Terminating);
            S.PassCompleted = false;
            return;
        }
    }
    // The dialog of the next reconversion offers the dump's own last
    // measurement, known once a pass has read it to its end.
    if (S.CutMeasNr > 0 || S.Dump.DumpAtEnd())
        KeepDumpLastMeasurement(S.Dump.DadFile.FileName(), lastWhole);
    CheckDumpAgainstMemory();
    // The clock then stands at the measurement that would follow the last one.
    CalcTimeStamp(S.MeasNr + 1);

    S.Dump.CloseDump();
    S.Dump.DetachDac();
    S.Files.DacFile.Close();
    if (!IsStationaryType(Type)) {
        S.Files.DabFile.Close();
        S.Files.DatFile.Close();
    }
    S.Files.BtdFile.Close();
    S.Files.BcdFile.Close();
    S.Dump.DetachHat();
    S.Files.HatFile.Close();
    S.Files.RqiFile.Close();
    S.Files.MnrFile.Close();
    S.Files.MhnFile.Close();
    S.Files.MagFile.Close();

    WriteClosingOORCounts();
    S.Files.OorFile.Close();
    FinishChannelStatistics();
    // The orientation definitions offer these extremes as a new range.
    KeepLastAxisStatistics(Type, ChannelStatistics());
}

void TConversionPass::DecideCut()
{
    S.CutMeasNr = 0;
    // Records without a layout say so themselves; a range that ended
    // before the end of the dump did not reach it.
    if (FUnreadable || FRangeEnded)
        return;
    // Where the loop stopped at the end of the dump: a record left open, one
    // the logic block announced but the dump does not hold, or a last line
    // without its line end (a value cut short) all cut the measurement
    // that would have come next, as a decoder's record cut short does.
    const bool atEnd = S.Dump.DumpAtEnd();
    const int missingSlots = atEnd ? MissingLogicRecord() : -1;
    const bool lineCut = atEnd && S.Dump.DadFile.LastLineCut();
    // A burst still short of its samples: those read stay, the next one is
    // the measurement cut.
    const bool burstOpen = atEnd && S.InBurst && S.BurstSample > 0;
    const bool cut = !S.DumpEndWhat.isEmpty() || S.Dump.DumpEndedInsideFrame() || (FLastTurnFailed && atEnd) ||
                     (atEnd && RecordOpen()) || missingSlots >= 0 || lineCut || burstOpen;
    if (!cut)
        return;
    // A logic recorder numbers its empty slots too: the record cut is the
    // one the block announced, or, when the block has no record left, the
    // first of the next block.
    int ahead = 0;
    if (R.LogicBlocks && !RecordOpen()) {
        if (missingSlots >= 0)
            ahead = missingSlots;
        else if (S.LogicIndex >= 1 && S.LogicIndex <= 8)
            ahead = 9 - S.LogicIndex;
    }
    S.CutMeasNr = S.PassedMeasNr + 1 + ahead;
    const qint64 line = S.DumpEndWhat.isEmpty() ? S.Dump.DadFile.LineNumber() : S.DumpEndLine;
    QString what = S.DumpEndWhat;
    if (what.isEmpty())
        what = S.Dump.DumpEndedInsideFrame() ? QStringLiteral("frame (only %1 of its %2 values are present)")
                                                   .arg(S.Dump.TruncatedValues())
                                                   .arg(S.Dump.TruncatedFrameLength())
                                             : burstOpen ? QStringLiteral("burst")
                                                         : QStringLiteral("record");
    // The last line without its line end is where the dump ends only when
    // nothing was read after the end was noted.
    const bool endsAtCutLine = lineCut && line == S.Dump.DadFile.LineNumber();
    S.CutNotice = DumpEndsNotice(S.Dump.DadFile.FileName(), line, what, S.CutMeasNr,
                                 endsAtCutLine ? S.Dump.DadFile.CutLastLine() : QByteArray());
}

void TConversionPass::CheckDumpAgainstMemory()
{
    // Every value of a dump is one byte of the recorder's memory; page
    // fillers and bank marks add a few more, well within the allowance.
    const int memory = GetMemorySize();
    const int values = S.Dump.ValuesRead();
    if (memory <= 0 || values <= memory + memory / 64 + 16)
        return;
    S.DumpLongerThanMemory = true;
    S.DumpValueCount = values;
    S.MemoryBytes = memory;
    Reporter.Message(QStringLiteral("Conversion"),
                     QStringLiteral("The dump %1 holds %2 values, more than the %3 bytes of the recorder's memory.\r"
                                    "It may not belong to this recorder; all its values were converted.")
                         .arg(S.Dump.DadFile.FileName())
                         .arg(values)
                         .arg(memory));
}

void TConversionPass::AppendRamTailTemperature()
{
    const uint16_t raw = RamTailTemp().Value;
    NextMeasurement(S.MeasNr, true, true);
    double value = EvaluatePolynomial(TempConstants(), 5, raw);
    if (Parameters.AOffsetAdjustTemp)
        value -= TemperatureOffset().FValue;
    if (TempUnits().FType == eFahrenheit)
        value = CelsiusToFahrenheit(value);
    S.Temp = value;
    const QString separator(FieldSeparatorChar());
    const QString head = QString::number(S.MeasNr) + separator + CurDateTimeText() + separator;
    if (TData* dab = DataSet(dkDAB))
        dab->Add(S.MeasNr, CurMeasDateTime(), {static_cast<double>(raw)});
    else if (S.Files.DabFile.IsOpen())
        S.Files.DabFile.WriteLn(head + QString::number(raw));
    if (TData* dat = DataSet(dkDAT))
        dat->Add(S.MeasNr, CurMeasDateTime(), {value});
    else if (S.Files.DatFile.IsOpen())
        S.Files.DatFile.WriteLn(head + FormatTemperature(value));
    AddChannelStatistics(1, raw, value);
    S.LastRowCount = S.ConvertedCount;
    S.LastRowMeasNr = S.MeasNr;
}

void TConversionPass::AppendRamTailConductivity()
{
    const TRamTailConductivityStep step = RamTailConductivityStep();
    if (!step) {
        NotAvailable(QStringLiteral("Appending the conductivity held in RAM"));
        return;
    }
    step(*this, RamTailCond().Value);
}

void TConversionPass::WriteClosingOORCounts()
{
    ::WriteClosingOORCounts(*this);
}
