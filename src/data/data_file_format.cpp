#include "data/data_file_format.h"

#include <pthread.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>
#if defined(__linux__)
#include <unistd.h>
#endif

#include "data/data_set.h"
#include "data/meta_template.h"
#include "data/row_text.h"
#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/format_helpers.h"
#include "foundation/general_type.h"
#include "foundation/parallel.h"
#include "foundation/global_variables.h"
#include "foundation/part_file_write.h"
#include "foundation/progress.h"
#include "foundation/recorder_files_setup.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "foundation/veltara_utils.h"

namespace {
const QString kTab = QStringLiteral("\t");
constexpr size_t kReadBlock = 1 << 20;
constexpr size_t kWriteBlock = 1 << 20;

bool IsBlankOrControl(unsigned char c)
{
    return c <= ' ';
}

// Removes characters of code 32 or below at both ends.
QString TrimControl(const QString& AText)
{
    qsizetype b = 0;
    qsizetype e = AText.size();
    while (b < e && AText[b].unicode() <= 32)
        ++b;
    while (e > b && AText[e - 1].unicode() <= 32)
        --e;
    return AText.mid(b, e - b);
}

// Text lines of a data file hold no control characters but the tab (line
// ends and the blanks and controls at both ends are trimmed off first).
bool HoldsControlBytes(const char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < 32 && c != '\t')
            return true;
    }
    return false;
}

void TrimBytes(const char*& p, size_t& n)
{
    while (n > 0 && IsBlankOrControl(static_cast<unsigned char>(*p))) {
        ++p;
        --n;
    }
    while (n > 0 && IsBlankOrControl(static_cast<unsigned char>(p[n - 1])))
        --n;
}

// Types whose data sets carry milliseconds in their time stamps.
bool HasMillisecondTimes(TLoggerType AType)
{
    switch (AType) {
    case TavikKestoNr:
    case TavikTiltNr:
    case PelluneTDNr:
    case PelluneTiltNr:
    case TavikTarvoActNr:
    case TavikTarvoHrtActNr:
    case PelluneCompassNr:
    case TavikQuelpActNr:
    case TavikKestoHrtActG2Nr:
    case PelluneRoderUsbNr:
    case TavikKestoActG2Nr:
        return true;
    default:
        return false;
    }
}

// Day-first, month-first or year-first, by the first of d, m, y in a format.
char DateOrderOf(const QString& AFormat)
{
    for (const QChar c : AFormat) {
        const char16_t u = c.toLower().unicode();
        if (u == u'd' || u == u'm' || u == u'y')
            return static_cast<char>(u);
    }
    return 'm';
}

// ---- Reading lines of a file in blocks

class TLineSource {
public:
    explicit TLineSource(const QString& APath) : FPath(APath), FFile(APath)
    {
        if (!FFile.open(QIODevice::ReadOnly))
            throw EFileError(QStringLiteral("%1 cannot be read: %2").arg(APath, FFile.errorString()));
        FBuffer.resize(kReadBlock);
        Fill();
        // A file whose first line ends in a CR alone has CR line ends
        // throughout; CR LF and LF files are split at LF.
        for (size_t i = 0; i < FEnd; ++i) {
            const char c = FBuffer[i];
            if (c == '\n')
                break;
            if (c == '\r') {
                FCrLines = i + 1 < FEnd && FBuffer[i + 1] != '\n';
                break;
            }
        }
    }

    // The next line without its line end; false at the end of the file.
    bool Next(const char*& ALine, size_t& ALength)
    {
        const char end = FCrLines ? '\r' : '\n';
        for (;;) {
            // The LF of a CR LF pair in a file of CR lines.
            if (FCrLines && FAfterCr && FStart < FEnd) {
                if (FBuffer[FStart] == '\n')
                    ++FStart;
                FAfterCr = false;
            }
            const char* begin = FBuffer.data() + FStart;
            const void* nl = std::memchr(begin, end, FEnd - FStart);
            if (nl) {
                const size_t len = static_cast<const char*>(nl) - begin;
                FStart += len + 1;
                FAfterCr = FCrLines;
                return Deliver(begin, len, true, ALine, ALength);
            }
            if (FEof) {
                if (FStart >= FEnd)
                    return false;
                const size_t len = FEnd - FStart;
                FStart = FEnd;
                return Deliver(begin, len, false, ALine, ALength);
            }
            Fill();
        }
    }

    int LineNumber() const { return FLineNumber; }
    // The last line delivered had its line end (false only for a last line
    // that stops without one).
    bool LineEnded() const { return FLineEnded; }
    bool Utf8() const { return FUtf8; }
    qint64 Size() const { return FFile.size(); }
    QString Decode(const char* AText, size_t ALength) const
    {
        return FUtf8 ? QString::fromUtf8(AText, static_cast<qsizetype>(ALength))
                     : DecodeWindows1252(AText, static_cast<qsizetype>(ALength));
    }

private:
    bool Deliver(const char* ABegin, size_t ALength, bool ALineEnd, const char*& ALine, size_t& ALengthOut)
    {
        // CR LF ends a line; a lone CR at the very end stays part of it.
        if (ALineEnd && ALength > 0 && ABegin[ALength - 1] == '\r')
            --ALength;
        if (FLineNumber == 0 && ALength >= 3 && static_cast<unsigned char>(ABegin[0]) == 0xEF &&
            static_cast<unsigned char>(ABegin[1]) == 0xBB && static_cast<unsigned char>(ABegin[2]) == 0xBF) {
            FUtf8 = true;
            ABegin += 3;
            ALength -= 3;
        }
        ++FLineNumber;
        FLineEnded = ALineEnd;
        ALine = ABegin;
        ALengthOut = ALength;
        return true;
    }

    void Fill()
    {
        if (FStart > 0) {
            std::memmove(FBuffer.data(), FBuffer.data() + FStart, FEnd - FStart);
            FEnd -= FStart;
            FStart = 0;
        }
        if (FEnd == FBuffer.size())
            FBuffer.resize(FBuffer.size() * 2);  // a line longer than the buffer
        const qint64 got = FFile.read(FBuffer.data() + FEnd, static_cast<qint64>(FBuffer.size() - FEnd));
        if (got < 0)
            throw EFileError(QStringLiteral("%1 cannot be read: %2").arg(FPath, FFile.errorString()));
        if (got == 0)
            FEof = true;
        FEnd += static_cast<size_t>(got);
    }

    QString FPath;
    QFile FFile;
    std::vector<char> FBuffer;
    size_t FStart = 0;
    size_t FEnd = 0;
    bool FEof = false;
    bool FUtf8 = false;
    bool FCrLines = false;  // lines end in a CR alone
    bool FAfterCr = false;  // the last line ended in a CR
    bool FLineEnded = true;
    int FLineNumber = 0;
};

// ---- Reading a file into a data set

class TDataFileReader {
public:
    TDataFileReader(TData& AData, TLineSource& ASource, const QString& APath, int AFileKind)
        : FData(AData), FSource(ASource), FPath(APath), FFileKind(AFileKind)
    {
    }

    void Run();

private:
    [[noreturn]] void Fail(int ALine, const QString& AWhat) const
    {
        throw EConvertError(QStringLiteral("%1, line %2: %3").arg(FPath).arg(ALine).arg(AWhat));
    }

    // A line with control bytes inside is binary, not a data file's text.
    void RequireText(const char* ALine, size_t ALength, int ALineNumber) const
    {
        const char* p = ALine;
        size_t n = ALength;
        TrimBytes(p, n);
        RequireTrimmedText(p, n, ALineNumber);
    }
    void RequireTrimmedText(const char* ALine, size_t ALength, int ALineNumber) const
    {
        if (HoldsControlBytes(ALine, ALength))
            Fail(ALineNumber, QStringLiteral("the file is not a data file (the line holds control characters)"));
    }

    int HeaderInt(const QString& AText, int ALine) const
    {
        int v = 0;
        if (!TryStrToInt(AText, v))
            Fail(ALine, QStringLiteral("'%1' is not a valid integer value").arg(AText));
        return v;
    }

    int DigitOf(QChar AChar, int ALine) const
    {
        if (AChar < QLatin1Char('0') || AChar > QLatin1Char('9'))
            Fail(ALine, QStringLiteral("'%1' is not a valid integer value").arg(AChar));
        return AChar.unicode() - u'0';
    }

    void ReadDatHeader();
    void ApplyHeaderLine(const QString& ALine, int ALineNumber);
    void ParseDataRow(const char* ALine, size_t ALength, int ALineNumber);
    TLoggerType GuessTypeFromFileName() const;
    void AddDefaultMeta();

    TData& FData;
    TLineSource& FSource;
    QString FPath;
    int FFileKind;

    TDatHeader FHeader;
    TChTType FChannels = DefaultChannelTable();
    QString FSubTitle;
    int FTrendNr = 1;
    std::string FFirstRow;
    int FFirstRowLine = 0;
    // A line without "#" ended the header (false: the file ends in it).
    bool FHeaderEnded = false;
    // The first row had its line end.
    bool FFirstRowEnded = true;

