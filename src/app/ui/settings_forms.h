#pragma once
#include <array>

#include "app/settings_options.h"
#include "foundation/ui/master_form.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

// The main window's own settings dialogs. Each Execute loads the settings,
// shows the dialog modally and stores only on OK (true); Cancel changes
// nothing. The rules are those of app/settings_options.h.

// "Connection Options".
class TConDefForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TConDefForm(QWidget* parent = nullptr);
    // On OK also cycles the interface power when the cable option's
    // availability changed while the port lines are on.
    static bool Execute(QWidget* parent = nullptr);
    void Show(const TConnectionOptionsView& AView);
    TConnectionOptionsView View() const;

    QCheckBox* CrcTest = nullptr;
    QCheckBox* CompareTest = nullptr;
    QCheckBox* FlashErase = nullptr;
    QCheckBox* EchoCheck = nullptr;
    QButtonGroup* AutoRetrieve = nullptr;
    QCheckBox* Cable = nullptr;

private:
    TConnectionOptionsView FView;
};

// "View Data Definition".
class TConvDefForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TConvDefForm(QWidget* parent = nullptr);
    static bool Execute(QWidget* parent = nullptr);
    void Show(const TViewDataOptions& AOptions);
    TViewDataOptions Options() const;

    QCheckBox* DatAfterRecon = nullptr;
    QCheckBox* TsdAfterRecon = nullptr;
    QCheckBox* RocAfterRecon = nullptr;
    QCheckBox* DatAfterSelection = nullptr;
    QCheckBox* DatAfterConversion = nullptr;
    QCheckBox* OnlineAsBin = nullptr;
};

// "Path Definition": the default folder structure or one of the user's
// data folders (kept in UserPath.INI). A folder that does not exist or
// cannot be written is refused with a message naming it.
class TSetDirDlg : public TMasterForm {
    Q_OBJECT
public:
    explicit TSetDirDlg(QWidget* parent = nullptr);
    static bool Execute(QWidget* parent = nullptr);

    void LoadUserPaths();
    TDirectoriesChoice Choice() const;
    // The buttons.
    void AddDataPath();
    void EditDescription();
    void DeleteDataPath();
    void OkClick();

    QRadioButton* DefaultPaths = nullptr;
    QRadioButton* UserPaths = nullptr;
    QLabel* TypeDirLbl = nullptr;
    QLabel* DataDirLbl = nullptr;
    QComboBox* DataDirectory = nullptr;
    QComboBox* Description = nullptr;
    QCheckBox* CreateRecorderDirs = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* EditBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;

private:
    void Fill(const TUserPathList& AList);
    TUserPathList List() const;
    void EnableGroups();
};

// The "Path description" prompt; true with the edited text on OK.
bool GetPathDescription(QString& AText, QWidget* parent = nullptr);

// "Settings" (Options): update (with the update and ticket servers),
// start-up, conversion and estimate pages. Only the pages the user touched
// are written; OK with a server that cannot be used says why and stays.
class TSettingsGUI : public TMasterForm {
    Q_OBJECT
public:
    explicit TSettingsGUI(QWidget* parent = nullptr);
    static bool Execute(QWidget* parent = nullptr);
    void Show(const TSettingsPagesView& AView);
    TSettingsPagesView View() const;
    const std::array<bool, SettingsPageCount>& Changed() const { return FChanged; }
    void accept() override;

    QTabWidget* PageControl1 = nullptr;
    QLabel* UpdateLastLbl = nullptr;
    QRadioButton* UpdateManuallyRdo = nullptr;
    QRadioButton* UpdateEveryXRdo = nullptr;
    QRadioButton* UpdateAlwaysRdo = nullptr;
    QSpinBox* UpdateEveryXSpn = nullptr;
    QLineEdit* UpdateServerEdt = nullptr;
    QLineEdit* TicketServerEdt = nullptr;
    QSpinBox* TicketPortSpn = nullptr;
    QCheckBox* Startup_RunSimpleWizard = nullptr;
    QCheckBox* ZeroPressureChk = nullptr;
    QCheckBox* CopyReconChk = nullptr;
    QCheckBox* ZeroConductivityChk = nullptr;
    QCheckBox* Batt100Chk = nullptr;
    QCheckBox* ShortPresentationChk = nullptr;

private:
    TSettingsPagesView FView;
    std::array<bool, SettingsPageCount> FChanged{};
};
