/*
 * Supplies the battery figures per logger type and adjusts per-type constants to the running
 * application. A constant table holds the start values; a working copy of it sits in a
 * function-local state object, and callers read or change that copy through the reference
 * BatteryEstimateFigures() returns. The start-up step writes its application's overrides into the
 * copy, so it has to run before anything computes with the figures. A reset of the "foundation"
 * group puts the start values back, which also drops the battery override.
 */
#include "foundation/application_constants.h"

#include "foundation/globals_registry.h"
#include "foundation/memory_capacity.h"

// The row index is the logger type number, so rows must stay in type order; a row inserted in the
// middle would shift the figures of the types after it. constinit has the table filled before
// dynamic initialisation starts, so a static initialiser elsewhere can already copy it. Figures
// are in thousandths: 19.3 stands for 0.0193.
constinit const std::array<TBatteryFigures, LoggerTypeCount> DefaultBatteryEstimateFigures = {{
    {19.3f, 19.3f, 19.3f, 2.8f, 2.8f, 2.8f, 8.8f, 8.8f},              // 0 Pellune Roder
    {58.0f, 58.0f, 58.0f, 2.8f, 2.8f, 2.8f, 8.8f, 8.8f},              // 1 Pellune GT
    {19.3f, 19.3f, 19.3f, 2.8f, 2.8f, 2.8f, 8.8f, 8.8f},              // 2 Tarvo
    {19.3f, 19.3f, 19.3f, 2.8f, 2.8f, 2.8f, 8.8f, 8.8f},              // 3 Quelp
    {19.3f, 19.3f, 19.3f, 2.8f, 2.8f, 2.8f, 8.8f, 8.8f},              // 4 Kesto
    {317.0f, 317.0f, 317.0f, 2.8f, 2.8f, 2.8f, 8.8f, 8.8f},           // 5 CTD
    {19.3f, 1875.0f, 47500.0f, 2.8f, 2.8f, 53.0f, 8.8f, 8.8f},        // 6 GPS
    {19.3f, 19.3f, 19.3f, 2.8f, 2.8f, 2.8f, 8.8f, 8.8f},              // 7 logic
    {317.0f, 317.0f, 317.0f, 2.8f, 2.8f, 2.8f, 8.8f, 8.8f},           // 8 logic CTD
    {19.3f, 45.0f, 19.3f, 2.8f, 2.8f, 2.8f, 8.8f, 8.8f},              // 9 P&R
    {19.3f, 745.0f, 19.3f, 2.8f, 2.8f, 2.8f, 8.8f, 8.8f},             // 10 compass
    {19.3f, 45.0f, 19.3f, 2.8f, 2.8f, 2.8f, 8.8f, 8.8f},              // 11 logic P&R
    {1.7f, 1.7f, 1.7f, 24.6f, 24.6f, 24.6f, 64.8f, 64.8f},            // 12 Tarvo-F
    {43.0f, 43.0f, 43.0f, 10.0f, 10.0f, 10.0f, 17.0f, 17.0f},         // 13 Zibbo
    {20.3f, 224.0f, 20.3f, 2.8f, 2.8f, 2.8f, 8.8f, 8.8f},             // 14 tilt
    {19.3f, 1170.0f, 19.3f, 2.8f, 3.0f, 3.0f, 8.8f, 8.8f},            // 15 comp-tilt
    {10.0f, 400.0f, 14.0f, 100.0f, 150.0f, 2.8f, 0.0f, 0.0f},         // 16 magnetic
    {19.3f, 1680.0f, 19.3f, 2.8f, 2.8f, 2.8f, 8.8f, 8.8f},            // 17 VorAvi
    {13.3f, 13.3f, 13.3f, 13.8f, 13.8f, 13.8f, 19.7f, 19.7f},         // 18 bird
    {9.0f, 182.0f, 75.0f, 9.0f, 119.0f, 185.0f, 1.0f, 1573.0f},       // 19 Quelp-HRT
    {13.0f, 13.0f, 100.0f, 23.3f, 23.3f, 23.3f, 19.7f, 19.7f},        // 20 QuelpRF
    {317.0f, 317.0f, 317.0f, 0.0f, 0.0f, 0.0f, 252.0f, 252.0f},       // 21 Pellune CTD
    {9.0f, 182.0f, 75.0f, 9.0f, 119.0f, 185.0f, 1.0f, 1115.0f},       // 22 QuelpRF-HRT
    {13.0f, 13.0f, 100.0f, 23.3f, 23.3f, 23.3f, 19.7f, 19.7f},        // 23 ZibboRF-T
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},                 // 24 Rimolog
    {13.0f, 233.0f, 75.0f, 13.0f, 152.0f, 816.0f, 1.0f, 1280.0f},     // 25 Tarvo-HRT
    {58.0f, 58.0f, 58.0f, 2.8f, 2.8f, 2.8f, 8.8f, 8.8f},              // 26 Pellune ES
    {45.0f, 45.0f, 992.0f, 992.0f, 1139.0f, 1139.0f, 160.0f, 160.0f}, // 27 Pellune TD
    {981.0f, 994.0f, 0.0f, 1.0f, 803468.0f, 571782.0f, 3.0f, 110368248.0f},  // 28 PT Hverix
    {60.0f, 60.0f, 100.0f, 100.0f, 18.0f, 185.0f, 10.0f, 1115.0f},    // 29 Brakka-Tx
    {9.0f, 18.0f, 100.0f, 9.0f, 119.0f, 185.0f, 1.0f, 1115.0f},       // 30 Brakka-Rx
    {757.0f, 757.0f, 757.0f, 2.8f, 2.8f, 2.8f, 8.8f, 8.8f},           // 31 Pellune LC
    {13.0f, 233.0f, 23.0f, 13.0f, 152.0f, 816.0f, 16.0f, 1280.0f},    // 32 Kesto-HRT ACT
    {13.0f, 233.0f, 220.0f, 13.0f, 152.0f, 816.0f, 1.0f, 1280.0f},    // 33 Kesto-HRT
    {13.0f, 23.0f, 0.0f, 13.0f, 16.0f, 0.0f, 0.0f, 0.0f},             // 34 Kesto-ACT
    {111.0f, 1070.0f, 1070.0f, 1070.0f, 990.0f, 990.0f, 160.0f, 160.0f},   // 35 Pellune tilt
    {13.0f, 1515.0f, 0.0f, 0.0f, 0.0f, 0.0f, 130.0f, 720.0f},         // 36 Tarvo-ACT
    {8.0f, 10.0f, 100.0f, 8.0f, 8.0f, 16.0f, 16.0f, 16.0f},           // 37 Fenno
    {13.0f, 1515.0f, 233.0f, 13.0f, 152.0f, 816.0f, 130.0f, 1280.0f}, // 38 Tarvo-HRT ACT
    {104.0f, 1452.0f, 1070.0f, 1070.0f, 990.0f, 990.0f, 160.0f, 160.0f},   // 39 Pellune compass
    {13.0f, 1515.0f, 0.0f, 0.0f, 0.0f, 0.0f, 44.0f, 73.0f},           // 40 Quelp-ACT
    {13.0f, 1515.0f, 233.0f, 13.0f, 152.0f, 816.0f, 130.0f, 1280.0f}, // 41 Kesto-HRT ACT G2
    {66.0f, 66.0f, 768.0f, 856.0f, 918.0f, 918.0f, 163.0f, 163.0f},   // 42 Pellune Roder USB
    {13.0f, 1515.0f, 0.0f, 0.0f, 0.0f, 0.0f, 130.0f, 720.0f},         // 43 Kesto-ACT G2
    {13.0f, 233.0f, 220.0f, 13.0f, 152.0f, 816.0f, 1.0f, 1280.0f},    // 44 KestoAT-HRT
}};

