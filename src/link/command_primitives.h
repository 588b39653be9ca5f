#pragma once
#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "foundation/logger_type.h"

// The exchanges of the recorder byte protocol. The PC sends a command byte,
// the recorder echoes it; most exchanges go on with the PC's acknowledge 'U',
// then parameters, data or the recorder's reply. Each routine talks through
// Form2, waits through GlobalDelay, keeps reply bytes in DataBuffer from
// index 1 and returns false with the reason in LastComError; none throws,
// retries or shows a message. The recorder type is CurrentLogger's.

constexpr uint8_t AckByte = 0x55;     // 'U'
constexpr uint8_t RefuseByte = 0x33;  // '3'
constexpr uint8_t StopByte = 0xCC;    // ends or aborts a transfer
constexpr uint8_t WakeByte = 0x00;

// Heart-rate, activity and radio tag types and the Quelp tag: CommandDelay
// before each command byte.
bool IsCommandDelayType(int type);
// CommandDelayTypes and type 18: EchoDelay between a good echo and 'U'.
bool IsEchoDelayType(int type);

// cmd -> echo + status byte ('U' accepted, '3' refused: code 10).
bool SendCommandReadStatus(uint8_t ACommand);
// cmd -> echo, 'U' -> status byte.
bool SendCommandAck(uint8_t ACommand);
// cmd -> echo, 'U'; the recorder's answer is left to the caller.
bool SendCommandNoStatus(uint8_t ACommand);
// cmd -> echo + ACount reply bytes (recorders without the acknowledge).
bool SendCommandReadReplyNoAck(uint8_t ACommand, uint16_t ACount);
// cmd -> echo, 'U' -> ACount reply bytes. AWait ms are waited (also over USB)
// before the reply is read; AForce makes the type waits happen for any type.
bool SendCommandReadReply(uint8_t ACommand, uint16_t ACount, uint16_t AWait = 0, bool AForce = false);
// cmd -> echo, 'U', AParam -> ACount reply bytes.
bool SendCommandByteReadReply(uint8_t ACommand, uint16_t ACount, uint8_t AParam, uint16_t AWait = 0,
                              bool AForce = false);
// cmd -> echo, 'U', AParam, ABuffer -> ACount reply bytes.
bool SendCommandBufferReadReply(uint8_t ACommand, uint16_t ACount, uint8_t AParam, const QByteArray& ABuffer,
                                uint16_t AWait = 0, bool AForce = false);
// cmd -> echo, ['U'], then each of DataBuffer[1..ACount] -> its AEchoCount
// echoes. A wrong echo gives code 4 but the whole block is still sent.
bool SendCommandWriteEchoed(uint8_t ACommand, uint16_t ACount, int AEchoCount, bool ASendAck);
// cmd -> echo, 'U', then each of DataBuffer[1..ACount] -> echo, 'U' (or the
// stop byte on the last byte of some commands) [-> second echo with
// AEchoMode 2]. A wrong echo is answered with the stop byte and ends the write.
bool SendCommandWriteAcked(uint8_t ACommand, uint16_t ACount, int AEchoMode);
// cmd -> echo, 'U'. No clear, no waits, LastComError untouched.
bool SendCommandEchoAck(uint8_t ACommand);
// The block upload: cmd -> echo, 'U', the length ALast + 1 as four bytes
// (least significant first), then ABuffer[0..ALast] with the recorder's
// CRC-16 of every full block of 256 bytes checked and answered with 'U'
// (or the stop byte when AContinue has turned false: the upload ends there,
// successfully). The stop byte ends the upload. A tail of fewer than 256
// bytes is sent without a check: the recorder sends no CRC for it.
bool WriteBlocksWithCrc(uint8_t ACommand, std::span<const uint8_t> ABuffer, int ALast, const bool& AContinue);
constexpr int CrcBlockSize = 256;

// What is known of the answer to an exchange a stop or cancel cut short.
struct TLateAnswer {
    // When the recorder heard what it answers (or the cut read began, if
    // later): the answer's first byte comes within ReadTimeoutMs of it or
    // not at all.
    std::chrono::steady_clock::time_point SentAt;
    int ReadTimeoutMs = 0;
    // Bytes of the answer the cut read was still waiting for; -1 unknown.
    int Expected = -1;
    // When the cut read last had a byte of it, if it had one.
    std::optional<std::chrono::steady_clock::time_point> LastByteAt;
};

// Waits out the answer to an exchange a stop or cancel cut short: a byte of
// it must not be read as the next exchange's echo. Input is taken and
// thrown away until the answer can no longer come: it has come whole
// (Expected bytes), or its first byte has not come within the read time-out,
// or the line has been quiet since its last byte for as long as a read waits
// between bytes (Form2().ReadIntervalMs()). A line that never falls quiet
// holds the wait one read time-out past the first at most: an answer begun
// in time has had all a read allows it. A cancel ends the wait. The buffers
// are cleared at the end, written bytes leaving first. On the main thread
// the window stays live meanwhile (user input waits until the end);
// elsewhere the wait goes through GlobalDelay. Returns the number of bytes
// thrown away.
int DiscardLateAnswer(const TLateAnswer& AAnswer);
// The same, knowing only when the cut exchange last wrote and its read
// time-out.
int DiscardLateAnswer(std::chrono::steady_clock::time_point ASentAt, int AReadTimeoutMs);
