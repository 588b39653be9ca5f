/*
 * Keeps the unit settings, data file format, channel table, battery estimate, settings folder and
 * register images together in one function-local object. The accessors hand out references into
 * that object, so callers read and write the shared state in place. The registered reset routine
 * assigns a fresh object over it, which changes the values but not the addresses, so a reference
 * taken earlier still refers to the live global.
 */
#include "foundation/global_variables.h"

#include "foundation/globals_registry.h"

namespace {

// The initialisers here are the start values a reset restores, so a new field needs its start
// value in this struct.
struct TGlobalVariables {
    TUnitsT TempUnits{eCelsius, 3};
    TUnitsTi InnerTempUnits;
    TUnitsP PressureUnits{eBar, 2};
    TUnitsS SalinityUnits{0, 0};
    TUnitsV SoundVelocityUnits;
    TUnitsL LightUnits;
    TUnitsLC LoadCellUnits{eKilogram, 2};
    TUnitsPu PuUnits;
    TUnitsPR CompassUnits;

    TDatHeader DatHeader;
    TChTType ChannelTable;
    TCD_SET BatteryCalcSettings;
    TMBC_RES BatteryCalcResult;

    std::array<QString, 5> SubTypeNames;
    QString TypePath;

    TRegisterImage RIDImage;
    TRegisterImage MIDImage;
    TRegisterImage RIDCompareImage;
    TRegisterImage ParameterImage;
    TRegisterImage MEDImage;
    TRegisterImage RBDImage;
    TRegisterImage RAMImage;
};

// Built on the first call, so it exists even if another static initialiser asks for it before
// main.
TGlobalVariables& globals()
{
    static TGlobalVariables g;
    return g;
}

// The lambda captures nothing, which lets it convert to the plain function pointer the registry
// stores.
const GlobalsRegistrar globalVariablesReset("foundation", [] { globals() = TGlobalVariables(); });

}  // namespace

TUnitsT& TempUnits() { return globals().TempUnits; }
TUnitsTi& InnerTempUnits() { return globals().InnerTempUnits; }
TUnitsP& PressureUnits() { return globals().PressureUnits; }
TUnitsS& SalinityUnits() { return globals().SalinityUnits; }
TUnitsV& SoundVelocityUnits() { return globals().SoundVelocityUnits; }
TUnitsL& LightUnits() { return globals().LightUnits; }
TUnitsLC& LoadCellUnits() { return globals().LoadCellUnits; }
TUnitsPu& PuUnits() { return globals().PuUnits; }
TUnitsPR& CompassUnits() { return globals().CompassUnits; }

TDatHeader& DatHeader() { return globals().DatHeader; }
TChTType& ChannelTable() { return globals().ChannelTable; }
TCD_SET& BatteryCalcSettings() { return globals().BatteryCalcSettings; }
TMBC_RES& BatteryCalcResult() { return globals().BatteryCalcResult; }

std::array<QString, 5>& SubTypeNames() { return globals().SubTypeNames; }
QString& TypePath() { return globals().TypePath; }

TRegisterImage& RIDImage() { return globals().RIDImage; }
TRegisterImage& MIDImage() { return globals().MIDImage; }
TRegisterImage& RIDCompareImage() { return globals().RIDCompareImage; }
TRegisterImage& ParameterImage() { return globals().ParameterImage; }
TRegisterImage& MEDImage() { return globals().MEDImage; }
TRegisterImage& RBDImage() { return globals().RBDImage; }
TRegisterImage& RAMImage() { return globals().RAMImage; }
