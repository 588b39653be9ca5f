#pragma once
#include <QString>
#include <cstdint>
#include <functional>

#include "foundation/date_time.h"
#include "foundation/logger_type.h"

class TRegisterImage;

// Restore of a recorder backup: the factory image of a recorder (its .RBD,
// already in ParameterImage) is written back into the recorder with a new
// sequence number, a chosen battery level and fresh initiation dates. Runs
// on a worker: its lines, the sequence-number dialog and the progress window
// are reached through seams; message boxes through ThreadSafeMessageBox.
// Nothing is written into the recorder before the link, its type and its
// identity are checked and the user has confirmed the new sequence number.

// What the user sets in "Set Sequence Number and battery life".
struct TRestoreBackupChoice {
    uint16_t SequenceNumber = 0;  // preset: the backup's (registers 43-44)
    int BatteryPercent = 100;
    // The logic recorders' pressure limit, working and factory, taken over
    // when the user asked for the change.
    bool ChangePressureLimit = false;
    uint16_t PressureLimit = 500;
};

// The registers of a restored image: battery (16-17), initiation dates
// (18-29) from ANow, the state and pointer registers, the sequence number,
// the type's option and count registers (the 16-bit Quelp's own), the
// logic recorders' pressure limit when asked for, and the image CRC.
void ApplySequenceNumberAndBattery(TRegisterImage& AImage, TLoggerType AType, uint8_t AVersion,
                                   const TRestoreBackupChoice& AChoice, TDateTime ANow);

struct TRestoreBackupSeams {
    std::function<void(const QString&)> AddLine;
    // Replaces the last line (a step's result).
    std::function<void(const QString&)> ReplaceLine;
    // The sequence-number dialog, preset with AChoice; false on Cancel.
    std::function<bool(TRestoreBackupChoice& AChoice)> AskSequenceAndBattery;
    // The USB recorders' question "Use USB connection?" and their link.
    std::function<bool()> AskUseUsb;
    std::function<bool()> ConnectUsb;
    // Status panel 2 of the main window emptied.
    std::function<void()> ClearLinkPanel;
    bool WizardDeviceChosen = false;
};

// How far a restore came.
enum class TRestoreStage {
    NotConnected,    // the recorder did not answer: nothing sent but the wake-up
    Refused,         // type, identity or the user stopped it: nothing written
    RamCleared,      // the RAM was cleared, the image not written
    WriteFailed,     // the image write failed: the recorder's registers may be damaged
    Written,
};

// RestoreRecorderBackup: true when the whole image was written. AStage, when
// given, tells how far it came.
bool RestoreRecorderBackup(TRestoreBackupSeams& ASeams, TRestoreStage* AStage = nullptr);
