/*
 * Decodes one GPS record of a recorder dump, line code by line code, and turns its four-byte
 * receive codes into text lines for up to three output files. ReadGpsRecord runs a single-use
 * reader that follows the line codes through an HG series of up to three codes and, when the codes
 * call for it, an LG series of up to three more. Each code is written out as it is read and also
 * kept; at the end ChooseGpsPosition weighs the kept codes by parity and agreement for one summary
 * line. The dump is consumed strictly in order through the context's callbacks, so the values
 * taken on each path decide where reading continues.
 */
#include "decoders/gps/gps_position_files.h"

#include <bit>
#include <cmath>

#include "foundation/text_util.h"

namespace {

const QString LineEnd = QStringLiteral("\r\n");

// The data format's decimal-point mode as the number formatter takes it.
int DecimalMode(QChar ADecimalPoint)
{
    // Only a comma selects mode 0; every other character is treated like a point.
    return ADecimalPoint == QLatin1Char(',') ? 0 : 1;
}

// A format byte outside the four known ones decodes as Global, the
// recorder's own format, rather than as nothing at all.
uint8_t PositionFormat(uint8_t APrc)
{
    // GpsPrcFixedId also becomes Global here, so code that handles identifiers has to test the
    // unmapped PRC first.
    return APrc == GpsPrcFps1 || APrc == GpsPrcFps2 ? APrc : uint8_t(GpsPrcGlobal);
}

bool SameCoordinates(const TGpsRawPosition& A, const TGpsRawPosition& B)
{
    // Hemispheres take no part: codes whose raw coordinates match count as the same even when the
    // hemisphere bytes differ.
    return A.Latitude == B.Latitude && A.Longitude == B.Longitude;
}

bool OneCoordinateSame(const TGpsRawPosition& A, const TGpsRawPosition& B)
{
    return A.Latitude == B.Latitude || A.Longitude == B.Longitude;
}

// Agreement of two codes: 2 both coordinates, 1 one of them (when AOneCounts), else 0.
int PairAgreement(const TGpsRawPosition& A, const TGpsRawPosition& B, bool AOneCounts)
{
    if (SameCoordinates(A, B))
        return 2;
    return AOneCounts && OneCoordinateSame(A, B) ? 1 : 0;
}

int FirstNonZero(int A, int B)
{
    // Zero stands for "no identifier" throughout, so it never wins over a known one.
    return A != 0 ? A : B;
}

// Two valid fixed-ID codes: the ID when they agree, else the first one known.
void ChooseOfTwoValidIds(int A, int B, TGpsSeriesChoice& AChoice)
{
    // The non-zero test keeps two codes without an identifier from counting as agreement 2; they
    // take the else branch and give agreement 1 with Id 0.
    if (A == B && A != 0) {
        AChoice.Agreement = 2;
        AChoice.Id = A;
    } else {
        AChoice.Agreement = 1;
        AChoice.Id = FirstNonZero(A, B);
    }
}

// Fills only Id and Agreement; a branch that sets no agreement relies on the 0 a fresh
// TGpsSeriesChoice starts with. AValidCount must equal the number of true flags in AValid, because
// the branches below use it to size their work.
void ChooseId(const TGpsCode* ACodes, int ACount, const bool* AValid, int AValidCount, TGpsSeriesChoice& AChoice)
{
    int ids[3] = {};
    for (int k = 0; k < ACount; ++k)
        ids[k] = GpsCodeId(ACodes[k]);
    if (ACount == 1) {
        AChoice.Id = ids[0];
        return;
    }
    if (ACount == 2) {
        if (AValidCount == 2) {
            ChooseOfTwoValidIds(ids[0], ids[1], AChoice);
        } else if (AValidCount == 1) {
            // The valid code wins even if it carries no identifier; the other one is not
            // consulted.
            AChoice.Id = AValid[0] ? ids[0] : ids[1];
        } else if (ids[0] == ids[1] && ids[0] != 0) {
            // Two codes that both fail parity still back each other when they carry the same
            // identifier, so this pair is rated 2 as well.
            AChoice.Agreement = 2;
            AChoice.Id = ids[0];
        } else {
            AChoice.Id = FirstNonZero(ids[0], ids[1]);
        }
        return;
    }
    // Three codes.
    if (AValidCount == 1) {
        for (int k = 0; k < 3; ++k)
            if (AValid[k])
                AChoice.Id = ids[k];
    } else if (AValidCount == 2) {
        // Exactly two flags are set in this branch, so n cannot run past the array. The dump order
        // is kept, which makes the earlier code win when the two differ.
        int valid[2] = {};
        int n = 0;
        for (int k = 0; k < 3; ++k)
            if (AValid[k])
                valid[n++] = ids[k];
        ChooseOfTwoValidIds(valid[0], valid[1], AChoice);
    } else if (AValidCount == 3) {
        // Pairs are tried in the order 1-2, 1-3, 2-3, each needing a non-zero identifier.
        // Identifiers 0, 0, 57 therefore match no pair and end in the last branch with Id 57 and
        // agreement 0.
        if (ids[0] == ids[1] && ids[1] == ids[2] && ids[0] != 0) {
            AChoice.Agreement = 3;
            AChoice.Id = ids[0];
        } else if (ids[0] == ids[1] && ids[0] != 0) {
            AChoice.Agreement = 2;
            AChoice.Id = ids[0];
        } else if (ids[0] == ids[2] && ids[0] != 0) {
            AChoice.Agreement = 2;
            AChoice.Id = ids[0];
        } else if (ids[1] == ids[2] && ids[1] != 0) {
            AChoice.Agreement = 2;
            AChoice.Id = ids[1];
        } else {
            AChoice.Id = FirstNonZero(FirstNonZero(ids[0], ids[1]), ids[2]);
        }
    }
    // None valid of three: no identifier.
}

// Fills Position and, where codes are compared, Agreement. With one or two codes a position always
// comes out, valid or not; with three codes at least one must pass the parity check.
void ChooseCoordinates(const TGpsRawPosition* APos, int ACount, const bool* AValid, int AValidCount, bool ALgSeries,
                       TGpsSeriesChoice& AChoice)
{
    if (ACount == 1) {
        AChoice.Position = APos[0];
        return;
    }
    if (ACount == 2) {
        if (AValidCount == 2) {
            AChoice.Position = APos[0];
            // The LG flag is negated here: one shared coordinate earns agreement 1 in the HG
            // series, while LG needs both coordinates for anything above 0. The branch for two
            // invalid codes applies it the other way round.
            AChoice.Agreement = PairAgreement(APos[0], APos[1], !ALgSeries);
        } else if (AValidCount == 1) {
            AChoice.Position = AValid[0] ? APos[0] : APos[1];
        } else {
            // Neither passes the parity check: code 1 all the same, the
            // agreement telling how far the second one backs it.
            AChoice.Position = APos[0];
            AChoice.Agreement = PairAgreement(APos[0], APos[1], ALgSeries);
        }
        return;
    }
    // Three codes.
    if (AValidCount == 1) {
        for (int k = 0; k < 3; ++k)
            if (AValid[k])
                AChoice.Position = APos[k];
    } else if (AValidCount == 2) {
        const TGpsRawPosition* valid[2] = {};
        int n = 0;
        for (int k = 0; k < 3; ++k)
            if (AValid[k])
                valid[n++] = &APos[k];
        AChoice.Position = *valid[0];
        // One shared coordinate counts for nothing here, so a pair picked out of three codes rates
        // either 2 or 0.
        AChoice.Agreement = SameCoordinates(*valid[0], *valid[1]) ? 2 : 0;
    } else if (AValidCount == 3) {
        const bool same12 = SameCoordinates(APos[0], APos[1]);
        const bool same13 = SameCoordinates(APos[0], APos[2]);
        const bool same23 = SameCoordinates(APos[1], APos[2]);
        // Equality with the first code on both sides implies that codes 2 and 3 match too, so
        // same23 need not be tested.
        if (same12 && same13) {
            AChoice.Position = APos[0];
            AChoice.Agreement = 3;
        } else if (same12 || same13) {
            // Whichever pair matched, the first code belongs to it and can stand for both.
            AChoice.Position = APos[0];
            AChoice.Agreement = 2;
        } else if (same23) {
            AChoice.Position = APos[1];
            AChoice.Agreement = 2;
        } else {
            // No two codes match as a whole, yet single coordinates may still do so; the vote
            // works on each coordinate separately and rates the result itself.
            const TGpsVote vote = GpsBitwiseVote({APos[0], APos[1], APos[2]});
            AChoice.Position = vote.Position;
            AChoice.Agreement = vote.Agreement;
        }
    }
    // None valid of three: no position is trusted, coordinates stay 0.
}

// Reads one GPS record from the dump and writes its lines.
class TGpsRecordReader {
public:
    // Without counters in the context the reader counts into its own copy, so the increments below
    // need no null test.
    explicit TGpsRecordReader(TGpsRecordContext& AContext)
        : C(AContext), Counters(AContext.Counters ? *AContext.Counters : LocalCounters)
    {
    }

