/*
 * Derives a time-synchronous copy and a rate-of-change data set from a .DAT file. ConvertDatToTsd
 * sets the header aside, thins the rows to a time grid while g tracks the next grid time due, then
 * puts the new row count into the header and writes the result in one go. MakeRocData rewrites the
 * captions as rates and replaces values by their change since the last valid value of the same
 * series, divided by the elapsed time. Both read the settings object that a "conversion" reset
 * restores.
 */
#include "conversion/tsd_roc_files.h"

#include <QFile>
#include <QFileInfo>
#include <cctype>
#include <cmath>

#include "conversion/conversion_utils.h"
#include "conversion/result_files.h"
#include "data/data_file_format.h"
#include "foundation/date_time.h"
#include "foundation/date_time_format.h"
#include "foundation/format_helpers.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "foundation/veltara_utils.h"

namespace {

struct TTsdRocSettings {
    bool MakeTsdFile = false;
    bool TsdIncludeEmptyCells = false;
    uint8_t TsdInterval = 0;
    bool MakeRocFile = false;
    uint16_t RocTimeUnit = 1;
    bool RocMilli = false;
    uint8_t RocDecimals = 0;
    double RocMultiplier = 1.0;
};

TTsdRocSettings& settings()
{
    static TTsdRocSettings s;
    return s;
}
const GlobalsRegistrar tsdRocReset("conversion", [] { settings() = TTsdRocSettings(); });

constexpr int64_t SecondsPerDay = 86400;

// A data row's measurement number, and its time to the minute in seconds
// (date and "hh:mm" at their fixed places after the first separator).
struct TRowTime {
    bool Ok = false;
    QByteArray Number;
    int64_t Seconds = 0;
    int Hour = 0;
    int Minute = 0;
};

// Clears AOk on failure but never sets it, so one flag can collect the outcome of several calls. A
// position past the end of the line counts as a failure.
int twoDigits(const QByteArray& ALine, int AAt, bool& AOk)
{
    if (AAt + 2 > ALine.size() || !std::isdigit(static_cast<unsigned char>(ALine[AAt])) ||
        !std::isdigit(static_cast<unsigned char>(ALine[AAt + 1]))) {
        AOk = false;
        return 0;
    }
    return (ALine[AAt] - '0') * 10 + (ALine[AAt + 1] - '0');
}

// The date is day and month (two digits each, in the chosen order) and the
// year in two or four digits, then one separator and "hh:mm". The files of
// this program carry four-digit years, so the places are not fixed.
TRowTime parseRow(const QByteArray& ALine, char ASeparator, bool AMonthFirst)
{
    TRowTime r;
    const int k = ALine.indexOf(ASeparator);
    if (k < 0)
        return r;
    r.Number = ALine.left(k);
    bool ok = true;
    const int a = twoDigits(ALine, k + 1, ok);
    const int b = twoDigits(ALine, k + 4, ok);
    // In "12;03.04.2021 10:20" the separator is at 2, so the day starts at 3, the month at 6 and
    // the year at 9. The year loop stops at 13, which puts the hour at 14 and the minute at 17.
    int at = k + 7;
    int year = 0;
    int digits = 0;
    while (at < ALine.size() && std::isdigit(static_cast<unsigned char>(ALine[at])) && digits < 4) {
        year = year * 10 + (ALine[at] - '0');
        ++at;
        ++digits;
    }
    // Two digits mean this century, so 21 becomes 2021. A year of one or three digits makes the
    // row invalid.
    if (digits == 2)
        year += 2000;
    else if (digits != 4)
        ok = false;
    r.Hour = twoDigits(ALine, at + 1, ok);
    r.Minute = twoDigits(ALine, at + 4, ok);
    if (!ok)
        return r;
    TDateTime date = 0;
    if (!TryEncodeDate(year, AMonthFirst ? a : b, AMonthFirst ? b : a, date))
        return r;
    // Seconds within the minute are left out, so rows of the same minute have equal times when
    // compared with the grid.
    r.Seconds = static_cast<int64_t>(std::llround(date)) * SecondsPerDay + r.Hour * 3600 + r.Minute * 60;
    r.Ok = true;
    return r;
}

bool onGrid(uint8_t AInterval, int AMinute)
{
    switch (AInterval) {
    case 0: return AMinute == 0;
    case 1: return AMinute % 10 == 0;
    case 2: return AMinute % 5 == 0;
    default: return true;
    }
}

// Accepts just the first row of a grid minute. With a row every 20 seconds, 10:10:00 passes while
// 10:10:20 and 10:10:40 are refused, since their minute equals the previous one. AFirst lifts that
// comparison for the opening row, which has no predecessor.
bool isGridRow(uint8_t AInterval, const TRowTime& ARow, int APrevHour, int APrevMinute, bool AFirst)
{
    switch (AInterval) {
    case 0: return ARow.Minute == 0 && (ARow.Hour != APrevHour || AFirst);
    case 1: return ARow.Minute % 10 == 0 && (ARow.Minute != APrevMinute || AFirst);
    case 2: return ARow.Minute % 5 == 0 && (ARow.Minute != APrevMinute || AFirst);
    default: return ARow.Minute != APrevMinute || AFirst;
    }
}

// The second remainder keeps times before the date origin in range: -60 seconds becomes 86340,
// which is minute 59.
int minuteOf(int64_t ASeconds) { return static_cast<int>((ASeconds % SecondsPerDay + SecondsPerDay) % SecondsPerDay / 60 % 60); }

QByteArray chomp(QByteArray ALine)
{
    while (!ALine.isEmpty() && (ALine.endsWith('\n') || ALine.endsWith('\r')))
        ALine.chop(1);
    return ALine;
}

}  // namespace

