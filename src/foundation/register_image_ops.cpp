/*
 * Prepares, compares and decodes the global register images, with the current logger's type and
 * firmware version deciding which addresses take part. Sources are read through ByteAt and WordAt,
 * which give zero past the end, and targets are grown by EnsureSize before they are written, so
 * short images do not raise range errors. A copy fills ParameterImage, the clearing and GPS steps
 * can then change it in place, and CompareParameterImage checks it against the read-back in
 * RIDCompareImage. ReadImageExtras goes the other way and turns image bytes into the settings kept
 * in state().
 */
#include "foundation/register_image_ops.h"

#include <algorithm>
#include <initializer_list>

#include "foundation/bcd.h"
#include "foundation/current_logger.h"
#include "foundation/feature.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/logger_type.h"
#include "foundation/recorder_state.h"
#include "foundation/type_sets.h"

namespace {

struct TRegisterImageOpsState {
    uint16_t ImageDifferenceAddress = 0;
    TFPS GpsCodeFormat;
    TFPS GpsReceiveFormat;
    bool GpsFormatFromRecord = false;
    uint16_t HeartMsInterval = 0;
    uint16_t ContinuousSettingWord = 0;
    TPopUpTagSettings PopUpTagSettings;
    uint16_t PtHverixIntervalFactor = DefaultPtHverixIntervalFactor;
    bool TlcOn = false;
    TTlcDefinitionTransfer TlcTransfer;
};

TRegisterImageOpsState& state()
{
    static TRegisterImageOpsState s;
    return s;
}

// The transfer hook is wiring, not state: a reset keeps it.
const GlobalsRegistrar registerImageOpsReset("foundation", [] {
    TTlcDefinitionTransfer transfer = std::move(state().TlcTransfer);
    state() = TRegisterImageOpsState();
    state().TlcTransfer = std::move(transfer);
});

// Images loaded from short files may end early; their missing bytes read as zero.
uint8_t ByteAt(const TRegisterImage& image, int address)
{
    return image.Contains(address) ? image[address] : 0;
}

// Differs from TRegisterImage::Word, whose range check covers both bytes: at the last address this
// gives the low byte alone.
uint16_t WordAt(const TRegisterImage& image, int address)
{
    return static_cast<uint16_t>(ByteAt(image, address) | (ByteAt(image, address + 1) << 8));
}

void EnsureSize(TRegisterImage& image, int size)
{
    if (image.Size() < size)
        image.Resize(size);
}

void CopyToParameterImage(const TRegisterImage& source)
{
    const int last = CurrentLogger().GetMaxIndSize();
    TRegisterImage& target = ParameterImage();
    // Target bytes beyond last are left alone, so a longer ParameterImage keeps its old tail; a
    // source that is too short writes zeros up to last.
    EnsureSize(target, last);
    for (int a = 1; a <= last; ++a)
        target[a] = ByteAt(source, a);
}

void ClearRange(TRegisterImage& image, int first, int last)
{
    EnsureSize(image, last);
    for (int a = first; a <= last; ++a)
        image[a] = 0;
}

}  // namespace

uint16_t& ImageDifferenceAddress() { return state().ImageDifferenceAddress; }
TFPS& GpsCodeFormat() { return state().GpsCodeFormat; }
TFPS& GpsReceiveFormat() { return state().GpsReceiveFormat; }
bool& GpsFormatFromRecord() { return state().GpsFormatFromRecord; }
uint16_t& HeartMsInterval() { return state().HeartMsInterval; }
uint16_t& ContinuousSettingWord() { return state().ContinuousSettingWord; }
TPopUpTagSettings& PopUpTagSettings() { return state().PopUpTagSettings; }
uint16_t& PtHverixIntervalFactor() { return state().PtHverixIntervalFactor; }
bool& TlcOn() { return state().TlcOn; }

void CopyRidToParameterImage() { CopyToParameterImage(RIDImage()); }
void CopyRidCompareToParameterImage() { CopyToParameterImage(RIDCompareImage()); }
void CopyRbdToParameterImage() { CopyToParameterImage(RBDImage()); }

