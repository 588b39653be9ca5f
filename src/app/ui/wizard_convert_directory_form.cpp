/*
 * Builds a dialog that asks for a folder and three viewing choices, and closes with OK only if the
 * path is an existing directory. The caller runs it and afterwards reads the public path field and
 * check boxes. Accepting only hides the dialog, so its widgets keep their values for the next run
 * of the same object.
 */
#include "app/ui/wizard_convert_directory_form.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/message_box.h"

TWizardConvertDirectoryForm::TWizardConvertDirectoryForm(QWidget* AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("WizardConvertDirectoryForm"));
    setWindowTitle(QStringLiteral("Source path"));
    auto* grid = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("Directory"), this);
    PathTxt = new QLineEdit(this);
    PathTxt->setObjectName(QStringLiteral("PathTxt"));
    PathTxt->setMinimumWidth(320);
    Button2 = new QPushButton(QStringLiteral("..."), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Push buttons in a dialog are auto-default, so Enter would press this one while it has the
    // focus. Switched off, Enter goes to OK.
    Button2->setAutoDefault(false);
    ViewDAB = new QCheckBox(QStringLiteral("View DAB after conversion"), this);
    ViewDAB->setObjectName(QStringLiteral("ViewDAB"));
    ViewDAT = new QCheckBox(QStringLiteral("View DAT after conversion"), this);
    ViewDAT->setObjectName(QStringLiteral("ViewDAT"));
    ViewOld = new QCheckBox(QStringLiteral("View previously converted"), this);
    ViewOld->setObjectName(QStringLiteral("ViewOld"));
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(PathTxt, 0, 1);
    grid->addWidget(Button2, 0, 2);
    grid->addWidget(ViewDAB, 1, 1);
    grid->addWidget(ViewDAT, 2, 1);
    grid->addWidget(ViewOld, 3, 1);
    grid->addWidget(Button1, 4, 2);
    connect(Button2, &QPushButton::clicked, this, [this] { Browse(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Confirm(); });
}

void TWizardConvertDirectoryForm::Browse()
{
    // The search starts at the path already typed. Cancel returns an empty string, which leaves
    // that path unchanged.
    const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Select a directory"), PathTxt->text());
    if (!dir.isEmpty())
        PathTxt->setText(dir);
}

void TWizardConvertDirectoryForm::Confirm()
{
    // Empty text, a missing path and the path of a file all fail here. The dialog then stays open
    // for correction, because accept() is not reached.
    if (!QFileInfo(PathTxt->text()).isDir()) {
        ThreadSafeMessageBox(QString(), QStringLiteral("Selected path is not a valid directory"),
                             MB_OK | MB_ICONWARNING);
        return;
    }
    accept();
}
