#include "app/sequence_from_mid.h"

#include "app/type_ini_file.h"
#include "foundation/current_logger.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/interval_decoding.h"
#include "foundation/message_box.h"
#include "foundation/register_image.h"
#include "foundation/sequence_settings.h"
#include "foundation/type_sets.h"
#include "programming/sequence_record.h"

namespace {

struct TMidState {
    TMidGpsOptions Gps;
    uint8_t IntervalsDiffer = 0;
    std::function<void(int, TDateTime)> TemplateWriter;
};
TMidState& state()
{
    static TMidState s;
    return s;
}
const GlobalsRegistrar midReset("app", [] { state() = TMidState(); });

// Firmware from which a type stores its start as an absolute moment, its
// rows in the newest layout, and its minutes as a word (255: never).
uint8_t StartDecoderVersion(int t)
{
    if (t == 3)
        return 17;
    if ((t >= 19 && t <= 23) || t == 25 || (t >= 27 && t <= 30) || t >= 32)
        return 1;
    return 255;
}
uint8_t RowLayoutVersion(int t)
{
    if (t == 3)
        return 20;
    if (In(t, {19, 21, 22, 25}) || (t >= 27 && t <= 30) || t >= 32)
        return 1;
    return 255;
}
uint8_t MinuteWordVersion(int t)
{
    if (t == 3)
        return 11;
    if (t == 13)
        return 3;
    if (t == 18)
        return 5;
    if ((t >= 19 && t <= 23) || t == 25 || (t >= 27 && t <= 30) || t >= 32)
        return 1;
    return 255;
}

uint8_t B(const TRegisterImage& AImage, int AAddress) { return ImageByteOrZero(AImage, AAddress); }
uint16_t W(const TRegisterImage& AImage, int AAddress) { return ImageWordOrZero(AImage, AAddress); }

void ErrorBox(bool AShow, const QString& AText)
{
    if (AShow)
        ThreadSafeMessageBox(QStringLiteral("Error"), AText, MB_OK | MB_ICONERROR);
}

TDateTime DecodeStart(const TRegisterImage& m, bool AShow)
{
    const TCurrentLogger& l = CurrentLogger();
    TDateTime date = EncodeDate(2001, 1, 1);
    const int month = B(m, 19);
    const int day = B(m, 18);
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31) {
        if (!TryEncodeDate(2000 + B(m, 20), month, day, date)) {
            date = Date();
            ErrorBox(AShow, QStringLiteral("Error in MID start date"));
        }
    }
    TDateTime time = 0.5;
    if (B(m, 23) < 24 && B(m, 22) < 60 && B(m, 21) < 60) {
        if (!TryEncodeTime(B(m, 23), B(m, 22), B(m, 21), 0, time)) {
            time = Now() - Date();
            ErrorBox(AShow, QStringLiteral("Error in recorder MID start time"));
        }
    }
    if (l.RecVersion() >= StartDecoderVersion(l.TypeNr()))
        return DecodeStartTime(m, AShow);

    // The older layout: a delay of hours, minutes and seconds after the
    // moment the recorder was started.
    const uint16_t hours = W(m, 62);
    TDateTime start = date + time + hours / 24;
    TDateTime delay = 0;
    if (!TryEncodeTime(hours % 24, B(m, 64), B(m, 65), 0, delay)) {
        delay = 0;
        ErrorBox(AShow, QStringLiteral("Error in recorder MID start date"));
    }
    start += delay;
    // The recorder counts whole minutes from its start.
    const int s = B(m, 65) + B(m, 21);
    if (s != 0 && s != 60)
        start += (60 - s) / 86400.0;
    return start;
}

}  // namespace

TMidGpsOptions& MidGpsOptions() { return state().Gps; }
uint8_t& MidIntervalsDiffer() { return state().IntervalsDiffer; }
std::function<void(int, TDateTime)>& NmsTemplateWriter() { return state().TemplateWriter; }

