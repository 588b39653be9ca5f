#pragma once
#include <QList>
#include <QWidget>
#include <functional>

#include "app/wizard_handler.h"

class QDockWidget;
class QFrame;
class QLabel;
class QMainWindow;
class QScrollArea;

// The panel in which a running wizard lists its steps. The form itself is
// never shown: its panel lives in the main window, hidden except while a
// wizard runs.
class TWizardHandlerForm : public QWidget {
    Q_OBJECT
public:
    explicit TWizardHandlerForm(QMainWindow* AMainWindow);
    ~TWizardHandlerForm() override;

    // Lists the handler's steps and runs them, the current one in bold.
    // Returns once the run has ended; a new run starts only after that.
    void Run(const TWizardHandler& AHandler);

    // Runs after every run, however it ended (the battery-life form clears
    // its "life entered" mark here).
    std::function<void()> RunEnded;

    QFrame* WizardPnl = nullptr;
    QLabel* TitleLbl = nullptr;
    QScrollArea* StepPnl = nullptr;
    QList<QLabel*> StepLabels() const { return FStepLabels; }
    int CurrentStep() const { return FCurrent; }

private:
    void Highlight(int AIndex);

    QDockWidget* FDock = nullptr;
    QWidget* FSteps = nullptr;
    QList<QLabel*> FStepLabels;
    int FCurrent = -1;
};

// The one wizard panel form (null before the start-up creates it).
TWizardHandlerForm* WizardHandlerForm();
