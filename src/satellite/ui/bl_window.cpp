/*
 * Shows the progress of a bootloader run in one window at a time. Execute creates the form when
 * there is none and otherwise shows the one that exists; Finish closes it, and deletion on close
 * clears the guarded pointer that the static methods share. Progress packs the label updates into
 * callbacks for the flash step to call as it advances; each one changes a text and then forces a
 * paint.
 */
#include "satellite/ui/bl_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>

namespace {

QPointer<TBLForm>& instance()
{
    // QPointer turns null by itself once Qt destroys the form, so a window closed by hand leaves
    // no dangling pointer here.
    static QPointer<TBLForm> form;
    return form;
}

}  // namespace

TBLForm::TBLForm(QWidget* AParent) : QWidget(AParent, Qt::Window)
{
    setObjectName(QStringLiteral("BLForm"));
    setWindowTitle(QStringLiteral("BLForm"));
    auto* grid = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("Flash erase: "), this);
    Label2 = new QLabel(QStringLiteral("Hex ->Flash"), this);
    Label3 = new QLabel(QStringLiteral("HXI -> PC"), this);
    Label4 = new QLabel(QStringLiteral("--"), this);
    Label5 = new QLabel(QStringLiteral("--"), this);
    Label6 = new QLabel(QStringLiteral("--"), this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Label4, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Label5, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(Label6, 2, 1);
}

TBLForm* TBLForm::Execute(QWidget* AParent)
{
    if (!instance()) {
        instance() = new TBLForm(AParent);
        instance()->setAttribute(Qt::WA_DeleteOnClose);
    }
    instance()->show();
    return instance();
}

void TBLForm::Finish()
{
    if (instance())
        instance()->close();
}

TBLForm* TBLForm::Current() { return instance(); }

TBootloaderProgress TBLForm::Progress()
{
    // The callbacks may outlive the form, so each holds this guarded copy and skips the label once
    // it is null.
    QPointer<TBLForm> self(this);
    // The steps run on the main thread: each change is painted at once.
    auto paint = [self] {
        if (self)
            self->repaint();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    TBootloaderProgress p;
    p.Caption = [self, paint](const QString& AText) {
        if (self)
            self->setWindowTitle(AText);
        paint();
    };
    p.EraseOk = [self, paint] {
        if (self)
            self->Label4->setText(QStringLiteral("OK"));
        paint();
    };
    p.Sending = [self, paint](const QString& AText) {
        if (self)
            self->Label5->setText(AText);
        paint();
    };
    p.ReadBack = [self, paint](int ACount) {
        if (self)
            self->Label6->setText(QStringLiteral("  ") + QString::number(ACount));
        paint();
    };
    return p;
}
