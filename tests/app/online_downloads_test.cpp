/*
 * Checks the online download code from its small decisions up to whole runs. The plain tests call
 * the address, entry-name, version and unpacking functions directly, with tables of cases or
 * archives built through libzip. The fixture tests point the update-server setting at a local HTTP
 * stub, start the downloads, wait for their end and then compare requests, files, message boxes
 * and log. The stub's files and the setting have to be in place before a run starts. Program
 * folder, application type, message box presenter and the stored setting are shared by the whole
 * process, so the fixture swaps them in and undoes them around each test.
 */
#include "app/online_downloads.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <zip.h>

#include "foundation/event_log.h"
#include "foundation/general_type.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "recorded_boxes.h"
#include "foundation/program_end.h"
#include "foundation/program_folder.h"
#include "http_stub.h"
#include "test_support.h"

namespace {

// A name ending in a slash with empty data, such as "filters/sub/", stands for a folder in the
// archive.
struct TEntry {
    const char* Name;
    QByteArray Data;
};

// A zip archive made here with libzip; entries stored uncompressed so that
// a test can damage an entry's bytes in place.
void MakeZip(const QString& path, const std::vector<TEntry>& entries)
{
    QFile::remove(path);
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // A failed ASSERT leaves this function only, not the test that called it; the caller goes on
    // and meets the missing archive in its own checks.
    ASSERT_NE(archive, nullptr);
    for (const TEntry& e : entries) {
        // The last argument 0 leaves the buffer with the caller, and libzip reads it only while
        // closing, so the entries must stay alive and unchanged until zip_close below has
        // returned.
        zip_source_t* source = zip_source_buffer(archive, e.Data.constData(), static_cast<zip_uint64_t>(e.Data.size()), 0);
        ASSERT_NE(source, nullptr);
        // No overwrite flag is given, so a name listed twice in one archive fails here instead of
        // replacing the first entry.
        const zip_int64_t index = zip_file_add(archive, e.Name, source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(archive);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // The archive reaches the disk only in this call, so an error in writing shows here and not at
    // the adds above.
    ASSERT_EQ(zip_close(archive), 0);
}

// Goes by way of a file in a temporary folder, because MakeZip writes to a path. The bytes can
// then be served by the stub or damaged by a test.
QByteArray ZipBytes(const std::vector<TEntry>& entries)
{
    const QString path = MakeTempDir(QStringLiteral("zipbytes")) + QStringLiteral("/a.zip");
    MakeZip(path, entries);
    return ReadAll(path);
}

// A file that is missing or can't be opened gives empty bytes, so a comparison with expected
// content fails without ending the test. It can't tell a missing file from an empty one; tests
// that need the difference ask QFile::exists.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A fresh program folder and the update-server setting for one test.
class OnlineDownloadsRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageBoxPresenter(&Boxes);
        // The old values are read before the new ones are set, as TearDown needs them to put the
        // process back as it was.
        FOldFolder = ProgramFolder();
        FOldType = ApplicationType();
        SetApplicationType(atOrbanel);
        Folder = MakeTempDir(QStringLiteral("online"));
        SetProgramFolder(Folder);
    }
    void TearDown() override
    {
        // The setting is kept outside the program folder and outlives the process, so an address
        // left here would reach the next test, and NoServerSetDoesNothing counts on finding none.
        Settings().remove(QLatin1String(UpdateServerSettingKey));
        SetProgramFolder(FOldFolder);
        SetApplicationType(FOldType);
        // Boxes ends with the fixture, so the presenter must not go on pointing at it.
        SetMessageBoxPresenter(nullptr);
    }
    // QSettings can't be copied; returning a temporary works because C++17 builds it directly in
    // the caller. Each call opens the same store, so a value set through one object is seen by the
    // next.
    static QSettings Settings() { return QSettings(QStringLiteral("Veltara"), QStringLiteral("Orbanel")); }
    // Reads the log anew at each call. Without a log file the text is empty, and a check that it
    // contains something fails.
    QString Log() const { return QString::fromLatin1(FileBytes(EventLog::LogFileName())); }

    // Starts as the program's start-up does and waits for the end.
    void RunDownloads()
    {
        TOnlineDownloads* downloads = StartOnlineDownloads(&FOwner);
        // Null means that no usable server is set, so there would be no signal to wait for.
        ASSERT_NE(downloads, nullptr);
        // The spy is connected after the start, so Finished has to come from the event loop later;
        // a signal sent during the start itself would be missed and the wait would run out.
        QSignalSpy done(downloads, &TOnlineDownloads::Finished);
        // The wait runs the event loop, which the network traffic needs to move on, and gives up
        // after 20 seconds.
        ASSERT_TRUE(done.wait(20000));
    }

    QString Folder;
    TRecordedBoxes Boxes{QStringLiteral(": ")};

private:
    // Lives as long as the fixture, so one test can start several runs with the same owner.
    QObject FOwner;
    QString FOldFolder;
    TApplicationType FOldType = atInvalid;
};

}  // namespace

