/*
 * Builds a dialog with a white panel of icon and texts above an OK button, and uses it twice in
 * its life. The constructor shows it without blocking and starts a single-shot timer that closes
 * it again; the menu action later centres the same form anew and runs it modally. Both uses share
 * Timer1, so the modal path has to stop it first. The derived form lets the base constructor do
 * all of this and then fills in the third text line.
 */
#include "app/ui/about_box.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TAboutForm::TAboutForm(const QString& AApplication, const QString& ATitle, QMenu* helpMenu, QWidget* centreOn)
    : TMasterForm(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint), FCentreOn(centreOn)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(pal);
    panel->setFrameShape(QFrame::StyledPanel);

    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));

    ProductName = new QLabel(AApplication, panel);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    QFont big = ProductName->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    ProductName->setFont(big);
    Version = new QLabel(ATitle, panel);
    Version->setObjectName(QStringLiteral("Version"));
    Comments = new QLabel(panel);
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setWordWrap(true);

    auto* texts = new QVBoxLayout;
    texts->addWidget(ProductName);
    texts->addWidget(Version);
    texts->addWidget(Comments);
    texts->addStretch(1);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->addWidget(icon, 0, Qt::AlignTop);
    panelLayout->addLayout(texts, 1);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    connect(OKButton, &QPushButton::clicked, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);

    if (helpMenu) {
        QAction* about = helpMenu->addAction(QStringLiteral("About..."));
        about->setObjectName(QStringLiteral("HelpAbout1"));
        connect(about, &QAction::triggered, this, &TAboutForm::HelpAbout1Execute);
    }

    Timer1.setSingleShot(true);
    Timer1.setInterval(SplashMilliseconds);
    connect(&Timer1, &QTimer::timeout, this, &TAboutForm::Timer1Timer);

    setMinimumWidth(380);
    // The size has to be settled before the move, because centring uses the form's own rectangle.
    // With a 380 x 200 form and an owner centred at (500, 400), rect().center() is (189, 99) and
    // the form goes to (311, 301).
    adjustSize();
    if (FCentreOn)
        move(FCentreOn->geometry().center() - rect().center());
    // The splash: shown without blocking, closed by the timer.
    show();
    Timer1.start();
}

void TAboutForm::Timer1Timer()
{
    Timer1.stop();
    close();
}

void TAboutForm::HelpAbout1Execute()
{
    // Within the splash's three seconds the timer is still running, even if OK has already closed
    // the splash; left alone, it would close the modal box while the user reads it.
    Timer1.stop();
    if (FCentreOn)
        move(FCentreOn->geometry().center() - rect().center());
    ShowModal();
}

TOBAboutForm::TOBAboutForm(const QString& AApplication, const QString& ATitle, QMenu* helpMenu, QWidget* centreOn)
    : TAboutForm(AApplication, ATitle, helpMenu, centreOn)
{
    Comments->setText(QStringLiteral("Data recorder set-up, retrieval and data viewing"));
}
