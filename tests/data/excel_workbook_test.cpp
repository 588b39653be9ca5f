#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QElapsedTimer>
#include <QThread>
#include <QXmlStreamReader>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <zip.h>

#include "data/data_set.h"
#include "data/excel_workbook.h"
#include "foundation/date_time.h"
#include "foundation/format_settings.h"
#include "foundation/part_file_write.h"
#include "test_support.h"

namespace {

// A written workbook read back from its package: per sheet (by name) the
// cells by reference, each as its text and whether it is a number.
struct TCell {
    QString Text;
    bool Number = false;
    // The number format of the cell's style ("" for the general format).
    QString Format;
};
struct TReadSheet {
    QString Dimension;
    QMap<QString, TCell> Cells;
    QByteArray Xml;
};
struct TReadBook {
    QStringList Names;
    QMap<QString, TReadSheet> Sheets;
};

QByteArray ZipEntry(zip_t* AZip, const QString& AName)
{
    zip_file_t* f = zip_fopen(AZip, AName.toUtf8().constData(), 0);
    if (!f)
        return {};
    QByteArray bytes;
    char buffer[65536];
    zip_int64_t n;
    while ((n = zip_fread(f, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<qsizetype>(n));
    zip_fclose(f);
    return bytes;
}

TReadBook ReadWorkbook(const QString& APath)
{
    TReadBook book;
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(APath).constData(), ZIP_RDONLY, &error);
    EXPECT_NE(zip, nullptr) << "not a zip package";
    if (!zip)
        return book;
    QMap<QString, QString> targets;  // relationship id -> part
    QXmlStreamReader rels(ZipEntry(zip, QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (!rels.atEnd()) {
        rels.readNext();
        if (rels.isStartElement() && rels.name() == QLatin1StringView("Relationship"))
            targets[rels.attributes().value(QStringLiteral("Id")).toString()] =
                QStringLiteral("xl/") + rels.attributes().value(QStringLiteral("Target")).toString();
    }
    // Styles: the custom number formats by id, and per cell style index the
    // number format it applies.
    QMap<int, QString> numFmts;
    QList<int> xfFormats;
    QXmlStreamReader styles(ZipEntry(zip, QStringLiteral("xl/styles.xml")));
    bool inCellXfs = false;
    while (!styles.atEnd()) {
        styles.readNext();
        if (styles.isStartElement() && styles.name() == QLatin1StringView("numFmt"))
            numFmts[styles.attributes().value(QStringLiteral("numFmtId")).toInt()] =
                styles.attributes().value(QStringLiteral("formatCode")).toString();
        else if (styles.name() == QLatin1StringView("cellXfs"))
            inCellXfs = styles.isStartElement();
        else if (inCellXfs && styles.isStartElement() && styles.name() == QLatin1StringView("xf"))
            xfFormats.append(styles.attributes().value(QStringLiteral("numFmtId")).toInt());
    }
    QStringList shared;
    QXmlStreamReader sst(ZipEntry(zip, QStringLiteral("xl/sharedStrings.xml")));
    while (!sst.atEnd()) {
        sst.readNext();
        if (sst.isStartElement() && sst.name() == QLatin1StringView("t"))
            shared.append(sst.readElementText());
    }
    QXmlStreamReader wb(ZipEntry(zip, QStringLiteral("xl/workbook.xml")));
    while (!wb.atEnd()) {
        wb.readNext();
        if (!wb.isStartElement() || wb.name() != QLatin1StringView("sheet"))
            continue;
        const QString name = wb.attributes().value(QStringLiteral("name")).toString();
        QString id;
        for (const QXmlStreamAttribute& a : wb.attributes())
            if (a.name() == QLatin1StringView("id"))
                id = a.value().toString();
        book.Names.append(name);
        TReadSheet& sheet = book.Sheets[name];
        sheet.Xml = ZipEntry(zip, targets.value(id));
        QXmlStreamReader x(sheet.Xml);
        QString ref, type, format;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement())
                continue;
            if (x.name() == QLatin1StringView("dimension")) {
                sheet.Dimension = x.attributes().value(QStringLiteral("ref")).toString();
            } else if (x.name() == QLatin1StringView("c")) {
                ref = x.attributes().value(QStringLiteral("r")).toString();
                type = x.attributes().value(QStringLiteral("t")).toString();
                const int style = x.attributes().value(QStringLiteral("s")).toInt();
                format = numFmts.value(xfFormats.value(style));
            } else if (x.name() == QLatin1StringView("v")) {
                const QString v = x.readElementText();
                sheet.Cells[ref] = type == QLatin1StringView("s")
                                       ? TCell{shared.value(v.toInt()), false, format}
                                       : TCell{v, type.isEmpty() || type == QLatin1StringView("n"), format};
            } else if (x.name() == QLatin1StringView("t")) {
                sheet.Cells[ref] = TCell{x.readElementText(), false, format};
            }
        }
        EXPECT_FALSE(x.hasError()) << name.toStdString() << ": " << x.errorString().toStdString();
    }
    zip_close(zip);
    return book;
}

double At(int AMinute)
{
    return EncodeDateTime(2026, 3, 15, 10, AMinute, 0, 0);
}

// Three rows of two series; series 1 has a null in the middle.
std::unique_ptr<TData> SmallData()
{
    auto d = std::make_unique<TData>();
    d->AddAxis(QStringLiteral("T"), clRed, false);
    d->AddSeries(0, QStringLiteral("Temp <C> & more"), QStringLiteral("Temp"), clRed, 2);
    d->AddSeries(0, QStringLiteral("Depth"), QStringLiteral("Depth"), clBlue, 1);
    d->SetArrays(3);
    d->Add2Graph(1, At(0), {0.1, 5.0});
    d->Add2Graph(2, At(1), {1.5, std::nullopt});
    d->Add2Graph(3, At(2), {-2.25, 7.5});
    return d;
}

// The C library's numbers follow LC_NUMERIC: a test locale whose decimal
// separator is a comma, compiled from the fixture into a temporary folder.
class TCommaLocale {
public:
    TCommaLocale()
    {
        const QString dir = MakeTempDir(QStringLiteral("locale"));
        QProcess localedef;
        localedef.setProcessChannelMode(QProcess::MergedChannels);  // its warnings are of no interest
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-c"), QStringLiteral("-i"),
                         FixturePath(QStringLiteral("data/export/comma_numeric.locale")), QStringLiteral("-f"),
                         QStringLiteral("ANSI_X3.4-1968"), dir + QStringLiteral("/xx_COMMA")});
        if (!localedef.waitForFinished(60000))
            return;
        setenv("LOCPATH", QFile::encodeName(dir).constData(), 1);
        FOld = std::setlocale(LC_NUMERIC, nullptr);
        Active = std::setlocale(LC_NUMERIC, "xx_COMMA") != nullptr;
    }
    ~TCommaLocale()
    {
        std::setlocale(LC_NUMERIC, FOld.c_str());
        unsetenv("LOCPATH");
    }
    bool Active = false;

private:
    std::string FOld = "C";
};

}  // namespace

