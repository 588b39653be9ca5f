/*
 * Keeps the values the reconversion dialogs remember between uses in one static object, reached
 * through accessors that return references, so callers read and write the same storage. It also
 * remembers the last measurement of one dump, tied to that file's present state, and falls back to
 * counting when the file has changed. After a conversion the raw axis extremes are copied in from
 * the channel statistics. A definitions file can stand in for the dialogs: it is checked and then
 * written into the same settings the conversion reads.
 */
#include "conversion/reconversion_definitions.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "conversion/conversion_driver.h"
#include "foundation/globals_registry.h"
#include "foundation/veltara_utils.h"

namespace {
// The initialisers are also the reset values, because a reset assigns a default-constructed
// object. A new field therefore needs its start value here and nothing else.
struct TDefinitions {
    bool KeptConvertAll = true;
    int32_t KeptRangeFrom = 1;
    int32_t KeptRangeTo = 1;
    TDateTime PrevReconvertStartDate = 0;
    TDateTime PrevReconvertStartTime = 0;
    double LastMeasurementDays = 0;
    QString LastMeasurementDump;
    int DumpLastMeasurement = 0;
    double UserGravity = 9.80665;
    int32_t PressureLinearValue = 0;
    int32_t PressureLinearSpanDays = 0;
    bool PressureLinearEstimationAtRetrieve = false;
    bool SeawaterDensityAtRetrieve = false;
    bool TiltOffsetAtRetrieve = false;
    bool TiltRangeAtRetrieve = false;
    bool SwapTiltXZ = false;
    int32_t ConductivityLinearValue = 0;
    int32_t ConductivityLinearSpanDays = 1;
    bool AngleOffset2DAtRetrieve = false;
    bool CompassOffsetAtRetrieve = false;
    bool CompassRangeAtRetrieve = false;
    std::array<uint16_t, 6> LastTiltStatistics{};
    std::array<uint16_t, 6> LastCompassStatistics{};
    double DeploymentLatitude = 0;
    TDateTime DeploymentTime = 0;
    double RetrievalLatitude = 0;
    TDateTime RetrievalTime = 0;
    double DeploymentFieldVector = 0;
    double RetrievalFieldVector = 0;
    int32_t LightLinearValue = 0;
    int32_t LightLinearSpanDays = 1;
    bool LightLinearEstimationAtRetrieve = false;
};
TDefinitions& d()
{
    static TDefinitions s;
    return s;
}
// The reset assigns into the existing object instead of replacing it, so references already handed
// out by the accessors stay valid and show the start values.
const GlobalsRegistrar definitionsReset("conversion", [] { d() = TDefinitions(); });
}  // namespace

bool& KeptConvertAll() { return d().KeptConvertAll; }
int32_t& KeptRangeFrom() { return d().KeptRangeFrom; }
int32_t& KeptRangeTo() { return d().KeptRangeTo; }
TDateTime& PrevReconvertStartDate() { return d().PrevReconvertStartDate; }
TDateTime& PrevReconvertStartTime() { return d().PrevReconvertStartTime; }
double& LastMeasurementDays() { return d().LastMeasurementDays; }

namespace {
// What tells one state of a dump from another: its path, size and time of
// writing.
QString DumpIdentity(const QString& ADumpPath)
{
    const QFileInfo info(ADumpPath);
    // An empty identity means there is no such file; KeptDumpLastMeasurement relies on this to
    // refuse a match.
    if (!info.isFile())
        return QString();
    // The absolute path makes a relative and a full spelling of the same file compare equal. A
    // rewrite that leaves the size unchanged still shows through the time of writing, taken in
    // milliseconds.
    return info.absoluteFilePath() + QLatin1Char('\n') + QString::number(info.size()) + QLatin1Char('\n') +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}
}  // namespace

void KeepDumpLastMeasurement(const QString& ADumpPath, int ALastMeasNr)
{
    d().LastMeasurementDump = DumpIdentity(ADumpPath);
    d().DumpLastMeasurement = ALastMeasNr;
}

int KeptDumpLastMeasurement(const QString& ADumpPath)
{
    const QString identity = DumpIdentity(ADumpPath);
    // The test for empty is needed because LastMeasurementDump starts empty too: without it a
    // missing dump would match before anything had been kept.
    return !identity.isEmpty() && identity == d().LastMeasurementDump ? d().DumpLastMeasurement : 0;
}

