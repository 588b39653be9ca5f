#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "foundation/date_time.h"

class TRegisterImage;

// General routines used across the program: text splitting, resources and
// version data, file lists and numbered copies of earlier results, binary
// image files, a string list shared between threads, byte comparison, time
// arithmetic and the vertical scaling of chart axes.
//
// Paths use '/' as separator.

// ---- Text and numbers ------------------------------------------------------

// Splits text at every delimiter. Empty parts between two delimiters stay; a
// trailing delimiter adds no empty last part (an empty text gives no part).
// With CR as delimiter a LF right after a CR is dropped, so CR LF line ends
// split cleanly.
QStringList SplitByChar(const QString& text, QChar delimiter);

// path with '/' appended unless it is empty or already ends with '/'.
QString AddTrailingBackslash(const QString& path);

// "0", "0.0" ... "0.000000" for 0 to 6 decimals; decimals clamped to 0..6.
QString DecimalsToFormat(int decimals);

// -1 for true, 0 for false (the value passed in message parameters).
int BoolToInt(bool value);
bool IntToBool(int value);

// Binary search over the first count values (ascending). True with index of
// an equal value; else false with index of the last value below value (-1
// when value is below all).
bool FindValueIndex(std::span<const double> values, int count, int& index, double value);

// minimum + (maximum - minimum) div 2.
uint16_t RangeMiddle(uint16_t minimum, uint16_t maximum);

void SecondsToHms(uint16_t totalSeconds, uint16_t& hours, uint16_t& minutes, uint16_t& seconds);
void MinutesToHms(uint16_t totalMinutes, uint16_t& hours, uint16_t& minutes, uint16_t& seconds);

// Seconds from a to b: whole days x 86400 plus the difference of the day
// fractions in seconds, rounded half to even. Negative when b is before a.
int64_t SecondsBetweenDateTimes(TDateTime a, TDateTime b);

// ---- Resources and version data --------------------------------------------

// Raw bytes of a resource of the program (":/<type>/<name>"; a name that
// starts with ":/" is taken as the resource path itself). Empty when there is
// no such resource.
QByteArray LoadResourceBytes(const QString& resName, const QString& resType);

struct TExeVersionData {
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFileName;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    QString PrivateBuild;
    QString SpecialBuild;
};

// The program's version data, given by the start-up from its build values.
// Until it is given, the application object's name, organisation and version
// stand in.
void SetExeVersionData(const TExeVersionData& data);

// Version data of a file. Only the running program carries version data (an
// empty fileName names it). Throws EFileError "File not found '...'." when
// the file does not exist, and when it has no version data.
void GetExeVersionData(const QString& fileName, TExeVersionData& data);

// "<major>.<minor>" of the file version, the minor written with two digits
// when below 10 (6.41, 6.05). An empty fileName names the program. Throws
// EFileError "File not found '...'." when the file does not exist.
QString GetFileVersionText(const QString& fileName = QString());

// ---- Files and folders ------------------------------------------------------

// Names (not paths) of the files (no folders) in directory matching mask
// (wildcards, matched without regard to case), in the order the file system
// gives them.
QStringList GetFileNames(const QString& directory, const QString& mask);
// The same; with sort in ascending order of FileNumberPrefix (stable).
QStringList GetFileNamesSortedByNumber(const QString& directory, const QString& mask, bool sort);

// The integer before the first "-", or, when there is none, before the first
// "$"; -1 when there is neither or the text before it is not a number.
int FileNumberPrefix(const QString& name);

// Copies source to target when source exists, creating target's folder and
// replacing target (atomically). False when source does not exist. Throws
// EFileError naming the file when the copy fails.
bool CopyFileForceDir(const QString& source, const QString& target);
// Copies source to path as it is, made or emptied first, with no temporary
// file of its own: for a caller that names the temporary it copies to and
// puts it in place itself. The folder must be there. False when source does
// not exist; throws EFileError naming the file when the copy fails.
bool CopyFileContents(const QString& source, const QString& path);

// fileName with its extension (from the last '.' of its name on) replaced by
// extension, which carries its own dot.
QString ChangeFileExt(const QString& fileName, const QString& extension);

class TVLDirectory {
public:
    // Empty stays empty; with endWithSeparator a missing trailing '/' is
    // added, without it a trailing '/' is removed.
    static QString FormatPath(const QString& path, bool endWithSeparator);
    // Names of the files in path matching mask.
    static QStringList GetFilesInDirectory(const QString& path, const QString& mask);
};

// Numbered copies of earlier results, and register images on disk.
class TVLFile {
public:
    // Over the files "*" + fileName in path: the largest integer that the
    // part of the name before fileName parses to; 0 when none does.
    static int GetHighestOnlineNumber(const QString& path, const QString& fileName);

