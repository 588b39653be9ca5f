/*
 * Sorts activity values into categories by a descending list of distinct thresholds, and keeps the
 * program's current list and a correction flag as shared state. The list travels to and from the
 * ini store as text separated by semicolons. The editor works on its own copy, which may be out of
 * order while the user types; Store puts it through Add, which restores the order.
 */
#include "conversion/activity_levels.h"

#include "foundation/format_settings.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"

namespace {

TActivityCategory DefaultLevels()
{
    TActivityCategory c;
    c.Default();
    return c;
}

TActivityCategory& levels()
{
    static TActivityCategory s = DefaultLevels();
    return s;
}

bool& eaCorrection()
{
    static bool s = true;
    return s;
}

// Assigns in place, so references handed out by ActivityLevels() and EaCorrectionOn() stay valid
// across a reset.
const GlobalsRegistrar activityLevelsReset("conversion", [] {
    levels() = DefaultLevels();
    eaCorrection() = true;
});

// Levels are stored with a point whatever the locale.
const TFormatSettings& PointSettings()
{
    static const TFormatSettings s = [] {
        TFormatSettings f = DefaultFormatSettings();
        f.DecimalSeparator = QLatin1Char('.');
        return f;
    }();
    return s;
}

QString LevelText(double AValue)
{
    return FloatToStr(AValue, PointSettings());
}

}  // namespace

void TActivityCategory::Default()
{
    Reset();
    Add(20000);
    Add(1000);
    Add(5);
}

void TActivityCategory::Reset()
{
    FLevel.clear();
}

// Keeps the list strictly descending, which Category relies on. Adding 500 to 20000, 1000, 5
// passes the first two and goes in before 5; a value already present is dropped.
void TActivityCategory::Add(double AValue)
{
    for (size_t i = 0; i < FLevel.size(); ++i) {
        if (AValue == FLevel[i])
            return;
        if (AValue > FLevel[i]) {
            FLevel.insert(FLevel.begin() + static_cast<ptrdiff_t>(i), AValue);
            return;
        }
    }
    FLevel.push_back(AValue);
}

void TActivityCategory::AddFromStrings(const QStringList& AList)
{
    for (const QString& text : AList) {
        double v = 0;
        // Text that does not parse as a number is skipped and the rest is still read.
        if (TryStrToFloat(text.trimmed(), v, PointSettings()))
            Add(v);
    }
}

// The first level exceeded decides, and the comparison is strict: with 20000, 1000, 5 a value of
// 30000 gives 3, 1000 gives 1 and 5 gives 0.
int TActivityCategory::Category(double AValue) const
{
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (AValue > FLevel[static_cast<size_t>(i)])
            return n - i;
    return 0;
}

QString TActivityCategory::ToString() const
{
    QString text;
    for (double v : FLevel)
        text += LevelText(v) + QLatin1Char(';');
    return text;
}

TActivityCategory& ActivityLevels()
{
    return levels();
}

bool& EaCorrectionOn()
{
    return eaCorrection();
}

void SetActivityLevelsText(const QString& AText)
{
    TActivityCategory& c = ActivityLevels();
    c.Reset();
    c.AddFromStrings(AText.split(QLatin1Char(';')));
    // Text without a usable level brings back the defaults, so the list is not left empty.
    if (c.Count() == 0)
        c.Default();
}

void ReadActivityLevels(const TIniStore& AIni)
{
    SetActivityLevelsText(AIni.ReadString(QStringLiteral("Conversion"), QStringLiteral("ActivityCategory")));
}

void WriteActivityLevels(TIniStore& AIni)
{
    AIni.WriteString(QStringLiteral("Conversion"), QStringLiteral("ActivityCategory"), ActivityLevels().ToString());
}

// ---------------------------------------------------------------- editor

void TActivityLevelsEditor::Load(const TActivityCategory& ALevels)
{
    FLevels = ALevels.Levels();
}

void TActivityLevelsEditor::SetDefault()
{
    FLevels = {20000, 1000, 5};
}

// Row 0 holds the headings, row 1 the range above the highest level, rows 2 to n + 1 the levels
// and row n + 2 the line for a new one. With 20000, 1000, 5, row 2 shows 20000, "1001..20000" and
// category 2, and row 4 shows "<= 5" and 0.
QString TActivityLevelsEditor::CellText(int ACol, int ARow) const
{
    const int n = Count();
    const auto level = [this](int i) { return LevelText(FLevels[static_cast<size_t>(i)]); };
    if (ARow == 0) {
        static const char* const heads[] = {"", "Input max VAR", "VAR(minute)", "ACT"};
        return ACol >= 0 && ACol < 4 ? QString::fromLatin1(heads[ACol]) : QString();
    }
    if (ARow == 1) {
        switch (ACol) {
        case 1:
            return QStringLiteral("N/A");
        case 2:
            return n > 0 ? QStringLiteral("> ") + level(0) : QString();
        case 3:
            return QString::number(n);
        default:
            return QString();
        }
    }
    if (ARow == n + 2) {
        switch (ACol) {
        case 1:
            return QStringLiteral("Add new line");
        case 2:
        case 3:
            return QStringLiteral("N/A");
        default:
            return QString();
        }
    }
    if (ARow < 2 || ARow > n + 1)
        return QString();
    switch (ACol) {
    case 0:
        // The mark is missing on a single level because RemoveRow refuses to delete the last one.
        return n > 1 ? QStringLiteral("X") : QString();
    case 1:
        return level(ARow - 2);
    case 2:
        if (ARow == n + 1)
            return QStringLiteral("<= ") + level(n - 1);
        // Reads the next lower level, which exists because the last level row has returned above.
        return LevelText(FLevels[static_cast<size_t>(ARow - 1)] + 1) + QStringLiteral("..") + level(ARow - 2);
    case 3:
        return QString::number(n - ARow + 1);
    default:
        return QString();
    }
}

// Marks a row whose following level is not lower, as with 5 followed by 1000. The last level has
// no follower and is not marked.
bool TActivityLevelsEditor::RangeCellMarked(int ARow) const
{
    if (ARow < 2 || ARow > Count())
        return false;
    return !(FLevels[static_cast<size_t>(ARow - 1)] < FLevels[static_cast<size_t>(ARow - 2)]);
}

bool TActivityLevelsEditor::CellEditable(int ACol, int ARow) const
{
    return ACol == 1 && ARow >= 2 && ARow <= Count() + 2;
}

bool TActivityLevelsEditor::SetCellText(int ARow, const QString& AText)
{
    bool ok = false;
    // Takes whole numbers only: "5.5" is refused and the level stays as it was.
    const int value = AText.trimmed().toInt(&ok);
    if (!ok || ARow < 2 || ARow > Count() + 2)
        return false;
    // The extra row appends at the end without sorting, so the user's row order is kept until
    // Store.
    if (ARow == Count() + 2)
        FLevels.push_back(value);
    else
        FLevels[static_cast<size_t>(ARow - 2)] = value;
    return true;
}

bool TActivityLevelsEditor::RemoveRow(int ARow)
{
    if (Count() <= 1 || ARow < 2 || ARow > Count() + 1)
        return false;
    FLevels.erase(FLevels.begin() + (ARow - 2));
    return true;
}

void TActivityLevelsEditor::Store(TActivityCategory& ALevels) const
{
    // Emptied first so that removed levels disappear; Add then sorts and drops duplicates, turning
    // 5, 1000, 1000 into 1000, 5.
    ALevels.Reset();
    for (double v : FLevels)
        ALevels.Add(v);
}
