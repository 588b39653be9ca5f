#pragma once
#include <initializer_list>

// Recorder-type rules are tests of a type ordinal (or a firmware version)
// against a small set: In(type, {19, 22, 25}).
constexpr bool In(int AValue, std::initializer_list<int> AValues)
{
    for (int v : AValues)
        if (v == AValue)
            return true;
    return false;
}
