/*
 * Asks for the tag values that a command still lacks and stores them. EnsureTagUserValues finds
 * the missing ones, shows a form with one entry for each and calls Store only after the dialog was
 * accepted. The form keeps value and entry as pairs in FEdits, which the constructor fills and
 * which lookup, check and storing walk in the same order.
 */
#include "satellite/ui/tag_values_form.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "foundation/message_box.h"

namespace {

QString EditName(TTagUserValue AValue)
{
    // The settings key without its group, e.g. "ProgramNumberEdit".
    return TagUserValueKey(AValue).section(QLatin1Char('/'), -1) + QStringLiteral("Edit");
}

}  // namespace

TTagValuesForm::TTagValuesForm(QWidget* AParent, const QString& ACaption, const std::vector<TTagUserValue>& AValues)
    : TMasterForm(AParent)
{
    setObjectName(QStringLiteral("TagValuesForm"));
    setWindowTitle(ACaption);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("This command needs the following values of your tag. They are kept in "
                                            "your user settings."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    for (TTagUserValue v : AValues) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(EditName(v));
        edit->setPlaceholderText(TagUserValueHint(v));
        // A stored entry that is not well-formed is shown for correction.
        edit->setText(TagUserValueText(v).trimmed());
        form->addRow(TagUserValueCaption(v), edit);
        FEdits.emplace_back(v, edit);
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TTagValuesForm::OkClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QLineEdit* TTagValuesForm::Edit(TTagUserValue AValue) const
{
    for (const auto& [value, edit] : FEdits)
        if (value == AValue)
            return edit;
    return nullptr;
}

void TTagValuesForm::OkClick()
{
    // Stops at the first entry with a problem, so one OK click gives at most one message and
    // leaves the cursor in the entry to correct; accept() is reached only when the whole list
    // passes.
    for (const auto& [value, edit] : FEdits) {
        const QString problem = TagUserValueProblem(value, edit->text());
        if (!problem.isEmpty()) {
            ThreadSafeMessageBox(windowTitle(), problem, MB_OK | MB_ICONERROR);
            edit->setFocus();
            edit->selectAll();
            return;
        }
    }
    accept();
}

void TTagValuesForm::Store() const
{
    // Does no checking of its own: call it only after OkClick has accepted the entries, as
    // EnsureTagUserValues does.
    for (const auto& [value, edit] : FEdits)
        SetTagUserValueText(value, edit->text());
}

bool EnsureTagUserValues(QWidget* AParent, const QString& ACaption, const std::vector<TTagUserValue>& ANeeded)
{
    const std::vector<TTagUserValue> missing = MissingTagUserValues(ANeeded);
    if (missing.empty())
        return true;
    // Only the missing values get an entry; those already set are neither shown nor written again.
    TTagValuesForm form(AParent, ACaption, missing);
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    form.Store();
    return true;
}
