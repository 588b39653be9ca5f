#include "conversion/dump_reader.h"

#include <algorithm>

#include <QFile>
#include <QIODevice>
#include <charconv>
#include <pthread.h>
#include <vector>
#include <thread>
#include <mutex>
#include <exception>
#include <deque>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "conversion/conversion_clock.h"
#include "conversion/conversion_text_file.h"
#include "foundation/date_time_format.h"
#include "foundation/format_helpers.h"
#include "foundation/part_file_write.h"
#include "foundation/type_sets.h"

namespace {

// Text block read from the dump at a time: less than one memory page of
// dump text (a page of 32 K values is some 150 KB of text, one of 64 K
// some 300 KB).
constexpr qsizetype DumpBlockSize = 128 * 1024;
// Room behind the block so the 8-byte look-ahead never leaves the buffer.
constexpr qsizetype DumpBlockPad = 16;
// Below this many unread characters the buffer is topped up before a value
// is parsed, so values stay on the fast path across block ends.
constexpr qsizetype DumpRefillBelow = 64;
// Most values decoded ahead: half of the smallest memory page.
constexpr int DumpBatchSize = 16 * 1024;
// Longest continuous ECG record, in values.
constexpr size_t MaxContinuousEcgValues = 1048576;
// Pending .DAC text written out in blocks of about this size.
constexpr size_t DacBlockSize = 64 * 1024;

// " vvv": a blank and the 3-wide value text of the echo, for 0..255.
struct TValueTexts {
    char Text[256][4];
    constexpr TValueTexts() : Text{}
    {
        for (int v = 0; v < 256; ++v) {
            Text[v][0] = ' ';
            Text[v][1] = v >= 100 ? static_cast<char>('0' + v / 100) : ' ';
            Text[v][2] = v >= 10 ? static_cast<char>('0' + v / 10 % 10) : ' ';
            Text[v][3] = static_cast<char>('0' + v % 10);
        }
    }
};
constexpr TValueTexts ValueTexts;

// count (at most 20) values just read as a frame's echo: four blanks before
// the first, one blank before each further value.
void AppendFrameText(std::string& out, const uint16_t* values, int count)
{
    char buf[3 + 4 * 20];
    char* p = buf;
    Q_ASSERT(count <= 20);
    std::memcpy(p, "   ", 3);
    p += 3;
    for (int i = 0; i < count; ++i, p += 4)
        std::memcpy(p, ValueTexts.Text[values[i] & 0xFF], 4);
    out.append(buf, static_cast<size_t>(p - buf));
}

inline void AppendValue3(std::string& out, unsigned v)
{
    if (v < 256) {
        out.append(ValueTexts.Text[v] + 1, 3);
    } else {  // wider values are written whole, never cut
        char buf[12];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, static_cast<size_t>(r.ptr - buf));
    }
}

// value right-aligned in width characters (never cut).
inline void AppendIntWidth(std::string& out, int width, long long value)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    const int len = static_cast<int>(r.ptr - buf);
    if (len < width)
        out.append(static_cast<size_t>(width - len), ' ');
    out.append(buf, static_cast<size_t>(r.ptr - buf));
}

inline std::string DecimalText(long long value)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// Which of 64 characters are line ends, carriage returns and digits (bit i
// for p[i]).
struct TCharMasks {
    uint64_t Lf = 0;
    uint64_t Cr = 0;
    uint64_t Digit = 0;
};

inline TCharMasks CharMasks64(const char* p)
{
    TCharMasks m;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    for (int i = 0; i < 4; ++i) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i d = _mm_sub_epi8(c, zero);
        const auto bits = [](__m128i v) {
            return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v)));
        };
        m.Lf |= bits(_mm_cmpeq_epi8(c, lf)) << (16 * i);
        m.Cr |= bits(_mm_cmpeq_epi8(c, cr)) << (16 * i);
        m.Digit |= bits(_mm_cmpeq_epi8(_mm_min_epu8(d, nine), d)) << (16 * i);
    }
#else
    for (int i = 0; i < 64; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        m.Lf |= static_cast<uint64_t>(c == '\n') << i;
        m.Cr |= static_cast<uint64_t>(c == '\r') << i;
        m.Digit |= static_cast<uint64_t>(c - '0' < 10u) << i;
    }
#endif
    return m;
}

// The value of a line's len (1..3) digits at p; bytes after them are ignored.
inline unsigned LineValue(const char* p, unsigned len)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    const uint32_t z = (w ^ 0x30303030u) << ((3 - len) * 8);
    return (z & 0xFF) * 100u + ((z >> 8) & 0xFF) * 10u + ((z >> 16) & 0xFF);
}

// A token of a bad line as shown in the message: printable, not too long.
QString ShownToken(const QByteArray& token)
{
    QString s;
    for (char ch : token) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F)
            s += QLatin1Char(static_cast<char>(c));
        else
            s += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return s;
}

}  // namespace

// ---------------------------------------------------------------- tables

// clang-format off
const TPerTypeBytes LargePageMinVersion = {
    //0    1    2    3    4    5    6    7    8    9
    255, 255,  16, 255,   9,  11,  17,   2,   5,   4,
      3,   3,  14,   9,   1,   1,   1, 255, 255,  11,
    255, 255,  11,   2, 255,   6, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255,  37, 255, 255, 255,
};

const std::array<uint16_t, LoggerTypeCount> LargeFirstPageLength = {
    //  0      1      2    3      4      5      6      7      8      9
    65326, 65326, 65216, 255, 65216, 64804, 65134, 65186, 64804, 64960,
    64960, 65186,   255, 65216, 64960, 64960, 64960, 64960, 255, 255,
      255,   255,   255, 255,   255,   255,   255,   255, 255, 255,
      255,   255,   255, 255,   255,   255,   255,   255, 255, 255,
      255,   255,   255, 255,   255,
};

const TPerTypeBytes DacValuesPerLine = {
    //0  1  2  3  4  5  6  7  8  9
    5, 5, 5, 5, 5, 3, 5, 5, 5, 5,
    5, 5, 5, 5, 2, 1, 1, 1, 5, 5,
    5, 5, 5, 5, 6, 5, 5, 5, 5, 5,
    5, 5, 5, 5, 5, 2, 5, 5, 5, 2,
    5, 5, 5, 5, 5,
};
// clang-format on

