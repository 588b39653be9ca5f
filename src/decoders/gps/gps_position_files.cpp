#include "decoders/gps/gps_position_files.h"

#include <QTextStream>

#include "foundation/text_util.h"

// Stand-in until the record reader is in: line codes only.
TGpsRecordResult ReadGpsRecord(int AFirstMarker, TGpsRecordContext& C)
{
    ++C.Counters->GpsAttemptCount;
    if (AFirstMarker != 0)
        ++C.Counters->GpsSoundDetectionCount;
    const QString dt = C.SeparateDateTime ? C.DateText + C.Separator + C.TimeText : C.DateText + QLatin1Char(' ') + C.TimeText;
    *C.Gps << IntToStrWidth(5, C.MeasurementNumber) << C.Separator << IntToStrWidth(5, C.Counters->GpsAttemptCount)
           << C.Separator << dt << C.Separator << IntToStrWidth(3, AFirstMarker) << "\r\n";
    TGpsRecordResult r;
    r.LgExpected = AFirstMarker == 2 || AFirstMarker == 4;
    if (r.LgExpected)
        *C.Gps << Spaces(5) << C.Separator << Spaces(5) << C.Separator << Spaces(17) << C.Separator
               << IntToStrWidth(3, C.ReadSingle()) << "\r\n";
    return r;
}

QString GpsFileHead(TGpsFile, QChar, bool)
{
    return QString();
}
