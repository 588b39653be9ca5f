#pragma once
#include <QWidget>
#include <memory>

#include "data/ui/child_windows.h"

class TData;
class TDataChartFrame;

// A chart window of its own for one data set (the online measurement
// windows use it and feed it rows): the chart frame with the window's
// rules: zoom buttons disabled for an online graph, rescaling while rows
// arrive, and a rescale after an undone zoom. It owns the data set and
// frees itself when closed.
class TDataChart : public QWidget, public IPrintable {
    Q_OBJECT
public:
    TDataChart(std::unique_ptr<TData> AData, bool AIsHatFile, QWidget* AParent = nullptr);

    TDataChartFrame* Frame() const { return FFrame; }
    // After rows were added to the data set.
    void LoadData2Series();
    // Set right after creation by the online windows.
    void SetOnLineGraph(bool AOnLine);
    void Print() override;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    TDataChartFrame* FFrame;
    bool FShown = false;
};
