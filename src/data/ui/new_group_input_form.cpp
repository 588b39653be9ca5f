/*
 * Asks for a name and a description in one modal form that is reused between calls. Execute resets
 * the fields and stores the rules for this call, then shows the form; OkBtnClick accepts only a
 * name that passes those rules. The entered texts stay in the fields after closing, so the caller
 * must read them before the next Execute.
 */
#include "data/ui/new_group_input_form.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "data/new_group_rules.h"
#include "foundation/message_box.h"

namespace {
QPointer<TNewGroupInputForm>& instance()
{
    // The pointer turns null when the form is deleted with its parent window, and Instance then
    // creates a new one.
    static QPointer<TNewGroupInputForm> form;
    return form;
}
}  // namespace

TNewGroupInputForm::TNewGroupInputForm(QWidget* parent) : TMasterForm(parent)
{
    setObjectName(QStringLiteral("NewGroupInputForm"));
    setWindowTitle(QStringLiteral("New Group"));
    NameLbl = new QLabel(QStringLiteral("Name"), this);
    NameLbl->setObjectName(QStringLiteral("NameLbl"));
    GroupNameTxt = new QLineEdit(this);
    GroupNameTxt->setObjectName(QStringLiteral("GroupNameTxt"));
    auto* descriptionLbl = new QLabel(QStringLiteral("Description"), this);
    GroupDescriptionTxt = new QPlainTextEdit(this);
    GroupDescriptionTxt->setObjectName(QStringLiteral("GroupDescriptionTxt"));
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(NameLbl, 0, 0);
    grid->addWidget(GroupNameTxt, 0, 1);
    grid->addWidget(descriptionLbl, 1, 0, Qt::AlignTop);
    grid->addWidget(GroupDescriptionTxt, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 2, 0, 1, 2);

    connect(GroupNameTxt, &QLineEdit::textChanged, this,
            [this](const QString& text) { OkBtn->setEnabled(!text.isEmpty()); });
    connect(OkBtn, &QPushButton::clicked, this, &TNewGroupInputForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The name starts out empty without a textChanged signal, so the button has to be disabled by
    // hand.
    OkBtn->setEnabled(false);
}

TNewGroupInputForm* TNewGroupInputForm::Instance()
{
    if (!instance())
        instance() = new TNewGroupInputForm(QApplication::activeWindow());
    return instance();
}

bool TNewGroupInputForm::Execute(const QString& ACaption, const QString& ALabel, const QString& AInvalidChars,
                                 const QString& AInitial, bool AAskOverwrite)
{
    TNewGroupInputForm* f = Instance();
    f->GroupNameTxt->setText(AInitial);
    // setText sends no signal when AInitial equals the text left from the last call, so the
    // button's state is set here as well.
    f->OkBtn->setEnabled(!AInitial.isEmpty());
    f->GroupDescriptionTxt->clear();
    f->setWindowTitle(ACaption);
    f->NameLbl->setText(ALabel);
    f->FInvalidChars = AInvalidChars;
    f->FAskOverwrite = AAskOverwrite;
    return f->ShowModal() == QDialog::Accepted;
}

QString TNewGroupInputForm::GetDescription() const
{
    return DescriptionToOneLine(GroupDescriptionTxt->toPlainText());
}

QString TNewGroupInputForm::Name() const
{
    return GroupNameTxt->text();
}

void TNewGroupInputForm::showEvent(QShowEvent* event)
{
    TMasterForm::showEvent(event);
    // The reused form would otherwise keep the focus where the last use left it, such as on a
    // button.
    GroupNameTxt->setFocus();
}

void TNewGroupInputForm::OkBtnClick()
{
    const QString name = GroupNameTxt->text();
    const QString invalid = InvalidNameCharsMessage(name, NameLbl->text(), FInvalidChars);
    // An empty message means that the name is allowed. Otherwise the form stays open with the text
    // kept for correction.
    if (!invalid.isEmpty()) {
        ThreadSafeMessageBox(windowTitle(), invalid, MB_OK | MB_ICONWARNING);
        return;
    }
    // The file is looked up only when AAskOverwrite was given. Any answer but Yes returns to the
    // open form, so another name can be entered.
    if (FAskOverwrite && GroupFileExists(name) &&
        ThreadSafeMessageBox(QStringLiteral("Group exists"), QStringLiteral("Overwrite existing group?"),
                             MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    accept();
}
