#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <random>
#include <sys/stat.h>

#include "data/data_file_format.h"
#include "data/data_set.h"
#include "data/meta_template.h"
#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/format_helpers.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_files_setup.h"
#include "foundation/text_codec.h"
#include "foundation/veltara_utils.h"
#include "test_support.h"

namespace {
class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        RArrayOfLoggerType all;
        for (int t = 0; t < LoggerTypeCount; ++t)
            all.push_back(static_cast<TLoggerType>(t));
        CreateCurrentLogger(all);
        CurrentLogger().SetTypeNr(TavikZibboNr);
        SetApplicationType(atOrbanel);
        TExeVersionData version;
        version.FileVersion = QStringLiteral("6.41.0.0");
        SetExeVersionData(version);
        SetFixedClock(EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
        dir = MakeTempDir(QStringLiteral("datafile"));
    }
    void TearDown() override
    {
        SetClockOverride(nullptr);
        ResetGlobals();
    }

    QString dir;
};

TFormatSettings Format(QChar decimal, QChar dateSep, const QString& shortDate, QChar timeSep)
{
    TFormatSettings s;
    s.DecimalSeparator = decimal;
    s.DateSeparator = dateSep;
    s.ShortDateFormat = shortDate;
    s.TimeSeparator = timeSep;
    s.LongTimeFormat = QStringLiteral("hh:mm:ss");
    return s;
}

// Two series on two axes, three rows with both kinds of null.
void FillQuelpSet(TData& d)
{
    d.AddAxis(QString::fromUtf8("Temperature(°C)"), clRed, false);
    d.AddAxis(QStringLiteral("Depth(m)"), clBlue, true);
    d.AddSeries(0, QString::fromUtf8("Temp(°C)"), QString::fromUtf8("Temp(°C)"), clRed, 3);
    d.AddSeries(1, QStringLiteral("Depth(m)"), QStringLiteral("Depth(m)"), clBlue, 2);
    d.SetRecorder(5, TavikQuelpNr, 1234);
    d.SetChart(QStringLiteral("5U1234DAT"), QString());
    d.HistogramSetting(5);
    d.SetArrays(0);
    d.Add(1, EncodeDateTime(2026, 3, 1, 12, 0, 0, 0), {12.3456, 10.005});
    d.Add(2, EncodeDateTime(2026, 3, 1, 12, 10, 0, 0), {-0.0004, std::nullopt});
    d.Add2Graph(3, EncodeDateTime(2026, 3, 1, 12, 20, 0, 0), {std::nullopt, 7.0});
}

QByteArray Fixture(const QString& name)
{
    return ReadAll(FixturePath(QStringLiteral("data/") + name));
}

// The fixture copied into dir under its own name (or another).
QString CopyFixture(const QString& dir, const QString& name, const QString& as = QString())
{
    const QString target = dir + QLatin1Char('/') + (as.isEmpty() ? name : as);
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(FixturePath(QStringLiteral("data/") + name), target));
    return target;
}

// The file read, or null with the reader's refusal in AError.
std::unique_ptr<TData> ReadOrRefusal(const QString& APath, QString& AError)
{
    try {
        return TData::CreateFromFile(APath);
    } catch (const EConvertError& e) {
        AError = e.Message();
    } catch (const EFileError& e) {
        AError = e.Message();
    }
    return nullptr;
}

void ExpectSameFormat(const TFormatSettings& a, const TFormatSettings& b)
{
    EXPECT_EQ(a.DecimalSeparator, b.DecimalSeparator);
    EXPECT_EQ(a.DateSeparator, b.DateSeparator);
    EXPECT_EQ(a.TimeSeparator, b.TimeSeparator);
    EXPECT_EQ(a.ShortDateFormat, b.ShortDateFormat);
    EXPECT_EQ(a.LongTimeFormat, b.LongTimeFormat);
}
}  // namespace

TEST_F(DataFileTest, WriterHeaderAndRowsMatchGoldenFiles)
{
    DatHeader().DateAndTimeTogether = true;
    TData d;
    FillQuelpSet(d);
    d.SetFullPath(dir + QStringLiteral("/tab.DAT"));
    d.WriteToFile(QStringLiteral("\t"), Format(QLatin1Char('.'), QLatin1Char('/'), QStringLiteral("dd/mm/yyyy"),
                                               QLatin1Char(':')));
    EXPECT_EQ(ReadAll(d.FullPath()), Fixture(QStringLiteral("written_tab.DAT")));

    // Blank separation, comma, separate date and time, and a type whose
    // times carry milliseconds.
    DatHeader().DateAndTimeTogether = false;
    TData t;
    t.AddAxis(QString::fromUtf8("Angle(°)"), 0x404080, false);
    t.AddSeries(0, QString::fromUtf8("Tilt-X(°)"), QString::fromUtf8("Tilt-X(°)"), clGreen, 1);
    t.SetRecorder(2, TavikTiltNr, 77);
    t.SetChart(QStringLiteral("Tilt test"), QStringLiteral("sub"));
    t.SetMsInterval(250);
    t.SetFrequencyHz(4);
    t.Add(10, EncodeDateTime(2026, 12, 31, 23, 59, 59, 125), {1.25});
    t.Add(11, EncodeDateTime(2027, 1, 1, 0, 0, 0, 500), {-3.05});
    t.SetFullPath(dir + QStringLiteral("/blank.DAT"));
    t.WriteToFile(QStringLiteral(" "), Format(QLatin1Char(','), QLatin1Char('.'), QStringLiteral("dd.mm.yyyy"),
                                              QLatin1Char(':')));
    EXPECT_EQ(ReadAll(t.FullPath()), Fixture(QStringLiteral("written_blank_ms.DAT")));

    // The header the online windows fill themselves.
    TData a;
    FillQuelpSet(a);
    a.SetMsInterval(100);
    a.SetFullPath(dir + QStringLiteral("/assign.DAT"));
    a.AssignAndHeader(QStringLiteral("\t"), Format(QLatin1Char('.'), QLatin1Char('/'), QStringLiteral("dd/mm/yyyy"),
                                                   QLatin1Char(':')));
    EXPECT_EQ(ReadAll(a.FullPath()), Fixture(QStringLiteral("assign_header.DAT")));
}

