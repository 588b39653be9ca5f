/*
 * Links recorder code to groups: it finds or adds the member for a recorder sequence, copies
 * measurement files into the group folder and saves changes. AddLoggerToActiveGroup,
 * CreateNewGroup and ApplyToGroupLogger hand their work to RunOnMainThread and return what it left
 * in a local variable. The copy functions end by announcing changed fields through DoLoggerUpdate;
 * the listeners do the saving. TIniGroupListener writes the section that ApplyToGroupLogger later
 * reads to find a sequence's group. The dialogs are installed from outside, and without them no
 * group is created and no member added.
 */
#include "data/group_operations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <exception>

#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"
#include "foundation/message_box.h"
#include "foundation/text_codec.h"
#include "foundation/veltara_utils.h"

namespace {

struct TOperationsState {
    TGroupMemberAsker Asker;
    TNewGroupCreator Creator;
};
TOperationsState& state()
{
    static TOperationsState s;
    return s;
}
// A reset puts back an empty state, which also drops the installed dialogs.
const GlobalsRegistrar operationsReset("data", [] { state() = TOperationsState(); });

// Groups belong to the main thread; a worker's call waits there for it.
void RunOnMainThread(const std::function<void()>& AWork)
{
    // A blocking queued call to the current thread would wait for itself forever, so work already
    // on the main thread runs directly. Without an application object there is no event loop to
    // post to, and it runs in place too.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        AWork();
        return;
    }
    // An exception must not travel through the Qt event loop. It is stored on the main thread and
    // rethrown in the caller's, so an EFileError reaches the worker as if AWork had run there.
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                AWork();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

void SaveGroup(TLoggerGroup* AGroup)
{
    if (AGroup)
        AGroup->Save();
}

}  // namespace

// --- Listeners

void TFileGroupListener::OnGroupChanged(TLoggerGroup* pGroup, eGroupField pField)
{
    if (pField != GF_Open)
        SaveGroup(pGroup);
}

void TFileGroupListener::OnLoggerChanged(rLogger* pLogger, eLoggerField)
{
    SaveGroup(pLogger->FGroup);
}

void TIniGroupListener::OnGroupChanged(TLoggerGroup*, eGroupField) {}

void TIniGroupListener::OnLoggerChanged(rLogger* ALogger, eLoggerField)
{
    // The file name needs a type, so a member whose FType fails the ordinal check is left out, as
    // is one without a group.
    if (!ALogger->FGroup || !IsLoggerTypeOrdinal(ALogger->FType))
        return;
    TIniStore ini(TCurrentLogger::RecIniFileName(ALogger->Type(), ALogger->FSerial));
    const QString section = GroupIniSection(ALogger->FSequence);
    ini.WriteString(section, QStringLiteral("Group"), ALogger->FGroup->GetName());
    ini.WriteString(section, QStringLiteral("Alias"), ALogger->FAlias);
    ini.WriteString(section, QStringLiteral("Description"), ALogger->FDescription);
    ini.UpdateFile();
}

IGroupListener* FileGroupListener()
{
    static TFileGroupListener listener;
    return &listener;
}

IGroupListener* IniGroupListener()
{
    static TIniGroupListener listener;
    return &listener;
}

// --- Operations

QString GroupLoggerFileBase(uint8_t ASequence, TLoggerType AType, uint16_t ASerial)
{
    // The uint8_t is promoted to int here, so sequence 3 gives the digit 3 and not a character
    // code.
    return QString::number(ASequence) + TCurrentLogger::GetRecorderLetterAndSerial(AType, ASerial);
}

QString GroupIniSection(int ASequence)
{
    return QStringLiteral("Sequence") + QString::number(ASequence);
}

void SetGroupMemberAsker(TGroupMemberAsker AAsker)
{
    state().Asker = std::move(AAsker);
}

void SetNewGroupCreator(TNewGroupCreator ACreator)
{
    state().Creator = std::move(ACreator);
}

bool CreateNewGroup()
{
    bool created = false;
    RunOnMainThread([&] { created = state().Creator && state().Creator(); });
    return created;
}

rLogger* AddLoggerToActiveGroup(uint8_t AReconvert, uint8_t ASequence, uint16_t ASerial, TLoggerType AType)
{
    rLogger* result = nullptr;
    // A return inside the lambda leaves result as it stands: null without an open group or after a
    // cancelled dialog, the existing member when Contains finds one, which skips the dialog.
    RunOnMainThread([&] {
        TLoggerGroup* group = ActiveGroup();
        if (!group)
            return;
        result = group->Contains(ASequence, ASerial, AType);
        if (result || !state().Asker)
            return;
        QString alias;
        QString description;
        if (state().Asker(GroupLoggerFileBase(ASequence, AType, ASerial), alias, description))
            result = group->AddLogger(alias, description, AReconvert, ASequence, ASerial, AType);
    });
    return result;
}

