/*
 * Reads and writes the files of a calibration run: the recorder list, the sample and temperature
 * files, the binary coefficient blocks, the text reports and the result tables. The text readers
 * split a file into lines, and ReadReal and ReadInteger turn a bad number into an error with file
 * name and line number. Coefficients travel as twelve long doubles, and both the block reader and
 * the block writer refuse a value that is not finite. The readers of lists, conversions and result
 * tables clear their output first and fill it as they go, so after an exception it may be only
 * partly filled.
 */
#include "aftertest/calibration_files.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/extended_float.h"
#include "foundation/format_settings.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "foundation/veltara_utils.h"

namespace {

TFormatSettings PointFormat()
{
    return DefaultFormatSettings();  // a point, on every PC
}

QString Fixed5(long double AValue)
{
    return FloatToStrF(static_cast<double>(AValue), ffFixed, 18, 5, PointFormat());
}

bool IsBlankOrControl(QChar ACh)
{
    return ACh.unicode() <= 32;
}

// Whitespace-separated fields of a line (blanks or tabs).
QStringList Fields(const QString& ALine)
{
    // Skipping empty parts means that leading and trailing blanks give no fields, and a blank line
    // gives an empty list.
    return ALine.split(QRegularExpression(QStringLiteral("[ \\t]+")), Qt::SkipEmptyParts);
}

long double ReadReal(const QString& AText, const QString& AFileName, int ALine)
{
    // The text is parsed as a double and then widened, so the result has double precision though
    // its type is long double.
    double v = 0;
    if (!TryStrToFloat(AText, v, PointFormat()))
        throw EConvertError(QStringLiteral("%1, line %2: \"%3\" is not a number").arg(AFileName).arg(ALine).arg(AText));
    return v;
}

qint64 ReadInteger(const QString& AText, const QString& AFileName, int ALine)
{
    qint64 v = 0;
    if (!TryStrToInt64(AText, v))
        throw EConvertError(
            QStringLiteral("%1, line %2: \"%3\" is not a whole number").arg(AFileName).arg(ALine).arg(AText));
    return v;
}

}  // namespace

long double EvaluateExtendedPolynomial(const TExtendedHC& AC, int AN, long double AX)
{
    // The degree is capped at the last coefficient, 11, so a larger AN cannot index past the
    // array. The power of x is carried from term to term: with c = 1, 2, 3, N = 2 and x = 2 the
    // sum runs 1, 5, 17.
    const int n = std::min(AN, static_cast<int>(AC.size()) - 1);
    long double result = AC[0];
    long double power = 1;
    for (int i = 1; i <= n; ++i) {
        power *= AX;
        result += AC[static_cast<size_t>(i)] * power;
    }
    return result;
}

// --- List ---------------------------------------------------------------------------

TLoggerType TCalibration::GetType() const
{
    // The range is checked before the cast to uint8_t: a text such as "-5" parses as a number and
    // would otherwise wrap to 251.
    bool ok = false;
    const int code = ItemNr.left(2).toInt(&ok);
    TLoggerType type = static_cast<TLoggerType>(0);
    if (!ok || code < 0 || code > 255 || !FindLoggerTypeByCode(static_cast<uint8_t>(code), type))
        return static_cast<TLoggerType>(0);
    return type;
}

int TCalibration::SerialNr() const
{
    // Leading zeros are lost: "0042" gives 42.
    bool ok = false;
    const int n = ItemNr.right(4).toInt(&ok);
    return ok ? n : 0;
}

QString TCalibration::SerialFull() const
{
    // The last four characters are taken as text, so "0042" keeps its zeros, unlike in SerialNr.
    // The type is used as an index, so LoggerTypeTable has to stay in the order of TLoggerType.
    return QString::fromLatin1(LoggerTypeTable[static_cast<size_t>(GetType())].Letter) + ItemNr.right(4);
}

