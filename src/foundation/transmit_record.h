#pragma once
#include <QString>
#include <array>
#include <cstdint>

// A six-byte record of the acoustic transmitter or receiver, unpacked.
struct TTransmitRecord {
    uint8_t Nibble = 0;    // bits 0..3 of byte 0
    uint16_t Value1 = 0;   // 14 bits
    uint16_t Value2 = 0;   // 11 bits, doubled
    uint16_t Value3 = 0;   // 11 bits, doubled
    bool Flag0 = false;    // bit 7 of bytes 0..4
    bool Flag1 = false;
    bool Flag2 = false;
    bool Flag3 = false;
    bool Flag4 = false;
    bool Flag5 = false;    // bit 5 of byte 5
    std::array<uint8_t, 6> Raw{};
};

void UnpackTransmitRecord(TTransmitRecord& record, const std::array<uint8_t, 6>& bytes);
TTransmitRecord UnpackTransmitRecord(const uint8_t* bytes);

// The six raw bytes as upper-case hex, the last byte first (12 characters).
QString TransmitRecordToHex(const TTransmitRecord& record);
