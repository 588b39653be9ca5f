/*
 * Shows the progress of a running test in a log window that appears when a line arrives. AddLine
 * creates the window on demand under the parent given to SetTestHRcalcParent and hands the text to
 * DoAddLine. The Exit button leaves the window open and raises the flag behind
 * HrTestExitRequested, which the test has to poll.
 */
#include "online/ui/test_hr_calc_form.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QPointer<TTestHRcalc>& instance()
{
    static QPointer<TTestHRcalc> form;
    return form;
}

QPointer<QWidget>& parentWindow()
{
    static QPointer<QWidget> parent;
    return parent;
}

}  // namespace

bool& HrTestExitRequested()
{
    static bool requested = false;
    return requested;
}

void SetTestHRcalcParent(QWidget* AParent)
{
    parentWindow() = AParent;
}

TTestHRcalc::TTestHRcalc(QWidget* AParent) : QWidget(AParent, Qt::Window)
{
    setObjectName(QStringLiteral("TestHRcalc"));
    setWindowTitle(QStringLiteral("TestHRcalc"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    HRW = new QTextEdit(this);
    HRW->setObjectName(QStringLiteral("HRW"));
    HRW->setReadOnly(true);
    ExitBtn = new QPushButton(QStringLiteral("Exit"), this);
    ExitBtn->setObjectName(QStringLiteral("Exit"));
    layout->addWidget(HRW);
    layout->addWidget(ExitBtn);
    connect(ExitBtn, &QPushButton::clicked, this, &TTestHRcalc::ExitClick);
    resize(420, 480);
}

TTestHRcalc::~TTestHRcalc()
{
    if (instance() == this)
        instance() = nullptr;
}

TTestHRcalc* TTestHRcalc::Instance()
{
    return instance().data();
}

void TTestHRcalc::AddLine(const QString& ALine)
{
    if (!instance())
        instance() = new TTestHRcalc(parentWindow());
    instance()->DoAddLine(ALine);
}

void TTestHRcalc::DoAddLine(const QString& ALine)
{
    HRW->append(ALine);
    show();
    // Lets the window repaint and an Exit click come through while the test still occupies the GUI
    // thread; without it the flag could not change during the run.
    QCoreApplication::processEvents();
}

void TTestHRcalc::ExitClick()
{
    HrTestExitRequested() = true;
}
