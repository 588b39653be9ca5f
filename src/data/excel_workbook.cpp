#include "data/excel_workbook.h"
#include "foundation/part_file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/chart_editor.h"
#include "data/data_set.h"
#include "foundation/format_settings.h"
#include "foundation/program_end.h"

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

// Why the library could not finish the package, in words: the system's
// reason (AErrno) where the failure was the system's, never the library's
// name for its step.
QString CloseFailureReason(lxw_error AError, int AErrno)
{
    switch (AError) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
        if (AErrno != 0)
            return ErrnoText(AErrno);
        return AError == LXW_ERROR_CREATING_TMPFILE   ? QStringLiteral("its temporary files cannot be made")
               : AError == LXW_ERROR_READING_TMPFILE ? QStringLiteral("its temporary files cannot be read")
                                                     : QStringLiteral("the file cannot be written");
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return ErrnoText(ENOMEM);
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("its package could not be put together");
    default:
        return ErrorText(AError);
    }
}

// To learn why a spool was refused the disk is asked for twice the largest
// spool (a sheet's spool and its part exist at once) and this margin.
constexpr qint64 kSpoolMargin = 1 << 20;

// The system's reason why the disk of the spool folder AFolder cannot hold
// ABytes more; empty when it can. The room is asked for, not written, of a
// file unlinked at once, named as the library names its spools: one a kill
// leaves goes with the spool folder.
QString RoomReason(const QByteArray& AFolder, qint64 ABytes)
{
    QByteArray probe = AFolder + "/tmp.XXXXXXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return ErrnoText(errno);
    ::unlink(probe.constData());
    int error;
    while ((error = ::posix_fallocate(fd, 0, static_cast<off_t>(ABytes))) == EINTR) {
    }
    ::close(fd);
    return error == 0 || error == EINVAL || error == EOPNOTSUPP ? QString() : ErrnoText(error);
}

// The bytes a spool holds on the disk so far.
qint64 SpoolSize(FILE* ASpool)
{
    struct stat st {};
    return ::fstat(::fileno(ASpool), &st) == 0 ? static_cast<qint64>(st.st_size) : 0;
}

// How a part of a package is checked as it is read back.
enum class TPartKind { Data, Xml, Sheet };

// One part of a package read back to its end (the checksum is checked at
// the end): whether it read whole and, for XML, ended as a document ends
// (a sheet with its closing tag); for a sheet, the rows and cells it holds.
struct TPartRead {
    bool Readable = true;
    bool Whole = true;
    qint64 Rows = 0;
    qint64 Cells = 0;
};

// Counts a tag's starts in a sheet's bytes as they come, one chunk at a
// time (a tag may begin in one chunk and end in the next). A sheet's text
// and attribute values hold no '<': every "<c " starts a cell.
class TTagCount {
public:
    explicit TTagCount(const char* ATag) : FTag(ATag) {}
    void Add(QByteArrayView AChunk)
    {
        QByteArray at = FCarry + AChunk.toByteArray();
        FCount += at.count(FTag);
        FCarry = at.right(FTag.size() - 1);
    }
    qint64 Count() const { return FCount; }

private:
    QByteArrayView FTag;
    QByteArray FCarry;
    qint64 FCount = 0;
};