    TGpsRecordResult Read(int AFirstMarker);

private:
    struct TBlock {
        int B1 = 0, B2 = 0, SApl = 0;
        TGpsCode Code{};
    };

    TGpsRecordContext& C;
    // Must stay declared before Counters, which may be bound to it. For the same reason the reader
    // is not to be copied: the copy's reference would still point at the source object's counters.
    TGpsCounters LocalCounters;
    TGpsCounters& Counters;
    TGpsRecordResult Result;
    bool FirstLineWritten = false;
    // Kept after the first line because the .POS line is written last but has to show the same
    // measurement number, attempt number and time.
    QString FirstPrefix;
    // Three slots per series suffice because the marker sequences in Read and ReadLgSeries allow
    // no fourth code; CodePart itself does not check the index.
    TGpsCode Hg[3]{}, Lg[3]{};
    int HgCount = 0, LgCount = 0;

    QString Prefix();
    // A null stream simply leaves that file out, while the dump is still read and counted in full.
    void WriteGps(const QString& AText) { if (C.Gps) *C.Gps << AText; }
    void WriteAgf(const QString& AText) { if (C.Agf) *C.Agf << AText; }
    int ReadMarker() { return C.ReadSingle(); }
    void NoteGoodMarker(int AMarker);
    void ClosingLine(int AMarker);
    void WrongMarkerLine(int AMarker, const char* AExpected);
    void CodePart(int AMarker, bool ALgSeries);
    TBlock ReadBlock();
    void BlockColumns(const TBlock& ABlock);
    void ReadLgSeries();
    void PosLine();
};

// Gives the leading columns of an output line. Only the first call in a record returns the real
// values, later ones return blanks of the same layout, so call it once per line and reuse the text
// when two files share it. GpsAttemptCount must already include this record.
QString TGpsRecordReader::Prefix()
{
    const QChar sep = C.Separator;
    if (!FirstLineWritten) {
        FirstLineWritten = true;
        FirstPrefix = IntToStrWidth(5, C.MeasurementNumber) + sep + IntToStrWidth(5, Counters.GpsAttemptCount) + sep;
        if (C.SeparateDateTime)
            FirstPrefix += C.DateText + sep + C.TimeText + sep;
        else
            FirstPrefix += C.DateText + QLatin1Char(' ') + C.TimeText + sep;
        return FirstPrefix;
    }
    QString later = Spaces(5) + sep + Spaces(5) + sep;
    // The blanks match eight characters each for date and time, or 17 for both with the space
    // between them (8 + 1 + 8).
    if (C.SeparateDateTime)
        later += Spaces(8) + sep + Spaces(8) + sep;
    else
        later += Spaces(17) + sep;
    return later;
}

void TGpsRecordReader::NoteGoodMarker(int AMarker)
{
    // These are the accepted codes above 100, each the counterpart of one lower by 100: 105 for 5,
    // 110 to 118 for 10 to 18, 133 for 33. There is none for 6 or 8.
    const bool good = AMarker == 105 || AMarker == 107 || (AMarker >= 110 && AMarker <= 118) || AMarker == 133;
    if (good) {
        ++Counters.GpsGoodLcCount;
        Result.GoodCode = true;
    }
}

// Writes a marker that carries no block. It goes to the .GPS file only, as there is no code to
// show in the .AGF file.
void TGpsRecordReader::ClosingLine(int AMarker)
{
    NoteGoodMarker(AMarker);
    WriteGps(Prefix() + IntToStrWidth(3, AMarker) + LineEnd);
}

// Reports an unexpected marker. No further values are read after it, and the callers then leave
// their series, so codes collected so far still reach the .POS line.
void TGpsRecordReader::WrongMarkerLine(int AMarker, const char* AExpected)
{
    const QString line = Prefix() + IntToStrWidth(3, AMarker) + C.Separator;
    QString shown = QString::number(AMarker);
    PadLeftSpaces(3, shown);
    WriteGps(line + shown + C.Separator + QStringLiteral("Wrong LC, expected ") + QLatin1String(AExpected) + LineEnd);
    // Ended here so that the next record's first code starts a line of its own.
    WriteAgf(line + LineEnd);
}

TGpsRecordReader::TBlock TGpsRecordReader::ReadBlock()
{
    // Takes exactly eight values: B1, B2, four code bytes, then SApl high byte first (1 and 44
    // give 300). The split into single and triple reads matters, since the page check runs after
    // each single value but only once per triple.
    TBlock block;
    block.B1 = C.ReadSingle();
    block.B2 = C.ReadSingle();
    int three[3] = {};
    C.ReadThree(three);
    for (int k = 0; k < 3; ++k)
        block.Code[k] = uint8_t(three[k]);
    C.ReadThree(three);
    // The fourth code byte arrives as the first value of the second triple; the other two form
    // SApl.
    block.Code[3] = uint8_t(three[0]);
    block.SApl = (three[1] & 0xFF) * 256 + (three[2] & 0xFF);
    return block;
}

void TGpsRecordReader::BlockColumns(const TBlock& ABlock)
{
    const QChar sep = C.Separator;
    const TGpsCode& g = ABlock.Code;
    const TFPS& f = C.Format;

    QString dec, hex;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            dec += QLatin1Char(' ');
            hex += QLatin1Char(' ');
        }
        dec += IntToStrWidth(3, g[k]);
        hex += QStringLiteral("%1").arg(g[k], 2, 16, QLatin1Char('0')).toUpper();
    }
    const int id = GpsCodeId(g);
    QString position;
    // The unmapped PRC is tested, because PositionFormat would turn the fixed-ID format into
    // Global and print coordinates instead of an identifier.
    if (f.PRC == GpsPrcFixedId) {
        position = GpsIdText(id);
    } else {
        const uint8_t prc = PositionFormat(f.PRC);
        position = GpsPositionText(GpsRawPosition(g, prc, f), prc, f, C.DecimalPoint);
    }
    // Completes the line that CodePart began. B2 goes before B1, and the column order has to stay
    // in step with GpsFileHead.
    WriteGps(IntToStrWidth(4, ABlock.SApl) + sep + IntToStrWidth(3, ABlock.B2) + sep + IntToStrWidth(3, ABlock.B1) +
             sep + dec + sep + hex + sep + position + sep + GpsErrorCodeText(g, ABlock.B1, C.MidRegister60) + LineEnd);

    // All formats side by side, so a wrongly set format can be spotted.
    QString agf;
    for (uint8_t prc : {uint8_t(GpsPrcGlobal), uint8_t(GpsPrcFps1), uint8_t(GpsPrcFps2)}) {
        const TGpsRawPosition p = GpsRawPosition(g, prc, f);
        agf += GpsCoordinateText(GpsLatitudeMinutes(p.Latitude, prc, f), true, p.NorthSouth != 0, C.DecimalPoint) +
               QStringLiteral("  ") +
               GpsCoordinateText(GpsLongitudeMinutes(p.Longitude, prc, f), false, p.EastWest != 0, C.DecimalPoint) +
               sep;
    }
    WriteAgf(agf + GpsIdText(id) + LineEnd);
}

