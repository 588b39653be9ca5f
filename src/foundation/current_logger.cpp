/*
 * Holds the one current recorder and answers what its type and firmware can do. CurrentLogger()
 * hands out the object behind loggerState(), creating it on first use, and most answers are
 * computed at call time from the type number, the firmware version, per-type tables and global
 * variant flags. Nothing is cached except RecorderName, which has to be rebuilt with
 * SetRecorderName() after type or serial changes. The same state also holds the handler that
 * TLogger::Disconnect() runs.
 */
#include "foundation/current_logger.h"

#include <algorithm>
#include <memory>

#include "foundation/event_log.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_state.h"

namespace {

struct TCurrentLoggerState {
    std::unique_ptr<TCurrentLogger> logger;
    std::function<void()> disconnectHandler;
};

// A function-local static is built on first call, so other static initialisers can use it whatever
// order the source files are initialised in.
TCurrentLoggerState& loggerState()
{
    static TCurrentLoggerState s;
    return s;
}

// After this reset the next CurrentLogger() call builds a fresh object with
// SupportedRecorderTypes(), not with the list given to CreateCurrentLogger().
const GlobalsRegistrar currentLoggerReset("foundation", [] {
    loggerState().logger.reset();
    loggerState().disconnectHandler = nullptr;
});

// Register 1 of the connected recorder's image; 0 while no image is loaded.
uint8_t RidVariantByte()
{
    const TRegisterImage& rid = RIDImage();
    return rid.Contains(1) ? rid[1] : 0;
}

}  // namespace

TCurrentLogger& CurrentLogger()
{
    std::unique_ptr<TCurrentLogger>& logger = loggerState().logger;
    if (!logger)
        logger = std::make_unique<TCurrentLogger>(SupportedRecorderTypes());
    return *logger;
}

// Replaces the whole object: type, serial, firmware version and name return to their defaults, and
// references obtained earlier from CurrentLogger() dangle. The disconnect handler is kept, as it
// lives beside the logger.
void CreateCurrentLogger(RArrayOfLoggerType AValidTypes)
{
    loggerState().logger = std::make_unique<TCurrentLogger>(std::move(AValidTypes));
}

void TLogger::Disconnect()
{
    // Cleared before the handler runs, so that the handler already sees the disconnected state.
    RecorderConnected() = false;
    if (loggerState().disconnectHandler)
        loggerState().disconnectHandler();
}

void TLogger::SetDisconnectHandler(std::function<void()> AHandler)
{
    loggerState().disconnectHandler = std::move(AHandler);
}

// ---------------------------------------------------------------------------

TCurrentLogger::TCurrentLogger(RArrayOfLoggerType pValidLoggerTypes)
    : FValidLoggerTypes(std::move(pValidLoggerTypes))
{
}

bool TCurrentLogger::TypeIn(std::initializer_list<TLoggerType> types) const
{
    return std::find(types.begin(), types.end(), FTypeNr) != types.end();
}

// An unsupported Value is replaced without any report, so callers that need to know must read
// TypeNr() back. Sub-type flag, firmware version and RecorderName are left as they were.
void TCurrentLogger::SetTypeNr(TLoggerType Value)
{
    if (IsValidType(Value))
        FTypeNr = Value;
    else if (!FValidLoggerTypes.empty())
        FTypeNr = FValidLoggerTypes.front();
    // With no list at all there is no fallback: the type stays as it is.
}

bool TCurrentLogger::IsValidType(TLoggerType AType) const
{
    return std::find(FValidLoggerTypes.begin(), FValidLoggerTypes.end(), AType)
           != FValidLoggerTypes.end();
}

// The checks run in order of precedence: a type without sub-type support is false whatever was
// set, then two situations force true, and only then does the stored flag count.
// SetSubTypeActive(false) may therefore still read back as true, for example for TavikQuelpNr with
// version 17 under atOrbanel; with version 16 the flag decides.
bool TCurrentLogger::GetSubTypeActive() const
{
    if (!SubTypeSupported[FTypeNr])
        return false;
    // A type chosen without a recorder, in its temperature-only variant.
    if (RecorderNotSelected && !RecorderConnected() && TempOnly)
        return true;
    // This application always runs newer Quelp firmware as its sub-type.
    if (ApplicationType() == atOrbanel && FTypeNr == TavikQuelpNr && FRecVersion >= 17)
        return true;
    return FSubTypeActive;
}

