/*
 * Parses INI lines into ordered sections and entries, answers lookups, takes changes in memory and
 * turns the result back into lines. The vectors hold the order in which sections and keys are
 * written, and hashes beside them map folded names to vector positions, so a change that shifts
 * positions must also rebuild the hash. Texts and existing files come in through LoadFromLines and
 * go out through ToLines. Lookups rest on FindSection, and the typed writers all end in
 * WriteString. A change reaches the disk only when SaveToFile or UpdateFile is called.
 */
#include "foundation/ini_store.h"

#include "foundation/text_codec.h"
#include "foundation/text_util.h"

#include <QFile>
#include <QLocale>

#include <cmath>

namespace {
// Expects a trimmed name, because a name made of blanks counts as empty only after trimming.
bool validName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n'));
}

QString singleLine(const QString& value)
{
    QString v = value;
    // The pair goes first so that it becomes one blank; replacing the single characters first
    // would turn it into two.
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v;
}
}  // namespace

TIniStore::TIniStore(const QString& fileName)
{
    LoadFromFile(fileName);
}

bool TIniStore::LoadFromFile(const QString& fileName)
{
    // The old content goes and the new name is stored before the file is touched, so a missing
    // file, or a read that throws, leaves an empty store that already carries the new name.
    Clear();
    FFileName = fileName;
    if (!QFile::exists(fileName))
        return false;
    LoadFromLines(ReadTextFileLines(fileName));
    return true;
}

void TIniStore::LoadFromText(const QString& text)
{
    LoadFromLines(SplitTextLines(text));
}

void TIniStore::LoadFromLines(const QStringList& lines)
{
    FSections.clear();
    FSectionIndex.clear();
    TSection* current = nullptr;
    for (const QString& raw : lines) {
        // A lone CR left by odd line ends is not part of the content.
        QString line = raw;
        while (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            // A header that fails the checks below leaves no current section, so the keys under it
            // are dropped instead of landing in the section before it.
            current = nullptr;
            if (!trimmed.endsWith(QLatin1Char(']')) || trimmed.size() < 2)
                continue;
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
            if (name.isEmpty())
                continue;
            // A repeated header continues the section already stored: its lines can add new keys
            // but cannot change those the section has.
            current = FindSection(name);
            if (!current)
                current = &AddSection(name);
            continue;
        }
        if (!current)
            continue;
        // The raw line is split, not the trimmed one, because blanks belong to the value: " Rate =
        // a=b " gives the key "Rate" and the value " a=b ".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty())
            continue;
        const QString folded = Fold(key);
        if (current->Index.contains(folded))
            continue;
        // Must come before the push, while the size is still the position the new entry will get.
        current->Index.insert(folded, static_cast<int>(current->Entries.size()));
        current->Entries.push_back({key, line.mid(eq + 1)});
    }
}

QStringList TIniStore::ToLines() const
{
    QStringList lines;
    bool first = true;
    for (const TSection& s : FSections) {
        if (!first)
            lines.append(QString());
        first = false;
        lines.append(QLatin1Char('[') + s.Name + QLatin1Char(']'));
        for (const TEntry& e : s.Entries)
            lines.append(e.Key + QLatin1Char('=') + e.Value);
    }
    return lines;
}

QString TIniStore::ToText() const
{
    QString text;
    for (const QString& line : ToLines()) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

void TIniStore::SaveToFile(const QString& fileName) const
{
    WriteTextFileLines(fileName, ToLines());
}

void TIniStore::UpdateFile() const
{
    if (FFileName.isEmpty())
        throw EFileError(QStringLiteral("The settings store has no file name."));
    SaveToFile(FFileName);
}

void TIniStore::Clear()
{
    FSections.clear();
    FSectionIndex.clear();
}

// Turns the stored position into a pointer into FSections, which holds only until a section is
// added or erased. Null means there is no such section.
const TIniStore::TSection* TIniStore::FindSection(const QString& section) const
{
    const auto it = FSectionIndex.constFind(Fold(section.trimmed()));
    return it == FSectionIndex.cend() ? nullptr : &FSections[*it];
}

TIniStore::TSection* TIniStore::FindSection(const QString& section)
{
    const auto it = FSectionIndex.constFind(Fold(section.trimmed()));
    return it == FSectionIndex.cend() ? nullptr : &FSections[*it];
}

// A missing section and a missing key both give null, so the readers need one test for either
// case.
const TIniStore::TEntry* TIniStore::FindEntry(const QString& section, const QString& key) const
{
    const TSection* s = FindSection(section);
    if (!s)
        return nullptr;
    const auto it = s->Index.constFind(Fold(key.trimmed()));
    return it == s->Index.cend() ? nullptr : &s->Entries[*it];
}

// Callers pass a trimmed name that FindSection did not find. A name already present would point
// the index at the new section and hide the old one from lookups.
TIniStore::TSection& TIniStore::AddSection(const QString& name)
{
    FSectionIndex.insert(Fold(name), static_cast<int>(FSections.size()));
    FSections.push_back({name, {}, {}});
    return FSections.back();
}

// Folded names are unique among the sections, so no insert here overwrites another position.
void TIniStore::RebuildSectionIndex()
{
    FSectionIndex.clear();
    for (int i = 0; i < static_cast<int>(FSections.size()); ++i)
        FSectionIndex.insert(Fold(FSections[i].Name), i);
}

void TIniStore::RebuildEntryIndex(TSection& section)
{
    section.Index.clear();
    for (int i = 0; i < static_cast<int>(section.Entries.size()); ++i)
        section.Index.insert(Fold(section.Entries[i].Key), i);
}

bool TIniStore::SectionExists(const QString& section) const
{
    return FindSection(section) != nullptr;
}

bool TIniStore::ValueExists(const QString& section, const QString& key) const
{
    return FindEntry(section, key) != nullptr;
}

QStringList TIniStore::ReadSections() const
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(FSections.size()));
    for (const TSection& s : FSections)
        names.append(s.Name);
    return names;
}

