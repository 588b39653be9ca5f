/*
 * Works out which items of three menus are visible and enabled for a recorder type and state.
 * DataMenuOpenRules picks the rule builder by the menu's name. The measurement rules are built in
 * a map in which later steps override earlier ones, so the order of the statements matters there,
 * while the trend rules are copied from DataTrendMenuItems.
 */
#include "app/settings_menu_rules.h"

#include <algorithm>
#include <initializer_list>

#include "app/settings_options.h"
#include "app/view_commands.h"
#include "foundation/type_sets.h"

namespace {

// The rules of one menu, each item named once: a later step of the rules
// overrides an earlier one.
struct TRuleSet {
    // Keyed by item name, so List returns the rules sorted by name and not in the order they were
    // set.
    QMap<QString, TMenuItemRule> Items;
    TMenuRules List() const
    {
        TMenuRules r;
        for (const TMenuItemRule& rule : Items)
            r << rule;
        return r;
    }
};

// Creates the rule on first use and otherwise changes only its visibility: an Enabled value set by
// an earlier Offer stays.
void Show(TRuleSet& r, const char* name, bool visible)
{
    TMenuItemRule& rule = r.Items[QString::fromLatin1(name)];
    rule.Name = QString::fromLatin1(name);
    rule.Visible = visible;
}

// Visible and enabled together.
void Offer(TRuleSet& r, const char* name, bool on)
{
    Show(r, name, on);
    r.Items[QString::fromLatin1(name)].Enabled = on;
}


TMenuRules MeasurementDataRules(const TMainMenuState& s)
{
    const TLoggerType t = s.Type;
    TRuleSet r;
    Show(r, "ActivityACT2", In(t, {14, 32, 34, 36, 38, 40, 41, 43}));
    Offer(r, "Registers1", s.ProductionMode);
    Offer(r, "DAC1", s.ProductionMode);
    for (const char* name : {"ViewGPS1", "ViewGPS2", "ViewAllGpsCodes"})
        Offer(r, name, t == TavikGPSNr);
    // Hidden first, then shown again below for the types that have them. Placed after those
    // branches, this loop would hide them for every type.
    for (const char* name : {"ViewBMD", "ViewBAD", "ViewBTD", "Magnetic1", "ViewMNRfile", "ViewMHNfile"})
        Show(r, name, false);
    Show(r, "Unitbarcorrection2", t == PelluneESnr);

    const bool axisTypes = s.TiltCompType || In(t, {32, 34, 36, 38, 40, 41, 43});
    // Tested before axisTypes, so for this type SatTagAccOn alone decides, even when TiltCompType
    // is set.
    if (t == PTHverixNr) {
        Show(r, "Acceleration1", s.SatTagAccOn);
        Show(r, "ViewTNRFile", s.SatTagAccOn);
    } else if (axisTypes) {
        Show(r, "Acceleration1", true);
        Show(r, "ViewTNRFile", true);
        // Types 15 to 17 are not in the number list of axisTypes, so they get here only with
        // TiltCompType set.
        if (In(t, {15, 16, 17})) {
            for (const char* name : {"ViewMNRfile", "ViewMHNfile", "Magnetic1"})
                Show(r, name, true);
            if (s.MagneticFormat1 || t == TavikGeoMagNr)
                Offer(r, "ViewBMD", true);
        } else if (s.MagneticFormat2) {
            Offer(r, "ViewBAD", true);
        }
    } else {
        Show(r, "Acceleration1", false);
        Show(r, "ViewTNRFile", false);
    }

    Offer(r, "PressCorr1", IsPressureType(t) && !s.SubTypeActive && t != PelluneESnr);
    Offer(r, "CondCorr1", In(t, {5, 8}));
    Show(r, "HAT2", In(t, {19, 22, 25, 32, 33, 38, 41, 44}));
    // Types 35 and 39 get this item although axisTypes does not list them.
    Show(r, "ilt90A902", s.TiltCompType || In(t, {32, 34, 35, 36, 38, 39, 40, 41, 43}));
    // For PelluneGTnr, version 1 leaves the item hidden and version 2 offers it.
    if (t == PelluneESnr || (t == PelluneGTnr && s.RecVersion > 1))
        Offer(r, "ViewBTD", true);
    Show(r, "DAXtext", t == PelluneCompassNr);
    return r.List();
}

TMenuRules DataTrendRules(const TMainMenuState& s)
{
    TMenuRules r;
    const QMap<QString, TMenuItemState> items =
        DataTrendMenuItems(s.Type, s.SubTypeActive, s.RecVersion, s.SatTagAccOn, s.MagneticFormat1, s.MagneticFormat2);
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        TMenuItemRule rule;
        rule.Name = it.key();
        rule.Visible = it.value().Visible;
        rule.Enabled = it.value().Enabled;
        r << rule;
    }
    return r;
}

}  // namespace

TMenuRules DataMenuOpenRules(const QString& menuName, const TMainMenuState& s)
{
    if (menuName == QLatin1String("DataTrend1"))
        return DataTrendRules(s);
    if (menuName == QLatin1String("MeasurementData1"))
        return MeasurementDataRules(s);
    if (menuName == QLatin1String("Communication1")) {
        TRuleSet r;
        Show(r, "BaudTrim1", BaudTrimItemVisible(s.Type, s.RecorderConnected, s.RecVersion));
        return r.List();
    }
    return TMenuRules();
}

// LoadSettingsPages repeats these ranges, so a new pressure type must be entered in both places.
// 17 and 21 pass, 18 and 20 do not.
bool IsPressureType(TLoggerType AType)
{
    const int t = static_cast<int>(AType);
    return (t >= 1 && t <= 17) || t == 21 || (t >= 26 && t <= 29) || t == 35 || t == 37 || t == 39;
}
