/*
 * Small helpers that keep no state between calls, so the after-test evaluators can use them in any
 * order: they read a file's lines, drop its header, list a folder, look up a text and pad it.
 */
#include "aftertest/after_test_services.h"

#include <QDir>

#include "foundation/text_codec.h"

QStringList TReadFile::ReadFile(const QString& aFile)
{
    return ReadTextFileLines(aFile);
}

QStringList TRemoveHeaderData::RemoveHeaderData(const QStringList& aData)
{
    for (int i = 0; i < aData.size(); ++i)
        if (aData[i].startsWith(QLatin1Char('1')))
            return aData.mid(i);
    return QStringList();
}

QStringList TSearchFolder::GetFiles(const QString& aFolder, const QString& aExtension)
{
    QStringList files;
    const QDir dir(aFolder);
    // Hidden and system files are listed too, since QDir leaves them out unless asked; subfolders
    // are not.
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*.") + aExtension}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : entries)
        files << aFolder + QLatin1Char('/') + f.fileName();
    return files;
}

int TStringIndex::GetIndex(const QString& aString, const QStringList& aCases) const
{
    for (int i = 0; i < aCases.size(); ++i)
        if (aCases[i].compare(aString, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TGetPadding::GetPadding(const QString& aValue, int aWidth) const
{
    return aValue.size() >= aWidth ? aValue : aValue + QString(aWidth - aValue.size(), QLatin1Char(' '));
}
