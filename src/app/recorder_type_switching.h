#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "foundation/logger_type.h"

// The program works on one recorder type at a time. A change of type ends
// the work with the previous recorder: its windows close (when asked), the
// link is dropped, the type's folders and settings file are selected, a
// default firmware version is assumed, the register buffers are sized and
// every per-recorder state returns to its start values.
//
// The engine does all of that; the steps that touch windows go out through
// RecorderTypeSwitchHooks, which the main window sets (unset hooks are
// skipped).

// Firmware (record) version assumed for a type before a recorder was read.
extern const std::array<uint8_t, LoggerTypeCount> DefaultRecordVersion;

// --- Per-type state that the switch sets
int32_t& MemorySize();        // memory bytes of the current type and version
int& IntervalState();         // -1 none; 0, 1 by type
int32_t& MemoryCapacity();    // the type's MaxData
int32_t& MaxMeasurements();   // the type's MaxMeas
int& ReconversionCounter();   // numbered reconversions of the current sequence
int& BaudTrimIndex();         // baud-trim choice (start 3)
int& TrimmedBaudRate();       // 4800
// The estimate parameters dialog is shown once before the first sequence
// definition without a recorder.
bool& EstimateParametersPending();
// Connection options of the connection options dialog.
bool& FlashErasePostTest();
bool& RidCompareAfterProgramming();

// --- Window steps, set by the main window
struct TRecorderTypeSwitchHooks {
    // Close every child window.
    std::function<void()> CloseAllWindows;
    // Caption of the interface-box or cable connection wizard.
    std::function<void(const QString& ACaption)> SetConnectionWizardCaption;
    // Text of a status-bar panel.
    std::function<void(int APanel, const QString& AText)> SetStatusPanel;
    // Rebuild the recent-recorder, recent-import and recent-measurement menus
    // from MainFormState().
    std::function<void()> RefreshRecentMenus;
    // Caption := title + " - " + type name + " - " + DataPath.
    std::function<void()> UpdateCaption;
    // Menu visibility rules of the current type.
    std::function<void()> ApplyMenuRules;
};
TRecorderTypeSwitchHooks& RecorderTypeSwitchHooks();

// --- Routines

// Folders of the current type: PriTypeDir := program folder + "/" + the
// type's application name, DataPath := PriTypeDir (with a trailing
// separator), TypeIniFileName := the type's settings file, UserDataPath :=
// PriTypeDir; then the settings file is read; TypePath := PriTypeDir, and
// with UserDefOn the user data folder is used when it exists or can be
// created (else UserDefOn is cleared). False, with AError, when the settings
// file cannot be read (defaults are used) or the type folder cannot be
// created ("Cannot create " + folder).
bool SetupTypeFoldersAndSettings(QString* AError = nullptr);

// Switches to AType (the first supported type when AType is not one):
// closes the windows when ACloseWindows, drops the link, selects folders and
// settings file, resets every per-recorder state, assumes the type's default
// firmware version and sizes the buffers. The registry remembers the type.
// False, with AError, when the type's settings file or folder failed; the
// switch itself is complete then too.
bool SwitchRecorderType(TLoggerType AType, bool ACloseWindows, QString* AError = nullptr);

// The OK path of File > New Recorder Type: SwitchRecorderType (AType, true);
// type 19 then gets version 30 and its heart variant; the connection options
// return to their defaults.
bool ApplyChosenRecorderType(TLoggerType AType, QString* AError = nullptr);

// Connection options back to their defaults: CRC test of the RID on,
// test-board mode off, both data-echo checks on, RID comparison after
// programming on, flash-erase post test on.
void ResetConnectionOptions();

// Firmware version (and its variant flags) assumed for the current type;
// MemorySize from it; default raw-value limits.
void SelectDefaultRecordVersion();
// Sets type and version of CurrentLogger; returns its memory bytes.
int32_t SetTypeAndVersion(TLoggerType AType, uint8_t AVersion);
// The definition of a new sequence back to its start values.
void ResetNewSequenceSettings();
// Interval feature switches and option flags cleared; estimate defaults.
void ResetSequenceFeatureState();
// Variant and option flags of an identified recorder cleared (type 0 gets
// its first-variant flag); baud trim back to index 3 and 4800 baud; the
// estimate parameters dialog armed again.
void ResetRecorderVariantState();
// Register images sized for the current type (GetMaxIndSize, GetRAMSize)
// and DataBuffer for the link; kept bytes keep their values, new ones are 0.
void AllocateRecorderBuffers();