TEST(ExcelWorkbook, ChartWorkbookHasDatAndXySheetsWithNumbersAndEmptyNulls)
{
    const QString path = MakeTempDir(QStringLiteral("book")) + QStringLiteral("/5T1234.xlsx");
    std::unique_ptr<TData> data = SmallData();
    QString error;
    ASSERT_TRUE(ExportChartWorkbook(path, *data, {QStringLiteral("Temp <C> & more"), QStringLiteral("Depth")}, error))
        << error.toStdString();
    const TReadBook book = ReadWorkbook(path);
    EXPECT_EQ(book.Names, (QStringList{QStringLiteral("DAT"), QStringLiteral("XY")}));

    const TReadSheet& dat = book.Sheets[QStringLiteral("DAT")];
    const TReadSheet& xy = book.Sheets[QStringLiteral("XY")];
    EXPECT_EQ(dat.Dimension, QStringLiteral("A1:C4"));
    EXPECT_EQ(xy.Dimension, QStringLiteral("A1:D4"));
    struct Expect {
        const TReadSheet* Sheet;
        const char* Ref;
        const char* Text;  // nullptr: empty cell
        bool Number;
    };
    // 15.03.2026 10:00 is day 46096 and 10/24 of a day.
    const Expect cells[] = {
        {&dat, "A1", "Date & Time", false},   {&dat, "B1", "Temp <C> & more", false},
        {&dat, "C1", "Depth", false},         {&dat, "A2", "46096.41666666666", true},
        {&dat, "B2", "0.1", true},            {&dat, "C2", "5", true},
        {&dat, "B3", "1.5", true},            {&dat, "C3", nullptr, false},
        {&dat, "B4", "-2.25", true},          {&dat, "C4", "7.5", true},
        {&xy, "A1", "X", false},              {&xy, "B1", "Y", false},
        {&xy, "C1", "X", false},              {&xy, "D1", "Y", false},
        {&xy, "C3", "46096.41736111111", true}, {&xy, "D3", nullptr, false},
        {&xy, "A4", "46096.41805555556", true}, {&xy, "B4", "-2.25", true},
    };
    for (const Expect& e : cells) {
        SCOPED_TRACE(e.Ref);
        const QString ref = QString::fromLatin1(e.Ref);
        if (!e.Text) {
            EXPECT_FALSE(e.Sheet->Cells.contains(ref));
            continue;
        }
        ASSERT_TRUE(e.Sheet->Cells.contains(ref));
        const TCell c = e.Sheet->Cells.value(ref);
        if (e.Number)
            EXPECT_NEAR(c.Text.toDouble(), QString::fromLatin1(e.Text).toDouble(), 1e-9) << c.Text.toStdString();
        else
            EXPECT_EQ(c.Text, QString::fromUtf8(e.Text));
        EXPECT_EQ(c.Number, e.Number);
    }
}

