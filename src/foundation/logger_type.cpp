/*
 * Holds the fixed catalogue of recorder types as parallel tables indexed by type ordinal, with the
 * lookups built on them. FindLoggerTypeByCode turns a code byte into an ordinal, and that ordinal
 * then selects the row or entry in the other tables. The channel mask and battery life are worked
 * out from the type plus the sub-type, record version or application. The only state that changes
 * at run time is the list of replacement names, which TypeName consults before the catalogue. A
 * new type needs an entry at the same position in each per-type table, since nothing but position
 * ties them together.
 */
#include "foundation/logger_type.h"

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"

// The tables are constant-initialised, so other units may read them from
// their own static initialisation.
//
// Columns: Name, Letter, NrCh, Baud, MaxInd, HInd, MaxRam, MaxData, TCA, PCA,
// PTCA, FEEnd, CRCA, RSACA, RSACN, SVP, SVA, FlagA, MaxMeas, ABA, CmVNr, CmHNr,
// DT, ADecay, ASleep, AWake, AMeas, TLife, TMMBVA, PMMBVA, PSensAdr.
constinit const TLoggerTypeTable LoggerTypeTable = std::to_array<TRec>({
    // 0 PelluneRoderNr
    {"Pellune Roder", "T", 1, 38400, 209, 74, 349, 130859, 90, 150, 150, 32556, 88, 54, 10, 0, 210, 53, 87236u, 86, 30, 18, 3, 3.425f, 1.0f, 0.002f, 0.023f, 1020000, 85, 85, 85},
    // 1 PelluneGTnr
    {"Pellune GT", "P", 3, 38400, 475, 74, 349, 523797, 90, 150, 210, 32292, 88, 54, 10, 1, 220, 53, 116396u, 30, 30, 18, 3, 3.425f, 1.0f, 0.002f, 0.348f, 1020000, 32, 35, 87},
    // 2 TavikTarvoNr
    {"Tavik Tarvo", "M", 2, 4800, 319, 117, 349, 65214, 140, 200, 260, 32448, 30, 59, 10, 1, 64, 55, 21738u, 40, 4, 15, 10, 0.126f, 1.0f, 0.002f, 0.022f, 46750, 136, 133, 139},
    // 3 TavikQuelpNr
    {"Tavik Quelp", "U", 2, 4800, 319, 117, 349, 65215, 140, 200, 260, 32448, 30, 59, 10, 1, 64, 55, 21738u, 40, 4, 15, 21, 0.059f, 0.7f, 0.002f, 0.022f, 22100, 136, 133, 139},
    // 4 TavikKestoNr
    {"Tavik Kesto", "C", 2, 4800, 319, 117, 349, 130749, 140, 200, 260, 32448, 30, 59, 10, 1, 64, 55, 43582u, 40, 4, 15, 10, 0.411f, 1.0f, 0.002f, 0.022f, 153000, 136, 133, 139},
    // 5 TavikCTDNr
    {"Tavik CTD", "S", 3, 4800, 731, 117, 349, 195871, 140, 200, 260, 32034, 30, 59, 10, 2, 220, 55, 43524u, 40, 4, 15, 10, 0.411f, 1.0f, 0.002f, 0.317f, 153000, 443, 440, 139},
    // 6 TavikGPSNr
    {"Tavik GPS", "G", 2, 2400, 399, 178, 349, 130749, 200, 260, 320, 32366, 30, 59, 1, 1, 144, 55, 43582u, 40, 4, 15, 14, 0.411f, 1.0f, 0.002f, 1.897f, 153000, 192, 189, 172},
    // 7 TavikLogicNr
    {"Tavik logic", "L", 2, 4800, 349, 117, 349, 392874, 140, 200, 260, 32418, 30, 59, 1, 1, 94, 55, 125710u, 40, 4, 15, 10, 0.411f, 1.0f, 0.002f, 0.022f, 153000, 136, 133, 139},
    // 8 TavikLogicCTDNr
    {"Tavik logic CTD", "K", 3, 4800, 731, 117, 349, 195871, 140, 200, 260, 32036, 30, 59, 1, 2, 220, 55, 42349u, 40, 4, 15, 10, 0.411f, 1.0f, 0.002f, 0.022f, 153000, 443, 440, 139},
    // 9 TavikPRNr
    {"Tavik P&R", "X", 4, 4800, 575, 117, 349, 261561, 140, 200, 260, 32190, 30, 59, 1, 2, 64, 55, 43592u, 40, 4, 15, 10, 0.411f, 1.0f, 0.002f, 0.067f, 153000, 136, 133, 139},
    // 10 TavikCompassNr
    {"Tavik compass", "Q", 4, 4800, 575, 117, 349, 261561, 140, 200, 260, 32190, 30, 59, 1, 2, 64, 55, 43592u, 40, 4, 15, 10, 0.411f, 1.0f, 0.002f, 0.767f, 153000, 136, 133, 139},
    // 11 TavikLogicPRNr
    {"Tavik logic P&R", "Y", 4, 4800, 349, 117, 349, 261561, 140, 200, 260, 32418, 30, 59, 1, 1, 94, 55, 42735u, 40, 4, 15, 10, 0.411f, 1.0f, 0.002f, 0.067f, 153000, 136, 133, 139},
    // 12 TavikTarvoFNr
    {"Tavik Tarvo-F", "B", 2, 4800, 319, 117, 349, 1048064, 140, 200, 260, 65024, 30, 59, 85, 2, 0, 55, 349355u, 40, 4, 15, 10, 0.126f, 1.0f, 0.001f, 0.0075f, 46750, 136, 133, 139},
    // 13 TavikZibboNr
    {"Tavik Zibbo", "N", 2, 2400, 319, 117, 349, 7872, 140, 200, 260, 7872, 30, 59, 10, 1, 64, 55, 2624u, 40, 4, 15, 10, 0.027f, 0.55f, 0.003f, 0.043f, 10200, 136, 133, 139},
    // 14 TavikTiltNr
    {"Tavik tilt", "H", 5, 4800, 575, 117, 349, 392379, 140, 200, 260, 64960, 30, 59, 1, 2, 64, 55, 43597u, 40, 4, 15, 10, 0.411f, 1.1f, 0.002f, 0.767f, 153000, 136, 133, 139},
    // 15 TavikCompTiltNr
    {"Tavik comp-tilt", "I", 7, 4800, 575, 117, 349, 261575, 140, 200, 260, 64960, 30, 59, 1, 2, 64, 55, 20120u, 40, 4, 15, 10, 0.411f, 1.0f, 0.002f, 0.767f, 153000, 136, 133, 139},
    // 16 TavikMagneticNr
    {"Tavik magnetic", "J", 9, 4800, 831, 117, 349, 392379, 140, 200, 260, 64704, 30, 59, 1, 3, 64, 55, 26158u, 40, 4, 15, 10, 0.411f, 1.0f, 0.003f, 0.767f, 153000, 136, 133, 139},
    // 17 TavikGeoMagNr
    {"Tavik VorAvi", "E", 9, 4800, 1022, 117, 349, 392186, 140, 200, 260, 64511, 30, 59, 1, 4, 0, 55, 26145u, 40, 4, 15, 10, 0.411f, 1.0f, 0.002f, 0.767f, 153000, 136, 133, 139},
    // 18 TavikBirdNr
    {"Tavik bird", "W", 2, 2400, 319, 117, 349, 65215, 140, 200, 260, 32448, 30, 59, 10, 1, 64, 55, 26084u, 40, 4, 15, 21, 0.037f, 0.5f, 0.003f, 0.022f, 13600, 136, 133, 139},
    // 19 TavikQuelpHRTNr
    {"Tavik Quelp-HRT", "UHL", 2, 4800, 231, 148, 114, 65535, 140, 319, 260, 32767, 30, 59, 10, 0, 1, 55, 21844u, 40, 4, 15, 21, 0.059f, 0.7f, 0.002f, 0.022f, 22100, 129, 133, 139},
    // 20 TavikQuelpRFNr
    {"Tavik QuelpRF", "R", 1, 4800, 319, 117, 349, 65215, 140, 200, 260, 32448, 30, 59, 10, 1, 64, 55, 43476u, 40, 4, 15, 21, 0.059f, 0.6f, 0.002f, 0.022f, 22100, 136, 133, 139},
    // 21 PelluneCTDnr
    {"Pellune CTD", "A", 4, 38400, 1156, 117, 456, 33554432, 140, 200, 260, 32034, 30, 59, 1, 0, 0, 55, 4194304u, 40, 4, 15, 10, 6.044f, 10.0f, 0.00042f, 0.174f, 2125000, 444, 440, 139},
    // 22 TavikQuelpRfHrtNr
    {"Tavik QuelpRF-HRT", "UHT", 2, 4800, 231, 148, 114, 65535, 140, 319, 260, 32767, 30, 59, 10, 0, 1, 55, 21844u, 40, 4, 15, 21, 0.059f, 0.6f, 0.002f, 0.022f, 22100, 129, 133, 139},
    // 23 TavikZibboRFnr
    {"Tavik ZibboRF-T", "F", 1, 2400, 319, 117, 349, 65216, 140, 200, 260, 32448, 30, 59, 10, 1, 64, 55, 43477u, 40, 4, 15, 21, 0.059f, 0.6f, 0.002f, 0.022f, 10200, 136, 133, 139},
    // 24 ltRimolog
    {"Rimolog", "Rim", 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0u, 0, 0, 15, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0},
    // 25 TavikTarvoHRTnr
    {"Tavik Tarvo-HRT", "MHL", 2, 4800, 231, 148, 114, 131070, 140, 319, 260, 32767, 30, 59, 10, 0, 1, 55, 43690u, 40, 4, 15, 21, 0.187f, 0.7f, 0.002f, 0.022f, 69700, 136, 133, 139},
    // 26 PelluneESnr
    {"Pellune ES", "O", 3, 38400, 475, 74, 349, 1048069, 90, 140, 190, 32292, 88, 54, 10, 1, 220, 53, 232897u, 30, 30, 18, 3, 3.425f, 1.0f, 0.002f, 0.348f, 1020000, 32, 35, 87},
    // 27 PelluneTDNr
    {"Pellune TD", "D", 2, 38400, 1156, 117, 456, 33554432, 140, 200, 260, 32034, 30, 59, 0, 0, 0, 55, 8388608u, 40, 4, 15, 10, 6.044f, 10.0f, 0.00042f, 0.174f, 2125000, 444, 440, 139},
    // 28 PTHverixNr
    {"PT Hverix", "Z", 3, 38400, 1024, 306, 456, 21430272, 401, 501, 469, 32034, 30, 59, 32, 0, 0, 55, 2678784u, 40, 4, 15, 10, 6.044f, 20.0f, 0.000139f, 0.977f, 1870000, 361, 433, 139},
    // 29 BrakkaTxNr
    {"Brakka-Tx", "DDS", 2, 4800, 352, 145, 114, 131070, 170, 230, 290, 65535, 30, 59, 10, 0, 1, 55, 32767u, 40, 4, 15, 21, 0.059f, 35.0f, 0.002f, 0.022f, 425000, 166, 163, 169},
    // 30 BrakkaRxNr
    {"Brakka-Rx", "DTR", 2, 38400, 352, 145, 114, 131070, 170, 230, 290, 65535, 30, 59, 10, 0, 1, 55, 21844u, 40, 4, 15, 21, 0.059f, 0.7f, 0.002f, 0.022f, 22100, 166, 163, 169},
    // 31 PelluneLCnr
    {"Pellune LC", "SLL", 1, 38400, 475, 74, 349, 1048069, 90, 140, 190, 32292, 88, 54, 10, 1, 220, 53, 698691u, 30, 30, 18, 3, 3.425f, 1.0f, 0.002f, 0.348f, 1020000, 32, 35, 87},
    // 32 TavikKestoHrtActivityNr
    {"Tavik Kesto-HRT ACT", "CAL", 5, 4800, 360, 185, 114, 2097152, 220, 319, 260, 32767, 30, 59, 10, 0, 0, 55, 233016u, 40, 4, 15, 21, 0.187f, 0.7f, 0.002f, 0.022f, 153000, 136, 133, 139},
    // 33 TavikKestoHrtNr
    {"Tavik Kesto-HRT", "CHL", 2, 4800, 231, 148, 114, 2097152, 140, 319, 260, 32767, 30, 59, 10, 0, 0, 55, 699050u, 40, 4, 15, 21, 0.187f, 0.7f, 0.002f, 0.022f, 153000, 136, 133, 139},
    // 34 TavikKestoActivityNr
    {"Tavik Kesto-ACT", "CXL", 4, 4800, 360, 185, 114, 2097152, 220, 319, 260, 32767, 30, 59, 10, 0, 0, 55, 279620u, 40, 4, 15, 21, 0.187f, 0.7f, 0.002f, 0.022f, 153000, 136, 133, 139},
    // 35 PelluneTiltNr
    {"Pellune tilt", "SXL", 5, 38400, 1156, 117, 456, 33554432, 140, 200, 260, 32034, 30, 59, 0, 0, 0, 55, 3355443u, 40, 4, 15, 10, 6.044f, 10.0f, 0.00042f, 0.101f, 2125000, 444, 440, 139},
    // 36 TavikTarvoActNr
    {"Tavik Tarvo-ACT", "MXL", 4, 4800, 360, 185, 114, 2097152, 220, 319, 260, 32767, 30, 59, 10, 0, 0, 55, 104856u, 40, 4, 15, 21, 0.843f, 1.0f, 0.002f, 0.022f, 69700, 136, 133, 139},
    // 37 TavikFennoNr
    {"Tavik Fenno", "DTL", 2, 4800, 352, 145, 114, 131070, 170, 230, 290, 65535, 30, 59, 10, 0, 1, 55, 32767u, 40, 4, 15, 21, 1.142f, 10.0f, 0.0015f, 0.008f, 425000, 166, 163, 169},
    // 38 TavikTarvoHrtActNr
    {"Tavik Tarvo-HRT ACT", "MAL", 5, 4800, 360, 185, 114, 2097152, 220, 319, 260, 32767, 30, 59, 10, 0, 0, 55, 99863u, 40, 4, 15, 21, 0.187f, 1.0f, 0.002f, 0.022f, 69700, 136, 133, 139},
    // 39 PelluneCompassNr
    {"Pellune compass", "SCL", 6, 38400, 1156, 117, 476, 33554432, 140, 200, 260, 32034, 30, 59, 0, 0, 0, 55, 1118481u, 40, 4, 15, 10, 6.044f, 10.0f, 0.00042f, 0.101f, 2125000, 444, 440, 139},
    // 40 TavikQuelpActNr
    {"Tavik Quelp-ACT", "UXL", 4, 4800, 360, 185, 114, 1048575, 220, 319, 260, 32767, 30, 59, 10, 0, 0, 55, 52428u, 40, 4, 15, 21, 0.267f, 1.0f, 0.002f, 0.022f, 22100, 136, 133, 139},
    // 41 TavikKestoHrtActG2Nr
    {"Tavik Kesto-HRT ACT G2", "CAL", 5, 4800, 360, 185, 114, 2097152, 220, 319, 260, 32767, 30, 59, 10, 0, 0, 55, 99863u, 40, 4, 15, 21, 0.411f, 1.0f, 0.002f, 0.022f, 153000, 136, 133, 139},
    // 42 PelluneRoderUsbNr
    {"Pellune Roder USB", "LTL", 1, 38400, 1156, 117, 456, 33554432, 140, 200, 260, 32034, 30, 59, 0, 0, 0, 55, 16777216u, 40, 4, 15, 10, 3.452f, 10.0f, 0.00042f, 0.174f, 1020000, 444, 440, 139},
    // 43 TavikKestoActG2Nr
    {"Tavik Kesto-ACT G2", "CXL", 4, 4800, 360, 185, 114, 2097152, 220, 319, 260, 32767, 30, 59, 10, 0, 0, 55, 104856u, 40, 4, 15, 21, 1.851f, 1.0f, 0.002f, 0.022f, 153000, 136, 133, 139},
    // 44 TavikKestoAtHrtNr
    {"Tavik KestoAT-HRT", "CHA", 2, 4800, 360, 185, 114, 2097152, 220, 300, 260, 32767, 30, 59, 10, 0, 0, 55, 699050u, 40, 4, 15, 21, 0.411f, 0.7f, 0.002f, 0.022f, 153000, 136, 133, 139},
});

