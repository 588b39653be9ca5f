#include <QDir>
#include <QFile>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "foundation/part_file_write.h"
#include "foundation/text_codec.h"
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