void ReadCalibrationList(const QString& AFileName, TCalibrations& ACalibrations)
{
    // A line counts as an entry only when its 4th and 5th characters are a letter A to F and a
    // digit; other lines, short ones included, are skipped without an error. The item number is
    // whatever stands in characters 8 to 15. It is not checked here, so run CheckItemNr before
    // building a file name from it.
    ACalibrations.clear();
    for (const QString& line : ReadTextFileLines(AFileName)) {
        const QString pcb = line.mid(3, 2);
        if (pcb.size() != 2 || pcb[0] < QLatin1Char('A') || pcb[0] > QLatin1Char('F') || pcb[1] < QLatin1Char('0')
            || pcb[1] > QLatin1Char('9'))
            continue;
        TCalibration c;
        c.PCB = pcb;
        c.ItemNr = line.mid(7, 8);
        ACalibrations.push_back(c);
    }
}

bool IsSafeFileNamePart(const QString& AText)
{
    // The loop below would accept an empty text, which would leave a file name with nothing but
    // its extension.
    if (AText.isEmpty())
        return false;
    for (QChar ch : AText) {
        const bool ok = (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) || (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
            || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || ch == QLatin1Char('-') || ch == QLatin1Char('_');
        if (!ok)
            return false;
    }
    return true;
}

void CheckItemNr(const QString& AListFile, const QString& AItemNr)
{
    if (!IsSafeFileNamePart(AItemNr))
        throw EConvertError(QStringLiteral("%1: the item number \"%2\" is not a file name (letters, digits, \"-\" "
                                           "and \"_\" only)")
                                .arg(AListFile, AItemNr));
}

// --- Conversion data ----------------------------------------------------------------

void ReadSalinityConversions(const QString& AFileName, TSalinityConversions& AConversions)
{
    AConversions.clear();
    const QStringList lines = ReadTextFileLines(AFileName);
    const qint64 size = QFileInfo(AFileName).size();
    int first = 0;
    while (first < lines.size() && lines[first].trimmed().isEmpty())
        ++first;
    if (first == lines.size())
        throw EConvertError(AFileName + QStringLiteral(": the file holds no point count"));
    const QStringList head = Fields(lines[first]);
    if (head.size() < 2)
        throw EConvertError(QStringLiteral("%1, line %2: the number of points and of samples expected")
                                .arg(AFileName)
                                .arg(first + 1));
    // The counts are read as 64-bit numbers, and each is compared with the file size before the
    // two are multiplied, so the product is formed only from values no larger than the file.
    const qint64 n = ReadInteger(head[0], AFileName, first + 1);
    const qint64 m = ReadInteger(head[1], AFileName, first + 1);
    // Every sample takes a line of at least four numbers: counts beyond what
    // the file's size could hold are a damaged or mistyped header.
    if (n < 1 || m < 1 || n > size || m > size || n * m > size)
        throw EConvertError(QStringLiteral("%1, line %2: %3 points of %4 samples: at least one of each is needed, "
                                           "and no more than the file can hold")
                                .arg(AFileName)
                                .arg(first + 1)
                                .arg(n)
                                .arg(m));
    // Samples start at zero, so one that the file does not list stays at 0, and one listed twice
    // keeps the values of its last line.
    AConversions.assign(static_cast<size_t>(n), TSalinityConversion());
    for (TSalinityConversion& p : AConversions) {
        p.Conductivity.assign(static_cast<size_t>(m), 0);
        p.Bin.assign(static_cast<size_t>(m), 0);
    }
    for (int i = first + 1; i < lines.size(); ++i) {
        const QStringList f = Fields(lines[i]);
        if (f.isEmpty())
            continue;
        if (f.size() < 4)
            throw EConvertError(QStringLiteral("%1, line %2: point, sample, reference and raw value expected")
                                    .arg(AFileName)
                                    .arg(i + 1));
        const qint64 point = ReadInteger(f[0], AFileName, i + 1);
        const qint64 sample = ReadInteger(f[1], AFileName, i + 1);
        // Checked before the numbers, which count from 1, become indexes below: point 1, sample 1
        // goes to element 0 of both.
        if (point < 1 || point > n || sample < 1 || sample > m)
            throw EConvertError(QStringLiteral("%1, line %2: point %3, sample %4 outside 1..%5, 1..%6")
                                    .arg(AFileName)
                                    .arg(i + 1)
                                    .arg(point)
                                    .arg(sample)
                                    .arg(n)
                                    .arg(m));
        const long double ref = ReadReal(f[2], AFileName, i + 1);
        const qint64 raw = ReadInteger(f[3], AFileName, i + 1);
        // Bin holds 32-bit values, so a larger number is refused here instead of being cut by the
        // cast below.
        if (raw < INT32_MIN || raw > INT32_MAX)
            throw EConvertError(QStringLiteral("%1, line %2: raw value %3 out of range").arg(AFileName).arg(i + 1).arg(raw));
        TSalinityConversion& p = AConversions[static_cast<size_t>(point - 1)];
        p.Conductivity[static_cast<size_t>(sample - 1)] = ref;
        p.Bin[static_cast<size_t>(sample - 1)] = static_cast<int32_t>(raw);
    }
}

void ReadSalinityTemperatures(const QString& AFileName, long double& AT1, long double& AT2, long double& AT3)
{
    AT1 = AT2 = AT3 = 0;
    const QStringList lines = ReadTextFileLines(AFileName);
    const QString rule(79, QLatin1Char('-'));
    // The scan runs to the end of the file, so the last line of exactly 79 dashes wins.
    int block = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i] == rule)
            block = i;
    if (block < 0)
        return;
    long double* targets[3] = {&AT1, &AT2, &AT3};
    for (int j = 0; j < 3; ++j) {
        // The line right after the dashes is skipped: with the dashes at index 10, the
        // temperatures come from indexes 12, 13 and 14, each from the 29th character on.
        const int i = block + 2 + j;
        if (i >= lines.size())
            throw EConvertError(QStringLiteral("%1, line %2: three temperature lines expected after the line of "
                                               "dashes")
                                    .arg(AFileName)
                                    .arg(i + 1));
        *targets[j] = ReadReal(lines[i].mid(28).trimmed(), AFileName, i + 1);
    }
}