void TCurrentLogger::SetUserDefOn(bool Value)
{
    // Setting the same value again must not write another event line.
    if (Value == FUserDefOn)
        return;
    FUserDefOn = Value;
    EventLog::RegisterEvent(Value ? QStringLiteral("Enabled user directory definition")
                                  : QStringLiteral("Disabled user directory definition"));
}

// --- Sizes -------------------------------------------------------------------

uint16_t TCurrentLogger::GetMaxIndSize() const
{
    // Recorders read from image files of an older layout keep its size.
    if (FTypeNr == TavikCTDNr && TavikCtdOldIndON())
        return 475;
    if (FTypeNr == TavikMagneticNr && TavikMagneticOldIndON())
        return 575;
    if (FTypeNr == TavikQuelpHRTNr && TavikQuelpHrtOldIndON())
        return 200;
    if (FTypeNr == PelluneGTnr && PelluneGtOldIndON())
        return 397;
    return LoggerTypeTable[FTypeNr].MaxInd;
}

uint16_t TCurrentLogger::GetHIndSize() const
{
    return LoggerTypeTable[FTypeNr].HInd;
}

uint16_t TCurrentLogger::GetRAMSize() const
{
    return LoggerTypeTable[FTypeNr].MaxRam;
}

// --- Names -------------------------------------------------------------------

QString TCurrentLogger::GetRecorderSerial(uint16_t ASerial)
{
    // The precision pads with zeros to at least four digits and never cuts: 42 gives "0042", 12345
    // gives "12345".
    return QString::asprintf("%.*d", 4, static_cast<int>(ASerial));
}

// Serial 107 still gets the "V", 108 takes the letters from the table. The result is part of the
// settings file name, so changing it would make existing files unfindable.
QString TCurrentLogger::GetRecorderLetter(TLoggerType AType, uint16_t ASerial)
{
    // The first Quelp-HRT recorders were named with a "V".
    if (AType == TavikQuelpHRTNr && ASerial < 108)
        return QStringLiteral("V");
    return QString::fromLatin1(LoggerTypeTable[AType].Letter);
}

QString TCurrentLogger::GetRecorderLetterAndSerial(TLoggerType AType, uint16_t ASerial)
{
    return GetRecorderLetter(AType, ASerial) + GetRecorderSerial(ASerial);
}

QString TCurrentLogger::SerialNrString() const
{
    // The cast keeps the low 16 bits only, so a serial of 65537 reads "0001".
    return GetRecorderSerial(static_cast<uint16_t>(FSerialNr));
}

void TCurrentLogger::SetRecorderName()
{
    RecorderName = GetRecorderLetterAndSerial(FTypeNr, static_cast<uint16_t>(FSerialNr));
}

QString TCurrentLogger::ProductionNumber() const
{
    const int serial = static_cast<uint16_t>(FSerialNr);
    // Serial 9999 stays "9999". From 10000 on the character code is thousands plus 55: 10000 gives
    // 65, "A000", and 12345 gives 67, "C345".
    if (serial < 10000)
        return SerialNrString();
    // Thousands as a letter from "A" (10) on, then three digits.
    return QString(QChar(serial / 1000 + 55)) + QString::asprintf("%03d", serial % 1000);
}

// Uses the stored RecorderName, so the path belongs to the previous recorder until
// SetRecorderName() has run. The static overload builds the name from its arguments and does not
// depend on that.
QString TCurrentLogger::RecIniFileName() const
{
    return TypePath() + QLatin1Char('/') + RecorderName + QStringLiteral(".INI");
}

QString TCurrentLogger::RecIniFileName(TLoggerType AType, uint16_t ASerial)
{
    return TypePath() + QLatin1Char('/') + GetRecorderLetterAndSerial(AType, ASerial)
           + QStringLiteral(".INI");
}

