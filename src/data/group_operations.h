#pragma once
#include <QString>
#include <cstdint>
#include <functional>

#include "data/logger_group.h"

// What ties a recorder group to the rest of the program: the listeners that
// keep the group file and the recorders' settings files up to date, and the
// operations the recorder roads call (add the recorder's sequence to the
// open group, find the group member of a recorder sequence and act on it,
// copy the member's files into the group folder).
//
// Groups belong to the main thread. ApplyToGroupLogger, called from a
// worker (the retrieval, the conversion, the programming), runs its work on
// the main thread and waits for it.

// Saves the group file after every change except an opening.
class TFileGroupListener : public IGroupListener {
public:
    void OnGroupChanged(TLoggerGroup* pGroup, eGroupField pField) override;
    void OnLoggerChanged(rLogger* pLogger, eLoggerField pField) override;
};

// Records a member's group, alias and description in the recorder's
// settings file, section "Sequence<n>".
class TIniGroupListener : public IGroupListener {
public:
    void OnGroupChanged(TLoggerGroup* pGroup, eGroupField pField) override;
    void OnLoggerChanged(rLogger* ALogger, eLoggerField AField) override;
};

// The program's listeners (they live as long as the program).
IGroupListener* FileGroupListener();
IGroupListener* IniGroupListener();

// Base name of a member's files: "<sequence><recorder name>", e.g. 3T1234.
QString GroupLoggerFileBase(uint8_t ASequence, TLoggerType AType, uint16_t ASerial);

// The recorder settings file's entries of a sequence.
QString GroupIniSection(int ASequence);

// Asks the user for a new member's alias (proposed: AProposed) and
// description; false when cancelled. The description comes back with its
// line breaks as "¬". The group viewer installs the dialog; without it no
// member is added.
using TGroupMemberAsker = std::function<bool(const QString& AProposed, QString& AAlias, QString& ADescription)>;
void SetGroupMemberAsker(TGroupMemberAsker AAsker);

// Creates a new open group after asking the user for its name (the group
// viewer's New Group); false when cancelled or when no viewer exists. The
// start of a sequence calls it for a recorder that must start in a group.
using TNewGroupCreator = std::function<bool()>;
void SetNewGroupCreator(TNewGroupCreator ACreator);
bool CreateNewGroup();

// The open group's member of the recorder sequence; when there is none the
// user is asked for alias and description and it is added. Null when no
// group is open or the user cancels. Throws EFileError when the group file
// or the recorder's settings file cannot be written.
rLogger* AddLoggerToActiveGroup(uint8_t AReconvert, uint8_t ASequence, uint16_t ASerial, TLoggerType AType);

// Runs ACallback(member, AData, AArg) on the group member of a recorder
// sequence: the group that the recorder's settings file names for the
// sequence (the open group when it names none or the open one; otherwise
// that group's file, loaded for the call only). True when the callback ran.
// A group name that is not a plain file name is refused, and a named group
// whose file does not exist is none: looking up never creates a file. A
// corrupt group file throws EFileError.
using TGroupLoggerCallback = std::function<void(rLogger& ALogger, void* AData, int AArg)>;
bool ApplyToGroupLogger(uint8_t ASequence, uint16_t ASerial, TLoggerType AType, int AArg, void* AData,
                        const TGroupLoggerCallback& ACallback);

// The member's copy of a file: group folder + "/" + base name + AExtension.
QString GroupMemberFile(const rLogger& ALogger, const QString& AExtension);

// Copies the current measurement's .DAT (ADataFileName with ".DAT") into
// the group folder; an existing copy is replaced only when the user agrees.
// Announces LF_Dat in every case.
void CopyDatFileToGroup(rLogger& ALogger, const QString& ADataFileName);
// Marks the member retrieved now and copies the measurement's .DAB;
// announces LF_Retrieved, then LF_Dab.
void CopyDabFileToGroup(rLogger& ALogger, const QString& ADataFileName);
// Marks the member started now and copies the new sequence's settings image
// AMddFile (the new sequence's base name + ".MDD"); announces LF_Started,
// then LF_Mdd.
void CopyMddFileToGroup(rLogger& ALogger, const QString& AMddFile);

// CopyFileForceDir; false when the source cannot be read or the target not
// written, with AShowError an "IO Error" box naming the problem.
bool TryCopyFile(const QString& ASource, const QString& ATarget, bool AShowError);
