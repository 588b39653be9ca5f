/*
 * Compares each recorder's readings at known times with reference values and adds one line per
 * .DAT file to a text report. Subclass constructors supply a channel table, a cell layout and a
 * column header; the shared base code does the rest. For each data file, ProcessData strips the
 * header, computes one deviation per channel and has WriteReport format and store the line.
 * Channels, deviations and cells are tied together by position in FChannels, so reordering that
 * table means changing FPressure and FCells with it.
 */
#include "aftertest/after_test.h"

#include <QFileInfo>
#include <cmath>

#include "aftertest/calibration_files.h"
#include "foundation/date_time_format.h"
#include "foundation/format_settings.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"

// FloatToStrF is asked for no minimum exponent width, and the zeros are added here afterwards. For
// "1.5E-12" with 5 digits asked, the wish is capped at 4, two digits are present, and two zeros go
// in after the sign: "1.5E-0012". Text without an "E" is returned as it is.
QString GeneralNumberText(double AValue, int APrecision, int AExponentDigits)
{
    QString text = FloatToStrF(AValue, ffGeneral, APrecision, 0, SystemFormatSettings());
    const int e = static_cast<int>(text.indexOf(QLatin1Char('E')));
    if (e < 0)
        return text;
    // The exponent with at least the asked digits ("1E-7" -> "1E-0007").
    int digitsFrom = e + 1;
    // The sign has to be stepped over first, otherwise the zeros would land between "E" and the
    // sign.
    if (digitsFrom < text.size() && (text[digitsFrom] == QLatin1Char('-') || text[digitsFrom] == QLatin1Char('+')))
        ++digitsFrom;
    const int have = static_cast<int>(text.size()) - digitsFrom;
    const int want = std::min(std::max(AExponentDigits, 0), 4);
    if (have < want)
        text.insert(digitsFrom, QString(want - have, QLatin1Char('0')));
    return text;
}

// The three file services are shared, while aStringIndex and aGetPadding are plain pointers that
// are not deleted here, so their owner must keep them alive as long as the evaluator. The channel
// table is still empty at this point; the subclass constructor fills it in its body.
TAfterTestEvaluator::TAfterTestEvaluator(QString aArcID, std::shared_ptr<IReadFile> aReadFile,
                                         std::shared_ptr<IRemoveHeaderData> aRemoveHeader,
                                         std::shared_ptr<ISearchFolder> aSearchFolder, TStringIndex* aStringIndex,
                                         TGetPadding* aGetPadding)
    : FArcID(std::move(aArcID)),
      FReadFile(std::move(aReadFile)),
      FRemoveHeaderData(std::move(aRemoveHeader)),
      FSearchFolder(std::move(aSearchFolder)),
      FStringIndex(aStringIndex),
      FGetPadding(aGetPadding)
{
}

void TAfterTestEvaluator::ProcessData(const QString& aFolder)
{
    // The Arc ID names the report file: nothing that leads out of the folder.
    if (!IsSafeFileNamePart(FArcID))
        throw EConvertError(QStringLiteral("The Arc ID \"%1\" is not a file name (letters, digits, \"-\" and \"_\" only)")
                                .arg(FArcID));
    // Trailing slashes are dropped so that the report path gets a single separator; the size test
    // keeps a bare "/" from becoming empty.
    QString folder = aFolder;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // The report lines follow the order in which GetFiles returns the names.
    const QStringList files = FSearchFolder->GetFiles(folder, QStringLiteral("DAT"));
    for (const QString& file : files) {
        const QStringList lines = FRemoveHeaderData->RemoveHeaderData(FReadFile->ReadFile(file));
        if (lines.isEmpty())
            throw EConvertError(file + QStringLiteral(": no data row (a line beginning with \"1\")"));
        // All channels are evaluated before anything is written, so a file with a bad row adds no
        // line to the report.
        const std::vector<double> deviations = CalcDeviations(file, lines);
        WriteReport(folder, deviations, QFileInfo(file).completeBaseName());
    }
}

