#include "data/excel_workbook.h"
#include "foundation/part_file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <sys/stat.h>

#include "data/chart_editor.h"
#include "data/data_set.h"
#include "foundation/format_settings.h"

namespace {

// libxlsxwriter formats numbers with the C library, which follows the
// process locale (a Qt program takes the user's): the writing thread uses
// the "C" numeric locale while a workbook is written.
class TCNumericScope {
public:
    TCNumericScope()
    {
        static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
        if (cLocale)
            FPrevious = uselocale(cLocale);
    }
    ~TCNumericScope()
    {
        if (FPrevious)
            uselocale(FPrevious);
    }
    TCNumericScope(const TCNumericScope&) = delete;
    TCNumericScope& operator=(const TCNumericScope&) = delete;

private:
    locale_t FPrevious = static_cast<locale_t>(nullptr);
};

// Rows between two progress reports.
constexpr int kProgressRows = 16384;

QString ErrorText(lxw_error AError)
{
    return QString::fromUtf8(lxw_strerror(AError));
}

// A literal character of a number format.
void AppendLiteral(QString& AOut, QChar AChar)
{
    if (AChar != QLatin1Char(' '))
        AOut += QLatin1Char('\\');
    AOut += AChar;
}

// One of the program's date or time formats in the spreadsheet's notation;
// false when it uses something that notation cannot say (eras, names of
// the program's own, milliseconds, nested formats). The two notations agree
// on d, m, y, h and s and on "m" after "h" being minutes; the program's
// "n" (minutes) is the spreadsheet's "m", which reads as minutes only next
// to an hour or a second.
bool ToExcelFormat(const QString& AFormat, const TFormatSettings& ASettings, QString& AOut)
{
    const qsizetype n = AFormat.size();
    QChar lastToken;
    qsizetype i = 0;
    auto run = [&](QChar AStarter) {
        qsizetype k = i;
        while (k < n && AFormat[k].toLower() == AStarter)
            ++k;
        const int c = static_cast<int>(k - i);
        i = k;
        return c;
    };
    while (i < n) {
        const QChar ch = AFormat[i];
        const QChar lower = ch.toLower();
        if (AFormat.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0 ||
            AFormat.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0) {
            AOut += QStringLiteral("AM/PM");
            i += AFormat.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0 ? 4 : 5;
            continue;
        }
        if (AFormat.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            AOut += QStringLiteral("A/P");
            i += 3;
            continue;
        }
        switch (lower.unicode()) {
        case u'd': {
            const int c = run(lower);
            if (c > 4)
                return false;
            AOut += QString(c, QLatin1Char('d'));
            lastToken = lower;
            break;
        }
        case u'm': {
            const int c = run(lower);
            if (c > 4)
                return false;
            AOut += QString(c, QLatin1Char('m'));
            lastToken = lastToken == QLatin1Char('h') && c <= 2 ? QLatin1Char('n') : lower;
            break;
        }
        case u'y': {
            const int c = run(lower);
            AOut += c <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            lastToken = lower;
            break;
        }
        case u'h':
        case u's': {
            const int c = run(lower);
            AOut += QString(std::min(c, 2), lower);
            lastToken = lower;
            break;
        }
        case u'n': {
            const int c = run(lower);
            // Minutes need an hour before or a second after them.
            qsizetype k = i;
            while (k < n && !AFormat[k].isLetter())
                ++k;
            const bool secondFollows = k < n && AFormat[k].toLower() == QLatin1Char('s');
            if (lastToken != QLatin1Char('h') && !secondFollows)
                return false;
            AOut += c == 1 ? QStringLiteral("m") : QStringLiteral("mm");
            lastToken = lower;
            break;
        }
        case u'/':
            if (!ASettings.DateSeparator.isNull())
                AppendLiteral(AOut, ASettings.DateSeparator);
            ++i;
            break;
        case u':':
            if (!ASettings.TimeSeparator.isNull())
                AppendLiteral(AOut, ASettings.TimeSeparator);
            ++i;
            break;
        case u'\'':
        case u'"': {
            const qsizetype close = AFormat.indexOf(ch, i + 1);
            if (close < 0)
                return false;
            const QString text = AFormat.mid(i + 1, close - i - 1);
            if (text.contains(QLatin1Char('"')))
                return false;
            if (!text.isEmpty())
                AOut += QLatin1Char('"') + text + QLatin1Char('"');
            i = close + 1;
            break;
        }
        default:
            if (ch.isLetter() || ch.isDigit() || ch == QLatin1Char('[') || ch == QLatin1Char(']') ||
                ch == QLatin1Char(';') || ch == QLatin1Char('@') || ch == QLatin1Char('*'))
                return false;
            AppendLiteral(AOut, ch);
            ++i;
            break;
        }
    }
    return true;
}

}  // namespace

