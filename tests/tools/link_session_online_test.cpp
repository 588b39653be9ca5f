// link_session online: the online run of the chart frame without a window,
// against the simulated recorder in a separate process.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "foundation/logger_type.h"
#include "recorder_sim.h"

namespace {

// The lines of a CR LF text file, without the empty piece that split leaves after the final line
// end. An empty file gives an empty list and a file that cannot be opened gives "<missing>", so a
// test can tell the two apart.
QStringList Lines(const QString& APath)
{
    QFile f(APath);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Three readings of a Tarvo (bins 2000, 2100, 2200): the raw file packs the
// first with an empty slot and the second and third together; the raw set
// holds the bins; a recorder that stops answering ends the run with the
// message.
TEST(LinkSessionOnline, ReadingsOfATarvoAndAReadingThatFails)
{
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        recsim::RecorderConfig c;
        c.type = TavikTarvoNr;
        c.serial = 1234;
        c.pacing = false;
        QByteArray image = recsim::RecorderSim::BuildImage(c);
        // Register 45 holds the PC-connection state; 2 is the value a complete retrieval leaves.
        // The byte is changed after BuildImage, so the image CRC has to be made again.
        image[45 - 1] = 2;
        c.image = image;
        c.fixImageCrc = true;
        c.liveSamples[2] = {{2000}, {2100}, {2200}};
        // The fault hits the command of the readings and not the connect, so the run gets as far
        // as its first Tick.
        if (failing)
            c.faults.push_back(recsim::Fault{recsim::FaultKind::NoEcho, 2, recsim::Always, -1});
        recsim::RecorderSim sim(c);
        QString error;
        ASSERT_TRUE(sim.start(&error)) << error.toStdString();
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out"));
        QProcess p;
        p.start(QStringLiteral(LINK_SESSION_PROGRAM),
                {QStringLiteral("--port"), sim.slavePath(), QStringLiteral("--type"), QStringLiteral("2"),
                 QStringLiteral("--home"), dir.filePath(QStringLiteral("home")), QStringLiteral("online"),
                 QStringLiteral("--out"), out, QStringLiteral("--readings"), QStringLiteral("3"),
                 QStringLiteral("--interval"), QStringLiteral("10")});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString stdOut = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
        sim.stop();
        if (failing) {
            EXPECT_EQ(p.exitCode(), 1) << stdOut.toStdString();
            EXPECT_TRUE(stdErr.contains(QStringLiteral("Online measurements are discontinued"))) << stdErr.toStdString();
            // The file has to exist and be empty: the run had created it, but no reading arrived
            // to be packed.
            EXPECT_EQ(Lines(out + QStringLiteral("/0M1234.DAD")), QStringList());
            continue;
        }
        ASSERT_EQ(p.exitCode(), 0) << stdOut.toStdString() << stdErr.toStdString();
        EXPECT_TRUE(stdOut.contains(QStringLiteral("Reading 3: 2200\n"))) << stdOut.toStdString();
        // Two readings share three bytes: the low byte of the later one, the low byte of the
        // earlier one, then the upper four bits of both, the later one's in the lower half. 2100
        // is 0x834 and 2200 is 0x898, which gives 0x98, 0x34, 0x88, or 152, 52, 136. 2000 is 0x7D0
        // beside an empty slot: 208, 0, 7.
        EXPECT_EQ(Lines(out + QStringLiteral("/0M1234.DAD")), (QStringList{"208", "0", "7", "152", "52", "136"}));
        QStringList bins;
        bool data = false;
        // Rows count from the line after "#D". The second column is left out, so a row with 1,
        // some text and 2000 is compared as "1 2000".
        for (const QString& l : Lines(out + QStringLiteral("/0M1234.ONB"))) {
            if (data)
                bins << l.section(QLatin1Char('\t'), 0, 0) + QLatin1Char(' ') + l.section(QLatin1Char('\t'), 2);
            else
                data = l.startsWith(QStringLiteral("#D"));
        }
        EXPECT_EQ(bins, (QStringList{"1 2000", "2 2100", "3 2200"}));
    }
}

}  // namespace
