#include "app/ui/main_form.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QApplication::applicationDisplayName());
    resize(1024, 700);

    auto* fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(tr("E&xit"), this, &QWidget::close);
    menuBar()->addMenu(tr("&Recorder"));
    menuBar()->addMenu(tr("&Help"));

    statusBar()->showMessage(tr("Recorder off-line"));
}