TEST(OnlineDownloads, ServerAddressAndAllowedUrls)
{
    const QUrl server = UpdateServerUrl(QStringLiteral("http://updates.example.com:8080"));
    // An address without a path comes back with "/" as its path, while the port stays.
    ASSERT_EQ(server.toString(), QStringLiteral("http://updates.example.com:8080/"));
    // A refused setting gives an empty QUrl. Accepted are http and https in either letter case,
    // also with a base path; blank text, other schemes, a missing scheme and a user name in the
    // address are refused.
    struct {
        const char* Setting;
        bool Valid;
    } settings[] = {
        {"", false},
        {"   ", false},
        {"ftp://updates.example.com", false},
        {"file:///etc", false},
        {"updates.example.com", false},  // no scheme
        {"https://user:pw@updates.example.com", false},
        {"https://updates.example.com/base", true},
        {"HTTP://Updates.Example.com", true},
    };
    for (const auto& c : settings)
        EXPECT_EQ(!UpdateServerUrl(QString::fromLatin1(c.Setting)).isEmpty(), c.Valid) << c.Setting;

    // Host and port must match the server's, but the scheme may be either http or https: https on
    // port 8080 passes against the http server. An http address without a port means 80, which is
    // not 8080. A host that merely begins with the server's name is another host.
    struct {
        const char* Url;
        bool Allowed;
    } urls[] = {
        {"http://updates.example.com:8080/updates/filters/filters.zip", true},
        {"https://UPDATES.example.com:8080/updates/x", true},
        {"http://updates.example.com/updates/x", false},  // other port
        {"http://evil.example.com:8080/updates/x", false},
        {"http://updates.example.com.evil.org:8080/x", false},
        {"ftp://updates.example.com:8080/x", false},
        {"file:///updates/x", false},
        {"http://me@updates.example.com:8080/x", false},
    };
    for (const auto& c : urls)
        EXPECT_EQ(IsAllowedDownloadUrl(QUrl(QString::fromLatin1(c.Url)), server), c.Allowed) << c.Url;
}

