/*
 * Converts a folder in two steps: a plan made from the file names alone, then the opening,
 * reconversion and display of each planned item through the caller's seams. The plan is all that
 * passes between them. Items planned before an error are still processed, and the error is
 * reported after them.
 */
#include "app/convert_directory.h"

#include <QDir>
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
    // Holds upper-case names, so each lookup must be made in upper case too.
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
            // .RID and .MID are equally long, so the difference in size is the number in front:
            // 12AB.MID against AB.RID leaves "12". A plain AB.MID leaves an empty text, which
            // toInt refuses.
            const QString prefix = mid.left(mid.size() - rid.size());
            bool ok = false;
            const int n = prefix.toInt(&ok);
            if (!ok) {
                plan.Error = QStringLiteral("'%1' is not a valid integer value (measurement file %2)").arg(prefix, mid);
                return plan;
            }
            // Compared as numbers, so 10 beats 9. Starting from -1 lets a measurement numbered 0
            // count.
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
        // Only the newest measurement is looked at: once it has its .DAB, the recorder is left out
        // even if an older one has none.
        if (converted && !AViewOld)
            continue;  // converted before
        item.Reconvert = !converted;
        plan.Items.push_back(item);
    }
    return plan;
}

bool ConvertDirectory(const QString& APath, const TConvertDirectoryOptions& AOptions,
                      const TConvertDirectorySeams& ASeams)
{
    const QDir dir(APath);
    // Any attributes: hidden and system files count too.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    const TConvertDirectoryPlan plan = PlanDirectoryConversion(names, AOptions.ViewOld);
    for (const TConvertDirectoryItem& item : plan.Items) {
        // An unbound OpenMeasurement counts as a refusal, since the later steps work on the
        // measurement it opens.
        if (!ASeams.OpenMeasurement
            || !ASeams.OpenMeasurement(dir.filePath(item.RidFile), dir.filePath(item.MidFile)))
            continue;  // refused: the open has said why
        if (item.Reconvert && ASeams.Reconvert)
            ASeams.Reconvert();
        if (AOptions.ViewDAT && ASeams.ViewData)
            ASeams.ViewData(dir.filePath(item.DatFile), 1);
        if (AOptions.ViewDAB && ASeams.ViewData)
            ASeams.ViewData(dir.filePath(item.DabFile), 4);
    }
    if (plan.Error.isEmpty())
        return true;
    if (ASeams.Error)
        ASeams.Error(plan.Error);
    return false;
}
