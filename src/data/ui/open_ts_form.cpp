/*
 * Runs the hand-over of a file to Trendsift and the window that asks for the executable. Execute
 * first tries the stored path and opens the window modally only when that path fails
 * IsTrendsiftExecutable. Browsing leads to ChooseExecutable, which fills FChosen and accepts the
 * dialog, and Execute then reads FChosen, stores it and hands the file over. One window is shared
 * by successive calls, so FChosen has to be cleared before it is shown.
 */
#include "data/ui/open_ts_form.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "data/group_sending.h"

namespace {

QPointer<TOpenTSForm>& instance()
{
    // QPointer turns null when the form is destroyed, for instance together with its parent
    // window, so Instance() then builds a new one instead of returning a dangling pointer.
    static QPointer<TOpenTSForm> form;
    return form;
}

const char* const ProductPage = "https://www.veltara.com/trendsift";

// A line of the panel: a click opens the product page.
class TLinkLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void mouseReleaseEvent(QMouseEvent*) override { QDesktopServices::openUrl(QUrl(QString::fromLatin1(ProductPage))); }
};

}  // namespace

TOpenTSForm::TOpenTSForm(QWidget* parent) : TMasterForm(parent)
{
    setObjectName(QStringLiteral("OpenTSForm"));
    setWindowTitle(QStringLiteral("Buy Trendsift"));
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setCursor(Qt::PointingHandCursor);
    auto* lines = new QVBoxLayout(panel);
    for (const char* text : {"Trendsift", "* Diagnostic software", "* Pattern and event analysis",
                             "* Statistical analysis", "* Overlaying data", "* Click for more information"})
        lines->addWidget(new TLinkLabel(QString::fromLatin1(text), panel));
    BrowseBtn = new QPushButton(QStringLiteral("Browse"), this);
    BrowseBtn->setObjectName(QStringLiteral("BrowseBtn"));
    BrowseBtn->setToolTip(QStringLiteral("Click to browse for Trendsift executable"));
    connect(BrowseBtn, &QPushButton::clicked, this, &TOpenTSForm::BrowseBtnClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BrowseBtn);
    layout->addLayout(buttons);
}

TOpenTSForm* TOpenTSForm::Instance()
{
    if (!instance())
        instance() = new TOpenTSForm(QApplication::activeWindow());
    return instance();
}

bool TOpenTSForm::Execute(const QString& APath)
{
    QString exe = TrendsiftExecutablePath();
    if (!IsTrendsiftExecutable(exe)) {
        TOpenTSForm* f = Instance();
        // The window is reused, so a choice left from an earlier run must not pass for a new one.
        f->FChosen.clear();
        if (f->ShowModal() != QDialog::Accepted || !IsTrendsiftExecutable(f->FChosen))
            return false;
        exe = f->FChosen;
        // Stored before the hand-over, so the choice is kept even when HandFileToTrendsift returns
        // false.
        SetTrendsiftExecutablePath(exe);
    }
    return HandFileToTrendsift(exe, APath);
}

bool TOpenTSForm::ChooseExecutable(const QString& APath)
{
    if (!IsTrendsiftExecutable(APath))
        return false;
    // Set before accept(), because Execute reads FChosen as soon as ShowModal returns. A rejected
    // path leaves the window open and FChosen unchanged.
    FChosen = APath;
    accept();
    return true;
}

void TOpenTSForm::BrowseBtnClick()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Trendsift"), QString(),
                                                      QStringLiteral("TS executable (Trendsift Trendsift.exe trendsift)"));
    // The name is empty when the file dialog is cancelled; the window then stays open.
    if (!file.isEmpty())
        ChooseExecutable(file);
}