// Codes by type ordinal, 15 per line (0-14, 15-29, 30-44).
constinit const TPerTypeBytes TypeCodes = std::to_array<uint8_t>({
    51, 52, 61, 71, 81, 82, 83, 84, 85, 86, 87, 89, 64, 31, 90,
    91, 92, 93, 32, 72, 73, 56, 74, 33, 1, 65, 57, 58, 10, 46,
    47, 53, 95, 80, 94, 59, 67, 20, 68, 54, 77, 96, 55, 97, 98,
});
// Differs from TypeCodes at ordinals 0, 3, 13 and 19 (50, 70, 30 and 75 in place of 51, 71, 31 and
// 72); the other entries repeat the primary code so that positions stay aligned. None of those
// four values occurs in TypeCodes, so a code leads to one type whichever table finds it. A new
// code has to keep this, or one of the two types sharing it can no longer be found by it.
constinit const TPerTypeBytes TypeCodesAlt = std::to_array<uint8_t>({
    50, 52, 61, 70, 81, 82, 83, 84, 85, 86, 87, 89, 64, 30, 90,
    91, 92, 93, 32, 75, 73, 56, 74, 33, 1, 65, 57, 58, 10, 46,
    47, 53, 95, 80, 94, 59, 67, 20, 68, 54, 77, 96, 55, 97, 98,
});

