#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/default_meta.h"
#include "foundation/logger_type.h"

namespace {

// The meta lines of a layout text: the pieces between backslashes (an empty
// piece after the last backslash dropped), as the data set splits them.
QStringList MetaLines(const QString& AText)
{
    QStringList lines = AText.split(QLatin1Char('\\'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Axis captions in order.
QStringList AxisCaptions(const QString& AText)
{
    QStringList captions;
    for (const QString& line : MetaLines(AText)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() > 3 && f[1] == QLatin1String("Axis"))
            captions << f[3];
    }
    return captions;
}

// Checks the numbering rules: axis ids 0, 1, 2 ... and series ids 0, 1, 2 ...
// in order of appearance, each series on the axis written last.
void ExpectWellNumbered(const QString& AText)
{
    int axes = 0;
    int series = 0;
    for (const QString& line : MetaLines(AText)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        ASSERT_GE(f.size(), 3) << line.toStdString();
        ASSERT_EQ(f[0], QLatin1String("##")) << line.toStdString();
        if (f[1] == QLatin1String("Axis")) {
            ASSERT_EQ(f.size(), 6) << line.toStdString();
            EXPECT_EQ(f[2].toInt(), axes) << line.toStdString();
            ++axes;
        } else if (f[1] == QLatin1String("Series")) {
            ASSERT_EQ(f.size(), 8) << line.toStdString();
            EXPECT_EQ(f[2].toInt(), series) << line.toStdString();
            EXPECT_EQ(f[5].toInt(), axes - 1) << line.toStdString();
            ++series;
        } else {
            EXPECT_TRUE(f[1].startsWith(QLatin1String("Histogram"))) << line.toStdString();
        }
    }
}

}  // namespace

// Written by hand from the layout rules: temperature axis and series, heart
// rate axis and series, QI axis and series, then the histogram line.
TEST(DefaultMeta, Type25DatGolden)
{
    const QString expected = QStringLiteral(
        "##\tAxis\t0\tTemperature(%Tu)\tclRed\tFalse\\"
        "##\tSeries\t0\tTemp(%Tu)\tclRed\t0\tTemp(%Tu)\t%Td\\"
        "##\tAxis\t1\tHeart rate(bpm)\tclBlue\tFalse\\"
        "##\tSeries\t1\tHeart rate(bpm)\tclBlue\t1\tHR(bpm)\t0\\"
        "##\tAxis\t2\tQI\tclGreen\tFalse\\"
        "##\tSeries\t2\tQI\tclGreen\t2\tQI\t0\\"
        "##\tHistogram Setting\t5");
    ASSERT_EQ(GetChannelMask(TavikTarvoHRTnr, false), 17);
    QString text = QStringLiteral("stale");
    BuildDefaultMetaText(TavikTarvoHRTnr, 17, QStringLiteral("DAT"), text);
    EXPECT_EQ(text, expected);
}

TEST(DefaultMeta, Type25DabByHand)
{
    const QString expected = QStringLiteral(
        "##\tAxis\t0\tTemp-bin\tclRed\tFalse\\"
        "##\tSeries\t0\tTbin\tclRed\t0\tTemp\t0\\"
        "##\tAxis\t1\tHeart rate\tclBlue\tFalse\\"
        "##\tSeries\t1\tHeart rate\tclBlue\t1\tHR\t0\\");
    EXPECT_EQ(DefaultMetaText(TavikTarvoHRTnr, 17, QStringLiteral("DAB")), expected);
}

// Every type and kind: numbered by the rules; empty exactly when the mask has
// no bits (or the kind has no built-in layout).
TEST(DefaultMeta, EveryTypeAndKind)
{
    for (int t = 0; t < LoggerTypeCount; ++t) {
        const auto type = static_cast<TLoggerType>(t);
        for (bool subType : {false, true}) {
            const uint16_t mask = GetChannelMask(type, subType);
            for (const char* ext : {"DAT", "DAB", "BPD", "ONL", "CDAT", "TNR", ""}) {
                SCOPED_TRACE(testing::Message() << "type " << t << " sub " << subType << " " << ext);
                const QString text = DefaultMetaText(type, mask, QString::fromLatin1(ext));
                const bool builtIn = qstrcmp(ext, "DAT") == 0 || qstrcmp(ext, "DAB") == 0;
                EXPECT_EQ(text.isEmpty(), !builtIn || mask == 0);
                ExpectWellNumbered(text);
            }
        }
    }
}

TEST(DefaultMeta, TiltTypeBlocks)
{
    ASSERT_EQ(GetChannelMask(TavikTiltNr, false), 579);
    // The roll bit has no raw block.
    EXPECT_EQ(AxisCaptions(DefaultMetaText(TavikTiltNr, 579, QStringLiteral("DAB"))),
              (QStringList{"Temp-bin", "Press-bin", "Tilt-bin"}));
    const QString dat = DefaultMetaText(TavikTiltNr, 579, QStringLiteral("DAT"));
    EXPECT_EQ(AxisCaptions(dat), (QStringList{"Temperature(%Tu)", "%Pc(%Pu)", QString::fromUtf8("Angle(\u00B0)"),
                                              "EAL", QString::fromUtf8("Roll(\u00B0)")}));
    EXPECT_FALSE(dat.contains(QLatin1String("Histogram")));
    EXPECT_TRUE(dat.endsWith(QString::fromUtf8("##\tSeries\t6\tRoll(\u00B0)\t$00404080\t4\tRoll(\u00B0)\t%Ad\\")));
}

TEST(DefaultMeta, MagneticTypeEndsWithRollHistogram)
{
    ASSERT_EQ(GetChannelMask(TavikMagneticNr, false), 707);
    const QString dat = DefaultMetaText(TavikMagneticNr, 707, QStringLiteral("DAT"));
    EXPECT_TRUE(dat.endsWith(QString::fromUtf8("\t%Ad\\##\tHistogram setting\t1")));
    // The same mask under another type has no histogram line.
    EXPECT_FALSE(DefaultMetaText(TavikGeoMagNr, 707, QStringLiteral("DAT")).contains(QLatin1String("Histogram")));
}

TEST(DefaultMeta, SalinityBlockHasThreeAxes)
{
    const QString text = DefaultMetaText(TavikCTDNr, cmTemperature | cmSalinity, QStringLiteral("DAT"));
    EXPECT_EQ(AxisCaptions(text),
              (QStringList{"Temperature(%Tu)", "Salinity(psu)", "Conductivity(mS/cm)", "Sound Velocity(m/sec)"}));
    EXPECT_TRUE(text.contains(QLatin1String("##\tSeries\t3\tSound Velocity(m/sec)\t$00404080\t3\tVelocity(m/sec)\t%Vd\\")));
}

TEST(DefaultMeta, ExtensionCaseAndUnknownKinds)
{
    EXPECT_EQ(DefaultMetaText(TavikTarvoNr, 3, QStringLiteral("dat")), DefaultMetaText(TavikTarvoNr, 3, QStringLiteral("DAT")));
    EXPECT_TRUE(DefaultMetaText(TavikTarvoNr, 3, QStringLiteral("CDAT")).isEmpty());
    EXPECT_TRUE(DefaultMetaText(TavikTarvoNr, 3, QStringLiteral("ONL")).isEmpty());
    EXPECT_TRUE(DefaultMetaText(TavikKestoActivityNr, 0, QStringLiteral("DAT")).isEmpty());
}

// A block after the heart block (no catalogue mask does this) still splits
// into separate lines.
TEST(DefaultMeta, LineAfterHistogramStaysSeparate)
{
    const QString text = DefaultMetaText(TavikBirdNr, cmHeartRate | cmLight, QStringLiteral("DAT"));
    const QStringList lines = MetaLines(text);
    EXPECT_TRUE(lines.contains(QStringLiteral("##\tHistogram Setting\t5")));
    EXPECT_TRUE(lines.contains(QStringLiteral("##\tAxis\t2\tLight(%LuL)\tclBlack\tFalse")));
    ExpectWellNumbered(text);
}
