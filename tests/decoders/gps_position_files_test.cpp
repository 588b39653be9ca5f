// The GPS recorder's position files: receive-code decoding in its four
// formats, the error code, the .POS choice by parity and voting, and whole
// records read from a dump. Every expected line below is worked out by hand
// from the code layouts (e.g. Global latitude raw 0x1FFF = 8191:
// 8191 x 5400 / 8192 = 5399.3408 minutes = 89 degrees 59.3408 minutes).
#include <gtest/gtest.h>

#include <QTextStream>
#include <bit>
#include <vector>

#include "decoders/gps/gps_position_files.h"

namespace {

// The fields are the latitude hemisphere (1 is N), the longitude hemisphere (0 is W), the initial
// latitude and longitude degrees, and PRC. The hemispheres show in the FPS-1 and FPS-2 texts, the
// degrees only in FPS-2. A changed value here therefore breaks AgfA, AgfC and the FPS rows of
// several tables.
const TFPS DefaultFormat{1, 0, 60, 20, 0};

// PRC selects how a code is read: 0 Global, 1 FPS-1, 2 FPS-2, 3 fixed ID. The other fields stay at
// their defaults, so tests that use this differ in the reading alone.
TFPS WithPrc(uint8_t APrc)
{
    TFPS f = DefaultFormat;
    f.PRC = APrc;
    return f;
}

// A Global-format code with its sync bits set and the parity bit chosen so
// that the parity check passes (AValid) or fails.
TGpsCode Global(int ALat, int ALon, bool AValid = true, bool ANorth = true, bool AEast = true)
{
    // Each coordinate is 13 bits wide: the upper six go to bits 1 to 6 of its first byte, the
    // lower seven to bits 1 to 7 of its second. Bit 7 of the first byte holds the hemisphere. Bit
    // 0 is the sync bit in the first three bytes and stays clear in the fourth for the parity
    // step. Higher bits of ALat or ALon are dropped silently.
    TGpsCode c{uint8_t((ANorth ? 0x80 : 0) | (((ALat >> 7) & 0x3F) << 1) | 1), uint8_t(((ALat & 0x7F) << 1) | 1),
               uint8_t((AEast ? 0x80 : 0) | (((ALon >> 7) & 0x3F) << 1) | 1), uint8_t((ALon & 0x7F) << 1)};
    int bits = 0;
    for (uint8_t b : c)
        bits += std::popcount(b);
    // A code passes with an odd number of set bits. Bit 0 of the fourth byte is still clear here,
    // so setting it adds exactly one and flips the parity. Global(1, 1) gives 81 03 81 02 with 2 +
    // 2 + 2 + 1 = 7 bits, already odd, so a valid code needs no change, while an invalid one ends
    // in 03.
    if (((bits & 1) != 0) != AValid)
        c[3] |= 1;
    return c;
}
// The coordinates and sync bits equal those of the valid code; only the parity differs. The choice
// tests can thus tell a rejected code from one with another position.
TGpsCode Invalid(int ALat, int ALon) { return Global(ALat, ALon, false); }

// A fixed-ID code carrying AId in all three candidates.
TGpsCode Id(int AId, bool AValid = true)
{
    // The candidate sits in bits 1 to 7, above the sync bit, so AId must lie in 0..127 to survive
    // the cast.
    const uint8_t b = uint8_t((AId << 1) | 1);
    TGpsCode c{b, b, b, 0};
    int bits = 3 * std::popcount(b);
    // Three equal bytes have the parity of one. Id(4) uses byte 9 with two bits, six in all, so a
    // valid code needs the fourth byte's bit set; Id(0) uses byte 1, three bits in all, and is
    // valid without it.
    if (((bits & 1) != 0) != AValid)
        c[3] = 1;
    return c;
}

// The same bytes serve all formats: A1 shr 1 is 80, of which Global keeps the lower six bits, 16,
// and 16 shl 7 is 2048. The FPS formats keep all seven, which gives 10240.
const TGpsCode CodeA{0xFF, 0xFF, 0xA1, 0x00}; // Global N 8191 / E 2048, valid
const TGpsCode CodeC{0x81, 0x03, 0x81, 0x02}; // Global N 1 / E 1, valid

} // namespace

