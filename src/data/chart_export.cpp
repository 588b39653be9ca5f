#include "data/chart_export.h"
#include "foundation/part_file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/data_set.h"
#include "foundation/date_time_format.h"
#include "foundation/format_settings.h"
#include "foundation/program_end.h"
#include "foundation/text_codec.h"

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// Reads a data file line by line (line ends cut off), remembering whether
// it is UTF-8 text after a byte-order mark.
class TLineSource {
public:
    explicit TLineSource(const QString& APath) : FFile(APath)
    {
        if (!FFile.open(QIODevice::ReadOnly))
            throw EFileError(QStringLiteral("Cannot read the data file %1: %2").arg(APath, FFile.errorString()));
    }
    bool Next(QByteArray& ALine)
    {
        if (FFile.atEnd())
            return false;
        ALine = FFile.readLine();
        if (ALine.isEmpty() && FFile.error() != QFileDevice::NoError)
            throw EFileError(QStringLiteral("Cannot read the data file %1: %2").arg(FFile.fileName(), FFile.errorString()));
        if (FFirst) {
            FFirst = false;
            if (ALine.startsWith(kUtf8Bom)) {
                FUtf8 = true;
                ALine.remove(0, kUtf8Bom.size());
            }
        }
        while (!ALine.isEmpty() && (ALine.back() == '\n' || ALine.back() == '\r'))
            ALine.chop(1);
        return true;
    }
    bool Utf8() const { return FUtf8; }
    QByteArray Encode(const QString& AText) const { return FUtf8 ? AText.toUtf8() : EncodeWindows1252(AText); }

private:
    QFile FFile;
    bool FFirst = true;
    bool FUtf8 = false;
};

