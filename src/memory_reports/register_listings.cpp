/*
 * Reads a recorder memory image from its file and writes it as a text listing, one register per
 * line, or compares two images of the settings. The writers share one path: load the file into
 * MEDImage or DataBuffer, build the register names, collect the lines and hand them to
 * WriteReportText. Loading has to come first, because it may switch an older-layout flag on which
 * the image size and the name table depend. The image buffers and the name table are shared, so a
 * writer replaces what an earlier one left in them.
 */
#include "memory_reports/register_listings.h"

#include <QStringList>
#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/date_time_format.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/recorder_state.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "foundation/veltara_utils.h"
#include "foundation/type_sets.h"
#include "link/connection.h"
#include "memory_reports/register_map.h"
#include "memory_reports/report_lines.h"

namespace {

struct TListingState {
    uint16_t DmdErrorCount = 0;
    TRegisterImage MEDCompareImage;
};

TListingState& state()
{
    static TListingState s;
    return s;
}

const GlobalsRegistrar listingReset("memory_reports", [] { state() = TListingState(); });

const QString Indent = QStringLiteral("   ");
const QString Gap = QStringLiteral("    ");
const QString ClosingLine = QStringLiteral("   ---------------------------");
const QString SeparatorLine = QStringLiteral("   - - - - - - - - - - - - - -");

// The EEPROM map is only valid for the listing being written.
struct TReleaseNames {
    // Runs at each return of a writer that holds this guard, so the shared name table is emptied
    // even when the image file could not be read.
    ~TReleaseNames() { RegisterNames().clear(); }
};

// The older-layout flag of a type whose image files come in two sizes, and
// the older size; null for the other types.
bool* OlderLayoutFlag(int type, int& olderSize)
{
    // olderSize is assigned just for the types that have a flag; with a null result it must not be
    // used. A pointer is returned so that ReadImageFile can clear the flag as well as set it.
    switch (type) {
    case PelluneGTnr:
        olderSize = 397;
        return &PelluneGtOldIndON();
    case TavikCTDNr:
    case TavikLogicCTDNr:
        olderSize = 475;
        return &TavikCtdOldIndON();
    case TavikMagneticNr:
        olderSize = 575;
        return &TavikMagneticOldIndON();
    case TavikQuelpHRTNr:
    case TavikTarvoHRTnr:
        olderSize = 200;
        return &TavikQuelpHrtOldIndON();
    default:
        return nullptr;
    }
}

QString RegisterLine(int a, int value, const QString& name)
{
    return Indent + IntToStrWidth(3, a) + Gap + IntToStrWidth(3, value) + Gap + name;
}

// Register lines for first..last; a separator line follows each address of
// separators, taken in order.
template <typename TByteAt>
void AppendRegisterLines(QStringList& lines, int first, int last, std::initializer_list<int> separators,
                         TByteAt byteAt)
{
    // Walks the separators in step with the addresses, so they must be ascending and not below
    // first: one that is passed over would hold back those behind it. Once the list is used up the
    // marker becomes first - 1, which the loop cannot meet. With first 1 and separators 31 and 67,
    // separator lines follow 31 and 67 and the marker then stays at 0.
    auto next = separators.begin();
    const auto nextSeparator = [&] { return next != separators.end() ? *next++ : first - 1; };
    int separator = nextSeparator();
    for (int a = first; a <= last; ++a) {
        lines << RegisterLine(a, byteAt(a), RegisterName(a));
        if (a == separator) {
            lines << SeparatorLine;
            separator = nextSeparator();
        }
    }
}

void AppendImageLines(QStringList& lines, int last)
{
    const TRegisterImage& image = MEDImage();
    AppendRegisterLines(lines, 1, last, {}, [&image](int a) { return image[a]; });
}

QStringList RegisterListHeader(const QString& fileName)
{
    return {QString(), QString(), Indent + QStringLiteral("Filename: ") + fileName, QString(), QString(), QString(),
            QStringLiteral("   Reg.   Value  Function"), ClosingLine};
}

bool WriteLines(const QString& fileName, const QStringList& lines, QStringList* failures = nullptr)
{
    return WriteReportText(fileName, lines, failures);
}

// The settings range of the comparison by type: S..E.
std::pair<int, int> SettingsRange(int T, int V)
{
    // Both ends are inclusive. Where a type has two layouts the end follows the one in force, so
    // the image must have been read, and the flag set, before this is asked: TavikMagneticNr ends
    // at 575 with the older layout and at 831 otherwise.
    switch (T) {
    case PelluneRoderNr:
        return {90, 149};
    case PelluneGTnr:
    case PelluneESnr:
    case PelluneLCnr:
        return {90, T == PelluneGTnr && V == 1 ? 397 : 475};
    case TavikTarvoNr:
    case TavikQuelpNr:
    case TavikKestoNr:
    case TavikTarvoFNr:
    case TavikZibboNr:
    case TavikBirdNr:
        return {140, 319};
    case TavikCTDNr:
        return {140, TavikCtdOldIndON() ? 475 : 731};
    case TavikGPSNr:
        return {194, 399};
    case TavikLogicNr:
    case TavikLogicPRNr:
        return {140, 349};
    case TavikLogicCTDNr:
        return {140, 731};
    case TavikPRNr:
    case TavikCompassNr:
    case TavikTiltNr:
    case TavikCompTiltNr:
        return {140, 575};
    case TavikMagneticNr:
        return {140, TavikMagneticOldIndON() ? 575 : 831};
    case TavikGeoMagNr:
        return {140, 1022};
    case PelluneCTDnr:
    case PelluneTDNr:
    case PelluneTiltNr:
    case PelluneCompassNr:
    case PelluneRoderUsbNr:
        return {140, 1156};
    case PTHverixNr:
        return {140, 1024};
    default:
        return {90, 149};
    }
}

// The addresses the comparison checks, in the order of its ranges, each once
// (the interval range and the settings range overlap for some types) and
// none beyond the image size.
std::vector<int> ComparedAddresses(int T, int V, int N)
{
    std::vector<std::pair<int, int>> ranges{{1, 15}};
    if (In(T, {0, 1, 26, 31}))
        ranges.emplace_back(54, 56);
    // For TavikGPSNr the ranges from here on are 61..160, 165..171 and 194..399, so 161..164 and
    // 172..193 stay out of the comparison.
    const int e1 = T == TavikGPSNr ? 160 : In(T, {0, 1, 24, 26, 30, 31}) ? 80 : 132;
    ranges.emplace_back(61, e1);
    if (T == TavikGPSNr)
        ranges.emplace_back(165, 171);
    ranges.push_back(SettingsRange(T, V));

    // Indexed by address, hence N + 1 entries. With an interval range up to 132 and the default
    // settings range 90..149, the addresses 90..132 lie in both and are taken once, through the
    // interval range.
    std::vector<bool> seen(static_cast<size_t>(N) + 1, false);
    std::vector<int> addresses;
    for (const auto& [first, last] : ranges)
        for (int a = first; a <= last && a <= N; ++a)
            if (!seen[static_cast<size_t>(a)]) {
                seen[static_cast<size_t>(a)] = true;
                addresses.push_back(a);
            }
    return addresses;
}

}  // namespace