TEST(GpsPositionFiles, RawCoordinatesAndMinutesPerFormat)
{
    struct TCase {
        const char* Name;
        TGpsCode Code;
        TFPS Format;
        TGpsRawPosition Raw;
        double LatMinutes, LonMinutes;
    };
    // Raw lists latitude, longitude, north and east. The FPS formats have no hemisphere bits in
    // the code: bit 7 belongs to the 14-bit coordinate, so the flags must come from TFPS. In the
    // last row 81 shr 1 is 64, and 64 shl 7 plus 1 is 8193.
    const TCase cases[] = {
        // 8191 x 5400 / 8192, 2048 x 10800 / 8192
        {"Global max latitude", CodeA, WithPrc(0), {8191, 2048, 1, 1}, 5399.3408203125, 2700.0},
        // hemisphere bits clear: S, W; 13 bits only (bit 7 is the hemisphere)
        {"Global south west", {0x7F, 0xFF, 0x01, 0x02}, WithPrc(0), {8191, 1, 0, 0}, 5399.3408203125, 1.318359375},
        // (127 shl 7) or 127 = 16383; (80 shl 7) = 10240
        {"FPS-1", CodeA, WithPrc(1), {16383, 10240, 1, 0}, 16383 * 5400.0 / 16384, 6750.0},
        // 60 x 60 + 16383 x 600 / 16384; 20 x 60 + 10240 x 600 / 16384
        {"FPS-2", CodeA, WithPrc(2), {16383, 10240, 1, 0}, 3600 + 16383 * 600.0 / 16384, 1575.0},
        // hemispheres and initial degrees from the format
        {"FPS-2 other sector", CodeC, TFPS{0, 1, 10, 100, 2}, {8193, 8193, 0, 1}, 600 + 8193 * 600.0 / 16384,
         6000 + 8193 * 600.0 / 16384},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TGpsRawPosition raw = GpsRawPosition(c.Code, c.Format.PRC, c.Format);
        EXPECT_EQ(raw, c.Raw);
        // The conversion starts from the decoded value, not from c.Raw, so a decoding error shows
        // up in the minutes as well.
        EXPECT_DOUBLE_EQ(GpsLatitudeMinutes(raw.Latitude, c.Format.PRC, c.Format), c.LatMinutes);
        EXPECT_DOUBLE_EQ(GpsLongitudeMinutes(raw.Longitude, c.Format.PRC, c.Format), c.LonMinutes);
    }
}

TEST(GpsPositionFiles, CoordinateText)
{
    // Minutes is the magnitude in arc minutes; the sign is carried by Positive alone. Latitude
    // decides between the letters N/S with two degree digits and E/W with three.
    struct TCase {
        double Minutes;
        bool Latitude, Positive;
        char Point;
        const char* Expected;
    };
    // The minutes are split first and rounded to three decimals afterwards: 10798.6816 is 179 x 60
    // = 10740 plus 58.6816, printed as 17958.682. The fixed widths keep the columns aligned, hence
    // the padded zero row.
    const TCase cases[] = {
        {5399.3408203125, true, true, '.', "N8959.341"},  // 89 deg 59.3408 min
        {5399.3408203125, true, false, ',', "S8959,341"}, // comma mode
        {2700.0, false, true, '.', "E04500.000"},         // zero-padded to 9
        {1.318359375, false, false, '.', "W00001.318"},
        {0.0, true, true, '.', "N0000.000"},
        {10798.681640625, false, true, '.', "E17958.682"}, // Global longitude raw 8191
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expected);
        EXPECT_EQ(GpsCoordinateText(c.Minutes, c.Latitude, c.Positive, QLatin1Char(c.Point)),
                  QString::fromLatin1(c.Expected));
    }
}

