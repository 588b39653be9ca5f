/*
 * Tests how heart filter files are read, imported and searched for, and how the filter tables are
 * filled from a text file. The tests write small files into a temporary program folder, call the
 * loader and then look at the shared state it changes: the imported filter, the correction filter
 * and the filter tables. Which table or file name applies depends on the current logger's type and
 * version and on the filter index, so these are set before the call under test. Since this state
 * is global, the fixture resets it before and after each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/heart_filter.h"
#include "foundation/program_folder.h"
#include "test_support.h"

namespace {

// The hand-written filter file; ORBANEL_FIXTURES names the fixture folder
// whatever folder the test runs in.
QString SampleFilter()
{
    // The macro must expand to a string literal, because it is joined to the path by literal
    // concatenation.
    return QStringLiteral(ORBANEL_FIXTURES "/filters/Sample_400Hz.FLT");
}

// Gives each test reset globals and a program folder of its own with an empty filter folder
// inside, then puts the former program folder back. Tests can therefore create, break and delete
// filter files without touching an installation.
class HeartFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals("foundation");
        savedFolder_ = ProgramFolder();
        SetProgramFolder(MakeTempDir(QStringLiteral("heart-filter")));
        // Has to follow SetProgramFolder, so that the folder created is the one the code under
        // test will look in.
        QDir().mkpath(HeartFilterFolder());
    }
    void TearDown() override
    {
        SetProgramFolder(savedFolder_);
        ResetGlobals("foundation");
    }

    // Replaces the whole content of the file; its destructor closes it, so the text is on disk
    // when this returns. The ASSERT leaves only this function on failure: the calling test is
    // marked as failed but runs on.
    static void Write(const QString& path, const QByteArray& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // A filter file whose four lists hold `count` numbers 1, 2, 3 ...
    static QByteArray FilterText(int count, const QByteArray& extra = QByteArray())
    {
        QByteArray lists[4];
        for (int i = 0; i < count; ++i) {
            // Spreads the numbers over the lists in order; i is below count, so the index stays
            // within 0 to 3. For 31 numbers the lists get 8, 8, 8 and 7 entries, for 30 they get
            // 8, 7, 8 and 7.
            QByteArray& list = lists[i * 4 / std::max(count, 1)];
            list += (list.isEmpty() ? "" : ", ") + QByteArray::number(i + 1);
        }
        // extra goes last, so an ID= line in it comes after ID=777. The correction filter test
        // relies on the later line winning.
        return "Version=2\nID=777\nTargetFrequency=700\nTitle=Test\nFrequency=" + lists[0] + "\nDelay=" + lists[1]
               + "\nPeriod=" + lists[2] + "\nFilters=" + lists[3] + "\n" + extra;
    }

    QString savedFolder_;
};

}  // namespace

TEST_F(HeartFilterTest, ReadsAHandWrittenFile)
{
    TImportHeartFilter f;
    QString error;
    ASSERT_TRUE(ReadHeartFilterFile(SampleFilter(), f, &error)) << qPrintable(error);
    EXPECT_EQ(f.Version, 3);
    EXPECT_EQ(f.ID, QStringLiteral("20417"));
    EXPECT_EQ(f.TargetFrequency, 400);  // not taken for a "Frequency=" list
    EXPECT_EQ(f.Title, QStringLiteral("400Hz  Test filter"));
    // The actual frequency comes from the first two numbers, low byte first: 146 + 1 * 256 = 402.
    // It is separate from the nominal 400 in TargetFrequency.
    EXPECT_EQ(f.ActFreq, 402);
    const std::array<uint8_t, 31> expected = {146, 1,  3,  44, 0,  8,  25, 32, 234, 43, 192, 220, 26, 64, 236, 58,
                                              191, 1,  3,  7,  9,  11, 13, 15, 17,  19, 21,  23,  25, 27, 29};
    EXPECT_EQ(f.Filter, expected);
}

TEST_F(HeartFilterTest, ExactlyThirtyOneNumbers)
{
    struct Case {
        const char* name;
        QByteArray text;
        bool ok;
        const char* message;  // part of the reason given
    };
    // What counts is the total over all lists, not how it is shared out: the last row puts all 31
    // numbers into Filters= alone, after leading blanks, and is accepted. An empty entry as in
    // "1,,3" is an error and is not skipped.
    const Case cases[] = {
        {"31 numbers", FilterText(31), true, ""},
        {"30 numbers", FilterText(30), false, "hold 30 numbers; a filter file must hold exactly 31"},
        {"32 numbers", FilterText(32), false, "hold 32 numbers; a filter file must hold exactly 31"},
        {"no lists", "Version=1\nID=5\n", false, "hold 0 numbers"},
        {"not an integer", "Frequency=1, 2x, 3\n", false, "'2x' is not a valid integer value"},
        {"empty entry", "Frequency=1,,3\n", false, "'' is not a valid integer value"},
        {"bad version", "Version=one\n", false, "'one' is not a valid integer value"},
        {"LF and key inside the line", "  Filters=" + QByteArray("1,").repeated(30) + "1\n", true, ""},
    };
    for (const Case& c : cases) {
        const QString path = MakeTempDir() + QStringLiteral("/F.FLT");
        Write(path, c.text);
        TImportHeartFilter f;
        QString error;
        EXPECT_EQ(ReadHeartFilterFile(path, f, &error), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.message))) << c.name << ": " << qPrintable(error);
            // Whatever the reason, the message must also name the file, written with the
            // platform's own path separators.
            EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << c.name;
        }
    }

    // A rejected file keeps what it read so far.
    const QString path = MakeTempDir() + QStringLiteral("/F.FLT");
    Write(path, FilterText(30));
    TImportHeartFilter f;
    // A marker that shows when ActFreq is set: the 30 numbers begin with 1 and 2, which would give
    // 513, yet 555 has to remain because the count is wrong. ID and the numbers themselves are
    // stored before that check.
    f.ActFreq = 555;
    EXPECT_FALSE(ReadHeartFilterFile(path, f));
    EXPECT_EQ(f.ID, QStringLiteral("777"));
    EXPECT_EQ(f.Filter[29], 30);
    EXPECT_EQ(f.ActFreq, 555);

    QString error;
    EXPECT_FALSE(ReadHeartFilterFile(MakeTempDir() + QStringLiteral("/missing.FLT"), f, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.FLT"))) << qPrintable(error);
}

TEST_F(HeartFilterTest, ImportReplacesRowTwelveOfEveryTable)
{
    SetDefaultImportHeartFilter();
    EXPECT_EQ(ImportedHeartFilter().FileName, QStringLiteral("Corvane_Quelp_V18_800Hz.FLT"));
    EXPECT_EQ(ImportedHeartFilter().ActFreq, 778);
    // The same low-byte-first rule holds for the default filter: 778 is 10 + 3 * 256.
    EXPECT_EQ(ImportedHeartFilter().Filter[0] | (ImportedHeartFilter().Filter[1] << 8), 778);
    // Setting the default filter supplies a name and a frequency, but doesn't make row 12 count as
    // known; that takes a real import.
    EXPECT_FALSE(HeartFilterRowKnown(2, 12));

    // The extension is in lower case on purpose: the import must accept it and still report the
    // type as ".FLT".
    const QString copy = HeartFilterFolder() + QStringLiteral("/mine.flt");
    ASSERT_TRUE(QFile::copy(SampleFilter(), copy));
    ASSERT_TRUE(ImportHeartFilterFile(copy));
    EXPECT_EQ(ImportedHeartFilter().FileName, copy);
    EXPECT_EQ(ImportedHeartFilter().FilterType, QStringLiteral(".FLT"));
    for (const THeartFilterTable& table : HeartFilterTables()) {
        // Rows are numbered from 1 but stored from 0, so index 11 is row 12. 146 and 44 are the
        // first and fourth numbers of the sample file.
        EXPECT_EQ(table[11][0], 146);
        EXPECT_EQ(table[11][3], 44);
        EXPECT_EQ(table[11][28], 25);  // byte 29; bytes 30 and 31 stay out of the row
    }
    EXPECT_TRUE(HeartFilterRowKnown(3, 12));
    // The frequency lookup chooses its table by the current logger. The import filled row 12 of
    // all of them, so 402 is the answer for this type too.
    CurrentLogger().SetTypeNr(TavikKestoHrtActG2Nr);
    EXPECT_EQ(GetHeartFilterFrequency(12), 402);

    // Not a .FLT, or a malformed one: the filter in use stays.
    QString error;
    EXPECT_FALSE(ImportHeartFilterFile(HeartFilterFolder() + QStringLiteral("/x.txt"), &error));
    EXPECT_FALSE(error.isEmpty());
    const QString bad = HeartFilterFolder() + QStringLiteral("/bad.FLT");
    Write(bad, FilterText(30));
    EXPECT_FALSE(ImportHeartFilterFile(bad, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("exactly 31")));
    // The rejected file starts with 1, so a 146 here shows that its numbers never reached the
    // table.
    EXPECT_EQ(HeartFilterTables()[0][11][0], 146);
}

TEST_F(HeartFilterTest, CorrectionFilterSearchByFirmware)
{
    CurrentLogger().SetTypeNr(TavikQuelpHRTNr);
    CurrentLogger().SetRecVersion(30);
    // The file name is built from type number, version and target frequency. Index 10 stands for
    // the 700 Hz target, which gives 72_30_700.HRF; with another index the cases below would look
    // for other names.
    ASSERT_EQ(HeartFilterIndex(), 10);
    EXPECT_EQ(CorrectionFilterFileName(30), QStringLiteral("72_30_700.HRF"));

    struct Case {
        const char* name;
        QStringList good;  // well-formed files present
        QStringList bad;   // malformed files present
        bool found;
        const char* loaded;
    };
    // The search starts at the logger's version, 30, and goes down until a file loads. A malformed
    // file doesn't end it: with 30 and 29 broken, 28 is used. Files for version 31, another target
    // or another type are never candidates.
    const Case cases[] = {
        {"lower version found", {"72_28_700.HRF", "72_27_700.HRF"}, {}, true, "72_28_700.HRF"},
        {"malformed skipped", {"72_28_700.HRF"}, {"72_30_700.HRF", "72_29_700.HRF"}, true, "72_28_700.HRF"},
        {"exact version first", {"72_30_700.HRF", "72_28_700.HRF"}, {}, true, "72_30_700.HRF"},
        {"name in another case", {"72_28_700.hrf"}, {}, true, "72_28_700.HRF"},
        {"newer firmware file ignored", {"72_31_700.HRF"}, {}, false, ""},
        {"other target ignored", {"72_28_800.HRF"}, {}, false, ""},
        {"other type ignored", {"74_28_700.HRF"}, {}, false, ""},
        {"nothing", {}, {"72_1_700.HRF"}, false, ""},
    };
    for (const Case& c : cases) {
        QDir folder(HeartFilterFolder());
        // Clears what the previous case wrote. This removes the folder itself as well, so it has
        // to be created again before the files are written.
        folder.removeRecursively();
        QDir().mkpath(HeartFilterFolder());
        // Each good file carries its own name as ID, so the checks can tell that the content came
        // from the expected file and not just that the name was recorded.
        for (const QString& name : c.good)
            Write(folder.filePath(name), FilterText(31, "ID=" + name.toLatin1() + "\n"));
        for (const QString& name : c.bad)
            Write(folder.filePath(name), FilterText(30));
        // Empties the shared result, so that a filter found by the previous case can't satisfy
        // this one.
        CorrectionHeartFilter() = TImportHeartFilter();
        EXPECT_EQ(LoadCorrectionHeartFilter(), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(CorrectionHeartFilter().FileName, QString::fromLatin1(c.loaded)) << c.name;
            EXPECT_EQ(CorrectionHeartFilter().FilterType, QStringLiteral("HRF")) << c.name;
            // The ID repeats the name as spelled in the case, which is lower case for
            // 72_28_700.hrf, hence toUpper. FileName needs no such step: it is expected with .HRF
            // even there.
            EXPECT_EQ(CorrectionHeartFilter().ID.toUpper(), QString::fromLatin1(c.loaded)) << c.name;
        }
    }

    // No Filters folder at all.
    QDir(HeartFilterFolder()).removeRecursively();
    // A missing folder is an ordinary "not found", not an error.
    EXPECT_FALSE(LoadCorrectionHeartFilter());
}

TEST_F(HeartFilterTest, FileNamesAndFrequencies)
{
    struct NameCase {
        TLoggerType type;
        uint8_t version;
        uint8_t index;
        const char* name;
    };
    // The version is the argument, while type and index come from the shared state. The last part
    // is the target frequency, not the index: 1 gives 80, 5 gives 200 and 12 gives 800.
    const NameCase names[] = {
        {TavikQuelpHRTNr, 30, 10, "72_30_700.HRF"}, {TavikKestoAtHrtNr, 5, 1, "98_5_80.HRF"},
        {TavikTarvoHrtActNr, 12, 12, "20_12_800.HRF"}, {TavikKestoHrtNr, 1, 5, "80_1_200.HRF"},
    };
    for (const NameCase& c : names) {
        CurrentLogger().SetTypeNr(c.type);
        HeartFilterIndex() = c.index;
        EXPECT_EQ(CorrectionFilterFileName(c.version), QString::fromLatin1(c.name));
    }

    struct FreqCase {
        TLoggerType type;
        uint8_t version;
        uint8_t row;
        uint16_t frequency;
    };
    // These are actual sampling frequencies, so the same row differs between tables: row 6 gives
    // 304, 298 or 301. Valid rows run from 1 to 12; 0 and 13 lie outside and give 0. Row 12 has a
    // frequency even though nothing has been imported.
    const FreqCase freqs[] = {
        {TavikQuelpHRTNr, 29, 6, 304},     // below BurstActMinVersion 30: table 1
        {TavikQuelpHRTNr, 30, 6, 298},     // table 2
        {TavikTarvoHrtActNr, 1, 6, 301},   // table 3
        {TavikKestoHrtActG2Nr, 1, 11, 807},
        {TavikKestoAtHrtNr, 1, 11, 783},
        {TavikQuelpHRTNr, 29, 1, 80},
        {TavikQuelpHRTNr, 29, 12, 778},
        {TavikQuelpHRTNr, 30, 12, 785},
        {TavikQuelpHRTNr, 30, 0, 0},
        {TavikQuelpHRTNr, 30, 13, 0},
    };
    for (const FreqCase& c : freqs) {
        CurrentLogger().SetTypeNr(c.type);
        CurrentLogger().SetRecVersion(c.version);
        EXPECT_EQ(GetHeartFilterFrequency(c.row), c.frequency) << int(c.type) << " v" << int(c.version) << " row " << int(c.row);
    }

    // The factor is 800 divided by the frequency, so 400 gives 2. Zero must not cause a division
    // by zero; it yields 800, as if the frequency were 1.
    EXPECT_DOUBLE_EQ(HeartFrequencyFactor(400), 2.0);
    EXPECT_DOUBLE_EQ(HeartFrequencyFactor(800), 1.0);
    EXPECT_DOUBLE_EQ(HeartFrequencyFactor(0), 800.0);

    // Names are padded so that the frequencies line up, hence the leading blank before 80Hz. A row
    // number outside the list gives an empty name.
    EXPECT_EQ(HeartFilterName(1, false), QStringLiteral(" 80Hz  Fish [7.5s]"));
    EXPECT_EQ(HeartFilterName(11, true), QStringLiteral("800Hz  Rodents < 300g [0.75s / 1.9s]"));
    EXPECT_EQ(HeartFilterName(12, true), QStringLiteral("----  Default Import Filter [----]"));
    EXPECT_TRUE(HeartFilterName(13, false).isEmpty());
    EXPECT_EQ(HeartFilterTarget(10), 700);

    // The one built-in row whose filter bytes are on hand.
    const THeartFilterRow& row = HeartFilterTables()[0][0];
    // Bytes 0 and 1 hold the frequency, so 80 is the low byte of 80 Hz, and index 28 is the last
    // byte of the row. HeartFilterRowKnown takes table and row counted from 1, so this row is (1,
    // 1).
    EXPECT_EQ(row[0], 80);
    EXPECT_EQ(row[2], 146);
    EXPECT_EQ(row[28], 3);
    EXPECT_TRUE(HeartFilterRowKnown(1, 1));
    EXPECT_FALSE(HeartFilterRowKnown(1, 2));
    EXPECT_FALSE(HeartFilterRowKnown(2, 1));
}

// The table file supplies the bytes of the built-in rows row by row: the
// two good rows of the fixture load, its bad third line is refused by name
// and line, and the rows stay unknown without the file.
TEST_F(HeartFilterTest, TableFileLoadsGoodRowsAndRefusesABadOne)
{
    // The fixture's filter folder is still empty, so there is no table file to find, and that
    // alone must not make any row known.
    EXPECT_FALSE(LoadInstalledHeartFilterTable().FileFound);
    EXPECT_FALSE(HeartFilterRowKnown(1, 10));

    const QString file = QStringLiteral(ORBANEL_FIXTURES "/filters/HeartFilterTables.txt");
    const THeartFilterTableLoad load = LoadHeartFilterTableFile(file);
    EXPECT_TRUE(load.FileFound);
    EXPECT_EQ(load.RowsLoaded, 2);
    // Has to be an ASSERT: the next check reads element 0, which must exist.
    ASSERT_EQ(load.Refused.size(), 1);
    EXPECT_EQ(load.Refused[0], QDir::toNativeSeparators(file)
                                   + QStringLiteral(", line 3: row 6 of table 2 samples at 298 Hz, not 304 Hz; "
                                                    "the row is not used"));

    // Table 1 row 10: 692 Hz (0x02B4) low byte first, then 101..127.
    ASSERT_TRUE(HeartFilterRowKnown(1, 10));
    const THeartFilterRow& row = *HeartFilterRowBytes(1, 10);
    EXPECT_EQ(row[0], 0xB4);
    EXPECT_EQ(row[1], 0x02);
    // k counts bytes from 1, as the file description does, so byte 3 is 101 and byte 29 is 127.
    for (int k = 3; k <= 29; ++k)
        EXPECT_EQ(row[k - 1], 98 + k) << k;
    // Comparing addresses shows that HeartFilterRowBytes points into the shared table and doesn't
    // hand out a copy.
    EXPECT_EQ(&row, &HeartFilterTables()[0][9]);
    // The oldest firmware's own table, row 3 at 150 Hz.
    ASSERT_TRUE(HeartFilterRowKnown(HeartFilterOldTable, 3));
    EXPECT_EQ((*HeartFilterRowBytes(4, 3))[0], 150);
    EXPECT_EQ((*HeartFilterRowBytes(4, 3))[2], 200);
    // The 27 filter bytes fill indexes 2 to 28, so a run that starts at 200 ends at 226.
    EXPECT_EQ((*HeartFilterRowBytes(4, 3))[28], 226);
    // The refused row and the rows not given stay without bytes.
    EXPECT_FALSE(HeartFilterRowKnown(2, 6));
    EXPECT_FALSE(HeartFilterRowKnown(2, 10));
    EXPECT_TRUE(HeartFilterRowKnown(1, 1));
}

// Each kind of bad line is refused with its reason; a good line after it
// still loads.
TEST_F(HeartFilterTest, TableFileRefusesEachKindOfBadLine)
{
    // Builds 27 consecutive numbers with a leading comma, to be appended to "table, row,
    // frequency". Starting at 230, the last one is 256, which lands on byte 29 and is just out of
    // range.
    auto bytes = [](int first) {
        QByteArray list;
        for (int k = 0; k < 27; ++k)
            list += ", " + QByteArray::number(first + k);
        return list;
    };
    // The built-in row's own bytes as text, from index 2 on because the line gives the frequency
    // separately. Being a copy, it outlasts the resets below.
    QByteArray row1Bytes;
    for (int k = 2; k < HeartFilterRowSize; ++k)
        row1Bytes += ", " + QByteArray::number(HeartFilterTables()[0][0][k]);
    struct Case {
        QByteArray line;
        // The start of the expected reason; the check uses startsWith, so the first case can leave
        // out the count that follows "found".
        const char* reason;
    };
    const Case cases[] = {
        {"2, 1, 80" + bytes(1).left(20), "expected 30 numbers (table, row, actual frequency and 27 filter bytes), found"},
        {"2, 1, 8O" + bytes(1), "'8O' is not a whole number"},
        {"5, 1, 80" + bytes(1), "there is no table 5 (tables 1 to 4)"},
        {"2, 12, 785" + bytes(1), "row 12 is the import slot, filled by importing a filter file"},
        {"4, 11, 800" + bytes(1), "table 4 has no row 11"},
        {"2, 1, 80" + bytes(230), "filter byte 29 is 256, not 0..255"},
        {"1, 1, 80" + bytes(1), "row 1 of table 1 is built in and holds other bytes"},
    };
    const QString file = QDir(HeartFilterFolder()).filePath(QStringLiteral("HeartFilterTables.txt"));
    // The cases below load through the installed path, so the file written here must be exactly
    // the one that LoadInstalledHeartFilterTable opens.
    ASSERT_EQ(file, HeartFilterTableFileName());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Empties the tables, so that row 7 of table 3 loaded by one case isn't still there in the
        // next.
        ResetGlobals("foundation");
        // The bad line 2, then a good one and its repeat.
        Write(file, "; heart filter rows\n" + c.line + "\n3, 7, 404" + bytes(1) + "\n\n3, 7, 404" + bytes(1) + "\n");
        const THeartFilterTableLoad load = LoadInstalledHeartFilterTable();
        EXPECT_EQ(load.RowsLoaded, 1);
        ASSERT_EQ(load.Refused.size(), 2);
        EXPECT_TRUE(load.Refused[0].startsWith(QDir::toNativeSeparators(file) + QStringLiteral(", line 2: ")
                                               + QLatin1String(c.reason)))
            << load.Refused[0].toStdString();
        EXPECT_EQ(load.Refused[1], QDir::toNativeSeparators(file)
                                       + QStringLiteral(", line 5: row 7 of table 3 was already given on line 3; "
                                                        "the row is not used"));
        EXPECT_TRUE(HeartFilterRowKnown(3, 7));
        // A refused line must leave nothing behind; most of the bad lines aim at this very row.
        EXPECT_FALSE(HeartFilterRowKnown(2, 1));
    }
    // The built-in row given with its own bytes is taken as it is.
    ResetGlobals("foundation");
    // Differs from the refused "1, 1, 80" case above only in its filter bytes: matching ones are
    // accepted and the row is counted as loaded.
    Write(file, "1, 1, 80" + row1Bytes + "\n");
    const THeartFilterTableLoad same = LoadInstalledHeartFilterTable();
    EXPECT_EQ(same.RowsLoaded, 1);
    EXPECT_TRUE(same.Refused.isEmpty());
}
