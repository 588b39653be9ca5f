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
    QStringList Shown;
};