    // Row parsing state.
    char FSep = '\t';
    bool FTogether = true;
    QChar FDecimal = QLatin1Char('.');
    char FDecimalByte = '.';
    bool FDecimalAscii = true;
    TFormatSettings FReadSettings;
    std::unique_ptr<TRowDateTimeParser> FDateParser;
    std::vector<TRowValue> FValues;
    std::vector<std::pair<const char*, size_t>> FFields;
    std::string FDateText;
    int FRows = 0;
    // The row count of the first "#D" line with one (-1: none).
    qint64 FDeclaredRows = -1;
    // The header is one that always ends with its row count: a data set
    // header ("#B\tCreated:", meta lines), or it holds a "#D" line.
    bool FCountExpected = false;
};

// The count of the header that the online windows write before they append
// their rows as they come: the rows a file holds then are fewer.
constexpr qint64 kOpenEndedRowCount = 65535;

void TDataFileReader::Run()
{
    const char* line = nullptr;
    size_t length = 0;
    FHeader.GraphTypeNr = CurrentLogger().TypeNr();
    const bool any = FSource.Next(line, length);
    if (!any)
        throw EFileError(QStringLiteral("The data file %1 is empty").arg(FPath));
    const bool headerFile = any && std::memchr(line, '#', length) != nullptr;
    RequireText(line, length, FSource.LineNumber());

    // The header stops inside a line: it is cut short, whatever it holds.
    bool headerCut = false;
    if (headerFile) {
        GetDefaultDatHeader(FHeader);
        FCountExpected = length >= 11 && std::memcmp(line, "#B\tCreated:", 11) == 0;
        ReadDatHeader();
        headerCut = !FHeaderEnded && !FSource.LineEnded();
        // The data set writers end the header with its row count: a data set
        // header without it is a file cut short, never a file without rows.
        if (FDeclaredRows < 0 && FCountExpected)
            throw EConvertError(QStringLiteral("%1: the header holds no row count (its \"#D Data:\" line); the file "
                                               "is cut short or damaged")
                                    .arg(FPath));
        // The last value of the first row tells the decimal separator.
        if (!FFirstRow.empty()) {
            const size_t lastSep = FFirstRow.rfind(FHeader.FieldSeparator.toLatin1());
            const std::string last = lastSep == std::string::npos ? FFirstRow : FFirstRow.substr(lastSep + 1);
            if (last.find('.') != std::string::npos)
                FHeader.DatDecimalSeparator = QLatin1Char('.');
            else if (last.find(',') != std::string::npos)
                FHeader.DatDecimalSeparator = QLatin1Char(',');
        }
        FReadSettings = DatHeaderToFormatSettings(FHeader);
    } else {
        GetDefaultDatHeader(FHeader);
        FHeader.GraphTypeNr = GuessTypeFromFileName();
        const QString first = any ? FSource.Decode(line, length) : QString();
        if (!MatchLegacyDataRow(first, FHeader))
            throw EFileError(QStringLiteral("Data-file/PC settings mismatch\r") + FPath);
        // Only files in the PC's own format are accepted, and read in it.
        FReadSettings = DataFormatSettings();
        FFirstRow.assign(line, length);
        FFirstRowLine = FSource.LineNumber();
        FFirstRowEnded = FSource.LineEnded();
    }

    if (FData.MetaCount() == 0)
        AddDefaultMeta();

    FSep = FHeader.FieldSeparator == QLatin1Char(' ') ? ' ' : '\t';
    FTogether = FHeader.DateAndTimeTogether;
    FDecimal = FHeader.DatDecimalSeparator;
    FDecimalAscii = !FDecimal.isNull() && FDecimal.unicode() < 128;
    FDecimalByte = FDecimalAscii ? static_cast<char>(FDecimal.unicode()) : '\0';
    FReadSettings.DecimalSeparator = FDecimal;
    FReadSettings.LongTimeFormat = QStringLiteral("hh:nn:ss") + FDecimal + QStringLiteral("zzz");
    FDateParser = std::make_unique<TRowDateTimeParser>(FReadSettings);

    IProgressWindow& progress = MF();
    auto rowDone = [&] {
        ++FRows;
        if (FRows == 100 || FRows == 1000 || FRows % 10000 == 0) {
            progress.ExecuteUpdLine(FRows);
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
        }
    };
    // Every writer ends each row with its line end, so a row that has it is
    // whole, whatever its field count (the conversion's row of the value the
    // recorder still held in RAM has only its own; a missing or empty cell
    // is a null value). Only a last line without its line end can be cut:
    // it is never read as whole; the rows before it are.
    int cutLine = 0;  // the last line was cut (its line), not read
    auto parseRow = [&](const char* ALine, size_t ALength, int ALineNumber, bool AEnded) {
        const char* p = ALine;
        size_t n = ALength;
        TrimBytes(p, n);
        if (n == 0)
            return;  // blank lines are no rows
        if (!AEnded) {
            // The file's last line.
            RequireTrimmedText(p, n, ALineNumber);
            cutLine = ALineNumber;
            return;
        }
        const int count = FData.DataCount2();
        ParseDataRow(ALine, ALength, ALineNumber);
        if (FData.DataCount2() != count)
            rowDone();
    };
    if (FHeaderEnded || !headerFile)
        parseRow(FFirstRow.data(), FFirstRow.size(), FFirstRowLine, FFirstRowEnded);
    while (FSource.Next(line, length))
        parseRow(line, length, FSource.LineNumber(), FSource.LineEnded());

    // A header cut inside a line is refused; a whole one without a row is an
    // empty set (a heart recorder's .HAT without ECG, an online file stopped
    // before its first reading), said only where its count promised rows.
    if (headerCut)
        throw EConvertError(QStringLiteral("%1 ends in its header, before any row; it is cut short or damaged")
                                .arg(FPath));
    const bool counted = FDeclaredRows > 0 && FDeclaredRows != kOpenEndedRowCount;
    if (FRows == 0 && cutLine > 0)
        throw EConvertError(QStringLiteral("%1 ends inside its only row (line %2): no whole row is left; the "
                                           "file is cut short or damaged")
                                .arg(FPath)
                                .arg(cutLine));
    // The count only sizes the data set: fewer rows open, said once (a
    // file cut at a row's end, or a window copy of an earlier version).
    // More rows are normal: appended chunks leave the first chunk's count.
    QString notice;
    if (cutLine > 0)
        notice = QStringLiteral("%1 ends inside its last row (line %2), as a file cut off while it was written does; "
                                "the %3 rows before it were read.")
                     .arg(FPath)
                     .arg(cutLine)
                     .arg(FRows);
    if (counted && FRows < FDeclaredRows) {
        if (notice.isEmpty())
            notice = QStringLiteral("%1: the header counts %2 rows, the file holds %3; it may be cut short. The %3 "
                                    "rows it holds were read.")
                         .arg(FPath)
                         .arg(FDeclaredRows)
                         .arg(FRows);
        else
            notice += QStringLiteral(" The header counts %1 rows.").arg(FDeclaredRows);
    }
    FData.SetReadWarning(notice);
    // An empty set still has row storage, the chart and table bind it.
    if (FData.Capacity() == 0)
        FData.SetArrays(0);
    FData.ApplyMeta(FData);
}

void TDataFileReader::ReadDatHeader()
{
    const char* line = nullptr;
    size_t length = 0;
    while (FSource.Next(line, length)) {
        RequireText(line, length, FSource.LineNumber());
        if (!std::memchr(line, '#', length)) {
            FHeaderEnded = true;
            FFirstRowEnded = FSource.LineEnded();
            const char* p = line;
            size_t n = length;
            TrimBytes(p, n);
            FFirstRow.assign(p, n);
            FFirstRowLine = FSource.LineNumber();
            return;
        }
        ApplyHeaderLine(TrimControl(FSource.Decode(line, length)), FSource.LineNumber());
    }
}

