#include "conversion/conversion_options.h"

#include <algorithm>
#include <functional>

#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"

namespace {
struct TConversionOptionsState {
    TActivityCategory Levels = [] {
        TActivityCategory c;
        c.Default();
        return c;
    }();
    bool ZeroNegativeConductivity = true;
    bool ZeroOorSalinity = false;
};

TConversionOptionsState& state()
{
    static TConversionOptionsState s;
    return s;
}

const GlobalsRegistrar conversionOptionsReset("conversion", [] { state() = TConversionOptionsState(); });
}  // namespace

void TActivityCategory::Add(double ALevel)
{
    if (std::find(FLevel.begin(), FLevel.end(), ALevel) != FLevel.end())
        return;
    FLevel.push_back(ALevel);
    std::sort(FLevel.begin(), FLevel.end(), std::greater<double>());
}

void TActivityCategory::AddFromStrings(const QStringList& AList)
{
    for (const QString& entry : AList) {
        double value = 0;
        if (TIniStore::TryTextToFloat(entry.trimmed(), value))
            Add(value);
    }
}

void TActivityCategory::Default()
{
    FLevel = {20000, 1000, 5};
}

QString TActivityCategory::ToString() const
{
    QString text;
    for (double level : FLevel)
        text += TIniStore::FloatToText(level) + QLatin1Char(';');
    return text;
}

TActivityCategory& ActivityLevels() { return state().Levels; }
bool& ZeroNegativeConductivity() { return state().ZeroNegativeConductivity; }
bool& ZeroOorSalinity() { return state().ZeroOorSalinity; }
