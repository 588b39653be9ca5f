/*
 * Turns one delimited export of satellite messages into a chain of text files, each stage working
 * on the rows the one before kept. ProcessArgosFile drives it: ReadArgosFile splits and filters
 * the lines, the frame check drops damaged rows, Decode reads type and time from the first four
 * bytes, and neighbouring repeats are merged before the bytes go out as decimal text. The stages
 * share the package lists and FStatistics, whose counters change meaning between the WriteLog
 * calls, so the order of steps matters. Nothing resets these members, so each import needs a fresh
 * object. Small settings accessors stand beside this.
 */
#include "satellite/argos_import.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <numeric>

#include "foundation/part_file_write.h"
#include "foundation/settings_sync.h"
#include "foundation/program_folder.h"
#include "foundation/text_codec.h"
#include "satellite/hex_digits.h"

namespace {

// Zero-based positions in a split export line. The 31 fields from here to LastMessageField are
// copied to AT1 rows behind the date, so S1 has index 1 there.
constexpr int FirstMessageField = 32;  // S1
constexpr int LastMessageField = 62;   // S31
constexpr int FieldsNeeded = LastMessageField + 1;

// Getter and setter share these keys; changing one orphans the value already stored under it.
const QString SettingsProgramNumber = QStringLiteral("Argos/ProgramNumber");
const QString SettingsPlatformId = QStringLiteral("Argos/PlatformID");

// Accepts only ASCII digits and refuses empty text, for which all_of alone would return true.
bool AllDecimal(const QString& AText)
{
    return !AText.isEmpty() && std::all_of(AText.begin(), AText.end(), [](QChar c) {
               return c >= QLatin1Char('0') && c <= QLatin1Char('9');
           });
}

// A message byte: the low 8 bits of the hexadecimal text.
uint8_t HexByte(const QString& AText)
{
    bool ok = !AText.isEmpty();
    uint32_t v = 0;
    for (QChar c : AText) {
        const int d = HexDigitValue(c);
        if (d < 0) {
            ok = false;
            break;
        }
        // Older digits move up and leave the 32-bit word at the top, so a long text is no error:
        // "1FF" gives 255.
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid hexadecimal value").arg(AText));
    return static_cast<uint8_t>(v);
}

// Runs AStep; a conversion error gets the file and line it came from.
template <typename F>
void AtLine(const QString& AFile, int ALine, F&& AStep)
{
    try {
        AStep();
    } catch (const EConvertError& e) {
        // Only conversion errors are caught and rethrown with their position; other exceptions
        // pass through unchanged.
        throw EConvertError(QStringLiteral("%1 (file '%2', line %3).").arg(e.Message(), AFile).arg(ALine));
    }
}

struct TDecoded {
    int Type = 0;
    QDateTime Time;
};

// Needs at least four fields; AT2 rows have 29, because CheckRow pads short lines and refuses
// empty message fields.
TDecoded Decode(const QStringList& AAt2)
{
    uint32_t word = 0;
    // The first byte is the lowest: S3 fills bits 0 to 7, S6 bits 24 to 31.
    for (int i = 0; i < 4; ++i)
        word |= static_cast<uint32_t>(HexByte(AAt2[i])) << (8 * i);
    TDecoded d;
    d.Type = static_cast<int>(word & 7u);
    // The upper 29 bits count seconds from the start of 2014 in UTC, which reaches into January
    // 2031. Bytes 0A 00 00 00 make the word 10: type 2, one second after midnight.
    d.Time = QDateTime(QDate(2014, 1, 1), QTime(0, 0), Qt::UTC).addSecs(word >> 3);
    return d;
}

// Heads both .AT2 and .AT3. The columns begin at S3 because S1 and S2, the frame check, are cut
// off before these stages.
const QString At2Header = QStringLiteral(
    "ID  Date time  \t\t\t\tS3  S4  S5  S6  S7  S8  S9  S10 S11 S12 S13 S14 S15 S16 S17 S18 S19 S20 S21 S22 S23 "
    "S24 S25 S26 S27 S28 S29 S30 S31");

}  // namespace

// One pass with two flags: quoted suspends the delimiter, atStart lets a quote open a field only
// as its first character. With ';', the text a;"b;""c"; gives three fields: a, then b;"c, then an
// empty one.
void TSplitString::Split(QChar ADelimiter, const QString& AStr, QStringList& AList)
{
    AList.clear();
    QString field;
    bool quoted = false;
    bool atStart = true;
    for (qsizetype i = 0; i < AStr.size(); ++i) {
        const QChar c = AStr[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < AStr.size() && AStr[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    // Text between the closing quote and the next delimiter is still added to the
                    // field. A quote that never closes takes the rest of the line.
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == ADelimiter) {
            AList << field;
            field.clear();
            atStart = true;
            continue;
        }
        if (atStart && c == QLatin1Char('"'))
            quoted = true;
        else
            field += c;
        atStart = false;
    }
    // The last field has no delimiter after it, so it is added here; an empty line therefore gives
    // one empty field, not none.
    AList << field;
}

// Feeds the digits four bits at a time, so an odd number of digits works too. The register starts
// at zero, so leading zeros do not change the result: "1" and "01" both give "1021".
QString ArgosFcs(const QString& AHexDigits)
{
    uint16_t crc = 0;
    for (QChar c : AHexDigits) {
        const int d = HexDigitValue(c);
        if (d < 0)
            throw EConvertError(QStringLiteral("'%1' is not a valid hexadecimal value").arg(AHexDigits));
        // The highest bit of each digit goes first. The register's top bit must be read before the
        // shift pushes it out, as it decides with the input bit whether the polynomial is applied.
        for (int bit = 3; bit >= 0; --bit) {
            const bool in = (d >> bit) & 1;
            const bool top = crc & 0x8000;
            crc = static_cast<uint16_t>(crc << 1);
            if (in != top)
                crc ^= 0x1021;
        }
    }
    return QStringLiteral("%1").arg(crc, 4, 16, QLatin1Char('0')).toUpper();
}

bool TFCSCheck::CheckFCS(const QStringList& AData, const QString& AHexID) const
{
    QString digits = AHexID;
    // Starts at S3: index 0 is the date, and 1 and 2 hold the expected check value. The texts are
    // joined as they stand, so a one-digit field feeds four bits, not eight.
    for (qsizetype i = 3; i < AData.size(); ++i)
        digits += AData[i];
    return ArgosFcs(digits) == AData.value(1) + AData.value(2);
}

bool IsValidTagID(const QString& ATagID)
{
    if (ATagID.isEmpty())
        return false;
    // The limit to codes below 128 is needed because isLetterOrNumber also accepts letters and
    // digits of other scripts.
    return std::all_of(ATagID.begin(), ATagID.end(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('-') || c == QLatin1Char('_');
    });
}

QString PtHverixFolder() { return ProgramFile(QStringLiteral("Pt Hverix")); }

// The splitter must not be null; ReadArgosFile calls it for every data line.
TParseArgosData::TParseArgosData(std::shared_ptr<ISplitString> ASplitString) : FSplitString(std::move(ASplitString))
{
}

// A foreign program number or satellite ends the check at once, so such a line has one reason
// counted. Alarm and empty columns can both count for the same line, so the reasons may add up to
// more than InvalidPackages. Fields missing from a short line read as empty through value().
bool TParseArgosData::CheckRow(QStringList& AFields, const QString& ACLSID, const QStringList& ASatList)
{
    if (AFields.value(0) != ACLSID) {
        ++FStatistics.WrongCLSID;
        return false;
    }
    if (!ASatList.contains(AFields.value(5))) {
        ++FStatistics.WrongSatelite;
        return false;
    }
    bool ok = true;
    if (AFields.value(6) != QLatin1String("N")) {
        ++FStatistics.Alarm;
        ok = false;
    }
    // A line cut short lacks message fields: they count as empty.
    while (AFields.size() < FieldsNeeded)
        AFields << QString();
    for (int i = FirstMessageField; i <= LastMessageField; ++i) {
        if (AFields[i].isEmpty()) {
            ++FStatistics.EmptyColumns;
            ok = false;
            // One empty field is enough: EmptyColumns counts lines, not fields.
            break;
        }
    }
    return ok;
}

void TParseArgosData::ReadArgosFile(const QString& AFilePath, const QString& ACLSID, const QStringList& ASatList)
{
    const QStringList lines = ReadTextFileLines(AFilePath);
    QStringList fields;
    for (int n = 1; n < lines.size(); ++n) {
        ++FStatistics.Packages;
        FSplitString->Split(QLatin1Char(';'), lines[n], fields);
        if (!CheckRow(fields, ACLSID, ASatList)) {
            ++FStatistics.InvalidPackages;
            continue;
        }
        QStringList row;
        // The tab becomes part of the date text and travels with it into the sort key, the log
        // times and .AT1, where the join adds a second tab.
        row << fields[4] + QLatin1Char('\t');
        for (int i = FirstMessageField; i <= LastMessageField; ++i)
            row << fields[i];
        TArrayAdd<QStringList>::Add(FPackagesAT1, row);
        // Kept in step with FPackagesAT1; one is added because messages count lines from 1.
        FLinesAT1.push_back(n + 1);
    }
    FStatistics.ValidPackages = FStatistics.Packages - FStatistics.InvalidPackages;
    if (!FPackagesAT1.empty()) {
        // First and last in file order; sorting comes later and does not update them.
        FStatistics.FirstPackTime = FPackagesAT1.front().value(0);
        FStatistics.LastPackTime = FPackagesAT1.back().value(0);
    }
}

// Block 1 replaces FLog, the later ones append, and the whole file is rewritten each time. Call it
// in the order 1, 2, 3, each time while FStatistics holds that stage's figures.
void TParseArgosData::WriteLog(const QString& ATagID, int ABlocks)
{
    const TPackageStatistics& s = FStatistics;
    const QString head = QStringLiteral("Argos-") + ATagID;
    auto n = [](int v) { return QString::number(v); };
    if (ABlocks == 1) {
        FLog = {head + QStringLiteral(" package statistics:"),
                QString(),
                QStringLiteral("Total packages       : ") + n(s.Packages),
                QStringLiteral("Valid packages       : ") + n(s.ValidPackages),
                QStringLiteral("Invalid packages     : ") + n(s.InvalidPackages),
                QStringLiteral("Wrong CLSID          : ") + n(s.WrongCLSID),
                QStringLiteral("Empty sensor columns : ") + n(s.EmptyColumns),
                QStringLiteral("Alarm                : ") + n(s.Alarm),
                QStringLiteral("Wrong satelite       : ") + n(s.WrongSatelite),
                QStringLiteral("Time of first package: ") + s.FirstPackTime,
                QStringLiteral("Time of last package : ") + s.LastPackTime,
                QString()};
    } else if (ABlocks == 2) {
        FLog << head + QStringLiteral(" package statisticsAT2:") << QString()
             << QStringLiteral("Total packages       : ") + n(s.Packages)
             << QStringLiteral("Valid packages       : ") + n(s.ValidPackages)
             << QStringLiteral("Failed FCS           : ") + n(s.FailedFCS)
             << QStringLiteral("Invalid packages     : ") + n(s.InvalidPackages)
             << QStringLiteral("Wrong CLSID          : ") + n(s.WrongCLSID)
             << QStringLiteral("Empty sensor columns : ") + n(s.EmptyColumns)
             << QStringLiteral("Alarm                : ") + n(s.Alarm)
             << QStringLiteral("Wrong satelite       : ") + n(s.WrongSatelite)
             << QStringLiteral("Time of first package: ") + s.FirstPackTime
             << QStringLiteral("Time of last package : ") + s.LastPackTime << QString();
    } else {
        // Types 0, 6 and 7 have no counter, so the M lines can add up to less than the total.
        const TPackageType& m = s.PackageType;
        FLog << head + QStringLiteral(" package statisticsAT3") << QString()
             << QStringLiteral("Total dropped duplicates : ") + n(s.DroppedDuplicate)
             << QStringLiteral("Total packages           : ") + n(static_cast<int>(FPackagesAT3.size()))
             << QStringLiteral("Total M1                 : ") + n(m.M1)
             << QStringLiteral("Total M2                 : ") + n(m.M2)
             << QStringLiteral("Total M3                 : ") + n(m.M3)
             << QStringLiteral("Total M4                 : ") + n(m.M4)
             << QStringLiteral("Total M5                 : ") + n(m.M5) << QString();
    }
    WriteTextFileLines(FBase + QStringLiteral(".LOG"), FLog);
}

void TParseArgosData::ProcessArgosFile(const QString& AFilePath, const QString& ACLSID, const QString& AHexID,
                                       const QString& ATagID, const QStringList& ASatList)
{
    const QString tag = ATagID.toUpper();
    // Both end up in file names: nothing else may reach a path.
    if (!IsValidTagID(tag))
        throw EFileError(QStringLiteral("The tag ID \"%1\" may hold only letters, digits, \"-\" and \"_\".").arg(ATagID));
    if (!AllDecimal(ACLSID))
        throw EFileError(QStringLiteral("The Argos program number \"%1\" is not a decimal number.").arg(ACLSID));

    FPtHverixDir = PtHverixFolder() + QLatin1Char('/') + tag + QLatin1Char('/');
    // Common stem of all output names: tag AB-1 with program number 123 gives AB-1_123 in the
    // folder AB-1.
    FBase = FPtHverixDir + tag + QLatin1Char('_') + ACLSID;
    if (!QDir().mkpath(FPtHverixDir))
        throw EFileError(QStringLiteral("The folder %1 cannot be created.").arg(FPtHverixDir));
    const QString copy = FPtHverixDir + QFileInfo(AFilePath).fileName();
    // A copy already there under the same name is kept. The import itself reads AFilePath, not the
    // copy.
    if (!QFileInfo::exists(copy) && !QFile::copy(AFilePath, copy))
        throw EFileError(QStringLiteral("Cannot copy %1 to %2.").arg(AFilePath, copy));

    ReadArgosFile(AFilePath, ACLSID, ASatList);

    QStringList at1 = {QStringLiteral(
        "Msg date\t\t\t    S1  S2  S3  S4  S5  S6  S7  S8  S9  S10 S11 S12 S13 S14 S15 S16 S17 S18 S19 S20 S21 "
        "S22 S23 S24 S25 S26 S27 S28 S29 S30 S31")};
    for (const QStringList& row : FPackagesAT1)
        at1 << row.join(QLatin1Char('\t')) + QLatin1Char('\t');
    WriteTextFileLines(FBase + QStringLiteral(".AT1"), at1);
    WriteLog(tag, 1);

    // From here Packages means accepted lines. With 10 lines, 3 rejected and 2 failing the frame
    // check, block 1 shows 10 total, 7 valid, 3 invalid; block 2 shows 7 total, 5 valid, 5
    // invalid.
    FStatistics.Packages -= FStatistics.InvalidPackages;
    std::vector<bool> good(FPackagesAT1.size());
    for (size_t i = 0; i < FPackagesAT1.size(); ++i) {
        AtLine(AFilePath, FLinesAT1[i], [&] { good[i] = FFCSCheck.CheckFCS(FPackagesAT1[i], AHexID); });
        if (!good[i])
            ++FStatistics.FailedFCS;
    }
    FStatistics.ValidPackages -= FStatistics.FailedFCS;
    FStatistics.InvalidPackages += FStatistics.FailedFCS;

    // Ordered by the date text; receptions of the same time keep their
    // order in the file.
    std::vector<size_t> order(FPackagesAT1.size());
    // Sorts indexes instead of rows, so that good and FLinesAT1 still match FPackagesAT1 by
    // position.
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return FPackagesAT1[a][0] < FPackagesAT1[b][0]; });