namespace {
// A set of several thousand-row blocks and a part block: row i (from 0) is
// number i + 1 at 00:00:00 + i seconds on 1 March 2026, i / 4 in the first
// series and -i / 2 in the second, which is null on every seventh row.
constexpr int kLargeRows = 3 * 16384 + 123;

// Rows AFrom .. ATo - 1 of that set.
void AddLargeRowRange(TData& d, int AFrom, int ATo)
{
    const TDateTime start = EncodeDateTime(2026, 3, 1, 0, 0, 0, 0);
    for (int i = AFrom; i < ATo; ++i)
        d.Add(i + 1, start + i / 86400.0,
              {i * 0.25, i % 7 == 0 ? TRowValue() : TRowValue(-i / 2.0)});
}

void AddLargeRows(TData& d)
{
    AddLargeRowRange(d, 0, kLargeRows);
}

TData& LargeSetHead(TData& d, const QString& APath)
{
    d.AddAxis(QStringLiteral("A"), clRed, false);
    d.AddSeries(0, QStringLiteral("S1"), QStringLiteral("S1"), clRed, 2);
    d.AddSeries(0, QStringLiteral("S2"), QStringLiteral("S2"), clBlue, 1);
    d.SetRecorder(1, TavikZibboNr, 9);
    d.SetFullPath(APath);
    return d;
}

// The rows as the file must hold them, written out here on their own.
QByteArray LargeRowsText(char ADecimal)
{
    QByteArray text;
    text.reserve(kLargeRows * 40);
    for (int i = 0; i < kLargeRows; ++i) {
        const int s = i % 86400;
        QByteArray row = QByteArray::number(i + 1) + '\t' +
                         QStringLiteral("%1/03/2026\t%2:%3:%4")
                             .arg(1 + i / 86400, 2, 10, QLatin1Char('0'))
                             .arg(s / 3600, 2, 10, QLatin1Char('0'))
                             .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(s % 60, 2, 10, QLatin1Char('0'))
                             .toLatin1() +
                         '\t' + QByteArray::number(i * 0.25, 'f', 2) + '\t' +
                         (i % 7 == 0 ? QByteArray("____") : QByteArray::number(-i / 2.0, 'f', 1));
        row.replace('.', ADecimal);
        text += row + "\r\n";
    }
    return text;
}

QByteArray RowsOf(const QByteArray& AFile)
{
    const qsizetype head = AFile.indexOf("#D\tData:");
    return AFile.mid(AFile.indexOf('\n', head) + 1);
}
}  // namespace

// Large sets are formatted in blocks on several threads, and while rows are
// still being added when asked: every way gives the rows in order, and a
// change after the rows were added or a different layout is never missed.
TEST_F(DataFileTest, LargeSetsAreWrittenWholeAndInOrder)
{
    DatHeader().DateAndTimeTogether = false;
    const TFormatSettings point = Format(QLatin1Char('.'), QLatin1Char('/'), QStringLiteral("dd/mm/yyyy"),
                                         QLatin1Char(':'));
    const TFormatSettings comma = Format(QLatin1Char(','), QLatin1Char('/'), QStringLiteral("dd/mm/yyyy"),
                                         QLatin1Char(':'));
    const QByteArray expected = LargeRowsText('.');

    TData plain;
    LargeSetHead(plain, dir + QStringLiteral("/plain.DAT"));
    AddLargeRows(plain);
    plain.WriteToFile(QStringLiteral("\t"), point);
    const QByteArray plainFile = ReadAll(plain.FullPath());
    EXPECT_TRUE(plainFile.contains(QByteArray("#D\tData:\t") + QByteArray::number(kLargeRows)));
    EXPECT_TRUE(RowsOf(plainFile) == expected);

    // Formatted while added: the same file, header included.
    TData streamed;
    LargeSetHead(streamed, dir + QStringLiteral("/streamed.DAT"));
    streamed.BeginRowStreaming(QStringLiteral("\t"), point);
    AddLargeRows(streamed);
    streamed.WriteToStagingFile(QStringLiteral("\t"), point);
    EXPECT_TRUE(ReadAll(streamed.FullPath()) == plainFile);

    // A value changed after its row was added.
    TData edited;
    LargeSetHead(edited, dir + QStringLiteral("/edited.DAT"));
    edited.BeginRowStreaming(QStringLiteral("\t"), point);
    AddLargeRows(edited);
    edited.SetValue(0, 5, 99.5);
    edited.WriteToFile(QStringLiteral("\t"), point);
    QByteArray editedRows = expected;
    editedRows.replace("6\t01/03/2026\t00:00:05\t1.25\t", "6\t01/03/2026\t00:00:05\t99.50\t");
    EXPECT_TRUE(RowsOf(ReadAll(edited.FullPath())) == editedRows);

    // Written in another layout than the one it was formatted in.
    TData other;
    LargeSetHead(other, dir + QStringLiteral("/comma.DAT"));
    other.BeginRowStreaming(QStringLiteral("\t"), point);
    AddLargeRows(other);
    other.WriteToFile(QStringLiteral("\t"), comma);
    EXPECT_TRUE(RowsOf(ReadAll(other.FullPath())) == LargeRowsText(','));

    // A stream left unwritten ends with its set.
    {
        TData dropped;
        LargeSetHead(dropped, dir + QStringLiteral("/dropped.DAT"));
        dropped.BeginRowStreaming(QStringLiteral("\t"), point);
        AddLargeRows(dropped);
    }
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/dropped.DAT")));

    // A set whose folder is only made when it is written keeps its text in
    // memory meanwhile: the same rows.
    TData later;
    LargeSetHead(later, dir + QStringLiteral("/later/later.DAT"));
    later.BeginRowStreaming(QStringLiteral("\t"), point);
    AddLargeRows(later);
    later.WriteToFile(QStringLiteral("\t"), point);
    EXPECT_TRUE(ReadAll(later.FullPath()) == plainFile);

    // The text kept while the rows were added leaves nothing beside the sets.
    const QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(left, QStringList({QStringLiteral("comma.DAT"), QStringLiteral("edited.DAT"),
                                 QStringLiteral("plain.DAT"), QStringLiteral("streamed.DAT")}));
}

