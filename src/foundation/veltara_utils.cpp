/*
 * Gathers general helpers for text, numbers, version data, files, buffers, shared strings and
 * chart axes. Paths are handled with forward slashes. The copy and version functions throw
 * EFileError on failure, though a copy whose source is no file returns false; the rename and
 * buffer functions report through their return values. Renaming finds its next free number by
 * listing the target folder through GetFileNames, and the buffer overloads keep file data from
 * index 1 onwards. The override set by SetExeVersionData is state shared by the whole program,
 * while TSyncedStringList guards its own lines with a mutex.
 */
#include "foundation/veltara_utils.h"

#include "foundation/globals_registry.h"
#include "foundation/part_file_write.h"
#include "foundation/program_folder.h"
#include "foundation/register_image.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

// ---- Text and numbers ------------------------------------------------------

QStringList SplitByChar(const QString& text, QChar delimiter)
{
    QStringList parts;
    // When splitting at carriage returns, a line feed right after one belongs to the same line
    // end, so CR and CR LF texts give the same parts.
    const bool dropLf = delimiter == QLatin1Char('\r');
    QString part;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == delimiter) {
            parts.append(part);
            part.clear();
            if (dropLf && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            part.append(c);
        }
    }
    // An empty last part is dropped but empty parts in between stay: "a,,b," gives "a", "" and
    // "b".
    if (!part.isEmpty())
        parts.append(part);
    return parts;
}