// ---------------------------------------------------------------- EDumpError

EDumpError::EDumpError(const QString& message, const QString& fileName, qint64 lineNumber)
    : EFileError(message), FFileName(fileName), FLineNumber(lineNumber)
{
}

// ---------------------------------------------------------------- TDadInput

// A large dump's text is decoded on a thread of its own while the
// conversion takes its values: a second reader of the same file runs ahead
// and hands over its values in chunks of consecutive lines, each with the
// line number of its last value, so that the values, the line numbers, the
// end of the dump and an unreadable line (raised when the conversion reaches
// it) are exactly those of reading the file directly.
struct TDadInput::TReadAhead {
    struct TChunk {
        std::vector<uint8_t> Values;
        qint64 LastLine = 0;        // LineNumber after its last value
        std::exception_ptr Failure;  // instead of values: what reading raised here
    };
    static constexpr size_t kChunkValues = DumpBatchSize;
    static constexpr size_t kMaxChunks = 16;

    TDadInput Input;
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<std::unique_ptr<TChunk>> Ready;
    std::vector<std::unique_ptr<TChunk>> Free;
    bool Ended = false;    // the reader met the end of the dump
    qint64 EndLine = 0;    // its LineNumber then
    bool Stopping = false;
    std::thread Thread;

    std::unique_ptr<TChunk> NewChunk()
    {
        std::unique_ptr<TChunk> chunk;
        {
            const std::lock_guard<std::mutex> lock(Lock);
            if (!Free.empty()) {
                chunk = std::move(Free.back());
                Free.pop_back();
            }
        }
        if (!chunk) {
            chunk = std::make_unique<TChunk>();
            chunk->Values.reserve(kChunkValues);
        }
        chunk->Values.clear();
        chunk->Failure = nullptr;
        return chunk;
    }
    // False when the reader is to stop.
    bool Hand(std::unique_ptr<TChunk> AChunk)
    {
        {
            std::unique_lock<std::mutex> lock(Lock);
            Changed.wait(lock, [this] { return Stopping || Ready.size() < kMaxChunks; });
            if (Stopping)
                return false;
            Ready.push_back(std::move(AChunk));
        }
        Changed.notify_all();
        return true;
    }
    void Run()
    {
        std::unique_ptr<TChunk> chunk = NewChunk();
        try {
            for (;;) {
                const int v = Input.Next();
                if (v < 0) {
                    if (!chunk->Values.empty() && !Hand(std::move(chunk)))
                        return;
                    {
                        const std::lock_guard<std::mutex> lock(Lock);
                        Ended = true;
                        EndLine = Input.LineNumber();
                    }
                    Changed.notify_all();
                    return;
                }
                const qint64 line = Input.LineNumber();
                // A chunk holds values of consecutive line numbers only.
                if (!chunk->Values.empty() &&
                    (line != chunk->LastLine + 1 || chunk->Values.size() >= kChunkValues)) {
                    if (!Hand(std::move(chunk)))
                        return;
                    chunk = NewChunk();
                }
                chunk->Values.push_back(static_cast<uint8_t>(v));
                chunk->LastLine = line;
            }
        } catch (...) {
            if (chunk && !chunk->Values.empty()) {
                if (!Hand(std::move(chunk)))
                    return;
                chunk = NewChunk();
            }
            chunk->Failure = std::current_exception();
            Hand(std::move(chunk));
        }
    }
};

TDadInput::TDadInput()
    : FBuf(new char[DumpBlockSize + DumpBlockPad]()), FValues(new uint8_t[DumpBatchSize])
{
    FPos = FLimit = FEnd = FBuf.get();
}

TDadInput::~TDadInput()
{
    StopAhead();
}

void TDadInput::StopAhead()
{
    if (!FAhead)
        return;
    {
        const std::lock_guard<std::mutex> lock(FAhead->Lock);
        FAhead->Stopping = true;
    }
    FAhead->Changed.notify_all();
    if (FAhead->Thread.joinable())
        FAhead->Thread.join();
    FAhead.reset();
}

// The next chunk of the reader into FValues. False at the end of the dump
// (LineNumber then counts to its end). An unreadable place is raised, or,
// asked for AtEnd, left for the next read (a value follows).
bool TDadInput::TakeAhead(bool AForAtEnd)
{
    TReadAhead& a = *FAhead;
    std::unique_ptr<TReadAhead::TChunk> chunk;
    {
        std::unique_lock<std::mutex> lock(a.Lock);
        a.Changed.wait(lock, [&] { return !a.Ready.empty() || a.Ended; });
        if (a.Ready.empty()) {
            FLineNo = a.EndLine;
            FNext = FCount = 0;
            return false;
        }
        if (a.Ready.front()->Failure) {
            if (AForAtEnd)
                return true;
            std::rethrow_exception(a.Ready.front()->Failure);
        }
        chunk = std::move(a.Ready.front());
        a.Ready.pop_front();
    }
    a.Changed.notify_all();
    FCount = static_cast<int>(chunk->Values.size());
    std::memcpy(FValues.get(), chunk->Values.data(), chunk->Values.size());
    FNext = 0;
    FLineNo = chunk->LastLine;
    {
        const std::lock_guard<std::mutex> lock(a.Lock);
        a.Free.push_back(std::move(chunk));
    }
    return true;
}

namespace {

// Where the file's whole lines end: its size, or the start of a last line
// that holds a value but no line end (its text into ACut).
qint64 WholeLinesEnd(QFile& AFile, QByteArray& ACut)
{
    ACut.clear();
    const qint64 size = AFile.size();
    qint64 from = size;
    QByteArray tail;
    // Backwards in blocks until a line end is found (or the file's start).
    while (from > 0) {
        const qint64 start = std::max<qint64>(0, from - 4096);
        if (!AFile.seek(start))
            break;
        tail.prepend(AFile.read(from - start));
        from = start;
        if (tail.endsWith('\n') || tail.endsWith('\r'))
            break;
        if (tail.contains('\n') || tail.contains('\r'))
            break;
    }
    AFile.seek(0);
    if (tail.isEmpty() || tail.endsWith('\n') || tail.endsWith('\r'))
        return size;
    qsizetype lineStart = std::max(tail.lastIndexOf('\n'), tail.lastIndexOf('\r')) + 1;
    QByteArray last = tail.mid(lineStart);
    if (from == 0 && lineStart == 0 && last.startsWith("\xEF\xBB\xBF"))
        last = last.mid(3);
    if (last.trimmed().isEmpty())
        return size;
    ACut = last.trimmed().left(24);
    return from + lineStart;
}

}  // namespace