bool& MakeTsdFile() { return settings().MakeTsdFile; }
bool& TsdIncludeEmptyCells() { return settings().TsdIncludeEmptyCells; }
uint8_t& TsdInterval() { return settings().TsdInterval; }
bool& MakeRocFile() { return settings().MakeRocFile; }
uint16_t& RocTimeUnit() { return settings().RocTimeUnit; }
bool& RocMilli() { return settings().RocMilli; }
uint8_t& RocDecimals() { return settings().RocDecimals; }
double& RocMultiplier() { return settings().RocMultiplier; }

int TsdStepSeconds(uint8_t AInterval)
{
    switch (AInterval) {
    case 0: return 3600;
    case 1: return 600;
    case 2: return 300;
    default: return 60;
    }
}

bool ConvertDatToTsd(const QString& APath, QString* AError)
{
    auto fail = [AError](const QString& AText) {
        if (AError)
            *AError = AText;
        return false;
    };
    const QString datPath = ChangeFileExt(APath, QStringLiteral(".DAT"));
    QFile dat(datPath);
    if (!QFileInfo(datPath).isFile() || !dat.open(QIODevice::ReadOnly)) {
        const QString text = datPath + QStringLiteral(" Not found\rTerminating DAT->TSD conversion!");
        ThreadSafeMessageBox(QStringLiteral("File Not Found"), text, MB_OK | MB_ICONSTOP);
        return fail(text);
    }
    // Has to run before the separator and the date options are read below, as it applies the
    // format the file is written in.
    SetupDatFormatSettings();
    const char separator = FieldSeparatorChar().toLatin1();
    const bool monthFirst = DatFormatOptions().DateOrder == 1;
    const bool dateTimeSeparate = DatFormatOptions().DateTimeSeparate != 0;
    const uint8_t interval = TsdInterval();
    const int64_t step = TsdStepSeconds(interval);

    const QString tsdPath = ChangeFileExt(APath, QStringLiteral(".TSD"));
    // Made whole in memory, then written as one result of the run, if any.
    QByteArray tsd;
    // The header's row count line must state the rows of this file, not
    // those of the .DAT: the rows are kept until they are counted.
    QList<QByteArray> header;
    QByteArray rows;
    int rowCount = 0;
    QByteArray firstTime, lastTime;
    auto rowTime = [&](const QByteArray& ALine) {
        const QList<QByteArray> f = ALine.split(separator);
        if (separator == '\t' && !dateTimeSeparate)
            return f.value(1).trimmed();
        return f.value(1).trimmed() + ' ' + f.value(2).trimmed();
    };
    // Real rows and filler rows both pass through here, so the count and the first and last times
    // cover exactly what ends up in the file.
    auto writeLine = [&](const QByteArray& ALine) {
        rows += ALine;
        rows += "\r\n";
        if (rowCount++ == 0)
            firstTime = rowTime(ALine);
        lastTime = rowTime(ALine);
    };
    TFormatSettings placeholder = DataFormatSettings();
    const QString ds(placeholder.DateSeparator);

    bool inHeader = true;
    bool first = true;
    int prevHour = 0, prevMinute = 0;
    int64_t g = 0;
    while (!dat.atEnd()) {
        const QByteArray line = chomp(dat.readLine());
        // The first line without '#' ends the header for good. A later line with '#' is treated as
        // a possible data row.
        if (inHeader && line.contains('#')) {
            header << line;
            continue;
        }
        inHeader = false;
        const TRowTime row = parseRow(line, separator, monthFirst);
        if (!row.Ok)
            continue;  // a line that is no data row (empty end line)
        if (first) {
            if (isGridRow(interval, row, row.Hour, row.Minute, true)) {
                writeLine(line);
                // From here on g is the next grid time due. A row exactly on it needs no filler,
                // because the loop below runs only while g is earlier than the row.
                g = row.Seconds + step;
            } else {
                // Back in 6-second steps until just past a grid minute, at most 101 steps.
                int64_t t = row.Seconds;
                // With ten-minute steps and a first row at 10:23, the search hits at 10:20:54,
                // steps once more to 10:20:48 and sets g to 10:30:48. The first row itself is not
                // written, and the surplus seconds keep a row at 10:30 from being preceded by a
                // filler.
                for (int i = 0; i < 101; ++i) {
                    const bool hit = onGrid(interval, minuteOf(t));
                    t -= 6;
                    if (hit)
                        break;
                }
                g = t + step;
            }
            first = false;
        } else {
            // Moves g up to the row's time or beyond. With g at 10:10, ten-minute steps and a row
            // at 10:30, the times 10:10 and 10:20 are passed and g stops at 10:30. They become
            // filler rows only when empty cells are wanted; otherwise the gap stays.
            while (g < row.Seconds) {
                if (TsdIncludeEmptyCells()) {
                    const TDateTime when = static_cast<double>(g) / SecondsPerDay;
                    // A filler has no measurement of its own, so it borrows the number of the row
                    // that follows the gap.
                    QString text = QString::fromLatin1(row.Number) + QChar::fromLatin1(separator) +
                                   DateToStr(when, placeholder) +
                                   (dateTimeSeparate ? QChar::fromLatin1(separator) : QLatin1Char(' ')) +
                                   FormatDateTime(placeholder.LongTimeFormat, when, placeholder) +
                                   QChar::fromLatin1(separator) + QLatin1String(TsdEmptyCellText);
                    writeLine(text.toLatin1());
                }
                g += step;
            }
            // Rows between grid times are dropped without moving g, so the grid does not drift
            // with the recorder's own interval.
            if (isGridRow(interval, row, prevHour, prevMinute, false)) {
                writeLine(line);
                g += step;
            }
        }
        // Updated for dropped rows as well, since isGridRow needs the row directly before, not the
        // last one written.
        prevHour = row.Hour;
        prevMinute = row.Minute;
    }
    for (const QByteArray& line : header) {
        // Now that the rows are counted, this line is built anew. With no rows it carries the
        // count 0 and no times.
        if (line.startsWith("#D\t")) {
            QByteArray count = "#D\tData:\t" + QByteArray::number(rowCount);
            if (rowCount > 0)
                count += '\t' + firstTime + '\t' + lastTime;
            tsd += count;
        } else {
            tsd += line;
        }
        tsd += "\r\n";
    }
    tsd += rows;
    rows.clear();
    try {
        // A write error is reported through AError and the return value only; unlike a missing
        // .DAT, it shows no message box here.
        WriteResultBytes(tsdPath, tsd);
    } catch (const EFileError& e) {
        return fail(e.Message());
    }
    return true;
}

