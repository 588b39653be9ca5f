/*
 * Builds the table that gives each register address of the current recorder its name, for either
 * the information memory or the RAM. Both builders empty the one shared table, size it for the
 * recorder and fill it through a TNameWriter, which drops names beyond the end. Names are laid
 * down from general to specific: the common block first, then the layout, then the regions of a
 * type or family, and a later write replaces an earlier one. The order of the calls is therefore
 * part of the result. Readers fetch names with RegisterName and must build the wanted map first,
 * as one map replaces the other.
 */
#include "memory_reports/register_map.h"

#include <initializer_list>

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/type_sets.h"
#include "link/identity_flags.h"

// Indexed by the type number; true for types 0, 1, 26 and 31. It chooses between NameOldLayout and
// NameNewLayout and between the variants of the RAM banks. A list of another length than
// LoggerTypeCount does not compile.
constinit const std::array<bool, LoggerTypeCount> OldRegisterLayout = std::to_array<bool>({
    true, true, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, true, false, false, false,
    false, true, false, false, false, false, false, false, false, false, false, false, false, false, false,
});

// Indexed by the type number; true for 1 to 17, 21, 26 to 29, 35, 37 and 39. It decides whether
// the pressure coefficients are named at PCA and PTCA, and whether 40 and 41 carry ABAR in the new
// layout.
constinit const std::array<bool, LoggerTypeCount> PressureSensorFitted = std::to_array<bool>({
    false, true, true, true, true, true, true, true, true, true, true, true, true, true, true,
    true, true, true, false, false, false, true, false, false, false, false, true, true, true, true,
    false, false, false, false, false, true, false, true, false, true, false, false, false, false, false,
});

namespace {

struct TRegisterMapState {
    QStringList RegisterNames;
};

TRegisterMapState& state()
{
    static TRegisterMapState s;
    return s;
}

// A reset puts a fresh state in place, so RegisterName returns empty texts until a map is built
// again.
const GlobalsRegistrar registerMapReset("memory_reports", [] { state() = TRegisterMapState(); });

using TNames = std::initializer_list<const char*>;

// Writes names into the table. Addresses outside 1..size-1 are ignored: an
// older, smaller layout simply drops the names beyond its end.
class TNameWriter {
public:
    // Stands for the writer's own width. It is negative so that it cannot be mistaken for a real
    // width such as 0.
    static constexpr int DefaultWidth = -1;
    // No name is shorter than 0 characters, so width 0 switches the padding off.
    static constexpr int AsIs = 0;

    // Keeps a reference to the table and not a copy, so the table must outlive the writer. The
    // default width is 9 for the information memory and 10 for the RAM.
    TNameWriter(QStringList& names, int defaultWidth) : FNames(names), FWidth(defaultWidth) {}

    // The table has one entry more than the map has registers, so the last index is also the last
    // address: 576 entries give 575.
    int Last() const { return static_cast<int>(FNames.size()) - 1; }

    void Put(int addr, const QString& name, int width = DefaultWidth)
    {
        // Address 0 is refused too, so entry 0 stays empty. Thanks to this check the naming
        // functions can write a region without asking whether the recorder's layout reaches that
        // far.
        if (addr < 1 || addr > Last())
            return;
        const int w = width == DefaultWidth ? FWidth : width;
        // Pads on the right but does not cut: at width 9 "NU" gets seven blanks, while a name of
        // twelve characters is kept whole.
        FNames[addr] = name.size() < w ? name.leftJustified(w, QLatin1Char(' ')) : name;
    }
    // Decodes UTF-8 before the width is applied, so the degree sign in names such as "T_5°" counts
    // as one character and not as two bytes.
    void Put(int addr, const char* name, int width = DefaultWidth) { Put(addr, QString::fromUtf8(name), width); }

    // Consecutive names from first on.
    void List(int first, TNames names, int width = DefaultWidth)
    {
        for (const char* name : names)
            Put(first++, name, width);
    }
    // One name at every address first..last.
    void Fill(int first, int last, const char* name, int width = DefaultWidth)
    {
        const QString text = QString::fromUtf8(name);
        for (int a = first; a <= last; ++a)
            Put(a, text, width);
    }

