#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "memory_reports/production_identity.h"  // ByteToHexText

class TRegisterImage;

// Compass user calibration: the recorder's magnetometer is switched into its
// calibration mode (command 52 "d", command 56 "L", then the message "w71"
// with command 50), the user turns the recorder, and "w7E" ends the mode and
// keeps the new constants. The factory constants (RID bytes 430-435) can be
// written back instead. Each step returns an empty text on success, else the
// error to show; waits go through GlobalDelay.

// The magnetometer message that puts factory constant k (0..5, RID byte
// 430 + k) back: "wF10E".."wF113" and the byte in hex.
QByteArray FactoryConstantText(int AIndex, uint8_t AValue);

QString MagStartCalibration();
QString MagFinishCalibration();
// Writes all six constants whatever the result of one of them. An image
// that ends before register 435 is refused before anything is sent.
QString MagRestoreFactory(const TRegisterImage& ARid);
// Leaves the calibration mode (command 52 with 0).
QString MagTurnOff();

// Result of the last magnetometer message (command 50).
bool& MagLastMessageResult();

inline constexpr const char* MagSetupError = "Could not setup logger";
inline constexpr const char* MagStartError = "Could not start User Calibration";
inline constexpr const char* MagFinishError = "Could not finish User Calibration";
inline constexpr const char* MagOffError = "Could not turn off HMC";

// The waits the magnetometer needs; tests shorten them.
struct TMagCalTiming {
    int AfterSetup = 1000;     // after 52 "d"
    int AfterMode = 100;       // after 56 "L"
    int AfterStart = 100;      // after "w71"
    int AfterFinish = 2000;    // after "w7E"
    int BeforeRestore = 500;
    int AfterConstant = 10;
    int AfterRestore = 1000;
    int AfterOff = 10;
};
TMagCalTiming& MagCalTiming();