// --- Coefficient blocks -------------------------------------------------------------

void ReadConstantsFile(const QString& AFileName, TExtendedHC& AHC)
{
    uint8_t bytes[ExtendedHCSize];
    // The buffer is cleared first so that a file shorter than 120 bytes gives zeros for the
    // coefficients it lacks.
    std::memset(bytes, 0, sizeof bytes);
    ReadFileToBuffer(AFileName, bytes, ExtendedHCSize);
    for (size_t i = 0; i < AHC.size(); ++i) {
        AHC[i] = DecodeExtendedLong(bytes + i * ExtendedSize);
        // A NaN would make every difference NaN, and the run would report
        // no error at all for a damaged coefficient block.
        if (!std::isfinite(AHC[i]))
            throw EConvertError(QStringLiteral("%1, bytes %2 to %3: coefficient c%4 is not a finite number")
                                    .arg(AFileName)
                                    .arg(i * ExtendedSize + 1)
                                    .arg((i + 1) * ExtendedSize)
                                    .arg(i));
    }
}

QByteArray ConstantsBytes(const TExtendedHC& AHC)
{
    QByteArray bytes(ExtendedHCSize, '\0');
    for (size_t i = 0; i < AHC.size(); ++i)
        EncodeExtendedLong(AHC[i], reinterpret_cast<uint8_t*>(bytes.data()) + i * ExtendedSize);
    return bytes;
}

void CheckConstantsFinite(const QString& AFileName, const TExtendedHC& AHC)
{
    for (long double c : AHC)
        if (!std::isfinite(c))
            throw EConvertError(AFileName + QStringLiteral(": a coefficient is not a finite number; nothing written"));
}

void WriteConstantsFile(const QString& AFileName, const TExtendedHC& AHC)
{
    // The check comes before the file is touched, so a bad coefficient leaves an existing file as
    // it was.
    CheckConstantsFinite(AFileName, AHC);
    WriteBufferToFile(AFileName, ConstantsBytes(AHC));
}

// --- Text tables and reports --------------------------------------------------------

void WriteColumnTable(const QString& AFileName, const std::vector<TExtendeds>& AColumns)
{
    size_t rows = 0;
    for (const TExtendeds& c : AColumns)
        rows = std::max(rows, c.size());
    QStringList lines;
    for (size_t i = 0; i < rows; ++i) {
        QString line;
        for (const TExtendeds& c : AColumns)
            line += (i < c.size() ? Fixed5(c[i]) : QStringLiteral("NA")) + QLatin1Char('\t');
        lines << line;
    }
    WriteTextFileLines(AFileName, lines);
}

