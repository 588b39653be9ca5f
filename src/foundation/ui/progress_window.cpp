/*
 * Shows the state of a long conversion or load in one window by switching ready-made widgets on
 * and off. The constructor builds the labels, bar and button hidden, and each Execute call hands
 * Post a closure that picks the visible ones. ExecuteCloseMes does not close the window: it shows
 * the finished state and starts a one-second timer. That timer and the OK button both end in
 * HideAndClose, which hides the labels and button again so that the same window can serve the next
 * run.
 */
#include "foundation/ui/progress_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

TMF::TMF(QWidget* parent)
    : TMasterForm(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Please Wait !"));
    setObjectName(QStringLiteral("MF"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    setPalette(pal);
    setAutoFillBackground(true);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);

    // Labels start hidden and take no room in the layout until an Execute call shows them.
    auto makeLabel = [this](const char* name, const QString& caption) {
        auto* label = new QLabel(caption, this);
        label->setObjectName(QLatin1String(name));
        label->setAlignment(Qt::AlignCenter);
        label->hide();
        return label;
    };
    ConMes = makeLabel("ConMes", QStringLiteral("Converting data (DAD->DAT) "));
    LoadMes = makeLabel("LoadMes", QStringLiteral("Loading data "));
    Line = makeLabel("Line", QStringLiteral("---------------------------------------"));
    Fine = makeLabel("Fine", QStringLiteral("Finished"));
    InitDB = makeLabel("InitDB", QStringLiteral("Downloading Help Files"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->hide();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->hide();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    auto* layout = new QVBoxLayout(this);
    // The casts give the braced list a single element type; with mixed label and bar pointers it
    // could not be deduced.
    for (QWidget* w : {static_cast<QWidget*>(ConMes), static_cast<QWidget*>(LoadMes), static_cast<QWidget*>(Line),
                       static_cast<QWidget*>(Fine), static_cast<QWidget*>(InitDB),
                       static_cast<QWidget*>(ProgressBar1)})
        layout->addWidget(w);
    layout->addWidget(btnOK, 0, Qt::AlignHCenter);
    setMinimumWidth(300);

    connect(btnOK, &QPushButton::clicked, this, &TMF::btnOKClick);
    connect(Timer1, &QTimer::timeout, this, &TMF::Timer1Stop);
}

TMF::~TMF()
{
    // Only the registered window clears the registration, so destroying another TMF leaves MF() as
    // it was.
    if (&MF() == this)
        SetProgressWindow(nullptr);
}

void TMF::Post(std::function<void()> change)
{
    // On the window's own thread the change is finished when Post returns; from a worker Post
    // returns before it has run. Closures must therefore capture values, not references to the
    // caller's locals. Those still queued when the window is destroyed are dropped.
    if (QThread::currentThread() == thread())
        change();
    else
        QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
}

void TMF::ShowWindow()
{
    show();
    raise();
    // Paints at once instead of waiting for the event loop, which a busy main thread may not reach
    // soon.
    repaint();
}

void TMF::ExecuteShowConMes(const QString& caption)
{
    // The maximum is taken now: the caller may set the next one before the
    // main thread gets to this change.
    const int maximum = NumberOfMeasurements();
    Post([this, caption, maximum] {
        FCaption = caption;
        // A maximum of 0 turns the bar into a busy indicator without a percentage.
        ProgressBar1->setRange(0, maximum);
        ProgressBar1->setValue(0);
        ProgressBar1->show();
        LoadMes->hide();
        Fine->hide();
        Line->hide();
        btnOK->hide();
        InitDB->hide();
        ConMes->setText(FCaption);
        ConMes->show();
        ShowWindow();
    });
}

void TMF::ExecuteCloseMes()
{
    Post([this] {
        Fine->show();
        btnOK->show();
        Timer1->start();
        repaint();
    });
}

void TMF::ExecuteShowLoadMes()
{
    Post([this] {
        LoadMes->show();
        // Line doubles as the counter: the dashes give way to a number that ExecuteUpdLine keeps
        // replacing.
        Line->setText(QStringLiteral("0"));
        Line->show();
        Fine->hide();
        btnOK->hide();
        ConMes->hide();
        InitDB->hide();
        ShowWindow();
    });
}

void TMF::ExecuteUpdLine(int line)
{
    Post([this, line] {
        FLine = QString::number(line);
        Line->setText(FLine);
        Line->show();
        // QProgressBar ignores a value outside its range, so the bar then stays put while the
        // label still shows the number.
        ProgressBar1->setValue(line);
        repaint();
    });
}

void TMF::ExecuteShowInitDBinMF()
{
    Post([this] { InitDB->show(); });
}

void TMF::ExecuteClose()
{
    Post([this] { close(); });
}

void TMF::btnOKClick()
{
    HideAndClose();
}

void TMF::Timer1Stop()
{
    HideAndClose();
}

void TMF::HideAndClose()
{
    for (QWidget* w : {static_cast<QWidget*>(ConMes), static_cast<QWidget*>(LoadMes), static_cast<QWidget*>(Line),
                       static_cast<QWidget*>(Fine), static_cast<QWidget*>(InitDB), static_cast<QWidget*>(btnOK)})
        w->hide();
    // The timer repeats, so without this stop it would go on firing and close the window again
    // when it is next shown.
    Timer1->stop();
    close();
}
