#pragma once
#include "foundation/date_time.h"

// The reference values of an after-test: per channel the value the
// operator measured independently and when.

struct TRefValue {
    double RefValue = 0;    // in the channel's unit
    TDateTime RefTime = 0;  // when it was taken
};

struct TTiltRefValues {
    TRefValue Temp, Press, Pitch, Roll, Tilt;
    double MaxPressCal = 0;  // calibrated pressure full scale (bar)
};

// The channels selected for the report.
struct TTiltCheckedTypes {
    bool Temp = true, Press = true, Pitch = true, Roll = true, Tilt = true;
};

struct TPTHverixRefValues {
    TRefValue Temp, InnerTemp;
    double MaxPressCal = 0;
    TRefValue Press, Light, X, Y, Z;
};

struct TPtHverixCheckedTypes {
    bool Temp = true, InnerTemp = true, Press = true, Light = true, X = true, Y = true, Z = true;
};

struct TBrakkaTxRefValues {
    TRefValue Temp, Press;
    double MaxPressCal = 0;
};
