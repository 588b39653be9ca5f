#pragma once
#include <QWidget>

#include "data/chart_editor.h"

class QLabel;
class QToolButton;

// The page navigator of a chart: first, prior, next and last page and the
// page shown. The chart decides what a page is (chart_editor.h); with a
// single page every button is idle.
class TChartPageNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TChartPageNavigator(QWidget* AParent = nullptr);

    void SetPages(int APage, int APageCount);
    int Page() const { return FPage; }
    int PageCount() const { return FPageCount; }
    QToolButton* Button(TPageStep AStep) const { return FButtons[AStep]; }
    QString Text() const;

signals:
    void ButtonClicked(TPageStep AStep);

private:
    QToolButton* FButtons[4];
    QLabel* FLabel;
    int FPage = 1;
    int FPageCount = 1;
};
