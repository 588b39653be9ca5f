#pragma once
#include <QString>

#include "foundation/ui/master_form.h"

class QPushButton;

// Hands a group file or a data file to Trendsift. When the user's settings
// hold no Trendsift executable, the "Buy Trendsift" window shows what
// Trendsift is and lets the user browse for the executable.
class TOpenTSForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TOpenTSForm(QWidget* parent = nullptr);
    // True when the file was handed over (or Trendsift was started with it).
    static bool Execute(const QString& APath);
    // The window; created on first use.
    static TOpenTSForm* Instance();

    QString ChosenExecutable() const { return FChosen; }
    // Takes an executable as if browsed: closes with OK when it is valid.
    bool ChooseExecutable(const QString& APath);

    QPushButton* BrowseBtn = nullptr;

private:
    void BrowseBtnClick();
    QString FChosen;
};