TEST(ExcelWorkbook, DateTimeColumnsCarryADateTimeFormatAndSeriesFollowTheChartOrder)
{
    const QString path = MakeTempDir(QStringLiteral("dates")) + QStringLiteral("/5T1234.xlsx");
    std::unique_ptr<TData> data = SmallData();
    TFormatSettings& system = SystemFormatSettings();
    const TFormatSettings saved = system;
    system = DefaultFormatSettings();  // dd/mm/yyyy with "." between, hh:nn:ss
    QString error;
    const bool written = ExportChartWorkbook(path, *data, {QStringLiteral("Temp"), QStringLiteral("Depth")}, error, {},
                                             kMaxSheetRows, {1, 0});
    system = saved;
    ASSERT_TRUE(written) << error.toStdString();
    const TReadBook book = ReadWorkbook(path);
    const TReadSheet& dat = book.Sheets[QStringLiteral("DAT")];
    const TReadSheet& xy = book.Sheets[QStringLiteral("XY")];
    // Every time cell shows as a date and a time; values and titles keep
    // the general format.
    const QString dateTime = QStringLiteral("dd\\.mm\\.yyyy hh\\:mm\\:ss");
    for (const char* ref : {"A2", "A3", "A4"}) {
        SCOPED_TRACE(ref);
        EXPECT_EQ(dat.Cells.value(QString::fromLatin1(ref)).Format, dateTime);
        EXPECT_TRUE(dat.Cells.value(QString::fromLatin1(ref)).Number);
    }
    EXPECT_EQ(xy.Cells.value(QStringLiteral("A2")).Format, dateTime);
    EXPECT_EQ(xy.Cells.value(QStringLiteral("C4")).Format, dateTime);
    for (const char* ref : {"A1", "B2", "C2"})
        EXPECT_EQ(dat.Cells.value(QString::fromLatin1(ref)).Format, QString()) << ref;
    EXPECT_TRUE(dat.Xml.contains("<col min=\"1\" max=\"1\" width=")) << "the time column is widened";
    // The chart shows Depth first.
    EXPECT_EQ(dat.Cells.value(QStringLiteral("B1")).Text, QStringLiteral("Depth"));
    EXPECT_EQ(dat.Cells.value(QStringLiteral("C1")).Text, QStringLiteral("Temp"));
    EXPECT_EQ(dat.Cells.value(QStringLiteral("C2")).Text.toDouble(), 0.1);
    EXPECT_FALSE(dat.Cells.contains(QStringLiteral("B3")));  // Depth's null
    EXPECT_EQ(xy.Cells.value(QStringLiteral("B2")).Text.toDouble(), 5);
}

TEST(ExcelWorkbook, DateTimeFormatFollowsTheDateAndTimeSettings)
{
    struct Case {
        const char* Date;
        const char* Time;
        char DateSeparator;
        const char* Expected;
    };
    const Case cases[] = {
        {"dd/mm/yyyy", "hh:nn:ss", '.', "dd\\.mm\\.yyyy hh\\:mm\\:ss"},
        {"m/d/yy", "h:nn:ss ampm", '/', "m\\/d\\/yy h\\:mm\\:ss AM/PM"},
        {"yyyy-mm-dd", "hh:nn", '-', "yyyy\\-mm\\-dd hh\\:mm"},
        {"d mmm yyyy", "nn:ss", '.', "d mmm yyyy mm\\:ss"},
        {"'Day' dd/mm", "hh:nn:ss", '.', "\"Day\" dd\\.mm hh\\:mm\\:ss"},
        // What the spreadsheet cannot say falls back to the ISO-like form.
        {"gg yyyy", "hh:nn:ss", '.', kIsoDateTimeFormat},           // era
        {"dd/mm/yyyy", "hh:nn:ss.zzz", '.', kIsoDateTimeFormat},    // milliseconds
        {"dd/mm/yyyy", "nn", '.', kIsoDateTimeFormat},              // minutes alone read as months
        {"", "hh:nn:ss", '.', kIsoDateTimeFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Date) + " " + c.Time);
        TFormatSettings s = DefaultFormatSettings();
        s.ShortDateFormat = QString::fromLatin1(c.Date);
        s.LongTimeFormat = QString::fromLatin1(c.Time);
        s.DateSeparator = QLatin1Char(c.DateSeparator);
        EXPECT_EQ(ExcelDateTimeFormat(s), QString::fromLatin1(c.Expected));
    }
}

