#pragma once
#include <QString>
#include <QStringList>
#include <vector>

#include "foundation/logger_type.h"

// What the estimate of a sequence needs to know of a recorder that is not
// there: its memory size, its firmware generation and the options that
// change its consumption, and the deployment values (time on deck or land,
// GPS fixes, Fenno temperature). The form "Set NMS Batt. Calc.  parameters "
// shows what DefCalcView gives and hands the user's choice to
// StoreDefCalcChoice on OK.

// One "Memory size" choice: kB, thousands of measurements, and thousands of
// measurements stored as temperature only (or two-byte).
struct TDefCalcMemory {
    int Kb = 0;
    int KMeas = 0;
    int KMeasT = 0;
};

// The controls as the form shows them for the current type.
struct TDefCalcView {
    bool MemoryPanel = false;  // "Memory size"
    std::vector<TDefCalcMemory> Memory;
    int Selected = -1;         // -1: none
    bool DeploymentPanel = false;
    bool GpsPair = false;      // "Number of  GPS Measurements"
    bool LogicPair = false;    // "Time on deck/land (0-100%)"
    int Gps = 0;
    int Logic = 0;
    bool CtVisible = false;    // "CT Type"
    bool CtChecked = false;
    bool TempOnlyPanel = false;
    bool TempOnlyVisible = true;
    bool TempOnlyChecked = false;
    bool OptionVisible = false;  // the per-type option box
    bool OptionEnabled = false;
    bool OptionChecked = false;
    QString OptionCaption = QStringLiteral("Burst Option");
    bool FennoPanel = false;
    int FennoTemperature = 25;
};

// The view for the current type and application; AOnlineOnly asks only the
// deployment values (a recorder selected or connected).
TDefCalcView DefCalcView(bool AOnlineOnly);

// The "Memory size" items: size, " kB / ", capacity, " kmeas" (the
// temperature-only capacities with "Temp. only" or "CT Type" checked, or the
// type-0 option).
QStringList DefCalcMemoryItems(const TDefCalcView& AView);

// A change of the memory item (the form's RGClick): some types tie the
// option box to the item.
void DefCalcMemoryItemChosen(TDefCalcView& AView, int AItem);

// Stores the confirmed choice into the globals the estimate reads.
void StoreDefCalcChoice(const TDefCalcView& AView, bool AOnlineOnly);