uint16_t& DmdErrorCount()
{
    return state().DmdErrorCount;
}

TRegisterImage& MEDCompareImage()
{
    return state().MEDCompareImage;
}

bool ReadImageFile(const QString& path, TLoggerType type, TRegisterImage& image, int* bytesRead)
{
    int count = 0;
    if (!TVLFile::ReadBinaryFileToBufferStartingFromIndex1(path, image, count))
        return false;
    if (bytesRead)
        *bytesRead = count;
    int olderSize = 0;
    // A file of neither size leaves the flag as it was, and the read still succeeds; whether the
    // byte count is enough is for the caller to decide. For TavikMagneticNr, 575 bytes set the
    // flag and MaxInd bytes clear it.
    if (bool* olderLayout = OlderLayoutFlag(type, olderSize)) {
        if (count == LoggerTypeTable[type].MaxInd)
            *olderLayout = false;
        else if (count == olderSize)
            *olderLayout = true;
    }
    return true;
}

bool ReadMedImageFile(const QString& path)
{
    int count = 0;
    if (!ReadImageFile(path, CurrentLogger().TypeNr(), MEDImage(), &count))
        return false;
    // The required size is asked for after the read, since the read may just have changed the
    // layout flag: a 475-byte image of TavikCTDNr is then measured against the older layout.
    return count >= CurrentLogger().GetMaxIndSize();
}

