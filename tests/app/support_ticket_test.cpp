/*
 * Follows a support ticket from its parts to its delivery: which files enter the zip and in what
 * order, what the system information holds, and how the sending thread ends when a server accepts,
 * refuses, hangs up or stays silent. A folder tree on disk and a sample ticket feed the tests. The
 * sending tests talk to a stub server on the local machine, and what it received is compared with
 * the ticket and the thread's archive. Results are read after the thread has finished; the abort
 * test runs its thread itself because it must act in the middle of a transmission.
 */
#include "app/support_ticket.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

#include "test_support.h"
#include "ticket_server_stub.h"

namespace {

// Folders with a file of every kind a package takes, recorder TT1234 at
// sequence 5.
struct TSourcesFixture {
    TTicketSources Sources;
    QString Root;
    TSourcesFixture()
    {
        Root = MakeTempDir(QStringLiteral("ticket"));
        Sources.ProgramFolder = Root + QStringLiteral("/home");
        Sources.LogFolder = Root + QStringLiteral("/home/log");
        Sources.TypePath = Root + QStringLiteral("/home/Tavik Tarvo");
        Sources.DataPath = Root + QStringLiteral("/data");
        Sources.RecorderName = QStringLiteral("TT1234");
        Sources.SequenceNumber = 5;
        WriteTestBytes(Sources.ProgramFolder + QStringLiteral("/Templets.INI"), "t");
        // Has to stay out of the package: of the program folder's own files, the expected lists
        // name Templets.INI alone.
        WriteTestBytes(Sources.ProgramFolder + QStringLiteral("/notes.txt"), "n");
        WriteTestBytes(Sources.LogFolder + QStringLiteral("/Orbanel.log"), "log");
        WriteTestBytes(Sources.TypePath + QStringLiteral("/TT1234.ini"), "r");
        // With sequence 5 the package takes 5TT1234.DAT and 15TT1234.DAT but not 6TT1234.DAT;
        // rdAll takes all three. other.txt belongs to neither choice.
        for (const char* name : {"TT1234.RID", "5TT1234.DAT", "15TT1234.DAT", "6TT1234.DAT", "other.txt"})
            WriteTestBytes(Sources.DataPath + QLatin1Char('/') + QString::fromLatin1(name), name);
        WriteTestBytes(Root + QStringLiteral("/shot.png"), "png");
        WriteTestBytes(Root + QStringLiteral("/extra.txt"), "extra");
    }
};

// The texts hold characters beyond ASCII, so a lossy encoding on the way to the server would show
// when the received fields are compared.
TTicket SampleTicket(const QString& root)
{
    TTicket t;
    t.FName = QStringLiteral("Jörg Ærøskøbing");
    t.FEmail = QStringLiteral("måling@example.org");
    t.FTopic = TicketTopic(3);
    t.FSubject = QStringLiteral("Überprüfung ∆T");
    t.FMessage = QStringLiteral("Category: Suggestion\r\rText\r\rIncluded Files:\rshot.png (x)");
    // missing.png is not created by the fixture; it must drop out of the package without making
    // the build fail.
    t.FImageFiles = {root + QStringLiteral("/shot.png"), root + QStringLiteral("/missing.png")};
    t.FOtherFiles = {root + QStringLiteral("/extra.txt")};
    return t;
}

// Runs the thread and waits for its last signal.
int RunTicket(TTicketThread& thread)
{
    // Attached before the start, so that the first signal can't be missed.
    QSignalSpy spy(&thread, &TTicketThread::Signal);
    thread.start();
    // Keeps the event loop of this thread running while it waits, which a plain QThread::wait
    // would block.
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isFinished(); }, 60000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(spy.isEmpty());
    return thread.Result();
}

}  // namespace

TEST(SupportTicket, PackageEntriesInTheirOrder)
{
    const TSourcesFixture f;
    TTicket t = SampleTicket(f.Root);
    // Names are ordered as text, which puts 15TT1234.DAT before 5TT1234.DAT. With rdSequence the
    // RID file leads; with rdAll it is sorted in with the rest and comes last.
    struct {
        TRecorderData Data;
        QStringList Recorder;
    } cases[] = {
        {rdNone, {}},
        {rdSequence, {"Recorder/TT1234.RID", "Recorder/15TT1234.DAT", "Recorder/5TT1234.DAT"}},
        {rdAll, {"Recorder/15TT1234.DAT", "Recorder/5TT1234.DAT", "Recorder/6TT1234.DAT", "Recorder/TT1234.RID"}},
    };
    const QStringList head = {"ScreenShot.jpg", "SystemInfo.txt", "Images/shot.png", "Files/extra.txt",
                              "LOG/Orbanel.log", "INI/Templets.INI", "Recorder INI/TT1234.ini"};
    for (const auto& c : cases) {
        t.FRecorderData = c.Data;
        QStringList listed;
        for (const TTicketEntry& e : TicketAttachments(t, f.Sources))
            listed << e.ArchiveName;
        // The list made before packing and the names read back from the zip are held against the
        // same expectation, so the two can't drift apart.
        EXPECT_EQ(listed, head + c.Recorder) << c.Data;
        int steps = 0;
        QString error;
        const QByteArray zip = BuildTicketArchive(
            t, "jpg", "info", f.Sources, [&] { ++steps; }, {}, &error);
        ASSERT_FALSE(zip.isEmpty()) << error.toStdString();
        // The archive's own names, as an unzip tool reads them.
        EXPECT_EQ(ZipEntryNames(zip), head + c.Recorder) << c.Data;
        // Progress is not counted per file: the packages hold 7, 10 and 11 entries, yet each
        // reports six steps.
        EXPECT_EQ(steps, 6);
    }

    // Nothing chosen: an empty archive, still a valid one.
    TTicket bare;
    // SampleTicket leaves these flags alone and still gets its screenshot, system information, log
    // and INI files, so they are on by default and have to be cleared here.
    bare.FApplicationLogs = bare.FApplicationSS = bare.FSystemInformation = bare.FApplicationIni = false;
    QString error;
    const QByteArray zip = BuildTicketArchive(bare, {}, {}, f.Sources, {}, {}, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(ZipEntryNames(zip), QStringList());
}

TEST(SupportTicket, SystemInformationLines)
{
    const QByteArray bytes = SystemInformation();
    // The text is UTF-16 in the byte order of the machine: two bytes make one unit, so an odd size
    // would mean a broken text.
    ASSERT_EQ(bytes.size() % 2, 0);
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Application Settings]\r\nApplication: ")));
    // The leading CR LF in each pattern ties the label to the start of a line.
    for (const char* line : {"\r\nVersion: ", "\r\nCOM: ", "\r\n[Logger Settings]\r\nType: ", "\r\nOnline: ",
                             "\r\n[Operating System]\r\n", "\r\nKernel: ", "\r\nDistribution: "})
        EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line;
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n\r\n")));
}

