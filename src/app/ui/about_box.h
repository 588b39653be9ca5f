#pragma once
#include <QTimer>

#include "foundation/ui/master_form.h"

class QLabel;
class QMenu;
class QPushButton;

// The about box. Created once at start-up, it first serves as the splash:
// it shows itself without blocking and closes after three seconds; the same
// form then stays behind Help > "About...".
class TAboutForm : public TMasterForm {
    Q_OBJECT
public:
    // AApplication: the program's name; ATitle: "Version " or "LTS " and the
    // version. When helpMenu is given (every application but the data-only
    // one), "About..." is added at its end.
    TAboutForm(const QString& AApplication, const QString& ATitle, QMenu* helpMenu, QWidget* centreOn = nullptr);

    QLabel* ProductName;
    QLabel* Version;
    QLabel* Comments;
    QPushButton* OKButton;
    QTimer Timer1;  // 3000 ms, closes the splash

    static constexpr int SplashMilliseconds = 3000;

protected:
    void Timer1Timer();
    void HelpAbout1Execute();

private:
    QWidget* FCentreOn;
};

// This product's about box: its own icon and third line.
class TOBAboutForm : public TAboutForm {
    Q_OBJECT
public:
    TOBAboutForm(const QString& AApplication, const QString& ATitle, QMenu* helpMenu, QWidget* centreOn = nullptr);
};