bool ReadRamDumpFile(const QString& path)
{
    int count = 0;
    // The bytes start at index 1, so a RAM address serves directly as the index when WriteMRTFile
    // lists them.
    if (!TVLFile::ReadBinaryFileToBufferStartingFromIndex1(path, DataBuffer(), count))
        return false;
    return count >= CurrentLogger().GetRAMSize();
}

bool WriteMETFile(const QString& AFileName, QStringList* AFailures)
{
    const TReleaseNames release;
    if (!ReadMedImageFile(ChangeFileExt(AFileName, QStringLiteral(".MED"))))
        return false;
    // Built after the image is read, because the table is sized by GetMaxIndSize and has to match
    // the layout just recognised.
    BuildEepromRegisterNames();
    const QString target = ChangeFileExt(AFileName, QStringLiteral(".MET"));
    QStringList lines = RegisterListHeader(target);
    AppendImageLines(lines, CurrentLogger().GetMaxIndSize());
    lines << ClosingLine;
    return WriteLines(target, lines, AFailures);
}

void WriteMDRFile(const QString& AFileName, QStringList* AFailures)
{
    const TReleaseNames release;
    if (!ReadMedImageFile(ChangeFileExt(AFileName, QStringLiteral(".MDD"))))
        return;
    BuildEepromRegisterNames();
    const QString target = ChangeFileExt(AFileName, QStringLiteral(".MDR"));
    QStringList lines = RegisterListHeader(target);
    AppendImageLines(lines, CurrentLogger().GetMaxIndSize());
    lines << ClosingLine;
    WriteLines(target, lines, AFailures);
}

void WriteRDRFile(const QString& AFileName, uint16_t ASequenceNumber, bool ANewSequence,
                  const TFormatSettings& settings)
{
    const TReleaseNames release;
    if (!ReadMedImageFile(ChangeFileExt(AFileName, QStringLiteral(".RDD"))))
        return;
    BuildEepromRegisterNames();
    const QString target = ChangeFileExt(AFileName, QStringLiteral(".RDR"));
    const QString now = FormatDateTime(QStringLiteral("ddddd tt"), Now(), settings);

    // Does not use RegisterListHeader, as the sequence and time lines stand between the file name
    // and the column heads.
    QStringList lines{QString(), QString(), Indent + QStringLiteral("Filename: ") + target};
    if (ANewSequence) {
        lines << Indent + QStringLiteral("Sequence number: ") + QString::number(ASequenceNumber);
        lines << Indent + QStringLiteral("SNMS Time: ") + now;
    } else {
        // A last known number of 0 is left out, whereas a new sequence prints its number whatever
        // it is.
        if (ASequenceNumber > 0)
            lines << Indent + QStringLiteral("Last known sequence number: ") + QString::number(ASequenceNumber);
        lines << Indent + QStringLiteral("Creation Time: ") + now;
    }
    lines << QString() << QString() << QStringLiteral("   Reg.   Value  Function") << ClosingLine;
    AppendImageLines(lines, CurrentLogger().GetMaxIndSize());
    lines << ClosingLine;
    WriteLines(target, lines);
}

