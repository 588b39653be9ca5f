/*
 * Routes modal display through one virtual method that forms can override.
 */
#include "foundation/ui/master_form.h"

TMasterForm::TMasterForm(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

int TMasterForm::ShowModal()
{
    return exec();
}