int DumpLastMeasurement(const QString& ADumpPath)
{
    if (ADumpPath.isEmpty())
        return 0;
    const int kept = KeptDumpLastMeasurement(ADumpPath);
    // A kept value of 0 counts as none. The counted result is not stored here, so a caller that
    // asks repeatedly should hold on to it.
    return kept > 0 ? kept : CountDumpMeasurements(ADumpPath);
}
double& UserGravity() { return d().UserGravity; }
int32_t& PressureLinearValue() { return d().PressureLinearValue; }
int32_t& PressureLinearSpanDays() { return d().PressureLinearSpanDays; }
bool& PressureLinearEstimationAtRetrieve() { return d().PressureLinearEstimationAtRetrieve; }
bool& SeawaterDensityAtRetrieve() { return d().SeawaterDensityAtRetrieve; }
bool& TiltOffsetAtRetrieve() { return d().TiltOffsetAtRetrieve; }
bool& TiltRangeAtRetrieve() { return d().TiltRangeAtRetrieve; }
bool& SwapTiltXZ() { return d().SwapTiltXZ; }
int32_t& ConductivityLinearValue() { return d().ConductivityLinearValue; }
int32_t& ConductivityLinearSpanDays() { return d().ConductivityLinearSpanDays; }
bool& AngleOffset2DAtRetrieve() { return d().AngleOffset2DAtRetrieve; }
bool& CompassOffsetAtRetrieve() { return d().CompassOffsetAtRetrieve; }
bool& CompassRangeAtRetrieve() { return d().CompassRangeAtRetrieve; }
std::array<uint16_t, 6>& LastTiltStatistics() { return d().LastTiltStatistics; }
std::array<uint16_t, 6>& LastCompassStatistics() { return d().LastCompassStatistics; }
double& DeploymentLatitude() { return d().DeploymentLatitude; }
TDateTime& DeploymentTime() { return d().DeploymentTime; }
double& RetrievalLatitude() { return d().RetrievalLatitude; }
TDateTime& RetrievalTime() { return d().RetrievalTime; }
double& DeploymentFieldVector() { return d().DeploymentFieldVector; }
double& RetrievalFieldVector() { return d().RetrievalFieldVector; }
int32_t& LightLinearValue() { return d().LightLinearValue; }
int32_t& LightLinearSpanDays() { return d().LightLinearSpanDays; }
bool& LightLinearEstimationAtRetrieve() { return d().LightLinearEstimationAtRetrieve; }

void KeepLastAxisStatistics(TLoggerType AType,
                            const std::array<TChannelStatistic, MaxStatisticsChannels>& AStatistics)
{
    // Types outside both ranges, such as 12, leave before either array is touched.
    const bool twoAxis = AType >= 9 && AType <= 11;
    const bool tiltCompass = AType >= 14 && AType <= 17;
    if (!twoAxis && !tiltCompass)
        return;
    // Channel AChannel's extremes into the slots AMin and AMax of AInto.
    const auto take = [&](std::array<uint16_t, 6>& AInto, int AChannel, int AMin, int AMax) {
        // Channels are numbered from 1 and the array from 0, so channel 3 is read at index 2.
        const TChannelStatistic& c = AStatistics[static_cast<size_t>(AChannel - 1)];
        // Without values there are no measured extremes to take, and the slots keep those of an
        // earlier conversion.
        if (c.Count <= 0)
            return;
        AInto[static_cast<size_t>(AMin)] = c.MinBin;
        AInto[static_cast<size_t>(AMax)] = c.MaxBin;
    };
    // X min, Y min, X max, Y max, Z min, Z max.
    std::array<uint16_t, 6>& tilt = LastTiltStatistics();
    // The two arrays are laid out differently. Tilt puts both minima before the maxima: X from 100
    // to 900 and Y from 200 to 800 give 100, 200, 900, 800. The compass array keeps each axis's
    // minimum and maximum side by side, so the same values would give 100, 900, 200, 800.
    take(tilt, 3, 0, 2);
    take(tilt, 4, 1, 3);
    take(tilt, 5, 4, 5);
    // X min, X max, Y min, Y max, W min, W max.
    std::array<uint16_t, 6>& compass = LastCompassStatistics();
    // Channels 3 and 4 have already gone into the tilt slots above, so for this type they end up
    // in both arrays. It has no W axis here, and slots 4 and 5 stay as they were.
    if (AType == TavikCompassNr) {
        take(compass, 3, 0, 1);
        take(compass, 4, 2, 3);
    } else if (tiltCompass) {
        take(compass, 6, 0, 1);
        take(compass, 7, 2, 3);
        take(compass, 8, 4, 5);
    }
}

#include <QFileInfo>

#include "conversion/conversion_utils.h"
#include "conversion/reconversion_rules.h"
#include "conversion/reconversion_settings.h"
#include "conversion/spike_correction.h"
#include "foundation/current_logger.h"
#include "foundation/ini_store.h"

