/*
 * Drives the tools of a chart frame through its actions, as a user would: saving the visible rows,
 * CSV and workbook export, the histogram and the chart templates. The tests work on copies of data
 * files in a temporary folder, and the fixture swaps three global hooks, the message box
 * presenter, the save-file question and the clock, for its own and puts them back afterwards.
 * Modal dialogs are driven by a zero-delay timer queued before the action is triggered: its lambda
 * runs inside the dialog's event loop, makes the checks and closes the dialog, so that the trigger
 * can return.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QBarCategoryAxis>
#include <QChart>
#include <QFontMetrics>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "data/chart_template.h"
#include "data/data_set.h"
#include "data/ui/chart_file_dialog.h"
#include "data/ui/chart_templates_dialog.h"
#include "data/ui/data_chart.h"
#include "data/ui/data_chart_frame.h"
#include "data/ui/histogram_dialog.h"
#include "data/ui/tabular_forms.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/message_box.h"
#include "test_support.h"

namespace {

// Stands in for the message boxes. Boxes and timed notices go into the same list in the order they
// come, so Texts.last() is the newest of either kind. Answer can be changed between two clicks,
// for instance from IDNO to IDYES, to take both ways through a confirmation.
class TAnsweringPresenter : public IMessageBoxPresenter {
public:
    QStringList Texts;
    int Answer = IDOK;
    int ShowMessageBox(const QString&, const QString& AText, int) override
    {
        Texts.append(AText);
        return Answer;
    }
    void ShowTimedNotice(const QString& AText, int) override { Texts.append(AText); }
};

// A time on 1 February 2023, the day the rows of 7abc.DAT are from; the visible ranges in these
// tests are built with it.
double Feb1At(int AHour, int AMinute)
{
    return EncodeDateTime(2023, 2, 1, AHour, AMinute, 0, 0);
}

// Holds the hooks' state for one test. The hooks keep a pointer to FBoxes and a lambda that
// captures this, so TearDown must take both away before the fixture object is gone.
class ChartTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests write next to the data file and even try to overwrite it, so they get copies.
        // The two 7abc_window files are the expected results for the range 10:10 to 10:30.
        FDir = MakeTempDir(QStringLiteral("tools"));
        for (const char* name : {"7abc.DAT", "7abc_window.DAT", "7abc_window.CSV"})
            QFile::copy(FixturePath(QStringLiteral("data/export/") + QString::fromLatin1(name)),
                        FDir + QLatin1Char('/') + QString::fromLatin1(name));
        SetMessageBoxPresenter(&FBoxes);
        // With a fixed clock, whatever takes the current time gives the same result on each run.
        SetClockOverride([] { return EncodeDateTime(2026, 3, 15, 14, 5, 9, 0); });
        // The request is recorded before its path is changed, so Requests shows what the program
        // proposed even when ChosenPath sends the file elsewhere. An empty ChosenPath accepts the
        // proposal, and returning false stands for Cancel.
        ChartSaveFileQuery() = [this](QWidget*, TSaveFileRequest& ARequest) {
            Requests.push_back(ARequest);
            if (!ChosenPath.isEmpty())
                ARequest.Path = ChosenPath;
            return Confirm;
        };
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TTabularForm*>(w) || dynamic_cast<TDataChart*>(w))
                w->close();
        // Lets the closed windows finish while the hooks are still in place; only then are the
        // hooks put back.
        SettleEvents();
        ChartSaveFileQuery() = FSavedQuery;
        SetClockOverride({});
        SetMessageBoxPresenter(nullptr);
    }
    TDataChartFrame* Open(const char* AName)
    {
        QString error;
        TTabularGraphForm* form = TTabularGraphForm::OpenDataFile(Path(AName), false, &error);
        // ASSERT_NE cannot be used in a function that returns a value, so a failed opening is
        // reported here with its reason and null goes back to the test, which asserts it.
        EXPECT_NE(form, nullptr) << error.toStdString();
        if (!form)
            return nullptr;
        SettleEvents();
        return form->Frame(form->ActiveTab());
    }
    QString Path(const char* AName) const { return FDir + QLatin1Char('/') + QString::fromLatin1(AName); }

    QString FDir;
    TAnsweringPresenter FBoxes;
    // One entry for each time the question is asked, cancelled ones included, in order.
    std::vector<TSaveFileRequest> Requests;
    QString ChosenPath;
    bool Confirm = true;
    // Set when the fixture is constructed, which comes before SetUp puts its own lambda into the
    // hook.
    TSaveFileQueryFn FSavedQuery = ChartSaveFileQuery();
};

}  // namespace

TEST_F(ChartTools, SaveWindowDataWritesTheVisibleRowsUnderTheProposedName)
{
    TDataChartFrame* f = Open("7abc.DAT");
    ASSERT_NE(f, nullptr);
    // The range has to be set before the action, since only rows inside it are written.
    f->SetBottomRange(Feb1At(10, 10), Feb1At(10, 30));
    f->Action(QStringLiteral("SaveWindowData"))->trigger();
    ASSERT_EQ(Requests.size(), 1u);
    const QString proposed = FDir + QStringLiteral("/7/1$7abc.DAT");
    EXPECT_EQ(Requests[0].Path, proposed);
    EXPECT_EQ(ReadAll(proposed), ReadAll(Path("7abc_window.DAT")));
    EXPECT_EQ(FBoxes.Texts, QStringList{QStringLiteral("Save data in window to .DAT:  OK")});

    // Cancelling writes nothing; the data file itself is never replaced.
    Confirm = false;
    f->Action(QStringLiteral("SaveWindowData"))->trigger();
    // The first save has used the name with 1$, so a file from the cancelled second one would
    // carry 2$.
    EXPECT_FALSE(QFileInfo::exists(FDir + QStringLiteral("/7/2$7abc.DAT")));
    Confirm = true;
    const QByteArray before = ReadAll(Path("7abc.DAT"));
    // Answers the question with the path of the open data file itself. The save must end in a
    // message and leave the file's bytes as they were.
    ChosenPath = Path("7abc.DAT");
    f->Action(QStringLiteral("SaveWindowData"))->trigger();
    EXPECT_EQ(ReadAll(Path("7abc.DAT")), before);
    EXPECT_TRUE(FBoxes.Texts.last().startsWith(QStringLiteral("The window data cannot replace")));
}

TEST_F(ChartTools, CsvAndWorkbookExportFromTheFrame)
{
    TDataChartFrame* f = Open("7abc.DAT");
    ASSERT_NE(f, nullptr);
    f->SetBottomRange(Feb1At(10, 10), Feb1At(10, 30));
    f->Action(QStringLiteral("CSVExportBtn"))->trigger();
    ASSERT_EQ(Requests.size(), 1u);
    // The two exports form their names differently: for CSV the old extension becomes part of the
    // name, 7abc.DAT to 7abcDAT.CSV, while the workbook replaces it, 7abc.DAT to 7abc.xlsx.
    EXPECT_EQ(Requests[0].Path, Path("7abcDAT.CSV"));
    EXPECT_EQ(Requests[0].FilterIndex, 2);
    EXPECT_EQ(ReadAll(Path("7abcDAT.CSV")), ReadAll(Path("7abc_window.CSV")));
    EXPECT_EQ(FBoxes.Texts.last(), QStringLiteral("Export data to CSV file: OK"));

    f->Action(QStringLiteral("ExportExcelBtn"))->trigger();
    ASSERT_EQ(Requests.size(), 2u);
    EXPECT_EQ(Requests[1].Path, Path("7abc.xlsx"));
    EXPECT_EQ(Requests[1].Filters.size(), 2);
    // An .xlsx file is a ZIP archive, which begins with the letters PK. This shows that an archive
    // was written, not what its cells hold.
    EXPECT_TRUE(ReadAll(Path("7abc.xlsx")).startsWith("PK"));
    EXPECT_EQ(FBoxes.Texts.last(), QStringLiteral("Export Data to WorkBook OK"));
}

TEST_F(ChartTools, ChartWindowExportsAWorkbookWithItsOwnMessage)
{
    // The test keeps no owner for this window; TearDown finds it among the top-level widgets and
    // closes it.
    auto* w = new TDataChart(TData::CreateFromFile(Path("7abc.DAT")), false);
    w->show();
    SettleEvents();
    // Action gives null for a name the frame does not have. The same kind of frame does offer this
    // export when it sits in a tabbed window, as the test above uses it.
    EXPECT_EQ(w->Frame()->Action(QStringLiteral("CSVExportBtn")), nullptr);
    w->Frame()->Action(QStringLiteral("ExportExcelBtn"))->trigger();
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Filters, QStringList{QStringLiteral("Excel Workbook (*.xlsx)")});
    EXPECT_TRUE(QFileInfo::exists(Path("7abc.xlsx")));
    EXPECT_EQ(FBoxes.Texts, QStringList{QStringLiteral("Export OK")});
    // Saving window data shows no message in the window.
    w->Frame()->Action(QStringLiteral("SaveWindowData"))->trigger();
    EXPECT_TRUE(QFileInfo::exists(FDir + QStringLiteral("/7/1$7abc.DAT")));
    EXPECT_EQ(FBoxes.Texts.size(), 1);
}

TEST_F(ChartTools, HistogramShowsTheVisibleValuesOfTheChosenSeries)
{
    TDataChartFrame* f = Open("7abc.DAT");
    ASSERT_NE(f, nullptr);
    f->SetBottomRange(Feb1At(10, 10), Feb1At(10, 40));
    bool checked = false;
    // Queued before the trigger at the end, because that call does not return while the dialog is
    // open. The flag checked proves that the lambda ran through to its last steps.
    QTimer::singleShot(0, [&] {
        THistogramDialog1* d = THistogramDialog1::Instance();
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Histogram and data statistics"));
        // Series numbers count from 1 here, while RadioItems counts from 0: RadioItems[1] selects
        // series 2.
        EXPECT_EQ(d->SelectedSeriesNr(), 1);
        // Temperature in the window: 5.10, 5.20, 5.30 (10:10 is null).
        EXPECT_EQ(d->PointsLabel->text(), QStringLiteral("Points: 3"));
        EXPECT_EQ(d->MeanLabel->text(), QStringLiteral("Mean: 5.20"));
        // Each of the three values occurs once, and the label stays without a number.
        EXPECT_EQ(d->ModeLabel->text(), QStringLiteral("Mode: "));
        EXPECT_EQ(d->LeftAxisTitle(), QStringLiteral("Points(%)"));
        // Five bins from 5.10 to 5.30 are 0.04 wide, so the first ends at 5.14. The value 5.10
        // falls into the first, 5.20 into the third (5.18 to 5.22) and 5.30, the upper end itself,
        // still into the fifth.
        EXPECT_EQ(d->BarLabels().size(), 5);
        EXPECT_EQ(d->BarLabels().first(), QStringLiteral("5.10 - 5.14"));
        double sum = 0;
        for (double v : d->BarValues())
            sum += v;
        // The bar values are unrounded percentages of 33.33 each and add up to 100; the rounded
        // marks over the bars would give only 99.
        EXPECT_NEAR(sum, 100, 1e-9);
        // Shares over the bars as whole numbers, nothing over an empty bar;
        // the axis in steps of 5 % up to the top.
        EXPECT_EQ(d->BarMarks(), (QStringList{"33", "", "33", "", "33"}));
        EXPECT_EQ(d->LeftAxisLabels(), (QStringList{"0%", "5%", "10%", "15%", "20%", "25%", "30%", "35%", "40%"}));
        EXPECT_FALSE(d->BinsEdit->isEnabled());
        EXPECT_EQ(d->MinEdit->text(), QStringLiteral("5.1"));

        // The depth series with two user bins from 10 to 14.
        d->RadioItems[1]->click();
        EXPECT_EQ(d->SelectedSeriesNr(), 2);
        EXPECT_EQ(d->PointsLabel->text(), QStringLiteral("Points: 3"));
        // From here each setText takes effect at once, with no button to apply it. Two bins from
        // 10 to 14 are 2 wide, so the three depths split 1 to 2, which is marked 33 and 67.
        d->UserRdo->click();
        EXPECT_TRUE(d->BinsEdit->isEnabled());
        d->MinEdit->setText(QStringLiteral("10"));
        d->MaxEdit->setText(QStringLiteral("14"));
        d->BinsEdit->setText(QStringLiteral("2"));
        EXPECT_EQ(d->BarLabels(), (QStringList{QStringLiteral("10.0 - 12.0"), QStringLiteral("12.0 - 14.0")}));
        EXPECT_EQ(d->Statistics().Bars.at(0).Count, 1);  // 11.0
        EXPECT_EQ(d->Statistics().Bars.at(1).Count, 2);  // 12.5, 13.0
        EXPECT_EQ(d->BarMarks(), (QStringList{"33", "67"}));
        // Back to series 1 and again to 2: the user's bins are kept per series.
        d->RadioItems[0]->click();
        // Series 1 never got bins of its own, so it comes back with the default setting.
        EXPECT_TRUE(d->DefaultRdo->isChecked());
        d->RadioItems[1]->click();
        EXPECT_TRUE(d->UserRdo->isChecked());
        EXPECT_EQ(d->BinsEdit->text(), QStringLiteral("2"));
        const QStringList report = d->ReportRow();
        EXPECT_EQ(report.at(1), QStringLiteral("File name: ") + Path("7abc.DAT"));
        EXPECT_EQ(report.at(2), QStringLiteral("Time range: 01.02.2023 10:10:00 to 01.02.2023 10:40:00"));
        EXPECT_EQ(report.mid(3, 2), (QStringList{QStringLiteral("2"), QStringLiteral("5")}));
        EXPECT_EQ(report.at(6), QStringLiteral("Max: 13.0"));
        checked = true;
        d->CloseButton1->click();
    });
    f->Action(QStringLiteral("HistogramButton"))->trigger();
    EXPECT_TRUE(checked);
}

TEST_F(ChartTools, TemplatesSaveLoadAndDeleteWithConfirmation)
{
    TDataChartFrame* f = Open("7abc.DAT");
    ASSERT_NE(f, nullptr);
    const QString folder = ChartTemplateFolder();
    // Tavik Quelp (type 3) with two series.
    const QString name = QStringLiteral("4_2-1.sct");
    // The templates lie in a folder of their own, not in FDir. A file left there by an earlier run
    // could take the expected name or add a row to the list.
    QFile::remove(folder + QLatin1Char('/') + name);
    const QColor original = f->Series(0)->pen().color();
    bool done = false;
    QTimer::singleShot(0, [&] {
        TGMTChartTemplates* d = TGMTChartTemplates::Instance();
        EXPECT_FALSE(d->LoadButton->isEnabled());
        // A second modal dialog opens inside the first, so its answer too must be queued before
        // the click on Save that opens it.
        QTimer::singleShot(0, [] {
            TChartTemplateSaveDialog1* s = TChartTemplateSaveDialog1::Instance();
            EXPECT_EQ(s->TemplateNameLabel->text(), QStringLiteral("Template: 4_2-1.sct"));
            s->DescriptionInputEdit->setText(QStringLiteral("Red and blue"));
            s->Button1->click();
        });
        d->SaveButton->click();
        ASSERT_EQ(d->TemplateListBox->count(), 1);
        EXPECT_EQ(d->TemplateListBox->item(0)->text(), name);

        // The chart changes; loading the template puts its look back.
        QPen pen = f->Series(0)->pen();
        pen.setColor(Qt::darkYellow);
        f->Series(0)->setPen(pen);
        d->TemplateListBox->item(0)->setSelected(true);
        EXPECT_EQ(d->DescriptionLabel->text(), QStringLiteral("Description: Red and blue"));
        EXPECT_TRUE(d->LoadButton->isEnabled());
        d->LoadButton->click();
        EXPECT_EQ(f->Series(0)->pen().color(), original);

        // A damaged template file is refused and changes nothing.
        QFile damaged(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // The stream breaks off after a length byte of 6 and the six letters of TChart, with no
        // content behind them. It is closed before Load is clicked, so that the bytes are in the
        // file by then.
        damaged.write("TPF0\x06TChart");
        damaged.close();
        // Set once more because the successful load has put the original colour back; only a
        // different colour can show that the refused load changed nothing.
        f->Series(0)->setPen(pen);
        d->LoadButton->click();
        EXPECT_EQ(f->Series(0)->pen().color(), QColor(Qt::darkYellow));
        EXPECT_TRUE(FBoxes.Texts.last().contains(QStringLiteral("cannot be used"))) << FBoxes.Texts.last().toStdString();

        // Delete asks first; "No" keeps the files.
        FBoxes.Answer = IDNO;
        d->DeleteButton->click();
        EXPECT_EQ(FBoxes.Texts.last(), QStringLiteral("Are you sure you want to delete 4_2-1.sct ?"));
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + name));
        FBoxes.Answer = IDYES;
        d->DeleteButton->click();
        EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + name));
        // Deleting a template takes its description file along with the .sct file.
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/4_2-1.desc")));
        EXPECT_EQ(d->TemplateListBox->count(), 0);
        done = true;
        d->Button1->click();
    });
    f->Action(QStringLiteral("TemplatesButton"))->trigger();
    EXPECT_TRUE(done);
}

TEST_F(ChartTools, SelectingATemplateHandsItsPrefixBackAndCancelSavesNothing)
{
    TDataChartFrame* f = Open("7abc.DAT");
    ASSERT_NE(f, nullptr);
    const QString folder = ChartTemplateFolder();
    WriteChartDesign(folder + QStringLiteral("/4_2-7.sct"), f->ChartDesign());
    WriteChartTemplateDescription(folder + QStringLiteral("/4_2-7.desc"), QStringLiteral("Old"),
                                  QStringLiteral("Local time:"));
    WriteChartDesign(folder + QStringLiteral("/4_3-1.sct"), f->ChartDesign());  // three channels: not listed
    QTimer::singleShot(0, [&] {
        TGMTChartTemplates* d = TGMTChartTemplates::Instance();
        // Only 4_2-7.sct fits this chart with its two series; a longer list would mean that
        // 4_3-1.sct slipped in.
        ASSERT_EQ(d->TemplateListBox->count(), 1);
        d->TemplateListBox->item(0)->setSelected(true);
        QTimer::singleShot(0, [] { TChartTemplateSaveDialog1::Instance()->Button2->click(); });
        d->SaveButton->click();
        EXPECT_EQ(d->TemplateListBox->count(), 1);
        d->Button1->click();
    });
    f->Action(QStringLiteral("TemplatesButton"))->trigger();
    // Load was never clicked: closing the dialog with a template selected is enough to hand over
    // the prefix from its .desc file.
    EXPECT_EQ(f->BottomAxisPreFix, QStringLiteral("Local time:"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/4_2-1.sct")));
    // These files went into the template folder, which does not belong to this test alone; the
    // test before this one expects its list to hold a single entry.
    for (const char* n : {"/4_2-7.sct", "/4_2-7.desc", "/4_3-1.sct"})
        QFile::remove(folder + QString::fromLatin1(n));
}

TEST_F(ChartTools, HistogramBarLabelsKeepTheirWholeText)
{
    TDataChartFrame* f = Open("7abc.DAT");
    ASSERT_NE(f, nullptr);
    // The dialog is shown without a modal loop here, so the checks can follow in plain order and
    // need no timer.
    THistogramDialog1* d = THistogramDialog1::Instance();
    std::vector<THistogramSeries> series;
    for (int i = 0; i < f->SeriesCount(); ++i)
        series.push_back({f->Series(i)->name(), f->Series(i)->pen().color(), true, 2});
    d->Prepare(f->FilePath(), f->Data(), series, false, 0, f->BottomMin(), f->BottomMax());
    d->resize(820, 520);
    d->show();
    // Looked up at each call instead of being kept, so the lambda also holds if new bins bring a
    // new axis object.
    auto axis = [d] {
        QBarCategoryAxis* found = nullptr;
        for (QAbstractAxis* a : d->Chart1->axes(Qt::Horizontal))
            found = qobject_cast<QBarCategoryAxis*>(a);
        return found;
    };
    // Measures in pixels with the axis's own font, so that the result can be compared with the
    // plot's width and height.
    auto widest = [&] {
        const QFontMetrics metrics(axis()->labelsFont());
        int w = 0;
        for (const QString& label : axis()->categories())
            w = std::max(w, metrics.horizontalAdvance(label));
        return w;
    };
    // Few bins: level labels within their bar's width; many: upright, with
    // the room below the plot as tall as the widest label.
    for (const char* bins : {"2", "40"}) {
        SCOPED_TRACE(bins);
        d->UserRdo->click();
        d->MinEdit->setText(QStringLiteral("5"));
        d->MaxEdit->setText(QStringLiteral("6"));
        d->BinsEdit->setText(QString::fromLatin1(bins));
        SettleEvents();
        ASSERT_NE(axis(), nullptr);
        EXPECT_FALSE(axis()->truncateLabels());
        const QRectF plot = d->Chart1->plotArea();
        const int count = static_cast<int>(axis()->count());
        // Makes sure the three edits took effect, since the width per bar below is worked out from
        // this count.
        ASSERT_EQ(count, QString::fromLatin1(bins).toInt());
        // Both branches compare the widest label with the room of one bar: labels may stay level
        // only if they fit, and may stand upright only if they would not have fitted.
        if (axis()->labelsAngle() == 0) {
            EXPECT_LE(widest(), plot.width() / count);
        } else {
            EXPECT_EQ(axis()->labelsAngle(), -90);
            EXPECT_GT(widest(), plot.width() / count);
            EXPECT_GE(d->Chart1->size().height() - plot.bottom(), widest());
        }
    }
    // The loop ended with 40 bins, 0.025 wide each. Without this line the test would also pass if
    // the labels never turned upright.
    EXPECT_EQ(axis()->labelsAngle(), -90);
    d->hide();
}
