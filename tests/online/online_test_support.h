#pragma once
#include <QFile>
#include <QString>
#include <QStringList>

// The lines of a text file of a run (CR LF ends), or "<missing>".
inline QStringList RunFileLines(const QString& APath)
{
    QFile f(APath);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