void WriteDMDFile(const QString& AFileName, QStringList* AFailures)
{
    const TReleaseNames release;
    // Reset ahead of the first return, so that after an unreadable file the count is 0 and not
    // that of the previous comparison.
    DmdErrorCount() = 0;

    if (!ReadMedImageFile(ChangeFileExt(AFileName, QStringLiteral(".MDD"))))
        return;
    // The .MDD may set an older-layout flag: take the size after reading it.
    const int n = CurrentLogger().GetMaxIndSize();
    // Both files are read into MEDImage, so the .MDD bytes are copied away before the .MED
    // replaces them.
    TRegisterImage& written = MEDCompareImage();
    written.Resize(n);
    for (int a = 1; a <= n; ++a)
        written[a] = MEDImage()[a];

    if (!ReadMedImageFile(ChangeFileExt(AFileName, QStringLiteral(".MED"))))
        return;
    const TRegisterImage& readBack = MEDImage();
    const TCurrentLogger& logger = CurrentLogger();
    // The second read may have changed the layout flag. The smaller of the two sizes bounds the
    // comparison, so that both images hold a byte at each address compared.
    const int size = std::min<int>(n, logger.GetMaxIndSize());
    const std::vector<int> addresses = ComparedAddresses(logger.TypeNr(), logger.RecVersion(), size);

    std::vector<int> differing;
    for (int a : addresses)
        if (readBack[a] != written[a])
            differing.push_back(a);
    // Set before the return for equal images, so the count is valid whether or not a .DMD is
    // written.
    DmdErrorCount() = static_cast<uint16_t>(differing.size());
    if (differing.empty())
        return;

    // Named by the map of the layout the images were read with.
    BuildEepromRegisterNames();
    const QString target = ChangeFileExt(AFileName, QStringLiteral(".DMD"));
    QStringList lines{QString(),
                      QString(),
                      Indent + QStringLiteral("Filename: ") + target,
                      QString(),
                      QString(),
                      QString(),
                      QStringLiteral("   Reg.   MED    MDD    Function"),
                      QStringLiteral("   ----------------------------------")};
    // The read-back value comes before the written one, in the order of the MED and MDD column
    // heads.
    for (int a : differing)
        lines << Indent + IntToStrWidth(3, a) + Gap + IntToStrWidth(3, readBack[a]) + Gap +
                     IntToStrWidth(3, written[a]) + Gap + RegisterName(a);
    lines << ClosingLine;
    lines << Indent + QStringLiteral("Number of Errors: ") + QString::number(DmdErrorCount());
    WriteLines(target, lines, AFailures);
}

bool WriteMRTFile(const QString& AFileName, QStringList* AFailures)
{
    if (!ReadRamDumpFile(ChangeFileExt(AFileName, QStringLiteral(".MRD"))))
        return false;
    BuildRamRegisterNames();
    const QString target = ChangeFileExt(AFileName, QStringLiteral(".MRT"));
    QStringList lines = RegisterListHeader(target);

    const int T = CurrentLogger().TypeNr();
    const int last = CurrentLogger().GetRAMSize();
    const std::vector<uint8_t>& ram = DataBuffer();
    const auto byteAt = [&ram](int a) { return ram[static_cast<size_t>(a)]; };
    // These types have a RAM map of their own instead of the processor's register banks. The list
    // has to agree with the type lists in BuildRamRegisterNames: a type moved there must be moved
    // here too, or bank headings would cut through its map.
    const bool oneBlock = In(T, {19, 22, 25, 29, 30, 32, 33, 34, 36, 37, 38, 40, 41, 43, 44})
                          || (T == TavikQuelpNr && QuelpSubType2()) || In(T, {21, 27, 28, 35, 39, 42});
    if (oneBlock) {
        AppendRegisterLines(lines, 1, last, {}, byteAt);
    } else {
        // The ends are clipped to the RAM size; when it stops short of a bank, that bank's heading
        // appears without register lines. In the general map the separators set off ADCON0 at 31
        // from FLAGX at 32, ADCON1 at 158 from S_ITC at 159, and the filler names up to 269 from
        // MT1_L at 270.
        AppendRegisterLines(lines, 1, std::min(127, last), {31, 67}, byteAt);
        lines << QStringLiteral("   - - - - - BANK 1 - - - - - - - - -");
        AppendRegisterLines(lines, 128, std::min(238, last), {158}, byteAt);
        lines << QStringLiteral("   - - - - - BANK 2 - - - - - - - - -");
        AppendRegisterLines(lines, 239, last, {269}, byteAt);
    }
    lines << ClosingLine;
    return WriteLines(target, lines, AFailures);
}