namespace {

// The member initialiser copies the constant table, so a newly constructed object is by itself the
// start state; the reset relies on this.
struct TApplicationConstantsState {
    std::array<TBatteryFigures, LoggerTypeCount> BatteryEstimateFigures = DefaultBatteryEstimateFigures;
};

// Built on the first call, which makes it usable from other files' static initialisers whatever
// their order.
TApplicationConstantsState& state()
{
    static TApplicationConstantsState s;
    return s;
}

// Assigns over the existing object instead of replacing it, so references handed out earlier stay
// valid and see the start values.
const GlobalsRegistrar applicationConstantsReset("foundation", [] { state() = TApplicationConstantsState(); });

}  // namespace

std::array<TBatteryFigures, LoggerTypeCount>& BatteryEstimateFigures() { return state().BatteryEstimateFigures; }

// Sets overrides but does not undo them: a later call for a different application leaves the
// atOrbanel values standing until a reset or another write.
void ApplyApplicationTypeConstants(TApplicationType AApplication)
{
    // Comes before the early return because the names depend on the application in cases other
    // than atOrbanel too.
    ApplyApplicationTypeNames(AApplication);
    if (AApplication != atOrbanel)
        return;
    for (TLoggerType type : {TavikTarvoNr, TavikQuelpNr, TavikKestoNr, TavikTarvoFNr, TavikZibboNr, TavikQuelpRFNr})
        BytesPerMeasurement()[type] = 1.5f;
    // Overwrites indices 0 to 2 only: the row goes from 43.0 to 23.0 there, while indices 3 to 7
    // keep 10.0 and 17.0.
    for (int k = 0; k < 3; ++k)
        BatteryEstimateFigures()[TavikZibboNr][static_cast<size_t>(k)] = 23.0f;
}