// The rows streamed so far are read by the formatting thread where they
// stand: whatever changes them, moves them or cuts them off halfway through
// the conversion must neither race that thread nor leave its stale text in
// the file.
TEST_F(DataFileTest, RowsChangedWhileStreamedAreWrittenAsTheyEnd)
{
    DatHeader().DateAndTimeTogether = false;
    const TFormatSettings point = Format(QLatin1Char('.'), QLatin1Char('/'), QStringLiteral("dd/mm/yyyy"),
                                         QLatin1Char(':'));
    // Two blocks of rows handed over, and some of the third.
    constexpr int kMidway = 2 * 16384 + 100;
    const QByteArray plain = LargeRowsText('.');
    const auto replaced = [&](const char* AFrom, const char* ATo) {
        QByteArray rows = plain;
        EXPECT_EQ(rows.count(AFrom), 1);
        rows.replace(AFrom, ATo);
        return rows;
    };
    struct TCase {
        const char* Name;
        // Done after kMidway rows; returns the row the adding goes on from.
        std::function<int(TData&)> Midway;
        QByteArray Rows;
    };
    const std::vector<TCase> cases = {
        // The first room (20000 rows) is outgrown twice while blocks are out.
        {"grown past its room", [](TData&) { return kMidway; }, plain},
        {"value set", [](TData& d) { d.SetValue(0, 5, 99.5); return kMidway; },
         replaced("\r\n6\t01/03/2026\t00:00:05\t1.25\t", "\r\n6\t01/03/2026\t00:00:05\t99.50\t")},
        {"written through the values",
         [](TData& d) { d.YValue(1)[8] = 4.0; return kMidway; },
         replaced("\r\n9\t01/03/2026\t00:00:08\t2.00\t-4.0\r\n", "\r\n9\t01/03/2026\t00:00:08\t2.00\t4.0\r\n")},
        // The rows already streamed are added again over the old ones.
        {"count cleared",
         [](TData& d) {
             AddLargeRowRange(d, 0, 500);
             d.ClearDataCount();
             return 0;
         },
         plain},
        {"rows cut off", [](TData& d) { d.SetArrays(16000); return 16000; }, plain},
        {"count set back", [](TData& d) { d.SetDataCount2(20000); return 20000; }, plain},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TData d;
        LargeSetHead(d, dir + QStringLiteral("/changed.DAT"));
        d.SetArrays(20000);
        d.BeginRowStreaming(QStringLiteral("\t"), point);
        AddLargeRowRange(d, 0, kMidway);
        AddLargeRowRange(d, c.Midway(d), kLargeRows);
        d.WriteToStagingFile(QStringLiteral("\t"), point);
        const QByteArray file = ReadAll(d.FullPath());
        EXPECT_TRUE(file.contains(QByteArray("#D\tData:\t") + QByteArray::number(kLargeRows) + '\t'));
        EXPECT_TRUE(RowsOf(file) == c.Rows);
    }
}

// The inode of a file: a file replaced by another has a new one, a file
// written over keeps its own.
ino_t FileIdOf(const QString& APath)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(APath).constData(), &st), 0) << APath.toStdString();
    return st.st_ino;
}

// A set streamed over several blocks is written once: the text made while
// its rows were added becomes the set's file, the header put in the room
// left before it. Where that does not hold the set is written as before.
// Either way the file is the one a plain write of the same set gives.
TEST_F(DataFileTest, StreamedSetsAreWrittenOnceWhereTheHeaderFits)
{
    DatHeader().DateAndTimeTogether = false;
    const TFormatSettings point = Format(QLatin1Char('.'), QLatin1Char('/'), QStringLiteral("dd/mm/yyyy"),
                                         QLatin1Char(':'));
    const TFormatSettings comma = Format(QLatin1Char(','), QLatin1Char('/'), QStringLiteral("dd/mm/yyyy"),
                                         QLatin1Char(':'));
    QByteArray edited = LargeRowsText('.');
    edited.replace("\r\n6\t01/03/2026\t00:00:05\t1.25\t", "\r\n6\t01/03/2026\t00:00:05\t99.50\t");
    const auto none = [](TData&) {};
    struct TCase {
        const char* Name;
        std::function<void(TData&)> Before;  // before the streaming begins
        std::function<void(TData&)> After;   // after the rows are added
        const TFormatSettings& Written;
        QByteArray Rows;
        bool Once;
    };
    const std::vector<TCase> cases = {
        // Room grown to 16384 rows by the first block: five digits, as the
        // 49275 rows take.
        {"header fits", none, none, point, LargeRowsText('.'), true},
        {"sized for six digits", [](TData& d) { d.SetArrays(100000); }, none, point, LargeRowsText('.'), false},
        // A header line more than the stream began with.
        {"interval set after streaming", none, [](TData& d) { d.SetMsInterval(250); }, point, LargeRowsText('.'),
         false},
        {"row edited after streaming", none, [](TData& d) { d.SetValue(0, 5, 99.5); }, point, edited, false},
        {"format changed", none, none, comma, LargeRowsText(','), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TData plain;
        LargeSetHead(plain, dir + QStringLiteral("/plain.DAT"));
        c.Before(plain);
        AddLargeRows(plain);
        c.After(plain);
        plain.WriteToFile(QStringLiteral("\t"), c.Written);
        const QByteArray expected = ReadAll(plain.FullPath());
        ASSERT_TRUE(RowsOf(expected) == c.Rows);

        // An earlier file of the staging name: replaced when the text is
        // written once, written over otherwise.
        const QString staged = dir + QStringLiteral("/staged.DAT");
        {
            QFile f(staged);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write("earlier"), 7);
        }
        const ino_t earlier = FileIdOf(staged);
        TData d;
        LargeSetHead(d, staged);
        c.Before(d);
        d.BeginRowStreaming(QStringLiteral("\t"), point);
        AddLargeRows(d);
        c.After(d);
        d.WriteToStagingFile(QStringLiteral("\t"), c.Written);
        EXPECT_TRUE(ReadAll(staged) == expected);
        EXPECT_EQ(FileIdOf(staged) != earlier, c.Once);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  QStringList({QStringLiteral("plain.DAT"), QStringLiteral("staged.DAT")}));
    }
}

// A streamed set that cannot be written raises and leaves nothing of its
// text behind, and what stood at its name stays: written once or not.
TEST_F(DataFileTest, StreamedSetThatCannotBeWrittenLeavesNothing)
{
    DatHeader().DateAndTimeTogether = false;
    const TFormatSettings point = Format(QLatin1Char('.'), QLatin1Char('/'), QStringLiteral("dd/mm/yyyy"),
                                         QLatin1Char(':'));
    struct TCase {
        const char* Name;
        int Capacity;  // 0: grown as the rows come
    };
    for (const TCase& c : {TCase{"header fits", 0}, TCase{"header does not fit", 100000}}) {
        SCOPED_TRACE(c.Name);
        const QString folder = dir + QLatin1Char('/') + QString::fromLatin1(c.Name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString staged = folder + QStringLiteral("/staged.DAT");
        TData d;
        LargeSetHead(d, staged);
        if (c.Capacity > 0)
            d.SetArrays(c.Capacity);
        d.BeginRowStreaming(QStringLiteral("\t"), point);
        AddLargeRows(d);
        // The staging name taken by a folder while the rows were added.
        ASSERT_TRUE(QDir().mkdir(staged));
        EXPECT_THROW(d.WriteToStagingFile(QStringLiteral("\t"), point), EFileError);
        EXPECT_TRUE(QFileInfo(staged).isDir());
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({QStringLiteral("staged.DAT")}));
        EXPECT_TRUE(QDir(staged).isEmpty());
    }
}

