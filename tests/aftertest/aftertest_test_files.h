#pragma once
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

// Writes a small input file of a test; returns its path.
inline QString WriteTestFile(const QString& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    return path;
}
