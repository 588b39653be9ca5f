// The group operations the recorder roads call: adding the recorder's
// sequence to the open group, finding the group a recorder's settings file
// names, and copying the member's files into the group folder.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <thread>

#include "data/group_operations.h"
#include "data/logger_group.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"
#include "foundation/program_folder.h"
#include "foundation/text_codec.h"
#include "test_support.h"

namespace {

// Returns void because a fatal ASSERT_ macro can only be used in a void function. A failed open
// leaves this helper alone and is recorded as a failure, but the calling test carries on.
void WriteText(const QString& path, const QByteArray& bytes)
{
    // QFile creates a file but not its folders, so the parent path is made first. mkpath also
    // succeeds when the folder already exists.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class GroupOperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        // The Groups folder lies under the program folder, not in a fresh temp folder, so group
        // files left by an earlier test would still be found by name. The check that "Gone" has no
        // file depends on this removal.
        QDir(ProgramFolder() + QStringLiteral("/Groups")).removeRecursively();
        TypePath() = MakeTempDir(QStringLiteral("type"));
        data = MakeTempDir(QStringLiteral("data"));
    }
    void TearDown() override { ResetGlobals(); }

    // Recorder R1234 (type 20) is in group AName for sequence ASequence.
    void NameGroupInSettings(const QString& AName, int ASequence = 4)
    {
        TIniStore ini(TCurrentLogger::RecIniFileName(TavikQuelpRFNr, 1234));
        ini.WriteString(GroupIniSection(ASequence), QStringLiteral("Group"), AName);
        ini.UpdateFile();
    }
    // The fourth argument, true, makes the new group the one ActiveGroup() returns. The tests
    // don't delete this pointer, whereas groups made or loaded with false are held in a
    // unique_ptr.
    TLoggerGroup* OpenGroup(const QString& AName)
    {
        return TLoggerGroup::Create2(AName, QString(), {FileGroupListener(), IniGroupListener()}, true, atOrbanel);
    }
    QString data;
};

TEST_F(GroupOperationsTest, AddingAsksOnceForANewMemberAndRecordsItInFileAndSettings)
{
    int asked = 0;
    QString proposed;
    SetGroupMemberAsker([&](const QString& AProposed, QString& AAlias, QString& ADescription) {
        ++asked;
        proposed = AProposed;
        AAlias = QStringLiteral("North buoy");
        // The non-ASCII character has to come back unchanged from both the group file and the
        // settings file, which the checks below read separately.
        ADescription = QStringLiteral("moored\u00AC12 m");
        return true;
    });
    // With no open group the call returns null before it reaches the asker, so the count stays 0.
    EXPECT_EQ(AddLoggerToActiveGroup(0, 4, 1234, TavikQuelpRFNr), nullptr) << "no group open";
    EXPECT_EQ(asked, 0);

    TLoggerGroup* g = OpenGroup(QStringLiteral("Fjord"));
    rLogger* m = AddLoggerToActiveGroup(0, 4, 1234, TavikQuelpRFNr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(asked, 1);
    // The proposal is the sequence, the letter and the recorder number: sequence 4 of R1234 gives
    // "4R1234". The data files further down are named the same way, such as 4R1234.DAT.
    EXPECT_EQ(proposed, QStringLiteral("4R1234"));
    EXPECT_EQ(m->FAlias, QStringLiteral("North buoy"));
    EXPECT_EQ(m->FIndex, 0);
    // Already a member: the same record, no question.
    EXPECT_EQ(AddLoggerToActiveGroup(0, 4, 1234, TavikQuelpRFNr), m);
    EXPECT_EQ(asked, 1);

    // The file listener saved it, the settings listener recorded it.
    std::unique_ptr<TLoggerGroup> back(TLoggerGroup::LoadFromFile(g->GetPath(), {}, false));
    // Fatal on purpose, since GetLogger(0) below needs a member to be there.
    ASSERT_EQ(back->LoggerCount(), 1);
    EXPECT_EQ(back->GetLogger(0)->FDescription, QStringLiteral("moored\u00AC12 m"));
    const TIniStore ini(TCurrentLogger::RecIniFileName(TavikQuelpRFNr, 1234));
    // The section name is spelled out rather than taken from GroupIniSection, so a change to the
    // name stored on disk fails here.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Sequence4"), QStringLiteral("Group")), QStringLiteral("Fjord"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Sequence4"), QStringLiteral("Alias")), QStringLiteral("North buoy"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Sequence4"), QStringLiteral("Description")),
              QStringLiteral("moored\u00AC12 m"));

    // Cancelled: nothing added.
    SetGroupMemberAsker([](const QString&, QString&, QString&) { return false; });
    // Sequence 5 is not yet a member, so the asker is reached. Sequence 4 would return the
    // existing record without a question.
    EXPECT_EQ(AddLoggerToActiveGroup(0, 5, 1234, TavikQuelpRFNr), nullptr);
    EXPECT_EQ(g->LoggerCount(), 1);
}

