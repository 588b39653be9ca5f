/*
 * Keeps one table of spike settings and applies it to a data set. Execute finds the record for a
 * series by its caption name, slides three iterators over the non-null rows and writes the result
 * of Corrected into the middle one. The table is filled during static initialisation and again on
 * a "conversion" reset. Record and GetRecord hand out pointers into it, so an edit made through
 * them counts from the next Execute on.
 */
#include "conversion/spike_correction.h"

#include <array>
#include <cmath>

#include "data/data_file_format.h"
#include "data/data_set.h"
#include "foundation/globals_registry.h"
#include "foundation/veltara_utils.h"

namespace {

std::array<TSpikeRecord, TSingleSpikeCorrection::RecordCount>& records()
{
    // Built on the first call, so fillDefaults can already use the table while the globals of this
    // file are being initialised.
    static std::array<TSpikeRecord, TSingleSpikeCorrection::RecordCount> r = [] {
        std::array<TSpikeRecord, TSingleSpikeCorrection::RecordCount> a;
        return a;
    }();
    return r;
}

void fillDefaults()
{
    struct TDefault {
        QStringList Ids;
        int Time;
        double Limit;
    };
    const TDefault defaults[TSingleSpikeCorrection::RecordCount] = {
        {{QStringLiteral("Depth"), QStringLiteral("Pressure")}, 0, 0},
        {{QStringLiteral("Temp")}, 0, 0},
        {{QStringLiteral("Salinity"), QStringLiteral("Conductivity")}, 0, 0},
        {{QStringLiteral("Light")}, 0, 0},
        {{QStringLiteral("Tilt-X"), QStringLiteral("Tilt-Y"), QStringLiteral("Tilt-Z")}, 1, 45.0},
        {{QStringLiteral("Comp.Head")}, 1, 45.0},
        {{QStringLiteral("Heart rate"), QStringLiteral("HR")}, 1, 100.0},
        {{QStringLiteral("Ti")}, 0, 0},
    };
    // The records stay where they are: dialogs keep pointers to them.
    for (int i = 0; i < TSingleSpikeCorrection::RecordCount; ++i) {
        TSpikeRecord& r = records()[static_cast<size_t>(i)];
        r.FIdentifier = defaults[i].Ids;
        r.FDoCorrection = false;
        r.FTime = defaults[i].Time;
        r.FLimit = defaults[i].Limit;
        r.FSlope = false;
    }
}

const bool filledAtStart = (fillDefaults(), true);
const GlobalsRegistrar spikeReset("conversion", [] { fillDefaults(); });

}  // namespace

void TSingleSpikeCorrection::DefaultValues() { fillDefaults(); }

PSpikeRecord TSingleSpikeCorrection::Record(int AIndex)
{
    if (AIndex < 0 || AIndex >= RecordCount)
        return nullptr;
    return &records()[static_cast<size_t>(AIndex)];
}

PSpikeRecord TSingleSpikeCorrection::GetRecord(const QString& AIdentifier)
{
    for (TSpikeRecord& r : records())
        if (r.FIdentifier.contains(AIdentifier, Qt::CaseSensitive))
            return &r;
    return nullptr;
}

bool TSingleSpikeCorrection::DoCorrection()
{
    for (const TSpikeRecord& r : records())
        if (r.FDoCorrection)
            return true;
    return false;
}

double TSingleSpikeCorrection::Corrected(const TSpikeRecord& R, double V0, double T0, double V1, double T1,
                                         double V2, double T2)
{
    // Both jumps must reach the limit. The negated test also sends NaN values back unchanged,
    // because a comparison with NaN is false.
    if (!(std::fabs(V0 - V1) >= R.FLimit && std::fabs(V1 - V2) >= R.FLimit))
        return V1;
    // With a limit of 45, the values 10, 80, 12 jump by 70 and 68, and the neighbours differ by 2,
    // within 22.5. Halfway in time, 80 becomes 11.
    if (!R.FSlope && !(std::fabs(V0 - V2) <= R.FLimit / 2))
        return V1;
    if (std::llabs(SecondsBetweenDateTimes(T0, T2)) > 2LL * R.FTime)
        return V1;
    // Two neighbours at one time stamp give no line: the value stays.
    if (T2 == T0)
        return V1;
    return V0 + (V2 - V0) * (T1 - T0) / (T2 - T0);
}

void TSingleSpikeCorrection::Execute(TData& AData)
{
    for (int s = 0; s < AData.SeriesCount() && s < AData.SeriesInfoCount(); ++s) {
        QString name, unit;
        SplitNameAndUnit(AData.GetSeries(s).FCaption, name, unit);
        const PSpikeRecord record = GetRecord(name);
        // A record with FTime 0 leaves its series alone even when it is switched on.
        if (!record || record->FTime == 0 || !record->FDoCorrection)
            continue;
        TDataIteratorSkipNulls previous(AData, s), current(AData, s), next(AData, s);
        if (!previous.Next() || !current.Next() || !current.Next())
            continue;
        // Three steps put next on the third non-null row; a series with fewer has no triple to
        // test.
        next.Next();
        next.Next();
        if (!next.Next())
            continue;
        for (;;) {
            const double v = Corrected(*record, previous.GetValue(), previous.GetTime(), current.GetValue(),
                                       current.GetTime(), next.GetValue(), next.GetTime());
            // Written before previous moves onto this row, so the following triple compares
            // against the corrected value.
            current.SetValue(v);
            previous.Next();
            current.Next();
            if (!next.Next())
                break;
        }
    }
}
