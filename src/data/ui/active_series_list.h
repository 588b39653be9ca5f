#pragma once
#include <QStringList>
#include <functional>
#include <vector>

#include "foundation/ui/master_form.h"

class QCheckBox;
class QListWidget;
class QPushButton;

// "Series List": switches the chart's series on and off (at once, Cancel
// does not undo it) and chooses whether the table shows only the columns of
// active series.
class TActiveSeriesListForm : public TMasterForm {
    Q_OBJECT
public:
    // ASetActive(i, on) is called whenever series i is switched.
    TActiveSeriesListForm(QWidget* AParent, const QStringList& ATitles, const std::vector<bool>& AActive,
                          std::function<void(int, bool)> ASetActive);

    void All1Click();
    void None1Click();
    void Invert1Click();
    bool IsActive(int AIndex) const;
    void SetActive(int AIndex, bool AActive);

    QListWidget* ChartListBox1;
    QCheckBox* LockColumnsChk;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    std::function<void(int, bool)> FSetActive;
};
