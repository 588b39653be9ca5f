/*
 * Serialises two orbit records and a fixed trailer into one 82-byte array, low byte first whatever
 * the host's byte order. ArgosOrbital builds the array on its first call and returns the same
 * static array from then on.
 */
#include "programming/argos_orbital.h"

#include <bit>
#include <cstring>

namespace {

struct TOrbitRecord {
    char Code[2];
    uint16_t Bulletin[6];  // year, month, day, hour, minute, second
    float Elements[6];
};

// The bulletin of 2019-06-30 the program is delivered with.
constexpr TOrbitRecord Records[2] = {
    {{'S', 'R'}, {2019, 6, 30, 22, 54, 39}, {7160.3208f, 98.5385f, 105.5710f, -25.1540f, 100.6164f, 0.0f}},
    {{'M', 'A'}, {2019, 6, 30, 22, 3, 26}, {7195.6162f, 98.5736f, 345.2200f, -25.3410f, 101.3600f, 0.0f}},
};
constexpr uint8_t Trailer[6] = {0x19, 0x12, 0x30, 0x22, 0x03, 0x26};

std::array<uint8_t, ArgosOrbitalSize> Build()
{
    std::array<uint8_t, ArgosOrbitalSize> b{};
    size_t at = 0;
    auto word = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b[at++] = static_cast<uint8_t>(v >> (8 * i));
    };
    for (const TOrbitRecord& r : Records) {
        b[at++] = static_cast<uint8_t>(r.Code[0]);
        b[at++] = static_cast<uint8_t>(r.Code[1]);
        for (uint16_t w : r.Bulletin)
            word(w, 2);
        for (float f : r.Elements)
            word(std::bit_cast<uint32_t>(f), 4);
    }
    // Two records of 2 + 6 * 2 + 6 * 4 = 38 bytes leave the write position at 76, so the 6 trailer
    // bytes fill the array exactly.
    std::memcpy(b.data() + at, Trailer, sizeof Trailer);
    return b;
}

}  // namespace

const std::array<uint8_t, ArgosOrbitalSize>& ArgosOrbital()
{
    static const std::array<uint8_t, ArgosOrbitalSize> bytes = Build();
    return bytes;
}
