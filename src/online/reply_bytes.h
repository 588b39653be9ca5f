#pragma once
#include <cstddef>
#include <cstdint>

#include "link/connection.h"

// An online reply as it stands in the data buffer: byte i, and word i
// (bytes i and i+1, low byte first).
inline uint8_t ReplyByte(int i)
{
    return DataBuffer()[static_cast<size_t>(i)];
}

inline uint16_t ReplyWord(int i)
{
    return static_cast<uint16_t>(ReplyByte(i) | (ReplyByte(i + 1) << 8));
}

inline int16_t ReplySignedWord(int i)
{
    return static_cast<int16_t>(ReplyWord(i));
}
