/*
 * Checks a name typed by the user and flattens a description. The name is tested for forbidden
 * characters and for a group file already on disk; an empty message means it passed.
 */
#include "data/new_group_rules.h"

#include <QFileInfo>
#include <algorithm>

#include "data/logger_group.h"

QString NewGroupForbiddenChars()
{
    return QStringLiteral("\"*/:<>?\\|");
}

QString InvalidNameCharsMessage(const QString& AName, const QString& ALabel, const QString& AInvalidChars)
{
    const bool found = std::any_of(AName.cbegin(), AName.cend(), [&](QChar c) {
        return c.unicode() <= 255 && AInvalidChars.contains(c);
    });
    if (!found)
        return QString();
    QString sorted = AInvalidChars;
    std::sort(sorted.begin(), sorted.end());
    QString message = QStringLiteral("The ") + ALabel + QStringLiteral(" field cannot contain the following characters: ");
    for (int i = 0; i < sorted.size(); ++i) {
        // Sorting put equal characters side by side, so "/:/" is listed as "/ : ".
        if (i > 0 && sorted[i] == sorted[i - 1])
            continue;
        message += sorted[i];
        message += QLatin1Char(' ');
    }
    return message;
}

QString DescriptionToOneLine(const QString& AText)
{
    QString out;
    out.reserve(AText.size());
    bool inBreak = false;
    for (const QChar c : AText) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // Only the first character of a break writes the sign, so "a", CR, LF, CR, LF, "b"
            // becomes "a¬b".
            if (!inBreak)
                out += QChar(0x00AC);
            inBreak = true;
        } else {
            out += c;
            inBreak = false;
        }
    }
    return out;
}

bool GroupFileExists(const QString& AName)
{
    return QFileInfo::exists(GroupFilePath(AName));
}
