// The serial ports a user chooses from: the system's names with their
// descriptions, the current port kept in the list, the choice that is
// stored, and the words for a port that cannot be opened.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "link/port_holder.h"
#include "link/serial_port_list.h"
#include "link/serial_transport.h"
#include "pty_pair.h"
#include "test_support.h"

namespace {

// Another program's lock file for a terminal of the test's own, in the
// system's lock folder; removed when the test ends.
struct TForeignLock {
    QString Path;
    explicit TForeignLock(const QString& ADevice)
        : Path(QStringLiteral("/var/lock/LCK..") + ADevice.mid(5).replace(QLatin1Char('/'), QLatin1Char('_')))
    {
    }
    ~TForeignLock() { QFile::remove(Path); }
    bool Write(const QByteArray& AText) const
    {
        QFile f(Path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(AText) == AText.size();
    }
    QByteArray Text() const
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

QStringList Texts(const QList<TSerialPortEntry>& AChoices)
{
    QStringList texts;
    for (const TSerialPortEntry& e : AChoices)
        texts << SerialPortItemText(e);
    return texts;
}

}  // namespace

TEST(SerialPortList, TheSystemsPortsAndTheCurrentOne)
{
    const QStringList system = {"ttyS0", "ttyS0", "ttyS2", "", "ttyUSB0", "FT232R USB UART", "ttyACM0",
                                "Pellune cable"};
    struct Case {
        const char* current;
        QStringList extra;  // listed after the system's ports
        int selected;
    };
    const Case cases[] = {
        {"ttyUSB0", {}, 2},
        {"/dev/ttyACM0", {}, 3},
        // An old settings file's port numbers name the same devices.
        {"COM3", {}, 1},
        {"1", {}, 0},
        // A port the system does not list stays choosable.
        {"/dev/pts/7", {"/dev/pts/7"}, 4},
        {"ttyUSB3", {"ttyUSB3"}, 4},
        // No port: nothing added, nothing selected.
        {"", {}, -1},
        {"0", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        const QList<TSerialPortEntry> choices = SerialPortChoices(QString::fromLatin1(c.current), system);
        EXPECT_EQ(Texts(choices), QStringList({"ttyS0", "ttyS2", "ttyUSB0 - FT232R USB UART", "ttyACM0 - Pellune cable"}) +
                                      c.extra);
        EXPECT_EQ(CurrentSerialPortIndex(choices, QString::fromLatin1(c.current)), c.selected);
    }
    EXPECT_EQ(SerialPortDeviceName(QStringLiteral("COM3")), QStringLiteral("/dev/ttyS2"));
}

TEST(SerialPortList, TheChoiceStoredNeverLosesAWorkingPort)
{
    struct Case {
        const char* old;
        const char* chosen;
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {
        {"ttyUSB0", "", "", "ttyUSB0"},            // OK without a choice
        {"ttyUSB0", "ttyS1", "", "ttyS1"},
        {"ttyUSB0", "0", "", "ttyUSB0"},           // a choice that names no port
        {"3", "ttyUSB0", "  /dev/pts/4 ", "/dev/pts/4"},  // a typed path wins
        {"ttyUSB0", "", "COM", "ttyUSB0"},
        {"", "ttyACM0", "", "ttyACM0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChosenSerialPort(QString::fromLatin1(c.old), QString::fromLatin1(c.chosen),
                                   QString::fromLatin1(c.typed)),
                  QString::fromLatin1(c.stored))
            << c.old << " / " << c.chosen << " / " << c.typed;
}

TEST(SerialPortList, APortThatCannotBeOpenedIsNamedWithItsReason)
{
    EXPECT_EQ(PortOpenFailureText(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("Permission denied"), true,
                                  QStringLiteral("uucp")),
              QStringLiteral("The serial port /dev/ttyUSB0 cannot be opened: Permission denied.\r"
                             "This user may not use the port. Join the group \"uucp\" that owns it "
                             "(sudo usermod -aG uucp $USER), then log out and in again.\r"
                             "The port is chosen under Settings > Preferences > Communication > Serial Ports."));
    EXPECT_EQ(PortOpenFailureText(QStringLiteral("/dev/ttyUSB1"), QStringLiteral("No such file or directory"), false,
                                  QString()),
              QStringLiteral("The serial port /dev/ttyUSB1 cannot be opened: No such file or directory.\r"
                             "The port is chosen under Settings > Preferences > Communication > Serial Ports."));
    EXPECT_TRUE(PortOpenFailureText(QStringLiteral("/dev/ttyS0"), QString(), true, QString())
                    .contains(QStringLiteral("\"dialout\"")));
    EXPECT_EQ(DeviceGroup(QStringLiteral("/no/such/device")), QString());
}

// A port another process holds is named as in use, by that process where
// the system tells, never with the advice on the user's rights.
TEST(SerialPortList, AHeldPortIsNamedAsInUse)
{
    struct Case {
        TPortHolder holder;
        bool denied;
        const char* text;
    };
    const Case cases[] = {
        {{true, 4711, QStringLiteral("link_session")}, false,
         "The serial port /dev/ttyUSB0 cannot be opened: it is in use by process 4711 (link_session).\r"
         "Wait until that program is done with the port, or end it, then try again.\r"
         "The port is chosen under Settings > Preferences > Communication > Serial Ports."},
        {{true, 4711, QString()}, false,
         "The serial port /dev/ttyUSB0 cannot be opened: it is in use by process 4711.\r"
         "Wait until that program is done with the port, or end it, then try again.\r"
         "The port is chosen under Settings > Preferences > Communication > Serial Ports."},
        // Busy with no process to name; a refusal of rights as well says in use.
        {{true, 0, QString()}, true,
         "The serial port /dev/ttyUSB0 cannot be opened: it is in use by another program.\r"
         "Wait until that program is done with the port, or end it, then try again.\r"
         "The port is chosen under Settings > Preferences > Communication > Serial Ports."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortOpenFailureText(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("Device or resource busy"),
                                      c.denied, QStringLiteral("dialout"), c.holder),
                  QString::fromLatin1(c.text));
}

// The reason of the last failed open is kept for the message.
TEST(SerialPortList, TheTransportKeepsWhyItCouldNotOpen)
{
    TSerialTransport port;
    port.SetPortName(MissingSerialPort());
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.LastOpenError().isEmpty());
    EXPECT_FALSE(port.LastOpenDenied());
    EXPECT_FALSE(port.LastOpenHolder().Held);
}

// A second link on a port the first holds: in use by this very process
// (its lock file names it), not refused for rights; free again once the
// first has closed it.
TEST(SerialPortList, ASecondOpenOfAHeldPortNamesTheHolder)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TSerialTransport first;
    first.SetPortName(pty.slavePath());
    ASSERT_TRUE(first.Open()) << first.LastOpenError().toStdString();
    EXPECT_FALSE(PortLockFile(pty.slavePath()).isEmpty());
    TSerialTransport second;
    second.SetPortName(pty.slavePath());
    EXPECT_FALSE(second.Open());
    EXPECT_FALSE(second.LastOpenDenied());
    const TPortHolder holder = second.LastOpenHolder();
    EXPECT_TRUE(holder.Held);
    EXPECT_EQ(holder.Pid, QCoreApplication::applicationPid());
    EXPECT_FALSE(holder.Program.isEmpty());
    EXPECT_TRUE(PortOpenFailureText(pty.slavePath(), second.LastOpenError(), second.LastOpenDenied(), QString(),
                                    holder)
                    .contains(QStringLiteral("in use by process %1").arg(QCoreApplication::applicationPid())));
    ASSERT_TRUE(first.Close());
    EXPECT_TRUE(second.Open()) << second.LastOpenError().toStdString();
    EXPECT_FALSE(second.LastOpenHolder().Held);
}

// A lock that names its program, left by a crash, whose number has gone to
// an unrelated program, is stale: the port opens. A lock naming the program
// the number runs still holds the port.
TEST(SerialPortList, ALockWhoseNumberNowRunsAnotherProgramIsTaken)
{
    if (!QFileInfo(QStringLiteral("/var/lock")).isWritable())
        GTEST_SKIP() << "the lock folder is not writable";
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(other.waitForStarted());
    struct TEnd {
        QProcess& P;
        ~TEnd()
        {
            P.kill();
            P.waitForFinished();
        }
    } end{other};
    const QByteArray pid = QByteArray::number(other.processId());
    struct Case {
        const char* form;
        QByteArray text;
        bool held;
    };
    const Case cases[] = {
        {"Qt's lock, another program", pid + "\norbanel\nlabhost\n", false},
        {"number, program, user; another program", pid + " orbanel root\n", false},
        {"Qt's lock, the program it runs", pid + "\nsleep\nlabhost\n", true},
        {"number, program, user; the program it runs", pid + " sleep root\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        const TForeignLock lock(pty.slavePath());
        ASSERT_TRUE(lock.Write(c.text));
        TSerialTransport port;
        port.SetPortName(pty.slavePath());
        EXPECT_EQ(port.Open(), !c.held) << port.LastOpenError().toStdString();
        EXPECT_EQ(port.LastOpenHolder().Held, c.held);
        if (c.held) {
            EXPECT_EQ(port.LastOpenHolder().Pid, other.processId());
            EXPECT_EQ(lock.Text(), c.text);
        } else {
            EXPECT_NE(lock.Text(), c.text);  // the port's own lock now
            port.Close();
        }
    }
}

// A stale lock that another program replaces with its own live lock, or
// locks as Qt's serial port does, between our reading and our taking it is
// kept, and refuses the open.
TEST(SerialPortList, ALiveLockPutInPlaceOfAStaleOneIsKept)
{
    if (!QFileInfo(QStringLiteral("/var/lock")).isWritable())
        GTEST_SKIP() << "the lock folder is not writable";
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    const QByteArray stale = QByteArray::number(endedPid).rightJustified(10, ' ') + '\n';
    const QByteArray live = QByteArray::number(QCoreApplication::applicationPid()).rightJustified(10, ' ') + '\n';

    struct Case {
        const char* how;
        bool replaced;  // else locked where it is
        qint64 holder;  // a lock kept on a number that names no process: 0
    };
    const Case cases[] = {
        {"replaced with a live lock", true, QCoreApplication::applicationPid()},
        {"locked in place", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        const TForeignLock lock(pty.slavePath());
        ASSERT_TRUE(lock.Write(stale));
        int calls = 0;
        int kept = -1;
        BeforeStaleLockTaken() = [&](const QString& APath) {
            ++calls;
            EXPECT_EQ(APath, lock.Path);
            if (c.replaced) {
                // The other program takes the stale lock and makes its own.
                EXPECT_TRUE(QFile::remove(APath));
                EXPECT_TRUE(lock.Write(live));
            } else {
                kept = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC);
                EXPECT_EQ(::flock(kept, LOCK_EX | LOCK_NB), 0);
            }
        };
        struct TUnhook {
            int& Kept;
            ~TUnhook()
            {
                BeforeStaleLockTaken() = nullptr;
                if (Kept >= 0)
                    ::close(Kept);
            }
        } unhook{kept};
        TSerialTransport port;
        port.SetPortName(pty.slavePath());
        EXPECT_FALSE(port.Open());
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(port.LastOpenHolder().Held);
        EXPECT_EQ(port.LastOpenHolder().Pid, c.holder);
        EXPECT_EQ(lock.Text(), c.replaced ? live : stale);
        // Nothing is left under another name beside it.
        const QStringList beside =
            QDir(QStringLiteral("/var/lock"))
                .entryList({QFileInfo(lock.Path).fileName() + QStringLiteral(".*")}, QDir::Files);
        EXPECT_TRUE(beside.isEmpty()) << beside.join(QLatin1Char(' ')).toStdString();
    }
}

// A port held as Qt's serial port holds it (its lock file, kept locked) by
// a process here, judged in a process name space of its own (a container
// or a sandbox that shares the lock folder), where the number in the lock
// names no process: held, by the open's check and the scanner's, and the
// holder's lock is left; once the holder is killed the port is free there.
TEST(SerialPortList, APortQtKeepsLockedIsHeldWhereItsNumberNamesNoProcess)
{
    const QString folder = QStringLiteral("/var/lock");
    if (!QFileInfo(folder).isWritable())
        GTEST_SKIP() << "the lock folder is not writable";
    const QString device = MissingSerialPort();
    const QString name = QStringLiteral("LCK..") + QString(device).replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString path = folder + QLatin1Char('/') + name;
    int ready[2] = {-1, -1};
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        QLockFile qtLock(path);
        if (!qtLock.tryLock(0))
            ::_exit(1);
        (void)!::write(ready[1], "h", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    struct TEnd {
        pid_t Holder;
        QString Folder;
        QString Name;
        ~TEnd()
        {
            if (Holder > 0) {
                ::kill(Holder, SIGKILL);
                ::waitpid(Holder, nullptr, 0);
            }
            QDir folder(Folder);
            folder.remove(Name);
            for (const QString& aside : folder.entryList({Name + QStringLiteral(".*")}, QDir::Files))
                folder.remove(aside);
        }
    } end{holder, folder, name};
    const char held = ByteWithin(ready[0], 60000);
    ::close(ready[0]);
    ASSERT_EQ(held, 'h');
    ASSERT_EQ(PortLockFile(device), path);

    QString whyNot;
    // What the checks say there: the open's first, since the scanner's may
    // take the lock; and whether the lock is still there after them.
    const auto judgedThere = [&] {
        int said[2] = {-1, -1};
        if (::pipe(said) != 0)
            return QByteArray("no pipe");
        const pid_t there = StartInOwnNameSpace(
            [&] {
                ::close(said[0]);
                QByteArray text;
                if (::kill(holder, 0) == 0 || errno != ESRCH)
                    text = "the holder's number names a process there; ";
                text += FindPortHolder(device, false).Held ? "held " : "free ";
                text += CheckPortLock(device).Held ? "held " : "free ";
                text += QFileInfo::exists(path) ? "left" : "taken";
                return ::write(said[1], text.constData(), static_cast<size_t>(text.size())) == text.size() ? 0 : 1;
            },
            2, &whyNot);
        ::close(said[1]);
        const QByteArray text = there < 0 ? QByteArray() : ReadUntilClosed(said[0], 60000);
        ::close(said[0]);
        if (there > 0)
            ::waitpid(there, nullptr, 0);
        return text;
    };
    struct Step {
        const char* when;
        bool killed;
        const char* said;
    };
    const Step steps[] = {
        {"its holder here keeps the lock", false, "held held left"},
        // The dead holder's lock names a process that has ended: stale, taken.
        {"its holder here killed", true, "free free taken"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.when);
        if (s.killed) {
            ASSERT_EQ(::kill(holder, SIGKILL), 0);
            ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
            end.Holder = 0;
        }
        const QByteArray said = judgedThere();
        if (!whyNot.isEmpty())
            GTEST_SKIP() << whyNot.toStdString();
        EXPECT_EQ(said.toStdString(), s.said);
    }
}
