/*
 * Shows a modal prompt whose OK button unlocks after a countdown. Execute brings the call to the
 * main thread, where DoExecute prepares the single shared window, starts the timer and blocks
 * until the prompt is closed. TimerTimer counts down and finally enables CloseBtn. That button's
 * enabled state is also the lock which closeEvent and reject consult, so no separate flag is kept.
 */
#include "link/ui/remove_logger.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<TRemoveLogger>& owner()
{
    static std::unique_ptr<TRemoveLogger> form;
    return form;
}

// OkCaption(5) gives "OK [5]".
QString OkCaption(int seconds) { return QStringLiteral("OK [") + QString::number(seconds) + QStringLiteral("]"); }

QWidget* Panel(QWidget* parent, const QString& name, const QString& picture, const QString& instruction)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    auto* layout = new QHBoxLayout(panel);
    auto* image = new QLabel(picture, panel);
    // The picture's object name derives from the panel's, as in "CablePnlPicture".
    image->setObjectName(name + QStringLiteral("Picture"));
    image->setFrameShape(QFrame::Box);
    image->setAlignment(Qt::AlignCenter);
    image->setMinimumSize(120, 90);
    layout->addWidget(image);
    auto* texts = new QVBoxLayout;
    auto* mode = new QLabel(QStringLiteral("The recorder is now in measurement mode"), panel);
    QFont bold = mode->font();
    bold.setBold(true);
    mode->setFont(bold);
    auto* remove = new QLabel(instruction, panel);
    remove->setWordWrap(true);
    texts->addWidget(mode);
    texts->addWidget(remove);
    texts->addStretch();
    layout->addLayout(texts, 1);
    return panel;
}

}  // namespace

TRemoveLogger::TRemoveLogger(QWidget* parent)
    : TMasterForm(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("RemoveLogger"));
    setWindowTitle(QStringLiteral("Remove Recorder"));
    CablePnl = Panel(this, QStringLiteral("CablePnl"), QStringLiteral("Recorder on its cable"),
                     QStringLiteral("Unplug the cable from the recorder before closing this window"));
    BoxPnl = Panel(this, QStringLiteral("BoxPnl"), QStringLiteral("Interface box"),
                   QStringLiteral("Remove the recorder from the communication box before closing this window"));
    // The 5 is just a first caption; DoExecute replaces it with the real timeout.
    CloseBtn = new QPushButton(OkCaption(5), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TRemoveLogger::TimerTimer);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(CloseBtn);
    bottom->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CablePnl);
    layout->addWidget(BoxPnl);
    layout->addLayout(bottom);
}

void TRemoveLogger::Execute(bool ABoxType, int ATimeout)
{
    // Without an application object no window can be shown, so the call returns at once.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // A blocking queued call to one's own thread would deadlock, so the main thread calls
    // directly.
    if (QThread::currentThread() == app->thread()) {
        RemoveLogger()->DoExecute(ABoxType, ATimeout);
        return;
    }
    // The worker waits here until the user has closed the prompt.
    QMetaObject::invokeMethod(
        app, [ABoxType, ATimeout] { RemoveLogger()->DoExecute(ABoxType, ATimeout); },
        Qt::BlockingQueuedConnection);
}

void TRemoveLogger::DoExecute(bool ABoxType, int ATimeout)
{
    // A negative timeout counts as 0. With 3 the captions run "OK [3]", "OK [2]", "OK [1]" and OK
    // unlocks on the third tick. With 0 or 1 it unlocks on the first tick, about a second after
    // the start.
    countdown_ = std::max(0, ATimeout);
    CloseBtn->setText(OkCaption(countdown_));
    BoxPnl->setVisible(ABoxType);
    CablePnl->setVisible(!ABoxType);
    // The window is reused, so the button left enabled by the previous prompt has to be locked
    // again.
    CloseBtn->setEnabled(false);
    Timer->start();
    // Sized after one panel was hidden, because the centring below uses the final size.
    adjustSize();
    // Centred on the main window each time it is shown.
    QWidget* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->objectName() == QLatin1String("MainForm"))
            main = w;
    const QRect area = main ? main->frameGeometry()
                            : (screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600));
    // For the 800 by 600 fallback the centre is (399, 299); a 400 by 200 prompt has its own at
    // (199, 99) and so moves to (200, 200).
    move(area.center() - rect().center());
    ShowModal();
    // Covers a prompt that ended before the countdown did.
    Timer->stop();
}

void TRemoveLogger::TimerTimer()
{
    // Keeps a timeout of 0 from going negative, which would miss the test for 0 below.
    if (countdown_ > 0)
        --countdown_;
    if (countdown_ != 0) {
        CloseBtn->setText(OkCaption(countdown_));
        return;
    }
    Timer->stop();
    CloseBtn->setEnabled(true);
    CloseBtn->setText(QStringLiteral("OK"));
    CloseBtn->setFocus();
}

void TRemoveLogger::closeEvent(QCloseEvent* event)
{
    // Handles the window's close box; reject does the same for Escape.
    if (CloseBtn->isEnabled())
        TMasterForm::closeEvent(event);
    else
        event->ignore();
}

void TRemoveLogger::reject()
{
    if (CloseBtn->isEnabled())
        TMasterForm::reject();
}

TRemoveLogger* RemoveLogger()
{
    if (!owner()) {
        owner() = std::make_unique<TRemoveLogger>();
        // Registered when the window is created, so that it is destroyed while the application
        // object ends and not later with the static objects.
        qAddPostRoutine(&DestroyRemoveLogger);
    }
    return owner().get();
}

void DestroyRemoveLogger() { owner().reset(); }
