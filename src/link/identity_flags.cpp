/*
 * Turns the type, firmware version, serial number and register image of the connected recorder
 * into the global flags that select its formats and memory layout. ApplyRidIdentity and
 * ApplyMidIdentity drive the sequence: they store the numbers in CurrentLogger, derive the
 * sub-type, then the variant flags, then the old-firmware flags. The order matters because each
 * step reads what earlier ones stored, and the logger's type must be set before either runs.
 * SetMemoryPointerStart works the other way, writing start bytes into an image from those flags,
 * so it belongs after them.
 */
#include "link/identity_flags.h"

#include <initializer_list>

#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/memory_capacity.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/type_sets.h"

namespace {

struct TIdentityState {
    bool TarvoEchoedSettings = false;
    bool ActivityType = false;
    bool KestoHrtActG2V37 = false;
    bool CtdNewCond = false;
    bool MagneticAbove7 = false;
    bool PelluneTiltAbove22 = false;
    bool MagneticNewFormat = false;
    bool MagneticVersion2 = false;
    bool CompassVariant = false;
    int SatTagAccOn = 0;
    QString RecVersionText = QStringLiteral("1");
    uint16_t ImageSequenceNumber = 0;
    QString ImageSequenceText = QStringLiteral("0");
    std::function<void()> AllocateRecorderBuffers;
};

// The static is built on first use, so the accessors also work while other files' globals are
// still being initialised.
TIdentityState& state()
{
    static TIdentityState s;
    return s;
}

// Assigning a fresh struct restores the defaults, including the text "1" for the version, and also
// drops the installed buffer handler, which must then be set again.
const GlobalsRegistrar identityReset("link", [] { state() = TIdentityState(); });

// Byte of an image, 0 for an address the image does not hold (an empty or
// short image must not stop an identification).
uint8_t ImageByte(const TRegisterImage& image, int address)
{
    return image.Contains(address) ? image[address] : 0;
}

}  // namespace

bool& TarvoEchoedSettings() { return state().TarvoEchoedSettings; }
bool& ActivityType() { return state().ActivityType; }
bool& KestoHrtActG2V37() { return state().KestoHrtActG2V37; }
bool& CtdNewCond() { return state().CtdNewCond; }
bool& MagneticAbove7() { return state().MagneticAbove7; }
bool& PelluneTiltAbove22() { return state().PelluneTiltAbove22; }
bool& MagneticNewFormat() { return state().MagneticNewFormat; }
bool& MagneticVersion2() { return state().MagneticVersion2; }
bool& CompassVariant() { return state().CompassVariant; }
int& SatTagAccOn() { return state().SatTagAccOn; }
QString& RecVersionText() { return state().RecVersionText; }
uint16_t& ImageSequenceNumber() { return state().ImageSequenceNumber; }
QString& ImageSequenceText() { return state().ImageSequenceText; }
std::function<void()>& AllocateRecorderBuffersHandler() { return state().AllocateRecorderBuffers; }

void SetRecordVersion(uint8_t AVersion)
{
    // Number and text change together here; setting the version on the logger alone would leave
    // the text showing the previous one.
    CurrentLogger().SetRecVersion(AVersion);
    RecVersionText() = QString::number(AVersion);
}

void SetImageSequenceNumber(uint16_t ANumber)
{
    ImageSequenceNumber() = ANumber;
    ImageSequenceText() = QString::number(ANumber);
}

// Reads version and serial from the logger, so both must be current. Each flag is assigned
// outright, which clears whatever a previously connected recorder of another type had set.
bool SetOldFirmwareFlags(TLoggerType AType)
{
    const int version = CurrentLogger().RecVersion();
    const int serial = CurrentLogger().SerialNumber();
    TavikCtdOldIndON() = AType == TavikCTDNr && version < 8;
    PelluneGtOldIndON() = AType == PelluneGTnr && version < 2;
    TavikQuelpHrtOldIndON() = AType == TavikQuelpHRTNr && version < 7;
    TavikMagneticOldIndON() = AType == TavikMagneticNr && version < 5;
    OldIdentity() = AType == PelluneRoderNr && serial <= 549;
    TarvoEchoedSettings() = AType == TavikTarvoNr && serial < 1000 && version < 8;
    return TarvoEchoedSettings();
}