TDateTime Mid2NtNms(int Nr, bool ShowMessage)
{
    const TRegisterImage& m = MIDImage();
    const TCurrentLogger& l = CurrentLogger();
    const int t = l.TypeNr();
    const uint8_t v = l.RecVersion();
    TNewSequenceRecord& r = NewSequenceRecord();
    const TDateTime start = DecodeStart(m, ShowMessage);
    r.SequenceStartDate = DateOf(start);
    r.SequenceStartTime = start - DateOf(start);

    TSingleInterval& single = SingleInterval();
    if (In(t, {0, 1, 26, 31})) {
        TTwoIntervalDefinition& two = TwoIntervalDefinition();
        for (int i = 0; i < 2; ++i) {
            const int a = 67 + 8 * i;
            TTwoIntervalRow& row = two[static_cast<size_t>(i)];
            row.Hours = B(m, a);
            row.Minutes = B(m, a + 2);
            row.Seconds = B(m, a + 3);
            row.Count = W(m, a + 4);
        }
        single.Hours = two[0].Hours;
        single.Minutes = two[0].Minutes;
        single.Seconds = two[0].Seconds;
        IntervalPrimary() = 0;
        IntervalSecondaryCounter() = 0;
        MidIntervalsDiffer() = two[0] == two[1] ? 0 : 1;
    } else {
        TMeasITs& rows = MeasurementIntervals();
        for (int j = 1; j <= 7; ++j) {
            const int a = 66 + 7 * (j - 1);
            const uint8_t c = B(m, a);
            const size_t k = static_cast<size_t>(j - 1);
            IntervalTypePrimary()[k] = (c & 0x08) ? ((c & 0x10) ? 2 : 1) : 0;
            TMeasIT& row = rows[k];
            if (v >= RowLayoutVersion(t)) {
                const uint16_t value = W(m, a + 1);
                row.H = row.M = row.S = 0;
                if (c & 0x01) {
                    row.S = value;
                } else if (c & 0x02) {
                    row.H = value / 60;
                    row.M = value % 60;
                } else if (c & 0x04) {
                    row.H = value;
                }
            } else if (v >= MinuteWordVersion(t)) {
                const uint16_t minutes = W(m, a + 1);
                row.H = minutes < 60 ? 0 : minutes / 60;
                row.M = minutes < 60 ? minutes : minutes % 60;
                row.G = B(m, a + 3);
                row.S = B(m, a + 4);
                row.N = W(m, a + 5);
            } else {
                row.H = B(m, a + 1);
                row.G = B(m, a + 2);
                row.M = B(m, a + 3);
                row.S = B(m, a + 4);
                row.N = W(m, a + 5);
            }
        }
        single.Hours = rows[0].H;
        single.Minutes = rows[0].M;
        single.Seconds = rows[0].S;
        IntervalSecondaryCounter() = rows[0].G;
        IntervalPrimary() = IntervalTypePrimary()[0];
        TIntSeq& seq = IntervalSequence();
        uint8_t differ = 0;
        for (int k = 1; k <= 14; ++k) {
            seq[static_cast<size_t>(k - 1)] = B(m, 114 + k);
            if (seq[static_cast<size_t>(k - 1)] != seq[0])
                differ = 1;
        }
        MidIntervalsDiffer() = differ;
        if (t == TavikGPSNr) {
            TMidGpsOptions& g = MidGpsOptions();
            g.Mode = B(m, 59);
            for (int j = 1; j <= 7; ++j) {
                const uint8_t c = B(m, 66 + 7 * (j - 1));
                auto& row = g.Rows[static_cast<size_t>(j - 1)];
                row[0] = (c & 0x08) ? 1 : 0;
                row[1] = !(c & 0x10) ? 0 : ((c & 0x80) ? 1 : 2);
                row[2] = (c & 0x60) ? 1 : 0;
            }
            g.Settings = {B(m, 166), B(m, 168), B(m, 169), W(m, 170)};
            // The per-type settings keep the GPS values of the rows.
            TGpsSequenceSettings& s = TypeIniOptions().Gps;
            s.Igps = g.Mode;
            for (size_t k = 0; k < 7; ++k) {
                s.RowPrim[k] = g.Rows[k][0] != 0;
                s.RowSIDef[k] = g.Rows[k][1];
                s.RowAG[k] = g.Rows[k][2];
            }
            s.Prim = g.Rows[0][0] != 0;
            s.DoSI = g.Rows[0][1];
            s.AG = g.Rows[0][2];
        }
    }
    // The per-type copies of the definition follow (the start reads them).
    TNewSequenceExtras& e = TypeIniOptions().Sequence;
    e.SingleG = IntervalSecondaryCounter();
    e.SinglePrimary = IntervalPrimary() != 0;
    for (size_t k = 0; k < 7; ++k)
        e.RowPrimary[k] = IntervalTypePrimary()[k] != 0;
    single.Text = QStringLiteral("%1:%2:%3")
                      .arg(single.Hours, 2, 10, QLatin1Char('0'))
                      .arg(single.Minutes, 2, 10, QLatin1Char('0'))
                      .arg(single.Seconds, 2, 10, QLatin1Char('0'));

    if (ApplicationType() != atKestrova && NmsTemplateWriter())
        NmsTemplateWriter()(Nr, start);
    return start;
}
