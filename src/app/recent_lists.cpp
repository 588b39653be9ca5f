/*
 * Keeps lists of recently used entries, turns them into numbered menu items and stores them under
 * numbered keys. UpdateRecentList changes the caller's list in place and builds the menu items
 * from it; it does not touch the store, so the caller loads and saves with ReadRecentList and
 * WriteRecentList. Those two reach the settings through IHistoryStore alone.
 */
#include "app/recent_lists.h"

#include "foundation/ini_store.h"

void AddRecentItem(QStringList& AList, const QString& AItem)
{
    if (AItem.isEmpty())
        return;
    const qsizetype at = AList.indexOf(AItem);
    if (at >= 0) {
        // A move leaves the length as it was, so only the insertion below has to trim.
        AList.move(at, 0);
        return;
    }
    AList.prepend(AItem);
    while (AList.size() > MaxRecentEntries)
        AList.removeLast();
}

QString RecentItemCaption(int AIndex, const QString& AEntry)
{
    QString entry = AEntry;
    // Doubled before the number is put in front, so the single "&" marking the shortcut digit
    // stays single.
    entry.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (AIndex < 9)
        return QLatin1Char('&') + QString::number(AIndex + 1) + QLatin1Char(' ') + entry;
    if (AIndex == 9)
        return QStringLiteral("1&0 ") + entry;
    return QString::number(AIndex + 1) + QLatin1Char(' ') + entry;
}

QString RecentItemPathFromCaption(const QString& ACaption)
{
    // The number holds no blank, so blanks within the entry survive: "&1 a b&&c" gives "a b&c".
    const qsizetype blank = ACaption.indexOf(QLatin1Char(' '));
    QString path = blank < 0 ? QString() : ACaption.mid(blank + 1);
    path.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return path;
}

std::vector<TRecentMenuItem> UpdateRecentList(QStringList& AList, const QString& AItem, bool ARefreshOnly,
                                              const QString& APrefix)
{
    if (!ARefreshOnly)
        AddRecentItem(AList, AItem);
    // Items past the end of the list keep their defaults: hidden, with empty caption and path.
    std::vector<TRecentMenuItem> items(MaxRecentEntries);
    for (int i = 0; i < MaxRecentEntries; ++i) {
        TRecentMenuItem& item = items[static_cast<size_t>(i)];
        item.Name = APrefix + QString::number(i + 1);
        if (i < AList.size()) {
            item.Visible = true;
            item.Caption = RecentItemCaption(i, AList.at(i));
            item.Path = AList.at(i);
        }
    }
    return items;
}

QString TIniHistoryStore::ReadHistory(const QString& AKey) const
{
    return FIni.ReadString(QString::fromLatin1(HistorySection), AKey);
}

void TIniHistoryStore::WriteHistory(const QString& AKey, const QString& AValue)
{
    FIni.WriteString(QString::fromLatin1(HistorySection), AKey, AValue);
}

void TIniHistoryStore::DeleteHistory(const QString& AKey)
{
    FIni.DeleteKey(QString::fromLatin1(HistorySection), AKey);
}

QStringList ReadRecentList(const IHistoryStore& AStore, const QString& AKeyStem)
{
    QStringList list;
    for (int i = 1; i <= MaxRecentEntries; ++i) {
        const QString value = AStore.ReadHistory(AKeyStem + QString::number(i));
        if (!value.isEmpty())
            list.append(value);
    }
    return list;
}

void WriteRecentList(IHistoryStore& AStore, const QString& AKeyStem, const QStringList& AList)
{
    int n = 0;
    for (const QString& entry : AList) {
        // n counts the entries written, not the position, so gaps close: "a", "", "b" become stem1
        // and stem2, and keys 3 to 20 are deleted.
        if (entry.isEmpty() || n == MaxRecentEntries)
            continue;
        ++n;
        AStore.WriteHistory(AKeyStem + QString::number(n), entry);
    }
    for (int i = n + 1; i <= MaxRecentEntries; ++i)
        AStore.DeleteHistory(AKeyStem + QString::number(i));
}