TEST(OnlineDownloads, ArchiveEntryNames)
{
    // Both slashes separate parts, and "." and empty parts drop out, so "./x//y.pdf" becomes
    // "x/y.pdf". Dots inside a longer part are harmless to the result: "a..b/c..pdf" stays as it
    // is. Climbing above the start, a leading slash or a drive letter refuses the name, and so
    // does a name with nothing left, such as "./".
    struct {
        const char* Name;
        const char* Path;  // "" when refused
    } cases[] = {
        {"A.HRF", "A.HRF"},
        {"filters/A.HRF", "filters/A.HRF"},
        {"filters\\A.HRF", "filters/A.HRF"},
        {"./x//y.pdf", "x/y.pdf"},
        {"a..b/c..pdf", "a..b/c..pdf"},
        {"../evil", ""},
        {"a/../../evil", ""},
        {"a\\..\\..\\evil", ""},
        {"..", ""},
        {"/etc/passwd", ""},
        {"\\windows\\evil", ""},
        {"C:\\evil.exe", ""},
        {"c:evil", ""},
        {"", ""},
        {"./", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeArchiveEntryPath(QString::fromLatin1(c.Name)), QString::fromLatin1(c.Path)) << c.Name;
}

TEST(OnlineDownloads, VersionLines)
{
    // In "1.9.0" against "2.0.0" the middle number went up from 0 to 9, which is enough although
    // the first went down. In "1.1.3" against "1.2.3" none went up. A side without three whole
    // numbers gives Ok false and is never newer.
    struct {
        const char* Online;
        const char* Local;
        bool Newer;
        bool Ok;
    } cases[] = {
        {"1.3.0", "1.2.9", true, true},  {"1.2.10", "1.2.9", true, true}, {"2.0.0", "1.9.9", true, true},
        {"1.2.9", "1.2.9", false, true}, {" 1.2.3 ", "1.2.2", true, true},
        // Each number by itself: one that went up counts, whatever the others did.
        {"1.9.0", "2.0.0", true, true},  {"1.2.9", "1.3.0", true, true},  {"0.0.1", "5.5.0", true, true},
        {"1.2.3", "1.2.4", false, true}, {"1.1.3", "1.2.3", false, true}, {"0.9.9", "1.9.9", false, true},
        {"1.2", "1.0.0", false, false},  {"1.2.x", "1.0.0", false, false}, {"1.3.0", "", false, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a call that doesn't set it fails the
        // check below.
        bool ok = !c.Ok;
        EXPECT_EQ(IsNewerVersion(QString::fromLatin1(c.Online), QString::fromLatin1(c.Local), &ok), c.Newer)
            << c.Online << " / " << c.Local;
        EXPECT_EQ(ok, c.Ok) << c.Online << " / " << c.Local;
    }
}

TEST(OnlineDownloads, UnpackKeepsFoldersAndRefusesEscapingEntries)
{
    const QString dir = MakeTempDir(QStringLiteral("unpack"));
    const QString target = dir + QStringLiteral("/target");
    WriteTestBytes(target + QStringLiteral("/Filters/A.HRF"), "old");
    const QString zip = dir + QStringLiteral("/filters.zip");
    MakeZip(zip, {{"filters/A.HRF", "new A"},
                  {"filters/sub/", {}},
                  {"filters/sub/B.HRF", "B"},
                  {"../evil", "x"},
                  {"filters/../../evil2", "x"},
                  {"/tmp/evil3", "x"}});

    TUnpackOptions options;
    // The archive says "filters" and the disk has "Filters". The spelling given here sends the
    // entries into the existing folder; on a file system that tells case apart, a second folder
    // would otherwise appear beside it.
    options.FolderSpellings = {QStringLiteral("Filters")};
    const TUnpackResult r = UnpackZipArchive(zip, target, options);
    // Refused entries don't make the archive fail; the others are still unpacked.
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    // Extracted lists files only, so "filters/sub/" is not in it, and its paths carry the spelling
    // used on disk. Refused keeps the names as the archive has them.
    EXPECT_EQ(r.Extracted, QStringList({"Filters/A.HRF", "Filters/sub/B.HRF"}));
    EXPECT_EQ(r.Refused, QStringList({"../evil", "filters/../../evil2", "/tmp/evil3"}));
    EXPECT_EQ(FileBytes(target + QStringLiteral("/Filters/A.HRF")), QByteArray("new A"));
    EXPECT_EQ(FileBytes(target + QStringLiteral("/Filters/sub/B.HRF")), QByteArray("B"));
    // Joined to the target without a check, "../evil" and "filters/../../evil2" would both land in
    // dir, one level above the target.
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/evil")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/evil2")));
    // No temporary folder is left behind.
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"Filters"}));
}