bool ApplyToGroupLogger(uint8_t ASequence, uint16_t ASerial, TLoggerType AType, int AArg, void* AData,
                        const TGroupLoggerCallback& ACallback)
{
    bool ran = false;
    const TIniStore ini(TCurrentLogger::RecIniFileName(AType, ASerial));
    const QString name = ini.ReadString(GroupIniSection(ASequence), QStringLiteral("Group")).trimmed();
    // A recorder in no group with no group open: nothing to do, and no
    // need to wait for the main thread.
    if (name.isEmpty() && !ActiveGroup())
        return false;
    RunOnMainThread([&] {
        TLoggerGroup* group = nullptr;
        // Owns a group read from file and is declared out here so that the group lives until the
        // callback has returned.
        std::unique_ptr<TLoggerGroup> loaded;
        TLoggerGroup* open = ActiveGroup();
        // The open object is preferred to its file: a second copy loaded beside it would take the
        // callback's changes and leave the open group out of date.
        if (name.isEmpty() || (open && open->GetName() == name)) {
            group = open;
        } else if (!IsSafeGroupName(name)) {
            // The settings file is outside input: its name must stay a name.
            EventLog::RegisterEvent(QStringLiteral("Group name refused: ") + name);
            return;
        } else {
            const QString path = GroupFilePath(name);
            if (!QFileInfo::exists(path))
                return;
            // With the file listener attached, changes that the callback announces are saved
            // before this temporary group is destroyed.
            loaded.reset(TLoggerGroup::LoadFromFile(path, {FileGroupListener()}, false));
            group = loaded.get();
        }
        if (!group)
            return;
        if (rLogger* member = group->Contains(ASequence, ASerial, AType)) {
            ACallback(*member, AData, AArg);
            ran = true;
        }
    });
    return ran;
}

QString GroupMemberFile(const rLogger& ALogger, const QString& AExtension)
{
    return ALogger.FGroup->GetDirectory() + QLatin1Char('/') + ALogger.RecorderString() + AExtension;
}

void CopyDatFileToGroup(rLogger& ALogger, const QString& ADataFileName)
{
    const QString target = GroupMemberFile(ALogger, QStringLiteral(".DAT"));
    // The question comes up just when a copy exists, since || stops at a missing target.
    if (!QFileInfo::exists(target) ||
        ThreadSafeMessageBox(QStringLiteral("Override previous DAT file?"),
                             QStringLiteral("Use this conversion as this measurement DAT file"),
                             MB_YESNO | MB_ICONQUESTION) == IDYES)
        CopyFileForceDir(ChangeFileExt(ADataFileName, QStringLiteral(".DAT")), target);
    ALogger.FGroup->DoLoggerUpdate(&ALogger, LF_Dat);
}

void CopyDabFileToGroup(rLogger& ALogger, const QString& ADataFileName)
{
    ALogger.FRetrieved = Now();
    CopyFileForceDir(ChangeFileExt(ADataFileName, QStringLiteral(".DAB")),
                     GroupMemberFile(ALogger, QStringLiteral(".DAB")));
    ALogger.FGroup->DoLoggerUpdate(&ALogger, LF_Retrieved);
    ALogger.FGroup->DoLoggerUpdate(&ALogger, LF_Dab);
}

void CopyMddFileToGroup(rLogger& ALogger, const QString& AMddFile)
{
    ALogger.FStarted = Now();
    // Copying comes first: LF_Started can make a TRFLoggerAddedListener send the open group to
    // another program, and the .MDD is then already in place.
    CopyFileForceDir(AMddFile, GroupMemberFile(ALogger, QStringLiteral(".MDD")));
    ALogger.FGroup->DoLoggerUpdate(&ALogger, LF_Started);
    ALogger.FGroup->DoLoggerUpdate(&ALogger, LF_Mdd);
}

bool TryCopyFile(const QString& ASource, const QString& ATarget, bool AShowError)
{
    // Turns EFileError into false; other exceptions still pass to the caller.
    try {
        CopyFileForceDir(ASource, ATarget);
        return true;
    } catch (const EFileError& e) {
        if (AShowError)
            ThreadSafeMessageBox(QStringLiteral("IO Error"), e.Message(), MB_OK | MB_ICONERROR);
        return false;
    }
}