void TDataFileReader::ApplyHeaderLine(const QString& line, int lineNumber)
{
    auto has = [&](const char* key) { return line.contains(QLatin1StringView(key)); };
    const QStringList fields = SplitByChar(line, QLatin1Char('\t'));
    const QString value = line.mid(line.indexOf(QLatin1Char(':')) + 2);
    const QChar last = line.isEmpty() ? QChar() : line.back();
    auto field = [&](int k) { return k < fields.size() ? fields.at(k) : QString(); };
    static const char* const kChannelKeys[9] = {"#9\t", "#10", "#14", "#18", "#22", "#23", "#24", "#25", "#32"};
    auto note = [&](const QString& text) { FHeader.ExtraHeader += text; };
    const bool one3 = field(2) == QLatin1StringView("1");

    if (has("#1\t")) {
        const QString letters = LettersOnly(field(static_cast<int>(fields.size()) - 1).toUpper());
        if (letters == QLatin1StringView("V")) {
            FHeader.GraphTypeNr = TavikQuelpHRTNr;
        } else {
            for (int t = 0; t < LoggerTypeCount; ++t) {
                if (letters == QLatin1StringView(LoggerTypeTable[t].Letter)) {
                    FHeader.GraphTypeNr = static_cast<TLoggerType>(t);
                    break;
                }
            }
        }
    } else if (has("#2\t")) {
        FHeader.DateAndTimeTogether = last == QLatin1Char('1');
    } else if (has("#4\t")) {
        FHeader.NrOfChannels = static_cast<int16_t>(DigitOf(last, lineNumber));
    } else if (has("#5\t")) {
        FHeader.FieldSeparator = last == QLatin1Char('1') ? QLatin1Char(' ') : QLatin1Char('\t');
    } else if (has("#6\t")) {
        FHeader.DatDecimalSeparator = last == QLatin1Char('1')   ? QLatin1Char('.')
                                      : last == QLatin1Char('0') ? QLatin1Char(',')
                                                                 : last;
    } else if (field(0) == QLatin1StringView("#7")) {
        if (fields.size() == 4) {
            const QString s = field(3);
            if (s == QLatin1StringView("1"))
                FHeader.DatDateSeparator = QLatin1Char('/');
            else if (s == QLatin1StringView("2"))
                FHeader.DatDateSeparator = QLatin1Char('-');
            else if (s == QLatin1StringView("0"))
                FHeader.DatDateSeparator = QLatin1Char('.');
            else if (s.size() == 1)
                FHeader.DatDateSeparator = s[0];
            const QString sep = FHeader.DatDateSeparator;
            const QString order = field(2);
            if (order == QLatin1StringView("1"))
                FHeader.DatShortDateFormat = QStringLiteral("mm") + sep + QStringLiteral("dd") + sep + QStringLiteral("yy");
            else if (order == QLatin1StringView("0"))
                FHeader.DatShortDateFormat = QStringLiteral("dd") + sep + QStringLiteral("mm") + sep + QStringLiteral("yy");
            else
                FHeader.DatShortDateFormat = order;
        } else if (fields.size() == 3 && field(2).size() == 1) {
            FHeader.DatDateSeparator = field(2)[0];
        }
    } else if (field(0) == QLatin1StringView("#8")) {
        if (fields.size() == 3) {
            const QString s = field(2);
            if (s == QLatin1StringView("1"))
                FHeader.DatTimeSeparator = QLatin1Char('.');
            else if (s == QLatin1StringView("0"))
                FHeader.DatTimeSeparator = QLatin1Char(':');
            else if (s.size() == 1)
                FHeader.DatTimeSeparator = s[0];
        }
    } else {
        // The first key of the list that the line holds decides.
        auto firstOf = [&](std::initializer_list<const char*> keys) {
            for (const char* k : keys)
                if (has(k))
                    return QString::fromLatin1(k);
            return QString();
        };
        const QString key = firstOf({"#9\t", "#10", "#11", "#12", "#13", "#14", "#17", "#18", "#19", "#20\t",
                                     "#21", "#22", "#23", "#24", "#25", "#26", "#27", "#28", "#29", "#30\t",
                                     "#31", "#32", "#D", "##"});
        int channel = -1;
        for (int k = 0; k < 9; ++k)
            if (key == QLatin1StringView(kChannelKeys[k]))
                channel = k;
        if (channel >= 0) {
            const QStringList parts = SplitByChar(value, QLatin1Char('\t'));
            TChT& c = FChannels[static_cast<size_t>(channel)];
            c.C = parts.value(0);
            c.T = parts.value(1);
            QString rest;
            for (qsizetype k = 2; k < parts.size(); ++k)
                rest += (k > 2 ? kTab : QString()) + parts.at(k);
            c.N = rest.isEmpty() ? 0 : static_cast<uint8_t>(DigitOf(rest[0], lineNumber));
            c.I = rest.size() >= 3 && rest[2] == QLatin1Char('2');
            if (channel == 1) {
                if (FChannels[1].T.startsWith(QLatin1Char('S'), Qt::CaseInsensitive))
                    FChannels[1].L = 3;
                if (FChannels[0].T.startsWith(QLatin1Char('P'), Qt::CaseInsensitive))
                    FChannels[0].L = 2;
            }
        } else if (key == QLatin1StringView("#11")) {
            if (last == QLatin1Char('1'))
                note(QStringLiteral("-Reconverted"));
        } else if (key == QLatin1StringView("#12")) {
            if (last == QLatin1Char('1'))
                note(QStringLiteral("- No Pressure Temp. Cor."));
        } else if (key == QLatin1StringView("#13")) {
            if (one3)
                note(QStringLiteral("- Pressure Offset Cor."));
        } else if (key == QLatin1StringView("#17")) {
            if (one3)
                note(QStringLiteral("- Salinity offset corr:") + field(3));
        } else if (key == QLatin1StringView("#19")) {
            const QStringList parts = SplitByChar(value, QLatin1Char('\t'));
            for (int k = 0; k < 4 && k < parts.size(); ++k)
                if (!parts.at(k).isEmpty())
                    FChannels[static_cast<size_t>(k)].L = static_cast<uint8_t>(DigitOf(parts.at(k)[0], lineNumber));
        } else if (key == QLatin1StringView("#20\t")) {
            FSubTitle = value;
        } else if (key == QLatin1StringView("#21")) {
            if (one3)
                note(QStringLiteral("- Temperature Offset Cor."));
        } else if (key == QLatin1StringView("#26")) {
            note(QStringLiteral("- Linear Salinity adj."));
        } else if (key == QLatin1StringView("#27")) {
            note(QStringLiteral("- Linear Press. adj."));
        } else if (key == QLatin1StringView("#28")) {
            note(QStringLiteral("- OCR Lin. Press. Calc."));
        } else if (key == QLatin1StringView("#29")) {
            note(QStringLiteral("- Time linear adj."));
        } else if (key == QLatin1StringView("#30\t")) {
            FTrendNr = HeaderInt(value, lineNumber);
            FHeader.TrendTypeNr = static_cast<uint8_t>(FTrendNr);
        } else if (key == QLatin1StringView("#31")) {
            if (one3)
                note(QStringLiteral("- Salinity load corr:") + field(3) + QStringLiteral(";") + field(4));
        } else if (key == QLatin1StringView("#D")) {
            FCountExpected = true;
            FData.AddMeta(line);
            if (fields.size() > 2) {
                // The count sizes the data set; a damaged count cannot claim
                // more rows than the file has bytes.
                const qint64 count = HeaderInt(field(2), lineNumber);
                if (FDeclaredRows < 0)
                    FDeclaredRows = count;
                const qint64 limit = FSource.Size() / 4 + 1;
                FData.SetArrays(static_cast<int>(std::min(count, limit)));
            }
        } else if (key == QLatin1StringView("##")) {
            FCountExpected = true;
            FData.AddMeta(line);
            if (field(1) == QLatin1StringView("Series"))
                FData.SetSeriesCount(FData.SeriesCount() + 1);
        }
    }
}

TLoggerType TDataFileReader::GuessTypeFromFileName() const
{
    const TLoggerType current = CurrentLogger().TypeNr();
    const QString name = QFileInfo(FPath).completeBaseName().toUpper();
    int candidates = 0;
    TLoggerType found = current;
    for (int t = 0; t < LoggerTypeCount; ++t) {
        const QLatin1StringView letter(LoggerTypeTable[t].Letter);
        if ((!letter.isEmpty() && name.contains(letter)) ||
            (current == TavikQuelpHRTNr && name.contains(QLatin1Char('V')))) {
            ++candidates;
            found = static_cast<TLoggerType>(t);
        }
    }
    return candidates == 1 ? found : current;
}

void TDataFileReader::AddDefaultMeta()
{
    const TLoggerType type = FHeader.GraphTypeNr;
    const bool layout = (type >= TavikTiltNr && type <= TavikGeoMagNr) ||
                        ((type == PelluneCTDnr || type == TavikKestoHrtActivityNr || type == TavikKestoActivityNr ||
                          type == PelluneTiltNr || type == TavikTarvoActNr || type == TavikTarvoHrtActNr ||
                          type == PelluneCompassNr || type == TavikQuelpActNr || type == TavikKestoHrtActG2Nr ||
                          type == TavikKestoActG2Nr) &&
                         FFileKind != 11);
    // No recorder type of this program is a pasteurisation type, so the
    // default meta never carries PU settings.
    FData.Legacy(QFileInfo(FPath).completeBaseName() + FHeader.ExtraHeader, FSubTitle, type,
                 CurrentLogger().SequenceNumber(), CurrentLogger().SerialNumber(), FTrendNr, FChannels,
                 FHeader.NrOfChannels, FFileKind, layout, false, false, QString(), QString(), QString(), QString());
}

