/*
 * Puts the group viewer into a fixed dock at the left of the main window and its menu into the
 * menu bar. The dock starts hidden; after that the viewer's signal alone shows or hides it here.
 */
#include "app/ui/group_commands.h"

#include <QDockWidget>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>

#include "app/ui/main_form.h"
#include "data/ui/group_viewer.h"
#include "foundation/general_type.h"

void BindGroupCommands(TMainForm& AForm)
{
    if (ApplicationType() == atMarivoxCP || ApplicationType() == atKestrova)
        return;
    auto* dock = new QDockWidget(&AForm);
    dock->setObjectName(QStringLiteral("GroupViewDock"));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setTitleBarWidget(new QWidget(dock));  // the panel carries its own caption
    auto* viewer = new TGroupViewerForm(dock);
    dock->setWidget(viewer);
    AForm.addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->hide();
    QObject::connect(viewer, &TGroupViewerForm::PanelVisibilityRequested, dock, &QDockWidget::setVisible);

    // "Group" goes in as the second menu of the menu bar.
    QMenuBar* bar = AForm.menuBar();
    // insertMenu places the new menu before the given one, so index 1 makes it second. With a
    // single menu present, appending gives the same place.
    const QList<QAction*> menus = bar->actions();
    if (menus.size() > 1)
        bar->insertMenu(menus.at(1), viewer->GroupMenu());
    else
        bar->addMenu(viewer->GroupMenu());
}
