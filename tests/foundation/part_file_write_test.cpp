#include <QDir>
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
