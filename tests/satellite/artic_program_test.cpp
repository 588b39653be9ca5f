// The pop-up tag's transceiver program: built from small memory-image and
// release-note files written here, then stored in the simulated tag with
// its block protocol and read back through the real serial port path.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/text_codec.h"
#include "link/command_primitives.h"
#include "link/link_error.h"
#include "link/link_test_support.h"
#include "satellite/artic_program.h"
#include "satellite/pthverix_commands.h"

namespace {

// A memory image of ACount bytes AFirst, AFirst + 1, ... as the chip's
// tools write it: an 8-character address column, then 16 bytes a line.
QByteArray MemoryImage(int ACount, int AFirst)
{
    QByteArray text;
    for (int at = 0; at < ACount; at += 16) {
        text += QByteArray::number(at, 16).rightJustified(8, '0');
        for (int i = at; i < std::min(ACount, at + 16); ++i)
            text += QByteArray::number((AFirst + i) & 0xFF, 16).rightJustified(2, '0').toUpper();
        text += "\r\n";
    }
    return text;
}

const QByteArray ReleaseNote = "ARTIC_R3_0v104_2019-06-30\r\n"
                               "Release notes\r\n"
                               "CRC checksum values:\r\n"
                               "--------------------\r\n"
                               "\r\n"
                               "P memory: 1193046\r\n"  // 0x123456
                               "X memory: $ABCDEF\r\n"
                               "Y memory: 0x00FF10\r\n"
                               "end\r\n";

class ArticFilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Folder() const { return dir.path() + QLatin1Char('/'); }
    void Files(int P, int X, int Y, const QByteArray& ANote = ReleaseNote)
    {
        WriteTestBytes(Folder() + "p1.c.x.PMEM", MemoryImage(P, 0x10));
        WriteTestBytes(Folder() + "p1.c.x.XMEM", MemoryImage(X, 0x80));
        WriteTestBytes(Folder() + "p1.c.x.YMEM", MemoryImage(Y, 0xC0));
        WriteTestBytes(Folder() + "Release_README.txt", ANote);
    }
    QTemporaryDir dir;
};

// Header of the three lengths, the image zero-filled to whole blocks.
TEST_F(ArticFilesTest, HeaderAndZeroFill)
{
    struct {
        int P, X, Y;
        QByteArray Header;
        int ProgramSize;
    } const cases[] = {
        {100, 100, 56, Bytes({100, 0, 100, 0, 56, 0}), 256},   // whole blocks: no fill
        {100, 100, 57, Bytes({100, 0, 100, 0, 57, 0}), 512},   // one byte more: 255 zeros
        {65535, 16, 16, Bytes({0xFF, 0xFF, 16, 0, 16, 0}), 65792},  // the longest part the header holds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.P + c.X + c.Y);
        Files(c.P, c.X, c.Y);
        const TArticProgramBuffers b = LoadArticProgramToBuffer(Folder());
        EXPECT_EQ(b.Header, c.Header);
        ASSERT_EQ(b.Program.size(), c.ProgramSize);
        EXPECT_EQ(static_cast<uint8_t>(b.Program[0]), 0x10);
        EXPECT_EQ(static_cast<uint8_t>(b.Program[c.P]), 0x80);
        EXPECT_EQ(static_cast<uint8_t>(b.Program[c.P + c.X]), 0xC0);
        const int used = c.P + c.X + c.Y;
        EXPECT_EQ(static_cast<uint8_t>(b.Program[used - 1]), (0xC0 + c.Y - 1) & 0xFF);
        EXPECT_EQ(b.Program.mid(used), QByteArray(c.ProgramSize - used, '\0'));
    }
}

// A part the header's 16 bits cannot hold is refused, naming the file.
TEST_F(ArticFilesTest, PartTooLongForTheHeader)
{
    Files(16, 65536, 16);
    try {
        LoadArticProgramToBuffer(Folder());
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("p1.c.x.XMEM"))) << e.what();
    }
}

// Characters from the ninth on, in pairs; a bad pair is 0, a lone last
// character is dropped.
TEST_F(ArticFilesTest, MemoryImageLines)
{
    WriteTestBytes(Folder() + "m", "00000000A1b2C3\n0000000Z\n00000003ZZ10F\n0000\n");
    EXPECT_EQ(ReadArticFile(Folder() + "m"), Bytes({0xA1, 0xB2, 0xC3, 0x00, 0x10}));
    EXPECT_THROW(ReadArticFile(Folder() + "missing"), EFileError);
}

