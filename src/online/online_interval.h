#pragma once
#include <QString>
#include <cstdint>

// The reading interval of an online measurement: a value in one of three
// units, each with its range and its last chosen value, the timer interval
// it gives and how often the chart rescales at that pace.

enum TOnlineTimeUnit : int { otuMinutes = 0, otuSeconds = 1, otuMilliseconds = 2 };

struct TOnlineIntervalRange {
    int Min = 200;
    int Max = 2000;
    int Step = 10;
    QString Label;  // "Interval (mSec)" ...
};

TOnlineIntervalRange OnlineIntervalRange(TOnlineTimeUnit AUnit);

class TOnlineInterval {
public:
    TOnlineTimeUnit Unit() const { return FUnit; }
    int Value() const { return FValue; }
    // Timer interval in milliseconds.
    int TimerMs() const;
    // Rows between rescales of the chart at this pace.
    int RescaleRows() const;

    // Switches the unit; the value becomes the last one chosen in it.
    void SetUnit(TOnlineTimeUnit AUnit);
    // A value below the unit's minimum becomes the minimum, one above its
    // maximum the maximum; the unit remembers it.
    void SetValue(int AValue);

private:
    TOnlineTimeUnit FUnit = otuMilliseconds;
    int FValue = 2000;  // as designed, until the first change
    uint16_t FLastMin = 1;
    uint16_t FLastSec = 5;
    uint16_t FLastMSec = 1000;
};
