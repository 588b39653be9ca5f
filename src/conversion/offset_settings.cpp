/*
 * Loads and stores an offset correction and a linear estimation as keys in one ini section. The
 * caller's text goes in front of each key name, so several settings can share that section.
 * Reading and writing use the same key names, so a saved set reads back as it was. One linear
 * estimation record is shared through a reference and returns to its defaults by a registered
 * reset.
 */
#include <QString>

#include "conversion/conversion_utils.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"

namespace {
// The spelling is part of the stored format: with another one, existing files would read as
// defaults.
const QString sMeasurments = QStringLiteral("Measurments");

TSettingsLinearEstimation& temperatureEstimation()
{
    static TSettingsLinearEstimation s;
    return s;
}
// Assigning a fresh value keeps the object in place, so references handed out earlier stay valid.
const GlobalsRegistrar estimationReset("conversion", [] { temperatureEstimation() = TSettingsLinearEstimation(); });
}  // namespace

void TSettingsOffset::ReadFromIni(const TIniStore& AIni, const QString& AText, bool AUseFromPoint)
{
    FOn = AIni.ReadBool(sMeasurments, AText + QStringLiteral("AdjustOffsetOn"), false);
    FValue = AIni.ReadFloat(sMeasurments, AText + QStringLiteral("Adjust"), -1.0);
    FOnRetrieveData = AIni.ReadBool(sMeasurments, AText + QStringLiteral("AdjusAtRetrieve"), false);
    // Without AUseFromPoint the key is not read and the field keeps its former value.
    if (AUseFromPoint)
        FStartFromPointNr = AIni.ReadInteger(sMeasurments, AText + QStringLiteral("OffsetFromPoint"), 1);
}

void TSettingsOffset::WriteToIni(TIniStore& AIni, const QString& AText, bool AUseFromPoint) const
{
    AIni.WriteBool(sMeasurments, AText + QStringLiteral("AdjustOffsetOn"), FOn);
    AIni.WriteFloat(sMeasurments, AText + QStringLiteral("Adjust"), FValue);
    AIni.WriteBool(sMeasurments, AText + QStringLiteral("AdjusAtRetrieve"), FOnRetrieveData);
    if (AUseFromPoint)
        AIni.WriteInteger(sMeasurments, AText + QStringLiteral("OffsetFromPoint"), FStartFromPointNr);
}

void TSettingsLinearEstimation::ReadFromIni(const TIniStore& AIni, const QString& AText)
{
    FOn = AIni.ReadBool(sMeasurments, AText + QStringLiteral("OCRLinCalcOn"), false);
    FOnRetrieveData = AIni.ReadBool(sMeasurments, AText + QStringLiteral("OCRLinCalcAtRetrieve"), false);
}

void TSettingsLinearEstimation::WriteToIni(TIniStore& AIni, const QString& AText) const
{
    AIni.WriteBool(sMeasurments, AText + QStringLiteral("OCRLinCalcOn"), FOn);
    AIni.WriteBool(sMeasurments, AText + QStringLiteral("OCRLinCalcAtRetrieve"), FOnRetrieveData);
}

TSettingsLinearEstimation& TemperatureLinearEstimation() { return temperatureEstimation(); }
