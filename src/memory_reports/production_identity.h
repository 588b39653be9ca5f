#pragma once
#include <QString>
#include <cstdint>

// The production and calibration identity texts the reports take from the
// recorder's register image (RID). The calibration ranges of the sensors and
// the check of the RID's calibration constants, which the conversion runs
// too, are in conversion/calibration_range_loading.h.

// --- Production and calibration identity texts
struct TUOIData {
    QString USER;    // never filled
    QString ORDER;   // order number: register 3 as two hexadecimal digits
    QString ITEM;    // never filled
    QString SW_Ver;  // firmware version (register 9)
    QString DateY;   // production date: registers 8, 7, 6
    QString DateM;
    QString DateD;
    QString TType;   // never filled
    QString EType;   // never filled
    QString CDateY;  // calibration date: registers 14, 13, 12
    QString CDateM;
    QString CDateD;
    QString Cnum;    // calibration count (register 15), first digit
    bool operator==(const TUOIData&) const = default;
};
// One owner; ResetGlobals("memory_reports") clears it.
TUOIData& UOIData();

// Fills UOIData from RIDImage. A year above 99 reads "0", a month outside
// 1..12 or a day outside 1..31 reads "01". Registers beyond the image read 0.
void FillUOIData();

// Two upper-case hexadecimal digits.
QString ByteToHexText(uint8_t AByte);
