#pragma once
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/ui/master_form.h"

// The template description dialog ("Template description").
class TTplaForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TTplaForm(QWidget* AParent = nullptr);
    QLabel* Label1;
    QLabel* Label2;
    QLabel* LabelFName;
    QLineEdit* PL;
    QPushButton* OKBtn;
    QPushButton* Button1;
};

// The "Select Template" dialog: four lists kept on the same index.
class TTemplateForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TTemplateForm(QWidget* AParent = nullptr);
    void LoadTemplateList();
    // Removes the selected entry (not with fewer than 2 entries).
    void DeleteTemplate();
    // Edits the description of the selected entry.
    bool EditTemplateDescription();
    void SelectIndex(int AIndex);

    QComboBox* TemplateName;
    QComboBox* TemplateLys;
    QComboBox* IT;
    QComboBox* PRT;
    QPushButton* EditDescBtn;
    QPushButton* DeleteTemplatebtn;
    QPushButton* OKBtn;
    QPushButton* CanselBtn;
};
