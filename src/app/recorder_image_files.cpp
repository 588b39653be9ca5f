/*
 * Loads a recorder's binary register and RAM files into the program's global buffers, and builds
 * or takes apart the names those files carry. The readers take the type from CurrentLogger, so it
 * must be selected first. Each one reads the file into a local byte array and checks its length
 * against that type before it changes the target, which is why a refused file leaves the old
 * contents in place. The RAM reader then derives flags and section sizes from the bytes it copied.
 * The name functions work on the strings alone and never look at the disk.
 */
#include "app/recorder_image_files.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "app/main_form_state.h"
#include "satellite/pthverix_buffers.h"
#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/register_image_ops.h"
#include "link/connection.h"
#include "link/memory_pointer.h"

namespace {
TSatTagSectionTable& sections()
{
    static TSatTagSectionTable s;
    return s;
}
const GlobalsRegistrar satTagSectionsReset("app", [] { sections() = TSatTagSectionTable(); });

void setError(QString* AError, const QString& text)
{
    if (AError)
        *AError = text;
}

// The older-layout flag of a type's family; null for types without one.
bool* olderLayoutFlag(TLoggerType AType)
{
    // These cases must stay in step with OlderImageSize: a type with a size there but no flag here
    // would load a short image with nothing to record its layout. Types that share a case share
    // one flag.
    switch (AType) {
    case PelluneGTnr: return &PelluneGtOldIndON();
    case TavikCTDNr:
    case TavikLogicCTDNr: return &TavikCtdOldIndON();
    case TavikMagneticNr: return &TavikMagneticOldIndON();
    case TavikQuelpHRTNr:
    case TavikTarvoHRTnr: return &TavikQuelpHrtOldIndON();
    default: return nullptr;
    }
}

// The whole file, or false with a message naming it.
bool readWholeFile(const QString& path, QByteArray& bytes, QString* AError)
{
    QFile file(path);
    if (!file.exists()) {
        setError(AError, QStringLiteral("The file %1 does not exist.").arg(path));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setError(AError, QStringLiteral("Unable to read %1: %2").arg(path, file.errorString()));
        return false;
    }
    bytes = file.readAll();
    // readAll returns what it got even when it fails midway, so the error state and the length are
    // both tested; on false the array may hold part of the file.
    if (file.error() != QFileDevice::NoError || bytes.size() != file.size()) {
        setError(AError, QStringLiteral("Unable to read %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// Joins four bytes, lowest address first: 10 27 00 00 (hex) give 0x2710, which is 10000. The casts
// come before the shifts because a byte of 80 hex or more shifted by 24 would not fit an int. The
// caller must make sure that address + 3 lies inside the buffer.
uint32_t dword(const std::vector<uint8_t>& b, int address)
{
    const auto i = static_cast<size_t>(address);
    return static_cast<uint32_t>(b[i]) | (static_cast<uint32_t>(b[i + 1]) << 8) |
           (static_cast<uint32_t>(b[i + 2]) << 16) | (static_cast<uint32_t>(b[i + 3]) << 24);
}
}  // namespace

TSatTagSectionTable& SatTagSections() { return sections(); }

int OlderImageSize(TLoggerType AType)
{
    switch (AType) {
    case PelluneGTnr: return 397;
    case TavikCTDNr:
    case TavikLogicCTDNr: return 475;
    case TavikMagneticNr: return 575;
    case TavikQuelpHRTNr:
    case TavikTarvoHRTnr: return 200;
    default: return 0;
    }
}

bool ReadImageFile(const QString& AFilePath, TLoggerType AType, TRegisterImage& AImage, QString* AError)
{
    QByteArray bytes;
    if (!readWholeFile(AFilePath, bytes, AError))
        return false;
    const int size = static_cast<int>(bytes.size());
    const int fullSize = LoggerTypeTable[AType].MaxInd;
    const int olderSize = OlderImageSize(AType);
    // A PelluneGTnr file of 397 bytes passes as well as one of the full size. The zero test comes
    // first so that an empty file cannot match the 0 of a type without an older layout.
    if (size != fullSize && (olderSize == 0 || size != olderSize)) {
        QString expected = QString::number(fullSize);
        if (olderSize != 0)
            expected += QStringLiteral(" or ") + QString::number(olderSize);
        setError(AError, QStringLiteral("The image file %1 holds %2 bytes; an image of a %3 recorder holds %4 bytes.")
                             .arg(AFilePath)
                             .arg(size)
                             .arg(TypeName(AType), expected));
        return false;
    }
    if (bool* flag = olderLayoutFlag(AType))
        *flag = olderSize != 0 && size == olderSize;
    // The whole image comes from the file; room the type's buffers keep
    // beyond it is zero.
    AImage.Assign(bytes);
    AImage.SetFileName(AFilePath);
    // An older layout can be shorter than the full one; the padding keeps addresses up to fullSize
    // inside the image.
    if (AImage.Size() < fullSize)
        AImage.Resize(fullSize, 0);
    return true;
}

bool ReadRIDFile(const QString& ARIDFileName, QString* AError)
{
    if (!ReadImageFile(ARIDFileName, CurrentLogger().TypeNr(), RIDImage(), AError))
        return false;
    // The extras are taken from the image, so it must be loaded first; a refused file leaves them
    // and the file time below as they were.
    ReadImageExtras(RIDImage());
    TMainFormState& mf = MainFormState();
    mf.RidFileDateTime = QDateTimeToDateTime(QFileInfo(ARIDFileName).lastModified());
    mf.RidFileTimeText = FormatDateTime(QStringLiteral("ddddd tt"), mf.RidFileDateTime);
    return true;
}

bool ReadMIDFile(const QString& AMIDFileName, QString* AError)
{
    if (!ReadImageFile(AMIDFileName, CurrentLogger().TypeNr(), MIDImage(), AError))
        return false;
    ReadImageExtras(MIDImage());
    return true;
}

bool ReadMEDFile(const QString& AMEDFileName, QString* AError)
{
    return ReadImageFile(AMEDFileName, CurrentLogger().TypeNr(), MEDImage(), AError);
}

bool ReadRBDFile(const QString& ARBDFileName, QString* AError)
{
    return ReadImageFile(ARBDFileName, CurrentLogger().TypeNr(), RBDImage(), AError);
}

bool ReadRAMFile(const QString& ARAMFileName, QString* AError)
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const int ramSize = logger.GetRAMSize();
    QByteArray bytes;
    const QFileInfo info(ARAMFileName);
    const QString path = info.absolutePath() + QLatin1Char('/') + info.fileName();
    bool ok = readWholeFile(path, bytes, AError);
    if (ok && bytes.size() != ramSize) {
        setError(AError, QStringLiteral("The RAM file %1 holds %2 bytes; the RAM of a %3 recorder holds %4 bytes.")
                             .arg(path)
                             .arg(bytes.size())
                             .arg(TypeName(type))
                             .arg(ramSize));
        ok = false;
    }
    if (!ok) {
        // Both kinds of failure end here, before DataBuffer is touched: the earlier RAM contents
        // stay, only the reference values go.
        ClearImageReferenceValues();
        return false;
    }

    std::vector<uint8_t>& buffer = DataBuffer();
    if (buffer.size() < static_cast<size_t>(DataBufferSize))
        buffer.resize(static_cast<size_t>(DataBufferSize));
    std::fill(buffer.begin(), buffer.end(), uint8_t(0));
    // Index 0 stays unused so that an index equals the recorder address: buffer[39] is byte 38 of
    // the file. The RAM size plus one must fit the buffer.
    std::memcpy(buffer.data() + 1, bytes.constData(), static_cast<size_t>(bytes.size()));

    const uint8_t version = logger.RecVersion();
    switch (type) {
    case PelluneCTDnr:
    case PelluneTDNr:
    case PelluneTiltNr:
    case PelluneCompassNr:
    case PelluneRoderUsbNr: {
        // The place of the mark depends on the version: a PelluneTDNr of version 12 is tested at
        // 381, one of version 13 at 39.
        const bool oldMark = (type == PelluneTDNr && version <= 12) || (type == PelluneTiltNr && version <= 7);
        if (buffer[oldMark ? 381 : 39] != 0)
            PowerDownDetected() = true;
        break;
    }
    case PTHverixNr:
        if ((buffer[15] & 0x03) != 0)
            PowerDownDetected() = true;
        break;
    default:
        if (buffer[57] != 0)
            PowerDownDetected() = true;
        break;
    }

    if (type == PTHverixNr) {
        TSatTagSectionTable& t = sections();
        // Low byte first: 2 at address 39 and 1 at 40 give 258.
        t.LogRecords = static_cast<uint16_t>(buffer[39] | (buffer[40] << 8));
        t.ConvertBytes = dword(buffer, 45);
        t.BulkBytes = dword(buffer, 53);
        t.StatisticsBytes = dword(buffer, 57);
        t.LightBytes = dword(buffer, 61);
        PtHverixSectionSizes().TakeFromRam(buffer.data() + 1, static_cast<int>(bytes.size()));
    }
    return true;
}

QString RecorderFileBaseName(const QString& ADataPath, const QString& ARecorderName)
{
    // Nothing is put between the parts, so ADataPath must end with its separator; RBDFileNameFor
    // adds one itself.
    return ADataPath + ARecorderName;
}

QString MeasurementFileBaseName(const QString& ADataPath, int ASequence, const QString& ARecorderName)
{
    return ADataPath + QString::number(ASequence) + ARecorderName;
}

QString RBDFileNameFor(const QString& ARBDPath, const QString& ARecorderName)
{
    return ARBDPath + QLatin1Char('/') + ARecorderName + QStringLiteral(".RBD");
}

QString MeasurementFilePath(const QString& AFileName, const QString& AExt)
{
    const QFileInfo info(AFileName);
    // Cutting the name off the given text keeps the folder as written, relative or not:
    // "data/17S1234.MID" has 16 characters less 11, leaving "data/". A bare name gives an empty
    // folder.
    const QString folder = AFileName.left(AFileName.size() - info.fileName().size());
    return folder + info.completeBaseName() + AExt;
}

QString FirstCopyPath(const QString& AFileName)
{
    const QFileInfo info(AFileName);
    const QString folder = AFileName.left(AFileName.size() - info.fileName().size());
    return folder + QLatin1Char('x') + info.fileName();
}

namespace {
bool allDigits(const QString& text)
{
    // Plain 0 to 9 only, and an empty text fails, so a name without a number is refused.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}
}  // namespace

bool ParseRecorderName(const QString& ARecorderName, TLoggerType AType, int& ASerial, QString* AError)
{
    // The first recorders of some types carry other letters: take the
    // leading letters as they stand and check them against the type's.
    int i = 0;
    while (i < ARecorderName.size() && ARecorderName[i].isLetter())
        ++i;
    const QString letters = ARecorderName.left(i);
    const QString digits = ARecorderName.mid(i);
    // Five digits at most keep toInt from overflowing; 99999 still gets through and is stopped by
    // the 65535 test, which must come before the cast to 16 bits below.
    bool ok = allDigits(digits) && digits.size() <= 5;
    int serial = ok ? digits.toInt() : 0;
    if (ok && serial > 65535)
        ok = false;
    if (ok && letters.compare(TCurrentLogger::GetRecorderLetter(AType, static_cast<uint16_t>(serial)),
                              Qt::CaseInsensitive) != 0)
        ok = false;
    if (!ok) {
        setError(AError, QStringLiteral("\"%1\" is not the name of a %2 recorder: the name is the letters \"%3\" "
                                        "followed by the serial number.")
                             .arg(ARecorderName, TypeName(AType), QString::fromLatin1(LoggerTypeTable[AType].Letter)));
        return false;
    }
    ASerial = serial;
    return true;
}

bool ParseMeasurementName(const QString& AMeasurementName, const QString& ARecorderName, int& ASequence,
                          QString* AError)
{
    // The name must be longer than the recorder's, so "S1234" alone is refused; "17S1234" leaves
    // the prefix "17".
    const bool endsWell = !ARecorderName.isEmpty() && AMeasurementName.size() > ARecorderName.size() &&
                          AMeasurementName.endsWith(ARecorderName, Qt::CaseInsensitive);
    const QString prefix = endsWell ? AMeasurementName.left(AMeasurementName.size() - ARecorderName.size()) : QString();
    if (!endsWell || !allDigits(prefix) || prefix.size() > 5 || prefix.toInt() > 65535) {
        setError(AError, QStringLiteral("\"%1\" is not the name of a measurement of recorder %2: the name is the "
                                        "sequence number followed by the recorder name.")
                             .arg(AMeasurementName, ARecorderName));
        return false;
    }
    ASequence = prefix.toInt();
    return true;
}