int RocTimeFactor()
{
    switch (RocTimeUnit()) {
    case 0: return 24;
    case 1: return 1440;
    case 2: return 86400;
    default: return 1;
    }
}

namespace {

QString rocTimeUnitText()
{
    switch (RocTimeUnit()) {
    case 0: return QStringLiteral("/hour");
    case 1: return QStringLiteral("/min");
    case 2: return QStringLiteral("/sec");
    default: return QString();
    }
}

// With RocMilli on and the minute as time unit, the name Depth with the unit m becomes
// "Depth(mm/min)".
QString rocCaption(const QString& ACaption)
{
    QString name, unit;
    SplitNameAndUnit(ACaption, name, unit);
    return name + QLatin1Char('(') + (RocMilli() ? QStringLiteral("m") : QString()) + unit + rocTimeUnitText() +
           QLatin1Char(')');
}

// Picks the series captions out of the meta data and ignores the other entries. FAngular is
// indexed by series ID and grows on demand, so IDs may arrive in any order; skipped ones stay
// false.
class TAngularListener : public IMetaListener {
public:
    std::vector<bool> FAngular;
    void Axis(int, const QString&, TColor, bool) override {}
    void Series(int AID, const QString& ACaption, TColor, int, const QString&, int) override
    {
        if (AID < 0)
            return;
        if (static_cast<size_t>(AID) >= FAngular.size())
            FAngular.resize(static_cast<size_t>(AID) + 1, false);
        QString name, unit;
        SplitNameAndUnit(ACaption, name, unit);
        FAngular[static_cast<size_t>(AID)] = unit == QStringLiteral("°");
    }
    void Chart(const QString&, const QString&) override {}
    void Recorder(int, TLoggerType, int) override {}
    void HistogramSetting(int) override {}
    void PuSettings(const QString&, const QString&, const QString&, const QString&) override {}
};

}  // namespace

