#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QLockFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/event_log.h"
#include "foundation/part_file_write.h"
#include "foundation/settings_sync.h"
#include "foundation/process_identity.h"
#include "foundation/program_folder.h"
#include "foundation/text_codec.h"
#include "foundation/turn_file.h"
#include "test_support.h"

namespace {

// Writers of one file at once, each through the file's one temporary: a
// writer that opened the temporary another then renamed over the file
// opens it anew instead of writing into the file or failing. Every write
// succeeds, the file is one writer's bytes whole, and nothing stays beside
// it.
TEST(PartFileWrite, WritersAtOnceEachWriteTheFileWhole)
{
    const QString dir = MakeTempDir(QStringLiteral("part_write"));
    const QString file = dir + QStringLiteral("/shared.INI");
    constexpr int Writers = 4;
    constexpr int Rounds = 40;
    const auto bytesOf = [](int AWriter) { return QByteArray(2000 + 37 * AWriter, static_cast<char>('a' + AWriter)); };
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < Rounds; ++i) {
                try {
                    WriteFileThroughPart(file, bytesOf(w));
                } catch (const EFileError&) {
                    ++failures;
                }
            }
        });
    for (std::thread& t : writers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    const QByteArray last = ReadAll(file);
    ASSERT_FALSE(last.isEmpty());
    EXPECT_EQ(last, bytesOf(last[0] - 'a'));
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("shared.INI")});
}

}  // namespace

