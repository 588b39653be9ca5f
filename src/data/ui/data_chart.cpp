/*
 * Wraps one chart frame in a window of its own and passes loading, printing and the online switch
 * on to it. The frame takes over the data set in the constructor, and its layout starts at the
 * first show event.
 */
#include "data/ui/data_chart.h"

#include <QAction>
#include <QFileInfo>
#include <QVBoxLayout>

#include "data/data_set.h"
#include "data/ui/data_chart_frame.h"

TDataChart::TDataChart(std::unique_ptr<TData> AData, bool AIsHatFile, QWidget* AParent) : QWidget(AParent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(961, 513);
    setMinimumSize(150, 100);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FFrame = new TDataChartFrame(this, std::move(AData), AIsHatFile, TDataChartFrame::kWindow);
    layout->addWidget(FFrame);
    // AData is empty after the move above, so the path is read back from the frame.
    const QFileInfo info(FFrame->FilePath());
    setWindowTitle(QStringLiteral("Chart \"") + info.fileName() + QStringLiteral(" (") + info.path() +
                   QStringLiteral(")\""));
}

void TDataChart::LoadData2Series()
{
    FFrame->LoadData2Series();
}

void TDataChart::SetOnLineGraph(bool AOnLine)
{
    FFrame->IsOnLineGraph = AOnLine;
    // The buttons are found by the object names that the frame gives its actions.
    FFrame->Action(QStringLiteral("ZoomOutBtn"))->setEnabled(!AOnLine);
    FFrame->Action(QStringLiteral("ZoomInBtn"))->setEnabled(!AOnLine);
}

void TDataChart::Print()
{
    FFrame->PrintBtnClick();
}

void TDataChart::showEvent(QShowEvent* AEvent)
{
    QWidget::showEvent(AEvent);
    // Show events come again after a minimize or hide, and FormShow would then replace the zoom
    // history with a new one.
    if (!FShown) {
        FShown = true;
        FFrame->FormShow();
    }
}