TPartRead ReadPart(zip_t* AZip, zip_uint64_t AIndex, const zip_stat_t& AStat, TPartKind AKind)
{
    TPartRead part;
    zip_file_t* file = zip_fopen_index(AZip, AIndex, 0);
    if (!file) {
        part.Readable = false;
        return part;
    }
    // Small parts are parsed; a sheet, which may be large, is scanned.
    QXmlStreamReader xml;
    int depth = 0;
    bool rootClosed = false;
    TTagCount rows("<row "), cells("<c ");
    QByteArray tail;
    zip_uint64_t total = 0;
    std::vector<char> buffer(1 << 16);
    zip_int64_t n;
    while ((n = zip_fread(file, buffer.data(), buffer.size())) > 0) {
        total += static_cast<zip_uint64_t>(n);
        const QByteArrayView chunk(buffer.data(), static_cast<qsizetype>(n));
        if (AKind == TPartKind::Sheet) {
            rows.Add(chunk);
            cells.Add(chunk);
            tail = (tail + chunk.toByteArray()).right(64);
        } else if (AKind == TPartKind::Xml) {
            xml.addData(chunk.toByteArray());
            while (!xml.atEnd()) {
                const QXmlStreamReader::TokenType token = xml.readNext();
                if (token == QXmlStreamReader::StartElement)
                    ++depth;
                else if (token == QXmlStreamReader::EndElement && --depth == 0)
                    rootClosed = true;
            }
        }
    }
    zip_fclose(file);
    if (n < 0) {
        part.Readable = false;
    } else if ((AStat.valid & ZIP_STAT_SIZE) && total != AStat.size) {
        part.Whole = false;
    } else if (AKind == TPartKind::Sheet) {
        part.Whole = tail.trimmed().endsWith("</worksheet>");
        part.Rows = rows.Count();
        part.Cells = cells.Count();
    } else if (AKind == TPartKind::Xml) {
        part.Whole = rootClosed && (!xml.hasError() || xml.error() == QXmlStreamReader::PrematureEndOfDocumentError);
    }
    return part;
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
    errno = 0;
    const lxw_error e = worksheet_write_number(FSheet, static_cast<lxw_row_t>(ARow), static_cast<lxw_col_t>(AColumn),
                                               AValue, AFormat);
    Written(e, errno, ARow, AColumn, true);
}

void TExcelSheet::SetValue(const QString& AValue, int ARow, int AColumn)
{
    const QByteArray text = AValue.toUtf8();
    errno = 0;
    const lxw_error e = worksheet_write_string(FSheet, static_cast<lxw_row_t>(ARow), static_cast<lxw_col_t>(AColumn),
                                               text.constData(), nullptr);
    // The library keeps no cell for an empty text (as C reads it).
    Written(e, errno, ARow, AColumn, *text.constData() != '\0');
}

void TExcelSheet::Written(int AError, int AErrno, int ARow, int AColumn, bool ACell)
{
    if (AError != LXW_NO_ERROR) {
        FOwner.Fail(QStringLiteral("Cell %1%2 of sheet %3: %4")
                        .arg(GetColText(AColumn))
                        .arg(ARow + 1)
                        .arg(FTitle, ErrorText(static_cast<lxw_error>(AError))));
        return;
    }
    FMaxRow = std::max(FMaxRow, ARow);
    FMaxCol = std::max(FMaxCol, AColumn);
    if (ACell) {
        if (ARow != FRow) {
            CloseRow();
            FRow = ARow;
        }
        const auto at = std::lower_bound(FRowColumns.begin(), FRowColumns.end(), AColumn);
        if (at == FRowColumns.end() || *at != AColumn)
            FRowColumns.insert(at, AColumn);
    }
    // Rows go to the library's spool as they are finished, and the library
    // does not check those writes: a refused one shows only in the
    // stream's error flag, with the system's reason in errno.
    FILE* spool = FSheet->optimize_tmpfile;
    if (spool && FOwner.FError.isEmpty() && std::ferror(spool))
        FOwner.FailSpool(AErrno, 2 * SpoolSize(spool) + kSpoolMargin,
                         QStringLiteral("the rows of sheet %1 did not reach the disk whole").arg(FTitle));
}

