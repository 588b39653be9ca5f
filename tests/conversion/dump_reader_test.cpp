// The dump readers: parsing of the .DAD lines, the frame readers, the page
// and bank layouts with their fillers, and the .DAC echo. Dumps are built
// here from the layout rules: one decimal value per line.
#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../common/test_support.h"
#include "conversion/conversion_clock.h"
#include "conversion/dump_reader.h"
#include "foundation/format_helpers.h"
#include "foundation/globals_registry.h"

namespace {

// The QFile is closed by its destructor on return, so the bytes are on disk before a reader opens
// the returned path. The text is written as given, which lets a test leave out the last line end
// on purpose.
QString WriteDump(const QByteArray& text)
{
    const QString path = MakeTempDir(QStringLiteral("dad")) + QStringLiteral("/TEST.DAD");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

// Gives each value a CR LF, the last one too, so dumps made this way never end in a cut line. The
// values are not checked against 0..255.
QString WriteDump(const std::vector<int>& values)
{
    QByteArray text;
    // Five bytes per value is the longest line for a byte: three digits and CR LF.
    text.reserve(static_cast<qsizetype>(values.size()) * 5);
    for (int v : values) {
        text += QByteArray::number(v);
        text += "\r\n";
    }
    return WriteDump(text);
}

// A reader over a dump with its .DAC text captured.
struct TReaderFixture {
    TDumpReader R;
    QBuffer Dac;
    QString Path;

    // The order is open, attach, reset: the layout goes in last, with the dump and the .DAC
    // already in place. A test that gives no layout runs with the defaults of TDumpLayout.
    explicit TReaderFixture(const QString& path, const TDumpLayout& layout = {}) : Path(path)
    {
        EXPECT_TRUE(R.OpenDump(path));
        Dac.open(QIODevice::WriteOnly);
        R.AttachDac(&Dac, QStringLiteral("TEST.DAC"));
        R.Reset(layout);
    }
    // Flushes before it reads the buffer, so that text still held by the reader is part of the
    // result.
    std::string DacText()
    {
        R.FlushDac();
        return Dac.data().toStdString();
    }
};

// Reads until AtEnd, then asks once more: Next must answer -1 at the end of the dump. That cannot
// be mistaken for a value, since values are 0..255 and a line "-1" is an error.
std::vector<int> ReadAllValues(TDadInput& in)
{
    std::vector<int> out;
    while (!in.AtEnd())
        out.push_back(in.Next());
    EXPECT_EQ(in.Next(), -1);
    return out;
}

// Sets type and version and leaves the other layout fields at their defaults; tests that need an
// option set it on the result.
TDumpLayout Layout(TLoggerType type, uint8_t version = 0)
{
    TDumpLayout l;
    l.Type = type;
    l.Version = version;
    return l;
}

}  // namespace

// ---------------------------------------------------------------- parsing

TEST(DadInputTest, LinesAreParsedAsTheFileFormatAllows)
{
    struct Case {
        const char* name;
        QByteArray text;
        std::vector<int> values;
        QByteArray cutLine;  // a last line without its line end
    } cases[] = {
        {"CR LF lines", "12\r\n0\r\n255\r\n", {12, 0, 255}},
        // The transfer stopped inside the last line: "3" may be "37".
        {"LF lines, no final line end", "1\n22\n3", {1, 22}, "3"},
        {"a last value cut inside its number", "115\r\n11", {115}, "11"},
        {"the only line without its end", " 42 ", {}, "42"},
        {"blanks after the last line end", "4\r\n  \t", {4}},
        {"CR lines", "12\r0\r255\r", {12, 0, 255}},
        {"CR lines with blanks, rest of line and empty lines", "\r 8 x\r\r9\r", {8, 9}},
        {"mixed line ends", "1\r2\r\n3\n4\r", {1, 2, 3, 4}},
        {"blank first line is skipped", "\r\n   \r\n7\r\n", {7}},
        {"blanks before a value, rest of line ignored", "  \t9 rest\r\n10\tx\r\n", {9, 10}},
        {"leading zeros and a sign", "007\r\n+5\r\n-0\r\n", {7, 5, 0}},
        {"empty lines at the end hold no value", "4\r\n\r\n\r\n  \r\n", {4}},
        {"empty file", "", {}},
        {"byte-order mark before the first line", "\xEF\xBB\xBF" "5\r\n6\r\n", {5, 6}},
    };
    // The same three checks run for each case: the values, whether the last line was cut, and the
    // text of the cut line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDadInput in;
        ASSERT_TRUE(in.Open(WriteDump(c.text)));
        EXPECT_EQ(ReadAllValues(in), c.values);
        // Asked after the whole dump has been read. A cut line is held back from the values, so
        // "115\r\n11" gives 115 alone with "11" as the cut text. Blanks after the last line end
        // are not a cut line, and " 42 " is reported without its blanks.
        EXPECT_EQ(in.LastLineCut(), !c.cutLine.isEmpty());
        EXPECT_EQ(in.CutLastLine(), c.cutLine);
    }
}

