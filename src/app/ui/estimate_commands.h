#pragma once

class TMainForm;

// Preferences > "NMS Time and Energy calc." (the estimate parameters of a
// recorder that is not there, or the deployment values of one that is),
// and what the estimates read of the application: the per-type short
// presentation option and the battery set-up conditions.
void BindEstimateCommands(TMainForm& AForm);

// Which form of the estimate parameters the menu item shows for the current
// recorder: 0 none, 1 the deployment values only, 2 the whole form.
int EstimateParametersMode();
