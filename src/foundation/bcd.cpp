/*
 * Converts between binary numbers and packed decimal bytes, one decimal digit per half byte, and
 * packs a date and time into five such bytes.
 */
#include "foundation/bcd.h"

uint8_t ByteToBcd(uint16_t value)
{
    return static_cast<uint8_t>(((value / 10) % 10) * 16 + value % 10);
}

uint8_t BcdToByte(uint8_t value)
{
    return static_cast<uint8_t>((value / 16) * 10 + (value & 15));
}

void DateTimeToBcd(std::array<uint8_t, 5>& bytes, TDateTime value)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    // Seconds and milliseconds are decoded but dropped, so the packed time is cut to the minute.
    DecodeDateTime(value, year, month, day, hour, minute, second, msec);
    bytes[0] = ByteToBcd(static_cast<uint16_t>(year));
    bytes[1] = ByteToBcd(static_cast<uint16_t>(month));
    bytes[2] = ByteToBcd(static_cast<uint16_t>(day));
    bytes[3] = ByteToBcd(static_cast<uint16_t>(hour));
    bytes[4] = ByteToBcd(static_cast<uint16_t>(minute));
}
