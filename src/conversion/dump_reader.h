#pragma once
#include <algorithm>
#include <cstring>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/logger_type.h"
#include "foundation/text_codec.h"

class QFile;
class QIODevice;
class TConversionTextFile;

// Reading the raw memory dump (.DAD: one decimal byte value per line, in
// memory order, with one or two filler values at the end of each memory
// page) frame by frame, and the .DAC echo of every raw value read.
//
// The dump is streamed in one pass through a block buffer smaller than a
// memory page of dump text; values are decoded in place from the block,
// without a string per line.

// A dump line that is not a byte value stops the conversion: a damaged dump
// must never be converted into plausible-looking measurements.
class EDumpError : public EFileError {
public:
    EDumpError(const QString& message, const QString& fileName, qint64 lineNumber);
    const QString& FileName() const { return FFileName; }
    // 1-based line of the dump; 0 when the error concerns the file as a whole.
    qint64 LineNumber() const { return FLineNumber; }

private:
    QString FFileName;
    qint64 FLineNumber;
};

// Per-type tables of the memory page layouts (index = recorder type).
// Firmware version from which the type stores its memory in large pages
// (NeverVersion: never).
extern const TPerTypeBytes LargePageMinVersion;
// Values in the first memory page of the large-page layout.
extern const std::array<uint16_t, LoggerTypeCount> LargeFirstPageLength;
// Measurements per .DAC line for the types that do not break at every one.
extern const TPerTypeBytes DacValuesPerLine;

// The five values "-ECG-" that end a continuous ECG record in the dump.
constexpr std::array<uint8_t, 5> EcgEndMarker = {45, 69, 67, 71, 45};

// The page-end checks; the pass picks the one that fits the type and
// firmware and runs it after every frame.
enum class TPageEndCheck : uint8_t {
    None,          // CheckPageEndNone
    Page32K,       // CheckPageEnd32K
    Page64K,       // CheckPageEnd64K
    Magnetic,      // CheckPageEndMagnetic
    ShortFirst,    // CheckPageEndShortFirst
    Large,         // CheckPageEndLarge
    OneFiller,     // CheckPageEndOneFiller
    ByType,        // CheckPageEndByType
    BankNotUsed,   // CheckBankEndNotUsed
};

// What the readers need to know of the recorder and the settings; the pass
// fills it at its start.
struct TDumpLayout {
    TLoggerType Type = PelluneRoderNr;
    uint8_t Version = 0;                  // firmware (record) version
    bool DoubleMemoryOption = false;      // type 3 with two memory banks
    bool TavikCtdOldIndON = false;        // type 5 older layout
    bool SkipInvalidMeasurements = false; // frames of all 255 carry no data
};

// Streaming input of the .DAD file: one value per line (lines end in CR LF,
// LF or a lone CR); blanks and empty lines before a value are skipped, the
// rest of its line is ignored; blank lines at the end hold no value. A token that is not an integer 0..255
// throws EDumpError naming the line.
class TDadInput {
public:
    TDadInput();
    ~TDadInput();
    TDadInput(const TDadInput&) = delete;
    TDadInput& operator=(const TDadInput&) = delete;

    // Opens the dump; False (with *error set) when it is missing or cannot
    // be opened. Closes a dump opened before.
    bool Open(const QString& fileName, QString* error = nullptr);
    void Close();
    bool IsOpen() const;
    const QString& FileName() const { return FFileName; }

    // True when no further value follows (only blanks and line ends are
    // left). Throws EFileError when the file cannot be read.
    bool AtEnd()
    {
        if (FNext < FCount)
            return false;
        return AtEndSlow();
    }

    // The next value, or -1 at the end of the dump.
    int Next()
    {
        if (FNext < FCount)
            return FValues[FNext++];
        return NextSlow();
    }

    // Up to ACount next values into AOut, as many as Next would give one by
    // one (fewer only at the end of the dump); their count.
    int Read(uint8_t* AOut, int ACount)
    {
        int got = 0;
        while (got < ACount) {
            const int ready = std::min(FCount - FNext, ACount - got);
            if (ready > 0) {
                std::memcpy(AOut + got, FValues.get() + FNext, static_cast<size_t>(ready));
                FNext += ready;
                got += ready;
                continue;
            }
            const int v = NextSlow();
            if (v < 0)
                break;
            AOut[got++] = static_cast<uint8_t>(v);
        }
        return got;
    }

    // Lines consumed so far.
    qint64 LineNumber() const { return FLineNo - (FCount - FNext); }

    // The file's last line holds a value but no line end: the recorder's
    // transfer stopped inside it (its "11" may be a "115"), so it is no
    // value; the dump ends before that line. Its text, for the notice.
    bool LastLineCut() const { return !FCutLine.isEmpty(); }
    const QByteArray& CutLastLine() const { return FCutLine; }

private:
    bool AtEndSlow();
    int NextSlow();
    int DecodeBatch();   // plain lines ahead into FValues; their count
    int NextGeneral();   // one value of any line form, or -1
    bool Fill();         // more text into the buffer; False at the end of the file
    int PeekChar();      // next character, -1 at the end; refills
    void SkipLineEnd();  // the line end at the position (CR LF, LF or CR)
    [[noreturn]] void BadLine(qint64 line, const QByteArray& token);

