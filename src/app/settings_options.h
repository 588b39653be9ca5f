#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include "app/support_ticket.h"
#include "foundation/logger_type.h"

class QSettings;

// The rules behind the main window's settings dialogs that edit the
// program's own options: connection options, what is shown after a
// conversion, the data folders ("UserPath.INI"), the Options dialog, the
// baud trim. The forms show what these give and hand the user's entries
// back; nothing changes until the user confirmed.

// ---- Connection options ---------------------------------------------------------------

struct TConnectionOptionsView {
    bool CrcTest = true;          // "Perform CRC test when retrieving RID"
    bool CompareTest = true;      // "Perform Comparison test on  RID in SNMS"
    bool FlashErase = true;       // shown only with the smart flash erase
    bool FlashEraseShown = false;
    bool EchoCheck = true;        // shown only for interface-box recorders
    bool EchoShown = false;
    int AutoRetrieveItem = 2;     // radio item: 0 don't, 1 automatic, 2 ask
    bool Cable = false;           // "Using a Quillor cable"
    bool CableShown = false;
    bool operator==(const TConnectionOptionsView&) const = default;
};
// The options for the current recorder type and state.
TConnectionOptionsView LoadConnectionOptions(TLoggerType AType, bool ARecorderConnected, bool AProductionMode,
                                             bool ASmartEraseSupported);
// Stores the confirmed options. True when the interface power must be
// cycled: the cable option's availability differs from when the dialog was
// shown before (ACableWasAvailable) and the port lines are on.
bool StoreConnectionOptions(const TConnectionOptionsView& AView, TLoggerType AType, bool ARecorderConnected,
                            bool ACableWasAvailable);
// Whether the cable option was available when the dialog last showed.
bool& CableOptionWasAvailable();
// Drops the port lines, waits a second, raises them for the type; nothing
// while a job holds the recorder link.
void CycleInterfacePower(TLoggerType AType);

// ---- View data after conversion --------------------------------------------------------

struct TViewDataOptions {
    bool DatAfterReconversion = true;
    bool TsdAfterReconversion = false;
    bool RocAfterReconversion = false;
    bool DatAfterSequenceSelection = true;
    bool DatAfterRetrieval = true;
    bool OnlineAsBinary = false;
    bool OnlineAsBinaryShown = false;
    bool operator==(const TViewDataOptions&) const = default;
};
TViewDataOptions LoadViewDataOptions(TLoggerType AType);
// The binary switch is stored only for the types that offer it.
void StoreViewDataOptions(const TViewDataOptions& AOptions, TLoggerType AType);

// ---- Data folders ---------------------------------------------------------------------

// The user-defined data folders as the directories dialog lists them.
struct TUserPathList {
    QStringList Paths;
    QStringList Descriptions;
    int Index = 0;  // the selected entry
    bool operator==(const TUserPathList&) const = default;
};
// Program folder + "/UserPath.INI".
QString UserPathIniFile();
// Lists the folders of the file (a missing file lists none of its own) with
// the current user folder and its description; AUserDataPath and
// AIdentity are trimmed. Throws nothing: an unreadable file lists as missing.
TUserPathList LoadUserPaths(const QString& AIniFile, QString& AUserDataPath, QString& AIdentity);
// Writes the list with the current folder as the last one. False, with
// AError naming the file, when it cannot be written.
bool SaveUserPaths(const QString& AIniFile, const TUserPathList& AList, const QString& AUserDataPath,
                   const QString& AIdentity, QString* AError = nullptr);
// "Delete datapath": only with two entries or more; the previous entry (or
// the first) becomes the selection.
void DeleteUserPath(TUserPathList& AList);
// Appends a folder and its description and selects it.
void AddUserPath(TUserPathList& AList, const QString& APath, const QString& ADescription);

// Empty when AFolder exists and a file can be written in it; otherwise the
// message, naming the folder.
QString DataFolderProblem(const QString& AFolder);

