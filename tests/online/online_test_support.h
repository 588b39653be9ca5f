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

// The data reader reads a file a run wrote with all its ARows rows and
// nothing to say; an error it raises fails the test.
#include <gtest/gtest.h>

#include <memory>

#include "data/data_set.h"
#include "foundation/veltara_utils.h"

inline void ExpectReadsBackWhole(const QString& APath, int ARows)
{
    SCOPED_TRACE(APath.toStdString());
    std::unique_ptr<TData> data;
    try {
        data = TData::CreateFromFile(APath);
    } catch (const EFileError& e) {
        FAIL() << "refused: " << e.Message().toStdString();
    } catch (const EConvertError& e) {
        FAIL() << "refused: " << e.Message().toStdString();
    }
    EXPECT_EQ(data->DataCount2(), ARows);
    EXPECT_EQ(data->ReadWarning(), QString());
}