// Handles a marker that announces a block: counts it, reads the eight values, writes both lines
// and keeps the code for PosLine. The marker itself must already have been read.
void TGpsRecordReader::CodePart(int AMarker, bool ALgSeries)
{
    NoteGoodMarker(AMarker);
    Result.CodeRead = true;
    if (ALgSeries)
        ++Counters.GpsLgCodeCount;
    else
        ++Counters.GpsHgCodeCount;
    const TBlock block = ReadBlock();
    // One prefix serves both files; a second Prefix() call would give the .AGF line blank leading
    // columns.
    const QString line = Prefix() + IntToStrWidth(3, AMarker) + C.Separator;
    WriteGps(line);
    WriteAgf(line);
    BlockColumns(block);
    if (ALgSeries)
        Lg[LgCount++] = block.Code;
    else
        Hg[HgCount++] = block.Code;
}

// Follows the LG series: 31, 32 and 33 (or 133) each bring a block, and other accepted markers end
// the series early. For example 31, block, 32, block, 17 yields two codes. After a third code no
// closing marker is read.
void TGpsRecordReader::ReadLgSeries()
{
    int m = ReadMarker();
    // The series may close before its first code, which leaves LgCount at 0.
    if ((m >= 10 && m <= 14) || (m >= 110 && m <= 114)) {
        ClosingLine(m);
        return;
    }
    if (m != 31) {
        WrongMarkerLine(m, "10,110,11,111,12,112,13,113,14,114 or 31");
        return;
    }
    CodePart(m, true);
    m = ReadMarker();
    if (m == 15 || m == 16 || m == 115 || m == 116) {
        ClosingLine(m);
        return;
    }
    if (m != 32) {
        WrongMarkerLine(m, "15,115,16,116 or 32");
        return;
    }
    CodePart(m, true);
    // 133 brings a block just like 33, and additionally counts as a good line code through
    // CodePart.
    m = ReadMarker();
    if (m == 17 || m == 18 || m == 117 || m == 118)
        ClosingLine(m);
    else if (m == 33 || m == 133)
        CodePart(m, true);
    else
        WrongMarkerLine(m, "17,117,18,118 or 33");
}

