#pragma once
#include <functional>

#include "foundation/ui/master_form.h"
#include "link/retrieve_options.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

// "Communication Definition": the serial port and whether the port lines
// (the interface's power) are on.
class TComForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TComForm(QWidget* parent = nullptr);
    // True when the user pressed OK; only then are APowerOn and APort changed.
    // The list holds ASystemPorts (pairs of name and description) and the
    // current port; a device path typed in (a pseudo-terminal, an adapter
    // the system does not list) wins over the list. OK without a choice
    // keeps the port.
    static bool Execute(bool& APowerOn, QString& APort, const QStringList& ASystemPorts, QWidget* parent = nullptr);

    QRadioButton* RbPON = nullptr;
    QRadioButton* RbPOFF = nullptr;
    QListWidget* AvailablePorts = nullptr;
    QLineEdit* PortPath = nullptr;
};

// "Retrieve Data Options".
class TUplDefForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TUplDefForm(QWidget* parent = nullptr);
    void Show(const TRetrieveOptionsView& AView);
    TRetrieveOptionsView View() const;

    QLabel* MNB = nullptr;
    QLabel* MNM = nullptr;
    QLabel* Sbyte = nullptr;
    QLabel* Smeas = nullptr;
    QLabel* MNB2 = nullptr;
    QRadioButton* LNDRbtn = nullptr;
    QRadioButton* UserRBtn = nullptr;
    QRadioButton* MaxRbtn = nullptr;
    QSpinBox* UND = nullptr;
    QLabel* PageNrLbl = nullptr;
    QSpinBox* PageNr = nullptr;

private:
    TRetrieveOptionsView FView;
};

// Shows "Retrieve Data Options" for the current recorder; on OK stores the
// options and calls AWriteTypeIniFile. True when the user pressed OK.
bool ShowRetrieveDataOptions(const std::function<void()>& AWriteTypeIniFile, QWidget* parent = nullptr);

// "Tune Baud": the baud trim step 0..6.
class TFormTuneBaudrate : public TMasterForm {
    Q_OBJECT
public:
    explicit TFormTuneBaudrate(QWidget* parent = nullptr);
    // Shows the dialog preset to ABaudIndex; on OK ABaudIndex := the chosen
    // step and true.
    static bool Execute(int& ABaudIndex, QWidget* parent = nullptr);
    QButtonGroup* RadioGroupBaudrateOptions = nullptr;
};