QString ExcelDateTimeFormat(const TFormatSettings& ASettings)
{
    QString date, time;
    if (ASettings.ShortDateFormat.trimmed().isEmpty() || ASettings.LongTimeFormat.trimmed().isEmpty() ||
        !ToExcelFormat(ASettings.ShortDateFormat, ASettings, date) ||
        !ToExcelFormat(ASettings.LongTimeFormat, ASettings, time))
        return QString::fromLatin1(kIsoDateTimeFormat);
    return date + QLatin1Char(' ') + time;
}

// ---- TExcelSheet

TExcelSheet::TExcelSheet(TExcelWorkBook& AOwner, lxw_worksheet* ASheet, const QString& ATitle)
    : FOwner(AOwner), FSheet(ASheet), FTitle(ATitle)
{
}

void TExcelSheet::SetValue(double AValue, int ARow, int AColumn)
{
    WriteNumber(AValue, ARow, AColumn, nullptr);
}

void TExcelSheet::SetDateTime(double AValue, int ARow, int AColumn)
{
    WriteNumber(AValue, ARow, AColumn, FOwner.FDateTimeFormat);
}

void TExcelSheet::SetColumnWidth(int AFirst, int ALast, double AWidth)
{
    const lxw_error e = worksheet_set_column(FSheet, static_cast<lxw_col_t>(AFirst), static_cast<lxw_col_t>(ALast),
                                             AWidth, nullptr);
    if (e != LXW_NO_ERROR)
        FOwner.Fail(QStringLiteral("Columns %1 to %2 of sheet %3: %4")
                        .arg(GetColText(AFirst), GetColText(ALast), FTitle, ErrorText(e)));
}

void TExcelSheet::WriteNumber(double AValue, int ARow, int AColumn, lxw_format* AFormat)
{
    if (!std::isfinite(AValue))
        return;
    TCNumericScope scope;
    const lxw_error e = worksheet_write_number(FSheet, static_cast<lxw_row_t>(ARow), static_cast<lxw_col_t>(AColumn),
                                               AValue, AFormat);
    if (e != LXW_NO_ERROR) {
        FOwner.Fail(QStringLiteral("Cell %1%2 of sheet %3: %4")
                        .arg(GetColText(AColumn)).arg(ARow + 1).arg(FTitle, ErrorText(e)));
        return;
    }
    FMaxRow = std::max(FMaxRow, ARow);
    FMaxCol = std::max(FMaxCol, AColumn);
}

void TExcelSheet::SetValue(const QString& AValue, int ARow, int AColumn)
{
    const QByteArray text = AValue.toUtf8();
    const lxw_error e = worksheet_write_string(FSheet, static_cast<lxw_row_t>(ARow), static_cast<lxw_col_t>(AColumn),
                                               text.constData(), nullptr);
    if (e != LXW_NO_ERROR) {
        FOwner.Fail(QStringLiteral("Cell %1%2 of sheet %3: %4")
                        .arg(GetColText(AColumn)).arg(ARow + 1).arg(FTitle, ErrorText(e)));
        return;
    }
    FMaxRow = std::max(FMaxRow, ARow);
    FMaxCol = std::max(FMaxCol, AColumn);
}

