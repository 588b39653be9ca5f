#pragma once
#include <QString>

#include "foundation/ui/master_form.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "New Group": a name and a description. With other captions it also asks
// for a member's alias. Created on first use and kept.
class TNewGroupInputForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TNewGroupInputForm(QWidget* parent = nullptr);

    // Sets the name field to AInitial, clears the description, shows ACaption
    // and ALabel, forbids AInvalidChars in the name and shows the form
    // modally. AAskOverwrite (creating a group): a name whose group file
    // exists asks before it is accepted. True on OK; read GroupNameTxt and
    // GetDescription afterwards.
    static bool Execute(const QString& ACaption, const QString& ALabel, const QString& AInvalidChars,
                        const QString& AInitial, bool AAskOverwrite);
    // The one form (created when needed).
    static TNewGroupInputForm* Instance();

    // The description on one line, line breaks as "¬".
    QString GetDescription() const;
    QString Name() const;

    QLabel* NameLbl = nullptr;
    QLineEdit* GroupNameTxt = nullptr;
    QPlainTextEdit* GroupDescriptionTxt = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OkBtnClick();
    QString FInvalidChars;
    bool FAskOverwrite = false;
};
