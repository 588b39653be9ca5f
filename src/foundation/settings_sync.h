#pragma once
#include <QString>
#include <functional>

class QSettings;

// What became of the earlier per-user settings file when a sync failed.
enum class TEarlierSettingsFile {
    KeptAsItWas,  // never replaced, or put back whole
    NoneWasThere,  // there was none, and none is left
    NotPutBack,  // replaced, and could not be put back
    ReplacedMeanwhile,  // another write's file may have taken its place since: left to it
    LeftAsItIs,  // without the folder's turn: whatever stands there is left
};

// Writes the per-user settings to their file, checked: Qt's own write takes
// the same unchecked commit, so the file is read back from the disk
// afterwards. Syncs of the program's instances on one folder take turns:
// an instance waits for the others' turns (one sync each) while they run,
// up to half a minute; a turn another program, or an instance stopped in
// the middle, keeps past a short wait is not waited for. The turn is a lock
// of the folder; where the folder gives none, a lock file of the program's
// own beside the file ("<file>.turn"), taken back from a holder that is
// gone.
//
// In the folder's turn the file read back must hold exactly the keys and
// values this settings object has for that file (not those of the
// organisation-wide or system-wide files it falls back to). Where it does
// not, the earlier file (kept meanwhile under a name of this sync's own, a
// link that takes no room on the disk, or in memory where the folder takes
// no links) is put back, while the file's name still holds what this sync
// wrote: another program's file found there since is left as it is.
// Nothing of the sync is left beside the file.
//
// Without the turn (a folder another program keeps locked, a turn its
// holder keeps past the wait, a turn file that cannot be made) nothing
// proves the file found afterwards this sync's, nor the earlier one the
// latest: the file is never put back, removed or written again, and the
// sync removes nothing another may have left. It holds where the file read
// back holds the change (ChangeSettingsWhole's; here each key the object
// has, with its value), whatever else another instance changed meanwhile;
// never where Qt wrote nothing while the object's values differ from the
// file's, where the file read back is empty while the object holds keys or
// ends inside a line, or where the file is gone.
//
// Qt's own lock of the file ("<file>.lock") kept by another program past
// that wait fails the sync, unsynced, the file as it was; one
// that names no owner a moment after its making (its maker killed before
// it wrote itself into it) is nobody's, and removed as a stale one. In the
// turn, one whose owner is a process of this computer that no longer runs
// (a sync killed while it stood) is removed too, as Qt removes it where it
// can lock it.
// ASettings has no group open.
//
// False with AReason (naming the file) and AEarlier when the settings could
// not be written.
bool SyncSettingsWhole(QSettings& ASettings, QString* AReason = nullptr, TEarlierSettingsFile* AEarlier = nullptr);

// What became of the earlier file, as a sentence; empty when there was none.
QString EarlierSettingsFileText(TEarlierSettingsFile AEarlier);

// The text that tells a failed sync: "<ASubject> could not be kept:
// <AReason>." and what became of the earlier file.
QString SettingsNotKeptText(const QString& ASubject, const QString& AReason, TEarlierSettingsFile AEarlier);

// SyncSettingsWhole for a write the user is not waiting on: a failure is
// written to the event log (and given as ATold, for a caller that also
// shows it). False then.
bool SyncSettingsLogged(QSettings& ASettings, QString* ATold = nullptr);

// AChange made to ASettings and synced whole (SyncSettingsWhole), checked
// first, in the folder's turn the sync takes (so that the program's own
// instances wait for each other's syncs, not refuse them): where Qt's own
// lock of the file is kept by another program, the change is not made at
// all. Made and then refused, it would stay pending in the object, and
// Qt's end of the object writes what is pending, unchecked, waiting for
// that lock without bound. In the turn, before the change, the object's
// view of the file is made the file's as it is on the disk (Qt's own view,
// read outside the turn, may be stale): the change is made to what the
// file holds, and the read-back compares against that. Without the turn
// (another program keeps the folder locked, a holder keeps the turn past
// the wait) Qt's own save reads the file again and merges the change into
// it, as it would alone, and the change is kept where the file read back
// holds it: each key it set, with its value, and none it removed (a key
// set to the value the object had for it already is none of its own), and
// only where Qt wrote the file (SyncSettingsWhole); not kept, the file is
// left as it is. A line of the file Qt cannot make out costs that line
// only: the change is made and the file written whole; only a file that
// cannot be read at all refuses the change, with the system's reason. For
// an object that holds no change of its own yet and ends with the step that
// changes it.
bool ChangeSettingsWhole(QSettings& ASettings, const std::function<void(QSettings&)>& AChange,
                         QString* AReason = nullptr, TEarlierSettingsFile* AEarlier = nullptr);
// ChangeSettingsWhole, a failure told as SyncSettingsLogged tells it.
bool ChangeSettingsLogged(QSettings& ASettings, const std::function<void(QSettings&)>& AChange,
                          QString* ATold = nullptr);

// Test seam: called at the steps of a settings change, with the file:
// "changed" (the change made, before its sync), "aside" (the earlier file
// kept aside where it may be put back; right before Qt's sync) and
// "synced" (right after Qt's sync, before the file is looked at); and right
// before each step that makes, names or removes a file beside the settings
// file: those of the turn file where the folder gives no lock (TTurnFile's
// steps), "look at qt lock" and "remove qt lock" (Qt's lock taken and let
// go to learn that no other program keeps it), "link read-back", "write
// read-back", "remove read-back", "link aside", "put back", "remove aside",
// "remove leftover". Unset in the program.
using TSettingsStepHook = std::function<void(const char* AStep, const QString& AFileName)>;
TSettingsStepHook& SettingsStepHook();