void SetSubTypeMode(const TRegisterImage& AImage)
{
    TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const int version = logger.RecVersion();
    // Cleared first, so that every early return below means "no sub-type" and nothing remains from
    // an earlier recorder.
    logger.SetSubTypeActive(false);
    SubTypeIndex() = 0;

    // Newer Quelp firmware always runs as its first sub-type.
    if (type == TavikQuelpNr && version > 16) {
        // The image is not consulted here: firmware 17 and later gets index 1 whatever its byte 1
        // holds.
        logger.SetSubTypeActive(true);
        SubTypeIndex() = 1;
        return;
    }
    if (!SubTypeSupported[type] || type == TavikZibboRFnr || (type == TavikTarvoNr && version < 11))
        return;

    // The whole byte is compared, not single bits: 32 gives index 2, while 48 or an absent byte
    // (read as 0) leaves the sub-type inactive with index 0.
    switch (ImageByte(AImage, 1)) {
    case 16:
        SubTypeIndex() = 1;
        break;
    case 32:
        SubTypeIndex() = 2;
        break;
    case 64:
        // The same code 64 means index 4 on this one type and index 3 on the others.
        SubTypeIndex() = type == PelluneCTDnr ? 4 : 3;
        break;
    default:
        return;
    }
    logger.SetSubTypeActive(true);
}

void SetRoderEepromFlags()
{
    const int version = CurrentLogger().RecVersion();
    RoderFirmware12To14() = version >= 12 && version <= 14;
    RoderFirmware15To17() = version >= 15 && version <= 17;
    RoderFirmware22Up() = version >= 22;
}

void SetMagneticVersionFlags()
{
    // The formats belong to the magnetic tag; on any other type they stay
    // clear, or its firmware number would switch on magnetic result files.
    const bool magnetic = CurrentLogger().TypeNr() == TavikMagneticNr;
    const int version = CurrentLogger().RecVersion();
    const int serial = CurrentLogger().SerialNumber();
    // Firmware 4 is split by serial number: 535 has the new format, 534 does not. From firmware 5
    // on the serial no longer matters, and both flags are set.
    MagneticNewFormat() = magnetic && (version >= 5 || (version == 4 && serial > 534));
    MagneticVersion2() = magnetic && version >= 5;
}

// Needs SetSubTypeMode to have run for the same recorder, since several flags depend on the active
// sub-type and its index. The return value repeats TiltSerialVariant, the last flag set.
bool SetVariantFlags(const TRegisterImage& AImage)
{
    TCurrentLogger& logger = CurrentLogger();
    const int type = logger.TypeNr();
    const int version = logger.RecVersion();
    const int serial = logger.SerialNumber();
    const bool subType = logger.SubTypeActive();
    const uint8_t memoryCode = ImageByte(AImage, 11);
    const uint8_t subTypeByte = ImageByte(AImage, 1);

    KestoVariant11() = type == TavikKestoNr && memoryCode == 11 && version != 14;
    TarvoVariant11() = type == TavikTarvoNr && memoryCode == 11;
    PelluneCtdVariant2() = type == PelluneCTDnr && memoryCode == 2;
    PelluneVariant2() = memoryCode == 2 && In(type, {21, 27, 35, 39, 42});
    HeartNewLayout() = (type == TavikTarvoHRTnr && version > 5) || type == TavikKestoHrtNr || type == TavikKestoAtHrtNr;
    ActivityType() = In(type, {32, 34, 36, 38, 40, 41, 43});

    QuelpSubType2() = type == TavikQuelpNr && version > 29 && subType && SubTypeIndex() == 1;
    // A measurement of the 16-bit Quelp takes two bytes, else one and a half.
    BytesPerMeasurement()[TavikQuelpNr] = QuelpSubType2() ? 2.0f : 1.5f;

    QuelpV14() = type == TavikQuelpNr && version == 14 && !subType;
    QuelpHrtV30() = type == TavikQuelpHRTNr && version > 29;
    QuelpRfHrtV30() = type == TavikQuelpRfHrtNr && version > 29;
    KestoHrtActG2V37() = type == TavikKestoHrtActG2Nr && version == 37;
    ZibboV11Sub() = type == TavikZibboNr && version == 11 && subType;

    if (type == PelluneRoderNr) {
        SetRoderEepromFlags();
        // Firmware 18 to 21 lies outside both bands and gets neither size flag. Code 23 on
        // firmware 16 sets size 2 and code 31 sets size 3, while firmware 12 to 14 knows only code
        // 15, for size 2.
        const bool newerBands = (version >= 15 && version <= 17) || version >= 22;
        RoderEepromSize2() = ((version >= 12 && version <= 14) && memoryCode == 15) || (newerBands && memoryCode == 23);
        RoderEepromSize3() = newerBands && memoryCode == 31;
    } else {
        // Other types clear both flags, or the sizes of a Roder connected earlier would persist.
        RoderEepromSize2() = false;
        RoderEepromSize3() = false;
    }

    // One single serial number counts as new whatever its firmware.
    CtdNewCond() = type == TavikCTDNr && (version >= 20 || serial == 10620);
    MagneticAbove7() = type == TavikMagneticNr && version > 7;
    PelluneTiltAbove22() = type == PelluneTiltNr && version > 22;
    // Two independent routes: the top bit of byte 1, which counts only on rechargeable types, or a
    // serial from 215 to 220 on the tilt type, where that bit is not needed.
    TiltSerialVariant() = ((subTypeByte & 0x80) != 0 && logger.IsReChargeableType())
                          || (type == PelluneTiltNr && serial >= 215 && serial <= 220);
    return TiltSerialVariant();
}