    // Values decoded ahead by a thread of the dump's own (see TReadAhead in
    // the source); null while this object reads the file itself.
    struct TReadAhead;
    bool TakeAhead(bool AForAtEnd);
    void StopAhead();
    std::unique_ptr<TReadAhead> FAhead;
    bool FReadsItself = false;  // the read-ahead's own reader

    std::unique_ptr<QFile> FFile;
    QString FFileName;
    std::unique_ptr<char[]> FBuf;
    const char* FPos = nullptr;    // next character
    const char* FLimit = nullptr;  // end of the complete lines in the buffer
    const char* FEnd = nullptr;    // end of the text in the buffer
    bool FEof = true;              // the file has no more text to give
    qint64 FReadLimit = 0;         // end of the file's whole lines
    QByteArray FCutLine;           // a last line without its line end
    qint64 FLineNo = 0;            // line ends taken from the buffer
    // Values of plain lines ("0".."255" and a line end) decoded ahead in one
    // tight loop; FNext is the next one to hand out.
    std::unique_ptr<uint8_t[]> FValues;
    int FNext = 0;
    int FCount = 0;
};

// The dump readers, the page-end checks and the .DAC echo. One object per
// conversion (the pass state holds it); its public fields carry the names
// the decoders use.
class TDumpReader {
public:
    TDumpReader();
    ~TDumpReader();
    TDumpReader(const TDumpReader&) = delete;
    TDumpReader& operator=(const TDumpReader&) = delete;

    // --- Files
    // The dump (DadFile): see TDadInput::Open.
    bool OpenDump(const QString& fileName, QString* error = nullptr) { return DadFile.Open(fileName, error); }
    void CloseDump() { DadFile.Close(); }
    // Dump at its end (only blanks and line ends left).
    bool DumpAtEnd() { return DadFile.AtEnd(); }

    // The .DAC output (DacFile), opened by the file set-up and not owned:
    // a conversion text file, a device open for writing (fileName names it
    // in error messages), or any sink of text blocks. Text is buffered and
    // handed on in blocks; FlushDac hands on what is pending. Write failures
    // throw EFileError naming the file. Without a sink the text is dropped.
    using TDacSink = std::function<void(const char* data, qsizetype size)>;
    void AttachDac(TConversionTextFile& file);
    void AttachDac(QIODevice* device, const QString& fileName);
    void AttachDac(TDacSink sink, const QString& fileName);
    void FlushDac();
    // Flushes and forgets the device (the caller closes it).
    void DetachDac();
    // Text straight to the .DAC file, without or with a line break (CR LF).
    void WriteDac(std::string_view text);
    void WriteDacLn(std::string_view text = {});

    // --- Pass start
    // Layout of this pass; resets DadByteCount, DadLineCount,
    // LastNumberedMeas, DacLine, MemoryPage := 1, FrameHasData := True.
    void Reset(const TDumpLayout& layout);
    const TDumpLayout& Layout() const { return FLayout; }

    // --- Readers (False at the end of the dump; a partial last frame is
    // dropped, see DumpEndedInsideFrame)
    int ReadDadFrame(uint8_t* ABuffer, int ALastIndex, bool AAppend);
    bool ReadDadGroup3(bool AAppend);
    bool ReadDadGroup5(bool AAppend);
    bool ReadDadPair(bool AAppend);
    bool ReadDadPairFrame4();
    bool ReadDadPairFrame6();
    bool ReadDadPairFrame8();
    bool ReadDadPairFrame10();
    bool ReadDadPairFrame20();
    bool ReadDadGroup4(bool AAppend);
    bool ReadDadWordTriple(bool AAppend, uint16_t& AW1, uint16_t& AW2, uint16_t& AW3);
    bool ReadDadWord(uint16_t& AValue)
    {
        ++DadLineCount;
        const int v = DadFile.Next();
        if (v < 0)
            return false;
        AValue = static_cast<uint16_t>(v);
        return true;
    }
    bool ReadDadValues(uint8_t* ABuffer, uint16_t ACount);
    bool ReadDadStrictFrame6();
    bool ReadDadStrictFrame8();

    static bool IsAllFF(const uint8_t* AData, int ALastIndex);

    // Writes DacLine by the line rules of the recorder type, prefixed with
    // the measurement number AMeasNr (the current MeasNr), and clears it.
    void WriteDacLine(int AMeasNr);
    // The activity tags' record line: TAB, AMeasNr in 5 characters, a blank,
    // the dump's line count in 7, two blanks, then DacLine (cleared).
    void WriteNumberedDacLine(int AMeasNr);

    // --- Page-end checks
    void CheckPageEnd(TPageEndCheck ACheck);
    void CheckPageEnd32K();
    void CheckPageEnd64K();
    void CheckPageEndMagnetic();
    void CheckPageEndShortFirst();
    void CheckPageEndLarge();
    void CheckPageEndOneFiller();
    void CheckPageEndByType();
    void CheckBankEndNotUsed();
    void CheckPageEndNone() {}

