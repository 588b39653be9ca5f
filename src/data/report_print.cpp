/*
 * Prepares window text for printing; CRs go first, so CR LF tab loses its tab.
 */
#include "data/report_print.h"

QString ReportPrintText(const QString& AWindowText)
{
    QString text = AWindowText;
    text.remove(QLatin1Char('\r'));
    text.replace(QStringLiteral("\n\t"), QStringLiteral("\n"));
    if (text.startsWith(QLatin1Char('\t')))
        text.remove(0, 1);
    return text;
}
