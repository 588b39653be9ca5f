// The recorder group and its group file: the hand-written golden file both
// ways, the rules for texts and type numbers, old files without trailer,
// and corrupt files.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "data/group_operations.h"
#include "data/logger_group.h"
#include "foundation/globals_registry.h"
#include "foundation/program_folder.h"
#include "foundation/text_codec.h"
#include "test_support.h"

namespace {

// The first differing byte, for a readable failure.
std::string FirstDifference(const QByteArray& actual, const QByteArray& expected)
{
    // Only the common part is compared byte by byte, so a differing byte is reported ahead of a
    // differing length; equal arrays give an empty text. The casts keep a byte such as 0xFF from
    // printing as -1 where char is signed.
    const qsizetype n = std::min(actual.size(), expected.size());
    for (qsizetype i = 0; i < n; ++i)
        if (actual[i] != expected[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(static_cast<uint8_t>(actual[i])) +
                   " instead of " + std::to_string(static_cast<uint8_t>(expected[i]));
    if (actual.size() != expected.size())
        return "length " + std::to_string(actual.size()) + " instead of " + std::to_string(expected.size());
    return {};
}

// Notes every announcement, in order.
class RecordingListener : public IGroupListener {
public:
    // Groups hold listeners by pointer, so in these tests a recorder is declared before its group
    // and outlives it.
    void OnGroupChanged(TLoggerGroup*, eGroupField f) override { groups.push_back(f); }
    void OnLoggerChanged(rLogger* l, eLoggerField f) override
    {
        members.push_back(f);
        last = l;
    }
    std::vector<eGroupField> groups;
    std::vector<eLoggerField> members;
    rLogger* last = nullptr;
};

class LoggerGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        dir = MakeTempDir(QStringLiteral("grp"));
        // Loaded anew for each test, so a test may cut or patch the bytes freely.
        golden = HexFixture(QStringLiteral("groups/two_members.grp.hex"));
    }
    void TearDown() override { ResetGlobals(); }
    QString dir;
    QByteArray golden;
};

TEST_F(LoggerGroupTest, GoldenFileReadsIntoItsFieldsAndIsWrittenBackByteForByte)
{
    // The layout is a header of 27 bytes, the group description (11 characters, one Windows-1252
    // byte each), two member records of 128 bytes and a trailer of 3, together 297. The first
    // member therefore starts at offset 38, on which the patches in later tests rely.
    ASSERT_EQ(golden.size(), 27 + 11 + 2 * 128 + 3);
    const QString path = dir + QStringLiteral("/Fjord.GRP");
    WriteTestBytes(path, golden);
    RecordingListener rec;
    std::unique_ptr<TLoggerGroup> g(TLoggerGroup::LoadFromFile(path, {&rec}, false));

    EXPECT_EQ(g->Description(), QStringLiteral("Fjord\u00ACNorth"));
    // Times are day numbers with the time of day as fraction, .5 being noon. Halves and quarters
    // are exact in binary, so plain equality works.
    EXPECT_EQ(g->Created(), 46000.5);
    EXPECT_EQ(g->Creator(), atOrbanel);
    EXPECT_TRUE(g->FG_RFgroupON);
    EXPECT_EQ(g->FG_StartTime, 46001.25);
    EXPECT_FALSE(g->FG_MscrON);
    EXPECT_EQ(g->FG_RFinterval, 5);
    EXPECT_EQ(g->FG_E_Loggers, 30);
    EXPECT_EQ(g->Version(), 1);
    EXPECT_TRUE(g->VersionValid());
    EXPECT_EQ(g->GetName(), QStringLiteral("Fjord"));
    EXPECT_EQ(g->GetDirectory(), dir + QStringLiteral("/Fjord"));
    ASSERT_EQ(g->LoggerCount(), 2);
    EXPECT_EQ(rec.groups, std::vector<eGroupField>{GF_Open});
    EXPECT_EQ(ActiveGroup(), nullptr);  // not asked to activate

    const rLogger* a = g->GetLogger(0);
    EXPECT_EQ(a->FGroup, g.get());
    EXPECT_EQ(a->FAlias, QStringLiteral("Buoy A"));
    EXPECT_EQ(a->FDescription, QStringLiteral("North buoy"));
    EXPECT_EQ(a->FSequence, 3);
    EXPECT_EQ(a->FSerial, 1234);
    EXPECT_EQ(a->FType, 20);  // 24 on file
    EXPECT_EQ(a->FIndex, 0);
    EXPECT_EQ(a->FStarted, 46001.25);
    EXPECT_EQ(a->FRetrieved, 0.0);
    EXPECT_EQ(a->F_StartTime, 46001.25);
    EXPECT_EQ(a->F_Mshift, 2);
    EXPECT_EQ(a->F_Sshift, 15);
    EXPECT_EQ(a->F_RFinterval, 5);
    EXPECT_EQ(a->F_BlinkON, 1);
    EXPECT_EQ(a->F_CageNr, 7);
    EXPECT_EQ(a->F_RFboxNr, 2);
    // Sequence number, a letter for the type, then the serial number; the member's settings image
    // is filed under the same name.
    EXPECT_EQ(a->RecorderString(), QStringLiteral("3R1234"));

    const rLogger* b = g->GetLogger(1);
    EXPECT_EQ(b->FAlias, QStringLiteral("Buoy B"));
    EXPECT_EQ(b->FDescription, QString());
    EXPECT_EQ(b->FReconvert, 1);
    // 255 and 65535 are the largest values of the one-byte and two-byte fields; reading them as
    // signed would give -1.
    EXPECT_EQ(b->FSequence, 255);
    EXPECT_EQ(b->FSerial, 65535);
    EXPECT_EQ(b->FType, 44);  // 48 on file
    EXPECT_EQ(b->FIndex, 1);

    // Written back: the same bytes.
    QFile::remove(path);
    g->Save();
    EXPECT_EQ(FirstDifference(ReadAll(path), golden), "");
}

TEST_F(LoggerGroupTest, NewGroupIsWrittenByItsFileListenerAndReadsBackEmpty)
{
    // A new group names its file in the program folder's Groups folder; the
    // creation is announced, and the file listener writes it.
    std::unique_ptr<TLoggerGroup> g(
        TLoggerGroup::Create2(QStringLiteral("Empty"), QStringLiteral("Description: x"), {FileGroupListener()}, false,
                              atOrbanel));
    const QString path = ProgramFolder() + QStringLiteral("/Groups/Empty.GRP");
    EXPECT_EQ(g->GetPath(), path);
    EXPECT_EQ(g->LoggerMax(), 256);
    // The group's own description keeps a leading "Description: " when
    // created; only an edit removes it.
    EXPECT_EQ(ReadAll(path).size(), 27 + 14 + 3);

    std::unique_ptr<TLoggerGroup> back(TLoggerGroup::LoadFromFile(path, {}, false));
    EXPECT_EQ(back->LoggerCount(), 0);
    EXPECT_EQ(back->Version(), 1);
    EXPECT_EQ(back->Creator(), atOrbanel);
    EXPECT_EQ(back->Created(), g->Created());
    EXPECT_EQ(back->FG_RFinterval, 1);
}

TEST_F(LoggerGroupTest, TypeNumbersOnFileSkipTheFourRetiredNumbers)
{
    // The pairs sit on both sides of each gap: 2 stays 2 but 3 becomes 4, 6 becomes 7 but 7
    // becomes 9, 10 becomes 12 but 11 becomes 14, 17 becomes 20 but 18 becomes 22. The disk
    // numbers 3, 8, 13 and 21 are thus left out, and from 18 on the difference is 4.
    struct Case {
        int type, disk;
    };
    for (const Case c : {Case{0, 0}, {2, 2}, {3, 4}, {6, 7}, {7, 9}, {10, 12}, {11, 14}, {17, 20}, {18, 22},
                         {20, 24}, {44, 48}}) {
        EXPECT_EQ(ToDiskType(c.type), c.disk) << c.type;
        EXPECT_EQ(FromDiskType(c.disk), c.type) << c.disk;
    }
}

TEST_F(LoggerGroupTest, MemberTextsAreCutToTheirFieldsAndLoseTheDescriptionLabel)
{
    RecordingListener rec;
    TLoggerGroup g(dir + QStringLiteral("/T.GRP"), {&rec});
    // The 25 letters are cut to the alias field's 20 and the 60 characters to the description's
    // 50. Setting both texts while adding is announced once, as LF_Added.
    rLogger* m = g.AddLogger(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"), QString(50 + 10, QLatin1Char('d')), 0, 1,
                             77, TavikQuelpNr);
    EXPECT_EQ(m->FAlias, QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(m->FDescription.size(), 50);
    EXPECT_EQ(rec.members, std::vector<eLoggerField>{LF_Added});

    // The setter cuts as AddLogger does, and announces the change.
    m->SetAlias(QString(30, QLatin1Char('a')));
    EXPECT_EQ(m->FAlias, QString(20, QLatin1Char('a')));
    m->SetDescription(QStringLiteral("Description: on the reef"));
    EXPECT_EQ(m->FDescription, QStringLiteral("on the reef"));
    // Cut to 50 first, then the label goes: 37 characters remain.
    m->SetDescription(QStringLiteral("Description: ") + QString(60, QLatin1Char('z')));
    EXPECT_EQ(m->FDescription, QString(37, QLatin1Char('z')));
    // A character Windows-1252 lacks is stored as '?'.
    m->SetAlias(QStringLiteral("\u0416uk"));
    // The Cyrillic letter becomes a single '?', so the text keeps its length.
    EXPECT_EQ(m->FAlias, QStringLiteral("?uk"));
    EXPECT_EQ(rec.members,
              (std::vector<eLoggerField>{LF_Added, LF_Alias, LF_Description, LF_Description, LF_Alias}));

    g.SetDescription(QStringLiteral("Description: Lake"));
    EXPECT_EQ(g.Description(), QStringLiteral("Lake"));
    EXPECT_EQ(rec.groups, std::vector<eGroupField>{GF_Description});
}

TEST_F(LoggerGroupTest, ContainsNeedsSequenceSerialAndType)
{
    TLoggerGroup g(dir + QStringLiteral("/C.GRP"), {});
    rLogger* m = g.AddLogger(QStringLiteral("a"), QString(), 0, 4, 1234, TavikQuelpRFNr);
    // Each miss below changes just one of the three keys, so a comparison that leaves one out is
    // caught.
    EXPECT_EQ(g.Contains(4, 1234, TavikQuelpRFNr), m);
    EXPECT_EQ(g.Contains(5, 1234, TavikQuelpRFNr), nullptr);
    EXPECT_EQ(g.Contains(4, 1235, TavikQuelpRFNr), nullptr);
    EXPECT_EQ(g.Contains(4, 1234, TavikZibboRFnr), nullptr);
}

TEST_F(LoggerGroupTest, The257thMemberDoublesTheRoomAndKeepsEveryMember)
{
    const QString path = dir + QStringLiteral("/Big.GRP");
    TLoggerGroup g(path, {});
    std::vector<rLogger*> added;
    // The sequence number is one byte and wraps, so the last member gets 0 again; the serial
    // number still tells it from the first.
    for (int i = 0; i < 257; ++i)
        added.push_back(g.AddLogger(QString::number(i), QString(), 0, static_cast<uint8_t>(i % 256),
                                    static_cast<uint16_t>(i), TavikQuelpNr));
    EXPECT_EQ(g.LoggerCount(), 257);
    EXPECT_EQ(g.LoggerMax(), 512);
    // Code elsewhere in these tests keeps the pointers AddLogger returns, so growing the room must
    // not move the members themselves.
    EXPECT_EQ(g.GetLogger(0), added[0]);  // earlier members stay where they were
    EXPECT_EQ(g.GetLogger(256)->FIndex, 256);
    g.Save();
    std::unique_ptr<TLoggerGroup> back(TLoggerGroup::LoadFromFile(path, {}, false));
    ASSERT_EQ(back->LoggerCount(), 257);
    // A loaded group gets room for exactly the members on file, not a power of two.
    EXPECT_EQ(back->LoggerMax(), 257);
    EXPECT_EQ(back->GetLogger(256)->FAlias, QStringLiteral("256"));
}

TEST_F(LoggerGroupTest, FileWithoutTrailerTakesTheTypeNumberItsSettingsImageIsFiledUnder)
{
    // The golden file without its trailer is an old file: member 1's
    // settings image lies under type 20's name (3R1234), so its 24 on file
    // was a disk number; member 2 has none, so its 48 stays as read.
    const QString path = dir + QStringLiteral("/Old.GRP");
    WriteTestBytes(path, golden.left(golden.size() - 3));
    // The image lies in the folder named like the group file without its extension. Its mere
    // presence under 3R1234 decides how the stored type number is read.
    WriteTestBytes(dir + QStringLiteral("/Old/3R1234.MDD"), QByteArray(4, '\1'));

    // Loading alone rewrites an old file; nothing here calls Save(), and no listener is attached
    // that could write it.
    std::unique_ptr<TLoggerGroup> g(TLoggerGroup::LoadFromFile(path, {}, false));
    // The open group still reports the version it was read with.
    EXPECT_EQ(g->Version(), 0);
    EXPECT_FALSE(g->VersionValid());
    ASSERT_EQ(g->LoggerCount(), 2);
    EXPECT_EQ(g->GetLogger(0)->FType, 20);
    EXPECT_EQ(g->GetLogger(0)->MddString(), QStringLiteral("OK"));
    EXPECT_EQ(g->GetLogger(1)->FType, 48);
    EXPECT_EQ(g->GetLogger(1)->MddString(), QStringLiteral("N/A"));

    // Rewritten in the current version: the trailer added, 48 now 52.
    QByteArray expected = golden;
    // 38 bytes come before the first member, 128 belong to it, and the type lies at offset 80 of a
    // record. Type 48 is past all the gaps, so it is written as 48 + 4 = 52.
    expected[38 + 128 + 80] = 52;
    EXPECT_EQ(FirstDifference(ReadAll(path), expected), "");
}

TEST_F(LoggerGroupTest, CorruptFileIsAnErrorNamingItAndOpensNothing)
{
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The patch replaces as many bytes as it holds, so the file keeps its length and only the
    // chosen field is wrong.
    auto with = [this](int offset, QByteArray patch) {
        QByteArray b = golden;
        b.replace(offset, patch.size(), patch);
        return b;
    };
    // Lengths are little-endian. 0x7FFFFFFF is the largest signed 32-bit number, so adding the
    // header size to it in 32 bits would overflow, and 0xFFFFFFFB is -5. 0x120 is 288, less than
    // the file's 297 bytes but too much after the 27 of the header. In a member record the alias
    // length is at offset 4, followed by 20 characters, and the description length at 25; 0x15 and
    // 0x33 are 21 and 51, one more than each field holds.
    const Case cases[] = {
        {"shorter than the description length", golden.left(2)},
        {"huge description length", with(0, QByteArray("\xFF\xFF\xFF\x7F", 4))},
        {"negative description length", with(0, QByteArray("\xFB\xFF\xFF\xFF", 4))},
        {"description length beyond the file", with(0, QByteArray("\x20\x01\x00\x00", 4))},
        {"header cut short", golden.left(30)},
        {"alias length beyond its field", with(38 + 4, QByteArray("\x15"))},
        {"description length beyond its field", with(38 + 128 + 25, QByteArray("\x33"))},
        {"member cut short", golden.left(38 + 128 + 60)},
        {"trailer cut short", golden.left(golden.size() - 1)},
    };
    // A group is already open so that the test can tell a failed load from one that replaced or
    // closed it.
    TLoggerGroup::SetActiveGroup(new TLoggerGroup(dir + QStringLiteral("/Open.GRP"), {}));
    TLoggerGroup* open = ActiveGroup();
    for (const Case& c : cases) {
        const QString path = dir + QStringLiteral("/Bad.GRP");
        WriteTestBytes(path, c.bytes);
        try {
            // Activation is asked for, so the error has to come before the active group is
            // exchanged.
            delete TLoggerGroup::LoadFromFile(path, {}, true);
            ADD_FAILURE() << c.what << ": read without error";
        } catch (const EFileError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Invalid or corrupt data file!"))) << c.what;
            // The message shows the path with the platform's own separators.
            EXPECT_TRUE(e.Message().contains(QDir::toNativeSeparators(path))) << c.what;
        }
        EXPECT_EQ(ActiveGroup(), open) << c.what;
        EXPECT_EQ(ReadAll(path), c.bytes) << c.what << ": a corrupt file is not rewritten";
    }
}

TEST_F(LoggerGroupTest, OpeningAnotherGroupFreesTheOpenOneAndCloseAnnounces)
{
    RecordingListener rec;
    TLoggerGroup::Create2(QStringLiteral("One"), QString(), {&rec}, true, atOrbanel);
    TLoggerGroup* one = ActiveGroup();
    EXPECT_EQ(one->GetName(), QStringLiteral("One"));
    // This frees the first group, so the pointer taken above must not be used from here on.
    TLoggerGroup::Create2(QStringLiteral("Two"), QString(), {&rec}, true, atOrbanel);
    EXPECT_EQ(ActiveGroup()->GetName(), QStringLiteral("Two"));
    EXPECT_EQ(rec.groups, (std::vector<eGroupField>{GF_Create, GF_Create}));  // no GF_Close for One
    // An explicit close is announced, unlike a replacement. It also has to happen before the
    // listener goes out of scope.
    TLoggerGroup::Close();
    EXPECT_EQ(ActiveGroup(), nullptr);
    EXPECT_EQ(rec.groups, (std::vector<eGroupField>{GF_Create, GF_Create, GF_Close}));
    TLoggerGroup::Close();  // nothing open: nothing announced
    EXPECT_EQ(rec.groups.size(), 3u);
}

TEST_F(LoggerGroupTest, GroupNamesMustStayPlainFileNames)
{
    for (const char* good : {"Fjord 2026", "a.b", "a..b", "..hidden", "Ålesund"})
        EXPECT_TRUE(IsSafeGroupName(QString::fromUtf8(good))) << good;
    // Dots are fine within or before a name, but a name that is just "." or ".." means a folder.
    // Separators, a colon, control characters and wildcards are refused, and so is a name of
    // blanks.
    for (const char* bad : {"", "  ", "..", "../x", "a/b", "a\\b", "C:x", "x\x01", "a?b", "."})
        EXPECT_FALSE(IsSafeGroupName(QString::fromUtf8(bad))) << bad;
}

}  // namespace
