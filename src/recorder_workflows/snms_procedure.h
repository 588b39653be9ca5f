#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/logger_type.h"
#include "programming/sequence_record.h"

class TRegisterImage;

// Start New Measurement Sequence ("SNMS"): takes a connected recorder whose
// new sequence has been defined and turns it into a recorder that measures.
// The steps run on a worker thread behind the modal progress form; each
// step reports its lines through TNMS_GuiUpdate, waits through GlobalDelay
// (which the form's Cancel cancels) and asks the user through
// ThreadSafeMessageBox. Every failure ends in one error report (.MDT, its
// .RDT copy and the LOG line).
//
// What the main window keeps (the remove-recorder prompt, the progress
// form, the recorder group) is reached through SnmsServices(), which the
// program binds at start-up. An empty service is skipped, as a headless run
// needs.

// --- What the run needs of the main window.
struct TSnmsRequest {
    QString DataPath;       // the recorder's data folder, ending with '/'
    int LastUplMeasNr = 0;  // the last uploaded sequence number
};

// One recorder group and this recorder's record in it, as the RF group step
// reads and changes them.
struct TRfGroupMember {
    int FIndex = 0;
    TDateTime F_StartTime = 0;
    uint16_t F_Mshift = 0;
    uint8_t F_Sshift = 0;
    uint16_t F_RFinterval = 0;
    bool F_BlinkON = false;
    int F_CageNr = 0;
    int F_RFboxNr = 0;
};
struct TRfGroupState {
    TDateTime FG_StartTime = 0;
    bool FG_RFgroupON = false;
    bool FG_MscrON = false;
    uint16_t FG_RFinterval = 0;
    int FG_E_Loggers = 0;
    std::optional<TRfGroupMember> Member;  // the group's record of this recorder
};

struct TSnmsServices {
    // "Remove Recorder": returns when the user closed it.
    std::function<void(bool ABoxType, int ATimeout)> RemoveRecorderPrompt;
    // The open recorder group with the record of (sequence, serial, type),
    // when a group is open.
    std::function<std::optional<TRfGroupState>(uint8_t ASequence, uint16_t ASerial, TLoggerType AType)> OpenRfGroup;
    // Stores and saves the group as the run changed it; called only once the
    // recorder has accepted its start.
    std::function<void(const TRfGroupState&)> StoreRfGroup;
    // The progress form: cleared for a new run, then shown modally until the
    // run posts its end (success closes it; after a failure the user does).
    std::function<void()> BeginProgress;
    std::function<void()> RunProgressModal;
};
TSnmsServices& SnmsServices();

// --- Outputs the main window reads after a run (ResetGlobals("programming")
// restores the start values).
bool& SnmsCheckFault();          // clock test or comparison failed: still on-line
int32_t& NmsMeasuredCommDelay();  // ms; 0 when none was measured
TDateTime& SnmsUploadStart();
TDateTime& SnmsStartMoment();
// "Perform Comparison test on  RID in SNMS" of the connection options.
bool& SnmsCompareTest();

// Seconds offset of each of the 30 RF slots.
extern const std::array<uint8_t, 30> RfSlotOffsets;

// --- Entry and thread
struct TSnmsThreadRecord {
    bool Result = false;
};
// One attempt: the worker behind the progress form; returns its result.
bool StartNewMeasurementSequence(const TSnmsRequest& ARequest);
// The worker's body: resets the cancel state, runs the steps, catches and
// logs an unexpected error, and ends the progress form.
void SnmsThreadProc(TSnmsThreadRecord* ARecord, const TSnmsRequest& ARequest);
// All steps. True exactly when the start command was accepted.
bool RunSnmsSteps(const TSnmsRequest& ARequest);

// The settings report (.RDT/.MDT) of a started sequence. An earlier file is
// replaced; false when it could not be written.
bool WriteNmsSettingsReport(const QString& AFileName, const TCalcIntervalTable& ATable, const TRegisterImage& AImage,
                            int ALength);

// --- Rules of single steps
// Learned upload time: the measured milliseconds and the comm delay in
// seconds from an upload that took AMilliseconds.
struct TUploadTiming {
    int32_t MeasuredMs = 0;
    uint8_t CommDelay = 0;
};
TUploadTiming LearnUploadTime(double AMilliseconds, TLoggerType AType, uint8_t AVersion, bool AOldIdentity);

// The synchronised start waits until ATarget (a moment of Now()). It sleeps
// on GlobalDelay between polls and shows the whole seconds still to wait
// through AShow whenever they drop below the last shown number (first below
// 200), 0 at the end. False when the delay was cancelled. APolls, when
// given, counts the polls.
bool WaitForSyncStart(TDateTime ATarget, const std::function<void(int ASeconds)>& AShow, int* APolls = nullptr);

// The RF group step's plan for a member: its minute shift, slot and the
// slot's seconds offset (register 60).
struct TRfSlotPlan {
    uint16_t Shift = 0;
    int Slot = 0;
    uint8_t Offset = 0;
};
TRfSlotPlan PlanRfSlot(int AIndex, bool AMinuteShift, uint16_t ARfInterval);
