/*
 * Derives from a file name the key that decides which files share a window, using the extension
 * under atKestrova and the base name otherwise.
 */
#include "data/window_key.h"

#include "foundation/general_type.h"

QString GetWindowKey(const QString& AFileName)
{
    // Both separators: paths handed over from a Windows machine keep theirs.
    const qsizetype slash = std::max(AFileName.lastIndexOf(QLatin1Char('/')), AFileName.lastIndexOf(QLatin1Char('\\')));
    const QString name = AFileName.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString key;
    if (ApplicationType() == atKestrova)
        key = dot >= 0 ? name.mid(dot).toUpper() : QString();
    else
        key = dot >= 0 ? name.left(dot) : name;
    // Drops whatever precedes the first capital A to Z: "07KAB.txt" gives "KAB", and under
    // atKestrova "x.a12" becomes ".A12" and then "A12". Without such a letter the key is returned
    // whole.
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            return key.mid(i);
    }
    return key;
}
