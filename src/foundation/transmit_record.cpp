/*
 * Unpacks six bytes of packed bit fields into a record and prints its raw bytes as hex. The
 * pointer overload copies six bytes, so its caller must supply that many, and passes them to the
 * array overload.
 */
#include "foundation/transmit_record.h"

void UnpackTransmitRecord(TTransmitRecord& record, const std::array<uint8_t, 6>& b)
{
    record.Raw = b;
    record.Flag0 = (b[0] & 0x80) != 0;
    record.Flag1 = (b[1] & 0x80) != 0;
    record.Flag2 = (b[2] & 0x80) != 0;
    record.Flag3 = (b[3] & 0x80) != 0;
    record.Flag4 = (b[4] & 0x80) != 0;
    record.Flag5 = (b[5] & 0x20) != 0;
    record.Nibble = static_cast<uint8_t>(b[0] & 0x0F);
    // Fields run from low bits to high across bytes, skipping the flag bits: 3 bits, then 7, then
    // 4. Bytes 0x50, 0x01, 0x00 give 5 | 8 = 13.
    record.Value1 = static_cast<uint16_t>(((b[0] >> 4) & 0x07) | ((b[1] & 0x7F) << 3) | ((b[2] & 0x0F) << 10));
    const unsigned v2 = ((b[2] >> 4) & 0x07) | ((b[3] & 0x7F) << 3) | ((b[4] & 0x01) << 10);
    record.Value2 = static_cast<uint16_t>(v2 << 1);
    const unsigned v3 = ((b[4] >> 1) & 0x3F) | ((b[5] & 0x1F) << 6);
    record.Value3 = static_cast<uint16_t>(v3 << 1);
}

TTransmitRecord UnpackTransmitRecord(const uint8_t* bytes)
{
    std::array<uint8_t, 6> b{};
    for (int i = 0; i < 6; ++i)
        b[i] = bytes[i];
    TTransmitRecord record;
    UnpackTransmitRecord(record, b);
    return record;
}

QString TransmitRecordToHex(const TTransmitRecord& record)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(12);
    for (int i = 5; i >= 0; --i) {
        text += QLatin1Char(digits[record.Raw[i] >> 4]);
        text += QLatin1Char(digits[record.Raw[i] & 0x0F]);
    }
    return text;
}