TEST_F(GroupOperationsTest, TheSettingsFileDecidesWhichGroupTheCallbackRunsOn)
{
    // Group B on disk holds the recorder's sequence 4; group A is open and
    // holds it too.
    {
        // The group is not made active, and the scope destroys it, so after the block B exists
        // only as its file.
        std::unique_ptr<TLoggerGroup> b(
            TLoggerGroup::Create2(QStringLiteral("B"), QString(), {FileGroupListener()}, false, atOrbanel));
        b->AddLogger(QStringLiteral("in B"), QString(), 0, 4, 1234, TavikQuelpRFNr);
    }
    TLoggerGroup* a = OpenGroup(QStringLiteral("A"));
    a->AddLogger(QStringLiteral("in A"), QString(), 0, 4, 1234, TavikQuelpRFNr);
    // Taken after the member is added, so the comparison after the loop shows whether any lookup
    // rewrote the open group's file.
    const QByteArray fileA = ReadAll(a->GetPath());
    const QString pathB = GroupFilePath(QStringLiteral("B"));

    // An empty expectedAlias stands for two results at once: the call returns false, and seen
    // keeps its initial value because the callback never ran.
    struct Case {
        const char* what;
        QString settingsName;  // null: no entry
        QString expectedAlias;  // empty: the callback must not run
    };
    const Case cases[] = {
        {"no group named: the open group", QString(), QStringLiteral("in A")},
        {"the open group named", QStringLiteral("A"), QStringLiteral("in A")},
        {"another group named: loaded for the call", QStringLiteral("B"), QStringLiteral("in B")},
        {"a group whose file is missing", QStringLiteral("Gone"), QString()},
        {"a name climbing out of the groups folder", QStringLiteral("../B"), QString()},
        {"a name with a folder", QStringLiteral("x/B"), QString()},
    };
    for (const Case& c : cases) {
        // Drops the entry of the previous case. Without this the name would carry over, and the
        // first case must find no entry at all.
        QFile::remove(TCurrentLogger::RecIniFileName(TavikQuelpRFNr, 1234));
        if (!c.settingsName.isNull())
            NameGroupInSettings(c.settingsName);
        QString seen;
        int arg = 0;
        int payload = 7;
        // Hides the fixture's data folder inside the loop. It receives the pointer handed to the
        // callback, which must be the address of payload itself.
        void* data = nullptr;
        const bool ran = ApplyToGroupLogger(4, 1234, TavikQuelpRFNr, 42, &payload,
                                            [&](rLogger& L, void* AData, int AArg) {
                                                seen = L.FAlias;
                                                data = AData;
                                                arg = AArg;
                                            });
        EXPECT_EQ(ran, !c.expectedAlias.isEmpty()) << c.what;
        EXPECT_EQ(seen, c.expectedAlias) << c.what;
        if (ran) {
            EXPECT_EQ(arg, 42) << c.what;
            EXPECT_EQ(data, &payload) << c.what;
        }
        // Also holds for the "B" case: B is loaded for the call, but A stays the active group.
        EXPECT_EQ(ActiveGroup(), a) << c.what;
    }
    EXPECT_FALSE(QFileInfo::exists(GroupFilePath(QStringLiteral("Gone")))) << "looking up created a file";
    EXPECT_EQ(ReadAll(a->GetPath()), fileA);
    EXPECT_TRUE(QFileInfo::exists(pathB));

    // Another sequence of the recorder is no member.
    NameGroupInSettings(QStringLiteral("A"), 9);
    // The settings name the open group A for sequence 9, yet A only holds sequence 4. Being named
    // is not enough; the member must be in the group.
    EXPECT_FALSE(ApplyToGroupLogger(9, 1234, TavikQuelpRFNr, 0, nullptr, [](rLogger&, void*, int) {}));
}

TEST_F(GroupOperationsTest, RetrievalOfAMemberOfAClosedGroupIsSavedInThatGroupsFile)
{
    {
        std::unique_ptr<TLoggerGroup> b(
            TLoggerGroup::Create2(QStringLiteral("B"), QString(), {FileGroupListener()}, false, atOrbanel));
        b->AddLogger(QStringLiteral("in B"), QString(), 0, 4, 1234, TavikQuelpRFNr);
    }
    NameGroupInSettings(QStringLiteral("B"));
    // Names the .DAT file, though only the .DAB file next to it is written. CopyDabFileToGroup
    // finds its source by changing the extension, so 4R1234.DAT leads to 4R1234.DAB.
    const QString dataFile = data + QStringLiteral("/4R1234.DAT");
    WriteText(data + QStringLiteral("/4R1234.DAB"), "dab rows\r\n");

    ASSERT_TRUE(ApplyToGroupLogger(4, 1234, TavikQuelpRFNr, 0, nullptr,
                                   [&](rLogger& L, void*, int) { CopyDabFileToGroup(L, dataFile); }));
    const QString groupDir = ProgramFolder() + QStringLiteral("/Groups/B");
    EXPECT_EQ(ReadAll(groupDir + QStringLiteral("/4R1234.DAB")), QByteArray("dab rows\r\n"));
    std::unique_ptr<TLoggerGroup> back(
        TLoggerGroup::LoadFromFile(GroupFilePath(QStringLiteral("B")), {}, false));
    // Read from a freshly loaded copy, so the value must have reached B's file and not just the
    // object used for the call.
    EXPECT_GT(back->GetLogger(0)->FRetrieved, 0.0);
    EXPECT_EQ(back->GetLogger(0)->DabString(), QStringLiteral("OK"));
    // No .DAT was copied, so the .DAB copy must leave this state alone.
    EXPECT_EQ(back->GetLogger(0)->DatString(), QStringLiteral("N/A"));
}