void TExcelSheet::CloseRow()
{
    if (FRowColumns.empty())
        return;
    ++FRows;
    FCells += static_cast<qint64>(FRowColumns.size());
    FRowColumns.clear();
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

// The file at APath (device and inode, no link followed); empty when there
// is none.
QByteArray FileIdentity(const QString& APath)
{
    struct stat found {};
    if (::lstat(QFile::encodeName(APath).constData(), &found) != 0)
        return {};
    return QByteArray::number(static_cast<quint64>(found.st_dev)) + ':' +
           QByteArray::number(static_cast<quint64>(found.st_ino));
}

// Why an export is not put over a file that took the target's place while
// it ran (another export of it, a sync tool, the user): all that is known.
QString OtherExportText()
{
    return QStringLiteral("it was replaced meanwhile; the file that replaced it stays");
}

// ---- The spool folder beside a workbook

// The library names each spool "tmp." and ten letters or digits, makes it
// (O_EXCL) and unlinks it at once: such a name stays only where a write
// was killed before the unlink.
bool IsLibrarySpoolName(const QByteArray& AName)
{
    static const QRegularExpression spool(QStringLiteral("^tmp\\.[A-Za-z0-9]{10}$"));
    return spool.match(QString::fromLatin1(AName)).hasMatch();
}

// The spool folder of an export of the file named AFileName:
// "<file>.spool-<writer>-<n>" (the writer as OwnWriterName names it), or
// "<file>.spool-<pid>-<n>" as earlier exports named it. Another file's, or
// a user's look-alike, is not. AWriter gets the writer where it is named.
bool IsSpoolFolderOf(const QString& AName, const QString& AFileName, QString* AWriter = nullptr)
{
    static const QRegularExpression numbers(QStringLiteral("^[0-9]+-[0-9]+$"));
    static const QRegularExpression named(QStringLiteral("^([A-Za-z0-9]+-[0-9]+-[0-9]+)-[0-9]+$"));
    const QString prefix = AFileName + QStringLiteral(".spool-");
    if (!AName.startsWith(prefix))
        return false;
    const QString rest = AName.mid(prefix.size());
    if (const QRegularExpressionMatch match = named.match(rest); match.hasMatch()) {
        if (AWriter)
            *AWriter = match.captured(1);
        return true;
    }
    return numbers.match(rest).hasMatch();
}

// Locks the folder open as AFd, never waiting: 0, else the system's error
// (EWOULDBLOCK while another holds it).
int TryLockFolder(int AFd)
{
    int locked;
    while ((locked = ::flock(AFd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return locked == 0 ? 0 : errno;
}

// Removes the folder APath, open as AFd, with the spool files the library
// left in it (files of this account); a folder that holds anything else
// stays whole.
void RemoveSpoolFolder(int AFd, const QByteArray& APath)
{
    std::vector<QByteArray> entries;
    if (!FolderEntries(AFd, entries))
        return;
    for (const QByteArray& name : entries) {
        struct stat st {};
        if (!IsLibrarySpoolName(name) || ::fstatat(AFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            return;
    }
    for (const QByteArray& name : entries)
        ::unlinkat(AFd, name.constData(), 0);
    ::rmdir(APath.constData());
}

// Removes the spool folders that writes of the file AFile killed before
// their end left beside it: only a folder proven such a write's own (the
// file's spool name, this account's, holding nothing but the library's
// spool files) and no longer in use (a running write holds its lock; it is
// taken without waiting; where the file system gives no lock, the writer
// its name carries is gone). What other files' exports or the user made
// stays.
void RemoveKilledSpoolFolders(const QString& AFile)
{
    const QFileInfo file(AFile);
    const QDir folder(file.absolutePath());
    for (const QString& entry : folder.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QString writer;
        if (!IsSpoolFolderOf(entry, file.fileName(), &writer))
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(entry));
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) {
            const int locked = TryLockFolder(fd);
            const bool left = locked == 0 || (NoLocksGiven(locked) && !writer.isEmpty() && WriterGone(writer, st.st_uid));
            if (left && StillNamed(fd, path))
                RemoveSpoolFolder(fd, path);
        }
        ::close(fd);
    }
}

}  // namespace

// The workbook's own spool folder beside its file, locked for the whole
// write and removed at its end.
struct TExcelWorkBook::TSpoolFolder {
    QByteArray Path;
    int Fd = -1;

    ~TSpoolFolder()
    {
        if (StillNamed(Fd, Path))
            RemoveSpoolFolder(Fd, Path);
        ::close(Fd);
    }

    // Makes the folder beside AFile; nullptr with AReason when it cannot.
    static std::unique_ptr<TSpoolFolder> Make(const QString& AFile, QString& AReason)
    {
        static std::atomic<unsigned> made{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Named for its writer: where the file system gives no lock,
            // that alone tells a killed write's folder from a running one's.
            const QByteArray path = QFile::encodeName(
                QStringLiteral("%1.spool-%2-%3").arg(AFile, OwnWriterName(), QString::number(++made)));
            // A name taken (by a killed write of a process that had this
            // id, say) is passed over.
            if (::mkdir(path.constData(), 0700) != 0) {
                if (errno == EEXIST)
                    continue;
                AReason = ErrnoText(errno);
                return nullptr;
            }
            // Until it is locked another write may take it for a killed
            // write's: that one then holds it, and removes it.
            const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            // Where the file system takes no locks the folder is used all
            // the same; no other write can lock it then either.
            if (TryLockFolder(fd) == EWOULDBLOCK || !StillNamed(fd, path)) {
                ::close(fd);
                continue;
            }
            auto folder = std::make_unique<TSpoolFolder>();
            folder->Path = path;
            folder->Fd = fd;
            return folder;
        }
        AReason = QStringLiteral("no folder for its spool could be made beside it");
        return nullptr;
    }
};

// ---- TExcelWorkBook

TExcelWorkBook::TExcelWorkBook(const QString& APath, const QString& ADateTimeFormat, TSpoolPlace APlace)
    : FPath(APath), FTarget(FollowLinks(APath))
{
    const QFileInfo info(FTarget);
    RemoveKilledSpoolFolders(info.absoluteFilePath());
    // The package is written to the file's own temporary, "<file>.part",
    // made and locked here (where the file system gives no lock, one of
    // this export's own name): one a killed export left is removed by a
    // later write of the file once proven left (MakeOwnPartFile).
    QString why;
    FPartFd = MakeOwnPartFile(FTarget, &FTempPath, &why, &FWithoutLocks);
    if (FPartFd < 0) {
        Fail(QStringLiteral("Cannot create the file %1: %2").arg(APath, why));
        return;
    }
    FFoundTarget = FileIdentity(FTarget);
    // The library spools every sheet to temporary files, several times
    // the workbook. In the system's temporary folder the workbook's folder
    // needs room for the workbook alone; a spool a full disk cuts there is
    // seen all the same (the spool's error flag, the package read back).
    // Beside the workbook the spool lies in a folder of its own, so that a
    // killed write leaves nothing there that a later one cannot tell.
    if (APlace == TSpoolPlace::SystemTemp) {
        FSpoolDir = QFile::encodeName(QDir::tempPath());
        struct stat spool {}, target {};
        FSpoolElsewhere = ::stat(FSpoolDir.constData(), &spool) != 0 ||
                          ::stat(QFile::encodeName(info.absolutePath()).constData(), &target) != 0 ||
                          spool.st_dev != target.st_dev;
    } else {
        QString reason;
        FOwnSpool = TSpoolFolder::Make(info.absoluteFilePath(), reason);
        if (!FOwnSpool) {
            FailWrite(reason);
            return;
        }
        FSpoolDir = FOwnSpool->Path;
    }
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = FSpoolDir.data();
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
        // A workbook given up (cancelled, cut by the program's end, failed)
        // is let go of without its package: closing would write it whole,
        // a minute for a million rows, only to throw it away. The library
        // lets its sheets' spools be, so they are closed here (the library
        // unlinked them as it made them: they take their room with them).
        for (const std::unique_ptr<TExcelSheet>& sheet : FSheets) {
            if (FILE* spool = sheet->FSheet->optimize_tmpfile) {
                std::fclose(spool);
                sheet->FSheet->optimize_tmpfile = nullptr;
                sheet->FSheet->file = nullptr;
            }
        }
        lxw_workbook_free(FBook);
        FBook = nullptr;
    }
    FOwnSpool.reset();
    RemovePart();
}

void TExcelWorkBook::RemovePart()
{
    if (FPartFd < 0)
        return;
    // Only while the name still leads to our file: another writer may
    // have taken it away once its lock was not had.
    if (StillNamed(FPartFd, QFile::encodeName(FTempPath)))
        ::unlink(QFile::encodeName(FTempPath).constData());
    ::close(FPartFd);
    FPartFd = -1;
    FTempPath.clear();
}

void TExcelWorkBook::Fail(const QString& AText)
{
    if (FError.isEmpty())
        FError = AText;
}

void TExcelWorkBook::FailWrite(const QString& AReason)
{
    Fail(QStringLiteral("Cannot write the file %1: %2").arg(QDir::toNativeSeparators(FPath), AReason));
}

void TExcelWorkBook::FailSpool(int AErrno, qint64 ANeeded, const QString& AWhat)
{
    if (!FError.isEmpty())
        return;
    FSpoolFailed = true;
    // The library's spool is unlinked and its error gone by now: the disk
    // it lay on is asked again for the room it needed.
    QString reason = AErrno != 0 ? ErrnoText(AErrno) : QString();
    if (reason.isEmpty())
        reason = RoomReason(FSpoolDir, ANeeded);
    FailWrite(reason.isEmpty() ? AWhat : reason);
}

QString TExcelWorkBook::PackageFault() const
{
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(FTempPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return QStringLiteral("the workbook written does not read back (%1)").arg(text);
    }
    const std::unique_ptr<zip_t, void (*)(zip_t*)> closer(zip, zip_discard);
    // The library names sheet k's part "xl/worksheets/sheet<k>.xml".
    const QString sheetPart = QStringLiteral("xl/worksheets/sheet");
    std::vector<bool> sheetFound(FSheets.size(), false);
    bool bookFound = false;
    const zip_int64_t entries = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return QStringLiteral("the workbook written does not read back");
        const QString name = QString::fromUtf8(st.name);
        int sheet = -1;
        if (name.startsWith(sheetPart) && name.endsWith(QLatin1String(".xml"))) {
            bool number = false;
            sheet = name.mid(sheetPart.size(), name.size() - sheetPart.size() - 4).toInt(&number) - 1;
            if (!number || sheet < 0 || sheet >= static_cast<int>(FSheets.size()))
                sheet = -1;
        }
        const TPartKind kind = sheet >= 0 ? TPartKind::Sheet
                               : name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels"))
                                   ? TPartKind::Xml
                                   : TPartKind::Data;
        const TPartRead part = ReadPart(zip, static_cast<zip_uint64_t>(i), st, kind);
        if (!part.Readable)
            return QStringLiteral("the part %1 of the workbook written does not read back").arg(name);
        if (sheet >= 0) {
            const TExcelSheet& s = *FSheets[static_cast<size_t>(sheet)];
            if (!part.Whole || part.Rows != s.FRows || part.Cells != s.FCells)
                return QStringLiteral("the sheet %1 did not reach the disk whole").arg(s.FTitle);
            sheetFound[static_cast<size_t>(sheet)] = true;
        } else if (!part.Whole) {
            return QStringLiteral("the part %1 of the workbook did not reach the disk whole").arg(name);
        }
        bookFound = bookFound || name == QLatin1String("xl/workbook.xml");
    }
    if (!bookFound || std::find(sheetFound.begin(), sheetFound.end(), false) != sheetFound.end())
        return QStringLiteral("the workbook written lacks parts");
    return {};
}

TExcelSheet* TExcelWorkBook::CreateSheet(const QString& ATitle)
{
    if (!FBook)
        return nullptr;
    const QByteArray title = ATitle.toUtf8();
    if (workbook_validate_sheet_name(FBook, title.constData()) != LXW_NO_ERROR) {
        Fail(QStringLiteral("Cannot add the sheet %1 to %2").arg(ATitle, FPath));
        return nullptr;
    }
    // A title allowed: the sheet fails only for its spool (or memory).
    errno = 0;
    lxw_worksheet* sheet = workbook_add_worksheet(FBook, title.constData());
    if (!sheet) {
        const int error = errno;
        if (error == ENOMEM)
            FailWrite(ErrnoText(error));
        else
            FailSpool(error, kSpoolMargin, QStringLiteral("the sheet %1 cannot be spooled").arg(ATitle));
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
    // Each spool holds its sheet's rows but the last: a write it refused
    // is known now, with the system's reason.
    qint64 spooled = 0;
    for (const std::unique_ptr<TExcelSheet>& sheet : FSheets) {
        FILE* spool = sheet->FSheet->optimize_tmpfile;
        sheet->CloseRow();
        if (!spool)
            continue;
        errno = 0;
        const bool flushed = std::fflush(spool) == 0;
        const int error = errno;
        spooled = std::max(spooled, SpoolSize(spool));
        if (!flushed || std::ferror(spool))
            FailSpool(flushed ? 0 : error, 2 * spooled + kSpoolMargin,
                      QStringLiteral("the rows of sheet %1 did not reach the disk whole").arg(sheet->FTitle));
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
    if (FError.isEmpty() && (e == LXW_ERROR_CREATING_TMPFILE || e == LXW_ERROR_READING_TMPFILE))
        FailSpool(closeErrno, 2 * spooled + kSpoolMargin, CloseFailureReason(e, closeErrno));
    else if (e != LXW_NO_ERROR)
        FailWrite(CloseFailureReason(e, closeErrno));
    // The library closed its file; the disk has the last word.
    QString reason;
    if (FError.isEmpty() && !SyncWrittenFile(FTempPath, &reason))
        FailWrite(reason);
    // The library checks neither its spools nor its parts' temporary files:
    // a part they cut still makes a package. It is read back from the disk.
    if (FError.isEmpty()) {
        const QString fault = PackageFault();
        if (!fault.isEmpty())
            FailSpool(0, 2 * spooled + kSpoolMargin, fault);
    }
    // The room a cut spool needed is asked of its folder until here.
    FOwnSpool.reset();
    const QByteArray part = QFile::encodeName(FTempPath);
    // Taken away meanwhile (by a writer that did not have our lock): what
    // the name leads to now is not what was read back.
    if (FError.isEmpty() && !StillNamed(FPartFd, part))
        FailWrite(QStringLiteral("its temporary file %1 was taken away").arg(FTempPath));
    // Without locks another export of the file may run alongside this one:
    // the first to put its workbook in place keeps it; this one, finished
    // later, does not put its own over it.
    const QByteArray target = QFile::encodeName(FTarget);
    if (FError.isEmpty() && FWithoutLocks) {
        const QByteArray now = FileIdentity(FTarget);
        if (!now.isEmpty() && now != FFoundTarget)
            FailWrite(OtherExportText());
    }
    if (!FError.isEmpty()) {
        RemovePart();
        return false;
    }
    // rename() replaces the target in one step: a reader never sees half a file.
    ::fchmod(FPartFd, OrdinaryFileMode(FTarget));
    if (std::rename(part.constData(), target.constData()) != 0) {
        FailWrite(ErrnoText(errno));
        RemovePart();
        return false;
    }
    // One that put its own in place in the same moment, after this one:
    // the file holds its sheets, not these.
    const bool replaced = FWithoutLocks && !StillNamed(FPartFd, target);
    ::close(FPartFd);
    FPartFd = -1;
    FTempPath.clear();
    if (replaced) {
        FailWrite(OtherExportText());
        return false;
    }
    SyncFolder(QFileInfo(FTarget).absolutePath());
    FSaved = true;
    return true;
}

bool WriteWorkbook(const QString& APath, const TWorkbookFill& AFill, QString& AError, const QString& ADateTimeFormat)
{
    // The spool, several times the workbook, goes where there is most
    // often room for it; where the temporary folder's disk had none, the
    // workbook's own may.
    QString error;
    for (const TSpoolPlace place : {TSpoolPlace::SystemTemp, TSpoolPlace::BesideFile}) {
        TExcelWorkBook book(APath, ADateTimeFormat, place);
        QString stopped;
        if (AFill(book, stopped) && book.SaveAs())
            return true;
        error = stopped.isEmpty() ? book.Error() : stopped;
        if (!stopped.isEmpty() || !book.SpoolFailedElsewhere())
            break;
    }
    AError = error;
    return false;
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

    // Asked before the export: a file there now is the earlier one.
    const bool earlier = QFileInfo::exists(APath);
    const std::vector<TSheetPart> datParts = SplitSheetRows(QStringLiteral("DAT"), rows, AMaxSheetRows);
    const std::vector<TSheetPart> xyParts = SplitSheetRows(QStringLiteral("XY"), rows, AMaxSheetRows);
    const auto fill = [&](TExcelWorkBook& ABook, QString& AStopped) {
        std::vector<TExcelSheet*> dat, xy;
        for (const TSheetPart& p : datParts)
            dat.push_back(ABook.CreateSheet(p.Title));
        for (const TSheetPart& p : xyParts)
            xy.push_back(ABook.CreateSheet(p.Title));
        if (!ABook.Error().isEmpty())
            return false;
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
            for (int k = 0; k < part.RowCount && ABook.Error().isEmpty(); ++k) {
                const int row = part.FirstRow + k;
                // The progress may take up a signal that ends the program,
                // which closes it as Cancel would: that is no user's Cancel.
                if ((AProgress && row % kProgressRows == 0 && !AProgress(row, rows)) || EndSignalArrived()) {
                    AStopped = EndSignalArrived() ? ProgramEndCutText(APath, earlier)
                                                  : QStringLiteral("The export to %1 was cancelled.").arg(APath);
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
        return true;
    };
    return WriteWorkbook(APath, fill, AError);
}