// True at ordinals 2, 3, 4, 5, 12, 13, 21 and 37. Each of these has a non-empty entry in
// SubTypeSectionNames, so setting another flag calls for a name there too. GetChannelMask does not
// consult this table and acts on whatever ASubType it is given.
constinit const std::array<bool, LoggerTypeCount> SubTypeSupported = std::to_array<bool>({
    false, false, true, true, true, true, false, false, false, false, false, false, true, true, false,
    false, false, false, false, false, false, true, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, true, false, false, false, false, false, false, false,
});

// Five per line.
constinit const std::array<const char*, LoggerTypeCount> SubTypeSectionNames = std::to_array<const char*>({
    "", "", "Tavik Tarvo-T", "Tavik Quelp-T", "Tavik Kesto-T",
    "Tavik CT", "", "", "", "",
    "", "", "Tavik Tarvo-F-T", "Tavik Zibbo-T", "",
    "", "", "", "", "",
    "Tavik QuelpRF-T", "Pellune CT", "", "", "",
    "", "", "", "", "",
    "", "", "", "", "",
    "", "", "Tavik Fenno-T", "", "",
    "", "", "", "", "",
});

// One threshold per type, 15 per line like the code tables. A record version is a byte in this
// unit, so under a >= test an entry of 255 could be met only by version 255 itself, while an entry
// of 1 shuts out version 0 alone.
constinit const TPerTypeBytes MsoMinVersion = std::to_array<uint8_t>({
    255, 255, 255, 11, 255, 255, 255, 255, 255, 255, 255, 255, 255, 3, 255,
    255, 255, 255, 5, 1, 1, 1, 1, 1, 255, 1, 255, 1, 1, 1,
    1, 255, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
});
// Differs from MsoMinVersion at three ordinals: type 3 has 17 instead of 11, and types 13 and 18
// have 255 instead of 3 and 5.
constinit const TPerTypeBytes RstMinVersion = std::to_array<uint8_t>({
    255, 255, 255, 17, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 1, 1, 1, 1, 1, 255, 1, 255, 1, 1, 1,
    1, 255, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
});
// The thresholds are not shared within a family, so look them up by type: type 19 has 30, while
// type 22, which also measures heart rate and temperature, has 20. From ordinal 35 on the value is
// 1 throughout.
constinit const TPerTypeBytes NullIntervalMinVersion = std::to_array<uint8_t>({
    255, 255, 255, 31, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 30, 255, 1, 20, 255, 255, 30, 255, 13, 255, 5,
    255, 255, 30, 30, 30, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
});
// Below 255 at ordinals 19, 25, 32 to 34, 36, 38, 40, 41, 43 and 44. Type 22 stays at 255 here
// although the next two tables give it 30 and 31, so none of these tables can stand in for
// another.
constinit const TPerTypeBytes BurstActMinVersion = std::to_array<uint8_t>({
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 30, 255, 255, 255, 255, 255, 31, 255, 255, 255, 255,
    255, 255, 31, 31, 31, 255, 1, 255, 1, 255, 1, 1, 255, 1, 1,
});
// The entries below 255 are exactly the eight types whose MeasuresText mentions heart rate: 19,
// 22, 25, 32, 33, 38, 41 and 44. A new heart-rate type needs a deliberate choice here.
constinit const TPerTypeBytes BigHrBufferMinVersion = std::to_array<uint8_t>({
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 30, 255, 255, 30, 255, 255, 31, 255, 255, 255, 255,
    255, 255, 31, 31, 255, 255, 255, 255, 1, 255, 255, 1, 255, 255, 1,
});
// Not a copy of BurstActMinVersion: type 19 has 31 here against 30 there, type 22 has a threshold
// below 255 only here, and types 32, 33 and 44 only there.
constinit const TPerTypeBytes BurstHzMinVersion = std::to_array<uint8_t>({
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 31, 255, 255, 31, 255, 255, 31, 255, 255, 255, 255,
    255, 255, 255, 255, 31, 255, 1, 255, 1, 255, 1, 1, 255, 1, 255,
});
// Type 3 shows why each threshold is tested on its own. With a >= test, its version 18 meets
// MsoMinVersion (11) and RstMinVersion (17), but neither this entry (20) nor
// NullIntervalMinVersion (31).
constinit const TPerTypeBytes SettingsByteMinVersion = std::to_array<uint8_t>({
    255, 255, 255, 20, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 1, 255, 1, 1, 255, 255, 1, 255, 1, 1, 1,
    1, 255, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
});
// The value 225 belongs to the five types whose MaxData is 33554432 (21, 27, 35, 39 and 42). Types
// 28 and 38 have values of their own, 251 and 1, and the rest hold 29 or 31.
constinit const TPerTypeBytes DefaultClockTrim = std::to_array<uint8_t>({
    29, 29, 29, 31, 29, 29, 29, 29, 29, 29, 29, 29, 29, 31, 29,
    29, 29, 29, 31, 31, 31, 225, 31, 31, 29, 31, 29, 225, 251, 31,
    31, 29, 31, 31, 31, 225, 31, 31, 1, 225, 31, 31, 225, 31, 31,
});

