// What View > Data Trend and Table, View > Measurement Data and Settings >
// Communication offer as they open, per recorder type and state.
#include <gtest/gtest.h>

#include <QMap>

#include "app/main_menu.h"

namespace {

// Checks which menu items are shown, hidden, enabled or disabled for a recorder type and state,
// and where separators stand in the menu tree. A table row builds a TMainMenuState, hands it to
// MenuOpenRules with a menu name, and has Outcome reduce the rule of one item to a short code.
// StateOfType sets the type and derives TiltCompType from a range, so it relies on the tilt types
// lying together from TavikTiltNr to TavikGeoMagNr in the enumeration. Other fields keep their
// defaults until a test sets them.
TMainMenuState StateOfType(TLoggerType AType)
{
    TMainMenuState s;
    s.Type = AType;
    s.TiltCompType = AType >= TavikTiltNr && AType <= TavikGeoMagNr;
    return s;
}

// "v" visible, "h" hidden, "ve" visible and enabled, "hd" hidden and
// disabled, "-" not named by the rules.
std::string Outcome(const TMenuRules& rules, const char* name)
{
    // Visible and Enabled are both optional. A rule that sets nothing but Enabled also reads "-",
    // because the visible state is looked at first.
    const TMenuItemRule* r = FindRule(rules, QString::fromLatin1(name));
    if (!r || !r->Visible)
        return "-";
    std::string s = *r->Visible ? "v" : "h";
    // An unset Enabled adds no letter, so "v" says that the rule leaves the enabled state alone,
    // which is not the same as "ve".
    if (r->Enabled)
        s += *r->Enabled ? "e" : "d";
    return s;
}

}  // namespace

TEST(DataMenus, MeasurementDataOffersTheFilesOfTheRecorder)
{
    struct Case {
        TLoggerType type;
        bool production, accOn, format1, format2;
        const char* item;
        const char* outcome;
    };
    // ViewBMD shows how type and format combine: TavikMagneticNr gives h, the same type with
    // format1 gives ve, and TavikGeoMagNr gives ve with no format set. For TavikTiltNr, ViewBAD
    // depends on format2 in the same way.
    const Case cases[] = {
        {TavikQuelpNr, false, false, false, false, "Registers1", "hd"},
        {TavikQuelpNr, true, false, false, false, "DAC1", "ve"},
        {TavikGPSNr, false, false, false, false, "ViewGPS2", "ve"},
        {TavikQuelpNr, false, false, false, false, "ViewAllGpsCodes", "hd"},
        {TavikTiltNr, false, false, false, false, "ActivityACT2", "v"},
        {TavikKestoHrtNr, false, false, false, false, "ActivityACT2", "h"},
        {PTHverixNr, false, true, false, false, "Acceleration1", "v"},
        {PTHverixNr, false, false, false, false, "ViewTNRFile", "h"},
        {TavikMagneticNr, false, false, false, false, "ViewMNRfile", "v"},
        {TavikMagneticNr, false, false, false, false, "ViewBMD", "h"},
        {TavikMagneticNr, false, false, true, false, "ViewBMD", "ve"},
        {TavikGeoMagNr, false, false, false, false, "ViewBMD", "ve"},
        {TavikTiltNr, false, false, false, false, "ViewBAD", "h"},
        {TavikTiltNr, false, false, false, true, "ViewBAD", "ve"},
        {TavikTiltNr, false, false, false, true, "Magnetic1", "h"},
        {TavikQuelpNr, false, false, false, false, "Acceleration1", "h"},
        {TavikKestoActivityNr, false, false, false, false, "ViewTNRFile", "v"},
        {TavikQuelpNr, false, false, false, false, "PressCorr1", "ve"},
        {PelluneESnr, false, false, false, false, "PressCorr1", "hd"},
        {PelluneESnr, false, false, false, false, "Unitbarcorrection2", "v"},
        {PelluneESnr, false, false, false, false, "ViewBTD", "ve"},
        {TavikCTDNr, false, false, false, false, "CondCorr1", "ve"},
        {PelluneCTDnr, false, false, false, false, "CondCorr1", "hd"},
        {TavikQuelpHRTNr, false, false, false, false, "HAT2", "v"},
        {PelluneCompassNr, false, false, false, false, "DAXtext", "v"},
        {PelluneCompassNr, false, false, false, false, "ilt90A902", "v"},
    };
    for (const Case& c : cases) {
        TMainMenuState s = StateOfType(c.type);
        s.ProductionMode = c.production;
        s.SatTagAccOn = c.accOn;
        s.MagneticFormat1 = c.format1;
        s.MagneticFormat2 = c.format2;
        // An item name without a rule would give "-", which no row expects, so a misspelt name
        // fails here.
        EXPECT_EQ(Outcome(MenuOpenRules(QStringLiteral("MeasurementData1"), s), c.item), c.outcome)
            << "type " << c.type << " " << c.item;
    }
}