    for (size_t i : order) {
        if (!good[i])
            continue;
        // Drops the date, S1 and S2; index 0 is now S3, where Decode expects the first byte.
        FPackagesAT2.push_back(FPackagesAT1[i].mid(3));
        FLinesAT2.push_back(FLinesAT1[i]);
    }

    std::vector<TDecoded> decoded(FPackagesAT2.size());
    QStringList at2 = {At2Header};
    for (size_t i = 0; i < FPackagesAT2.size(); ++i) {
        AtLine(AFilePath, FLinesAT2[i], [&] {
            // The values are discarded; the call is there to throw on a field that is not
            // hexadecimal.
            for (const QString& s : FPackagesAT2[i])
                HexByte(s);
            decoded[i] = Decode(FPackagesAT2[i]);
        });
        at2 << QStringLiteral("M%1\t").arg(decoded[i].Type) +
                   decoded[i].Time.toString(QStringLiteral("yyyy-dd-MM  hh:mm:ss")) + QLatin1Char('\t') +
                   FPackagesAT2[i].join(QLatin1Char('\t')) + QLatin1Char('\t');
    }
    WriteTextFileLines(FBase + QStringLiteral(".AT2"), at2);
    WriteLog(tag, 2);

    std::vector<QStringList> all;
    for (size_t i = 0; i < FPackagesAT2.size(); ++i) {
        QStringList row;
        // Type and time take indexes 0 and 1, so the message bytes start at 2; the loops below
        // rely on this.
        row << QString::number(decoded[i].Type)
            << decoded[i].Time.toString(QStringLiteral("yyyy-dd-MM hh:mm:ss"));
        row << FPackagesAT2[i];
        all.push_back(row);
    }
    // The same message received twice in a row is kept once.
    for (size_t i = 0; i < all.size(); ++i) {
        // Only type and time are compared, not the remaining bytes. Each row is checked against
        // its successor, so the last of a run survives: three equal rows drop two. Equal rows with
        // another between them both stay.
        if (i + 1 < all.size() && all[i][0] == all[i + 1][0] && all[i][1] == all[i + 1][1]) {
            ++FStatistics.DroppedDuplicate;
            continue;
        }
        FPackagesAT3.push_back(all[i]);
    }
    TPackageType& m = FStatistics.PackageType;
    for (const QStringList& row : FPackagesAT3) {
        const int type = row[0].toInt();
        int* counters[] = {&m.M1, &m.M2, &m.M3, &m.M4, &m.M5};
        if (type >= 1 && type <= 5)
            ++*counters[type - 1];
    }
    QStringList at3 = {At2Header};
    for (const QStringList& row : FPackagesAT3)
        at3 << QStringLiteral("M") + row[0] + QLatin1Char('\t') + row[1] + QLatin1Char('\t') +
                   row.mid(2).join(QLatin1Char('\t')) + QLatin1Char('\t');
    WriteTextFileLines(FBase + QStringLiteral(".AT3"), at3);
    WriteLog(tag, 3);