// Scans all rows without stopping at the first match, so with several rows at the reference time
// the last one counts. Every non-blank row must have a readable date and time, even when it is not
// the one wanted. Row numbers in the errors count from the first line after the removed header,
// blank lines included.
double TAfterTestEvaluator::ValueAtRefTime(const QString& aFile, const QStringList& aLines, const TChannel& aChannel) const
{
    const TFormatSettings& fs = SystemFormatSettings();
    // Times are compared as whole milliseconds, because two date values for the same moment may
    // differ in their last floating-point digits.
    const int64_t refMs = DateTimeToMSecs(aChannel.Ref.RefTime);
    // Stays 0 when no row has the reference time; the formatting methods recognise a missing value
    // by this.
    double result = 0;
    for (int i = 0; i < aLines.size(); ++i) {
        if (aLines[i].trimmed().isEmpty())
            continue;
        const QStringList fields = aLines[i].split(QLatin1Char('\t'));
        auto where = [&] { return QStringLiteral("%1, data row %2: ").arg(aFile).arg(i + 1); };
        if (fields.size() < 2)
            throw EConvertError(where() + QStringLiteral("no date and time field"));
        TDateTime t = 0;
        if (!TryStrToDateTime(fields[1].trimmed(), t, fs))
            throw EConvertError(where() + QStringLiteral("\"%1\" is not a date and time").arg(fields[1]));
        // Rows at other times are skipped before the channel's field is looked at, so a short row
        // or a bad number there raises no error.
        if (DateTimeToMSecs(t) != refMs)
            continue;
        if (fields.size() <= aChannel.Field)
            throw EConvertError(where() + QStringLiteral("no field %1 (%2)").arg(aChannel.Field).arg(aChannel.Name));
        double v = 0;
        if (!TryStrToFloat(fields[aChannel.Field], v, fs))
            throw EConvertError(where() + QStringLiteral("\"%1\" is not a number").arg(fields[aChannel.Field]));
        result = v;
    }
    return result;
}

// The result has one entry per channel in the order of FChannels, which lets the formatting
// methods use the same index for both.
std::vector<double> TAfterTestEvaluator::CalcDeviations(const QString& aFile, const QStringList& aLines) const
{
    std::vector<double> deviations;
    for (const TChannel& c : FChannels) {
        // The deviation is absolute, so the report does not show its direction. A scaled channel
        // reading 20.25 against a reference of 20 gives 0.25 * 1000 = 250.
        const double d = std::fabs(ValueAtRefTime(aFile, aLines, c) - c.Ref.RefValue);
        deviations.push_back(c.Scaled ? d * 1000 : d);
    }
    return deviations;
}

// Turns one channel's deviation into cell text: a number, "---" for a missing value or "***" for a
// channel that was not selected. The exact comparison for a missing value works because a reading
// of 0 goes through the same multiplication by 1000 as the reference does here.
QString TAfterTestEvaluator::FormatDeviation(const QString& aName, const std::vector<double>& aDeviations) const
{
    QStringList names;
    for (const TChannel& c : FChannels)
        names << c.Name;
    const int i = FStringIndex->GetIndex(aName, names);
    if (i < 0)
        throw EConvertError(QStringLiteral("wrong data type %1").arg(aName));
    const TChannel& c = FChannels[static_cast<size_t>(i)];
    const double d = aDeviations[static_cast<size_t>(i)];
    // A zero reference must be handled first: a perfect reading then has deviation 0, which equals
    // the reference and would otherwise be shown as missing.
    if (c.Ref.RefValue == 0)
        return GeneralNumberText(d, 15, 0);
    // A missing value counts as 0, so its deviation is the reference itself.
    if (d == std::fabs(c.Scaled ? c.Ref.RefValue * 1000 : c.Ref.RefValue))
        return QStringLiteral("---");
    if (FHasChecks && !c.Checked)
        return QStringLiteral("***");
    return GeneralNumberText(d, 5, 5);
}

// Needs the pressure channel to be scaled and FMaxPressCal to be set by the subclass, since its
// default of 0 cannot serve as a divisor.
QString TAfterTestEvaluator::FormatPercentFS(const std::vector<double>& aDeviations) const
{
    const TChannel& p = FChannels[static_cast<size_t>(FPressure)];
    const double d = aDeviations[static_cast<size_t>(FPressure)];
    if (p.Ref.RefValue == 0)
        return QStringLiteral("0");
    if (d == p.Ref.RefValue * 1000)
        return QStringLiteral("---");
    if (FHasChecks && !p.Checked)
        return QStringLiteral("***");
    // Dividing by 1000 undoes the channel's scaling before the percentage is taken. A deviation of
    // 50 with a full scale of 100 gives 50 / 1000 / 100 * 100 = 0.05. Only one significant digit
    // is kept, so a result of 10 or more takes the exponent form.
    return GeneralNumberText(d / 1000 / FMaxPressCal * 100, 1, FPercentExponent);
}