    // The naming rules; none of their names carries blanks.
    void NotUsed(int first, int last) { Fill(first, last, "NU", AsIs); }
    void LowHigh(const QString& name, int addr)
    {
        // The low byte takes the lower address.
        Put(addr, name + QStringLiteral("_L"), AsIs);
        Put(addr + 1, name + QStringLiteral("_H"), AsIs);
    }
    void MaxMin(const QString& name, int addr)
    {
        // Takes four addresses, maximum before minimum: "X_b" at 201 gives X_b_max_L, X_b_max_H,
        // X_b_min_L and X_b_min_H at 201 to 204.
        LowHigh(name + QStringLiteral("_max"), addr);
        LowHigh(name + QStringLiteral("_min"), addr + 2);
    }
    void DateTime(const QString& name, int addr)
    {
        // Takes six addresses, from the year down to the second: "Rel" at 137 runs from Rel_Year
        // to Rel_Sec at 142.
        for (const char* part : {"_Year", "_Month", "_Day", "_Hour", "_Min", "_Sec"})
            Put(addr++, name + QLatin1String(part), AsIs);
    }
    void Series(const QString& name, int addr, int count)
    {
        // Counts from 0 and adds no underscore, so a caller who wants one includes it in the name:
        // "Latitude_" gives Latitude_0 to Latitude_3.
        for (int i = 0; i < count; ++i)
            Put(addr + i, name + QString::number(i), AsIs);
    }
    void IndexedSeries(const QString& name, int addr, int count)
    {
        for (int i = 0; i < count; ++i)
            Put(addr + i, name + QLatin1Char('_') + QString::number(i), AsIs);
    }
    // Coefficients first..last of bytes bytes each: name_Cc_j.
    void Coefficients(const QString& name, int addr, int first, int last, int bytes = 10)
    {
        // addr runs on across the coefficients, so the block takes (last - first + 1) * bytes
        // addresses. "TEMP" with coefficients 0 to 5 of ten bytes covers 60, from TEMP_C0_0 to
        // TEMP_C5_9; a table starting at coefficient 1 still begins at addr itself.
        for (int c = first; c <= last; ++c)
            for (int j = 0; j < bytes; ++j)
                Put(addr++, name + QStringLiteral("_C") + QString::number(c) + QLatin1Char('_') + QString::number(j),
                    AsIs);
    }
    // A field of count bytes after addr: one name, an _L/_H pair, or _1.._count.
    void RamField(const char* name, int count, int& addr)
    {
        // addr is the last address already used, so the first field starts from 0. "FlagSerial"
        // with count 2 takes addresses 1 and 2 and leaves addr at 2 for the next field.
        const QString text = QString::fromUtf8(name);
        if (count == 1)
            Put(addr + 1, text, AsIs);
        else if (count == 2)
            LowHigh(text, addr + 1);
        else
            for (int i = 1; i <= count; ++i)
                Put(addr + i, text + QLatin1Char('_') + QString::number(i), AsIs);
        addr += count;
    }

private:
    QStringList& FNames;
    int FWidth;
};

QStringList& ClearedTable(int size)
{
    // The returned reference points into the shared state and stays usable until that state is
    // destroyed; its content changes with the next build.
    QStringList& names = state().RegisterNames;
    // Emptied before it is resized, as resizing alone would keep the names of the previous map
    // wherever the new one writes nothing. The extra entry lets an address serve as the index.
    names.clear();
    names.resize(size + 1);
    return names;
}

QString Row(int k, const char* suffix)
{
    return QString::number(k) + QLatin1Char('_') + QLatin1String(suffix);
}

// These 23 names take addresses 1 to 23 of the information memory. The positions agree with what
// FillUOIData reads: production day, month and year at 6 to 8, firmware version at 9, calibration
// date at 12 to 14 and its count at 15. The RAM maps reuse the list for their copies, so a name
// added or removed shifts those as well.
constexpr TNames IdentityNames = {"SubTYPE", "PTN",      "PSN",      "ITEM_0",   "ITEM_1",   "P_DATE_D",
                                  "P_DATE_M", "P_DATE_Y", "SW_VER",   "PCB_Arc",  "EEP_TYPE", "C_DATE_D",
                                  "C_DATE_M", "C_DATE_Y", "C_NUM",    "BP_pr_L",  "BP_pr_H",  "I_DATE_D",
                                  "I_DATE_M", "I_DATE_Y", "I_Time_s", "I_Time_m", "I_Time_h"};

// Seven interval rows of seven registers from first: row number, "_", suffix.
void IntervalRows(TNameWriter& w, int first, TNames suffixes, int width = TNameWriter::DefaultWidth)
{
    // Row k starts at first + 7 * (k - 1). With first 66, row 1 takes 66..72 and row 7 takes
    // 108..114, just below the ISP names at 115. The suffix list must hold seven entries, or the
    // rows would leave gaps or run into one another.
    for (int k = 1; k <= 7; ++k) {
        int a = first + 7 * (k - 1);
        for (const char* s : suffixes)
            w.Put(a++, Row(k, s), width);
    }
}

constexpr TNames NewIntervalSuffixes = {"ITCV", "ICO", "IC1", "PSdef", "Scnt", "N0", "N1"};

// ---------------------------------------------------------------------------
// Information memory: common part (addresses 1 to 139)

void NameOldLayout(TNameWriter& w, int T)
{
    // This layout has two interval rows instead of seven. The list from 42 reaches 2_NCNT1 at 80:
    // row 1 stands at 66..72, address 73 is unused and row 2 stands at 74..80. The unused
    // stretches are marked around it.
    w.NotUsed(24, 41);
    w.List(42, {"PCB_Pos", "NSNR_L",  "NSNR_H",  "PSSM",    "MODE",    "RUN_STAT", "ACT_ADR_E", "ACT_ADR_P",
                "ACT_ADR_A", "MES_DEF", "ADR_INC", "FLAG",    "R_SAC",   "GM_MN",    "TRIM",      "PR_CNT",
                "RM_CNT",  "MC_CNT",  "L_ROM",   "S_ITC",   "S_CNTH0", "S_CNTH1",  "S_CNTM",    "S_CNTS",
                "1_ITC",   "1_CNTH0", "1_CNTH1", "1_CNTM",  "1_CNTS",  "1_NCNT0",  "1_NCNT1",   "NU",
                "2_ITC",   "2_CNTH0", "2_CNTH1", "2_CNTM",  "2_CNTS",  "2_NCNT0",  "2_NCNT1"});
    w.NotUsed(81, 83);
    // For the three types handled below, 84..87 are written once more with DAC2 and the sensor
    // numbers, so this choice by firmware shows just for the remaining old-layout type.
    if (RoderFirmware22Up()) {
        w.LowHigh(QStringLiteral("TBmin"), 84);
        w.LowHigh(QStringLiteral("TBmax"), 86);
    } else {
        w.List(84, {"NU", "MaxTb_L", "MMTb_H", "MinTb_L"});
    }
    w.LowHigh(QStringLiteral("CRC"), 88);

    // Has to follow the common names, as it replaces several of them: ABAR_L to MinTib_L go over
    // the "NU" entries at 30..40, and 51, 55, 59, 60 and 82..87 are named afresh. Address 41 stays
    // "NU".
    if (In(T, {PelluneGTnr, PelluneESnr, PelluneLCnr})) {
        w.List(30, {"ABAR_L", "ABAR_H", "MaxTb_L", "MMTb_H", "MinTb_L", "MaxPb_L", "MMPb_H", "MinPb_L", "MaxTib_L",
                    "MMTib_H", "MinTib_L"});
        w.Put(51, "NU");
        w.Put(55, "NU");
        w.Put(59, "E2PSCNT");
        w.Put(60, "E2PTCNT");
        w.LowHigh(QStringLiteral("DAC1"), 82);
        w.LowHigh(QStringLiteral("DAC2"), 84);
        w.Put(86, "TsensNr");
        w.Put(87, "PsensNr");
    }
}

void NameNewLayout(TNameWriter& w, int T, int V)
{
    // The thresholds depend on the type, and a version equal to the threshold already has the
    // newer names. The three are tested separately, since they govern different registers: the
    // start time, the M0/M1/Scnt names and the compact interval rows.
    const bool rst = V >= RstMinVersion[T];
    const bool mso = V >= MsoMinVersion[T];
    const bool itcv = V >= SettingsByteMinVersion[T];
    const bool quelp16 = QuelpSubType2();

    // Older versions keep the "NU" that BuildEepromRegisterNames has put at 24..29.
    if (rst)
        w.List(24, {"S_Year", "S_Month", "S_Day", "S_Hour", "S_Minute", "S_second"});
    w.List(30, {"CRC_L", "CRC_H"});

    // The three variants fill the same seven addresses, 32 to 38, so that PC_PORCNT follows at 39
    // in each case.
    if (In(T, {21, 27, 35, 39, 42})) {
        w.List(32, {"NU", "RchCnt_L", "RchCnt_H", "RchDate_D", "RchDate_M", "RchDate_Y"});
        w.Put(38, T == PelluneCTDnr ? "AveShifNr" : T == PelluneCompassNr ? "Comp-Pos" : "NU");
    } else if (T == PTHverixNr) {
        // The longitude bytes of this type are not adjacent: byte 0 is here at 36, while
        // NamePopUpTagRegion puts bytes 1 and 2 at 135 and 136 and byte 3 at 303.
        w.List(32, {"L_G_LAT_0", "L_G_LAT_1", "L_G_LAT_2", "L_G_LAT_3", "L_G_LON_0", "CalibMode", "NU"});
    } else {
        w.List(32, {"NU", "F_PORA_E", "F_PORA_P", "F_PORA_W", "L_PORA_E", "L_PORA_P", "L_PORA_W"});
    }

    w.Put(39, "PC_PORCNT");
    // The quelp16 case has to be asked first, because its type passes the plain sensor test as
    // well and would get the ABAR names.
    if (PressureSensorFitted[T] && quelp16)
        w.List(40, {"T-Shift", "NU"});
    else if (PressureSensorFitted[T])
        w.List(40, {"ABAR_L", "ABAR_H"});
    else
        w.List(40, {"NU", "NU"});

    w.List(42, {"PCB_Pos", "NSNR_L", "NSNR_H", "PSSM", "MODE", "RUN_STAT"});
    // Both lists cover 48..59 and agree in FLAG, TRIM, PR_CNT and RM_CNT at 55..58. They differ in
    // the memory address, which takes four bytes in the first and three in the second, and in what
    // follows it.
    if (In(T, {21, 27, 28, 35, 39, 42}))
        w.List(48, {"ExF_ADR_0", "ExF_ADR_1", "ExF_ADR_2", "ExF_ADR_3", "MeasCnt_0", "MeasCnt_1", "MeasCnt_2", "FLAG",
                    "TRIM", "PR_CNT", "RM_CNT", "Seq.Point"});
    else
        w.List(48, {"ACT_ADR_E", "ACT_ADR_P", "ACT_ADR_A", "NCNTO", "NCNT1", "ISP", "ISC_CNT", "FLAG", "TRIM",
                    "PR_CNT", "RM_CNT", "R_SAC"});

    w.Put(60, "NU");
    // Replaces the ISC_CNT that the list above has put at 54.
    if (In(T, {19, 22, 25, 32, 33, 34, 36, 38, 40, 41, 43, 44}))
        w.Put(54, "FLAG2");
    if (In(T, {5, 8, 21}))
        w.Put(60, "SAL_HL");

    w.Put(61, "S_ITC");
    if (mso)
        w.List(62, {"S_M0", "S_M1", "S_Scnt"});
    else
        w.List(62, {"S_CNTH0", "S_CNTH1", "S_CNTM"});
    w.Put(65, "S_CNTS");
    // Start-time names go over the S_ITC to S_CNTS written just above, so those remain visible for
    // versions below the threshold alone. This has to stay behind them.
    if (rst)
        w.List(61, {"S_Year", "S_Month", "S_Day", "S_Hour", "S_Minute"});

    if (In(T, {20, 22, 23}))
        w.Put(60, "RFD_REF");

    // Both branches put row k at 59 + 7 * k, which is the same place as IntervalRows from 66: row
    // 1 at 66 and row 7 at 108.
    if (itcv) {
        IntervalRows(w, 66, NewIntervalSuffixes);
    } else {
        for (int k = 1; k <= 7; ++k) {
            const int b = 59 + 7 * k;
            w.Put(b, Row(k, "ITCV"));
            // The general names in a row differ by version in the second to fourth register; the
            // time value in front and the CNTS, NCNT0 and NCNT1 names behind keep their places.
            if (mso) {
                // The M0/M1 names of row 2 are stored 6 wide.
                const int width = k == 2 ? 6 : TNameWriter::DefaultWidth;
                w.Put(b + 1, Row(k, "M0"), width);
                w.Put(b + 2, Row(k, "M1"), width);
                w.Put(b + 3, Row(k, "Scnt"));
            } else {
                w.Put(b + 1, Row(k, "CNTH0"));
                w.Put(b + 2, Row(k, "CNTH1"));
                w.Put(b + 3, Row(k, "CNTM"));
            }
            w.Put(b + 4, Row(k, "CNTS"));
            w.Put(b + 5, Row(k, "NCNT0"));
            w.Put(b + 6, Row(k, "NCNT1"));
        }
    }

    // ISP_0 to ISP_13 take 115..128, followed by four DAC bytes at 129..132 and seven limit bytes
    // at 133..139, which closes the common part. The type blocks below rewrite pieces of this
    // tail.
    w.IndexedSeries(QStringLiteral("ISP"), 115, 14);
    w.List(129, {"DAC1_L", "DAC1_H", "DAC2_L", "DAC2_H"});
    if (quelp16)
        w.List(133, {"NU", "NU", "NU", "MAXTB_L", "MAXTB_H", "MINTB_L", "MINTB_H"});
    else
        w.List(133, {"MAXPB_L", "MMPB_H", "MinPB_L", "MAXTB_L", "MMTB_H", "MINTB_L", "PSensType"});

    // Types 19 and 22 have the three MAXTB/MINTB bytes at 129..131, in place of the DAC names, and
    // nothing at 132..138. The types of the second branch keep them at 136..138 and have 129..135
    // unused.
    if (In(T, {19, 22})) {
        w.List(129, {"MAXTB_L", "MMTB_H", "MINTB_L"});
        w.Fill(132, 138, "NU");
    } else if (In(T, {25, 32, 33, 34, 36, 38, 40, 41, 43, 44})) {
        w.Fill(129, 135, "NU");
        w.List(136, {"MAXTB_L", "MMTB_H", "MINTB_L"});
    }

    // Comes after the general names because it replaces single registers among them. In each
    // interval row the second and third names become CNTH and CNTG, for row 1 at 67 and 68, while
    // the rest of the row stays.
    if (T == TavikGPSNr) {
        w.List(24, {"NU", "N/S", "E/W", "Lati-kvad", "Long-kvad", "Prim-code"});
        w.Put(59, "FLAG2");
        w.Put(60, "HDNSREF");
        for (int k = 1; k <= 7; ++k) {
            const int b = 59 + 7 * k;
            w.Put(b + 1, Row(k, "CNTH"));
            w.Put(b + 2, Row(k, "CNTG"));
        }
        // Seven groups of four from 133: I1C_H stands at 133 and I7C_N1 at 160, directly below the
        // list that starts at 161. The limit names written at 133..139 before are replaced.
        for (int k = 1; k <= 7; ++k) {
            int a = 133 + 4 * (k - 1);
            for (const char* s : {"C_H", "C_M", "C_N0", "C_N1"})
                w.Put(a++, QLatin1Char('I') + QString::number(k) + QLatin1String(s));
        }
        // SI_ITCV to SI_N1 fall on 165..171 and MAXPB_L on 194, which are starts and ends of the
        // ranges that WriteDMDFile compares for this type. Moving names here means checking those
        // ranges too.
        w.List(161, {"GPSMC_L", "GPSMC_H", "GOODC_L", "GOODC_H", "SI_ITCV", "SI_H",    "SI_G",    "SI_M",
                     "SI_S",    "SI_N0",   "SI_N1",   "NU",      "L_ITCV",  "L_MCH",   "L_MCG",   "L_MCM",
                     "L_MCS",   "L_GPSCNT", "L_RITCV", "L_RMCH", "L_RMCG",  "L_RMCM",  "L_RMCS",  "L_RN0",
                     "L_RN1",   "L_N0",    "L_N1",    "L_ISP",   "LGCNT_L", "LGCNT_H", "TDC_1",   "TDC_2",
                     "TDC_3",   "MAXPB_L", "MMPB_H",  "MinPB_L", "MAXTB_L", "MMTB_H",  "MINTB_L"});
        w.List(380, {"Gain1_L", "Gain1_H", "Gain2_L", "Gain2_H"});
        // Four groups of four bytes, from M1HG_L at 384 to M4LG_H at 399.
        for (int m = 1; m <= 4; ++m) {
            int a = 384 + 4 * (m - 1);
            for (const char* s : {"HG_L", "HG_H", "LG_L", "LG_H"})
                w.Put(a++, QLatin1Char('M') + QString::number(m) + QLatin1String(s));
        }
    }

    // The transmission names use 133..153, where the limit bytes of the general layout would
    // stand. For types 29 and 30 these limits therefore appear at 163..169, written by the next
    // block.
    if (In(T, {29, 30})) {
        w.Put(54, "ISC_Cnt");
        w.Put(60, "Tx_ID");
        w.List(133, {"Pulse_L", "Pulse_H", "P_Int_L", "P_Int_H", "Pack_Int", "TestTP_ON"});
        w.List(139, {"Tx_Year", "Tx_Month", "Tx_Day", "Tx_Hour", "Tx_Minute", "MES_ADR_E", "MES_ADR_P", "MES_ADR_W",
                     "Tx_ADR_E", "Tx_ADR_P", "Tx_ADR_W", "MES_Cnt_l", "MES_Cnt_h", "Tx_Cnt_l", "Tx_Cnt_h"},
               10);
    }
    // Fills the gap between the transmission names and the limits. Type 37 passes through here
    // without the block above, so it keeps the general names at 133..139 and has the same limit
    // names again at 163..169.
    if (In(T, {29, 30, 37})) {
        w.Fill(154, 162, "NU", 10);
        w.List(163, {"MAXPB_L", "MMPB_H", "MinPB_L", "MAXTB_L", "MMTB_H", "MINTB_L", "PSensType"});
        w.Fill(350, 352, "NU", 10);
    }
}

// ---------------------------------------------------------------------------
// Information memory: calibration blocks and family regions

constexpr TNames HeartFilterNames = {
    "NU",        "Fs_l",      "Fs_h",      "DelCyc_l",  "DelCyc_h",  "Period_1",  "Period_2",  "Period_3",
    "Max-BPM_l", "Max-BPM_h", "Min-BPM_l", "Min-BPM_h", "OneprMin",  "LP-FIR_C1", "LP_FIR_C2", "LP_FIR_C3",
    "LP_FIR_C4", "LP_FIR_C5", "LP-PScale", "HP-IIRA01", "HP-IIRA02", "HP-IIRA03", "HP-IIRA11", "HP-IIRA12",
    "HP-IIRA13", "HP-IIRA21", "HP-IIRA22", "HP-IIRA23", "HP-IIRB_l", "HP-IIRB_h"};

// Six registers. Their place depends on the type: 320, 330 or 650.
constexpr TNames LogicLevelNames = {"PTCBL_H", "PTCBL_L", "PTCBH_H", "PTCBH_L", "RPLR_H", "RPLR_L"};
// Written to 24..29, where they replace the start time or "NU" of the common part.
constexpr TNames LogicCounterNames = {"LCAdr_E", "LCAdr_P", "LCAdr_W", "TDCnt_1", "TDCnt_2", "TDCnt_3"};

// Shared by types 5, 8 and 21. The common blocks are written first with the name prefixes of the
// type; the PelluneCTDnr part at the end then rewrites the places where that recorder differs.
void NameConductivityRegion(TNameWriter& w, int T, int N)
{
    const bool pellune = T == PelluneCTDnr;
    const QString p1 = pellune ? QStringLiteral("Cond") : QStringLiteral("Salt");
    const QString p2 = pellune ? QStringLiteral("CtcL") : QStringLiteral("STR");
    const QString p3 = pellune ? QStringLiteral("CtcH") : QStringLiteral("STR1");

    w.Fill(133, 137, "NU");
    w.Put(138, "SSTYPE");
    w.Put(139, "PSTYPE");

    w.Coefficients(p1, pellune ? 530 : 320, 0, 5);
    // Ten reference bytes at 380..389 and five coefficients at 390..439 reach up to the limits
    // that begin at 440.
    w.IndexedSeries(p2 + QStringLiteral("_REF"), 380, 10);
    w.Coefficients(p2, 390, 1, 5);

    if (pellune)
        w.List(440, {"MinPB_L", "MinPB_H", "MaxPB_L", "MaxPB_H", "MinTB_L", "MinTB_H", "MaxTB_L", "MaxTB_H", "NU"}, 8);
    else
        w.List(440, {"MaxPB_L", "MMPB_H", "MinPB_L", "MaxTB_L", "MMTB_H", "MinTB_L", "MaxSB_L", "MMSB_H", "MinSB_L"},
               8);
    w.List(449, {"ASalT_L", "ASalT_H", "SalBT_L", "SalBT_H", "SRT_TL_L", "SRT_TL_H", "SRT_TH_L", "SRT_TH_H"}, 8);
    if (pellune)
        w.List(457, {"NU", "NU", "NU"});
    else
        w.List(457, {"MaxSTB_L", "MMTSB_H", "MinSTB_L"}, 8);

    for (int j = 0; j < 10; ++j)
        w.Put(460 + j, QStringLiteral("Offset_") + QString::number(j), 8);
    w.Coefficients(p3, 470, 1, 5);

    if (pellune) {
        w.List(520, {"NU", "NU", "NU", "MinCrtcL_L", "MinCrtcL_H", "MaxCrtcL_L", "MaxCrtcL_H"});
        w.Fill(527, 529, "NU", 10);
    } else {
        w.List(520, {"MaxSTB1_L", "MMTSB1_H", "MinSTB1_L", "MaxPTB_L", "MMPTB_H", "MinPTB_L", "MaxPTB1_L", "MMPTB1_H",
                     "MinPTB1_L", "NU"});
    }

    // Twelve coefficients of ten bytes fill 530..649. From coefficient 10 on the underscore before
    // the C is dropped, so that the names keep nine characters: SA11_C9_0 and SA11C10_0.
    for (int c = 0; c <= 11; ++c)
        for (int j = 0; j < 10; ++j)
            w.Put(530 + 10 * c + j,
                  (c < 10 ? QStringLiteral("SA11_C") : QStringLiteral("SA11C")) + QString::number(c) + QLatin1Char('_') +
                      QString::number(j),
                  TNameWriter::AsIs);

    if (pellune) {
        // The filler has to come first: the Ti coefficients from 700, the limits at 770 and 833
        // and the list at 654 lie inside this range and would be wiped by a later fill.
        w.Fill(650, 1156, "NU");
        // The names at 380 and 460 replace the REF and Offset_ names of the common part, and the
        // coefficients at 470 replace those with the CtcH prefix.
        w.IndexedSeries(QStringLiteral("CtcL_REF"), 380, 10);
        w.Coefficients(QStringLiteral("CtcL"), 390, 1, 5);
        w.IndexedSeries(QStringLiteral("Ctch_REF"), 460, 10);
        w.Coefficients(QStringLiteral("Ctch"), 470, 1, 5);
        w.Coefficients(QStringLiteral("Ti"), 700, 0, 5);
        w.Put(770, "MinTiB_L", 8);
        w.Put(771, "MinTiB_H");
        w.Put(772, "MaxTiB_L", 8);
        w.Put(773, "MaxTiB_H", 8);
        w.List(833, {"MinCrtcH_L", "MinCrtcH_H", "MaxCrtcH_L", "MaxCrtcH_H"});
        w.List(654, {"MinCB_L", "MinCB_H", "MaxCB_L", "MaxCB_H"}, 10);
        w.List(452, {"MinCtcBL_L", "MinCtcBL_H", "MaxCtcBL_L", "MaxCtcBL_H"});
        // This recorder has four MinCtcBL/MaxCtcBL bytes at 452..455, so the SRT names, which the
        // common part has put at 453..456, stand at 456..459 instead.
        w.List(456, {"SRT_TL_L", "SRT_TL_H", "SRT_TH_L", "SRT_TH_H"}, 8);
        w.List(524, {"MinCtcBH_L", "MinCtcBH_H", "MaxCtcBH_L", "MaxCtcBH_H"});
    } else if (N >= 650) {
        w.Fill(650, N, "NU");
    }
}

void NameAttitudeRegion(TNameWriter& w, int T, int N)
{
    // Ten names at 320..329 for the types with two axes. The filler behind them has to precede the
    // level names at 330, which it would otherwise erase.
    w.List(320, {"OrigoX_L", "OrigoX_H", "OrigoY_L", "OrigoY_H", "MaxXaB_L", "MMXaB_H", "MinXaB_L", "MaxYaB_L",
                 "MMYaB_H", "MinYaB_L"});
    if (N > 329)
        w.Fill(330, N, "NU");
    if (T == TavikLogicPRNr)
        w.List(330, LogicLevelNames);

    // A numeric comparison: it relies on the types with further axes having numbers from
    // TavikTiltNr upwards. A type added in between would change which of the two maps it gets.
    if (T < TavikTiltNr)
        return;
    // These 38 names take 320..357 and replace the two-axis names written above, whose limits
    // stood at 324..329.
    w.List(320,
           {"OrigoX_L", "OrigoX_H", "OrigoY_L", "OrigoY_H", "OrigoZ_L", "OrigoZ_H", "MaxTXB_L", "MaxTXB_H", "MinTXB_L",
            "MinTXB_H", "MaxTYB_L", "MaxTYB_H", "MinTYB_L", "MinTYB_H", "MaxTZB_L", "MaxTZB_H", "MinTZB_L", "MinTZB_H",
            "OrigoU_L", "OrigoU_H", "OrigoV_L", "OrigoV_H", "OrigoW_L", "OrigoW_H", "MaxUB_L",  "MaxUB_H",  "MinUB_L",
            "MinUB_H",  "MaxVB_L",  "MaxVB_H",  "MinVB_L",  "MinVB_H",  "MaxWB_L",  "MaxWB_H",  "MinWB_L",  "MinWB_H",
            "MVec_L",   "MVec_H"},
           TNameWriter::AsIs);

    const bool geo = T == TavikGeoMagNr;
    const bool trim = geo || (T == TavikMagneticNr && MagneticNewFormat());
    if (trim) {
        // Blanks out 356..359, which includes MVec_L and MVec_H from the list just written. Those
        // two names therefore show just for recorders without the trim registers.
        w.Fill(356, 359, "       ", TNameWriter::AsIs);
        // Five coefficients of ten bytes per axis: UTR at 360..409, VTR at 410..459 and WTR at
        // 460..509, followed by six reference and trim bytes at 510..515.
        w.Coefficients(QStringLiteral("UTR"), 360, 1, 5);
        w.Coefficients(QStringLiteral("VTR"), 410, 1, 5);
        w.Coefficients(QStringLiteral("WTR"), 460, 1, 5);
        w.List(510, {"MREF_L", "MREF_H", "AccTr_L", "AccTr_H", "MagTr_L", "MagTr_H"}, 8);
        // The 21 names from 516 end at 536, two more bytes differ between the two recorder kinds,
        // and 539 is unused. The tables for X, Y and Z then run from 540 to 689. Without them,
        // 516..575 is marked as unused.
        if (geo || MagneticVersion2()) {
            w.List(516, {"MAXPTC_L", "MMPTC_H", "MINPTC_L", "MAXXTC_L", "MMXTC_H", "MINXTC_L", "MAXYTC_L",
                         "MMYTC_H",  "MINYTC_L", "MAXZTC_L", "MMZTC_H", "MINZTC_L", "MAXUTC_L", "MMUTC_H",
                         "MINUTC_L", "MAXVTC_L", "MMVTC_H",  "MINVTC_L", "MAXWTC_L", "MMWTC_H", "MINWTC_L"},
                   8);
            if (geo)
                w.List(537, {"GeoMTr_L", "GeoMTr_H"});
            else
                w.Fill(537, 538, "NU", 8);
            w.Put(539, "NU", 8);
            w.Coefficients(QStringLiteral("XTR"), 540, 1, 5);
            w.Coefficients(QStringLiteral("YTR"), 590, 1, 5);
            w.Coefficients(QStringLiteral("ZTR"), 640, 1, 5);
            if (N > 689)
                w.Fill(690, N, "NU");
        } else {
            w.Fill(516, 575, "NU");
        }
    } else if (N >= 516) {
        // Types 14, 15 and the magnetic recorder without trim registers.
        w.Fill(516, N, "NU");
    }
}

// Most of this map is a chain of blocks at fixed addresses, in which one starts where the one
// before ends: the eight counters of four bytes fill 143..174 and the limits start at 175. The
// addresses are not derived from the sizes, so changing a count means moving what follows by hand.
void NamePopUpTagRegion(TNameWriter& w, int N)
{
    const auto s = [](const char* text) { return QString::fromUtf8(text); };
    w.Put(60, "Rel-Status", 10);
    w.Put(133, "SharkMode", 10);
    w.Put(134, "TimeSlot", 10);
    w.List(135, {"L_G_LON_1", "L_G_LON_2"});
    w.DateTime(s("Rel"), 137);
    int a = 143;
    // Eight series of four bytes: C+3D_W_A0 stands at 143 and Light_T_A3 at 174.
    for (const char* name : {"C+3D_W_A", "Calc_W_A", "Bulk_W_A", "Stat_W_A", "Light_W_A", "Bulk_T_A", "Stat_T_A",
                             "Light_T_A"}) {
        w.Series(s(name), a, 4);
        a += 4;
    }
    a = 175;
    for (const char* name : {"Tilt_Lim", "WeDr_Lim", "Dead_DR", "Dead_T", "AcRel_D", "AcRel_T"}) {
        w.LowHigh(s(name), a);
        a += 2;
    }
    w.Series(s("Latitude_"), 187, 4);
    w.Series(s("Longitud_"), 191, 4);
    w.Series(s("SR_Orbi_"), 195, 38);
    w.Series(s("MA_Orbi_"), 233, 38);
    w.DateTime(s("Renew"), 271);
    w.IndexedSeries(s("ARGOS ID Hex"), 277, 4);
    w.IndexedSeries(s("ARGOS ID CLS"), 281, 4);
    w.LowHigh(s("ArPSIZE"), 285);
    w.LowHigh(s("ArXSIZE"), 287);
    w.LowHigh(s("ArYSIZE"), 289);
    w.IndexedSeries(s("ArP_CRC"), 291, 3);
    w.IndexedSeries(s("ArX_CRC"), 294, 3);
    w.IndexedSeries(s("ArY_CRC"), 297, 3);
    w.List(300,
           {"Timeout on GoAhead (sec)", "Timeout on ACK (sec)", "Warmup delay (sec)", "L_G_LON_3",
            "Max elevation in Pass (°)"},
           TNameWriter::AsIs);
    a = 305;
    for (const char* name : {"W_BulkPacks_Cnt", "W_StatPacks_Cnt", "W_LightPacks_Cnt", "T_BulkPacks_Cnt",
                             "T_StatPacks_Cnt", "T_LightPacks_Cnt"}) {
        w.LowHigh(s(name), a);
        a += 2;
    }
    w.List(317, {"Major Version", "Minor Version"}, TNameWriter::AsIs);
    w.LowHigh(s("LogWriteCount"), 319);

    // Calibration tables of 4-byte coefficients.
    w.MaxMin(s("Ti_b"), 321);
    w.MaxMin(s("Ti_u"), 325);
    // Coefficients have four bytes here instead of ten, so six of them take 24 addresses:
    // 329..352, with the next table starting at 353.
    w.Coefficients(s("Ti_5°"), 329, 0, 5, 4);
    w.Coefficients(s("Ti_1°"), 353, 0, 1, 4);
    w.MaxMin(s("T_b"), 361);
    w.MaxMin(s("T_u"), 365);
    w.Coefficients(s("Ttic5"), 369, 0, 5, 4);
    w.Coefficients(s("Ttic1"), 393, 0, 1, 4);
    w.Coefficients(s("T_5°"), 401, 0, 5, 4);
    w.Coefficients(s("T_1°"), 425, 0, 1, 4);
    // The P and L tables have the same shape and take 100 addresses each, 433..532 and 533..632.
    // Within a block, tables of six and of two coefficients alternate, which gives the offsets 4,
    // 28, 36, 60, 68 and 92.
    for (const char* p : {"P", "L"}) {
        const QString q = s(p);
        const int b = q == QLatin1String("P") ? 433 : 533;
        w.MaxMin(q + QStringLiteral("_b"), b);
        w.Coefficients(q + QStringLiteral("tic5"), b + 4, 0, 5, 4);
        w.Coefficients(q + QStringLiteral("tic1"), b + 28, 0, 1, 4);
        w.Coefficients(q + QStringLiteral("tc5"), b + 36, 0, 5, 4);
        w.Coefficients(q + QStringLiteral("tc1"), b + 60, 0, 1, 4);
        w.Coefficients(q + s("_5°"), b + 68, 0, 5, 4);
        w.Coefficients(q + s("_1°"), b + 92, 0, 1, 4);
    }
    w.MaxMin(s("X_b"), 633);
    w.MaxMin(s("Y_b"), 637);
    w.MaxMin(s("Z_b"), 641);
    w.MaxMin(s("C_b"), 645);
    w.LowHigh(s("DAC1"), 649);
    w.LowHigh(s("DAC2"), 651);
    w.LowHigh(s("ADC-Off"), 653);
    w.IndexedSeries(s("ADC-Gain"), 655, 4);
    // Marks the rest up to the map's last address; when N is below 659 nothing is written.
    w.NotUsed(659, N);
}

void NameFamilyRegions(TNameWriter& w, int T, int V, int N)
{
    // Gives the start addresses of the coefficient blocks for the type: TCA, PCA and PTCA.
    const TRec& rec = LoggerTypeTable[T];

    // Written for each type first, so that the family blocks below can replace part of it. It
    // takes TCA to TCA + 59.
    w.Coefficients(QStringLiteral("TEMP"), rec.TCA, 0, 5);

    // The 30 filter names follow the temperature block directly in the first group and stand at
    // 140..169 in the second.
    if (In(T, {19, 22, 25, 33}))
        w.List(rec.TCA + 60, HeartFilterNames);
    else if (In(T, {32, 38, 41, 44}))
        w.List(140, HeartFilterNames);

    if (T == TavikKestoAtHrtNr) {
        w.List(188, {"T_OpId_L", "T_OpId_H", "HR_OpId_L", "HR_OpId_H"});
        w.List(196, {"Tx_Offset", "Tx_ReSend"});
        w.Coefficients(QString::fromUtf8("T_5°"), rec.PCA, 0, 5, 4);
    }

    // The pressure block takes PCA to PCA + 59. At PTCA ten reference bytes come first and the
    // five PTR coefficients start at PTCA + 10, so this block is 60 long as well.
    if (PressureSensorFitted[T]) {
        w.Coefficients(QStringLiteral("Pres"), rec.PCA, 0, 5);
        w.IndexedSeries(QStringLiteral("PTR_REF"), rec.PTCA, 10);
        w.Coefficients(QStringLiteral("PTR"), rec.PTCA + 10, 1, 5);
    } else if (!In(T, {19, 22, 25, 29, 30, 32, 33, 34, 36, 38, 40, 41, 43, 44})) {
        w.Fill(rec.PCA, rec.PCA + 59, "------", 8);
    }

    // Type 26, type 31 and the later versions of type 1 get the Ti coefficients at PTCA as well,
    // in the block further down. Version 1 of PelluneGTnr has them at 270..329, the others at
    // 190..249.
    if (In(T, {1, 26, 31}))
        w.Coefficients(QStringLiteral("Ti"), T == PelluneGTnr && V == 1 ? 270 : 190, 0, 5);

    if (In(T, {5, 8, 21}))
        NameConductivityRegion(w, T, N);

    if (In(T, {27, 35, 39})) {
        w.Put(138, "NU");
        // The filler reaches into 440..443, so the limits have to be written after it. In the same
        // way 449..469 is marked first, and the axis limits at 450..461 are then set over it.
        w.Fill(320, 443, "NU");
        w.List(440, {"MinPB_L", "MinPB_H", "MaxPB_L", "MaxPB_H", "MinTB_L", "MinTB_H", "MaxTB_L", "MaxTB_H", "NU"}, 8);
        w.Fill(449, 469, "NU");
        if (T != PelluneTDNr)
            w.List(450, {"MinX_L", "MinX_H", "MaxX_L", "MaxX_H", "MinY_L", "MinY_H", "MaxY_L", "MaxY_H", "MinZ_L",
                         "MinZ_H", "MaxZ_L", "MaxZ_H"},
                   7);
        if (T == PelluneCompassNr)
            w.List(426, {"H_Dev_L", "H_Dev_H", "H_Var_L", "H_Var_H", "IronU_L", "IronU_H", "IronV_L", "IronV_H",
                         "IronW_L", "IronW_H", "H_IIR_L", "H_IIR_H"},
                   8);
    }

    // Replaces single registers of the common part: the counters at 24..29, LC_CNT at 32 and the
    // two PLR bytes at 59 and 60.
    if (T == TavikLogicCTDNr) {
        w.List(24, LogicCounterNames);
        w.Put(32, "LC_CNT");
        w.Put(59, "PLR_H");
        w.Put(60, "PLR_L");
        w.List(650, LogicLevelNames);
    }

    if (In(T, {10, 14, 15, 16, 17})) {
        w.Put(59, "DEG_REF", 7);
        w.Put(60, "DEG_CNT", 7);
        // The tilt recorder uses 59 and 60 differently, so both names just written are replaced.
        if (T == TavikTiltNr) {
            w.Put(59, "BU/AV_CNT");
            w.Put(60, "Z1", 2);
        }
    }

    // Type 11 is also in the next list. There NameAttitudeRegion names 320..329 anew and fills on
    // from 330, so for this type the level names written here are replaced.
    if (In(T, {7, 11})) {
        w.List(24, LogicCounterNames);
        w.Put(32, "LC_CNT");
        w.Put(59, "PLR_H");
        w.Put(60, "PLR_L");
        w.List(320, LogicLevelNames);
        if (N > 325)
            w.Fill(326, N, "NU");
    }

    if (In(T, {9, 10, 11, 14, 15, 16, 17}))
        NameAttitudeRegion(w, T, N);

    if (T == TavikBirdNr) {
        w.Put(59, "MxCnt");
        w.Put(60, "MxAdr");
        // The light coefficients go over the pressure block at PCA, and LTR over PTR at PTCA. The
        // last name, at PCA + 59, is then set once more with a blank in it.
        w.Coefficients(QStringLiteral("Ligh"), rec.PCA, 0, 5);
        w.Put(rec.PCA + 59, "Ligh_ C5_9", TNameWriter::AsIs);
        w.IndexedSeries(QStringLiteral("LTR_REF"), rec.PTCA, 10);
        w.Coefficients(QStringLiteral("LTR"), rec.PTCA + 10, 1, 5);
    }

    // These names replace the TEMP, Pres and PTR blocks written at the top. Ttic and Ptic have
    // five coefficients and so cover 50 of the 60 registers of a block, while Ti covers the full
    // 60.
    if (In(T, {26, 31}) || (T == PelluneGTnr && V >= 2)) {
        w.Coefficients(QStringLiteral("Ttic"), rec.TCA, 0, 4);
        w.Coefficients(QStringLiteral("Ptic"), rec.PCA, 0, 4);
        w.Coefficients(QStringLiteral("Ti"), rec.PTCA, 0, 5);
        // From here the blocks join up to 475: Paine at 250..339, T2ohm at 340..379, P2V at
        // 380..399, T at 400..439, the limits at 440..454, Pcor with two coefficients of eight
        // bytes at 455..470 and five more bytes at 471..475.
        w.Coefficients(QStringLiteral("Paine"), 250, 0, 8);
        w.Coefficients(QStringLiteral("T2ohm"), 340, 0, 3);
        w.Coefficients(QStringLiteral("P2V"), 380, 0, 1);
        w.Coefficients(QStringLiteral("T"), 400, 0, 3);
        w.List(440, {"MinTiCorL", "MinTiCorH", "MaxTiCorL", "MaxTiCorH", "MinPiCorL", "MinPiCorH", "MaxPiCorL",
                     "MaxPiCorH"});
        w.List(448, {"TIC_TL_L", "TIC_TL_H", "TIC_TM_L", "TIC_TM_H"}, 8);
        w.List(452, {"MaxTiB_L", "MMTiB_H", "MinTiB_L"});
        w.Coefficients(QStringLiteral("Pcor"), 455, 0, 1, 8);
        w.List(471, {"PBin_Z_L", "PBin_Z_H", "PaineSN_0", "PaineSN_1", "PaineSN_2"});
    }

    if (T == PelluneLCnr) {
        w.List(32, {"LC-Snr_0", "LC-Snr_1", "LC-Snr_2", "ZeroBn_0", "ZeroBn_1", "NU"}, 8);
        // Placed after the Ptic names, so that at PCA the LCcc coefficients win.
        w.Coefficients(QStringLiteral("LCcc"), rec.PCA, 0, 4);
    }

    if (T == PTHverixNr) {
        NamePopUpTagRegion(w, N);
    } else if (In(T, {32, 34, 36, 38, 40, 41, 43})) {
        w.MaxMin(QStringLiteral("X_b"), 201);
        w.MaxMin(QStringLiteral("Y_b"), 205);
        w.MaxMin(QStringLiteral("Z_b"), 209);
    }
}

// ---------------------------------------------------------------------------
// RAM

void NamePopUpTagRam(TNameWriter& w)
{
    // The order and the counts alone fix the addresses. The first seventeen entries fill 1..30,
    // and RawDataBuffer with its 264 bytes takes 81..344. A wrong count would shift the names of
    // the fields behind it.
    static constexpr struct {
        const char* Name;
        int Count;
    } Fields[] = {
        {"FlagSerial", 2},          {"FlagClock", 2},          {"FlagTout", 2},
        {"FlagProtocol", 2},        {"FlagExternalFlash", 1},  {"NU", 1},
        {"FlagAnalog", 2},          {"FlagMeasure", 2},        {"FlagHverix", 2},
        {"FlagData", 2},            {"FlagConvert", 2},        {"RawDataIndex", 2},
        {"RawBufferIndex", 2},      {"ConvertedDataIndex", 2}, {"ConvBufferIndex", 2},
        {"NU", 1},                  {"NU", 1},                 {"LastDepthLevel", 2},
        {"DepthLevelCounter", 2},   {"SurfaceLevelCounter", 2}, {"PrimaryCounter", 2},
        {"LogWriteCount", 2},       {"RawWriteAddress", 4},    {"ConvWriteAddress", 4},
        {"CTiltWriteAddress", 4},   {"BulkWriteAddress", 4},   {"StatsWriteAddress", 4},
        {"LightWriteAddress", 4},   {"BulkTransAddress", 4},   {"StatsTransAddress", 4},
        {"LightTransAddress", 4},   {"MeasCounter", 4},        {"RawDataBuffer", 264},
        {"BulkInterval", 2},        {"PassTime", 6},           {"ClockTime", 6},
        {"LightWrite", 1},          {"StatisticsWrite", 1},    {"BulkWrite", 1},
        {"LightTransmit", 1},       {"StatisticsTransmit", 1}, {"BulkTransmit", 1},
        {"internalReleaseStep", 1}, {"internalTransmissionStep", 1}, {"loopTransmissionStep", 1},
        {"255", 1},                 {"numberOfPackets", 2},    {"packetsForUs", 2},
        {"Rx Command 122 Count", 2}, {"Detect Command 123 Count", 2}, {"SimulationClock", 6},
        {"lastGoodLatitude", 4},    {"lastGoodLongitude", 4},  {"255", 31},
        {"MyArgosAddressTx", 4},    {"MyArgosAddressRx", 4},   {"255", 11},
        {"TempIn", 2},              {"TempOut", 2},            {"Pressure", 2},
        {"Light", 2},               {"Conductivity", 2},       {"Tilt-X", 2},
        {"Tilt-Y", 2},              {"Tilt-Z", 2},
    };
    // RamField takes this as the last address in use, so the first name lands on address 1.
    int addr = 0;
    for (const auto& field : Fields)
        w.RamField(field.Name, field.Count, addr);
}

void NameHeartRam(TNameWriter& w)
{
    w.List(1, {"FlagHeartL", "FlagHeartH", "FlagMeasL", "FlagMeasH", "FlagProto", "FlagTimeOu", "FlagCLK",
               "FlagEFlash", "FlagSerial", "NextStep", "NU", "BadMCnt_L", "BadMCnt_H", "ExtMCnt_L", "ExtMCnt_H",
               "TempMatc_L", "TempMatc_H", "MeasBuff1", "MeasBuff2", "MeasBuff3"});
    w.Fill(21, 30, "NU");
    w.List(31, {"TickTimer1", "TickTimer2"});
    w.Fill(33, 38, "NU");
    w.List(39, {"PCPorCount", "crc16-L",   "crc16-H",    "DataAddr1",  "DataAddr2", "DataAddr3", "DataAddr4",
                "Mode",       "RunStatus", "ACT_ADR_E",  "ACT_ADR_P",  "ACT_ADR_W", "MeasCountL", "MeasCountH",
                "SeqPtr",     "PSN",       "INDFlag",    "PcCom",      "PorCounter", "RMCounter", "WrCountMax",
                "RFDelay",    "Start_Year", "Start_Mont", "Start_Day", "Start_Hour", "Start_Min"});
    // Two-digit numbers: Sequence01 stands at 66 and Sequence14 at 79, between Start_Min at 65 and
    // Serial-L at 80.
    for (int i = 1; i <= 14; ++i)
        w.Put(65 + i, QStringLiteral("Sequence%1").arg(i, 2, 10, QLatin1Char('0')));
    w.List(80, {"Serial-L", "Serial-H", "PrimCountL", "PrimCountH", "SeconCount"});
    for (int i = 1; i <= 7; ++i)
        w.Put(84 + i, QStringLiteral("Interval%1").arg(i));
    w.List(92, {"DecimCount", "Addecimat1", "Addecimat2", "Addecimat3", "Addecimat4"});
    // Twelve buffer bytes take 97..108, between the decimal counters that end at 96 and RFCount-L
    // at 109.
    for (int i = 1; i <= 12; ++i)
        w.Put(96 + i, QStringLiteral("RFBuffer%1").arg(i, 2, 10, QLatin1Char('0')));
    w.List(109, {"RFCount-L", "RFCount-H", "Rx2Temp", "WriteCount", "EEPROMerr", "CLKerror"});
}

// The 65 names of the first list end with the start time at 61..65, the same place as in
// NameHeartRam, and the sequence bytes again follow at 66..79.
void NameAcousticRam(TNameWriter& w)
{
    w.List(1, {"FlagBrakkaL", "FlagBrakkaH", "FlagMeasL",  "FlagMeasH",  "FlagProto",  "FlagCLK",    "FlagEFlash",
               "FlagSerial",  "NextStep",    "Test-TP11",  "Pulse_L",    "Pulse_H",    "P_Int_L",    "P_Int_H",
               "Pack_Int",    "MeasBuff1",   "MeasBuff2",  "MeasBuff3",  "Temp_L",     "Temp_H",     "Press_L",
               "Press_H",     "T_range_l",   "T_range_h",  "P_range_l",  "P_range_h",  "Last_T11_l", "Last_T11_h",
               "Last_P11_l",  "Last_P11_h",  "Tx_Year",    "Tx_Month",   "Tx_Day",     "Tx_Hour",    "Tx_Min",
               "MES_ADR_E",   "MES_Adr_P",   "MES_Adr_W",  "PCPorCount", "crc16-L",    "crc16-H",    "RAW_Addr1",
               "RAW_Addr2",   "RAW_Addr3",   "NU",         "Mode",       "RunStatus",  "RAW_ADR_E",  "RAW_ADR_P",
               "RAW_ADR_W",   "MeasCountL",  "MeasCountH", "SeqPtr",     "ISC_Cnt",    "INDFlag",    "PcCom",
               "POR_Cnt",     "RS_Cnt",      "WrCountMax", "TX_ID",      "Start_Year", "Start_Mont", "Start_Day",
               "Start_Hour",  "Start_Min"});
    for (int i = 1; i <= 14; ++i)
        w.Put(65 + i, QStringLiteral("Sequence%1").arg(i, 2, 10, QLatin1Char('0')));
    w.List(80, {"Serial-L", "Serial-H", "PrimCnt_L", "PrimCnt_H", "SecondCnt", "R_ITCV", "R_IC0", "R_IC1",
                "R_PS-Def", "R_S_cnt", "R_N0", "R_N1", "Temp11_L", "Temp11_H", "Press11_L", "Press11_H"});
    // One loop writes two adjacent blocks: TxBuffer_1 to TxBuffer_6 at 96..101 and MES_1 to MES_6
    // at 102..107.
    for (int i = 1; i <= 6; ++i) {
        w.Put(95 + i, QStringLiteral("TxBuffer_%1").arg(i));
        w.Put(101 + i, QStringLiteral("MES_%1").arg(i));
    }
    w.List(108, {"MESCount-L", "MESCount-H", "TxCount-L", "TxCount-H", "WriteCount", "EEPROMerr", "CLKerror"});
}

// Bank 0 of the processor's register file, with the family overrides.
void NameRamBank0(TNameWriter& w, int T, int V)
{
    // The common names depend on the old or new layout and on the version thresholds. The family
    // blocks at the end write over them and so have to stay last.
    const bool old = OldRegisterLayout[T];
    const bool mso = V >= MsoMinVersion[T];
    // A name made of blanks, for an address that is to show no name. It has the writer's default
    // width, so the column keeps its place.
    const QString tenBlanks(10, QLatin1Char(' '));

    w.List(1, {"TMRO",   "PCL",    "STATUS", "FSR",    "PORTA",   "PORTB",  "PORTC",  "------",
               "------", "PCLATH", "INTCON", "PIR1",   "PIR2",    "TMR1L",  "TMR1H",  "T1CON",
               "TMR2",   "T2CON",  "SSPBUF", "SSPCON", "CCPR1L",  "CCPR1H", "CCP1CON", "RCSTA",
               "TXREG",  "RCREG",  "CCPR2L", "CCPR2H", "CCP2CON", "ADRESH", "ADCON0", "FLAGX"});
    if (mso)
        w.List(33, {"M0", "M1", "Scnt"});
    else
        w.List(33, {"MCNT0", "MCNT1", "MCNTM"});
    w.Put(36, "MCNTS");
    if (old)
        w.List(37, {"NCNT0", "NCNT1"});
    else
        w.List(37, {"S3", "ROUNDT"});
    w.Put(39, "R_ITCV");
    if (mso)
        w.List(40, {"R_M0", "R_M1", "R_Scnt"});
    else
        w.List(40, {"R_MCNT0", "R_MCNT1", "R_MCNTM"});
    w.List(43, {"R_MCNTS", "R_NCNT0", "R_NCNT1", "ITCV", "SA_CNT", "ADR_E", "ADR_P", "ADR_W"});
    // The addresses 51..59 carry the same registers as in the information memory of the layout
    // concerned, for example FLAG at 53 in the old one and at 55 in the new one. A change to one
    // map usually belongs in both.
    if (old) {
        w.List(51, {"MES_DEF", "ADR_INC", "FLAG", "R_SAC", "GM_MN", "TRIM", "PR_CNT", "RM_CNT", "MC_CNT", "L_ROM"});
        if (In(T, {1, 26, 31})) {
            w.Put(51, "NU");
            w.Put(55, "NU");
            w.Put(59, "E2PSCNT");
            w.Put(60, "E2PTCNT");
        }
    } else {
        w.List(51, {"NCNT0", "NCNT1", "ISP", "ISC_CNT", "FLAG", "TRIM", "PR_CNT", "RM_CNT", "R_SAC"});
        w.Put(60, tenBlanks);
    }
    w.Put(61, "RTCNT_L");
    w.Put(62, old ? "DATAEND" : "TDCOUNT");
    w.List(63, {"MDI_ADR", "TX",     "RX",     "I2PAGE", "I2RWADR",  "COUNT",     "TRDATA",
                "GPDATA",  "RTCNT_H", "D_IT1", "R1",     "R2",       "DAC_L",     "DAC_H",
                "E2P_NR",  "E2P_R_ADR", "E2P_W_ADR", "TEMP1_L", "TEMP1_H"});
    if (In(T, {5, 8}))
        w.List(82, {"SALT1_L", "SALT1_H", "PRES1_L", "PRES1_H", "SALT0_L", "SALT0_H"});
    else
        w.List(82, {"TEMP2_L", "TEMP2_H", "PRES1_L", "PRES1_H", "PRES2_L", "PRES2_H"});
    w.List(88, {"B0SA",    "B1SA",    "NUMBER",  "TDATA",  "S1",  "S2",    "T",    "MT",   "TX1",  "TX2",
                "TX3",     "RX1",     "RX2",     "RX3",    "E2PSCNT", "E2PTCNT", "E2PRCNT", "ADTCNT", "DAY", "MONTH",
                "YEAR",    "SEC",     "MIN",     "HOUR",   "WDAY", "TXC1", "TXC2", "RXC1", "TEST"});
    if (old) {
        w.List(117, {"S3", "ROUNDT", "TDCOUNT", "LASTROM", "TEST1", "E2PNR"});
    } else {
        w.List(117, {"RTCNT", "RXCOUNT"});
        if (T == TavikKestoNr)
            w.List(119, {"LASTROM", "TEST1"});
        else
            w.List(119, {"-------", "-------"});
        w.List(121, {"-------", "-------"});
    }
    // From this version on the checksum names also take 121 and 122, which is why they come after
    // the lists above that write to these addresses. PCount stays at 123, address 124 loses its
    // name, and 126 changes from CRC to CRC_L.
    if (V < Crc16MinVersion[T]) {
        w.List(123, {"PCount", "LAdr_P", "LAdr_W", "CRC"});
    } else {
        w.List(121, {"CRC_H", "CRCBUF", "PCount"});
        w.Put(124, tenBlanks);
        w.List(125, {"LAdr_W", "CRC_L"});
    }
    w.Put(127, "LCount");

    if (In(T, {1, 26, 31})) {
        // For these types RTCNT_H stands at 62, next to RTCNT_L at 61, instead of at 71.
        w.Put(62, "RTCNT_H");
        w.Put(71, "RTCNT");
        w.List(100, {"Ti1_L", "Ti1_H", "Ti2_L", "Ti2_H"});
        w.Put(112, "NU");
    }
    if (T == TavikGPSNr) {
        w.List(32, {"FLGX/TEST1", "ITCV", "MCNTH", "MCNTG", "MCNTM", "MCNTS", "RGPSCNT"});
        w.List(40, {"R_MCNTH", "R_MCNTG"});
        w.List(46, {"S3/SDHRT", "RoundT"});
        w.List(59, {"FLAG2", "HDNSREF"});
        // The names that otherwise stand at 88..116, B0SA to TEST, are four addresses lower here,
        // at 84..112. Where a name has a slash, two names are given for the one address.
        w.List(84, {"B0SA/S1PCN", "B1SA/B2SA", "NUMBER",  "TDATA",   "S1",        "S2",         "T/LCBASE",
                    "MT",         "TX1",       "TX2",     "TX3",     "RX1",       "RX2",        "RX3",
                    "E2PSCNT",    "E2PTCNT",   "E2PRCNT", "ADTCNT",  "DAY/LCADD", "MON/SPORNR", "YEAR/SPOK",
                    "SEC",        "MIN",       "HOUR"});
        w.Put(108, "SPCNT", 11);
        w.List(109, {"TXC1", "TXC2", "RXC1", "TEST", "RC_CNT", "RXCOUNT", "GPSC1", "GPSC2", "GPSC3", "GPSC4",
                     "GPSCNT", "GPSFLAG", "COMP_H", "COMP_L"});
        w.Put(126, "CRC/FLAG3");
    }
    if (T == TavikLogicNr) {
        w.Put(47, "LC_CNT", 9);
        w.List(59, {"PLR_H", "PLR_L"}, 9);
        w.List(82, {"PRES1_L", "PRES1_H", "LCAdr_E", "LCAdr_P", "LCAdr_W", "TDCnt_1", "TDCnt_2", "TDCnt_3"}, 9);
        w.List(119, {"LC", "B0SA", "B1SA", "NU"}, 9);
    }
    // PITCH and ROLL take 84..87, so the second temperature and pressure names of the common list
    // move away and TEMP and PRESS stand alone at 80..83.
    if (In(T, {9, 11}))
        w.List(80, {"TEMP_L", "TEMP_H", "PRESS_L", "PRESS_H", "PITCH_L", "PITCH_H", "ROLL_L", "ROLL_H"}, 9);
    if (T == TavikLogicCTDNr) {
        w.Put(47, "LC_CNT", 9);
        w.List(59, {"PLR_H", "PLR_L"}, 9);
        // These seven names run from 116 to 122 and so replace the checksum names at 121 and 122
        // where the version has set them.
        w.List(116, {"LC", "LCAdr_E", "LCAdr_P", "LCAdr_W", "TDCnt_1", "TDCnt_2", "TDCnt_3"}, 9);
        w.List(107, {"Mon/RXCNT", "Year/RTCnt"});
    }
    if (In(T, {10, 14, 15, 16, 17})) {
        w.Put(59, "DEG_REF", 7);
        w.Put(60, "DEG_CNT", 7);
        if (T != TavikCompassNr)
            w.List(119, {"TiltZ_L", "TiltZ_H", "TEST1"}, 7);
    }
    if (In(T, {14, 15, 16, 17})) {
        w.List(80, {"TEMP_L", "TEMP_H", "PRESS_L", "PRESS_H", "TiltX_L", "TiltX_H", "TiltY_L", "TiltY_H"}, 9);
        w.List(106, {"U_L/DAY", "U_H/MONTH", "V_L/YEAR", "V_H/SEC", "W_L/MIN", "W_H/HOUR"}, 9);
        w.Put(112, "ADS_R/WDAY");
        w.Put(116, "ADS_W/TEST");
        w.List(119, {"TiltZ_L", "TiltZ_H"});
        // Goes over the U, V and W names at 106..111 that the lines above have written for the
        // whole group.
        if (T == TavikTiltNr) {
            w.List(100, {"Z2", "Z3"}, 9);
            w.List(106, {"X1 /DAY", "X2 /MONTH", "X3 /YEAR", "Y1 /SEC", "Y2 /MIN", "Y3 /HOUR"}, 9);
        }
    }
    if (T == TavikBirdNr) {
        w.List(59, {"mxCnt", "MxAdr", "RTCNT_L"});
        w.Put(71, "RTCNT_H");
        w.List(75, {"EMxAdr", "EMxCnt"});
        w.List(80, {"M1_L", "M1_H", "M2_L", "M2_H", "M3_L", "M3_H", "M4_L", "M4_H"});
        w.List(100, {"RE_Cnt", "R2_Cnt"});
        w.Put(119, "ARCNT");
        w.Put(124, "D_CNT");
    }
    if (In(T, {20, 23})) {
        w.Put(60, "RFD_REF", 9);
        w.Put(76, "RFD_CNT", 9);
    }
}

void NameRamBanks12(TNameWriter& w, int T)
{
    const bool old = OldRegisterLayout[T];
    const QString tenBlanks(10, QLatin1Char(' '));
    // A TNames just refers to its array, which lives as long as this local variable; it must not
    // be handed out of the function.
    const TNames Dac = {"DAC1_L", "DAC1_H", "DAC2_L", "DAC2_H"};

    w.List(128, {"OPTION_REG", "PLC",     "STATUS",  "FSR",     "TRISA",   "TRISB",   "TRISC",   "------",
                 "------",     "PCLATH",  "INTCON",  "PIE1",    "PIE2",    "PCON",    "-----",   "-----",
                 "SSPCON2",    "PR2",     "SSPADD",  "SSPSTAT", "------",  "------",  "------",  "TXSTA",
                 "SPBRG",      "-----",   "REFCON",  "LVDCON",  "-----",   "ADRESL",  "ADCON1",  "S_ITC",
                 "S_CNTH0",    "S_CNTH1", "S_CNTM",  "S_CNTS",  "1_ITC",   "1_CNTH0", "1_CNTH1", "1_CNTM",
                 "1_CNTS",     "1_NCNT0", "1_NCNT1"});
    const TNames RowSuffixes = {"ITC", "CNTH0", "CNTH1", "CNTM", "CNTS", "NCNT0", "NCNT1"};
    // Row 1 is already named at 164..170. The old layout has one further row, at 172..178 between
    // two blank names. The new one has rows 2 to 7 without gaps, from 171 + 7 * (r - 2): row 2 at
    // 171 and row 7 at 206..212, with the SP names following at 213..226.
    if (old) {
        w.Put(171, tenBlanks);
        int a = 172;
        for (const char* s : RowSuffixes)
            w.Put(a++, Row(2, s));
        w.Put(179, tenBlanks);
        w.List(180, Dac);
        w.Fill(184, 238, "--------");
    } else {
        for (int r = 2; r <= 7; ++r) {
            int a = 171 + 7 * (r - 2);
            for (const char* s : RowSuffixes)
                w.Put(a++, Row(r, s));
        }
        for (int i = 1; i <= 14; ++i)
            w.Put(212 + i, Row(i, "SP"));
        w.List(227, Dac);
        w.Fill(231, 238, "--------");
        if (T == TavikGPSNr) {
            for (int k = 1; k <= 7; ++k) {
                // Starts from row 1 at 164, unlike the loop above that starts with row 2 at 171,
                // because the two replaced names occur in row 1 too.
                const int b = 164 + 7 * (k - 1);
                w.Put(b + 1, Row(k, "CNTH"));
                w.Put(b + 2, Row(k, "CNTG"));
            }
            w.List(231, {"GPSMC_L", "GPSMC_H", "GOODC_L", "GOODC_H", "IXC_H", "IXC_M", "IXC_N0", "IXC_N1"});
        }
    }

    w.List(239, {"TMRO", "PLC", "STATUS", "FSR", "------", "PORTB", "------", "------", "------", "PCLATH", "INTCON"});
    w.Fill(250, 269, "------");
    const TNames Converter = {"ADCTEL", "ADCTEH", "E2PESL", "E2PESH", "E2PETL",
                                  "E2PETH", "E2PEAL", "E2PEAH", "E2PERL", "E2PERH"};
    // Entry i takes two addresses from first + 2 * (i - 1): with first 270, MT3_L stands at 274
    // and MT3_H at 275.
    const auto pairs = [&w](const char* prefix, int first, int count) {
        for (int i = 1; i <= count; ++i) {
            const QString name = QLatin1String(prefix) + QString::number(i);
            w.Put(first + 2 * (i - 1), name + QStringLiteral("_L"));
            w.Put(first + 2 * (i - 1) + 1, name + QStringLiteral("_H"));
        }
    };
    // Both layouts fill 270..343. The old one has 32 MT pairs up to 333 and then the ten converter
    // names; the new one has 16 MT pairs up to 301, the converter names at 302..311 and 16 MP
    // pairs from 312.
    if (old) {
        pairs("MT", 270, 32);
        w.List(334, Converter);
    } else {
        pairs("MT", 270, 16);
        w.List(302, Converter);
        pairs("MP", 312, 16);
    }
    w.Fill(344, 349, "-------");
    if (T == TavikGPSNr) {
        // Written after the pairs, whose names it repeats in front of the slash: T13_L stands at
        // 294, as MT13_L did. Names from 295 on are padded to 11.
        w.List(270, {"T1_L /HG1_1", "T1_H /HG1_2", "T2_L /HG1_3", "T2_H /HG1_4", "T3_L /HG2_1", "T3_H /HG2_2",
                     "T4_L /HG2_3", "T4_H /HG2_4", "T5_L /HG3_1", "T5_H /HG3_2", "T6_L /HG3_3", "T6_H /HG3_4",
                     "T7_L /LG1_1", "T7_H /LG1_2", "T8_L /LG1_3", "T8_H /LG1_4", "T9_L /LG2_1", "T9_H /LG2_2",
                     "T10_L/LG2_3", "T10_H/LG2_4", "T11_L/LG3_1", "T11_H/LG3_2", "T12_L/LG3_3", "T12_H/LG3_4",
                     "T13_L/PSPOK"});
        w.List(295, {"T13_H/CX", "T14_L/EQC1", "T14_H/EQC2", "T15_L/ECC3", "T15_H/EQC4", "T16_L/EQC5", "T16_H/EQC6"},
               11);
        w.List(312, {"MP1_L/GC1_1", "MP1_H/GC1_2", "MP2_L/GC1_3", "MP2_H/GC1_4", "MP3_L/GC2_1", "MP3_H/GC2_2",
                     "MP4_L/GC2_3", "MP4_H/GC2_4", "MP5_L/GCCPR"});
        w.Put(321, "MP5_H/TWX", 11);
        w.List(322, {"MP6_L/LGC_L", "MP6_H/LGC_H", "MP7_L/TDC_1", "MP7_H/TDC_2", "MP8_L/TDC_3"});
    }
}

QString DataBufferName(int n)
{
    // The number is padded to three places, so the names have eleven characters for numbers up to
    // 999: n = 7 gives "Data[  7]" and two blanks. The callers therefore store them as they are.
    return QStringLiteral("Data[") + QString::number(n).rightJustified(3, QLatin1Char(' ')) + QStringLiteral("]  ");
}

// The settings copy of the stationary recorders' RAM, PC_PORCNT .. S_Minute.
constexpr TNames SettingsCopyNames = {"PC_PORCNT", "ABAR_L",    "ABAR_H",    "PCB_Pos",   "NSNR_L",    "NSNR_H",
                                      "PSSM",      "MODE",      "RUN_STAT",  "ExF_ADR_0", "ExF_ADR_1", "ExF_ADR_2",
                                      "ExF_ADR_3", "MeasCnt_0", "MeasCnt_1", "MeasCnt_2", "FLAG",      "TRIM",
                                      "PR_CNT",    "RM_CNT",    "Seq_Point", "Sal_HL",    "S_Year",    "S_Month",
                                      "S_Day",     "S_Hour",    "S_Minute"};
constexpr TNames StartTimeNames = {"S_Year", "S_Month", "S_Day", "S_Hour", "S_Minute", "S_second"};
constexpr TNames MeasurementStateNames = {"ITCV", "IC_0", "IC_1", "PSdef", "Scnt", "N_0", "N_1",
                                          "MeasCnt_0", "MeasCnt_1", "BurstNext"};
constexpr TNames StationaryFlagNames = {"Flag_EFlash", "Flag_ADC", "Flag_Meas_L", "Flag_Meas_H", "Flag_Pellun"};
constexpr TNames PrimarySecondaryNames = {"Primary_0", "Primary_1", "Secondary"};
constexpr TNames FlashAddressNames = {"Flash_Adr_1", "Flash_Adr_2", "Flash_Adr_3", "Flash_Adr_4"};

// Covers 1..456 and replaces the bank names there. The 280 data bytes take 13..292. From 325 on
// follows a copy of settings, at the address in the information memory plus 324: the interval rows
// at 390 instead of 66 and the DAC bytes at 453 instead of 129.
void NameRechargeableRam(TNameWriter& w)
{
    w.List(1, {"Flag_Serial", "Flag_Clk", "Flag_TimOut", "Flag_Proto", "CLK_error", "ADC_error", "Flash_error", "NU"},
           11);
    w.Fill(9, 10, "NU", 10);
    w.List(11, {"DataIndex_1", "DataIndex_2"}, 11);
    for (int n = 1; n <= 280; ++n)
        w.Put(12 + n, DataBufferName(n), TNameWriter::AsIs);
    w.List(293, FlashAddressNames, 11);
    w.List(297, {"TempIn_L", "TempIn_H", "Temp_L", "Temp_H", "Cond_L", "Cond_H", "Cref_L", "Cref_H", "Press_L",
                 "Press_H"},
           10);
    w.List(307, MeasurementStateNames, 10);
    w.List(317, PrimarySecondaryNames, 9);
    w.List(320, StationaryFlagNames, 11);

    w.List(325, IdentityNames, 9);
    w.List(348, StartTimeNames, 9);
    w.List(354, {"CRC_L", "CRC_H", "NU", "Channel", "PAN_L", "PAN_H", "Node_L", "Node_H", "NU"}, 9);
    w.List(363, SettingsCopyNames, 9);
    IntervalRows(w, 390, NewIntervalSuffixes, 9);
    for (int i = 1; i <= 14; ++i)
        w.Put(438 + i, Row(i, "ISP"), 9);
    w.List(453, {"DAC1_L", "DAC1_H", "DAC2_L", "DAC2_H"}, 9);
}

// Also covers 1..456 without a gap, but has the settings first, at their addresses in the
// information memory, and the working registers from 133. The 280 data bytes take 145..424.
void NameStationaryRam(TNameWriter& w, int T)
{
    w.List(1, IdentityNames, 9);
    w.List(24, StartTimeNames, 9);
    w.List(30, {"CRC_L", "CRC_H", "NU"}, 9);
    if (TiltSerialVariant())
        w.List(33, {"RchNr_L", "RchNr_H", "RchDate_D", "RchDate_M", "RchDate_Y"}, 9);
    else
        w.Fill(33, 37, "NU", 9);
    w.Put(38, "MeasShift", 9);
    w.List(39, SettingsCopyNames, 9);
    // Replaces the Sal_HL that SettingsCopyNames, starting at 39, has just put at 60.
    w.Put(60, "Sal_Delay", 9);
    IntervalRows(w, 66, NewIntervalSuffixes, 9);
    for (int i = 1; i <= 14; ++i)
        w.Put(114 + i, Row(i, "ISP"), 9);
    w.List(129, {"DAC1_L", "DAC1_H", "DAC2_L", "DAC2_H"}, 9);

    w.List(133, {"Flag_Serial", "Flag_Clk", "Flag_TimOut", "Flag_Proto"}, 11);
    w.Put(137, T == PelluneCTDnr ? QStringLiteral("CLK_error") : QStringLiteral("   NU"), 11);
    w.List(138, {"ADC_error", "Flash_error", "Log_Cnt_L", "Log_Cnt_H", "NU", "DataIndex_1", "DataIndex_2"}, 11);
    for (int n = 1; n <= 280; ++n)
        w.Put(144 + n, DataBufferName(n), TNameWriter::AsIs);
    w.List(425, FlashAddressNames, 11);
    w.List(429, {"Temp_L", "Temp_H", "Press_L", "Press_H"});
    // The six addresses 433..438 are filled in each of the three cases, so no name of the banks
    // written earlier shows through.
    if (T == PelluneCTDnr) {
        w.List(433, {"Cond_L", "Cond_H", "TempIn_L", "TempIn_H"});
        w.Fill(437, 438, "  NU");
    } else if (In(T, {35, 39})) {
        w.List(433, {"X_L", "X_H", "Y_L", "Y_H", "Z_L", "Z_H"});
    } else {
        w.Fill(433, 438, "  NU");
    }
    w.List(439, MeasurementStateNames);
    w.List(449, PrimarySecondaryNames, 9);
    w.List(452, StationaryFlagNames, 11);
}

}  // namespace