void TDataFileReader::ParseDataRow(const char* ALine, size_t ALength, int ALineNumber)
{
    const char* line = ALine;
    size_t n = ALength;
    TrimBytes(line, n);
    if (n == 0)
        return;
    RequireTrimmedText(line, n, ALineNumber);

    // Fields: a separator is appended; when the rest starts with a
    // separator (an empty field) the whole rest is the last field.
    FFields.clear();
    size_t i = 0;
    while (i <= n) {
        if (i == n || line[i] == FSep) {
            const char* p = line + i;
            size_t len = n - i;
            TrimBytes(p, len);
            FFields.emplace_back(p, len);
            break;
        }
        const void* q = std::memchr(line + i, FSep, n - i);
        const size_t end = q ? static_cast<size_t>(static_cast<const char*>(q) - line) : n;
        const char* p = line + i;
        size_t len = end - i;
        TrimBytes(p, len);
        FFields.emplace_back(p, len);
        i = end + 1;
    }
    auto fieldAt = [&](size_t k) {
        return k < FFields.size() ? FFields[k] : std::pair<const char*, size_t>(line + n, 0);
    };
    auto contains = [](const std::pair<const char*, size_t>& f, char c) {
        return f.second > 0 && std::memchr(f.first, c, f.second) != nullptr;
    };

    // Number: empty, "_", not an integer or negative gives none (stored as 0).
    TRowNumber number;
    {
        const auto f = fieldAt(0);
        int64_t v = 0;
        if (f.second > 0 && !contains(f, '_') && ParseRowInt(f.first, f.second, v) && v >= 0)
            number = v;
    }

    // Date and time.
    TDateTime when = 0;
    size_t firstValue = 0;
    bool parsed = false;
    if (FTogether) {
        const auto f = fieldAt(1);
        parsed = FDateParser->Parse(f.first, f.second, when, FSource.Utf8());
        if (!parsed)
            FDateText.assign(f.first, f.second);
        firstValue = 2;
    } else {
        const auto d = fieldAt(1);
        const auto t = fieldAt(2);
        FDateText.assign(d.first, d.second);
        FDateText.push_back(' ');
        FDateText.append(t.first, t.second);
        parsed = FDateParser->Parse(FDateText.data(), FDateText.size(), when, FSource.Utf8());
        firstValue = 3;
    }
    if (!parsed)
        Fail(ALineNumber, QStringLiteral("'%1' is not a valid date and time")
                              .arg(FSource.Decode(FDateText.data(), FDateText.size())));

    FValues.clear();
    for (size_t k = firstValue; k < FFields.size(); ++k) {
        auto f = FFields[k];
        if (contains(f, '"')) {
            if (f.second < 3) {
                FValues.emplace_back();
                continue;
            }
            f.first += 1;
            f.second -= 2;
        }
        if (f.second == 0 || contains(f, '_')) {
            FValues.emplace_back();
            continue;
        }
        double v = 0;
        bool ok = false;
        if (!FDecimalAscii) {
            const QString text = FSource.Decode(f.first, f.second);
            if (text.contains(FDecimal) || text.contains(QLatin1Char('E')) || text.contains(QLatin1Char('e'))) {
                ok = TryStrToFloat(text, v, FReadSettings);
            } else {
                qint64 iv = 0;
                ok = TryStrToInt64(text, iv);
                v = static_cast<double>(iv);
            }
        } else if (contains(f, FDecimalByte) || contains(f, 'E') || contains(f, 'e')) {
            ok = ParseRowFloat(f.first, f.second, FDecimalByte, v);
        } else {
            int64_t iv = 0;
            ok = ParseRowInt(f.first, f.second, iv);
            v = static_cast<double>(iv);
        }
        if (!ok)
            Fail(ALineNumber,
                 QStringLiteral("'%1' is not a valid number").arg(FSource.Decode(f.first, f.second)));
        FValues.emplace_back(v);
    }
    FData.Add2Graph(number, when, std::span<const TRowValue>(FValues.data(), FValues.size()));
}

// ---- Writing

// The header lines of the data set; AAssign gives the header of a file the
// online windows fill themselves.
QStringList DataSetHeader(const TData& AData, const QString& AFieldSeperator, const TFormatSettings& AFormat,
                          bool ATogether, bool AAssign)
{
    const bool tab = AFieldSeperator == kTab;
    QStringList h;
    h << QStringLiteral("#B\tCreated:\t") + FormatDateTime(QStringLiteral("ddddd tt"), Now(), AFormat);
    h << QStringLiteral("##\tVersion\t") + ApplicationName(ApplicationType()) + kTab + DataFileVersionText();
    h << QStringLiteral("#5\tField separation:\t") + (tab ? QStringLiteral("0") : QStringLiteral("1"));
    if (AAssign)
        h << QStringLiteral("#2\tDate & Time:\t") + (tab ? QStringLiteral("1") : QStringLiteral("0"));
    else
        h << QStringLiteral("#2\tDate & Time:\t") + (ATogether ? QStringLiteral("1") : QStringLiteral("0"));
    h << QStringLiteral("#6\tDecimal point:\t") + AFormat.DecimalSeparator;
    h << QStringLiteral("#7\tDate def.:\t") + AFormat.ShortDateFormat + kTab + AFormat.DateSeparator;
    h << QStringLiteral("#8\tTime def.:\t") + AFormat.TimeSeparator;
    for (int k = 0; k < AData.AxesCount(); ++k) {
        const TAxis a = AData.GetAxis(k);
        h << QStringLiteral("##\tAxis\t") + QString::number(a.FID) + kTab + a.FCaption + kTab +
                 ColorToString(a.FColor) + kTab + (a.FInverted ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    }
    for (int k = 0; k < AData.SeriesInfoCount(); ++k) {
        const TSeries s = AData.GetSeries(k);
        h << QStringLiteral("##\tSeries\t") + QString::number(s.FID) + kTab + s.FCaption + kTab +
                 ColorToString(s.FColor) + kTab + QString::number(s.FAxisID) + kTab + s.FColumnCaption + kTab +
                 QString::number(s.FDecimals);
    }
    const TRecorder& r = AData.Recorder2();
    h << QStringLiteral("##\tRecorder\t") + QString::number(r.FSequence) + kTab + TypeName(r.FType) + kTab +
             QString::number(r.FSerial);
    h << QStringLiteral("##\tChart\t") + AData.Caption() + kTab + AData.SubTitle();
    if (AData.HistogramSet())
        h << QStringLiteral("##\tHistogram Setting\t") + QString::number(AData.HistogramSetting2());
    if (AData.MsIntervalSet())
        h << QStringLiteral("#35\tMS interval\t") + QString::number(AData.MsInterval());
    if (AData.FrequencyHzSet())
        h << QStringLiteral("#36\tFrequency Hz\t") + QString::number(AData.FrequencyHz());
    if (AAssign) {
        h << QStringLiteral("#D\tData:\t65535");
    } else {
        QString d = QStringLiteral("#D\tData:\t") + QString::number(AData.DataCount2());
        if (AData.DataCount2() > 0) {
            const QString f = QStringLiteral("ddddd tt");
            d += kTab + FormatDateTime(f, AData.ReadDate(0), AFormat) + kTab +
                 FormatDateTime(f, AData.ReadDate(AData.DataCount2() - 1), AFormat);
        }
        h << d;
    }
    return h;
}

// The header as file bytes: Windows-1252, or UTF-8 after a byte-order mark
// when a caption holds a character Windows-1252 lacks.
QByteArray EncodeHeader(const QStringList& ALines, bool& AUtf8)
{
    QString text;
    for (const QString& l : ALines)
        text += l + QStringLiteral("\r\n");
    bool lossless = true;
    QByteArray bytes = EncodeWindows1252(text, &lossless);
    AUtf8 = !lossless;
    if (AUtf8)
        bytes = QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
    return bytes;
}

// Text made in memory: bytes and their count.
struct TRowText {
    std::unique_ptr<char[]> Bytes;
    size_t Size = 0;
};

// Rows are formatted straight into one large block, which goes to the
// device whenever it is full; or, without a device, into a block that grows
// to hold the whole text.
class TRowWriter {
public:
    TRowWriter(QIODevice& ADevice, const QString& APath) : TRowWriter(&ADevice, APath, kWriteBlock) {}
    // Collects the text in memory, from room for AExpected bytes.
    explicit TRowWriter(size_t AExpected) : TRowWriter(nullptr, QString(), std::max<size_t>(AExpected, 4096)) {}

    // Any number of bytes; a large piece goes to the device as it is.
    void Write(const char* AData, size_t ALength)
    {
        if (FDevice && ALength >= FBlock) {
            Flush();
            WriteDevice(AData, ALength);
            return;
        }
        std::memcpy(Reserve(ALength), AData, ALength);
        FPos += ALength;
    }
    // Where the next bytes go, with room for at least ABytes; Commit then
    // takes the end of what was written there.
    char* Reserve(size_t ABytes)
    {
        if (Room() >= ABytes)
            return FPos;
        const size_t used = Used();
        if (FDevice) {
            Flush();
            if (FSize >= ABytes)
                return FPos;
            Resize(ABytes, 0);
        } else {
            Resize(std::max(2 * FSize, used + ABytes), used);
        }
        return FPos;
    }
    void Commit(char* AEnd)
    {
        FPos = AEnd;
        if (FDevice && Used() >= FBlock)
            Flush();
    }
    void Flush()
    {
        if (!FDevice)
            return;
        WriteDevice(FBuffer.get(), Used());
        FPos = FBuffer.get();
    }
    // Appends ASource from byte AFrom to its end to the device by the
    // system's own file-to-file copy, the bytes never passing through this
    // process. False, with nothing written, where that cannot be done (no
    // file device, a system without it, files it cannot copy between); the
    // caller then copies through memory.
    bool AppendFile(QFileDevice& ASource, qint64 AFrom)
    {
#if defined(__linux__)
        auto* target = qobject_cast<QFileDevice*>(FDevice);
        if (!target)
            return false;
        Flush();
        if (!target->flush())
            throw EFileError(QStringLiteral("%1 cannot be written: %2").arg(FPath, target->errorString()));
        const int in = ASource.handle();
        const int out = target->handle();
        if (in < 0 || out < 0)
            return false;
        const qint64 size = ASource.size();
        const off64_t start = static_cast<off64_t>(AFrom);
        off64_t from = start;
        off64_t to = static_cast<off64_t>(target->pos());
        while (from < size) {
            const ssize_t n = copy_file_range(in, &from, out, &to, static_cast<size_t>(size - from), 0);
            if (n > 0)
                continue;
            if (n < 0 && errno == EINTR)
                continue;
            if (from == start && n < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP))
                return false;
            throw EFileError(QStringLiteral("%1 cannot be written: %2").arg(FPath, QString::fromLocal8Bit(std::strerror(errno))));
        }
        // The device's own position follows the bytes the system wrote.
        if (!target->seek(static_cast<qint64>(to)))
            throw EFileError(QStringLiteral("%1 cannot be written: %2").arg(FPath, target->errorString()));
        return true;
#else
        (void)ASource;
        (void)AFrom;
        return false;
#endif
    }
    // The text collected in memory.
    TRowText TakeText()
    {
        const size_t size = Used();
        TRowText text{std::move(FBuffer), size};
        FSize = 0;
        FPos = nullptr;
        return text;
    }

private:
    TRowWriter(QIODevice* ADevice, const QString& APath, size_t ABlock)
        : FDevice(ADevice),
          FPath(APath),
          FBlock(ABlock),
          FSize(ADevice ? ABlock + 4096 : ABlock),
          FBuffer(new char[FSize]),
          FPos(FBuffer.get())
    {
    }
    size_t Used() const { return static_cast<size_t>(FPos - FBuffer.get()); }
    size_t Room() const { return FSize - Used(); }
    // A buffer of ASize bytes that keeps the first AKeep.
    void Resize(size_t ASize, size_t AKeep)
    {
        std::unique_ptr<char[]> buffer(new char[ASize]);
        std::memcpy(buffer.get(), FBuffer.get(), AKeep);
        FBuffer = std::move(buffer);
        FSize = ASize;
        FPos = FBuffer.get() + AKeep;
    }
    void WriteDevice(const char* AData, size_t ALength)
    {
        if (ALength == 0)
            return;
        if (!WriteWhole(*FDevice, AData, static_cast<qint64>(ALength)))
            throw EFileError(QStringLiteral("%1 cannot be written: %2").arg(FPath, FDevice->errorString()));
    }

    QIODevice* FDevice;
    QString FPath;
    size_t FBlock;
    size_t FSize;
    std::unique_ptr<char[]> FBuffer;
    char* FPos;
};

