#include <gtest/gtest.h>

#include <QFile>

#include "conversion/reconversion_thread.h"
#include "test_support.h"

namespace {

TEST(DatFileDataTest, LastMeasurementNumberFromTheTail)
{
    const QString dir = MakeTempDir(QStringLiteral("dat_tail"));
    struct TCase {
        const char* Name;
        QByteArray Content;
        int Expected;
    } cases[] = {
        {"short file: second line", "#1\tx\r\n7\t01.03.2026 12:00:00\t1.0\r\n", 7},
        {"no line feed", "12\t01.03.2026", 0},
        {"second piece no number", "#1\r\n#2\tx\r\n", 0},
        {"missing", QByteArray(), 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir + QStringLiteral("/f.DAT");
        QFile::remove(path);
        if (!c.Content.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.Content);
        }
        EXPECT_EQ(TDatFileData::GetNumberOfMeasurements(path), c.Expected);
    }
    // A long file: the tail starts inside a row; the first whole row of the
    // tail gives the number.
    QByteArray rows;
    for (int n = 1; n <= 40; ++n)
        rows += QByteArray::number(n) + "\t01.03.2026 12:00:00\t1.000\r\n";
    QFile f(dir + QStringLiteral("/long.DAT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(rows);
    f.close();
    // Rows 10..40 are 28 bytes: the last 200 bytes begin inside row 34, so
    // row 35 is the first whole one.
    EXPECT_EQ(TDatFileData::GetNumberOfMeasurements(f.fileName()), 35);
}

}  // namespace