QStringList& RegisterNames()
{
    // Gives write access to the shared table; the listing writers use it to empty the table when
    // they are done.
    return state().RegisterNames;
}

QString RegisterName(int a)
{
    const QStringList& names = state().RegisterNames;
    // An address outside the table, or a table that was emptied, gives an empty text, so a listing
    // line can still be written.
    return a >= 0 && a < names.size() ? names[a] : QString();
}

void BuildEepromRegisterNames()
{
    const TCurrentLogger& logger = CurrentLogger();
    const int T = logger.TypeNr();
    const int V = logger.RecVersion();
    const int N = logger.GetMaxIndSize();
    // N comes from the layout in force, so the image has to be read first where its size decides
    // the layout flag. Names beyond N are dropped by the writer.
    TNameWriter w(ClearedTable(N), 9);

    w.List(1, IdentityNames);
    // Put down before the layout, which overwrites these entries where the recorder has a start
    // time or counters there.
    w.NotUsed(24, 29);
    if (OldRegisterLayout[T])
        NameOldLayout(w, T);
    else
        NameNewLayout(w, T, V);
    NameFamilyRegions(w, T, V, N);
}

void BuildRamRegisterNames()
{
    const TCurrentLogger& logger = CurrentLogger();
    const int T = logger.TypeNr();
    const int V = logger.RecVersion();
    TNameWriter w(ClearedTable(logger.GetRAMSize()), 10);

    if (T == PTHverixNr) {
        NamePopUpTagRam(w);
    } else if (In(T, {19, 22, 25, 32, 33, 34, 36, 38, 40, 41, 43, 44}) || (T == TavikQuelpNr && QuelpSubType2())) {
        NameHeartRam(w);
    } else if (In(T, {29, 30, 37})) {
        NameAcousticRam(w);
    } else {
        NameRamBank0(w, T, V);
        NameRamBanks12(w, T);
        if (In(T, {27, 35, 39}))
            NameRechargeableRam(w);
        // Has to come last. Type 39 is in both lists, and PelluneTDNr and PelluneTiltNr get this
        // map from versions 13 and 12 on; as it fills 1..456, it replaces the rechargeable map
        // completely.
        if (In(T, {21, 39, 42}) || (T == PelluneTDNr && V >= 13) || (T == PelluneTiltNr && V >= 12))
            NameStationaryRam(w, T);
    }
}
