#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "foundation/general_type.h"

// The recorder type catalogue: every recorder model the program knows, with
// its sizes, register addresses, commands, battery model and the per-type
// firmware thresholds. Nearly every operation branches on the type ordinal
// or reads one column of these tables.

enum TLoggerType : uint8_t {
    PelluneRoderNr = 0,
    PelluneGTnr = 1,
    TavikTarvoNr = 2,
    TavikQuelpNr = 3,
    TavikKestoNr = 4,
    TavikCTDNr = 5,
    TavikGPSNr = 6,
    TavikLogicNr = 7,
    TavikLogicCTDNr = 8,
    TavikPRNr = 9,
    TavikCompassNr = 10,
    TavikLogicPRNr = 11,
    TavikTarvoFNr = 12,
    TavikZibboNr = 13,
    TavikTiltNr = 14,
    TavikCompTiltNr = 15,
    TavikMagneticNr = 16,
    TavikGeoMagNr = 17,
    TavikBirdNr = 18,
    TavikQuelpHRTNr = 19,
    TavikQuelpRFNr = 20,
    PelluneCTDnr = 21,
    TavikQuelpRfHrtNr = 22,
    TavikZibboRFnr = 23,
    ltRimolog = 24,
    TavikTarvoHRTnr = 25,
    PelluneESnr = 26,
    PelluneTDNr = 27,
    PTHverixNr = 28,
    BrakkaTxNr = 29,
    BrakkaRxNr = 30,
    PelluneLCnr = 31,
    TavikKestoHrtActivityNr = 32,
    TavikKestoHrtNr = 33,
    TavikKestoActivityNr = 34,
    PelluneTiltNr = 35,
    TavikTarvoActNr = 36,
    TavikFennoNr = 37,
    TavikTarvoHrtActNr = 38,
    PelluneCompassNr = 39,
    TavikQuelpActNr = 40,
    TavikKestoHrtActG2Nr = 41,
    PelluneRoderUsbNr = 42,
    TavikKestoActG2Nr = 43,
    TavikKestoAtHrtNr = 44,
};

constexpr int LoggerTypeCount = 45;

// True when ordinal names a member of TLoggerType (0..44).
constexpr bool IsLoggerTypeOrdinal(int ordinal)
{
    return ordinal >= 0 && ordinal < LoggerTypeCount;
}

using RArrayOfLoggerType = std::vector<TLoggerType>;

// One catalogue row. Name is the catalogue name as built; the name the
// running application shows is TypeName() (the start-up may rename a row).
struct TRec {
    const char* Name;     // display name; section name in per-type files
    const char* Letter;   // letters that begin every recorder name of the type
    uint8_t NrCh;         // measured channels
    int32_t Baud;         // link speed in bit/s
    uint16_t MaxInd;      // register image size; addresses 1..MaxInd
    uint16_t HInd;        // settings bytes written by a settings upload
    uint16_t MaxRam;      // RAM image size
    int32_t MaxData;      // data memory size in bytes
    uint16_t TCA;         // temperature calibration coefficients (6)
    uint16_t PCA;         // pressure calibration coefficients
    uint16_t PTCA;        // pressure temperature-reference coefficients
    uint16_t FEEnd;       // data count that ends the first memory section
    uint8_t CRCA;         // image CRC word, low byte first
    uint8_t RSACA;        // count register a new sequence sets to RSACN
    uint8_t RSACN;
    uint8_t SVP;          // start value of memory-pointer register 49
    uint8_t SVA;          // start value of memory-pointer register 50
    uint8_t FlagA;        // option register: bit 7 salinity, bit 6 reference values
    uint32_t MaxMeas;     // measurements the memory holds
    uint8_t ABA;          // ambient air pressure in mbar (word)
    uint8_t CmVNr;        // command: read type code and firmware version
    uint8_t CmHNr;        // command: write the settings part
    uint8_t DT;           // default delay in s between programming commands
    float ADecay;         // battery model figures (units: the battery estimate)
    float ASleep;
    float AWake;
    float AMeas;
    int32_t TLife;        // nominal battery capacity figure
    uint16_t TMMBVA;      // temperature calibration range (two words)
    uint16_t PMMBVA;      // pressure calibration range (two words)
    uint16_t PSensAdr;    // pressure-sensor code
};

