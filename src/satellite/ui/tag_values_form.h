#pragma once
#include <vector>

#include "foundation/ui/master_form.h"
#include "satellite/tag_user_values.h"

class QLineEdit;

// Asks for the satellite tag's per-user values a command needs and does not
// have yet: one entry per value, each checked on OK (a wrong entry is named
// and the dialog stays open). Cancel changes nothing.
class TTagValuesForm : public TMasterForm {
    Q_OBJECT
public:
    TTagValuesForm(QWidget* AParent, const QString& ACaption, const std::vector<TTagUserValue>& AValues);

    // The entry of a value asked for; null for one not asked.
    QLineEdit* Edit(TTagUserValue AValue) const;
    // OK: accepted only when every entry is well-formed.
    void OkClick();
    // Stores every entry.
    void Store() const;

private:
    std::vector<std::pair<TTagUserValue, QLineEdit*>> FEdits;
};

// True when every value of ANeeded is set: at once when none is missing,
// else after the user entered the missing ones (stored on OK). False on
// Cancel, with nothing stored: the command does not run.
bool EnsureTagUserValues(QWidget* AParent, const QString& ACaption, const std::vector<TTagUserValue>& ANeeded);