// How the rows of a data set are written: the field separator, the date and
// time formats and the decimal separator.
struct TRowLayout {
    const std::string& Sep;
    const TFormatSettings& Format;
    bool Together;
    bool Utf8;
};

// The rows of a data set as FormatRows reads them.
class TSetRows {
public:
    explicit TSetRows(const TData& AData) : FData(AData) {}
    int Series() const { return FData.SeriesCount(); }
    int Decimals(int j) const { return FData.GetDecimals(j); }
    uint32_t Number(int i) const { return FData.Numbers()[static_cast<size_t>(i)]; }
    TDateTime Date(int i) const { return FData.ReadDate(i); }
    bool Stored(int j, int i) const { return static_cast<size_t>(i) < FData.YValue(j).size(); }
    double Value(int j, int i) const { return FData.YValue(j)[static_cast<size_t>(i)]; }
    bool Null(int j, int i) const { return FData.IsNull(j, i); }

private:
    const TData& FData;
};

// Some rows of a data set, read where they stand in the set's arrays: the
// columns' storage as it was when the block was made, which the set keeps
// until it is told the rows change (IRowObserver::RowsChanging).
struct TRowBlock {
    struct TColumn {
        const double* Values = nullptr;
        size_t Stored = 0;  // a series may hold fewer rows than the set
        const uint8_t* Nulls = nullptr;
        size_t Flagged = 0;  // rows past its flags are null
        int Decimals = 0;
    };
    int From = 0;
    int To = 0;
    const uint32_t* Numbers = nullptr;
    const double* Dates = nullptr;
    std::vector<TColumn> Columns;
    // The parts of the set's arrays the rows after the block will take.
    std::vector<std::pair<const void*, size_t>> Ahead;

    int Series() const { return static_cast<int>(Columns.size()); }
    int Decimals(int j) const { return Columns[static_cast<size_t>(j)].Decimals; }
    uint32_t Number(int i) const { return Numbers[i]; }
    TDateTime Date(int i) const { return Dates[i]; }
    bool Stored(int j, int i) const { return static_cast<size_t>(i) < Columns[static_cast<size_t>(j)].Stored; }
    double Value(int j, int i) const { return Columns[static_cast<size_t>(j)].Values[i]; }
    bool Null(int j, int i) const
    {
        const TColumn& c = Columns[static_cast<size_t>(j)];
        return static_cast<size_t>(i) >= c.Flagged || c.Nulls[i] != 0;
    }
};

// Rows AFrom .. ATo - 1 of ARows.
template <typename TRows>
void FormatRows(TRowWriter& AOut, const TRows& ARows, const TRowLayout& ALayout, int AFrom, int ATo)
{
    const TFormatSettings& format = ALayout.Format;
    const bool together = ALayout.Together;
    TRowDateTimeFormatter date(together ? QStringLiteral("ddddd tt") : QStringLiteral("ddddd"), format,
                               ALayout.Utf8);
    TRowDateTimeFormatter time(QStringLiteral("tt"), format, ALayout.Utf8);
    const int series = ARows.Series();
    const char decimalSeparator = FastDecimalSeparator(format);
    const char* sep = ALayout.Sep.data();
    const size_t sepLength = ALayout.Sep.size();
    const size_t nullLength = std::strlen(NullTextValue);
    // A separator, or a separator and the null text, is copied as a fixed
    // kShortText bytes (a few moves, not a library call) and the row goes on
    // after its real length; the row's room has the bytes to spare.
    constexpr size_t kShortText = 16;
    const bool shortTexts = sepLength + nullLength <= kShortText;
    char shortSep[kShortText] = {};
    char shortSepNull[kShortText] = {};
    if (shortTexts) {
        std::memcpy(shortSep, sep, sepLength);
        std::memcpy(shortSepNull, sep, sepLength);
        std::memcpy(shortSepNull + sepLength, NullTextValue, nullLength);
    }
    auto putSep = [&](char* APos) {
        if (shortTexts)
            std::memcpy(APos, shortSep, kShortText);
        else
            std::memcpy(APos, sep, sepLength);
        return APos + sepLength;
    };
    // The most one row takes when every field has its fast form; a field
    // that does not goes through a text of its own.
    const size_t rowBytes = 10 + 2 + sepLength * (2 + static_cast<size_t>(series)) + date.MaxBytes() +
                            time.MaxBytes() + static_cast<size_t>(series) * std::max(MaxFastValueBytes, nullLength) +
                            kShortText;
    std::string slow;
    auto writeSlow = [&](char*& APos) {
        AOut.Commit(APos);
        AOut.Write(slow.data(), slow.size());
        slow.clear();
        APos = AOut.Reserve(rowBytes);
    };
    auto writeTime = [&](char*& APos, TRowDateTimeFormatter& AFormatter, TDateTime AWhen) {
        if (char* end = AFormatter.Write(APos, AWhen)) {
            APos = end;
            return;
        }
        AFormatter.Append(slow, AWhen);
        writeSlow(APos);
    };
    for (int i = AFrom; i < ATo; ++i) {
        char* p = AOut.Reserve(rowBytes);
        p = std::to_chars(p, p + 10, ARows.Number(i)).ptr;
        p = putSep(p);
        const TDateTime when = ARows.Date(i);
        writeTime(p, date, when);
        if (!together) {
            p = putSep(p);
            writeTime(p, time, when);
        }
        for (int j = 0; j < series; ++j) {
            const bool stored = ARows.Stored(j, i);
            const double v = stored ? ARows.Value(j, i) : 0;
            if (!stored || ARows.Null(j, i) || v > NullThreshold) {
                if (shortTexts) {
                    std::memcpy(p, shortSepNull, kShortText);
                } else {
                    std::memcpy(p, sep, sepLength);
                    std::memcpy(p + sepLength, NullTextValue, nullLength);
                }
                p += sepLength + nullLength;
                continue;
            }
            p = putSep(p);
            if (char* end = WriteFixedValueFast(p, v, ARows.Decimals(j), decimalSeparator)) {
                p = end;
            } else {
                AppendFixedValue(slow, v, ARows.Decimals(j), format);
                writeSlow(p);
            }
        }
        *p++ = '\r';
        *p++ = '\n';
        AOut.Commit(p);
    }
}