QString AddTrailingBackslash(const QString& path)
{
    // What is added is a forward slash. An empty path stays empty, because a lone slash would turn
    // the current folder into the root.
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString DecimalsToFormat(int decimals)
{
    static const char* const formats[] = {"0", "0.0", "0.00", "0.000", "0.0000", "0.00000", "0.000000"};
    // Values outside 0 to 6 are clamped, so 9 gives six decimals and -1 gives none.
    return QString::fromLatin1(formats[qBound(0, decimals, 6)]);
}

int BoolToInt(bool value)
{
    // True is -1, not 1, so compare the result with zero or pass it through IntToBool, which
    // accepts any non-zero value.
    return value ? -1 : 0;
}

bool IntToBool(int value)
{
    return value != 0;
}

bool FindValueIndex(std::span<const double> values, int count, int& index, double value)
{
    // Binary search: the first count values must be in ascending order. With duplicates, index may
    // name any of the equal ones.
    int lo = 0;
    int hi = std::min<int>(count, static_cast<int>(values.size())) - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const double v = values[mid];
        if (v == value) {
            index = mid;
            return true;
        }
        if (v < value)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // Here lo is the place where the value would be inserted, so index names the last smaller
    // entry, or -1 when there is none. Searching 25 in 10, 20, 30 moves lo to 2 and then hi to 1,
    // which gives index 1.
    index = lo - 1;
    return false;
}

uint16_t RangeMiddle(uint16_t minimum, uint16_t maximum)
{
    // An odd distance rounds towards minimum: 10 and 15 give 12.
    return static_cast<uint16_t>(minimum + (maximum - minimum) / 2);
}

void SecondsToHms(uint16_t totalSeconds, uint16_t& hours, uint16_t& minutes, uint16_t& seconds)
{
    // The largest input, 65535, gives 18:12:15, so the hours stay below a full day.
    hours = totalSeconds / 3600;
    minutes = (totalSeconds % 3600) / 60;
    seconds = totalSeconds % 60;
}

void MinutesToHms(uint16_t totalMinutes, uint16_t& hours, uint16_t& minutes, uint16_t& seconds)
{
    // Hours are not wrapped at a day: 1500 minutes give 25:00:00.
    hours = totalMinutes / 60;
    minutes = totalMinutes % 60;
    seconds = 0;
}

int64_t SecondsBetweenDateTimes(TDateTime a, TDateTime b)
{
    // Whole days are subtracted as integers and only the day fractions are scaled to seconds, so
    // large day numbers don't cost precision. From 10.75 to 12.25 the fractions give -43200 and
    // the two days 172800, together 129600 seconds.
    const double dayA = std::trunc(a);
    const double dayB = std::trunc(b);
    const double fraction = ((b - dayB) - (a - dayA)) * 86400.0;
    // Half to even, independent of the floating-point rounding mode.
    double r = std::floor(fraction);
    // Exact halves go to the even second: 2.5 becomes 2 and 3.5 becomes 4.
    const double rest = fraction - r;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    return static_cast<int64_t>(dayB - dayA) * 86400 + static_cast<int64_t>(r);
}

// ---- Resources and version data --------------------------------------------

QByteArray LoadResourceBytes(const QString& resName, const QString& resType)
{
    // A name that starts with ":/" is already a full resource path and resType is ignored;
    // otherwise resType is the folder.
    const QString path = resName.startsWith(QLatin1String(":/"))
                             ? resName
                             : QStringLiteral(":/%1/%2").arg(resType, resName);
    QFile file(path);
    // A resource that cannot be opened looks the same to the caller as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

namespace {
// Data stays empty until SetExeVersionData fills it; while it is empty, the application object's
// values are used.
struct TVersionState {
    std::optional<TExeVersionData> Data;
};

TVersionState& versionState()
{
    // A function-local static is ready on first use, whatever order the program's other static
    // objects are built in.
    static TVersionState state;
    return state;
}

// The registered action removes an override, so later calls fall back to the application's own
// values.
const GlobalsRegistrar versionReset("foundation", [] { versionState() = TVersionState(); });

TExeVersionData programVersionData()
{
    if (versionState().Data)
        return *versionState().Data;
    TExeVersionData d;
    d.CompanyName = QCoreApplication::organizationName();
    d.ProductName = QCoreApplication::applicationName();
    d.InternalName = QCoreApplication::applicationName();
    d.FileVersion = QCoreApplication::applicationVersion();
    d.ProductVersion = QCoreApplication::applicationVersion();
    return d;
}

bool isProgramFile(const QString& fileName)
{
    // An empty name stands for the running program.
    if (fileName.isEmpty())
        return true;
    if (!QCoreApplication::instance())
        return false;
    // Canonical paths resolve links and relative parts, so different spellings of one file compare
    // equal. A file that doesn't exist has an empty canonical path; without the isEmpty test two
    // such paths would count as a match.
    const QString exe = QFileInfo(ProgramFilePath()).canonicalFilePath();
    return !exe.isEmpty() && QFileInfo(fileName).canonicalFilePath() == exe;
}

[[noreturn]] void throwFileNotFound(const QString& fileName)
{
    throw EFileError(QStringLiteral("File not found '%1'.").arg(fileName));
}

[[noreturn]] void throwNoVersion(const QString& fileName)
{
    throw EFileError(QStringLiteral("The file '%1' has no version information.")
                         .arg(fileName.isEmpty() ? ProgramFilePath() : fileName));
}
}  // namespace

void SetExeVersionData(const TExeVersionData& data)
{
    versionState().Data = data;
}

void GetExeVersionData(const QString& fileName, TExeVersionData& data)
{
    // Cleared before any check, so a caller that catches the exception finds empty data and not
    // that of an earlier file.
    data = TExeVersionData();
    if (!fileName.isEmpty() && !QFileInfo::exists(fileName))
        throwFileNotFound(fileName);
    // Version data exists only for the program itself; any other existing file ends in the "no
    // version information" error.
    if (!isProgramFile(fileName))
        throwNoVersion(fileName);
    const TExeVersionData d = programVersionData();
    if (d.FileVersion.isEmpty())
        throwNoVersion(fileName);
    data = d;
}

QString GetFileVersionText(const QString& fileName)
{
    TExeVersionData data;
    GetExeVersionData(fileName, data);
    // Only the first two parts count, and the second is padded to two digits: "3.7.1" gives
    // "3.07", while "3" alone throws.
    const QStringList parts = data.FileVersion.trimmed().split(QLatin1Char('.'));
    int major = 0;
    int minor = 0;
    if (parts.size() < 2 || !TryStrToInt(parts.at(0), major) || !TryStrToInt(parts.at(1), minor)
        || major < 0 || minor < 0)
        throwNoVersion(fileName);
    return QStringLiteral("%1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
}

// ---- Files and folders ------------------------------------------------------

namespace {
// A file mask as the program's users know it: "*" and "?" are wildcards,
// every other character (brackets included) stands for itself, letters
// match without regard to case, and "*.*" matches every name.
QRegularExpression maskExpression(const QString& mask)
{
    // Taken literally, "*.*" would demand a dot and miss names without an extension.
    if (mask == QLatin1String("*.*"))
        return maskExpression(QStringLiteral("*"));
    QString pattern;
    QString literal;
    // Literal characters are gathered into runs and escaped, so a dot or bracket in a mask loses
    // its regular-expression meaning: "a[1]*.d?t" becomes "a\[1\].*\.d.t".
    auto flush = [&] {
        pattern += QRegularExpression::escape(literal);
        literal.clear();
    };
    for (const QChar c : mask) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?')) {
            flush();
            pattern += c == QLatin1Char('*') ? QLatin1String(".*") : QLatin1String(".");
        } else {
            literal += c;
        }
    }
    flush();
    // Anchoring makes the mask cover the whole name; otherwise "a*" would accept any name with an
    // "a" in it.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}
}  // namespace

QStringList GetFileNames(const QString& directory, const QString& mask)
{
    const QDir dir(directory.isEmpty() ? QStringLiteral(".") : directory);
    const QRegularExpression match = maskExpression(mask);
    QStringList names;
    // The mask is not passed to entryList, whose own wildcards treat brackets as character sets.
    // Hidden and system files are listed only because their flags are given.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted))
        if (match.match(name).hasMatch())
            names.append(name);
    return names;
}

QStringList GetFileNamesSortedByNumber(const QString& directory, const QString& mask, bool sort)
{
    QStringList names = GetFileNames(directory, mask);
    // Names without a number count as -1 and come first; the stable sort leaves names with equal
    // numbers in the order they were listed.
    if (sort)
        std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return FileNumberPrefix(a) < FileNumberPrefix(b);
        });
    return names;
}