    // Keeps the earlier results of a file group that is about to be written
    // again: when any path/N(e) exists (N(e) = fileName with extension e),
    // each is renamed to path/<n>-N(e), one number n for the whole group, one
    // above the highest number any "-" + N(e) already carries. An existing
    // file is never replaced: when a target name is taken, the next free
    // number is used. Returns n, or 0 when nothing was there to keep.
    static int RenamePreviousFilesToTheNextOnlineNumber(const QString& path, const QString& fileName,
                                                        const QStringList& extensions);
    // The same, but into the sub-folder directory/<sequence> (created when
    // needed), numbered over the files already in it.
    static int RenamePreviousFilesToTheNextNumber(const QString& directory, const QString& fileName,
                                                  int sequence, const QStringList& extensions);

    // Reads a whole file into buffer from index 1 on (index 0 untouched), so
    // that the index is the recorder address. The buffer grows to file size
    // + 1 when it is not longer; a longer buffer keeps its length and its
    // bytes beyond the file. count gets the bytes read. False when the file
    // does not exist or cannot be read (the buffer is then unchanged).
    static bool ReadBinaryFileToBufferStartingFromIndex1(const QString& filePath, QByteArray& buffer,
                                                         int& count);
    static bool ReadBinaryFileToBufferStartingFromIndex1(const QString& filePath,
                                                         std::vector<uint8_t>& buffer, int& count);
    // The image's address a is the buffer's index a: it grows to the file's
    // size when shorter.
    static bool ReadBinaryFileToBufferStartingFromIndex1(const QString& filePath, TRegisterImage& image,
                                                         int& count);

    // Creates or replaces the file (atomically) with buffer[1] onwards, at
    // most count bytes and at most length - 1. True when count bytes were
    // written; false when fewer were available or the file could not be
    // written.
    static bool WriteBufferStartingFromIndex1ToBinaryFile(const QString& filePath, const QByteArray& buffer,
                                                          int count);
    static bool WriteBufferStartingFromIndex1ToBinaryFile(const QString& filePath,
                                                          const std::vector<uint8_t>& buffer, int count);
    static bool WriteBufferStartingFromIndex1ToBinaryFile(const QString& filePath, const TRegisterImage& image,
                                                          int count);
};

class TCompare {
public:
    // The first count bytes are equal (true for count 0).
    static bool CompareArrays(const void* a, const void* b, int count);
    // Same length and equal bytes.
    static bool CompareBuffers(const QByteArray& a, const QByteArray& b);
    static bool CompareBuffers(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
};

// ---- Thread-shared strings ---------------------------------------------------

// The lines shown by a log view, as TSyncedStringList::Update sees them.
class ILineSink {
public:
    virtual ~ILineSink() = default;
    virtual int LineCount() const = 0;
    virtual void Clear() = 0;
    virtual void Append(const QString& line) = 0;
};

// A list of strings that a worker thread fills while the main thread shows
// it. Every operation holds the list's lock for its whole run.
class TSyncedStringList {
public:
    explicit TSyncedStringList(int size = 0);

    void Add(const QString& text);
    // Empty for an index outside 0..Count()-1.
    QString Get(int index) const;
    int Count() const;
    void Clear2();

    // Brings a view up to date: when more than 1024 strings are held, the
    // ones the view already shows are dropped from the front and the view is
    // cleared; then every string the view does not show yet (from its line
    // count on) is appended to it. Call from the view's thread.
    void Update(ILineSink& view);
    // The same with the view's lines as a list.
    void Update(QStringList& viewLines);

private:
    mutable std::mutex FCritical;
    std::vector<QString> FData;
    int FCount = 0;
};

// ---- Chart axes ---------------------------------------------------------------

// One chart series as the vertical scaling sees it.
struct TAutoScaleSeries {
    std::span<const double> X;
    std::span<const double> Y;
    std::function<bool(qsizetype)> IsNull;  // empty: no null points
    bool Active = true;
    int AxisId = 0;  // the series' vertical axis
};

struct TAxisMinMax {
    int Axis = 0;
    double Min = 0;
    double Max = 0;
};

// The value range of each vertical axis over its active series inside the
// bottom axis' range [bottomMin, bottomMax]. A series counts from its first
// non-null point with x at or above bottomMin, when that x is not above
// bottomMax, up to the point before the first later point with x above
// bottomMax (or its last point); its smallest and largest non-null y there
// are merged per axis. Axes in order of first appearance; an axis without
// such a series is absent (it keeps its range).
std::vector<TAxisMinMax> AutoScaleVerticalAxes(const std::vector<TAutoScaleSeries>& series, double bottomMin,
                                               double bottomMax);