// Notes the member announcements.
class Fields : public IGroupListener {
public:
    void OnGroupChanged(TLoggerGroup*, eGroupField) override {}
    void OnLoggerChanged(rLogger*, eLoggerField f) override { seen.push_back(f); }
    // Keeps order and repeats, so comparing the whole vector also catches an extra or misplaced
    // announcement.
    std::vector<eLoggerField> seen;
};

TEST_F(GroupOperationsTest, CopiesAnnounceTheirFieldsAlsoWhenNothingIsCopied)
{
    Fields fields;
    TLoggerGroup* g = TLoggerGroup::Create2(QStringLiteral("C"), QString(), {&fields}, true, atOrbanel);
    rLogger* m = g->AddLogger(QStringLiteral("m"), QString(), 0, 5, 1234, TavikQuelpRFNr);
    // Discards whatever was announced while the member was added, leaving only what the copy calls
    // cause.
    fields.seen.clear();
    const QString mdd = data + QStringLiteral("/5R1234.MDD");
    const QString target = g->GetDirectory() + QStringLiteral("/5R1234.MDD");

    CopyMddFileToGroup(*m, mdd);  // no settings image yet
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_GT(m->FStarted, 0.0);
    // Even without a source file the start time is set and announced first, followed by the field
    // of the missing copy.
    EXPECT_EQ(fields.seen, (std::vector<eLoggerField>{LF_Started, LF_Mdd}));

    WriteText(mdd, QByteArray("\x01\x02\x03", 3));
    CopyMddFileToGroup(*m, mdd);
    EXPECT_EQ(ReadAll(target), QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(m->MddString(), QStringLiteral("OK"));

    // A .DAT copy already there: the question's default answer (No, when no
    // box can be shown) keeps it, and the field is announced again.
    const QString datTarget = g->GetDirectory() + QStringLiteral("/5R1234.DAT");
    // The two files differ in content, so reading the target afterwards tells a kept copy from an
    // overwritten one.
    WriteText(datTarget, "first\r\n");
    WriteText(data + QStringLiteral("/5R1234.DAT"), "second\r\n");
    fields.seen.clear();
    CopyDatFileToGroup(*m, data + QStringLiteral("/5R1234.DAT"));
    EXPECT_EQ(ReadAll(datTarget), QByteArray("first\r\n"));
    // Exactly one entry: unlike the .MDD copy, this one doesn't announce LF_Started.
    EXPECT_EQ(fields.seen, std::vector<eLoggerField>{LF_Dat});
}

TEST_F(GroupOperationsTest, AWorkerThreadsCallRunsOnTheMainThread)
{
    TLoggerGroup* g = OpenGroup(QStringLiteral("W"));
    // The member must exist before the worker starts, because only the callback sets ranOn and so
    // ends the wait loop.
    g->AddLogger(QStringLiteral("w"), QString(), 0, 4, 1234, TavikQuelpRFNr);
    // A default-constructed id matches no running thread, so it doubles as the "not run yet" mark.
    std::thread::id ranOn;
    bool ran = false;
    std::thread worker([&] {
        ran = ApplyToGroupLogger(4, 1234, TavikQuelpRFNr, 0, nullptr,
                                 [&](rLogger&, void*, int) { ranOn = std::this_thread::get_id(); });
    });
    // The main thread serves the call while the worker waits.
    while (ranOn == std::thread::id())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Joining before the loop would deadlock, with the worker waiting for the main thread and the
    // main thread for the worker. The worker writes ran, so it is read only after the join.
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(GroupOperationsTest, TryCopyFileTurnsAnUnwritableTargetIntoFalse)
{
    const QString source = data + QStringLiteral("/s.DAT");
    WriteText(source, "x");
    // A regular file used as a folder in the target path makes the copy fail whatever rights the
    // test runs with.
    const QString blocker = data + QStringLiteral("/file");
    WriteText(blocker, "not a folder");
    EXPECT_FALSE(TryCopyFile(source, blocker + QStringLiteral("/t.DAT"), false));
    // The folders deep and er don't exist yet, so success also shows that missing parents are
    // created.
    EXPECT_TRUE(TryCopyFile(source, data + QStringLiteral("/deep/er/t.DAT"), false));
    EXPECT_EQ(ReadAll(data + QStringLiteral("/deep/er/t.DAT")), QByteArray("x"));
}

}  // namespace