using TLoggerTypeTable = std::array<TRec, LoggerTypeCount>;
extern const TLoggerTypeTable LoggerTypeTable;

// Per-type byte tables, indexed by TLoggerType.
using TPerTypeBytes = std::array<uint8_t, LoggerTypeCount>;

// Type code a recorder reports in its identity, and the code of an older or
// variant identity.
extern const TPerTypeBytes TypeCodes;
extern const TPerTypeBytes TypeCodesAlt;

// The type has a sub-type variant (temperature-only or similar), and the
// section name used for it in per-type files while it is active.
extern const std::array<bool, LoggerTypeCount> SubTypeSupported;
extern const std::array<const char*, LoggerTypeCount> SubTypeSectionNames;

// First firmware ("record") version with a capability; 255 = never.
constexpr uint8_t NeverVersion = 255;
extern const TPerTypeBytes MsoMinVersion;
extern const TPerTypeBytes RstMinVersion;
extern const TPerTypeBytes NullIntervalMinVersion;
extern const TPerTypeBytes BurstActMinVersion;
extern const TPerTypeBytes BigHrBufferMinVersion;
extern const TPerTypeBytes BurstHzMinVersion;
extern const TPerTypeBytes SettingsByteMinVersion;

// Default value of clock-trim register 56 (sleep mode, new sequence).
extern const TPerTypeBytes DefaultClockTrim;
// First firmware version whose settings are protected by a CRC-16 (older ones
// by a CRC-8); its RAM keeps that CRC at 121/122/126. 255: never.
extern const TPerTypeBytes Crc16MinVersion;
// What each recorder type measures, as the reports name it.
extern const std::array<const char*, LoggerTypeCount> MeasuresText;

// Channel-mask bits (GetChannelMask).
enum TChannelMaskBit : uint16_t {
    cmTemperature = 1u << 0,
    cmPressure = 1u << 1,
    cmSalinity = 1u << 2,
    cmInnerTemperature = 1u << 3,
    cmHeartRate = 1u << 4,
    cmLight = 1u << 5,
    cmTilt = 1u << 6,
    cmCompass = 1u << 7,
    cmPitchRoll = 1u << 8,
    cmRoll = 1u << 9,
};

// The type whose identity code is ACode: TypeCodes first, then TypeCodesAlt.
// False, AType untouched, when no table holds the code.
bool FindLoggerTypeByCode(uint8_t ACode, TLoggerType& AType);

// Channel groups of a type; ASubType is the recorder's active sub-type switch.
uint16_t GetChannelMask(TLoggerType AType, bool ASubType);

// Battery capacity figure of a type at a firmware version.
int32_t GetBatteryLife(TLoggerType AType, uint8_t ARecVersion, TApplicationType AApplication);
// Battery capacity figure of CurrentLogger, for the memory and battery estimates.
int32_t GetBatteryLife();

// Start-up consistency check: no row's MaxInd may exceed 2048. Throws
// ECatalogueError with the message below for the first row above it.
constexpr int MaxIndLimit = 2048;
inline constexpr const char* MaxIndTooLargeMessage =
    "Maximum MDD is more than 2kb, must change VL-Online recorder file";

class ECatalogueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void CheckMaxIndSizes(std::span<const TRec> rows);
void CheckMaxIndSizes();  // LoggerTypeTable

// Name of a type as the running application shows it: the catalogue Name,
// unless the start-up renamed the row for its application type.
QString TypeName(TLoggerType AType);
// Renames one row for the rest of the run (start-up only).
void SetTypeName(TLoggerType AType, const QString& AName);
// The start-up's application-dependent names: atGastrel renames the Tarvo and
// Fenno rows; every other application keeps the catalogue names.
void ApplyApplicationTypeNames(TApplicationType AApplication);

// The recorder types this application serves, in the order it offers them.
// The first entry (TavikZibboNr) is the fallback type of CurrentLogger.
const RArrayOfLoggerType& SupportedRecorderTypes();
