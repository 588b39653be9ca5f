#pragma once
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "test_support.h"

// A golden settings file of tests/fixtures/settings_files as lines, with
// {DIR} standing for the program folder of the test.
inline QStringList GoldenLines(const QString& name, const QString& dir)
{
    QString text = QString::fromLatin1(ReadAll(FixturePath(QStringLiteral("settings_files/") + name)));
    text.replace(QStringLiteral("{DIR}"), dir);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The lines of a written settings file; every line must end in CR LF.
inline QStringList WrittenLines(const QString& path)
{
    const QByteArray bytes = ReadAll(path);
    EXPECT_TRUE(bytes.endsWith("\r\n")) << path.toStdString();
    QString text = QString::fromLatin1(bytes);
    EXPECT_EQ(text.count(QLatin1Char('\n')), text.count(QStringLiteral("\r\n"))) << "bare LF in " << path.toStdString();
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Compares line by line and reports the first difference.
inline void ExpectSameLines(const QStringList& expected, const QStringList& actual)
{
    const int n = std::min(expected.size(), actual.size());
    for (int i = 0; i < n; ++i)
        if (expected[i] != actual[i]) {
            ADD_FAILURE() << "line " << i + 1 << ": expected \"" << expected[i].toStdString() << "\", got \""
                          << actual[i].toStdString() << "\"";
            return;
        }
    EXPECT_EQ(expected.size(), actual.size()) << "first extra line: "
                                              << (expected.size() > n ? expected[n] : actual[n]).toStdString();
}

inline void WriteText(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}
