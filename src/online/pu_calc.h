#pragma once

// The pasteurisation units relation PU = t x 1.393^(T - 60) (t minutes,
// T degrees Celsius), solved for the quantity the user selects. Results are
// truncated toward zero and kept within 1..99999, the range of the fields.

enum TPuResult : int { puTime = 0, puTemperature = 1, puUnits = 2 };

struct TPuValues {
    int Time = 50;         // minutes
    int Temperature = 60;  // degrees Celsius
    int Units = 17;        // PU
};

// The values with the selected one computed from the other two.
TPuValues CalcPasteurisation(TPuValues AValues, TPuResult AResult);
