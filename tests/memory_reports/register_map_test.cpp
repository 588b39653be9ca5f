// Register maps of the information memory and the RAM: the stored name (with
// its trailing blanks) of chosen addresses for each recorder type, firmware
// version and identity variant the maps distinguish. The expected names are
// read off the map rules by hand.
#include <QString>
#include <gtest/gtest.h>

#include "test_support.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/recorder_state.h"
#include "link/identity_flags.h"
#include "memory_reports/register_map.h"

namespace {

// The recorder as an identification leaves it: type, version, serial and
// the flags derived from them.
void Select(int type, int version, int serial = 0, bool recharge = false)
{
    // Starts each recorder from cleared globals. The two version flag calls further down run for
    // one type each, so without the reset the flags of the recorder before would still be in force
    // and could pick the wrong map.
    ResetGlobals();
    UseAllRecorderTypes();
    TCurrentLogger& logger = CurrentLogger();
    // Type, version and serial number go into the logger before the flags are derived, because the
    // flag functions are given the type at most and must find the version and serial number there.
    logger.SetTypeNr(static_cast<TLoggerType>(type));
    logger.SetRecVersion(static_cast<uint8_t>(version));
    logger.SetSerialNumber(serial);
    SetOldFirmwareFlags(static_cast<TLoggerType>(type));
    if (type == PelluneRoderNr)
        SetRoderEepromFlags();
    // Called without arguments, so it depends on the version and serial number stored above. The
    // tables have rows, those of type 16 version 4, in which the serial number alone changes the
    // names.
    if (type == TavikMagneticNr)
        SetMagneticVersionFlags();
    // True from version 30 of this one type on: version 29 gives false and version 30 true. It is
    // assigned for each recorder, also as false, unlike the two flag calls above.
    QuelpSubType2() = type == TavikQuelpNr && version >= 30;
    // Off by default, so the rows of the two name tables describe recorders without this variant;
    // only RechargeVariantNamesTheRechargeRegisters passes true.
    TiltSerialVariant() = recharge;
}

// One expectation: for this recorder the filled table has this name at this address. The rows are
// initialised by position, so the order of the fields must not change, and four of them are plain
// int, which means the compiler would not notice two swapped columns.
struct TNameCase {
    int Type;
    int Version;
    // 500 and 600 appear in the rows of type 16 version 4, on two sides of the serial number at
    // which the map changes; the other rows have 0.
    int Serial;
    // Register number counted from 1, which is also the index in the table; entry 0 stays empty.
    int Address;
    // An empty name means that the address reads as an empty text, either as an unnamed entry or
    // as one beyond the end of the table.
    const char* Name;  // UTF-8, as stored
};

// Runs the rows one at a time: make the recorder current, let build fill the shared name table,
// then look up a single address in it. The builder is passed in as a function, so the information
// memory and the RAM use the same check. The count is needed because the array arrives here as a
// bare pointer.
void CheckNames(const TNameCase* cases, size_t count, void (*build)())
{
    for (size_t i = 0; i < count; ++i) {
        const TNameCase& c = cases[i];
        // Selected anew for each row, even when the row before names the same recorder. A row
        // therefore does not depend on its place in the table, and rows can be added or moved
        // freely.
        Select(c.Type, c.Version, c.Serial);
        // Must follow Select, since the builder gets no argument and takes the recorder and its
        // flags from the globals.
        build();
        // EXPECT lets the loop go on after a mismatch, so one run lists all wrong names. The
        // comparison includes trailing blanks: NU alone and NU followed by seven blanks are
        // different names. toStdString gives UTF-8, so the names with a degree sign need a
        // compiler that keeps these literals in UTF-8.
        EXPECT_EQ(RegisterName(c.Address).toStdString(), std::string(c.Name))
            << "type " << c.Type << " version " << c.Version << " serial " << c.Serial << " address " << c.Address;
    }
}

// Rows in pairs mark where a map changes. For type 3, address 62 goes from S_CNTH0 to S_M0 between
// versions 10 and 11, address 24 from NU to S_Year between 16 and 17, address 67 from 1_M0 to
// 1_ICO between 19 and 20, and address 40 from ABAR_L to T-Shift between 29 and 30. Other rows pin
// the first and last register of a block, so that a block shifted by one fails at both ends: for
// type 2, TEMP_C0_0 at 140 and TEMP_C5_9 at 199 enclose sixty registers.
const TNameCase EepromCases[] = {
    // Identity and the common settings part (type 2, new layout, oldest rows).
    {2, 1, 0, 1, "SubTYPE  "},
    {2, 1, 0, 2, "PTN      "},
    {2, 1, 0, 9, "SW_VER   "},
    {2, 1, 0, 23, "I_Time_h "},
    {2, 1, 0, 24, "NU"},
    {2, 1, 0, 29, "NU"},
    {2, 1, 0, 30, "CRC_L    "},
    {2, 1, 0, 32, "NU       "},
    {2, 1, 0, 33, "F_PORA_E "},
    {2, 1, 0, 40, "ABAR_L   "},
    {2, 1, 0, 45, "PSSM     "},
    {2, 1, 0, 51, "NCNTO    "},
    {2, 1, 0, 59, "R_SAC    "},
    {2, 1, 0, 60, "NU       "},
    {2, 1, 0, 61, "S_ITC    "},
    {2, 254, 0, 62, "S_CNTH0  "},
    {2, 1, 0, 66, "1_ITCV   "},
    {2, 1, 0, 75, "2_CNTH1  "},
    {2, 1, 0, 114, "7_NCNT1  "},
    {2, 1, 0, 115, "ISP_0"},
    {2, 1, 0, 128, "ISP_13"},
    {2, 1, 0, 129, "DAC1_L   "},
    {2, 1, 0, 139, "PSensType"},
    {2, 1, 0, 140, "TEMP_C0_0"},
    {2, 1, 0, 199, "TEMP_C5_9"},
    {2, 1, 0, 200, "Pres_C0_0"},
    {2, 1, 0, 260, "PTR_REF_0"},
    {2, 1, 0, 269, "PTR_REF_9"},
    {2, 1, 0, 270, "PTR_C1_0"},
    {2, 1, 0, 319, "PTR_C5_9"},
    {12, 1, 0, 62, "S_CNTH0  "},
    // Type 0: old layout, the min/max registers from version 22.
    {0, 1, 0, 41, "NU"},
    {0, 1, 0, 42, "PCB_Pos  "},
    {0, 1, 0, 48, "ACT_ADR_E"},
    {0, 1, 0, 60, "L_ROM    "},
    {0, 1, 0, 72, "1_NCNT1  "},
    {0, 1, 0, 73, "NU       "},
    {0, 1, 0, 80, "2_NCNT1  "},
    {0, 1, 0, 81, "NU"},
    {0, 21, 0, 84, "NU       "},
    {0, 21, 0, 85, "MaxTb_L  "},
    {0, 21, 0, 86, "MMTb_H   "},
    {0, 21, 0, 87, "MinTb_L  "},
    {0, 22, 0, 84, "TBmin_L"},
    {0, 22, 0, 85, "TBmin_H"},
    {0, 22, 0, 86, "TBmax_L"},
    {0, 22, 0, 87, "TBmax_H"},
    {0, 1, 0, 88, "CRC_L"},
    {0, 1, 0, 90, "TEMP_C0_0"},
    {0, 1, 0, 150, "------  "},
    {0, 1, 0, 209, "------  "},
    // Type 3 through its layouts.
    {3, 10, 0, 24, "NU"},
    {3, 10, 0, 62, "S_CNTH0  "},
    {3, 10, 0, 67, "1_CNTH0  "},
    {3, 11, 0, 62, "S_M0     "},
    {3, 11, 0, 64, "S_Scnt   "},
    {3, 11, 0, 67, "1_M0     "},
    {3, 11, 0, 69, "1_Scnt   "},
    {3, 11, 0, 74, "2_M0  "},
    {3, 11, 0, 75, "2_M1  "},
    {3, 11, 0, 81, "3_M0     "},
    {3, 16, 0, 24, "NU"},
    {3, 17, 0, 24, "S_Year   "},
    {3, 17, 0, 29, "S_second "},
    {3, 17, 0, 61, "S_Year   "},
    {3, 17, 0, 62, "S_Month  "},
    {3, 17, 0, 65, "S_Minute "},
    {3, 19, 0, 67, "1_M0     "},
    {3, 20, 0, 66, "1_ITCV   "},
    {3, 20, 0, 67, "1_ICO    "},
    {3, 20, 0, 72, "1_N1     "},
    {3, 20, 0, 74, "2_ICO    "},
    {3, 20, 0, 114, "7_N1     "},
    {3, 29, 0, 40, "ABAR_L   "},
    {3, 29, 0, 139, "PSensType"},
    {3, 30, 0, 40, "T-Shift  "},
    {3, 30, 0, 41, "NU       "},
    {3, 30, 0, 133, "NU       "},
    {3, 30, 0, 136, "MAXTB_L  "},
    {3, 30, 0, 137, "MAXTB_H  "},
    {3, 30, 0, 139, "MINTB_H  "},
    {13, 2, 0, 62, "S_CNTH0  "},
    {13, 3, 0, 62, "S_M0     "},
    {18, 4, 0, 62, "S_CNTH0  "},
    {18, 5, 0, 62, "S_M0     "},
    // Type 1 by version; the T-D-Ti calibration region from version 2.
    {1, 0, 0, 24, "NU"},
    {1, 0, 0, 30, "ABAR_L   "},
    {1, 0, 0, 40, "MinTib_L "},
    {1, 0, 0, 51, "NU       "},
    {1, 0, 0, 59, "E2PSCNT  "},
    {1, 0, 0, 82, "DAC1_L"},
    {1, 0, 0, 85, "DAC2_H"},
    {1, 0, 0, 86, "TsensNr  "},
    {1, 0, 0, 150, "Pres_C0_0"},
    {1, 0, 0, 189, "Pres_C3_9"},
    {1, 0, 0, 190, "Ti_C0_0"},
    {1, 0, 0, 249, "Ti_C5_9"},
    {1, 0, 0, 250, "PTR_C4_0"},
    {1, 0, 0, 269, "PTR_C5_9"},
    {1, 0, 0, 270, ""},
    {1, 0, 0, 397, ""},
    {1, 1, 0, 209, "Pres_C5_9"},
    {1, 1, 0, 210, "PTR_REF_0"},
    {1, 1, 0, 270, "Ti_C0_0"},
    {1, 1, 0, 329, "Ti_C5_9"},
    {1, 1, 0, 330, ""},
    {1, 2, 0, 90, "Ttic_C0_0"},
    {1, 2, 0, 139, "Ttic_C4_9"},
    {1, 2, 0, 140, "TEMP_C5_0"},
    {1, 2, 0, 150, "Ptic_C0_0"},
    {1, 2, 0, 199, "Ptic_C4_9"},
    {1, 2, 0, 200, "Ti_C1_0"},
    {1, 2, 0, 209, "Ti_C1_9"},
    {1, 2, 0, 210, "Ti_C0_0"},
    {1, 2, 0, 249, "Ti_C3_9"},
    {1, 2, 0, 250, "Paine_C0_0"},
    {1, 2, 0, 339, "Paine_C8_9"},
    {1, 2, 0, 340, "T2ohm_C0_0"},
    {1, 2, 0, 380, "P2V_C0_0"},
    {1, 2, 0, 400, "T_C0_0"},
    {1, 2, 0, 439, "T_C3_9"},
    {1, 2, 0, 440, "MinTiCorL"},
    {1, 2, 0, 448, "TIC_TL_L"},
    {1, 2, 0, 452, "MaxTiB_L "},
    {1, 2, 0, 453, "MMTiB_H  "},
    {1, 2, 0, 455, "Pcor_C0_0"},
    {1, 2, 0, 470, "Pcor_C1_7"},
    {1, 2, 0, 471, "PBin_Z_L "},
    {1, 2, 0, 475, "PaineSN_2"},
    // Load-cell and ES recorders.
    {31, 1, 0, 32, "LC-Snr_0"},
    {31, 1, 0, 37, "NU      "},
    {31, 1, 0, 140, "LCcc_C0_0"},
    {31, 1, 0, 189, "LCcc_C4_9"},
    {31, 1, 0, 190, "Ti_C0_0"},
    {31, 1, 0, 249, "Ti_C5_9"},
    {31, 1, 0, 250, "Paine_C0_0"},
    {26, 1, 0, 140, "Ptic_C0_0"},
    // Conductivity recorders.
    {5, 7, 0, 475, "STR1_C1_5"},
    {5, 8, 0, 60, "SAL_HL   "},
    {5, 8, 0, 133, "NU       "},
    {5, 8, 0, 138, "SSTYPE   "},
    {5, 8, 0, 320, "Salt_C0_0"},
    {5, 8, 0, 380, "STR_REF_0"},
    {5, 8, 0, 390, "STR_C1_0"},
    {5, 8, 0, 440, "MaxPB_L "},
    {5, 8, 0, 457, "MaxSTB_L"},
    {5, 8, 0, 460, "Offset_0"},
    {5, 8, 0, 470, "STR1_C1_0"},
    {5, 8, 0, 520, "MaxSTB1_L"},
    {5, 8, 0, 529, "NU       "},
    {5, 8, 0, 530, "SA11_C0_0"},
    {5, 8, 0, 630, "SA11C10_0"},
    {5, 8, 0, 649, "SA11C11_9"},
    {5, 8, 0, 650, "NU       "},
    {5, 8, 0, 731, "NU       "},
    {8, 5, 0, 24, "LCAdr_E  "},
    {8, 5, 0, 32, "LC_CNT   "},
    {8, 5, 0, 59, "PLR_H    "},
    {8, 5, 0, 650, "PTCBL_H  "},
    {8, 5, 0, 655, "RPLR_L   "},
    {8, 5, 0, 656, "NU       "},
    {21, 1, 0, 38, "AveShifNr"},
    {21, 1, 0, 48, "ExF_ADR_0"},
    {21, 1, 0, 59, "Seq.Point"},
    {21, 1, 0, 60, "SAL_HL   "},
    {21, 1, 0, 380, "CtcL_REF_0"},
    {21, 1, 0, 390, "CtcL_C1_0"},
    {21, 1, 0, 440, "MinPB_L "},
    {21, 1, 0, 441, "MinPB_H "},
    {21, 1, 0, 442, "MaxPB_L "},
    {21, 1, 0, 443, "MaxPB_H "},
    {21, 1, 0, 444, "MinTB_L "},
    {21, 1, 0, 445, "MinTB_H "},
    {21, 1, 0, 446, "MaxTB_L "},
    {21, 1, 0, 447, "MaxTB_H "},
    {21, 1, 0, 448, "NU      "},
    {21, 1, 0, 449, "ASalT_L "},
    {21, 1, 0, 450, "ASalT_H "},
    {21, 1, 0, 451, "SalBT_L "},
    {21, 1, 0, 452, "MinCtcBL_L"},
    {21, 1, 0, 455, "MaxCtcBL_H"},
    {21, 1, 0, 456, "SRT_TL_L"},
    {21, 1, 0, 459, "SRT_TH_H"},
    {21, 1, 0, 460, "Ctch_REF_0"},
    {21, 1, 0, 469, "Ctch_REF_9"},
    {21, 1, 0, 470, "Ctch_C1_0"},
    {21, 1, 0, 519, "Ctch_C5_9"},
    {21, 1, 0, 520, "NU       "},
    {21, 1, 0, 522, "NU       "},
    {21, 1, 0, 523, "MinCrtcL_L"},
    {21, 1, 0, 524, "MinCtcBH_L"},
    {21, 1, 0, 527, "MaxCtcBH_H"},
    {21, 1, 0, 528, "NU        "},
    {21, 1, 0, 529, "NU        "},
    {21, 1, 0, 530, "SA11_C0_0"},
    {21, 1, 0, 565, "SA11_C3_5"},
    {21, 1, 0, 650, "NU       "},
    {21, 1, 0, 654, "MinCB_L   "},
    {21, 1, 0, 657, "MaxCB_H   "},
    {21, 1, 0, 700, "Ti_C0_0"},
    {21, 1, 0, 759, "Ti_C5_9"},
    {21, 1, 0, 770, "MinTiB_L"},
    {21, 1, 0, 771, "MinTiB_H "},
    {21, 1, 0, 833, "MinCrtcH_L"},
    {21, 1, 0, 836, "MaxCrtcH_H"},
    {21, 1, 0, 1156, "NU       "},
    // Rechargeable stationary recorders.
    {27, 1, 0, 33, "RchCnt_L "},
    {27, 1, 0, 38, "NU       "},
    {27, 1, 0, 138, "NU       "},
    {27, 1, 0, 320, "NU       "},
    {27, 1, 0, 440, "MinPB_L "},
    {27, 1, 0, 448, "NU      "},
    {27, 1, 0, 449, "NU       "},
    {27, 1, 0, 450, "NU       "},
    {27, 1, 0, 469, "NU       "},
    {27, 1, 0, 470, ""},
    {35, 1, 0, 450, "MinX_L "},
    {35, 1, 0, 461, "MaxZ_H "},
    {39, 1, 0, 38, "Comp-Pos "},
    {39, 1, 0, 426, "H_Dev_L "},
    {39, 1, 0, 437, "H_IIR_H "},
    {42, 1, 0, 200, "------  "},
    {42, 1, 0, 259, "------  "},
    {42, 1, 0, 260, ""},
    {42, 1, 0, 1156, ""},
    // Logic, attitude and magnetic recorders.
    {7, 2, 0, 320, "PTCBL_H  "},
    {7, 2, 0, 325, "RPLR_L   "},
    {7, 2, 0, 326, "NU       "},
    {7, 2, 0, 349, "NU       "},
    {11, 3, 0, 24, "LCAdr_E  "},
    {11, 3, 0, 60, "PLR_L    "},
    {11, 3, 0, 320, "OrigoX_L "},
    {11, 3, 0, 329, "MinYaB_L "},
    {11, 3, 0, 330, "PTCBL_H  "},
    {11, 3, 0, 335, "RPLR_L   "},
    {11, 3, 0, 336, "NU       "},
    {9, 4, 0, 324, "MaxXaB_L "},
    {9, 4, 0, 330, "NU       "},
    {9, 4, 0, 575, "NU       "},
    {10, 3, 0, 59, "DEG_REF"},
    {10, 3, 0, 60, "DEG_CNT"},
    {14, 1, 0, 59, "BU/AV_CNT"},
    {14, 1, 0, 60, "Z1"},
    {14, 1, 0, 325, "OrigoZ_H"},
    {14, 1, 0, 356, "MVec_L"},
    {14, 1, 0, 358, "NU       "},
    {14, 1, 0, 516, "NU       "},
    {15, 1, 0, 59, "DEG_REF"},
    {15, 1, 0, 357, "MVec_H"},
    {15, 1, 0, 575, "NU       "},
    {16, 4, 500, 356, "MVec_L"},
    {16, 4, 500, 357, "MVec_H"},
    {16, 4, 500, 358, "NU       "},
    {16, 4, 500, 575, "NU       "},
    {16, 4, 600, 356, "       "},
    {16, 4, 600, 359, "       "},
    {16, 4, 600, 360, "UTR_C1_0"},
    {16, 4, 600, 409, "UTR_C5_9"},
    {16, 4, 600, 410, "VTR_C1_0"},
    {16, 4, 600, 460, "WTR_C1_0"},
    {16, 4, 600, 510, "MREF_L  "},
    {16, 4, 600, 515, "MagTr_H "},
    {16, 4, 600, 516, "NU       "},
    {16, 4, 600, 575, "NU       "},
    {16, 5, 0, 516, "MAXPTC_L"},
    {16, 5, 0, 517, "MMPTC_H "},
    {16, 5, 0, 536, "MINWTC_L"},
    {16, 5, 0, 537, "NU      "},
    {16, 5, 0, 539, "NU      "},
    {16, 5, 0, 540, "XTR_C1_0"},
    {16, 5, 0, 689, "ZTR_C5_9"},
    {16, 5, 0, 690, "NU       "},
    {16, 5, 0, 831, "NU       "},
    {17, 1, 0, 356, "       "},
    {17, 1, 0, 537, "GeoMTr_L "},
    {17, 1, 0, 538, "GeoMTr_H "},
    {17, 1, 0, 1022, "NU       "},
    // Light recorder.
    {18, 5, 0, 59, "MxCnt    "},
    {18, 5, 0, 200, "Ligh_C0_0"},
    {18, 5, 0, 258, "Ligh_C5_8"},
    {18, 5, 0, 259, "Ligh_ C5_9"},
    {18, 5, 0, 260, "LTR_REF_0"},
    {18, 5, 0, 270, "LTR_C1_0"},
    {18, 5, 0, 319, "LTR_C5_9"},
    // GPS recorder.
    {6, 1, 0, 24, "NU       "},
    {6, 1, 0, 25, "N/S      "},
    {6, 1, 0, 29, "Prim-code"},
    {6, 1, 0, 59, "FLAG2    "},
    {6, 1, 0, 60, "HDNSREF  "},
    {6, 1, 0, 67, "1_CNTH   "},
    {6, 1, 0, 68, "1_CNTG   "},
    {6, 1, 0, 69, "1_CNTM   "},
    {6, 1, 0, 109, "7_CNTH   "},
    {6, 1, 0, 110, "7_CNTG   "},
    {6, 1, 0, 133, "I1C_H    "},
    {6, 1, 0, 160, "I7C_N1   "},
    {6, 1, 0, 172, "NU       "},
    {6, 1, 0, 178, "L_GPSCNT "},
    {6, 1, 0, 194, "MAXPB_L  "},
    {6, 1, 0, 199, "MINTB_L  "},
    {6, 1, 0, 200, "TEMP_C0_0"},
    {6, 1, 0, 260, "Pres_C0_0"},
    {6, 1, 0, 320, "PTR_REF_0"},
    {6, 1, 0, 379, "PTR_C5_9"},
    {6, 1, 0, 380, "Gain1_L  "},
    {6, 1, 0, 384, "M1HG_L   "},
    {6, 1, 0, 399, "M4LG_H   "},
    // Acoustic pair and the Fenno tag.
    {29, 1, 0, 54, "ISC_Cnt  "},
    {29, 1, 0, 60, "Tx_ID    "},
    {29, 1, 0, 138, "TestTP_ON"},
    {29, 1, 0, 139, "Tx_Year   "},
    {29, 1, 0, 153, "Tx_Cnt_h  "},
    {29, 1, 0, 154, "NU        "},
    {29, 1, 0, 163, "MAXPB_L  "},
    {29, 1, 0, 169, "PSensType"},
    {29, 1, 0, 170, "TEMP_C0_0"},
    {29, 1, 0, 230, "Pres_C0_0"},
    {29, 1, 0, 349, "PTR_C5_9"},
    {29, 1, 0, 350, "NU        "},
    {29, 1, 0, 352, "NU        "},
    {30, 1, 0, 230, ""},
    {37, 1, 0, 60, "NU       "},
    {37, 1, 0, 139, "PSensType"},
    {37, 1, 0, 153, ""},
    {37, 1, 0, 154, "NU        "},
    // Heart-rate and activity recorders.
    {19, 6, 0, 200, "NU       "},
    {19, 7, 0, 54, "FLAG2    "},
    {19, 7, 0, 129, "MAXTB_L  "},
    {19, 7, 0, 132, "NU       "},
    {19, 7, 0, 138, "NU       "},
    {19, 7, 0, 139, "PSensType"},
    {19, 7, 0, 200, "NU       "},
    {19, 7, 0, 201, "Fs_l     "},
    {19, 7, 0, 208, "Max-BPM_l"},
    {19, 7, 0, 229, "HP-IIRB_h"},
    {19, 7, 0, 230, ""},
    {22, 1, 0, 60, "RFD_REF  "},
    {20, 1, 0, 60, "RFD_REF  "},
    {20, 1, 0, 200, "------  "},
    {33, 1, 0, 129, "NU       "},
    {33, 1, 0, 136, "MAXTB_L  "},
    {33, 1, 0, 200, "NU       "},
    {32, 1, 0, 140, "NU       "},
    {32, 1, 0, 169, "HP-IIRB_h"},
    {32, 1, 0, 201, "X_b_max_L"},
    {32, 1, 0, 212, "Z_b_min_H"},
    {32, 1, 0, 220, "TEMP_C0_0"},
    {32, 1, 0, 280, ""},
    {34, 1, 0, 140, ""},
    {36, 1, 0, 200, ""},
    {40, 1, 0, 201, "X_b_max_L"},
    {43, 1, 0, 279, "TEMP_C5_9"},
    {44, 1, 0, 140, "NU       "},
    {44, 1, 0, 188, "T_OpId_L "},
    {44, 1, 0, 191, "HR_OpId_H"},
    {44, 1, 0, 196, "Tx_Offset"},
    {44, 1, 0, 300, "T_5°_C0_0"},
    {44, 1, 0, 323, "T_5°_C5_3"},
    {44, 1, 0, 324, ""},
    // Satellite pop-up tag.
    {28, 1, 0, 32, "L_G_LAT_0"},
    {28, 1, 0, 37, "CalibMode"},
    {28, 1, 0, 40, "ABAR_L   "},
    {28, 1, 0, 60, "Rel-Status"},
    {28, 1, 0, 133, "SharkMode "},
    {28, 1, 0, 134, "TimeSlot  "},
    {28, 1, 0, 135, "L_G_LON_1"},
    {28, 1, 0, 137, "Rel_Year"},
    {28, 1, 0, 142, "Rel_Sec"},
    {28, 1, 0, 143, "C+3D_W_A0"},
    {28, 1, 0, 174, "Light_T_A3"},
    {28, 1, 0, 175, "Tilt_Lim_L"},
    {28, 1, 0, 186, "AcRel_T_H"},
    {28, 1, 0, 187, "Latitude_0"},
    {28, 1, 0, 194, "Longitud_3"},
    {28, 1, 0, 232, "SR_Orbi_37"},
    {28, 1, 0, 270, "MA_Orbi_37"},
    {28, 1, 0, 276, "Renew_Sec"},
    {28, 1, 0, 277, "ARGOS ID Hex_0"},
    {28, 1, 0, 284, "ARGOS ID CLS_3"},
    {28, 1, 0, 291, "ArP_CRC_0"},
    {28, 1, 0, 299, "ArY_CRC_2"},
    {28, 1, 0, 300, "Timeout on GoAhead (sec)"},
    {28, 1, 0, 303, "L_G_LON_3"},
    {28, 1, 0, 304, "Max elevation in Pass (°)"},
    {28, 1, 0, 316, "T_LightPacks_Cnt_H"},
    {28, 1, 0, 317, "Major Version"},
    {28, 1, 0, 320, "LogWriteCount_H"},
    {28, 1, 0, 321, "Ti_b_max_L"},
    {28, 1, 0, 324, "Ti_b_min_H"},
    {28, 1, 0, 329, "Ti_5°_C0_0"},
    {28, 1, 0, 360, "Ti_1°_C1_3"},
    {28, 1, 0, 401, "T_5°_C0_0"},
    {28, 1, 0, 432, "T_1°_C1_3"},
    {28, 1, 0, 437, "Ptic5_C0_0"},
    {28, 1, 0, 469, "Ptc5_C0_0"},
    {28, 1, 0, 501, "P_5°_C0_0"},
    {28, 1, 0, 532, "P_1°_C1_3"},
    {28, 1, 0, 561, "Ltic1_C0_0"},
    {28, 1, 0, 632, "L_1°_C1_3"},
    {28, 1, 0, 648, "C_b_min_H"},
    {28, 1, 0, 653, "ADC-Off_L"},
    {28, 1, 0, 658, "ADC-Gain_3"},
    {28, 1, 0, 659, "NU"},
    {28, 1, 0, 1024, "NU"},
};

// Type 27 shows how far a RAM map can move. In version 12 Data[  1] is at 13 and Data[280] at 292,
// so entry k is at 12 + k; in version 13 a copy of the settings image comes first and entry k is
// at 144 + k, with the last one at 424. The number in a name can also start again, as type 28 has
// 255_1 both at 391 and at 430. Type 3 has left the bank map for the heart-rate map at version 30,
// where addresses 115 and 349 have no name.
const TNameCase RamCases[] = {
    // Satellite pop-up tag: the field list.
    {28, 1, 0, 1, "FlagSerial_L"},
    {28, 1, 0, 9, "FlagExternalFlash"},
    {28, 1, 0, 10, "NU"},
    {28, 1, 0, 41, "RawWriteAddress_1"},
    {28, 1, 0, 81, "RawDataBuffer_1"},
    {28, 1, 0, 344, "RawDataBuffer_264"},
    {28, 1, 0, 368, "255"},
    {28, 1, 0, 373, "Rx Command 122 Count_L"},
    {28, 1, 0, 391, "255_1"},
    {28, 1, 0, 421, "255_31"},
    {28, 1, 0, 430, "255_1"},
    {28, 1, 0, 440, "255_11"},
    {28, 1, 0, 441, "TempIn_L"},
    {28, 1, 0, 456, "Tilt-Z_H"},
    // Heart-rate map.
    {33, 1, 0, 1, "FlagHeartL"},
    {33, 1, 0, 11, "NU        "},
    {33, 1, 0, 30, "NU        "},
    {33, 1, 0, 31, "TickTimer1"},
    {33, 1, 0, 39, "PCPorCount"},
    {33, 1, 0, 40, "crc16-L   "},
    {33, 1, 0, 60, "RFDelay   "},
    {33, 1, 0, 65, "Start_Min "},
    {33, 1, 0, 66, "Sequence01"},
    {33, 1, 0, 79, "Sequence14"},
    {33, 1, 0, 85, "Interval1 "},
    {33, 1, 0, 91, "Interval7 "},
    {33, 1, 0, 97, "RFBuffer01"},
    {33, 1, 0, 108, "RFBuffer12"},
    {33, 1, 0, 114, "CLKerror  "},
    {3, 30, 0, 1, "FlagHeartL"},
    {3, 30, 0, 115, ""},
    {3, 30, 0, 349, ""},
    // Acoustic map.
    {30, 1, 0, 1, "FlagBrakkaL"},
    {30, 1, 0, 10, "Test-TP11 "},
    {30, 1, 0, 30, "Last_P11_h"},
    {30, 1, 0, 45, "NU        "},
    {30, 1, 0, 60, "TX_ID     "},
    {30, 1, 0, 65, "Start_Min "},
    {30, 1, 0, 80, "Serial-L  "},
    {30, 1, 0, 95, "Press11_H "},
    {30, 1, 0, 96, "TxBuffer_1"},
    {30, 1, 0, 102, "MES_1     "},
    {30, 1, 0, 107, "MES_6     "},
    {30, 1, 0, 108, "MESCount-L"},
    {30, 1, 0, 114, "CLKerror  "},
    // Register file: bank 0 by version, banks 1 and 2 (type 4).
    {3, 10, 0, 33, "MCNT0     "},
    {3, 10, 0, 121, "-------   "},
    {3, 10, 0, 123, "PCount    "},
    {3, 10, 0, 126, "CRC       "},
    {3, 29, 0, 33, "M0        "},
    {3, 29, 0, 121, "CRC_H     "},
    {3, 29, 0, 122, "CRCBUF    "},
    {3, 29, 0, 124, "          "},
    {3, 29, 0, 126, "CRC_L     "},
    {4, 10, 0, 124, "LAdr_P    "},
    {4, 11, 0, 8, "------    "},
    {4, 11, 0, 32, "FLAGX     "},
    {4, 11, 0, 33, "MCNT0     "},
    {4, 11, 0, 37, "S3        "},
    {4, 11, 0, 51, "NCNT0     "},
    {4, 11, 0, 60, "          "},
    {4, 11, 0, 62, "TDCOUNT   "},
    {4, 11, 0, 82, "TEMP2_L   "},
    {4, 11, 0, 116, "TEST      "},
    {4, 11, 0, 117, "RTCNT     "},
    {4, 11, 0, 119, "LASTROM   "},
    {4, 11, 0, 120, "TEST1     "},
    {4, 11, 0, 121, "CRC_H     "},
    {4, 11, 0, 127, "LCount    "},
    {4, 11, 0, 128, "OPTION_REG"},
    {4, 11, 0, 142, "-----     "},
    {4, 11, 0, 171, "2_ITC     "},
    {4, 11, 0, 212, "7_NCNT1   "},
    {4, 11, 0, 213, "1_SP      "},
    {4, 11, 0, 226, "14_SP     "},
    {4, 11, 0, 227, "DAC1_L    "},
    {4, 11, 0, 238, "--------  "},
    {4, 11, 0, 239, "TMRO      "},
    {4, 11, 0, 250, "------    "},
    {4, 11, 0, 270, "MT1_L     "},
    {4, 11, 0, 301, "MT16_H    "},
    {4, 11, 0, 302, "ADCTEL    "},
    {4, 11, 0, 312, "MP1_L     "},
    {4, 11, 0, 343, "MP16_H    "},
    {4, 11, 0, 349, "-------   "},
    {2, 16, 0, 119, "-------   "},
    {2, 16, 0, 121, "CRC_H     "},
    {2, 15, 0, 121, "-------   "},
    // Old layout.
    {0, 1, 0, 37, "NCNT0     "},
    {0, 1, 0, 51, "MES_DEF   "},
    {0, 1, 0, 60, "L_ROM     "},
    {0, 1, 0, 62, "DATAEND   "},
    {0, 1, 0, 117, "S3        "},
    {0, 1, 0, 122, "E2PNR     "},
    {0, 1, 0, 123, "PCount    "},
    {0, 1, 0, 171, "          "},
    {0, 1, 0, 172, "2_ITC     "},
    {0, 1, 0, 180, "DAC1_L    "},
    {0, 1, 0, 184, "--------  "},
    {0, 1, 0, 270, "MT1_L     "},
    {0, 1, 0, 333, "MT32_H    "},
    {0, 1, 0, 334, "ADCTEL    "},
    {0, 1, 0, 343, "E2PERH    "},
    {1, 2, 0, 51, "NU        "},
    {1, 2, 0, 62, "RTCNT_H   "},
    {1, 2, 0, 71, "RTCNT     "},
    {1, 2, 0, 100, "Ti1_L     "},
    {1, 2, 0, 112, "NU        "},
    // Family overrides.
    {5, 8, 0, 82, "SALT1_L   "},
    {5, 8, 0, 87, "SALT0_H   "},
    {6, 1, 0, 32, "FLGX/TEST1"},
    {6, 1, 0, 38, "RGPSCNT   "},
    {6, 1, 0, 108, "SPCNT      "},
    {6, 1, 0, 126, "CRC/FLAG3 "},
    {6, 1, 0, 165, "1_CNTH    "},
    {6, 1, 0, 208, "7_CNTG    "},
    {6, 1, 0, 231, "GPSMC_L   "},
    {6, 1, 0, 238, "IXC_N1    "},
    {6, 1, 0, 270, "T1_L /HG1_1"},
    {6, 1, 0, 294, "T13_L/PSPOK"},
    {6, 1, 0, 295, "T13_H/CX   "},
    {6, 1, 0, 321, "MP5_H/TWX  "},
    {6, 1, 0, 326, "MP8_L/TDC_3"},
    {6, 1, 0, 327, "MP8_H     "},
    {7, 2, 0, 47, "LC_CNT   "},
    {7, 2, 0, 119, "LC       "},
    {7, 2, 0, 122, "NU       "},
    {8, 5, 0, 107, "Mon/RXCNT "},
    {8, 5, 0, 108, "Year/RTCnt"},
    {8, 5, 0, 116, "LC       "},
    {9, 4, 0, 84, "PITCH_L  "},
    {10, 3, 0, 59, "DEG_REF"},
    {10, 3, 0, 119, "-------   "},
    {14, 1, 0, 84, "TiltX_L  "},
    {14, 1, 0, 100, "Z2       "},
    {14, 1, 0, 106, "X1 /DAY  "},
    {14, 1, 0, 111, "Y3 /HOUR "},
    {14, 1, 0, 112, "ADS_R/WDAY"},
    {14, 1, 0, 119, "TiltZ_L   "},
    {14, 1, 0, 121, "TEST1  "},
    {16, 5, 0, 106, "U_L/DAY  "},
    {18, 5, 0, 59, "mxCnt     "},
    {18, 5, 0, 124, "D_CNT     "},
    {20, 1, 0, 60, "RFD_REF  "},
    {20, 1, 0, 76, "RFD_CNT  "},
    // Stationary recorders: compact map, then the map with the image copy first.
    {27, 12, 0, 1, "Flag_Serial"},
    {27, 12, 0, 8, "NU         "},
    {27, 12, 0, 9, "NU        "},
    {27, 12, 0, 13, "Data[  1]  "},
    {27, 12, 0, 292, "Data[280]  "},
    {27, 12, 0, 297, "TempIn_L  "},
    {27, 12, 0, 317, "Primary_0"},
    {27, 12, 0, 324, "Flag_Pellun"},
    {27, 12, 0, 325, "SubTYPE  "},
    {27, 12, 0, 357, "Channel  "},
    {27, 12, 0, 384, "Sal_HL   "},
    {27, 12, 0, 389, "S_Minute "},
    {27, 12, 0, 390, "1_ITCV   "},
    {27, 12, 0, 438, "7_N1     "},
    {27, 12, 0, 439, "1_ISP    "},
    {27, 12, 0, 452, "14_ISP   "},
    {27, 12, 0, 456, "DAC2_H   "},
    {27, 13, 0, 1, "SubTYPE  "},
    {27, 13, 0, 33, "NU       "},
    {27, 13, 0, 38, "MeasShift"},
    {27, 13, 0, 60, "Sal_Delay"},
    {27, 13, 0, 137, "   NU      "},
    {27, 13, 0, 142, "NU         "},
    {27, 13, 0, 145, "Data[  1]  "},
    {27, 13, 0, 424, "Data[280]  "},
    {27, 13, 0, 425, "Flash_Adr_1"},
    {27, 13, 0, 429, "Temp_L    "},
    {27, 13, 0, 433, "  NU      "},
    {27, 13, 0, 439, "ITCV      "},
    {27, 13, 0, 449, "Primary_0"},
    {27, 13, 0, 456, "Flag_Pellun"},
    {35, 11, 0, 1, "Flag_Serial"},
    {35, 12, 0, 433, "X_L       "},
    {21, 1, 0, 137, "CLK_error  "},
    {21, 1, 0, 433, "Cond_L    "},
    {21, 1, 0, 437, "  NU      "},
    {39, 1, 0, 433, "X_L       "},
    {39, 1, 0, 457, ""},
    {39, 1, 0, 476, ""},
    {42, 1, 0, 13, "C_DATE_M "},
    {42, 1, 0, 433, "  NU      "},
};

}  // namespace

