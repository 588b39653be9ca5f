#pragma once
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

// In-memory INI store of the settings files (per-type and per-recorder
// settings, templates, template lists, user paths, the recorder-files
// set-up). A file is read whole, changed in memory and written back whole
// and atomically.
//
//  - Section and key names match without regard to case and keep the
//    spelling they were first given. Blanks around a name are dropped.
//  - Values are raw text: no quoting or escaping, so "\" and blanks are
//    data. A value keeps everything after the first "=" of its line.
//  - Booleans are written 0 and 1; numbers with a point as decimal
//    separator, whatever the locale.
//  - Order of sections and keys is kept; new ones go to the end.
//  - Files are Windows-1252 with CR LF (UTF-8 with a byte-order mark when a
//    value holds a character Windows-1252 lacks); CR LF or LF, and UTF-8
//    with a byte-order mark, are read.
//  - Lines that are neither "[Section]" nor "key=value" inside a section are
//    skipped, as are ";" comments; they are not written back.
//  - A section or key that appears twice keeps its first value.
//
// Reading is const and keeps no cache, so several threads may read one store
// that nobody changes.
class TIniStore {
public:
    TIniStore() = default;
    // Loads the file when it exists (an empty store otherwise) and remembers
    // its name for UpdateFile.
    explicit TIniStore(const QString& fileName);

    // Replaces the content by the file's. A missing file gives an empty
    // store and false. Throws EFileError when the file exists but cannot be
    // read. The name is remembered for UpdateFile either way.
    bool LoadFromFile(const QString& fileName);
    // Replaces the content by a text (any line ends).
    void LoadFromText(const QString& text);
    void LoadFromLines(const QStringList& lines);

    // Writes the whole store to a file, atomically. Throws EFileError naming
    // the file when it cannot be written.
    void SaveToFile(const QString& fileName) const;
    // Writes the whole store to the file it was loaded from.
    void UpdateFile() const;

    // The store as file lines (a blank line between sections), and as text
    // with CR LF after every line.
    QStringList ToLines() const;
    QString ToText() const;

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& fileName) { FFileName = fileName; }

    void Clear();

    // Sections and keys.
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSections() const;
    // The key names of a section, in order (empty when it does not exist).
    QStringList ReadSection(const QString& section) const;
    // The entries of a section as (key, value), in order.
    QList<QPair<QString, QString>> ReadSectionValues(const QString& section) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

    // Typed readers: the default when the key is missing or its value does
    // not parse. Integers accept decimal and "$"/"0x" hexadecimal; floats a
    // point or a comma as decimal separator; Booleans are integers, 0 false.
    QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
    int ReadInteger(const QString& section, const QString& key, int def = 0) const;
    qint64 ReadInt64(const QString& section, const QString& key, qint64 def = 0) const;
    double ReadFloat(const QString& section, const QString& key, double def = 0.0) const;
    bool ReadBool(const QString& section, const QString& key, bool def = false) const;

    // Writers create the section and key when missing. A section or key name
    // that cannot stand in a file (empty, or with a line break; a key with
    // "=" or starting with "[" or ";") is refused and false returned. Line breaks inside a value would
    // split it, so each becomes a blank.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, qint64 value);
    // Shortest text that reads back as the same double, with a point.
    bool WriteFloat(const QString& section, const QString& key, double value);
    bool WriteBool(const QString& section, const QString& key, bool value);

    // Text of a float as the store writes it.
    static QString FloatToText(double value);
    // A float in the store's text (point or comma); false when it is none.
    static bool TryTextToFloat(const QString& text, double& value);

private:
    struct TEntry {
        QString Key;
        QString Value;
    };
    struct TSection {
        QString Name;
        std::vector<TEntry> Entries;
        QHash<QString, int> Index;  // folded key -> entry index
    };

    static QString Fold(const QString& name) { return name.toCaseFolded(); }
    const TSection* FindSection(const QString& section) const;
    TSection* FindSection(const QString& section);
    const TEntry* FindEntry(const QString& section, const QString& key) const;
    TSection& AddSection(const QString& name);
    void RebuildSectionIndex();
    static void RebuildEntryIndex(TSection& section);

    QString FFileName;
    std::vector<TSection> FSections;
    QHash<QString, int> FSectionIndex;  // folded name -> section index
};
