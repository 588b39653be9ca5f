#pragma once
#include <cstdint>

#include "foundation/logger_type.h"

// Start and end of a recorder connection. The wake-up powers the link, gives
// the types that need it a reset pulse on RTS, sends NUL bytes until the
// recorder answers and puts it in PC mode with command 12. The end of a
// connection leaves a recorder in the interface box powered and closes the
// port for the others.

// Wakes a recorder of type AType on the current link; true when it answered
// command 12 with 2 (RecorderConnected is then set). Failures: code 8 (the
// link cannot be opened), 2 (no answer to three NUL bytes) or the code of
// command 12, each ending the connection; code 4 (command 12 answered with
// another value) leaves the link as it is.
bool WakeRecorder(TLoggerType AType);
// Opens the link for AType and gives the reset pulse when the type needs it;
// true when the port is open or a USB device is attached.
bool OpenLinkWithReset(TLoggerType AType);
// Ends the connection: box recorders keep their lines raised ("PowOn"),
// the port is closed for the others.
void EndConnection(TLoggerType AType);
// Re-raises the port lines for the current recorder's type (serial link
// only) and marks the recorder as not connected.
void KeepRecorderPowered();
// DataBuffer[0..ACount] := 0.
void ClearDataBuffer(uint16_t ACount);

// Reply of command 12 that puts a recorder in PC mode.
constexpr uint8_t PcModeReply = 2;