bool CompareParameterImage()
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const int last = logger.GetMaxIndSize();

    // Registers the recorder changes by itself after a write.
    int skipFirst = 0, skipLast = -1;
    // The old image layout takes TavikQuelpHRTNr out of this group. A type in neither group keeps
    // 0 and -1, a range no address falls into.
    if (In(type, {22, 25, 33}) || (type == TavikQuelpHRTNr && !TavikQuelpHrtOldIndON())) {
        skipFirst = 205;
        skipLast = 207;
    } else if (In(type, {32, 34, 36, 38, 40, 41, 43, 44})) {
        skipFirst = 145;
        skipLast = 147;
    }
    const bool popUpTag = type == PTHverixNr;

    const TRegisterImage& written = ParameterImage();
    const TRegisterImage& readBack = RIDCompareImage();
    ImageDifferenceAddress() = 0;
    for (int a = 1; a <= last; ++a) {
        if (a == 9 || (a >= skipFirst && a <= skipLast))
            continue;
        if (popUpTag && (a == 303 || a == 319 || a == 320))
            continue;
        if (ByteAt(written, a) != ByteAt(readBack, a)) {
            ImageDifferenceAddress() = static_cast<uint16_t>(a);
            return false;
        }
    }
    return true;
}

void HourTo12HourClock(uint16_t& AHour)
{
    // The chain tests the incoming value once, so a 12 that has become 32 is not shifted again.
    // Hour 15 becomes 23, which in BCD is 0x23: the flag 0x20 plus 3 o'clock.
    if (AHour == 0)
        AHour = 12;
    else if (AHour == 12)
        AHour = 32;
    else if (AHour >= 13 && AHour <= 23)
        AHour = static_cast<uint16_t>(AHour + 8);
}

void HourFrom12HourClock(uint8_t& AHour)
{
    if (AHour == 12)
        AHour = 0;
    else if (AHour >= 21 && AHour <= 31)
        AHour = static_cast<uint8_t>(AHour - 8);
    else if (AHour == 32)
        AHour = 12;
}

void StampPcTimeInImage(TRegisterImage& AImage)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    // One reading of the clock supplies all fields, so they cannot straddle a change of minute or
    // day.
    DecodeDateTime(Now(), year, month, day, hour, minute, second, msec);
    EnsureSize(AImage, 23);
    AImage[18] = static_cast<uint8_t>(day);
    AImage[19] = static_cast<uint8_t>(month);
    AImage[20] = static_cast<uint8_t>(year % 100);
    AImage[21] = static_cast<uint8_t>(second);
    AImage[22] = static_cast<uint8_t>(minute);
    AImage[23] = static_cast<uint8_t>(hour);
}

TDateTime DecodeBcdDateTime(const TRegisterImage& AImage, uint16_t AIndex)
{
    const int year = BcdToByte(ByteAt(AImage, AIndex)) + 2000;
    uint16_t month = BcdToByte(ByteAt(AImage, AIndex + 1));
    uint16_t day = BcdToByte(ByteAt(AImage, AIndex + 2));
    uint16_t hour = BcdToByte(ByteAt(AImage, AIndex + 3));
    uint16_t minute = BcdToByte(ByteAt(AImage, AIndex + 4));
    ClampOrDefault(month, 1, 12);
    ClampOrDefault(day, 1, 31);
    ClampOrDefault(hour, 0, 23);
    ClampOrDefault(minute, 0, 59);

    TDateTime date = 0;
    // Clamping looks at one field at a time, so 30 February passes it and is caught here; the date
    // then becomes 2000-01-01 while the decoded time is kept.
    if (!TryEncodeDate(year, month, day, date))
        date = EncodeDate(2000, 1, 1);
    TDateTime time = 0;
    if (!TryEncodeTime(hour, minute, 0, 0, time))
        time = 0;
    return date + time;
}

bool ClampOrDefault(uint16_t& AValue, uint16_t AMin, uint16_t AMax)
{
    // Too large a value also falls to the minimum, not to the nearest limit: month 13 becomes 1,
    // not 12.
    if (AValue < AMin || AValue > AMax) {
        AValue = AMin;
        return false;
    }
    return true;
}

// An empty function takes the hook out again; ClearSequenceRegisters tests for one before calling.
void SetTlcDefinitionTransfer(TTlcDefinitionTransfer ATransfer) { state().TlcTransfer = std::move(ATransfer); }