TEST(ExcelWorkbook, NumbersKeepTheirPointUnderACommaLocale)
{
    TCommaLocale locale;
    if (!locale.Active)
        GTEST_SKIP() << "no test locale could be made";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5");  // the locale is in force
    const QString path = MakeTempDir(QStringLiteral("book")) + QStringLiteral("/comma.xlsx");
    std::unique_ptr<TData> data = SmallData();
    QString error;
    ASSERT_TRUE(ExportChartWorkbook(path, *data, {QStringLiteral("a"), QStringLiteral("b")}, error));
    const TReadBook book = ReadWorkbook(path);
    const QByteArray xml = book.Sheets[QStringLiteral("DAT")].Xml;
    EXPECT_TRUE(xml.contains("<v>0.1</v>")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<v>-2.25</v>"));
    EXPECT_FALSE(xml.contains("0,1"));
}

TEST(ExcelWorkbook, ColumnLettersGoPastZZ)
{
    const std::pair<int, const char*> cases[] = {{0, "A"},    {25, "Z"},     {26, "AA"},    {27, "AB"},
                                                 {52, "BA"},  {701, "ZZ"},   {702, "AAA"},  {16383, "XFD"}};
    for (const auto& [column, letters] : cases)
        EXPECT_EQ(TExcelSheet::GetColText(column), QString::fromLatin1(letters)) << column;

    // A chart of 400 series needs XY columns up to index 799 (ADT).
    auto data = std::make_unique<TData>();
    data->AddAxis(QStringLiteral("T"), clRed, false);
    QStringList titles;
    for (int i = 0; i < 400; ++i) {
        data->AddSeries(0, QStringLiteral("s%1").arg(i), QString(), clRed, 0);
        titles.append(QStringLiteral("s%1").arg(i));
    }
    data->SetArrays(1);
    std::vector<TRowValue> row(400, 1.0);
    row[399] = 42.0;
    data->Add2Graph(1, At(0), std::span<const TRowValue>(row.data(), row.size()));
    const QString path = MakeTempDir(QStringLiteral("wide")) + QStringLiteral("/wide.xlsx");
    QString error;
    ASSERT_TRUE(ExportChartWorkbook(path, *data, titles, error)) << error.toStdString();
    const TReadBook book = ReadWorkbook(path);
    EXPECT_EQ(book.Sheets[QStringLiteral("XY")].Dimension, QStringLiteral("A1:ADT2"));
    EXPECT_EQ(book.Sheets[QStringLiteral("XY")].Cells.value(QStringLiteral("ADT2")).Text, QStringLiteral("42"));
    EXPECT_EQ(book.Sheets[QStringLiteral("DAT")].Cells.value(QStringLiteral("OK1")).Text, QStringLiteral("s399"));
}

TEST(ExcelWorkbook, RowsBeyondOneSheetContinueOnFurtherSheets)
{
    // The split at the real sheet size.
    EXPECT_EQ(SplitSheetRows(QStringLiteral("DAT"), 1048575),
              (std::vector<TSheetPart>{{QStringLiteral("DAT"), 0, 1048575}}));
    EXPECT_EQ(SplitSheetRows(QStringLiteral("DAT"), 1048576),
              (std::vector<TSheetPart>{{QStringLiteral("DAT"), 0, 1048575}, {QStringLiteral("DAT 2"), 1048575, 1}}));
    EXPECT_EQ(SplitSheetRows(QStringLiteral("XY"), 0), (std::vector<TSheetPart>{{QStringLiteral("XY"), 0, 0}}));

    // A workbook written with sheets of 3 rows (a header and two data rows).
    std::unique_ptr<TData> data = SmallData();
    const QString path = MakeTempDir(QStringLiteral("split")) + QStringLiteral("/split.xlsx");
    QString error;
    ASSERT_TRUE(ExportChartWorkbook(path, *data, {QStringLiteral("a"), QStringLiteral("b")}, error, {}, 3));
    const TReadBook book = ReadWorkbook(path);
    EXPECT_EQ(book.Names, (QStringList{QStringLiteral("DAT"), QStringLiteral("DAT 2"), QStringLiteral("XY"),
                                       QStringLiteral("XY 2")}));
    const TReadSheet& dat2 = book.Sheets[QStringLiteral("DAT 2")];
    EXPECT_EQ(dat2.Cells.value(QStringLiteral("A1")).Text, QStringLiteral("Date & Time"));
    EXPECT_EQ(dat2.Cells.value(QStringLiteral("B2")).Text, QStringLiteral("-2.25"));
    EXPECT_EQ(dat2.Dimension, QStringLiteral("A1:C2"));
    EXPECT_EQ(book.Sheets[QStringLiteral("DAT")].Dimension, QStringLiteral("A1:C3"));
}

TEST(ExcelWorkbook, AFailedOrCancelledWriteLeavesTheOldFileAndNoTemporary)
{
    const QString dir = MakeTempDir(QStringLiteral("fail"));
    const QString path = dir + QStringLiteral("/keep.xlsx");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    std::unique_ptr<TData> data = SmallData();
    QString error;
    // A sheet name a workbook cannot hold makes the write fail.
    TExcelWorkBook book(path);
    EXPECT_EQ(book.CreateSheet(QStringLiteral("bad[name]")), nullptr);
    EXPECT_FALSE(book.SaveAs());
    EXPECT_FALSE(book.Error().isEmpty());
    EXPECT_EQ(ReadAll(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("keep.xlsx")});
    // Cancelled on the first report: the old file stays, nothing else is left.
    int reports = 0;
    EXPECT_FALSE(ExportChartWorkbook(path, *data, {}, error, [&](int ADone, int ATotal) {
        ++reports;
        EXPECT_EQ(ADone, 0);
        EXPECT_EQ(ATotal, 3);
        return false;
    }));
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(error.contains(QStringLiteral("cancelled")));
    EXPECT_EQ(ReadAll(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("keep.xlsx")});
    // A folder that does not exist.
    EXPECT_FALSE(ExportChartWorkbook(dir + QStringLiteral("/no/such/x.xlsx"), *data, {}, error));
    EXPECT_FALSE(error.isEmpty());
}

namespace {

void Send(int AFd)
{
    (void)!::write(AFd, "x", 1);
}

// Waits (a while at most) for a byte on AFd, or its other end's close.
void Await(int AFd)
{
    pollfd wait{AFd, POLLIN, 0};
    char byte;
    if (::poll(&wait, 1, 20000) == 1)
        (void)!::read(AFd, &byte, 1);
}

// What is written to AFd until its other end is closed (a while at most).
QString ReadToEnd(int AFd)
{
    QByteArray text;
    char block[1024];
    for (pollfd wait{AFd, POLLIN, 0}; ::poll(&wait, 1, 20000) == 1;) {
        const ssize_t n = ::read(AFd, block, sizeof block);
        if (n <= 0)
            break;
        text.append(block, n);
    }
    return QString::fromUtf8(text);
}

// Exports a small chart with ATitles to APath: "written", or why not.
// AAtFirstRow is called at its first row (its temporary made by then).
QString Exported(const QString& APath, const QStringList& ATitles, const std::function<void()>& AAtFirstRow = {})
{
    std::unique_ptr<TData> data = SmallData();
    QString error;
    bool first = true;
    const bool written = ExportChartWorkbook(APath, *data, ATitles, error, [&](int, int) {
        if (std::exchange(first, false) && AAtFirstRow)
            AAtFirstRow();
        return true;
    });
    return written ? QStringLiteral("written") : error;
}

}  // namespace

// Workbooks are exported into a folder whose file system gives no locks
// (NFS without its lock manager, some shared folders: ENOLCK). A
// "<file>.part" found there may be a live writer's (nothing tells): it is
// left as it was and written through no more. Two exports of one file at
// once each write a temporary of their own: the first to finish puts its
// workbook in place whole, the other is refused naming the other export.
TEST(ExcelWorkbook, AFolderWithoutLocksTakesTheWorkbook)
{
    const QStringList firstTitles{QStringLiteral("a"), QStringLiteral("b")};
    struct TCase {
        const char* Name;
        // Run where no lock is given, before and in that process.
        std::function<void(const QString& APath)> Before;
        std::function<QString(const QString& APath)> Export;
        std::string Said;
        QStringList Left;
    };
    const TCase cases[] = {
        {"an export beside a killed export's temporary",
         [](const QString& APath) { WriteTestBytes(APath + QStringLiteral(".part"), "PK"); },
         [&](const QString& APath) { return Exported(APath, firstTitles); },
         "written",
         {QStringLiteral("T.xlsx"), QStringLiteral("T.xlsx.part")}},
        {"an export beside what an export killed amid its rows left",
         [](const QString&) {},
         [&](const QString& APath) {
             // Its spool folder beside the workbook and its temporary.
             const pid_t killed = ::fork();
             if (killed == 0) {
                 TExcelWorkBook book(APath, {}, TSpoolPlace::BesideFile);
                 TExcelSheet* sheet = book.CreateSheet(QStringLiteral("DAT"));
                 for (int row = 0; sheet && row < 1000; ++row)
                     sheet->SetValue(row * 0.5, row, 0);
                 ::_exit(9);
             }
             int status = 0;
             ::waitpid(killed, &status, 0);
             const QString dir = QFileInfo(APath).absolutePath();
             if (!WIFEXITED(status) || WEXITSTATUS(status) != 9 ||
                 QDir(dir).entryList({QStringLiteral("T.xlsx.spool-*"), QStringLiteral("T.xlsx.part-*")},
                                     QDir::AllEntries | QDir::Hidden).size() != 2)
                 return QStringLiteral("the killed export left ") +
                        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(QLatin1Char(' '));
             return Exported(APath, firstTitles);
         },
         "written",
         {QStringLiteral("T.xlsx")}},
        {"two exports at once, the second finished after the first",
         [](const QString&) {},
         [&](const QString& APath) {
             int started[2], go[2], said[2];
             if (::pipe(started) != 0 || ::pipe(go) != 0 || ::pipe(said) != 0)
                 return QStringLiteral("no pipes");
             // The second export runs in a process of its own, its first
             // row reached while the first export runs, and waits.
             const pid_t second = ::fork();
             if (second == 0) {
                 ::close(started[0]);
                 ::close(go[1]);
                 ::close(said[0]);
                 const QByteArray text = Exported(APath, {QStringLiteral("c"), QStringLiteral("d")}, [&] {
                                             Send(started[1]);
                                             Await(go[0]);
                                         }).toUtf8();
                 (void)!::write(said[1], text.constData(), static_cast<size_t>(text.size()));
                 ::_exit(0);
             }
             ::close(started[1]);
             ::close(go[0]);
             ::close(said[1]);
             const QString first = Exported(APath, firstTitles, [&] { Await(started[0]); });
             Send(go[1]);
             const QString other = ReadToEnd(said[0]);
             ::waitpid(second, nullptr, 0);
             return first + QStringLiteral(" / ") + other;
         },
         "written / Cannot write the file %1: it was replaced meanwhile; the file that replaced it stays",
         {QStringLiteral("T.xlsx")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString dir = MakeTempDir(QStringLiteral("no_locks"));
        const QString path = dir + QStringLiteral("/T.xlsx");
        c.Before(path);
        QString unfiltered;
        const QString said = InChildWithoutLocks([&] { return c.Export(path); }, &unfiltered);
        if (!unfiltered.isEmpty())
            GTEST_SKIP() << unfiltered.toStdString();
        EXPECT_EQ(said.toStdString(), QString::fromStdString(c.Said).replace(QStringLiteral("%1"), path).toStdString());
        // The first export's rows, whole.
        const TReadBook book = ReadWorkbook(path);
        EXPECT_EQ(book.Names, (QStringList{QStringLiteral("DAT"), QStringLiteral("XY")}));
        const TReadSheet& dat = book.Sheets[QStringLiteral("DAT")];
        EXPECT_EQ(dat.Dimension, QStringLiteral("A1:C4"));
        EXPECT_EQ(dat.Cells.value(QStringLiteral("B1")).Text, QStringLiteral("a"));
        EXPECT_EQ(dat.Cells.value(QStringLiteral("C4")).Text, QStringLiteral("7.5"));
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  c.Left);
        if (c.Left.contains(QStringLiteral("T.xlsx.part")))
            EXPECT_EQ(ReadAll(path + QStringLiteral(".part")), QByteArray("PK"));
    }
}

// A workbook gets the permissions any new file gets under the user's
// umask (not those of the private temporary file it is written to), and a
// workbook written again keeps the ones its file had.
TEST(ExcelWorkbookFile, PermissionsOfAnOrdinaryWrite)
{
    const QString dir = MakeTempDir();
    std::unique_ptr<TData> data = SmallData();
    QString error;
    const mode_t before = ::umask(027);
    const QString path = dir + QStringLiteral("/perm.xlsx");
    const bool written = ExportChartWorkbook(path, *data, {}, error);
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    EXPECT_TRUE(written) << error.toStdString();
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ::chmod(QFile::encodeName(path).constData(), 0604);
    EXPECT_TRUE(ExportChartWorkbook(path, *data, {}, error)) << error.toStdString();
    ::stat(QFile::encodeName(path).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    ::umask(before);
}

namespace {

// A chart of ARows rows of two series whose sheets compress well: the
// spool (the sheets as written) is many times the workbook.
std::unique_ptr<TData> ManyRows(int ARows)
{
    auto d = std::make_unique<TData>();
    d->AddAxis(QStringLiteral("T"), clRed, false);
    d->AddSeries(0, QStringLiteral("Temp"), QStringLiteral("Temp"), clRed, 1);
    d->AddSeries(0, QStringLiteral("Depth"), QStringLiteral("Depth"), clBlue, 1);
    d->SetArrays(ARows);
    for (int i = 0; i < ARows; ++i)
        d->Add2Graph(i + 1, At(0) + i / 1440.0, {0.5 * (i % 20), 10.0 + (i % 7)});
    return d;
}

// The bytes of a workbook's sheets as written, before they were packed.
qint64 SheetBytes(const QString& APath)
{
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(APath).constData(), ZIP_RDONLY, &code);
    if (!zip)
        return -1;
    qint64 bytes = 0;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) == 0 &&
            QByteArray(st.name).startsWith("xl/worksheets/"))
            bytes += static_cast<qint64>(st.size);
    }
    zip_discard(zip);
    return bytes;
}