TEST(DadInputTest, ManyBlocksOfMixedLinesReadBackExactly)
{
    // Enough text for many buffer refills, with every line form mixed in so
    // that line ends, blanks and empty lines fall on block boundaries.
    std::mt19937 rng(7);
    std::vector<int> values;
    QByteArray text;
    for (int i = 0; i < 200000; ++i) {
        const int v = static_cast<int>(rng() % 256);
        values.push_back(v);
        // Three of the eight outcomes put something before the value: blanks, an empty line or
        // extra zeros. With "00" in front, 255 becomes "00255" and must still read as 255.
        switch (rng() % 8) {
        case 0: text += "  "; break;
        case 1: text += "\r\n"; break;  // an empty line before the value
        case 2: text += "00"; break;
        default: break;
        }
        text += QByteArray::number(v);
        // About a quarter of the lines end in LF and the rest in CR LF, so both kinds meet the
        // buffer boundaries.
        text += (rng() % 4 == 0) ? "\n" : "\r\n";
    }
    TDadInput in;
    ASSERT_TRUE(in.Open(WriteDump(text)));
    EXPECT_EQ(ReadAllValues(in), values);
}

TEST(DadInputTest, CrLineEndsOverManyBlocksReadBackExactly)
{
    // A lone CR ends a line like LF: a dump written that way loses nothing,
    // also where a CR LF pair or a value falls on a buffer boundary.
    std::mt19937 rng(11);
    std::vector<int> values;
    QByteArray text;
    for (int i = 0; i < 200000; ++i) {
        const int v = static_cast<int>(rng() % 256);
        values.push_back(v);
        text += QByteArray::number(v);
        // Roughly one line in fifty ends in CR LF, so the reader cannot settle on one kind of line
        // end for the whole dump.
        text += (rng() % 50 == 0) ? "\r\n" : "\r";
    }
    TDadInput in;
    ASSERT_TRUE(in.Open(WriteDump(text)));
    EXPECT_EQ(ReadAllValues(in), values);
    // There is one line per value, so the count also proves that a CR LF pair is counted as one
    // line end, even when a refill falls between the two characters.
    EXPECT_EQ(in.LineNumber(), 200000);
}

TEST(DadInputTest, ALineThatIsNotAByteStopsWithItsLineNumber)
{
    struct Case {
        // The bad texts cover letters, the first number above a byte (256), a negative number, a
        // letter right behind digits, a fraction, a number too large for 32 bits, and a sign
        // without digits.
        QByteArray bad;
    } cases[] = {{"abc"}, {"256"}, {"-1"}, {"12abc"}, {"1.5"}, {"999"}, {"1000000000000"}, {"-"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad.constData());
        // Line 4 is the bad one; line 3 is empty (skipped, not bad). Line
        // ends of every kind count.
        for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
            // Line ends do not show in a failure message, so the trace gives them in hex, such as
            // 0d0a for CR LF.
            SCOPED_TRACE(end.toHex().constData());
            const QString path = WriteDump(QByteArray("1") + end + "2" + end + end + c.bad + end + "5" + end);
            TDadInput in;
            ASSERT_TRUE(in.Open(path));
            EXPECT_EQ(in.Next(), 1);
            EXPECT_EQ(in.Next(), 2);
            // The two good values are read first without an error: the bad line must be reported
            // when it is reached, not when the dump is opened.
            try {
                in.Next();
                FAIL() << "no error";
            } catch (const EDumpError& e) {
                EXPECT_EQ(e.LineNumber(), 4);
                EXPECT_EQ(e.FileName(), path);
                EXPECT_TRUE(e.Message().contains(QStringLiteral("Line 4 ")));
                EXPECT_TRUE(e.Message().contains(path));
            }
        }
    }
}

TEST(DadInputTest, ABadLineDeepInALargeDumpIsNamedByItsLine)
{
    QByteArray text;
    for (int i = 1; i < 150000; ++i)
        text += QByteArray::number(i % 256) + (i % 3 ? "\r\n" : "\n");
    text += "x7\r\n1\r\n";  // line 150000
    TDumpReader r;
    ASSERT_TRUE(r.OpenDump(WriteDump(text)));
    // No page check is called in this test, so the reader runs through the lines without taking
    // any as fillers.
    r.Reset(Layout(PelluneRoderNr));
    uint8_t frame[3];
    try {
        while (r.ReadDadFrame(frame, 2, false) == 3) {
        }
        FAIL() << "no error";
    } catch (const EDumpError& e) {
        EXPECT_EQ(e.LineNumber(), 150000);
    }
}

TEST(DadInputTest, AMissingDumpIsReported)
{
    TDadInput in;
    QString error;
    EXPECT_FALSE(in.Open(MakeTempDir() + QStringLiteral("/NONE.DAD"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("NONE.DAD")));
    // After a failed open AtEnd is true, so a loop that reads until the end does nothing.
    EXPECT_TRUE(in.AtEnd());
}

// ---------------------------------------------------------------- readers

TEST(DumpReaderTest, Group3EchoesCountsAndMarksEmptyFrames)
{
    // The same dump is read with and without skipping of empty frames; the echo, the raw values
    // and the counts must not differ, just FrameHasData.
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        TDumpLayout l = Layout(PelluneRoderNr);
        l.SkipInvalidMeasurements = skip;
        TReaderFixture f(WriteDump(std::vector<int>{1, 22, 255, 255, 255, 255}), l);
        ASSERT_TRUE(f.R.ReadDadGroup3(false));
        // A frame starts with four blanks and its values are right-aligned in three places with
        // one blank between them, so 1 comes out behind six blanks.
        EXPECT_EQ(f.R.DacLine, "      1  22 255");
        EXPECT_TRUE(f.R.FrameHasData);
        // Passing true adds the frame to the text already in DacLine, so both frames stand in one
        // line afterwards.
        ASSERT_TRUE(f.R.ReadDadGroup3(true));
        EXPECT_EQ(f.R.DacLine, "      1  22 255    255 255 255");
        // Three times 255 makes a frame empty when SkipInvalidMeasurements is set; otherwise it
        // counts as data. An empty frame is still read, echoed and counted, and the call returns
        // true.
        EXPECT_EQ(f.R.FrameHasData, !skip);
        EXPECT_EQ((std::vector<uint16_t>(f.R.RawB.begin(), f.R.RawB.begin() + 3)),
                  (std::vector<uint16_t>{255, 255, 255}));
        EXPECT_EQ(f.R.DadByteCount, 6);
        EXPECT_EQ(f.R.DadLineCount, 6);
        EXPECT_FALSE(f.R.ReadDadGroup3(false));  // end of the dump
        // Six values are exactly two frames, so the end falls between frames and is not a
        // truncation.
        EXPECT_FALSE(f.R.DumpEndedInsideFrame());
    }
}

