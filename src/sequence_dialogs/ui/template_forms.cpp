/*
 * Lets the user pick, delete and re-describe stored templates, and describe a new one being saved.
 * The list is read through the access object into four parallel combo boxes, and edits and
 * deletions stay in those boxes until the selection is confirmed, when the boxes are read back and
 * the whole list is rewritten. Results travel through shared values such as TemplateName() and
 * TemplateCount(), which have to be set before the description dialog opens. The installed asker
 * does that for the saving path.
 */
#include "sequence_dialogs/ui/template_forms.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "foundation/format_helpers.h"
#include "foundation/message_box.h"
#include "sequence_dialogs/nms_template_set.h"
#include "sequence_dialogs/nms_templates.h"
#include "sequence_dialogs/ui/nms_base_form.h"

// Serves both saving and editing: the callers set the window title and the text to start from, and
// the editing one hides the name row.
TTplaForm::TTplaForm(QWidget* AParent) : TMasterForm(AParent)
{
    setObjectName(QStringLiteral("TplaForm"));
    setWindowTitle(QStringLiteral("Template description"));
    auto* layout = new QFormLayout(this);
    Label1 = new QLabel(QStringLiteral("Template Name: "), this);
    LabelFName = new QLabel(this);
    LabelFName->setObjectName(QStringLiteral("LabelFName"));
    Label2 = new QLabel(QStringLiteral("Template Description: "), this);
    PL = new QLineEdit(this);
    PL->setObjectName(QStringLiteral("PL"));
    layout->addRow(Label1, LabelFName);
    layout->addRow(Label2, PL);
    auto* buttons = new QHBoxLayout();
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(Button1);
    layout->addRow(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

TTemplateForm::TTemplateForm(QWidget* AParent) : TMasterForm(AParent)
{
    setObjectName(QStringLiteral("TemplateForm"));
    setWindowTitle(QStringLiteral("Select Template"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Template list"), this);
    auto* form = new QFormLayout(group);
    auto make = [this](const char* AName) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(AName));
        return c;
    };
    TemplateName = make("TemplateName");
    TemplateLys = make("TemplateLys");
    IT = make("IT");
    PRT = make("PRT");
    // Interval and recorder type are for display; they follow the index chosen in the name or
    // description box.
    IT->setEnabled(false);
    PRT->setEnabled(false);
    form->addRow(QStringLiteral("Template name"), TemplateName);
    form->addRow(QStringLiteral("Description"), TemplateLys);
    form->addRow(QStringLiteral("Interval Type"), IT);
    form->addRow(QStringLiteral("Primary Recorder Type"), PRT);
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout();
    EditDescBtn = new QPushButton(QStringLiteral("Edit description"), this);
    EditDescBtn->setObjectName(QStringLiteral("EditDescBtn"));
    DeleteTemplatebtn = new QPushButton(QStringLiteral("Delete template"), this);
    DeleteTemplatebtn->setObjectName(QStringLiteral("DeleteTemplatebtn"));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CanselBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CanselBtn->setObjectName(QStringLiteral("CanselBtn"));
    for (QPushButton* b : {EditDescBtn, DeleteTemplatebtn, OKBtn, CanselBtn}) {
        // Qt makes buttons in a dialog auto-default, so Enter could press one of them, deletion
        // included. Switching this off means a button has to be pressed on purpose.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    // Whichever box changes passes its new index on, so the four always describe the same entry.
    for (QComboBox* c : {TemplateName, IT, PRT, TemplateLys})
        connect(c, &QComboBox::currentIndexChanged, this, [this](int i) { SelectIndex(i); });
    connect(EditDescBtn, &QPushButton::clicked, this, [this] { EditTemplateDescription(); });
    connect(DeleteTemplatebtn, &QPushButton::clicked, this, [this] { DeleteTemplate(); });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CanselBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Moves the boxes that are not yet at AIndex. An index past a box's end leaves that box alone,
// while -1 passes the test and clears the selection.
void TTemplateForm::SelectIndex(int AIndex)
{
    for (QComboBox* c : {TemplateName, TemplateLys, IT, PRT})
        if (c->currentIndex() != AIndex && AIndex < c->count()) {
            // Without the blocker, each box moved here would emit its change and call
            // SelectIndex() again.
            const QSignalBlocker block(c);
            c->setCurrentIndex(AIndex);
        }
}

// Signals are blocked while clearing and filling, because clear() and the first addItem() change
// the current index and would start SelectIndex() on half-filled boxes. Without a Read function
// the list stays empty and no message appears; a failed read is reported, and whatever entries
// were delivered are still listed.
void TTemplateForm::LoadTemplateList()
{
    for (QComboBox* c : {TemplateName, TemplateLys, IT, PRT}) {
        const QSignalBlocker block(c);
        c->clear();
    }
    std::vector<TNmsTemplateListEntry> entries;
    int index = 0;
    const TNmsTemplateListAccess& access = NmsTemplateListAccess();
    QString error;
    if (access.Read && !access.Read(entries, index, &error))
        ThreadSafeMessageBox(QStringLiteral("Template list"), error, MB_OK | MB_ICONERROR);
    for (const TNmsTemplateListEntry& e : entries) {
        const QSignalBlocker b1(TemplateName), b2(TemplateLys), b3(IT), b4(PRT);
        TemplateName->addItem(e.Name);
        TemplateLys->addItem(e.Desc);
        IT->addItem(e.IT);
        PRT->addItem(e.PRT);
    }
    TemplateCount() = static_cast<int>(entries.size());
    // A stored index outside the list is pulled back in: 7 with three entries becomes 2. For an
    // empty list the upper bound is held at 0, and SelectIndex(0) then changes nothing.
    TemplateIndex() = std::clamp(index, 0, std::max(TemplateCount() - 1, 0));
    SelectIndex(TemplateIndex());
}

// Works on the boxes alone; the stored list changes when SelectTemplate() rewrites it after OK, so
// Cancel discards the deletion. At least one entry always remains.
void TTemplateForm::DeleteTemplate()
{
    if (TemplateName->count() < 2)
        return;
    // Taken before the loop, since removing items shifts the current index of the boxes.
    const int i = TemplateName->currentIndex();
    for (QComboBox* c : {TemplateName, TemplateLys, IT, PRT}) {
        const QSignalBlocker block(c);
        c->removeItem(i);
    }
    // Selects the entry before the removed one: deleting 2 selects 1, deleting 0 selects the new
    // 0.
    SelectIndex(std::max(i - 1, 0));
}

// Returns false with nothing selected or on Cancel, leaving the text as it was.
bool TTemplateForm::EditTemplateDescription()
{
    const int i = TemplateName->currentIndex();
    if (i < 0)
        return false;
    TTplaForm form(this);
    form.Label1->hide();
    form.LabelFName->hide();
    form.PL->setText(TemplateLys->itemText(i));
    form.setWindowTitle(QStringLiteral("Edit Template Description"));
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    // An empty description is replaced by the entry's index, so entry 2 would read "2".
    const QString text = form.PL->text().isEmpty() ? QString::number(i) : form.PL->text();
    TemplateLys->setItemText(i, text);
    SelectIndex(i);
    return true;
}

// Reads TemplateName() for display and TemplateCount() for the fallback text, so both must be
// current. With three templates, an empty field gives "3 - No description". On Cancel
// TemplateDescription() is untouched.
bool AskTemplateDescription()
{
    TTplaForm form;
    form.LabelFName->setText(TemplateName());
    form.PL->clear();
    form.setWindowTitle(QStringLiteral("Save NMS as Template"));
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    TemplateDescription() = form.PL->text().isEmpty()
                                ? QString::number(TemplateCount()) + QStringLiteral(" - No description")
                                : form.PL->text();
    return true;
}

bool SelectTemplate()
{
    TTemplateForm form;
    form.LoadTemplateList();
    if (TemplateCount() == 0) {
        ThreadSafeMessageBox(QString(), QStringLiteral("There are no templates listed"), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    const QString name = form.TemplateName->currentText();
    // Checked before the rewrite, so a refused name leaves the stored list as it was.
    if (!IsValidTemplateName(name)) {
        ThreadSafeMessageBox(QStringLiteral("Select Template"),
                             QStringLiteral("\"%1\" is not a valid template name.").arg(name)
                                 + QStringLiteral("\rA template name holds only letters and digits."),
                             MB_OK | MB_ICONERROR);
        return false;
    }
    TemplateIndex() = form.TemplateName->currentIndex();
    // Rebuilt from the boxes rather than read again, because they hold the user's edits and
    // deletions. The values in braces must follow the member order of the entry type.
    std::vector<TNmsTemplateListEntry> entries;
    for (int i = 0; i < form.TemplateName->count(); ++i)
        entries.push_back({form.TemplateName->itemText(i), form.TemplateLys->itemText(i), form.IT->itemText(i),
                           form.PRT->itemText(i)});
    TemplateCount() = static_cast<int>(entries.size());
    const TNmsTemplateListAccess& access = NmsTemplateListAccess();
    QString error;
    // A failed rewrite is reported but does not undo the choice: the name is still set and true is
    // returned.
    if (access.Rewrite && !access.Rewrite(entries, TemplateIndex(), &error))
        ThreadSafeMessageBox(QStringLiteral("Template list"), error, MB_OK | MB_ICONERROR);
    TemplateName() = name;
    return true;
}

void InstallTemplateDescriptionAsker()
{
    SetTemplateDescriptionAsker([](const QString& AName, bool AMultiInterval, const QString& ATypeName) {
        // Only letters and digits name a file in the templates folder; a
        // regional time format may bring blanks or other marks.
        QString name;
        // The limit of 128 also drops letters outside ASCII, which isLetterOrNumber() alone would
        // accept. "9:05 AM" becomes "905AM".
        for (const QChar c : AName)
            if (c.isLetterOrNumber() && c.unicode() < 128)
                name += c;
        TemplateName() = name;
        TemplateMultiInterval() = AMultiInterval ? 1 : 0;
        TemplateRecorderTypeName() = ATypeName;
        // The count of listed templates names an empty description.
        const TNmsTemplateListAccess& access = NmsTemplateListAccess();
        std::vector<TNmsTemplateListEntry> entries;
        int index = 0;
        // A failed read is silent here, as no error string is passed, and TemplateCount() then
        // keeps its earlier value.
        if (access.Read && access.Read(entries, index, nullptr))
            TemplateCount() = static_cast<int>(entries.size());
        return AskTemplateDescription();
    });
}