TEST(RegisterMapTest, InformationMemoryNames)
{
    CheckNames(EepromCases, std::size(EepromCases), &BuildEepromRegisterNames);
}

// Both builders fill the same table, read through RegisterName, so a name only means something
// together with the builder that ran last. These rows therefore use the RAM builder for each
// look-up.
TEST(RegisterMapTest, RamNames)
{
    CheckNames(RamCases, std::size(RamCases), &BuildRamRegisterNames);
}

// Checks the lengths against numbers written out by hand, where
// EveryTypeAndVersionFillsItsWholeTableOnly takes them from the logger. A builder and a logger
// that are wrong in the same way would be found only here.
TEST(RegisterMapTest, TableSizesFollowTheImageSizes)
{
    struct TSizeCase {
        int Type;
        int Version;
        // One more than the number of registers, because registers count from 1 and entry 0 is
        // unused: type 1 has 397 registers and 398 entries in version 1, and 475 and 476 in
        // version 2.
        int Eeprom;  // entries, N + 1
        // Also one more than the registers. The 115 entries of type 19 fit a map that ends at
        // register 114, as the heart-rate map does.
        int Ram;
    };
    // Pairs of rows show a layout growing with the version: type 5 from 476 to 732 entries at
    // version 8, type 16 from 576 to 832 at version 5, type 19 from 201 to 232 at version 7. The
    // RAM size stays the same in each of these pairs. Type 24 has no registers in either memory,
    // so its tables consist of entry 0 alone.
    const TSizeCase cases[] = {
        {0, 1, 210, 350},   {1, 1, 398, 350},    {1, 2, 476, 350},    {5, 7, 476, 350},  {5, 8, 732, 350},
        {16, 4, 576, 350},  {16, 5, 832, 350},   {19, 6, 201, 115},   {19, 7, 232, 115}, {21, 1, 1157, 457},
        {28, 1, 1025, 457}, {39, 1, 1157, 477},  {24, 1, 1, 1},
    };
    for (const TSizeCase& c : cases) {
        Select(c.Type, c.Version);
        BuildEepromRegisterNames();
        // The whole table is counted, named entries or not: for type 1 in version 1, address 330
        // has no name and still lies inside the 398 entries.
        EXPECT_EQ(RegisterNames().size(), c.Eeprom) << "type " << c.Type << " version " << c.Version;
        EXPECT_TRUE(RegisterName(0).isEmpty());
        // No Select in between: the second builder has to replace the table of the first, going
        // from 1157 to 457 entries for type 21.
        BuildRamRegisterNames();
        EXPECT_EQ(RegisterNames().size(), c.Ram) << "type " << c.Type;
        EXPECT_TRUE(RegisterName(0).isEmpty());
    }
}

