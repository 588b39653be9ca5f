#pragma once
// Modal steps for the satellite tag's values dialog (TTagValuesForm).
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

#include "modal_steps.h"
#include "satellite/ui/tag_values_form.h"

// Checks that exactly AAsked are asked for (and, unless AShown is empty,
// that their entries show AShown: a stored entry is shown for correction),
// types ATexts into them in that order and presses AButton.
inline bool EnterTagValues(TTagValuesForm* AForm, const std::vector<TTagUserValue>& AAsked, const QStringList& ATexts,
                           const QStringList& AShown, QDialogButtonBox::StandardButton AButton)
{
    EXPECT_EQ(AForm->findChildren<QLineEdit*>().size(), static_cast<qsizetype>(AAsked.size()));
    for (size_t i = 0; i < AAsked.size(); ++i) {
        QLineEdit* edit = AForm->Edit(AAsked[i]);
        EXPECT_NE(edit, nullptr) << TagUserValueCaption(AAsked[i]).toStdString();
        if (!edit)
            continue;
        if (!AShown.isEmpty()) {
            EXPECT_EQ(edit->text(), AShown.value(static_cast<int>(i)));
        }
        edit->setText(ATexts.value(static_cast<int>(i)));
    }
    AForm->findChild<QDialogButtonBox*>()->button(AButton)->click();
    return true;
}

// OK after typing ATexts; AStaysOpen: an entry is wrong and the dialog stays.
inline ModalSteps::TStep AnswerTagValues(const std::vector<TTagUserValue>& AAsked, const QStringList& ATexts,
                                         bool AStaysOpen = false)
{
    return [=](QWidget* w) {
        auto* form = qobject_cast<TTagValuesForm*>(w);
        if (!form || !EnterTagValues(form, AAsked, ATexts, {}, QDialogButtonBox::Ok))
            return false;
        EXPECT_EQ(form->isVisible(), AStaysOpen);
        return true;
    };
}

// Cancel after typing over the entries, which show AShown.
inline ModalSteps::TStep CancelTagValues(const std::vector<TTagUserValue>& AAsked, const QStringList& AShown)
{
    return [=](QWidget* w) {
        auto* form = qobject_cast<TTagValuesForm*>(w);
        return form && EnterTagValues(form, AAsked, QStringList(static_cast<int>(AAsked.size()), QStringLiteral("999999")),
                                      AShown, QDialogButtonBox::Cancel);
    };
}

// A guard after the expected steps: any further dialog is noted in ASeen
// and closed.
inline ModalSteps::TStep NoFurtherDialog(QStringList* ASeen)
{
    return [ASeen](QWidget* w) {
        *ASeen << w->windowTitle();
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
        else
            w->close();
        return true;
    };
}
