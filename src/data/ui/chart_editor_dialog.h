#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

#include "data/chart_editor.h"
#include "foundation/ui/master_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class TSeriesDataModel;

// "Edit chart": a tree of the chart's parts (titles, paging, the series in
// the chart's order and, where the chart allows it, each series' data)
// beside the page that edits the chosen part. Every change shows in the
// chart at once; templates keep what the chart design holds. One editor
// serves the program and opens where it was last closed.
class TChartEditor : public TMasterForm {
    Q_OBJECT
public:
    explicit TChartEditor(QWidget* AParent = nullptr);
    // Edits AChart until the user closes the editor. AEditData opens the
    // series' data to editing.
    static void Execute(IChartEditorTarget& AChart, bool AEditData);
    static TChartEditor* Instance();
    // Fills the editor as Execute does, without showing it.
    void Prepare(IChartEditorTarget& AChart, bool AEditData);

    // What the controls do (the chart shows each change at once).
    void SelectPart(TChartPartKind AKind, int ASeries = -1);
    void SetTitleLine(int ALine, const QString& AText);
    void SetSeriesTitle(int ASeries, const QString& ATitle);
    void SetSeriesColor(int ASeries, TColor AColor);
    void SetSeriesStyle(int ASeries, TLineStyle AStyle);
    void SetSeriesVisible(int ASeries, bool AVisible);
    // Moves the series at chart position APosition up (-1) or down (+1).
    void MoveSeries(int APosition, int ADelta);
    void SetMaxPointsPerPage(int APoints);
    // A value typed into the data page of ASeries; false (nothing stored)
    // when it is not a number.
    bool SetDataValue(int ASeries, int ARow, const QString& AText);

    const TChartDesign& Design() const { return FDesign; }
    // The captions of the tree, depth first, children indented by two blanks.
    QStringList TreeCaptions() const;

    QTreeWidget* PartsTree;
    QStackedWidget* Pages;
    QLineEdit* TitleEdit;
    QLineEdit* SubTitleEdit;
    QSpinBox* PointsPerPageEdit;
    QListWidget* SeriesList;
    QPushButton* UpButton;
    QPushButton* DownButton;
    QLineEdit* SeriesTitleEdit;
    QPushButton* ColorButton;
    QComboBox* StyleCombo;
    QCheckBox* VisibleCheck;
    QTableView* DataGrid;
    QPushButton* CloseButton;

protected:
    void hideEvent(QHideEvent* AEvent) override;

private:
    void Apply();
    void RebuildTree();
    void ShowPart(QTreeWidgetItem* AItem);
    void LoadSeriesPage();
    void LoadSeriesList();
    void ChooseColor();
    TTemplateSeries* Series(int ASeries);
    // Changes one series, shows it in the chart and on the series page.
    void ChangeSeries(int ASeries, const std::function<void(TTemplateSeries&)>& AChange);

    IChartEditorTarget* FChart = nullptr;
    TChartDesign FDesign;
    bool FEditData = false;
    int FSeries = -1;  // data-set index of the series on the series page
    bool FLoading = false;
    TSeriesDataModel* FDataModel;
    QByteArray FGeometry;
};
