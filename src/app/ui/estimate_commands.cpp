/*
 * Picks the estimate form that fits the current recorder and gives the estimate code two
 * callbacks, which read the options and battery state at the moment they are called.
 */
#include "app/ui/estimate_commands.h"

#include "app/type_ini_file.h"
#include "app/ui/main_form.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/recorder_state.h"
#include "foundation/type_sets.h"
#include "programming/battery_life.h"
#include "programming/nms_estimate.h"
#include "programming/ui/def_calc_form.h"

int EstimateParametersMode()
{
    const TCurrentLogger& logger = CurrentLogger();
    const bool deployment = In(logger.TypeNr(), {6, 7, 8, 11});
    const bool selected = !logger.RecorderNotSelected;
    // A live connection is tested first, so mode 2 needs both no connection and no selected
    // recorder: type 7 gives 1 when connected but 2 when unconnected and unselected.
    if (RecorderConnected())
        return deployment ? 1 : 0;
    if (!selected)
        return 2;
    return deployment ? 1 : 0;
}

void BindEstimateCommands(TMainForm& AForm)
{
    SetSimpleEstimateReportSource([] { return TypeIniOptions().Simple; });
    SetBatteryCalcConditionsSource([] {
        TBatteryCalcConditions c;
        c.BatteryDialogActive = BatteryDialogActive();
        c.BatteryLifeEntered = BatteryLifeEntered();
        c.Batt100 = TypeIniOptions().Batt100;
        return c;
    });
    AForm.BindAction(QStringLiteral("SetBattCalc"), [] {
        switch (EstimateParametersMode()) {
        // The flag is true for the deployment values alone and false for the whole form; mode 0
        // opens nothing.
        case 1: TDefCalcForm::Execute(true); break;
        case 2: TDefCalcForm::Execute(false); break;
        default: break;
        }
    });
}
