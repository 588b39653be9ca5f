#pragma once
// What the decoders of the activity recorders (with and without a heart
// channel) share: reading a record's parts, stepping the measurement,
// the temperatures, the rows of the data sets, the axis words and the
// acceleration's tilt and per-minute activity.
#include <QString>
#include <initializer_list>

#include "conversion/conversion_clock.h"
#include "conversion/conversion_pass.h"
#include "conversion/conversion_reporter.h"
#include "conversion/frame_unpacking.h"
#include "conversion/oor_report.h"
#include "conversion/pass_state.h"
#include "conversion/reconversion_settings.h"
#include "data/data_set.h"
#include "decoders/activity_aggregation.h"
#include "decoders/heart_decoders.h"
#include "decoders/tilt_conversion.h"
#include "foundation/calibration_ranges.h"
#include "foundation/interval_features.h"

class TActivityRecordDecoder {
protected:
    explicit TActivityRecordDecoder(TConversionPass& APass) : P(APass), S(APass.S), Row(CurrentIntervalRow()) {}

    TConversionPass& P;
    TPassState& S;
    const TIntervalFeatures Row;

    // ---- Reading. The pass runs the decoder only while a value is left,
    // so a part that cannot be read whole means the record was cut short.
    bool Read(uint8_t* ABuffer, int ACount, bool AAppend, const char* AWhat)
    {
        if (S.Dump.ReadDadFrame(ABuffer, ACount - 1, AAppend) == ACount)
            return true;
        ReportRecordCutShort(P, QString::fromLatin1(AWhat));
        return false;
    }

    void Next() { NextMeasurement(S.MeasNr, true, true); }
    bool InRange() { return IsInConvertRange(P); }

    // Every measurement is written unless a reconversion range is in force.
    void StartActivityRows()
    {
        TActivityConvertion::SetFirstRowMeasurement(
            P.AIsReconvert && !ConvertAllMeasurements() ? ConvertFromMeasurement() : 1);
    }

    // No record layout for this interval: the rest of the dump cannot be read.
    bool EndWithoutRecordLayout()
    {
        return P.EndAtUnreadableRecords(QStringLiteral("which selects neither of its measurements"));
    }

    // ---- Values
    void FirstTemperature(uint16_t ARaw)
    {
        S.RawTemp = ARaw;
        ConvertFirstTemperature(P);
    }
    void SecondTemperature(uint16_t ARaw)
    {
        S.RawTemp2 = ARaw;
        ConvertSecondTemperature(P);
    }

    // The Y, X, Z words of an axis frame, each plus 4096 (16-bit wrap).
    void AxisWords(const uint8_t* b)
    {
        const auto word = [b](int i) { return static_cast<uint16_t>(b[i] + 256 * b[i + 1]); };
        S.RawAxisY = static_cast<uint16_t>(word(0) + 4096);
        S.RawAxisX = static_cast<uint16_t>(word(2) + 4096);
        S.RawAxisZ = static_cast<uint16_t>(word(4) + 4096);
    }

    // ---- Rows
    void Add(TDataKind AKind, std::initializer_list<TRowValue> AValues)
    {
        if (TData* set = P.DataSet(AKind))
            set->Add(S.MeasNr, CurMeasDateTime(), AValues);
    }
    void SetValue(TDataKind AKind, int ASeries, int AIndex, double AValue)
    {
        TData* set = P.DataSet(AKind);
        // A minute closed by the first measurement of a range has its rows
        // outside the range: nothing to store.
        if (set && AIndex >= 0 && AIndex < set->DataCount2())
            set->SetValue(ASeries, AIndex, AValue);
    }
    int RowCount(TDataKind AKind) const
    {
        const TData* set = P.DataSet(AKind);
        return set ? set->DataCount2() : 0;
    }
    void Finish()
    {
        S.LastRowMeasNr = S.MeasNr;
        S.LastRowCount = S.ConvertedCount;
    }

    // The tilt of the axis words into AResult and its activity counted in
    // its minute, AActivityShift days before the measurement's stamp. A
    // minute it closes gets its variance and category in the .DAT series
    // ADatVarianceSeries and the one after it, and in the .ACT. False when
    // the measurement is outside the range written.
    bool TiltAndActivity(TTiltResult& AResult, double AActivityShift, int ADatVarianceSeries)
    {
        ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, AResult,
                          CurDateText() + QLatin1Char(' ') + CurTimeText());
        const bool closed = TActivityConvertion::Add(S.MeasNr - 1, RowCount(dkACT) - 1,
                                                     CurMeasDateTime() - AActivityShift, AResult.Activity);
        if (!InRange())
            return false;
        if (closed) {
            SetValue(dkDAT, ADatVarianceSeries, ActOutIndexDAT(), ActOutVariance());
            SetValue(dkDAT, ADatVarianceSeries + 1, ActOutIndexDAT(), ActOutCategory());
            SetValue(dkACT, 1, ActOutIndexACT(), ActOutVariance());
            SetValue(dkACT, 2, ActOutIndexACT(), ActOutCategory());
        }
        return true;
    }
};