// Rows per block formatted by one thread, and the blocks formatted at once
// per thread before they are written: a large set takes the machine's cores
// while the text held in memory stays a few blocks per core.
constexpr int kRowsPerBlock = 16384;
constexpr int kBlocksPerThread = 2;

// About the bytes of ARows rows of ASeries values: most rows take fewer.
size_t ExpectedTextSize(int ASeries, int ARows)
{
    return static_cast<size_t>(ARows) * (32 + 10 * static_cast<size_t>(std::max(ASeries, 0)));
}

// Rows AFrom .. DataCount2 - 1 of the set.
void WriteRows(TRowWriter& AOut, const TData& AData, const TRowLayout& ALayout, int AFrom = 0)
{
    const TSetRows source(AData);
    const int rows = AData.DataCount2();
    const unsigned threads = WorkerThreadCount();
    if (threads <= 1 || rows - AFrom <= 2 * kRowsPerBlock) {
        FormatRows(AOut, source, ALayout, AFrom, rows);
        AOut.Flush();
        return;
    }
    // The rows in rounds of blocks; the blocks of a round are formatted side
    // by side, then written in their order.
    const int blocks = (rows - AFrom + kRowsPerBlock - 1) / kRowsPerBlock;
    const int perRound = static_cast<int>(threads) * kBlocksPerThread;
    std::vector<TRowText> texts(static_cast<size_t>(std::min(blocks, perRound)));
    AOut.Flush();
    for (int first = 0; first < blocks; first += perRound) {
        const int count = std::min(perRound, blocks - first);
        ParallelFor(static_cast<size_t>(count), [&](size_t k) {
            const int from = AFrom + (first + static_cast<int>(k)) * kRowsPerBlock;
            const int to = std::min(rows, from + kRowsPerBlock);
            TRowWriter out(ExpectedTextSize(AData.SeriesCount(), to - from));
            FormatRows(out, source, ALayout, from, to);
            texts[k] = out.TakeText();
        }, threads);
        for (int k = 0; k < count; ++k) {
            AOut.Write(texts[static_cast<size_t>(k)].Bytes.get(), texts[static_cast<size_t>(k)].Size);
            texts[static_cast<size_t>(k)] = TRowText();
        }
    }
    AOut.Flush();
}

// Everything the text of a row depends on besides the row itself.
struct TRowFormatKey {
    std::string Sep;
    TFormatSettings Format;
    bool Together = false;
    bool Utf8 = false;
    std::vector<int> Decimals;
    bool operator==(const TRowFormatKey&) const = default;
};

// The digits of a row count.
qsizetype CountDigits(int ACount)
{
    qsizetype digits = 1;
    for (int n = ACount; n >= 10; n /= 10)
        ++digits;
    return digits;
}

// A file of a set's text beside the set's file: removed with the object
// unless it became the set's file. Made as the set's file itself would be
// (QFile, the process's file-creation mask), so that it can take its place.
class TSpillFile final : public QFile {
public:
    using QFile::QFile;
    ~TSpillFile() override
    {
        if (!Kept)
            remove();
    }
    // A new file beside ATarget of the name RowSpillFilePath gives, which
    // whoever writes the set could name before it is made; null when that
    // name is taken (the text then stays in memory) or no file can be made.
    static std::unique_ptr<TSpillFile> Create(const QFileInfo& ATarget)
    {
        auto file = std::make_unique<TSpillFile>(TData::RowSpillFilePath(ATarget.absoluteFilePath()));
        if (file->open(QIODevice::ReadWrite | QIODevice::NewOnly))
            return file;
        // Not made: another file's name, or no file can be made there.
        // Either way nothing of ours to remove.
        file->Kept = true;
        return nullptr;
    }
    bool Kept = false;
};

// Formats the rows of a data set on a thread of its own while they are being
// added: each block of rows is handed over as it is complete, read by the
// thread in the set's own arrays (Add never changes rows below the count,
// and anything else that would waits first for the thread, RowsChanging),
// and its text kept for the writing of the set, which then only formats the
// rows after the last block. The text goes
// to a temporary file beside the set's file (the file's header, which counts
// the rows, can only be written at the end), so a full memory's text does
// not sit in memory; where no such file can be made it is kept in memory.
// The temporary file starts with room for the header as foreseen when its
// first block comes (only the row count and the last row's time are unknown
// then); when the header written at the end fits that room exactly, it is
// written into it, the last rows are added, and the temporary file becomes
// the set's file: the text is written once.
class TRowStream final : public IRowObserver {
    // The most text one set keeps in memory before it is written.
    static constexpr size_t kMaxStreamedText = size_t{64} << 20;
    // The rows ahead of a block whose memory the thread has the system
    // provide, so that the rows being added find it ready.
    static constexpr size_t kPrefaultRows = 4 * kRowsPerBlock;

public:
    // AHeader: the set's header when the stream begins; the header's room is
    // foreseen from it when the set has no rows yet.
    TRowStream(TRowFormatKey AKey, int ARowEdits, const QString& AFilePath, const QByteArray& AHeader)
        : FKey(std::move(AKey)), FRowEdits(ARowEdits), FFilePath(AFilePath), FEmptyHeaderSize(AHeader.size())
    {
        const QFileInfo target(AFilePath);
        if (!AFilePath.isEmpty() && target.absoluteDir().exists()) {
            if (auto spill = TSpillFile::Create(target)) {
                FSpill = std::move(spill);
                // One block of room for all the set's text, reused: the
                // thread's memory stays the same however many rows come.
                FSpillOut = std::make_unique<TRowWriter>(*FSpill, AFilePath);
            }
        }
        FThread = std::thread([this] {
            pthread_setname_np(pthread_self(), "set-rows");
            Run();
        });
    }
    ~TRowStream() override { Stop(); }

    int RowsAdded(const TDataOld& AData) override
    {
        // Text held for the file is bounded: beyond it the rows wait for
        // the writing of the set.
        if (!FSpill && FTextBytes.load(std::memory_order_relaxed) >= kMaxStreamedText)
            return std::numeric_limits<int>::max();
        // Rows changed since the stream began are formatted again anyway.
        if (AData.RowEdits() != FRowEdits)
            return std::numeric_limits<int>::max();
        const int rows = AData.DataCount2();
        if (rows > FCopied && !FFailed.load(std::memory_order_relaxed)) {
            try {
                if (FCopied == 0 && FSpillOut)
                    LeaveHeaderRoom(AData);
                Queue(Block(AData, FCopied, rows));
                FCopied = rows;
            } catch (const std::bad_alloc&) {
                FFailed = true;
            }
        }
        return FCopied + kRowsPerBlock;
    }

    void RowsChanging() override
    {
        if (FUnfinished.load(std::memory_order_acquire) == 0)
            return;
        std::unique_lock<std::mutex> lock(FLock);
        FIdle.wait(lock, [this] { return FUnfinished.load(std::memory_order_acquire) == 0; });
    }

    // Waits for the thread. The text of the first Rows() rows of the set, in
    // order, when the set was only added to since the stream began and its
    // rows are still written in AKey's layout; else false.
    bool Finish(const TDataOld& AData, const TRowFormatKey& AKey)
    {
        Stop();
        if (FSpillOut && !FFailed) {
            try {
                FSpillOut->Flush();
            } catch (...) {
                FFailed = true;
            }
        }
        return !FFailed && AData.RowEdits() == FRowEdits && AKey == FKey && FCopied <= AData.DataCount2();
    }
    int Rows() const { return FCopied; }

    // The text of the first Rows() rows to AOut, in order (after Finish).
    void WriteText(TRowWriter& AOut, const QString& APath)
    {
        if (FSpill) {
            if (!FSpill->flush())
                throw EFileError(QStringLiteral("%1 cannot be written: %2").arg(APath, FSpill->errorString()));
            if (AOut.AppendFile(*FSpill, FHeaderRoom))
                return;
            if (!FSpill->seek(FHeaderRoom))
                throw EFileError(QStringLiteral("%1 cannot be written: %2").arg(APath, FSpill->errorString()));
            std::unique_ptr<char[]> buffer(new char[kSpillChunk]);
            for (;;) {
                const qint64 n = FSpill->read(buffer.get(), static_cast<qint64>(kSpillChunk));
                if (n < 0)
                    throw EFileError(QStringLiteral("%1 cannot be written: %2").arg(APath, FSpill->errorString()));
                if (n == 0)
                    break;
                AOut.Write(buffer.get(), static_cast<size_t>(n));
            }
            return;
        }
        for (TRowText& text : FTexts) {
            AOut.Write(text.Bytes.get(), text.Size);
            text = TRowText();
        }
    }