// Searches the whole primary table and then the whole alternative one, so code 75 passes through
// TypeCodes without a match and is found in TypeCodesAlt at position 19, giving TavikQuelpHRTNr.
// Codes 70 and 71 both give TavikQuelpNr, so the caller cannot tell from the type which code was
// read.
bool FindLoggerTypeByCode(uint8_t ACode, TLoggerType& AType)
{
    // The primary code wins; the alternative codes are searched only after.
    for (const TPerTypeBytes* codes : {&TypeCodes, &TypeCodesAlt}) {
        // The position found is cast straight to the enumeration, so the table order must follow
        // the enumerator values. Within one table the lowest ordinal wins if a code is repeated.
        for (int i = 0; i < LoggerTypeCount; ++i) {
            if ((*codes)[i] == ACode) {
                AType = static_cast<TLoggerType>(i);
                return true;
            }
        }
    }
    // AType is left as the caller had it, so it means nothing unless the result is true. Code 0,
    // for one, is in neither table and ends here.
    return false;
}

// Builds the set of default chart lines as an OR of cm bits. ASubType matters for seven types
// only, the six sharing the temperature-only case and TavikCTDNr; for the others it is ignored.
uint16_t GetChannelMask(TLoggerType AType, bool ASubType)
{
    switch (AType) {
    case PelluneRoderNr:
    case TavikQuelpRFNr:
    case TavikZibboRFnr:
    case PelluneRoderUsbNr:
        return cmTemperature;
    case PelluneGTnr:
    case PelluneESnr:
        return cmTemperature | cmPressure | cmInnerTemperature;
    case TavikTarvoNr:
    case TavikQuelpNr:
    case TavikKestoNr:
    case TavikTarvoFNr:
    case TavikZibboNr:
    case TavikFennoNr:
        // The sub-type of these recorders measures temperature only.
        return ASubType ? cmTemperature : cmTemperature | cmPressure;
    case TavikLogicNr:
    case PelluneTDNr:
        return cmTemperature | cmPressure;
    // The sub-type here drops pressure but keeps salinity, unlike the group above, where it leaves
    // temperature alone. This agrees with its section name, "Tavik CT".
    case TavikCTDNr:
        return ASubType ? cmTemperature | cmSalinity : cmTemperature | cmPressure | cmSalinity;
    case TavikLogicCTDNr:
        return cmTemperature | cmPressure | cmSalinity;
    case TavikPRNr:
    case TavikLogicPRNr:
        return cmTemperature | cmPressure | cmPitchRoll;
    case TavikTiltNr:
    case PelluneTiltNr:
        return cmTemperature | cmPressure | cmTilt | cmRoll;
    case TavikCompTiltNr:
        return cmTemperature | cmPressure | cmTilt | cmCompass;
    case TavikMagneticNr:
        return cmTemperature | cmPressure | cmTilt | cmCompass | cmRoll;
    case TavikBirdNr:
        return cmTemperature | cmLight;
    case TavikQuelpHRTNr:
    case TavikQuelpRfHrtNr:
    case TavikTarvoHRTnr:
    case TavikKestoHrtNr:
    case TavikKestoAtHrtNr:
        return cmTemperature | cmHeartRate;
    // Types 24 and 31 end here as well. Because of this branch the compiler is unlikely to warn
    // about an enumerator left out of the switch, so a newly added type silently gets 0 until it
    // has a case.
    default:
        // GPS, compass, VorAvi, stationary CTD, satellite tag, acoustic,
        // activity and combined heart-activity types: no default chart lines.
        return 0;
    }
}