// WriteReport passes names taken from FChannels itself, so the lookup succeeds there; the
// exception guards against a name outside the table.
QString TAfterTestEvaluator::RefValueText(const QString& aName) const
{
    for (const TChannel& c : FChannels)
        if (c.Name == aName)
            return GeneralNumberText(c.Ref.RefValue, FRefPrecision, FRefExponent);
    throw EConvertError(QStringLiteral("wrong data type %1").arg(aName));
}

// Builds the new text in memory and writes the whole report again for each data file, earlier
// lines included. Running the evaluation twice on the same folder therefore adds a second set of
// result lines.
void TAfterTestEvaluator::WriteReport(const QString& aFolder, const std::vector<double>& aDeviations,
                                      const QString& aName) const
{
    const QString report = aFolder + QLatin1Char('/') + FArcID + QStringLiteral(".SPT");
    QStringList lines;
    QByteArray bytes;
    if (QFileInfo::exists(report)) {
        // Existing content is kept as raw bytes and never decoded, so only the new lines pass
        // through the encoder.
        bytes = ReadFileToBytes(report);
    } else {
        lines << QStringLiteral("Filename: ") + report << QString() << QStringLiteral("Measurement referance values");
        for (const TChannel& c : FChannels)
            lines << c.Label + FGetPadding->GetPadding(RefValueText(c.Name), 7) + QStringLiteral(" taken at ")
                    + DateTimeToStr(c.Ref.RefTime, SystemFormatSettings());
        if (FResultsLine)
            lines << QString() << QStringLiteral("Results:");
        // The rule under the column titles is as long as the title line, whatever the recorder
        // kind.
        lines << FColumnHeader << QString(FColumnHeader.size(), QLatin1Char('-'));
    }
    QString line = FGetPadding->GetPadding(aName, FNameWidth);
    for (const TCell& cell : FCells) {
        // A negative channel stands for the percent cell and must be caught before the number is
        // used as an index.
        const QString text = cell.Channel < 0 ? FormatPercentFS(aDeviations)
                                              : FormatDeviation(FChannels[static_cast<size_t>(cell.Channel)].Name, aDeviations);
        line += cell.Width > 0 ? FGetPadding->GetPadding(text, cell.Width) : text;
    }
    lines << line;
    // Windows-1252 stores the degree sign of the labels and titles in a single byte.
    for (const QString& l : lines)
        bytes += EncodeWindows1252(l + QStringLiteral("\r\n"));
    WriteFileAtomically(report, bytes);
}

// --- The three recorder kinds ----------------------------------------------------------

TTiltTest::TTiltTest(const QString& aArcID, const TTiltRefValues& aTilRefValues, std::shared_ptr<IReadFile> aReadFile,
                     std::shared_ptr<IRemoveHeaderData> aRemoveHeader, std::shared_ptr<ISearchFolder> aSearchFolder,
                     TStringIndex* aStringIndex, const TTiltCheckedTypes& aCheckedTypes, TGetPadding* aGetPadding)
    : TAfterTestEvaluator(aArcID, std::move(aReadFile), std::move(aRemoveHeader), std::move(aSearchFolder), aStringIndex,
                          aGetPadding)
{
    const TTiltRefValues& r = aTilRefValues;
    const TTiltCheckedTypes& k = aCheckedTypes;
    // The numbers are tab-separated field positions in a data row, so Tilt at 6 needs a row of at
    // least seven fields.
    FChannels = {
        {QStringLiteral("Temp"), QStringLiteral("Temp   (°C): "), 2, true, r.Temp, k.Temp},
        {QStringLiteral("Press"), QStringLiteral("Press (Bar): "), 3, true, r.Press, k.Press},
        {QStringLiteral("Pitch"), QStringLiteral("Pitch   (°): "), 4, false, r.Pitch, k.Pitch},
        {QStringLiteral("Roll"), QStringLiteral("Roll    (°): "), 5, false, r.Roll, k.Roll},
        {QStringLiteral("Tilt"), QStringLiteral("Tilt    (°): "), 6, false, r.Tilt, k.Tilt},
    };
    FPressure = 1;
    FMaxPressCal = r.MaxPressCal;
    FNameWidth = 13;
    // Widths must match the spacing in FColumnHeader: "Logger" with its blanks takes 13
    // characters, as FNameWidth does, and "Td(m°C)" with its blanks takes 11. The last cell needs
    // no padding.
    FCells = {{0, 11}, {1, 11}, {-1, 11}, {2, 11}, {3, 11}, {4, 0}};
    FColumnHeader = QStringLiteral("Logger       Td(m°C)    Pd(mBar)   %FS        Xd(°)      Yd(°)      Zd(°)");
    FResultsLine = true;
    FRefPrecision = 5;
    FRefExponent = 5;
    FPercentExponent = 4;
}