TEST(OnlineDownloads, DamagedArchiveChangesNothing)
{
    const QString dir = MakeTempDir(QStringLiteral("damaged"));
    const QString target = dir + QStringLiteral("/target");
    WriteTestBytes(target + QStringLiteral("/A.HRF"), "old A");
    WriteTestBytes(target + QStringLiteral("/B.HRF"), "old B");
    bool prepared = false;
    TUnpackOptions options;
    // The flag is never reset between the cases, so one call of Prepare for any damaged archive
    // shows. It staying false means the damage was found before the target was to be made ready.
    options.Prepare = [&prepared] { prepared = true; };

    const QByteArray good = ZipBytes({{"A.HRF", "new A"}, {"B.HRF", "new B, long enough to find"}});
    QByteArray badCrc = good;
    // The text is found as it stands because the entry is stored uncompressed. It lies in the
    // second entry, so the first one still reads well.
    const qsizetype at = badCrc.indexOf("long enough");
    ASSERT_GT(at, 0);
    // One byte is exchanged for another, so sizes and offsets in the archive stay right and the
    // check sum alone gives the damage away.
    badCrc[at] = 'L';  // the entry's check sum no longer matches
    struct {
        const char* What;
        // A zip keeps its directory at the end, so the first half of one has lost it.
        QByteArray Bytes;
    } cases[] = {{"bad check sum", badCrc}, {"truncated", good.left(good.size() / 2)}, {"not a zip", "hello"}};
    for (const auto& c : cases) {
        const QString zip = dir + QStringLiteral("/x.zip");
        WriteTestBytes(zip, c.Bytes);
        const TUnpackResult r = UnpackZipArchive(zip, target, options);
        EXPECT_FALSE(r.Ok) << c.What;
        EXPECT_TRUE(r.Error.contains(zip)) << c.What << ": " << r.Error.toStdString();
        EXPECT_FALSE(prepared) << c.What;
        // The first entry was good, but the archive as a whole was not.
        EXPECT_EQ(FileBytes(target + QStringLiteral("/A.HRF")), QByteArray("old A")) << c.What;
        EXPECT_EQ(FileBytes(target + QStringLiteral("/B.HRF")), QByteArray("old B")) << c.What;
        // Two names, A.HRF and B.HRF, mean that no temporary folder was left, hidden ones
        // included.
        EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2) << c.What;
    }
}

TEST_F(OnlineDownloadsRun, NoServerSetDoesNothing)
{
    EXPECT_EQ(StartOnlineDownloads(nullptr), nullptr);
    Settings().setValue(QLatin1String(UpdateServerSettingKey), QStringLiteral("ftp://updates.example.com"));
    // An unusable address gives null just as a missing one does, but it is also logged, with the
    // text that was set.
    EXPECT_EQ(StartOnlineDownloads(nullptr), nullptr);
    EXPECT_TRUE(Log().contains(QStringLiteral("\"ftp://updates.example.com\" is not an http or https address")));
    EXPECT_TRUE(QDir(Folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                    .filter(QStringLiteral("download"))
                    .isEmpty());
}

TEST_F(OnlineDownloadsRun, DownloadsFiltersAndNewHelpFilesFromTheServer)
{
    THttpStub stub;
    stub.Files[QStringLiteral("/updates/filters/filters.zip")] =
        ZipBytes({{"filters/NEW.HRF", "new filter"}, {"filters/../../evil", "x"}});
    // Only the first line is the version: the local file ends as "1.4.0" without the notes.
    stub.Files[QStringLiteral("/updates/orbanel/NewHelpFiles/LastHelpFileUpdate.txt")] = "1.4.0\r\nnotes\r\n";
    stub.Files[QStringLiteral("/updates/orbanel/NewHelpFiles/hlp.zip")] = ZipBytes({{"Manual.pdf", "%PDF new"}});
    WriteTestBytes(Folder + QStringLiteral("/Filters/OLD.HRF"), "old filter");
    WriteTestBytes(Folder + QStringLiteral("/Filters/keep.txt"), "not a filter");
    WriteTestBytes(Folder + QStringLiteral("/Hlp/Old.pdf"), "%PDF old");
    WriteTestBytes(Folder + QStringLiteral("/LastHelpFileUpdate.txt"), "1.3.9\r\n");
    // The start decides by this setting whether there is anything to do, so it has to be stored
    // before RunDownloads.
    Settings().setValue(QLatin1String(UpdateServerSettingKey), stub.Base());

    RunDownloads();

    // The whole list is compared, so order counts: the filters first, then the small version text,
    // and the manuals' archive only once the version proved newer and the question was answered.
    EXPECT_EQ(stub.Requests, QStringList({"/updates/filters/filters.zip",
                                          "/updates/orbanel/NewHelpFiles/LastHelpFileUpdate.txt",
                                          "/updates/orbanel/NewHelpFiles/hlp.zip"}));
    EXPECT_EQ(FileBytes(Folder + QStringLiteral("/Filters/NEW.HRF")), QByteArray("new filter"));
    // New filters replace the old set of .HRF files, while a file of another kind in the same
    // folder stays.
    EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("/Filters/OLD.HRF")));
    EXPECT_TRUE(QFile::exists(Folder + QStringLiteral("/Filters/keep.txt")));
    // From the program folder, "filters/../../evil" would end up in the folder above it.
    EXPECT_FALSE(QFile::exists(QFileInfo(Folder).absolutePath() + QStringLiteral("/evil")));
    EXPECT_EQ(FileBytes(Folder + QStringLiteral("/Hlp/Manual.pdf")), QByteArray("%PDF new"));
    EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("/Hlp/Old.pdf")));
    EXPECT_EQ(FileBytes(Folder + QStringLiteral("/LastHelpFileUpdate.txt")), QByteArray("1.4.0\r\n"));
    EXPECT_EQ(Boxes.Shown, QStringList(QStringLiteral(
                               "Manual Update: There are new help manuals available. Do you want to download?")));
    EXPECT_TRUE(Log().contains(QStringLiteral("unsafe entry \"filters/../../evil\" skipped")));
    // Nothing temporary is left beside the program.
    for (const QString& name : QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
}