TEST(SupportTicket, SentToTheServerAndAnswered)
{
    const TSourcesFixture f;
    const TTicket t = SampleTicket(f.Root);
    // Reply 0 gives the result 1, any other reply tried here gives -1, and a connection lost
    // during sending gives -2.
    struct {
        const char* What;
        TTicketServerStub::TMode Mode;
        qint16 Reply;
        int Result;
    } cases[] = {
        {"accepted", TTicketServerStub::Answer, 0, 1},
        {"refused", TTicketServerStub::Answer, 1, -1},
        {"server gone mid-send", TTicketServerStub::CloseAfterFirstBytes, 0, -2},
    };
    for (const auto& c : cases) {
        TTicketServerStub server;
        server.Mode = c.Mode;
        server.Reply = c.Reply;
        TTicketThread thread(t, "jpg", "info", f.Sources, QStringLiteral("127.0.0.1"), server.Port());
        EXPECT_EQ(RunTicket(thread), c.Result) << c.What;
        // The archive must remain available after a failed transmission too, so that it can still
        // be saved.
        ASSERT_FALSE(thread.Archive().isEmpty()) << c.What;
        if (c.Mode != TTicketServerStub::Answer)
            continue;
        EXPECT_EQ(server.Tickets, 1) << c.What;
        // The topic made by TicketTopic(3) arrives as the text "6".
        EXPECT_EQ(server.Fields, QStringList({t.FName, t.FEmail, QStringLiteral("6"), t.FSubject, t.FMessage}));
        EXPECT_EQ(server.Zip, thread.Archive());
        EXPECT_EQ(ZipEntryNames(server.Zip).first(), QStringLiteral("ScreenShot.jpg"));
    }

    // No server set, or none listening: nothing sent, the package is there.
    QTcpServer gone;
    // Listening and closing again yields a port number on which nothing listens any more.
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    const quint16 port = gone.serverPort();
    gone.close();
    for (const QString& host : {QString(), QStringLiteral("127.0.0.1")}) {
        TTicketThread thread(t, "jpg", "info", f.Sources, host, port);
        EXPECT_EQ(RunTicket(thread), -1) << host.toStdString();
        // Both rounds write to the same path, so the second save must replace the file of the
        // first.
        const QString saved = f.Root + QStringLiteral("/ticket.zip");
        QString error;
        ASSERT_TRUE(thread.SaveToFile(saved, &error)) << error.toStdString();
        EXPECT_EQ(ReadAll(saved), thread.Archive());
    }
}

TEST(SupportTicket, AbortWhileTransmittingStopsPromptly)
{
    const TSourcesFixture f;
    TTicket t = SampleTicket(f.Root);
    // Too much for the socket buffers of a server that reads nothing.
    QList<quint32> words(6 * 1024 * 1024);
    // Random words hardly compress, so the zip stays near 6 * 1024 * 1024 * 4 bytes, or 24 MiB. A
    // compressible file could shrink until it fits the socket buffers, and the sending would end
    // before the abort.
    QRandomGenerator::global()->fillRange(words.data(), words.size());
    WriteTestBytes(f.Root + QStringLiteral("/big.bin"),
              QByteArray(reinterpret_cast<const char*>(words.constData()), words.size() * 4));
    t.FOtherFiles << f.Root + QStringLiteral("/big.bin");

    TTicketServerStub server;
    server.Mode = TTicketServerStub::NeverRead;
    TTicketThread thread(t, "jpg", "info", f.Sources, QStringLiteral("127.0.0.1"), server.Port());
    // Atomic because a lambda connected without a context object runs in the thread that emits the
    // signal, while this thread polls the value.
    std::atomic<bool> transmitting{false};
    QObject::connect(&thread, &TTicketThread::Signal, [&transmitting](int signal, qint64) {
        if (signal == 3)
            transmitting = true;
    });
    thread.start();
    // Aborting earlier would test the packing instead of a blocked transmission.
    ASSERT_TRUE(QTest::qWaitFor([&] { return transmitting.load(); }, 60000));
    QElapsedTimer clock;
    clock.start();
    thread.Abort();
    ASSERT_TRUE(thread.wait(30000));
    EXPECT_LT(clock.elapsed(), 10000);  // far below a transmission nobody reads, which never ends
    // Same result as for a connection lost during sending.
    EXPECT_EQ(thread.Result(), -2);
    EXPECT_EQ(server.Tickets, 0);
}