// Starts from the catalogue's TLife and replaces it for particular record versions. TavikQuelpNr
// gives 14080 at version 8 and 22100 from version 9 on; TavikTarvoHRTnr gives 46750 at version 1
// and 69700 from version 2 on. The test for TavikKestoHrtActG2Nr is an exact match: version 37
// gives 425000, but 36 and 38 both give 153000. AType must be a real ordinal, because it indexes
// the table without a range check.
int32_t GetBatteryLife(TLoggerType AType, uint8_t ARecVersion, TApplicationType AApplication)
{
    int32_t life;
    if (AType == TavikQuelpNr && ARecVersion < 9)
        life = 14080;
    else if (AType == TavikTarvoHRTnr && ARecVersion < 2)
        life = 46750;
    else if (AType == TavikKestoHrtActG2Nr && ARecVersion == 37)
        life = 425000;
    else
        life = LoggerTypeTable[AType].TLife;
    // Applied last so that it overrides the value chosen above. No earlier branch deals with
    // TavikTarvoNr, so what it replaces is the catalogue's 46750: version 19 keeps that, version
    // 20 gives 42500, and under any other application both keep 46750.
    if (AApplication == atGastrel && AType == TavikTarvoNr && ARecVersion >= 20)
        life = 42500;
    return life;
}