    // Whether the set's file, of this header, can be made of the text in
    // place (after Finish): the header fits the room left for it, and the
    // set is still to be written where the text was kept.
    bool FitsInPlace(const QByteArray& AHeader, const QString& APath) const
    {
        return FSpill && FHeaderRoom > 0 && AHeader.size() == FHeaderRoom && APath == FFilePath;
    }
    // The header into its room, the rows from Rows() on after the text,
    // and the temporary file renamed to APath (replacing a file there).
    // Raises EFileError, the temporary file then removed with the stream.
    void WriteInPlace(const QByteArray& AHeader, const TData& AData, const TRowLayout& ALayout, const QString& APath)
    {
        const auto fail = [&](const QString& AWhy) {
            throw EFileError(QStringLiteral("%1 cannot be written: %2").arg(APath, AWhy));
        };
        const qint64 end = FSpill->pos();
        if (!FSpill->seek(0) || !WriteWhole(*FSpill, AHeader) || !FSpill->seek(end))
            fail(FSpill->errorString());
        WriteRows(*FSpillOut, AData, ALayout, FCopied);
        if (!FSpill->flush())
            fail(FSpill->errorString());
        FSpill->close();
        if (FSpill->error() != QFileDevice::NoError)
            fail(FSpill->errorString());
        // rename replaces an earlier file of that name in one step, as the
        // truncating write it stands for would have.
        if (std::rename(QFile::encodeName(FSpill->fileName()).constData(), QFile::encodeName(APath).constData()) != 0)
            fail(QString::fromLocal8Bit(std::strerror(errno)));
        FSpill->Kept = true;
    }

private:
    // The first block of text starts after room for the header as far as it
    // can be foreseen: the row count with the digits of the set's capacity
    // (a conversion sizes its sets for the dump), and the last row's time
    // as long as the first row's.
    void LeaveHeaderRoom(const TDataOld& AData)
    {
        if (FEmptyHeaderSize == 0)
            return;
        qsizetype whenBytes = 0;
        try {
            const QString when = FormatDateTime(QStringLiteral("ddddd tt"), AData.ReadDate(0), FKey.Format);
            whenBytes = FKey.Utf8 ? when.toUtf8().size() : EncodeWindows1252(when).size();
        } catch (...) {
            return;  // no room: the set is written as before
        }
        // The empty set's header ends in a row count of 0 and no times.
        const qsizetype room = FEmptyHeaderSize - 1 + CountDigits(std::max(AData.Capacity(), AData.DataCount2())) +
                               2 * (1 + whenBytes);
        // Into the writer's block: the thread has not begun writing.
        const std::string zeros(static_cast<size_t>(room), '\0');
        FSpillOut->Write(zeros.data(), zeros.size());
        FHeaderRoom = room;
    }

    static std::unique_ptr<TRowBlock> Block(const TDataOld& AData, int AFrom, int ATo)
    {
        auto block = std::make_unique<TRowBlock>();
        const auto to = static_cast<size_t>(ATo);
        block->From = AFrom;
        block->To = ATo;
        block->Numbers = AData.Numbers().data();
        block->Dates = AData.XValue().data();
        const int series = AData.SeriesCount();
        block->Columns.resize(static_cast<size_t>(series));
        for (int j = 0; j < series; ++j) {
            TRowBlock::TColumn& c = block->Columns[static_cast<size_t>(j)];
            const auto& values = AData.YValue(j);
            const auto& nulls = AData.Nulls(j);
            c.Values = values.data();
            c.Stored = values.size();
            c.Nulls = nulls.data();
            c.Flagged = nulls.size();
            c.Decimals = AData.GetDecimals(j);
        }
        const auto ahead = [&](const auto& AColumn) {
            using T = typename std::decay_t<decltype(AColumn)>::value_type;
            const size_t end = std::min(AColumn.size(), to + kPrefaultRows);
            if (end > to)
                block->Ahead.emplace_back(AColumn.data() + to, (end - to) * sizeof(T));
        };
        ahead(AData.Numbers());
        ahead(AData.XValue());
        for (int j = 0; j < series; ++j) {
            ahead(AData.YValue(j));
            ahead(AData.Nulls(j));
        }
        return block;
    }

    void Queue(std::unique_ptr<TRowBlock> ABlock)
    {
        {
            // A thread that falls behind holds the rows back rather than
            // have their text pile up.
            std::unique_lock<std::mutex> lock(FLock);
            FRoom.wait(lock, [this] { return FQueue.size() < kMaxQueuedBlocks; });
            FQueue.push_back(std::move(ABlock));
            FUnfinished.fetch_add(1, std::memory_order_relaxed);
        }
        FWake.notify_one();
    }

    void Run()
    {
        const TRowLayout layout{FKey.Sep, FKey.Format, FKey.Together, FKey.Utf8};
        for (;;) {
            std::unique_ptr<TRowBlock> block;
            {
                std::unique_lock<std::mutex> lock(FLock);
                FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
                if (FQueue.empty())
                    return;
                block = std::move(FQueue.front());
                FQueue.pop_front();
            }
            FRoom.notify_one();
            Format(*block, layout);
            {
                // The set may change the block's rows from here on.
                const std::lock_guard<std::mutex> lock(FLock);
                FUnfinished.fetch_sub(1, std::memory_order_release);
            }
            FIdle.notify_all();
        }
    }

    void Format(const TRowBlock& ABlock, const TRowLayout& ALayout)
    {
        if (FFailed.load(std::memory_order_relaxed))
            return;
        for (const auto& [start, bytes] : ABlock.Ahead)
            PrefaultRowStorage(start, bytes);
        try {
            if (FSpillOut) {
                // A text that cannot be kept (the writer raises) leaves the
                // rows to the writing of the set.
                FormatRows(*FSpillOut, ABlock, ALayout, ABlock.From, ABlock.To);
                return;
            }
            const int rows = ABlock.To - ABlock.From;
            TRowWriter out(ExpectedTextSize(ABlock.Series(), rows));
            FormatRows(out, ABlock, ALayout, ABlock.From, ABlock.To);
            TRowText text = out.TakeText();
            {
                FTextBytes.fetch_add(text.Size, std::memory_order_relaxed);
                FTexts.push_back(std::move(text));
            }
        } catch (...) {
            FFailed = true;
        }
    }

    void Stop()
    {
        if (!FThread.joinable())
            return;
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FStopping = true;
        }
        FWake.notify_one();
        FThread.join();
    }

    const TRowFormatKey FKey;
    const int FRowEdits;
    const QString FFilePath;
    const qsizetype FEmptyHeaderSize;
    qint64 FHeaderRoom = 0;  // bytes before the text in FSpill
    int FCopied = 0;  // rows handed to the thread
    std::atomic<bool> FFailed{false};
    std::atomic<size_t> FTextBytes{0};  // in FTexts
    static constexpr size_t kSpillChunk = size_t{4} << 20;
    std::unique_ptr<TSpillFile> FSpill;  // the text, when it could be made
    std::unique_ptr<TRowWriter> FSpillOut;   // the thread's writer into FSpill
    std::vector<TRowText> FTexts;  // else the text in memory; written by the thread until it ends
    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FRoom;  // the queue has room for a block
    std::condition_variable FIdle;  // no block handed over is being read
    std::atomic<int> FUnfinished{0};  // blocks queued or being formatted
    static constexpr size_t kMaxQueuedBlocks = 4;
    std::deque<std::unique_ptr<TRowBlock>> FQueue;
    bool FStopping = false;
    std::thread FThread;
};

void EnsureFolder(const QString& APath)
{
    const QString dir = QFileInfo(APath).absolutePath();
    if (!QDir().mkpath(dir))
        throw EFileError(QStringLiteral("%1 cannot be written: the folder cannot be created").arg(APath));
}
}  // namespace

QString NullText()
{
    return QString::fromLatin1(NullTextValue);
}

TFormatSettings DatHeaderToFormatSettings(const TDatHeader& AHeader)
{
    TFormatSettings fs = SystemFormatSettings();
    fs.ShortDateFormat = AHeader.DatShortDateFormat;
    fs.DateSeparator = AHeader.DatDateSeparator;
    fs.TimeSeparator = AHeader.DatTimeSeparator;
    fs.DecimalSeparator = AHeader.DatDecimalSeparator;
    fs.LongTimeFormat = AHeader.DatLongTimeFormat;
    return fs;
}

void SplitNameAndUnit(const QString& AText, QString& AName, QString& AUnit)
{
    const qsizetype p = AText.indexOf(QLatin1Char('('));
    if (p < 0) {
        AName = AText;
        AUnit.clear();
        return;
    }
    AName = AText.left(p);
    const QString rest = AText.mid(p + 1);
    AUnit = rest.left(std::max<qsizetype>(rest.size() - 1, 0));
}