bool TDadInput::Open(const QString& fileName, QString* error)
{
    Close();
    FFileName = fileName;
    auto file = std::make_unique<QFile>(fileName);
    if (!file->exists()) {
        if (error)
            *error = QStringLiteral("Not found: %1").arg(fileName);
        return false;
    }
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("Cannot open %1: %2").arg(fileName, file->errorString());
        return false;
    }
    FFile = std::move(file);
    FEof = false;
    FReadLimit = WholeLinesEnd(*FFile, FCutLine);
    // The dump is decoded ahead where the file can be opened a second time;
    // else it is read here.
    if (!FReadsItself) {
        auto ahead = std::make_unique<TReadAhead>();
        ahead->Input.FReadsItself = true;
        if (ahead->Input.Open(fileName)) {
            FAhead = std::move(ahead);
            FAhead->Thread = std::thread([a = FAhead.get()] {
                pthread_setname_np(pthread_self(), "dump-read");
                a->Run();
            });
            return true;
        }
    }
    // A byte-order mark in front of the first line is not part of a value.
    Fill();
    if (FEnd - FPos >= 3 && std::memcmp(FPos, "\xEF\xBB\xBF", 3) == 0)
        FPos += 3;
    return true;
}

void TDadInput::Close()
{
    StopAhead();
    if (FFile)
        FFile->close();
    FFile.reset();
    FPos = FLimit = FEnd = FBuf.get();
    FEof = true;
    FLineNo = 0;
    FNext = FCount = 0;
    FReadLimit = 0;
    FCutLine.clear();
}

bool TDadInput::IsOpen() const
{
    return FFile != nullptr;
}

bool TDadInput::Fill()
{
    if (FEof)
        return false;
    char* buf = FBuf.get();
    const qsizetype rest = FEnd - FPos;
    if (rest > 0 && FPos != buf)
        std::memmove(buf, FPos, static_cast<size_t>(rest));
    FPos = buf;
    FEnd = buf + rest;
    if (rest >= DumpBlockSize)
        return true;  // full: what is there is taken first
    const qint64 want = std::min<qint64>(DumpBlockSize - rest, FReadLimit - FFile->pos());
    const qint64 got = want > 0 ? FFile->read(buf + rest, want) : 0;
    if (got < 0)
        throw EDumpError(QStringLiteral("Cannot read the dump %1: %2").arg(FFileName, FFile->errorString()),
                         FFileName, 0);
    if (got == 0) {
        FEof = true;
        FLimit = FEnd;  // the file's end closes its last line
        return rest > 0;
    }
    FEnd += got;
    // The complete lines end at the last line end of either kind, so that a
    // dump with CR line ends is not refilled for every value.
    const char* last = FEnd;
    while (last != FPos && last[-1] != '\n' && last[-1] != '\r')
        --last;
    FLimit = last;
    return true;
}

int TDadInput::PeekChar()
{
    while (FPos == FEnd) {
        if (!Fill())
            return -1;
    }
    return static_cast<unsigned char>(*FPos);
}

bool TDadInput::AtEndSlow()
{
    if (!FFile)
        return true;
    if (FAhead)
        return !TakeAhead(true);
    if (DecodeBatch() > 0)
        return false;
    for (;;) {
        const int c = PeekChar();
        if (c < 0)
            return true;
        if (c == '\r') {
            SkipLineEnd();
            continue;
        }
        if (c == '\n')
            ++FLineNo;
        else if (c != ' ' && c != '\t')
            return false;
        ++FPos;
    }
}

void TDadInput::SkipLineEnd()
{
    // CR LF, LF, and a CR alone (files from older systems) each end a line.
    const int c = PeekChar();
    if (c < 0)
        return;
    ++FPos;
    if (c == '\r' && PeekChar() == '\n')
        ++FPos;
    ++FLineNo;
}

void TDadInput::BadLine(qint64 line, const QByteArray& token)
{
    throw EDumpError(QStringLiteral("Line %1 of the dump %2 is not a byte value (0 to 255): \"%3\"")
                         .arg(line)
                         .arg(FFileName, ShownToken(token)),
                     FFileName, line);
}

int TDadInput::NextSlow()
{
    if (!FFile)
        return -1;
    if (FAhead)
        return TakeAhead(false) ? FValues[FNext++] : -1;
    if (DecodeBatch() > 0)
        return FValues[FNext++];
    return NextGeneral();
}

