#include "app/convert_directory.h"

#include <QSet>

namespace {

QString Upper(const QString& s)
{
    return s.toUpper();
}

}  // namespace

TConvertDirectoryPlan PlanDirectoryConversion(const QStringList& AFileNames, bool AViewOld)
{
    TConvertDirectoryPlan plan;
    QSet<QString> present;
    for (const QString& f : AFileNames)
        present.insert(Upper(f));
    for (const QString& rid : AFileNames) {
        if (!rid.endsWith(QLatin1String(".RID"), Qt::CaseInsensitive))
            continue;
        const QString base = rid.left(rid.size() - 4);
        const QString midTail = Upper(base) + QStringLiteral(".MID");
        int best = -1;
        QString bestMid;
        for (const QString& mid : AFileNames) {
            const QString upper = Upper(mid);
            if (!upper.endsWith(midTail))
                continue;
            const QString stem = upper.left(upper.size() - 4);
            if (!present.contains(stem + QStringLiteral(".DAD")))
                continue;  // no dump: nothing to convert
            const QString prefix = mid.left(mid.size() - rid.size());
            bool ok = false;
            const int n = prefix.toInt(&ok);
            if (!ok) {
                plan.Error = QStringLiteral("'%1' is not a valid integer value (measurement file %2)").arg(prefix, mid);
                return plan;
            }
            if (n > best) {
                best = n;
                bestMid = mid;
            }
        }
        if (best < 0)
            continue;
        TConvertDirectoryItem item;
        item.RidFile = rid;
        item.MidFile = bestMid;
        item.Sequence = best;
        const QString stem = bestMid.left(bestMid.size() - 4);
        item.DatFile = stem + QStringLiteral(".DAT");
        item.DabFile = stem + QStringLiteral(".DAB");
        const bool converted = present.contains(Upper(item.DabFile));
        if (converted && !AViewOld)
            continue;  // converted before
        item.Reconvert = !converted;
        plan.Items.push_back(item);
    }
    return plan;
}