TEST_F(DataFileTest, EmptySetAndAppendMode)
{
    DatHeader().DateAndTimeTogether = true;
    const TFormatSettings fs = Format(QLatin1Char('.'), QLatin1Char('/'), QStringLiteral("dd/mm/yyyy"), QLatin1Char(':'));
    TData d;
    d.AddAxis(QStringLiteral("A"), clRed, false);
    d.AddSeries(0, QStringLiteral("S"), QStringLiteral("S"), clRed, 1);
    d.SetFullPath(dir + QStringLiteral("/chunks.DAT"));
    d.WriteToFile(QStringLiteral("\t"), fs);
    const QByteArray empty = ReadAll(d.FullPath());
    EXPECT_TRUE(empty.endsWith("#D\tData:\t0\r\n")) << empty.toStdString();

    d.Add(1, EncodeDateTime(2026, 1, 1, 0, 0, 0, 0), {1.0});
    DataAppendMode() = true;
    d.WriteToFile(QStringLiteral("\t"), fs);
    d.ClearDataCount();
    d.Add(2, EncodeDateTime(2026, 1, 1, 0, 1, 0, 0), {2.0});
    d.WriteToFile(QStringLiteral("\t"), fs);
    EXPECT_EQ(ReadAll(d.FullPath()),
              empty + "1\t01/01/2026 00:00:00\t1.0\r\n2\t01/01/2026 00:01:00\t2.0\r\n");
}

TEST_F(DataFileTest, WrittenSetsReadBackEqual)
{
    struct TCase {
        QString sep;
        bool together;
        TFormatSettings fs;
        TLoggerType type;
    };
    const TCase cases[] = {
        {QStringLiteral("\t"), true, Format(QLatin1Char('.'), QLatin1Char('/'), QStringLiteral("dd/mm/yyyy"), QLatin1Char(':')), TavikQuelpNr},
        {QStringLiteral("\t"), false, Format(QLatin1Char(','), QLatin1Char('-'), QStringLiteral("mm-dd-yy"), QLatin1Char('.')), TavikKestoNr},
        {QStringLiteral(" "), false, Format(QLatin1Char('.'), QLatin1Char('.'), QStringLiteral("dd.mm.yyyy"), QLatin1Char(':')), TavikTiltNr},
        {QStringLiteral(" "), true, Format(QLatin1Char(','), QLatin1Char('/'), QStringLiteral("yyyy/mm/dd"), QLatin1Char(':')), TavikZibboNr},
    };
    std::mt19937 rng(99);
    int n = 0;
    for (const TCase& c : cases) {
        DatHeader().DateAndTimeTogether = c.together;
        TData d;
        d.AddAxis(QString::fromUtf8("Temperature(°C)"), clRed, false);
        d.AddAxis(QStringLiteral("Depth(m)"), 0x123456, true);
        d.AddSeries(0, QString::fromUtf8("Temp(°C)"), QStringLiteral("T"), clRed, 3);
        d.AddSeries(1, QStringLiteral("Depth(m)"), QStringLiteral("D"), 0x123456, 1);
        d.AddSeries(1, QStringLiteral("Spare"), QStringLiteral("X"), clOlive, 0);
        d.SetRecorder(17, c.type, 4321);
        d.SetChart(QStringLiteral("Round trip"), QStringLiteral("sub title"));
        const bool ms = c.type != TavikQuelpNr && c.type != TavikZibboNr;
        TDateTime t = EncodeDateTime(2025, 12, 31, 23, 0, 0, 0);
        for (int i = 0; i < 500; ++i) {
            t = IncMilliSecond(t, ms ? 250 + rng() % 1000 : 1000 * (1 + rng() % 100));
            const TRowValue a = (i % 7 == 3) ? TRowValue() : TRowValue((static_cast<int>(rng() % 2000000) - 1000000) / 1000.0);
            const TRowValue b = (rng() % 10000) / 10.0;
            if (i % 5 == 0)
                d.Add(i, t, {a, b, static_cast<double>(i)});
            else
                d.Add2Graph(i, t, {a, b});  // the third series null
        }
        d.SetFullPath(dir + QStringLiteral("/trip%1.DAT").arg(n++));
        d.WriteToFile(c.sep, c.fs);

        const auto r = TData::CreateFromFile(d.FullPath());
        ASSERT_EQ(r->DataCount2(), d.DataCount2());
        ASSERT_EQ(r->SeriesCount(), 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r->GetSeries(k), d.GetSeries(k));
        ASSERT_EQ(r->AxesCount(), 2);
        EXPECT_EQ(r->GetAxis(0), d.GetAxis(0));
        EXPECT_EQ(r->GetAxis(1), d.GetAxis(1));
        EXPECT_EQ(r->Recorder2(), d.Recorder2());
        EXPECT_EQ(r->Caption(), d.Caption());
        EXPECT_EQ(r->SubTitle(), d.SubTitle());
        for (int i = 0; i < d.DataCount2(); ++i) {
            ASSERT_EQ(r->MeasurementNumber(i), d.MeasurementNumber(i));
            ASSERT_EQ(DateTimeToMSecs(r->ReadDate(i)), DateTimeToMSecs(d.ReadDate(i))) << "row " << i;
            for (int j = 0; j < 3; ++j) {
                const bool null = d.IsNull(j, i) || d.ReadMeas(j, i) > NullThreshold;
                ASSERT_EQ(r->IsNull(j, i), null) << "row " << i << " series " << j;
                if (!null) {
                    ASSERT_NEAR(r->ReadMeas(j, i), d.ReadMeas(j, i), 1e-9) << "row " << i << " series " << j;
                }
            }
        }
    }
}

TEST_F(DataFileTest, ConversionHeaderGetsDefaultMeta)
{
    CurrentLogger().SetSerialNumber(1234);
    CurrentLogger().SetSequenceNumber(3);
    const QString path = CopyFixture(dir, QStringLiteral("conversion.DAT"));
    const auto d = TData::CreateFromFile(path);
    EXPECT_EQ(d->Caption(),
              QStringLiteral("conversion-Reconverted- No Pressure Temp. Cor.- Pressure Offset Cor."));
    EXPECT_EQ(d->SubTitle(), QStringLiteral("Bay 4"));
    EXPECT_EQ(d->Recorder2(), (TRecorder{TavikQuelpNr, 1234, 3}));
    ASSERT_EQ(d->AxesCount(), 2);
    EXPECT_EQ(d->GetAxis(0), (TAxis{0, QString::fromUtf8("Temperature(°C)"), clRed, false}));
    EXPECT_EQ(d->GetAxis(1), (TAxis{1, QStringLiteral("Depth(m)"), clBlue, true}));
    ASSERT_EQ(d->SeriesCount(), 2);
    EXPECT_EQ(d->GetSeries(0), (TSeries{0, QString::fromUtf8("Temperature(°C)"), clRed, 0,
                                        QString::fromUtf8("Temp.(°C)"), 3}));
    EXPECT_EQ(d->GetSeries(1).FAxisID, 1);
    EXPECT_EQ(d->HistogramSetting2(), 0);

    // Month first with "-", both year widths; a null value.
    ASSERT_EQ(d->DataCount2(), 2);
    EXPECT_EQ(DateTimeToMSecs(d->ReadDate(0)), DateTimeToMSecs(EncodeDateTime(2026, 3, 14, 10, 0, 0, 0)));
    EXPECT_EQ(DateTimeToMSecs(d->ReadDate(1)), DateTimeToMSecs(EncodeDateTime(2026, 3, 14, 10, 10, 0, 0)));
    EXPECT_EQ(d->ReadMeas(0, 0), 12.345);
    EXPECT_EQ(d->ReadMeas(1, 0), 1.25);
    EXPECT_TRUE(d->IsNull(1, 1));
}

