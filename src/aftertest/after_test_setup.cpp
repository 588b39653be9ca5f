/*
 * Keeps the operator's reference values between after-tests and reads what the operator types.
 * Loading and saving each go through a fresh ini store on the same file in the data folder, so
 * nothing is held in memory between calls. The values are stored as texts; the TryRead functions
 * turn them into numbers and times when asked, and report bad input by returning false.
 */
#include "aftertest/after_test_setup.h"

#include "aftertest/calibration_files.h"
#include "foundation/date_time_format.h"
#include "foundation/format_settings.h"
#include "foundation/ini_store.h"
#include "foundation/text_codec.h"

namespace {

const QString Section = QStringLiteral("RefValues");

}  // namespace

QString AfterTestReferenceFileName(const QString& ADataPath)
{
    // Trailing slashes go first so that the name gets a single separator: "data/" and "data" both
    // give "data/lastTest.ini".
    QString folder = ADataPath;
    while (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
        folder.chop(1);
    return folder + QStringLiteral("/lastTest.ini");
}

TAfterTestReferences LoadAfterTestReferences(const QString& ADataPath)
{
    TIniStore ini;
    try {
        ini.LoadFromFile(AfterTestReferenceFileName(ADataPath));
    } catch (const EFileError&) {
        ini.Clear();  // the defaults then
    }
    TAfterTestReferences r;
    r.Date = ini.ReadString(Section, QStringLiteral("Date"), DateToStr(Date(), SystemFormatSettings()));
    r.Temp = ini.ReadString(Section, QStringLiteral("Temp"), QStringLiteral("24,777"));
    r.Press = ini.ReadString(Section, QStringLiteral("Press"), QStringLiteral("13"));
    r.X = ini.ReadString(Section, QStringLiteral("X"), QStringLiteral("-83"));
    r.Y = ini.ReadString(Section, QStringLiteral("Y"), QStringLiteral("3"));
    r.Z = ini.ReadString(Section, QStringLiteral("Z"), QStringLiteral("4"));
    r.MaxCalPress = ini.ReadString(Section, QStringLiteral("MaxCalPress"), QStringLiteral("90"));
    return r;
}

void SaveAfterTestReferences(const QString& ADataPath, const TAfterTestReferences& AValues, bool AWithAngles)
{
    // The file is loaded before it is changed so that keys not written here survive, such as X, Y
    // and Z when AWithAngles is false.
    const QString file = AfterTestReferenceFileName(ADataPath);
    TIniStore ini;
    try {
        ini.LoadFromFile(file);
    } catch (const EFileError&) {
        ini.Clear();  // rewritten whole
    }
    ini.WriteString(Section, QStringLiteral("Date"), DateToStr(Date(), SystemFormatSettings()));
    ini.WriteString(Section, QStringLiteral("Temp"), AValues.Temp);
    ini.WriteString(Section, QStringLiteral("Press"), AValues.Press);
    if (AWithAngles) {
        ini.WriteString(Section, QStringLiteral("X"), AValues.X);
        ini.WriteString(Section, QStringLiteral("Y"), AValues.Y);
        ini.WriteString(Section, QStringLiteral("Z"), AValues.Z);
    }
    ini.WriteString(Section, QStringLiteral("MaxCalPress"), AValues.MaxCalPress);
    ini.SaveToFile(file);
}

bool TryReadRefValue(const QString& AText, double& AValue)
{
    // The program's own separator is tried first, the swapped one only if that fails. With a point
    // as the separator, "24,777" is read on the second try as 24.777.
    TFormatSettings fs = SystemFormatSettings();
    if (TryStrToFloat(AText, AValue, fs))
        return true;
    fs.DecimalSeparator = fs.DecimalSeparator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    return TryStrToFloat(AText, AValue, fs);
}

QString RefTimeText(int AHours, int AMinutes)
{
    // Five past nine gives "9:5".
    return QString::number(AHours) + QLatin1Char(':') + QString::number(AMinutes);
}

bool TryReadRefTime(const QString& ADate, const QString& ATime, TDateTime& AValue)
{
    return TryStrToDateTime(ADate.trimmed() + QLatin1Char(' ') + ATime.trimmed(), AValue, SystemFormatSettings());
}

bool IsValidArcID(const QString& AArcID)
{
    // The rule is the one for item numbers, so an empty ID is refused too.
    return IsSafeFileNamePart(AArcID);
}