TEST(DataMenus, DataTrendFollowsTheMagneticFormatsAndTheTagsAcceleration)
{
    struct Case {
        TLoggerType type;
        bool accOn, format1, format2;
        uint8_t version;
        const char* item;
        const char* outcome;
    };
    // The two PelluneGTnr rows differ in the version alone: 2 shows and enables ViewTempTiCorr, 1
    // hides and disables it.
    const Case cases[] = {
        {PTHverixNr, true, false, false, 1, "ViewAccel", "v"},
        {PTHverixNr, false, false, false, 1, "ViewTNR", "h"},
        {PTHverixNr, false, false, false, 1, "TPL", "v"},
        {TavikMagneticNr, false, true, false, 1, "ShowBMD", "ve"},
        {TavikMagneticNr, false, false, false, 1, "ShowBMD", "hd"},
        {TavikCompTiltNr, false, false, true, 1, "ShowBAD", "ve"},
        {TavikCompTiltNr, false, false, false, 1, "ViewMag", "v"},
        {PelluneGTnr, false, false, false, 2, "ViewTempTiCorr", "ve"},
        {PelluneGTnr, false, false, false, 1, "ViewTempTiCorr", "hd"},
        {TavikTiltNr, false, false, false, 1, "ActivityACT1", "v"},
        {TavikKestoHrtNr, false, false, false, 1, "ActivityACT1", "h"},
    };
    for (const Case& c : cases) {
        TMainMenuState s = StateOfType(c.type);
        s.SatTagAccOn = c.accOn;
        s.MagneticFormat1 = c.format1;
        s.MagneticFormat2 = c.format2;
        s.RecVersion = c.version;
        EXPECT_EQ(Outcome(MenuOpenRules(QStringLiteral("DataTrend1"), s), c.item), c.outcome)
            << "type " << c.type << " " << c.item;
    }
}

TEST(DataMenus, BaudTrimShowsFromTheTypesFirmware)
{
    struct Case {
        TLoggerType type;
        bool connected;
        uint8_t version;
        const char* outcome;
    };
    // For TavikQuelpHRTNr the version counts while connected: 29 hides the item and 30 shows it.
    // Without a connection 29 shows it too, whereas TavikQuelpNr stays hidden even at 40.
    const Case cases[] = {
        {TavikQuelpHRTNr, true, 29, "h"}, {TavikQuelpHRTNr, false, 29, "v"}, {TavikQuelpHRTNr, true, 30, "v"},
        {TavikQuelpNr, false, 40, "h"},   {TavikKestoActG2Nr, true, 1, "v"},
    };
    for (const Case& c : cases) {
        TMainMenuState s = StateOfType(c.type);
        s.RecorderConnected = c.connected;
        s.RecVersion = c.version;
        EXPECT_EQ(Outcome(MenuOpenRules(QStringLiteral("Communication1"), s), "BaudTrim1"), c.outcome) << c.type;
    }
}

TEST(DataMenus, SeparatorsStandBetweenGroups)
{
    QMap<QString, QList<const TMenuItemDef*>> menus;
    // The map keeps pointers to the entries, so the tree must outlive this loop. Appending keeps
    // the tree's order within a parent, and the position checks below rely on that.
    for (const TMenuItemDef& d : MainMenuTree())
        menus[d.Parent] << &d;
    int separators = 0;
    for (auto it = menus.cbegin(); it != menus.cend(); ++it) {
        const QList<const TMenuItemDef*>& items = it.value();
        for (int i = 0; i < items.size(); ++i) {
            if (!items[i]->Separator)
                continue;
            ++separators;
            EXPECT_TRUE(items[i]->Caption.isEmpty());
            // Never first, last or doubled in its menu.
            EXPECT_GT(i, 0) << items[i]->Name.toStdString();
            EXPECT_LT(i, items.size() - 1) << items[i]->Name.toStdString();
            // The EXPECT_GT above does not end the test, so this guard keeps i - 1 from becoming
            // index -1.
            if (i > 0)
                EXPECT_FALSE(items[i - 1]->Separator) << items[i]->Name.toStdString();
        }
    }
    // Without this check the loops would also pass on a tree that has no separators.
    EXPECT_GT(separators, 0);
}
