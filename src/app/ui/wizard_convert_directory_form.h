#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Source path": the folder whose measurements the Convert All Files In
// Directory wizard converts, and what it shows afterwards. Kept between
// runs, so the last choices come back.
class TWizardConvertDirectoryForm : public QDialog {
public:
    explicit TWizardConvertDirectoryForm(QWidget* AParent = nullptr);

    QLabel* Label1;
    QLineEdit* PathTxt;
    QPushButton* Button1;  // OK
    QPushButton* Button2;  // "..."
    QCheckBox* ViewDAB;
    QCheckBox* ViewDAT;
    QCheckBox* ViewOld;

private:
    void Browse();
    void Confirm();
};