TEST_F(ArticFilesTest, ReleaseNote)
{
    struct {
        const char* Name;
        QByteArray Note;
        uint8_t Major, Minor;
        QByteArray Crc;
    } const cases[] = {
        {"version and checksums", ReleaseNote, 1, 4, Bytes({0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF, 0x00, 0xFF, 0x10})},
        {"no version, no checksums", "ARTIC release\r\nnothing more\r\n", 255, 255, QByteArray()},
        // Fewer than five lines after the marker: not a checksum block.
        {"marker too late", "x_0v7_y\r\nCRC checksum values:\r\na\r\nb\r\nc 1\r\nd 2\r\n", 0, 7, QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteTestBytes(Folder() + "note", c.Note);
        TArticProgramBuffers b;
        ReadArticReleaseNote(Folder() + "note", b);
        EXPECT_EQ(b.MajorVersion, c.Major);
        EXPECT_EQ(b.MinorVersion, c.Minor);
        EXPECT_EQ(b.Crc, c.Crc);
    }
    WriteTestBytes(Folder() + "note", QByteArray(ReleaseNote).replace("$ABCDEF", "$ABCDEG"));
    TArticProgramBuffers b;
    EXPECT_THROW(ReadArticReleaseNote(Folder() + "note", b), EConvertError);
}

class ArticLinkTest : public SimLinkTest {
protected:
    void SetUp() override { Connect(Config(PTHverixNr)); }
    static QByteArray Program(int ACount)
    {
        QByteArray p;
        for (int i = 0; i < ACount; ++i)
            p.append(static_cast<char>((i * 7 + 3) & 0xFF));
        return p;
    }
    // The tag takes as many blocks as the header it holds says.
    void StoreHeaderFor(int ABytes)
    {
        ASSERT_TRUE(tag.WriteArticProgramHeaderToLogger(Bytes({ABytes & 0xFF, ABytes >> 8, 0, 0, 0, 0})));
        sim->waitForIdle();
        EXPECT_EQ(sim->state().articHeader, Bytes({ABytes & 0xFF, ABytes >> 8, 0, 0, 0, 0}));
    }
    TPtHverix tag;
};

TEST_F(ArticLinkTest, StoredAndVerified)
{
    const QByteArray program = Program(768);
    StoreHeaderFor(700);
    ASSERT_TRUE(tag.WriteArticProgramToLoggerAndVerify(program)) << int(LastComError());
    EXPECT_EQ(sim->state().articProgram, program);
    EXPECT_EQ(sim->state().articBlockResends, 0);
    // The tag counts the read-back once it has taken the closing 0xCC,
    // which may be after the PC is done with it.
    EXPECT_TRUE(sim->waitForCommandCount(0x32, 1, 30000));
    EXPECT_EQ(sim->commandCount(0x32), 1);
}

// A block whose CRC does not match goes again, three times at most.
TEST_F(ArticLinkTest, BlockResentOnCrcMismatch)
{
    const QByteArray program = Program(512);
    struct {
        int Spoiled;
        bool Ok;
        int Resends;
    } const cases[] = {{2, true, 2}, {3, false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Spoiled);
        StoreHeaderFor(512);
        sim->clearLog();
        sim->addFault({recsim::FaultKind::CorruptByte, 0x31, c.Spoiled, -1, -1});
        const int before = sim->state().articBlockResends;
        EXPECT_EQ(tag.WriteArticProgramToLogger(program), c.Ok);
        sim->waitForIdle();
        EXPECT_EQ(sim->state().articBlockResends - before, c.Resends);
        if (c.Ok)
            EXPECT_EQ(sim->state().articProgram, program);
        else
            EXPECT_EQ(LastComError(), lecWrongData);
    }
}

TEST_F(ArticLinkTest, PartBlockRefusedUnsent)
{
    sim->clearLog();
    EXPECT_FALSE(tag.WriteArticProgramToLogger(Program(300)));
    sim->waitForIdle();
    EXPECT_TRUE(sim->receivedBytes().isEmpty());
}

// The read-back is the tag's packet download of what it stored.
TEST_F(ArticLinkTest, ReadBack)
{
    StoreHeaderFor(256);
    ASSERT_TRUE(tag.WriteArticProgramToLogger(Program(256)));
    QByteArray back;
    ASSERT_TRUE(tag.ReadArticProgramFromLogger(256, back));
    EXPECT_EQ(back, Program(256));
    // Beyond the stored program the tag reads erased flash.
    ASSERT_TRUE(tag.ReadArticProgramFromLogger(512, back));
    EXPECT_EQ(back.mid(256), QByteArray(256, char(0xFF)));
}

}  // namespace