std::vector<bool> TIsAngular::IsAngular(TData& AData)
{
    TAngularListener listener;
    AData.ApplyMeta(listener);
    return listener.FAngular;
}

std::unique_ptr<TData> MakeRocData(TData& ASource)
{
    const double factor = RocTimeFactor();
    const double multiplier = RocMilli() ? 1000.0 : 1.0;
    const bool noUnit = RocTimeUnit() == 3;
    auto roc = std::make_unique<TData>();
    for (const QString& line : ASource.MetaLines()) {
        QStringList f = line.split(QLatin1Char('\t'));
        // Too short to hold a caption, so the line is copied as it is.
        if (f.size() < 3) {
            roc->AddMeta(line);
            continue;
        }
        // The source's chart line gives way to the one added after the loop, and its data line is
        // not carried over.
        if (f[1] == QStringLiteral("Chart") || f[1] == QStringLiteral("Data:"))
            continue;
        if (f[1] == QStringLiteral("Axis") && f.size() > 3)
            f[3] = rocCaption(f[3]);
        if (f[1] == QStringLiteral("Series") && f.size() > 6) {
            f[6] = rocCaption(f[6]);
            // The values are written with the decimals the rate asks for.
            if (f.size() > 7)
                f[7] = QString::number(RocDecimals());
        }
        roc->AddMeta(f.join(QLatin1Char('\t')));
    }
    const QString fileName = QFileInfo(ASource.FullPath()).fileName();
    roc->AddMeta_Chart(ChangeFileExt(fileName, QStringLiteral("ROC")),
                       QStringLiteral("Rate Of Change:(Change in Unit Value)") + rocTimeUnitText());
    // The new set acts as its own listener, so it takes in the rewritten axes and series before
    // the first row is added.
    roc->ApplyMeta(*roc);

    const std::vector<bool> angular = TIsAngular::IsAngular(ASource);
    const int series = ASource.SeriesCount();
    std::vector<bool> hasPrevious(static_cast<size_t>(series), false);
    std::vector<double> previousValue(static_cast<size_t>(series), 0.0);
    std::vector<double> previousTime(static_cast<size_t>(series), 0.0);
    std::vector<TRowValue> values(static_cast<size_t>(series));
    for (int r = 0; r < ASource.DataCount2(); ++r) {
        const double time = ASource.ReadDate(r);
        for (int s = 0; s < series; ++s) {
            const size_t i = static_cast<size_t>(s);
            // A null leaves the remembered value and time untouched. The next valid value is
            // therefore measured across the whole gap, not against the null.
            if (ASource.IsNull(s, r) || ASource.ReadMeas(s, r) > NullThreshold) {
                values[i] = std::nullopt;
                continue;
            }
            const double v = ASource.ReadMeas(s, r);
            if (!hasPrevious[i]) {
                // The first valid value of a series has nothing to compare with and gets the rate
                // 0.
                values[i] = 0.0;
            } else {
                // Times are in days. Thirty seconds at a factor of 1440 make 0.5 minutes, so a
                // change of 2 gives a rate of 4 per minute. Without a unit the plain difference is
                // kept.
                double dt = noUnit ? 1.0 : (time - previousTime[i]) * factor;
                // Two values at the same time would divide by zero; the huge divisor turns the
                // rate into almost nothing instead.
                if (dt == 0)
                    dt = 100000000;
                double dv = v - previousValue[i];
                // Takes the short way round the circle: from 10° to 350° the difference 340
                // becomes 520, then 160, then -20. The size check is needed because the flags
                // reach only as far as the highest ID seen.
                if (i < angular.size() && angular[i])
                    dv = TUtilConv::FloatMod(360, dv + 180) - 180;
                values[i] = multiplier * dv / dt;
            }
            hasPrevious[i] = true;
            previousValue[i] = v;
            previousTime[i] = time;
        }
        // Rows are added even when all their values are null, so the result keeps the rows and
        // times of the source.
        roc->Add2Graph(static_cast<int64_t>(ASource.MeasurementNumber(r)), time, values);
    }
    return roc;
}

std::unique_ptr<TData> ConvertDatToRoc(const QString& AFilePath)
{
    // The source is needed only while the rates are worked out and is released on return.
    std::unique_ptr<TData> source = TData::CreateFromFile(AFilePath);
    return MakeRocData(*source);
}
