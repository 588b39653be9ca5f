/*
 * Holds the working state of the sequence being defined and moves its GPS template part to and
 * from an ini store. The accessors return references into one shared object, so callers change the
 * state directly. Two resets exist: the registered "programming" reset replaces everything, while
 * ResetNewSequenceRecord touches the record alone and carries some of its values over. The
 * template reader fills the structure it is given, but borrows its fallback corrections from the
 * working record, so that record has to be current before a template is read.
 */
#include "programming/sequence_record.h"

#include "foundation/feature.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"

namespace {

// Grouped in one structure so that a single assignment resets all four; a member added here is
// covered by the "programming" reset without further code.
struct TProgrammingRecordState {
    TNewSequenceRecord Record;
    uint16_t SnmsSequenceNumber = 0;
    TGpsTemplateSettings GpsTemplate;
    TCalcIntervalTable CalcTable;
};

// The local static is built on the first call, so it is ready even for code that runs during
// static initialisation. Resets assign into it, so references handed out earlier stay valid but
// see the new values.
TProgrammingRecordState& state()
{
    static TProgrammingRecordState s;
    return s;
}

const GlobalsRegistrar programmingRecordReset("programming", [] { state() = TProgrammingRecordState(); });

}  // namespace

TNewSequenceRecord& NewSequenceRecord() { return state().Record; }
uint16_t& SnmsSequenceNumber() { return state().SnmsSequenceNumber; }
TGpsTemplateSettings& GpsTemplateSettings() { return state().GpsTemplate; }
TCalcIntervalTable& CalcIntervalTable() { return state().CalcTable; }

void ResetNewSequenceRecord()
{
    TNewSequenceRecord& r = state().Record;
    // The start moments, the multi-start mode and the options the GPS
    // dialogs keep across a type change stay as they are.
    const TNewSequenceRecord kept = r;
    // The saved values must be a full copy, since r refers to the shared record and this
    // assignment wipes it.
    r = TNewSequenceRecord();
    r.MultiStartMode = kept.MultiStartMode;
    r.ProposedStartDate = kept.ProposedStartDate;
    r.ProposedStartTime = kept.ProposedStartTime;
    r.SequenceStartDate = kept.SequenceStartDate;
    r.SequenceStartTime = kept.SequenceStartTime;
    // GPS fields not copied back here take their initialisers: the special interval returns to 0,
    // 0, 1, 60 and the digital filter to 10. A new field is likewise reset unless it is added to
    // this list.
    TGpsSettings& g = r.Gps;
    const TGpsSettings& k = kept.Gps;
    g.GpsGood = k.GpsGood;
    g.GpsAfterGood = k.GpsAfterGood;
    g.GpsExecuteSI = k.GpsExecuteSI;
    g.GpsPrimary = k.GpsPrimary;
    g.MgpsPrimary = k.MgpsPrimary;
    g.MgpsExecuteSI = k.MgpsExecuteSI;
    g.MgpsAfterGood = k.MgpsAfterGood;
}

namespace {

const QString kGps = QStringLiteral("GPS");
const QString kGpsSi = QStringLiteral("GPS-SI");
const QString kGpsFps = QStringLiteral("GPS-FPS");
const QString kMgps = QStringLiteral("MGPS");

// Narrowing keeps the low bits without a range check: word(-1) gives 65535, and byte(300) gives
// 44.
uint16_t word(int v) { return static_cast<uint16_t>(v); }
uint8_t byte(int v) { return static_cast<uint8_t>(v); }

}  // namespace

