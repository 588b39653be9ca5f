#pragma once
#include <QChar>
#include <QString>
#include <array>
#include <cstdint>

#include "foundation/date_time.h"
#include "foundation/logger_type.h"

// Record types shared by the recorder workflow, the conversion, the data
// sets and the estimates. Extended fields are held as double; they meet the
// 10-byte format only in files (foundation/extended_float.h).

enum TTemperature : uint8_t { eCelsius, eFahrenheit };
enum TPressure : uint8_t { eBar, eMeter, eFthm, ePSI };
enum TLight : uint8_t { eLux, eFootCandle };
enum TLoadCell : uint8_t { eKilogram, ePound };
enum TCompassPoints : uint8_t { e4Points, e8Points, e16Points };

// Output unit and decimals of one quantity.
struct TUnitsT {
    TTemperature FType = eCelsius;
    int FDecimals = 0;
    bool operator==(const TUnitsT&) const = default;
};
struct TUnitsTi {
    TTemperature FType = eCelsius;
    int FDecimals = 0;
    bool operator==(const TUnitsTi&) const = default;
};
struct TUnitsP {
    TPressure FType = eBar;
    int FDecimals = 0;
    bool operator==(const TUnitsP&) const = default;
};
struct TUnitsS {
    int FSalDecimals = 0;
    int FConDecimals = 0;
    bool operator==(const TUnitsS&) const = default;
};
struct TUnitsV {
    int FDecimals = 0;
    bool operator==(const TUnitsV&) const = default;
};
struct TUnitsL {
    TLight FType = eLux;
    int FDecimals = 0;
    bool operator==(const TUnitsL&) const = default;
};
struct TUnitsLC {
    TLoadCell FType = eKilogram;
    int FDecimals = 0;
    bool operator==(const TUnitsLC&) const = default;
};
struct TUnitsPu {
    int FDecimalsPu = 0;
    int FDecimalsCo2 = 0;
    bool operator==(const TUnitsPu&) const = default;
};
struct TUnitsPR {
    TCompassPoints FType = e4Points;
    int FDecimals = 0;
    bool operator==(const TUnitsPR&) const = default;
};

// Format of the converted data file being read or written.
struct TDatHeader {
    QChar DatDecimalSeparator;
    QString DatShortDateFormat;
    QString DatLongTimeFormat;
    QChar DatDateSeparator;
    QChar DatTimeSeparator;
    QChar FieldSeparator;
    int16_t NrOfChannels = 0;
    bool DateAndTimeTogether = false;
    QString ExtraHeader;
    QString ROCHeader;
    uint8_t TrendTypeNr = 0;
    TLoggerType GraphTypeNr = PelluneRoderNr;
    bool operator==(const TDatHeader&) const = default;
};

// One channel of the current data set.
struct TChT {
    QString C;
    QString T;
    uint8_t N = 0;
    bool I = false;
    uint8_t L = 0;
    bool operator==(const TChT&) const = default;
};
using TChTType = std::array<TChT, 9>;

// The interval type (1..7, 0 for an empty slot) of each of the 14 sequence
// slots; slot k is element k - 1.
using TIntSeq = std::array<uint8_t, 14>;

// Settings of the memory and battery estimate.
struct TCD_SET {
    int32_t TotMEM = 0;
    double TLife = 0;
    int32_t BEL = 0;
    TDateTime SDT = 0;
    uint16_t SAR = 0;
    uint8_t ST = 0;
    uint8_t LTP = 0;
    uint16_t NGPS = 0;
    uint16_t NSI = 0;
    uint16_t SITTS = 0;
    uint16_t SINTDM = 0;
    QString Header;
    QString P1St;
    QString P2St;
    QString P3St;
    int32_t BEL_Ini = 0;
    bool operator==(const TCD_SET&) const = default;
};

// Result of the memory and battery estimate.
struct TMBC_RES {
    TDateTime EndDT = 0;
    int32_t MeasDays = 0;
    uint16_t MeasHours = 0;
    double BEUsed = 0;
    double BELeft = 0;
    double BELeftNow = 0;
    int32_t Total_Meas = 0;
    int32_t Total_Byte = 0;
    uint16_t Total_MUP = 0;
    int32_t TotalSaved_Meas = 0;
    int32_t P1_Meas = 0;
    int32_t P2_Meas = 0;
    int32_t P3_Meas = 0;
    int32_t P4_Meas = 0;
    int32_t P5_Meas = 0;
    int32_t P1_Byte = 0;
    int32_t P2_Byte = 0;
    int32_t P3_Byte = 0;
    int32_t P4_Byte = 0;
    int32_t P5_Byte = 0;
    uint16_t BSP = 0;
    uint16_t BCP = 0;
    uint16_t BNP = 0;
    uint8_t BLN_H = 0;
    uint8_t BLN_L = 0;
    QString P1St;
    QString P2St;
    QString P3St;
    QString MF10St;
    uint16_t P1_MUP = 0;
    uint16_t P2_MUP = 0;
    uint16_t P3_MUP = 0;
    uint16_t P4_MUP = 0;
    uint16_t P5_MUP = 0;
    int32_t HR_Buff_Cnt = 0;
    int32_t Acc_Buff_Cnt = 0;
    bool BatteryFullyCharged = false;
    bool operator==(const TMBC_RES&) const = default;
};