TEST(GpsPositionFiles, IdParityAndErrorCode)
{
    struct TIdCase {
        TGpsCode Code;
        int Id;
        const char* Text;
    };
    // A candidate is a byte shifted right by one, and two equal ones decide the ID. Bytes 02 04 04
    // give 1, 2, 2 and so ID 2. Zero stands for no ID, whether no pair exists or the pair itself
    // is zero, and both print as dashes.
    const TIdCase ids[] = {
        {{0x0B, 0x0B, 0x05, 0}, 5, "5"},   // a = b
        {{0x02, 0x04, 0x04, 0}, 2, "2"},   // b = c
        {{0x02, 0x04, 0x02, 0}, 1, "1"},   // a = c
        {{0x81, 0x81, 0x00, 0}, 64, "64"}, // bit 0 is not part of the candidate
        {{0x02, 0x04, 0x06, 0}, 0, "----"},
        {{0x00, 0x00, 0x06, 0}, 0, "----"}, // a = b but 0
        {{0x01, 0x01, 0x01, 0}, 0, "----"},
    };
    for (const TIdCase& c : ids) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(GpsCodeId(c.Code), c.Id);
        EXPECT_EQ(GpsIdText(GpsCodeId(c.Code)), QString::fromLatin1(c.Text));
    }

    struct TParityCase {
        TGpsCode Code;
        bool Ok;
    };
    // The check counts the set bits of all four bytes and wants an odd sum, so an all-zero code
    // fails, and so does an all-ones code with its 32 bits. Clearing one bit of the latter leaves
    // 31, which passes.
    const TParityCase parities[] = {
        {CodeA, true},                    // 8 + 8 + 3 + 0 bits
        {{0, 0, 0, 0}, false},
        {{0x01, 0, 0, 0}, true},
        {{0xFF, 0xFF, 0xFF, 0xFF}, false},
        {{0xFF, 0xFF, 0xFF, 0xFE}, true},
    };
    for (const TParityCase& c : parities)
        EXPECT_EQ(GpsParityOk(c.Code), c.Ok) << int(c.Code[3]);

    struct TEcCase {
        TGpsCode Code;
        int B1;
        const char* Expected;
    };
    // The digits are independent and appended in rising order: 1 for a clear sync bit, 2 for a B1
    // below register 60, 3 for failed parity; 0 appears only when none applies. The last row has
    // all three: FE lacks bit 0, 99 is below 100, and 7 + 8 + 3 = 18 bits is even.
    const TEcCase ecs[] = {
        {CodeA, 200, "0"},
        {CodeA, 100, "0"},                    // equal to register 60 is not below it
        {{0x80, 0xFF, 0xA1, 0x01}, 200, "1"}, // G1 sync bit clear, parity odd
        {CodeC, 50, "2"},
        {{0xFF, 0xFF, 0xA1, 0x01}, 50, "23"}, // 20 bits: parity fails
        {{0xFE, 0xFF, 0xA1, 0x00}, 99, "123"},
    };
    for (const TEcCase& c : ecs) {
        SCOPED_TRACE(c.Expected);
        EXPECT_EQ(GpsErrorCodeText(c.Code, c.B1, 100), QString::fromLatin1(c.Expected));
    }
}