// Writes the one summary line of the record. An empty series is fine: it gives zero counts and a
// blank position. FirstPrefix is filled by then, since CodePart writes a line before any code is
// stored.
void TGpsRecordReader::PosLine()
{
    if (!C.Pos)
        return;
    const TGpsSeriesChoice hg = ChooseGpsPosition(Hg, HgCount, false, C.Format);
    const TGpsSeriesChoice lg = ChooseGpsPosition(Lg, LgCount, true, C.Format);
    *C.Pos << FirstPrefix + GpsSeriesColumns(hg, C.Format, C.Separator, C.DecimalPoint) + C.Separator +
                  GpsSeriesColumns(lg, C.Format, C.Separator, C.DecimalPoint) + LineEnd;
}

// Walks the HG series and decides whether an LG series follows. A typical path is 21, block, 22,
// block, 8, which gives two HG codes and then goes on to ReadLgSeries.
TGpsRecordResult TGpsRecordReader::Read(int AFirstMarker)
{
    const int m = AFirstMarker;
    bool lgExpected = false;
    ++Counters.GpsAttemptCount;
    // Marker 0 counts as an attempt but not as a sound detection.
    if (m != 0)
        ++Counters.GpsSoundDetectionCount;
    // Both markers mean that no HG code came but an LG series still follows.
    if (m == 2 || m == 4)
        lgExpected = true;

    if (m >= 0 && m <= 4) {
        ClosingLine(m);
    } else if (m == 21) {
        CodePart(m, false);
        const int m2 = ReadMarker();
        if (m2 == 5 || m2 == 6 || m2 == 105) {
            ClosingLine(m2);
            lgExpected = m2 == 6;
        } else if (m2 == 22) {
            CodePart(m2, false);
            const int m3 = ReadMarker();
            if (m3 == 7 || m3 == 8 || m3 == 107) {
                ClosingLine(m3);
                lgExpected = m3 == 8;
            } else if (m3 == 23) {
                CodePart(m3, false);
                // A complete HG series has no closing marker; the next value already belongs to
                // the LG series.
                lgExpected = true;
            } else {
                WrongMarkerLine(m3, "7,8 or 23");
            }
        } else {
            WrongMarkerLine(m2, "5,105,6 or 22");
        }
    } else {
        WrongMarkerLine(m, "0,1,2,3,4 or 21");
    }

    // After a wrong HG marker lgExpected is still false, so the reader does not take further
    // values as LG markers.
    if (lgExpected) {
        Result.LgExpected = true;
        ReadLgSeries();
    }
    // An LG code alone is enough: first marker 2 followed by 31 gives a .POS line with an empty HG
    // part.
    if (Result.CodeRead) {
        ++Counters.GpsReadPositionCount;
        PosLine();
    }
    return Result;
}

} // namespace

