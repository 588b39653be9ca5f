#pragma once
#include <QSpinBox>

#include "conversion/activity_levels.h"
#include "foundation/ui/master_form.h"

class QCheckBox;
class QTableWidget;

// "Activity Reconvert Definition": the activity levels in a grid (the level
// column is edited; the last row adds a level, the "X" of a row removes
// it), the external acceleration limit and, for the newer activity types,
// the EA averaging correction. OK stores the levels sorted and without
// duplicates; Cancel changes nothing.
class TActivityForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TActivityForm(QWidget* parent = nullptr);

    static bool Execute(QWidget* parent = nullptr);

    // From the globals (the check box shows for types 36, 38, 40, 41, 43).
    void Load();
    // Into the globals.
    void Store() const;

    QTableWidget* Grid() const { return FGrid; }
    QSpinBox* TiltBoundarySpn() const { return FLimit; }
    QCheckBox* EaCorrectionChb() const { return FEaCorrection; }
    const TActivityLevelsEditor& Editor() const { return FEditor; }

    // "Default": limit 30 and the levels 20000, 1000, 5.
    void Button1Click();

private:
    void FillGrid();
    void CellChanged(int ARow, int ACol);
    void CellClicked(int ARow, int ACol);

    TActivityLevelsEditor FEditor;
    QTableWidget* FGrid = nullptr;
    QSpinBox* FLimit = nullptr;
    QCheckBox* FEaCorrection = nullptr;
    bool FFilling = false;
};
