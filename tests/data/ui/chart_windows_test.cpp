/*
 * Tests the windows that show data files: tabbed chart and text windows, charts standing alone,
 * and the dialogs that change a chart. Most tests open a copied file through OpenDataFile, take
 * the frame of the active tab and then call its handlers or send mouse events, reading the outcome
 * from axes, labels, table and zoom stack. Windows register themselves under a key in
 * GraphWindows(), which outlives a test, so TearDown closes them and lets pending events run
 * before the next count. Layout and deletion happen in the event loop; that is why SettleEvents
 * stands between many actions and their checks.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCategoryAxis>
#include <QCheckBox>
#include <QChart>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QValueAxis>

#include "data/chart_scales.h"
#include "data/data_set.h"
#include "data/group_sending.h"
#include "data/ui/active_series_list.h"
#include "data/ui/axis_settings_dialog.h"
#include "data/ui/chart_input.h"
#include "data/ui/chart_view.h"
#include "data/ui/child_windows.h"
#include "data/ui/data_chart.h"
#include "data/ui/data_chart_frame.h"
#include "data/ui/data_table_model.h"
#include "data/ui/tabular_forms.h"
#include "foundation/date_time.h"
#include "foundation/general_type.h"
#include "foundation/message_box.h"
#include "test_support.h"

namespace {

// Records the boxes instead of showing them.
class TRecordingPresenter : public IMessageBoxPresenter {
public:
    // Texts of boxes and timed notices in the order they appear; a test that expects no message
    // checks that this list is empty.
    QStringList Texts;
    int ShowMessageBox(const QString&, const QString& AText, int) override
    {
        Texts.append(AText);
        return IDOK;
    }
    void ShowTimedNotice(const QString& AText, int) override { Texts.append(AText); }
};

// A time on 15 March 2026, the day of the rows in the chart files; these begin at 08:00 and follow
// every ten minutes.
double At(int AHour, int AMinute)
{
    return EncodeDateTime(2026, 3, 15, AHour, AMinute, 0, 0);
}

// Keeps the input question as it was when the fixture was constructed. TearDown puts it back after
// every test, so a test may replace the hook and need not restore it.
class ChartWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests work on copies, and window titles can be compared exactly because the folder is
        // known.
        FDir = MakeTempDir(QStringLiteral("charts"));
        for (const char* name : {"5T1234.DAT", "6T1234.DAT", "5T9999.DAT", "5T1234.RDT", "5T1234.RIT"})
            QFile::copy(FixturePath(QStringLiteral("data/chart/") + QString::fromLatin1(name)),
                        FDir + QLatin1Char('/') + QString::fromLatin1(name));
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TTabularForm*>(w) || dynamic_cast<TPrintableForm*>(w))
                w->close();
        SettleEvents();
        ChartInputQuery() = FSavedInput;
        SetMessageBoxPresenter(nullptr);
    }
    QString Path(const char* AName) const { return FDir + QLatin1Char('/') + QString::fromLatin1(AName); }
    // Opens a data file through the entry the main window uses and waits
    // for its layout.
    TDataChartFrame* Open(const char* AName)
    {
        QString error;
        TTabularGraphForm* form = TTabularGraphForm::OpenDataFile(Path(AName), false, &error);
        EXPECT_NE(form, nullptr) << error.toStdString();
        if (!form)
            return nullptr;
        SettleEvents();
        // The file just opened is the active tab, also when it joined a window that was already
        // there.
        return form->Frame(form->ActiveTab());
    }

    QString FDir;
    TInputQueryFn FSavedInput = ChartInputQuery();
};

}  // namespace

TEST_F(ChartWindows, FilesOfOneKeyGatherAsTabsAndTheLastClosedTabClosesTheWindow)
{
    TTabularGraphForm* a = TTabularGraphForm::OpenDataFile(Path("5T1234.DAT"), false);
    TTabularGraphForm* b = TTabularGraphForm::OpenDataFile(Path("6T1234.DAT"), false);
    TTabularGraphForm* c = TTabularGraphForm::OpenDataFile(Path("5T9999.DAT"), false);
    SettleEvents();
    ASSERT_NE(a, nullptr);
    // 5T1234 and 6T1234 share the key T1234, the name without its first character, and so land in
    // one window. 5T9999 has another key and opens the second.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->TabCount(), 2);
    EXPECT_EQ(a->Key(), QStringLiteral("T1234"));
    EXPECT_EQ(GraphWindows().Count(), 2);
    // The title names the file of the active tab, here the one opened last under this key.
    EXPECT_EQ(a->windowTitle(), QStringLiteral("Chart \"6T1234.DAT (") + FDir + QStringLiteral(")\""));

    // Opening a file again adds a further tab.
    TTabularGraphForm::OpenDataFile(Path("5T1234.DAT"), false);
    // Tabs are not matched by path, so 5T1234.DAT is now in the window twice: the order is 5T, 6T,
    // 5T.
    EXPECT_EQ(a->TabCount(), 3);
    // Closing the first of three makes the new first tab active.
    a->SetActiveTab(0);
    a->CloseActiveTab();
    EXPECT_EQ(a->ActiveTab(), 0);
    EXPECT_EQ(a->FilePath(0), Path("6T1234.DAT"));
    EXPECT_EQ(a->windowTitle(), QStringLiteral("Chart \"6T1234.DAT (") + FDir + QStringLiteral(")\""));
    // Closing the last makes the one before it active.
    a->SetActiveTab(1);
    a->CloseActiveTab();
    EXPECT_EQ(a->TabCount(), 1);
    EXPECT_EQ(a->ActiveTab(), 0);

    // A QPointer turns null when its object is destroyed, which tells a deleted window from one
    // that is only hidden. From here on the plain pointer a must not be used.
    QPointer<TTabularGraphForm> window(a);
    QPointer<TDataChartFrame> frame(a->Frame(0));
    a->CloseActiveTab();
    // The objects are gone only after the event loop has run, so the pointers are checked after
    // this call.
    SettleEvents();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(GraphWindows().Find(QStringLiteral("T1234")), nullptr);
    // The window of 5T9999 is still open and is the one left.
    EXPECT_EQ(GraphWindows().Count(), 1);

    // A file of that key afterwards gets a new window.
    TTabularGraphForm* again = TTabularGraphForm::OpenDataFile(Path("5T1234.DAT"), false);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->TabCount(), 1);
    EXPECT_EQ(GraphWindows().Find(QStringLiteral("T1234")), again);
}

TEST_F(ChartWindows, AFileThatCannotBeReadOpensNoWindowAndSaysWhy)
{
    const QString bad = FDir + QStringLiteral("/bad_date.DAT");
    QFile::copy(FixturePath(QStringLiteral("data/bad_date.DAT")), bad);
    QString error;
    EXPECT_EQ(TTabularGraphForm::OpenDataFile(bad, false, &error), nullptr);
    // The message must let a user find the fault: it names the file, the line and the text that is
    // no date.
    EXPECT_TRUE(error.contains(bad)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("line 10"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("32/02/2026 08:00:01"))) << error.toStdString();

    // Emptied so that the second failure, a file that does not exist, cannot pass on the text of
    // the first.
    error.clear();
    EXPECT_EQ(TTabularGraphForm::OpenDataFile(FDir + QStringLiteral("/7T1234.DAT"), false, &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("7T1234.DAT"))) << error.toStdString();
    // Checks the register and the widgets apart, since a window that failed halfway could be left
    // as a widget without being registered.
    EXPECT_EQ(GraphWindows().Count(), 0);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<TTabularForm*>(w), nullptr);
}

// Files the program writes open as they are, through the program's open
// path: a heart recorder's .HAT without ECG and a header without rows are
// empty charts, with no box and no measurement time under them (until rows
// come), their table one row of "N/A"; a file whose meta line adds a series
// beyond its channels shows that series empty, its table cells blank.
TEST_F(ChartWindows, HeaderOnlyAndExtraSeriesFilesOpenWithoutABox)
{
    TRecordingPresenter presenter;
    SetMessageBoxPresenter(&presenter);
    // Series is the number of series the chart must have and Rows the rows in the file. The title
    // is empty exactly where there are no rows.
    const struct {
        const char* Name;
        bool Hat;
        int Series;
        int Rows;
        const char* Title;
    } cases[] = {{"no_ecg.HAT", true, 1, 0, ""},
                 {"no_rows.BAD", false, 6, 0, ""},
                 {"extra_series.DAT", false, 8, 2, "Measurement time: 01.03.2026"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = FDir + QLatin1Char('/') + QLatin1StringView(c.Name);
        ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("data/as_written/") + QLatin1StringView(c.Name)), path));
        // The data set is handed over to the window, which is why the test later reaches it
        // through f->Data().
        TTabularGraphForm* form = TTabularGraphForm::OpenGraphFile(TData::CreateFromFile(path), c.Hat);
        ASSERT_NE(form, nullptr);
        SettleEvents();
        TDataChartFrame* f = form->Frame(form->ActiveTab());
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->SeriesCount(), c.Series);
        // In these files only the first series has points, one for each row; all the others must
        // be there but empty.
        EXPECT_EQ(f->SeriesPoints(0).size(), c.Rows);
        for (int s = 1; s < c.Series; ++s)
            EXPECT_TRUE(f->SeriesPoints(s).isEmpty()) << s;
        TDataTableModel* m = f->GridModel();
        // The grid keeps one row of "N/A" when the set has none.
        ASSERT_EQ(m->rowCount(), std::max(c.Rows, 1));
        // Three columns stand before the first series, so the file with 8 series has 11 columns
        // and series s is found in column 3 + s.
        EXPECT_EQ(m->columnCount(), 3 + c.Series);
        // Reads every cell and drops the result: the point is that asking for a cell without data
        // behind it does no harm.
        for (int r = 0; r < m->rowCount(); ++r)
            for (int k = 0; k < m->columnCount(); ++k)
                (void)m->data(m->index(r, k), Qt::DisplayRole);
        auto* bottom = qobject_cast<QCategoryAxis*>(f->Chart()->axes(Qt::Horizontal).value(0));
        ASSERT_NE(bottom, nullptr);
        EXPECT_EQ(f->BottomTitle(), QLatin1StringView(c.Title));
        // Time labels are missing exactly when there are no rows.
        EXPECT_EQ(bottom->categoriesLabels().isEmpty(), c.Rows == 0) << bottom->categoriesLabels().join(' ').toStdString();
        if (c.Rows > 0) {
            EXPECT_EQ(m->CellText(c.Rows - 1, m->columnCount() - 1), QString());
        } else {
            EXPECT_EQ(m->CellText(0, 1), QStringLiteral("N/A"));
            // The first rows that come bring the time and the table.
            f->Data().Add2Graph(1, At(9, 0), {1.0});
            f->Data().Add2Graph(2, At(9, 10), {2.0});
            // The rows were added to the data set; this call brings them to the chart. The "N/A"
            // row gives way to them, so the table has two rows and not three.
            f->LoadData2Series();
            EXPECT_EQ(f->BottomTitle(), QStringLiteral("Measurement time: 15.03.2026"));
            EXPECT_FALSE(bottom->categoriesLabels().isEmpty());
            ASSERT_EQ(m->rowCount(), 2);
            EXPECT_EQ(m->CellText(1, 1), QStringLiteral("2"));
        }
        // Closed within the loop, so that each case starts without the window of the case before.
        form->close();
        SettleEvents();
    }
    EXPECT_TRUE(presenter.Texts.isEmpty()) << presenter.Texts.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ChartWindows, ChartShowsAxesSeriesTableAndTimeWindowStatistics)
{
    TDataChartFrame* f = Open("5T1234.DAT");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->SeriesCount(), 3);
    // Three series share two axes: series 0 has axis 0 to itself, while series 1 and 2 both hang
    // on axis 1.
    ASSERT_EQ(f->CustomAxisCount(), 2);
    EXPECT_EQ(f->CustomAxis(0)->titleText(), QStringLiteral("Temperature(C)"));
    EXPECT_EQ(f->CustomAxis(0)->labelsColor(), QColor(Qt::red));
    EXPECT_EQ(f->CustomAxis(0)->alignment(), Qt::AlignRight);
    EXPECT_FALSE(f->CustomAxis(0)->isReverse());
    EXPECT_TRUE(f->CustomAxis(1)->isReverse());  // depth grows downwards
    EXPECT_TRUE(f->Series(1)->attachedAxes().contains(f->CustomAxis(1)));
    EXPECT_TRUE(f->Series(2)->attachedAxes().contains(f->CustomAxis(1)));
    EXPECT_EQ(f->TitleLines(), (QStringList{QStringLiteral("Tag 5T1234"), QStringLiteral("Subtitle line")}));

    // The whole recording, fitted: vertical axes span the values.
    EXPECT_DOUBLE_EQ(f->BottomMin(), At(8, 0));
    EXPECT_DOUBLE_EQ(f->BottomMax(), At(9, 30));
    // The values run from 8.0 to 15.0. The fitted axis must cover them and may leave some room,
    // but less than one unit at the top.
    EXPECT_LE(f->CustomAxisMin(0), 8.0);
    EXPECT_GE(f->CustomAxisMax(0), 15.0);
    EXPECT_LT(f->CustomAxisMax(0), 16.0);
    EXPECT_EQ(f->BottomTitle(), QStringLiteral("Measurement time: 15.03.2026"));
    EXPECT_EQ(f->BottomFormat(), QStringLiteral(" hh:nn "));  // 90 minutes

    // Null points are left out of the line.
    EXPECT_EQ(f->SeriesPoints(0).size(), 10);
    // Series 2 has one null, in the third row, so 9 of its 10 values are drawn. The same null is
    // the blank cell at row 2, column 5 below.
    EXPECT_EQ(f->SeriesPoints(2).size(), 9);

    // Table.
    TDataTableModel* m = f->GridModel();
    EXPECT_EQ(m->rowCount(), 10);
    EXPECT_EQ(m->columnCount(), 6);
    EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Number"));
    EXPECT_EQ(m->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Time"));
    EXPECT_EQ(m->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Sal(psu)"));
    // Row indexes count from 0 and the number column from 1: index 3 is row number 4, three steps
    // of ten minutes after 08:00.
    EXPECT_EQ(m->CellText(3, 1), QStringLiteral("4"));
    EXPECT_EQ(m->CellText(3, 2), QStringLiteral("15.03.2026 08:30:00"));
    EXPECT_EQ(m->CellText(3, 3), QStringLiteral("15.00"));
    EXPECT_EQ(m->CellText(2, 5), QString());  // null
    // Each series has its own number of decimals: two for the temperature, one for the depth.
    EXPECT_EQ(m->CellText(2, 4), QStringLiteral("7.5"));

    // Statistics of series 0 over the whole window: 15.00 twice, the earlier.
    EXPECT_EQ(f->StatisticsBox()->title(), QStringLiteral("Time-Window Statistics for Temp(C)"));
    EXPECT_EQ(f->MaxLabel()->text(), QStringLiteral("Max: 15.00 at  08:30 "));
    EXPECT_EQ(f->MinLabel()->text(), QStringLiteral("Min: 8.00 at  09:10 "));
    EXPECT_EQ(f->AveLabel()->text(), QStringLiteral("Average: 11.70"));

    // The horizontal grid menu picks the series of the statistics.
    f->HorizontalPopupItemClick(3);
    // The menu entries count from 1 and the series from 0, so entry 3 is series 2. Entry 0 chooses
    // none, which is kept as -1.
    EXPECT_EQ(f->StatSeriesNr, 2);
    // Only the axis of the chosen series draws grid lines. Series 2 belongs to axis 1, so axis 0
    // loses its lines.
    EXPECT_TRUE(f->CustomAxis(1)->isGridLineVisible());
    EXPECT_FALSE(f->CustomAxis(0)->isGridLineVisible());
    EXPECT_EQ(f->StatisticsBox()->title(), QStringLiteral("Time-Window Statistics for Sal(psu)"));
    EXPECT_EQ(f->AveLabel()->text(), QStringLiteral("Average: 32.0"));  // 288/9
    f->HorizontalPopupItemClick(0);
    EXPECT_EQ(f->StatSeriesNr, -1);
    EXPECT_FALSE(f->Action(QStringLiteral("HorizGridBtn"))->isChecked());

    // No pasteurisation settings: no box.
    EXPECT_FALSE(f->PasteurisationBox()->isVisible());
}

TEST_F(ChartWindows, VerticalGridMenuFixesOrFreesTheTimeLabels)
{
    TDataChartFrame* f = Open("5T1234.DAT");
    ASSERT_NE(f, nullptr);
    QAction* button = f->Action(QStringLiteral("VertGridBtn"));
    EXPECT_TRUE(button->isChecked());
    f->VerticalPopupItemClick(vgHour);
    // Choosing a fixed step also fixes the format of the labels; in automatic mode the format
    // follows the length of the visible range.
    EXPECT_EQ(f->BottomFormat(), QStringLiteral(" hh'h' "));
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(f->ChartView()->TimeGridVisible());
    // A fixed step stays while zooming.
    f->SetBottomRange(At(8, 0), At(8, 10));
    EXPECT_EQ(f->BottomFormat(), QStringLiteral(" hh'h' "));
    // The statistics write their times in the format of the axis, so the minutes are dropped here
    // as well.
    EXPECT_EQ(f->MaxLabel()->text(), QStringLiteral("Max: 12.00 at  08h "));
    f->VerticalPopupItemClick(vgOff);
    EXPECT_FALSE(button->isChecked());
    // The button's check mark and the drawn grid are separate states and have to change together.
    EXPECT_FALSE(f->ChartView()->TimeGridVisible());
    EXPECT_EQ(f->BottomFormat(), QStringLiteral(" hh:nn "));  // follows the 10 minutes again
    f->VerticalPopupItemClick(vgAuto);
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(f->ChartView()->TimeGridVisible());
}

TEST_F(ChartWindows, RectangleZoomZoomOutAndUndoZoomRestoreTheAxes)
{
    TDataChartFrame* f = Open("5T1234.DAT");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->ZoomStack(), nullptr);
    // The full view counts as the first entry of the stack, so 1 means "not zoomed" and each zoom
    // adds one.
    EXPECT_EQ(f->ZoomStack()->GetViewIndex(), 1);
    // Zoom In waits for a Zoom Out; Zoom Out is enabled and does nothing yet.
    EXPECT_FALSE(f->Action(QStringLiteral("ZoomInBtn"))->isEnabled());
    EXPECT_TRUE(f->Action(QStringLiteral("ZoomOutBtn"))->isEnabled());
    f->ZoomOutBtnClick();
    EXPECT_DOUBLE_EQ(f->BottomMin(), At(8, 0));
    EXPECT_EQ(f->ZoomStack()->GetViewIndex(), 1);
    // The fitted ends of both axes, kept to show at the end that undoing the zoom brings back
    // exactly these.
    const double full0 = f->CustomAxisMin(0), full1 = f->CustomAxisMax(0);
    const double depthMin = f->CustomAxisMin(1), depthMax = f->CustomAxisMax(1);

    // A rectangle from 08:25 to 09:05 over the middle half of the plot:
    // the time range snaps to the rows at 08:30 and 09:00.
    TChartView* view = f->ChartView();
    // The plot area is given in the chart's coordinates and is taken over the scene into those of
    // the view, the same in which PixelAtTime answers and DataChartZoom expects its rectangle.
    const QRectF plot = view->mapFromScene(f->Chart()->mapToScene(f->Chart()->plotArea())).boundingRect();
    const QRectF rect(QPointF(view->PixelAtTime(At(8, 25)), plot.top() + plot.height() / 4),
                      QPointF(view->PixelAtTime(At(9, 5)), plot.bottom() - plot.height() / 4));
    f->DataChartZoom(rect);
    EXPECT_NEAR(f->BottomMin(), At(8, 30), 1e-9);
    EXPECT_NEAR(f->BottomMax(), At(9, 0), 1e-9);
    // Cutting a quarter off the top and bottom of an axis from 0 to 100 leaves 25 to 75. The
    // tolerance of 2 % of the span allows for rounding to pixels.
    EXPECT_NEAR(f->CustomAxisMin(0), full0 + (full1 - full0) / 4, (full1 - full0) * 0.02);
    EXPECT_NEAR(f->CustomAxisMax(0), full1 - (full1 - full0) / 4, (full1 - full0) * 0.02);
    EXPECT_EQ(f->ZoomStack()->GetViewIndex(), 2);
    EXPECT_TRUE(f->Action(QStringLiteral("ZoomOutBtn"))->isEnabled());
    // The statistics follow the window: rows 08:30 .. 09:00.
    EXPECT_EQ(f->AveLabel()->text(), QStringLiteral("Average: 13.00"));  // (15+15+9+13)/4
    // Kept because zooming out must restore these very numbers and not work them out again from
    // pixels; the later comparison therefore allows no pixel tolerance.
    const double level1Min = f->CustomAxisMin(0), level1Max = f->CustomAxisMax(0);

    // A second zoom, then Zoom Out: back to the first zoom's axes.
    const QRectF rect2(QPointF(view->PixelAtTime(At(8, 35)), plot.top()),
                       QPointF(view->PixelAtTime(At(8, 55)), plot.bottom()));
    // The edges at 08:35 and 08:55 lie between rows, and the range shrinks to the rows inside
    // them, 08:40 and 08:50.
    f->DataChartZoom(rect2);
    EXPECT_NEAR(f->BottomMin(), At(8, 40), 1e-9);
    EXPECT_NEAR(f->BottomMax(), At(8, 50), 1e-9);
    EXPECT_EQ(f->ZoomStack()->GetViewIndex(), 3);
    f->ZoomOutBtnClick();
    EXPECT_NEAR(f->BottomMin(), At(8, 30), 1e-9);
    EXPECT_NEAR(f->BottomMax(), At(9, 0), 1e-9);
    EXPECT_DOUBLE_EQ(f->CustomAxisMin(0), level1Min);
    EXPECT_DOUBLE_EQ(f->CustomAxisMax(0), level1Max);
    // Zooming out leaves a level to return to, which enables Zoom In. After going back to the
    // innermost level there is none left, and the button is disabled again.
    EXPECT_TRUE(f->Action(QStringLiteral("ZoomInBtn"))->isEnabled());
    f->ZoomInBtnClick();
    EXPECT_NEAR(f->BottomMin(), At(8, 40), 1e-9);
    EXPECT_FALSE(f->Action(QStringLiteral("ZoomInBtn"))->isEnabled());

    // Undo zoom: the full view and fitted axes again.
    f->DataChartUndoZoom();
    EXPECT_DOUBLE_EQ(f->BottomMin(), At(8, 0));
    EXPECT_DOUBLE_EQ(f->BottomMax(), At(9, 30));
    EXPECT_DOUBLE_EQ(f->CustomAxisMin(0), full0);
    EXPECT_DOUBLE_EQ(f->CustomAxisMax(0), full1);
    EXPECT_DOUBLE_EQ(f->CustomAxisMin(1), depthMin);
    EXPECT_DOUBLE_EQ(f->CustomAxisMax(1), depthMax);
    // Undo drops all levels at once, where Zoom Out goes back one.
    EXPECT_EQ(f->ZoomStack()->GetViewIndex(), 1);
    EXPECT_FALSE(RescaleOnNextLoad());  // a frame leaves none pending

    // A wheel notch forward narrows the window by 15 % each side.
    f->DataChartMouseWheel(true);
    // 90 minutes less 15 % on each side are 90 * 0.7 = 63. Times are counted in days, hence the
    // division by OneMinute.
    EXPECT_NEAR((f->BottomMax() - f->BottomMin()) / OneMinute, 63, 1e-6);
    // The middle of 08:00 to 09:30 is 08:45 and must stay in place, as both sides move by the same
    // amount.
    EXPECT_NEAR((f->BottomMax() + f->BottomMin()) / 2, At(8, 45), 1e-9);
    EXPECT_EQ(f->ZoomStack()->GetViewIndex(), 1);  // no level pushed
}

TEST_F(ChartWindows, SelectingATableRowMovesTheCursorAndTheCursorSelectsTheRow)
{
    TDataChartFrame* f = Open("5T1234.DAT");
    ASSERT_NE(f, nullptr);
    f->Grid()->selectRow(4);
    // CursorRow counts from 0 like the table's rows, while CurrentGridRow is one higher: row 4 at
    // 08:40 is grid row 5.
    EXPECT_EQ(f->CursorRow(), 4);
    EXPECT_DOUBLE_EQ(f->ChartView()->CursorX(), At(8, 40));
    EXPECT_EQ(f->CurrentGridRow(), 5);

    f->NavigationLastExecute();
    EXPECT_EQ(f->CursorRow(), 9);
    f->NavigationNextExecute();  // already the last
    EXPECT_EQ(f->CursorRow(), 9);
    f->NavigationPriorExecute();
    EXPECT_EQ(f->CursorRow(), 8);
    f->NavigationFirstExecute();
    EXPECT_EQ(f->CursorRow(), 0);
    // At the first row, going back has to stay there instead of running to -1.
    f->NavigationPriorExecute();
    EXPECT_EQ(f->CursorRow(), 0);

    // The cursor moved on the chart selects its row.
    f->SetCursorRow(6);
    EXPECT_EQ(f->CurrentGridRow(), 7);
    EXPECT_EQ(f->Grid()->currentIndex().row(), 6);

    // A row outside the visible window moves the window (same span) so
    // that the row is in its middle.
    f->SetBottomRange(At(8, 0), At(8, 20));
    // The range is 20 minutes long, so with 09:20 in its middle it becomes 09:10 to 09:30.
    f->Grid()->selectRow(8);  // 09:20
    EXPECT_NEAR(f->BottomMin(), At(9, 10), 1e-9);
    EXPECT_NEAR(f->BottomMax(), At(9, 30), 1e-9);
    EXPECT_EQ(f->CursorRow(), 8);
}

TEST_F(ChartWindows, AxisDialogRefusesAMaximumBelowTheMinimumAndKeepsTheEntry)
{
    TRecordingPresenter presenter;
    SetMessageBoxPresenter(&presenter);
    // The lambda holds this variable by reference, so the test sets the next reply simply by
    // assigning to it.
    QString answer = QStringLiteral("3");
    ChartInputQuery() = [&answer](QWidget*, const QString&, const QString&, QString& AValue) {
        AValue = answer;
        return true;
    };
    TAxisSettingsDlg dlg;
    // setChecked emits no clicked signal, unlike a user's click, so the handler is called by hand
    // afterwards. The same goes for the two Auto boxes below.
    dlg.AutomaticCheck->setChecked(false);
    dlg.AutomaticCheckClick();
    EXPECT_TRUE(dlg.ChangeMaxButton->isEnabled());
    EXPECT_FALSE(dlg.AutoMaxCheck->isChecked());
    dlg.MinLabel->setText(QStringLiteral("5"));
    dlg.MaxLabel->setText(QStringLiteral("10"));
    dlg.ChangeMaxButtonClick();
    // The entry 3 is below the minimum of 5 and brings up the message, yet it stays in the label
    // for the user to correct.
    EXPECT_EQ(dlg.MaxLabel->text(), QStringLiteral("3"));
    ASSERT_EQ(presenter.Texts.size(), 1);
    EXPECT_EQ(presenter.Texts.at(0), QStringLiteral("Maximum value must be greater than or equal to minimum value!"));

    answer = QStringLiteral("4'x");
    dlg.ChangeMinButtonClick();
    // The message puts the entry in single quotes, and a quote within it is doubled: 4'x appears
    // as '4''x'.
    EXPECT_EQ(presenter.Texts.last(), QStringLiteral("'4''x' is not a valid floating point value!"));
    answer = QStringLiteral("2");
    dlg.ChangeMinButtonClick();
    EXPECT_EQ(presenter.Texts.size(), 2);  // 2 <= 3: fine

    // Checking both Auto boxes checks "Automatic".
    dlg.AutoMaxCheck->setChecked(true);
    dlg.AutoMaxCheckClick();
    // One Auto box alone is not enough: the minimum is still fixed, so "Automatic" stays off while
    // the button for the maximum is already disabled.
    EXPECT_FALSE(dlg.AutomaticCheck->isChecked());
    EXPECT_FALSE(dlg.ChangeMaxButton->isEnabled());
    dlg.AutoMinCheck->setChecked(true);
    dlg.AutoMinCheckClick();
    EXPECT_TRUE(dlg.AutomaticCheck->isChecked());
    EXPECT_FALSE(dlg.ChangeMinButton->isEnabled());
    EXPECT_FALSE(dlg.AutoMinCheck->isEnabled());
}

TEST_F(ChartWindows, AxisDialogAppliesFixedEndsOnOkAndEditsTheTimeAxisPrefix)
{
    TAxisSettings axis;
    axis.Min = 1;
    axis.Max = 9;
    axis.Title = QStringLiteral("Temp");
    QString prefix = QStringLiteral("Measurement time:");
    // Queued first, because Execute returns only when the dialog has been closed.
    QTimer::singleShot(0, [] {
        TAxisSettingsDlg* dlg = TAxisSettingsDlg::Instance();
        dlg->AutomaticCheck->click();  // off: both ends fixed at the labels
        dlg->MinLabel->setText(QStringLiteral("-2.5"));
        dlg->TitleEdit->setText(QStringLiteral("Water"));
        dlg->OkBtn->click();
    });
    // Execute returns true for OK and writes the dialog's entries into axis. The maximum was not
    // edited and comes back as the 9 it started with.
    ASSERT_TRUE(TAxisSettingsDlg::Execute(axis, false, prefix));
    EXPECT_FALSE(axis.Automatic);
    EXPECT_FALSE(axis.AutoMin);
    EXPECT_EQ(axis.Min, -2.5);
    EXPECT_EQ(axis.Max, 9);
    EXPECT_EQ(axis.Title, QStringLiteral("Water"));
    // For a value axis the title goes into axis.Title, and the prefix of the time axis must not
    // change.
    EXPECT_EQ(prefix, QStringLiteral("Measurement time:"));

    TAxisSettings time;
    // For a time axis the same edit field holds the prefix instead, so the title stays empty and
    // the new text arrives in prefix.
    time.IsDateTime = true;
    QTimer::singleShot(0, [] {
        TAxisSettingsDlg* dlg = TAxisSettingsDlg::Instance();
        EXPECT_EQ(dlg->TitleEdit->text(), QStringLiteral("Measurement time:"));
        // isVisibleTo tells whether the box would show together with the dialog, whether or not
        // the dialog itself is on screen.
        EXPECT_FALSE(dlg->GridlinesChk->isVisibleTo(dlg));
        dlg->TitleEdit->setText(QStringLiteral("Logged:"));
        dlg->OkBtn->click();
    });
    ASSERT_TRUE(TAxisSettingsDlg::Execute(time, false, prefix));
    EXPECT_EQ(prefix, QStringLiteral("Logged:"));
    EXPECT_TRUE(time.Title.isEmpty());
}

TEST_F(ChartWindows, TableWidthModesAndTheColumnMenu)
{
    TDataChartFrame* f = Open("5T1234.DAT");
    ASSERT_NE(f, nullptr);
    const int full = f->FullTableWidth();
    // The table starts at its full width, and the button of the mode in force is disabled.
    EXPECT_FALSE(f->Action(QStringLiteral("TableFullBtn"))->isEnabled());
    EXPECT_EQ(f->TablePanel()->width(), full);
    f->TableHideBtnClick();
    SettleEvents();
    // The hidden table keeps a width of one pixel, not zero.
    EXPECT_EQ(f->TablePanel()->width(), 1);
    EXPECT_FALSE(f->Action(QStringLiteral("TableHideBtn"))->isEnabled());
    EXPECT_TRUE(f->Action(QStringLiteral("TableFullBtn"))->isEnabled());
    f->TableFullBtnClick();
    SettleEvents();
    EXPECT_EQ(f->TablePanel()->width(), full);

    // Hiding a series column narrows the full table; showing it restores it.
    const int column = f->ColumnWidth(4);
    // If the column had no width, hiding it could not be told from doing nothing.
    ASSERT_GT(column, 0);
    f->ColumnPopItemClick(4);
    SettleEvents();
    EXPECT_EQ(f->ColumnWidth(4), 0);
    // The full width is the sum over the visible columns, so it shrinks by exactly the width of
    // the hidden one, and the panel follows. A second click on the same menu entry brings both
    // back.
    EXPECT_EQ(f->FullTableWidth(), full - column);
    EXPECT_EQ(f->TablePanel()->width(), full - column);
    f->ColumnPopItemClick(4);
    SettleEvents();
    EXPECT_EQ(f->ColumnWidth(4), column);
    EXPECT_EQ(f->TablePanel()->width(), full);
}

TEST_F(ChartWindows, PasteurisationBoxShowsTheFileSettings)
{
    TDataChartFrame* f = Open("6T1234.DAT");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->PasteurisationBox()->isVisible());
    // The lines are joined by a carriage return alone, so a comparison with line feeds would fail.
    EXPECT_EQ(f->PasteurisationText(), QStringLiteral("Reference temperature  (\u00B0C): 60.0\r"
                                                      "Pasteurisation results (PU): 12.5\r"
                                                      "Pasteurisation time   (min): 30\r"
                                                      "CO2 max: 5.1"));
}

TEST_F(ChartWindows, AMillionPointSeriesIsDrawnFromAnEnvelopeOfThePlotWidth)
{
    auto data = std::make_unique<TData>();
    data->AddAxis(QStringLiteral("T"), clRed, false);
    data->AddSeries(0, QStringLiteral("T"), QStringLiteral("T"), clRed, 2);
    const int rows = 200000;
    data->SetArrays(rows);
    const double t0 = At(0, 0);
    // One row per second of a sine wave of height 10. The argument runs from 0 to about 200, which
    // makes nearly 32 full waves.
    for (int i = 0; i < rows; ++i)
        data->Add2Graph(i + 1, t0 + i * OneSecond, {std::sin(i * 0.001) * 10});
    // The data set comes from no file, so it is given a path to supply the window with a key and a
    // title.
    data->SetFullPath(FDir + QStringLiteral("/9T4321.DAT"));
    TTabularGraphForm* form = TTabularGraphForm::OpenGraphFile(std::move(data), false);
    SettleEvents();
    TDataChartFrame* f = form->Frame(0);
    const int plot = static_cast<int>(f->Chart()->plotArea().width());
    ASSERT_GT(plot, 10);
    // The limit is two points for each pixel column and two more: a plot 800 pixels wide may have
    // 1602 points for its 200000 rows.
    EXPECT_LE(f->SeriesPoints(0).size(), 2 * plot + 2);
    // The lower bound guards against the opposite fault, a line thinned out so far that it loses
    // its shape.
    EXPECT_GT(f->SeriesPoints(0).size(), plot / 2);
    // The envelope keeps the extremes.
    double hi = -1e9;
    for (const QPointF& p : f->SeriesPoints(0))
        hi = std::max(hi, p.y());
    // Taking only every n-th row could pass over the peaks between them; the envelope must still
    // reach 10.
    EXPECT_NEAR(hi, 10, 1e-6);
}

TEST_F(ChartWindows, MovedChartStandsAloneAndFreesItsDataSetWhenClosed)
{
    TDataChartFrame* f = Open("5T1234.DAT");
    ASSERT_NE(f, nullptr);
    TTabularGraphForm::OpenDataFile(Path("6T1234.DAT"), false);
    SettleEvents();
    // The register gives back the general window type, so the result is cast to the chart window
    // that was opened under this key.
    auto* form = static_cast<TTabularGraphForm*>(GraphWindows().Find(QStringLiteral("T1234")));
    ASSERT_NE(form, nullptr);
    // Moving takes the active tab. Tab 0 is 5T1234.DAT, so 6T1234.DAT must be the one left behind.
    form->SetActiveTab(0);
    QPointer<TDataChartFrame> frame(form->Frame(0));
    QWidget* moved = form->Movetoanewwindow1Click();
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(form->TabCount(), 1);
    EXPECT_EQ(form->FilePath(0), Path("6T1234.DAT"));
    // The frame itself changes its parent; it is the same object as before, not a new one built
    // from the file.
    EXPECT_EQ(frame->parentWidget(), moved);
    EXPECT_NE(dynamic_cast<IPrintable*>(moved), nullptr);
    QPointer<QWidget> window(moved);
    moved->close();
    SettleEvents();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(frame.isNull());
}

TEST_F(ChartWindows, ChartPrintsToAPage)
{
    TDataChartFrame* f = Open("5T1234.DAT");
    ASSERT_NE(f, nullptr);
    QPrinter printer(QPrinter::ScreenResolution);
    // Writing a PDF file needs no printer on the machine that runs the test.
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = FDir + QStringLiteral("/chart.pdf");
    printer.setOutputFileName(pdf);
    f->PrintTo(printer);
    // The size shows only that something was drawn; how the page looks is not compared.
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    // Printing never touches the data file.
    EXPECT_EQ(ReadAll(Path("5T1234.DAT")), ReadAll(FixturePath(QStringLiteral("data/chart/5T1234.DAT"))));
}

TEST_F(ChartWindows, TextFilesOfOneKeyGatherAsReadOnlyTabs)
{
    TTabularTextForm* a = TTabularTextForm::OpenTextFile(Path("5T1234.RDT"));
    TTabularTextForm* b = TTabularTextForm::OpenTextFile(Path("5T1234.RIT"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->TabCount(), 2);
    EXPECT_EQ(a->windowTitle(), QStringLiteral("Text \"5T1234.RIT (") + FDir + QStringLiteral(")\""));
    // Memo(1) belongs to the file opened second, which is also the active tab that GetInfo,
    // printing and copying refer to below.
    EXPECT_TRUE(a->Memo(1)->isReadOnly());
    QString caption, text;
    a->GetInfo(caption, text);
    EXPECT_EQ(caption, QStringLiteral("5T1234.RIT"));
    EXPECT_EQ(text, QStringLiteral("Second report\nline two\n"));
    // The printed page names the application above the tab's text.
    QTextDocument page;
    // The page consists of the file name, the application's name and the text, each on a line of
    // its own. The line end that closes the report is not carried over to the page.
    a->FillPrintDocument(page);
    EXPECT_EQ(page.toPlainText().toStdString(),
              (QStringLiteral("5T1234.RIT\n") + ApplicationName(ApplicationType())
               + QStringLiteral("\nSecond report\nline two"))
                  .toStdString());

    // Copy with nothing selected copies all and leaves nothing selected.
    a->Copy1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Second report\nline two\n"));
    EXPECT_FALSE(a->Memo(1)->textCursor().hasSelection());

    QString error;
    EXPECT_EQ(TTabularTextForm::OpenTextFile(Path("5T1234.XYZ"), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("5T1234.XYZ"))) << error.toStdString();
    // The failed opening must not leave an empty tab in the window that shares its key.
    EXPECT_EQ(a->TabCount(), 2);
}

TEST_F(ChartWindows, SeriesListSwitchesSeriesAtOnceAndHidesInactiveColumnsOnOk)
{
    TDataChartFrame* f = Open("5T1234.DAT");
    ASSERT_NE(f, nullptr);
    // SeriesBtnClick does not return before the dialog closes, so its handling is queued. The
    // dialog is found as the active modal widget.
    QTimer::singleShot(0, [f] {
        auto* form = qobject_cast<TActiveSeriesListForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Series List"));
        form->SetActive(0, false);
        // The chart follows at once, before OK.
        EXPECT_FALSE(f->Series(0)->isVisible());
        // With this box checked, OK also hides the columns of inactive series. Series 0 is in
        // column 3, after the three fixed ones.
        form->LockColumnsChk->setChecked(true);
        form->OKBtn->click();
    });
    f->SeriesBtnClick();
    EXPECT_FALSE(f->Series(0)->isVisible());
    EXPECT_EQ(f->ColumnWidth(3), 0);
    EXPECT_GT(f->ColumnWidth(4), 0);
    // Statistics move to the first active series; its axis alone remains.
    EXPECT_EQ(f->StatisticsBox()->title(), QStringLiteral("Time-Window Statistics for Depth(m)"));
    // Only series 0 used axis 0, so the axis goes with it; axis 1 stays for the two series left.
    EXPECT_FALSE(f->CustomAxis(0)->isVisible());
    EXPECT_TRUE(f->CustomAxis(1)->isVisible());

    // Cancel keeps the switching but leaves the columns alone.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TActiveSeriesListForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        // Makes all series active again. Series 0 reappears in the chart at once, but its column,
        // which only OK would bring back, stays hidden after Cancel.
        form->All1Click();
        form->CancelBtn->click();
    });
    f->SeriesBtnClick();
    EXPECT_TRUE(f->Series(0)->isVisible());
    EXPECT_EQ(f->ColumnWidth(3), 0);
}

TEST_F(ChartWindows, OnlineChartWindowFollowsNewRows)
{
    auto data = TData::CreateFromFile(Path("5T1234.DAT"));
    // Taken before the data set is moved into the window, which owns it from then on. The pointer
    // is valid only while the window lives.
    TData* rows = data.get();
    auto* window = new TDataChart(std::move(data), false);
    window->SetOnLineGraph(true);
    window->show();
    SettleEvents();
    TDataChartFrame* f = window->Frame();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Chart \"5T1234.DAT (") + FDir + QStringLiteral(")\""));
    // Puts the cursor on the last row, the position from which it has to follow new rows.
    f->NavigationLastExecute();
    EXPECT_EQ(f->CursorRow(), 9);

    rows->Add2Graph(11, At(9, 40), {11.0, 5.5, 35.0});
    rows->Add2Graph(12, At(9, 50), {12.0, 5.0, 35.5});
    // Adding to the data set does not change the picture by itself; this call takes over both new
    // rows at once.
    window->LoadData2Series();
    EXPECT_EQ(f->GridModel()->rowCount(), 12);
    EXPECT_EQ(f->CursorRow(), 11);  // it sat on the last row
    // The whole recording was in view, so the visible range grows to include the new rows.
    EXPECT_DOUBLE_EQ(f->BottomMax(), At(9, 50));
    EXPECT_EQ(f->SeriesPoints(0).size(), 12);

    // Zoom buttons stay disabled; an undone zoom rescales at the next rows.
    TChartView* view = f->ChartView();
    const QRectF plot = view->mapFromScene(f->Chart()->mapToScene(f->Chart()->plotArea())).boundingRect();
    f->DataChartZoom(QRectF(QPointF(view->PixelAtTime(At(8, 25)), plot.top()),
                            QPointF(view->PixelAtTime(At(9, 5)), plot.bottom())));
    EXPECT_FALSE(f->Action(QStringLiteral("ZoomOutBtn"))->isEnabled());
    EXPECT_FALSE(f->Action(QStringLiteral("ZoomInBtn"))->isEnabled());
    f->DataChartUndoZoom();
    // In an online window undoing the zoom leaves a request to rescale that the next load uses up;
    // the frame in a tabbed window above leaves none.
    EXPECT_TRUE(RescaleOnNextLoad());
    window->LoadData2Series();
    EXPECT_FALSE(RescaleOnNextLoad());
    window->close();
    SettleEvents();
}

TEST_F(ChartWindows, MouseDragsZoomAndUndoAndClicksEditTitleAndTimeAxis)
{
    TDataChartFrame* f = Open("5T1234.DAT");
    ASSERT_NE(f, nullptr);
    TChartView* view = f->ChartView();
    const QRectF plot = view->mapFromScene(f->Chart()->mapToScene(f->Chart()->plotArea())).boundingRect();
    // Both heights lie ten pixels inside the plot, so the drag begins and ends on it and not on a
    // title or an axis.
    const int y0 = static_cast<int>(plot.top() + 10), y1 = static_cast<int>(plot.bottom() - 10);
    const QPoint from(static_cast<int>(view->PixelAtTime(At(8, 25))), y0);
    const QPoint to(static_cast<int>(view->PixelAtTime(At(9, 5))), y1);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    // The same edges as in the rectangle zoom test, now through real mouse events, so the range
    // again snaps to the rows at 08:30 and 09:00.
    EXPECT_NEAR(f->BottomMin(), At(8, 30), 1e-9);
    EXPECT_NEAR(f->BottomMax(), At(9, 0), 1e-9);
    // Dragged to the left: the zoom is undone.
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    QTest::mouseMove(view->viewport(), from);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    EXPECT_DOUBLE_EQ(f->BottomMin(), At(8, 0));
    EXPECT_DOUBLE_EQ(f->BottomMax(), At(9, 30));

    // A click on the title asks for its first line.
    ChartInputQuery() = [](QWidget*, const QString& ACaption, const QString& APrompt, QString& AValue) {
        EXPECT_EQ(ACaption, QStringLiteral("Chart Title"));
        EXPECT_EQ(APrompt, QStringLiteral("Enter New Chart Title:"));
        EXPECT_EQ(AValue, QStringLiteral("Tag 5T1234"));
        AValue = QStringLiteral("Harbour mooring");
        return true;
    };
    // Two pixels below the upper edge and in the middle of the plot's width, a click lands on the
    // title.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(plot.center().x()), 2));
    EXPECT_EQ(f->TitleLines().at(0), QStringLiteral("Harbour mooring"));
    // Only the first line of the title can be changed this way; the second has to survive.
    EXPECT_EQ(f->TitleLines().at(1), QStringLiteral("Subtitle line"));

    // A click on the time axis opens the axis dialog on its title prefix.
    QTimer::singleShot(0, [] {
        TAxisSettingsDlg* dlg = TAxisSettingsDlg::Instance();
        dlg->TitleEdit->setText(QStringLiteral("Logged:"));
        dlg->OkBtn->click();
    });
    // Five pixels below the plot lies the time axis. The click opens the modal dialog that the
    // queued lambda answers, so it returns only after OK.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(plot.center().x()), static_cast<int>(plot.bottom() + 5)));
    EXPECT_EQ(f->BottomAxisPreFix, QStringLiteral("Logged:"));
    // The title is put together from the prefix and the date of the recording, so only its first
    // part changes.
    EXPECT_EQ(f->BottomTitle(), QStringLiteral("Logged: 15.03.2026"));
}

TEST_F(ChartWindows, NullRowsDoNotSizeTheirColumn)
{
    // Builds the same three rows twice; the only difference is whether the wide second value is
    // marked as null.
    auto make = [this](bool ANull) {
        auto data = std::make_unique<TData>();
        data->AddAxis(QStringLiteral("T"), clRed, false);
        data->AddSeries(0, QStringLiteral("T"), QStringLiteral("T"), clRed, 2);
        data->Add(1, At(8, 0), {1.5});
        data->Add(2, At(8, 10), {123456789.0});
        data->Add(3, At(8, 20), {2.5});
        if (ANull) {
            // One flag for each row, where 1 marks a null. The number 123456789.0 remains stored
            // in the row, so a column sized from the raw values would still come out wide.
            const std::vector<uint8_t> nulls = {0, 1, 0};
            data->SetNulls(0, nulls);
        }
        // Different keys give each data set its own window, which is why Frame(0) is the right
        // frame both times.
        data->SetFullPath(FDir + (ANull ? QStringLiteral("/1A1.DAT") : QStringLiteral("/1B1.DAT")));
        return TTabularGraphForm::OpenGraphFile(std::move(data), false)->Frame(0);
    };
    TDataChartFrame* withValue = make(false);
    TDataChartFrame* withNull = make(true);
    SettleEvents();
    EXPECT_EQ(withNull->GridModel()->CellText(1, 3), QString());
    EXPECT_LT(withNull->ColumnWidth(3), withValue->ColumnWidth(3));
}

TEST_F(ChartWindows, TrendsiftButtonHandsTheDataFileToTrendsift)
{
    // No Trendsift running (its socket would live here); a known executable
    // that notes what it was given.
    const QString runtime = MakeTempDir(QStringLiteral("run"));
    // The runtime directory is expected to be open to its owner only, so the rights are narrowed
    // before the variable points to it.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    const QString dir = MakeTempDir(QStringLiteral("ts"));
    const QString seen = dir + QStringLiteral("/args.txt");
    const QString exe = dir + QStringLiteral("/Trendsift");
    QFile script(exe);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes the number of arguments and the first one into a .part file and then
    // renames it, so that the file the test waits for appears with its full text.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '%1.part' && mv '%1.part' '%1'\n")
                     .arg(seen)
                     .toUtf8());
    // Closed before it is run: Linux refuses to execute a file that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetTrendsiftExecutablePath(exe);

    TDataChartFrame* f = Open("5T1234.DAT");
    ASSERT_NE(f, nullptr);
    QAction* button = f->Action(QStringLiteral("TSButton"));
    ASSERT_TRUE(button->isEnabled());
    button->trigger();
    // The leading 1 says that the program got exactly one argument, so a path split into several
    // would be noticed.
    const QByteArray expected = (QStringLiteral("1|") + QFileInfo(Path("5T1234.DAT")).absoluteFilePath()).toUtf8();
    // The shell creates the file before it writes it: wait for its text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(seen) && ReadAll(seen) == expected; }, 20000));
    // Compared once more so that a failure prints the text that did arrive, which the wait alone
    // would not show.
    EXPECT_EQ(ReadAll(seen), expected);
    // Settings outlast the process, so this scope is emptied to keep anything stored in it from
    // reaching later runs.
    QSettings(QStringLiteral("Veltara"), QStringLiteral("Trendsift")).clear();
}

TEST_F(ChartWindows, TimeLabelsLeaveEachOtherRoomAtTheAxisWidth)
{
    TDataChartFrame* f = Open("5T1234.DAT");
    ASSERT_NE(f, nullptr);
    auto* axis = qobject_cast<QCategoryAxis*>(f->Chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(axis, nullptr);
    QWidget* window = f->window();
    // Two months: a day's label each would crowd a narrow axis.
    f->SetBottomRange(EncodeDate(2026, 3, 1), EncodeDate(2026, 5, 1));
    QList<int> counts;
    QList<qreal> widths;
    // The wide window comes first and the narrow one second; the last two checks rely on this
    // order in counts and widths.
    for (int width : {780, 360}) {
        // The screen or the window's minimum may bound the width: the
        // checks take the plot width it got.
        window->resize(width, 500);
        (void)QTest::qWaitFor([&] { return window->width() == width; }, 2000);
        SettleEvents();
        const QStringList labels = axis->categoriesLabels();
        const QFontMetrics metrics(axis->labelsFont());
        int widest = 0;
        for (const QString& l : labels)
            widest = std::max(widest, metrics.horizontalAdvance(l));
        EXPECT_GE(labels.size(), 1) << width;
        // If every label were as wide as the widest, they would still have to fit side by side:
        // eight labels of 60 pixels need a plot of 480.
        EXPECT_LE(labels.size() * widest, f->Chart()->plotArea().width()) << width << " " << labels.join(' ').toStdString();
        counts << static_cast<int>(labels.size());
        widths << f->Chart()->plotArea().width();
    }
    // If the window could not be made clearly narrower, comparing the number of labels would prove
    // nothing, so the test stops here.
    ASSERT_LT(widths[1], widths[0] / 1.5);
    EXPECT_LT(counts[1], counts[0]);
}

TEST_F(ChartWindows, WindowsThatOpenOnTheirOwnLieInsideTheWorkArea)
{
    // A workspace smaller than a chart window, whose host gives each window
    // its size after the workspace has placed it (as the main window does).
    QMdiArea area;
    area.resize(700, 420);
    area.show();
    SettleEvents();
    // Sizes each frame to 900 by 560 after showing it, which is more than the area of 700 by 420.
    // Fitting a window before it reaches the host would therefore not be enough.
    SetChildWindowHost([&area](QWidget* AWindow) {
        QMdiSubWindow* frame = area.addSubWindow(AWindow);
        // Closing a frame deletes it together with the window inside, so closing the list below is
        // all the cleanup needed.
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->show();
        frame->resize(900, 560);
    });
    // The geometry of a subwindow is given relative to the area's viewport, so this rectangle can
    // be compared with it directly.
    const QRect work = area.viewport()->rect();
    // One way of opening a window, wrapped in a function so that the window is created inside the
    // loop, when the earlier ones are already in place.
    struct Case {
        const char* Name;
        std::function<QWidget*()> Open;
    };
    const Case cases[] = {
        {"chart of a data file", [&]() -> QWidget* { return TTabularGraphForm::OpenDataFile(Path("5T1234.DAT"), false); }},
        {"text report", [&]() -> QWidget* { return TTabularTextForm::OpenTextFile(Path("5T1234.RDT")); }},
        {"online chart", [&]() -> QWidget* {
             auto* w = new TDataChart(TData::CreateFromFile(Path("6T1234.DAT")), false);
             ShowChildWindow(w);
             return w;
         }},
        {"chart moved to a window", [&]() -> QWidget* {
             TTabularGraphForm* form = TTabularGraphForm::OpenDataFile(Path("5T9999.DAT"), false);
             return form ? form->Movetoanewwindow1Click() : nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each opens where the workspace puts a new window after the others.
        QWidget* w = c.Open();
        ASSERT_NE(w, nullptr);
        SettleEvents();
        // The host has put the window into a frame of the area, so its parent is the subwindow
        // whose position counts.
        auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(work.contains(frame->geometry()))
            << frame->geometry().x() << "," << frame->geometry().y() << " " << frame->width() << "x"
            << frame->height();
    }
    for (QMdiSubWindow* w : area.subWindowList())
        w->close();
    SettleEvents();
    // The host holds the local area by reference and has to be removed before this function ends;
    // it also lets the next window open without a workspace.
    SetChildWindowHost(nullptr);

    // Without a workspace a window lies inside the screen's free area.
    auto* alone = new TDataChart(TData::CreateFromFile(Path("5T1234.DAT")), false);
    // Larger than common screens, so the window has to be both moved and made smaller.
    alone->resize(5000, 4000);
    alone->move(300, 300);
    ShowChildWindow(alone);
    SettleEvents();
    ASSERT_NE(alone->screen(), nullptr);
    // frameGeometry includes the title bar and borders, which must lie inside the free area as
    // well.
    EXPECT_TRUE(alone->screen()->availableGeometry().contains(alone->frameGeometry()));
    alone->close();
    SettleEvents();

    // The rectangle would end at 900 and 500, beyond 700 and 420. It fits by its size, so it is
    // only moved back, to 700 - 300 = 400 and 420 - 200 = 220.
    EXPECT_EQ(FitWindowInto(QRect(600, 300, 300, 200), QRect(0, 0, 700, 420)), QRect(400, 220, 300, 200));
    // A width of 900 cannot fit into 700, so it is cut and the left edge goes to 0. Vertically 10
    // + 100 lies inside, so that part stays as it is.
    EXPECT_EQ(FitWindowInto(QRect(-50, 10, 900, 100), QRect(0, 0, 700, 420)), QRect(0, 10, 700, 100));
}