QStringList TIniStore::ReadSection(const QString& section) const
{
    QStringList keys;
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries)
            keys.append(e.Key);
    return keys;
}

QList<QPair<QString, QString>> TIniStore::ReadSectionValues(const QString& section) const
{
    QList<QPair<QString, QString>> values;
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->Entries)
            values.append({e.Key, e.Value});
    return values;
}

void TIniStore::EraseSection(const QString& section)
{
    const auto it = FSectionIndex.constFind(Fold(section.trimmed()));
    if (it == FSectionIndex.cend())
        return;
    // Erasing position 1 of four moves positions 2 and 3 down to 1 and 2, while the hash still
    // holds the old numbers until it is rebuilt.
    FSections.erase(FSections.begin() + *it);
    RebuildSectionIndex();
}

void TIniStore::DeleteKey(const QString& section, const QString& key)
{
    TSection* s = FindSection(section);
    if (!s)
        return;
    const auto it = s->Index.constFind(Fold(key.trimmed()));
    if (it == s->Index.cend())
        return;
    s->Entries.erase(s->Entries.begin() + *it);
    RebuildEntryIndex(*s);
}

QString TIniStore::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const TEntry* e = FindEntry(section, key);
    return e ? e->Value : def;
}

int TIniStore::ReadInteger(const QString& section, const QString& key, int def) const
{
    const TEntry* e = FindEntry(section, key);
    int v = 0;
    // The null test comes first, so parsing happens only for an existing entry. The result of a
    // failed parse is ignored in favour of the default.
    return e && TryStrToInt(e->Value, v) ? v : def;
}

qint64 TIniStore::ReadInt64(const QString& section, const QString& key, qint64 def) const
{
    const TEntry* e = FindEntry(section, key);
    qint64 v = 0;
    return e && TryStrToInt64(e->Value, v) ? v : def;
}

double TIniStore::ReadFloat(const QString& section, const QString& key, double def) const
{
    const TEntry* e = FindEntry(section, key);
    double v = 0;
    return e && TryTextToFloat(e->Value, v) ? v : def;
}

bool TIniStore::ReadBool(const QString& section, const QString& key, bool def) const
{
    const TEntry* e = FindEntry(section, key);
    qint64 v = 0;
    // Any nonzero integer is true, so 2 and -1 count as well as 1.
    return e && TryStrToInt64(e->Value, v) ? v != 0 : def;
}

// All checks come before the first change, so a refused write leaves no empty section behind. An
// existing key gets its new value in place and keeps its position and spelling; a new one is
// appended.
bool TIniStore::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    // A key that starts like a section header or a comment would not read back.
    if (!validName(sectionName) || !validName(keyName) || keyName.contains(QLatin1Char('='))
        || keyName.startsWith(QLatin1Char('[')) || keyName.startsWith(QLatin1Char(';')))
        return false;
    TSection* s = FindSection(sectionName);
    if (!s)
        s = &AddSection(sectionName);
    const QString folded = Fold(keyName);
    const auto it = s->Index.constFind(folded);
    if (it != s->Index.cend()) {
        s->Entries[*it].Value = singleLine(value);
    } else {
        s->Index.insert(folded, static_cast<int>(s->Entries.size()));
        s->Entries.push_back({keyName, singleLine(value)});
    }
    return true;
}

bool TIniStore::WriteInteger(const QString& section, const QString& key, qint64 value)
{
    return WriteString(section, key, QString::number(value));
}

bool TIniStore::WriteFloat(const QString& section, const QString& key, double value)
{
    return WriteString(section, key, FloatToText(value));
}

bool TIniStore::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString TIniStore::FloatToText(double value)
{
    // The C locale, whatever the default locale: always a point, no grouping.
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

// Sets the result only on success. A comma is taken as the decimal separator only when the text
// has no point: "1,5" gives 1.5, while "1,234.5" keeps its comma and fails to parse.
bool TIniStore::TryTextToFloat(const QString& text, double& value)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Files written where the decimal separator was a comma.
    if (!t.contains(QLatin1Char('.')))
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    // The conversion accepts texts such as "inf" and "nan"; they are turned down here, so
    // ReadFloat gives its default for them.
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}