TPtHverixAfterTest::TPtHverixAfterTest(const QString& aArcID, const TPTHverixRefValues& aPTHverixRefValues,
                                       std::shared_ptr<IReadFile> aReadFile,
                                       std::shared_ptr<IRemoveHeaderData> aRemoveHeader,
                                       std::shared_ptr<ISearchFolder> aSearchFolder, TStringIndex* aStringIndex,
                                       const TPtHverixCheckedTypes& aCheckedTypes, TGetPadding* aGetPadding)
    : TAfterTestEvaluator(aArcID, std::move(aReadFile), std::move(aRemoveHeader), std::move(aSearchFolder), aStringIndex,
                          aGetPadding)
{
    const TPTHverixRefValues& r = aPTHverixRefValues;
    const TPtHverixCheckedTypes& k = aCheckedTypes;
    // Table order differs from field order here: InnerTemp (field 4) stands before Press (field
    // 3), as the report's columns do. Field 6 of the data rows is not read.
    FChannels = {
        {QStringLiteral("Temp"), QStringLiteral("Temp      (°C): "), 2, true, r.Temp, k.Temp},
        {QStringLiteral("InnerTemp"), QStringLiteral("InnerTemp (°C): "), 4, true, r.InnerTemp, k.InnerTemp},
        {QStringLiteral("Press"), QStringLiteral("Press    (Bar): "), 3, true, r.Press, k.Press},
        {QStringLiteral("Light"), QStringLiteral("Light    (Lux): "), 5, true, r.Light, k.Light},
        {QStringLiteral("X"), QStringLiteral("Pitch      (°): "), 7, false, r.X, k.X},
        {QStringLiteral("Y"), QStringLiteral("Roll       (°): "), 8, false, r.Y, k.Y},
        {QStringLiteral("Z"), QStringLiteral("Tilt-Z     (°): "), 9, false, r.Z, k.Z},
    };
    // Pressure is the third entry of this table, unlike in the other two kinds, where it is the
    // second.
    FPressure = 2;
    FMaxPressCal = r.MaxPressCal;
    FNameWidth = 16;
    FCells = {{0, 11}, {1, 11}, {2, 11}, {-1, 11}, {3, 11}, {4, 11}, {5, 11}, {6, 11}};
    FColumnHeader = QStringLiteral(
        "Logger          Td(m°C)    TId(m°C)   Pd(mBar)   %FS        Light(Lux) Xd(°)      Yd(°)      Zd(°)");
}

TBrakkaTXAfterTest::TBrakkaTXAfterTest(const QString& aArcID, const TBrakkaTxRefValues& aBrakkaTXRefValues,
                                       std::shared_ptr<IReadFile> aReadFile,
                                       std::shared_ptr<IRemoveHeaderData> aRemoveHeader,
                                       std::shared_ptr<ISearchFolder> aSearchFolder, TStringIndex* aStringIndex,
                                       TGetPadding* aGetPadding)
    : TAfterTestEvaluator(aArcID, std::move(aReadFile), std::move(aRemoveHeader), std::move(aSearchFolder), aStringIndex,
                          aGetPadding)
{
    const TBrakkaTxRefValues& r = aBrakkaTXRefValues;
    FChannels = {
        {QStringLiteral("Temp"), QStringLiteral("Temp    (°C): "), 2, true, r.Temp, true},
        {QStringLiteral("Press"), QStringLiteral("Press  (Bar): "), 3, true, r.Press, true},
    };
    FPressure = 1;
    FMaxPressCal = r.MaxPressCal;
    // There is no selection to pass in, so this switches off the "***" cells; the true values in
    // the table above only fill the Checked field.
    FHasChecks = false;
    FNameWidth = 13;
    // The pressure cell is 12 wide because its title in FColumnHeader is followed by one blank
    // more than in the other reports.
    FCells = {{0, 11}, {1, 12}, {-1, 11}};
    FColumnHeader = QStringLiteral("Logger       Td(m°C)    Pd(mBar)    %FS");
}