TGpsRecordResult ReadGpsRecord(int AFirstMarker, TGpsRecordContext& AContext)
{
    // A fresh reader per record starts with empty code arrays and an unused first prefix.
    return TGpsRecordReader(AContext).Read(AFirstMarker);
}

// The columns must follow the order in which Prefix, BlockColumns and GpsSeriesColumns write
// theirs; the first three are common to all files.
QString GpsFileHead(TGpsFile AFile, QChar ASeparator, bool ASeparateDateTime)
{
    const QString sep(ASeparator);
    const QString dateTime = ASeparateDateTime ? QStringLiteral("  Date  ") + sep + QStringLiteral("  Time  ")
                                               : QStringLiteral("  Date    Time  ");
    QStringList columns{QStringLiteral("MesNr"), QStringLiteral("GPSNr"), dateTime};
    switch (AFile) {
    case TGpsFile::Gps:
        columns << QStringLiteral("LC ") << QStringLiteral("SApl") << QStringLiteral("HR1") << QStringLiteral("HRS")
                << QStringLiteral("    GPS-dec    ") << QStringLiteral("  GPS-hex  ")
                << QStringLiteral("      POSITION      ") << QStringLiteral("EC");
        break;
    case TGpsFile::Pos:
        columns << QStringLiteral("HT") << QStringLiteral("HP") << QStringLiteral("HE")
                << QStringLiteral("    HG-POSITION     ") << QStringLiteral("LT") << QStringLiteral("LP")
                << QStringLiteral("LE") << QStringLiteral("    LG-POSITION     ");
        break;
    case TGpsFile::Agf:
        columns << QStringLiteral("LC ") << QStringLiteral("-Lati-GLOBAL-Long-") << QStringLiteral("-Lati- FPS1 -Long-")
                << QStringLiteral("-Lati- FPS2 -Long-") << QStringLiteral("-- ID --");
        break;
    }
    return columns.join(sep);
}