TEST(DumpReaderTest, Group5TestsOnlyItsFirstThreeValuesForAnEmptyFrame)
{
    TDumpLayout l = Layout(TavikBirdNr);
    l.SkipInvalidMeasurements = true;
    // The first frame is 255 255 255 1 2 and is empty in spite of its last two values. The second
    // is 1 followed by four times 255 and has data because of its first value.
    TReaderFixture f(WriteDump(std::vector<int>{255, 255, 255, 1, 2, 1, 255, 255, 255, 255}), l);
    ASSERT_TRUE(f.R.ReadDadGroup5(false));
    EXPECT_FALSE(f.R.FrameHasData);
    EXPECT_EQ(f.R.DacLine, "    255 255 255   1   2");
    ASSERT_TRUE(f.R.ReadDadGroup5(false));
    EXPECT_TRUE(f.R.FrameHasData);
    EXPECT_EQ(f.R.DadByteCount, 10);
}

TEST(DumpReaderTest, PairFramesAndWordTriples)
{
    std::vector<int> v;
    for (int i = 1; i <= 20; ++i)
        v.push_back(i);
    {
        TReaderFixture f(WriteDump(v));
        ASSERT_TRUE(f.R.ReadDadPairFrame8());
        // The eight-value frame is echoed as a pair and a group of six, with four blanks in front
        // of each part.
        EXPECT_EQ(f.R.DacLine, "      1   2      3   4   5   6   7   8");
        ASSERT_TRUE(f.R.ReadDadPairFrame6());
        EXPECT_EQ(f.R.DacLine, "      9  10  11  12  13  14");
        ASSERT_TRUE(f.R.ReadDadPairFrame4());
        // 8 + 6 + 4 values have been read, which leaves 19 and 20 for the next call.
        EXPECT_EQ(f.R.DadByteCount, 18);
        EXPECT_FALSE(f.R.ReadDadPairFrame4());  // two values left
        // An incomplete frame adds nothing to the byte count.
        EXPECT_EQ(f.R.DadByteCount, 18);
    }
    {
        TReaderFixture f(WriteDump(v));
        ASSERT_TRUE(f.R.ReadDadPairFrame20());
        EXPECT_EQ(f.R.RawB[19], 20);
        EXPECT_EQ(f.R.DadByteCount, 20);
    }
    {
        // Words are stored low byte first: 0x34, 0x12 gives 0x1234. The last pair, 0x01, 0x80,
        // gives 0x8001 and shows that the top bit is kept as part of an unsigned value.
        TReaderFixture f(WriteDump(std::vector<int>{0x34, 0x12, 0xFF, 0x00, 0x01, 0x80}), Layout(TavikTiltNr, 1));
        uint16_t w1 = 0, w2 = 0, w3 = 0;
        ASSERT_TRUE(f.R.ReadDadWordTriple(false, w1, w2, w3));
        EXPECT_EQ(w1, 0x1234);
        EXPECT_EQ(w2, 0x00FF);
        EXPECT_EQ(w3, 0x8001);
        EXPECT_EQ(f.R.DadByteCount, 6);
    }
}

TEST(DumpReaderTest, ValueRecordsAndStrictFramesStartTheirOwnLine)
{
    TDumpLayout l = Layout(TavikKestoHrtNr);
    l.SkipInvalidMeasurements = true;
    TReaderFixture f(WriteDump(std::vector<int>{7, 255, 3, 1, 2, 3, 4, 5, 6, 255, 255}), l);
    // Text is put in beforehand to show that ReadDadValues replaces the line and does not add to
    // it.
    f.R.DacLine = "old";
    uint8_t buf[3] = {};
    // Here the second argument is the number of values, unlike the last index that ReadDadFrame
    // takes.
    ASSERT_TRUE(f.R.ReadDadValues(buf, 3));
    EXPECT_EQ(f.R.DacLine, "   7 255   3");
    EXPECT_EQ(f.R.DadLineCount, 6);  // two per value
    // Value records move the line count but not the byte count, so a caller cannot derive one from
    // the other.
    EXPECT_EQ(f.R.DadByteCount, 0);
    EXPECT_TRUE(f.R.FrameHasData);
    ASSERT_TRUE(f.R.ReadDadStrictFrame6());
    EXPECT_EQ(f.R.DacLine, "  1   2   3   4   5   6");
    // The strict frame counts one line per value: 6 from the record before and 6 more.
    EXPECT_EQ(f.R.DadLineCount, 12);
    ASSERT_TRUE(f.R.ReadDadValues(buf, 2));
    // The last two values are both 255, which makes this record empty because
    // SkipInvalidMeasurements is set.
    EXPECT_FALSE(f.R.FrameHasData);
}

