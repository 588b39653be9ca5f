/*
 * Reads the built-in recorder setup text from the Qt resource, parses it once into a shared
 * read-only store, and translates between logger types, section names, file extensions and trend
 * type numbers. The resource must be registered before it is opened, so the store's initialiser
 * goes through RecorderFilesSetupText first. The extension lookups use only the fixed table and
 * need no store.
 */
#include "foundation/recorder_files_setup.h"

#include <QFile>
#include <array>

#include "foundation/text_codec.h"

namespace {

const char* const ResourcePath = ":/foundation/RecorderFilesSetup";

struct TFileKind {
    const char* Ext;
    int Nr;
};

// Trend type number of each data-file kind; 60 is a second number of CBT
// that only the number-to-extension direction knows.
constexpr std::array<TFileKind, 30> FileKinds = {{
    {"DAT", 1},  {"TSD", 2},  {"ROC", 3},  {"DAB", 4},  {"TNR", 5},  {"MNR", 6},
    {"MHN", 7},  {"ACC", 8},  {"MAG", 9},  {"BPD", 10}, {"BCD", 11}, {"A90", 12},
    {"BMD", 13}, {"BAD", 14}, {"HAT", 15}, {"HAS", 16}, {"BTD", 17}, {"ONL", 50},
    {"ONB", 51}, {"VOH", 52}, {"BPI", 53}, {"UPD", 54}, {"COT", 55}, {"BUT", 56},
    {"CBT", 57}, {"STT", 58}, {"LIT", 59}, {"ACT", 61}, {"DAX", 62}, {"CBT", 60},
}};

// A resource that cannot be opened gives an empty text, not an exception.
QString ReadBuiltInText()
{
    QFile file(QString::fromLatin1(ResourcePath));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return DecodeTextFileBytes(file.readAll());
}

TIniStore BuildStore()
{
    TIniStore store;
    try {
        store.LoadFromText(ReadBuiltInText());
    } catch (...) {
        // A broken built-in text leaves the store empty.
        store.Clear();
    }
    return store;
}

}  // namespace

QString RecorderFilesSetupText()
{
    // The resource lives in a static library: register it before first use.
    static const bool registered = [] {
        // Q_INIT_RESOURCE declares an external function and so cannot be used inside a namespace;
        // this call has to stay in a function outside the unnamed one above.
        Q_INIT_RESOURCE(foundation);
        return true;
    }();
    (void)registered;
    return ReadBuiltInText();
}

const TIniStore& RecorderFilesSetup()
{
    // Built on the first call and kept: a store left empty by a failed load is not tried again.
    static const TIniStore store = [] {
        (void)RecorderFilesSetupText();  // registers the resource
        return BuildStore();
    }();
    return store;
}

bool LoadRecorderFilesSetup()
{
    // Success means at least one section was parsed, so an unreadable resource and a broken text
    // both give false.
    return !RecorderFilesSetup().ReadSections().isEmpty();
}

QString RecorderFilesSection(TLoggerType AType, bool ASubTypeActive)
{
    // AType indexes both tables and must be within them. An empty subtype name means the type has
    // no section of its own for it, and the type's name is used.
    const char* subTypeName = SubTypeSectionNames[AType];
    if (ASubTypeActive && subTypeName[0] != '\0')
        return QString::fromLatin1(subTypeName);
    return QString::fromLatin1(LoggerTypeTable[AType].Name);
}

int FileExtToTrendTypeNr(const QString& AExt)
{
    if (!AExt.startsWith(QLatin1Char('.')))
        return 1;
    // The match is exact, case included: ".ROC" gives 3, ".roc" falls through to 1. ".CBT" gives
    // 57, as that row stands before the one with 60.
    const QString ext = AExt.mid(1);
    for (const TFileKind& kind : FileKinds)
        if (ext == QLatin1String(kind.Ext))
            return kind.Nr;
    return 1;
}

QString TrendTypeNrToFileExt(int ATrendTypeNr)
{
    // Both 57 and 60 give "CBT"; a number without a row, such as 18, gives "DAT".
    for (const TFileKind& kind : FileKinds)
        if (kind.Nr == ATrendTypeNr)
            return QString::fromLatin1(kind.Ext);
    return QStringLiteral("DAT");
}
