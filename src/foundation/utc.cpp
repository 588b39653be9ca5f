#include "foundation/utc.h"

#include <QTimeZone>
#include <ctime>

#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"

namespace {
// 1970-01-01 as TDateTime, in milliseconds.
constexpr int64_t kUnixEpochMSecs = int64_t(25569) * MSecsPerDayInt;

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Offset of local time from UTC in seconds at a Unix second. Goes through
// the C library so that a changed TZ takes effect at once (tzset).
int OffsetAtUnixSecond(int64_t unixSeconds)
{
    tzset();
    const auto t = static_cast<time_t>(unixSeconds);
    struct tm parts {};
    if (!localtime_r(&t, &parts))
        return 0;
    return static_cast<int>(parts.tm_gmtoff);
}
}  // namespace

bool TUtc::Supported(const TCurrentLogger& ALogger)
{
    return ALogger.TypeNr() == PTHverixNr;
}

int TUtc::UtcOffsetAtUtc(TDateTime AUtcTime)
{
    const int64_t unixMs = DateTimeToMSecs(AUtcTime) - kUnixEpochMSecs;
    return OffsetAtUnixSecond(FloorDiv(unixMs, 1000));
}

TDateTime TUtc::LocalTimeToUtcTime(TDateTime ALocalTime)
{
    // The offset depends on the instant, which depends on the offset: try the
    // offsets in force a day before and a day after. The one that reproduces
    // itself is right; the earlier one wins when both do (a repeated hour),
    // and the earlier one is used when neither does (a skipped hour).
    const int64_t localMs = DateTimeToMSecs(ALocalTime) - kUnixEpochMSecs;
    const int64_t localSec = FloorDiv(localMs, 1000);
    const int before = OffsetAtUnixSecond(localSec - 86400);
    const int after = OffsetAtUnixSecond(localSec + 86400);
    int offset = before;
    if (OffsetAtUnixSecond(localSec - before) != before &&
        OffsetAtUnixSecond(localSec - after) == after)
        offset = after;
    return MSecsToDateTime(localMs - int64_t(offset) * 1000 + kUnixEpochMSecs);
}

TDateTime TUtc::UtcTimeToLocalTime(TDateTime AUtcTime)
{
    const int64_t utcMs = DateTimeToMSecs(AUtcTime) - kUnixEpochMSecs;
    const int offset = OffsetAtUnixSecond(FloorDiv(utcMs, 1000));
    return MSecsToDateTime(utcMs + int64_t(offset) * 1000 + kUnixEpochMSecs);
}

QString TUtc::DateTimeToString(TDateTime ATime)
{
    if (Supported(CurrentLogger()))
        ATime = UtcTimeToLocalTime(ATime);
    return FormatDateTime(QStringLiteral("ddddd tt"), ATime, SystemFormatSettings());
}

QString TUtc::GetText()
{
    const int offsetMinutes = UtcOffsetAtUtc(LocalTimeToUtcTime(Now())) / 60;
    QString offsetText;
    if (offsetMinutes != 0) {
        const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
        offsetText = QStringLiteral("%1%2:%3")
                         .arg(offsetMinutes > 0 ? QLatin1Char('+') : QLatin1Char('-'))
                         .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
                         .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
    }
    // The zone's name: the TZ setting or the system zone's identifier.
    QString zone = QString::fromLocal8Bit(qgetenv("TZ"));
    if (zone.startsWith(QLatin1Char(':')))
        zone.remove(0, 1);
    if (zone.isEmpty() || zone.startsWith(QLatin1Char('/')))
        zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    return QStringLiteral("(UTC") + offsetText + QStringLiteral(") ") + zone;
}
