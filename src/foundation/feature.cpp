/*
 * Decides which recorder features a recorder's type number and firmware version allow, and reads
 * from a settings byte which of them are switched on. The descendants answer the support question
 * in Supported, and the shared TFeatureITCV code combines that answer with the feature's bits.
 * DecodeItcv runs one byte through these classes to fill a TCustomSettings for the current logger.
 * The continuous interval and its single flag are state shared by the whole program, while the
 * logic levels live in a register image as two-byte values and are converted to and from meters
 * here.
 */
#include "foundation/feature.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/pressure_resolution.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"

namespace {

// The interval counts seconds: SubHeader divides it by 60 to show minutes. 0 means that none has
// been chosen yet.
struct TFeatureState {
    uint16_t ContinuousInterval = 0;
    bool ContinuousSingle = false;
};

TFeatureState& state()
{
    static TFeatureState s;
    return s;
}

const GlobalsRegistrar featureStateReset("foundation", [] { state() = TFeatureState(); });

bool TypeIn(const TCurrentLogger& ALogger, std::initializer_list<int> types)
{
    for (int t : types)
        if (ALogger.TypeNr() == t)
            return true;
    return false;
}

// Logic-level registers: the working level, and the factory level per type.
constexpr int WorkingLevelAddress = 59;

// High byte first: 0x12 at AAddress and 0x34 after it give 0x1234. The byte at AAddress + 1 must
// lie in the image too, so the working level takes up 59 and 60.
uint16_t ReadBigEndian(const TRegisterImage& AImage, int AAddress)
{
    return static_cast<uint16_t>((AImage[AAddress] << 8) | AImage[AAddress + 1]);
}

void WriteBigEndian(TRegisterImage& AImage, int AAddress, uint16_t AValue)
{
    AImage[AAddress] = static_cast<uint8_t>(AValue >> 8);
    AImage[AAddress + 1] = static_cast<uint8_t>(AValue & 0xFF);
}

}  // namespace

// The type number is the index into the table, so it must lie within it. NeverVersion marks a type
// that no firmware qualifies; it is tested apart because a high enough version would otherwise
// pass the comparison.
bool FirmwareAtLeast(const TPerTypeBytes& AMinVersions, const TCurrentLogger& ALogger)
{
    const uint8_t min = AMinVersions[ALogger.TypeNr()];
    return min != NeverVersion && ALogger.RecVersion() >= min;
}

// Hands out a reference into the shared state, so an assignment, as in SetContinuousIndex, at once
// changes what GetContinuousIndex and SubHeader see.
uint16_t& ContinuousInterval() { return state().ContinuousInterval; }
bool& ContinuousSingle() { return state().ContinuousSingle; }

// --- TFeatureITCV

QString TFeatureITCV::IsActiveString(const TCurrentLogger& ALogger, uint8_t AITCV) const
{
    // The text is as wide as the header, so the mark stands under its middle: a header of 5
    // characters gives two blanks, x, two blanks. An empty header has no position to mark, hence
    // the length test below.
    const int length = static_cast<int>(Header().size());
    QString text(length, QLatin1Char(' '));
    if (length > 0 && IsSupportedAndActive(ALogger, AITCV))
        text[length / 2] = QLatin1Char('x');
    return text;
}

QString TFeatureITCV::SubHeader() const
{
    return QString(Header().size(), QLatin1Char(' '));
}

// 0 sets no bit, so a feature that is unsupported or not wanted leaves a combined settings value
// unchanged.
uint16_t TFeatureITCV::GetItcvIfSupportedAndActive(const TCurrentLogger& ALogger, bool AActive) const
{
    return AActive && Supported(ALogger) ? GetItcv() : 0;
}

bool TFeatureITCV::IsSupportedAndActive(const TCurrentLogger& ALogger, uint8_t AITCV) const
{
    // All bits of the feature must be set, not just one: with bits 0x0C, a byte of 0x04 is not
    // active, 0x0C or 0x0F is. As AITCV has 8 bits, a feature bit above 0xFF could never match.
    const uint16_t bits = GetItcv();
    return Supported(ALogger) && (AITCV & bits) == bits;
}

// --- Descendants

bool TFeatureSaveBuffer::Supported(const TCurrentLogger& ALogger) const
{
    return TypeIn(ALogger, {19, 22, 25, 32, 33, 38, 41, 44});
}

bool TFeatureNoAccelerationFilter::Supported(const TCurrentLogger& ALogger) const
{
    return ALogger.TypeNr() == TavikTiltNr && CurrentLogger().RecVersion() >= 5;
}

bool TFeatureBlink::Supported(const TCurrentLogger& ALogger) const
{
    // The firmware bound applies to the listed types and to TavikQuelpNr alike; the latter must
    // also have reached version 18.
    if (!ProductionMode() || !FirmwareAtLeast(RstMinVersion, ALogger))
        return false;
    return TypeIn(ALogger, {21, 27, 28, 29, 34, 35, 36, 37, 39, 40, 42, 43}) ||
           (ALogger.TypeNr() == TavikQuelpNr && ALogger.RecVersion() >= 18);
}