namespace {

// A file that cannot grow any more (as on a full disk; here a limit of the
// file's size) takes a write short: the rest is written on, so a failure
// carries the system's own reason, never an unknown error.
TEST(PartFileWrite, AWriteCutShortCarriesTheSystemsReason)
{
    const QString path = MakeTempDir(QStringLiteral("part_write_short")) + QStringLiteral("/big.DAT");
    int reason[2];
    ASSERT_EQ(::pipe(reason), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        QFile file(path);
        QByteArray said = "not opened";
        if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            said = WriteWhole(file, QByteArray(5000, 'x')) ? QByteArray("written") : file.errorString().toUtf8();
        (void)!::write(reason[1], said.constData(), static_cast<size_t>(said.size()));
        ::_exit(0);
    }
    ::close(reason[1]);
    QByteArray said;
    char block[256];
    for (ssize_t n; (n = ::read(reason[0], block, sizeof block)) > 0;)
        said.append(block, n);
    ::close(reason[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(QString::fromUtf8(said), ErrnoText(EFBIG));
}

}  // namespace

namespace {

// Keys and values as text (readable when a comparison fails).
using TSettingsText = std::map<std::string, std::string>;

// The per-user settings of one case in folders of its own: the user's
// (where the organisation-wide file lies beside the program's folder) and
// the system-wide one. The run's folders are back when it ends.
class SettingsFolders {
public:
    explicit SettingsFolders(const QString& ADir)
        : User(ADir + QStringLiteral("/user")), System(ADir + QStringLiteral("/system"))
    {
        Place(User, System);
    }
    ~SettingsFolders()
    {
        const QString run = qEnvironmentVariable("ORBANEL_TEST_TMP");
        Place(run + QStringLiteral("/settings"), run + QStringLiteral("/system"));
    }
    SettingsFolders(const SettingsFolders&) = delete;
    SettingsFolders& operator=(const SettingsFolders&) = delete;

    QString File() const { return User + QStringLiteral("/Veltara/Orbanel.conf"); }
    QString Organisation() const { return User + QStringLiteral("/Veltara.conf"); }
    QString SystemWide() const { return System + QStringLiteral("/Veltara/Orbanel.conf"); }

    const QString User;
    const QString System;

private:
    static void Place(const QString& AUser, const QString& ASystem)
    {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, AUser);
            QSettings::setPath(format, QSettings::SystemScope, ASystem);
        }
    }
};

// The settings AFile holds on the disk, read through a copy under a name
// never read before (Qt would answer a name it read from memory).
TSettingsText OnDisk(const QString& AFile)
{
    static int reads = 0;
    const QString copy = QDir::tempPath() + QStringLiteral("/on-disk-%1.conf").arg(++reads);
    WriteTestBytes(copy, ReadAll(AFile));
    TSettingsText text;
    {
        const QSettings read(copy, QSettings::IniFormat);
        for (const QString& key : read.allKeys())
            text[key.toStdString()] = read.value(key).toString().toStdString();
    }
    QFile::remove(copy);
    return text;
}

// What the settings object has for its own file (not the files it falls back to).
TSettingsText OwnSettings(QSettings& ASettings)
{
    ASettings.setFallbacksEnabled(false);
    TSettingsText text;
    for (const QString& key : ASettings.allKeys())
        text[key.toStdString()] = ASettings.value(key).toString().toStdString();
    ASettings.setFallbacksEnabled(true);
    return text;
}

std::string Entries(const QString& AFolder)
{
    return QDir(AFolder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .join(QLatin1Char(' '))
        .toStdString();
}

// The writer's name (OwnWriterName) of a process of this computer and
// process space that has ended: one forked here for it.
QString GoneWriterName()
{
    return InChildAsIs([] { return OwnWriterName(); });
}

// The per-user settings are written checked: the program's own file is read
// back from the disk and must hold what the program has for it, neither the
// keys of the files it falls back to nor a remembered earlier read. A sync
// that did not hold leaves the earlier file byte for byte and tells so
// truthfully; nothing of any sync stays beside the file; and once there is
// room the same settings object writes whole again.
TEST(PartFileWrite, PerUserSettingsAreReadBackFromTheirOwnFile)
{
    QByteArray earlier = "[Port]\nName=/dev/ttyUSB0\n\n[Recent]\n";
    for (int i = 0; earlier.size() < 400; ++i)
        earlier += "File" + QByteArray::number(i) + "=/data/measurement" + QByteArray::number(i) + ".DAT\n";
    const QByteArray organisation = "[General]\nShared=from the organisation\n";
    const QByteArray systemWide = "[Recorder]\nDefault=from the system\n";

    struct TOutcome {
        bool Kept = true;
        QString Told;
        TSettingsText Set;  // what the program set
    };
    struct TCase {
        const char* Name;
        bool Organisation;  // an organisation-wide file beside the program's folder
        bool SystemWide;  // a system-wide file
        // In a file system in memory (where there is one): there a sync is
        // quicker than the clock's tick, so files of one size look alike.
        bool InMemory;
        std::function<TOutcome(QSettings&, const QString& AFile)> Run;
        const char* Told;  // the text of a sync that did not hold (%1 the file); empty when it holds
    };
    const auto setAndSync = [](QSettings& ASettings, const TSettingsText& ASet) {
        TOutcome out;
        out.Set = ASet;
        out.Kept = ChangeSettingsLogged(ASettings, [&ASet](QSettings& AChanged) {
            for (const auto& [key, value] : ASet)
                AChanged.setValue(QString::fromStdString(key), QString::fromStdString(value));
        }, &out.Told);
        // Kept, the object sees the change; refused, nothing of it.
        for (const auto& [key, value] : ASet)
            EXPECT_EQ(ASettings.value(QString::fromStdString(key)).toString().toStdString() == value, out.Kept)
                << key;
        return out;
    };
    const TSettingsText recorder{{"Recorder/Type", "Tavik CTD"}};
    const TCase cases[] = {
        {"an organisation-wide file of its own key", true, false, false,
         [&](QSettings& ASettings, const QString&) {
             const TOutcome out = setAndSync(ASettings, recorder);
             EXPECT_EQ(ASettings.value(QStringLiteral("Shared")).toString().toStdString(), "from the organisation");
             return out;
         },
         ""},
        {"a system-wide file of its own key", false, true, false,
         [&](QSettings& ASettings, const QString&) {
             const TOutcome out = setAndSync(ASettings, recorder);
             EXPECT_EQ(ASettings.value(QStringLiteral("Recorder/Default")).toString().toStdString(), "from the system");
             return out;
         },
         ""},
        {"two settings objects syncing files of one size at once", true, true, true,
         [&](QSettings& ASettings, const QString& AFile) {
             QSettings other(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
             TOutcome out;
             qint64 size = -1;
             for (int i = 0; i < 20 && out.Kept; ++i) {
                 const TSettingsText port{{"Port/Name", "/dev/ttyS" + std::to_string(i % 2)}};
                 out = setAndSync(i % 2 == 0 ? ASettings : other, port);
                 EXPECT_TRUE(out.Kept) << "sync " << i << ": " << out.Told.toStdString();
                 EXPECT_EQ(OnDisk(AFile)["Port/Name"], port.at("Port/Name")) << "sync " << i;
                 // Both objects see the file as it is, though it looks the same to Qt.
                 EXPECT_EQ(other.value(QStringLiteral("Port/Name")).toString().toStdString(), port.at("Port/Name"))
                     << "sync " << i;
                 if (size >= 0) {
                     EXPECT_EQ(QFileInfo(AFile).size(), size) << "sync " << i;
                 }
                 size = QFileInfo(AFile).size();
             }
             return out;
         },
         ""},
        {"a sync Qt refuses before it replaces the file (its lock cannot be written)", true, false, false,
         [&](QSettings& ASettings, const QString&) {
             const FileSizeLimit full(10);
             return setAndSync(ASettings, recorder);
         },
         "The settings could not be kept: the settings file %1 cannot be written: File too large. "
         "The earlier settings file is kept as it was."},
        {"a change to a file with a line Qt cannot make out (a section without its \"]\")", false, false, false,
         [&](QSettings& ASettings, const QString& AFile) {
             WriteTestBytes(AFile, earlier + "[Other\nKey=1\n");
             TOutcome out;
             out.Set = recorder;
             out.Kept = ChangeSettingsLogged(ASettings, [](QSettings& AChanged) {
                 AChanged.setValue(QStringLiteral("Recorder/Type"), QStringLiteral("Tavik CTD"));
             }, &out.Told);
             // Written whole again: the line is one Qt makes out now.
             EXPECT_EQ(OnDisk(AFile)["Other/Key"], "1");
             return out;
         },
         ""},
        {"\"Remember this setting\" on a full disk", false, false, false,
         [&](QSettings& ASettings, const QString&) {
             const FileSizeLimit full(earlier.size() + 8);
             return setAndSync(ASettings, {{"Connection Wizard/Startup", "2"}});
         },
         "The settings could not be kept: the settings file %1 was not written whole. "
         "The earlier settings file is kept as it was."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<QTemporaryDir> inMemory;
        if (c.InMemory)
            inMemory = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/orbanel-settings-XXXXXX"));
        const SettingsFolders folders(inMemory && inMemory->isValid() ? inMemory->path()
                                                                      : MakeTempDir(QStringLiteral("settings_sync")));
        const QString file = folders.File();
        WriteTestBytes(file, earlier);
        if (c.Organisation)
            WriteTestBytes(folders.Organisation(), organisation);
        if (c.SystemWide)
            WriteTestBytes(folders.SystemWide(), systemWide);
        const std::string userEntries = Entries(folders.User);
        const std::string systemEntries = Entries(folders.System);

        QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        ASSERT_EQ(settings.fileName(), file);
        const TOutcome out = c.Run(settings, file);
        const bool holds = *c.Told == 0;
        EXPECT_EQ(out.Kept, holds) << out.Told.toStdString();
        EXPECT_TRUE(settings.fallbacksEnabled());
        if (holds) {
            TSettingsText disk = OnDisk(file);
            for (const auto& [key, value] : out.Set)
                EXPECT_EQ(disk[key], value) << key;
            EXPECT_EQ(disk["Recent/File0"], "/data/measurement0.DAT");
            EXPECT_FALSE(disk.count("Shared"));
            EXPECT_FALSE(disk.count("Recorder/Default"));
        } else {
            EXPECT_EQ(ReadAll(file), earlier);
            EXPECT_EQ(out.Told.toStdString(), QString::fromLatin1(c.Told).arg(file).toStdString());
        }
        EXPECT_EQ(Entries(folders.User + QStringLiteral("/Veltara")), "Orbanel.conf");
        EXPECT_EQ(Entries(folders.User), userEntries);
        EXPECT_EQ(Entries(folders.System), systemEntries);
        if (c.Organisation) {
            EXPECT_EQ(ReadAll(folders.Organisation()), organisation);
        }
        if (c.SystemWide) {
            EXPECT_EQ(ReadAll(folders.SystemWide()), systemWide);
        }

        // With room again, the same object's change holds, and the file is
        // what the object has for it.
        QString told;
        EXPECT_TRUE(ChangeSettingsLogged(settings, [](QSettings& AChanged) {
            AChanged.setValue(QStringLiteral("Port/Speed"), QStringLiteral("9600"));
        }, &told)) << told.toStdString();
        EXPECT_EQ(OnDisk(file), OwnSettings(settings));
        EXPECT_EQ(OnDisk(file)["Port/Speed"], "9600");
        EXPECT_EQ(Entries(folders.User + QStringLiteral("/Veltara")), "Orbanel.conf");
    }
}

// What syncs killed before their end left beside the file (an earlier file
// kept aside, a link read back) goes at the next sync that holds; names
// that are not a sync's own stay. A name carries its sync's process and
// process space: one of a process of this space that runs (this one) stays,
// and so does one of another space (its number means nothing here) while
// it is young.
TEST(PartFileWrite, LeftoversOfKilledSyncsGoAtTheNextSync)
{
    const SettingsFolders folders(MakeTempDir(QStringLiteral("settings_leftovers")));
    const QString file = folders.File();
    WriteTestBytes(file, "[Port]\nName=/dev/ttyS0\n");
    const QString gone = GoneWriterName();
    ASSERT_FALSE(gone.isEmpty());
    const QString live = QStringLiteral(".before-sync-%1-4").arg(OwnWriterName());
    // This computer in a process name space of another number, the gone
    // process's number.
    const QString computer = OwnProcessSpace().left(OwnProcessSpace().lastIndexOf(QLatin1Char('n')));
    const QString otherSpace =
        QStringLiteral(".read-back-%1n1-%2-1234-5").arg(computer, gone.section(QLatin1Char('-'), 1, 1));
    for (const QString& left : {QStringLiteral(".before-sync-4242-1"), QStringLiteral(".read-back-4242-2"),
                                QStringLiteral(".before-sync-1-17"), QStringLiteral(".before-sync-%1-3").arg(gone),
                                live, otherSpace})
        WriteTestBytes(file + left, "[Port]\nName=/dev/ttyS1\n");
    WriteTestBytes(file + QStringLiteral(".before-sync-mine"), "the user's");
    WriteTestBytes(file + QStringLiteral(".read-back-4242-2.txt"), "the user's");
    // Scratch folders of refusals beside the file: a gone writer's goes
    // with what it holds, a live one's stays.
    const QString folder = folders.User + QStringLiteral("/Veltara/");
    const QString goneScratch = QStringLiteral("orbanel-refused-%1-AbC123").arg(gone);
    const QString liveScratch = QStringLiteral("orbanel-refused-%1-AbC123").arg(OwnWriterName());
    for (const QString& scratch : {goneScratch, liveScratch}) {
        WriteTestBytes(folder + scratch + QStringLiteral("/Orbanel.conf"), "[Refused]\nKey=1\n");
        ASSERT_EQ(::chmod(QFile::encodeName(folder + scratch).constData(), 0700), 0);
    }

    QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    QString told;
    ASSERT_TRUE(ChangeSettingsLogged(settings, [](QSettings& AChanged) {
        AChanged.setValue(QStringLiteral("Recorder/Type"), QStringLiteral("Tavik CTD"));
    }, &told)) << told.toStdString();
    EXPECT_EQ(OnDisk(file)["Recorder/Type"], "Tavik CTD");
    EXPECT_EQ(OnDisk(file)["Port/Name"], "/dev/ttyS0");
    QStringList left{QStringLiteral("Orbanel.conf"), QStringLiteral("Orbanel.conf.before-sync-mine"),
                     QStringLiteral("Orbanel.conf.read-back-4242-2.txt"), QStringLiteral("Orbanel.conf") + live,
                     QStringLiteral("Orbanel.conf") + otherSpace, liveScratch};
    left.sort(Qt::CaseInsensitive);
    EXPECT_EQ(Entries(folders.User + QStringLiteral("/Veltara")), left.join(QLatin1Char(' ')).toStdString());
}

// A lock another process takes (AHold, run in a child process) and keeps
// until the object's end: the child waits then until it is killed.
class OtherProcessHolds {
public:
    explicit OtherProcessHolds(const std::function<bool()>& AHold)
    {
        int ready[2] = {-1, -1};
        if (::pipe(ready) != 0)
            return;
        FChild = ::fork();
        if (FChild == 0) {
            ::close(ready[0]);
            const char said = AHold() ? 'y' : 'n';
            (void)!::write(ready[1], &said, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char said = 0;
        pollfd wait{ready[0], POLLIN, 0};
        if (FChild > 0 && ::poll(&wait, 1, 30000) == 1)
            (void)!::read(ready[0], &said, 1);
        ::close(ready[0]);
        Holding = said == 'y';
    }
    ~OtherProcessHolds()
    {
        if (FChild > 0) {
            ::kill(FChild, SIGKILL);
            ::waitpid(FChild, nullptr, 0);
        }
    }
    OtherProcessHolds(const OtherProcessHolds&) = delete;
    OtherProcessHolds& operator=(const OtherProcessHolds&) = delete;

    bool Holding = false;

private:
    pid_t FChild = -1;
};

bool FlockOf(const QString& APath, int AFlags)
{
    const int fd = ::open(QFile::encodeName(APath).constData(), AFlags | O_CLOEXEC, 0666);
    return fd >= 0 && ::flock(fd, LOCK_EX) == 0;
}

// A file made empty at APath (none may be there), left open: its descriptor.
int MadeEmpty(const QString& APath)
{
    return ::open(QFile::encodeName(APath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

// A lock another process keeps (a script's flock, an instance stopped in
// the middle of its own line or sync) holds the program up for a moment at
// most: the log's lines are appended (and, the log still held, no longer
// waited for at every line), a sync without its turn writes the value, a
// sync that finds Qt's own lock of the file kept fails truthfully and
// leaves the file as it was (a Qt lock that names no owner, its maker killed
// before it wrote itself into it, is nobody's), and so does a write that
// finds its temporary kept (not waited for again at once). Once the holder
// is gone, all goes on as ever.
TEST(PartFileWrite, LocksAnotherProcessKeepsHoldNothingUp)
{
    const QByteArray earlier = "[Port]\nName=/dev/ttyS0\n";
    struct TCase {
        const char* Name;
        // The lock the other process takes, in the log file (ALog) or the
        // settings file (AFile)'s place.
        std::function<bool(const QString& ALog, const QString& AFile)> Hold;
        // What the program does meanwhile, and then once the holder is gone.
        std::function<void(QSettings&, const QString& ALog, const QString& AFile)> WhileHeld;
        std::function<void(QSettings&, const QString& ALog, const QString& AFile)> AfterLetGo;
    };
    const auto changeHolds = [](QSettings& ASettings, const char* AValue) {
        QString told;
        EXPECT_TRUE(ChangeSettingsLogged(ASettings, [AValue](QSettings& AChanged) {
            AChanged.setValue(QStringLiteral("Recorder/Type"), QLatin1String(AValue));
        }, &told)) << told.toStdString();
    };
    // A change refused for Qt's lock kept: the file as it was.
    const auto changeRefusedForQtLock = [&](QSettings& ASettings, const QString&, const QString& AFile) {
        QString told;
        EXPECT_FALSE(ChangeSettingsLogged(ASettings, [](QSettings& AChanged) {
            AChanged.setValue(QStringLiteral("Recorder/Type"), QStringLiteral("Tavik CTD"));
        }, &told));
        EXPECT_TRUE(told.contains(QStringLiteral("is locked by another program"))) << told.toStdString();
        EXPECT_EQ(ReadAll(AFile), earlier);
    };
    const TCase cases[] = {
        {"an flock on the event log",
         [](const QString& ALog, const QString&) { return FlockOf(ALog, O_WRONLY | O_CREAT); },
         [](QSettings&, const QString& ALog, const QString&) {
             // Waited for at every line, these would take 40 s.
             for (int i = 0; i < 20; ++i)
                 EXPECT_TRUE(EventLog::RegisterEvent(QStringLiteral("Line %1 while the log is held").arg(i)));
             const QByteArray log = ReadAll(ALog);
             for (int i = 0; i < 20; ++i)
                 EXPECT_TRUE(log.contains(QStringLiteral("]Line %1 while the log is held\r\n").arg(i).toLatin1()))
                     << i;
         },
         [](QSettings&, const QString& ALog, const QString&) {
             EXPECT_TRUE(EventLog::RegisterEvent(QStringLiteral("Line after")));
             EXPECT_TRUE(ReadAll(ALog).endsWith("]Line after\r\n"));
         }},
        {"an flock on the settings folder",
         [](const QString&, const QString& AFile) {
             return FlockOf(QFileInfo(AFile).absolutePath(), O_RDONLY | O_DIRECTORY);
         },
         [&](QSettings& ASettings, const QString&, const QString& AFile) {
             changeHolds(ASettings, "Tavik CTD");
             EXPECT_EQ(OnDisk(AFile)["Recorder/Type"], "Tavik CTD");
             changeHolds(ASettings, "Tavik Tarvo");
             EXPECT_EQ(OnDisk(AFile)["Recorder/Type"], "Tavik Tarvo");
             EXPECT_EQ(OnDisk(AFile)["Port/Name"], "/dev/ttyS0");
         },
         [&](QSettings& ASettings, const QString&, const QString& AFile) {
             changeHolds(ASettings, "Tavik Oska");
             EXPECT_EQ(OnDisk(AFile)["Recorder/Type"], "Tavik Oska");
         }},
        {"Qt's lock of the settings file, held by a live program",
         [](const QString&, const QString& AFile) {
             // Kept to the child's end.
             auto* lock = new QLockFile(AFile + QStringLiteral(".lock"));
             return lock->lock();
         },
         [&](QSettings& ASettings, const QString&, const QString& AFile) {
             QString told;
             // A change made only once the file may be written: nothing is
             // left pending, for the object's end or any other object of
             // the file to wait for the lock with.
             {
                 QSettings local(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                 EXPECT_FALSE(ChangeSettingsLogged(local, [](QSettings& ALocal) {
                     ALocal.setValue(QStringLiteral("Update/Last"), 46000);
                 }, &told));
                 EXPECT_TRUE(told.contains(QStringLiteral("is locked by another program"))) << told.toStdString();
             }
             const QSettings another(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
             EXPECT_EQ(ReadAll(AFile), earlier);
             EXPECT_FALSE(ChangeSettingsLogged(ASettings, [](QSettings& AChanged) {
                 AChanged.setValue(QStringLiteral("Recorder/Type"), QStringLiteral("Tavik CTD"));
             }, &told));
             EXPECT_EQ(told.toStdString(), QStringLiteral("The settings could not be kept: the settings file %1 is "
                                                          "locked by another program (its lock file %1.lock). The "
                                                          "earlier settings file is kept as it was.")
                                               .arg(AFile)
                                               .toStdString());
             EXPECT_EQ(ReadAll(AFile), earlier);
         },
         [&](QSettings& ASettings, const QString&, const QString& AFile) {
             // The lock its holder left is stale now; nothing refused was left to write.
             EXPECT_EQ(ReadAll(AFile), earlier);
             changeHolds(ASettings, "Tavik Oska");
             EXPECT_EQ(OnDisk(AFile)["Recorder/Type"], "Tavik Oska");
             EXPECT_FALSE(OnDisk(AFile).count("Update/Last"));
         }},
        {"an empty Qt lock of the settings file, as a maker killed before it wrote itself into it leaves it",
         [](const QString&, const QString& AFile) { return MadeEmpty(AFile + QStringLiteral(".lock")) >= 0; },
         [&](QSettings& ASettings, const QString&, const QString& AFile) {
             // It names nobody and nobody locks it: nobody's.
             changeHolds(ASettings, "Tavik CTD");
             EXPECT_EQ(OnDisk(AFile)["Recorder/Type"], "Tavik CTD");
             EXPECT_EQ(OnDisk(AFile)["Port/Name"], "/dev/ttyS0");
         },
         [&](QSettings& ASettings, const QString&, const QString& AFile) {
             changeHolds(ASettings, "Tavik Oska");
             EXPECT_EQ(OnDisk(AFile)["Recorder/Type"], "Tavik Oska");
         }},
        {"a Qt lock naming a process here that has ended, kept locked by a live owner (of another process name "
         "space, say)",
         [](const QString&, const QString& AFile) {
             const pid_t ended = ::fork();
             if (ended == 0)
                 ::_exit(0);
             ::waitpid(ended, nullptr, 0);
             // As Qt writes it: the owner, its program file, the computer,
             // the computer's and its boot's ids.
             const QByteArray program =
                 QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), -1).toUtf8();
             const QByteArray text = QByteArray::number(ended) + '\n' + program + '\n' +
                                     QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() +
                                     '\n' + QSysInfo::bootUniqueId() + '\n';
             const int fd = MadeEmpty(AFile + QStringLiteral(".lock"));
             return fd >= 0 && ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size() &&
                    ::flock(fd, LOCK_EX) == 0;
         },
         changeRefusedForQtLock,
         [&](QSettings& ASettings, const QString&, const QString& AFile) {
             // Let go, its owner gone: Qt's own stale lock, removed.
             changeHolds(ASettings, "Tavik Oska");
             EXPECT_EQ(OnDisk(AFile)["Recorder/Type"], "Tavik Oska");
         }},
        {"an empty Qt lock of the settings file its maker still locks, about to write itself into it",
         [](const QString&, const QString& AFile) {
             const int fd = MadeEmpty(AFile + QStringLiteral(".lock"));
             return fd >= 0 && ::flock(fd, LOCK_EX) == 0;
         },
         changeRefusedForQtLock,
         [&](QSettings& ASettings, const QString&, const QString& AFile) {
             // Its maker gone, the lock names nobody still: nobody's.
             changeHolds(ASettings, "Tavik Oska");
             EXPECT_EQ(OnDisk(AFile)["Recorder/Type"], "Tavik Oska");
         }},
        {"an flock on a file's temporary, as a writer stopped in the middle keeps it",
         [](const QString&, const QString& AFile) { return FlockOf(PartFileOf(AFile), O_WRONLY | O_CREAT); },
         [&](QSettings&, const QString&, const QString& AFile) {
             // Left to its writer, who may still rename it over the file.
             for (int i = 0; i < 2; ++i) {
                 try {
                     WriteFileThroughPart(AFile, "[Port]\nName=/dev/ttyS1\n");
                     ADD_FAILURE() << "written";
                 } catch (const EFileError& AError) {
                     EXPECT_EQ(AError.Message().toStdString(),
                               QStringLiteral("Cannot write file '%1'. %1.part is locked by another program.")
                                   .arg(AFile)
                                   .toStdString());
                 }
             }
             EXPECT_EQ(ReadAll(AFile), earlier);
         },
         [&](QSettings&, const QString&, const QString& AFile) {
             WriteFileThroughPart(AFile, "[Port]\nName=/dev/ttyS1\n");
             EXPECT_EQ(ReadAll(AFile), "[Port]\nName=/dev/ttyS1\n");
         }},
    };
    const QString programFolder = ProgramFolder();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString dir = MakeTempDir(QStringLiteral("held_locks"));
        SetProgramFolder(dir + QStringLiteral("/program"));
        const SettingsFolders folders(dir);
        const QString file = folders.File();
        WriteTestBytes(file, earlier);
        const QString log = EventLog::LogFileName();
        ASSERT_TRUE(QDir().mkpath(EventLog::LogFolder()));
        QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        ASSERT_EQ(settings.fileName(), file);
        {
            const OtherProcessHolds holder([&] { return c.Hold(log, file); });
            ASSERT_TRUE(holder.Holding);
            QElapsedTimer took;
            took.start();
            c.WhileHeld(settings, log, file);
            EXPECT_LT(took.elapsed(), 15000);
        }
        c.AfterLetGo(settings, log, file);
        EXPECT_EQ(Entries(folders.User + QStringLiteral("/Veltara")), "Orbanel.conf");
    }
    SetProgramFolder(programFolder);
}

}  // namespace

namespace {

// Where the file system gives no locks at all (NFS without its lock
// manager, some shared folders: ENOLCK), files are written without them, as
// appends are: a file through a temporary of the writer's own (the type
// settings, the clock files), and a settings change, which takes its turn
// all the same (another instance's change waits for it). A "<file>.part"
// found there may be a live writer's (nothing tells): it is left as it was
// and written through no more. Of the writers' own temporaries, a live
// one's is left to it, one whose writer is gone is removed.
TEST(PartFileWrite, AFileSystemWithoutLocksIsWrittenWithoutThem)
{
    struct TCase {
        const char* Name;
        // Run where no lock is given: "written", or why not.
        std::function<QString(const QString& AFile)> Write;
        std::function<void(const QString& AFile)> Check;
        // What the folder holds afterwards.
        const char* Left;
    };
    const QByteArray bytes = "[Port]\r\nName=/dev/ttyS1\r\n";
    const auto written = [&](const QString& AFile) {
        try {
            WriteFileThroughPart(AFile, bytes);
        } catch (const EFileError& AError) {
            return AError.Message();
        }
        return QStringLiteral("written");
    };
    const TCase cases[] = {
        {"a file through its temporary, a \"<file>.part\" beside",
         [&](const QString& AFile) {
             QFile cut(PartFileOf(AFile));
             if (!cut.open(QIODevice::WriteOnly) || cut.write("[Port]\r\nN") != 9)
                 return QStringLiteral("no leftover made");
             cut.close();
             return written(AFile);
         },
         [&](const QString& AFile) {
             EXPECT_EQ(ReadAll(AFile), bytes);
             EXPECT_EQ(ReadAll(PartFileOf(AFile)), "[Port]\r\nN");
         },
         "Orbanel.conf Orbanel.conf.part"},
        {"a file through its temporary, beside a live writer's and a gone writer's",
         [&](const QString& AFile) {
             // The gone writer: a process forked here, ended after making
             // its temporary.
             int said[2];
             if (::pipe(said) != 0)
                 return QStringLiteral("no pipe");
             const pid_t writer = ::fork();
             if (writer == 0) {
                 QString part;
                 const QByteArray name = MakeOwnPartFile(AFile, &part) >= 0 ? part.toUtf8() : QByteArray();
                 (void)!::write(said[1], name.constData(), static_cast<size_t>(name.size()));
                 ::_exit(0);
             }
             ::close(said[1]);
             QByteArray gone;
             char block[512];
             for (ssize_t n; (n = ::read(said[0], block, sizeof block)) > 0;)
                 gone.append(block, n);
             ::close(said[0]);
             ::waitpid(writer, nullptr, 0);
             // The live writer: this process, under way.
             QString live;
             const int fd = MakeOwnPartFile(AFile, &live);
             if (gone.isEmpty() || fd < 0)
                 return QStringLiteral("no temporaries made");
             QString result = written(AFile);
             if (!StillNamed(fd, QFile::encodeName(live)))
                 result = QStringLiteral("the live writer's temporary was taken away");
             else if (QFileInfo::exists(QString::fromUtf8(gone)))
                 result = QStringLiteral("the gone writer's temporary stays");
             ::unlink(QFile::encodeName(live).constData());
             ::close(fd);
             return result;
         },
         [&](const QString& AFile) { EXPECT_EQ(ReadAll(AFile), bytes); },
         "Orbanel.conf"},
        {"a settings change",
         [](const QString&) {
             QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
             QString reason;
             return ChangeSettingsWhole(settings, [](QSettings& AChanged) {
                 AChanged.setValue(QStringLiteral("Recorder/Type"), QStringLiteral("Tavik CTD"));
             }, &reason) ? QStringLiteral("written") : reason;
         },
         [](const QString& AFile) {
             EXPECT_EQ(OnDisk(AFile)["Recorder/Type"], "Tavik CTD");
             EXPECT_EQ(OnDisk(AFile)["Port/Name"], "/dev/ttyS0");
         },
         "Orbanel.conf"},
        {"a settings change while another instance changes the settings: it waits for the turn",
         [](const QString& AFile) {
             QString said = QStringLiteral("written");
             try {
                 WriteFileThroughPart(AFile, "[Port]\nName=/dev/ttyS0\n\n[Recorder]\nKind=old\nModel=old\n");
                 // Another instance, which changes the settings once this
                 // change has its turn: one key changed, one removed.
                 int go[2] = {-1, -1};
                 int other[2] = {-1, -1};
                 if (::pipe(go) != 0 || ::pipe(other) != 0)
                     return QStringLiteral("no pipes");
                 const pid_t otherPid = ::fork();
                 if (otherPid == 0) {
                     ::close(go[1]);
                     char byte = 0;
                     pollfd wait{go[0], POLLIN, 0};
                     QByteArray told = "not begun";
                     if (::poll(&wait, 1, 60000) == 1 && ::read(go[0], &byte, 1) == 1) {
                         QSettings another(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                         QString reason;
                         told = ChangeSettingsWhole(another, [](QSettings& AChanged) {
                             AChanged.setValue(QStringLiteral("Recorder/Kind"), QStringLiteral("newest"));
                             AChanged.remove(QStringLiteral("Recorder/Model"));
                         }, &reason) ? QByteArray("written") : reason.toUtf8();
                     }
                     (void)!::write(other[1], told.constData(), static_cast<size_t>(told.size()));
                     ::_exit(0);
                 }
                 ::close(go[0]);
                 ::close(other[1]);
                 QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                 // Another instance's sync, since this object read the file.
                 WriteFileThroughPart(AFile, "[Port]\nName=/dev/ttyS0\n\n[Recorder]\nKind=new\nModel=new\n");
                 SettingsStepHook() = [&](const char* AStep, const QString&) {
                     if (qstrcmp(AStep, "changed") == 0 && go[1] >= 0) {
                         (void)!::write(go[1], "g", 1);
                         ::close(go[1]);
                         go[1] = -1;
                     }
                 };
                 QString reason;
                 if (!ChangeSettingsWhole(settings, [](QSettings& AChanged) {
                         AChanged.setValue(QStringLiteral("Recorder/Type"), QStringLiteral("Tavik CTD"));
                     }, &reason))
                     said = reason;
                 SettingsStepHook() = nullptr;
                 if (go[1] >= 0)
                     ::close(go[1]);
                 const QByteArray told = otherPid > 0 ? ReadUntilClosed(other[0], 60000) : QByteArray();
                 ::close(other[0]);
                 if (otherPid > 0)
                     ::waitpid(otherPid, nullptr, 0);
                 if (told != "written")
                     said += QStringLiteral("; the other instance: ") + QString::fromUtf8(told);
             } catch (const EFileError& AError) {
                 said = AError.Message();
             }
             SettingsStepHook() = nullptr;
             return said;
         },
         [](const QString& AFile) {
             TSettingsText disk = OnDisk(AFile);
             EXPECT_EQ(disk["Recorder/Type"], "Tavik CTD");
             EXPECT_EQ(disk["Recorder/Kind"], "newest");
             EXPECT_FALSE(disk.count("Recorder/Model"));
             EXPECT_EQ(disk["Port/Name"], "/dev/ttyS0");
         },
         "Orbanel.conf"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const SettingsFolders folders(MakeTempDir(QStringLiteral("no_locks")));
        const QString file = folders.File();
        WriteTestBytes(file, "[Port]\nName=/dev/ttyS0\n");
        QString unfiltered;
        const QString said = InChildWithoutLocks([&] { return c.Write(file); }, &unfiltered);
        if (!unfiltered.isEmpty())
            GTEST_SKIP() << unfiltered.toStdString();
        EXPECT_EQ(said.toStdString(), "written");
        c.Check(file);
        EXPECT_EQ(Entries(folders.User + QStringLiteral("/Veltara")), c.Left);
    }
}

// Another instance's settings change, written as its sync writes it: the
// file as it stands on the disk with AChange made, renamed over it whole.
void AnotherInstanceChanges(const QString& AFile, const std::function<void(QSettings&)>& AChange)
{
    static int copies = 0;
    const QString copy =
        QDir::tempPath() + QStringLiteral("/another-instance-%1-%2.conf").arg(::getpid()).arg(++copies);
    WriteTestBytes(copy, ReadAll(AFile));
    {
        QSettings other(copy, QSettings::IniFormat);
        AChange(other);
        other.sync();
    }
    WriteFileThroughPart(AFile, ReadAll(copy));
    QFile::remove(copy);
}

// A turn kept by another past the wait, in one of the two ways a sync meets
// it: on a folder that gives locks, another program's lock of the folder;
// on one that gives none (nor links), a turn file whose holder, an
// instance, is stopped in the middle. Made for the life of the object.
class TurnKept {
public:
    TurnKept(bool AWithoutLocks, const QString& AFile) : FTurnFile(AFile + QStringLiteral(".turn"))
    {
        const QString folder = QFileInfo(AFile).absolutePath();
        const QString turnFile = FTurnFile;
        FChild = ::fork();
        if (FChild == 0) {
            if (AWithoutLocks) {
                const TTurnFile turn(turnFile);
                if (turn.Held())
                    ::raise(SIGSTOP);
                ::_exit(1);
            }
            if (FlockOf(folder, O_RDONLY | O_DIRECTORY))
                ::raise(SIGSTOP);
            ::_exit(1);
        }
        int status = 0;
        Kept = FChild > 0 && ::waitpid(FChild, &status, WUNTRACED) == FChild && WIFSTOPPED(status);
    }
    ~TurnKept()
    {
        if (FChild > 0) {
            ::kill(FChild, SIGKILL);
            ::waitpid(FChild, nullptr, 0);
        }
        // The stopped holder's turn file: its holder is gone now.
        QFile::remove(FTurnFile);
    }
    TurnKept(const TurnKept&) = delete;
    TurnKept& operator=(const TurnKept&) = delete;

    // Empty while the holder is still stopped, keeping the turn; else what
    // became of it meanwhile (something outside the test ended it).
    QString Ended()
    {
        if (FChild <= 0)
            return QStringLiteral("no holder");
        int status = 0;
        const pid_t changed = ::waitpid(FChild, &status, WNOHANG | WCONTINUED);
        if (changed == 0)
            return {};
        if (changed != FChild)
            return QStringLiteral("the holder cannot be looked at");
        if (WIFCONTINUED(status))
            return QStringLiteral("the holder was made to go on");
        FChild = -1;
        return WIFSIGNALED(status) ? QStringLiteral("the holder was ended by signal %1").arg(WTERMSIG(status))
                                   : QStringLiteral("the holder ended (%1)").arg(status);
    }

    bool Kept = false;

private:
    QString FTurnFile;
    pid_t FChild = -1;
};

// Where a settings change cannot have the folder's turn (another program
// keeps the folder locked; a stopped instance keeps the turn file where the
// folder gives no lock, nor links), nothing proves the file found after its
// sync its own: whatever another instance wrote meanwhile (a key removed
// right after Qt's sync, a key set right after the earlier file would be
// kept aside) stays, never undone by a put-back, and the change is said
// kept exactly when the file holds it. The reason names another write only
// where the file shows one.
TEST(PartFileWrite, WithoutTheTurnASyncPutsNothingBack)
{
    using TOther = std::function<void(const QString& AFile)>;
    struct TCase {
        const char* Name;
        std::function<void(QSettings&)> Change;  // this instance's
        TOther AtAside;  // another instance's write at the step, if any
        TOther AtSynced;
        const char* Told;  // "kept", or the text of the change not kept (%1 the file)
        TSettingsText After;  // the file afterwards
        qint64 Room = -1;  // room on the disk for so many bytes of a file, where not -1
    };
    const QByteArray earlier = "[Port]\nName=/dev/ttyS0\n\n[Recorder]\nKind=old\nModel=old\n";
    const auto setType = [](QSettings& AChanged) {
        AChanged.setValue(QStringLiteral("Recorder/Type"), QStringLiteral("Tavik CTD"));
    };
    const TOther removesModel = [](const QString& AFile) {
        AnotherInstanceChanges(AFile, [](QSettings& AOther) { AOther.remove(QStringLiteral("Recorder/Model")); });
    };
    const TOther setsSerial = [](const QString& AFile) {
        AnotherInstanceChanges(AFile, [](QSettings& AOther) {
            AOther.setValue(QStringLiteral("Recorder/Serial"), QStringLiteral("1234"));
        });
    };
    const TCase cases[] = {
        {"another instance removes a key before the read-back", setType, nullptr, removesModel, "kept",
         {{"Port/Name", "/dev/ttyS0"}, {"Recorder/Kind", "old"}, {"Recorder/Type", "Tavik CTD"}}},
        {"another instance sets a key right after the earlier file is kept aside", setType, setsSerial, nullptr,
         "kept",
         {{"Port/Name", "/dev/ttyS0"},
          {"Recorder/Kind", "old"},
          {"Recorder/Model", "old"},
          {"Recorder/Serial", "1234"},
          {"Recorder/Type", "Tavik CTD"}}},
        {"one instance sets a key after the keeping aside, another removes one before the read-back", setType,
         setsSerial, removesModel, "kept",
         {{"Port/Name", "/dev/ttyS0"},
          {"Recorder/Kind", "old"},
          {"Recorder/Serial", "1234"},
          {"Recorder/Type", "Tavik CTD"}}},
        {"this change removes a key, another instance sets one before the read-back",
         [](QSettings& AChanged) { AChanged.remove(QStringLiteral("Recorder/Kind")); }, nullptr,
         [](const QString& AFile) {
             AnotherInstanceChanges(AFile, [](QSettings& AOther) {
                 AOther.setValue(QStringLiteral("Port/Speed"), QStringLiteral("9600"));
             });
         },
         "kept", {{"Port/Name", "/dev/ttyS0"}, {"Port/Speed", "9600"}, {"Recorder/Model", "old"}}},
        // The file could as well be this sync's own, cut at a line's end.
        {"another write, made from the file before this change, removes a key after it", setType, nullptr,
         [](const QString& AFile) {
             WriteFileThroughPart(AFile, "[Port]\nName=/dev/ttyS0\n\n[Recorder]\nKind=old\n");
         },
         "The settings could not be kept: the settings file %1 read back does not hold this change. The settings "
         "file is left as it is.",
         {{"Port/Name", "/dev/ttyS0"}, {"Recorder/Kind", "old"}}},
        {"another write, made from the file before this change, changes a key after it", setType, nullptr,
         [](const QString& AFile) {
             WriteFileThroughPart(AFile, "[Port]\nName=/dev/ttyS1\n\n[Recorder]\nKind=old\nModel=old\n");
         },
         "The settings could not be kept: another write replaced the settings file %1 meanwhile, without this "
         "change. The settings file may hold another write's settings since; it is left as it is.",
         {{"Port/Name", "/dev/ttyS1"}, {"Recorder/Kind", "old"}, {"Recorder/Model", "old"}}},
        // Qt's file, "[Port]\nName=/dev/ttyS0\n\n[Recorder]\nKind=old\nModel=old\nNotes=" and 300 "x",
        // cut by the disk after 200 bytes (room for Qt's lock), 140 "x" in: Qt renames it over the file
        // all the same.
        {"a disk with room for part of the file",
         [](QSettings& AChanged) { AChanged.setValue(QStringLiteral("Recorder/Notes"), QString(300, u'x')); },
         nullptr, nullptr,
         "The settings could not be kept: the settings file %1 was not written whole. The settings file is left as "
         "it is.",
         {{"Port/Name", "/dev/ttyS0"},
          {"Recorder/Kind", "old"},
          {"Recorder/Model", "old"},
          {"Recorder/Notes", std::string(140, 'x')}},
         200},
    };
    for (const bool withoutLocks : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (withoutLocks ? ", without locks or links" : ", the folder locked"));
            // A holder something outside the test ended meanwhile kept
            // nothing: the case is tried again.
            for (int attempt = 1;; ++attempt) {
                const SettingsFolders folders(MakeTempDir(QStringLiteral("no_turn")));
                const QString file = folders.File();
                WriteTestBytes(file, earlier);
                TurnKept kept(withoutLocks, file);
                ASSERT_TRUE(kept.Kept);
                const std::function<QString()> work = [&] {
                    QString told = QStringLiteral("kept");
                    try {
                        QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                        SettingsStepHook() = [&](const char* AStep, const QString& AName) {
                            const TOther& other = qstrcmp(AStep, "aside") == 0    ? c.AtAside
                                                  : qstrcmp(AStep, "synced") == 0 ? c.AtSynced
                                                                                  : TOther();
                            if (other)
                                other(AName);
                        };
                        QString reason;
                        TEarlierSettingsFile earlierFile = TEarlierSettingsFile::KeptAsItWas;
                        std::unique_ptr<FileSizeLimit> full;
                        if (c.Room >= 0)
                            full = std::make_unique<FileSizeLimit>(c.Room);
                        if (!ChangeSettingsWhole(settings, c.Change, &reason, &earlierFile))
                            told = SettingsNotKeptText(QStringLiteral("The settings"), reason, earlierFile);
                    } catch (const EFileError& AError) {
                        told = AError.Message();
                    }
                    SettingsStepHook() = nullptr;
                    return told;
                };
                QString unfiltered;
                const QString said =
                    withoutLocks ? InChildWithoutLocks(work, &unfiltered, true) : InChildAsIs(work);
                if (!unfiltered.isEmpty())
                    GTEST_SKIP() << unfiltered.toStdString();
                const QString ended = kept.Ended();
                if (!ended.isEmpty() && attempt < 3) {
                    std::fprintf(stderr, "tried again: %s\n", qPrintable(ended));
                    continue;
                }
                EXPECT_EQ(ended.toStdString(), "") << "the turn was not kept through the change";
                const QString told = QString::fromLatin1(c.Told);
                EXPECT_EQ(said.toStdString(),
                          (told.contains(QLatin1String("%1")) ? told.arg(file) : told).toStdString());
                EXPECT_EQ(OnDisk(file), c.After);
                EXPECT_EQ(Entries(folders.User + QStringLiteral("/Veltara")),
                          withoutLocks ? "Orbanel.conf Orbanel.conf.turn" : "Orbanel.conf");
                break;
            }
        }
    }
}

// A settings change made anew (a settings object of its own): "kept", or
// the text that tells it was not.
QString ChangeTold(QSettings& ASettings, const std::function<void(QSettings&)>& AChange)
{
    QString reason;
    TEarlierSettingsFile earlier = TEarlierSettingsFile::KeptAsItWas;
    return ChangeSettingsWhole(ASettings, AChange, &reason, &earlier)
               ? QStringLiteral("kept")
               : SettingsNotKeptText(QStringLiteral("The settings"), reason, earlier);
}

std::function<void(QSettings&)> SetKey(const QString& AKey, const QString& AValue)
{
    return [AKey, AValue](QSettings& AChanged) { AChanged.setValue(AKey, AValue); };
}

// A settings change run in a child process that ends at once (no clean-up,
// no destructor) right before the ACutAt-th step of the change's seam (or
// the first step named AStep): the step it ended at, or empty where the
// change ended first.
QString ChangeCutAt(int ACutAt, const std::function<void(QSettings&)>& AChange, const char* AStep = nullptr)
{
    int said[2] = {-1, -1};
    if (::pipe(said) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(said[0]);
        SettingsStepHook() = [ACutAt, AStep, n = 0, out = said[1]](const char* AAt, const QString&) mutable {
            if (AStep ? qstrcmp(AAt, AStep) == 0 : ++n == ACutAt) {
                (void)!::write(out, AAt, std::strlen(AAt));
                ::_exit(9);
            }
        };
        QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        QString reason;
        ChangeSettingsWhole(settings, AChange, &reason);
        ::_exit(0);
    }
    ::close(said[1]);
    const QByteArray step = ReadUntilClosed(said[0], 60000);
    ::close(said[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return QString::fromUtf8(step);
}

// Where the settings folder gives no lock, a settings change acts as it does
// where it gives one: the program's instances take turns through a lock
// file of their own, so a full disk, a view made before another
// instance's change and a change killed midway meet the same checks. A
// change told kept is in the file with every earlier key; one told not
// kept leaves the file byte for byte; after a change killed right before
// any step that makes, names or removes a file beside the settings file,
// the next change is kept without waiting out the turn's wait, and nothing
// is left beside the file after it.
TEST(PartFileWrite, WhereTheFolderGivesNoLockASettingsChangeActsAsWithLocks)
{
    QByteArray earlier = "[Port]\nName=/dev/ttyUSB0\n\n[Update]\nCheck=1\n\n[Recent]\n";
    for (int i = 0; earlier.size() < 2400; ++i)
        earlier += "File" + QByteArray::number(i) + "=/data/measurement" + QByteArray::number(i) + ".DAT\n";
    // The system's reason of a full disk, as the size limit gives it.
    const QString notWritten = QStringLiteral(
        "The settings could not be kept: the settings file %1 cannot be written: File too large. The earlier "
        "settings file is kept as it was.");
    const QString notWhole = QStringLiteral(
        "The settings could not be kept: the settings file %1 was not written whole. The earlier settings file is "
        "kept as it was.");
    struct TCase {
        const char* Name;
        // Run in the row's child: what the change was told, and whatever
        // it found amiss (the file not as it should be).
        std::function<QString(const QString& AFile)> Run;
        QString Told;  // %1 the file
    };
    // A change told it is not kept leaves the file byte for byte.
    const auto refused = [](const QString& AFile, const std::function<QString()>& AChange) {
        const QByteArray before = ReadAll(AFile);
        const QString told = AChange();
        return ReadAll(AFile) == before ? told : told + QStringLiteral(" [the file changed]");
    };
    // A change made where the disk has room for ARoom bytes of a file.
    const auto onFullDisk = [&](qint64 ARoom, const std::function<void(QSettings&)>& AChange) {
        return [&refused, ARoom, AChange](const QString& AFile) {
            return refused(AFile, [&] {
                QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                const FileSizeLimit full(ARoom);
                return ChangeTold(settings, AChange);
            });
        };
    };
    const auto setType = SetKey(QStringLiteral("Recorder/Type"), QStringLiteral("Tavik CTD"));
    const TCase cases[] = {
        {"a disk with no room for the new file", onFullDisk(0, setType), notWritten},
        {"a disk with room for part of the new file", onFullDisk(earlier.size() / 2, setType), notWhole},
        {"a disk with room for part of the new file, a key removed",
         onFullDisk(earlier.size() / 2, [](QSettings& AChanged) { AChanged.remove(QStringLiteral("Port/Name")); }),
         notWhole},
        {"a view made before another instance's change, then the disk full, the key set back to the view's value",
         [&](const QString& AFile) {
             QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
             if (settings.value(QStringLiteral("Update/Check")).toString() != QLatin1String("1"))
                 return QStringLiteral("no view");
             AnotherInstanceChanges(AFile, SetKey(QStringLiteral("Update/Check"), QStringLiteral("2")));
             return refused(AFile, [&] {
                 const FileSizeLimit full(0);
                 return ChangeTold(settings, SetKey(QStringLiteral("Update/Check"), QStringLiteral("1")));
             });
         },
         notWritten},
        {"a Qt lock of the settings file that names nobody (its maker killed before it wrote itself into it)",
         [&](const QString& AFile) {
             const TSettingsText before = OnDisk(AFile);
             const int fd = MadeEmpty(AFile + QStringLiteral(".lock"));
             if (fd < 0)
                 return QStringLiteral("no lock made");
             ::close(fd);
             QElapsedTimer took;
             took.start();
             QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
             QString told = ChangeTold(settings, setType);
             if (took.elapsed() > 15000)
                 told += QStringLiteral(" [waited %1 ms]").arg(took.elapsed());
             TSettingsText after = OnDisk(AFile);
             after.erase("Recorder/Type");
             if (after != before || OnDisk(AFile)["Recorder/Type"] != "Tavik CTD")
                 told += QStringLiteral(" [not in the file with every earlier key]");
             return told;
         },
         QStringLiteral("kept")},
        {"a change killed in its turn, then the disk full",
         [&](const QString& AFile) {
             if (ChangeCutAt(0, setType, "changed") != QLatin1String("changed"))
                 return QStringLiteral("not cut");
             QElapsedTimer took;
             took.start();
             QString told = onFullDisk(0, setType)(AFile);
             if (took.elapsed() > 15000)
                 told += QStringLiteral(" [waited %1 ms]").arg(took.elapsed());
             // With room again, the next change is kept.
             QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
             const QString next = ChangeTold(settings, setType);
             return next == QLatin1String("kept") ? told : told + QStringLiteral(" [then: %1]").arg(next);
         },
         notWritten},
        {"a change killed right before each step, then another change",
         [&](const QString& AFile) {
             QStringList steps;
             QString amiss;
             // Said well within the wait for the row's child to answer.
             QElapsedTimer row;
             row.start();
             for (int cutAt = 1; cutAt < 100; ++cutAt) {
                 if (row.elapsed() > 60000) {
                     amiss += QStringLiteral(" [stopped after %1 s]").arg(row.elapsed() / 1000);
                     break;
                 }
                 const TSettingsText before = OnDisk(AFile);
                 const QString cutKey = QStringLiteral("Cut/At%1").arg(cutAt);
                 const QString step = ChangeCutAt(cutAt, SetKey(cutKey, QStringLiteral("x")));
                 if (step.isEmpty())
                     break;
                 steps << step;
                 QElapsedTimer took;
                 took.start();
                 QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                 const QString nextKey = QStringLiteral("Next/After%1").arg(cutAt);
                 const QString told = ChangeTold(settings, SetKey(nextKey, QStringLiteral("y")));
                 // The turn's wait is half a minute.
                 const qint64 waited = took.elapsed();
                 TSettingsText after = OnDisk(AFile);
                 QStringList wrong;
                 if (told != QLatin1String("kept"))
                     wrong << told;
                 if (waited > 15000)
                     wrong << QStringLiteral("waited %1 ms").arg(waited);
                 for (const auto& [key, value] : before) {
                     if (after[key] != value)
                         wrong << QStringLiteral("lost %1").arg(QString::fromStdString(key));
                 }
                 if (after[nextKey.toStdString()] != "y")
                     wrong << QStringLiteral("no next change");
                 if (after.count(cutKey.toStdString()) && after[cutKey.toStdString()] != "x")
                     wrong << QStringLiteral("the cut change half there");
                 const QString left = QString::fromStdString(Entries(QFileInfo(AFile).absolutePath()));
                 if (left != QLatin1String("Orbanel.conf"))
                     wrong << QStringLiteral("left: ") + left;
                 if (!wrong.isEmpty())
                     amiss += QStringLiteral(" [cut at %1 (%2): %3]")
                                  .arg(step)
                                  .arg(cutAt)
                                  .arg(wrong.join(QStringLiteral(", ")));
             }
             return QStringLiteral("cut at: ") + steps.join(QStringLiteral(", ")) + amiss;
         },
         {}},
    };
    for (const bool withoutLocks : {true, false}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (withoutLocks ? ", without locks" : ", with locks"));
            const SettingsFolders folders(MakeTempDir(QStringLiteral("turn_file")));
            const QString file = folders.File();
            WriteTestBytes(file, earlier);
            const std::function<QString()> work = [&] { return c.Run(file); };
            QString unfiltered;
            const QString said = withoutLocks ? InChildWithoutLocks(work, &unfiltered) : InChildAsIs(work);
            if (!unfiltered.isEmpty())
                GTEST_SKIP() << unfiltered.toStdString();
            if (c.Told.isEmpty()) {
                // Every step that makes, names or removes a file was cut at.
                QStringList expected{QStringLiteral("look at qt lock"), QStringLiteral("remove qt lock"),
                                     QStringLiteral("link aside"), QStringLiteral("aside"),
                                     QStringLiteral("synced"), QStringLiteral("remove aside")};
                if (withoutLocks)
                    expected << QStringLiteral("make turn") << QStringLiteral("name turn")
                             << QStringLiteral("release turn");
                for (const QString& step : expected)
                    EXPECT_TRUE(said.contains(step)) << step.toStdString() << " in " << said.toStdString();
                EXPECT_FALSE(said.contains(QLatin1Char('['))) << said.toStdString();
            } else {
                EXPECT_EQ(said.toStdString(), c.Told.arg(file).toStdString());
            }
            EXPECT_EQ(Entries(folders.User + QStringLiteral("/Veltara")), "Orbanel.conf");
        }
    }
}

// The file AFile after refused changes, and a change with room made then:
// what is amiss (the file its earlier bytes AEarlier until then; the change
// kept, in the file beside every earlier key AEarlierKeys and nothing else,
// ARefusedKey not among them).
QStringList NextChangeAmiss(const QString& AFile, const QByteArray& AEarlier, const TSettingsText& AEarlierKeys,
                            const char* ARefusedKey)
{
    QStringList amiss;
    if (ReadAll(AFile) != AEarlier)
        amiss << QStringLiteral("the file changed before the next change (%1 bytes)").arg(ReadAll(AFile).size());
    QSettings next(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    const QString told = ChangeTold(next, SetKey(QStringLiteral("Next/Key"), QStringLiteral("1")));
    if (told != QLatin1String("kept"))
        amiss << told;
    TSettingsText disk = OnDisk(AFile);
    if (disk["Next/Key"] != "1")
        amiss << QStringLiteral("the next change is not in the file");
    if (disk.count(ARefusedKey))
        amiss << QStringLiteral("the refused change is in the file");
    disk.erase("Next/Key");
    if (disk != AEarlierKeys)
        amiss << QStringLiteral("the file holds other keys than the earlier ones and the next change");
    return amiss;
}

// A change refused (no room for Qt's lock; room for Qt's lock and a sliver
// of the file; room for part of it) leaves nothing of it where Qt writes on
// its own: once the disk has one block, two blocks or room enough again,
// another settings object of the file made, read and ended in the same
// process (an object's making syncs, and so do its end with a change
// pending and Qt's posted update), and the end of the object the change was
// asked of, leave the file byte for byte. The next change, told kept, holds
// every earlier key and nothing of the refused one. So where the folder
// gives no lock and where it does.
TEST(PartFileWrite, ARefusedChangeLeavesNothingForQtToWriteLater)
{
    QByteArray earlier = "[Port]\nName=/dev/ttyUSB0\n\n[Recent]\n";
    for (int i = 0; earlier.size() < 10000; ++i)
        earlier += "File" + QByteArray::number(i) + "=/data/measurement" + QByteArray::number(i) + ".DAT\n";
    const struct {
        const char* Name;
        qint64 Room;
    } refusals[] = {{"no room for Qt's lock", 0},
                    {"room for Qt's lock and a sliver of the file", 300},
                    {"room for part of the file", earlier.size() / 2}};
    const struct {
        const char* Name;
        qint64 Room;  // -1: room enough
    } rooms[] = {{"one block", 4096}, {"two blocks", 8192}, {"room enough", -1}};
    for (const bool withoutLocks : {true, false}) {
        for (const auto& refusal : refusals) {
            for (const auto& room : rooms) {
                SCOPED_TRACE(std::string(refusal.Name) + ", then " + room.Name +
                             (withoutLocks ? ", without locks" : ", with locks"));
                const SettingsFolders folders(MakeTempDir(QStringLiteral("refused")));
                const QString file = folders.File();
                WriteTestBytes(file, earlier);
                const TSettingsText earlierKeys = OnDisk(file);
                const std::function<QString()> work = [&] {
                    QStringList amiss;
                    {
                        QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                        {
                            const FileSizeLimit full(refusal.Room);
                            if (ChangeTold(settings, SetKey(QStringLiteral("Recorder/Type"),
                                                            QStringLiteral("Tavik CTD"))) == QLatin1String("kept"))
                                amiss << QStringLiteral("the change was kept");
                        }
                        if (settings.contains(QStringLiteral("Recorder/Type")))
                            amiss << QStringLiteral("the object holds the refused change");
                        std::unique_ptr<FileSizeLimit> limit;
                        if (room.Room >= 0)
                            limit = std::make_unique<FileSizeLimit>(room.Room);
                        {
                            const QSettings later(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                            if (later.value(QStringLiteral("Port/Name")).toString() != QLatin1String("/dev/ttyUSB0"))
                                amiss << QStringLiteral("a later object reads no earlier key");
                        }
                        QCoreApplication::processEvents();
                    }
                    QCoreApplication::processEvents();
                    amiss << NextChangeAmiss(file, earlier, earlierKeys, "Recorder/Type");
                    return amiss.isEmpty() ? QStringLiteral("as it was") : amiss.join(QStringLiteral("; "));
                };
                QString unfiltered;
                const QString said = withoutLocks ? InChildWithoutLocks(work, &unfiltered) : InChildAsIs(work);
                if (!unfiltered.isEmpty())
                    GTEST_SKIP() << unfiltered.toStdString();
                EXPECT_EQ(said.toStdString(), "as it was");
                EXPECT_EQ(Entries(folders.User + QStringLiteral("/Veltara")), "Orbanel.conf");
            }
        }
    }
}

// A settings change in a child process, ended (as a kill ends it) at the
// first call of one of ACalls after its seam's step AStep: empty once so
// ended, else what went otherwise.
QString ChangeEndedAtCall(const char* AStep, std::initializer_list<long> ACalls, const QString& AKey)
{
    int said[2] = {-1, -1};
    if (::pipe(said) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(said[0]);
        SettingsStepHook() = [&, out = said[1], ended = false](const char* AAt, const QString&) mutable {
            if (ended || qstrcmp(AAt, AStep) != 0)
                return;
            ended = true;
            ::close(out);
            if (!EndAtNextCallOf(ACalls).isEmpty())
                ::_exit(8);
        };
        QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        ChangeSettingsWhole(settings, SetKey(AKey, QStringLiteral("x")));
        ::_exit(7);
    }
    ::close(said[1]);
    ReadUntilClosed(said[0], 60000);
    ::close(said[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
        return {};
    return QStringLiteral("not ended at %1 (%2)").arg(QLatin1String(AStep)).arg(status);
}

// A change killed right before Qt's save renames its file (Qt's lock
// stands, its owner gone, and Qt's temporary), then the next change killed
// right after the removal lock of that lock ("<lock>.rmlock") is made,
// nothing written into it yet: the change after is kept well within the
// turn's wait, and nothing is left beside the file but Qt's own temporary
// (nothing proves it no live save's). So where the folder gives no lock and
// where it does.
TEST(PartFileWrite, ALockHalfMadeByTwoKillsKeepsNoLaterChangeOut)
{
    for (const bool withoutLocks : {true, false}) {
        SCOPED_TRACE(withoutLocks ? "without locks" : "with locks");
        const SettingsFolders folders(MakeTempDir(QStringLiteral("two_kills")));
        const QString file = folders.File();
        WriteTestBytes(file, "[Port]\nName=/dev/ttyS0\n");
        const std::function<QString()> work = [&] {
            QStringList amiss;
            const QString first = ChangeEndedAtCall(
                "aside", {__NR_rename, __NR_renameat, __NR_renameat2}, QStringLiteral("First/Key"));
            if (!first.isEmpty())
                return first;
            if (!QFileInfo::exists(file + QStringLiteral(".lock")))
                return QStringLiteral("no Qt lock left by the first kill");
            const QString second = ChangeEndedAtCall("look at qt lock", {__NR_write, __NR_pwrite64, __NR_writev},
                                                     QStringLiteral("Second/Key"));
            if (!second.isEmpty())
                return second;
            if (!QFileInfo::exists(file + QStringLiteral(".lock.rmlock")) ||
                QFileInfo(file + QStringLiteral(".lock.rmlock")).size() != 0)
                return QStringLiteral("no empty removal lock left by the second kill");
            QElapsedTimer took;
            took.start();
            QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
            const QString told = ChangeTold(settings, SetKey(QStringLiteral("Next/Key"), QStringLiteral("1")));
            if (told != QLatin1String("kept"))
                amiss << told;
            if (took.elapsed() > 15000)
                amiss << QStringLiteral("waited %1 ms").arg(took.elapsed());
            return amiss.isEmpty() ? QStringLiteral("kept") : amiss.join(QStringLiteral("; "));
        };
        QString unfiltered;
        const QString said = withoutLocks ? InChildWithoutLocks(work, &unfiltered) : InChildAsIs(work);
        if (!unfiltered.isEmpty())
            GTEST_SKIP() << unfiltered.toStdString();
        EXPECT_EQ(said.toStdString(), "kept");
        TSettingsText disk = OnDisk(file);
        EXPECT_EQ(disk["Next/Key"], "1");
        EXPECT_EQ(disk["Port/Name"], "/dev/ttyS0");
        EXPECT_FALSE(disk.count("First/Key"));
        EXPECT_FALSE(disk.count("Second/Key"));
        const QStringList left = QDir(folders.User + QStringLiteral("/Veltara"))
                                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        ASSERT_EQ(left.size(), 2) << left.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(left[0], QStringLiteral("Orbanel.conf"));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Orbanel\\.conf\\.[A-Za-z0-9]{6}$")).match(left[1]).hasMatch())
            << left[1].toStdString();
    }
}

// Where the folder gives no lock, a gone holder's turn file that cannot be
// taken back keeps the turn as a stopped holder does, for the short while
// any lock is waited for, never the half minute a live holder is waited
// for: its file cannot be removed (another account's, in a shared folder
// that keeps its files to their owners), or the right of taking it back is
// held by a taker that is stopped, or something that is no right has the
// right's name (a symbolic link). The change goes on without the turn, and
// is kept.
TEST(PartFileWrite, AGoneHoldersTurnThatCannotBeTakenBackIsWaitedForAShortWhile)
{
    struct TCase {
        const char* Name;
        bool AnotherAccount;  // the turn file another account's, the change run as "nobody" (root only)
        // What lies at the right of taking back the gone holder (ARight), if anything.
        std::function<bool(const QString& ARight)> AtRight;
    };
    std::vector<pid_t> stopped;
    const TCase cases[] = {
        {"its file another account's, in a shared folder", true, nullptr},
        {"a taker stopped while it holds the right", false,
         [&](const QString& ARight) {
             int said[2] = {-1, -1};
             if (::pipe(said) != 0)
                 return false;
             const pid_t taker = ::fork();
             if (taker == 0) {
                 const QByteArray text = (OwnWriterName() + QStringLiteral("-1\nhere\n")).toUtf8();
                 QFile right(ARight);
                 const bool made = right.open(QIODevice::NewOnly) && right.write(text) == text.size();
                 right.close();
                 (void)!::write(said[1], made ? "y" : "n", 1);
                 ::raise(SIGSTOP);
                 ::_exit(0);
             }
             ::close(said[1]);
             // Its word, and its stop (the pipe stays open in it).
             char made = 0;
             pollfd wait{said[0], POLLIN, 0};
             if (::poll(&wait, 1, 60000) == 1)
                 (void)!::read(said[0], &made, 1);
             ::close(said[0]);
             int status = 0;
             if (::waitpid(taker, &status, WUNTRACED) != taker || !WIFSTOPPED(status))
                 return false;
             stopped.push_back(taker);
             return made == 'y';
         }},
        {"a symbolic link at the right's name", false,
         [](const QString& ARight) {
             return ::symlink("/nowhere", QFile::encodeName(ARight).constData()) == 0;
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only root makes another account's file.
        if (c.AnotherAccount && ::geteuid() != 0)
            continue;
        // Where another account may reach it.
        QTemporaryDir shared(QStringLiteral("/tmp/orbanel-kept-turn-XXXXXX"));
        ASSERT_TRUE(shared.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0755), 0);
        const SettingsFolders folders(shared.path());
        const QString file = folders.File();
        const QString folder = QFileInfo(file).absolutePath();
        WriteTestBytes(file, "[Port]\nName=/dev/ttyS0\n");
        const QString turnFile = file + QStringLiteral(".turn");
        const QByteArray holder = (GoneWriterName() + QStringLiteral("-1")).toUtf8();
        WriteTestBytes(turnFile, holder + "\nhere\n");
        if (c.AnotherAccount) {
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
            ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
        }
        const QString right = turnFile + QStringLiteral(".takeback-") +
                              QString::fromLatin1(QCryptographicHash::hash(holder, QCryptographicHash::Sha1).toHex().left(16));
        if (c.AtRight)
            ASSERT_TRUE(c.AtRight(right));
        const std::function<QString()> work = [&] {
            if (const QString unfiltered = GiveNoLocks(); !unfiltered.isEmpty())
                return QStringLiteral("unfiltered: ") + unfiltered;
            QElapsedTimer took;
            took.start();
            QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
            QString told = ChangeTold(settings, SetKey(QStringLiteral("Recorder/Type"), QStringLiteral("Tavik CTD")));
            // The short wait is 2 s, a live holder's half a minute.
            if (took.elapsed() > 15000)
                told += QStringLiteral(" [waited %1 ms]").arg(took.elapsed());
            return told;
        };
        // Run as "nobody", where the turn file is another account's.
        const QString said = c.AnotherAccount ? InChild(work) : InChildAsIs(work);
        for (const pid_t taker : stopped) {
            ::kill(taker, SIGKILL);
            ::waitpid(taker, nullptr, 0);
        }
        stopped.clear();
        if (said.startsWith(QLatin1String("unfiltered: ")))
            GTEST_SKIP() << said.toStdString();
        EXPECT_EQ(said.toStdString(), "kept");
        EXPECT_EQ(OnDisk(file)["Recorder/Type"], "Tavik CTD");
        // What it could not take back stays where it was.
        EXPECT_EQ(ReadAll(turnFile), holder + "\nhere\n");
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
}

// Instances in process name spaces of their own (containers or sandboxes
// of one computer that share the home folder; a process number there means
// another process here): a holder of the turn there, live, is waited for as
// another computer's is, its turn, Qt's lock it holds and the names of its
// sync left as they are, and the change here is kept once its turn has
// ended. A holder there killed in its turn (Qt's lock in its hands) is
// taken back, where the folder gives no lock, once its files are as old as
// another computer's would have to be, not by its number. So where the
// folder gives no lock and where it does.
TEST(PartFileWrite, InstancesInProcessNameSpacesOfTheirOwnTellEachOtherApart)
{
  for (const bool withoutLocks : {true, false}) {
    SCOPED_TRACE(withoutLocks ? "without locks" : "with locks");
    const SettingsFolders folders(MakeTempDir(QStringLiteral("name_spaces")));
    const QString file = folders.File();
    const QString folder = QFileInfo(file).absolutePath();
    WriteTestBytes(file, "[Port]\nName=/dev/ttyS0\n");
    QString unfiltered;
    QString whyNot;
    const std::function<QString()> work =
        [&]() -> QString {
            // A number no process here has, for the holder there.
            pid_t first = 199999;
            for (; first > 1000 && ::kill(first, 0) == 0; --first) {
            }
            int ready[2] = {-1, -1};
            int go[2] = {-1, -1};
            int held[2] = {-1, -1};
            if (::pipe(ready) != 0 || ::pipe(go) != 0 || ::pipe(held) != 0)
                return QStringLiteral("no pipes");
            // A holder there that takes Qt's lock in its turn (as Qt's save
            // does) and holds it until told to go on; or is killed holding it.
            const auto holder = [&](bool AKilled) {
                return [&, AKilled] {
                    SettingsStepHook() = [&, AKilled](const char* AStep, const QString&) {
                        if (qstrcmp(AStep, "aside") != 0)
                            return;
                        QLockFile qtLock(file + QStringLiteral(".lock"));
                        if (!qtLock.tryLock(0))
                            ::_exit(3);
                        if (AKilled)
                            ::raise(SIGKILL);
                        (void)!::write(ready[1], "h", 1);
                        if (ByteWithin(go[0], 120000) != 'g')
                            ::_exit(4);
                    };
                    QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                    return ChangeTold(settings, SetKey(QStringLiteral("There/Key"), QStringLiteral("1"))) ==
                                   QLatin1String("kept")
                               ? 0
                               : 5;
                };
            };
            const pid_t there = StartInOwnNameSpace(holder(false), first, &whyNot);
            if (there < 0)
                return QStringLiteral("skipped");
            if (ByteWithin(ready[0], 60000) != 'h')
                return QStringLiteral("the holder there never held its turn");
            const auto beside = [&] {
                return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            };
            const QStringList whileHeld = beside();
            // Where the folder gives locks there is no turn file.
            const auto bytesOf = [](const QString& AName) {
                return QFileInfo::exists(AName) ? ReadAll(AName) : QByteArray();
            };
            const QByteArray turn = bytesOf(file + QStringLiteral(".turn"));
            const QByteArray qtLock = ReadAll(file + QStringLiteral(".lock"));
            QStringList amiss;
            if (!whileHeld.filter(QStringLiteral(".before-sync-")).size())
                amiss << QStringLiteral("no name of the holder's sync");
            // A change here meanwhile.
            const pid_t here = ::fork();
            if (here == 0) {
                QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                const QByteArray told =
                    ChangeTold(settings, SetKey(QStringLiteral("Here/Key"), QStringLiteral("1"))).toUtf8();
                (void)!::write(held[1], told.constData(), static_cast<size_t>(told.size()));
                ::_exit(0);
            }
            ::close(held[1]);
            // Longer than a stopped holder, or a gone one, is waited for, and
            // then Qt's lock another program keeps.
            pollfd early{held[0], POLLIN, 0};
            if (::poll(&early, 1, 5 * static_cast<int>(LockWait.count()) / 2) != 0)
                amiss << QStringLiteral("the change here did not wait for the holder there");
            if (beside() != whileHeld || bytesOf(file + QStringLiteral(".turn")) != turn ||
                ReadAll(file + QStringLiteral(".lock")) != qtLock)
                amiss << QStringLiteral("the holder's files were touched: ") + beside().join(QLatin1Char(' '));
            (void)!::write(go[1], "g", 1);
            const QByteArray hereTold = ReadUntilClosed(held[0], 120000);
            ::waitpid(here, nullptr, 0);
            int status = 0;
            ::waitpid(there, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                amiss << QStringLiteral("the holder there was not kept (%1)").arg(status);
            if (hereTold != "kept")
                amiss << QStringLiteral("here: ") + QString::fromUtf8(hereTold);
            const TSettingsText disk = OnDisk(file);
            if (disk.count("There/Key") == 0 || disk.count("Here/Key") == 0)
                amiss << QStringLiteral("a change is not in the file");
            if (beside() != QStringList{QStringLiteral("Orbanel.conf")})
                amiss << QStringLiteral("left: ") + beside().join(QLatin1Char(' '));

            // Killed there holding the turn and Qt's lock.
            const pid_t killed = StartInOwnNameSpace(holder(true), first, &whyNot);
            if (killed < 0)
                return QStringLiteral("skipped");
            ::waitpid(killed, nullptr, 0);
            // Its turn file where the folder gives no lock (a lock goes with its holder).
            const QStringList leftByKilled = beside();
            if (leftByKilled.contains(QStringLiteral("Orbanel.conf.turn")) != withoutLocks ||
                !leftByKilled.contains(QStringLiteral("Orbanel.conf.lock")))
                return QStringLiteral("the killed holder left: ") + leftByKilled.join(QLatin1Char(' '));
            // As old as another computer's are before they count as gone.
            const auto aged = [&](const QString& AName) {
                struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
                ::clock_gettime(CLOCK_REALTIME, &times[1]);
                times[1].tv_sec -= OtherSpaceAge.count() / 1000 + 5;
                return ::utimensat(AT_FDCWD, QFile::encodeName(AName).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
            };
            if ((withoutLocks && !aged(file + QStringLiteral(".turn"))) || !aged(file + QStringLiteral(".lock")))
                return QStringLiteral("not aged");
            QElapsedTimer took;
            took.start();
            QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
            const QString told = ChangeTold(settings, SetKey(QStringLiteral("After/Key"), QStringLiteral("1")));
            if (told != QLatin1String("kept"))
                amiss << QStringLiteral("after the kill: ") + told;
            if (took.elapsed() > 15000)
                amiss << QStringLiteral("after the kill, waited %1 ms").arg(took.elapsed());
            // The name of the killed sync there: another space's, young.
            QStringList after = beside();
            after.removeAll(QStringLiteral("Orbanel.conf"));
            if (after.size() != 1 || !after[0].startsWith(QLatin1String("Orbanel.conf.before-sync-")))
                amiss << QStringLiteral("after the kill, left: ") + after.join(QLatin1Char(' '));
            return amiss.isEmpty() ? QStringLiteral("apart") : amiss.join(QStringLiteral("; "));
        };
    const QString said = withoutLocks ? InChildWithoutLocks(work, &unfiltered) : InChildAsIs(work);
    if (!unfiltered.isEmpty())
        GTEST_SKIP() << unfiltered.toStdString();
    if (said == QLatin1String("skipped") || said.isEmpty())
        GTEST_SKIP() << "no process name space of its own here";
    EXPECT_EQ(said.toStdString(), "apart");
    EXPECT_EQ(OnDisk(file)["After/Key"], "1");
  }
}

// Two instances where the settings folder gives no lock: one killed while
// it holds the turn, the other takes the turn back. Two that find the same
// gone holder at once (both have looked at it before either takes it back)
// never both hold the turn: the one let on first takes it, the other waits
// for its turn while the first holds it, and both changes are kept.
TEST(PartFileWrite, InstancesWithoutLocksTakeAGoneHoldersTurnBackOneAtATime)
{
    const SettingsFolders folders(MakeTempDir(QStringLiteral("turn_back")));
    const QString file = folders.File();
    WriteTestBytes(file, "[Port]\nName=/dev/ttyS0\n");
    QString unfiltered;
    const QString said = InChildWithoutLocks(
        [&]() -> QString {
            // Shared by the instances: who has looked at the gone holder,
            // who is in the turn, and the test's word to go on.
            struct TShared {
                std::atomic<int> Looked[2];
                std::atomic<int> InTurn[2];
                std::atomic<int> Inside;
                std::atomic<int> Overlaps;
                std::atomic<int> LetLook[2];
                std::atomic<int> LetEnd[2];
            };
            void* memory = ::mmap(nullptr, sizeof(TShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
            if (memory == MAP_FAILED)
                return QStringLiteral("no shared memory");
            auto* shared = new (memory) TShared{};
            const auto waitFor = [](const std::function<bool()>& ACondition) {
                QElapsedTimer waited;
                waited.start();
                while (!ACondition()) {
                    if (waited.elapsed() > 60000)
                        return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                return true;
            };

            // The first instance, killed while it holds the turn.
            {
                const pid_t first = ::fork();
                if (first == 0) {
                    SettingsStepHook() = [](const char* AStep, const QString&) {
                        if (qstrcmp(AStep, "changed") == 0)
                            ::raise(SIGKILL);
                    };
                    QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                    ChangeSettingsWhole(settings, SetKey(QStringLiteral("Killed/Key"), QStringLiteral("1")));
                    ::_exit(0);
                }
                int status = 0;
                if (::waitpid(first, &status, 0) != first || !WIFSIGNALED(status))
                    return QStringLiteral("the first instance was not killed in its turn");
            }
            if (!QFileInfo::exists(file + QStringLiteral(".turn")))
                return QStringLiteral("no turn file left by the killed instance");

            // Two instances that find its turn file at once.
            pid_t instances[2] = {-1, -1};
            for (int i = 0; i < 2; ++i) {
                instances[i] = ::fork();
                if (instances[i] == 0) {
                    SettingsStepHook() = [shared, i, waitFor, looked = false](const char* AStep,
                                                                             const QString&) mutable {
                        if (qstrcmp(AStep, "looked") == 0 && !looked) {
                            looked = true;
                            shared->Looked[i] = 1;
                            waitFor([&] { return shared->LetLook[i].load() == 1; });
                        } else if (qstrcmp(AStep, "changed") == 0) {
                            if (++shared->Inside > 1)
                                ++shared->Overlaps;
                            shared->InTurn[i] = 1;
                            waitFor([&] { return shared->LetEnd[i].load() == 1; });
                            shared->InTurn[i] = 2;
                            --shared->Inside;
                        }
                    };
                    QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                    const bool kept = ChangeSettingsWhole(
                        settings, SetKey(QStringLiteral("Instance%1/Key").arg(i), QStringLiteral("1")));
                    ::_exit(kept ? 0 : 1);
                }
            }
            QStringList wrong;
            if (!waitFor([&] { return shared->Looked[0].load() == 1 && shared->Looked[1].load() == 1; }))
                wrong << QStringLiteral("the two did not both find the gone holder");
            // The first let on takes the turn back and holds it; the second,
            // let on meanwhile, finds it held by a live instance.
            shared->LetLook[0] = 1;
            if (!waitFor([&] { return shared->InTurn[0].load() == 1; }))
                wrong << QStringLiteral("the first let on did not get the turn");
            shared->LetLook[1] = 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (shared->InTurn[1].load() != 0)
                wrong << QStringLiteral("the second got the turn while the first held it");
            shared->LetEnd[0] = 1;
            if (!waitFor([&] { return shared->InTurn[1].load() == 1; }))
                wrong << QStringLiteral("the second never got the turn");
            shared->LetEnd[1] = 1;
            for (int i = 0; i < 2; ++i) {
                int status = 0;
                if (::waitpid(instances[i], &status, 0) != instances[i] || !WIFEXITED(status) ||
                    WEXITSTATUS(status) != 0)
                    wrong << QStringLiteral("instance %1 was not kept").arg(i);
            }
            if (shared->Overlaps.load() != 0)
                wrong << QStringLiteral("both held the turn at once");
            return wrong.isEmpty() ? QStringLiteral("one at a time") : wrong.join(QStringLiteral("; "));
        },
        &unfiltered);
    if (!unfiltered.isEmpty())
        GTEST_SKIP() << unfiltered.toStdString();
    EXPECT_EQ(said.toStdString(), "one at a time");
    TSettingsText disk = OnDisk(file);
    EXPECT_EQ(disk["Instance0/Key"], "1");
    EXPECT_EQ(disk["Instance1/Key"], "1");
    EXPECT_EQ(disk["Port/Name"], "/dev/ttyS0");
    EXPECT_EQ(Entries(folders.User + QStringLiteral("/Veltara")), "Orbanel.conf");
}

// The value of AKey in the section ASection of the settings file AFile as
// its bytes on the disk have it (no settings object: nothing cached).
QString ValueOnDisk(const QString& AFile, const QString& ASection, const QString& AKey)
{
    QString section;
    for (const QByteArray& line : ReadAll(AFile).split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
            section = text.mid(1, text.size() - 2);
        else if (section == ASection && text.startsWith(AKey + QLatin1Char('=')))
            return text.mid(AKey.size() + 1);
    }
    return {};
}

// The program's instances changing the settings at once wait for each
// other's syncs (a moment each), never take each other for another
// program keeping the file's lock, and lose none of each other's changes:
// each change said to be kept is in the file until its instance changes it
// again, though each instance's view of the file was read outside its turn
// and the file's size stays the same from change to change. So too where
// the folder gives no lock.
TEST(PartFileWrite, InstancesChangingSettingsAtOnceWaitForEachOther)
{
    // With the folder's lock, and where the folder gives none.
    for (const bool withoutLocks : {false, true}) {
        SCOPED_TRACE(withoutLocks ? "without locks" : "with locks");
        const SettingsFolders folders(MakeTempDir(QStringLiteral("instances")));
        WriteTestBytes(folders.File(), "[Port]\nName=/dev/ttyS0\n");
        constexpr int Instances = 4;
        constexpr int Rounds = 100;
        struct TInstance {
            pid_t Pid = -1;
            int Said = -1;
        };
        TInstance instances[Instances];
        for (int i = 0; i < Instances; ++i) {
            int said[2] = {-1, -1};
            ASSERT_EQ(::pipe(said), 0);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(said[0]);
                if (withoutLocks) {
                    const QByteArray unfiltered = "unfiltered: " + GiveNoLocks().toUtf8();
                    if (unfiltered != "unfiltered: ") {
                        (void)!::write(said[1], unfiltered.constData(), static_cast<size_t>(unfiltered.size()));
                        ::_exit(0);
                    }
                }
                int refused = 0;
                int lost = 0;
                QString first;
                const QString section = QStringLiteral("Instance%1").arg(i);
                QString kept;
                // Values of one width: the file's size stays the same.
                for (int round = 100; round < 100 + Rounds; ++round) {
                    QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                    QString reason;
                    if (!ChangeSettingsWhole(settings, [&](QSettings& AChanged) {
                            AChanged.setValue(section + QStringLiteral("/Round"), round);
                        }, &reason)) {
                        if (refused++ == 0)
                            first = reason;
                    } else {
                        kept = QString::number(round);
                    }
                    // Only this instance changes its key.
                    if (ValueOnDisk(folders.File(), section, QStringLiteral("Round")) != kept)
                        ++lost;
                }
                const QByteArray text =
                    QStringLiteral("%1 refused %2, %3 lost").arg(refused).arg(first).arg(lost).toUtf8();
                (void)!::write(said[1], text.constData(), static_cast<size_t>(text.size()));
                ::_exit(0);
            }
            ::close(said[1]);
            instances[i] = {pid, said[0]};
        }
        for (int i = 0; i < Instances; ++i) {
            SCOPED_TRACE(i);
            // Bounded far beyond the rounds' due; said at the end.
            const QByteArray text = ReadUntilClosed(instances[i].Said, 100000);
            ::close(instances[i].Said);
            ::kill(instances[i].Pid, SIGKILL);
            ::waitpid(instances[i].Pid, nullptr, 0);
            if (text.startsWith("unfiltered: "))
                GTEST_SKIP() << text.toStdString();
            EXPECT_EQ(text.toStdString(), "0 refused , 0 lost");
            EXPECT_EQ(ValueOnDisk(folders.File(), QStringLiteral("Instance%1").arg(i), QStringLiteral("Round")),
                      QString::number(100 + Rounds - 1));
        }
        EXPECT_EQ(Entries(folders.User + QStringLiteral("/Veltara")), "Orbanel.conf");
        EXPECT_EQ(OnDisk(folders.File())["Port/Name"], "/dev/ttyS0");
    }
}

// The plain files under ABase (links not followed), with their bytes.
std::map<QString, QByteArray> PlainFilesUnder(const QString& ABase)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(ABase, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!QFileInfo(path).isSymLink())
            files[QDir(ABase).relativeFilePath(path)] = ReadAll(path);
    }
    return files;
}

// The text of the link at APath; empty where it is no link.
QByteArray LinkText(const QString& APath)
{
    char text[4096];
    const ssize_t n = ::readlink(QFile::encodeName(APath).constData(), text, sizeof text);
    return n > 0 ? QByteArray(text, n) : QByteArray();
}

// A settings file reached through a link (dotfile managers link a user's
// files in from a folder of their own): the change is made in the file the
// link leads to, as Qt alone makes it, and told kept; the link stays a
// link, and no other file changes. So for a relative link that climbs out
// of its folder, an absolute one, a chain, a linked folder, and a relative
// link whose text, read as a path from another folder (as through /proc),
// names another file that exists. So where the folder gives no lock and
// where it does.
TEST(PartFileWrite, ASettingsChangeIsMadeInTheFileALinkLeadsTo)
{
    const QByteArray earlier = "[Port]\nName=/dev/ttyS0\n\n[Recent]\nFile0=/data/m1.DAT\n";
    struct TLayout {
        const char* Name;
        // Makes the link (or links) in the settings file's place (or its
        // folder's) below ABase, and the file it leads to: the link's path
        // and that file's, relative to ABase.
        std::function<std::pair<QString, QString>(const QString& ABase)> Make;
    };
    // The settings folder: <base>/p/q/user/Veltara, four folders below the base.
    const QString named = QStringLiteral("p/q/user/Veltara/Orbanel.conf");
    const auto link = [](const QString& AAt, const QByteArray& AText) {
        QDir().mkpath(QFileInfo(AAt).absolutePath());
        return ::symlink(AText.constData(), QFile::encodeName(AAt).constData()) == 0;
    };
    const TLayout layouts[] = {
        {"a relative link out of its folder",
         [&](const QString& ABase) {
             const QString target = QStringLiteral("dotfiles/veltara/.config/Veltara/Orbanel.conf");
             WriteTestBytes(ABase + QLatin1Char('/') + target, earlier);
             EXPECT_TRUE(link(ABase + QLatin1Char('/') + named, "../../../../" + target.toUtf8()));
             return std::make_pair(named, target);
         }},
        {"an absolute link",
         [&](const QString& ABase) {
             const QString target = QStringLiteral("elsewhere/Orbanel.conf");
             WriteTestBytes(ABase + QLatin1Char('/') + target, earlier);
             EXPECT_TRUE(link(ABase + QLatin1Char('/') + named, QFile::encodeName(ABase + QLatin1Char('/') + target)));
             return std::make_pair(named, target);
         }},
        {"a chain of links",
         [&](const QString& ABase) {
             const QString target = QStringLiteral("chain/Orbanel.conf");
             WriteTestBytes(ABase + QLatin1Char('/') + target, earlier);
             EXPECT_TRUE(link(ABase + QStringLiteral("/p/q/user/Veltara/Orbanel-link.conf"),
                              "../../../../" + target.toUtf8()));
             EXPECT_TRUE(link(ABase + QLatin1Char('/') + named, "Orbanel-link.conf"));
             return std::make_pair(named, target);
         }},
        {"a linked folder",
         [&](const QString& ABase) {
             const QString target = QStringLiteral("real/Veltara/Orbanel.conf");
             WriteTestBytes(ABase + QLatin1Char('/') + target, earlier);
             EXPECT_TRUE(link(ABase + QStringLiteral("/p/q/user/Veltara"), "../../../real/Veltara"));
             return std::make_pair(QStringLiteral("p/q/user/Veltara"), target);
         }},
        {"a relative link that names another file from another folder",
         [&](const QString& ABase) {
             // Read from /proc/self/fd/<n>/ four ".." climb to "/": the
             // rest names this decoy. Read from the link's own folder they
             // climb to the base: the rest names the file below it.
             const QString decoy = ABase + QStringLiteral("/decoy/Orbanel.conf");
             WriteTestBytes(decoy, "[Decoy]\nKey=1\n");
             const QString target = decoy.mid(1);
             WriteTestBytes(ABase + QLatin1Char('/') + target, earlier);
             EXPECT_TRUE(link(ABase + QLatin1Char('/') + named, "../../../../" + target.toUtf8()));
             return std::make_pair(named, target);
         }},
    };
    for (const bool withoutLocks : {true, false}) {
        for (const TLayout& layout : layouts) {
            SCOPED_TRACE(std::string(layout.Name) + (withoutLocks ? ", without locks" : ", with locks"));
            const QString base = MakeTempDir(QStringLiteral("links"));
            const auto [linkPath, target] = layout.Make(base);
            const QByteArray linkText = LinkText(base + QLatin1Char('/') + linkPath);
            ASSERT_FALSE(linkText.isEmpty());
            const SettingsFolders folders(base + QStringLiteral("/p/q"));
            ASSERT_EQ(ReadAll(folders.File()), earlier);
            const std::map<QString, QByteArray> before = PlainFilesUnder(base);
            const std::function<QString()> work = [&] {
                QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                const QString told = ChangeTold(settings, SetKey(QStringLiteral("Recorder/Type"), QStringLiteral("Tavik CTD")));
                if (told != QLatin1String("kept"))
                    return told;
                return settings.value(QStringLiteral("Recorder/Type")).toString() == QLatin1String("Tavik CTD")
                           ? told
                           : QStringLiteral("the settings object does not see the change");
            };
            QString unfiltered;
            const QString said = withoutLocks ? InChildWithoutLocks(work, &unfiltered) : InChildAsIs(work);
            if (!unfiltered.isEmpty())
                GTEST_SKIP() << unfiltered.toStdString();
            EXPECT_EQ(said.toStdString(), "kept");
            TSettingsText disk = OnDisk(base + QLatin1Char('/') + target);
            EXPECT_EQ(disk["Recorder/Type"], "Tavik CTD");
            EXPECT_EQ(disk["Port/Name"], "/dev/ttyS0");
            EXPECT_EQ(disk["Recent/File0"], "/data/m1.DAT");
            EXPECT_EQ(LinkText(base + QLatin1Char('/') + linkPath), linkText) << "the link is no longer the link";
            EXPECT_EQ(Differences(before, PlainFilesUnder(base)).join(QStringLiteral("; ")).toStdString(),
                      ("changed " + target).toStdString());
        }
    }
}

// A settings file reached through a link, relative or absolute, where /proc
// shows this process none of its descriptors (a chroot without /proc, or a
// mount name space of its own; here a private one with an empty /proc): the
// change is made as Qt alone makes it, through the caller's object named at
// the link, and told kept within the short wait; it lands in the file the
// link leads to, the link stays a link, and nothing is left beside it. So
// where the folder gives no lock and where it does.
TEST(PartFileWrite, ALinkedFileIsChangedWhereProcShowsNoDescriptor)
{
    const char* const saidTo = "ORBANEL_TEST_NO_PROC_SAID";
    const char* const userFolder = "ORBANEL_TEST_NO_PROC_FOLDERS";
    // The change itself, in this program started anew where /proc shows
    // nothing (Qt looks for /proc once, before its first temporary file):
    // what it tells goes to the descriptor named.
    if (qEnvironmentVariableIsSet(saidTo)) {
        const SettingsFolders folders(qEnvironmentVariable(userFolder));
        QElapsedTimer took;
        took.start();
        QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        QByteArray text =
            ChangeTold(settings, SetKey(QStringLiteral("Recorder/Type"), QStringLiteral("Tavik CTD"))).toUtf8();
        if (text == "kept" && took.elapsed() >= LockWait.count())
            text = "kept after " + QByteArray::number(took.elapsed()) + " ms";
        (void)!::write(qEnvironmentVariableIntValue(saidTo), text.constData(), static_cast<size_t>(text.size()));
        return;
    }
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray earlier = "[Port]\nName=/dev/ttyS0\n";
    const struct {
        const char* Name;
        bool Absolute;
    } links[] = {{"a relative link", false}, {"an absolute link", true}};
    for (const bool withoutLocks : {true, false}) {
        for (const auto& l : links) {
            SCOPED_TRACE(std::string(l.Name) + (withoutLocks ? ", without locks" : ", with locks"));
            const QString base = MakeTempDir(QStringLiteral("links_no_proc"));
            const QString target = base + QStringLiteral("/dotfiles/Orbanel.conf");
            WriteTestBytes(target, earlier);
            const SettingsFolders folders(base);
            const QString link = folders.File();
            ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));
            const QByteArray text = l.Absolute ? QFile::encodeName(target) : QByteArray("../../dotfiles/Orbanel.conf");
            ASSERT_EQ(::symlink(text.constData(), QFile::encodeName(link).constData()), 0);
            const std::function<QString()> work = [&] {
                if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    ::mount("tmpfs", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                    return QStringLiteral("skipped: no private mount name space with /proc hidden: ") +
                           QString::fromLocal8Bit(std::strerror(errno));
                // A change that waited for itself would never end: waited
                // for a while.
                int told[2] = {-1, -1};
                if (::pipe(told) != 0)
                    return QStringLiteral("no pipe");
                const pid_t changer = ::fork();
                if (changer == 0) {
                    ::close(told[0]);
                    const int quiet = ::open("/dev/null", O_WRONLY);
                    ::dup2(quiet, STDOUT_FILENO);
                    ::dup2(quiet, STDERR_FILENO);
                    ::setenv(saidTo, QByteArray::number(told[1]).constData(), 1);
                    ::setenv(userFolder, QFile::encodeName(base).constData(), 1);
                    ::execl(program.constData(), program.constData(),
                            "--gtest_filter=PartFileWrite.ALinkedFileIsChangedWhereProcShowsNoDescriptor",
                            static_cast<char*>(nullptr));
                    ::_exit(127);
                }
                ::close(told[1]);
                const QByteArray text = ReadUntilClosed(told[0], 30000);
                ::close(told[0]);
                ::kill(changer, SIGKILL);
                ::waitpid(changer, nullptr, 0);
                return text.isEmpty() ? QStringLiteral("the change never returned") : QString::fromUtf8(text);
            };
            QString unfiltered;
            const QString said = withoutLocks ? InChildWithoutLocks(work, &unfiltered) : InChildAsIs(work);
            if (!unfiltered.isEmpty())
                GTEST_SKIP() << unfiltered.toStdString();
            if (said.startsWith(QLatin1String("skipped: ")))
                GTEST_SKIP() << said.toStdString();
            EXPECT_EQ(said.toStdString(), "kept");
            const TSettingsText disk = OnDisk(target);
            EXPECT_EQ(disk.count("Recorder/Type") ? disk.at("Recorder/Type") : "", "Tavik CTD");
            EXPECT_EQ(disk.count("Port/Name") ? disk.at("Port/Name") : "", "/dev/ttyS0");
            EXPECT_EQ(LinkText(link), text) << "the link is no longer the link";
            EXPECT_EQ(Entries(QFileInfo(link).absolutePath()), "Orbanel.conf");
            EXPECT_EQ(Entries(QFileInfo(target).absolutePath()), "Orbanel.conf");
        }
    }
}

// Where the change's own object makes a linked file's change, an object
// named at the link (as an earlier version of the program or another
// program holds one) syncs under the lock beside the link: that lock is
// held through the sync, from before Qt writes to after it is looked at,
// and free after. So where the folder gives no lock and where it does.
TEST(PartFileWrite, TheLinksLockIsHeldThroughALinkedFilesSync)
{
    for (const bool withoutLocks : {true, false}) {
        SCOPED_TRACE(withoutLocks ? "without locks" : "with locks");
        const QString base = MakeTempDir(QStringLiteral("link_lock"));
        const QString target = base + QStringLiteral("/dotfiles/Orbanel.conf");
        WriteTestBytes(target, "[Port]\nName=/dev/ttyS0\n");
        const SettingsFolders folders(base);
        const QString link = folders.File();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));
        ASSERT_EQ(::symlink("../../dotfiles/Orbanel.conf", QFile::encodeName(link).constData()), 0);
        const std::function<QString()> work = [&] {
            // Whether another process could take the link's lock now.
            const auto free = [&] {
                const pid_t other = ::fork();
                if (other == 0) {
                    QLockFile lock(link + QStringLiteral(".lock"));
                    const bool had = lock.tryLock(0);
                    if (had)
                        lock.unlock();
                    ::_exit(had ? 0 : 1);
                }
                int status = 0;
                ::waitpid(other, &status, 0);
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            };
            QStringList amiss;
            int looked = 0;
            SettingsStepHook() = [&](const char* AStep, const QString&) {
                if (qstrcmp(AStep, "aside") != 0 && qstrcmp(AStep, "synced") != 0)
                    return;
                ++looked;
                if (free())
                    amiss << QStringLiteral("the link's lock was free at \"%1\"").arg(QLatin1String(AStep));
            };
            QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
            const QString told = ChangeTold(settings, SetKey(QStringLiteral("Recorder/Type"), QStringLiteral("Tavik CTD")));
            SettingsStepHook() = nullptr;
            if (told != QLatin1String("kept"))
                amiss << told;
            if (looked != 2)
                amiss << QStringLiteral("the sync passed %1 of its two steps").arg(looked);
            if (!free())
                amiss << QStringLiteral("the link's lock was kept after the sync");
            return amiss.isEmpty() ? QStringLiteral("held") : amiss.join(QStringLiteral("; "));
        };
        QString unfiltered;
        const QString said = withoutLocks ? InChildWithoutLocks(work, &unfiltered) : InChildAsIs(work);
        if (!unfiltered.isEmpty())
            GTEST_SKIP() << unfiltered.toStdString();
        EXPECT_EQ(said.toStdString(), "held");
        EXPECT_EQ(OnDisk(target)["Recorder/Type"], "Tavik CTD");
        EXPECT_EQ(Entries(QFileInfo(link).absolutePath()), "Orbanel.conf");
    }
}

// A change refused on a full disk, a couple of thousand times in one run,
// under the usual limit of 1,024 open files: nothing a refusal leaves runs
// out, and none leaves a change pending for Qt to write later. The file
// stays byte for byte through the refusals, one block freed, and a later
// settings object made, read and ended; the next change with room is kept
// beside every earlier key, with nothing of the refused ones. So where the
// folder gives no lock and where it does.
TEST(PartFileWrite, AnyNumberOfRefusalsInOneRunLeaveNothingPending)
{
    QByteArray earlier = "[Port]\nName=/dev/ttyUSB0\n\n[Recent]\n";
    for (int i = 0; earlier.size() < 10000; ++i)
        earlier += "File" + QByteArray::number(i) + "=/data/measurement" + QByteArray::number(i) + ".DAT\n";
    constexpr int Refusals = 2000;
    for (const bool withoutLocks : {true, false}) {
        SCOPED_TRACE(withoutLocks ? "without locks" : "with locks");
        const SettingsFolders folders(MakeTempDir(QStringLiteral("refusals")));
        const QString file = folders.File();
        WriteTestBytes(file, earlier);
        const TSettingsText earlierKeys = OnDisk(file);
        const std::function<QString()> work = [&] {
            struct rlimit files {};
            ::getrlimit(RLIMIT_NOFILE, &files);
            files.rlim_cur = 1024;
            if (files.rlim_max < files.rlim_cur)
                files.rlim_max = files.rlim_cur;
            if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
                return QStringLiteral("no limit of open files");
            QStringList amiss;
            {
                QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                const FileSizeLimit full(0);
                int kept = 0;
                for (int i = 0; i < Refusals; ++i) {
                    if (ChangeTold(settings, SetKey(QStringLiteral("Refused/Key%1").arg(i), QStringLiteral("x"))) ==
                        QLatin1String("kept"))
                        ++kept;
                    QCoreApplication::processEvents();
                }
                if (kept > 0)
                    amiss << QStringLiteral("%1 changes were kept on a full disk").arg(kept);
            }
            {
                const FileSizeLimit block(4096);
                {
                    const QSettings later(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                    if (later.value(QStringLiteral("Port/Name")).toString() != QLatin1String("/dev/ttyUSB0"))
                        amiss << QStringLiteral("a later object reads no earlier key");
                    if (later.contains(QStringLiteral("Refused/Key0")))
                        amiss << QStringLiteral("a later object holds a refused change");
                }
                QCoreApplication::processEvents();
            }
            amiss << NextChangeAmiss(file, earlier, earlierKeys, "Refused/Key0");
            return amiss.isEmpty() ? QStringLiteral("as it was") : amiss.join(QStringLiteral("; "));
        };
        QString unfiltered;
        const QString said = withoutLocks ? InChildWithoutLocks(work, &unfiltered) : InChildAsIs(work);
        if (!unfiltered.isEmpty())
            GTEST_SKIP() << unfiltered.toStdString();
        EXPECT_EQ(said.toStdString(), "as it was");
        EXPECT_EQ(Entries(folders.User + QStringLiteral("/Veltara")), "Orbanel.conf");
    }
}

// A refused change is dropped in a scratch folder made for it. The runtime
// folder the environment names serves only where it is this account's and
// open to no other (as su without "-" leaves a user's folder named for
// root): another account's, or one open to others, is passed over for the
// next place and left as it was.
TEST(PartFileWrite, ARefusalsScratchFolderIsMadeOnlyInAFolderOfThisAccountsAlone)
{
    const struct {
        const char* Name;
        bool OtherAccount;
        mode_t Mode;
        bool Used;
    } rows[] = {{"this account's alone", false, 0700, true},
                {"open to other accounts", false, 0755, false},
                {"open to other accounts' writes", false, 01777, false},
                {"another account's", true, 0700, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Another account's folder needs root to make.
        if (row.OtherAccount && ::geteuid() != 0)
            continue;
        const QString base = MakeTempDir(QStringLiteral("runtime"));
        const QString runtime = base + QStringLiteral("/run");
        ASSERT_TRUE(QDir().mkpath(runtime));
        const QByteArray runtimeName = QFile::encodeName(runtime);
        ASSERT_EQ(::chmod(runtimeName.constData(), row.Mode), 0);
        if (row.OtherAccount)
            ASSERT_EQ(::chown(runtimeName.constData(), 65534, 65534), 0);
        const SettingsFolders folders(base);
        const QByteArray earlier = "[Port]\nName=/dev/ttyS0\n";
        WriteTestBytes(folders.File(), earlier);
        const QString said = InChildAsIs([&] {
            ::setenv("XDG_RUNTIME_DIR", runtimeName.constData(), 1);
            QStringList scratch;
            SettingsStepHook() = [&](const char* AStep, const QString& AName) {
                if (qstrcmp(AStep, "remove scratch") == 0)
                    scratch << AName;
            };
            QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
            const FileSizeLimit full(0);
            if (ChangeTold(settings, SetKey(QStringLiteral("Refused/Key"), QStringLiteral("x"))) == QLatin1String("kept"))
                return QStringLiteral("kept on a full disk");
            if (scratch.isEmpty())
                return QStringLiteral("no scratch folder made");
            for (const QString& made : scratch) {
                if (made.startsWith(runtime + QLatin1Char('/')) != row.Used)
                    return QStringLiteral("made in %1").arg(made);
            }
            return QStringLiteral("as asked");
        });
        EXPECT_EQ(said.toStdString(), "as asked");
        EXPECT_EQ(Entries(runtime), "");
        EXPECT_EQ(ReadAll(folders.File()), earlier);
    }
}

// A scratch folder moved aside by its base's other users, and a link to
// another folder put in its place, between the refused change's write and
// the folder's removal: nothing outside the folder is removed (the
// folder's entries are removed through the folder opened, never by its
// name), and the link is left.
TEST(PartFileWrite, AScratchFolderSwappedForALinkLeadsNoRemovalElsewhere)
{
    const QString base = MakeTempDir(QStringLiteral("scratch_link"));
    const QString runtime = base + QStringLiteral("/run");
    const QString kept = base + QStringLiteral("/kept");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    WriteTestBytes(kept + QStringLiteral("/measurement.DAT"), "data");
    WriteTestBytes(kept + QStringLiteral("/Orbanel.conf"), "[Kept]\nKey=1\n");
    const std::map<QString, QByteArray> before = PlainFilesUnder(kept);
    const SettingsFolders folders(base);
    const QByteArray earlier = "[Port]\nName=/dev/ttyS0\n";
    WriteTestBytes(folders.File(), earlier);
    const QString said = InChildAsIs([&] {
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
        int swapped = 0;
        QStringList amiss;
        SettingsStepHook() = [&](const char* AStep, const QString& AName) {
            if (qstrcmp(AStep, "remove scratch") != 0)
                return;
            const QByteArray name = QFile::encodeName(AName);
            const QByteArray aside = QFile::encodeName(base + QStringLiteral("/aside-%1").arg(swapped));
            if (::rename(name.constData(), aside.constData()) != 0 ||
                ::symlink(QFile::encodeName(kept).constData(), name.constData()) != 0)
                amiss << QStringLiteral("%1 could not be swapped: %2")
                             .arg(AName, QString::fromLocal8Bit(std::strerror(errno)));
            else
                ++swapped;
        };
        {
            QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
            const FileSizeLimit full(0);
            for (int i = 0; i < 3; ++i) {
                if (ChangeTold(settings, SetKey(QStringLiteral("Refused/Key%1").arg(i), QStringLiteral("x"))) ==
                    QLatin1String("kept"))
                    amiss << QStringLiteral("kept on a full disk");
            }
        }
        SettingsStepHook() = nullptr;
        if (swapped == 0)
            amiss << QStringLiteral("no scratch folder was made");
        return amiss.isEmpty() ? QStringLiteral("swapped") : amiss.join(QStringLiteral("; "));
    });
    EXPECT_EQ(said.toStdString(), "swapped");
    EXPECT_EQ(Differences(before, PlainFilesUnder(kept)).join(QStringLiteral("; ")).toStdString(), "");
    EXPECT_EQ(ReadAll(folders.File()), earlier);
    // The links left in the runtime folder are the test's own to remove.
    for (const QString& entry : QDir(runtime).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        EXPECT_FALSE(LinkText(runtime + QLatin1Char('/') + entry).isEmpty()) << entry.toStdString();
        QFile::remove(runtime + QLatin1Char('/') + entry);
    }
    // What the program wrote in its own folders moved aside is gone with them.
    for (const QString& aside : QDir(base).entryList({QStringLiteral("aside-*")}, QDir::Dirs))
        EXPECT_EQ(Entries(base + QLatin1Char('/') + aside), "") << aside.toStdString();
}

// With every other scratch place unusable (no runtime folder named, the
// folder kept in memory read-only, the temporary folder missing) and the
// settings disk full, a couple of hundred refusals under a soft limit of
// 64 open files: every refusal tells the reason the change failed, never
// that files ran out; once the disk has room the next change is kept, the
// settings file's own folder serving as the last scratch place, and
// nothing but the file is left beside it. So where the folder gives no lock
// and where it does.
TEST(PartFileWrite, TheSettingsFolderIsTheLastScratchPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a read-only folder in memory needs a mount name space of its own (root)";
    constexpr int Refusals = 200;
    for (const bool withoutLocks : {true, false}) {
        SCOPED_TRACE(withoutLocks ? "without locks" : "with locks");
        const SettingsFolders folders(MakeTempDir(QStringLiteral("last_scratch")));
        const QString file = folders.File();
        const QByteArray earlier = "[Port]\nName=/dev/ttyS0\n";
        WriteTestBytes(file, earlier);
        const std::function<QString()> work = [&] {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", "/dev/shm", "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0)
                return QStringLiteral("skipped: no private mount name space: ") +
                       QString::fromLocal8Bit(std::strerror(errno));
            ::unsetenv("XDG_RUNTIME_DIR");
            ::setenv("TMPDIR", QFile::encodeName(folders.User + QStringLiteral("/missing")).constData(), 1);
            struct rlimit files {};
            ::getrlimit(RLIMIT_NOFILE, &files);
            files.rlim_cur = 64;
            if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
                return QStringLiteral("no limit of open files");
            QStringList amiss;
            QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
            {
                const FileSizeLimit full(0);
                int kept = 0;
                QString otherReason;
                for (int i = 0; i < Refusals; ++i) {
                    const QString told =
                        ChangeTold(settings, SetKey(QStringLiteral("Refused/Key%1").arg(i), QStringLiteral("x")));
                    if (told == QLatin1String("kept"))
                        ++kept;
                    else if (!told.contains(QLatin1String("File too large")) && otherReason.isEmpty())
                        otherReason = QStringLiteral("refusal %1: %2").arg(i).arg(told);
                    QCoreApplication::processEvents();
                }
                if (kept > 0)
                    amiss << QStringLiteral("%1 changes were kept on a full disk").arg(kept);
                if (!otherReason.isEmpty())
                    amiss << otherReason;
            }
            const QString told = ChangeTold(settings, SetKey(QStringLiteral("Next/Key"), QStringLiteral("1")));
            if (told != QLatin1String("kept"))
                amiss << QStringLiteral("with room: ") + told;
            return amiss.isEmpty() ? QStringLiteral("as it was") : amiss.join(QStringLiteral("; "));
        };
        QString unfiltered;
        const QString said = withoutLocks ? InChildWithoutLocks(work, &unfiltered) : InChildAsIs(work);
        if (!unfiltered.isEmpty())
            GTEST_SKIP() << unfiltered.toStdString();
        if (said.startsWith(QLatin1String("skipped: ")))
            GTEST_SKIP() << said.toStdString();
        EXPECT_EQ(said.toStdString(), "as it was");
        const TSettingsText disk = OnDisk(file);
        EXPECT_EQ(disk.count("Next/Key"), 1u);
        EXPECT_EQ(disk.count("Refused/Key0"), 0u);
        EXPECT_EQ(disk.count("Port/Name"), 1u);
        EXPECT_EQ(Entries(folders.User + QStringLiteral("/Veltara")), "Orbanel.conf");
    }
}

// A change refused because another process took Qt's lock of the file
// between the program's look at it and Qt's sync, and let it go once the
// change was refused: the refused change's own settings object writes
// nothing at its end, nor does anything later in the process, though Qt's
// lock is free then and the disk has room. So where the folder gives no
// lock and where it does.
TEST(PartFileWrite, ARefusedChangesObjectWritesNothingAtItsEnd)
{
    const QByteArray earlier = "[Port]\nName=/dev/ttyS0\n";
    for (const bool withoutLocks : {true, false}) {
        SCOPED_TRACE(withoutLocks ? "without locks" : "with locks");
        const SettingsFolders folders(MakeTempDir(QStringLiteral("refused_end")));
        const QString file = folders.File();
        WriteTestBytes(file, earlier);
        const std::function<QString()> work = [&] {
            int take[2] = {-1, -1};
            int taken[2] = {-1, -1};
            if (::pipe(take) != 0 || ::pipe(taken) != 0)
                return QStringLiteral("no pipes");
            // Another program that takes Qt's lock when told, and lets it go when told.
            const pid_t other = ::fork();
            if (other == 0) {
                if (ByteWithin(take[0], 60000) != 't')
                    ::_exit(1);
                QLockFile qtLock(file + QStringLiteral(".lock"));
                const char said = qtLock.tryLock(0) ? 'y' : 'n';
                (void)!::write(taken[1], &said, 1);
                if (ByteWithin(take[0], 60000) != 'g')
                    ::_exit(2);
                qtLock.unlock();
                (void)!::write(taken[1], "g", 1);
                ::_exit(0);
            }
            QStringList amiss;
            SettingsStepHook() = [&](const char* AStep, const QString&) {
                if (qstrcmp(AStep, "changed") == 0) {
                    (void)!::write(take[1], "t", 1);
                    if (ByteWithin(taken[0], 60000) != 'y')
                        amiss << QStringLiteral("the other program did not take Qt's lock");
                } else if (qstrcmp(AStep, "refused") == 0) {
                    (void)!::write(take[1], "g", 1);
                    if (ByteWithin(taken[0], 60000) != 'g' || QFileInfo::exists(file + QStringLiteral(".lock")))
                        amiss << QStringLiteral("the other program did not let Qt's lock go");
                }
            };
            {
                QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                const QString told =
                    ChangeTold(settings, SetKey(QStringLiteral("Recorder/Type"), QStringLiteral("Tavik CTD")));
                if (!told.contains(QStringLiteral("is locked by another program")))
                    amiss << QStringLiteral("not refused for Qt's lock: ") + told;
                SettingsStepHook() = nullptr;
                ::waitpid(other, nullptr, 0);
                QCoreApplication::processEvents();
                if (ReadAll(file) != earlier)
                    amiss << QStringLiteral("the file changed at the refused object's end");
                const QSettings later(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                QCoreApplication::processEvents();
            }
            if (ReadAll(file) != earlier)
                amiss << QStringLiteral("the file changed later");
            return amiss.isEmpty() ? QStringLiteral("as it was") : amiss.join(QStringLiteral("; "));
        };
        QString unfiltered;
        const QString said = withoutLocks ? InChildWithoutLocks(work, &unfiltered) : InChildAsIs(work);
        if (!unfiltered.isEmpty())
            GTEST_SKIP() << unfiltered.toStdString();
        EXPECT_EQ(said.toStdString(), "as it was");
        EXPECT_FALSE(OnDisk(file).count("Recorder/Type"));
    }
}

// Qt's lock file as Qt writes it for the process APid of the program
// AProgram of this computer, its time AAge ago.
void WriteQtLock(const QString& APath, qint64 APid, const QString& AProgram, std::chrono::seconds AAge)
{
    WriteTestBytes(APath, QByteArray::number(APid) + '\n' + AProgram.toUtf8() + '\n' +
                              QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
                              QSysInfo::bootUniqueId() + '\n');
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec -= AAge.count();
    ::utimensat(AT_FDCWD, QFile::encodeName(APath).constData(), times, 0);
}

// A live process of this computer whose program file this account cannot
// read (a kernel thread's, or another account's): 0 where none is found.
qint64 LiveProcessOfUnreadableProgram()
{
    for (qint64 pid = 1; pid < 64; ++pid) {
        if ((::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) &&
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().isEmpty() &&
            QFileInfo::exists(QStringLiteral("/proc/%1/stat").arg(pid)))
            return pid;
    }
    return 0;
}

// Qt's lock left by an instance of another process name space (a container
// or a sandbox: its process 1 or 2 means init or a kernel thread here) is
// judged by what the system shows every account, never by a number alone:
// one naming a live process whose program file cannot be read, or naming
// this very process (which holds no Qt lock outside its own sync), keeps
// the next change out no longer than the turn's wait (by its age, where
// the folder gives no lock; where it gives locks, nobody keeps it locked).
// A young lock of a live sync there is still waited for, and the change is
// kept once it is gone.
TEST(PartFileWrite, AQtLockOfAnotherNameSpaceIsJudgedByWhatTheSystemShows)
{
    const qint64 unreadable = LiveProcessOfUnreadableProgram();
    if (unreadable == 0)
        GTEST_SKIP() << "no live process here whose program file cannot be read";
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    struct TCase {
        const char* Name;
        bool ThisProcess;  // the lock names the process of the change; else Pid
        qint64 Pid;
        std::chrono::seconds Age;
    };
    const TCase cases[] = {
        {"an old lock naming a live process of an unreadable program", false, unreadable, std::chrono::seconds(120)},
        {"a lock naming this very process, near Qt's stale age", true, 0, std::chrono::seconds(25)},
        {"an old lock naming a number above any process's", false, qint64{1} << 31, std::chrono::seconds(120)}};
    for (const bool withoutLocks : {true, false}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (withoutLocks ? ", without locks" : ", with locks"));
            const SettingsFolders folders(MakeTempDir(QStringLiteral("qt_lock")));
            const QString file = folders.File();
            WriteTestBytes(file, "[Port]\nName=/dev/ttyS0\n");
            const std::function<QString()> work = [&] {
                WriteQtLock(file + QStringLiteral(".lock"), c.ThisProcess ? ::getpid() : c.Pid,
                            c.ThisProcess ? program : QStringLiteral("orbanel"), c.Age);
                QElapsedTimer took;
                took.start();
                QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                const QString told = ChangeTold(settings, SetKey(QStringLiteral("Next/Key"), QStringLiteral("1")));
                if (told != QLatin1String("kept"))
                    return told;
                return took.elapsed() < 20000 ? told : QStringLiteral("kept after %1 ms").arg(took.elapsed());
            };
            QString unfiltered;
            const QString said = withoutLocks ? InChildWithoutLocks(work, &unfiltered) : InChildAsIs(work);
            if (!unfiltered.isEmpty())
                GTEST_SKIP() << unfiltered.toStdString();
            EXPECT_EQ(said.toStdString(), "kept");
            EXPECT_EQ(OnDisk(file)["Next/Key"], "1");
            EXPECT_EQ(Entries(folders.User + QStringLiteral("/Veltara")), "Orbanel.conf");
        }
    }

    SCOPED_TRACE("a young lock of a live sync there, without locks");
    const SettingsFolders folders(MakeTempDir(QStringLiteral("qt_lock_young")));
    const QString file = folders.File();
    WriteTestBytes(file, "[Port]\nName=/dev/ttyS0\n");
    const std::function<QString()> work = [&] {
        const QString lock = file + QStringLiteral(".lock");
        WriteQtLock(lock, unreadable, QStringLiteral("orbanel"), std::chrono::seconds(0));
        int said[2] = {-1, -1};
        if (::pipe(said) != 0)
            return QStringLiteral("no pipe");
        const pid_t changer = ::fork();
        if (changer == 0) {
            QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
            const QByteArray told =
                ChangeTold(settings, SetKey(QStringLiteral("Next/Key"), QStringLiteral("1"))).toUtf8();
            (void)!::write(said[1], told.constData(), static_cast<size_t>(told.size()));
            ::_exit(0);
        }
        ::close(said[1]);
        QStringList amiss;
        pollfd early{said[0], POLLIN, 0};
        if (::poll(&early, 1, 5 * static_cast<int>(LockWait.count()) / 2) != 0)
            amiss << QStringLiteral("the change did not wait for the live sync's lock");
        if (!QFileInfo::exists(lock))
            amiss << QStringLiteral("the live sync's lock was removed");
        // The sync there ends.
        QFile::remove(lock);
        const QByteArray told = ReadUntilClosed(said[0], 60000);
        ::close(said[0]);
        ::waitpid(changer, nullptr, 0);
        if (told != "kept")
            amiss << QString::fromUtf8(told);
        return amiss.isEmpty() ? QStringLiteral("waited") : amiss.join(QStringLiteral("; "));
    };
    QString unfiltered;
    const QString said = InChildWithoutLocks(work, &unfiltered);
    if (!unfiltered.isEmpty())
        GTEST_SKIP() << unfiltered.toStdString();
    EXPECT_EQ(said.toStdString(), "waited");
    EXPECT_EQ(OnDisk(file)["Next/Key"], "1");
}

// A settings file two accounts share: its folders below a new folder in
// /tmp that every account may reach (ATemplate: QTemporaryDir's), the
// folders and the file open to every account's writes.
struct TSharedSettings {
    explicit TSharedSettings(const QString& ATemplate) : Base(ATemplate), Folders(Base.path())
    {
        if (!Base.isValid())
            return;
        ::chmod(QFile::encodeName(Base.path()).constData(), 0755);
        WriteTestBytes(Folders.File(), "[Port]\nName=/dev/ttyS0\n");
        for (const QString& folder : {Folders.User, Folders.User + QStringLiteral("/Veltara")})
            ::chmod(QFile::encodeName(folder).constData(), 0777);
        ::chmod(QFile::encodeName(Folders.File()).constData(), 0666);
    }

    QTemporaryDir Base;
    const SettingsFolders Folders;
};

// Mounts over /proc (in a mount name space of this process's own) one that
// shows each account its own processes alone: empty, or why it could not.
QByteArray MountProcHidingOtherAccounts()
{
    if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=invisible") == 0 ||
        ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") == 0)
        return {};
    return QByteArray("no /proc that hides other accounts' processes: ") + std::strerror(errno);
}

// Where /proc shows each account only its own processes (hidepid), another
// account's holder of the folder's turn, live and at work, is waited for:
// a process counts as gone only where the system says there is none. Two
// accounts share one settings folder; the other's change is kept once the
// holder's turn has ended, and so is the holder's. So where the folder
// gives no lock and where it does.
TEST(PartFileWrite, AnotherAccountsLiveHolderHiddenByProcIsWaitedFor)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "two accounts and a /proc of its own need root";
    for (const bool withoutLocks : {true, false}) {
        SCOPED_TRACE(withoutLocks ? "without locks" : "with locks");
        const TSharedSettings shared(QStringLiteral("/tmp/orbanel-hidepid-XXXXXX"));
        ASSERT_TRUE(shared.Base.isValid());
        const SettingsFolders& folders = shared.Folders;
        const QString file = folders.File();
        int ready[2] = {-1, -1};
        int go[2] = {-1, -1};
        int heldSaid[2] = {-1, -1};
        int waiterSaid[2] = {-1, -1};
        ASSERT_TRUE(::pipe(ready) == 0 && ::pipe(go) == 0 && ::pipe(heldSaid) == 0 && ::pipe(waiterSaid) == 0);
        // As the account AUid, its files the other's too: a change whose seam
        // step AHold (when given) waits, once reached, for the word to go on.
        // AWhyNot: empty where the change is to be made (asked as that account).
        const auto change = [&](uid_t AUid, const char* AHold, const QString& AKey,
                                const std::function<QByteArray()>& AWhyNot = {}) {
            ::umask(0);
            if (::setgid(AUid) != 0 || ::setuid(AUid) != 0)
                return QByteArray("no account");
            if (AWhyNot) {
                if (const QByteArray why = AWhyNot(); !why.isEmpty())
                    return why;
            }
            if (withoutLocks) {
                if (const QString unfiltered = GiveNoLocks(); !unfiltered.isEmpty())
                    return QByteArray("unfiltered: ") + unfiltered.toUtf8();
            }
            if (AHold) {
                SettingsStepHook() = [&, AHold](const char* AStep, const QString&) {
                    if (qstrcmp(AStep, AHold) != 0)
                        return;
                    (void)!::write(ready[1], "h", 1);
                    if (ByteWithin(go[0], 120000) != 'g')
                        ::_exit(4);
                };
            }
            QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
            return ChangeTold(settings, SetKey(AKey, QStringLiteral("1"))).toUtf8();
        };
        const auto start = [&](const std::function<QByteArray()>& AWork, int ASaid[2]) {
            const pid_t child = ::fork();
            if (child == 0) {
                const QByteArray text = AWork();
                (void)!::write(ASaid[1], text.constData(), static_cast<size_t>(text.size()));
                ::_exit(0);
            }
            ::close(ASaid[1]);
            return child;
        };
        const pid_t holder = start([&] { return change(65534, "aside", QStringLiteral("Holder/Key")); }, heldSaid);
        if (ByteWithin(ready[0], 60000) != 'h') {
            const QByteArray text = ReadUntilClosed(heldSaid[0], 60000);
            ::waitpid(holder, nullptr, 0);
            if (text.startsWith("unfiltered: "))
                GTEST_SKIP() << text.toStdString();
            FAIL() << "the holder never held its turn: " << text.toStdString();
        }
        // The other account, in a mount name space of its own whose /proc
        // shows each account its own processes alone.
        const pid_t waiter = start(
            [&]() -> QByteArray {
                if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                    return QByteArray("skipped: no mount name space of its own: ") + std::strerror(errno);
                if (const QByteArray why = MountProcHidingOtherAccounts(); !why.isEmpty())
                    return "skipped: " + why;
                return change(65533, nullptr, QStringLiteral("Waiter/Key"), [&] {
                    return ::access(QFile::encodeName(QStringLiteral("/proc/%1").arg(holder)).constData(), F_OK) == 0
                               ? QByteArray("skipped: /proc shows another account's process")
                               : QByteArray();
                });
            },
            waiterSaid);
        pollfd early{waiterSaid[0], POLLIN, 0};
        const bool waited = ::poll(&early, 1, 5 * static_cast<int>(LockWait.count()) / 2) == 0;
        (void)!::write(go[1], "g", 1);
        const QByteArray waiterTold = ReadUntilClosed(waiterSaid[0], 120000);
        const QByteArray holderTold = ReadUntilClosed(heldSaid[0], 120000);
        ::waitpid(waiter, nullptr, 0);
        ::waitpid(holder, nullptr, 0);
        for (int fd : {ready[0], ready[1], go[0], go[1], heldSaid[0], waiterSaid[0]})
            ::close(fd);
        if (waiterTold.startsWith("skipped: ") || waiterTold.startsWith("unfiltered: "))
            GTEST_SKIP() << waiterTold.toStdString();
        EXPECT_TRUE(waited) << "the other account did not wait for the live holder: " << waiterTold.toStdString();
        EXPECT_EQ(holderTold.toStdString(), "kept");
        EXPECT_EQ(waiterTold.toStdString(), "kept");
        const TSettingsText disk = OnDisk(file);
        EXPECT_EQ(disk.count("Holder/Key"), 1u);
        EXPECT_EQ(disk.count("Waiter/Key"), 1u);
        EXPECT_EQ(Entries(folders.User + QStringLiteral("/Veltara")), "Orbanel.conf");
    }
}

// Where /proc shows each account its own processes alone (hidepid) and the
// folder gives no lock, an instance killed in the middle of Qt's save
// leaves its turn file and Qt's lock, and its number is then taken by
// another account's process (root's, as a daemon's or anything started
// after a crash). The next change, by the same account or by another, is
// told kept within the turn's wait and Qt's stale age while that process
// still runs: a number that is another account's process now is no live
// holder. (In a process name space of its own, where the number can be
// handed out again at will.)
TEST(PartFileWrite, ANumberAnotherAccountsProcessTookSinceIsNoLiveHolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "two accounts and a process name space of its own need root";
    constexpr std::chrono::milliseconds QtStaleAge{30000};
    const struct {
        const char* Name;
        uid_t Changer;
        std::chrono::seconds Since;  // how long after the kill the change is asked
    } rows[] = {{"the same account", 65534, std::chrono::seconds(20)},
                {"another account", 65533, std::chrono::seconds(20)},
                {"another account, right after the kill", 65533, std::chrono::seconds(0)}};
    for (const auto& row : rows) {
        const std::chrono::seconds since = row.Since;
        SCOPED_TRACE(row.Name);
        const TSharedSettings shared(QStringLiteral("/tmp/orbanel-reused-XXXXXX"));
        ASSERT_TRUE(shared.Base.isValid());
        const QString file = shared.Folders.File();
        int said[2] = {-1, -1};
        ASSERT_EQ(::pipe(said), 0);
        const auto asAccount = [](uid_t AUid) {
            ::umask(0);
            if (::setgid(AUid) != 0 || ::setuid(AUid) != 0)
                ::_exit(3);
            if (!GiveNoLocks().isEmpty())
                ::_exit(4);
        };
        QString whyNot;
        const pid_t space = StartInOwnNameSpace(
            [&]() -> int {
                ::close(said[0]);
                const auto tell = [&](const QByteArray& AText) {
                    (void)!::write(said[1], AText.constData(), static_cast<size_t>(AText.size()));
                    return 0;
                };
                if (const QByteArray why = MountProcHidingOtherAccounts(); !why.isEmpty())
                    return tell("skipped: " + why);
                // An instance of the first account killed right before Qt's
                // save renames its file.
                const pid_t asFirst = ::fork();
                if (asFirst == 0) {
                    asAccount(65534);
                    ::_exit(ChangeEndedAtCall("aside", {__NR_rename, __NR_renameat, __NR_renameat2},
                                              QStringLiteral("Killed/Key"))
                                    .isEmpty()
                                ? 0
                                : 5);
                }
                int status = 0;
                ::waitpid(asFirst, &status, 0);
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                    return tell("the instance was not killed in its save: " + QByteArray::number(status));
                const QString turn = file + QStringLiteral(".turn");
                const QString qtLock = file + QStringLiteral(".lock");
                if (!QFileInfo::exists(turn) || !QFileInfo::exists(qtLock))
                    return tell("the killed instance left no turn file or no Qt lock");
                // Its number, as its Qt lock names it.
                const qint64 killed = ReadAll(qtLock).split('\n').value(0).toLongLong();
                // Its number taken by a process of root's.
                {
                    const int last = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
                    const QByteArray number = QByteArray::number(killed - 1);
                    if (last < 0 || ::write(last, number.constData(), static_cast<size_t>(number.size())) < 0)
                        return tell(QByteArray("skipped: process numbers cannot be handed out again here: ") +
                                    std::strerror(errno));
                    ::close(last);
                }
                int stop[2] = {-1, -1};
                if (::pipe(stop) != 0)
                    return tell("no pipe");
                const pid_t taker = ::fork();
                if (taker == 0) {
                    ::close(stop[1]);
                    ByteWithin(stop[0], 300000);
                    ::_exit(0);
                }
                ::close(stop[0]);
                const auto endTaker = [&] {
                    ::close(stop[1]);
                    ::waitpid(taker, nullptr, 0);
                };
                if (taker != killed) {
                    endTaker();
                    return tell("skipped: the number was not handed out again");
                }
                struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
                ::clock_gettime(CLOCK_REALTIME, &times[1]);
                times[1].tv_sec -= since.count();
                for (const QString& left : {turn, qtLock})
                    ::utimensat(AT_FDCWD, QFile::encodeName(left).constData(), times, AT_SYMLINK_NOFOLLOW);
                // The next change.
                int told[2] = {-1, -1};
                if (::pipe(told) != 0) {
                    endTaker();
                    return tell("no pipe");
                }
                const pid_t changer = ::fork();
                if (changer == 0) {
                    ::close(told[0]);
                    asAccount(row.Changer);
                    QElapsedTimer took;
                    took.start();
                    QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
                    QByteArray text = ChangeTold(settings, SetKey(QStringLiteral("Next/Key"), QStringLiteral("1"))).toUtf8();
                    if (text == "kept" && took.elapsed() >= (InstancesWait + QtStaleAge - since).count())
                        text = "kept after " + QByteArray::number(took.elapsed()) + " ms";
                    (void)!::write(told[1], text.constData(), static_cast<size_t>(text.size()));
                    ::_exit(0);
                }
                ::close(told[1]);
                QByteArray text = ReadUntilClosed(told[0], 120000);
                ::close(told[0]);
                ::waitpid(changer, nullptr, 0);
                if (::waitpid(taker, nullptr, WNOHANG) != 0)
                    text += "; the process that took the number ended";
                endTaker();
                return tell(text);
            },
            300, &whyNot);
        ::close(said[1]);
        if (space < 0) {
            ::close(said[0]);
            GTEST_SKIP() << whyNot.toStdString();
        }
        const QByteArray text = ReadUntilClosed(said[0], 180000);
        ::close(said[0]);
        ::waitpid(space, nullptr, 0);
        if (text.startsWith("skipped: "))
            GTEST_SKIP() << text.toStdString();
        EXPECT_EQ(text.toStdString(), "kept");
        const TSettingsText disk = OnDisk(file);
        EXPECT_EQ(disk.count("Next/Key"), 1u);
        EXPECT_EQ(disk.count("Killed/Key"), 0u);
        EXPECT_EQ(disk.count("Port/Name"), 1u);
    }
}

// A process counts as gone only where the system says so: none of its
// number, or one ended and not yet reaped, or (its start given) one that
// started at another time. A stopped one is not gone, yet does not run on.
// And where this process's name space cannot be read, its process space
// carries its own number: no other instance judges it by its number.
TEST(ProcessIdentity, AProcessIsGoneOnlyWhereTheSystemSaysSo)
{
    const pid_t stopped = ::fork();
    if (stopped == 0) {
        ::raise(SIGSTOP);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(stopped, &status, WUNTRACED), stopped);
    const pid_t zombie = ::fork();
    if (zombie == 0)
        ::_exit(0);
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(zombie), nullptr, WEXITED | WNOWAIT), 0);
    const pid_t reaped = ::fork();
    if (reaped == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(reaped, nullptr, 0), reaped);
    // A process whose first thread ended while another runs on.
    int threadSaid[2] = {-1, -1};
    ASSERT_EQ(::pipe(threadSaid), 0);
    const pid_t leaderEnded = ::fork();
    if (leaderEnded == 0) {
        ::close(threadSaid[0]);
        std::thread([out = threadSaid[1]] {
            (void)!::write(out, "r", 1);
            for (;;)
                ::pause();
        }).detach();
        ::syscall(SYS_exit, 0);
    }
    ::close(threadSaid[1]);
    ASSERT_EQ(ByteWithin(threadSaid[0], 60000), 'r');
    ::close(threadSaid[0]);
    // Its first thread's end shows once the system has reaped that thread.
    const auto leaderState = [&] {
        const QByteArray stat = ReadAll(QStringLiteral("/proc/%1/stat").arg(leaderEnded));
        return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(0);
    };
    for (int i = 0; i < 6000 && leaderState() != "Z"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(leaderState(), "Z") << "the first thread's end does not show";
    const QString ownStart = ProcessStart(::getpid());
    ASSERT_FALSE(ownStart.isEmpty());
    const struct {
        const char* Name;
        qint64 Pid;
        QString Start;
        bool Gone;
        bool Runs;
    } cases[] = {
        {"this process", ::getpid(), QString(), false, true},
        {"this process, its start", ::getpid(), ownStart, false, true},
        {"this process's number, another start", ::getpid(), ownStart + QStringLiteral("1"), true, false},
        {"a stopped process", stopped, QString(), false, false},
        {"an ended process not yet reaped", zombie, QString(), true, false},
        {"a reaped process", reaped, QString(), true, false},
        {"a process whose first thread ended, another running", leaderEnded, QString(), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ProcessGone(c.Pid, c.Start), c.Gone);
        if (c.Start.isEmpty())
            EXPECT_EQ(ProcessRuns(c.Pid), c.Runs);
    }
    ::kill(stopped, SIGKILL);
    ::waitpid(stopped, nullptr, 0);
    ::waitpid(zombie, nullptr, 0);
    ::kill(leaderEnded, SIGKILL);
    ::waitpid(leaderEnded, nullptr, 0);

    // A number the system refuses this account a signal to is another
    // account's process: gone only for a file of this account's own that
    // names it (its writer was this account's), never on the number alone
    // nor for another account's file.
    const QString refused = InChild([] {
        if (::kill(1, 0) == 0 || errno != EPERM)
            return QStringLiteral("skipped: process 1 is this account's");
        return QStringLiteral("%1 %2 %3")
            .arg(ProcessGone(1, QString(), ::geteuid()))
            .arg(ProcessGone(1))
            .arg(ProcessGone(1, QString(), ::geteuid() + 1));
    });
    if (!refused.startsWith(QLatin1String("skipped: ")))
        EXPECT_EQ(refused.toStdString(), "1 0 0");

    const QString space = InChildAsIs([] {
        const QString own = QStringLiteral("/proc/%1/ns").arg(::getpid());
        const QString empty = MakeTempDir(QStringLiteral("no_ns"));
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(QFile::encodeName(empty).constData(), QFile::encodeName(own).constData(), nullptr, MS_BIND,
                    nullptr) != 0)
            return QStringLiteral("skipped: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return ProcessSpace() + QLatin1Char(' ') + QString::number(::getpid());
    });
    if (space.startsWith(QLatin1String("skipped: ")))
        GTEST_SKIP() << "no mount name space of its own here: " << space.toStdString();
    const QStringList said = space.split(QLatin1Char(' '));
    ASSERT_EQ(said.size(), 2);
    EXPECT_EQ(said[0], QStringLiteral("0x") + said[1]);
}

}  // namespace
