#pragma once
#include <QMessageBox>
#include <QString>

#include "foundation/ui/master_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// Small dialogs the settings and views share: the choice of an earlier
// converted file, a Yes/No question whose answer can be remembered, and any
// frame shown in an OK/Cancel dialog.

// "Select previous conversion": the files of a folder matching a mask, in the
// order of their number prefix, the first chosen; OK only while one is.
class TSelectPreviousDatForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TSelectPreviousDatForm(QWidget* parent = nullptr);
    // Fills the list from APath and AExt (a mask such as "*.DAT") and shows
    // the dialog; the modal result. Chosen() is the file then chosen.
    int Execute(const QString& APath, const QString& AExt);
    void Fill(const QString& APath, const QString& AExt);
    // Fills the list with ANames as they are ordered; the first is chosen.
    void FillNames(const QStringList& ANames);
    QString Chosen() const;

    QComboBox* Files = nullptr;
    QPushButton* OkButton = nullptr;
};

// A Yes/No question with "Remember this setting ".
class TAskUserRememberSetting : public TMasterForm {
    Q_OBJECT
public:
    explicit TAskUserRememberSetting(QWidget* parent = nullptr);
    // True for Yes. ARemember: the box was ticked (and Yes or No answered).
    static bool Execute(const QString& AText, bool& ARemember, QWidget* parent = nullptr);

    QLabel* Text = nullptr;
    QCheckBox* Remember = nullptr;
    QPushButton* YesButton = nullptr;
    QPushButton* NoButton = nullptr;
};

// The same question as a message box (question icon, Yes and No, the caption
// given), for the questions the program asks by itself. As with
// TAskUserRememberSetting, only Yes or No answers it: Escape and the
// window's close box, which a message box takes for No, close it unanswered.
class TRememberedQuestionBox : public QMessageBox {
    Q_OBJECT
public:
    TRememberedQuestionBox(const QString& ACaption, const QString& AText, QWidget* parent = nullptr);
    // Shows it modally; true for Yes. ARemember: the box was ticked (and Yes
    // or No answered).
    bool Ask(bool& ARemember);

    QCheckBox* Remember = nullptr;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
};

// Shows AFrame in a modal dialog captioned ACaption with OK and Cancel; true
// for OK. The frame is placed at the top and handed back to its parent
// afterwards: it outlives the dialog.
class TDisplayFrameForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TDisplayFrameForm(QWidget* parent = nullptr);
    static bool Execute(QWidget* AFrame, const QString& ACaption, QWidget* parent = nullptr);
};