// What AWork says, run in a child process of a mount namespace of its own
// where each folder of ADisks (which must exist) is a small disk of its own
// of the given bytes, as a full disk gives. Nothing when no such namespace
// can be made here.
std::optional<QString> OnSmallDisks(const std::vector<std::pair<QString, qint64>>& ADisks,
                                    const std::function<QString()>& AWork)
{
    int said[2] = {-1, -1};
    if (::pipe(said) != 0)
        return std::nullopt;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(said[0]);
        auto tell = [&](const QByteArray& AText) {
            (void)!::write(said[1], AText.constData(), static_cast<size_t>(AText.size()));
            ::_exit(0);
        };
        auto writeFile = [](const char* APath, const QByteArray& AText) {
            const int fd = ::open(APath, O_WRONLY | O_CLOEXEC);
            const bool ok =
                fd >= 0 && ::write(fd, AText.constData(), static_cast<size_t>(AText.size())) == AText.size();
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        // Without the right to mount, a user namespace gives it (the
        // account's own id mapped onto itself).
        if (::unshare(CLONE_NEWNS) != 0 &&
            (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeFile("/proc/self/setgroups", "deny") ||
             !writeFile("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1") ||
             !writeFile("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1")))
            tell("\x01");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            tell("\x01");
        for (const auto& [folder, bytes] : ADisks) {
            const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
            if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0)
                tell("\x01");
        }
        tell(AWork().toUtf8());
    }
    ::close(said[1]);
    if (child < 0) {
        ::close(said[0]);
        return std::nullopt;
    }
    QByteArray text;
    char block[4096];
    bool ended = false;
    for (pollfd wait{said[0], POLLIN, 0}; ::poll(&wait, 1, 120000) == 1;) {
        const ssize_t n = ::read(said[0], block, sizeof block);
        if (n <= 0) {
            ended = n == 0;
            break;
        }
        text.append(block, n);
    }
    ::close(said[0]);
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (text == "\x01")
        return std::nullopt;
    return ended ? QString::fromUtf8(text) : QStringLiteral("the work did not end");
}

