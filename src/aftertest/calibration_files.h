#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

#include "aftertest/curve_fit.h"
#include "foundation/logger_type.h"

// The files a calibration run works on: the calibration result list (ARC
// file) and the per-recorder companion files beside it, made outside the
// program, and the tables and reports the calibration tools leave there.
// Readers throw EFileError or EConvertError naming the file and what is
// wrong; numbers in text are written with a point.

// A coefficient set c0..c11 in the precision it is stored in.
using TExtendedHC = std::array<long double, 12>;
constexpr int ExtendedHCSize = 120;  // bytes in a file: twelve 10-byte values, c0 first

// c0 + c1 x + ... + cN x^N in long double (N above 11 counts as 11).
long double EvaluateExtendedPolynomial(const TExtendedHC& AC, int AN, long double AX);

// One recorder of a list.
struct TCalibration {
    QString PCB;     // at most 2 characters: "A0" .. "F9"
    QString ItemNr;  // at most 8: two digits of type code, ..., four of serial
    // Calibration ranges; the tools never fill them.
    uint16_t MinBin = 0, MaxBin = 0, RangeBin = 0;
    long double SaltPsuMinAt0C = 0, SaltPsuMaxAt0C = 0, SaltPsuMinAt30C = 0, SaltPsuMaxAt30C = 0;

    // The type of the code in the first two characters; type 0 when they
    // are no number or the code has no type.
    TLoggerType GetType() const;
    // The number in the last four characters (0 when not a number).
    int SerialNr() const;
    // The type's serial letters and the last four characters as they stand.
    QString SerialFull() const;
};
using TCalibrations = std::vector<TCalibration>;

// The accepted lines of a list file, in file order.
void ReadCalibrationList(const QString& AFileName, TCalibrations& ACalibrations);

// An item number that may become part of a file name: letters, digits, "-"
// and "_" only (a list line cannot point the tools at another folder).
bool IsSafeFileNamePart(const QString& AText);
// Throws EConvertError naming the list when the item number is not one.
void CheckItemNr(const QString& AListFile, const QString& AItemNr);

// One reference point: the reference value and the raw value of each sample.
struct TSalinityConversion {
    TExtendeds Conductivity;
    std::vector<int32_t> Bin;
};
using TSalinityConversions = std::vector<TSalinityConversion>;

// The conversion data of one recorder ("N M" then "point sample reference
// raw" lines). N and M must be at least 1 and within what the file's size
// can hold; point and sample numbers must lie in 1..N and 1..M.
void ReadSalinityConversions(const QString& AFileName, TSalinityConversions& AConversions);

// The three temperatures of the file's last block (0 without a block).
void ReadSalinityTemperatures(const QString& AFileName, long double& AT1, long double& AT2, long double& AT3);

// Coefficient blocks: all twelve zeroed, then at most the first 120 bytes
// of the file. Writing creates or replaces the file with the 120 bytes.
void ReadConstantsFile(const QString& AFileName, TExtendedHC& AHC);
void WriteConstantsFile(const QString& AFileName, const TExtendedHC& AHC);
// Throws EConvertError naming AFileName when a coefficient is not finite
// (the writer's own check, for a caller that checks before it writes).
void CheckConstantsFinite(const QString& AFileName, const TExtendedHC& AHC);
QByteArray ConstantsBytes(const TExtendedHC& AHC);

// Columns of values, one line per index: "%.5f\t" per cell, "NA\t" where a
// column is shorter.
void WriteColumnTable(const QString& AFileName, const std::vector<TExtendeds>& AColumns);

// The real values of the coefficient report: width 23, blank or minus, one
// digit, 14 decimals, "E", sign and four exponent digits.
QString CoefficientText(long double AValue);
// "Ci = " lines for c0..cD, an empty line, "Max error = <max> at <ref>".
void WriteCoefficientReport(const QString& AFileName, const TExtendedHC& AHC, int ADegree, long double AMaxAt,
                            long double AMax);

// One row of a result table (.LAP, .LAS; written as .LP1, .LS1).
struct TLAP {
    QStringList Columns;

    QString GetSerial() const { return Columns.value(0); }
    void SetSerial(const QString& AValue) { Columns[0] = AValue; }
    // Cells 5, 6 and 7 ("0", "0.0", "0" in the program's number format).
    void Accuracy(double AValue);
    void Reference(double AValue);
    void AccuracyAvg(double AValue);
    // c0..cDegree in the cells L - Degree - 2 .. L - 2, "0.00000000000000E+0000".
    void HC(const TExtendedHC& AValue, int ADegree);
    // The cells joined by tabs; "NA" for a row without cells.
    QString ToString() const;
};
using TLAPs = std::vector<TLAP>;

constexpr int MaxResultTableRows = 1024;
// The rows of a table; an empty table when the file does not exist. Lines
// are trimmed of blanks and control characters; empty ones are no rows.
// More than 1024 rows is an error.
void ReadResultTable(const QString& AFileName, TLAPs& ARows);
void WriteResultTable(const QString& AFileName, const TLAPs& ARows);