TEST(RegisterMapTest, RechargeVariantNamesTheRechargeRegisters)
{
    // The same type and version as in the RAM rows for type 27, version 13, but with the variant
    // flag on. Register 33, an unused NU there, must now be named RchNr_L, so the flag and nothing
    // else makes the difference.
    Select(27, 13, 0, true);
    BuildRamRegisterNames();
    EXPECT_EQ(RegisterName(33), QStringLiteral("RchNr_L  "));
    EXPECT_EQ(RegisterName(37), QStringLiteral("RchDate_Y"));
}

// Looks at each address from 1 up to the last entry, where the name tables above take samples. A
// register without a use still needs a name such as NU. A name of blanks alone would also pass, as
// isEmpty asks for the length and not for visible text.
TEST(RegisterMapTest, EveryAddressOfTheTagAndTheStationaryRamIsNamed)
{
    for (int type : {28, 21, 27, 35, 42}) {
        // Version 20 lies above the map changes that the RAM rows show for type 27 at 13 and type
        // 35 at 12, so both get the map that begins with the image copy.
        Select(type, 20);
        BuildRamRegisterNames();
        for (int a = 1; a < RegisterNames().size(); ++a)
            ASSERT_FALSE(RegisterName(a).isEmpty()) << "type " << type << " address " << a;
    }
}

