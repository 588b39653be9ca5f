/*
 * Lists the stored design templates that suit a chart and loads, saves or deletes them; a second,
 * smaller dialog asks for the description when saving. Prepare keeps the chart, its type and its
 * channel count, and the last two give the base name by which templates are listed and named. The
 * button handlers then work on the selected name inside TemplatePath. FBottomPrefix goes along to
 * the calls that read and write descriptions, and Execute gives it back to the caller at the end.
 */
#include "data/ui/chart_templates_dialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/message_box.h"
#include "foundation/text_codec.h"

// ---- TChartTemplateSaveDialog1

TChartTemplateSaveDialog1::TChartTemplateSaveDialog1(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Save Template Dialog"));
    auto* layout = new QVBoxLayout(this);
    TemplateGroupBox = new QGroupBox(QStringLiteral("Template Description"), this);
    auto* box = new QVBoxLayout(TemplateGroupBox);
    TemplateNameLabel = new QLabel(QStringLiteral("Template:"), TemplateGroupBox);
    box->addWidget(TemplateNameLabel);
    box->addWidget(new QLabel(QStringLiteral("Description:"), TemplateGroupBox));
    DescriptionInputEdit = new QLineEdit(TemplateGroupBox);
    DescriptionInputEdit->setMinimumWidth(300);
    box->addWidget(DescriptionInputEdit);
    layout->addWidget(TemplateGroupBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setDefault(true);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TChartTemplateSaveDialog1* TChartTemplateSaveDialog1::Instance()
{
    // Destroying the parent window destroys the dialog too; the QPointer is then null and a new
    // dialog is made.
    static QPointer<TChartTemplateSaveDialog1> instance;
    if (!instance)
        instance = new TChartTemplateSaveDialog1(QApplication::activeWindow());
    return instance;
}

// The dialog is reused, so the text of the previous save is cleared first. On Cancel ADescription
// keeps its value; an empty description is accepted.
bool TChartTemplateSaveDialog1::Execute(const QString& ATemplateName, QString& ADescription)
{
    TChartTemplateSaveDialog1* d = Instance();
    d->DescriptionInputEdit->clear();
    d->TemplateNameLabel->setText(QStringLiteral("Template: ") + ATemplateName);
    if (d->ShowModal() != QDialog::Accepted)
        return false;
    ADescription = d->DescriptionInputEdit->text();
    return true;
}

// ---- TGMTChartTemplates

TGMTChartTemplates::TGMTChartTemplates(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Chart Graphical Templates"));
    auto* layout = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral("Available Templates"), this);
    auto* box = new QVBoxLayout(GroupBox1);
    TemplateListBox = new QListWidget(GroupBox1);
    box->addWidget(TemplateListBox);
    DescriptionLabel = new QLabel(QStringLiteral("Description:"), GroupBox1);
    DescriptionLabel->setWordWrap(true);
    box->addWidget(DescriptionLabel);
    layout->addWidget(GroupBox1);
    auto* buttons = new QHBoxLayout;
    LoadButton = new QPushButton(QStringLiteral("Load"), this);
    LoadButton->setToolTip(QStringLiteral("Loads the selected template"));
    SaveButton = new QPushButton(QStringLiteral("Save"), this);
    DeleteButton = new QPushButton(QStringLiteral("Delete"), this);
    DeleteButton->setToolTip(QStringLiteral("Deletes the selected template"));
    Button1 = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* b : {LoadButton, SaveButton, DeleteButton, Button1})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    // The selection signal follows the keyboard as well as the mouse.
    connect(TemplateListBox, &QListWidget::itemSelectionChanged, this, [this] { TemplateListBoxClick(); });
    connect(LoadButton, &QPushButton::clicked, this, [this] { LoadButtonClick(); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

TGMTChartTemplates* TGMTChartTemplates::Instance()
{
    static QPointer<TGMTChartTemplates> instance;
    if (!instance)
        instance = new TGMTChartTemplates(QApplication::activeWindow());
    return instance;
}

// Runs the dialog for one chart. The prefix is copied back however the dialog was closed, and the
// chart pointer is dropped so that the shared dialog does not hold on to it.
void TGMTChartTemplates::Execute(IChartDesignTarget& AChart, TLoggerType AType, int ANrOfChannels,
                                 QString& ABottomPrefix)
{
    TGMTChartTemplates* d = Instance();
    d->Prepare(AChart, AType, ANrOfChannels, ABottomPrefix);
    d->ShowModal();
    ABottomPrefix = d->FBottomPrefix;
    d->FChart = nullptr;
}

// The list is filled before the buttons and the description are updated, since both depend on what
// is selected in it.
void TGMTChartTemplates::Prepare(IChartDesignTarget& AChart, TLoggerType AType, int ANrOfChannels,
                                 const QString& ABottomPrefix)
{
    FChart = &AChart;
    GrRecTypeNr = AType;
    FNrOfChannels = ANrOfChannels;
    FBottomPrefix = ABottomPrefix;
    TemplateListBox->clearSelection();
    UpdateTemplateList();
    UpdateButtons();
    UpdateDescription();
}

// An empty string means that nothing is selected; the callers test for that.
QString TGMTChartTemplates::SelectedName() const
{
    const QList<QListWidgetItem*> items = TemplateListBox->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

// Looks up the folder and builds the base name anew at each call, so the list follows the type and
// channel count given to Prepare. Refilling drops the selection.
void TGMTChartTemplates::UpdateTemplateList()
{
    TemplatePath = ChartTemplateFolder();
    TemplateListBox->clear();
    TemplateListBox->addItems(ChartTemplateList(TemplatePath, ChartTemplateBaseName(GrRecTypeNr, FNrOfChannels)));
}

void TGMTChartTemplates::UpdateDescription()
{
    const QString name = SelectedName();
    QString description;
    if (!name.isEmpty()) {
        try {
            ReadChartTemplateDescription(TemplatePath + QLatin1Char('/') + ChartTemplateDescName(name), description,
                                         FBottomPrefix);
        } catch (const EFileError& e) {
            // A description that cannot be read is shown as empty, without a message; clearing
            // removes anything read before the failure.
            description.clear();
        }
    }
    DescriptionLabel->setText(QStringLiteral("Description: ") + description);
}

// Load and Delete need a selected template. Save does not, as it makes a new name, so it is left
// enabled.
void TGMTChartTemplates::UpdateButtons()
{
    const bool selected = !SelectedName().isEmpty();
    LoadButton->setEnabled(selected);
    DeleteButton->setEnabled(selected);
}

void TGMTChartTemplates::TemplateListBoxClick()
{
    UpdateDescription();
    UpdateButtons();
}

// The file is read into a local design first, so a template that fails to read leaves the chart
// and its zoom as they were.
void TGMTChartTemplates::LoadButtonClick()
{
    const QString name = SelectedName();
    if (name.isEmpty() || !FChart)
        return;
    TChartDesign design;
    QString error;
    if (!ReadChartDesign(TemplatePath + QLatin1Char('/') + name, design, error)) {
        ThreadSafeMessageBox(windowTitle(), error, MB_OK | MB_ICONERROR);
        return;
    }
    FChart->UndoChartZoom();
    FChart->ApplyChartDesign(design);
    UpdateButtons();
}

// The name is found before the question, so the dialog can show it; the user enters only the
// description. Cancelling there writes nothing.
void TGMTChartTemplates::SaveButtonClick()
{
    if (!FChart)
        return;
    TemplatePath = ChartTemplateFolder();
    const QString name = NextChartTemplateName(TemplatePath, ChartTemplateBaseName(GrRecTypeNr, FNrOfChannels));
    QString description;
    if (!TChartTemplateSaveDialog1::Execute(name, description))
        return;
    try {
        // Two files make up a template: the design under its name and the description under a name
        // derived from it.
        WriteChartDesign(TemplatePath + QLatin1Char('/') + name, FChart->ChartDesign());
        WriteChartTemplateDescription(TemplatePath + QLatin1Char('/') + ChartTemplateDescName(name), description,
                                      FBottomPrefix);
    } catch (const EFileError& e) {
        ThreadSafeMessageBox(windowTitle(), e.Message(), MB_OK | MB_ICONERROR);
    }
    // Done after an error as well, because the design may already be on disk when writing the
    // description fails.
    UpdateTemplateList();
}

// Asks before deleting anything. DeleteChartTemplate returns the names it could not remove, and
// each gets its own message.
void TGMTChartTemplates::DeleteButtonClick()
{
    const QString name = SelectedName();
    if (name.isEmpty())
        return;
    if (ThreadSafeMessageBox(windowTitle(), QStringLiteral("Are you sure you want to delete ") + name + QStringLiteral(" ?"),
                             MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    for (const QString& failed : DeleteChartTemplate(TemplatePath, name))
        ThreadSafeMessageBox(windowTitle(), QStringLiteral("Unable to delete ") + failed, MB_OK | MB_ICONWARNING);
    // The refill comes first: the selection is gone afterwards, so the description empties and
    // Load and Delete are disabled.
    UpdateTemplateList();
    UpdateDescription();
    UpdateButtons();
}