int FileNumberPrefix(const QString& name)
{
    // The number ends at the first "-", and "$" is looked for only when there is no "-". So
    // "12-A.dat" gives 12, "7$A" gives 7 and "abc-1" gives -1.
    qsizetype at = name.indexOf(QLatin1Char('-'));
    if (at < 0)
        at = name.indexOf(QLatin1Char('$'));
    if (at < 0)
        return -1;
    int value = 0;
    return TryStrToInt(name.left(at), value) ? value : -1;
}

namespace {
// The bytes of in (named source) to out (named target), in blocks.
void CopyBlocks(QFile& in, const QString& source, QIODevice& out, const QString& target)
{
    constexpr qint64 BlockSize = 1024 * 1024;
    QByteArray block(BlockSize, Qt::Uninitialized);
    for (;;) {
        // A negative result is a read error and 0 is the end of the file; treating both as the end
        // would pass off a broken copy as complete.
        const qint64 got = in.read(block.data(), BlockSize);
        if (got < 0)
            throw EFileError(QStringLiteral("Cannot read file '%1'. %2").arg(source, in.errorString()));
        if (got == 0)
            break;
        if (!WriteWhole(out, block.constData(), got))
            throw EFileError(QStringLiteral("Cannot write file '%1'. %2").arg(target, out.errorString()));
    }
}
}  // namespace