// Declined manuals are not fetched, and not offered again: their version is noted.
TEST_F(OnlineDownloadsRun, DeclinedManualsAreNotFetchedNorOfferedAgain)
{
    THttpStub stub;
    stub.Files[QStringLiteral("/updates/orbanel/NewHelpFiles/LastHelpFileUpdate.txt")] = "1.4.0\r\n";
    stub.Files[QStringLiteral("/updates/orbanel/NewHelpFiles/hlp.zip")] = ZipBytes({{"Manual.pdf", "%PDF new"}});
    WriteTestBytes(Folder + QStringLiteral("/Hlp/Old.pdf"), "%PDF old");
    WriteTestBytes(Folder + QStringLiteral("/LastHelpFileUpdate.txt"), "1.3.9\r\n");
    Settings().setValue(QLatin1String(UpdateServerSettingKey), stub.Base());
    // The stub has no filters archive in this test, so the question about the manuals also shows
    // that a failed filters download doesn't stop the second part.
    Boxes.Answer = IDCANCEL;

    RunDownloads();
    EXPECT_FALSE(stub.Requests.contains(QStringLiteral("/updates/orbanel/NewHelpFiles/hlp.zip")));
    EXPECT_EQ(FileBytes(Folder + QStringLiteral("/Hlp/Old.pdf")), QByteArray("%PDF old"));
    // The server's version is written although nothing was fetched, and this is what keeps the
    // question from coming again.
    EXPECT_EQ(FileBytes(Folder + QStringLiteral("/LastHelpFileUpdate.txt")), QByteArray("1.4.0\r\n"));
    EXPECT_EQ(Boxes.Shown.size(), 1);

    // The second run compares 1.4.0 with the noted 1.4.0, finds nothing newer and asks nothing, so
    // the count of boxes stays at 1.
    RunDownloads();
    EXPECT_EQ(Boxes.Shown.size(), 1);
}

// The question closed by the program's end was not declined: nothing is
// fetched, and the manuals are offered again at the next start.
TEST_F(OnlineDownloadsRun, ManualsQuestionClosedByTheProgramsEndIsNoDecline)
{
    THttpStub stub;
    stub.Files[QStringLiteral("/updates/orbanel/NewHelpFiles/LastHelpFileUpdate.txt")] = "1.4.0\r\n";
    stub.Files[QStringLiteral("/updates/orbanel/NewHelpFiles/hlp.zip")] = ZipBytes({{"Manual.pdf", "%PDF new"}});
    WriteTestBytes(Folder + QStringLiteral("/LastHelpFileUpdate.txt"), "1.3.9\r\n");
    Settings().setValue(QLatin1String(UpdateServerSettingKey), stub.Base());
    Boxes.Answer = IDCANCEL;
    // The box answers cancel just as in the declined test; this call is the one thing that makes
    // the answer no decline.
    SetProgramEndUnderWay();

    RunDownloads();
    // Reached even if the run failed, since its ASSERT leaves RunDownloads only. Without the reset
    // the program's end would still be under way for the tests that follow.
    ResetGlobals("foundation");
    EXPECT_FALSE(stub.Requests.contains(QStringLiteral("/updates/orbanel/NewHelpFiles/hlp.zip")));
    EXPECT_EQ(FileBytes(Folder + QStringLiteral("/LastHelpFileUpdate.txt")), QByteArray("1.3.9\r\n"));
}

