/*
 * Checks the text codec twice over: in memory, by decoding and encoding Windows-1252 bytes, and on
 * disk, by comparing the raw bytes a writer leaves with the text a reader returns. Files for the
 * reading tests are written byte for byte by a local helper, so an error in the codec's writer
 * can't hide one in its reader. Each test that touches the disk works in a folder from
 * MakeTempDir.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "foundation/text_codec.h"
#include "test_support.h"

namespace {
void writeRaw(const QString& path, const QByteArray& bytes)
{
    // The file is closed and flushed when f goes out of scope, so the bytes are on disk once the
    // helper returns. A failed ASSERT leaves just this helper, not the test that called it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
}  // namespace

TEST(TextCodec, Windows1252TableRoundTrip)
{
    EXPECT_EQ(DecodeWindows1252(QByteArray("\xB0\x80\x9F\x8A", 4)), QString::fromUtf16(u"\u00B0\u20AC\u0178\u0160"));
    // The literal is split after \xB0 because C is a hex digit and would otherwise be read as part
    // of the escape.
    EXPECT_EQ(EncodeWindows1252(QString::fromUtf16(u"\u00B0C \u20AC")), QByteArray("\xB0" "C \x80"));

    // Every byte survives decode and encode, the undefined ones included.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    bool lossless = false;
    EXPECT_EQ(EncodeWindows1252(DecodeWindows1252(all), &lossless), all);
    EXPECT_TRUE(lossless);

    // A character Windows-1252 lacks becomes '?'.
    EXPECT_EQ(EncodeWindows1252(QString::fromUtf16(u"a\u0416b"), &lossless), QByteArray("a?b"));
    EXPECT_FALSE(lossless);
}

TEST(TextCodec, WritesCrLfWindows1252AndReadsBack)
{
    // Nothing in the test creates the folder sub, so the first write also depends on WriteTextFile
    // making it.
    const QString path = MakeTempDir(QStringLiteral("codec")) + QStringLiteral("/sub/t.txt");
    WriteTextFile(path, QString::fromUtf16(u"20 \u00B0C\n5 \u20AC\r\nend\n"));
    // A bare \n and an existing \r\n both end up as one \r\n; the second must not grow to \r\r\n.
    EXPECT_EQ(ReadAll(path), QByteArray("20 \xB0" "C\r\n5 \x80\r\nend\r\n"));
    EXPECT_EQ(ReadTextFile(path), QString::fromUtf16(u"20 \u00B0C\n5 \u20AC\nend\n"));
    EXPECT_EQ(ReadTextFileLines(path), (QStringList{QString::fromUtf16(u"20 \u00B0C"), QString::fromUtf16(u"5 \u20AC"), "end"}));

    WriteTextFileLines(path, {QStringLiteral("a"), QString(), QStringLiteral("b")});
    EXPECT_EQ(ReadAll(path), QByteArray("a\r\n\r\nb\r\n"));

    // A text Windows-1252 cannot hold is kept whole as UTF-8 with a byte-order mark.
    const QString cyrillic = QString::fromUtf16(u"/data/\u0416 \u00B0");
    WriteTextFileLines(path, {cyrillic});
    EXPECT_EQ(ReadAll(path), QByteArray("\xEF\xBB\xBF") + cyrillic.toUtf8() + "\r\n");
    EXPECT_EQ(ReadTextFileLines(path), QStringList{cyrillic});
}

TEST(TextCodec, ReadsLfAndUtf8WithBom)
{
    const QString dir = MakeTempDir(QStringLiteral("codec"));
    writeRaw(dir + "/lf.txt", QByteArray("x \xB0\ny"));
    EXPECT_EQ(ReadTextFileLines(dir + "/lf.txt"), (QStringList{QString::fromUtf16(u"x \u00B0"), "y"}));

    writeRaw(dir + "/bom.txt", QByteArray("\xEF\xBB\xBF" "5 \xE2\x82\xAC\r\n20 \xC2\xB0\r\n"));
    EXPECT_EQ(ReadTextFileLines(dir + "/bom.txt"), (QStringList{QString::fromUtf16(u"5 \u20AC"), QString::fromUtf16(u"20 \u00B0")}));
}

TEST(TextCodec, MissingFileIsAnErrorNamingIt)
{
    const QString path = MakeTempDir(QStringLiteral("codec")) + QStringLiteral("/absent.txt");
    try {
        ReadTextFile(path);
        FAIL() << "no error";
    } catch (const EFileError& e) {
        EXPECT_TRUE(e.Message().contains(path)) << e.what();
    }
}

TEST(TextCodec, SplitTextLines)
{
    EXPECT_EQ(SplitTextLines(QStringLiteral("a\r\nb\nc")), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(SplitTextLines(QStringLiteral("a\n\nb\n")), (QStringList{"a", "", "b"}));
    // A lone carriage return is no line end and stays inside its line.
    EXPECT_EQ(SplitTextLines(QStringLiteral("a\rb")), (QStringList{"a\rb"}));
    EXPECT_TRUE(SplitTextLines(QString()).isEmpty());
}
