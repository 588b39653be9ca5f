#pragma once
#include <QString>
#include <cstdint>
#include <functional>

#include "foundation/logger_type.h"

class TRegisterImage;

// Sleep mode: before a connected recorder is let go without a new
// measurement sequence, the program writes a settings image into it that
// marks the connection state, resets the memory pointer where asked and sets
// the clock trim; the recorder then sleeps and saves its battery.
//
// The sequence runs on the caller's thread after connect-and-identify. It
// shows one line per step through the sleep window's hooks (empty: nothing
// shown) and asks the user through ThreadSafeMessageBox.

// Where the sequence's lines and window go. Each member may be empty. Called
// on the thread that runs the sequence; the window repaints at once because
// the sequence does not return to an event loop between steps.
struct TSleepWindowHooks {
    std::function<void()> Show;   // shows the window and clears it
    std::function<void()> Close;
    std::function<void(const QString& ALine)> AddLine;
    std::function<void(const QString& ALine)> ReplaceLastLine;
};
TSleepWindowHooks& SleepWindowHooks();

void SleepWindowAddLine(const QString& ALine);
void SleepWindowReplaceLastLine(const QString& ALine);

// The clock trim a type's recorders are set to (register 56, command 26).
uint8_t GetDefaultClockTrim(TLoggerType AType);

// The clock trim itself is written by WriteClockTrim (programming/memory_erase.h),
// shared with the new sequence.

// The clock control bytes the clock test writes for a type and firmware.
struct TClockControlBytes {
    uint8_t H = 0;
    uint8_t L = 0;
};
TClockControlBytes ClockTestControlBytes(TLoggerType AType, uint8_t AVersion);

// Result of the clock test.
enum TClockTestResult : uint8_t {
    ctrMismatch = 0,  // read back, but the control bytes differ
    ctrLinkFault = 1,
    ctrOK = 2,
};
// Writes the control bytes (command 24) and reads them back (command 25).
// Bits of the second byte that the written value does not set are not
// compared: the clock keeps its own flags there.
uint8_t TestClockWrite();


// Builds the sleep image in ParameterImage from RIDImage (state AState,
// counters cleared, trim, CRC) and returns its CRC.
uint16_t BuildSleepImage(bool AClockTest, bool AClearSequence, uint8_t AState, uint16_t ABatteryWord,
                         bool AStampTime);

// The sleep sequence: identity check, optional clock test, the settings
// image written (PSSM := AState: 2 data retrieved, 3 the user goes on
// without retrieval, 1 prepared with a new battery), image to RAM, PC mode,
// clock trim, and the box that tells the user to take the recorder off the
// link. ABatteryWord goes to registers 16-17 with AStampTime, which also
// stamps the PC time. True when the recorder now sleeps; the reason of a
// failure is in LastComError and ClockErrorFlag.
bool ActivateSleepMode(bool AClockTest, bool AClearSequence, uint8_t AState, uint16_t ABatteryWord,
                       bool AStampTime);

// Boxes of the sequence (caption and text).
inline constexpr const char* ClockErrorCaption = "CLK Write/Read Error";
inline constexpr const char* ClockErrorText =
    "The CLK test failed!\rPlease try the \"Start new measurement sequence\" operation again";
inline constexpr const char* DataEchoErrorCaption = "Data Echo Error";
inline constexpr const char* DataEchoErrorText =
    "The parameters in the recorder can be corrupted\rPlease try the Sleep mode operation again";
inline constexpr const char* SleepActivationCaption = "Sleep mode activation";

// The box after a cable recorder was put to sleep (it names the program).
QString SleepDoneCableText();
QString SleepDoneBoxText();

// Fixed waits of the sequence (the recorders need them); tests shorten them.
struct TSleepTiming {
    int ClockCommandWait = 500;   // before each clock-control command
    int ZibboIdentityWait = 500;  // before the identity read of type 13
};
TSleepTiming& SleepTiming();
