#pragma once
#include <QString>

#include "data/chart_template.h"
#include "foundation/logger_type.h"
#include "foundation/ui/master_form.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Save Template Dialog": asks for the description of a new chart template.
class TChartTemplateSaveDialog1 : public TMasterForm {
    Q_OBJECT
public:
    explicit TChartTemplateSaveDialog1(QWidget* AParent = nullptr);
    // True with ADescription set when the user confirmed.
    static bool Execute(const QString& ATemplateName, QString& ADescription);
    static TChartTemplateSaveDialog1* Instance();

    QGroupBox* TemplateGroupBox;
    QLabel* TemplateNameLabel;
    QLineEdit* DescriptionInputEdit;
    QPushButton* Button1;
    QPushButton* Button2;
};

// "Chart Graphical Templates": lists the templates that fit a chart (same
// recorder type and channel count), loads one onto it, saves the chart as a
// new template and deletes templates. The file rules are in
// data/chart_template.h.
class TGMTChartTemplates : public TMasterForm {
    Q_OBJECT
public:
    explicit TGMTChartTemplates(QWidget* AParent = nullptr);
    // Shows the dialog for the chart; ABottomPrefix comes back changed when
    // a template was selected whose description names another prefix.
    static void Execute(IChartDesignTarget& AChart, TLoggerType AType, int ANrOfChannels, QString& ABottomPrefix);
    static TGMTChartTemplates* Instance();
    // Fills the dialog as Execute does, without showing it.
    void Prepare(IChartDesignTarget& AChart, TLoggerType AType, int ANrOfChannels, const QString& ABottomPrefix);
    const QString& BottomPrefix() const { return FBottomPrefix; }

    void TemplateListBoxClick();
    void LoadButtonClick();
    void SaveButtonClick();
    void DeleteButtonClick();
    void UpdateTemplateList();
    void UpdateDescription();
    void UpdateButtons();

    QGroupBox* GroupBox1;
    QListWidget* TemplateListBox;
    QLabel* DescriptionLabel;
    QPushButton* LoadButton;
    QPushButton* SaveButton;
    QPushButton* DeleteButton;
    QPushButton* Button1;

private:
    QString SelectedName() const;
    QString FBottomPrefix;
    IChartDesignTarget* FChart = nullptr;
    TLoggerType GrRecTypeNr = PelluneRoderNr;
    int FNrOfChannels = 0;
    QString TemplatePath;
};