    QStringList light;
    QStringList statistics;
    for (const QStringList& row : FPackagesAT3) {
        const int type = row[0].toInt();
        // Types 1 and 2 feed the light file, 3 and 4 the statistics file; the others appear only
        // in .AT3.
        QStringList* target = type == 1 || type == 2 ? &light : type == 3 || type == 4 ? &statistics : nullptr;
        if (!target)
            continue;
        // Each message adds 29 lines, S3 to S31, so the four type and time bytes are included.
        // "1F" is written as 31.
        for (int i = 2; i < row.size(); ++i)
            *target << QString::number(HexByte(row[i]));
    }
    FLightFileName = FBase + QStringLiteral("_LID");
    FStatisticFileName = FBase + QStringLiteral("_STD");
    WriteTextFileLines(FLightFileName, light);
    WriteTextFileLines(FStatisticFileName, statistics);
}

// Gives an empty string while nothing is stored.
QString ArgosProgramNumber()
{
    return QSettings(QStringLiteral("Veltara"), QStringLiteral("Orbanel")).value(SettingsProgramNumber).toString();
}

QString ArgosPlatformId()
{
    return QSettings(QStringLiteral("Veltara"), QStringLiteral("Orbanel")).value(SettingsPlatformId).toString();
}

void SetArgosProgramNumber(const QString& AValue)
{
    // The two names select the settings store and must match those in the getter, or the saved
    // value would not be found again.
    QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    ChangeSettingsLogged(settings, [&](QSettings& ASettings) { ASettings.setValue(SettingsProgramNumber, AValue); });
}

void SetArgosPlatformId(const QString& AValue)
{
    QSettings settings(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    ChangeSettingsLogged(settings, [&](QSettings& ASettings) { ASettings.setValue(SettingsPlatformId, AValue); });
}