bool TFeatureBlinkOnTx::Supported(const TCurrentLogger& ALogger) const
{
    return TypeIn(ALogger, {20, 22});
}

bool TFeatureBlinkOnHrt::Supported(const TCurrentLogger& ALogger) const
{
    return ProductionMode() && TypeIn(ALogger, {19, 25, 32, 33, 38, 41, 44});
}

bool TFeatureRF::Supported(const TCurrentLogger& ALogger) const
{
    return ALogger.TypeNr() == TavikQuelpRfHrtNr;
}

bool TFeatureBigHrBuffer::Supported(const TCurrentLogger& ALogger) const
{
    return FirmwareAtLeast(BigHrBufferMinVersion, ALogger);
}

// --- TFeatureContinuous

bool TFeatureContinuous::Supported(const TCurrentLogger& ALogger) const
{
    // Firmware that reaches the burst activity version loses this feature. TFeatureBurstACT
    // demands that same version, so one logger never supports both.
    if (!ProductionMode() || FirmwareAtLeast(BurstActMinVersion, ALogger))
        return false;
    const int v = ALogger.RecVersion();
    switch (ALogger.TypeNr()) {
    case TavikTarvoHRTnr:
        return v >= 8;
    case TavikKestoHrtNr:
        return v >= 1;
    case TavikKestoHrtActivityNr:
        return v >= 6;
    default:
        return false;
    }
}

QString TFeatureContinuous::SubHeader() const
{
    if (!ContinuousSingle())
        return TFeatureITCV::SubHeader();
    // Whole minutes are shown as minutes, the rest as seconds: 300 gives "5 min", 90 gives "90
    // sec". Both forms are 12 characters wide as long as the number has at most four digits.
    const uint16_t period = ContinuousInterval();
    if (period % 60 == 0)
        return QStringLiteral("  ") + QString::asprintf("%4d", period / 60) + QStringLiteral(" min  ");
    return QStringLiteral("  ") + QString::asprintf("%4d", period) + QStringLiteral(" sec  ");
}

int TFeatureContinuous::GetContinuousIndex()
{
    for (size_t i = 0; i < ContinuousPeriods.size(); ++i)
        if (ContinuousPeriods[i] == ContinuousInterval())
            return static_cast<int>(i);
    // An interval that is not in the list answers 0 as well, the same as the first entry.
    return 0;
}

void TFeatureContinuous::SetContinuousIndex(int AIndex)
{
    // An index outside the list, such as -1 for no selection, falls back to 5 seconds.
    if (AIndex < 0 || AIndex >= static_cast<int>(ContinuousPeriods.size()))
        ContinuousInterval() = 5;
    else
        ContinuousInterval() = ContinuousPeriods[static_cast<size_t>(AIndex)];
}

// Only the listed rates have a setting and nothing is interpolated: 100 gives 988, while 250 gives
// 0, which callers must take as no setting.
uint16_t TFeatureContinuous::SamplingFrequencyToContinuousSetting(uint16_t ASamplingRate)
{
    struct Entry {
        uint16_t Rate;
        uint16_t Setting;
    };
    static constexpr Entry table[] = {
        {80, 1240}, {100, 988}, {125, 789}, {150, 656}, {200, 488}, {300, 323},
        {400, 239}, {500, 189}, {600, 156}, {700, 132}, {800, 115}, {1000, 90},
    };
    for (const Entry& e : table)
        if (e.Rate == ASamplingRate)
            return e.Setting;
    return 0;
}

// --- TFeatureBurstACT

bool TFeatureBurstACT::Supported(const TCurrentLogger& ALogger) const
{
    return TypeIn(ALogger, {32, 34, 36, 38, 40, 41, 43}) && FirmwareAtLeast(BurstActMinVersion, ALogger);
}

// --- TFeatureLogicLevel

bool TFeatureLogicLevel::Supported(const TCurrentLogger&) const
{
    return TypeIn(CurrentLogger(), {7, 8, 11});
}

// AIndex is the address of the high byte of the factory level. It is left untouched when the
// answer is false, so callers must test the answer before using it.
bool TFeatureLogicLevel::GetFactoryIndex(const TCurrentLogger& ALogger, int& AIndex)
{
    switch (ALogger.TypeNr()) {
    case TavikLogicNr:
        AIndex = 324;
        return true;
    case TavikLogicCTDNr:
        AIndex = 654;
        return true;
    case TavikLogicPRNr:
        AIndex = 334;
        return true;
    default:
        return false;
    }
}

uint16_t TFeatureLogicLevel::GetFactorySettingBin(const TCurrentLogger& ALogger, const TRegisterImage& ABuffer)
{
    int index = 0;
    // A type without a factory level answers 0, which cannot be told from a stored 0.
    if (!GetFactoryIndex(ALogger, index))
        return 0;
    return ReadBigEndian(ABuffer, index);
}

