#pragma once
#include <QChar>
#include <QString>
#include <QTextStream>
#include <array>
#include <cstdint>
#include <functional>

#include "foundation/register_image_ops.h"

// The GPS records of the GPS recorder's dump: line codes and eight-byte
// blocks with the position receiver's four-byte receive codes. The record
// reader decodes every receive code and writes the .GPS, .AGF and .POS lines;
// the pure routines below are the decoding rules it is built from.

// The converter's counters that the conversion report prints (cleared at each conversion's start).
struct TGpsCounters {
    uint16_t GpsTdMeasurementCount = 0, GpsAttemptCount = 0, GpsSoundDetectionCount = 0,
             GpsReadPositionCount = 0, GpsHgCodeCount = 0, GpsLgCodeCount = 0, GpsGoodLcCount = 0,
             GpsLgReadCount = 0, GpsCompiledGoodCount = 0;
};

// What the record reader needs from the converter that calls it.
struct TGpsRecordContext {
    std::function<int()> ReadSingle;           // one dump value: echoed to the .DAC as a single item, page check run after it
    std::function<void(int (&)[3])> ReadThree; // three dump values as three single items, one page check after them
    int MeasurementNumber = 0;
    QString DateText, TimeText;
    QChar Separator = QLatin1Char('\t');
    bool SeparateDateTime = true;              // date and time in separate columns (data format option 1)
    QChar DecimalPoint = QLatin1Char('.');     // decimal-point mode of the data format
    TFPS Format;                               // GpsFormat (NS, EW, BK, LK, PRC)
    int MidRegister60 = 0;                     // MID image register 60 (EC code "2")
    QTextStream* Gps = nullptr; QTextStream* Pos = nullptr; QTextStream* Agf = nullptr;
    TGpsCounters* Counters = nullptr;
};

struct TGpsRecordResult { bool CodeRead = false; bool LgExpected = false; bool GoodCode = false; };

// Reads the rest of a GPS record whose first line code AFirstMarker the converter has read.
TGpsRecordResult ReadGpsRecord(int AFirstMarker, TGpsRecordContext& AContext);

enum class TGpsFile { Gps, Pos, Agf };

// The column head line of a GPS file (no line end).
QString GpsFileHead(TGpsFile AFile, QChar ASeparator, bool ASeparateDateTime);

// ---- Decoding rules -------------------------------------------------------

// One receive code: G1..G4 as read.
using TGpsCode = std::array<uint8_t, 4>;

// The receive-code formats (TFPS::PRC).
enum : uint8_t { GpsPrcGlobal = 0, GpsPrcFps1 = 1, GpsPrcFps2 = 2, GpsPrcFixedId = 3 };

// Raw coordinates of a code in one format with its hemisphere bytes
// (non-zero: north / east). The FPS formats take the hemispheres from the
// format settings; Global from bit 7 of G1 and G3.
struct TGpsRawPosition {
    int Latitude = 0;
    int Longitude = 0;
    uint8_t NorthSouth = 0;
    uint8_t EastWest = 0;
    bool operator==(const TGpsRawPosition&) const = default;
};
// APrc 0 (Global) or 1/2 (FPS: both share the 14-bit raw values).
TGpsRawPosition GpsRawPosition(const TGpsCode& ACode, uint8_t APrc, const TFPS& AFormat);

// Minutes of arc of raw coordinates in format APrc (0, 1 or 2).
double GpsLatitudeMinutes(int ARaw, uint8_t APrc, const TFPS& AFormat);
double GpsLongitudeMinutes(int ARaw, uint8_t APrc, const TFPS& AFormat);

// "DDMM.mmm" (latitude) or "DDDMM.mmm" (longitude) with the hemisphere letter
// in front, e.g. "N8959.341".
QString GpsCoordinateText(double AMinutes, bool ALatitude, bool APositive, QChar ADecimalPoint);

// Latitude + " " + longitude of raw coordinates in format APrc (0, 1 or 2).
QString GpsPositionText(const TGpsRawPosition& APosition, uint8_t APrc, const TFPS& AFormat,
                        QChar ADecimalPoint);

// The identifier a fixed-ID code carries (two of three equal non-zero
// candidates), 0 when none.
int GpsCodeId(const TGpsCode& ACode);
// The decimal number, "----" for 0.
QString GpsIdText(int AId);

// True when the four code bytes hold an odd number of set bits.
bool GpsParityOk(const TGpsCode& ACode);

// The EC column: "1" sync bit missing, "2" B1 below the threshold, "3"
// parity failed, "0" for none.
QString GpsErrorCodeText(const TGpsCode& ACode, int AB1, int AMidRegister60);

// Majority of each bit of the coordinates and of the hemispheres over three
// positions; E 1 when a pair of latitudes or a pair of longitudes agrees, 4
// when both, else 0.
struct TGpsVote {
    TGpsRawPosition Position;
    int Agreement = 0;
};
TGpsVote GpsBitwiseVote(const std::array<TGpsRawPosition, 3>& APositions);

// The .POS columns of one series (HG or LG): codes (T), valid codes (P),
// agreement (E), and the chosen position or identifier (format PRC 3). Of
// three codes none passing the parity check, none is trusted: position 0,
// identifier 0.
struct TGpsSeriesChoice {
    int Total = 0;
    int Valid = 0;
    int Agreement = 0;
    TGpsRawPosition Position;
    int Id = 0;
};
TGpsSeriesChoice ChooseGpsPosition(const TGpsCode* ACodes, int ACount, bool ALgSeries, const TFPS& AFormat);

// T sep P sep E sep position of one series as the .POS line shows it.
QString GpsSeriesColumns(const TGpsSeriesChoice& AChoice, const TFPS& AFormat, QChar ASeparator,
                         QChar ADecimalPoint);
