/*
 * Steps through a wizard's actions until one aborts or the step texts run out, reporting the step
 * before each call and the end of the run afterwards.
 */
#include "app/wizard_handler.h"

TWizardHandler::TWizardHandler(QString AMenuItem, std::vector<TWizardAction> AActions, QStringList ASteps,
                               QString ATitle)
    : FItem(std::move(AMenuItem)), FAction(std::move(AActions)), FSteps(std::move(ASteps)), FTitle(std::move(ATitle))
{
}

TWizardActionResult TWizardHandler::RunAction(int AIndex) const
{
    if (AIndex < 0 || AIndex >= static_cast<int>(FAction.size()) || !FAction[static_cast<size_t>(AIndex)])
        return wrAbort;  // a step without an action cannot go on
    return FAction[static_cast<size_t>(AIndex)]();
}

void RunWizardSteps(const TWizardHandler& AHandler, const std::function<void(int)>& AHighlight,
                    const std::function<void()>& AEnded)
{
    // The destructor makes the end call, so it also happens when an action throws.
    struct Ended {
        const std::function<void()>& f;
        ~Ended()
        {
            if (f)
                f();
        }
    } ended{AEnded};
    int i = 0;
    // The texts set the limit, not the actions: with three texts and two actions, index 2 aborts.
    while (i < AHandler.StepCount()) {
        if (AHighlight)
            AHighlight(i);
        const TWizardActionResult r = AHandler.RunAction(i);
        if (r == wrAbort)
            break;
        // A repeat leaves the index alone, so the step is highlighted again too.
        if (r == wrOK)
            ++i;
    }
}