QString TExcelSheet::GetColText(int ACol)
{
    QString letters;
    for (int n = ACol + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

namespace {

// The permissions an ordinary write would give APath: an existing file's
// own, else those of a new file under the user's umask. The temporary
// file the workbook is written to is private to the user.
mode_t OrdinaryFileMode(const QString& APath)
{
    struct stat existing {};
    if (::stat(QFile::encodeName(APath).constData(), &existing) == 0)
        return existing.st_mode & 07777;
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    bool found = false;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                mask = static_cast<mode_t>(line.mid(6).trimmed().toUInt(&found, 8));
                break;
            }
        }
    }
    if (!found) {
        mask = ::umask(0);
        ::umask(mask);
    }
    return 0666 & ~mask;
}

}  // namespace

// ---- TExcelWorkBook

TExcelWorkBook::TExcelWorkBook(const QString& APath, const QString& ADateTimeFormat) : FPath(APath)
{
    const QFileInfo info(APath);
    QTemporaryFile temp(info.absolutePath() + QLatin1Char('/') + info.fileName() + QStringLiteral(".XXXXXX"));
    temp.setAutoRemove(false);
    if (!temp.open()) {
        Fail(QStringLiteral("Cannot create the file %1: %2").arg(APath, temp.errorString()));
        return;
    }
    FTempPath = temp.fileName();
    temp.close();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(FTempPath);
    FBook = workbook_new_opt(name.constData(), &options);
    if (!FBook) {
        Fail(QStringLiteral("Cannot create the file %1").arg(APath));
        return;
    }
    const QByteArray format =
        (ADateTimeFormat.isEmpty() ? ExcelDateTimeFormat(SystemFormatSettings()) : ADateTimeFormat).toUtf8();
    FDateTimeFormat = workbook_add_format(FBook);
    if (FDateTimeFormat)
        format_set_num_format(FDateTimeFormat, format.constData());
}

TExcelWorkBook::~TExcelWorkBook()
{
    if (FBook && !FSaved) {
        // Closing writes the package; it is thrown away below.
        TCNumericScope scope;
        workbook_close(FBook);
    }
    if (!FSaved && !FTempPath.isEmpty())
        QFile::remove(FTempPath);
}

void TExcelWorkBook::Fail(const QString& AText)
{
    if (FError.isEmpty())
        FError = AText;
}

TExcelSheet* TExcelWorkBook::CreateSheet(const QString& ATitle)
{
    if (!FBook)
        return nullptr;
    const QByteArray title = ATitle.toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(FBook, title.constData());
    if (!sheet) {
        Fail(QStringLiteral("Cannot add the sheet %1 to %2").arg(ATitle, FPath));
        return nullptr;
    }
    FSheets.push_back(std::unique_ptr<TExcelSheet>(new TExcelSheet(*this, sheet, ATitle)));
    return FSheets.back().get();
}

bool TExcelWorkBook::SaveAs()
{
    if (!FBook) {
        Fail(QStringLiteral("Cannot create the file %1").arg(FPath));
        return false;
    }
    lxw_error e = LXW_NO_ERROR;
    int closeErrno = 0;
    {
        TCNumericScope scope;
        errno = 0;
        e = workbook_close(FBook);
        closeErrno = errno;
    }
    FBook = nullptr;
    // The library's own text names its step; the system's reason (a full
    // disk) is in errno.
    if (e != LXW_NO_ERROR)
        Fail(QStringLiteral("Cannot write the file %1: %2").arg(FPath, ErrorText(e)) +
             (closeErrno != 0 ? QStringLiteral(" (%1)").arg(ErrnoText(closeErrno)) : QString()));
    // The library closed its file; the disk has the last word.
    QString reason;
    if (FError.isEmpty() && !SyncWrittenFile(FTempPath, &reason))
        Fail(QStringLiteral("Cannot write the file %1: %2").arg(FPath, reason));
    if (!FError.isEmpty()) {
        QFile::remove(FTempPath);
        FTempPath.clear();
        return false;
    }
    // rename() replaces the target in one step: a reader never sees half a file.
    ::chmod(QFile::encodeName(FTempPath).constData(), OrdinaryFileMode(FPath));
    if (std::rename(QFile::encodeName(FTempPath).constData(), QFile::encodeName(FPath).constData()) != 0) {
        Fail(QStringLiteral("Cannot write the file %1: %2").arg(FPath, QString::fromLocal8Bit(std::strerror(errno))));
        QFile::remove(FTempPath);
        FTempPath.clear();
        return false;
    }
    FSaved = true;
    return true;
}