// Bit 0 of each byte is dropped, leaving seven bits. Global gives bit 7 of the first byte to the
// hemisphere, so 13 bits remain (0 to 8191); FPS uses all 14 (0 to 16383). Bytes 0x83 and 0x05
// give latitude 130 north in Global, but 8322 in FPS.
TGpsRawPosition GpsRawPosition(const TGpsCode& ACode, uint8_t APrc, const TFPS& AFormat)
{
    TGpsRawPosition p;
    if (PositionFormat(APrc) == GpsPrcGlobal) {
        p.Latitude = (((ACode[0] >> 1) & 0x3F) << 7) | (ACode[1] >> 1);
        p.Longitude = (((ACode[2] >> 1) & 0x3F) << 7) | (ACode[3] >> 1);
        p.NorthSouth = (ACode[0] & 0x80) ? 1 : 0;
        p.EastWest = (ACode[2] & 0x80) ? 1 : 0;
    } else {
        p.Latitude = ((ACode[0] >> 1) << 7) | (ACode[1] >> 1);
        p.Longitude = ((ACode[2] >> 1) << 7) | (ACode[3] >> 1);
        p.NorthSouth = AFormat.NS;
        p.EastWest = AFormat.EW;
    }
    return p;
}

// Global and FPS1 spread 90 degrees (5400 minutes) over the raw range. FPS2 covers only a
// 10-degree window (600 minutes) starting at BK degrees: raw 8192 with BK 50 gives 3000 + 300 =
// 3300 minutes, or 55 degrees.
double GpsLatitudeMinutes(int ARaw, uint8_t APrc, const TFPS& AFormat)
{
    switch (PositionFormat(APrc)) {
    case GpsPrcFps1:
        return ARaw * 5400.0 / 16384.0;
    case GpsPrcFps2:
        return AFormat.BK * 60.0 + ARaw * 600.0 / 16384.0;
    default:
        return ARaw * 5400.0 / 8192.0;
    }
}