QString Entries(const QString& AFolder)
{
    return QDir(AFolder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
        .join(QLatin1Char(','));
}

}  // namespace

// The sheets are spooled (several times the workbook) in the system's
// temporary folder, else beside the workbook: the workbook's folder needs
// room for the workbook, the temporary folder for the spool, and where the
// temporary folder is full the workbook's folder may hold both. Each
// folder here is a small disk of its own. A workbook written reads back
// as one written with room everywhere; one refused names the full disk's
// reason and keeps the earlier file. Nothing of the spool is left.
TEST(ExcelWorkbookDisks, AWorkbookNeedsRoomForTheSpoolInOneOfTwoPlaces)
{
    const std::unique_ptr<TData> data = ManyRows(20000);
    const QStringList titles{QStringLiteral("Temp"), QStringLiteral("Depth")};
    const QString roomy = MakeTempDir(QStringLiteral("roomy")) + QStringLiteral("/5T1234.xlsx");
    QString error;
    ASSERT_TRUE(ExportChartWorkbook(roomy, *data, titles, error)) << error.toStdString();
    const TReadBook expected = ReadWorkbook(roomy);
    const qint64 workbook = QFileInfo(roomy).size();
    const qint64 sheets = SheetBytes(roomy);
    // The folder with room for the workbook alone cannot hold the spool.
    const qint64 forWorkbook = workbook + (256 << 10);
    ASSERT_GT(sheets, 3 * forWorkbook);
    const qint64 forSpool = 4 * sheets;
    const qint64 full = 64 << 10;
    const QByteArray earlier(2104, 'e');

    struct Case {
        const char* Name;
        qint64 Temp;
        qint64 Folder;
        bool Written;
    };
    const Case cases[] = {
        {"the temporary folder has room for the spool, the workbook's folder for the workbook", forSpool, forWorkbook,
         true},
        {"the temporary folder is full, the workbook's folder has room for both", full, forSpool, true},
        {"both are full", full, forWorkbook, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString temp = MakeTempDir(QStringLiteral("temp"));
        const QString folder = MakeTempDir(QStringLiteral("folder"));
        const QString out = MakeTempDir(QStringLiteral("out"));
        const QString path = folder + QStringLiteral("/5T1234.xlsx");
        const std::optional<QString> said = OnSmallDisks({{temp, c.Temp}, {folder, c.Folder}}, [&] {
            qputenv("TMPDIR", QFile::encodeName(temp));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(earlier) != earlier.size() || !file.flush())
                return QStringLiteral("no earlier file");
            file.close();
            QString reason;
            const bool written = ExportChartWorkbook(path, *data, titles, reason);
            // The workbook leaves the small disk for the test to read.
            if (written && !QFile::copy(path, out + QStringLiteral("/5T1234.xlsx")))
                return QStringLiteral("no copy");
            const bool kept = !written && ReadAll(path) == earlier;
            return QStringLiteral("%1|%2|%3|%4")
                .arg(reason, kept ? QStringLiteral("kept") : QStringLiteral("-"), Entries(folder), Entries(temp));
        });
        if (!said)
            GTEST_SKIP() << "no file system of its own can be mounted here";
        const QStringList parts = said->split(QLatin1Char('|'));
        ASSERT_EQ(parts.size(), 4) << said->toStdString();
        EXPECT_EQ(parts[2], QStringLiteral("5T1234.xlsx"));
        EXPECT_EQ(parts[3], QString());
        if (c.Written) {
            EXPECT_TRUE(parts[0].isEmpty()) << parts[0].toStdString();
            const TReadBook book = ReadWorkbook(out + QStringLiteral("/5T1234.xlsx"));
            EXPECT_EQ(book.Names, expected.Names);
            for (const QString& name : expected.Names)
                EXPECT_TRUE(book.Sheets.value(name).Xml == expected.Sheets.value(name).Xml) << name.toStdString();
        } else {
            EXPECT_EQ(parts[0], QStringLiteral("Cannot write the file %1: %2").arg(path, ErrnoText(ENOSPC)));
            EXPECT_EQ(parts[1], QStringLiteral("kept"));
        }
    }
}

