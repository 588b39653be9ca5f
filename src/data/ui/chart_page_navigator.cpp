/*
 * Shows four page buttons with the current page and reports a click as a step. A click does not
 * move the page: that happens only in SetPages, which stores the position, enables the buttons and
 * rewrites the label.
 */
#include "data/ui/chart_page_navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

TChartPageNavigator::TChartPageNavigator(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("ChartPNav"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(2);
    const struct {
        TPageStep Step;
        const char* Name;
        const char* Text;
        const char* Hint;
    } buttons[] = {{psFirst, "PageFirst", "|<", "First page"},
                   {psPrior, "PagePrior", "<", "Prior page"},
                   {psNext, "PageNext", ">", "Next page"},
                   {psLast, "PageLast", ">|", "Last page"}};
    for (const auto& b : buttons) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(b.Name));
        button->setText(QString::fromLatin1(b.Text));
        button->setToolTip(QString::fromLatin1(b.Hint));
        button->setAutoRaise(true);
        layout->addWidget(button);
        // The step is the array index, so the four steps must have the values 0 to 3 and each
        // needs its row in the table above.
        FButtons[b.Step] = button;
        connect(button, &QToolButton::clicked, this, [this, step = b.Step] { emit ButtonClicked(step); });
    }
    FLabel = new QLabel(this);
    layout->addWidget(FLabel);
    layout->addStretch();
    // Takes the toolbar's remaining width and never less than it needs, so
    // the page shown and the buttons stay in sight.
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    // Uses the buttons and the label, so it must come after both are created.
    SetPages(1, 1);
}

void TChartPageNavigator::SetPages(int APage, int APageCount)
{
    // The count is raised to at least 1 first, because clamp needs its bounds in order. Page 5 of
    // 3 becomes 3, and 0 of 0 becomes 1 of 1.
    FPageCount = std::max(1, APageCount);
    FPage = std::clamp(APage, 1, FPageCount);
    for (TPageStep step : {psFirst, psPrior, psNext, psLast})
        FButtons[step]->setEnabled(CanStepChartPage(FPage, FPageCount, step));
    // A chart on one page shows no page number.
    FLabel->setText(FPageCount > 1 ? ChartPageText(FPage, FPageCount) : QString());
}

QString TChartPageNavigator::Text() const
{
    return FLabel->text();
}
