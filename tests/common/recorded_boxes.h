#pragma once
#include <QString>
#include <QStringList>

#include "foundation/message_box.h"

// Every box is answered OK and kept as "caption|text".
class TRecordedBoxes : public IMessageBoxPresenter {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int) override
    {
        Shown << caption + QLatin1Char('|') + text;
        return IDOK;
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
    QStringList Shown;
};
