#pragma once
#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The setup dialogs of the after-test: one reference value and time of day
// per channel, the date and the calibrated pressure full scale; OK runs the
// evaluation of the data folder into the Arc ID's report.

class TAfterTestSetupForm : public QDialog {
    Q_OBJECT
public:
    QString ArcID() const { return FArcID; }
    QString DataPath() const { return FDataPath; }
    QPushButton* OkButton() const { return btnOK; }
    QPushButton* CancelButton() const { return btnCancel; }

protected:
    TAfterTestSetupForm(QWidget* aOwner, const QString& aArcID, const QString& aDataPath, const QString& aObjectName,
                        const QString& aCaption);
    struct TRow {
        QLineEdit* Value = nullptr;
        QSpinBox* Hours = nullptr;
        QSpinBox* Minutes = nullptr;
        QCheckBox* Check = nullptr;
    };
    // One channel row; the names are those of its value edit, spin edits and
    // selection box (none when empty). ALimited: hours 0..23, minutes 0..59.
    TRow AddRow(const QString& ALabel, const QString& AValueName, const QString& AHoursName,
                const QString& AMinutesName, const QString& ACheckName, bool ALimited);
    // The same with the names made from AKey: "editRef" + AKey, "edit" + AKey
    // + "Hours" / "Minutes", "chk" + AKey when ASelectable.
    TRow AddChannel(const QString& ALabel, const QString& AKey, bool ASelectable, bool ALimited);
    // The "X - Pitch", "Y - Roll" and "Z - Tilt" rows.
    void AddAngleRows(TRow& AX, TRow& AY, TRow& AZ);
    // The date and full-scale rows and the buttons, after the channels.
    void AddFooter(const QString& ADateLabel, const QString& AFullScaleName, const QString& ATimeCaption);
    static void SetTime(const TRow& ARow, int AHours, int AMinutes);
    // Reads a row; false, with the reason in AError, when its value or time
    // does not read.
    bool ReadRow(const TRow& ARow, const QString& ATimeText, double& AValue, double& ATime, QString& AError) const;
    QString TimeText(const TRow& ARow) const;
    // The full-scale edit as a number; false, after telling the user, when
    // it is none.
    bool ReadFullScale(double& AValue) const;
    // Runs an evaluation (or a save); an error is shown and false returned.
    bool Evaluate(const std::function<void()>& ARun);
    // The reference file: the temperature, pressure and full-scale edits, and
    // the three angle rows when given.
    void StoreReferences(const TRow& ATemp, const TRow& APress, const TRow* AAngles);

    QString FArcID;
    QString FDataPath;
    QLabel* lblArcID;
    QLineEdit* editDate = nullptr;
    QLineEdit* editFullScale = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    QGridLayout* FGrid;
    int FNextRow = 1;
};

// The stationary tilt recorder (type 35).
class TTiltAfterTest : public TAfterTestSetupForm {
    Q_OBJECT
public:
    TTiltAfterTest(QWidget* aOwner, const QString& aArcID, const QString& aDataPath);
    void btnOKClick();
    void done(int r) override;

    TRow Temp, Press, X, Y, Z;
};

// The satellite pop-up tag (type 28).
class TPTHverixAfterTestGui : public TAfterTestSetupForm {
    Q_OBJECT
public:
    TPTHverixAfterTestGui(QWidget* aOwner, const QString& aArcID, const QString& aDataPath);
    void btnOKClick();

    TRow Temp, InnerTemp, Press, Light, X, Y, Z;
};

// The acoustic transmitter (type 29).
class TformBrakkaTxAfterTest : public TAfterTestSetupForm {
    Q_OBJECT
public:
    TformBrakkaTxAfterTest(QWidget* aOwner, const QString& aArcID, const QString& aDataPath);
    void btnOKClick();
    void done(int r) override;

    TRow Temp, Press;
};
