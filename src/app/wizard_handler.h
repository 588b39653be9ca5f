#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// A wizard: a fixed list of named steps bound to a main-menu item, one
// action per step, run in order while the steps are listed in a panel of the
// main window.

enum TWizardActionResult : int { wrAbort = 0, wrOK = 1, wrRepeatStep = 2 };

// An ordinary operation of the program run as a step. The runner calls it
// without arguments: the operations that double as wizard actions take that
// as a call from a wizard.
using TWizardAction = std::function<TWizardActionResult()>;

class TWizardHandler {
public:
    // AMenuItem: the name of the main-menu item that starts the wizard.
    // One action per step, in the same order.
    TWizardHandler(QString AMenuItem, std::vector<TWizardAction> AActions, QStringList ASteps, QString ATitle);

    QString MenuItem() const { return FItem; }
    QString Title() const { return FTitle; }
    QString GetStep(int AIndex) const { return FSteps.value(AIndex); }
    int StepCount() const { return static_cast<int>(FSteps.size()); }
    TWizardActionResult RunAction(int AIndex) const;
    // The title; the window sets the menu item's caption alike.
    void SetTitle(const QString& ATitle) { FTitle = ATitle; }

private:
    QString FItem;
    std::vector<TWizardAction> FAction;
    QStringList FSteps;
    QString FTitle;
};

// Runs the steps from the first: AHighlight(i) before each call of step i's
// action; wrOK goes to the next step, wrRepeatStep calls the same action
// again, wrAbort ends the run. AEnded runs however the run ends, also when
// an action throws (the exception then goes on).
void RunWizardSteps(const TWizardHandler& AHandler, const std::function<void(int)>& AHighlight,
                    const std::function<void()>& AEnded);
