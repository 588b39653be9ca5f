#pragma once
#include <QString>

#include "foundation/date_time.h"

class TCurrentLogger;

// Most recorders keep the PC's local time; the satellite pop-up tag keeps
// its clock in UTC. These helpers say which, convert between the PC's local
// time and UTC, and build the time-zone label shown next to times.
//
// Conversions use the PC's zone rules (the TZ environment variable or the
// system zone) with the offset in force at the time converted, so a winter
// time keeps its winter offset when converted in summer and vice versa.
class TUtc {
public:
    // True only for the satellite pop-up tag (type 28).
    static bool Supported(const TCurrentLogger& ALogger);

    // A local time that the clock skips (spring forward) is read with the
    // offset before the change; a local time that occurs twice (fall back)
    // is read as the first of the two.
    static TDateTime LocalTimeToUtcTime(TDateTime ALocalTime);
    static TDateTime UtcTimeToLocalTime(TDateTime AUtcTime);

    // "ddddd tt" with the system format settings; a time of a recorder that
    // keeps UTC (CurrentLogger) is converted to local time first.
    static QString DateTimeToString(TDateTime ATime);

    // "(UTC+01:00) Europe/Berlin": the PC's offset from UTC now (Now(), so
    // a fixed clock gives a fixed label) and the zone name; "(UTC) UTC" on
    // a PC on UTC. The offset text is empty when the offset is zero.
    static QString GetText();

    // The offset of local time from UTC, in seconds, at a UTC instant.
    static int UtcOffsetAtUtc(TDateTime AUtcTime);
};
