#pragma once
#include <QString>

#include "foundation/ui/master_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// An axis as the axis dialog edits it.
struct TAxisSettings {
    bool IsDateTime = false;
    QString Title;
    bool Automatic = true;
    bool AutoMin = true;
    bool AutoMax = true;
    double Min = 0;
    double Max = 1;
    bool Grid = false;
};

// "Axis Settings": title, range and grid lines of one chart axis. The range
// is edited as text in two labels through the Change buttons and applied
// only on OK. One dialog serves the whole program.
class TAxisSettingsDlg : public TMasterForm {
    Q_OBJECT
public:
    explicit TAxisSettingsDlg(QWidget* AParent = nullptr);

    // Edits AAxis; AGrid shows the grid lines box; for a time axis APreFix
    // (the first part of its title) is edited instead of the title. True
    // and AAxis / APreFix changed when the user confirmed. A limit text
    // that does not read leaves that end unchanged and is reported.
    static bool Execute(TAxisSettings& AAxis, bool AGrid, QString& APreFix);
    // The dialog of the program (created by the first Execute).
    static TAxisSettingsDlg* Instance();

    bool ShowForAxis(TAxisSettings& AAxis, bool AGrid, QString& APreFix);

    void AutomaticCheckClick();
    void AutoMaxCheckClick();
    void AutoMinCheckClick();
    void ChangeMaxButtonClick();
    void ChangeMinButtonClick();

    QLineEdit* TitleEdit;
    QCheckBox* GridlinesChk;
    QCheckBox* AutomaticCheck;
    QCheckBox* AutoMaxCheck;
    QCheckBox* AutoMinCheck;
    QPushButton* ChangeMaxButton;
    QPushButton* ChangeMinButton;
    QLabel* MaxLabel;
    QLabel* MinLabel;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

private:
    void SetChecked(QCheckBox* ABox, bool AChecked);
    void Warn(const QString& AText);
    bool FIsDateTime = false;
};