TEST(DumpReaderTest, ATruncatedDumpDropsItsLastFrameAndSaysSo)
{
    TReaderFixture f(WriteDump(std::vector<int>{1, 2, 3, 4, 5}));
    // The first three of the five values make a full frame; 4 and 5 remain for a frame that needs
    // three.
    ASSERT_TRUE(f.R.ReadDadGroup3(false));
    f.R.WriteDacLine(1);
    EXPECT_FALSE(f.R.ReadDadGroup3(false));
    // The two values read for the broken frame must not stay in the line, or they would reach the
    // .DAC as if they were a measurement.
    EXPECT_TRUE(f.R.DacLine.empty());
    EXPECT_EQ(f.R.DadByteCount, 3);
    ASSERT_TRUE(f.R.DumpEndedInsideFrame());
    EXPECT_TRUE(f.R.TruncationMessage().contains(f.Path));
    EXPECT_TRUE(f.R.TruncationMessage().contains(QStringLiteral("2 of its 3")));

    TReaderFixture g(WriteDump(std::vector<int>{9, 8}));
    uint8_t buf[4] = {};
    // With last index 3 four values are wanted and two are there. The call returns the number read
    // and leaves those values in the buffer, but counts and echoes none of them.
    EXPECT_EQ(g.R.ReadDadFrame(buf, 3, false), 2);
    EXPECT_EQ(buf[1], 8);
    EXPECT_EQ(g.R.DadByteCount, 0);
    EXPECT_TRUE(g.R.DumpEndedInsideFrame());
    EXPECT_EQ(g.DacText(), "");
}

TEST(DumpReaderTest, TwoBankDumpSkipsTheFirstLineOfEachBank)
{
    // Bank 2 starts at line 65537 (firmware below 40) or 131073 (40 and
    // later); the first line of each bank is not data.
    for (int version : {39, 40}) {
        SCOPED_TRACE(version);
        // A bank is 65536 or 131072 lines long, so the second one starts one line later.
        const int bankStart = version < 40 ? 65537 : 131073;
        std::vector<int> dump;
        std::vector<int> data;
        // Ten lines of the second bank follow. With the two skipped lines taken off, 65544 or
        // 131080 values remain; both are even, so the pairs come out without a rest.
        for (int line = 1; line <= bankStart + 9; ++line) {
            const bool skip = line == 1 || line == bankStart;
            // Data stays below 200, so a 254 among the values read would show that a bank's first
            // line was not skipped.
            const int v = skip ? 254 : line % 200;
            dump.push_back(v);
            if (!skip)
                data.push_back(v);
        }
        TDumpLayout l = Layout(TavikQuelpNr, static_cast<uint8_t>(version));
        l.DoubleMemoryOption = true;
        TReaderFixture f(WriteDump(dump), l);
        std::vector<int> got;
        while (f.R.ReadDadPair(false)) {
            got.push_back(f.R.RawB[0]);
            got.push_back(f.R.RawB[1]);
        }
        EXPECT_EQ(got, data);
        // The skipped lines are left out of the byte count, unlike the fillers at a page end.
        EXPECT_EQ(f.R.DadByteCount, static_cast<int>(data.size()));
        EXPECT_FALSE(f.R.DumpEndedInsideFrame());
    }
}

// ---------------------------------------------------------------- pages

namespace {

// One memory layout: values per page (data, then fillers) as the recorder
// stores them, and the .DAC text at the first and the second page end.
struct TPageCase {
    const char* name;
    TLoggerType type;
    uint8_t version;
    TPageEndCheck check;
    // The counts of data and fillers together give the page size: 32416 and 2 make a first page of
    // 32418 values. A change to one of them needs the other adjusted.
    int data1, fillers1;  // first page
    int data2, fillers2;  // later pages
    const char* end1;     // .DAC text of the first page end (fillers 251, 252)
    const char* end2;     // .DAC text of the second page end (fillers 253, 254)
    // Goes to TavikCtdOldIndON, which gives type 5 another first page: 32292 values without
    // fillers in place of 32034 with two.
    bool tavikOld = false;
};

// A value as the .DAC shows it at the start of a frame.
std::string FrameText(int v)
{
    std::string t = std::to_string(v);
    // Four blanks open the frame and the value is right-aligned in three places: 7 gets six
    // blanks, 249 gets four.
    return std::string(4 + 3 - t.size(), ' ') + t;
}

}  // namespace

