/*
 * Keeps recorder groups in memory and in their binary group files, and owns the one open group.
 * Loading reads the file in one piece, decodes the header and the 128-byte member records against
 * the file's size, and then converts the type numbers; saving encodes the same layout and ends it
 * with a version trailer. Creating, loading and editing change the group first and call its
 * listeners afterwards, so that a listener sees the finished state. Replacing or closing the open
 * group frees it together with its members, which ends the life of member pointers held elsewhere.
 */
#include "data/logger_group.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/part_file_write.h"
#include "foundation/program_folder.h"
#include "foundation/text_codec.h"

namespace {

struct TGroupState {
    std::unique_ptr<TLoggerGroup> Active;
};
TGroupState& state()
{
    // Built on first use, so the registrar below and code in other units can reach it during
    // static initialisation in whatever order that runs.
    static TGroupState s;
    return s;
}
const GlobalsRegistrar groupReset("data", [] { state().Active.reset(); });

const QString DescriptionPrefix = QStringLiteral("Description: ");
constexpr uint8_t TrailerMarker = 0x55;
constexpr uint16_t CurrentGroupFileVersion = 1;
constexpr int InitialCapacity = 256;
// Description length, date, creator, four radio settings.
constexpr int FixedHeaderSize = 4 + 8 + 1 + 1 + 8 + 1 + 2 + 2;

// The text as Windows-1252 keeps it, cut to ALength characters.
QString AnsiText(const QString& AText, int ALength = -1)
{
    // Encoding and decoding once gives memory the same text a later load would give, so a
    // character outside Windows-1252 changes now and not after the next start.
    const QString ansi = DecodeWindows1252(EncodeWindows1252(AText));
    return ALength < 0 ? ansi : ansi.left(ALength);
}

QString WithoutDescriptionPrefix(const QString& AText)
{
    return AText.startsWith(DescriptionPrefix) ? AText.mid(DescriptionPrefix.size()) : AText;
}

// --- Little-endian field access on a byte buffer

template <typename T>
void Put(char* AAt, T AValue)
{
    qToLittleEndian(AValue, AAt);
}

template <typename T>
T Get(const char* AAt)
{
    return qFromLittleEndian<T>(AAt);
}

void PutDouble(char* AAt, double AValue)
{
    // Byte order is converted on integers, so the double's bit pattern is carried in a 64-bit
    // integer and no numeric conversion takes place.
    uint64_t bits = 0;
    std::memcpy(&bits, &AValue, sizeof bits);
    Put<uint64_t>(AAt, bits);
}

double GetDouble(const char* AAt)
{
    const uint64_t bits = Get<uint64_t>(AAt);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A short string field: a length byte and up to AMax characters.
void PutShortString(char* AAt, const QString& AText, int AMax)
{
    // The cut is made on the encoded bytes, so the length byte cannot exceed AMax. Bytes behind a
    // shorter text keep what the buffer held, which is zero in EncodeMember.
    const QByteArray bytes = EncodeWindows1252(AText).left(AMax);
    AAt[0] = static_cast<char>(bytes.size());
    std::memcpy(AAt + 1, bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool GetShortString(const char* AAt, int AMax, QString& AText)
{
    // The unsigned cast matters: a length byte of 200 would otherwise be read as negative where
    // char is signed and pass the check. On failure AText keeps its old value.
    const int length = static_cast<uint8_t>(AAt[0]);
    if (length > AMax)
        return false;
    AText = DecodeWindows1252(AAt + 1, length);
    return true;
}

// The member's record as it is written, with the type already in disk
// numbering. Padding, the group reference and the unused tail are zero.
QByteArray EncodeMember(const rLogger& L)
{
    // Offsets are fixed by the file format and must match DecodeMember: the alias takes 1 + 20
    // bytes from 4 to 24, the description 1 + 50 bytes from 25 to 75, and the numbers start at 76.
    QByteArray r(rLoggerSize, '\0');
    char* p = r.data();
    PutShortString(p + 4, L.FAlias, MemberAliasLength);
    PutShortString(p + 25, L.FDescription, MemberDescriptionLength);
    p[76] = static_cast<char>(L.FReconvert);
    p[77] = static_cast<char>(L.FSequence);
    Put<uint16_t>(p + 78, L.FSerial);
    Put<int32_t>(p + 80, ToDiskType(L.FType));
    Put<uint16_t>(p + 84, L.FIndex);
    PutDouble(p + 88, L.FStarted);
    PutDouble(p + 96, L.FRetrieved);
    PutDouble(p + 104, L.F_StartTime);
    Put<uint16_t>(p + 112, L.F_Mshift);
    Put<uint16_t>(p + 114, L.F_Sshift);
    Put<uint16_t>(p + 116, L.F_RFinterval);
    p[118] = static_cast<char>(L.F_BlinkON);
    Put<uint16_t>(p + 120, L.F_CageNr);
    Put<uint16_t>(p + 122, L.F_RFboxNr);
    return r;
}

// False when a string's length byte runs beyond its field.
bool DecodeMember(const char* p, rLogger& L)
{
    // On false the member may already hold its alias, so the caller has to discard it;
    // ReadGroupFile does so by throwing.
    if (!GetShortString(p + 4, MemberAliasLength, L.FAlias) ||
        !GetShortString(p + 25, MemberDescriptionLength, L.FDescription))
        return false;
    L.FReconvert = static_cast<uint8_t>(p[76]);
    L.FSequence = static_cast<uint8_t>(p[77]);
    L.FSerial = Get<uint16_t>(p + 78);
    L.FType = Get<int32_t>(p + 80);  // still in disk numbering
    L.FIndex = Get<uint16_t>(p + 84);
    L.FStarted = GetDouble(p + 88);
    L.FRetrieved = GetDouble(p + 96);
    L.F_StartTime = GetDouble(p + 104);
    L.F_Mshift = Get<uint16_t>(p + 112);
    L.F_Sshift = Get<uint16_t>(p + 114);
    L.F_RFinterval = Get<uint16_t>(p + 116);
    L.F_BlinkON = static_cast<uint8_t>(p[118]);
    L.F_CageNr = Get<uint16_t>(p + 120);
    L.F_RFboxNr = Get<uint16_t>(p + 122);
    return true;
}

// Does not return, which lets ReadGroupFile go on after a failed check without a return of its
// own.
[[noreturn]] void Corrupt(const QString& APath, const QString& AWhat)
{
    throw EFileError(QStringLiteral("Invalid or corrupt data file!\r%1: %2").arg(QDir::toNativeSeparators(APath), AWhat));
}

// The type is a separate argument so that ConvertLoggerTypes can try a candidate number without
// changing the member. The result is empty without an owning group or for an unknown type, and
// FileStatus then reports "N/A".
QString MemberFile(const rLogger& L, int32_t AType, const QString& AExtension)
{
    if (!L.FGroup || !IsLoggerTypeOrdinal(AType))
        return QString();
    return L.FGroup->GetDirectory() + QLatin1Char('/') + QString::number(L.FSequence) +
           TCurrentLogger::GetRecorderLetterAndSerial(static_cast<TLoggerType>(AType), L.FSerial) + AExtension;
}

QString FileStatus(const rLogger& L, const QString& AExtension)
{
    const QString file = MemberFile(L, L.FType, AExtension);
    return !file.isEmpty() && QFileInfo::exists(file) ? QStringLiteral("OK") : QStringLiteral("N/A");
}

}  // namespace

// --- Type numbering on file

int32_t ToDiskType(int32_t t)
{
    // Disk numbers 3, 8, 13 and 21 have no in-memory counterpart, so the offset grows by one at
    // each gap: 2 stays 2, 3 becomes 4, 7 becomes 9, 11 becomes 14 and 18 becomes 22.
    if (t < 3)
        return t;
    if (t < 7)
        return t + 1;
    if (t < 11)
        return t + 2;
    if (t < 18)
        return t + 3;
    return t + 4;
}

int32_t FromDiskType(int32_t d)
{
    // Undoes ToDiskType: 4 gives 3, 9 gives 7 and 22 gives 18. The gap numbers fall on the type
    // below them, so 3 gives 2 and 8 gives 6, and saving such a member writes 2 or 7 instead of
    // the number read.
    if (d < 3)
        return d;
    if (d < 8)
        return d - 1;
    if (d < 13)
        return d - 2;
    if (d < 21)
        return d - 3;
    return d - 4;
}

QString GroupFilePath(const QString& AName)
{
    return ProgramFile(QStringLiteral("Groups")) + QLatin1Char('/') + AName + QStringLiteral(".GRP");
}

bool IsSafeGroupName(const QString& AName)
{
    // Separators are refused below, so "." and ".." are the only names
    // that could step out of the groups folder.
    if (AName.trimmed().isEmpty() || AName == QLatin1String(".") || AName == QLatin1String(".."))
        return false;
    for (const QChar c : AName) {
        if (c.unicode() < 32 || QStringLiteral("\"*/:<>?\\|").contains(c))
            return false;
    }
    return true;
}

// --- Members

QString rLogger::RecorderString() const
{
    // A type number outside the known types has no recorder letter, so the name is then made from
    // the sequence and the serial number alone.
    const QString name = IsLoggerTypeOrdinal(FType)
                             ? TCurrentLogger::GetRecorderLetterAndSerial(Type(), FSerial)
                             : TCurrentLogger::GetRecorderSerial(FSerial);
    return QString::number(FSequence) + name;
}

QString rLogger::DabString() const { return FileStatus(*this, QStringLiteral(".DAB")); }
QString rLogger::DatString() const { return FileStatus(*this, QStringLiteral(".DAT")); }
QString rLogger::MddString() const { return FileStatus(*this, QStringLiteral(".MDD")); }

void rLogger::SetAlias(const QString& AText)
{
    FAlias = AnsiText(AText, MemberAliasLength);
    if (FGroup)
        FGroup->DoLoggerUpdate(this, LF_Alias);
}

void rLogger::SetDescription(const QString& AText)
{
    // The cut to 50 characters comes before the prefix is removed, so a text typed with the
    // 13-character prefix keeps at most 37 characters of its own.
    FDescription = WithoutDescriptionPrefix(AnsiText(AText, MemberDescriptionLength));
    if (FGroup)
        FGroup->DoLoggerUpdate(this, LF_Description);
}

// --- Group

TLoggerGroup::TLoggerGroup(const QString& pPath, TGroupListeners pListeners)
    : FPath(pPath), FListeners(std::move(pListeners))
{
}

TLoggerGroup::~TLoggerGroup() = default;

TLoggerGroup* TLoggerGroup::Create2(const QString& AName, const QString& ADescription, TGroupListeners AListeners,
                                    bool AActivate, TApplicationType ACreator)
{
    // The smart pointer holds the group until ownership is handed over, so an exception in the
    // steps between frees it.
    auto group = std::make_unique<TLoggerGroup>(GroupFilePath(AName), std::move(AListeners));
    group->FCreator = ACreator;
    group->FCreated = Now();
    group->FDescription = AnsiText(ADescription);
    group->Reserve(InitialCapacity);
    // Taken before release() empties the smart pointer, because the announcement and the return
    // value still need the group. Activation comes before the announcement, so a listener that
    // asks for ActiveGroup finds this group.
    TLoggerGroup* result = group.get();
    if (AActivate)
        SetActiveGroup(group.release());
    else
        group.release();  // the caller owns it
    result->DoGroupUpdate(GF_Create);
    return result;
}

TLoggerGroup* TLoggerGroup::LoadFromFile(const QString& pPath, TGroupListeners pListeners, bool pActivate)
{
    auto group = std::make_unique<TLoggerGroup>(pPath, std::move(pListeners));
    group->ReadGroupFile();
    group->ConvertLoggerTypes();
    // Types must be converted before this save, since EncodeMember expects in-memory numbers. A
    // path that does not exist also leaves version 0, so loading it creates the file of an empty
    // group. If saving throws, the group is freed and the open group stays as it was.
    if (group->FVersion == 0)
        group->Save();
    TLoggerGroup* result = group.get();
    if (pActivate)
        SetActiveGroup(group.release());
    else
        group.release();  // the caller owns it
    result->DoGroupUpdate(GF_Open);
    return result;
}

void TLoggerGroup::ReadGroupFile()
{
    FVersion = 0;
    FVersionValid = false;
    QFile file(FPath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        Corrupt(FPath, file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so the error has to be asked for
    // separately or a partial read would be taken for a short file.
    if (file.error() != QFileDevice::NoError)
        Corrupt(FPath, file.errorString());
    const qsizetype size = bytes.size();
    const char* p = bytes.constData();

    if (size < 4)
        Corrupt(FPath, QStringLiteral("the file is too short"));
    // In a file shorter than the 27 fixed header bytes the remaining size below is negative, so
    // even a description length of 0 is refused and the header fields can be read without further
    // checks.
    const int32_t length = Get<int32_t>(p);
    // The length is checked against what the file holds before anything
    // is taken from it.
    if (length < 0 || static_cast<qint64>(length) > size - FixedHeaderSize)
        Corrupt(FPath, QStringLiteral("the description length %1 does not fit the file").arg(length));
    qsizetype pos = 4;
    FDescription = DecodeWindows1252(p + pos, length);
    pos += length;
    FCreated = GetDouble(p + pos);
    pos += 8;
    FCreator = static_cast<TApplicationType>(static_cast<uint8_t>(p[pos++]));
    FG_RFgroupON = p[pos++] != 0;
    FG_StartTime = GetDouble(p + pos);
    pos += 8;
    FG_MscrON = p[pos++] != 0;
    FG_RFinterval = Get<uint16_t>(p + pos);
    pos += 2;
    FG_E_Loggers = Get<uint16_t>(p + pos);
    pos += 2;

    // The member count follows from the file size, so the trailer (3 bytes)
    // never counts as a member.
    const qsizetype count = (size - pos) / rLoggerSize;
    // Worked example: a 10-character description ends the header at 37. A file of 296 bytes leaves
    // 259, which is 2 members of 128 and a rest of 3, the trailer.
    FLoggers.clear();
    FLoggerCount = 0;
    Reserve(std::max<int>(InitialCapacity, static_cast<int>(count)));
    for (qsizetype i = 0; i < count; ++i) {
        auto member = std::make_unique<rLogger>();
        if (!DecodeMember(p + pos, *member))
            Corrupt(FPath, QStringLiteral("member %1 holds a text longer than its field").arg(i + 1));
        // Set before ConvertLoggerTypes runs, because MemberFile needs the group to find the
        // member's folder.
        member->FGroup = this;
        pos += rLoggerSize;
        FLoggers.push_back(std::move(member));
        ++FLoggerCount;
    }
    // What follows the members is nothing (an old file) or the trailer;
    // anything else is a cut record, which must not be rewritten as a
    // shorter group.
    const qsizetype rest = size - pos;
    // Both the length of 3 and the marker byte must match; three leftover bytes with another first
    // byte are treated as a cut record.
    if (rest == 3 && static_cast<uint8_t>(p[pos]) == TrailerMarker) {
        FVersion = Get<uint16_t>(p + pos + 1);
        FVersionValid = true;
    } else if (rest != 0) {
        Corrupt(FPath, QStringLiteral("the file ends inside a member record"));
    }
}

void TLoggerGroup::ConvertLoggerTypes()
{
    if (FVersion == 1) {
        for (auto& m : FLoggers)
            m->FType = FromDiskType(m->FType);
    } else if (FVersion == 0) {
        // Files without a version may hold either numbering: the member's
        // copied settings image tells which.
        for (auto& m : FLoggers) {
            // The number as stored is tried first: if the file named after it exists, it is
            // already in-memory numbering. A stored 9 without such a file is tried as 7, and stays
            // 9 when that file is missing too.
            if (m->MddString() == QLatin1String("OK"))
                continue;
            const int32_t converted = FromDiskType(m->FType);
            const QString mdd = MemberFile(*m, converted, QStringLiteral(".MDD"));
            if (!mdd.isEmpty() && QFileInfo::exists(mdd))
                m->FType = converted;
        }
    }
}

void TLoggerGroup::Save()
{
    const QFileInfo info(FPath);
    if (!info.dir().exists() && !QDir().mkpath(info.absolutePath()))
        throw EFileError(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(info.absolutePath())));

    // The length field counts encoded bytes, so the text is encoded before its length is written.
    const QByteArray description = EncodeWindows1252(FDescription);
    QByteArray out;
    out.reserve(FixedHeaderSize + description.size() + FLoggerCount * rLoggerSize + 3);
    // Reused for each number field of the header and the trailer; eight bytes fit the widest of
    // them, a double.
    char buffer[8];
    Put<int32_t>(buffer, static_cast<int32_t>(description.size()));
    out.append(buffer, 4);
    out.append(description);
    PutDouble(buffer, FCreated);
    out.append(buffer, 8);
    out.append(static_cast<char>(FCreator));
    out.append(static_cast<char>(FG_RFgroupON ? 1 : 0));
    PutDouble(buffer, FG_StartTime);
    out.append(buffer, 8);
    out.append(static_cast<char>(FG_MscrON ? 1 : 0));
    Put<uint16_t>(buffer, FG_RFinterval);
    out.append(buffer, 2);
    Put<uint16_t>(buffer, FG_E_Loggers);
    out.append(buffer, 2);
    for (int i = 0; i < FLoggerCount; ++i)
        out.append(EncodeMember(*FLoggers[static_cast<size_t>(i)]));
    // Written whatever version was loaded, because the records above are in disk numbering and
    // version 1 tells the next load to convert them.
    out.append(static_cast<char>(TrailerMarker));
    Put<uint16_t>(buffer, CurrentGroupFileVersion);
    out.append(buffer, 2);

    QString reason;
    if (!WriteFileWhole(FPath, out, &reason))
        throw EFileError(QStringLiteral("Cannot write the group file %1: %2")
                             .arg(QDir::toNativeSeparators(FPath), reason));
}

void TLoggerGroup::Close()
{
    TLoggerGroup* group = state().Active.get();
    if (!group)
        return;
    // Announced while the group is still open, so listeners can use it and its members for the
    // last time. Without an open group the call does nothing.
    group->DoGroupUpdate(GF_Close);
    state().Active.reset();
}

void TLoggerGroup::SetActiveGroup(TLoggerGroup* pGroup)
{
    // Resetting the smart pointer to the group it already holds would delete that group and leave
    // it open as a dangling pointer. Passing null frees the open group and leaves none.
    if (state().Active.get() == pGroup)
        return;
    state().Active.reset(pGroup);
}

void TLoggerGroup::Reserve(int ACapacity)
{
    FLoggerMax = std::max(FLoggerMax, ACapacity);
    FLoggers.reserve(static_cast<size_t>(FLoggerMax));
}

rLogger* TLoggerGroup::AddLogger(const QString& pAlias, const QString& pDescription, uint8_t pReconvert,
                                 uint8_t pSequence, uint16_t pSerial, TLoggerType pType)
{
    // Doubling keeps appends cheap: room for 256 grows to 512, then 1024. Members are held by
    // pointer, so their addresses survive the growth.
    if (FLoggerCount == FLoggerMax)
        Reserve(std::max(FLoggerMax, InitialCapacity) * 2);
    auto member = std::make_unique<rLogger>();
    member->FGroup = this;
    member->FAlias = AnsiText(pAlias, MemberAliasLength);
    member->FDescription = AnsiText(pDescription, MemberDescriptionLength);
    member->FReconvert = pReconvert;
    member->FSequence = pSequence;
    member->FSerial = pSerial;
    member->FType = pType;
    // Taken before the count goes up, so the first member gets 0.
    member->FIndex = static_cast<uint16_t>(FLoggerCount);
    rLogger* result = member.get();
    FLoggers.push_back(std::move(member));
    ++FLoggerCount;
    // Comes after the append and the count, so a listener that saves the group writes the new
    // member too.
    DoLoggerUpdate(result, LF_Added);
    return result;
}

rLogger* TLoggerGroup::Contains(uint8_t pSequence, uint16_t pSerial, TLoggerType pType)
{
    for (int i = 0; i < FLoggerCount; ++i) {
        rLogger* m = FLoggers[static_cast<size_t>(i)].get();
        if (m->FSequence == pSequence && m->FSerial == pSerial && m->FType == pType)
            return m;
    }
    return nullptr;
}

QString TLoggerGroup::GetName() const
{
    // Only the last extension is dropped: "A.B.GRP" gives "A.B". GetDirectory cuts the same way,
    // so the folder name and the group name agree.
    return QFileInfo(FPath).completeBaseName();
}

QString TLoggerGroup::GetDirectory() const
{
    const QFileInfo info(FPath);
    return info.path() + QLatin1Char('/') + info.completeBaseName();
}

void TLoggerGroup::SetDescription(const QString& Value)
{
    // Here the prefix goes first and no length limit applies, unlike a member's description,
    // because the file stores the group's text with a 32-bit length.
    FDescription = AnsiText(WithoutDescriptionPrefix(Value));
    DoGroupUpdate(GF_Description);
}

void TLoggerGroup::DoLoggerUpdate(rLogger* pLogger, eLoggerField pField)
{
    // A listener may not change the list while it is walked.
    const TGroupListeners listeners = FListeners;
    for (IGroupListener* l : listeners)
        l->OnLoggerChanged(pLogger, pField);
}

void TLoggerGroup::DoGroupUpdate(eGroupField pField)
{
    const TGroupListeners listeners = FListeners;
    for (IGroupListener* l : listeners)
        l->OnGroupChanged(this, pField);
}

TLoggerGroup* ActiveGroup()
{
    // The pointer is borrowed and ends with Close, with SetActiveGroup for another group and with
    // a reset of the "data" globals.
    return state().Active.get();
}
