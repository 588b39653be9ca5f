#pragma once
#include <array>
#include <cstdint>

// The Argos orbit parameters built into the program ("ArgosOrbital"): two
// 38-byte satellite records and 6 further bytes. A record is the satellite
// code (2 characters), the bulletin date and time as six 16-bit words (year,
// month, day, hour, minute, second) and six 32-bit floats (semi-major axis
// km, inclination deg, longitude of the ascending node deg, node drift per
// revolution deg, period min, semi-major-axis drift), all little-endian.
// A new sequence of the pop-up tag carries all 82 bytes in its settings;
// the tag's own commands send the two records.
constexpr int ArgosOrbitalSize = 82;
constexpr int ArgosOrbitRecordSize = 38;

const std::array<uint8_t, ArgosOrbitalSize>& ArgosOrbital();