TEST(DumpReaderTest, EveryPageLayoutSkipsItsFillersAndMarksItsPages)
{
    const std::string p2 = "------------  2  -----------------------------------\r\n";
    const std::string p3 = "------------  3  -----------------------------------\r\n";
    const TPageCase cases[] = {
        {"32K, type 7", TavikLogicNr, 1, TPageEndCheck::Page32K, 32418 - 2, 2, 32765, 2,
         "    251     252  ------------\r\n", "    253     254  ------------\r\n"},
        {"64K, type 7 from firmware 2", TavikLogicNr, 2, TPageEndCheck::Page64K, 65186 - 2, 2, 65533, 2,
         "    251     252  ------------\r\n", "    253     254  ------------\r\n"},
        {"magnetic, type 16 below firmware 5", TavikMagneticNr, 4, TPageEndCheck::Magnetic, 64960 - 2, 2,
         65533, 2, "    251     252  ------------\r\n", "    253     254  ------------\r\n"},
        {"magnetic, type 17", TavikGeoMagNr, 1, TPageEndCheck::Magnetic, 64511 - 2, 2, 65533, 2,
         "    251     252  ------------\r\n", "    253     254  ------------\r\n"},
        {"short first page, type 0", PelluneRoderNr, 22, TPageEndCheck::ShortFirst, 32558, 0, 32766, 1, "",
         "    253 ------------\r\n"},
        {"large pages, type 2 from firmware 16", TavikTarvoNr, 16, TPageEndCheck::Large, 65216 - 2, 2, 65534, 0,
         "    251 252 ------------\r\n", "     ------------\r\n"},
        {"one filler, type 5 from firmware 11", TavikCTDNr, 11, TPageEndCheck::OneFiller, 64804 - 2, 1, 65534,
         0, "-- 251 ------------\r\n", "     ------------\r\n"},
        {"by type, type 0", PelluneRoderNr, 10, TPageEndCheck::ByType, 32556, 2, 32766, 1,
         "    251 252 ------------\r\n", "    253 ------------\r\n"},
        {"by type, type 5", TavikCTDNr, 10, TPageEndCheck::ByType, 32034, 2, 32766, 1,
         "    251 252 ------------\r\n", "    253 ------------\r\n"},
        {"by type, type 5 older layout", TavikCTDNr, 5, TPageEndCheck::ByType, 32292, 0, 32766, 1,
         " ------------\r\n", "    253 ------------\r\n", true},
        {"by type, type 1 firmware 1", PelluneGTnr, 1, TPageEndCheck::ByType, 32370, 0, 32766, 1, "",
         "    253 ------------\r\n"},
        {"by type, type 26", PelluneESnr, 1, TPageEndCheck::ByType, 32292, 0, 32766, 1, "",
         "    253 ------------\r\n"},
        {"by type, type 9", TavikPRNr, 1, TPageEndCheck::ByType, 32190, 2, 32766, 1,
         "    251 252 ------------\r\n", "    253 ------------\r\n"},
        {"by type, type 2", TavikTarvoNr, 1, TPageEndCheck::ByType, 32448, 0, 32766, 1, " ------------\r\n",
         "    253 ------------\r\n"},
    };
    for (const TPageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Three pages; data values never 251..254, fillers 251, 252 (first
        // page end) and 253, 254 (second page end).
        std::vector<int> dump, data;
        // The value follows from the position in the dump, fillers included. Neighbours differ by
        // 7 modulo 250, so a lost, doubled or shifted value shows in the comparison.
        auto addData = [&](int n) {
            for (int i = 0; i < n; ++i) {
                const int v = static_cast<int>((dump.size() * 7) % 250);
                dump.push_back(v);
                data.push_back(v);
            }
        };
        addData(c.data1);
        for (int i = 0; i < c.fillers1; ++i)
            dump.push_back(251 + i);
        addData(c.data2);
        for (int i = 0; i < c.fillers2; ++i)
            dump.push_back(253 + i);
        // Ten values on a third page make the reader go on after the second page end; a filler too
        // many or too few would shift them.
        addData(10);

        TDumpLayout l = Layout(c.type, c.version);
        l.TavikCtdOldIndON = c.tavikOld;
        TReaderFixture f(WriteDump(dump), l);
        std::vector<int> got;
        uint8_t v = 0;
        // One value per frame lets the count stop exactly at the page end, whatever the page size;
        // longer frames would not divide all the sizes in the table.
        for (int meas = 1; f.R.ReadDadFrame(&v, 0, false) == 1; ++meas) {
            got.push_back(v);
            // The line is written before the page check, because the page end mark has to follow
            // the page's last value in the .DAC.
            f.R.WriteDacLine(meas);
            f.R.CheckPageEnd(c.check);
        }
        EXPECT_EQ(got, data);
        EXPECT_EQ(f.R.MemoryPage, 3);
        // Fillers count as bytes: the total is the size of the whole dump, although they are
        // missing from the values.
        EXPECT_EQ(f.R.DadByteCount, static_cast<int>(dump.size()));
        // The line count starts again at a page change: ten values on the third page and the
        // failed read make 11.
        EXPECT_EQ(f.R.DadLineCount, 11);  // the read that met the end counts too
        // PageFiller keeps the last filler read. Two fillers on the second page leave 254 and one
        // leaves 253; with none there, the value of the first page stays, 252 or 251.
        EXPECT_EQ(f.R.PageFiller, c.fillers2 > 0 ? 252 + c.fillers2 : (c.fillers1 > 0 ? 250 + c.fillers1 : 0));

        // The .DAC: every data value once, and the page ends as the layout
        // writes them.
        const std::string dac = f.DacText();
        // Where end1 is empty, this finds the separator of page 2 alone.
        const size_t at1 = dac.find(c.end1 + p2);
        ASSERT_NE(at1, std::string::npos);
        std::string before = dac.substr(0, at1);
        if (before.size() >= 2 && before.compare(before.size() - 2, 2, "\r\n") == 0)
            before.resize(before.size() - 2);  // types that end every measurement's line
        // The page's last value ends the text before the page end (type 5
        // may have put the next line's number after it).
        const std::string last1 = FrameText(data[static_cast<size_t>(c.data1 - 1)]);
        // Looks through the last 37 characters: seven for the value and up to 30 behind it. A line
        // number put after the value takes 16 of them: CR LF, the tab, and 13 characters of number
        // and byte count.
        EXPECT_NE(before.find(last1, before.size() - last1.size() - 30), std::string::npos);
        // The search starts at the first page end, so the second one must come after it.
        EXPECT_NE(dac.find(c.end2 + p3, at1), std::string::npos);
    }
}

TEST(DumpReaderTest, FillersAreReadOnlyWhereTheCountStands)
{
    // A frame that ends one value before the page's last data value: only
    // the second filler position is left, so one filler is read.
    std::vector<int> dump;
    // The first page of this layout has 32418 places. These 32417 values leave one place open,
    // which the 252 below takes; the 9 is then the first value of page 2.
    for (int i = 0; i < 32417; ++i)
        dump.push_back(i % 200);
    dump.push_back(252);
    dump.push_back(9);
    TReaderFixture f(WriteDump(dump), Layout(TavikLogicNr, 1));
    std::vector<uint8_t> frame(32417);
    ASSERT_EQ(f.R.ReadDadFrame(frame.data(), 32416, false), 32417);
    f.R.CheckPageEnd32K();
    EXPECT_EQ(f.R.PageFiller, 252);
    EXPECT_EQ(f.R.MemoryPage, 2);
    uint8_t v = 0;
    ASSERT_EQ(f.R.ReadDadFrame(&v, 0, false), 1);
    EXPECT_EQ(v, 9);
}

TEST(DumpReaderTest, FillersMissingAtTheEndOfTheDump)
{
    // The page change happens all the same; the 32K family counts only the
    // fillers it read, the by-type family counts them in any case.
    struct Case {
        TLoggerType type;
        uint8_t version;
        TPageEndCheck check;
        // Number of data values up to the first filler; the dump ends there.
        int data;
        int expectedCount;
    } cases[] = {
        {TavikLogicNr, 1, TPageEndCheck::Page32K, 32416, 32416},
        {PelluneRoderNr, 10, TPageEndCheck::ByType, 32556, 32558},
        {TavikQuelpNr, 1, TPageEndCheck::BankNotUsed, 65214, 65216},
    };
    for (const Case& c : cases) {
        std::vector<int> dump(static_cast<size_t>(c.data), 1);
        TReaderFixture f(WriteDump(dump), Layout(c.type, c.version));
        uint8_t v = 0;
        // The check runs after each successful read, so the last value still brings the page
        // change, although the next read would fail.
        while (f.R.ReadDadFrame(&v, 0, false) == 1)
            f.R.CheckPageEnd(c.check);
        EXPECT_EQ(f.R.MemoryPage, 2);
        EXPECT_EQ(f.R.DadByteCount, c.expectedCount);
    }
}

TEST(DumpReaderTest, UnusedSecondBankOfType3)
{
    // The first page is 65214 data values and two fillers; the 4 behind them belongs to page 2.
    std::vector<int> dump(65214, 3);
    dump.push_back(251);
    dump.push_back(252);
    dump.push_back(4);
    TReaderFixture f(WriteDump(dump), Layout(TavikQuelpNr, 10));
    uint8_t v = 0;
    std::vector<int> got;
    for (int meas = 1; f.R.ReadDadFrame(&v, 0, false) == 1; ++meas) {
        got.push_back(v);
        f.R.WriteDacLine(meas);
        f.R.CheckBankEndNotUsed();
    }
    // 65214 values of the first page and the 4: the fillers were not handed out as data.
    ASSERT_EQ(got.size(), 65215u);
    EXPECT_EQ(got.back(), 4);
    EXPECT_EQ(f.R.MemoryPage, 2);
    const std::string dac = f.DacText();
    // The "Not used" mark gets its own line between the last data value and the fillers. The
    // search text begins within the blanks in front of the last 3.
    EXPECT_NE(dac.find("    3\r\n----- Not used ------------\r\n    251 252\r\n"
                       "------------  2  -----------------------------------\r\n      4"),
              std::string::npos);
}

// ---------------------------------------------------------------- .DAC lines

TEST(DumpReaderTest, DacLinesFollowTheTypeRules)
{
    // Seven three-value measurements 1..21 written as the pass does: read,
    // count the measurement, write its line.
    std::vector<int> dump;
    for (int i = 1; i <= 21; ++i)
        dump.push_back(i);
    // Each text is one frame as ReadDadGroup3 echoes it; the expected lines below are put together
    // from these and the number prefixes.
    const std::string m1 = "      1   2   3", m2 = "      4   5   6", m3 = "      7   8   9",
                      m4 = "     10  11  12", m5 = "     13  14  15", m6 = "     16  17  18",
                      m7 = "     19  20  21";
    // A prefix is a tab, the measurement number in five places, a blank and the byte count in
    // seven. The count includes the measurement just read: number 6 stands beside 18, six times
    // three values.
    struct Case {
        TLoggerType type;
        std::string dac;
    } cases[] = {
        // Five measurements a line, numbered.
        {PelluneRoderNr, "\t    1       3" + m1 + m2 + m3 + m4 + m5 + "\r\n\t    6      18" + m6 + m7},
        // A line per measurement.
        {PelluneGTnr, "\t    1       3" + m1 + "\r\n\t    2       6    " + m2 + "\r\n\t    3       9    " + m3 +
                          "\r\n\t    4      12    " + m4 + "\r\n\t    5      15    " + m5 +
                          "\r\n\t    6      18    " + m6 + "\r\n\t    7      21    " + m7 + "\r\n"},
        // Type 5 breaks by the three-value groups read.
        {TavikCTDNr, "\t    1       3" + m1 + m2 + m3 + "\r\n\t    3       9" + m4 + m5 + m6 + "\r\n\t    6      18" + m7},
        // Logic recorders: one run of text.
        {TavikLogicNr, "\t    1       3" + m1 + m2 + m3 + m4 + m5 + m6 + m7},
        // Two measurements a line.
        {TavikTiltNr, "\t    1       3" + m1 + m2 + "\r\n\t    3       9" + m3 + m4 + "\r\n\t    5      15" + m5 + m6 +
                          "\r\n\t    7      21" + m7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        TReaderFixture f(WriteDump(dump), Layout(c.type, 1));
        for (int meas = 1; f.R.ReadDadGroup3(false); ++meas)
            f.R.WriteDacLine(meas);
        // Detaching also delivers the text still held, and adds no line end: type 0 must end right
        // after its seventh measurement.
        f.R.DetachDac();
        EXPECT_EQ(f.Dac.data().toStdString(), c.dac);
    }
}

TEST(DumpReaderTest, EveryValueOfALargeDumpIsEchoedOnce)
{
    // Type 0 layout over two pages: the .DAC holds each data value in
    // order, the fillers as fillers, and nothing else but line structure.
    std::mt19937 rng(3);
    std::vector<int> dump, data;
    // The first page is 10852 full groups, so the page end falls between two groups. The 30001
    // values after the fillers are 10000 groups and one value over.
    for (int i = 0; i < 32556 + 2 + 30001; ++i) {  // the last frame is cut short
        const bool filler = i == 32556 || i == 32557;
        // Data is 0..249, so 250 marks a filler beyond doubt when the text is taken apart below.
        const int v = filler ? 250 : static_cast<int>(rng() % 250);
        dump.push_back(v);
        if (!filler)
            data.push_back(v);
    }
    TReaderFixture f(WriteDump(dump), Layout(PelluneRoderNr, 10));
    int meas = 0;
    while (f.R.ReadDadGroup3(false)) {
        ++meas;
        f.R.WriteDacLine(meas);
        f.R.CheckPageEndByType();
    }
    std::string dac = f.DacText();
    // Take the values back out of the text: drop the measurement prefixes
    // and the page separator line; every number left is an echoed value,
    // except the fillers in front of the page end mark.
    std::vector<int> echoed;
    int fillers = 0;
    size_t pos = 0;
    while (pos < dac.size()) {
        size_t eol = dac.find("\r\n", pos);
        if (eol == std::string::npos)
            eol = dac.size();
        std::string line = dac.substr(pos, eol - pos);
        // For a last line without its end, pos lands behind the text and the loop stops.
        pos = eol + 2;
        if (line.rfind("------------  ", 0) == 0)
            continue;
        if (!line.empty() && line[0] == '\t')
            line = line.substr(14);  // tab, number (5), blank, byte count (7)
        const size_t mark = line.find("    250 250 ------------");
        if (mark != std::string::npos) {
            // The mark is 24 characters long and must close the line; data behind it would be lost
            // by the resize.
            ASSERT_EQ(mark + 24, line.size());
            fillers += 2;
            // Cuts off the fillers and dashes, so the number scan below sees nothing but echoed
            // data.
            line.resize(mark);
        }
        std::istringstream in(line);
        int v;
        while (in >> v)
            echoed.push_back(v);
    }
    // Drops the one value of the unfinished last group, which was read but must not appear in the
    // .DAC.
    data.resize(static_cast<size_t>(meas) * 3);
    EXPECT_EQ(echoed, data);
    EXPECT_EQ(fillers, 2);
    EXPECT_TRUE(f.R.DumpEndedInsideFrame());
}

TEST(DumpReaderTest, TwoDigitWordText)
{
    EXPECT_EQ(TDumpReader::TwoDigitWordText(0), QStringLiteral("00"));
    EXPECT_EQ(TDumpReader::TwoDigitWordText(9), QStringLiteral("09"));
    EXPECT_EQ(TDumpReader::TwoDigitWordText(10), QStringLiteral("10"));
    // Two digits are the least width, not a limit: longer numbers are kept whole.
    EXPECT_EQ(TDumpReader::TwoDigitWordText(1234), QStringLiteral("1234"));
}

// ---------------------------------------------------------------- ECG

namespace {

// The time texts of the current measurement and a fixed data file format;
// the globals are put back afterwards.
struct TEcgFixture {
    // Must exist before a conversion runs, since the rows take their start time, time format and
    // field separator from these globals.
    TEcgFixture()
    {
        CurDateText() = QStringLiteral("15.03.2026");
        CurTimeText() = QStringLiteral("12:00:00");
        DataFormatSettings().LongTimeFormat = QStringLiteral("hh:nn:ss");
        DataFormatSettings().TimeSeparator = QLatin1Char(':');
        FieldSeparatorChar() = QLatin1Char('\t');
        DatFormatOptions().DecimalPointMode = 1;
        // With 0 the date and the time share one field, parted by a blank, as the expected rows
        // show.
        DatFormatOptions().DateTimeSeparate = 0;
    }
    // Runs when a check ends the test early as well, so the settings do not carry over into later
    // tests.
    ~TEcgFixture()
    {
        ResetGlobals("foundation");
        ResetGlobals("conversion");
    }
};

// Detaches first, so that hat has its final text before it is split into rows.
QStringList HatRows(TDumpReader& r, QString& hat)
{
    r.DetachHat();
    QStringList rows = hat.split(QStringLiteral("\r\n"));
    // Splitting text that ends in CR LF leaves an empty piece at the end; kept, it would make the
    // row count one too high.
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

}  // namespace

TEST(DumpReaderTest, EcgBurstUnpacksFourSamplesPerFrame)
{
    TEcgFixture ecg;
    std::vector<int> dump = {1, 2, 3, 4, 0xE4};
    // A burst is 150 frames of five bytes, which gives 600 samples; the frames after the first are
    // zeros.
    dump.resize(150 * 5, 0);
    // Belongs to no burst: it shows that the first conversion stops at 750 values, and it is all
    // the second one finds.
    dump.push_back(99);
    TReaderFixture f(WriteDump(dump), Layout(TavikQuelpHRTNr, 5));
    QString hat;
    f.R.AttachHat([&hat](const QString& t) { hat += t; });
    // 100 samples a second puts the rows 10 ms apart, so row 599 is at 5.990 s.
    f.R.HeartSampleRate = 100;
    ASSERT_TRUE(f.R.ConvertHeartBurst(false, true, 3));
    const QStringList rows = HatRows(f.R, hat);
    ASSERT_EQ(rows.size(), 600);
    // The fifth byte holds two high bits for each sample, and the samples come out from the fourth
    // byte back to the first. 0xE4 is 11 10 01 00 in bits: 4 takes 00 and stays 4, 3 takes 01 and
    // gives 256 + 3 = 259, 2 takes 10 and gives 514, 1 takes 11 and gives 769.
    EXPECT_EQ(rows[0], QStringLiteral("3\t15.03.2026 12:00:00.000\t4"));
    EXPECT_EQ(rows[1], QStringLiteral("3\t15.03.2026 12:00:00.010\t259"));
    EXPECT_EQ(rows[2], QStringLiteral("3\t15.03.2026 12:00:00.020\t514"));
    EXPECT_EQ(rows[3], QStringLiteral("3\t15.03.2026 12:00:00.030\t769"));
    EXPECT_EQ(rows[599], QStringLiteral("3\t15.03.2026 12:00:05.990\t0"));

    const std::string dac = f.DacText();
    const std::string zeros = "      0   0   0   0   0";
    EXPECT_EQ(dac.substr(0, 33), "\r\n  Burst-3 ---------------\r\n    ");
    // The echo shows the raw bytes, 0xE4 as 228, with five frames to a line.
    EXPECT_NE(dac.find("\r\n      1   2   3   4 228" + zeros + zeros + zeros + zeros + "\r\n" + zeros), std::string::npos);
    EXPECT_EQ(dac.substr(dac.size() - 24), "----------------------\r\n");
    EXPECT_EQ(f.R.DadByteCount, 750);
    // A burst cut short by the end of the dump.
    EXPECT_FALSE(f.R.ConvertHeartBurst(false, true, 4));
}

TEST(DumpReaderTest, ContinuousEcgEndsAtItsMark)
{
    // The mark is 45 69 67 71 45. The 45 before it looks like its start, so the search has to
    // begin anew at the second 45 and still treat the first as data.
    TEcgFixture ecg;
    // Nine values, a "-" that is data, the mark "-ECG-", and a value after it.
    const std::vector<int> dump = {1, 2, 3, 4, 5, 6, 7, 8, 9, 45, 45, 69, 67, 71, 45, 77};
    TReaderFixture f(WriteDump(dump), Layout(TavikKestoHrtNr, 5));
    QString hat;
    f.R.AttachHat([&hat](const QString& t) { hat += t; });
    // The sample spacing comes from the duration: 2 s over the 8 samples found before the mark.
    f.R.ContinuousDuration = 2;  // 8 samples: 0.25 s apart
    f.R.ConvertContinuousEcg(true, 7);
    const QStringList rows = HatRows(f.R, hat);
    // Two frames with the same packing as in a burst. The second is 6 7 8 9 45, and 45 is 00 10 11
    // 01 in bits: 9 gives 265, 8 gives 776, 7 gives 519 and 6 stays 6.
    EXPECT_EQ(rows, (QStringList{
                        QStringLiteral("7\t15.03.2026 12:00:00.000\t260"),
                        QStringLiteral("7\t15.03.2026 12:00:00.250\t259"),
                        QStringLiteral("7\t15.03.2026 12:00:00.500\t2"),
                        QStringLiteral("7\t15.03.2026 12:00:00.750\t1"),
                        QStringLiteral("7\t15.03.2026 12:00:01.000\t265"),
                        QStringLiteral("7\t15.03.2026 12:00:01.250\t776"),
                        QStringLiteral("7\t15.03.2026 12:00:01.500\t519"),
                        QStringLiteral("7\t15.03.2026 12:00:01.750\t6"),
                    }));
    // The data 45 is echoed as the tenth value, while the five characters of the mark are left
    // out.
    EXPECT_EQ(f.DacText(), "\r\n  Continuous-7 ---------------\r\n"
                           "   1   2   3   4   5   6   7   8   9  45\r\n"
                           "----------------------\r\n");
    // The mark is used up completely and nothing behind it, so the next read goes on with the
    // value after the ECG.
    EXPECT_EQ(f.R.DadFile.Next(), 77);
}