int TDadInput::DecodeBatch()
{
    FNext = FCount = 0;
    if (!FEof && FLimit - FPos < DumpRefillBelow)
        Fill();
    // A plain line is one to three digits and CR LF or LF. 64 characters
    // are classified at once; when all their complete lines are plain, the
    // lines are decoded without further tests (each on its own, so no line
    // waits for the one before). Otherwise the lines are tested one by one
    // and the first that is not plain ends the batch; NextGeneral takes it.
    const char* p = FPos;
    const char* const limit = FLimit;
    uint8_t* const out = FValues.get();
    int n = 0;
    while (limit - p >= 64 && n <= DumpBatchSize - 64) {
        const TCharMasks m = CharMasks64(p);
        if (m.Lf == 0)
            break;
        const unsigned last = 63u - static_cast<unsigned>(__builtin_clzll(m.Lf));
        const uint64_t range = last == 63 ? ~0ull : (2ull << last) - 1;
        const uint64_t D = m.Digit;
        const uint64_t starts = ((m.Lf << 1) | 1u) & range;
        const bool allPlain = ((~(D | m.Cr | m.Lf) & range) | ((m.Cr << 1) & ~m.Lf & range) | (starts & ~D) |
                               (D & (D >> 1) & (D >> 2) & (D >> 3) & range)) == 0;
        if (allPlain) {
            const int first = n;
            uint64_t ends = m.Lf;
            unsigned start = 0;
            unsigned ored = 0;  // above 255 only when a value is
            while (ends != 0) {
                const unsigned e = static_cast<unsigned>(__builtin_ctzll(ends));
                ends &= ends - 1;
                const unsigned len = e - start - static_cast<unsigned>((m.Cr >> (e - 1)) & 1u);
                const unsigned v = LineValue(p + start, len);
                ored |= v;
                out[n++] = static_cast<uint8_t>(v);
                start = e + 1;
            }
            if (ored <= 255u) {
                p += start;
                continue;
            }
            n = first;  // a value above 255: find it below
        }
        uint64_t ends = m.Lf;
        unsigned start = 0;
        bool plain = true;
        while (ends != 0) {
            const unsigned e = static_cast<unsigned>(__builtin_ctzll(ends));
            ends &= ends - 1;
            const unsigned cr = (e > start && p[e - 1] == '\r') ? 1u : 0u;
            const unsigned len = e - start - cr;
            uint32_t w;
            std::memcpy(&w, p + start, 4);
            const uint32_t x = w ^ 0x30303030u;
            const uint32_t inLine = len < 4 ? (1u << (len * 8)) - 1u : 0xFFFFFFFFu;
            const uint32_t nonDigit = (((x & 0x7F7F7F7Fu) + 0x76767676u) | x) & 0x80808080u & inLine;
            if ((len - 1u >= 3u) | (nonDigit != 0)) {
                plain = false;
                break;
            }
            const unsigned v = LineValue(p + start, len);
            if (v > 255u) {
                plain = false;
                break;
            }
            out[n++] = static_cast<uint8_t>(v);
            start = e + 1;
        }
        p += start;
        if (!plain)
            break;
    }
    FPos = p;
    FLineNo += n;
    FCount = n;
    return n;
}

int TDadInput::NextGeneral()
{
    // Blanks and empty lines before the value.
    int c;
    for (;;) {
        c = PeekChar();
        if (c < 0)
            return -1;
        if (c == '\r' || c == '\n') {
            SkipLineEnd();
            continue;
        }
        if (c != ' ' && c != '\t')
            break;
        ++FPos;
    }
    const qint64 line = FLineNo + 1;
    // The value: an optional sign and decimal digits, up to a blank or the
    // line end.
    QByteArray token;
    bool tooLong = false;
    while ((c = PeekChar()) >= 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
        if (token.size() < 24)
            token.append(static_cast<char>(c));
        else
            tooLong = true;
        ++FPos;
    }
    qsizetype i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    int value = 0;
    bool ok = !tooLong && i < token.size();
    for (; ok && i < token.size(); ++i) {
        const unsigned d = static_cast<unsigned char>(token[i]) - '0';
        if (d > 9)
            ok = false;
        else if ((value = value * 10 + static_cast<int>(d)) > 255)
            ok = false;
    }
    if (!ok || (negative && value != 0)) {
        if (tooLong)
            token += "...";
        BadLine(line, token);
    }
    // The rest of the line is not read.
    while ((c = PeekChar()) >= 0) {
        if (c == '\r' || c == '\n') {
            SkipLineEnd();
            break;
        }
        ++FPos;
    }
    return value;
}

// ---------------------------------------------------------------- TDumpReader

TDumpReader::TDumpReader()
{
    DacLine.reserve(256);
    FScratch.reserve(256);
    FDacOut.reserve(DacBlockSize + 1024);
}

TDumpReader::~TDumpReader()
{
    // Pending text is written by FlushDac/DetachDac; a destructor must not throw.
    FDacSink = nullptr;
}

void TDumpReader::AttachDac(QIODevice* device, const QString& fileName)
{
    if (!device) {
        AttachDac(TDacSink(), fileName);
        return;
    }
    AttachDac(
        [device, fileName](const char* data, qsizetype size) {
            if (!WriteWhole(*device, data, size))
                throw EFileError(QStringLiteral("Cannot write %1: %2").arg(fileName, device->errorString()));
        },
        fileName);
}

void TDumpReader::AttachDac(TConversionTextFile& file)
{
    TConversionTextFile* target = &file;
    AttachDac([target](const char* data, qsizetype size) { target->WriteLatin1(data, size); },
              file.TargetPath());
}

void TDumpReader::AttachDac(TDacSink sink, const QString& fileName)
{
    FDacSink = std::move(sink);
    FDacName = fileName;
    FDacOut.clear();
}

void TDumpReader::FlushDac()
{
    if (FDacOut.empty())
        return;
    if (FDacSink)
        FDacSink(FDacOut.data(), static_cast<qsizetype>(FDacOut.size()));
    FDacOut.clear();
}

void TDumpReader::DetachDac()
{
    FlushDac();
    FDacSink = nullptr;
    FDacName.clear();
}

void TDumpReader::WriteDac(std::string_view text)
{
    FDacOut.append(text);
    if (FDacOut.size() >= DacBlockSize)
        FlushDac();
}

void TDumpReader::WriteDacLn(std::string_view text)
{
    FDacOut.append(text);
    FDacOut.append("\r\n", 2);
    if (FDacOut.size() >= DacBlockSize)
        FlushDac();
}

