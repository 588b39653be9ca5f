/*
 * Drives the chart editor, the template dialogs and the page navigator through their own controls
 * and checks the result on the chart frame. Each test opens a small generated data set in a
 * window, changes it through the editor, and then reads back series, pages, table cells or a
 * reapplied template. The editor and template dialogs are shared instances, so they must be
 * prepared for a frame, or opened from it, before their setters are used. Dialogs that block while
 * open get their clicks queued beforehand.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include "data/chart_template.h"
#include "data/data_set.h"
#include "data/ui/chart_editor_dialog.h"
#include "data/ui/chart_page_navigator.h"
#include "data/ui/chart_templates_dialog.h"
#include "data/ui/data_chart.h"
#include "data/ui/data_chart_frame.h"
#include "data/ui/data_table_model.h"
#include "data/ui/qt_colors.h"
#include "data/ui/tabular_forms.h"
#include "foundation/date_time.h"
#include "test_support.h"

namespace {

// Date-times count in days, so a minute is added as a fraction of a day: Minute(3) is 10:03.
double Minute(int AMinute)
{
    return EncodeDateTime(2026, 3, 15, 10, 0, 0, 0) + AMinute * OneMinute;
}

// Two series ("Temp" with 2 decimals, "Depth" with 1) of ARows rows, one
// a minute.
std::unique_ptr<TData> TwoSeries(const QString& APath, int ARows)
{
    auto data = std::make_unique<TData>();
    data->AddAxis(QStringLiteral("Temperature"), clRed, false);
    data->AddAxis(QStringLiteral("Depth"), clBlue, true);
    data->AddSeries(0, QStringLiteral("Temp"), QStringLiteral("Temp(C)"), clRed, 2);
    data->AddSeries(1, QStringLiteral("Depth"), QStringLiteral("Depth(m)"), clBlue, 1);
    data->SetArrays(ARows);
    // Later checks rely on these formulas. Row 1 has Temp 5.25, and rows 3 and 4 have Depth 13 and
    // 14. Rows count from 0, while the first argument counts from 1.
    for (int i = 0; i < ARows; ++i)
        data->Add2Graph(i + 1, Minute(i), {5 + i * 0.25, 10.0 + i});
    data->SetFullPath(APath);
    return data;
}

class ChartEditor : public ::testing::Test {
protected:
    void SetUp() override { FDir = MakeTempDir(QStringLiteral("editor")); }
    void TearDown() override
    {
        // Only chart and table windows are closed. The shared editor and template dialogs are left
        // for the next test.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TTabularForm*>(w) || dynamic_cast<TDataChart*>(w))
                w->close();
        SettleEvents();
    }
    TDataChartFrame* Open(int ARows)
    {
        // The form takes over the data set. A null form gives a null frame, which is why callers
        // assert on the result before using it.
        TTabularGraphForm* form =
            TTabularGraphForm::OpenGraphFile(TwoSeries(FDir + QStringLiteral("/9T4321.DAT"), ARows), false);
        SettleEvents();
        return form ? form->Frame(0) : nullptr;
    }
    // Opens the editor through the chart's button; AStep runs in it.
    void WithEditor(TDataChartFrame* AFrame, const std::function<void(TChartEditor&)>& AStep)
    {
        bool ran = false;
        // Must be queued before the action is triggered, because the trigger does not return until
        // the editor closes. The step then runs inside the editor's own event loop, while the
        // locals captured by reference are still alive.
        QTimer::singleShot(0, [&] {
            TChartEditor* e = TChartEditor::Instance();
            EXPECT_TRUE(e->isVisible());
            // A failed ASSERT inside the step leaves only that lambda, so the close click below
            // still happens and the test does not hang.
            AStep(*e);
            ran = true;
            e->CloseButton->click();
        });
        AFrame->Action(QStringLiteral("EditBtn"))->trigger();
        // Without this check, a step that never ran would let the test pass with none of its
        // expectations tried.
        EXPECT_TRUE(ran);
    }

    QString FDir;
};

}  // namespace

TEST_F(ChartEditor, SeriesLookChangedInTheEditorShowsAtOnceAndSurvivesATemplate)
{
    TDataChartFrame* f = Open(25);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Action(QStringLiteral("EditBtn"))->isEnabled());
    WithEditor(f, [&](TChartEditor& e) {
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Edit chart"));
        e.SelectPart(cpSeries, 0);
        // setText does not emit textEdited but insert does, so the field is cleared first and the
        // new title then arrives the way a user's typing would.
        e.SeriesTitleEdit->setText(QString());
        e.SeriesTitleEdit->insert(QStringLiteral("Water"));  // as typed
        e.SetSeriesColor(0, clPurple);
        // The enum value doubles as the combo index, so the order of the entries must follow the
        // line styles.
        e.StyleCombo->setCurrentIndex(lsDash);
        e.SelectPart(cpSeries, 1);
        e.VisibleCheck->setChecked(false);
        e.SelectPart(cpTitles);
        e.TitleEdit->setText(QString());
        e.TitleEdit->insert(QStringLiteral("Lake"));
        // At once, with the editor still open.
        EXPECT_EQ(f->Series(0)->name(), QStringLiteral("Water"));
        EXPECT_EQ(f->Series(0)->pen().color(), ToQColor(clPurple));
        EXPECT_EQ(f->Series(0)->pen().style(), Qt::DashLine);
        EXPECT_FALSE(f->Series(1)->isVisible());
        EXPECT_EQ(f->TitleLines().at(0), QStringLiteral("Lake"));
        EXPECT_TRUE(e.TreeCaptions().contains(QStringLiteral("    Water")));
    });

    // Saved as a template, changed, and the template loaded again.
    const QString folder = ChartTemplateFolder();
    const TLoggerType type = f->Data().Recorder2().FType;
    // Worked out before saving, while the name is still free. It is used afterwards to find the
    // template in the list and to delete it.
    const QString name = NextChartTemplateName(folder, ChartTemplateBaseName(type, 2));
    TGMTChartTemplates* t = TGMTChartTemplates::Instance();
    t->Prepare(*f, type, 2, f->BottomAxisPreFix);
    // The save dialog blocks inside the click on SaveButton, so its confirming click has to be
    // queued first.
    QTimer::singleShot(0, [] { TChartTemplateSaveDialog1::Instance()->Button1->click(); });
    t->SaveButton->click();
    TChartEditor* e = TChartEditor::Instance();
    e->Prepare(*f, true);
    // Title, colour, style and visibility are all moved away from the saved look, so finding the
    // old values again after the load shows that the template restored them.
    e->SetSeriesTitle(0, QStringLiteral("Other"));
    e->SetSeriesColor(0, clBlack);
    e->SetSeriesStyle(0, lsSolid);
    e->SetSeriesVisible(1, true);
    ASSERT_EQ(f->Series(0)->name(), QStringLiteral("Other"));
    const QList<QListWidgetItem*> items = t->TemplateListBox->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    items.first()->setSelected(true);
    t->LoadButton->click();
    EXPECT_EQ(f->Series(0)->name(), QStringLiteral("Water"));
    EXPECT_EQ(f->Series(0)->pen().color(), ToQColor(clPurple));
    EXPECT_EQ(f->Series(0)->pen().style(), Qt::DashLine);
    EXPECT_FALSE(f->Series(1)->isVisible());
    EXPECT_EQ(f->TitleLines().at(0), QStringLiteral("Lake"));
    // The template was saved in the common template folder, not in this test's temporary
    // directory, so it has to be removed here.
    DeleteChartTemplate(folder, name);
}

TEST_F(ChartEditor, SeriesOrderAndPagingChangedInTheEditorAreKeptByATemplate)
{
    TDataChartFrame* f = Open(25);
    ASSERT_NE(f, nullptr);
    TChartEditor* e = TChartEditor::Instance();
    // Binds the shared editor to this frame without opening it, so its controls can be used
    // directly and no queued step is needed.
    e->Prepare(*f, true);
    e->SelectPart(cpSeriesList);
    ASSERT_EQ(e->SeriesList->count(), 2);
    e->SeriesList->setCurrentRow(1);
    e->UpButton->click();
    // The order lists data-set indexes by position: {1, 0} puts Depth first. The selection moves
    // along with the series, so pressing the button again would act on the same one.
    EXPECT_EQ(f->SeriesOrder(), (std::vector<int>{1, 0}));
    EXPECT_EQ(e->SeriesList->item(0)->text(), QStringLiteral("Depth"));
    EXPECT_EQ(e->SeriesList->currentRow(), 0);
    const QStringList tree = e->TreeCaptions();
    EXPECT_LT(tree.indexOf(QStringLiteral("    Depth")), tree.indexOf(QStringLiteral("    Temp")));
    e->SelectPart(cpPaging);
    e->PointsPerPageEdit->setValue(10);
    EXPECT_EQ(f->MaxPointsPerPage(), 10);

    // A template keeps both; a chart in data-set order on one page gets them.
    TChartDesign design = f->ChartDesign();
    EXPECT_EQ(design.Order, (std::vector<int>{1, 0}));
    const QString path = FDir + QStringLiteral("/kept.sct");
    WriteChartDesign(path, design);
    // Position 0 now holds Depth, and moving it down one place restores {0, 1}. With paging
    // switched off as well, the chart differs from the saved file in both respects before the file
    // is applied.
    e->MoveSeries(0, +1);
    e->SetMaxPointsPerPage(0);
    ASSERT_EQ(f->SeriesOrder(), (std::vector<int>{0, 1}));
    QString error;
    // Reads into the same variable, so what is applied next comes from the file.
    ASSERT_TRUE(ReadChartDesign(path, design, error)) << error.toStdString();
    f->ApplyChartDesign(design);
    EXPECT_EQ(f->SeriesOrder(), (std::vector<int>{1, 0}));
    // 25 rows at 10 a page make pages of 10, 10 and 5.
    EXPECT_EQ(f->PageCount(), 3);
}

TEST_F(ChartEditor, FrameEditsSeriesDataThatShowsInTheTableTheChartWindowDoesNot)
{
    TDataChartFrame* f = Open(25);
    ASSERT_NE(f, nullptr);
    WithEditor(f, [&](TChartEditor& e) {
        EXPECT_TRUE(e.TreeCaptions().contains(QStringLiteral("      Data")));
        e.SelectPart(cpSeriesData, 1);
        QAbstractItemModel* m = e.DataGrid->model();
        ASSERT_EQ(m->rowCount(), 25);
        // Row 3 of Depth is 10 + 3, shown with that series' single decimal.
        EXPECT_EQ(m->data(m->index(3, 1)).toString(), QStringLiteral("13.0"));
        EXPECT_TRUE(m->setData(m->index(3, 1), QStringLiteral("42.5")));
        EXPECT_EQ(m->data(m->index(3, 1)).toString(), QStringLiteral("42.5"));
        // Not a number: refused, nothing changes.
        EXPECT_FALSE(m->setData(m->index(4, 1), QStringLiteral("deep")));
    });
    // The table takes row then column, while ReadMeas takes series then row, so (3, 4) and (1, 3)
    // are the same value. Checking both shows that the edit reached the data and not just the
    // grid.
    EXPECT_EQ(f->GridModel()->CellText(3, 4), QStringLiteral("42.5"));
    EXPECT_EQ(f->GridModel()->CellText(4, 4), QStringLiteral("14.0"));
    EXPECT_EQ(f->Data().ReadMeas(1, 3), 42.5);

    auto* w = new TDataChart(TwoSeries(FDir + QStringLiteral("/9T5555.DAT"), 5), false);
    w->show();
    SettleEvents();
    WithEditor(w->Frame(), [&](TChartEditor& e) {
        EXPECT_FALSE(e.TreeCaptions().contains(QStringLiteral("      Data")));
        // "1" is a valid number, so the refusal comes from the kind of window and not from the
        // text.
        EXPECT_FALSE(e.SetDataValue(0, 1, QStringLiteral("1")));
    });
    EXPECT_EQ(w->Frame()->Data().ReadMeas(0, 1), 5.25);
}

TEST_F(ChartEditor, PageNavigatorPagesThroughThePointsAndRestsOnOnePage)
{
    TDataChartFrame* f = Open(25);
    ASSERT_NE(f, nullptr);
    TChartPageNavigator* nav = f->PageNavigator();
    ASSERT_NE(nav, nullptr);
    // Reads the buttons in the fixed order first, prior, next, last, which the expected lists
    // below follow.
    auto enabled = [nav] {
        std::vector<bool> on;
        for (TPageStep step : {psFirst, psPrior, psNext, psLast})
            on.push_back(nav->Button(step)->isEnabled());
        return on;
    };
    // All points on one page: the navigator rests.
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false}));

    WithEditor(f, [&](TChartEditor& e) {
        e.SelectPart(cpPaging);
        e.PointsPerPageEdit->setValue(10);
    });
    // Paged: the row navigator and the cursor rest, the table has the keys.
    EXPECT_FALSE(f->findChild<QWidget*>(QStringLiteral("GridNavigator"))->isEnabled());
    EXPECT_FALSE(f->CursorActive());
    EXPECT_EQ(f->PageCount(), 3);
    EXPECT_EQ(nav->Text(), QStringLiteral("Page 1 of 3"));
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, true}));

    struct Step {
        TPageStep Button;
        int Page, First, Last;
    };
    // Rows count from 0 and both ends are included. The order starts from page 1 and visits each
    // button once: next to 2, last to 3, prior to 2, first to 1. The last page is short, with rows
    // 20 to 24.
    const Step steps[] = {{psNext, 2, 10, 19}, {psLast, 3, 20, 24}, {psPrior, 2, 10, 19}, {psFirst, 1, 0, 9}};
    for (const Step& s : steps) {
        // Adds the page number to any failure message, since the same checks repeat for each step.
        SCOPED_TRACE(s.Page);
        // A zoom inside the page is undone by the navigator.
        f->SetBottomRange(f->BottomMin(), f->BottomMin() + 2 * OneMinute);
        nav->Button(s.Button)->click();
        EXPECT_EQ(f->Page(), s.Page);
        EXPECT_EQ(nav->Text(), QStringLiteral("Page %1 of 3").arg(s.Page));
        EXPECT_DOUBLE_EQ(f->BottomMin(), Minute(s.First));
        // The axis ends at the page's own last point, not at the first point of the next page.
        EXPECT_DOUBLE_EQ(f->BottomMax(), Minute(s.Last));
        // Only the page's points are drawn.
        for (const QPointF& p : f->SeriesPoints(0)) {
            // The allowance is in days, so 1e-9 is under a tenth of a millisecond: enough for
            // rounding, far too little to let in a neighbouring point a minute away.
            EXPECT_GE(p.x(), Minute(s.First) - 1e-9);
            EXPECT_LE(p.x(), Minute(s.Last) + 1e-9);
        }
    }
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, true}));

    // Back to all points on one page.
    WithEditor(f, [&](TChartEditor& e) {
        e.SelectPart(cpPaging);
        e.PointsPerPageEdit->setValue(0);
    });
    EXPECT_EQ(f->PageCount(), 1);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(f->findChild<QWidget*>(QStringLiteral("GridNavigator"))->isEnabled());
    EXPECT_TRUE(f->CursorActive());
    // The last of the 25 rows is minute 24, so the axis again covers the whole series and not just
    // the page shown before.
    EXPECT_DOUBLE_EQ(f->BottomMax(), Minute(24));
    // As many points per page as there are: a single page, idle.
    f->ApplyChartDesign([&] {
        // Starts from the chart's current design so that only the page size changes. 25 rows at 25
        // a page is the border case: it must give one full page, not a second empty one.
        TChartDesign d = f->ChartDesign();
        d.MaxPointsPerPage = 25;
        return d;
    }());
    EXPECT_EQ(f->PageCount(), 1);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false}));
}
