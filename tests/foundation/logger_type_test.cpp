/*
 * Pins the logger type table, the arrays that run parallel to it and the functions that read them
 * to literal expected values, so an unintended edit to a cell shows up as a failing test. The
 * table-driven tests list sample rows, index the real data by the row's TLoggerType and compare
 * cell by cell, with a trace that identifies the row. Later tests cover lookups by code, channel
 * masks, battery life, the size check and display names. Tests that touch the current logger or
 * the application names call ResetGlobals("foundation") before and after, because that state
 * outlives a single test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/logger_type.h"

namespace {

// Rows are filled by position, so the field order here must match the order of the values in the
// case list. Swapping two int fields would still compile and compare the wrong cells.
struct IdentityCells {
    TLoggerType type;
    const char* name;
    const char* letter;
    int nrCh, baud, maxInd, hInd, maxRam;
    int64_t maxData, maxMeas;
};

TEST(LoggerTypeTable, IdentityAndSizes)
{
    // The maxMeas values are literals because no single divisor of maxData yields them: 33554432 /
    // 4194304 is 8 for Pellune CTD, 33554432 / 16777216 is 2 for Pellune Roder USB, and 1048064 /
    // 349355 is just under 3 for Tavik Tarvo-F. Enumerator and display name can also differ, as
    // with TavikGeoMagNr and "Tavik VorAvi".
    const IdentityCells cases[] = {
        {PelluneRoderNr, "Pellune Roder", "T", 1, 38400, 209, 74, 349, 130859, 87236},
        {TavikGPSNr, "Tavik GPS", "G", 2, 2400, 399, 178, 349, 130749, 43582},
        {TavikTarvoFNr, "Tavik Tarvo-F", "B", 2, 4800, 319, 117, 349, 1048064, 349355},
        {TavikZibboNr, "Tavik Zibbo", "N", 2, 2400, 319, 117, 349, 7872, 2624},
        {TavikGeoMagNr, "Tavik VorAvi", "E", 9, 4800, 1022, 117, 349, 392186, 26145},
        {TavikQuelpHRTNr, "Tavik Quelp-HRT", "UHL", 2, 4800, 231, 148, 114, 65535, 21844},
        {PelluneCTDnr, "Pellune CTD", "A", 4, 38400, 1156, 117, 456, 33554432, 4194304},
        {ltRimolog, "Rimolog", "Rim", 7, 0, 0, 0, 0, 0, 0},
        {PTHverixNr, "PT Hverix", "Z", 3, 38400, 1024, 306, 456, 21430272, 2678784},
        {BrakkaRxNr, "Brakka-Rx", "DTR", 2, 38400, 352, 145, 114, 131070, 21844},
        {TavikKestoHrtActivityNr, "Tavik Kesto-HRT ACT", "CAL", 5, 4800, 360, 185, 114, 2097152, 233016},
        {PelluneCompassNr, "Pellune compass", "SCL", 6, 38400, 1156, 117, 476, 33554432, 1118481},
        {TavikKestoHrtActG2Nr, "Tavik Kesto-HRT ACT G2", "CAL", 5, 4800, 360, 185, 114, 2097152, 99863},
        {PelluneRoderUsbNr, "Pellune Roder USB", "LTL", 1, 38400, 1156, 117, 456, 33554432, 16777216},
        {TavikKestoAtHrtNr, "Tavik KestoAT-HRT", "CHA", 2, 4800, 360, 185, 114, 2097152, 699050},
    };
    for (const IdentityCells& c : cases) {
        SCOPED_TRACE(c.name);
        // The enumerator is the index, so the table rows must stay in enum order. A row inserted
        // in the wrong place shifts the later ones and fails here on the name first.
        const TRec& r = LoggerTypeTable[c.type];
        // Compares the characters; EXPECT_EQ on two const char pointers would compare addresses
        // instead.
        EXPECT_STREQ(r.Name, c.name);
        EXPECT_STREQ(r.Letter, c.letter);
        EXPECT_EQ(r.NrCh, c.nrCh);
        EXPECT_EQ(r.Baud, c.baud);
        EXPECT_EQ(r.MaxInd, c.maxInd);
        EXPECT_EQ(r.HInd, c.hInd);
        EXPECT_EQ(r.MaxRam, c.maxRam);
        EXPECT_EQ(r.MaxData, c.maxData);
        EXPECT_EQ(r.MaxMeas, c.maxMeas);
    }
}

// Seventeen ints follow the type, again matched by position. A row with too few values still
// compiles and its missing tail becomes zero, so count the cells when adding one.
struct RegisterCells {
    TLoggerType type;
    int TCA, PCA, PTCA, FEEnd, CRCA, RSACA, RSACN, SVP, SVA, FlagA, ABA, CmVNr, CmHNr, DT, TMMBVA,
        PMMBVA, PSensAdr;
};

TEST(LoggerTypeTable, RegisterAddressesAndCommands)
{
    // Some rows differ in a single cell, which makes copying between them error-prone:
    // TavikQuelpNr and TavikKestoNr agree everywhere except DT, 21 against 10. In the ltRimolog
    // row CmHNr is the only cell that is not zero.
    const RegisterCells cases[] = {
        {PelluneRoderNr, 90, 150, 150, 32556, 88, 54, 10, 0, 210, 53, 86, 30, 18, 3, 85, 85, 85},
        {PelluneGTnr, 90, 150, 210, 32292, 88, 54, 10, 1, 220, 53, 30, 30, 18, 3, 32, 35, 87},
        {PelluneLCnr, 90, 140, 190, 32292, 88, 54, 10, 1, 220, 53, 30, 30, 18, 3, 32, 35, 87},
        {TavikQuelpNr, 140, 200, 260, 32448, 30, 59, 10, 1, 64, 55, 40, 4, 15, 21, 136, 133, 139},
        {TavikKestoNr, 140, 200, 260, 32448, 30, 59, 10, 1, 64, 55, 40, 4, 15, 10, 136, 133, 139},
        {TavikCTDNr, 140, 200, 260, 32034, 30, 59, 10, 2, 220, 55, 40, 4, 15, 10, 443, 440, 139},
        {TavikGPSNr, 200, 260, 320, 32366, 30, 59, 1, 1, 144, 55, 40, 4, 15, 14, 192, 189, 172},
        {TavikLogicCTDNr, 140, 200, 260, 32036, 30, 59, 1, 2, 220, 55, 40, 4, 15, 10, 443, 440, 139},
        {TavikTarvoFNr, 140, 200, 260, 65024, 30, 59, 85, 2, 0, 55, 40, 4, 15, 10, 136, 133, 139},
        {TavikMagneticNr, 140, 200, 260, 64704, 30, 59, 1, 3, 64, 55, 40, 4, 15, 10, 136, 133, 139},
        {TavikGeoMagNr, 140, 200, 260, 64511, 30, 59, 1, 4, 0, 55, 40, 4, 15, 10, 136, 133, 139},
        {TavikQuelpRfHrtNr, 140, 319, 260, 32767, 30, 59, 10, 0, 1, 55, 40, 4, 15, 21, 129, 133, 139},
        {TavikTarvoHRTnr, 140, 319, 260, 32767, 30, 59, 10, 0, 1, 55, 40, 4, 15, 21, 136, 133, 139},
        {TavikKestoHrtNr, 140, 319, 260, 32767, 30, 59, 10, 0, 0, 55, 40, 4, 15, 21, 136, 133, 139},
        {TavikQuelpActNr, 220, 319, 260, 32767, 30, 59, 10, 0, 0, 55, 40, 4, 15, 21, 136, 133, 139},
        {TavikKestoAtHrtNr, 220, 300, 260, 32767, 30, 59, 10, 0, 0, 55, 40, 4, 15, 21, 136, 133, 139},
        {PelluneCTDnr, 140, 200, 260, 32034, 30, 59, 1, 0, 0, 55, 40, 4, 15, 10, 444, 440, 139},
        {PelluneRoderUsbNr, 140, 200, 260, 32034, 30, 59, 0, 0, 0, 55, 40, 4, 15, 10, 444, 440, 139},
        {PTHverixNr, 401, 501, 469, 32034, 30, 59, 32, 0, 0, 55, 40, 4, 15, 10, 361, 433, 139},
        {TavikFennoNr, 170, 230, 290, 65535, 30, 59, 10, 0, 1, 55, 40, 4, 15, 21, 166, 163, 169},
        {ltRimolog, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15, 0, 0, 0, 0},
    };
    for (const RegisterCells& c : cases) {
        // These rows carry no name, so a failure is identified by the numeric value of the
        // enumerator.
        SCOPED_TRACE(static_cast<int>(c.type));
        const TRec& r = LoggerTypeTable[c.type];
        EXPECT_EQ(r.TCA, c.TCA);
        EXPECT_EQ(r.PCA, c.PCA);
        EXPECT_EQ(r.PTCA, c.PTCA);
        EXPECT_EQ(r.FEEnd, c.FEEnd);
        EXPECT_EQ(r.CRCA, c.CRCA);
        EXPECT_EQ(r.RSACA, c.RSACA);
        EXPECT_EQ(r.RSACN, c.RSACN);
        EXPECT_EQ(r.SVP, c.SVP);
        EXPECT_EQ(r.SVA, c.SVA);
        EXPECT_EQ(r.FlagA, c.FlagA);
        EXPECT_EQ(r.ABA, c.ABA);
        EXPECT_EQ(r.CmVNr, c.CmVNr);
        EXPECT_EQ(r.CmHNr, c.CmHNr);
        EXPECT_EQ(r.DT, c.DT);
        EXPECT_EQ(r.TMMBVA, c.TMMBVA);
        EXPECT_EQ(r.PMMBVA, c.PMMBVA);
        EXPECT_EQ(r.PSensAdr, c.PSensAdr);
    }
}

// The four float cells are compared with a tolerance and tLife exactly, hence the separate types.
struct BatteryCells {
    TLoggerType type;
    float aDecay, aSleep, aWake, aMeas;
    int tLife;
};

TEST(LoggerTypeTable, BatteryModel)
{
    const BatteryCells cases[] = {
        {PelluneRoderNr, 3.425f, 1.0f, 0.002f, 0.023f, 1020000},
        {PelluneESnr, 3.425f, 1.0f, 0.002f, 0.348f, 1020000},
        {TavikGPSNr, 0.411f, 1.0f, 0.002f, 1.897f, 153000},
        {TavikTarvoFNr, 0.126f, 1.0f, 0.001f, 0.0075f, 46750},
        {TavikZibboNr, 0.027f, 0.55f, 0.003f, 0.043f, 10200},
        {TavikTiltNr, 0.411f, 1.1f, 0.002f, 0.767f, 153000},
        {TavikBirdNr, 0.037f, 0.5f, 0.003f, 0.022f, 13600},
        {TavikZibboRFnr, 0.059f, 0.6f, 0.002f, 0.022f, 10200},
        {PelluneTiltNr, 6.044f, 10.0f, 0.00042f, 0.101f, 2125000},
        {PelluneRoderUsbNr, 3.452f, 10.0f, 0.00042f, 0.174f, 1020000},
        {PTHverixNr, 6.044f, 20.0f, 0.000139f, 0.977f, 1870000},
        {BrakkaTxNr, 0.059f, 35.0f, 0.002f, 0.022f, 425000},
        {BrakkaRxNr, 0.059f, 0.7f, 0.002f, 0.022f, 22100},
        {TavikFennoNr, 1.142f, 10.0f, 0.0015f, 0.008f, 425000},
        {TavikQuelpActNr, 0.267f, 1.0f, 0.002f, 0.022f, 22100},
        {TavikKestoHrtActG2Nr, 0.411f, 1.0f, 0.002f, 0.022f, 153000},
        {TavikKestoActG2Nr, 1.851f, 1.0f, 0.002f, 0.022f, 153000},
        {TavikKestoAtHrtNr, 0.411f, 0.7f, 0.002f, 0.022f, 153000},
        {ltRimolog, 0.0f, 0.0f, 0.0f, 0.0f, 0},
    };
    for (const BatteryCells& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        const TRec& r = LoggerTypeTable[c.type];
        // EXPECT_FLOAT_EQ accepts a difference of up to 4 units in the last place. The expected
        // literals have the f suffix, so they are rounded to float once and not compared as
        // doubles.
        EXPECT_FLOAT_EQ(r.ADecay, c.aDecay);
        EXPECT_FLOAT_EQ(r.ASleep, c.aSleep);
        EXPECT_FLOAT_EQ(r.AWake, c.aWake);
        EXPECT_FLOAT_EQ(r.AMeas, c.aMeas);
        EXPECT_EQ(r.TLife, c.tLife);
    }
}

// Apart from the type, each field mirrors a separate array indexed by TLoggerType, not a member of
// TRec. A new logger type therefore needs an entry at the same index in every one of those arrays.
struct PerTypeCells {
    TLoggerType type;
    bool subType;
    const char* section;
    int mso, rst, nullInterval, burstAct, bigHr, burstHz, clockTrim, settingsByte;
};

TEST(LoggerTypeTable, SubTypesAndFirmwareThresholds)
{
    // subType and section are independent: TavikQuelpRFNr has a section name although its subType
    // is false, so neither can be derived from the other.
    const PerTypeCells cases[] = {
        {PelluneRoderNr, false, "", 255, 255, 255, 255, 255, 255, 29, 255},
        {TavikLogicNr, false, "", 255, 255, 255, 255, 255, 255, 29, 255},
        {PelluneLCnr, false, "", 255, 255, 255, 255, 255, 255, 29, 255},
        {TavikTarvoNr, true, "Tavik Tarvo-T", 255, 255, 255, 255, 255, 255, 29, 255},
        {TavikQuelpNr, true, "Tavik Quelp-T", 11, 17, 31, 255, 255, 255, 31, 20},
        {TavikCTDNr, true, "Tavik CT", 255, 255, 255, 255, 255, 255, 29, 255},
        {TavikZibboNr, true, "Tavik Zibbo-T", 3, 255, 255, 255, 255, 255, 31, 255},
        {TavikBirdNr, false, "", 5, 255, 255, 255, 255, 255, 31, 255},
        {TavikQuelpHRTNr, false, "", 1, 1, 30, 30, 30, 31, 31, 1},
        {TavikQuelpRFNr, false, "Tavik QuelpRF-T", 1, 1, 255, 255, 255, 255, 31, 255},
        {PelluneCTDnr, true, "Pellune CT", 1, 1, 1, 255, 255, 255, 225, 1},
        {TavikQuelpRfHrtNr, false, "", 1, 1, 20, 255, 30, 31, 31, 1},
        {TavikTarvoHRTnr, false, "", 1, 1, 30, 31, 31, 31, 31, 1},
        {PelluneTDNr, false, "", 1, 1, 13, 255, 255, 255, 225, 1},
        {PTHverixNr, false, "", 1, 1, 255, 255, 255, 255, 251, 1},
        {BrakkaTxNr, false, "", 1, 1, 5, 255, 255, 255, 31, 1},
        {TavikKestoHrtNr, false, "", 1, 1, 30, 31, 31, 255, 31, 1},
        {TavikKestoActivityNr, false, "", 1, 1, 30, 31, 255, 31, 31, 1},
        {PelluneCompassNr, false, "", 1, 1, 1, 255, 255, 255, 225, 1},
        {TavikQuelpActNr, false, "", 1, 1, 1, 1, 255, 1, 31, 1},
        {TavikFennoNr, true, "Tavik Fenno-T", 1, 1, 1, 255, 255, 255, 31, 1},
        {TavikTarvoHrtActNr, false, "", 1, 1, 1, 1, 1, 1, 1, 1},
        {TavikKestoHrtActG2Nr, false, "", 1, 1, 1, 1, 1, 1, 31, 1},
        {TavikKestoAtHrtNr, false, "", 1, 1, 1, 1, 1, 255, 31, 1},
    };
    for (const PerTypeCells& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(SubTypeSupported[c.type], c.subType);
        EXPECT_STREQ(SubTypeSectionNames[c.type], c.section);
        EXPECT_EQ(MsoMinVersion[c.type], c.mso);
        EXPECT_EQ(RstMinVersion[c.type], c.rst);
        EXPECT_EQ(NullIntervalMinVersion[c.type], c.nullInterval);
        EXPECT_EQ(BurstActMinVersion[c.type], c.burstAct);
        EXPECT_EQ(BigHrBufferMinVersion[c.type], c.bigHr);
        EXPECT_EQ(BurstHzMinVersion[c.type], c.burstHz);
        EXPECT_EQ(DefaultClockTrim[c.type], c.clockTrim);
        EXPECT_EQ(SettingsByteMinVersion[c.type], c.settingsByte);
    }
}

TEST(LoggerTypeTable, TypeCodeLookup)
{
    // The type column has two roles. For a known code it is the expected result; for an unknown
    // code it repeats the value preset before the call, which proves that the lookup wrote
    // nothing.
    const struct {
        int code;
        bool found;
        TLoggerType type;
    } cases[] = {
        {50, true, PelluneRoderNr},   {51, true, PelluneRoderNr},    {30, true, TavikZibboNr},
        {31, true, TavikZibboNr},     {72, true, TavikQuelpHRTNr},   {75, true, TavikQuelpHRTNr},
        {70, true, TavikQuelpNr},     {71, true, TavikQuelpNr},      {1, true, ltRimolog},
        {10, true, PTHverixNr},       {20, true, TavikFennoNr},      {98, true, TavikKestoAtHrtNr},
        {0, false, TavikBirdNr},      {99, false, TavikBirdNr},      {255, false, TavikBirdNr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // TavikBirdNr works as the preset because no row with a known code expects it; otherwise a
        // lookup that never stored its result could pass that row.
        TLoggerType t = TavikBirdNr;  // left untouched when the code is unknown
        // Codes are kept as int for the list and narrowed here. 255 is the highest usable case, as
        // 256 would wrap to 0.
        EXPECT_EQ(FindLoggerTypeByCode(static_cast<uint8_t>(c.code), t), c.found);
        EXPECT_EQ(t, c.type);
    }
    // A type may answer to two different codes, here 72 and 75, or hold the same code in both
    // arrays, as PelluneGTnr does.
    EXPECT_EQ(TypeCodes[TavikQuelpHRTNr], 72);
    EXPECT_EQ(TypeCodesAlt[TavikQuelpHRTNr], 75);
    EXPECT_EQ(TypeCodes[PelluneGTnr], TypeCodesAlt[PelluneGTnr]);

    // Every type is found again from its own primary code, and no alternative
    // code is the primary code of another type.
    for (int i = 0; i < LoggerTypeCount; ++i) {
        SCOPED_TRACE(i);
        TLoggerType t{};
        // ASSERT ends the test at once, since the type compared below means nothing after a failed
        // lookup.
        ASSERT_TRUE(FindLoggerTypeByCode(TypeCodes[i], t));
        // This also proves that primary codes are unique: if two types shared one, the lookup
        // would return the same type for both indexes and one comparison would fail. Comparing
        // with i relies on the enumerators running from 0 without gaps.
        EXPECT_EQ(t, i);
        ASSERT_TRUE(FindLoggerTypeByCode(TypeCodesAlt[i], t));
        EXPECT_EQ(t, i);
    }
}

TEST(LoggerTypeTable, ChannelMask)
{
    // The masks are sums of bits: 11 is 8+2+1, 259 is 256+2+1 and 707 is 512+128+64+2+1, so eight
    // bits would not be enough. In the rows where the sub-type flag matters it removes the bit of
    // value 2, turning 3 into 1 and 7 into 5. PelluneTDNr keeps 3 either way, in line with its
    // false entry in SubTypeSupported.
    const struct {
        TLoggerType type;
        uint16_t plain, sub;
    } cases[] = {
        {PelluneRoderNr, 1, 1},      {TavikZibboRFnr, 1, 1},       {PelluneGTnr, 11, 11},
        {TavikTarvoNr, 3, 1},        {TavikFennoNr, 3, 1},         {PelluneTDNr, 3, 3},
        {TavikCTDNr, 7, 5},          {TavikLogicCTDNr, 7, 7},      {TavikLogicPRNr, 259, 259},
        {PelluneTiltNr, 579, 579},   {TavikCompTiltNr, 195, 195},  {TavikMagneticNr, 707, 707},
        {TavikBirdNr, 33, 33},       {TavikKestoAtHrtNr, 17, 17},  {TavikQuelpRfHrtNr, 17, 17},
        // No default chart lines for these.
        {TavikGPSNr, 0, 0},          {TavikCompassNr, 0, 0},       {TavikGeoMagNr, 0, 0},
        {PelluneCTDnr, 0, 0},        {PTHverixNr, 0, 0},           {BrakkaTxNr, 0, 0},
        {BrakkaRxNr, 0, 0},          {TavikKestoActivityNr, 0, 0}, {TavikTarvoHrtActNr, 0, 0},
        {TavikKestoHrtActG2Nr, 0, 0}, {PelluneLCnr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(GetChannelMask(c.type, false), c.plain);
        EXPECT_EQ(GetChannelMask(c.type, true), c.sub);
    }
}

TEST(LoggerTypeTable, BatteryLife)
{
    // The rows sit on both sides of each boundary. TavikKestoHrtActG2Nr gets 425000 at version 37
    // but 153000 at 36 and at 38, so that case is an exact match and not a minimum. TavikTarvoNr
    // drops to 42500 only when version 20 and atGastrel come together; version 20 with atOrbanel,
    // or 19 with atGastrel, stays at 46750.
    const struct {
        TLoggerType type;
        int version;
        TApplicationType app;
        int life;
    } cases[] = {
        {TavikKestoHrtActG2Nr, 37, atOrbanel, 425000},
        {TavikKestoHrtActG2Nr, 36, atOrbanel, 153000},
        {TavikKestoHrtActG2Nr, 38, atOrbanel, 153000},
        {TavikQuelpNr, 8, atOrbanel, 14080},
        {TavikQuelpNr, 9, atOrbanel, 22100},
        {TavikTarvoHRTnr, 1, atOrbanel, 46750},
        {TavikTarvoHRTnr, 2, atOrbanel, 69700},
        {TavikZibboNr, 1, atOrbanel, 10200},
        {TavikTarvoNr, 20, atOrbanel, 46750},
        {TavikTarvoNr, 19, atGastrel, 46750},
        {TavikTarvoNr, 20, atGastrel, 42500},
    };
    for (const auto& c : cases) {
        // The type alone would not tell versions apart, so both go into one number. A version fits
        // in a uint8_t and stays below 1000, so it never runs into the type digits.
        SCOPED_TRACE(static_cast<int>(c.type) * 1000 + c.version);
        EXPECT_EQ(GetBatteryLife(c.type, static_cast<uint8_t>(c.version), c.app), c.life);
    }

    // The parameterless form asks CurrentLogger.
    ResetGlobals("foundation");
    // Type and version must both be set before the call. Version 37 is chosen because its 425000
    // differs from the 153000 of its neighbours, so the result shows that both values were read.
    CurrentLogger().SetTypeNr(TavikKestoHrtActG2Nr);
    CurrentLogger().SetRecVersion(37);
    EXPECT_EQ(GetBatteryLife(), 425000);
    ResetGlobals("foundation");
}

TEST(LoggerTypeTable, MaxIndCheck)
{
    for (const TRec& r : LoggerTypeTable)
        EXPECT_LE(r.MaxInd, 2048) << r.Name;
    EXPECT_NO_THROW(CheckMaxIndSizes());

    // A copy, so the oversized value set below never reaches the shared table that the other tests
    // read.
    TLoggerTypeTable rows = LoggerTypeTable;
    // The limit is inclusive: 2048 passes and 2049 is the first value to be rejected.
    rows[TavikFennoNr].MaxInd = 2048;
    EXPECT_NO_THROW(CheckMaxIndSizes(rows));
    rows[TavikFennoNr].MaxInd = 2049;
    // A try block is used instead of EXPECT_THROW because the message text is checked too. An
    // exception of another type is not caught here and fails the test.
    try {
        CheckMaxIndSizes(rows);
        // Reached only if the check returned normally.
        FAIL() << "a row above 2048 passed";
    } catch (const ECatalogueError& e) {
        EXPECT_STREQ(e.what(), "Maximum MDD is more than 2kb, must change VL-Online recorder file");
    }
}

TEST(LoggerTypeTable, ApplicationNames)
{
    ResetGlobals("foundation");
    // Read before any application type is applied, so this is the default name after a reset.
    EXPECT_EQ(TypeName(TavikTarvoNr), QStringLiteral("Tavik Tarvo"));
    ApplyApplicationTypeNames(atOrbanel);
    // With atOrbanel the display names equal the table names for every type, which makes it the
    // baseline for the renamed entries below.
    for (int i = 0; i < LoggerTypeCount; ++i)
        EXPECT_EQ(TypeName(static_cast<TLoggerType>(i)), QString::fromLatin1(LoggerTypeTable[i].Name));

    // Applied on top of the previous names without a reset. Some types get a new name while
    // others, such as TavikQuelpNr, keep the one from the table.
    ApplyApplicationTypeNames(atGastrel);
    EXPECT_EQ(TypeName(TavikTarvoNr), QStringLiteral("Tavik Tarvo PU"));
    EXPECT_EQ(TypeName(TavikFennoNr), QStringLiteral("Tavik Fenno Fo"));
    EXPECT_EQ(TypeName(TavikQuelpNr), QStringLiteral("Tavik Quelp"));
    // Renaming affects what TypeName returns and leaves the table row as it was, so code that
    // reads Name directly still sees the original.
    EXPECT_STREQ(LoggerTypeTable[TavikTarvoNr].Name, "Tavik Tarvo");

    // Drops the renamed entries, which the next line confirms, and keeps them from leaking into
    // later tests.
    ResetGlobals("foundation");
    EXPECT_EQ(TypeName(TavikFennoNr), QStringLiteral("Tavik Fenno"));
}

TEST(LoggerTypeTable, SupportedRecorderTypes)
{
    // The list is written as enumerator numbers, not names. Inserting or moving an enumerator
    // changes what these numbers refer to, so the test then fails even if the supported types are
    // the same by name.
    const RArrayOfLoggerType expected = {
        static_cast<TLoggerType>(13), static_cast<TLoggerType>(3),  static_cast<TLoggerType>(2),
        static_cast<TLoggerType>(12), static_cast<TLoggerType>(4),  static_cast<TLoggerType>(19),
        static_cast<TLoggerType>(25), static_cast<TLoggerType>(33), static_cast<TLoggerType>(23),
        static_cast<TLoggerType>(20), static_cast<TLoggerType>(22), static_cast<TLoggerType>(40),
        static_cast<TLoggerType>(36), static_cast<TLoggerType>(34), static_cast<TLoggerType>(43),
        static_cast<TLoggerType>(38), static_cast<TLoggerType>(32), static_cast<TLoggerType>(41),
        static_cast<TLoggerType>(44),
    };
    EXPECT_EQ(SupportedRecorderTypes(), expected);
}

}  // namespace
