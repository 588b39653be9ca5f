/*
 * Turns paths, sequence numbers and application types into the folder names, file masks and dialog
 * filters of the view and import items. The functions keep no state between calls and hand back
 * strings, leaving it to the caller to open anything.
 */
#include "app/view_item_files.h"

#include <QDir>
#include <QFileInfo>

#include "app/view_commands.h"
#include "foundation/register_image.h"
#include "foundation/veltara_utils.h"

QString SequenceConversionFolder(const QString& ADataPath, int ASequenceNumber)
{
    // The separator is added when missing, so "C:/Data" and 12 give "C:/Data/12/"; an empty path
    // stays empty and gives the relative "12/".
    QString folder = ADataPath;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QString::number(ASequenceNumber) + QLatin1Char('/');
}

QString PreviousChartMask(int AKind)
{
    return QStringLiteral("*.") + ChartKindExtension(AKind);
}

QString PreviousTextMask(const QString& AExtension)
{
    return QStringLiteral("*") + AExtension;
}

QString RegisterListingBase(const QString& ADataFileName, const QString& ARecorderFileName,
                            const TRegisterImage& ARidImage, const QString& ARecorderName)
{
    if (!ADataFileName.isEmpty())
        return ADataFileName;
    // A short image counts as sequence 0, and 0 becomes 1: for a recorder file in /data and the
    // name X7 the base is /data/1X7.MID.
    int sequence = ARidImage.Size() >= 44 ? ARidImage.Word(43) : 0;
    if (sequence == 0)
        sequence = 1;
    return QFileInfo(ARecorderFileName).absolutePath() + QLatin1Char('/') + QString::number(sequence) +
           ARecorderName + QStringLiteral(".MID");
}

QList<TRegisterListing> RegisterListings(const QString& ABase)
{
    // The base's own extension is replaced; .MDR and .DMD are both paired with the .MDD image.
    auto with = [&](const char* AExt) { return ChangeFileExt(ABase, QLatin1String(AExt)); };
    return {{with(".MET"), with(".MED")},
            {with(".MRT"), with(".MRD")},
            {with(".MDR"), with(".MDD")},
            {with(".DMD"), with(".MDD")}};
}

QString MedFileFilter(const QString& ARecorderName)
{
    return QStringLiteral("MED file(*") + ARecorderName + QStringLiteral(".MED)");
}

namespace {
// Shared by the dialog filter and IsBrowsableTextFile, so a new extension reaches both. Entries
// must be lower case because the suffix is lowered before comparing.
const char* const TextExtensions[] = {"txt", "ini", "cct", "nct", "lmt", "dad",
                                      "fps", "nms", "cat", "rqi", "cqi", "ccd"};
}

QString TextBrowseFilter()
{
    QStringList patterns;
    for (const char* e : TextExtensions)
        patterns << QStringLiteral("*.") + QLatin1String(e);
    return QStringLiteral("Text file(") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

bool IsBrowsableTextFile(const QString& AFileName)
{
    // The suffix is what follows the last dot: "log.old.TXT" counts as txt, and a name without a
    // dot matches nothing.
    const QString ext = QFileInfo(AFileName).suffix().toLower();
    for (const char* e : TextExtensions)
        if (ext == QLatin1String(e))
            return true;
    return false;
}

QString ScreenshotFolder(const QString& AProgramFolder)
{
    return QDir(AProgramFolder).filePath(QStringLiteral("Screenshots"));
}

QString ImportDataFileFilter(TApplicationType AApplication)
{
    // The file dialog matches the patterns without regard to case.
    switch (AApplication) {
    case atOrbanel:
        return QStringLiteral("(*.dat *.dab *.hat *.has *.a90 *.acc *.act)");
    case atGastrel:
        return QStringLiteral("(*.dat *.dab )");
    default:
        return QStringLiteral("(*.dat *.dab *.hat *.has *.a90 *.acc *.act *.tnr *.lit *.stt *.stb *.dax)");
    }
}