// A line the reader takes for no row: nothing but blanks and control bytes.
bool IsBlankLine(const QByteArray& ALine)
{
    for (char c : ALine)
        if (static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

// Walks the data part of a data file: calls AOnRow for every data row k
// whose time stamp (row k of AData) lies in the window; header lines go to
// AOnHeader. The reader's rules decide what is a header line (a file that
// starts with a line holding "#" has a header of the leading lines holding
// "#") and what is a row (every other line that is not blank). A signal
// that ends the program cuts the walk short (EProgramEndCut, for ATarget).
template <typename THeader, typename TRow>
void WalkWindowRows(TLineSource& ASource, const TDataOld& AData, double AMin, double AMax, THeader AOnHeader,
                    TRow AOnRow, const QString& ATarget)
{
    // Asked before the target is made: a file there now is the earlier one.
    const bool earlier = QFileInfo::exists(ATarget);
    QByteArray line;
    bool header = true;
    bool first = true;
    int row = 0;
    const int count = AData.DataCount2();
    const auto& times = AData.XValue();
    // The header is walked whole, also for a set without rows.
    while (ASource.Next(line)) {
        if (EndSignalArrived())
            throw EProgramEndCut(ATarget, earlier);
        if (header) {
            const bool hasHash = line.contains('#');
            if (first)
                header = hasHash;
            first = false;
            if (header && hasHash) {
                AOnHeader(line);
                continue;
            }
            header = false;
        }
        if (row >= count)
            break;
        if (IsBlankLine(line))
            continue;
        if (InTimeWindow(times[static_cast<size_t>(row)], AMin, AMax))
            AOnRow(line);
        ++row;
    }
}

class TTargetFile {
public:
    explicit TTargetFile(const QString& APath) : FFile(APath)
    {
        if (!FFile.Open())
            throw EFileError(QStringLiteral("Cannot write the file %1: %2").arg(APath, FFile.Reason()));
    }
    void Line(const QByteArray& ALine)
    {
        FPending += ALine;
        FPending += "\r\n";
        Spill();
    }
    void Raw(const QByteArray& ABytes)
    {
        FPending += ABytes;
        Spill();
    }
    void Commit()
    {
        Spill(0);
        if (!FFile.Commit())
            throw EFileError(QStringLiteral("Cannot write the file %1: %2").arg(FFile.fileName(), FFile.Reason()));
    }

private:
    // Bytes go to the disk in blocks; every block is checked.
    void Spill(qsizetype AAbove = 64 * 1024)
    {
        if (FPending.size() <= AAbove || FPending.isEmpty())
            return;
        if (!FFile.Write(FPending))
            throw EFileError(QStringLiteral("Cannot write the file %1: %2").arg(FFile.fileName(), FFile.Reason()));
        FPending.clear();
    }

    TWholeFile FFile;
    QByteArray FPending;
};

// The character right after the first ":<tab>" of a header line; 0 when none.
char HeaderValue(const QByteArray& ALine)
{
    const qsizetype at = ALine.indexOf(":\t");
    return at >= 0 && at + 2 < ALine.size() ? ALine.at(at + 2) : '\0';
}

// The layout of a data file's rows, as its header lines give it.
struct TRowForm {
    char Separator = '\0';  // none given
    bool HaveColumns = false;
    bool Together = false;

    void Take(const QByteArray& ALine)
    {
        if (ALine.contains("Field separation:"))
            Separator = HeaderValue(ALine) == '1' ? ' ' : '\t';
        if (ALine.contains("Date & Time:") || ALine.contains("File Type:") || ALine.contains("File type:")) {
            HaveColumns = true;
            Together = HeaderValue(ALine) != '0';
        }
    }

    // The date and time of a row as its text stands ("ddddd tt"): one field
    // between tabs, else the date and time fields joined by a blank.
    QByteArray DateTimeText(const QByteArray& ARow) const
    {
        const char sep = Separator == '\0' ? '\t' : Separator;
        const QList<QByteArray> fields = ARow.split(sep);
        const QByteArray date = fields.value(1).trimmed();
        if ((!HaveColumns || Together) && sep == '\t')
            return date;
        return date + ' ' + fields.value(2).trimmed();
    }
};

// The row count line of a header.
bool IsRowCountLine(const QByteArray& ALine)
{
    return ALine.startsWith("#D\t");
}

}  // namespace

QString ProposeWindowDataPath(const QString& ADataFile)
{
    const QFileInfo info(ADataFile);
    const QString ext = info.suffix();
    QString dir = info.absolutePath();
    QString name = info.completeBaseName();

    bool removed = false;
    const qsizetype dollar = name.indexOf(QLatin1Char('$'));
    if (dollar > 0) {
        name.remove(0, dollar + 1);
        removed = true;
    }
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    if (dash > 0) {
        name.remove(0, dash + 1);
        removed = true;
    }
    if (!removed) {
        qsizetype digits = 0;
        while (digits < name.size() && name.at(digits) >= QLatin1Char('0') && name.at(digits) <= QLatin1Char('9'))
            ++digits;
        if (digits > 0 && digits < name.size()) {
            bool ok = false;
            const qulonglong number = name.left(digits).toULongLong(&ok);
            if (ok) {
                dir += QLatin1Char('/') + QString::number(number);
                QDir().mkpath(dir);
            }
        }
    }
    const QString tail = QLatin1Char('$') + name + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
    for (int n = 1;; ++n) {
        const QString candidate = dir + QLatin1Char('/') + QString::number(n) + tail;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

void SaveWindowData(const QString& ASource, const TDataOld& AData, double AMin, double AMax, const QString& ATarget,
                    TDateTime ANow)
{
    // The copy's row count line states what the copy holds: its rows and
    // the times of its first and last, as those rows write them. A first
    // pass finds them.
    QByteArray countLine = "#D\tData:\t";
    {
        TLineSource scan(ASource);
        TRowForm form;
        int rows = 0;
        QByteArray first;
        QByteArray last;
        WalkWindowRows(
            scan, AData, AMin, AMax, [&](const QByteArray& ALine) { form.Take(ALine); },
            [&](const QByteArray& ALine) {
                if (rows++ == 0)
                    first = ALine;
                last = ALine;
            },
            ATarget);
        countLine += QByteArray::number(rows);
        if (rows > 0)
            countLine += '\t' + form.DateTimeText(first) + '\t' + form.DateTimeText(last);
    }

    TLineSource source(ASource);
    TTargetFile target(ATarget);
    bool bomWritten = false;
    auto bom = [&] {
        if (!bomWritten && source.Utf8())
            target.Raw(kUtf8Bom);
        bomWritten = true;
    };
    WalkWindowRows(
        source, AData, AMin, AMax,
        [&](const QByteArray& ALine) {
            bom();
            if (ALine.contains("#0\t"))
                target.Line(source.Encode(QStringLiteral("#0\tDate-time:\t") +
                                          FormatDateTime(QStringLiteral("ddddd tt"), ANow, SystemFormatSettings())));
            else if (IsRowCountLine(ALine))
                target.Line(countLine);
            else
                target.Line(ALine);
        },
        [&](const QByteArray& ALine) {
            bom();
            target.Line(ALine);
        },
        ATarget);
    target.Commit();
}

QString ProposeCsvPath(const QString& ADataFile)
{
    const QFileInfo info(ADataFile);
    const QString ext = info.suffix();
    if (ext.isEmpty() && !info.fileName().endsWith(QLatin1Char('.')))
        return ADataFile + QStringLiteral(".CSV");
    QString path = ADataFile;
    path.remove(path.size() - ext.size() - 1, 1);
    return path + QStringLiteral(".CSV");
}

void ExportWindowCsv(const QString& ASource, const TDataOld& AData, double AMin, double AMax,
                     const QStringList& ACaptions, const QString& ATarget)
{
    TLineSource source(ASource);
    TTargetFile target(ATarget);
    TRowForm form;
    bool headerWritten = false;
    auto writeHeader = [&] {
        if (headerWritten)
            return;
        headerWritten = true;
        QString text;
        if (form.HaveColumns)
            text = form.Together ? QStringLiteral("Number;Date-Time") : QStringLiteral("Number;Date;Time");
        for (const QString& caption : ACaptions)
            text += QLatin1Char(';') + caption;
        if (source.Utf8())
            target.Raw(kUtf8Bom);
        target.Line(source.Encode(text));
    };
    WalkWindowRows(
        source, AData, AMin, AMax,
        [&](const QByteArray& ALine) { form.Take(ALine); },
        [&](const QByteArray& ALine) {
            writeHeader();
            QByteArray out;
            out.reserve(ALine.size());
            for (char c : ALine) {
                if (c == '_')
                    continue;
                out.append(form.Separator != '\0' && c == form.Separator ? ';' : c);
            }
            target.Line(out);
        },
        ATarget);
    writeHeader();
    target.Commit();
}