// Takes type, version and application from the current global state at each call, so the result
// can change when another recorder is connected. To ask about a different recorder, use the
// overload with arguments.
int32_t GetBatteryLife()
{
    const TCurrentLogger& logger = CurrentLogger();
    return GetBatteryLife(logger.TypeNr(), logger.RecVersion(), ApplicationType());
}

// Throws at the first row whose MaxInd exceeds MaxIndLimit; a row exactly at the limit passes, and
// so does an empty span. The message is fixed and does not say which row failed. Taking the rows
// as a span lets a caller check a list other than the catalogue.
void CheckMaxIndSizes(std::span<const TRec> rows)
{
    for (const TRec& row : rows)
        if (row.MaxInd > MaxIndLimit)
            throw ECatalogueError(MaxIndTooLargeMessage);
}

// Checks the built-in catalogue. Its largest MaxInd is 1156, shared by types 21, 27, 35, 39 and
// 42, so these are the first to fail if the limit is lowered.
void CheckMaxIndSizes()
{
    CheckMaxIndSizes(std::span<const TRec>(LoggerTypeTable));
}

namespace {
// Names given by the start-up for the running application; an empty entry
// keeps the catalogue name.
struct TTypeNameState {
    // Indexed by type ordinal, like the tables. Because empty means "not renamed", a type cannot
    // be given a blank name.
    std::array<QString, LoggerTypeCount> overrides;
};

// The state lives inside the function so that it is constructed on first use. Code that runs
// during another unit's static initialisation can therefore call TypeName or SetTypeName without
// depending on the order in which units are initialised.
TTypeNameState& typeNameState()
{
    static TTypeNameState state;
    return state;
}

// Nothing refers to this object by name; constructing it is what registers the reset. Without it,
// names given for one application would survive a reset of the "foundation" group. The reset
// assigns a fresh value to the same object, so references from typeNameState stay valid.
const GlobalsRegistrar resetTypeNames("foundation", [] { typeNameState() = TTypeNameState(); });
}  // namespace

