#pragma once
#include <QString>
#include <cstdint>

// Code of the last link error. Every recorder command clears it when it
// starts and leaves the reason of a failure in it; the caller shows it with
// Form2().ComErrorInfo.
enum TLinkErrorCode : uint8_t {
    lecOK = 0,
    lecWrongCommandEcho = 1,     // the echo of a command byte differs from it
    lecEchoTimeout = 2,          // nothing came back where an echo or a reply was expected
    lecDataTimeout = 3,          // a reply or a data echo came back short
    lecWrongData = 4,            // a reply, status or data echo has the wrong value
    lecEscActivation = 5,        // the user cancelled the wait
    lecFileCreation = 6,         // the dump file could not be created or opened
    lecReceiveError = 7,         // the packet download gave up on short or empty packets
    lecDeviceError = 8,          // the port could not be opened or closed
    lecCrcErrors = 9,            // more than 30 failed checks of one packet
    lecRecorderRefused = 10,     // the recorder answered the status byte '3'
};

constexpr int LinkErrorCodeCount = 11;

// Title and hint of a code as the "Communication Fault!" box shows them;
// empty for a value outside 0..10.
QString ComErrorTitle(int code);
QString ComErrorHint(int code);

// Text of the "Communication Fault!" box: title + CR + hint + CR + extra.
QString ComErrorText(int code, const QString& extra);

// Caption of that box.
inline QString ComErrorCaption() { return QStringLiteral("Communication Fault!"); }
