// Handing a group to a sibling application over its user-only local socket,
// starting the sibling only from the path the user's settings hold.
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QSettings>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <gtest/gtest.h>

#include "data/group_operations.h"
#include "data/group_sending.h"
#include "data/logger_group.h"
#include "foundation/globals_registry.h"
#include "test_support.h"

namespace {

// A sibling that runs: listens on its socket in its own thread, keeps the
// first message and answers it with one byte (or not, when mute).
class FakeSibling : public QThread {
public:
    // The socket name is worked out here, not in run(), so the runtime folder must already be set
    // in the environment; the fixture's SetUp does that.
    FakeSibling(TApplicationType AType, bool AMute) : name_(SiblingServerName(AType)), mute_(AMute) {}
    // The server and its lambdas live on run()'s stack and use the members below, so quit() ends
    // the event loop and wait() holds destruction until run() has returned.
    ~FakeSibling() override
    {
        quit();
        wait();
    }
    // Returns once the socket is open, so a send right after it finds the sibling. The flag is set
    // after a failed listen too, so the wait ends and the expectation in run() reports the
    // failure.
    void StartListening()
    {
        start();
        while (!listening_)
            QThread::msleep(5);
    }
    QByteArray Received() const
    {
        // The bytes are appended in the sibling's thread while the test thread reads them; the
        // copy is made under the lock.
        QMutexLocker lock(&mutex_);
        return received_;
    }

protected:
    // The server is created here rather than in the constructor so that it belongs to this thread,
    // whose event loop delivers its signals.
    void run() override
    {
        QLocalServer server;
        // On Unix a socket file left by a crashed run would make listen() fail.
        QLocalServer::removeServer(name_);
        server.setSocketOptions(QLocalServer::UserAccessOption);
        EXPECT_TRUE(server.listen(name_)) << server.errorString().toStdString();
        QObject::connect(&server, &QLocalServer::newConnection, [&] {
            QLocalSocket* s = server.nextPendingConnection();
            QObject::connect(s, &QLocalSocket::readyRead, [this, s] {
                const QByteArray bytes = s->readAll();
                {
                    QMutexLocker lock(&mutex_);
                    // Appended, not assigned, because a local socket is a stream and may deliver
                    // one message in several pieces.
                    received_ += bytes;
                }
                if (!mute_)
                    s->write("\x01", 1);
            });
        });
        // Set only after listen() and connect(), as the test thread starts sending as soon as it
        // sees the flag.
        listening_ = true;
        exec();
    }

private:
    QString name_;
    bool mute_;
    std::atomic<bool> listening_{false};
    mutable QMutex mutex_;
    QByteArray received_;
};

class GroupSendingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        // The user's runtime folder of this test run.
        runtime = MakeTempDir(QStringLiteral("run"));
        // The XDG rules want the runtime folder open to its owner alone, mode 0700.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        // A path stored by an earlier test would otherwise be found where a test expects none to
        // be set.
        QSettings(QStringLiteral("Veltara"), QStringLiteral("Orvik")).clear();
        GroupSendTiming().AnswerMs = 300;
        group.reset(new TLoggerGroup(MakeTempDir(QStringLiteral("g")) + QStringLiteral("/Reef.GRP"), {}));
    }
    void TearDown() override { ResetGlobals(); }
    void SetOrvikPath(const QString& APath)
    {
        // The value is the full path of the program file itself, although the key is called
        // Directory.
        QSettings(QStringLiteral("Veltara"), QStringLiteral("Orvik")).setValue(QStringLiteral("Directory"), APath);
    }
    QString runtime;
    std::unique_ptr<TLoggerGroup> group;
};

TEST_F(GroupSendingTest, ARunningSiblingGetsTheGroupFilePath)
{
    FakeSibling orvik(atOrvik, false);
    orvik.StartListening();
    EXPECT_TRUE(SiblingServerName(atOrvik).startsWith(runtime));
    EXPECT_EQ(SendGroupToApplication(group.get(), atOrvik), gsOK);

    const QByteArray path = group->GetPath().toUtf8();
    // The message is a 32-bit code, the 32-bit byte count of the path and the UTF-8 path without a
    // terminator, both numbers little-endian. The size 4 is passed explicitly because the literal
    // holds zero bytes, at the first of which QByteArray would otherwise stop.
    QByteArray expected("\x33\x00\x00\x00", 4);  // 51
    char length[4];
    qToLittleEndian<uint32_t>(static_cast<uint32_t>(path.size()), length);
    expected.append(length, 4);
    expected.append(path);
    EXPECT_EQ(orvik.Received(), expected);
}