// As for latitude, but over 180 degrees (10800 minutes), with LK as the start of the FPS2 window.
double GpsLongitudeMinutes(int ARaw, uint8_t APrc, const TFPS& AFormat)
{
    switch (PositionFormat(APrc)) {
    case GpsPrcFps1:
        return ARaw * 10800.0 / 16384.0;
    case GpsPrcFps2:
        return AFormat.LK * 60.0 + ARaw * 600.0 / 16384.0;
    default:
        return ARaw * 10800.0 / 8192.0;
    }
}

QString GpsCoordinateText(double AMinutes, bool ALatitude, bool APositive, QChar ADecimalPoint)
{
    const int width = ALatitude ? 8 : 9;
    const double degrees = std::trunc(AMinutes / 60.0);
    // Packs degrees and minutes into one number: 2745.5 minutes are 45 degrees and 45.5 minutes,
    // so 4545.5, printed as 4545.500.
    const double value = degrees * 100.0 + (AMinutes - degrees * 60.0);
    // Trimming comes first so that zeros, not blanks, fill the number up to its fixed width.
    QString text = FloatToStrWidth(width, 3, DecimalMode(ADecimalPoint), value).trimmed();
    PadLeftZeros(uint8_t(width), text);
    const QChar letter = ALatitude ? (APositive ? QLatin1Char('N') : QLatin1Char('S'))
                                   : (APositive ? QLatin1Char('E') : QLatin1Char('W'));
    return letter + text;
}

QString GpsPositionText(const TGpsRawPosition& APosition, uint8_t APrc, const TFPS& AFormat, QChar ADecimalPoint)
{
    const uint8_t prc = PositionFormat(APrc);
    // The FPS codes carry no hemisphere: the format settings give it.
    const bool north = prc == GpsPrcGlobal ? APosition.NorthSouth != 0 : AFormat.NS != 0;
    const bool east = prc == GpsPrcGlobal ? APosition.EastWest != 0 : AFormat.EW != 0;
    return GpsCoordinateText(GpsLatitudeMinutes(APosition.Latitude, prc, AFormat), true, north, ADecimalPoint) +
           QLatin1Char(' ') +
           GpsCoordinateText(GpsLongitudeMinutes(APosition.Longitude, prc, AFormat), false, east, ADecimalPoint);
}

// Compares the upper seven bits of the first three bytes; the fourth is not used. Bytes 0x73,
// 0x73, 0x11 give 57, 57, 8 and so the identifier 57. Zeros never match, which limits results to 1
// to 127 or 0 for none.
int GpsCodeId(const TGpsCode& ACode)
{
    const int a = ACode[0] >> 1, b = ACode[1] >> 1, c = ACode[2] >> 1;
    if (a == b && a != 0)
        return a;
    if (b == c && c != 0)
        return c;
    if (a == c && a != 0)
        return a;
    return 0;
}

QString GpsIdText(int AId)
{
    return AId == 0 ? QStringLiteral("----") : QString::number(AId);
}

bool GpsParityOk(const TGpsCode& ACode)
{
    int bits = 0;
    for (uint8_t b : ACode)
        bits += std::popcount(b);
    // Odd parity makes an all-zero code fail, as 0 set bits is even.
    return (bits & 1) != 0;
}

// The digits add up in fixed order, so a code with a missing sync bit and failed parity shows
// "13". Bit 0 of the fourth byte is not part of the sync test.
QString GpsErrorCodeText(const TGpsCode& ACode, int AB1, int AMidRegister60)
{
    QString ec;
    if (!(ACode[0] & 1) || !(ACode[1] & 1) || !(ACode[2] & 1))
        ec += QLatin1Char('1');
    if (AB1 < AMidRegister60)
        ec += QLatin1Char('2');
    if (!GpsParityOk(ACode))
        ec += QLatin1Char('3');
    return ec.isEmpty() ? QStringLiteral("0") : ec;
}