TEST_F(OnlineDownloadsRun, FailedOrUnneededDownloadsChangeNothing)
{
    THttpStub stub;
    // No filters archive on the server (404), the help version unchanged.
    stub.Files[QStringLiteral("/updates/orbanel/NewHelpFiles/LastHelpFileUpdate.txt")] = "1.3.9\r\n";
    stub.Files[QStringLiteral("/updates/orbanel/NewHelpFiles/hlp.zip")] = ZipBytes({{"Manual.pdf", "%PDF new"}});
    WriteTestBytes(Folder + QStringLiteral("/Filters/OLD.HRF"), "old filter");
    WriteTestBytes(Folder + QStringLiteral("/Hlp/Old.pdf"), "%PDF old");
    WriteTestBytes(Folder + QStringLiteral("/LastHelpFileUpdate.txt"), "1.3.9\r\n");
    Settings().setValue(QLatin1String(UpdateServerSettingKey), stub.Base());

    RunDownloads();

    // 1.3.9 against 1.3.9 is not newer, so the manuals' archive is not asked for although the
    // server has it.
    EXPECT_EQ(stub.Requests, QStringList({"/updates/filters/filters.zip",
                                          "/updates/orbanel/NewHelpFiles/LastHelpFileUpdate.txt"}));
    EXPECT_EQ(FileBytes(Folder + QStringLiteral("/Filters/OLD.HRF")), QByteArray("old filter"));
    EXPECT_EQ(FileBytes(Folder + QStringLiteral("/Hlp/Old.pdf")), QByteArray("%PDF old"));
    EXPECT_TRUE(Log().contains(QStringLiteral("Online download failed: ") + stub.Base() +
                               QStringLiteral("/updates/filters/filters.zip")));

    // A redirect off the update server is not followed.
    stub.Files[QStringLiteral("/elsewhere/filters.zip")] = ZipBytes({{"filters/NEW.HRF", "x"}});
    // Only the host name differs: localhost leads to the same machine, so the stub would see and
    // record the request if the redirect were followed. The host is compared as a name, and that
    // is enough to refuse it.
    stub.Redirects[QStringLiteral("/updates/filters/filters.zip")] =
        stub.Base().replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost")).toLatin1() +
        "/elsewhere/filters.zip";
    RunDownloads();
    EXPECT_FALSE(stub.Requests.contains(QStringLiteral("/elsewhere/filters.zip")));
    EXPECT_TRUE(Log().contains(QStringLiteral("redirect to http://localhost:")));
    EXPECT_EQ(FileBytes(Folder + QStringLiteral("/Filters/OLD.HRF")), QByteArray("old filter"));
    EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("/Filters/NEW.HRF")));

    // A damaged help archive: the manuals and the version noted stay.
    stub.Files[QStringLiteral("/updates/orbanel/NewHelpFiles/LastHelpFileUpdate.txt")] = "1.5.0\r\n";
    // Begins with the mark of a zip entry but has no directory, so it is fetched and then fails in
    // unpacking.
    stub.Files[QStringLiteral("/updates/orbanel/NewHelpFiles/hlp.zip")] = "PK\x03\x04 broken";
    RunDownloads();
    EXPECT_EQ(stub.Requests.last(), QStringLiteral("/updates/orbanel/NewHelpFiles/hlp.zip"));
    EXPECT_EQ(FileBytes(Folder + QStringLiteral("/Hlp/Old.pdf")), QByteArray("%PDF old"));
    // The new version is noted only after the manuals were unpacked; 1.5.0 written here would keep
    // them from being offered again.
    EXPECT_EQ(FileBytes(Folder + QStringLiteral("/LastHelpFileUpdate.txt")), QByteArray("1.3.9\r\n"));
}