void TDumpReader::Reset(const TDumpLayout& layout)
{
    FLayout = layout;
    const TLoggerType t = layout.Type;
    FNumberEveryLine = In(t, {1, 21, 26, 27, 28, 35, 39});
    if (In(t, {7, 8, 11}))
        FDacMode = TDacMode::Run;
    else if (In(t, {1, 21, 26, 27, 28, 34, 35, 36, 38, 39, 40, 41, 43}))
        FDacMode = TDacMode::LinePerMeasurement;
    else if (t == TavikCTDNr)
        FDacMode = TDacMode::ByGroups;
    else
        FDacMode = TDacMode::ByMeasurements;
    // Length of the first page for CheckPageEndByType.
    if (In(t, {0, 1, 26, 31}) || (t == TavikCTDNr && !layout.TavikCtdOldIndON))
        FByTypeFirstPage = (t == PelluneGTnr && layout.Version < 2) ? 32370 : LoggerTypeTable[t].FEEnd;
    else if (t == TavikCTDNr)
        FByTypeFirstPage = 32292;
    else
        FByTypeFirstPage = LoggerTypeTable[t].FEEnd;
    DadByteCount = 0;
    FRecordValueCount = 0;
    DadLineCount = 0;
    MemoryPage = 1;
    LastNumberedMeas = 0;
    DacLine.clear();
    FrameHasData = true;
    FTruncated = false;
    FTruncGot = FTruncWanted = 0;
}

// ---- value reading

int TDumpReader::ReadRaw(int first, int count)
{
    for (int i = 0; i < count; ++i) {
        ++DadLineCount;
        const int v = DadFile.Next();
        if (v < 0)
            return i;
        RawB[static_cast<size_t>(first + i)] = static_cast<uint16_t>(v);
    }
    return count;
}

int TDumpReader::ReadPairRaw(int first)
{
    // With two memory banks the first line of each bank is not data; it is
    // read and dropped wherever it falls, so it never becomes a value.
    const int bankStart = FLayout.Version < 40 ? 65537 : 131073;
    for (int i = 0; i < 2; ++i) {
        ++DadLineCount;
        if (FLayout.DoubleMemoryOption && (DadLineCount == 1 || DadLineCount == bankStart)) {
            if (DadFile.Next() < 0)
                return i;
            ++DadLineCount;
        }
        const int v = DadFile.Next();
        if (v < 0)
            return i;
        RawB[static_cast<size_t>(first + i)] = static_cast<uint16_t>(v);
    }
    return 2;
}

void TDumpReader::NoteTruncated(int got, int wanted)
{
    if (got > 0 && got < wanted) {
        FTruncated = true;
        FTruncGot = got;
        FTruncWanted = wanted;
    }
}

QString TDumpReader::TruncationMessage() const
{
    if (!FTruncated)
        return QString();
    return QStringLiteral("The dump %1 ends inside a frame: only %2 of its %3 values are present; "
                          "that frame was not converted.")
        .arg(DadFile.FileName())
        .arg(FTruncGot)
        .arg(FTruncWanted);
}

void TDumpReader::EchoFrame(int first, int count, bool append)
{
    if (!append)
        DacLine.clear();
    AppendFrameText(DacLine, RawB.data() + first, count);
}

void TDumpReader::SetFrameHasData(int first, int count)
{
    if (!FLayout.SkipInvalidMeasurements) {
        FrameHasData = true;
        return;
    }
    bool allFF = true;
    for (int i = first; i < first + count; ++i)
        allFF = allFF && (RawB[static_cast<size_t>(i)] & 0xFF) == 0xFF;
    FrameHasData = !allFF;
}

// ---- readers

int TDumpReader::ReadDadFrame(uint8_t* ABuffer, int ALastIndex, bool AAppend)
{
    const int n = ALastIndex + 1;
    for (int i = 0; i < n; ++i) {
        ++DadLineCount;
        const int v = DadFile.Next();
        if (v < 0) {
            NoteTruncated(i, n);
            return i;
        }
        ABuffer[i] = static_cast<uint8_t>(v);
    }
    if (!AAppend)
        DacLine.clear();
    if (n > 0) {
        DacLine.append(4, ' ');
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                DacLine.push_back(' ');
            AppendValue3(DacLine, ABuffer[i]);
        }
    }
    DadByteCount += n;
    return n;
}

// A frame of ACount values; only its first three values mark an empty frame.
bool TDumpReader::ReadDadGroup(int ACount, bool AAppend)
{
    const int got = ReadRaw(0, ACount);
    if (got < ACount) {
        NoteTruncated(got, ACount);
        return false;
    }
    EchoFrame(0, ACount, AAppend);
    DadByteCount += ACount;
    SetFrameHasData(0, 3);
    return true;
}

bool TDumpReader::ReadDadGroup3(bool AAppend)
{
    return ReadDadGroup(3, AAppend);
}

bool TDumpReader::ReadDadGroup5(bool AAppend)
{
    return ReadDadGroup(5, AAppend);
}

bool TDumpReader::ReadDadPair(bool AAppend)
{
    const int got = ReadPairRaw(0);
    if (got < 2) {
        NoteTruncated(got, 2);
        return false;
    }
    EchoFrame(0, 2, AAppend);
    DadByteCount += 2;
    return true;
}

bool TDumpReader::ReadPairFrame(int count)
{
    int got = ReadPairRaw(0);
    if (got == 2)
        got += ReadRaw(2, count - 2);
    if (got < count) {
        NoteTruncated(got, count);
        return false;
    }
    EchoFrame(0, count, false);
    DadByteCount += count;
    SetFrameHasData(0, count);
    return true;
}

bool TDumpReader::ReadDadPairFrame4()
{
    return ReadPairFrame(4);
}

bool TDumpReader::ReadDadPairFrame6()
{
    return ReadPairFrame(6);
}

bool TDumpReader::ReadDadPairFrame8()
{
    // Two pairs (each may start a memory bank), then four values.
    int got = ReadPairRaw(0);
    if (got == 2)
        got += ReadPairRaw(2);
    if (got == 4)
        got += ReadRaw(4, 4);
    if (got < 8) {
        NoteTruncated(got, 8);
        return false;
    }
    EchoFrame(0, 2, false);
    EchoFrame(2, 2, true);
    DacLine.push_back(' ');
    for (int i = 4; i < 8; ++i) {
        if (i > 4)
            DacLine.push_back(' ');
        AppendValue3(DacLine, RawB[static_cast<size_t>(i)]);
    }
    DadByteCount += 8;
    SetFrameHasData(0, 8);
    return true;
}

bool TDumpReader::ReadDadPairFrame10()
{
    return ReadPairFrame(10);
}

bool TDumpReader::ReadDadPairFrame20()
{
    return ReadPairFrame(20);
}