// Looks for a replacement name first and falls back to the catalogue. After
// ApplyApplicationTypeNames(atGastrel), TavikTarvoNr reads "Tavik Tarvo PU", while TavikKestoNr,
// which has no replacement, still reads "Tavik Kesto". Code that needs a name independent of the
// application should read LoggerTypeTable instead.
QString TypeName(TLoggerType AType)
{
    const QString& renamed = typeNameState().overrides[AType];
    return renamed.isEmpty() ? QString::fromLatin1(LoggerTypeTable[AType].Name) : renamed;
}

// Replaces any earlier name for the type; passing an empty string brings the catalogue name back.
// AType is not range-checked.
void SetTypeName(TLoggerType AType, const QString& AName)
{
    typeNameState().overrides[AType] = AName;
}

// Sets the complete list of names for one application, so repeated calls give the same result. It
// also discards names set through SetTypeName before the call, so individual renames have to come
// afterwards.
void ApplyApplicationTypeNames(TApplicationType AApplication)
{
    // Clearing comes first because the branch below only adds names. Without it, a change from
    // atGastrel to another application would keep "Tavik Tarvo PU" and "Tavik Fenno Fo".
    typeNameState() = TTypeNameState();
    if (AApplication == atGastrel) {
        SetTypeName(TavikTarvoNr, QStringLiteral("Tavik Tarvo PU"));
        SetTypeName(TavikFennoNr, QStringLiteral("Tavik Fenno Fo"));
    }
}