TEST_F(GroupSendingTest, FailuresAreTheirCodes)
{
    // No sibling runs and no path is set either, so the null group is checked ahead of both.
    EXPECT_EQ(SendGroupToApplication(nullptr, atOrvik), gsNoGroup);
    // Not running, no path set.
    EXPECT_EQ(SendGroupToApplication(group.get(), atOrvik), gsInvalidPath);
    EXPECT_EQ(SendResultMessage(gsInvalidPath), QStringLiteral("The application path is invalid"));
    // A path that is no executable is not started.
    const QString dir = MakeTempDir(QStringLiteral("orvik"));
    const QString text = dir + QStringLiteral("/orvik.txt");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a program");
    f.close();
    SetOrvikPath(text);
    EXPECT_EQ(SendGroupToApplication(group.get(), atOrvik), gsInvalidPath);

    // A program that starts but never opens its socket: no connection.
    const QString script = dir + QStringLiteral("/orvik");
    QFile s(script);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    // The script ends at once, so the start succeeds but no socket appears, and the send has to
    // give up by itself.
    s.write("#!/bin/sh\nexit 0\n");
    s.close();
    s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetOrvikPath(script);
    EXPECT_EQ(SendGroupToApplication(group.get(), atOrvik), gsNoConnection);

    // Running but not answering.
    FakeSibling mute(atOrvik, true);
    // The script's path is still stored, yet the result is now about the answer: the connection to
    // the listening sibling succeeds and only the reply byte is missing.
    mute.StartListening();
    EXPECT_EQ(SendGroupToApplication(group.get(), atOrvik), gsNoAnswer);
    EXPECT_EQ(SendResultMessage(gsNoAnswer), QStringLiteral("Target application did not respond"));
    EXPECT_EQ(SendResultMessage(9), QStringLiteral("Unknown error occured"));
}

TEST_F(GroupSendingTest, StartingARadioMemberHandsTheOpenGroupToOrvik)
{
    FakeSibling orvik(atOrvik, false);
    orvik.StartListening();
    TLoggerGroup* open = new TLoggerGroup(group->GetPath(), {GetRFLoggerAddedListener()});
    TLoggerGroup::SetActiveGroup(open);
    rLogger* plain = open->AddLogger(QStringLiteral("p"), QString(), 0, 1, 10, TavikQuelpNr);
    rLogger* radio = open->AddLogger(QStringLiteral("r"), QString(), 0, 1, 11, TavikZibboRFnr);
    // Neither half of the condition is enough: a plain recorder that starts sends nothing, nor
    // does a radio recorder with another change.
    open->DoLoggerUpdate(plain, LF_Started);
    open->DoLoggerUpdate(radio, LF_Mdd);
    EXPECT_TRUE(orvik.Received().isEmpty());
    open->DoLoggerUpdate(radio, LF_Started);
    // The message may arrive after the update has returned, so poll for at most 6000 * 5 ms = 30
    // s.
    for (int i = 0; i < 6000 && orvik.Received().isEmpty(); ++i)
        QThread::msleep(5);
    EXPECT_TRUE(orvik.Received().endsWith(group->GetPath().toUtf8()));
}

TEST_F(GroupSendingTest, OnlyAnExecutableNamedTrendsiftIsTrendsift)
{
    const QString dir = MakeTempDir(QStringLiteral("ts"));
    auto make = [&dir](const QString& name, bool exec) {
        const QString path = dir + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(exec ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                              : QFile::ReadOwner | QFile::WriteOwner);
        return path;
    };
    EXPECT_TRUE(IsTrendsiftExecutable(make(QStringLiteral("Trendsift"), true)));
    EXPECT_TRUE(IsTrendsiftExecutable(make(QStringLiteral("TRENDSIFT.exe"), true)));
    // Case and an .exe ending make no difference, but a further character in the name does, and so
    // does a missing execute permission or a missing file.
    EXPECT_FALSE(IsTrendsiftExecutable(make(QStringLiteral("trendsift2"), true)));
    EXPECT_FALSE(IsTrendsiftExecutable(make(QStringLiteral("Trendsift.exe"), false)));
    EXPECT_FALSE(IsTrendsiftExecutable(dir + QStringLiteral("/missing/Trendsift")));
}

}  // namespace
