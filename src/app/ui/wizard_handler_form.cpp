/*
 * Shows a running wizard as a docked panel of step labels at the left of the main window, with the
 * current step bold and coloured. Run rebuilds the labels, shows the dock and hands the wizard to
 * RunWizardSteps with two callbacks, one to move the highlight and one to close the panel. The
 * label list and the current index are shared between Run and Highlight, and label i must stand
 * for step i.
 */
#include "app/ui/wizard_handler_form.h"

#include <QDockWidget>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Returns a reference so that the constructor and destructor can change the one stored pointer.
TWizardHandlerForm*& instance()
{
    static TWizardHandlerForm* form = nullptr;
    return form;
}

constexpr int StepHeight = 25;

}  // namespace

// Null before a form is constructed and after the registered one is destroyed, so callers must
// test it.
TWizardHandlerForm* WizardHandlerForm()
{
    return instance();
}

TWizardHandlerForm::TWizardHandlerForm(QMainWindow* AMainWindow)
{
    setObjectName(QStringLiteral("WizardHandlerForm"));
    WizardPnl = new QFrame;
    WizardPnl->setObjectName(QStringLiteral("WizardPnl"));
    auto* layout = new QVBoxLayout(WizardPnl);
    TitleLbl = new QLabel(WizardPnl);
    TitleLbl->setObjectName(QStringLiteral("TitleLbl"));
    QFont bold = TitleLbl->font();
    bold.setBold(true);
    TitleLbl->setFont(bold);
    TitleLbl->setWordWrap(true);
    layout->addWidget(TitleLbl);
    StepPnl = new QScrollArea(WizardPnl);
    StepPnl->setObjectName(QStringLiteral("StepPnl"));
    StepPnl->setWidgetResizable(true);
    layout->addWidget(StepPnl, 1);

    // The panel moves into the main window, at its side.
    FDock = new QDockWidget(AMainWindow);
    FDock->setObjectName(QStringLiteral("WizardDock"));
    FDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // An empty widget replaces the title bar. With the dock features off as well, the user cannot
    // move, float or close the panel.
    FDock->setTitleBarWidget(new QWidget(FDock));
    // The panel was created without a parent; from here on the dock owns it.
    FDock->setWidget(WizardPnl);
    if (AMainWindow)
        AMainWindow->addDockWidget(Qt::LeftDockWidgetArea, FDock);
    FDock->hide();
    instance() = this;
}

TWizardHandlerForm::~TWizardHandlerForm()
{
    // Clears the pointer only if it still refers to this form, so a form constructed later stays
    // registered.
    if (instance() == this)
        instance() = nullptr;
}

void TWizardHandlerForm::Run(const TWizardHandler& AHandler)
{
    // A new step list every run: nothing of an earlier wizard stays.
    FStepLabels.clear();
    FCurrent = -1;
    // takeWidget hands ownership back, so the old step widget must be deleted here, and its labels
    // go with it. The label list was emptied first so that it holds no dangling pointers. On the
    // first run this deletes null, which does nothing.
    delete StepPnl->takeWidget();
    FSteps = new QWidget;
    auto* steps = new QVBoxLayout(FSteps);
    steps->setSpacing(1);
    for (int i = 0; i < AHandler.StepCount(); ++i) {
        auto* label = new QLabel(AHandler.GetStep(i), FSteps);
        label->setWordWrap(true);
        label->setMinimumHeight(StepHeight);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        steps->addWidget(label);
        FStepLabels << label;
    }
    steps->addStretch(1);
    // The scroll area takes ownership. Its widget is set only after the layout is in place, as Qt
    // requires for it to be sized and shown properly.
    StepPnl->setWidget(FSteps);
    TitleLbl->setText(AHandler.Title());
    FDock->show();

    RunWizardSteps(
        AHandler, [this](int i) { Highlight(i); },
        [this] {
            // The panel is hidden before RunEnded is called, so a listener finds it already
            // closed. The listener is optional.
            FDock->hide();
            if (RunEnded)
                RunEnded();
        });
}

void TWizardHandlerForm::Highlight(int AIndex)
{
    // Going from step 0 to step 1 resets label 0 and marks label 1. A repeated index skips the
    // reset, and the initial -1 has no label to reset.
    if (FCurrent >= 0 && FCurrent < FStepLabels.size() && FCurrent != AIndex) {
        QLabel* previous = FStepLabels[FCurrent];
        QFont f = previous->font();
        f.setBold(false);
        previous->setFont(f);
        previous->setStyleSheet(QString());
    }
    // Stored even when out of range. With three steps, index 3 resets the last label and marks
    // none, and the next call then finds no previous label.
    FCurrent = AIndex;
    if (AIndex < 0 || AIndex >= FStepLabels.size())
        return;
    QLabel* label = FStepLabels[AIndex];
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    // The current step shows its background colour.
    label->setStyleSheet(QStringLiteral("background-color: rgb(223, 229, 230);"));
}