// Lists 19 of the 45 catalogue types. The order is its own and not that of the ordinals (it begins
// 13, 3, 2, 12), so a position in this list must not be used as an index into the per-type tables.
const RArrayOfLoggerType& SupportedRecorderTypes()
{
    // Built once, on the first call; later calls return a reference to the same list.
    static const RArrayOfLoggerType types = {
        TavikZibboNr,         TavikQuelpNr,        TavikTarvoNr,       TavikTarvoFNr,
        TavikKestoNr,         TavikQuelpHRTNr,     TavikTarvoHRTnr,    TavikKestoHrtNr,
        TavikZibboRFnr,       TavikQuelpRFNr,      TavikQuelpRfHrtNr,  TavikQuelpActNr,
        TavikTarvoActNr,      TavikKestoActivityNr, TavikKestoActG2Nr, TavikTarvoHrtActNr,
        TavikKestoHrtActivityNr, TavikKestoHrtActG2Nr, TavikKestoAtHrtNr,
    };
    return types;
}

// Initialised with plain braces, unlike the to_array tables above, where the length is deduced
// from the list and has to match. Here a list that is one entry short still compiles and leaves a
// minimum of 0 at the end, so count the entries when adding a type.
constinit const TPerTypeBytes Crc16MinVersion = {
    //0    1    2    3    4    5    6    7    8    9
    255, 255,  16,  11,  11,  11, 255,   2,   5,   4,
      3,   3,   8,   1,   1,   1,   1,   1,   1,   1,
      1,   1,   1,   1, 255,   1, 255,   1,   1,   1,
      1, 255,   1,   1,   1,   1,   1,   1,   1,   1,
      1,   1,   1,   1,   1,
};

// Plain braces again: a forgotten last entry would compile and become a null pointer, whereas type
// 24 has a real empty string. The texts are separate from GetChannelMask and can name more than it
// returns: type 6 lists temperature, pressure and GPS here, but its mask is 0.
constinit const std::array<const char*, LoggerTypeCount> MeasuresText = {
    "Temperature",                              // 0
    "Temperature, Pressure & Temp.In",          // 1
    "Temperature & Pressure",                   // 2
    "Temperature & Pressure",                   // 3
    "Temperature & Pressure",                   // 4
    "Temperature, Pressure & Conductivity",     // 5
    "Temperature, Pressure & GPS",              // 6
    "Temperature & Pressure",                   // 7
    "Temperature, Pressure & Conductivity",     // 8
    "Temperature, Pressure, Pitch & Roll",      // 9
    "Temperature, Pressure, Compass (X,Y)",     // 10
    "Temperature, Pressure, Pitch & Roll",      // 11
    "Temperature & Pressure",                   // 12
    "Temperature & Pressure",                   // 13
    "Temperature, Pressure, 3D-Tilt",           // 14
    "Temperature, Pressure, Compass&3DTilt",    // 15
    "Temperature, Pressure, Magnetic&3DTilt",   // 16
    "Temperature, Pressure, Magnetic&3DTilt",   // 17
    "Temperature & Light",                      // 18
    "Heart Rate & Temperature",                 // 19
    "Temperature",                              // 20
    "Temperature, Pressure & Conductivity",     // 21
    "Heart Rate & Temperature",                 // 22
    "Temperature",                              // 23
    "",                                         // 24
    "Heart Rate & Temperature",                 // 25
    "Temperature, Pressure & Temp.In",          // 26
    "Temperature & Pressure",                   // 27
    "Temperature, Pressure & Light",            // 28
    "Temperature & Pressure",                   // 29
    "Temperature & Pressure",                   // 30
    "Load & Tension",                           // 31
    "Activity, Heart Rate & Temperature",       // 32
    "Heart Rate & Temperature",                 // 33
    "Activity & Temperature",                   // 34
    "Temperature, Pressure, 3D-Tilt",           // 35
    "Activity & Temperature",                   // 36
    "Temperature & Pressure",                   // 37
    "Activity, Heart Rate & Temperature",       // 38
    "Temp., Press., 3D-Tilt, Compass",          // 39
    "Activity & Temperature",                   // 40
    "Activity, Heart Rate & Temperature",       // 41
    "Temperature",                              // 42
    "Activity & Temperature",                   // 43
    "Heart Rate & Temperature",                 // 44
};
