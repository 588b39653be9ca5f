#include <QApplication>
#include <gtest/gtest.h>

#include "app/ui/main_form.h"

TEST(MainForm, ShowsTitleFromApplicationName)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Orbanel 1.00"));
    TMainForm form;
    form.show();
    EXPECT_EQ(form.windowTitle().toStdString(), "Orbanel 1.00");
}