TEST(GpsPositionFiles, BitwiseVote)
{
    struct TCase {
        const char* Name;
        std::array<TGpsRawPosition, 3> In;
        TGpsRawPosition Out;
        int Agreement;
    };
    // A result bit is set when at least two inputs have it, so the voted value need not equal an
    // input: 1100, 1010 and 0110 give 1110. Agreement looks at whole coordinates instead: no equal
    // pair gives 0, a longitude pair alone 1, a pair in both 4. In the second row the voted
    // longitude 7 matches one input, which is still no pair.
    const TCase cases[] = {
        {"two of three per bit", {{{0b1100, 1, 1, 1}, {0b1010, 1, 1, 1}, {0b0110, 2, 1, 1}}}, {0b1110, 1, 1, 1}, 1},
        // the top coordinate bits and the hemispheres are voted too
        {"top bits and hemispheres",
         {{{0x3001, 5, 1, 0}, {0x2002, 6, 0, 0}, {0x1004, 7, 0, 1}}},
         {0x3000, 7, 0, 0},
         0},
        {"a latitude pair and a longitude pair", {{{10, 20, 0, 1}, {10, 30, 1, 1}, {11, 20, 1, 1}}}, {10, 20, 1, 1}, 4},
        {"nothing in common", {{{1, 2, 1, 1}, {2, 4, 1, 1}, {4, 8, 1, 1}}}, {0, 0, 1, 1}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TGpsVote v = GpsBitwiseVote(c.In);
        EXPECT_EQ(v.Position, c.Out);
        EXPECT_EQ(v.Agreement, c.Agreement);
    }
}

TEST(GpsPositionFiles, PositionChoiceByParityAndAgreement)
{
    // Lg tells whether the codes belong to the LG series. Valid counts the codes that pass the
    // parity check, while Agreement grades how well the codes considered match.
    struct TCase {
        const char* Name;
        std::vector<TGpsCode> Codes;
        bool Lg;
        int Valid, Agreement;
        TGpsRawPosition Position;
    };
    // With one or two codes a position always results, falling back to the first code if none is
    // valid. With three, only valid codes count: one is taken as it is, two yield the first of
    // them, and three yield an equal pair or, failing that, the bitwise vote. Lg matters in these
    // rows only when two codes share the latitude but not the longitude; their Agreement then
    // differs from that of HG.
    const TCase cases[] = {
        {"one code, invalid", {Invalid(1, 1)}, false, 0, 0, {1, 1, 1, 1}},
        {"two valid, equal", {Global(5, 9), Global(5, 9)}, false, 2, 2, {5, 9, 1, 1}},
        {"two valid, latitude equal: HG", {Global(5, 9), Global(5, 8)}, false, 2, 1, {5, 9, 1, 1}},
        {"two valid, latitude equal: LG", {Global(5, 9), Global(5, 8)}, true, 2, 0, {5, 9, 1, 1}},
        {"none valid, latitude equal: HG", {Invalid(5, 9), Invalid(5, 8)}, false, 0, 0, {5, 9, 1, 1}},
        {"none valid, latitude equal: LG", {Invalid(5, 9), Invalid(5, 8)}, true, 0, 1, {5, 9, 1, 1}},
        {"none valid, equal: HG", {Invalid(5, 9), Invalid(5, 9)}, false, 0, 2, {5, 9, 1, 1}},
        {"none valid, equal: LG", {Invalid(5, 9), Invalid(5, 9)}, true, 0, 2, {5, 9, 1, 1}},
        {"second of two valid", {Invalid(5, 9), Global(6, 7, true, false, true)}, false, 1, 0, {6, 7, 0, 1}},
        {"one valid of three", {Invalid(1, 1), Invalid(2, 2), Global(3, 3)}, false, 1, 0, {3, 3, 1, 1}},
        {"two valid of three, equal", {Global(4, 4), Invalid(9, 9), Global(4, 4)}, false, 2, 2, {4, 4, 1, 1}},
        {"two valid of three, differ", {Invalid(9, 9), Global(2, 2), Global(4, 4)}, false, 2, 0, {2, 2, 1, 1}},
        {"three equal", {Global(4, 4), Global(4, 4), Global(4, 4)}, false, 3, 3, {4, 4, 1, 1}},
        {"codes 1 and 3 equal", {Global(4, 4), Global(1, 1), Global(4, 4)}, false, 3, 2, {4, 4, 1, 1}},
        {"codes 2 and 3 equal", {Global(1, 1), Global(4, 4, true, false, false), Global(4, 4, true, false, false)},
         true, 3, 2, {4, 4, 0, 0}},
        {"three different: voted",
         {Global(0x1001, 0xF0), Global(0x1002, 0xF1), Global(0x0004, 0xF0)}, false, 3, 1, {0x1000, 0xF0, 1, 1}},
        // none to trust: no position (the two-code case falls back to code 1)
        {"three, none valid", {Invalid(4, 4), Invalid(4, 4), Invalid(4, 4)}, false, 0, 0, {0, 0, 0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // PRC 0 makes the 13-bit Global reading apply, the layout that Global() builds. Under an
        // FPS format the hemisphere bit would count as part of the coordinate and the expected
        // positions would not hold.
        const TGpsSeriesChoice ch = ChooseGpsPosition(c.Codes.data(), int(c.Codes.size()), c.Lg, WithPrc(0));
        // Total counts the received codes whether or not their parity passes, so it also stays at
        // three when no position is found.
        EXPECT_EQ(ch.Total, int(c.Codes.size()));
        EXPECT_EQ(ch.Valid, c.Valid);
        EXPECT_EQ(ch.Agreement, c.Agreement);
        EXPECT_EQ(ch.Position, c.Position);
    }
}

TEST(GpsPositionFiles, FixedIdChoice)
{
    struct TCase {
        const char* Name;
        std::vector<TGpsCode> Codes;
        int Valid, Agreement, Id;
    };
    // Zero means no ID and is passed over: 0 and 9 give 9, and 0, 2, 4 give 2, the first usable
    // one. Three equal zeros therefore earn no agreement. Three different IDs are not voted bit by
    // bit, as coordinates are.
    const TCase cases[] = {
        {"one, invalid", {Id(4, false)}, 0, 0, 4},
        {"two valid, equal", {Id(7), Id(7)}, 2, 2, 7},
        {"two valid, differ", {Id(0), Id(9)}, 2, 1, 9},
        {"none valid, differ", {Id(3, false), Id(5, false)}, 0, 0, 3},
        {"none valid, equal", {Id(3, false), Id(3, false)}, 0, 2, 3},
        {"second valid", {Id(3, false), Id(5)}, 1, 0, 5},
        {"three equal", {Id(6), Id(6), Id(6)}, 3, 3, 6},
        {"codes 2 and 3", {Id(1), Id(6), Id(6)}, 3, 2, 6},
        {"three zero", {Id(0), Id(0), Id(0)}, 3, 0, 0},
        {"three differ", {Id(0), Id(2), Id(4)}, 3, 0, 2},
        {"two valid of three", {Id(8), Id(2, false), Id(8)}, 2, 2, 8},
        {"three, none valid", {Id(1, false), Id(1, false), Id(1, false)}, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // PRC 3 is what switches the choice to IDs, so the result is read from Id here and not
        // from Position.
        const TGpsSeriesChoice ch = ChooseGpsPosition(c.Codes.data(), int(c.Codes.size()), false, WithPrc(3));
        EXPECT_EQ(ch.Valid, c.Valid);
        EXPECT_EQ(ch.Agreement, c.Agreement);
        EXPECT_EQ(ch.Id, c.Id);
    }
}

TEST(GpsPositionFiles, SeriesColumns)
{
    // Choice is filled in the order total, valid, agreement, position, ID. The ID counts only for
    // PRC 3 and the position only for the other formats.
    struct TCase {
        TGpsSeriesChoice Choice;
        uint8_t Prc;
        const char* Expected;
    };
    // An empty series prints 20 blanks, the width of a position, so that the columns after it stay
    // in place. Three codes without a valid one are a different case: Total is not zero, so the
    // zero position is printed, with S and W from its cleared flags.
    const TCase cases[] = {
        {{}, 0, " 0; 0; 0;                    "},
        {{}, 3, " 0; 0; 0;----"},
        {{1, 1, 0, {8191, 2048, 1, 1}, 0}, 0, " 1; 1; 0;N8959.341 E04500.000"},
        // FPS: hemispheres from the format (N, W), not from the position
        {{3, 3, 1, {16383, 10240, 0, 1}, 0}, 1, " 3; 3; 1;N8959.670 W11230.000"},
        {{3, 0, 0, {}, 0}, 0, " 3; 0; 0;S0000.000 W00000.000"},
        {{3, 2, 2, {}, 12}, 3, " 3; 2; 2;12"},
        {{3, 0, 0, {}, 0}, 3, " 3; 0; 0;----"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expected);
        EXPECT_EQ(GpsSeriesColumns(c.Choice, WithPrc(c.Prc), QLatin1Char(';'), QLatin1Char('.')),
                  QString::fromLatin1(c.Expected));
    }
}

TEST(GpsPositionFiles, FileHeads)
{
    const QChar sep = QLatin1Char(';');
    // The last argument chooses between separate date and time columns and one joined column. The
    // .POS head below is taken with false, which leaves no separator between Date and Time.
    EXPECT_EQ(GpsFileHead(TGpsFile::Gps, sep, true),
              QStringLiteral("MesNr;GPSNr;  Date  ;  Time  ;LC ;SApl;HR1;HRS;    GPS-dec    ;  GPS-hex  ;"
                             "      POSITION      ;EC"));
    EXPECT_EQ(GpsFileHead(TGpsFile::Pos, sep, false),
              QStringLiteral("MesNr;GPSNr;  Date    Time  ;HT;HP;HE;    HG-POSITION     ;LT;LP;LE;"
                             "    LG-POSITION     "));
    EXPECT_EQ(GpsFileHead(TGpsFile::Agf, QLatin1Char('\t'), true),
              QStringLiteral("MesNr\tGPSNr\t  Date  \t  Time  \tLC \t-Lati-GLOBAL-Long-\t-Lati- FPS1 -Long-\t"
                             "-Lati- FPS2 -Long-\t-- ID --"));
}

namespace {

// The dump as the converter serves it: values in order, the last one
// repeated past the end, and the read calls noted (S single, T three).
struct TDumpSource {
    std::vector<int> Values;
    size_t At = 0;
    std::string Calls;

    // At stops at the end of the values while the last one is repeated. Reading too far thus shows
    // in At only if the dump has spare values, which is why several dumps end in an extra 77.
    int Next() { return At < Values.size() ? Values[At++] : (Values.empty() ? 0 : Values.back()); }
};

// Everything a record leaves behind is returned together: the three file texts, the raised
// counters, the result flags and the dump source with its read position and call log.
struct TRecordRun {
    QString Gps, Pos, Agf;
    TGpsCounters Counters;
    TGpsRecordResult Result;
    TDumpSource Source;
};

TRecordRun RunRecord(int AMarker, std::vector<int> AValues, TFPS AFormat = DefaultFormat, bool ASeparate = true,
                     QChar APoint = QLatin1Char('.'))
{
    TRecordRun run;
    run.Source.Values = std::move(AValues);
    // Starting at 4 makes the record print attempt 5, which proves that the counter is raised
    // before the first line is written.
    run.Counters.GpsAttemptCount = 4;
    QTextStream gps(&run.Gps), pos(&run.Pos), agf(&run.Agf);
    TGpsRecordContext c;
    // The read functions must work on the source inside run and not on a copy, or the caller would
    // see neither the read position nor the call log.
    TDumpSource& src = run.Source;
    c.ReadSingle = [&src] {
        src.Calls += 'S';
        return src.Next();
    };
    // Three values are delivered per call and noted as a single T, so the log shows how the reads
    // are grouped and not just how many values were taken.
    c.ReadThree = [&src](int (&v)[3]) {
        src.Calls += 'T';
        for (int& x : v)
            x = src.Next();
    };
    c.MeasurementNumber = 12;
    c.DateText = QStringLiteral("14.12.26");
    c.TimeText = QStringLiteral("10:00:00");
    c.Separator = QLatin1Char(';');
    c.SeparateDateTime = ASeparate;
    c.DecimalPoint = APoint;
    c.Format = AFormat;
    // This is the limit for B1 in the error code: block A with 200 stays above it, block C with 50
    // falls below and gets the digit 2.
    c.MidRegister60 = 100;
    c.Gps = &gps;
    c.Pos = &pos;
    c.Agf = &agf;
    c.Counters = &run.Counters;
    // The first marker is handed over as an argument and not taken from the dump. The dump values,
    // and the Consumed numbers of the tests, start with what follows it.
    run.Result = ReadGpsRecord(AMarker, c);
    gps.flush();
    pos.flush();
    agf.flush();
    return run;
}

std::vector<int> Concat(std::initializer_list<std::vector<int>> AParts)
{
    // The parts are joined in the order given, so a call reads like the dump itself: block,
    // marker, block, marker.
    std::vector<int> all;
    for (const auto& p : AParts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Block A: B1 200, B2 150, code FF FF A1 00, SApl 1 x 256 + 44 = 300.
const std::vector<int> BlockA{200, 150, 255, 255, 161, 0, 1, 44};
// Block C: B1 50 (below register 60), B2 7, code 81 03 81 02, SApl 9.
const std::vector<int> BlockC{50, 7, 129, 3, 129, 2, 0, 9};

const QString F = QStringLiteral("   12;    5;14.12.26;10:00:00;"); // first line: number, attempt 5
// The blank columns have the widths of those in F. Only the first line of a record carries the
// number, attempt, date and time.
const QString L = QStringLiteral("     ;     ;        ;        ;"); // later lines
// After the marker the file lists SApl, B2 and B1, the reverse of their order in the dump. The
// code follows in decimal and in hex, then the position and the error code.
const QString GpsA = QStringLiteral(" 300;150;200;255 255 161   0;FF FF A1 00;N8959.341 E04500.000;0\r\n");
const QString GpsC = QStringLiteral("   9;  7; 50;129   3 129   2;81 03 81 02;N0000.659 E00001.318;2\r\n");
// Global, FPS-1 (N, W), FPS-2 (60 / 20 degrees), ID
const QString AgfA = QStringLiteral("N8959.341  E04500.000;N8959.670  W11230.000;N6959.963  W02615.000;127\r\n");
// For FPS-1, 8193 x 5400 / 16384 = 2700.330 minutes, or 45 degrees 0.330. For FPS-2, 600 x 8193 /
// 16384 = 300.037 minutes is added to 60 and 20 degrees. The ID candidates are 64, 1 and 64, so
// the first and third decide.
const QString AgfC = QStringLiteral("N0000.659  E00001.318;N4500.330  W09000.659;N6500.037  W02500.037;64\r\n");
// The .GPS and .POS files put one space between latitude and longitude; the .AGF file uses two.
const QString PosA = QStringLiteral("N8959.341 E04500.000");
const QString NoSeries = QStringLiteral(" 0; 0; 0;                    ");

} // namespace

TEST(GpsPositionFiles, Records)
{
    // Dump excludes the first marker, and Consumed is the number of its values that the record may
    // use. A code costs nine values with its marker: three LG codes, the last under 133, take 3 x
    // 9 = 27 and need no end marker.
    struct TCase {
        const char* Name;
        int Marker;
        std::vector<int> Dump;
        QString Gps, Agf, Pos;
        bool CodeRead, LgExpected, Good;
        size_t Consumed;
        // counters raised: sound detection, HG codes, LG codes, good markers, positions
        int Sound, Hg, Lg, GoodLc, Positions;
    };
    // F belongs to the first line of the record, not of each file: if the first marker brings no
    // code, as with 4, the .GPS file has used F already and the .AGF file starts with L. The .POS
    // line always starts with F but is written only if a code was read. Positions rises once per
    // record, even with both HG and LG codes.
    const TCase cases[] = {
        {"no sound", 0, {77}, F + "  0\r\n", "", "", false, false, false, 0, 0, 0, 0, 0, 0},
        {"one HG code", 21, Concat({BlockA, {5}}), F + " 21;" + GpsA + L + "  5\r\n", F + " 21;" + AgfA,
         F + " 1; 1; 0;" + PosA + ";" + NoSeries + "\r\n", true, false, false, 9, 1, 1, 0, 0, 1},
        {"LG announced, none received", 2, {12, 77}, F + "  2\r\n" + L + " 12\r\n", "", "", false, true, false, 1, 1,
         0, 0, 0, 0},
        {"three HG codes, 2 and 3 equal", 21, Concat({BlockC, {22}, BlockA, {23}, BlockA, {10}}),
         F + " 21;" + GpsC + L + " 22;" + GpsA + L + " 23;" + GpsA + L + " 10\r\n",
         F + " 21;" + AgfC + L + " 22;" + AgfA + L + " 23;" + AgfA, F + " 3; 3; 2;" + PosA + ";" + NoSeries + "\r\n",
         true, true, false, 27, 1, 3, 0, 0, 1},
        {"HG and LG, good end marker", 21, Concat({BlockA, {6, 31}, BlockC, {115}}),
         F + " 21;" + GpsA + L + "  6\r\n" + L + " 31;" + GpsC + L + "115\r\n", F + " 21;" + AgfA + L + " 31;" + AgfC,
         F + " 1; 1; 0;" + PosA + "; 1; 1; 0;N0000.659 E00001.318\r\n", true, true, true, 19, 1, 1, 1, 1, 1},
        {"three LG codes, 1 and 3 equal, 133", 4, Concat({{31}, BlockA, {32}, BlockC, {133}, BlockA}),
         F + "  4\r\n" + L + " 31;" + GpsA + L + " 32;" + GpsC + L + "133;" + GpsA,
         L + " 31;" + AgfA + L + " 32;" + AgfC + L + "133;" + AgfA, F + NoSeries + "; 3; 3; 2;" + PosA + "\r\n", true,
         true, true, 27, 1, 0, 3, 1, 1},
        // Wrong markers end the record; the .AGF line is ended too.
        {"wrong first marker", 9, {77}, F + "  9;  9;Wrong LC, expected 0,1,2,3,4 or 21\r\n", F + "  9;\r\n", "", false,
         false, false, 0, 1, 0, 0, 0, 0},
        {"wrong marker after a code", 21, Concat({BlockA, {9, 77}}),
         F + " 21;" + GpsA + L + "  9;  9;Wrong LC, expected 5,105,6 or 22\r\n", F + " 21;" + AgfA + L + "  9;\r\n",
         F + " 1; 1; 0;" + PosA + ";" + NoSeries + "\r\n", true, false, false, 9, 1, 1, 0, 0, 1},
        {"wrong marker after two codes", 21, Concat({BlockA, {22}, BlockA, {9}}),
         F + " 21;" + GpsA + L + " 22;" + GpsA + L + "  9;  9;Wrong LC, expected 7,8 or 23\r\n",
         F + " 21;" + AgfA + L + " 22;" + AgfA + L + "  9;\r\n", F + " 2; 2; 2;" + PosA + ";" + NoSeries + "\r\n", true,
         false, false, 18, 1, 2, 0, 0, 1},
        {"wrong LG marker", 2, {50, 77},
         F + "  2\r\n" + L + " 50; 50;Wrong LC, expected 10,110,11,111,12,112,13,113,14,114 or 31\r\n", L + " 50;\r\n",
         "", false, true, false, 1, 1, 0, 0, 0, 0},
        {"wrong marker after an LG code", 4, Concat({{31}, BlockC, {140}}),
         F + "  4\r\n" + L + " 31;" + GpsC + L + "140;140;Wrong LC, expected 15,115,16,116 or 32\r\n",
         L + " 31;" + AgfC + L + "140;\r\n", F + NoSeries + "; 1; 1; 0;N0000.659 E00001.318\r\n", true, true, false,
         10, 1, 0, 1, 0, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case runs with fresh texts and counters in the Global format with separate date and
        // time columns, so the cases do not depend on their order.
        const TRecordRun run = RunRecord(c.Marker, c.Dump);
        EXPECT_EQ(run.Gps, c.Gps);
        EXPECT_EQ(run.Agf, c.Agf);
        EXPECT_EQ(run.Pos, c.Pos);
        EXPECT_EQ(run.Result.CodeRead, c.CodeRead);
        EXPECT_EQ(run.Result.LgExpected, c.LgExpected);
        EXPECT_EQ(run.Result.GoodCode, c.Good);
        EXPECT_EQ(run.Source.At, c.Consumed) << "the record must end where its last item ends";
        // An attempt counts for every marker, including 0 for no sound and a wrong one, whereas
        // the sound detection counter stays unchanged for marker 0.
        EXPECT_EQ(run.Counters.GpsAttemptCount, 5);
        EXPECT_EQ(run.Counters.GpsSoundDetectionCount, c.Sound);
        EXPECT_EQ(run.Counters.GpsHgCodeCount, c.Hg);
        EXPECT_EQ(run.Counters.GpsLgCodeCount, c.Lg);
        EXPECT_EQ(run.Counters.GpsGoodLcCount, c.GoodLc);
        EXPECT_EQ(run.Counters.GpsReadPositionCount, c.Positions);
    }
}

TEST(GpsPositionFiles, BlockIsReadInTheConvertersPageCheckSteps)
{
    // B1, B2 alone; G1..G3 together; G4 and SApl together; then the end marker.
    const TRecordRun run = RunRecord(21, Concat({BlockA, {5}}));
    // The total is 1 + 1 + 3 + 3 + 1 = 9 values, which Consumed also covers; only the log can
    // reveal a different grouping of the same nine.
    EXPECT_EQ(run.Source.Calls, "SSTTS");
}

TEST(GpsPositionFiles, RecordPositionColumnFollowsTheFormat)
{
    struct TCase {
        uint8_t Prc;
        const char* Position;
        const char* HgPosition;
    };
    // One block A is read in three ways. As an ID its candidates are 127, 127 and 80, so the first
    // two agree on 127.
    const TCase cases[] = {
        {1, "N8959.670 W11230.000", "N8959.670 W11230.000"},
        {2, "N6959.963 W02615.000", "N6959.963 W02615.000"},
        {3, "127", "127"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Position);
        const TRecordRun run = RunRecord(21, Concat({BlockA, {5}}), WithPrc(c.Prc));
        EXPECT_EQ(run.Gps, F + " 21; 300;150;200;255 255 161   0;FF FF A1 00;" + c.Position + ";0\r\n" + L + "  5\r\n");
        // The LG series is empty here, and its placeholder follows the format too: dashes for an
        // ID, blanks for a position.
        const QString lg = c.Prc == 3 ? QStringLiteral(" 0; 0; 0;----") : NoSeries;
        EXPECT_EQ(run.Pos, F + " 1; 1; 0;" + c.HgPosition + ";" + lg + "\r\n");
    }
}

TEST(GpsPositionFiles, RecordWithJoinedDateTimeAndDecimalComma)
{
    // The joined column puts a space between date and time and is blanked as one column on later
    // lines. The decimal comma applies to the coordinates in both files, while the semicolon
    // remains the separator, so the columns can still be told apart.
    const TRecordRun run = RunRecord(21, Concat({BlockA, {5}}), DefaultFormat, false, QLatin1Char(','));
    EXPECT_EQ(run.Gps, QStringLiteral("   12;    5;14.12.26 10:00:00; 21; 300;150;200;255 255 161   0;FF FF A1 00;"
                                      "N8959,341 E04500,000;0\r\n"
                                      "     ;     ;                 ;  5\r\n"));
    EXPECT_EQ(run.Agf, QStringLiteral("   12;    5;14.12.26 10:00:00; 21;N8959,341  E04500,000;N8959,670  W11230,000;"
                                      "N6959,963  W02615,000;127\r\n"));
}
