#pragma once
#include <QString>
#include <QStringList>
#include <vector>

class TIniStore;

// The three recent lists of the main window (recorders, measurements, import
// files), newest first, with their numbered menu items: prefix "LF", "LM" or
// "LI" + 1..20. The window keeps the items; the engine decides their
// captions and which are visible.

constexpr int MaxRecentEntries = 20;

inline constexpr const char* RecentRecordersPrefix = "LF";
inline constexpr const char* RecentMeasurementsPrefix = "LM";
inline constexpr const char* RecentImportFilesPrefix = "LI";

// One numbered menu item: its object name (prefix + number), caption,
// visibility and the list entry it opens (empty when hidden).
struct TRecentMenuItem {
    QString Name;
    QString Caption;
    bool Visible = false;
    QString Path;
};

// Puts AItem first: a new entry is inserted at the top and the oldest
// dropped beyond 20; an entry already there moves to the top (compared
// exactly, so no duplicate arises). An empty item changes nothing.
void AddRecentItem(QStringList& AList, const QString& AItem);

// Caption of entry AIndex (0-based): "&1 " .. "&9 ", "1&0 ", then "11 " ..;
// every "&" of the entry is doubled so the menu shows it as it is.
QString RecentItemCaption(int AIndex, const QString& AEntry);

// The entry a caption stands for: the text after the first blank with
// every doubled "&" made single again.
QString RecentItemPathFromCaption(const QString& ACaption);

// Unless ARefreshOnly or AItem is empty, AddRecentItem; then the 20 menu
// items APrefix1..APrefix20: the first AList.size() visible with their
// captions, the rest hidden.
std::vector<TRecentMenuItem> UpdateRecentList(QStringList& AList, const QString& AItem, bool ARefreshOnly,
                                              const QString& APrefix);

// Where a recent list is kept: section "History" of a settings file, keys
// stem + 1..20 (LastRecorder, Importfiles in the type settings file,
// LastMeasurement in the recorder settings file).
class IHistoryStore {
public:
    virtual ~IHistoryStore() = default;
    virtual QString ReadHistory(const QString& AKey) const = 0;
    virtual void WriteHistory(const QString& AKey, const QString& AValue) = 0;
    virtual void DeleteHistory(const QString& AKey) = 0;
};

inline constexpr const char* HistorySection = "History";
inline constexpr const char* RecentRecordersKey = "LastRecorder";
inline constexpr const char* RecentImportFilesKey = "Importfiles";
inline constexpr const char* RecentMeasurementsKey = "LastMeasurement";

// The History section of an in-memory INI store.
class TIniHistoryStore : public IHistoryStore {
public:
    explicit TIniHistoryStore(TIniStore& AIni) : FIni(AIni) {}
    QString ReadHistory(const QString& AKey) const override;
    void WriteHistory(const QString& AKey, const QString& AValue) override;
    void DeleteHistory(const QString& AKey) override;

private:
    TIniStore& FIni;
};

// Keys stem1..stem20 in order; missing or empty keys add nothing.
QStringList ReadRecentList(const IHistoryStore& AStore, const QString& AKeyStem);
// The non-empty entries (at most 20) as stem1, stem2 ... in order; keys left
// from a longer earlier list are removed so they do not come back.
void WriteRecentList(IHistoryStore& AStore, const QString& AKeyStem, const QStringList& AList);
