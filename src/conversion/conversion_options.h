#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// Conversion options that the per-type and per-recorder settings files keep
// and the conversion reads: the activity category limits and the zeroing of
// negative or out-of-range values. ResetGlobals("conversion") restores them.

// Activity level limits: a value's category is found by comparing it with
// these levels, kept in descending order without duplicates.
struct TActivityCategory {
    std::vector<double> FLevel;

    void Reset() { FLevel.clear(); }
    // Adds every entry that parses as a number (point or comma as decimal
    // separator); the others are skipped.
    void AddFromStrings(const QStringList& AList);
    void Add(double ALevel);
    int Count() const { return static_cast<int>(FLevel.size()); }
    // The levels 20000, 1000 and 5.
    void Default();
    // The levels, each followed by ";", with a point as decimal separator.
    QString ToString() const;
    bool operator==(const TActivityCategory&) const = default;
};

// The list the conversion reads (start value: the default levels).
TActivityCategory& ActivityLevels();

// Negative conductivity values become zero (start value: on).
bool& ZeroNegativeConductivity();
// Out-of-range salinity values become zero (types 5 and 8; start value: off).
bool& ZeroOorSalinity();
