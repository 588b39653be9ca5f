/*
 * Checks how templates with unit placeholders and built-in layouts become the axes and series of a
 * TData. One path starts from the current recorder: InitDataFromTemplate picks its template, fills
 * in the units and sets up an empty data set. The other goes through the Legacy helper, which has
 * a data set write default meta lines from a trend number and a channel table and then applies
 * them. Units and the current recorder are global, so each test sets them before it builds
 * anything, and the fixture resets them around it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "data/meta_template.h"
#include "foundation/current_logger.h"
#include "foundation/default_meta.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_files_setup.h"
#include "foundation/veltara_utils.h"

namespace {
// The current recorder is created after the reset and is given every type number, so a test can
// switch it to whichever type it needs.
class MetaTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        RArrayOfLoggerType all;
        for (int t = 0; t < LoggerTypeCount; ++t)
            all.push_back(static_cast<TLoggerType>(t));
        CreateCurrentLogger(all);
    }
    void TearDown() override { ResetGlobals(); }
};

// One entry per series, holding the number of its axis: 0, 1, 2, 2 means that the third and fourth
// series share axis 2.
std::vector<int> AxisIds(const TData& d)
{
    std::vector<int> ids;
    for (int k = 0; k < d.SeriesInfoCount(); ++k)
        ids.push_back(d.GetSeries(k).FAxisID);
    return ids;
}

QStringList AxisCaptions(const TData& d)
{
    QStringList c;
    for (int k = 0; k < d.AxesCount(); ++k)
        c << d.GetAxis(k).FCaption;
    return c;
}

// A channel table whose captions tell the channel apart.
TChTType NumberedChannels()
{
    TChTType ch = DefaultChannelTable();
    // C and T get different texts, so a test can also see which of the two captions a layout used.
    for (int k = 0; k < 9; ++k) {
        ch[k].C = QStringLiteral("Ch%1").arg(k + 1);
        ch[k].T = QStringLiteral("T%1").arg(k + 1);
    }
    return ch;
}

void Legacy(TData& d, TLoggerType type, int trend, int channels, bool layout, int histogram = 1,
            const TChTType& ch = DefaultChannelTable())
{
    d.Legacy(QStringLiteral("Cap"), QStringLiteral("Sub"), type, 3, 1234, trend, ch, channels, histogram, layout,
             false, false, QString(), QString(), QString(), QString());
    // The data set is both source and target: its own meta lines are read back into its axes and
    // series.
    d.ApplyMeta(d);
}
}  // namespace

TEST_F(MetaTemplateTest, UnitPlaceholders)
{
    PressureUnits() = TUnitsP{eMeter, 1};
    // In metres, pressure is called Depth and %Pi is True, the value that ends up as the axis'
    // last flag. The doubled backslash is one character, the separator between meta lines.
    EXPECT_EQ(FillUnitPlaceholders(QStringLiteral("\t%Pc(%Pu)\tclBlue\t%Pi\\")),
              QStringLiteral("\tDepth(m)\tclBlue\tTrue\\"));

    TempUnits() = TUnitsT{eFahrenheit, 2};
    InnerTempUnits() = TUnitsTi{eCelsius, 1};
    PressureUnits() = TUnitsP{ePSI, 3};
    SalinityUnits() = TUnitsS{4, 5};
    LightUnits() = TUnitsL{eFootCandle, 6};
    CompassUnits() = TUnitsPR{e16Points, 2};
    LoadCellUnits() = TUnitsLC{ePound, 1};
    SoundVelocityUnits() = TUnitsV{3};
    // Some placeholders begin alike, such as %Tu and %Tiu or %Ld, %LuS and %LCd, and must not be
    // taken for each other. %Tu stands at both ends to show that repeated ones are filled too.
    EXPECT_EQ(FillUnitPlaceholders(QStringLiteral("%Tu %Td %Pc %Ps %Pu %Pd %Pi %Sd %Cd %Tiu %Tid %LuS %LuL %Ld "
                                                  "%Ad %LCd %LCu %Hd %Hu %Vd %Tu")),
              QString::fromUtf8("°F 2 Pressure Press psi 3 False 4 5 °C 1 lm/sqft FootCandle 6 2 1 lb 2 16p 3 °F"));
    // The heading unit also depends on the recorder type, not only on the unit setting.
    CurrentLogger().SetTypeNr(PelluneCompassNr);
    EXPECT_EQ(FillUnitPlaceholders(QStringLiteral("%Hu")), QString::fromUtf8("16p(°)"));
}

TEST_F(MetaTemplateTest, NewDataSetFromTemplate)
{
    PressureUnits() = TUnitsP{eMeter, 1};
    CurrentLogger().SetTypeNr(TavikQuelpNr);
    CurrentLogger().SetSerialNumber(1234);
    CurrentLogger().SetSequenceNumber(5);
    TData d;
    // The file is named after the kind asked for, not after the path's own extension: .RDD becomes
    // .DAT. The caption is the base name and the kind, without a dot.
    InitDataFromTemplate(d, CurrentLogger(), QStringLiteral("DAT"), QStringLiteral("/data/5U1234.RDD"));
    EXPECT_EQ(d.Capacity(), 1024);
    EXPECT_EQ(d.FullPath(), QStringLiteral("/data/5U1234.DAT"));
    EXPECT_EQ(d.Caption(), QStringLiteral("5U1234DAT"));
    EXPECT_EQ(d.SubTitle(), QString());
    EXPECT_EQ(d.Recorder2(), (TRecorder{TavikQuelpNr, 1234, 5}));
    ASSERT_EQ(d.AxesCount(), 2);
    // The caption and the flag come from the pressure unit set above, filled in before the
    // template was read.
    EXPECT_EQ(d.GetAxis(1), (TAxis{1, QStringLiteral("Depth(m)"), clBlue, true}));
    ASSERT_EQ(d.SeriesCount(), 2);
    EXPECT_EQ(d.GetSeries(1).FCaption, QStringLiteral("Depth(m)"));
    EXPECT_EQ(d.GetDecimals(1), 1);

    // The stationary recorders keep 11000 rows.
    CurrentLogger().SetTypeNr(PelluneCTDnr);
    TData s;
    InitDataFromTemplate(s, CurrentLogger(), QStringLiteral("DAT"), QStringLiteral("/data/1A7.DAT"));
    EXPECT_EQ(s.Capacity(), 11000);

    // A kind the recorder has no template for gives no series.
    CurrentLogger().SetTypeNr(TavikQuelpNr);
    // An unknown kind is no error; the data set just stays without series.
    TData none;
    InitDataFromTemplate(none, CurrentLogger(), QStringLiteral("XYZ"), QStringLiteral("/data/5U1234.DAT"));
    EXPECT_EQ(none.SeriesCount(), 0);
}

TEST_F(MetaTemplateTest, EveryBuiltInTemplateParses)
{
    // The store's templates.
    const TIniStore& store = RecorderFilesSetup();
    int templates = 0;
    for (const QString& section : store.ReadSections()) {
        // This section lists file types, not templates, so its entries would not parse.
        if (section == QLatin1StringView(FileTypesSection))
            continue;
        for (const QString& key : store.ReadSection(section)) {
            const QString text = store.ReadString(section, key);
            // Entries with this mark are not parsed as templates here.
            if (text.contains(QLatin1StringView("<New>")))
                continue;
            TData d;
            // A template keeps all its meta lines in one text, separated by backslashes.
            // Placeholders are filled before the lines are split and added.
            for (const QString& line : SplitByChar(FillUnitPlaceholders(text), QLatin1Char('\\')))
                d.AddMeta(line);
            EXPECT_NO_THROW(d.ApplyMeta(d)) << section.toStdString() << " " << key.toStdString();
            EXPECT_GT(d.SeriesCount(), 0) << section.toStdString() << " " << key.toStdString();
            EXPECT_FALSE(text.contains(QLatin1Char('%')) && FillUnitPlaceholders(text).contains(QLatin1Char('%')))
                << "unknown placeholder in " << section.toStdString() << " " << key.toStdString();
            ++templates;
        }
    }
    // Without this, an empty store would pass, as the loops would check nothing.
    EXPECT_GT(templates, 0);

    // The built-in layouts of every type, with and without sub-type, and
    // every kind the type's section lists.
    for (int t = 0; t < LoggerTypeCount; ++t) {
        const TLoggerType type = static_cast<TLoggerType>(t);
        for (const bool sub : {false, true}) {
            CurrentLogger().SetTypeNr(type);
            CurrentLogger().SetSubTypeActive(sub);
            // These two kinds are tried for each type whether or not its section lists them.
            QStringList kinds{QStringLiteral("DAT"), QStringLiteral("DAB")};
            // The sub-type is read back from the recorder, so section and channel mask follow the
            // state it really has after the setter.
            kinds << store.ReadSection(RecorderFilesSection(type, CurrentLogger().GetSubTypeActive()));
            for (const QString& kind : kinds) {
                TData d;
                EXPECT_NO_THROW(InitDataFromTemplate(d, CurrentLogger(), kind, QStringLiteral("/d/1X1.DAT")))
                    << t << " " << kind.toStdString();
                // A type without a built-in text for the kind may end up without series; it only
                // must not throw.
                if (!DefaultMetaText(type, GetChannelMask(type, CurrentLogger().GetSubTypeActive()), kind).isEmpty()) {
                    EXPECT_GT(d.SeriesCount(), 0) << t << " " << kind.toStdString();
                }
                // A percent sign left in a caption would be a placeholder nobody filled.
                for (int k = 0; k < d.SeriesInfoCount(); ++k)
                    EXPECT_FALSE(d.GetSeries(k).FCaption.contains(QLatin1Char('%'))) << t << kind.toStdString();
            }
        }
    }
}

TEST_F(MetaTemplateTest, DefaultMetaTwoChannels)
{
    TData d;
    Legacy(d, TavikQuelpNr, 1, 2, false);
    // Meta lines are tab-separated and come in a fixed order: chart, recorder, histogram setting.
    // The recorder line gives the sequence number 3 before the type's name and the serial number
    // after it.
    EXPECT_EQ(d.GetMeta(0), QStringLiteral("##\tChart\tCap\tSub"));
    EXPECT_EQ(d.GetMeta(1), QStringLiteral("##\tRecorder\t3\tTavik Quelp\t1234"));
    EXPECT_EQ(d.GetMeta(2), QStringLiteral("##\tHistogram Setting\t0"));
    EXPECT_EQ(AxisCaptions(d), (QStringList{QString::fromUtf8("Temperature(°C)"), QStringLiteral("Pressure(bar)")}));
    EXPECT_EQ(AxisIds(d), (std::vector<int>{0, 1}));
    // The series takes the long caption for itself and its axis, and the short one as a second
    // text.
    EXPECT_EQ(d.GetSeries(0), (TSeries{0, QString::fromUtf8("Temperature(°C)"), clRed, 0,
                                       QString::fromUtf8("Temp.(°C)"), 3}));
    EXPECT_EQ(d.GetSeries(1).FColor, clBlue);
    EXPECT_EQ(d.Capacity(), 1024);

    TData colours;
    // Trend 20 keeps two channels but changes their colours from red and blue to blue and black.
    Legacy(colours, TavikQuelpNr, 20, 2, false);
    EXPECT_EQ(colours.GetSeries(0).FColor, clBlue);   // line colour 2
    EXPECT_EQ(colours.GetSeries(1).FColor, clBlack);  // line colour 9
}

TEST_F(MetaTemplateTest, DefaultMetaHistogramSetting)
{
    TData dat;
    // With histogram argument 1 the recorder type decides, and 4 is the kind a tilt recorder's
    // .DAT file has. With argument 4 the setting is 0, whatever the type.
    Legacy(dat, TavikTiltNr, 1, 5, true, 1);
    EXPECT_EQ(dat.HistogramSetting2(), 4);
    TData other;
    Legacy(other, TavikTiltNr, 1, 5, true, 4);
    EXPECT_EQ(other.HistogramSetting2(), 0);
}

TEST_F(MetaTemplateTest, DefaultMetaLayouts)
{
    const TChTType ch = NumberedChannels();
    // ids names the axis of each series and axes the captions in axis order. For trend 4 with six
    // channels, series 3 to 5 share "Unity Scaled Values" and the sixth has an axis of its own.
    // Fewer channels cut a layout short, as trend 6 shows with 5 and with 9. Trend 22 goes the
    // other way: it makes six series even for two channels. Trend 40 assigns axis 0 but defines no
    // axis.
    struct TCase {
        int trend;
        int channels;
        TLoggerType type;
        std::vector<int> ids;
        QStringList axes;
    };
    const QString angle = QString::fromUtf8("Angle (°)");
    const TCase cases[] = {
        {1, 4, TavikPRNr, {0, 1, 2, 2}, {"Ch1", "Ch2", angle}},
        {1, 4, TavikCompassNr, {0, 1, 2, 2}, {"Ch1", "Ch2", QString::fromUtf8("Heading (°)")}},
        {1, 6, TavikTiltNr, {0, 0, 0, 0, 0, 0}, {""}},
        {2, 3, TavikTiltNr, {0, 1, 1}, {"Ch1", "2"}},
        {3, 5, TavikTiltNr, {0, 1, 2, 2, 2}, {"Ch1", "Ch2", angle}},
        {4, 6, TavikTiltNr, {0, 1, 2, 2, 2, 3}, {"Ch1", "Ch2", "Unity Scaled Values", "Relative values"}},
        {5, 7, TavikTiltNr, {0, 1, 2, 2, 2, 3, 3}, {"Ch1", "Ch2", angle, "Compass"}},
        {6, 5, TavikTiltNr, {0, 1, 2, 2, 2}, {"Ch1", "Ch2", angle}},
        {6, 9, TavikTiltNr, {0, 1, 2, 2, 2, 3, 3, 3, 4}, {"Ch1", "Ch2", angle, "Compass", "Mag.vec(nT)"}},
        {7, 8, TavikTiltNr, {0, 1, 2, 2, 2, 3, 3, 3}, {"Ch1", "Ch2", "Unity Scaled values", "Relative values"}},
        {3, 3, TavikTiltNr, {0, 1, 2}, {"Ch1", "Ch2", angle}},  // fewer channels than the layout
        {8, 4, TavikTiltNr, {0, 1, 1, 1}, {"Ch1", "Ch2"}},
        {11, 5, TavikTiltNr, {0, 1, 2, 3, 4}, {"Ch1", "Ch2", "Cond", "Ch4", "Ch5"}},
        {22, 2, TavikTiltNr, {0, 0, 0, 1, 1, 1}, {"Ch1", "Ch4"}},
        {90, 8, TavikTiltNr, {0, 0, 0, 1, 1, 1, 2, 2}, {"Ch1", "Ch4", "Ch7"}},
        {40, 3, TavikTiltNr, {0, 0, 0}, {}},
    };
    for (const TCase& c : cases) {
        TData d;
        Legacy(d, c.type, c.trend, c.channels, true, 1, ch);
        EXPECT_EQ(AxisIds(d), c.ids) << "trend " << c.trend << " channels " << c.channels;
        EXPECT_EQ(AxisCaptions(d), c.axes) << "trend " << c.trend << " channels " << c.channels;
    }

    // Short captions and new line colours of the 90 layout.
    TData d;
    Legacy(d, TavikTiltNr, 90, 8, true, 1, ch);
    EXPECT_EQ(d.GetSeries(0).FCaption, QStringLiteral("T1"));
    EXPECT_EQ(d.GetSeries(0).FColor, LineColors(3));
    // The second axis is drawn in the colour of its first series, number 3.
    EXPECT_EQ(d.GetSeries(3).FColor, LineColors(1));
    EXPECT_EQ(d.GetAxis(1).FColor, LineColors(1));

    // Four channels with the layout switch off.
    TData four;
    // Without the layout each channel gets its own axis. TavikPRNr is an exception: its third and
    // fourth channels share one even then, which leaves three axes for four series.
    Legacy(four, TavikTarvoNr, 1, 4, false, 1, ch);
    EXPECT_EQ(AxisIds(four), (std::vector<int>{0, 1, 2, 3}));
    TData pr;
    Legacy(pr, TavikPRNr, 1, 4, false, 1, ch);
    EXPECT_EQ(AxisIds(pr), (std::vector<int>{0, 1, 2, 2}));
    EXPECT_EQ(pr.AxesCount(), 3);
}