// ---- Chart workbook

std::vector<TSheetPart> SplitSheetRows(const QString& ABase, int ARows, int AMaxSheetRows)
{
    const int perSheet = std::max(1, AMaxSheetRows - 1);
    std::vector<TSheetPart> parts;
    int first = 0;
    do {
        const int count = std::min(perSheet, ARows - first);
        const QString title = parts.empty() ? ABase : ABase + QLatin1Char(' ') + QString::number(parts.size() + 1);
        parts.push_back({title, first, std::max(count, 0)});
        first += perSheet;
    } while (first < ARows);
    return parts;
}

bool ExportChartWorkbook(const QString& APath, const TDataOld& AData, const QStringList& ATitles, QString& AError,
                         const TExportProgress& AProgress, int AMaxSheetRows, const std::vector<int>& AOrder)
{
    const int series = AData.SeriesCount();
    // Column c + 1 of "DAT" (pair c of "XY") holds series order[c].
    const std::vector<int> order = ChartSeriesOrder(AOrder, series);
    if (2 * series > kMaxSheetColumns) {
        AError = QStringLiteral("The chart has %1 series; a workbook sheet holds the X and Y columns of at most %2.")
                     .arg(series)
                     .arg(kMaxSheetColumns / 2);
        return false;
    }
    const int rows = AData.DataCount2();
    const auto& times = AData.XValue();
    auto isNull = [&](int ASeries, int ARow) {
        return AData.IsNull(ASeries, ARow) || !(AData.ReadMeas(ASeries, ARow) <= NullThreshold);
    };

    TExcelWorkBook book(APath);
    const std::vector<TSheetPart> datParts = SplitSheetRows(QStringLiteral("DAT"), rows, AMaxSheetRows);
    const std::vector<TSheetPart> xyParts = SplitSheetRows(QStringLiteral("XY"), rows, AMaxSheetRows);
    std::vector<TExcelSheet*> dat, xy;
    for (const TSheetPart& p : datParts)
        dat.push_back(book.CreateSheet(p.Title));
    for (const TSheetPart& p : xyParts)
        xy.push_back(book.CreateSheet(p.Title));
    if (!book.Error().isEmpty()) {
        AError = book.Error();
        return false;
    }
    for (size_t s = 0; s < datParts.size(); ++s) {
        TExcelSheet& d = *dat[s];
        TExcelSheet& x = *xy[s];
        d.SetValue(QStringLiteral("Date & Time"), 0, 0);
        // Wide enough for a date and a time, so no "#####" shows.
        d.SetColumnWidth(0, 0, 20);
        for (int i = 0; i < series; ++i) {
            x.SetColumnWidth(2 * i, 2 * i, 20);
            d.SetValue(ATitles.value(order[static_cast<size_t>(i)]), 0, i + 1);
            x.SetValue(QStringLiteral("X"), 0, 2 * i);
            x.SetValue(QStringLiteral("Y"), 0, 2 * i + 1);
        }
        const TSheetPart& part = datParts[s];
        for (int k = 0; k < part.RowCount && book.Error().isEmpty(); ++k) {
            const int row = part.FirstRow + k;
            if (AProgress && row % kProgressRows == 0 && !AProgress(row, rows)) {
                AError = QStringLiteral("The export to %1 was cancelled.").arg(APath);
                return false;  // the workbook throws its temporary file away
            }
            const double t = times[static_cast<size_t>(row)];
            d.SetDateTime(t, k + 1, 0);
            for (int i = 0; i < series; ++i) {
                const int s = order[static_cast<size_t>(i)];
                x.SetDateTime(t, k + 1, 2 * i);
                if (isNull(s, row))
                    continue;
                const double v = AData.ReadMeas(s, row);
                d.SetValue(v, k + 1, i + 1);
                x.SetValue(v, k + 1, 2 * i + 1);
            }
        }
    }
    if (!book.SaveAs()) {
        AError = book.Error();
        return false;
    }
    return true;
}