    // The decimal text of AValue, with a leading "0" when it has one digit.
    static QString TwoDigitWordText(uint16_t AValue);

    // --- ECG of the heart-rate recorders
    // The .HAT output (HatFile), opened by the file set-up and not owned.
    // Rows are collected and handed on in blocks; FlushHat hands on what is
    // pending.
    using THatSink = std::function<void(const QString& text)>;
    void AttachHat(TConversionTextFile& file);
    void AttachHat(THatSink sink);
    void FlushHat();
    void DetachHat();

    // One ECG burst of measurement AMeasNr (375 five-value frames when
    // ALong, else 150): its values to the .DAC, its samples to the .HAT.
    // False at the end of the dump. The rows are written whatever AInRange.
    bool ConvertHeartBurst(bool ALong, bool AInRange, int AMeasNr);
    // One continuous ECG record: the values up to the "-ECG-" mark (or the
    // end of the dump), spread over ContinuousDuration seconds.
    void ConvertContinuousEcg(bool AInRange, int AMeasNr);
    // The four 10-bit samples of a frame (B0..B3 low bytes, B4 the high
    // bits) as .HAT rows, S4 first, at ASampleNr x ASamplePeriod seconds
    // after the measurement's time (CurTimeText); ASampleNr advances by 4
    // (32 bits: a continuous record holds up to 838860 samples).
    void WriteEcgSamples(uint32_t& ASampleNr, uint16_t AB0, uint16_t AB1, uint16_t AB2, uint16_t AB3,
                         uint16_t AB4, double ASamplePeriod, bool AInRange, int AMeasNr);

    // The dump ended inside a frame: the values read of that frame were not
    // converted. The pass reports TruncationMessage (it names the file).
    bool DumpEndedInsideFrame() const { return FTruncated; }
    // Values taken this pass: those of whole frames (fillers included) and
    // those of a last frame cut short.
    int ValuesRead() const { return DadByteCount + FRecordValueCount + (FTruncated ? FTruncGot : 0); }
    QString TruncationMessage() const;
    // The values of that frame present, and its length.
    int TruncatedValues() const { return FTruncGot; }
    int TruncatedFrameLength() const { return FTruncWanted; }

    // --- State shared with the pass and the decoders
    TDadInput DadFile;
    std::array<uint16_t, 20> RawB{};
    std::string DacLine;          // .DAC text of the current measurement
    int DadByteCount = 0;         // values taken this pass, fillers included
    int DadLineCount = 0;         // lines consumed since the page start
    uint8_t MemoryPage = 1;
    int LastNumberedMeas = 0;
    uint16_t PageFiller = 0;
    QString PageFillerText;
    bool FrameHasData = true;
    uint16_t HeartSampleRate = 0;     // ECG sampling rate in Hz
    uint16_t ContinuousDuration = 0;  // continuous ECG record, seconds

private:
    int ReadRaw(int first, int count);   // values read into RawB[first..]
    int ReadPairRaw(int first);          // with the bank-start skip
    bool ReadPairFrame(int count);
    bool ReadStrictFrame(int count);
    void EchoFrame(int first, int count, bool append);
    void SetFrameHasData(int first, int count);
    void ReadFiller(bool countAlways);
    void EchoFillerUsual();
    void EchoFillerClosing();
    void PageChange(bool withDashLine);
    void TwoFillerPageEnd(int limit);
    void LaterPageOneFiller();
    void LaterPageNoFiller();
    void DacPrefix(int measNr, std::string& out) const;
    void NoteTruncated(int got, int wanted);
    bool ReadDadGroup(int ACount, bool AAppend);
    void WriteHat(const QString& text);
    // The measurement's time of day and the .HAT row format, taken once per
    // ECG record.
    void PrepareEcgRows();
    void WriteEcgRows(uint32_t& sampleNr, const uint16_t (&b)[5], double period, int measNr);

    // How WriteDacLine breaks the lines of the type.
    enum class TDacMode : uint8_t { Run, LinePerMeasurement, ByGroups, ByMeasurements };

    TDumpLayout FLayout;
    TDacMode FDacMode = TDacMode::ByMeasurements;
    bool FNumberEveryLine = false;
    int FByTypeFirstPage = 0;
    TDacSink FDacSink;
    QString FDacName;
    std::string FDacOut;  // pending .DAC text
    std::string FScratch;
    bool FTruncated = false;
    int FTruncGot = 0;
    // Values of whole records read by ReadDadValues: counted apart, since
    // the .DAC's value column leaves them out.
    int FRecordValueCount = 0;
    int FTruncWanted = 0;
    bool FFillerRead = false;
    THatSink FHatSink;
    QString FHatOut;            // pending .HAT rows
    double FEcgTime = 0;        // time of day of the ECG's measurement
    QString FEcgTimeFormat;
    QString FEcgDateText;       // date and the separator after it
    QString FEcgFieldSep;
    std::vector<uint8_t> FEcgValues;  // a continuous record, reused
};