TGpsVote GpsBitwiseVote(const std::array<TGpsRawPosition, 3>& APositions)
{
    // A bit is set when at least two inputs have it: 6, 5 and 12 (0110, 0101, 1100) give 4. The
    // result may equal none of the inputs.
    const auto majority = [](int a, int b, int c) { return (a & b) | (a & c) | (b & c); };
    const TGpsRawPosition& p1 = APositions[0];
    const TGpsRawPosition& p2 = APositions[1];
    const TGpsRawPosition& p3 = APositions[2];
    TGpsVote vote;
    // Every bit of the coordinates and the hemispheres is voted: leaving out
    // the top coordinate bits or the hemispheres would move a voted position
    // by tens of degrees or into the other hemisphere.
    vote.Position.Latitude = majority(p1.Latitude, p2.Latitude, p3.Latitude);
    vote.Position.Longitude = majority(p1.Longitude, p2.Longitude, p3.Longitude);
    // Hemisphere bytes are reduced to 0 or 1 first, because any non-zero value counts as set and 1
    // and 2, say, share no bit.
    vote.Position.NorthSouth = uint8_t(majority(p1.NorthSouth != 0, p2.NorthSouth != 0, p3.NorthSouth != 0));
    vote.Position.EastWest = uint8_t(majority(p1.EastWest != 0, p2.EastWest != 0, p3.EastWest != 0));
    // The two pairs may come from different codes. When two values agree the vote returns exactly
    // that value, so agreement 4 means both voted coordinates were really received.
    const bool latitudePair =
        p1.Latitude == p2.Latitude || p1.Latitude == p3.Latitude || p2.Latitude == p3.Latitude;
    const bool longitudePair =
        p1.Longitude == p2.Longitude || p1.Longitude == p3.Longitude || p2.Longitude == p3.Longitude;
    vote.Agreement = latitudePair && longitudePair ? 4 : (latitudePair || longitudePair ? 1 : 0);
    return vote;
}

// Checks the parity of each code, decodes it and passes the lot to the rule for identifiers or for
// coordinates.
TGpsSeriesChoice ChooseGpsPosition(const TGpsCode* ACodes, int ACount, bool ALgSeries, const TFPS& AFormat)
{
    TGpsSeriesChoice choice;
    // Matches the three-element arrays below; larger counts are cut, negative ones act as an empty
    // series.
    ACount = qBound(0, ACount, 3);
    choice.Total = ACount;
    if (ACount == 0)
        return choice;
    bool valid[3] = {};
    TGpsRawPosition positions[3];
    const uint8_t prc = PositionFormat(AFormat.PRC);
    for (int k = 0; k < ACount; ++k) {
        valid[k] = GpsParityOk(ACodes[k]);
        choice.Valid += valid[k] ? 1 : 0;
        positions[k] = GpsRawPosition(ACodes[k], prc, AFormat);
    }
    // Decided on the unmapped PRC, since prc already holds Global for the fixed-ID format.
    if (AFormat.PRC == GpsPrcFixedId)
        ChooseId(ACodes, ACount, valid, choice.Valid, choice);
    else
        ChooseCoordinates(positions, ACount, valid, choice.Valid, ALgSeries, choice);
    return choice;
}

QString GpsSeriesColumns(const TGpsSeriesChoice& AChoice, const TFPS& AFormat, QChar ASeparator, QChar ADecimalPoint)
{
    const auto number = [](int AValue) {
        QString text = QString::number(AValue);
        PadLeftSpaces(2, text);
        return text;
    };
    // The blank field is as wide as a printed position: 9 characters of latitude, a space and 10
    // of longitude make 20. The fixed-ID format prints "----" for an empty series instead.
    QString position;
    if (AFormat.PRC == GpsPrcFixedId)
        position = GpsIdText(AChoice.Total == 0 ? 0 : AChoice.Id);
    else if (AChoice.Total == 0)
        position = Spaces(20);
    else
        position = GpsPositionText(AChoice.Position, AFormat.PRC, AFormat, ADecimalPoint);
    return number(AChoice.Total) + ASeparator + number(AChoice.Valid) + ASeparator + number(AChoice.Agreement) +
           ASeparator + position;
}