// The confirmed directories dialog.
struct TDirectoriesChoice {
    bool UserDefined = false;
    bool CreateRecorderDirs = true;
    TUserPathList List;
};
// Applies the choice to the current type's folders (and UserPath.INI for
// user-defined folders). False, with AError, when the chosen folder is
// refused (nothing is changed then) or UserPath.INI cannot be written.
bool ApplyDirectoriesChoice(const TDirectoriesChoice& AChoice, QString* AError = nullptr);

// ---- Options dialog -------------------------------------------------------------------

enum TSettingsPage { spgUpdate = 0, spgStartup = 1, spgConversion = 2, spgNms = 3 };
constexpr int SettingsPageCount = 4;

struct TSettingsPagesView {
    int UpdateCheck = 2;       // 0 manually, 1 every Days days, 2 at every start
    int UpdateDays = 30;       // 1..90
    int UpdateLast = 0;        // day number of the last check, 0 never
    int StartupWizard = 0;     // 0 ask (grayed), 1 never (unchecked), 2 always (checked)
    bool ZeroPressure = false;
    bool ZeroPressureShown = false;
    bool CopyRecon = true;
    bool ZeroConductivity = true;
    bool ZeroConductivityShown = false;
    bool ConversionPageShown = true;
    bool Batt100 = false;
    bool ShortPresentation = false;
    // The servers, on the Update page: the update server's base address
    // ("Updates/Server"), the ticket server's host and port ("Support/Server",
    // "Support/Port"). Empty: none set.
    QString UpdateServer;
    QString TicketServer;
    int TicketPort = DefaultTicketPort;
    bool operator==(const TSettingsPagesView&) const = default;
};
// The registry values of AIni (the program's per-user settings) and the globals.
TSettingsPagesView LoadSettingsPages(const QSettings& AIni, TLoggerType AType, bool ASubTypeActive, int ASubTypeIndex,
                                     bool ARecorderSelected);
// Why the pages cannot be stored as they are (an update server that is not
// an http or https address, a ticket server that is not a host name or
// address, a port out of range); empty when they can.
QString SettingsPagesProblem(const TSettingsPagesView& AView);
// "Last check was N days ago", or "Never checked for update".
QString UpdateLastText(int ALast, int AToday);
// Writes the pages whose flag is set, in page order; the conversion and
// estimate pages call AWriteTypeIniFile. False, with the text to tell in
// ATold (also logged), when AIni's settings could not be kept.
bool ApplySettingsPages(const TSettingsPagesView& AView, const std::array<bool, SettingsPageCount>& AChanged,
                        QSettings& AIni, const std::function<void()>& AWriteTypeIniFile, QString* ATold = nullptr);

// ---- Baud trim ------------------------------------------------------------------------

// Trim steps 0..6: 3 is the catalogue rate, the others -300 .. +300 baud.
struct TBaudTrim {
    int Index = 3;
    bool On = false;
    int Trimmed = 0;    // TrimmedBaud after the step
    int BaudTaken = 0;  // the rate the link uses from now on
    bool operator==(const TBaudTrim&) const = default;
};
TBaudTrim BaudTrimFor(int AStep, int ATypeBaud, int ACurrentTrimmed);
// Applies a confirmed step to the link: BaudTrimIndex, BaudTrimOn,
// TrimmedBaud, BaudRate, and the open port's rate while a recorder is
// connected.
void ApplyBaudTrim(int AStep);
inline constexpr const char* BaudTrimStepNames[7] = {"Slow (-3)", "Slow (-2)", "Slow (-1)", "Normal ",
                                                     "Fast (+1)", "Fast (+2)", "Fast (+3)"};

// First firmware version with the baud trim per type; 255: never.
uint8_t BaudTrimMinVersion(TLoggerType AType);
// Settings > Communication > Baud Trim is offered.
bool BaudTrimItemVisible(TLoggerType AType, bool ARecorderConnected, uint8_t ARecVersion);
