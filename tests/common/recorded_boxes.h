#pragma once
#include <QString>
#include <QList>
#include <QStringList>
#include <utility>

#include "foundation/message_box.h"

// Every box is answered with Answer (OK unless the test says otherwise) and
// kept as its caption, Separator and text, its type (buttons and icon) in
// Types.
class TRecordedBoxes : public IMessageBoxPresenter {
public:
    explicit TRecordedBoxes(QString ASeparator = QStringLiteral("|")) : Separator(std::move(ASeparator)) {}
    int ShowMessageBox(const QString& caption, const QString& text, int type) override
    {
        Shown << caption + Separator + text;
        Types << type;
        return Answer;
    }
    void ShowTimedNotice(const QString&, int) override {}
    // Whether a box so far holds AText in its caption or text.
    bool Contains(const QString& AText) const
    {
        for (const QString& s : Shown)
            if (s.contains(AText))
                return true;
        return false;
    }
    int Answer = IDOK;
    QString Separator;
    QStringList Shown;
    QList<int> Types;
};