QString CoefficientText(long double AValue)
{
    const double v = static_cast<double>(AValue);
    // The sign is taken off the number and written separately, with a blank for positive values,
    // so that the digits line up. signbit also catches a negative zero, which is shown with a
    // minus.
    return (std::signbit(v) ? QStringLiteral("-") : QStringLiteral(" "))
        + FloatToStrF(std::fabs(v), ffExponent, 15, 4, PointFormat());
}

void WriteCoefficientReport(const QString& AFileName, const TExtendedHC& AHC, int ADegree, long double AMaxAt,
                            long double AMax)
{
    QStringList lines;
    // A degree above 11 ends at c11, the last coefficient there is.
    for (int i = 0; i <= ADegree && i < static_cast<int>(AHC.size()); ++i)
        lines << QStringLiteral("C") + QString::number(i) + QStringLiteral(" = ") + CoefficientText(AHC[static_cast<size_t>(i)]);
    lines << QString();
    lines << QStringLiteral("Max error = ") + CoefficientText(AMax) + QStringLiteral(" at ") + CoefficientText(AMaxAt);
    WriteTextFileLines(AFileName, lines);
}

// --- Result tables ------------------------------------------------------------------

void TLAP::Accuracy(double AValue)
{
    // Accuracy, Reference and AccuracyAvg index fixed cells directly, so the row needs at least
    // eight cells before all three can be called.
    Columns[5] = FormatFloat(QStringLiteral("0"), AValue, SystemFormatSettings());
}

void TLAP::Reference(double AValue)
{
    Columns[6] = FormatFloat(QStringLiteral("0.0"), AValue, SystemFormatSettings());
}

void TLAP::AccuracyAvg(double AValue)
{
    Columns[7] = FormatFloat(QStringLiteral("0"), AValue, SystemFormatSettings());
}

void TLAP::HC(const TExtendedHC& AValue, int ADegree)
{
    // The coefficients are placed from the end of the row, and its last cell is left as it is: a
    // row of 15 cells and degree 5 gets c0 to c5 in cells 8 to 13. The row must have at least
    // ADegree + 2 cells.
    const int L = static_cast<int>(Columns.size());
    for (int i = 0; i <= ADegree; ++i) {
        // FormatFloat's "0.00000000000000E+0000": 15 significant digits,
        // signed four-digit exponent, point whatever the PC.
        const double v = static_cast<double>(AValue[static_cast<size_t>(i)]);
        Columns[L - ADegree - 2 + i] = FloatToStrF(v, ffExponent, 15, 4, PointFormat());
    }
}

QString TLAP::ToString() const
{
    return Columns.isEmpty() ? QStringLiteral("NA") : Columns.join(QLatin1Char('\t'));
}

void ReadResultTable(const QString& AFileName, TLAPs& ARows)
{
    ARows.clear();
    if (!QFileInfo(AFileName).isFile())
        return;
    for (const QString& raw : ReadTextFileLines(AFileName)) {
        // Tabs are trimmed too, so empty cells at the start or end of a line do not come back as
        // columns.
        int from = 0, to = static_cast<int>(raw.size());
        while (from < to && IsBlankOrControl(raw[from]))
            ++from;
        while (to > from && IsBlankOrControl(raw[to - 1]))
            --to;
        if (from == to)
            continue;
        // The limit is tested before the row is added: 1024 rows pass, and the next line that is
        // not empty throws.
        if (static_cast<int>(ARows.size()) == MaxResultTableRows)
            throw EConvertError(QStringLiteral("%1: more than %2 rows").arg(AFileName).arg(MaxResultTableRows));
        TLAP row;
        row.Columns = SplitByChar(raw.mid(from, to - from), QLatin1Char('\t'));
        ARows.push_back(row);
    }
}

void WriteResultTable(const QString& AFileName, const TLAPs& ARows)
{
    QStringList lines;
    for (const TLAP& r : ARows)
        lines << r.ToString();
    WriteTextFileLines(AFileName, lines);
}