void ApplyRidIdentity()
{
    const TRegisterImage& rid = RIDImage();
    SetRecordVersion(ImageByte(rid, 9));
    // The low byte comes first: bytes 44 and 1 give 44 + 256 = 300.
    CurrentLogger().SetSerialNumber(ImageByte(rid, 4) | (ImageByte(rid, 5) << 8));
    // The handler may be unset. When it runs, version and serial are already the new ones, but the
    // sub-type and variant flags still describe the previous identity.
    if (AllocateRecorderBuffersHandler())
        AllocateRecorderBuffersHandler()();
    SetSubTypeMode(rid);
    SetVariantFlags(rid);
    SetOldFirmwareFlags(CurrentLogger().TypeNr());
}

// Unlike the RID path, this neither sets the serial number nor calls the buffer handler; the
// serial tests in the flag functions use the one already in the logger.
void ApplyMidIdentity()
{
    const TRegisterImage& mid = MIDImage();
    SetRecordVersion(ImageByte(mid, 9));
    SetSubTypeMode(mid);
    SetVariantFlags(mid);
    SetOldFirmwareFlags(CurrentLogger().TypeNr());
    // Low byte first again, so 5 and 1 give 261; an image too short for these addresses gives 0.
    SetImageSequenceNumber(static_cast<uint16_t>(ImageByte(mid, 43) | (ImageByte(mid, 44) << 8)));
}

// Fills bytes 48 to 50 from the type's table entry, except where old firmware or a newer layout
// starts elsewhere. The flags tested must already describe this recorder.
void SetMemoryPointerStart(TRegisterImage& AImage)
{
    const TCurrentLogger& l = CurrentLogger();
    const int t = l.TypeNr();
    const int v = l.RecVersion();
    const TRec& rec = LoggerTypeTable[t];
    AImage[48] = 0;
    if (t == TavikCTDNr && TavikCtdOldIndON())
        AImage[49] = 1;
    else if (t == TavikMagneticNr && TavikMagneticOldIndON())
        AImage[49] = 2;
    else
        AImage[49] = rec.SVP;
    if (t == PelluneGTnr && v == 1)
        AImage[50] = 142;
    else if (HeartNewLayout() || (t == TavikQuelpHRTNr && v > 29))
        AImage[50] = 0;
    else
        AImage[50] = rec.SVA;
    // Comes last because it overrides the bytes chosen above: a Quelp with firmware 30 ends with
    // 0, 0, 1 whatever its table entry says.
    if (QuelpSubType2()) {
        AImage[48] = 0;
        AImage[49] = 0;
        AImage[50] = 1;
    }
    // On the other types byte 51 keeps the value the image came with.
    if (t == 21 || t == 27 || t == 28 || t == 35 || t == 39 || t == 42)
        AImage[51] = 0;
}