bool TDumpReader::ReadDadGroup4(bool AAppend)
{
    int got = ReadRaw(0, 3);
    if (got == 3) {
        CheckPageEndMagnetic();
        got += ReadRaw(3, 1);
    }
    if (got < 4) {
        NoteTruncated(got, 4);
        return false;
    }
    CheckPageEndMagnetic();
    EchoFrame(0, 4, AAppend);
    DadByteCount += 4;
    return true;
}

bool TDumpReader::ReadDadWordTriple(bool AAppend, uint16_t& AW1, uint16_t& AW2, uint16_t& AW3)
{
    int got = ReadRaw(0, 3);
    if (got == 3) {
        CheckPageEndMagnetic();
        got += ReadRaw(3, 3);
    }
    if (got < 6) {
        NoteTruncated(got, 6);
        return false;
    }
    CheckPageEndMagnetic();
    EchoFrame(0, 6, AAppend);
    DadByteCount += 6;
    AW1 = static_cast<uint16_t>(RawB[1] * 256 + RawB[0]);
    AW2 = static_cast<uint16_t>(RawB[3] * 256 + RawB[2]);
    AW3 = static_cast<uint16_t>(RawB[5] * 256 + RawB[4]);
    return true;
}

bool TDumpReader::ReadDadValues(uint8_t* ABuffer, uint16_t ACount)
{
    const int got = DadFile.Read(ABuffer, ACount);
    // Each value of a record read this way counts two lines; a record cut
    // short counts the one asked for at the end as well.
    DadLineCount += 2 * got;
    if (got == ACount)
        FRecordValueCount += got;
    if (got < ACount) {
        ++DadLineCount;
        NoteTruncated(got, ACount);
        return false;
    }
    // " vvv" for each value: the blank and the value's three characters.
    DacLine.resize(4 * static_cast<size_t>(ACount));
    char* out = DacLine.data();
    for (int i = 0; i < ACount; ++i, out += 4)
        std::memcpy(out, ValueTexts.Text[ABuffer[i]], 4);
    // Only a skipped measurement asks whether every value is 0xFF; the
    // first other value answers it.
    FrameHasData = !(FLayout.SkipInvalidMeasurements &&
                     std::all_of(ABuffer, ABuffer + ACount, [](uint8_t AValue) { return AValue == 0xFF; }));
    return true;
}

bool TDumpReader::ReadStrictFrame(int count)
{
    for (int i = 0; i < count; ++i) {
        uint16_t v;
        if (!ReadDadWord(v)) {
            NoteTruncated(i, count);
            return false;
        }
        RawB[static_cast<size_t>(i)] = v;
    }
    DacLine.clear();
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            DacLine.push_back(' ');
        AppendValue3(DacLine, RawB[static_cast<size_t>(i)]);
    }
    SetFrameHasData(0, count);
    return true;
}

bool TDumpReader::ReadDadStrictFrame6()
{
    return ReadStrictFrame(6);
}

bool TDumpReader::ReadDadStrictFrame8()
{
    return ReadStrictFrame(8);
}

bool TDumpReader::IsAllFF(const uint8_t* AData, int ALastIndex)
{
    for (int i = 0; i <= ALastIndex; ++i)
        if (AData[i] != 0xFF)
            return false;
    return true;
}

// ---- .DAC lines

void TDumpReader::DacPrefix(int measNr, std::string& out) const
{
    out.push_back('\t');
    AppendIntWidth(out, 5, measNr);
    out.push_back(' ');
    AppendIntWidth(out, 7, DadByteCount);
}

void TDumpReader::WriteNumberedDacLine(int AMeasNr)
{
    FScratch.clear();
    FScratch.push_back('\t');
    AppendIntWidth(FScratch, 5, AMeasNr);
    FScratch.push_back(' ');
    AppendIntWidth(FScratch, 7, DadLineCount);
    FScratch.append(2, ' ');
    WriteDac(FScratch);
    WriteDacLn(DacLine);
    DacLine.clear();
}

void TDumpReader::WriteDacLine(int AMeasNr)
{
    const TLoggerType t = FLayout.Type;
    if (AMeasNr == 1 || (AMeasNr == 0 && LastNumberedMeas != 1)) {
        LastNumberedMeas = 1;
        FScratch.clear();
        DacPrefix(AMeasNr, FScratch);
        DacLine.insert(0, FScratch);
    }
    if (AMeasNr > 1 && FNumberEveryLine) {
        LastNumberedMeas = AMeasNr;
        FScratch.clear();
        DacPrefix(AMeasNr, FScratch);
        FScratch.append(4, ' ');
        DacLine.insert(0, FScratch);
    }

    if (FDacMode == TDacMode::Run) {
        WriteDac(DacLine);
    } else if (FDacMode == TDacMode::LinePerMeasurement) {
        WriteDacLn(DacLine);
    } else if (FDacMode == TDacMode::ByGroups) {
        if ((DadByteCount / 3) % DacValuesPerLine[t] == 0) {
            WriteDacLn(DacLine);
            FScratch.clear();
            DacPrefix(AMeasNr, FScratch);
            WriteDac(FScratch);
            LastNumberedMeas = AMeasNr;
        } else {
            WriteDac(DacLine);
        }
    } else {
        const int d = std::abs(AMeasNr - LastNumberedMeas);
        if (d % DacValuesPerLine[t] == 0 && LastNumberedMeas < AMeasNr) {
            FScratch.assign("\r\n");
            DacPrefix(AMeasNr, FScratch);
            WriteDac(FScratch);
            WriteDac(DacLine);
            LastNumberedMeas = AMeasNr;
        } else {
            WriteDac(DacLine);
        }
    }
    DacLine.clear();
}

// ---- page ends

void TDumpReader::ReadFiller(bool countAlways)
{
    FFillerRead = false;
    if (!DadFile.AtEnd()) {
        const int v = DadFile.Next();
        PageFiller = static_cast<uint16_t>(v);
        PageFillerText = QString::number(v);
        ++DadByteCount;
        FFillerRead = true;
    } else if (countAlways) {
        ++DadByteCount;
    }
}

