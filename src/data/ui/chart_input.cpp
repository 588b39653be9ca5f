/*
 * Asks for one line of text through a static function object returned by reference; assigning to
 * it replaces the Qt input box.
 */
#include "data/ui/chart_input.h"

#include <QInputDialog>

TInputQueryFn& ChartInputQuery()
{
    static TInputQueryFn fn = [](QWidget* AParent, const QString& ACaption, const QString& APrompt,
                                 QString& AValue) {
        bool ok = false;
        const QString text = QInputDialog::getText(AParent, ACaption, APrompt, QLineEdit::Normal, AValue, &ok);
        if (ok)
            AValue = text;
        return ok;
    };
    return fn;
}
