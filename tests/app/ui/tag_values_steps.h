#pragma once
// Modal steps for the satellite tag's values dialog (TTagValuesForm).
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <vector>

#include "modal_steps.h"
#include "satellite/ui/tag_values_form.h"

// Checks that exactly AAsked are asked for, types ATexts into them in that
// order and presses OK; AStaysOpen: an entry is wrong and the dialog stays.
inline ModalSteps::TStep AnswerTagValues(const std::vector<TTagUserValue>& AAsked, const QStringList& ATexts,
                                         bool AStaysOpen = false)
{
    return [=](QWidget* w) {
        auto* form = qobject_cast<TTagValuesForm*>(w);
        if (!form)
            return false;
        EXPECT_EQ(form->findChildren<QLineEdit*>().size(), static_cast<qsizetype>(AAsked.size()));
        for (size_t i = 0; i < AAsked.size(); ++i) {
            QLineEdit* edit = form->Edit(AAsked[i]);
            EXPECT_NE(edit, nullptr) << TagUserValueCaption(AAsked[i]).toStdString();
            if (edit)
                edit->setText(ATexts.value(static_cast<int>(i)));
        }
        form->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(form->isVisible(), AStaysOpen);
        return true;
    };
}

// Checks what the entries of AAsked show (a stored entry is shown for
// correction), types over them and presses Cancel.
inline ModalSteps::TStep CancelTagValues(const std::vector<TTagUserValue>& AAsked, const QStringList& AShown)
{
    return [=](QWidget* w) {
        auto* form = qobject_cast<TTagValuesForm*>(w);
        if (!form)
            return false;
        EXPECT_EQ(form->findChildren<QLineEdit*>().size(), static_cast<qsizetype>(AAsked.size()));
        for (size_t i = 0; i < AAsked.size(); ++i) {
            QLineEdit* edit = form->Edit(AAsked[i]);
            EXPECT_NE(edit, nullptr) << TagUserValueCaption(AAsked[i]).toStdString();
            if (edit) {
                EXPECT_EQ(edit->text(), AShown.value(static_cast<int>(i)));
                edit->setText(QStringLiteral("999999"));
            }
        }
        form->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        return true;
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