// Goes from a long table to shorter ones, so an entry left over from an earlier fill would be
// found.
TEST(RegisterMapTest, EachFillStartsFromAClearedTable)
{
    Select(21, 1);
    BuildEepromRegisterNames();
    // Proves that entry 1000 was in use, which the later check of the same address relies on.
    ASSERT_EQ(RegisterName(1000), QStringLiteral("NU       "));
    Select(2, 1);
    BuildRamRegisterNames();
    EXPECT_EQ(RegisterNames().size(), 350);
    // Beyond the 350 entries the look-up gives an empty text instead of reading out of range.
    // QString treats a null and an empty string as equal, so either answer passes.
    EXPECT_EQ(RegisterName(1000), QString());
    // Runs without a Select in between, so no reset of the globals can help: the fill itself must
    // cut the table from 350 to 320 entries and replace the RAM name of register 1.
    BuildEepromRegisterNames();
    EXPECT_EQ(RegisterName(1), QStringLiteral("SubTYPE  "));
    EXPECT_EQ(RegisterNames().size(), 320);
}

// Runs the type numbers from 0 up to LoggerTypeCount, including those without a row in the tables
// above. It compares only lengths and entry 0, so it finds a table of the wrong size and not a
// wrong name.
TEST(RegisterMapTest, EveryTypeAndVersionFillsItsWholeTableOnly)
{
    for (int type = 0; type < LoggerTypeCount; ++type)
        for (int version : {0, 1, 7, 13, 22, 30, 255}) {
            // Versions 0 and 255 are the ends of the byte; those between fall on both sides of
            // changes such as 22 for type 0 and 30 for type 3. Serial number 600 gives type 16 the
            // map that the rows with 500 do not reach.
            Select(type, version, 600);
            BuildEepromRegisterNames();
            // The length is asked from the logger after Select has set the flags, since a flag
            // such as TavikCtdOldIndON goes with a different image size. ASSERT ends the run at
            // the first wrong length.
            ASSERT_EQ(RegisterNames().size(), CurrentLogger().GetMaxIndSize() + 1) << type << " v" << version;
            EXPECT_TRUE(RegisterName(0).isEmpty()) << type;
            BuildRamRegisterNames();
            ASSERT_EQ(RegisterNames().size(), CurrentLogger().GetRAMSize() + 1) << type << " v" << version;
            EXPECT_TRUE(RegisterName(0).isEmpty()) << type;
        }
}
