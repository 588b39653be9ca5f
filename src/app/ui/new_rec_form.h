#pragma once
#include "foundation/logger_type.h"
#include "foundation/ui/master_form.h"

class QComboBox;
class QLabel;
class QPushButton;

// "Select Recorder Type": the user picks the type to work with from the
// types the application serves.
class TNewRecForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TNewRecForm(QWidget* parent = nullptr);

    // From the types CurrentLogger serves. On OK sets ALoggerType to the
    // chosen type and returns true; Cancel leaves it and returns false.
    static bool GetRecorderType(TLoggerType& ALoggerType);
    static bool GetRecorderType(const RArrayOfLoggerType& AValidTypes, TLoggerType& ALoggerType);

    // Fills the list and preselects the type (the first entry when it is
    // not among the valid ones).
    void Fill(const RArrayOfLoggerType& AValidTypes, TLoggerType ALoggerType);
    // The chosen type.
    TLoggerType Chosen() const;

    QLabel* Label1;
    QComboBox* RecorderCombo;
    QPushButton* Button1;
    QPushButton* Button2;

private:
    RArrayOfLoggerType FTypes;
};
