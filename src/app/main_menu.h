#pragma once
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "foundation/general_type.h"
#include "foundation/logger_type.h"
#include "link/link_owner.h"

// The main window's menu tree and the rules that show, hide, enable and
// caption its items for the recorder type, the application type and the
// state of the work. The form builds its menus from MainMenuTree() and
// applies the rules; the rules themselves need no window.

// One entry of the menu tree. Parent is empty for the items of the menu bar.
// Every Name is unique: it is the objectName of the item's action, by which
// the operations are bound to it.
struct TMenuItemDef {
    QString Name;
    QString Parent;
    QString Caption;
    bool Submenu = false;
    bool HiddenAtDesign = false;
    QString Shortcut;  // key sequence text, e.g. "F9"
    // "short|long": the short part is the tool tip, the long part the status
    // bar text; without "|" the whole text is both.
    QString Hint;
    // The item never runs anything (a design leftover kept for its place).
    bool NoOperation = false;
    // A separator line between groups of a menu (no caption, no operation).
    bool Separator = false;
};

// The whole tree, parents before their children, each menu's items in their
// order. Includes the pop-up menu (parent "PopupMenu1") and the hidden
// production actions that live only as shortcuts (parent "HiddenActions").
const QList<TMenuItemDef>& MainMenuTree();
// The entry of a name; null when the tree has no such item.
const TMenuItemDef* FindMenuItem(const QString& name);

// The two parts of an item's Hint.
QString ShortHint(const QString& hint);
QString LongHint(const QString& hint);

// Captions of the numbered recent-list items: "&1".."&9", then "10".."20";
// the measurement list writes its tenth item "1&0".
QString RecentItemCaption(int number, bool measurementList);
constexpr int RecentItemCount = 20;

// The destructive production commands (they write to a recorder or replace
// its backup files). Binding one of them wraps it in a confirmation.
bool IsDestructiveProductionCommand(const QString& name);
// The question asked before such a command runs.
QString ProductionCommandConfirmation(const QString& caption);

// The items that open or drive the recorder link: everything in the
// Recorder and Wizards menus, File > Recorder Backup, the pop-up menu's
// "Connect to logger", the production keys, the connection wizard's key,
// Settings > Serial Ports and Baud Trim, and File > New Recorder Type and
// File > Open (they replace the recorder the link works with; a change of
// type closes the port). While a job holds the link
// (link/link_owner.h) binding one of them refuses it, naming the holder;
// the menus grey their items as well.
bool IsLinkEntry(const QString& name);

// The entries that change what a running job reads without using the link
// themselves. File > Reconvert Data waits for every job (a conversion runs
// one at a time; an online run converts its readings with the conversion's
// settings). Edit > New Measurement Seq. Def., the pop-up menu's "Deployment
// Planning" and "Work with Data" and File > Select Measurement wait for a
// restore and a new sequence's run (the sequence and the measurement image
// they write to the recorder) and, with File > Import Data File, Import
// Argos data, Edit > Reconvert Definitions, Settings > Preferences,
// Directories and Options and the production commands, for every job that
// converts (a reconversion, a folder's conversion, a retrieval with the
// connect and the production test that run one, the satellite tag's
// convert section): the measurement, images and settings the conversion
// reads. The jobs an entry
// (or the submenu it is in) waits for; empty for every other entry.
QList<TLinkJob> JobsEntryWaitsFor(const QString& name);
// Whether the entry must wait while AHolder holds the link.
bool EntryWaitsFor(const QString& name, TLinkJob AHolder);
// For a bound entry: while a job it waits for holds the link, the refusal
// naming that job is shown in a box with the entry's caption, and the
// result is true (the entry does nothing).
bool RefuseWhileJobReads(const QString& name);

// What the rules read.
struct TMainMenuState {
    TApplicationType Application = atOrbanel;
    TLoggerType Type = TavikQuelpNr;
    bool ProductionMode = false;
    bool RecorderConnected = false;
    bool RecorderSelected = false;    // a recorder (not only a type) is chosen
    bool SequenceSelected = false;
    bool ChildWindowsOpen = false;
    bool ShowComErrors = false;       // a recorder operation is running
    bool LinkHeld = false;            // a job holds the recorder link (LinkHolder)
    TLinkJob Holder = TLinkJob::None; // the job that holds it
    bool HeartType = false;
    bool TiltCompType = false;
    bool BatteryReplaceable = false;
    bool ContinuousSupported = false;  // continuous measurement feature
    bool TemperatureSensor = false;
    bool PressureType = false;        // the pressure types (IsPressureType)
    bool LoadCellSensor = false;
    bool SubTypeActive = false;
    uint8_t RecVersion = 1;           // firmware (record) version
    bool SatTagAccOn = false;         // the satellite tag records acceleration
    bool MagneticFormat1 = false;     // the recorder's two magnetic format flags
    bool MagneticFormat2 = false;
};

// The state of the running program: type and recorder from CurrentLogger,
// the flags from the recorder workflow globals.
TMainMenuState CurrentMainMenuState(bool childWindowsOpen);

// One rule's outcome for one item; an unset field leaves the item as it is.
struct TMenuItemRule {
    QString Name;
    std::optional<bool> Visible;
    std::optional<bool> Enabled;
    std::optional<QString> Caption;
};
using TMenuRules = QList<TMenuItemRule>;

// When the type rules run: the window's creation, a type change, or the
// File > New Recorder Type command (a type change that also sets the Argos
// import item).
enum class TTypeRuleMoment { Creation, TypeChange, NewTypeCommand };

// The type-dependent items, set at creation and on every type change.
TMenuRules TypeMenuRules(const TMainMenuState& state, TTypeRuleMoment moment);
// Items that depend on the application type only (set at creation).
TMenuRules ApplicationMenuRules(TApplicationType application);
// Rules run each time a menu opens, by the menu's name (File1, Edit1,
// ReconvertData1, Recorder1, Settings1, Preferences1, View1, Wizards1,
// mmWin); empty for other menus.
TMenuRules MenuOpenRules(const QString& menuName, const TMainMenuState& state);

// The rule of one item in a rule list; null when the list does not name it.
const TMenuItemRule* FindRule(const TMenuRules& rules, const QString& name);

// Types that offer online measurements.
bool IsOnlineType(TLoggerType type);
// The stationary recorders on USB (no serial port of their own).
bool IsUsbStationaryType(TLoggerType type);