uint16_t TFeatureLogicLevel::GetFactorySettingMeters(const TCurrentLogger& ALogger, const TRegisterImage& ABuffer)
{
    const int meters = BinToMeters(GetFactorySettingBin(ALogger, ABuffer));
    // A level below the range minimum can come out negative, and the cast alone would turn -3 into
    // 65533.
    return meters < 0 ? 0 : static_cast<uint16_t>(std::min(meters, 65535));
}

uint16_t TFeatureLogicLevel::GetWorkingSettingBin(const TRegisterImage& ABuffer)
{
    return ReadBigEndian(ABuffer, WorkingLevelAddress);
}

int TFeatureLogicLevel::GetWorkingSettingMeters(const TRegisterImage& ABuffer)
{
    return BinToMeters(GetWorkingSettingBin(ABuffer));
}

// The bin is counted from the range minimum and rounded to whole meters. With a resolution of 10
// mm and a minimum of 100, bin 350 is 2500 mm, and 2.5 + 0.5 gives 3. The operands are widened to
// int first, so a bin below the minimum gives a negative difference.
int TFeatureLogicLevel::BinToMeters(uint16_t AValue)
{
    const double mm = static_cast<double>(PressureResolutionMm()) *
                      (static_cast<int>(AValue) - static_cast<int>(PressureRangeBins().Min));
    return static_cast<int>(std::trunc(mm / 1000.0 + 0.5));
}

uint16_t TFeatureLogicLevel::MetersToBin(int AValue)
{
    const int resolution = PressureResolutionMm();
    // No resolution known yet: a level cannot be placed above the minimum.
    if (resolution <= 0)
        return PressureRangeBins().Min;
    // The reverse of BinToMeters: with 10 mm and a minimum of 100, 3 m is 300 steps, so bin 400.
    // The sum stays a double until it has been held within 0 to 65535, since casting a value
    // outside that range is undefined.
    const double sum = PressureRangeBins().Min +
                       std::trunc(static_cast<double>(AValue) * 1000.0 / resolution + 0.5);
    if (sum < 0)
        return 0;
    return sum > 65535.0 ? uint16_t(65535) : static_cast<uint16_t>(sum);
}

void TFeatureLogicLevel::SetFactory(const TCurrentLogger& ALogger, uint16_t AValue, TRegisterImage& ABuffer)
{
    int index = 0;
    if (GetFactoryIndex(ALogger, index))
        WriteBigEndian(ABuffer, index, AValue);
}

void TFeatureLogicLevel::SetWorking(uint16_t AValue, TRegisterImage& ABuffer)
{
    WriteBigEndian(ABuffer, WorkingLevelAddress, AValue);
}

// Copies the level bytes within the image, both being high byte first. A type without a factory
// level keeps its working level.
void TFeatureLogicLevel::SetFactoryToWorking(const TCurrentLogger& ALogger, TRegisterImage& ABuffer)
{
    int index = 0;
    if (GetFactoryIndex(ALogger, index))
        SetWorking(ReadBigEndian(ABuffer, index), ABuffer);
}

// --- Per-interval decoding

void ClearCustomSettings(TCustomSettings& ASettings)
{
    ASettings = TCustomSettings();
}

void DecodeItcv(TCustomSettings& ASettings, uint8_t AItcv)
{
    const TCurrentLogger& logger = CurrentLogger();
    // Clearing comes first so that nothing of the previous interval remains. It also wipes what
    // DecodeActivityBurst stored, so where both are used on the same settings, that one must run
    // second.
    ClearCustomSettings(ASettings);
    ASettings.BurstIndex = logger.GetBurstIndexFromITCV(AItcv);
    ASettings.ContinuousMeasurement = FeatureClass<TFeatureContinuous>().IsSupportedAndActive(logger, AItcv);
    ASettings.SaveBuff = FeatureClass<TFeatureSaveBuffer>().IsSupportedAndActive(logger, AItcv);
    ASettings.RF = FeatureClass<TFeatureRF>().IsSupportedAndActive(logger, AItcv);
    ASettings.AccON = FeatureClass<TFeatureNoAccelerationFilter>().IsSupportedAndActive(logger, AItcv);
    // Blinking is one setting for the caller, though three classes cover it, each for its own
    // recorder types.
    ASettings.Blink = FeatureClass<TFeatureBlink>().IsSupportedAndActive(logger, AItcv) ||
                      FeatureClass<TFeatureBlinkOnTx>().IsSupportedAndActive(logger, AItcv) ||
                      FeatureClass<TFeatureBlinkOnHrt>().IsSupportedAndActive(logger, AItcv);
    ASettings.BigHrBufferOn = FeatureClass<TFeatureBigHrBuffer>().IsSupportedAndActive(logger, AItcv);
}

// The low seven bits are the burst index and the top bit is the buffer flag: 133 gives index 5
// with the flag set. The other settings are left as they are.
void DecodeActivityBurst(TCustomSettings& ASettings, uint8_t AValue)
{
    ASettings.BurstIndex = AValue & 127;
    ASettings.SaveActBuffer = (AValue & 128) != 0;
}
