/*
 * Asks for a recorder type in one modal dialog that is kept between calls. Fill stores the offered
 * types and builds the combo entries from the same vector, so a combo index is also an index into
 * FTypes, and Chosen maps the selection back that way. GetRecorderType fills, shows and reads the
 * form in that order; the caller's variable is the preselection going in and the result coming
 * out.
 */
#include "app/ui/new_rec_form.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/recorder_type_list.h"
#include "app/ui/main_form.h"
#include "foundation/current_logger.h"
#include "foundation/general_type.h"

TNewRecForm::TNewRecForm(QWidget* parent) : TMasterForm(parent)
{
    setObjectName(QStringLiteral("NewRecForm"));
    setWindowTitle(ApplicationName(ApplicationType()) + QStringLiteral(" - Select Recorder Type"));

    Label1 = new QLabel(QStringLiteral("Available Recorders:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    RecorderCombo = new QComboBox(this);
    RecorderCombo->setObjectName(QStringLiteral("RecorderCombo"));
    RecorderCombo->setMaxVisibleItems(10);
    RecorderCombo->setMinimumContentsLength(24);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(RecorderCombo);
    layout->addLayout(buttons);
    // The size is fixed while the combo is still empty, so the 24-character minimum above reserves
    // its width; longer entries filled in later do not widen the dialog.
    setFixedSize(sizeHint());
}

void TNewRecForm::Fill(const RArrayOfLoggerType& AValidTypes, TLoggerType ALoggerType)
{
    FTypes = AValidTypes;
    // The form is reused, so the entries of the previous call must go first, or the combo indexes
    // would no longer match FTypes.
    RecorderCombo->clear();
    RecorderCombo->addItems(RecorderTypeEntries(AValidTypes));
    RecorderCombo->setCurrentIndex(RecorderTypeEntryIndex(AValidTypes, ALoggerType));
}

TLoggerType TNewRecForm::Chosen() const
{
    const int i = RecorderCombo->currentIndex();
    // The index is -1 when nothing is selected, as with an empty list. The first type then stands
    // in, or TavikZibboNr when there are no types at all.
    if (i < 0 || i >= static_cast<int>(FTypes.size()))
        return FTypes.empty() ? TavikZibboNr : FTypes.front();
    return FTypes[static_cast<size_t>(i)];
}

bool TNewRecForm::GetRecorderType(TLoggerType& ALoggerType)
{
    RArrayOfLoggerType types;
    const TCurrentLogger& logger = CurrentLogger();
    for (int i = 0; i < logger.ValidTypeCount(); ++i)
        types.push_back(logger.ValidType(i));
    return GetRecorderType(types, ALoggerType);
}

bool TNewRecForm::GetRecorderType(const RArrayOfLoggerType& AValidTypes, TLoggerType& ALoggerType)
{
    // One instance, made on first use and kept for the rest of the run.
    static QPointer<TNewRecForm> form;
    // The QPointer turns null when the form is destroyed with its parent, so a later call makes a
    // new form instead of using a dangling pointer.
    if (!form) {
        form = new TNewRecForm(MainForm());
    }
    form->Fill(AValidTypes, ALoggerType);
    if (form->ShowModal() != QDialog::Accepted)
        return false;
    ALoggerType = form->Chosen();
    return true;
}
