#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/general_type.h"
#include "foundation/logger_type.h"

// Recorder groups: the measurement sequences of several recorders that
// belong together (one release, or a set of radio recorders that transmit
// in turn). A group lives in the binary group file "<name>.GRP" in the
// "Groups" folder of the program folder; the files of its members are
// copied into the folder "<name>" beside it.
//
// At most one group is open (ActiveGroup). Every change to a group or a
// member is announced to the group's listeners in their order: one saves
// the file, one writes the recorder's settings file, one hands a radio
// group to Orvik, and the group viewer shows the tree.

class TLoggerGroup;

enum eGroupField { GF_Open, GF_Create, GF_Description, GF_Close };
enum eLoggerField { LF_Added, LF_Alias, LF_Description, LF_Started, LF_Retrieved, LF_Dab, LF_Dat, LF_Mdd };

// One member: a recorder sequence. On file it is a 128-byte record
// (rLoggerSize); the in-memory form keeps the same fields.
struct rLogger {
    TLoggerGroup* FGroup = nullptr;  // the owning group
    QString FAlias;                  // at most 20 characters of Windows-1252
    QString FDescription;            // at most 50 characters of Windows-1252
    uint8_t FReconvert = 0;
    uint8_t FSequence = 0;
    uint16_t FSerial = 0;
    // Recorder type; kept as read even when it names no known type.
    int32_t FType = 0;
    uint16_t FIndex = 0;             // position when added (0 for the first)
    TDateTime FStarted = 0;          // 0: not started yet
    TDateTime FRetrieved = 0;        // 0: not retrieved yet
    // Radio recorders (set by the start of a new sequence).
    TDateTime F_StartTime = 0;
    uint16_t F_Mshift = 0;
    uint16_t F_Sshift = 0;
    uint16_t F_RFinterval = 0;
    uint8_t F_BlinkON = 0;
    uint16_t F_CageNr = 0;
    uint16_t F_RFboxNr = 0;

    TLoggerType Type() const { return static_cast<TLoggerType>(FType); }

    // Base name of the member's files: sequence number and recorder name,
    // e.g. "3T1234".
    QString RecorderString() const;
    // "OK" when the member's copied file is in the group folder, else "N/A".
    QString DabString() const;
    QString DatString() const;
    QString MddString() const;
    // First 20 characters; announces LF_Alias.
    void SetAlias(const QString& AText);
    // First 50 characters, then a leading "Description: " removed;
    // announces LF_Description.
    void SetDescription(const QString& AText);
};

constexpr int rLoggerSize = 128;
constexpr int MemberAliasLength = 20;
constexpr int MemberDescriptionLength = 50;

class IGroupListener {
public:
    virtual ~IGroupListener() = default;
    virtual void OnGroupChanged(TLoggerGroup* pGroup, eGroupField pField) = 0;
    virtual void OnLoggerChanged(rLogger* pLogger, eLoggerField pField) = 0;
};
using TGroupListeners = std::vector<IGroupListener*>;  // not owned

// The type numbers on file follow an older numbering with four more types.
int32_t ToDiskType(int32_t t);
int32_t FromDiskType(int32_t d);

// The path of group AName's file: <program folder>/Groups/<AName>.GRP.
QString GroupFilePath(const QString& AName);
// A group name usable as a file name in the groups folder: not blank, not
// "." or "..", no folder separator, none of the characters a file name
// cannot hold and no control characters.
bool IsSafeGroupName(const QString& AName);

class TLoggerGroup {
public:
    // A group object for the path: no members, radio settings off, radio
    // interval 1. Nothing is read or written.
    TLoggerGroup(const QString& pPath, TGroupListeners pListeners);
    ~TLoggerGroup();
    TLoggerGroup(const TLoggerGroup&) = delete;
    TLoggerGroup& operator=(const TLoggerGroup&) = delete;

    // A new group "<groups folder>/AName.GRP", created now by ACreator, room
    // for 256 members. With AActivate it becomes ActiveGroup (which then
    // owns it); otherwise the caller owns it. Announces GF_Create (the file
    // listener writes the file).
    static TLoggerGroup* Create2(const QString& AName, const QString& ADescription, TGroupListeners AListeners,
                                 bool AActivate, TApplicationType ACreator);

    // Reads a group file, converts its type numbers, rewrites a file without
    // version trailer in the current version, activates it when pActivate
    // (ActiveGroup then owns it; otherwise the caller does) and announces
    // GF_Open. A path that does not exist gives an empty group. A file that
    // cannot be read, or whose content does not fit, throws EFileError
    // "Invalid or corrupt data file!" naming the file; no group is made.
    static TLoggerGroup* LoadFromFile(const QString& pPath, TGroupListeners pListeners, bool pActivate);

    // Writes the group file (its folder created when missing). Throws
    // EFileError when the file cannot be written.
    void Save();

    // Announces GF_Close to the open group's listeners and frees it.
    static void Close();
    // Frees the open group (no GF_Close) and makes pGroup the open group.
    static void SetActiveGroup(TLoggerGroup* pGroup);

    // Appends a member and announces LF_Added. Alias and description are
    // cut to their fields.
    rLogger* AddLogger(const QString& pAlias, const QString& pDescription, uint8_t pReconvert, uint8_t pSequence,
                       uint16_t pSerial, TLoggerType pType);
    // The first member of that recorder sequence, or null.
    rLogger* Contains(uint8_t pSequence, uint16_t pSerial, TLoggerType pType);
    rLogger* GetLogger(int i) { return FLoggers[static_cast<size_t>(i)].get(); }
    int LoggerCount() const { return FLoggerCount; }
    int LoggerMax() const { return FLoggerMax; }

    QString GetPath() const { return FPath; }
    // The file name without folder and extension.
    QString GetName() const;
    // The path without its extension: the group folder.
    QString GetDirectory() const;

    QString Description() const { return FDescription; }
    // A leading "Description: " is removed; announces GF_Description.
    void SetDescription(const QString& Value);
    TDateTime Created() const { return FCreated; }
    TApplicationType Creator() const { return FCreator; }
    uint16_t Version() const { return FVersion; }
    bool VersionValid() const { return FVersionValid; }
    const TGroupListeners& Listeners() const { return FListeners; }

    void DoLoggerUpdate(rLogger* pLogger, eLoggerField pField);
    void DoGroupUpdate(eGroupField pField);

    // Common settings of a radio group.
    bool FG_RFgroupON = false;
    TDateTime FG_StartTime = 0;
    bool FG_MscrON = false;
    uint16_t FG_RFinterval = 1;
    uint16_t FG_E_Loggers = 0;

private:
    void ReadGroupFile();
    void ConvertLoggerTypes();
    void Reserve(int ACapacity);

    QString FPath;
    QString FDescription;  // Windows-1252 text; line breaks stored as "¬"
    TApplicationType FCreator = atInvalid;
    TDateTime FCreated = 0;
    // Stable addresses: listeners and callers keep member pointers.
    std::vector<std::unique_ptr<rLogger>> FLoggers;
    int FLoggerCount = 0;
    int FLoggerMax = 0;
    TGroupListeners FListeners;
    bool FVersionValid = false;
    uint16_t FVersion = 0;
};

// The one open group, or null. Owned by this global; ResetGlobals("data")
// frees it without announcing anything.
TLoggerGroup* ActiveGroup();
