// The online window as a user sees it, on whatever fonts the display has:
// every caption of the panel fits its control in each time unit, and the
// table's headers and cells fit their columns as rows arrive. The
// reference meter's window serves: it is the panel and table of every run,
// without a recorder.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "data/ui/data_chart.h"
#include "data/ui/data_chart_frame.h"
#include "foundation/globals_registry.h"
#include "online/ui/online_frame.h"

namespace {

int TextWidth(const QWidget* AWidget, const QString& AText)
{
    return AWidget->fontMetrics().horizontalAdvance(AText);
}

// The room a radio button or check box leaves its caption.
int CaptionRoom(QAbstractButton* AButton)
{
    QStyleOptionButton option;
    option.initFrom(AButton);
    QStyle* style = AButton->style();
    return AButton->contentsRect().width() -
           style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, AButton) -
           style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, AButton);
}

void ExpectPanelFits(TOnlRefMeters* AFrame)
{
    for (QAbstractButton* b : AFrame->RadioButtons->buttons())
        EXPECT_LE(TextWidth(b, b->text()), CaptionRoom(b)) << b->text().toStdString();
    for (QLabel* l : {AFrame->Label1, AFrame->TextInfo})
        EXPECT_LE(TextWidth(l, l->text()), l->contentsRect().width()) << l->text().toStdString();
    for (QPushButton* b : {AFrame->Button1, AFrame->Clbut})
        EXPECT_LE(TextWidth(b, b->text()), b->contentsRect().width()) << b->text().toStdString();
    for (QGroupBox* g : {AFrame->GroupBox1, AFrame->RadioGroup1})
        EXPECT_LE(TextWidth(g, g->title()), g->contentsRect().width()) << g->title().toStdString();
}

}  // namespace

TEST(OnlineFrameLayout, CaptionsHeadersAndCellsFit)
{
    ResetGlobals();
    TOnlRefMeters* meter = TOnlRefMeters::Start();
    ASSERT_NE(meter, nullptr);
    QPointer<TDataChart> chart = meter->Chart();
    chart->resize(900, 500);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chart));
    meter->Timer1->stop();  // the readings come from the test
    meter->TextInfo->setText(QStringLiteral("Horizontal"));
    ExpectPanelFits(meter);
    for (int unit : {0, 1, 2}) {
        SCOPED_TRACE(unit);
        meter->RadioButtons->button(unit)->click();
        QCoreApplication::processEvents();
        ExpectPanelFits(meter);
    }
    meter->Button1->click();  // "Continue", the longer caption
    QCoreApplication::processEvents();
    ExpectPanelFits(meter);

    for (const char* value : {"1.5", "-12345.67", "250"}) {
        meter->SetValue(QString::fromLatin1(value));
        meter->Timer1Timer();
    }
    QCoreApplication::processEvents();
    QTableView* grid = chart->Frame()->Grid();
    QHeaderView* header = grid->horizontalHeader();
    const int headerMargin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int cellMargin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    const QAbstractItemModel* model = grid->model();
    ASSERT_EQ(model->rowCount(), 3);
    for (int c = 1; c < model->columnCount(); ++c) {
        const QString caption = model->headerData(c, Qt::Horizontal).toString();
        SCOPED_TRACE(caption.toStdString());
        EXPECT_LE(header->fontMetrics().horizontalAdvance(caption) + 2 * headerMargin, grid->columnWidth(c));
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString text = model->index(r, c).data().toString();
            EXPECT_LE(grid->fontMetrics().horizontalAdvance(text) + 2 * cellMargin, grid->columnWidth(c))
                << text.toStdString();
        }
    }
    TOnlRefMeters::Kill();
    delete chart.data();
}