TEST_F(DataFileTest, DataSetHeaderRowForms)
{
    const TFormatSettings before = DataFormatSettings();
    const QString path = CopyFixture(dir, QStringLiteral("dataset_commas.DAT"));
    const auto d = TData::CreateFromFile(path);
    // The file's own format does not become the program's.
    ExpectSameFormat(DataFormatSettings(), before);

    EXPECT_EQ(d->Caption(), QStringLiteral("Commas"));
    ASSERT_EQ(d->SeriesCount(), 2);
    ASSERT_EQ(d->DataCount2(), 4);
    // Decimal comma (found in the first row although the key said point).
    EXPECT_EQ(d->ReadMeas(0, 0), 1.5);
    EXPECT_EQ(d->ReadMeas(1, 0), 2.25);
    // Two separators before the last field: one value, the other series null.
    EXPECT_EQ(d->ReadMeas(0, 1), 3.75);
    EXPECT_TRUE(d->IsNull(1, 1));
    EXPECT_EQ(DateTimeToMSecs(d->ReadDate(1)), DateTimeToMSecs(EncodeDateTime(2026, 2, 13, 8, 0, 1, 0)));
    // Null text and a trailing separator.
    EXPECT_TRUE(d->IsNull(0, 2));
    EXPECT_EQ(d->ReadMeas(1, 2), 4.5);
    // A quoted value and an exponent.
    EXPECT_EQ(d->ReadMeas(0, 3), 5.5);
    EXPECT_EQ(d->ReadMeas(1, 3), 100.0);
}

TEST_F(DataFileTest, HeaderlessFilesMatchThePcFormat)
{
    TDatFormatOptions& o = DatFormatOptions();
    o = TDatFormatOptions{1, 0, 0, 0, 0, 0};  // point, day first, ".", ":", tab, date and time joined
    SetupDatFormatSettings();
    CurrentLogger().SetTypeNr(TavikQuelpNr);

    const auto d = TData::CreateFromFile(CopyFixture(dir, QStringLiteral("7N1234.DAT")));
    // The recorder type comes from the letters of the file name.
    EXPECT_EQ(d->Recorder2().FType, TavikZibboNr);
    EXPECT_EQ(d->Caption(), QStringLiteral("7N1234"));
    ASSERT_EQ(d->SeriesCount(), 2);
    EXPECT_EQ(d->GetSeries(1).FCaption, QStringLiteral("Pressure(bar)"));
    ASSERT_EQ(d->DataCount2(), 2);
    EXPECT_EQ(DateTimeToMSecs(d->ReadDate(1)), DateTimeToMSecs(EncodeDateTime(2026, 3, 14, 10, 10, 0, 0)));
    EXPECT_EQ(d->ReadMeas(1, 1), 1.3);

    // Blank-separated while the PC uses tabs.
    try {
        TData::CreateFromFile(CopyFixture(dir, QStringLiteral("7N1235.DAT")));
        FAIL() << "no mismatch reported";
    } catch (const EFileError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Data-file/PC settings mismatch\r")));
    }
    // Day first in the file, month first on the PC ("/" dates).
    o = TDatFormatOptions{1, 1, 1, 0, 0, 0};
    SetupDatFormatSettings();
    const QString slash = dir + QStringLiteral("/7N1236.DAT");
    WriteFileAtomically(slash, "1\t14/03/2026 10:00:00\t12.345\t1.25\r\n");
    try {
        TData::CreateFromFile(slash);
        FAIL() << "no mismatch reported";
    } catch (const EFileError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Data-file/PC settings mismatch\r")));
    }
}

TEST_F(DataFileTest, ReadErrors)
{
    const QString missing = dir + QStringLiteral("/none.DAT");
    try {
        TData::CreateFromFile(missing);
        FAIL() << "no error";
    } catch (const EFileError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("File does not exist\r") + missing);
    }

    // An empty file says so.
    const QString empty = dir + QStringLiteral("/empty.DAT");
    WriteFileAtomically(empty, QByteArray());
    try {
        TData::CreateFromFile(empty);
        FAIL() << "no error";
    } catch (const EFileError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The data file %1 is empty").arg(empty));
    }

    // An unreadable date fails the read and names its line.
    const QString bad = CopyFixture(dir, QStringLiteral("bad_date.DAT"));
    try {
        TData::CreateFromFile(bad);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("line 10"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("32/02/2026 08:00:01"))) << e.Message().toStdString();
    }

    // A value that is no number.
    const QString text = dir + QStringLiteral("/value.DAT");
    WriteFileAtomically(text, "#B\tCreated:\tx\r\n#2\tDate & Time:\t1\r\n#6\tDecimal point:\t.\r\n"
                              "#7\tDate def.:\tdd/mm/yyyy\t/\r\n##\tSeries\t0\tT\tclRed\t0\tT\t2\r\n"
                              "#D\tData:\t1\r\n1\t13/02/2026 08:00:00\t1.5x\r\n");
    EXPECT_THROW(TData::CreateFromFile(text), EConvertError);
}