// Works through the file section by section and returns at the first entry it cannot accept, with
// AError naming the file and the reason. The recorder type must be known beforehand, because the
// measurement range is corrected for it.
bool ReadReconversionDefinitionsFile(const QString& AFileName, QString* AError)
{
    auto fail = [&](const QString& AText) {
        if (AError)
            *AError = AFileName + QStringLiteral(": ") + AText;
        return false;
    };
    if (!QFileInfo(AFileName).isFile())
        return fail(QStringLiteral("the file does not exist"));
    TIniStore ini;
    if (!ini.LoadFromFile(AFileName))
        return fail(QStringLiteral("the file cannot be read"));
    const QString sRecon = QStringLiteral("Reconversion");
    // A missing key counts as success and leaves AValue alone. Blanks around the number are
    // accepted, so " 12 " gives 12, while "12a" fails.
    auto number = [&](const QString& ASection, const QString& AKey, int& AValue) {
        if (!ini.ValueExists(ASection, AKey))
            return true;
        bool ok = false;
        AValue = ini.ReadString(ASection, AKey).trimmed().toInt(&ok);
        return ok;
    };
    // The locals start from the current settings, which is how missing keys keep them. Nothing is
    // stored until all five values have been read and checked.
    int all = ConvertAllMeasurements() ? 1 : 0, from = ConvertFromMeasurement(), to = ConvertToMeasurement();
    int source = CalibrationSource(), oor = ReconvertOorMode();
    if (!number(sRecon, QStringLiteral("All"), all) || !number(sRecon, QStringLiteral("From"), from) ||
        !number(sRecon, QStringLiteral("To"), to) || !number(sRecon, QStringLiteral("CalibrationSource"), source) ||
        !number(sRecon, QStringLiteral("OorMode"), oor))
        return fail(QStringLiteral("a value of [Reconversion] is no whole number"));
    // This check has to come before the casts to uint8_t below: 300 would otherwise wrap to 44.
    if (source < 0 || source > 2 || oor < 0 || oor > 3)
        return fail(QStringLiteral("CalibrationSource must be 0..2 and OorMode 0..3"));
    // The range as the data definition's OK would store it.
    ConvertAllMeasurements() = KeptConvertAll() = all != 0;
    // With All on, From and To of the file are ignored and the kept range retains its earlier
    // numbers.
    if (ConvertAllMeasurements()) {
        ConvertFromMeasurement() = 1;
    } else {
        // The working and the kept range both receive the corrected numbers, not the ones typed in
        // the file.
        const TMeasurementRange r = CorrectMeasurementRange(CurrentLogger().TypeNr(), from, to);
        ConvertFromMeasurement() = KeptRangeFrom() = r.From;
        ConvertToMeasurement() = KeptRangeTo() = r.To;
    }
    CalibrationSource() = static_cast<uint8_t>(source);
    ReconvertOorMode() = static_cast<uint8_t>(oor);
    if (ini.ValueExists(sRecon, QStringLiteral("Comment")))
        ReconvertComment() = ini.ReadString(sRecon, QStringLiteral("Comment"));

    // The section is looked up under exactly this spelling; changing it would make the keys go
    // unfound.
    const QString sMeas = QStringLiteral("Measurments");
    struct TOffsetKey {
        const char* Prefix;
        TSettingsOffset& (*Setting)();
        bool FromPoint;
    };
    // Each row pairs a key prefix with the accessor of the setting it fills; the last entry is
    // passed on to ReadFromIni as its from-point argument.
    const TOffsetKey offsets[] = {{"T", &TemperatureOffset, false}, {"P", &PressureOffset, false},
                                  {"Sal", &ConductivityOffset, true}, {"L", &LightOffset, false},
                                  {"LC", &LoadCellOffset, false}};
    // The switch key decides for its whole group: without PAdjustOffsetOn, other pressure offset
    // keys in the file are not read.
    for (const TOffsetKey& o : offsets)
        if (ini.ValueExists(sMeas, QLatin1String(o.Prefix) + QStringLiteral("AdjustOffsetOn")))
            o.Setting().ReadFromIni(ini, QLatin1String(o.Prefix), o.FromPoint);
    if (ini.ValueExists(sMeas, QStringLiteral("TempOCRLinCalcOn")))
        TemperatureLinearEstimation().ReadFromIni(ini, QStringLiteral("Temp"));

    // An entry Temp=1,60,2.5,0 switches the correction on with time 60 and limit 2.5, and the
    // slope off.
    for (const QString& channel : ini.ReadSection(QStringLiteral("Spike"))) {
        const QStringList f = ini.ReadString(QStringLiteral("Spike"), channel).split(QLatin1Char(','));
        PSpikeRecord r = TSingleSpikeCorrection::GetRecord(channel);
        bool okTime = false, okLimit = false;
        // Exactly four parts are required before f[1] to f[3] are used. A decimal comma is caught
        // here as well: 1,60,2,5,0 splits into five.
        if (!r || f.size() != 4)
            return fail(QStringLiteral("[Spike] %1 is no channel or not on,time,limit,slope").arg(channel));
        const int time = f[1].trimmed().toInt(&okTime);
        const double limit = f[2].trimmed().toDouble(&okLimit);
        if (!okTime || !okLimit)
            return fail(QStringLiteral("[Spike] %1 has a time or limit that is no number").arg(channel));
        // The record is written only after both numbers have parsed, so a bad entry leaves its
        // channel unchanged. For the two switches just "1" means on; other text means off without
        // an error.
        r->FDoCorrection = f[0].trimmed() == QStringLiteral("1");
        r->FTime = time;
        r->FLimit = limit;
        r->FSlope = f[3].trimmed() == QStringLiteral("1");
    }
    return true;
}
