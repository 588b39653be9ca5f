#pragma once
#include <QString>
#include <cstdint>

// The applications that share this code base; this program always runs as
// atOrbanel.
enum TApplicationType : uint8_t {
    atInvalid = 0,
    atMarivox = 1,
    atGastrel = 2,
    atOrbanel = 3,
    atOrvik = 4,
    atTrendsift = 5,
    atBrannok = 6,
    atScalder = 7,
    atAltivox = 8,
    atMarivoxCP = 9,
    atKestrova = 10,
};

constexpr int ApplicationTypeCount = 11;

// Name of an application type (empty for atInvalid or out of range). Used in
// titles, the about box, the settings key, help file names and update folders.
QString ApplicationName(TApplicationType type);

// The running application's type, set once by the start-up.
TApplicationType ApplicationType();
void SetApplicationType(TApplicationType type);