// A file that is no data file at all, or holds a row that cannot be read,
// is refused naming the file; the count of a file the online windows fill
// row by row is no promise, and more rows than counted come from appended
// chunks. (Files cut short: the table of cuts below.)
TEST_F(DataFileTest, DamagedFilesAreRefusedNamingTheFile)
{
    DatHeader().DateAndTimeTogether = true;
    const TFormatSettings fs = Format(QLatin1Char('.'), QLatin1Char('/'), QStringLiteral("dd/mm/yyyy"), QLatin1Char(':'));
    TData d;
    FillQuelpSet(d);
    d.SetFullPath(dir + QStringLiteral("/whole.DAT"));
    d.WriteToFile(QStringLiteral("\t"), fs);
    const QByteArray whole = ReadAll(d.FullPath());
    ASSERT_TRUE(whole.contains("#D\tData:\t3\t"));
    const qsizetype lastRow = whole.lastIndexOf("\r\n3\t") + 2;

    // Bytes no text file holds, the same for every run.
    QByteArray random(4096, '\0');
    uint32_t x = 2463534242u;
    for (char& c : random) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        const char* Says;  // part of the message besides the file; null: the file opens
        int Rows;
    };
    const TCase cases[] = {
        {"random bytes", random, "", 0},
        {"random bytes after a header line", "#B\tCreated:\tx\r\n" + random, "not a data file", 0},
        {"a control character inside a row", whole.left(lastRow) + "3\t01/03/2026 12:20:00\t\x01\t7.00\r\n",
         "not a data file", 0},
        {"a middle row that does not parse", whole.left(lastRow) + "3\t01/\r\n" + whole.mid(lastRow),
         "is not a valid date and time", 0},
        {"the online header's count", QByteArray(whole).replace("#D\tData:\t3\t", "#D\tData:\t65535\t"), nullptr,
         3},
        {"more rows than counted", whole + "4\t01/03/2026 12:30:00\t1.000\t2.00\r\n", nullptr, 4},
        {"the online header's count, its last row cut",
         QByteArray(whole).replace("#D\tData:\t3\t", "#D\tData:\t65535\t").left(lastRow + 5), nullptr, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir + QStringLiteral("/damaged.DAT");
        WriteFileAtomically(path, c.Bytes);
        QString error;
        const std::unique_ptr<TData> read = ReadOrRefusal(path, error);
        if (c.Says) {
            EXPECT_TRUE(error.contains(path) && error.contains(QString::fromLatin1(c.Says))) << error.toStdString();
        } else {
            ASSERT_TRUE(read) << error.toStdString();
            EXPECT_EQ(read->DataCount2(), c.Rows);
            // Only a cut row is said.
            const bool cut = c.Rows == 2;
            EXPECT_EQ(read->ReadWarning().contains(path + QStringLiteral(" ends inside its last row")), cut)
                << read->ReadWarning().toStdString();
        }
    }
}

