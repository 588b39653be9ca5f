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

// What became of the earlier file, as a sentence; empty when there was none.
QString EarlierSettingsFileText(TEarlierSettingsFile AEarlier);

// The text that tells a failed sync: "<ASubject> could not be kept:
// <AReason>." and what became of the earlier file.
QString SettingsNotKeptText(const QString& ASubject, const QString& AReason, TEarlierSettingsFile AEarlier);

// AChange made to the per-user settings of ASettings' file and written to
// that file, checked. The program's settings objects hold no change of
// their own: Qt writes the file only here.
//
// The change is made on a settings object of its own, which reaches the
// file through a name of its own: Qt keeps the changes not yet written of
// all the objects of one file name in one entry, and a change whose sync
// failed would stay there, for Qt to write unchecked whenever another
// object of the file is made, synced or ended (on a disk that filled, a
// cut file). Refused, the change is gone with that object: nothing of it
// is left pending, however many are refused in a run, and the file stays
// byte for byte until a change kept writes it. Kept, ASettings reads the
// file again and sees it. (Where the system shows no /proc, ASettings
// makes the change itself, as with Qt alone; where it shows /proc and no
// object of the change's own can be had, the change is refused.) A link
// in the file's place is followed, as Qt alone follows it: the file it
// leads to is changed, and the link stays a link.
//
// Syncs of the program's instances on one folder take turns: an instance
// waits for the others' turns (one sync each) while they run, up to half a
// minute; a turn another program, or an instance stopped in the middle,
// keeps past a short wait is not waited for. The turn is a lock of the
// folder; where the folder gives none, a lock file of the program's own
// beside the file ("<file>.turn"), taken back from a holder that is gone.
//
// In the folder's turn, before the change, the object's view of the file
// is made the file's as it is on the disk (Qt's own view, read outside the
// turn, may be stale): the change is made to what the file holds. After
// Qt's sync the file read back must hold exactly the keys and values the
// object has for that file (not those of the organisation-wide or
// system-wide files the program's objects fall back to). Where it does
// not, the earlier file (kept meanwhile under a name of this sync's own, a
// link that takes no room on the disk, or in memory where the folder takes
// no links) is put back, while the file's name still holds what this sync
// wrote: another program's file found there since is left as it is.
// Nothing of the sync is left beside the file.
//
// Without the turn (a folder another program keeps locked, a turn its
// holder keeps past the wait, a turn file that cannot be made) nothing
// proves the file found afterwards this sync's, nor the earlier one the
// latest: Qt's own save reads the file again and merges the change into
// it, as it would alone, and the file is never put back, removed or
// written again here, nor anything another may have left removed. The
// change is kept where the file read back holds it: each key it set, with
// its value, and none it removed (a key set to the value the object had
// for it already is none of its own), whatever else another instance
// changed meanwhile; never where Qt wrote nothing while the object's
// values for its file differ from the file's, where the file read back is
// empty while the object holds keys or ends inside a line, or where the
// file is gone.
//
// Qt's own lock of the file ("<file>.lock") kept by another program past
// that wait refuses the change before it is made, the file as it was. One
// that names no owner a moment after its making (its maker killed before
// it wrote itself into it) is nobody's, and removed as a stale one. In the
// turn, one whose owner nothing here shows running (a sync killed while it
// stood) is removed too, as Qt removes it where it can lock it. Its owner
// is judged by what the system shows every account: a number counts as the
// program's live sync only where the process of that number runs the
// program the lock names (its program file, else its short name); never
// this very process, nor a process hidden from this account. Where the
// folder gives no lock, Qt's lock file names no process name space, and
// such an owner may be a live sync of another name space (whose number
// means another process here): removed at once only where the turn proved
// its number gone, else once Qt would take it for stale by its age, and
// waited for until then (within the turn's wait).
//
// A line of the file Qt cannot make out costs that line only: the change
// is made and the file written whole; only a file that cannot be read at
// all refuses the change, with the system's reason. A write that fails
// tells the system's reason where Qt's write met one. ASettings has no
// group open. False with AReason (naming the file) and AEarlier when the
// change could not be kept.
bool ChangeSettingsWhole(QSettings& ASettings, const std::function<void(QSettings&)>& AChange,
                         QString* AReason = nullptr, TEarlierSettingsFile* AEarlier = nullptr);
// ChangeSettingsWhole for a change the user is not waiting on: a failure is
// written to the event log (and given as ATold, for a caller that also
// shows it). False then.
bool ChangeSettingsLogged(QSettings& ASettings, const std::function<void(QSettings&)>& AChange,
                          QString* ATold = nullptr);

// Test seam: called at the steps of a settings change, with the file:
// "changed" (the change made, before its sync), "aside" (the earlier file
// kept aside where it may be put back; right before Qt's sync) and
// "synced" (right after Qt's sync, before the file is looked at); and right
// before each step that makes, names or removes a file beside the settings
// file: those of the turn file where the folder gives no lock (TTurnFile's
// steps), "look at qt lock" and "remove qt lock" (Qt's lock taken and let
// go to learn that no other program keeps it), "write read-back" and
// "remove read-back" (a copy read back, where the system gives no file in
// memory), "link aside", "put back", "remove aside", "remove leftover";
// "refused", right before the settings object of a refused change ends;
// and "remove scratch", right before a scratch folder a refused change was
// dropped in is emptied and removed (given that folder's name instead of
// the file). Unset in the program.
using TSettingsStepHook = std::function<void(const char* AStep, const QString& AFileName)>;
TSettingsStepHook& SettingsStepHook();