void TDumpReader::EchoFillerUsual()
{
    if (!FFillerRead)
        return;
    FScratch.assign(4, ' ');
    FScratch.append(DecimalText(PageFiller));
    FScratch.push_back(' ');
    WriteDac(FScratch);
}

void TDumpReader::EchoFillerClosing()
{
    if (FFillerRead)
        WriteDac(DecimalText(PageFiller));
    WriteDacLn(" ------------");
}

void TDumpReader::PageChange(bool withDashLine)
{
    if (withDashLine)
        WriteDacLn(" ------------");
    DadLineCount = 0;
    ++MemoryPage;
    FScratch.assign("------------  ");
    FScratch.append(DecimalText(MemoryPage));
    FScratch.append("  -----------------------------------");
    WriteDacLn(FScratch);
}

void TDumpReader::TwoFillerPageEnd(int limit)
{
    if (DadLineCount < limit)
        return;
    if (DadLineCount == limit) {
        ReadFiller(false);
        EchoFillerUsual();
        ++DadLineCount;
    }
    if (DadLineCount == limit + 1) {
        ReadFiller(false);
        EchoFillerUsual();
        ++DadLineCount;
    }
    PageChange(true);
}

void TDumpReader::CheckPageEnd(TPageEndCheck ACheck)
{
    switch (ACheck) {
    case TPageEndCheck::None: break;
    case TPageEndCheck::Page32K: CheckPageEnd32K(); break;
    case TPageEndCheck::Page64K: CheckPageEnd64K(); break;
    case TPageEndCheck::Magnetic: CheckPageEndMagnetic(); break;
    case TPageEndCheck::ShortFirst: CheckPageEndShortFirst(); break;
    case TPageEndCheck::Large: CheckPageEndLarge(); break;
    case TPageEndCheck::OneFiller: CheckPageEndOneFiller(); break;
    case TPageEndCheck::ByType: CheckPageEndByType(); break;
    case TPageEndCheck::BankNotUsed: CheckBankEndNotUsed(); break;
    }
}

void TDumpReader::CheckPageEnd32K()
{
    const int P = LoggerTypeTable[FLayout.Type].FEEnd;
    TwoFillerPageEnd(MemoryPage == 1 ? P - 2 : 32765);
}

void TDumpReader::CheckPageEnd64K()
{
    const int P = LargeFirstPageLength[FLayout.Type];
    TwoFillerPageEnd(MemoryPage == 1 ? P - 2 : 65533);
}

void TDumpReader::CheckPageEndMagnetic()
{
    int P = LoggerTypeTable[FLayout.Type].FEEnd;
    if (FLayout.Type == TavikMagneticNr && FLayout.Version < 5)
        P = 64960;
    TwoFillerPageEnd(MemoryPage == 1 ? P - 2 : 65533);
}

void TDumpReader::LaterPageOneFiller()
{
    if (DadLineCount <= 32765)
        return;
    ReadFiller(true);
    if (FFillerRead) {
        FScratch.assign(4, ' ');
        FScratch.append(DecimalText(PageFiller));
        WriteDac(FScratch);
    }
    WriteDacLn(" ------------");
    PageChange(false);
}

void TDumpReader::LaterPageNoFiller()
{
    if (DadLineCount <= 65533)
        return;
    WriteDacLn("     ------------");
    PageChange(false);
}

void TDumpReader::CheckPageEndShortFirst()
{
    if (MemoryPage == 1) {
        if (DadLineCount > 32557)
            PageChange(false);
    } else {
        LaterPageOneFiller();
    }
}

void TDumpReader::CheckPageEndLarge()
{
    if (MemoryPage != 1) {
        LaterPageNoFiller();
        return;
    }
    if (DadLineCount < LargeFirstPageLength[FLayout.Type] - 2)
        return;
    ReadFiller(true);
    EchoFillerUsual();
    ReadFiller(true);
    EchoFillerClosing();
    PageChange(false);
}

void TDumpReader::CheckPageEndOneFiller()
{
    if (MemoryPage != 1) {
        LaterPageNoFiller();
        return;
    }
    if (DadLineCount < LargeFirstPageLength[FLayout.Type] - 2)
        return;
    ReadFiller(true);
    if (FFillerRead) {
        FScratch.assign("-- ");
        FScratch.append(DecimalText(PageFiller));
        WriteDac(FScratch);
    }
    WriteDacLn(" ------------");
    PageChange(false);
}

void TDumpReader::CheckPageEndByType()
{
    if (MemoryPage != 1) {
        LaterPageOneFiller();
        return;
    }
    if (DadLineCount < FByTypeFirstPage)
        return;
    const TLoggerType t = FLayout.Type;
    if (In(t, {0, 1, 26, 31}) || (t == TavikCTDNr && !FLayout.TavikCtdOldIndON)) {
        if (t == PelluneRoderNr || t == TavikCTDNr) {
            ReadFiller(true);
            EchoFillerUsual();
            ReadFiller(true);
            EchoFillerClosing();
        }
        PageChange(false);
    } else if (t == TavikCTDNr) {
        PageChange(true);
    } else {
        if (t == TavikPRNr || t == TavikCompassNr) {
            ReadFiller(true);
            EchoFillerUsual();
            ReadFiller(true);
            EchoFillerClosing();
            PageChange(false);
        } else {
            PageChange(true);
        }
    }
}

void TDumpReader::CheckBankEndNotUsed()
{
    if (MemoryPage != 1 || FLayout.Type != TavikQuelpNr || FLayout.DoubleMemoryOption)
        return;
    if (DadLineCount <= 65213)
        return;
    WriteDacLn();
    WriteDacLn("----- Not used ------------");
    // Both fillers count, read or not.
    ReadFiller(true);
    EchoFillerUsual();
    ReadFiller(true);
    WriteDacLn(FFillerRead ? DecimalText(PageFiller) : std::string());
    PageChange(false);
}

QString TDumpReader::TwoDigitWordText(uint16_t AValue)
{
    return AValue < 10 ? QStringLiteral("0") + QString::number(AValue) : QString::number(AValue);
}

// ---------------------------------------------------------------- ECG

void TDumpReader::AttachHat(TConversionTextFile& file)
{
    TConversionTextFile* target = &file;
    AttachHat([target](const QString& text) { target->Write(text); });
}