bool MatchLegacyDataRow(const QString& ALine, TDatHeader& AHeader)
{
    bool ok = true;
    auto set = [&ok](auto& AField, auto AValue) {
        if (AField != AValue) {
            AField = AValue;
            ok = false;
        }
    };
    const QChar tab = QLatin1Char('\t');
    const QChar blank = QLatin1Char(' ');

    const QChar fieldSep = ALine.contains(tab) ? tab : blank;
    set(AHeader.FieldSeparator, fieldSep);
    bool together = false;
    if (fieldSep == tab)
        together = ALine.mid(ALine.indexOf(tab), 17).contains(blank);
    set(AHeader.DateAndTimeTogether, together);

    const QString datePart = ALine.mid(2, 8);
    const QChar dateSep = datePart.contains(QLatin1Char('/'))   ? QLatin1Char('/')
                          : datePart.contains(QLatin1Char('-')) ? QLatin1Char('-')
                                                                : QLatin1Char('.');
    set(AHeader.DatDateSeparator, dateSep);
    set(AHeader.DatTimeSeparator, ALine.contains(QLatin1Char(':')) ? QLatin1Char(':') : QLatin1Char('.'));

    // Day or month first, from a number above 12 on either side of the
    // first date separator; the order is compared whatever the separator.
    const qsizetype p = ALine.indexOf(dateSep);
    if (p > 2) {
        const int a = ALine.mid(p - 2, 2).trimmed().toInt();
        const int b = ALine.mid(p + 1, 2).trimmed().toInt();
        const QString sep = dateSep;
        const char order = DateOrderOf(AHeader.DatShortDateFormat);
        if (a > 12 && b < 13) {
            if (order != 'd')
                ok = false;
            AHeader.DatShortDateFormat = QStringLiteral("dd") + sep + QStringLiteral("mm") + sep + QStringLiteral("yy");
        } else if (b > 12 && a < 13) {
            if (order != 'm')
                ok = false;
            AHeader.DatShortDateFormat = QStringLiteral("mm") + sep + QStringLiteral("dd") + sep + QStringLiteral("yy");
        }
    }

    int n = static_cast<int>(ALine.count(fieldSep));
    if (!together)
        --n;
    if (n != AHeader.NrOfChannels + 1) {
        AHeader.NrOfChannels = static_cast<int16_t>(n - 1);
        ok = false;
    }

    if (!ALine.contains(QLatin1Char('_')))
        set(AHeader.DatDecimalSeparator, ALine.contains(QLatin1Char(',')) ? QLatin1Char(',') : QLatin1Char('.'));
    return ok;
}

QString DataFileVersionText()
{
    try {
        TExeVersionData d;
        GetExeVersionData(QString(), d);
        if (d.SpecialBuild == QLatin1StringView("LTS"))
            return d.FileVersion;
        return GetFileVersionText();
    } catch (const EFileError&) {
        return QString();
    }
}

// ---- TData file operations

std::unique_ptr<TData> TData::CreateFromFile(const QString& AFilePath)
{
    const QFileInfo info(AFilePath);
    const int kind = FileExtToTrendTypeNr(QStringLiteral(".") + info.suffix().toUpper());
    if (!info.exists() || !info.isFile())
        throw EFileError(QStringLiteral("File does not exist\r") + AFilePath);
    TLineSource source(AFilePath);
    auto data = std::make_unique<TData>();
    data->SetFullPath(AFilePath);
    TDataFileReader reader(*data, source, AFilePath, kind);
    reader.Run();
    return data;
}

namespace {

// The layout of the rows of AData written with these settings, and the
// header of its file.
TRowFormatKey RowFormatKey(const TData& AData, const QString& AFieldSeperator, const TFormatSettings& AFormatSettings,
                           QByteArray& AHeader)
{
    TRowFormatKey key;
    key.Format = AFormatSettings;
    if (HasMillisecondTimes(AData.Recorder2().FType))
        key.Format.LongTimeFormat += QString(key.Format.DecimalSeparator) + QStringLiteral("zzz");
    // Date and time share a field only between tabs: a blank inside the
    // field would split it for every reader.
    key.Together = DatHeader().DateAndTimeTogether && AFieldSeperator == kTab;
    const QByteArray sep = EncodeWindows1252(AFieldSeperator);
    key.Sep.assign(sep.constData(), static_cast<size_t>(sep.size()));
    AHeader = EncodeHeader(DataSetHeader(AData, AFieldSeperator, key.Format, key.Together, false), key.Utf8);
    for (int j = 0; j < AData.SeriesCount(); ++j)
        key.Decimals.push_back(AData.GetDecimals(j));
    return key;
}

}  // namespace

void TData::WriteToFile(const QString& AFieldSeperator, const TFormatSettings& AFormatSettings)
{
    Write(AFieldSeperator, AFormatSettings, true, FFilePath);
}

void TData::WriteToStagingFile(const QString& AFieldSeperator, const TFormatSettings& AFormatSettings)
{
    Write(AFieldSeperator, AFormatSettings, false, FFilePath);
}

void TData::WriteToStagingFile(const QString& AFieldSeperator, const TFormatSettings& AFormatSettings,
                               const QString& APath)
{
    Write(AFieldSeperator, AFormatSettings, false, APath);
}

QString TData::RowSpillFilePath(const QString& AFilePath)
{
    const QFileInfo target(AFilePath);
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".spill");
}

void TData::BeginRowStreaming(const QString& AFieldSeperator, const TFormatSettings& AFormatSettings)
{
    FRowObserver.reset();
    QByteArray header;
    try {
        TRowFormatKey key = RowFormatKey(*this, AFieldSeperator, AFormatSettings, header);
        FRowObserver = std::make_unique<TRowStream>(std::move(key), FRowEdits, FFilePath,
                                                    FDataCount == 0 ? header : QByteArray());
    } catch (const std::system_error&) {
        // No thread to be had: the rows are formatted when written.
        return;
    }
    FObserverAt = FDataCount + kRowsPerBlock;
}

void TData::Write(const QString& AFieldSeperator, const TFormatSettings& AFormatSettings, bool AAtomic,
                  const QString& APath)
{
    // The rows formatted while they were added, when they still stand.
    std::unique_ptr<IRowObserver> observer = std::move(FRowObserver);
    QByteArray header;
    const TRowFormatKey key = RowFormatKey(*this, AFieldSeperator, AFormatSettings, header);
    auto* stream = dynamic_cast<TRowStream*>(observer.get());
    const bool streamed = stream && !DataAppendMode() && stream->Finish(*this, key);
    const TRowLayout layout{key.Sep, key.Format, key.Together, key.Utf8};

    if (DataAppendMode()) {
        // Rows the disk took only in part are taken back: the file keeps
        // the rows it had, whole, and those another writer appended.
        TWholeAppend file(FFilePath);
        if (!file.Open())
            throw EFileError(QStringLiteral("%1 cannot be written: %2").arg(FFilePath, file.Reason()));
        try {
            TRowWriter out(file, FFilePath);
            WriteRows(out, *this, TRowLayout{key.Sep, key.Format, key.Together, false});
        } catch (const EFileError& e) {
            // The device keeps the system's reason when it refused.
            file.Abandon(e.Message());
        }
        if (file.Finish())
            return;
        const QString reason = file.Reason();
        QString failure = reason.startsWith(FFilePath)
                              ? reason
                              : QStringLiteral("%1 cannot be written: %2").arg(FFilePath, reason);
        if (!file.TakeBackFailure().isEmpty())
            failure += QStringLiteral(". The cut row could not be taken back: ") + file.TakeBackFailure();
        throw EFileError(failure);
    }

    if (streamed && !AAtomic && stream->FitsInPlace(header, APath)) {
        stream->WriteInPlace(header, *this, layout, APath);
        return;
    }

    EnsureFolder(APath);
    std::unique_ptr<QFileDevice> file;
    bool opened = false;
    if (AAtomic) {
        auto whole = std::make_unique<TWholeFile>(APath);
        opened = whole->Open();
        file = std::move(whole);
    } else {
        file = std::make_unique<QFile>(APath);
        opened = file->open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    if (!opened)
        throw EFileError(QStringLiteral("%1 cannot be written: %2").arg(APath, file->errorString()));
    TRowWriter out(*file, APath);
    out.Write(header.constData(), static_cast<size_t>(header.size()));
    int from = 0;
    if (streamed) {
        stream->WriteText(out, APath);
        from = stream->Rows();
    }
    observer.reset();
    WriteRows(out, *this, layout, from);
    bool written = false;
    if (AAtomic) {
        auto& whole = static_cast<TWholeFile&>(*file);
        written = whole.Commit();
        if (!written)
            throw EFileError(QStringLiteral("%1 cannot be written: %2").arg(APath, whole.Reason()));
    } else {
        written = file->flush();
        file->close();
        written = written && file->error() == QFileDevice::NoError;
    }
    if (!written)
        throw EFileError(QStringLiteral("%1 cannot be written: %2").arg(APath, file->errorString()));
}

void TData::AssignAndHeader(const QString& AFieldSeperator, const TFormatSettings& AFormatSettings)
{
    bool utf8 = false;
    const QByteArray header =
        EncodeHeader(DataSetHeader(*this, AFieldSeperator, AFormatSettings, false, true), utf8);
    WriteFileAtomically(FFilePath, header);
}