QString TCurrentLogger::LoggerTypeName() const
{
    QString name;
    if (GetSubTypeActive()) {
        const uint8_t index = SubTypeIndex();
        // An index beyond the name list yields an empty sub-type name instead of reading past the
        // end.
        const QString subName = index < SubTypeNames().size() ? SubTypeNames()[index] : QString();
        // The conductivity variants are named by the sub-type alone.
        if ((index == 3 && FTypeNr == TavikCTDNr) || (index == 4 && FTypeNr == PelluneCTDnr))
            name = subName;
        else
            name = TypeName(FTypeNr) + subName;
    } else {
        name = TypeName(FTypeNr);
    }

    // The variant flags are globals outside this object. PelluneVariant2() adds the suffix for
    // every type but PelluneCompassNr, the others only for their own type.
    if ((FTypeNr == TavikKestoNr && KestoVariant11()) || (FTypeNr == TavikTarvoNr && TarvoVariant11())
        || (FTypeNr == PelluneCTDnr && PelluneCtdVariant2())
        || (PelluneVariant2() && FTypeNr != PelluneCompassNr))
        name += QStringLiteral("-ex");
    if (FTypeNr == PelluneRoderNr && (RoderEepromSize2() || RoderEepromSize3()))
        name += QStringLiteral("-ex");
    // Variant byte 32 gets the suffix here too, although IsPelluneRoderFreeze() is true for 16
    // alone.
    if (IsPelluneRoderFreeze() || (FTypeNr == PelluneRoderNr && RidVariantByte() == 32))
        name += QStringLiteral(" freeze");
    return name;
}

// Works purely from its arguments and the application type; the current recorder's sub-type state
// is not consulted.
QString TCurrentLogger::ApplicationTypeName(TLoggerType pTypeNr, bool pSubtype)
{
    QString name = TypeName(pTypeNr);
    if (ApplicationType() == atOrbanel && SubTypeSupported[pTypeNr] && pSubtype
        && pTypeNr != TavikQuelpRFNr && pTypeNr != TavikZibboRFnr)
        name += QStringLiteral("-T");
    return name;
}

// --- Type and version queries --------------------------------------------------

bool TCurrentLogger::IsHeartType() const
{
    return TypeIn({TavikQuelpHRTNr, TavikQuelpRfHrtNr, TavikTarvoHRTnr, TavikKestoHrtActivityNr,
                   TavikKestoHrtNr, TavikTarvoHrtActNr, TavikKestoHrtActG2Nr, TavikKestoAtHrtNr});
}

bool TCurrentLogger::IsReChargeableType() const
{
    return TypeIn({PelluneTDNr, PelluneTiltNr, PelluneCompassNr, PelluneRoderUsbNr});
}

bool TCurrentLogger::IsBatteryReplaceable() const
{
    return TypeIn({PelluneRoderNr, PelluneCTDnr, PelluneTDNr, PelluneTiltNr, PelluneCompassNr,
                   PelluneRoderUsbNr});
}

bool TCurrentLogger::IsRFType() const
{
    return TypeIn({TavikQuelpRFNr, TavikQuelpRfHrtNr, TavikZibboRFnr});
}

bool TCurrentLogger::IsTiltCompType() const
{
    return TypeIn({TavikTiltNr, TavikCompTiltNr, TavikMagneticNr, TavikGeoMagNr});
}

bool TCurrentLogger::IsSalinityType() const
{
    return TypeIn({TavikCTDNr, TavikLogicCTDNr, PelluneCTDnr});
}

bool TCurrentLogger::IsATType() const
{
    return FTypeNr == TavikKestoAtHrtNr;
}

bool TCurrentLogger::IsPuType() const
{
    return FTypeNr == TavikTarvoNr && ApplicationType() == atGastrel;
}

// Depends on the loaded image as well as the type: without an image the variant byte is 0 and the
// answer is false.
bool TCurrentLogger::IsPelluneRoderFreeze() const
{
    return FTypeNr == PelluneRoderNr && RidVariantByte() == 16;
}

// The minimum version itself already qualifies. FRecVersion starts at 1, so the answer means
// little until the firmware version has been set; the same holds for the next two queries.
bool TCurrentLogger::IsMsoType() const
{
    return FRecVersion >= MsoMinVersion[FTypeNr];
}

bool TCurrentLogger::IsRstType() const
{
    return FRecVersion >= RstMinVersion[FTypeNr];
}

bool TCurrentLogger::SupportsNullInterval() const
{
    return FRecVersion >= NullIntervalMinVersion[FTypeNr];
}