// A spool folder an export killed before its end left beside the workbook
// is removed by the next export, and only one proven the export's own: its
// file's spool name, holding only the library's spool files (of this
// account), and not in use (a running export holds its lock, which the next
// export never waits for).
TEST(ExcelWorkbook, AKilledExportsSpoolFolderIsRemovedByTheNextAndNothingElse)
{
    const QString dir = MakeTempDir(QStringLiteral("leftover"));
    const QString path = dir + QStringLiteral("/5T1234.xlsx");
    // An export spooling beside the workbook, killed amid its rows.
    const pid_t killed = ::fork();
    if (killed == 0) {
        TExcelWorkBook book(path, {}, TSpoolPlace::BesideFile);
        TExcelSheet* sheet = book.CreateSheet(QStringLiteral("DAT"));
        for (int row = 0; sheet && row < 5000; ++row)
            sheet->SetValue(row * 0.5, row, 0);
        ::_exit(9);
    }
    ASSERT_GT(killed, 0);
    int status = 0;
    QElapsedTimer waited;
    waited.start();
    while (::waitpid(killed, &status, WNOHANG) == 0) {
        if (waited.elapsed() > 60000) {
            ::kill(killed, SIGKILL);
            ::waitpid(killed, &status, 0);
            break;
        }
        QThread::msleep(2);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
    const QStringList killedFolders =
        QDir(dir).entryList({QStringLiteral("5T1234.xlsx.spool-*-%1-*-*").arg(killed)}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(killedFolders.size(), 1) << Entries(dir).toStdString();
    // And the package's temporary, of the file's own name.
    ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral(".part"))) << Entries(dir).toStdString();
    const QString own = killedFolders.front();
    // As a kill before the library's unlink leaves it.
    WriteTestBytes(dir + QLatin1Char('/') + own + QStringLiteral("/tmp.K1lledRun0"), QByteArray());

    // Look-alikes that are not provably an export's own.
    const QByteArray spoolFile("tmp.abcdEF1234");
    const QString elsewhere = MakeTempDir(QStringLiteral("elsewhere"));
    WriteTestBytes(elsewhere + QLatin1Char('/') + QString::fromLatin1(spoolFile), QByteArray());
    enum TKind { SpoolFiles, AndANote, ALink, ForeignFile };
    struct LookAlike {
        const char* Name;
        TKind Kind;
        const char* Why;
    };
    const LookAlike rows[] = {
        {"5T1234.xlsx.spool-7-1", AndANote, "holds a file the library does not make"},
        {"5T1234.xlsx.spool-8-1", SpoolFiles, "in use: locked by a running export"},
        {"5T1234.xlsx.spool-old", SpoolFiles, "not the export's name"},
        {"photos.spool-1-2", SpoolFiles, "another file's name, a user's folder say"},
        {"5T1234.xlsx.spool-9-1", ALink, "a link to a folder"},
        {"5T1234.xlsx.spool-10-1", ForeignFile, "a spool file of another account"},
    };
    // Only root can give a file to another account.
    std::vector<LookAlike> lookAlikes;
    for (const LookAlike& l : rows)
        if (l.Kind != ForeignFile || ::geteuid() == 0)
            lookAlikes.push_back(l);
    for (const LookAlike& l : lookAlikes) {
        const QString at = dir + QLatin1Char('/') + QString::fromLatin1(l.Name);
        if (l.Kind == ALink) {
            ASSERT_TRUE(QFile::link(elsewhere, at));
            continue;
        }
        WriteTestBytes(at + QLatin1Char('/') + QString::fromLatin1(spoolFile), QByteArray());
        if (l.Kind == AndANote)
            WriteTestBytes(at + QStringLiteral("/notes.txt"), "mine");
        if (l.Kind == ForeignFile)
            ASSERT_EQ(::lchown(QFile::encodeName(at + QLatin1Char('/') + QString::fromLatin1(spoolFile)).constData(),
                               65534, 65534),
                      0);
    }
    const int held = ::open(QFile::encodeName(dir + QStringLiteral("/5T1234.xlsx.spool-8-1")).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    QStringList before;
    for (const LookAlike& l : lookAlikes)
        before.append(Entries(dir + QLatin1Char('/') + QString::fromLatin1(l.Name)));

    std::unique_ptr<TData> data = SmallData();
    QString error;
    const bool exported = ExportChartWorkbook(path, *data, {}, error);
    EXPECT_TRUE(exported) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir + QLatin1Char('/') + own));
    // An export spooling beside the workbook is not held up by the folder
    // a running export holds, and removes its own folder at its end.
    {
        TExcelWorkBook book(path, {}, TSpoolPlace::BesideFile);
        TExcelSheet* sheet = book.CreateSheet(QStringLiteral("DAT"));
        for (int row = 0; sheet && row < 1000; ++row)
            sheet->SetValue(row * 0.5, row, 0);
        EXPECT_TRUE(book.SaveAs()) << book.Error().toStdString();
    }
    ::close(held);
    for (size_t i = 0; i < lookAlikes.size(); ++i) {
        SCOPED_TRACE(lookAlikes[i].Why);
        const QString at = dir + QLatin1Char('/') + QString::fromLatin1(lookAlikes[i].Name);
        EXPECT_TRUE(QFileInfo(at).isDir());
        EXPECT_EQ(Entries(at), before[static_cast<qsizetype>(i)]);
    }
    // Only the look-alikes are left.
    const QStringList spoolFolders = QDir(dir).entryList({QStringLiteral("*.spool-*")}, QDir::Dirs | QDir::Hidden);
    EXPECT_EQ(spoolFolders.size(), static_cast<qsizetype>(lookAlikes.size())) << Entries(dir).toStdString();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("5T1234.xlsx")});
}