// Cuts of a data set file ("#B Created:" header, rows counted by its "#D"
// line) and of a file of the numbered keys ("#0 Date-time:", no count), at
// the same places. A header cut inside a line is refused naming the file, and
// so is a data set header without its count; a whole header without a row is
// an empty set. A row with its line end is whole, whatever its fields; only
// a last line without its line end is cut: the rows before it open with a
// notice, or the file is refused when none is left. Fewer whole rows than
// counted open with a notice; a whole file opens without one.
TEST_F(DataFileTest, FilesCutShortOpenWithTheirWholeRowsOrAreRefused)
{
    const QByteArray dataset = Fixture(QStringLiteral("cut_dataset.DAT"));
    const QByteArray numbered = Fixture(QStringLiteral("cut_numbered.DAT"));
    // Where row k (1 to 3) starts.
    auto row = [](const QByteArray& AFile, int k) {
        return AFile.indexOf("\r\n" + QByteArray::number(k) + "\t") + 2;
    };
    auto at = [](const QByteArray& AFile, const char* AText) { return AFile.indexOf(AText); };
    using TCut = std::function<QByteArray(const QByteArray&)>;
    const TCut whole = [](const QByteArray& f) { return f; };
    const TCut beforeLine6 = [&](const QByteArray& f) { return f.left(at(f, "#6\t")); };
    const TCut insideLine6 = [&](const QByteArray& f) { return f.left(at(f, "#6\t") + 5); };
    const TCut insideLine1 = [](const QByteArray& f) { return f.left(5); };
    const TCut headerOnly = [&](const QByteArray& f) { return f.left(row(f, 1)); };
    const TCut intoRow1 = [&](const QByteArray& f) { return f.left(row(f, 1) + 3); };
    const TCut afterRow2 = [&](const QByteArray& f) { return f.left(row(f, 3)); };
    const TCut intoRow3 = [&](const QByteArray& f) { return f.left(row(f, 3) + 3); };
    const TCut noLineEnd = [](const QByteArray& f) { return f.chopped(2); };
    const TCut lastRowShort = [](const QByteArray& f) { return f.chopped(8) + "\r\n"; };  // "\t12.00" gone
    const TCut middleRowShort = [&](const QByteArray& f) {
        const qsizetype end = f.indexOf("\r\n", row(f, 2));
        return f.left(end - 6) + f.mid(end);  // "\t11.00" gone
    };
    const TCut insideCountKey = [&](const QByteArray& f) { return f.left(at(f, "#D\t") + 4); };
    const TCut beforeCount = [&](const QByteArray& f) { return f.left(at(f, "#D\t") + 9); };
    const TCut insideCountTimes = [&](const QByteArray& f) { return f.left(at(f, "#D\t") + 14); };

    const char* const noCount = "the header holds no row count";
    const char* const inHeader = "ends in its header, before any row";
    struct TCase {
        const char* Name;
        const QByteArray* Form;
        TCut Cut;
        const char* Refused;  // part of the refusal; null: the file opens
        int Rows;
        const char* Notice;   // part of the notice; null: none
    };
    const TCase cases[] = {
        {"data set, whole", &dataset, whole, nullptr, 3, nullptr},
        {"numbered keys, whole", &numbered, whole, nullptr, 3, nullptr},
        {"data set, cut inside its first line", &dataset, insideLine1, inHeader, 0, nullptr},
        {"numbered keys, cut inside its first line", &numbered, insideLine1, inHeader, 0, nullptr},
        {"data set, cut at a line end in the header", &dataset, beforeLine6, noCount, 0, nullptr},
        // The numbered keys count no rows: a header of whole lines is all
        // there is to tell.
        {"numbered keys, cut at a line end in the header", &numbered, beforeLine6, nullptr, 0, nullptr},
        {"data set, cut inside a header line", &dataset, insideLine6, noCount, 0, nullptr},
        {"numbered keys, cut inside a header line", &numbered, insideLine6, inHeader, 0, nullptr},
        {"data set, cut inside the count's key", &dataset, insideCountKey, noCount, 0, nullptr},
        {"data set, cut before the count", &dataset, beforeCount, noCount, 0, nullptr},
        {"data set, cut inside the count's times", &dataset, insideCountTimes, inHeader, 0, nullptr},
        {"data set, cut at the header's end", &dataset, headerOnly, nullptr, 0,
         ": the header counts 3 rows, the file holds 0; it may be cut short."},
        {"numbered keys, cut at the header's end", &numbered, headerOnly, nullptr, 0, nullptr},
        {"data set, cut inside its only row", &dataset, intoRow1, "ends inside its only row (line 11)", 0, nullptr},
        {"numbered keys, cut inside its only row", &numbered, intoRow1, "ends inside its only row (line 11)", 0,
         nullptr},
        {"data set, cut at a row's end", &dataset, afterRow2, nullptr, 2,
         ": the header counts 3 rows, the file holds 2; it may be cut short."},
        // Without a count the rows read are all there is to tell.
        {"numbered keys, cut at a row's end", &numbered, afterRow2, nullptr, 2, nullptr},
        {"data set, cut inside its last row", &dataset, intoRow3, nullptr, 2,
         " ends inside its last row (line 13), as a file cut off while it was written does; the 2 rows before it "
         "were read. The header counts 3 rows."},
        {"numbered keys, cut inside its last row", &numbered, intoRow3, nullptr, 2,
         " ends inside its last row (line 13)"},
        {"data set, last row without its line end", &dataset, noLineEnd, nullptr, 2, " ends inside its last row"},
        {"numbered keys, last row without its line end", &numbered, noLineEnd, nullptr, 2,
         " ends inside its last row"},
        // A row with its line end is whole: a value it lacks is null,
        // wherever the row stands.
        {"data set, last row short of a field", &dataset, lastRowShort, nullptr, 3, nullptr},
        {"numbered keys, last row short of a field", &numbered, lastRowShort, nullptr, 3, nullptr},
        {"data set, a middle row short of a field", &dataset, middleRowShort, nullptr, 3, nullptr},
        {"numbered keys, a middle row short of a field", &numbered, middleRowShort, nullptr, 3, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir + QStringLiteral("/cut.DAT");
        WriteFileAtomically(path, c.Cut(*c.Form));
        QString error;
        const std::unique_ptr<TData> read = ReadOrRefusal(path, error);
        if (c.Refused) {
            EXPECT_FALSE(read);
            EXPECT_TRUE(error.startsWith(path) && error.contains(QString::fromLatin1(c.Refused))) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(read) << error.toStdString();
        ASSERT_EQ(read->DataCount2(), c.Rows);
        if (c.Notice)
            EXPECT_TRUE(read->ReadWarning().startsWith(path + QString::fromLatin1(c.Notice)))
                << read->ReadWarning().toStdString();
        else
            EXPECT_EQ(read->ReadWarning(), QString());
        if (c.Rows == 0)
            continue;
        // The rows read are the whole ones, none shortened.
        EXPECT_EQ(read->MeasurementNumber(c.Rows - 1), static_cast<uint32_t>(c.Rows));
        EXPECT_EQ(read->ReadMeas(0, 1), 5.5);
        EXPECT_EQ(read->IsNull(1, 1), QByteArray(c.Name).contains("middle row"));
        if (c.Rows == 3) {
            EXPECT_EQ(read->ReadMeas(0, 2), 5.6);
            EXPECT_EQ(read->IsNull(1, 2), QByteArray(c.Name).contains("last row short"));
        }
    }
}

// Files as the program writes them, made by hand: the conversion's row of
// the temperature the recorder still held in RAM (its own value only, in a
// file of four channels); a time-synchronous file that ends in a placeholder
// row of one empty cell; a heart recorder's .HAT without ECG, a .BAD and an
// online file stopped before its first reading, each a whole header without
// a row. Every row opens, its missing values null, and nothing is said.
TEST_F(DataFileTest, FilesAsTheProgramWritesThemOpenWhole)
{
    struct TCase {
        const char* Name;
        int Rows;
        int Series;
        // The last row: its number and the values of its first series (the
        // rest null); ignored without rows.
        uint32_t LastNumber;
        double LastFirstValue;
        bool LastFirstNull;
    };
    const TCase cases[] = {
        {"ram_tail.DAT", 4, 4, 4, 10.04, false},
        {"empty_cell.TSD", 5, 4, 45, 0, true},
        {"no_ecg.HAT", 0, 1, 0, 0, false},
        {"no_rows.BAD", 0, 6, 0, 0, false},
        {"stopped.ONL", 0, 1, 0, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = CopyFixture(dir, QStringLiteral("as_written/") + QLatin1StringView(c.Name),
                                          QLatin1StringView(c.Name));
        QString error;
        const std::unique_ptr<TData> read = ReadOrRefusal(path, error);
        ASSERT_TRUE(read) << error.toStdString();
        EXPECT_EQ(read->ReadWarning(), QString());
        ASSERT_EQ(read->DataCount2(), c.Rows);
        ASSERT_EQ(read->SeriesCount(), c.Series);
        // Every series has storage for its rows, an empty set too.
        EXPECT_GT(read->Capacity(), 0);
        for (int j = 0; j < c.Series; ++j) {
            EXPECT_GE(read->YValue(j).size(), static_cast<size_t>(read->Capacity())) << j;
            EXPECT_GE(read->Nulls(j).size(), static_cast<size_t>(read->Capacity())) << j;
        }
        if (c.Rows == 0)
            continue;
        const int last = c.Rows - 1;
        EXPECT_EQ(read->MeasurementNumber(last), c.LastNumber);
        EXPECT_EQ(read->IsNull(0, last), c.LastFirstNull);
        if (!c.LastFirstNull)
            EXPECT_EQ(read->ReadMeas(0, last), c.LastFirstValue);
        for (int j = 1; j < c.Series; ++j)
            EXPECT_TRUE(read->IsNull(j, last)) << j;
        // The rows before it are whole.
        EXPECT_FALSE(read->IsNull(c.Series - 1, 0));
    }
    // The placeholder row's date carries four year digits, the others two.
    const auto tsd = TData::CreateFromFile(dir + QStringLiteral("/empty_cell.TSD"));
    EXPECT_EQ(DateTimeToMSecs(tsd->ReadDate(2)), DateTimeToMSecs(EncodeDateTime(2026, 3, 1, 12, 20, 48, 0)));
    EXPECT_EQ(DateTimeToMSecs(tsd->ReadDate(3)), DateTimeToMSecs(EncodeDateTime(2026, 3, 1, 12, 30, 0, 0)));
}

// A meta line may describe a series beyond the file's channels: the series
// count rises to it, and every series, the ones the rows give no value
// included, has its rows (null there). Nothing that reads the set then finds
// a series without storage.
TEST_F(DataFileTest, SeriesBeyondTheChannelsGetTheirRows)
{
    const QString path = CopyFixture(dir, QStringLiteral("as_written/extra_series.DAT"),
                                      QStringLiteral("extra_series.DAT"));
    const auto read = TData::CreateFromFile(path);
    ASSERT_EQ(read->DataCount2(), 2);
    ASSERT_EQ(read->SeriesCount(), 8);
    ASSERT_EQ(read->SeriesInfoCount(), 8);
    EXPECT_EQ(read->GetSeries(7).FCaption, QStringLiteral("Extra(m)"));
    EXPECT_EQ(read->ReadMeas(0, 1), 10.03);
    for (int j = 0; j < 8; ++j) {
        SCOPED_TRACE(j);
        ASSERT_GE(read->YValue(j).size(), 2u);
        ASSERT_GE(read->Nulls(j).size(), 2u);
        for (int r = 0; r < 2; ++r)
            EXPECT_EQ(read->IsNull(j, r), j > 0);
    }

    // The same on a set that already holds rows: a series its meta adds
    // later reads null in every row, and the next row fills it as usual.
    TData d;
    d.AddSeries(0, QStringLiteral("T"), QStringLiteral("T"), clRed, 1);
    d.SetArrays(4);
    for (int r = 0; r < 4; ++r)
        d.Add2Graph(r + 1, 46000 + r, {1.5 * r});
    d.AddMeta_Series(3, QStringLiteral("X"), clBlue, 0, QStringLiteral("X"), 2);
    d.ApplyMeta(d);
    ASSERT_EQ(d.SeriesCount(), 4);
    for (int j = 1; j < 4; ++j)
        for (int r = 0; r < 4; ++r)
            EXPECT_TRUE(d.IsNull(j, r)) << j << " " << r;
    d.Add2Graph(5, 46004, {1.0, 2.0, 3.0, 4.0});
    EXPECT_EQ(d.ReadMeas(3, 4), 4.0);
    EXPECT_FALSE(d.IsNull(3, 4));
}

TEST_F(DataFileTest, HeaderKeyForms)
{
    // "#7" with the order and separator numbers; a Series line before the
    // rows makes room for their values.
    const QString path = dir + QStringLiteral("/keys.DAT");
    WriteFileAtomically(path, "#0\tDate-time:\tx\r\n#5\tField separation:\t0\r\n#2\tFile type:\t0\r\n"
                              "#6\tDecimal point:\t0\r\n#7\tDate def.:\t0\t0\r\n#8\tTime def.:\t1\r\n"
                              "##\tSeries\t0\tT\tclRed\t0\tT\t2\r\n#D\tData:\t1\r\n"
                              "5\t14.03.2026\t10.20.30,5\t1,25\r\n");
    const auto d = TData::CreateFromFile(path);
    ASSERT_EQ(d->DataCount2(), 1);
    EXPECT_EQ(d->MeasurementNumber(0), 5u);
    EXPECT_EQ(DateTimeToMSecs(d->ReadDate(0)), DateTimeToMSecs(EncodeDateTime(2026, 3, 14, 10, 20, 30, 500)));
    EXPECT_EQ(d->ReadMeas(0, 0), 1.25);
}

TEST_F(DataFileTest, EveryLineEndKindReadsTheSameRows)
{
    // CR LF, LF and a lone CR end a line alike; a file with CR line ends is
    // never taken for one line without rows.
    const QByteArray lines[] = {"#6\tDecimal point:\t.", "#7\tDate def.:\tdd.mm.yyyy\t.", "#8\tTime def.:\t:",
                                "##\tSeries\t0\tT\tclRed\t0\tT\t2", "#D\tData:\t2", "1\t14.03.2026 10:00:00\t1.25",
                                "2\t14.03.2026 10:01:00\t2.5"};
    for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        SCOPED_TRACE(end.toHex().constData());
        QByteArray text;
        for (const QByteArray& line : lines)
            text += line + end;
        const QString path = dir + QStringLiteral("/ends.DAT");
        WriteFileAtomically(path, text);
        const auto d = TData::CreateFromFile(path);
        ASSERT_EQ(d->DataCount2(), 2);
        EXPECT_EQ(d->MeasurementNumber(1), 2u);
        EXPECT_EQ(d->ReadMeas(0, 0), 1.25);
        EXPECT_EQ(d->ReadMeas(0, 1), 2.5);
    }
}

TEST_F(DataFileTest, SmallHelpers)
{
    QString name, unit;
    SplitNameAndUnit(QString::fromUtf8("Temperature(°C)"), name, unit);
    EXPECT_EQ(name, QStringLiteral("Temperature"));
    EXPECT_EQ(unit, QString::fromUtf8("°C"));
    SplitNameAndUnit(QStringLiteral("QI"), name, unit);
    EXPECT_EQ(name, QStringLiteral("QI"));
    EXPECT_EQ(unit, QString());

    TDatHeader h;
    h.DatDecimalSeparator = QLatin1Char(',');
    h.DatShortDateFormat = QStringLiteral("mm-dd-yy");
    h.DatDateSeparator = QLatin1Char('-');
    h.DatTimeSeparator = QLatin1Char('.');
    h.DatLongTimeFormat = QStringLiteral("hh.mm.ss");
    const TFormatSettings fs = DatHeaderToFormatSettings(h);
    EXPECT_EQ(fs.DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(fs.ShortDateFormat, QStringLiteral("mm-dd-yy"));
    EXPECT_EQ(fs.DateSeparator, QLatin1Char('-'));
    EXPECT_EQ(fs.TimeSeparator, QLatin1Char('.'));
    EXPECT_EQ(fs.LongTimeFormat, QStringLiteral("hh.mm.ss"));

    // The extension table, both ways.
    const struct {
        const char* ext;
        int nr;
    } kinds[] = {{"DAT", 1},  {"TSD", 2},  {"ROC", 3},  {"DAB", 4},  {"TNR", 5},  {"MNR", 6},  {"MHN", 7},
                 {"ACC", 8},  {"MAG", 9},  {"BPD", 10}, {"BCD", 11}, {"A90", 12}, {"BMD", 13}, {"BAD", 14},
                 {"HAT", 15}, {"HAS", 16}, {"BTD", 17}, {"ONL", 50}, {"ONB", 51}, {"VOH", 52}, {"BPI", 53},
                 {"UPD", 54}, {"COT", 55}, {"BUT", 56}, {"CBT", 57}, {"STT", 58}, {"LIT", 59}, {"ACT", 61},
                 {"DAX", 62}};
    for (const auto& k : kinds) {
        EXPECT_EQ(FileExtToTrendTypeNr(QStringLiteral(".") + QLatin1StringView(k.ext)), k.nr) << k.ext;
        EXPECT_EQ(TrendTypeNrToFileExt(k.nr), QLatin1StringView(k.ext));
    }
    EXPECT_EQ(FileExtToTrendTypeNr(QStringLiteral(".XYZ")), 1);
    EXPECT_EQ(TrendTypeNrToFileExt(99), QStringLiteral("DAT"));
    EXPECT_EQ(TrendTypeNrToFileExt(60), QStringLiteral("CBT"));
}