void TDumpReader::AttachHat(THatSink sink)
{
    FHatSink = std::move(sink);
    FHatOut.clear();
}

void TDumpReader::FlushHat()
{
    if (FHatOut.isEmpty())
        return;
    if (FHatSink)
        FHatSink(FHatOut);
    FHatOut.clear();
}

void TDumpReader::DetachHat()
{
    FlushHat();
    FHatSink = nullptr;
}

void TDumpReader::WriteHat(const QString& text)
{
    FHatOut += text;
    if (FHatOut.size() >= 32 * 1024)
        FlushHat();
}

void TDumpReader::PrepareEcgRows()
{
    const TFormatSettings& fs = DataFormatSettings();
    TDateTime t = 0;
    if (!TryStrToTime(CurTimeText(), t, fs))
        t = 0;
    FEcgTime = t - static_cast<double>(static_cast<long long>(t));  // time of day
    FEcgTimeFormat = fs.LongTimeFormat +
                     (DatFormatOptions().DecimalPointMode == 1 ? QStringLiteral(".zzz") : QStringLiteral(",zzz"));
    FEcgFieldSep = QString(FieldSeparatorChar());
    FEcgDateText = CurDateText() + (DatFormatOptions().DateTimeSeparate == 1 ? FieldSeparatorChar() : QLatin1Char(' '));
}

void TDumpReader::WriteEcgRows(uint32_t& sampleNr, const uint16_t (&b)[5], double period, int measNr)
{
    const unsigned hi = b[4];
    const unsigned samples[4] = {
        (hi & 0x03u) * 256u + (b[3] & 0xFFu),           // S4
        ((hi & 0x0Cu) >> 2) * 256u + (b[2] & 0xFFu),    // S3
        ((hi & 0x30u) >> 4) * 256u + (b[1] & 0xFFu),    // S2
        ((hi & 0xC0u) >> 6) * 256u + (b[0] & 0xFFu),    // S1
    };
    const QString measText = QString::number(measNr);
    for (unsigned sample : samples) {
        const double offset = sampleNr * period * 1000.0 / 86400000.0;
        const QString time = FormatDateTime(FEcgTimeFormat, FEcgTime + offset, DataFormatSettings());
        WriteHat(measText + FEcgFieldSep + FEcgDateText + time + FEcgFieldSep + QString::number(sample) +
                 QStringLiteral("\r\n"));
        ++sampleNr;
    }
}

void TDumpReader::WriteEcgSamples(uint32_t& ASampleNr, uint16_t AB0, uint16_t AB1, uint16_t AB2, uint16_t AB3,
                                  uint16_t AB4, double ASamplePeriod, bool AInRange, int AMeasNr)
{
    (void)AInRange;  // the rows are written in any case
    PrepareEcgRows();
    const uint16_t b[5] = {AB0, AB1, AB2, AB3, AB4};
    WriteEcgRows(ASampleNr, b, ASamplePeriod, AMeasNr);
}

bool TDumpReader::ConvertHeartBurst(bool ALong, bool AInRange, int AMeasNr)
{
    (void)AInRange;
    WriteDacLn();
    WriteDacLn("  Burst-" + DecimalText(AMeasNr) + " ---------------");
    PrepareEcgRows();
    // A rate of 0 would give no usable times; the .HAT head shows it as 1.
    const double period = 1.0 / (HeartSampleRate == 0 ? 1 : HeartSampleRate);
    uint32_t sampleNr = 0;  // a long record has more samples than a Word counts
    const int frames = ALong ? 375 : 150;
    for (int k = 1; k <= frames; ++k) {
        if (!ReadDadGroup5(true))
            return false;
        if (k % 5 == 0) {
            WriteDacLn(DacLine);
            DacLine.clear();
        }
        const uint16_t b[5] = {RawB[0], RawB[1], RawB[2], RawB[3], RawB[4]};
        WriteEcgRows(sampleNr, b, period, AMeasNr);
    }
    WriteDacLn("----------------------");
    return true;
}

void TDumpReader::ConvertContinuousEcg(bool AInRange, int AMeasNr)
{
    (void)AInRange;
    WriteDacLn();
    WriteDacLn("  Continuous-" + DecimalText(AMeasNr) + " ---------------");
    FEcgValues.clear();
    FEcgValues.reserve(4096);
    size_t match = 0;
    uint16_t v = 0;
    while (FEcgValues.size() < MaxContinuousEcgValues && ReadDadWord(v)) {
        FEcgValues.push_back(static_cast<uint8_t>(v));
        if (v == EcgEndMarker[match])
            ++match;
        else
            match = v == EcgEndMarker[0] ? 1 : 0;
        if (match == EcgEndMarker.size()) {
            FEcgValues.resize(FEcgValues.size() - EcgEndMarker.size());
            break;
        }
    }
    const size_t n = FEcgValues.size();
    const size_t groups = n / 5;  // a cut last group has no four samples
    PrepareEcgRows();
    const double period = groups > 0 ? ContinuousDuration / (static_cast<double>(groups) * 4.0) : 0.0;
    uint32_t sampleNr = 0;  // a long record has more samples than a Word counts
    DacLine.clear();
    for (size_t g = 0; g < groups; ++g) {
        const uint8_t* q = FEcgValues.data() + g * 5;
        for (int i = 0; i < 5; ++i) {
            DacLine.push_back(' ');
            AppendValue3(DacLine, q[i]);
        }
        if ((g + 1) % 5 == 0) {
            WriteDacLn(DacLine);
            DacLine.clear();
        }
        const uint16_t b[5] = {q[0], q[1], q[2], q[3], q[4]};
        WriteEcgRows(sampleNr, b, period, AMeasNr);
    }
    // Values of a cut group and of the last short line are echoed too.
    for (size_t i = groups * 5; i < n; ++i) {
        DacLine.push_back(' ');
        AppendValue3(DacLine, FEcgValues[i]);
    }
    if (!DacLine.empty()) {
        WriteDacLn(DacLine);
        DacLine.clear();
    }
    WriteDacLn("----------------------");
}