void ReadGpsTemplateKeys(const TIniStore& AIni, TGpsTemplateSettings& ATemplate)
{
    TGpsTemplateSettings& t = ATemplate;
    t.Good = word(AIni.ReadInteger(kGps, QStringLiteral("Good"), 0));
    t.AfterGood = word(AIni.ReadInteger(kGps, QStringLiteral("AG"), 0));
    t.ExecuteSI = word(AIni.ReadInteger(kGps, QStringLiteral("DoSI"), 0));
    t.Primary = AIni.ReadBool(kGps, QStringLiteral("Prim"), true);
    // The fallback comes from the shared record, not from ATemplate; after ResetNewSequenceRecord
    // it is four zeros.
    const TGpsCorrection& cur = NewSequenceRecord().Gps.GpsSICorrection;
    static const char* corKeys[4] = {"Cor-H", "Cor-M", "Cor-N0", "Cor-N1"};
    for (int i = 0; i < 4; ++i)
        t.SICorrection[i] = word(AIni.ReadInteger(kGps, QLatin1String(corKeys[i]), cur[i]));
    static const char* siKeys[4] = {"h", "m", "s", "n"};
    // These repeat the initialiser of TGpsTemplateSettings and differ from the record's own
    // special interval, so both places must change together.
    static const int siDefaults[4] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i)
        t.SpecialInterval[i] = word(AIni.ReadInteger(kGpsSi, QLatin1String(siKeys[i]), siDefaults[i]));
    t.Fps.NS = byte(AIni.ReadInteger(kGpsFps, QStringLiteral("NS"), 1));
    t.Fps.EW = byte(AIni.ReadInteger(kGpsFps, QStringLiteral("EW"), 0));
    t.Fps.BK = byte(AIni.ReadInteger(kGpsFps, QStringLiteral("BK"), 60));
    t.Fps.LK = byte(AIni.ReadInteger(kGpsFps, QStringLiteral("LK"), 20));
    t.Fps.PRC = byte(AIni.ReadInteger(kGpsFps, QStringLiteral("PRC"), 3));
    // Key numbers start at 1 and elements at 0: "Prim3" fills MgpsPrimary[2].
    for (int k = 1; k <= 7; ++k) {
        const QString n = QString::number(k);
        t.MgpsPrimary[k - 1] = AIni.ReadBool(kMgps, QStringLiteral("Prim") + n, false);
        t.MgpsExecuteSI[k - 1] = byte(AIni.ReadInteger(kMgps, QStringLiteral("SIDef") + n, 0));
        t.MgpsAfterGood[k - 1] = byte(AIni.ReadInteger(kMgps, QStringLiteral("AG") + n, 0));
    }
}

// Each key is written even when it equals its default, so a later read doesn't depend on the
// fallbacks. Section and key names must match those in ReadGpsTemplateKeys, or the value would be
// read back as a default.
void WriteGpsTemplateKeys(TIniStore& AIni, const TGpsTemplateSettings& ATemplate)
{
    const TGpsTemplateSettings& t = ATemplate;
    AIni.WriteInteger(kGps, QStringLiteral("Good"), t.Good);
    AIni.WriteInteger(kGps, QStringLiteral("AG"), t.AfterGood);
    AIni.WriteInteger(kGps, QStringLiteral("DoSI"), t.ExecuteSI);
    AIni.WriteBool(kGps, QStringLiteral("Prim"), t.Primary);
    AIni.WriteInteger(kGps, QStringLiteral("Cor-H"), t.SICorrection[0]);
    AIni.WriteInteger(kGps, QStringLiteral("Cor-M"), t.SICorrection[1]);
    AIni.WriteInteger(kGps, QStringLiteral("Cor-N0"), t.SICorrection[2]);
    AIni.WriteInteger(kGps, QStringLiteral("Cor-N1"), t.SICorrection[3]);
    AIni.WriteInteger(kGpsSi, QStringLiteral("h"), t.SpecialInterval[0]);
    AIni.WriteInteger(kGpsSi, QStringLiteral("m"), t.SpecialInterval[1]);
    AIni.WriteInteger(kGpsSi, QStringLiteral("s"), t.SpecialInterval[2]);
    AIni.WriteInteger(kGpsSi, QStringLiteral("n"), t.SpecialInterval[3]);
    AIni.WriteInteger(kGpsFps, QStringLiteral("NS"), t.Fps.NS);
    AIni.WriteInteger(kGpsFps, QStringLiteral("EW"), t.Fps.EW);
    AIni.WriteInteger(kGpsFps, QStringLiteral("BK"), t.Fps.BK);
    AIni.WriteInteger(kGpsFps, QStringLiteral("LK"), t.Fps.LK);
    AIni.WriteInteger(kGpsFps, QStringLiteral("PRC"), t.Fps.PRC);
    for (int k = 1; k <= 7; ++k) {
        const QString n = QString::number(k);
        AIni.WriteBool(kMgps, QStringLiteral("Prim") + n, t.MgpsPrimary[k - 1]);
        AIni.WriteInteger(kMgps, QStringLiteral("SIDef") + n, t.MgpsExecuteSI[k - 1]);
        AIni.WriteInteger(kMgps, QStringLiteral("AG") + n, t.MgpsAfterGood[k - 1]);
    }
}
