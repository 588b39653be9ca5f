/*
 * Delivers the rows of the recorder decoders: a row goes to the data set of its kind if the pass
 * has one, else to the .DAB or .DAT line. A cell carries an optional value and a formatter, and
 * that pair decides how the text is written. Pressure compensation, the end-of-row record and the
 * stop at a damaged record are shared by the decoders here too.
 */
#include "decoders/family_rows.h"

#include <QFileInfo>
#include <array>

#include "conversion/calibration_loading.h"
#include "conversion/conversion_clock.h"
#include "conversion/conversion_reporter.h"
#include "conversion/oor_report.h"
#include "conversion/pass_state.h"
#include "data/data_file_format.h"
#include "data/data_set.h"
#include "foundation/calibration.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/text_util.h"

TRowCell IntCell(double AValue)
{
    return {AValue, nullptr};
}

TRowCell UnitCell(double AValue, TCellFormat AFormat)
{
    return {AValue, AFormat};
}

TRowCell NullCell()
{
    return {};
}

void AddFamilyRow(TConversionPass& P, TDataKind AKind, TDateTime AWhen, std::initializer_list<TRowCell> ACells)
{
    TPassState& S = P.S;
    if (TData* set = P.DataSet(AKind)) {
        std::array<TRowValue, 24> values{};
        size_t n = 0;
        // Takes at most 24 cells; further ones are dropped from the data set, while a text row
        // writes all it is given.
        for (const TRowCell& c : ACells)
            if (n < values.size())
                values[n++] = c.Value;
        set->Add(S.MeasNr, AWhen, std::span<const TRowValue>(values.data(), n));
        return;
    }
    // Kinds other than DAB and DAT have no text file and end here without a row.
    TConversionTextFile* file = AKind == dkDAB ? &S.Files.DabFile : AKind == dkDAT ? &S.Files.DatFile : nullptr;
    if (!file || !file->IsOpen())
        return;
    const QChar sep = FieldSeparatorChar();
    QString line = QString::number(S.MeasNr) + sep + CurDateTimeText();
    for (const TRowCell& c : ACells) {
        line += sep;
        // Tested first, since an empty cell has no value to format. Without a formatter the
        // fraction is cut: 12.9 becomes 12.
        if (!c.Value)
            line += NullText();
        else if (c.Format)
            line += c.Format(*c.Value);
        else
            line += QString::number(static_cast<qint64>(*c.Value));
    }
    file->WriteLn(line);
}

void AddPressureBinRow(TConversionPass& P, TDateTime AWhen, const TTemperatureCorrectPressure& R)
{
    if (TData* bpd = P.DataSet(dkBPD))
        bpd->Add(P.S.MeasNr, AWhen, {static_cast<double>(R.Ptc), static_cast<double>(R.PCorDiff)});
}

TTemperatureCorrectPressure CompensatedPressure(TConversionPass& P, uint16_t ARaw, double AMeasuredT,
                                                bool ATempOutside)
{
    TPassState& S = P.S;
    // Worked out on first use and kept in the pass state: the first reference constant of the
    // pressure sensor, run through the temperature polynomial.
    if (!S.PressureCalibrationT)
        S.PressureCalibrationT = EvaluatePolynomial(TempConstants(), 5, PressTrefConstants()[0]);
    return TUtilConv::TemperatureCorrectPressure(S.Formula, ARaw, *S.PressureCalibrationT, AMeasuredT, ATempOutside,
                                                 PressTrefConstants(), PressConstants(), P.AIsReconvert,
                                                 P.Parameters.AOffsetAdjustPress, P.OOR_Press);
}

void FinishRow(TPassState& S)
{
    S.LastRowMeasNr = S.MeasNr;
    S.LastRowCount = S.ConvertedCount;
}

// Returns false so that a decoder can end with this call as its own result.
bool StopAtDamagedRecord(TConversionPass& P, const QString& AWhat)
{
    TPassState& S = P.S;
    S.EndOfDump = true;
    NoteDumpEnds(S, AWhat);
    return false;
}

QString FormatSoundVelocity(double AValue)
{
    return FloatToStrWidth(0, SoundVelocityUnits().FDecimals, DatFormatOptions().DecimalPointMode, AValue);
}

QString FormatAngle(double AValue)
{
    return FloatToStrWidth(0, AngleDecimals(), DatFormatOptions().DecimalPointMode, AValue);
}

QString FormatLoad(double AValue)
{
    return FloatToStrWidth(0, LoadCellUnits().FDecimals, DatFormatOptions().DecimalPointMode, AValue);
}