bool CopyFileContents(const QString& source, const QString& path)
{
    QFile in(source);
    // A source that is missing or is a folder returns false; the failures after this point throw.
    if (!QFileInfo(source).isFile())
        return false;
    if (!in.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file '%1'. %2").arg(source, in.errorString()));
    QFile out(path);
    // Opening empties the target before the first block is copied, so its old content is gone even
    // when the copy then throws.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileError(QStringLiteral("Cannot create file '%1'. %2").arg(path, out.errorString()));
    CopyBlocks(in, source, out, path);
    // Written bytes may still sit in the buffer, so a full disk can show up only at the flush.
    if (!out.flush())
        throw EFileError(QStringLiteral("Cannot write file '%1'. %2").arg(path, out.errorString()));
    out.close();
    // close returns nothing, so a failure while closing can be seen only through error().
    if (out.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("Cannot write file '%1'. %2").arg(path, out.errorString()));
    return true;
}

bool CopyFileForceDir(const QString& source, const QString& target)
{
    QFile in(source);
    if (!QFileInfo(source).isFile())
        return false;
    if (!in.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file '%1'. %2").arg(source, in.errorString()));
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        throw EFileError(QStringLiteral("Cannot create folder '%1' for file '%2'.").arg(folder, target));
    TWholeFile out(target);
    if (!out.Open())
        throw EFileError(QStringLiteral("Cannot create file '%1'. %2").arg(target, out.Reason()));
    CopyBlocks(in, source, out, target);
    // The copy counts as done only once Commit succeeds; an exception from CopyBlocks leaves the
    // function before reaching it.
    if (!out.Commit())
        throw EFileError(QStringLiteral("Cannot write file '%1'. %2").arg(target, out.Reason()));
    return true;
}

QString ChangeFileExt(const QString& fileName, const QString& extension)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the last slash starts an extension: with ".dat", "/a.b/c" becomes
    // "/a.b/c.dat" and "/a.b/c.txt" also becomes "/a.b/c.dat". The new extension must bring its
    // own dot.
    if (dot > slash)
        return fileName.left(dot) + extension;
    return fileName + extension;
}

QString TVLDirectory::FormatPath(const QString& path, bool endWithSeparator)
{
    if (path.isEmpty())
        return path;
    if (endWithSeparator)
        return AddTrailingBackslash(path);
    if (path.endsWith(QLatin1Char('/')))
        return path.left(path.size() - 1);
    return path;
}

QStringList TVLDirectory::GetFilesInDirectory(const QString& path, const QString& mask)
{
    return GetFileNames(FormatPath(path, true), mask);
}

int TVLFile::GetHighestOnlineNumber(const QString& path, const QString& fileName)
{
    int highest = 0;
    for (const QString& name : GetFileNames(path, QLatin1Char('*') + fileName)) {
        int number = 0;
        // What precedes fileName must be a whole number: with "-R.dat", "12-R.dat" counts as 12
        // and "x-R.dat" is skipped. Without any match the result is 0.
        if (TryStrToInt(name.left(name.size() - fileName.size()), number))
            highest = std::max(highest, number);
    }
    return highest;
}

namespace {
// Moves each existing folder/N(e) to targetFolder/<n>-N(e) under one number n.
int renameGroup(const QString& folder, const QString& targetFolder, const QString& fileName,
                const QStringList& extensions)
{
    // Names are appended straight to folder, which must therefore be empty or end with a slash.
    const QString base = QFileInfo(fileName).fileName();
    QStringList names;
    bool any = false;
    for (const QString& e : extensions) {
        names.append(ChangeFileExt(base, e));
        if (QFileInfo(folder + names.last()).isFile())
            any = true;
    }
    // 0 tells the caller that nothing was moved; used numbers start at 1.
    if (!any)
        return 0;
    if (!QDir().mkpath(targetFolder))
        return 0;
    const QString target = TVLDirectory::FormatPath(targetFolder, true);
    // The highest number is taken over the whole group so that its files stay together: with
    // 3-R.dat and 5-R.hdr in the target, both new files get 6.
    int highest = 0;
    for (const QString& n : names)
        highest = std::max(highest, TVLFile::GetHighestOnlineNumber(target, QLatin1Char('-') + n));
    // Never replace an earlier copy, whatever names the folder holds.
    int number = highest + 1;
    // Unlike the listing behind highest, this check also sees folders that bear such a name.
    auto taken = [&](int candidate) {
        for (const QString& n : names)
            if (QFileInfo::exists(target + QString::number(candidate) + QLatin1Char('-') + n))
                return true;
        return false;
    };
    while (taken(number))
        ++number;
    for (const QString& n : names) {
        // A member of the group that is not there is simply skipped.
        if (QFileInfo(folder + n).isFile())
            QFile::rename(folder + n, target + QString::number(number) + QLatin1Char('-') + n);
    }
    return number;
}

template <typename Buffer>
bool readFromIndex1(const QString& filePath, Buffer& buffer, int& count)
{
    QFile file(filePath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // Comparing with the file's size catches a read that stopped early. Up to here buffer and
    // count are unchanged, so a false result leaves the caller's data intact.
    if (file.error() != QFileDevice::NoError || bytes.size() != file.size())
        return false;
    // Index 0 is not file data, so 10 bytes need a buffer of 11. A larger buffer is not shrunk and
    // keeps old bytes behind the new ones; count marks where the file's data ends.
    const auto size = static_cast<qsizetype>(buffer.size());
    if (size <= bytes.size())
        buffer.resize(bytes.size() + 1);
    if (!bytes.isEmpty())
        std::memcpy(reinterpret_cast<char*>(buffer.data()) + 1, bytes.constData(), bytes.size());
    count = static_cast<int>(bytes.size());
    return true;
}

bool writeBytes(const QString& filePath, const char* data, int available, int count)
{
    // Never reads past the buffer. Asked for 12 bytes with 10 available, it writes a file of 10
    // and returns false; a negative count writes an empty file and also returns false.
    const int n = std::max(0, std::min(count, available));
    TWholeFile file(filePath);
    if (!file.Open() || !file.Write(data, n) || !file.Commit())
        return false;
    return n == count;
}
}  // namespace

int TVLFile::RenamePreviousFilesToTheNextOnlineNumber(const QString& path, const QString& fileName,
                                                      const QStringList& extensions)
{
    const QString p = TVLDirectory::FormatPath(path, true);
    // mkpath fails on an empty path, so the current folder is passed as ".".
    return renameGroup(p, p.isEmpty() ? QStringLiteral(".") : p, fileName, extensions);
}

int TVLFile::RenamePreviousFilesToTheNextNumber(const QString& directory, const QString& fileName, int sequence,
                                                const QStringList& extensions)
{
    const QString p = TVLDirectory::FormatPath(directory, true);
    // The copies go into a subfolder named after sequence: "data" and 4 lead to names such as
    // data/4/1-R.dat.
    return renameGroup(p, p + QString::number(sequence), fileName, extensions);
}

bool TVLFile::ReadBinaryFileToBufferStartingFromIndex1(const QString& filePath, QByteArray& buffer, int& count)
{
    return readFromIndex1(filePath, buffer, count);
}

bool TVLFile::ReadBinaryFileToBufferStartingFromIndex1(const QString& filePath, std::vector<uint8_t>& buffer,
                                                       int& count)
{
    return readFromIndex1(filePath, buffer, count);
}

bool TVLFile::ReadBinaryFileToBufferStartingFromIndex1(const QString& filePath, TRegisterImage& image, int& count)
{
    QFile file(filePath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.size() != file.size())
        return false;
    // Size counts just the data bytes, with no unused one in front, so no extra byte is added as
    // for the plain buffers.
    if (image.Size() < bytes.size())
        image.Resize(static_cast<int>(bytes.size()));
    if (!bytes.isEmpty())
        image.SetBytes(1, bytes);
    image.SetFileName(filePath);
    count = static_cast<int>(bytes.size());
    return true;
}

bool TVLFile::WriteBufferStartingFromIndex1ToBinaryFile(const QString& filePath, const QByteArray& buffer,
                                                        int count)
{
    // Skips the unused byte at index 0. An empty buffer has no such byte, so the pointer stays
    // where it is and the available length is held at 0.
    return writeBytes(filePath, buffer.constData() + (buffer.isEmpty() ? 0 : 1),
                      std::max<int>(0, static_cast<int>(buffer.size()) - 1), count);
}

bool TVLFile::WriteBufferStartingFromIndex1ToBinaryFile(const QString& filePath, const std::vector<uint8_t>& buffer,
                                                        int count)
{
    return writeBytes(filePath, reinterpret_cast<const char*>(buffer.data()) + (buffer.empty() ? 0 : 1),
                      std::max<int>(0, static_cast<int>(buffer.size()) - 1), count);
}

bool TVLFile::WriteBufferStartingFromIndex1ToBinaryFile(const QString& filePath, const TRegisterImage& image,
                                                        int count)
{
    return writeBytes(filePath, reinterpret_cast<const char*>(image.Data()), image.Size(), count);
}

bool TCompare::CompareArrays(const void* a, const void* b, int count)
{
    // A count of zero or less compares as equal without touching either pointer.
    return count <= 0 || std::memcmp(a, b, static_cast<size_t>(count)) == 0;
}

bool TCompare::CompareBuffers(const QByteArray& a, const QByteArray& b)
{
    return a == b;
}

bool TCompare::CompareBuffers(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    return a == b;
}

// ---- Thread-shared strings ---------------------------------------------------

TSyncedStringList::TSyncedStringList(int size)
    : FData(static_cast<size_t>(std::max(0, size)))
{
}

void TSyncedStringList::Add(const QString& text)
{
    std::lock_guard<std::mutex> lock(FCritical);
    // FData's size is the capacity and FCount the number of lines in use. A full list doubles: one
    // built for 100 grows to 200 on the 101st line, and one built for none starts at 1024.
    if (FCount >= static_cast<int>(FData.size()))
        FData.resize(FCount == 0 ? 1024 : static_cast<size_t>(FCount) * 2);
    FData[FCount++] = text;
}

QString TSyncedStringList::Get(int index) const
{
    std::lock_guard<std::mutex> lock(FCritical);
    // An index outside the lines in use gives an empty string, so a reader may race with Clear2
    // between Count and Get.
    return index >= 0 && index < FCount ? FData[index] : QString();
}

int TSyncedStringList::Count() const
{
    std::lock_guard<std::mutex> lock(FCritical);
    return FCount;
}

void TSyncedStringList::Clear2()
{
    std::lock_guard<std::mutex> lock(FCritical);
    // The storage stays allocated and later lines overwrite the old ones.
    FCount = 0;
}

void TSyncedStringList::Update(ILineSink& view)
{
    // The lock is held while the view is called, so the view must not call back into this list:
    // the mutex is not recursive and would deadlock.
    std::lock_guard<std::mutex> lock(FCritical);
    // Past 1024 lines, those the view already has are dropped and both start afresh. With 1100
    // lines and 1000 shown, the last 100 move to the front, the view is cleared and the loop below
    // appends those 100.
    if (FCount > 1024) {
        const int shown = std::clamp(view.LineCount(), 0, FCount);
        std::move(FData.begin() + shown, FData.begin() + FCount, FData.begin());
        FCount -= shown;
        view.Clear();
    }
    // The view's line count is the position to go on from, so nothing else may add lines to the
    // view.
    for (int i = std::max(0, view.LineCount()); i < FCount; ++i)
        view.Append(FData[i]);
}

void TSyncedStringList::Update(QStringList& viewLines)
{
    // Lets a plain string list act as a view. The locking is left to the other overload; taking
    // the mutex here as well would deadlock.
    struct TListSink : ILineSink {
        QStringList& Lines;
        explicit TListSink(QStringList& lines) : Lines(lines) {}
        int LineCount() const override { return static_cast<int>(Lines.size()); }
        void Clear() override { Lines.clear(); }
        void Append(const QString& line) override { Lines.append(line); }
    } sink(viewLines);
    Update(sink);
}

// ---- Chart axes ---------------------------------------------------------------

std::vector<TAxisMinMax> AutoScaleVerticalAxes(const std::vector<TAutoScaleSeries>& series, double bottomMin,
                                               double bottomMax)
{
    std::vector<TAxisMinMax> axes;
    for (const TAutoScaleSeries& s : series) {
        if (!s.Active)
            continue;
        // Only indexes that have both an X and a Y are used.
        const qsizetype n = static_cast<qsizetype>(std::min(s.X.size(), s.Y.size()));
        auto isNull = [&](qsizetype i) { return s.IsNull && s.IsNull(i); };
        qsizetype first = 0;
        // Finds the first point that is not null and lies at or right of bottomMin. X must be
        // ascending, because the scans stop at the first value beyond bottomMax.
        while (first < n && (isNull(first) || s.X[first] < bottomMin))
            ++first;
        // A series with no point in the visible range adds nothing, so its axis may be absent from
        // the result.
        if (first >= n || s.X[first] > bottomMax)
            continue;
        double lo = s.Y[first];
        double hi = s.Y[first];
        for (qsizetype i = first + 1; i < n && s.X[i] <= bottomMax; ++i) {
            if (isNull(i))
                continue;
            lo = std::min(lo, s.Y[i]);
            hi = std::max(hi, s.Y[i]);
        }
        // Series on the same axis share one entry that widens to hold them: 2 to 5 and 1 to 4 give
        // 1 to 5. Axes appear in the order they are first met.
        auto it = std::find_if(axes.begin(), axes.end(), [&](const TAxisMinMax& a) { return a.Axis == s.AxisId; });
        if (it == axes.end()) {
            axes.push_back({s.AxisId, lo, hi});
        } else {
            it->Min = std::min(it->Min, lo);
            it->Max = std::max(it->Max, hi);
        }
    }
    return axes;
}
