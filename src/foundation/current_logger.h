#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "foundation/logger_type.h"

// The recorder the program works on: the connected one, or the type and
// serial number the user selected without a connection. Connect-and-identify,
// the image readers and the type selection set its fields; the rest of the
// program asks it the capability questions that depend on type and firmware.
class TCurrentLogger {
public:
    // Keeps the list of types the application serves; RecVersion starts at 1,
    // everything else zeroed (type 0, serial 0, sequence 0).
    explicit TCurrentLogger(RArrayOfLoggerType pValidLoggerTypes);

    // --- Type and the type list
    TLoggerType TypeNr() const { return FTypeNr; }
    // Takes Value when it is a supported type, else the list's first entry.
    void SetTypeNr(TLoggerType Value);
    bool IsValidType(TLoggerType AType) const;
    int ValidTypeCount() const { return static_cast<int>(FValidLoggerTypes.size()); }
    TLoggerType ValidType(int i) const { return FValidLoggerTypes.at(static_cast<size_t>(i)); }
    const RArrayOfLoggerType& ValidTypes() const { return FValidLoggerTypes; }

    // --- Sub-type switch
    bool SubTypeActive() const { return GetSubTypeActive(); }
    void SetSubTypeActive(bool Value) { FSubTypeActive = Value; }
    bool GetSubTypeActive() const;

    // --- Firmware, serial, sequence, user directory
    uint8_t RecVersion() const { return FRecVersion; }
    void SetRecVersion(uint8_t Value) { FRecVersion = Value; }
    int32_t SerialNumber() const { return FSerialNr; }
    void SetSerialNumber(int32_t Value) { FSerialNr = Value; }
    int32_t SequenceNumber() const { return FSequenceNr; }
    void SetSequenceNumber(int32_t Value) { FSequenceNr = Value; }
    // A negative sequence number means none is selected.
    bool SequenceSelected() const { return FSequenceNr >= 0; }
    bool UserDefOn() const { return FUserDefOn; }
    // Logs the change of the user-defined data directory; no line when unchanged.
    void SetUserDefOn(bool Value);

    // --- Sizes
    uint16_t GetMaxIndSize() const;
    uint16_t GetHIndSize() const;
    uint16_t GetRAMSize() const;

    // --- Names (class operations use the serial's low 16 bits)
    static QString GetRecorderSerial(uint16_t ASerial);
    static QString GetRecorderLetter(TLoggerType AType, uint16_t ASerial);
    static QString GetRecorderLetterAndSerial(TLoggerType AType, uint16_t ASerial);
    QString SerialNrString() const;
    // RecorderName := letters and serial of this recorder. Changing type or
    // serial does not rename by itself.
    void SetRecorderName();
    QString ProductionNumber() const;
    // Per-recorder settings file in TypePath.
    QString RecIniFileName() const;
    static QString RecIniFileName(TLoggerType AType, uint16_t ASerial);
    QString LoggerTypeName() const;
    static QString ApplicationTypeName(TLoggerType pTypeNr, bool pSubtype);

    // --- Type and version queries
    bool IsHeartType() const;
    bool IsReChargeableType() const;
    bool IsBatteryReplaceable() const;
    bool IsRFType() const;
    bool MustBeStartedInAGroup() const { return IsRFType(); }
    bool IsTiltCompType() const;
    bool IsSalinityType() const;
    bool IsATType() const;
    bool IsPuType() const;
    bool IsPelluneRoderFreeze() const;
    bool IsMsoType() const;
    bool IsRstType() const;
    bool SupportsNullInterval() const;
    bool SupportsBurst() const;
    bool HasTemperatureSensor() const;
    bool HasTiSensor() const;
    bool HasPressureSensor() const;
    bool HasLightSensor() const;
    bool HasLoadCellSensor() const;
    bool HasCompassSensor() const;

    // --- Burst settings (new lists on every call)
    std::vector<uint8_t> GetBurstCountList() const;
    std::vector<uint8_t> GetBurstITCList() const;
    uint8_t GetBurstIndexToMeasurements(uint8_t AIndex) const;
    uint16_t GetBurstITC(uint8_t AIndex) const;
    uint8_t GetBurstIndexFromITCV(uint8_t AITCV) const;

    // Public fields.
    QString RecorderName;
    bool RecorderNotSelected = false;  // the user chose only a type
    bool TempOnly = false;             // ... and its temperature-only variant

private:
    bool TypeIn(std::initializer_list<TLoggerType> types) const;

    TLoggerType FTypeNr = static_cast<TLoggerType>(0);
    bool FSubTypeActive = false;
    RArrayOfLoggerType FValidLoggerTypes;
    bool FUserDefOn = false;
    int32_t FSerialNr = 0;
    int32_t FSequenceNr = 0;
    uint8_t FRecVersion = 1;
};

// The one current recorder. Until the start-up creates it with the
// application's types, it serves SupportedRecorderTypes().
TCurrentLogger& CurrentLogger();
// Start-up: (re)creates CurrentLogger with the types the application serves.
void CreateCurrentLogger(RArrayOfLoggerType AValidTypes);

// The disconnect step every link path ends with.
class TLogger {
public:
    // RecorderConnected := False, then the disconnect handler (the main form
    // enables its Connect, New Type and RID menu items there). The caller
    // closes the link itself.
    static void Disconnect();
    // Installed by the main form; empty until then.
    static void SetDisconnectHandler(std::function<void()> AHandler);
};