void ClearSequenceRegisters()
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    TRegisterImage& image = ParameterImage();
    EnsureSize(image, logger.GetMaxIndSize());

    if (type == PelluneRoderNr) {
        ClearRange(image, 30, 41);
    } else if (In(type, {1, 26, 31})) {
        ClearRange(image, 24, 29);
    } else if (logger.IsReChargeableType() && TiltSerialVariant()) {
        ClearRange(image, 32, 32);
    } else {
        // Types 21 and 39 keep address 38, so the range is cleared one address at a time.
        const bool keep38 = In(type, {21, 39});
        for (int a = 32; a <= 39; ++a)
            if (!(keep38 && a == 38))
                ClearRange(image, a, a);
    }

    // This case returns early even without a backup or a hook, so the version test below does not
    // clear 24..29. The hook runs after the clearing above, so nothing in this function overwrites
    // what it copies in.
    if (ApplicationType() == atGastrel && type == TavikTarvoNr && logger.RecVersion() > 20 &&
        !logger.SubTypeActive() && TlcOn()) {
        // The pressure correction coefficient comes from the factory backup;
        // the clock registers stay as they are.
        if (RbdPresent() && state().TlcTransfer)
            state().TlcTransfer();
        return;
    }
    // Firmware older than the type's entry in RstMinVersion also loses 24..29, in addition to the
    // range its type lost above.
    if (logger.RecVersion() < RstMinVersion[type])
        ClearRange(image, 24, 29);
}

void CopyGpsSettingsToImage()
{
    TRegisterImage& image = ParameterImage();
    // Addresses 25..29 lie within the 24..29 that ClearSequenceRegisters may zero, so a clearing
    // run after this step can wipe the format.
    EnsureSize(image, 29);
    const TFPS& format = GpsCodeFormat();
    image[25] = format.NS;
    image[26] = format.EW;
    image[27] = format.BK;
    image[28] = format.LK;
    image[29] = format.PRC;
}

// Only the parts that fit the current type are written. The others keep what an earlier image
// left, since nothing is reset on entry.
void ReadImageExtras(const TRegisterImage& AImage)
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();

    if (type == PTHverixNr) {
        TPopUpTagSettings& tag = PopUpTagSettings();
        tag.TiltLimit = WordAt(AImage, 175);
        tag.ConstDepthMargin = WordAt(AImage, 179);
        tag.ConstDepthTimeLimit = WordAt(AImage, 181);
        tag.SurfaceDepthMargin = WordAt(AImage, 183);
        tag.SurfaceDepthTimeLimit = WordAt(AImage, 185);
        tag.BulkPackages = {WordAt(AImage, 305), WordAt(AImage, 311)};
        tag.StatusPackages = {WordAt(AImage, 307), WordAt(AImage, 313)};
        tag.LightPackages = {WordAt(AImage, 309), WordAt(AImage, 315)};
        tag.ArticMajorVersion = ByteAt(AImage, 317);
        tag.ArticMinorVersion = ByteAt(AImage, 318);
        tag.SaltwaterStart = (ByteAt(AImage, 142) & 0x02) != 0;
        tag.Surfaced = ByteAt(AImage, 133) == 1;
        tag.PackageCountNumber = 6;
        // The bulk buffer's values are as far apart as the tag was told.
        const uint16_t bulkCount = WordAt(AImage, 135);
        PtHverixIntervalFactor() = bulkCount != 0 ? bulkCount : DefaultPtHverixIntervalFactor;
        // Register codes 1, 16 and 32 become modes 0, 1 and 2; another code leaves RunMode as it
        // was.
        switch (ByteAt(AImage, 37)) {
        case 1: tag.RunMode = 0; break;
        case 16: tag.RunMode = 1; break;
        case 32: tag.RunMode = 2; break;
        default: break;
        }
        DateTimeFieldsSetValue(tag.ReleaseTime, DecodeBcdDateTime(AImage, 137));
    }

    // The heart interval's address depends on the type: 141 for the four listed, 201 for the other
    // heart types.
    if (logger.IsHeartType())
        HeartMsInterval() = WordAt(AImage, In(type, {32, 38, 41, 44}) ? 141 : 201);

    if (FeatureClass<TFeatureContinuous>().Supported(logger))
        ContinuousSettingWord() = WordAt(AImage, 129);
}