bool TCurrentLogger::SupportsBurst() const
{
    // An empty list means no burst; the lists that are not empty have at least two entries.
    return GetBurstCountList().size() > 1;
}

bool TCurrentLogger::HasTemperatureSensor() const
{
    return FTypeNr != PelluneLCnr;
}

bool TCurrentLogger::HasTiSensor() const
{
    return TypeIn({PelluneGTnr, PelluneCTDnr, PelluneESnr, PTHverixNr});
}

bool TCurrentLogger::HasPressureSensor() const
{
    return FTypeNr == PTHverixNr;
}

bool TCurrentLogger::HasLightSensor() const
{
    return TypeIn({TavikBirdNr, PTHverixNr});
}

bool TCurrentLogger::HasLoadCellSensor() const
{
    return FTypeNr == PelluneLCnr;
}

bool TCurrentLogger::HasCompassSensor() const
{
    return FTypeNr == PTHverixNr;
}

// --- Burst settings --------------------------------------------------------------

std::vector<uint8_t> TCurrentLogger::GetBurstCountList() const
{
    switch (FTypeNr) {
    case TavikKestoNr:
        if (FRecVersion >= 14 && !GetSubTypeActive())
            return {0, 10};
        return {};
    case TavikTarvoFNr:
        if (FRecVersion >= 15 && !GetSubTypeActive())
            return {0, 10};
        return {};
    case TavikTiltNr:
        if (FRecVersion >= 5)
            return {0, 5};
        return {};
    case PelluneTDNr:
    case PelluneRoderUsbNr:
        return {0, 5, 10, 20};
    case PelluneTiltNr:
    case PelluneCompassNr:
        return {0, 5, 10, 20, 50, 100};
    case TavikTarvoActNr:
    case TavikTarvoHrtActNr:
    case TavikQuelpActNr:
    case TavikKestoHrtActG2Nr:
    case TavikKestoActG2Nr:
        // Counts repeat in these lists (30 stands at index 4 and 8), so a count cannot be turned
        // back into an index. Production mode only appends after the first ten entries, which
        // keeps the lower indices the same in both modes.
        if (ProductionMode())
            return {2, 4, 6, 12, 30, 60, 120, 240, 30, 60, 96, 120, 144, 180, 240, 30};
        return {2, 4, 6, 12, 30, 60, 120, 240, 30, 60};
    default:
        return {};
    }
}

// Entries pair by index with the count list: for PelluneTDNr index 2 means 10 measurements and the
// value 32. Firmware is not checked here; the callers below do that through SupportsBurst().
std::vector<uint8_t> TCurrentLogger::GetBurstITCList() const
{
    switch (FTypeNr) {
    case TavikKestoNr:
        return {0, 32};
    case TavikTarvoFNr:
        return {0, 32, 64};
    case TavikTiltNr:
        return {0, 64};
    case PelluneTDNr:
    case PelluneRoderUsbNr:
        return {0, 16, 32, 48};
    case PelluneTiltNr:
    case PelluneCompassNr:
        return {0, 16, 32, 48, 64, 80};
    default:
        return {};
    }
}

// Returns 0 for an index past the end as well as for a type without burst.
uint8_t TCurrentLogger::GetBurstIndexToMeasurements(uint8_t AIndex) const
{
    const std::vector<uint8_t> counts = GetBurstCountList();
    return AIndex < counts.size() ? counts[AIndex] : 0;
}

uint16_t TCurrentLogger::GetBurstITC(uint8_t AIndex) const
{
    if (!SupportsBurst())
        return 0;
    const std::vector<uint8_t> itc = GetBurstITCList();
    return AIndex < itc.size() ? itc[AIndex] : 0;
}

uint8_t TCurrentLogger::GetBurstIndexFromITCV(uint8_t AITCV) const
{
    if (!SupportsBurst())
        return 0;
    const std::vector<uint8_t> itc = GetBurstITCList();
    uint8_t index = 0;
    // The last entry whose bits are all set wins, so the lists must ascend. With {0, 16, 32, 48}
    // the value 48 matches all four entries and gives 3, while 32 matches 0 and 32 and gives 2.
    // Entry 0 always matches, and bits outside the list are ignored.
    for (size_t i = 0; i < itc.size(); ++i)
        if ((AITCV & itc[i]) == itc[i])
            index = static_cast<uint8_t>(i);
    return index;
}
