#pragma once
#include <QChar>
#include <QString>
#include <cstdint>
#include <functional>

#include "foundation/register_image_ops.h"

class QTextStream;

// The GPS record reader and the column heads of the .GPS, .POS and .AGF
// files.
struct TGpsCounters {
    uint16_t GpsTdMeasurementCount = 0, GpsAttemptCount = 0, GpsSoundDetectionCount = 0, GpsReadPositionCount = 0,
             GpsHgCodeCount = 0, GpsLgCodeCount = 0, GpsGoodLcCount = 0, GpsLgReadCount = 0,
             GpsCompiledGoodCount = 0;
};

struct TGpsRecordContext {
    std::function<int()> ReadSingle;
    std::function<void(int (&)[3])> ReadThree;
    int MeasurementNumber = 0;
    QString DateText, TimeText;
    QChar Separator;
    bool SeparateDateTime = false;
    QChar DecimalPoint;
    TFPS Format;
    int MidRegister60 = 0;
    QTextStream* Gps = nullptr;
    QTextStream* Pos = nullptr;
    QTextStream* Agf = nullptr;
    TGpsCounters* Counters = nullptr;
};

struct TGpsRecordResult {
    bool CodeRead = false, LgExpected = false, GoodCode = false;
};

TGpsRecordResult ReadGpsRecord(int AFirstMarker, TGpsRecordContext& AContext);

enum class TGpsFile { Gps, Pos, Agf };
QString GpsFileHead(TGpsFile AFile, QChar ASeparator, bool ASeparateDateTime);
