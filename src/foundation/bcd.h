#pragma once
#include <array>
#include <cstdint>

#include "foundation/date_time.h"

// Packed decimal (BCD) as the recorder clock keeps it.

// The two lowest decimal digits of value: 2023 gives 0x23, 7 gives 0x07.
uint8_t ByteToBcd(uint16_t value);
// (value div 16) * 10 + (value and 15); no check of the digits.
uint8_t BcdToByte(uint8_t value);

// Year (last two digits), month, day, hour, minute as BCD, in this order.
void DateTimeToBcd(std::array<uint8_t, 5>& bytes, TDateTime value);
