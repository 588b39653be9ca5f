/*
 * Keeps the list of stored measurement templates in memory and moves it to and from the template
 * list file. One static state holds the list, the last choice, the count and the fields of a
 * template being added, and callers reach them through functions that return references.
 * ReadTemplateListFile fills this state; WriteTemplateListFile saves either the new template alone
 * or the whole list, starting from the file's present content so that its other keys survive.
 */
#include "app/template_list_file.h"

#include <algorithm>

#include "app/main_form_state.h"
#include "app/settings_file_io.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"

namespace {
struct TTemplateListState {
    std::vector<TTemplateListEntry> Entries;
    int Index = 0;
    int Number = 0;
    QString NewName;
    QString NewDesc;
    QString NewType;
    bool NewMulti = false;
};

TTemplateListState& state()
{
    static TTemplateListState s;
    return s;
}
// Resetting assigns into the same object, so references to the fields stay valid, but references
// to single entries do not.
const GlobalsRegistrar templateListReset("app", [] { state() = TTemplateListState(); });

const QString sTemplates = QStringLiteral("Templates");
const QString sCount = QStringLiteral("Count");
// A damaged count must not make the reader loop for ever.
constexpr int MaxTemplates = 65535;

// The number comes first: key(2, "Name") gives "2 Name".
QString key(int n, const char* word) { return QString::number(n) + QLatin1Char(' ') + QLatin1String(word); }

void writeEntry(TIniStore& ini, int n, const TTemplateListEntry& e)
{
    ini.WriteString(sTemplates, key(n, "Name"), e.Name);
    ini.WriteString(sTemplates, key(n, "Desc"), e.Desc);
    ini.WriteString(sTemplates, key(n, "IT"), e.IT);
    ini.WriteString(sTemplates, key(n, "PRT"), e.PRT);
}
}  // namespace

std::vector<TTemplateListEntry>& TemplateListEntries() { return state().Entries; }
int& TemplateListIndex() { return state().Index; }
int& TemplateListNumber() { return state().Number; }
QString& NewTemplateName() { return state().NewName; }
QString& NewTemplateDesc() { return state().NewDesc; }
QString& NewTemplateType() { return state().NewType; }
bool& NewTemplateMultiInterval() { return state().NewMulti; }

// The spelling "Multible" is part of the file format; a changed text would no longer match entries
// already stored.
QString TemplateIntervalKindText(bool AMultipleIntervals)
{
    return AMultipleIntervals ? QStringLiteral("Multible Intervals") : QStringLiteral("Single Interval");
}

bool ReadTemplateListFile(QString* AError)
{
    TTemplateListState& s = state();
    TIniStore ini;
    const bool ok = OpenSettingsFile(MainFormState().TemplateListFileName, ini, AError);
    s.Entries.clear();
    s.Index = ini.ReadInteger(sCount, QStringLiteral("Index"), 0);
    // A stored -3 becomes 0 and 70000 becomes 65535. Index is taken as stored.
    s.Number = std::clamp(ini.ReadInteger(sCount, QStringLiteral("Number"), 0), 0, MaxTemplates);
    // A number without keys still gets an entry, so position n in the list stays template n.
    for (int n = 0; n < s.Number; ++n)
        s.Entries.push_back({ini.ReadString(sTemplates, key(n, "Name")), ini.ReadString(sTemplates, key(n, "Desc")),
                             ini.ReadString(sTemplates, key(n, "IT")), ini.ReadString(sTemplates, key(n, "PRT"))});
    return ok;
}

bool WriteTemplateListFile(bool AOnlyOne, QString* AError)
{
    TTemplateListState& s = state();
    TIniStore ini;
    if (!OpenSettingsFile(MainFormState().TemplateListFileName, ini, AError))
        return false;
    if (AOnlyOne) {
        // The file's count wins over a list that was never read: a new
        // template must not overwrite template 0.
        s.Number = std::clamp(ini.ReadInteger(sCount, QStringLiteral("Number"), s.Number), 0, MaxTemplates);
        const TTemplateListEntry entry{s.NewName, s.NewDesc, TemplateIntervalKindText(s.NewMulti), s.NewType};
        // With a file count of 3 the keys become "3 Name" and so on, and the count then rises to
        // 4.
        writeEntry(ini, s.Number, entry);
        ++s.Number;
        s.Entries.push_back(entry);
    } else {
        s.Number = static_cast<int>(s.Entries.size());
        for (int n = 0; n < s.Number; ++n)
            writeEntry(ini, n, s.Entries[static_cast<size_t>(n)]);
    }
    ini.WriteInteger(sCount, QStringLiteral("Index"), s.Index);
    ini.WriteInteger(sCount, QStringLiteral("Number"), s.Number);
    return UpdateSettingsFile(ini, AError);
}
