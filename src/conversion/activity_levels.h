#pragma once
#include <QString>
#include <QStringList>
#include <vector>

class TIniStore;

// The activity levels: a per-minute activity value (a variance) falls into
// the category of the levels it exceeds. The levels are kept in descending
// order without duplicates; category k means the value exceeds the k-th
// smallest level but not the next one; 0 that it exceeds none.
class TActivityCategory {
public:
    // Levels 20000, 1000, 5.
    void Default();
    void Reset();
    // Inserts AValue in its place; a value equal to a level is not added.
    void Add(double AValue);
    // Add for every entry that is a number (format settings AFormat); the
    // others are skipped.
    void AddFromStrings(const QStringList& AList);
    // For the first level (from the top) that AValue exceeds: the number of
    // levels from it down; 0 when it exceeds none.
    int Category(double AValue) const;
    // Every level as a general number followed by ";" (the last too).
    QString ToString() const;
    int Count() const { return static_cast<int>(FLevel.size()); }
    const std::vector<double>& Levels() const { return FLevel; }

private:
    std::vector<double> FLevel;
};

// The levels the conversion uses (start: the default levels).
TActivityCategory& ActivityLevels();
// "Use AvgEA and MaxEA correction (0.5Hz min Fs)" of the newer activity
// types (start: on).
bool& EaCorrectionOn();

// The per-type settings keep the levels in section "Conversion", key
// "ActivityCategory", as ToString writes them. Reading falls back to the
// default levels when the text gives none.
void ReadActivityLevels(const TIniStore& AIni);
void WriteActivityLevels(TIniStore& AIni);
// The same from and to the text of the key.
void SetActivityLevelsText(const QString& AText);

// The working list of the activity levels dialog: the levels as the user
// edits them (in any order, duplicates allowed) and the grid's texts. The
// dialog shows and changes it; OK stores it into ActivityLevels.
class TActivityLevelsEditor {
public:
    void Load(const TActivityCategory& ALevels);
    // "Default": 20000, 1000, 5.
    void SetDefault();
    int Count() const { return static_cast<int>(FLevels.size()); }
    double Level(int AIndex) const { return FLevels[static_cast<size_t>(AIndex)]; }
    // Grid rows: 0 and 1 headers, 2 .. Count + 1 one per level, Count + 2 a
    // new level. 4 columns.
    int RowCount() const { return Count() + 3; }
    QString CellText(int ACol, int ARow) const;
    // The range cell of a level row whose range is empty (the levels are
    // out of order there).
    bool RangeCellMarked(int ARow) const;
    // Only the level column of the level rows and of the new-level row.
    bool CellEditable(int ACol, int ARow) const;
    // The user typed AText into the level cell of ARow: a whole number
    // replaces that level (the last row adds one); anything else is
    // ignored. True when something changed.
    bool SetCellText(int ARow, const QString& AText);
    // The "X" of a level row: removes its level while more than one is left.
    bool RemoveRow(int ARow);
    // The levels sorted and without duplicates, as OK stores them.
    void Store(TActivityCategory& ALevels) const;

private:
    std::vector<double> FLevels;
};
