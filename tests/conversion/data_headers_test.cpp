// The key-line headers of the conversion's text outputs: every file kind in
// its exact wording and order (golden files written by hand), the choices
// by recorder type, sub-type and settings, the statistics captions and the
// ECG sample rate a zero is replaced in.
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <gtest/gtest.h>
#include <vector>

#include "../common/test_support.h"
#include "conversion/conversion_text_file.h"
#include "conversion/data_headers.h"
#include "data/data_set.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/format_settings.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image_ops.h"

namespace {

// Windows-1252 text as its lines (UTF-8), for readable failure messages.
std::vector<std::string> TextLines(const QByteArray& ABytes)
{
    // Latin-1 decoding gives each byte a character of its own, so no difference is lost. Text
    // ending in a line break yields an empty last entry, and a missing final break therefore shows
    // up too.
    std::vector<std::string> lines;
    for (const QString& line : QString::fromLatin1(ABytes).split(QStringLiteral("\r\n")))
        lines.push_back(line.toStdString());
    return lines;
}

// Holds the surroundings of the headers still: settings, clock, date and time formats and an own
// directory. Tests pick a recorder with Recorder(), write through Written() and compare with
// ExpectGolden().
class DataHeadersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        // The golden files are fixed text, so whatever a header shows of the current time must be
        // the same in every run.
        SetFixedClock(EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
        // This is a reference to the shared settings, so the assignments below take effect for the
        // code under test. The formats use Delphi's notation, in which '/' and ':' stand for the
        // separators and "nn" for the minutes; a date then has dots, as in 15.03.2026.
        TFormatSettings& pc = SystemFormatSettings();
        pc.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        pc.DateSeparator = QLatin1Char('.');
        pc.LongTimeFormat = QStringLiteral("hh:nn:ss");
        pc.TimeSeparator = QLatin1Char(':');
        Dir = MakeTempDir(QStringLiteral("headers"));
    }
    void TearDown() override
    {
        // The clock override is process-wide too; left in place it would give later tests the
        // fixed time.
        SetClockOverride(nullptr);
        ResetGlobals();
    }

    // Sequence 7, serial 1234.
    static void Recorder(TLoggerType AType, uint8_t AFirmware = 1, bool ASubType = false, uint8_t AMode = 0)
    {
        // Sets the logger that the header functions consult, so it has to run before any of them.
        // Calling it again in the same test switches to another recorder.
        TCurrentLogger& logger = CurrentLogger();
        logger.SetTypeNr(AType);
        // Every choice of channels rests on the type, so it is read back at once. A failure here
        // leaves only this helper, not the calling test.
        ASSERT_EQ(logger.TypeNr(), AType);
        logger.SetRecVersion(AFirmware);
        logger.SetSerialNumber(1234);
        logger.SetSequenceNumber(7);
        // No name is passed, so it can only be worked out from state that is already set; the call
        // therefore follows the type, version and numbers.
        logger.SetRecorderName();
        logger.SetSubTypeActive(ASubType);
        // The sub-type's index is kept apart from the logger, while the switch above belongs to
        // it. A sub-type needs both.
        SubTypeIndex() = AMode;
    }

    // Writes the lines through a conversion text output and returns its bytes.
    QByteArray Written(const QString& AName, const std::function<void(TConversionTextFile&)>& AWrite)
    {
        // Goes through the same steps as a real output: create, write, commit, and only then read,
        // since the target does not exist before the commit.
        const QString path = Dir + QLatin1Char('/') + AName;
        TConversionTextFile file;
        // ASSERT_TRUE cannot be used here, as it returns without a value and this function returns
        // the bytes.
        EXPECT_TRUE(file.Create(path));
        AWrite(file);
        file.Commit();
        return ReadAll(path);
    }
    QByteArray Written(const QString& AName, const QStringList& ALines)
    {
        // WriteLn adds CR LF to each line, so the lists returned by the header functions hold
        // lines without line ends. The list is captured by reference, which is sound because the
        // function is called before Written returns.
        return Written(AName, [&ALines](TConversionTextFile& AFile) {
            for (const QString& line : ALines)
                AFile.WriteLn(line);
        });
    }

    // The file written is the golden file, byte for byte.
    static void ExpectGolden(const QByteArray& AWritten, const QString& AName)
    {
        // The comparison by lines comes first because its message shows which line differs. The
        // comparison of the bytes then settles it, line ends and encoding included.
        const QByteArray golden = ReadAll(FixturePath(QStringLiteral("conversion/headers/") + AName));
        EXPECT_EQ(TextLines(AWritten), TextLines(golden)) << AName.toStdString();
        EXPECT_EQ(AWritten, golden) << AName.toStdString();
    }

    QString Dir;
};

// Separate date and time, decimal comma, depth in metres, every correction
// line a CTD recorder without sub-type can carry.
TDataHeaderSettings CtdSettings()
{
    // The numbers are chosen to differ from one another, so that a value printed in the wrong line
    // shows. The offsets are stored as they are subtracted; the header prints them with the
    // opposite sign.
    TDataHeaderSettings s;
    // The values are given by position, so a change in the order of the members would shift their
    // meaning without an error.
    s.Format = {0, 1, 2, 0, 0, 1};
    s.TempUnits = {eFahrenheit, 2};
    s.PressureUnits = {eMeter, 1};
    s.SalinityUnits = {3, 2};
    s.NoPressureTemperatureCorrection = true;
    s.PressureOffset = 0.25;
    s.TemperatureOffset = 0.125;
    s.ConductivityOffset = -1.5;
    s.FixedCorrectionTemperatureOn = true;
    s.FixedCorrectionTemperature = 12.5;
    s.ConductivityLinearCorrectionOn = true;
    s.ConductivityLinearSpanDays = 30;
    s.PressureLinearCorrectionOn = true;
    s.PressureLinearValue = -150;
    s.PressureLinearSpanDays = 10;
    s.PressureLinearEstimationOn = true;
    s.LinearTimeAdjust = true;
    s.LinearTimeSpanDays = 7;
    s.NoTempCorrectionOutsideCalRange = true;
    return s;
}

// One recorder with all its correction lines at once, which fixes their order as well as their
// wording.
TEST_F(DataHeadersTest, CtdRecorderWithEveryCorrection)
{
    Recorder(TavikCTDNr, 20);
    const TDataHeaderSettings s = CtdSettings();
    TDatHeaderArguments a;
    // What the conversion did is passed beside the settings: whether it is a reconversion, and
    // which offsets were applied. The .DAB header gets the settings alone.
    a.AIsReconvert = true;
    a.AOffsetAdjustTemp = a.AOffsetAdjustPress = a.AOffsetAdjustCond = true;
    const TDatHeaderText dat = DatHeaderText(s, a);
    ExpectGolden(Written(QStringLiteral("ctd.DAT"), dat.Lines), QStringLiteral("ctd.DAT"));
    ExpectGolden(Written(QStringLiteral("ctd.DAB"), DabHeaderLines(s)), QStringLiteral("ctd.DAB"));

    // The statistics captions: conductivity replaces salinity on channel 3.
    EXPECT_EQ(dat.ChannelCount, 3);
    EXPECT_EQ(dat.UnitCaptions[0], QStringLiteral("Temperature(°F)"));
    EXPECT_EQ(dat.RawCaptions[0], QStringLiteral("Temp-bin"));
    EXPECT_EQ(dat.UnitCaptions[1], QStringLiteral("Depth(m)"));
    EXPECT_EQ(dat.RawCaptions[1], QStringLiteral("Press-bin"));
    EXPECT_EQ(dat.UnitCaptions[2], QStringLiteral("Conductivity(mS/cm)"));
    EXPECT_EQ(dat.RawCaptions[2], QStringLiteral("Conductivity-bin"));
    // Channels that the recorder lacks have no caption at all, which is different from an empty
    // one: the writer can leave the names of those channels alone.
    for (int c = 3; c < 9; ++c) {
        EXPECT_FALSE(dat.UnitCaptions[c]) << c;
        EXPECT_FALSE(dat.RawCaptions[c]) << c;
    }
}

// With a single measured quantity, pressure moves up to channel 1. The header must not mention
// temperature, although an offset is set and flagged for it.
TEST_F(DataHeadersTest, PressureOnlySubType)
{
    Recorder(TavikTarvoNr, 5, true, 2);
    TDataHeaderSettings s;
    s.Format = {1, 0, 1, 0, 1, 1};
    s.PressureUnits = {eFthm, 2};
    s.PressureOffset = 0.25;
    s.TemperatureOffset = 1.0;  // not shown: there is no temperature
    s.SubTypeCorrectionOn = true;
    s.SubTypeCorrectionTemperature = 4.5;
    s.PressureLinearEstimationOn = true;
    // Both settings for temperatures outside the calibration range are on; the golden file fixes
    // what the header says in that case.
    s.LimitTempCorrOutsideCalRange = true;
    s.NoTempCorrectionOutsideCalRange = true;
    TDatHeaderArguments a;
    a.AOffsetAdjustPress = a.AOffsetAdjustTemp = true;
    const TDatHeaderText dat = DatHeaderText(s, a);
    ExpectGolden(Written(QStringLiteral("po.DAT"), dat.Lines), QStringLiteral("pressure_only.DAT"));
    ExpectGolden(Written(QStringLiteral("po.DAB"), DabHeaderLines(s)), QStringLiteral("pressure_only.DAB"));
    EXPECT_EQ(dat.ChannelCount, 1);
    EXPECT_EQ(dat.UnitCaptions[0], QStringLiteral("Depth(fthm)"));
    // There is no second caption, so the count of 1 and the captions agree.
    EXPECT_FALSE(dat.UnitCaptions[1]);
}

// Nine channels fill all the captions that the CTD test found partly empty. The same settings also
// go through the five further headers of this recorder.
TEST_F(DataHeadersTest, MagneticRecorderAndItsExtraFiles)
{
    Recorder(TavikMagneticNr, 5);
    TDataHeaderSettings s;
    s.TempUnits = {eCelsius, 3};
    s.PressureUnits = {eBar, 2};
    // The compass unit reaches the caption of channel 7, "Comp16p"; the 8-point setting gives
    // "Comp.8p" in the table of recorder types.
    s.CompassUnits = {e16Points, 1};
    const TDatHeaderText dat = DatHeaderText(s, {});
    ExpectGolden(Written(QStringLiteral("m.DAT"), dat.Lines), QStringLiteral("magnetic.DAT"));
    ExpectGolden(Written(QStringLiteral("m.DAB"), DabHeaderLines(s)), QStringLiteral("magnetic.DAB"));
    // The number after the settings selects the kind of the file. Kind 2 is compared here for .MNR
    // and .MAG; the next test takes kind 1 of both.
    ExpectGolden(Written(QStringLiteral("m.MNR"), MnrHeaderLines(s, 2)), QStringLiteral("magnetic.MNR"));
    ExpectGolden(Written(QStringLiteral("m.MHN"), MhnHeaderLines(s, 1)), QStringLiteral("magnetic.MHN"));
    ExpectGolden(Written(QStringLiteral("m.MAG"), MagHeaderLines(s, 2)), QStringLiteral("magnetic.MAG"));
    ExpectGolden(Written(QStringLiteral("m.BMD"), BmdHeaderLines(s)), QStringLiteral("magnetic.BMD"));
    ExpectGolden(Written(QStringLiteral("m.BAD"), BadHeaderLines(s)), QStringLiteral("magnetic.BAD"));

    const std::vector<std::pair<QString, QString>> captions = {
        {QStringLiteral("Temperature(°C)"), QStringLiteral("Temp-bin")},
        {QStringLiteral("Pressure(Bar)"), QStringLiteral("Press-bin")},
        {QStringLiteral("Tilt-X(°)"), QStringLiteral("TiltX-bin")},
        {QStringLiteral("Tilt-Y(°)"), QStringLiteral("TiltY-bin")},
        {QStringLiteral("Tilt-Z(°)"), QStringLiteral("TiltZ-bin")},
        {QStringLiteral("Comp.Head(°)"), QStringLiteral("Comp.U-bin")},
        {QStringLiteral("Comp16p"), QStringLiteral("Comp.V-bin")},
        {QStringLiteral("Inclination(°)"), QStringLiteral("Comp.W-bin")},
        {QStringLiteral("Mag.vec(nT)"), QStringLiteral("F(nT)")}};
    // The index starts at 0 and the channels at 1, so the message shows c + 1.
    for (size_t c = 0; c < captions.size(); ++c) {
        EXPECT_EQ(dat.UnitCaptions[c], captions[c].first) << c + 1;
        EXPECT_EQ(dat.RawCaptions[c], captions[c].second) << c + 1;
    }
}

TEST_F(DataHeadersTest, AccelerationKindOfTheMagneticFiles)
{
    Recorder(TavikMagneticNr, 5);
    const TDataHeaderSettings s;
    const QStringList mnr = MnrHeaderLines(s, 1);
    // The first nine lines are the common head and are skipped. The key numbers of the channels
    // are not consecutive: channels 1 to 4 have #9, #10, #14 and #18, so a key cannot be worked
    // out from the channel by adding a constant.
    EXPECT_EQ(mnr.mid(9, 4), (QStringList{QStringLiteral("#9\tChannel 1:\tgn\tgn\t0\t1"),
                                           QStringLiteral("#10\tChannel 2:\tgr\tgr\t0\t1"),
                                           QStringLiteral("#14\tChannel 3:\tXn\tXn\t0\t1"),
                                           QStringLiteral("#18\tChannel 4:\tYn\tYn\t0\t1")}));
    // The trend type tells the two files apart as well: 7 here, 8 in the .MAG header below.
    EXPECT_EQ(mnr.last(), QStringLiteral("#30\tTrend Type Number:\t7"));
    const QStringList mag = MagHeaderLines(s, 1);
    // Taken to the end of the list, so an extra line after the trend type would fail.
    EXPECT_EQ(mag.mid(9), (QStringList{QStringLiteral("#9\tChannel 1:\tAcc. vector (m/s^2)\tG\t2\t1"),
                                       QStringLiteral("#10\tChannel 2:\tAxes X,Y,Z (m/s^2)\tXacc\t2\t1"),
                                       QStringLiteral("#14\tChannel 3:\tAxes X,Y,Z (m/s^2)\tYacc\t2\t1"),
                                       QStringLiteral("#18\tChannel 4:\tAxes X,Y,Z (m/s^2)\tZacc\t2\t1"),
                                       QStringLiteral("#19\tLine color:\t9\t3\t4\t5"),
                                       QStringLiteral("#30\tTrend Type Number:\t8")}));
}

// A heart-rate recorder of firmware 1 with a sample rate of 0, through the
// conversion's writers in the order of the pass: the .HAT header makes the
// rate 1, which the .DAT and .DAB headers written after it show.
TEST_F(DataHeadersTest, HeartRateRecorderWritersInPassOrder)
{
    Recorder(TavikQuelpHRTNr, 1);
    // The writers get their settings from the global functions and not from a structure, so they
    // are assigned there.
    DatFormatOptions() = {1, 0, 0, 0, 0, 0};
    TempUnits() = {eCelsius, 2};
    HeartMsInterval() = 0;
    // The recorder has three channels. This mark in the fourth place shows whether the .DAT writer
    // overwrites names it has no channel for.
    ChannelNames().Value[3] = QStringLiteral("kept");

    // This has to be the first writer: written after the others, it would leave them to read the
    // interval while it is still 0.
    ExpectGolden(Written(QStringLiteral("h.HAT"), [](TConversionTextFile& f) { WriteHatHeader(f); }),
                 QStringLiteral("heart.HAT"));
    // The replacement is made in the global setting itself, not just in the text, and so reaches
    // the writers that follow.
    EXPECT_EQ(HeartMsInterval(), 1);
    ExpectGolden(Written(QStringLiteral("h.DAT"),
                         [](TConversionTextFile& f) { WriteDatHeader(false, false, false, nullptr, false, f); }),
                 QStringLiteral("heart.DAT"));
    ExpectGolden(Written(QStringLiteral("h.DAB"), [](TConversionTextFile& f) { WriteDabHeader(f); }),
                 QStringLiteral("heart.DAB"));

    // What the conversion report reads.
    EXPECT_EQ(DatHeader().NrOfChannels, 3);
    EXPECT_EQ(ChannelNames().Value[0], QStringLiteral("Temperature(°C)"));
    EXPECT_EQ(ChannelNames().Raw[0], QStringLiteral("Temp-bin"));
    EXPECT_EQ(ChannelNames().Value[1], QStringLiteral("HR(bmp)"));
    EXPECT_EQ(ChannelNames().Raw[1], QStringLiteral("HR-bin"));
    EXPECT_EQ(ChannelNames().Value[2], QStringLiteral("QI"));
    EXPECT_EQ(ChannelNames().Raw[2], QStringLiteral("QI"));
    EXPECT_EQ(ChannelNames().Value[3], QStringLiteral("kept"));
}

// From the rate the header works out how long a burst lasts: 600 samples at 250 Hz take 2.4 s,
// shown as 2400 ms.
TEST_F(DataHeadersTest, HatHeaderOfALaterFirmwareComputesTheInterval)
{
    Recorder(TavikKestoHrtNr, 31);
    TDataHeaderSettings s;
    s.HeartSampleRate = 250;
    // The settings are not const, because a zero rate may be replaced in them. A rate that is not
    // 0 has to come back unchanged, as checked below.
    const QStringList lines = HatHeaderLines(s);
    EXPECT_EQ(lines.mid(lines.size() - 3),
              (QStringList{QStringLiteral("#34\tHeart Burst\t600"), QStringLiteral("#35\tMS interval\t2400"),
                           QStringLiteral("#36\tFrequency Hz\t250")}));
    EXPECT_EQ(s.HeartSampleRate, 250);
    // A type-32 recorder carries no heart-rate channel in its .DAT file, but
    // the heart lines.
    Recorder(TavikKestoHrtActivityNr, 3);
    // The same settings are used again, so the frequency of 250 in the last line comes from the
    // rate set above.
    const QStringList dat = DatHeaderText(s, {}).Lines;
    // filter() keeps the lines that contain the text, so an empty list means that there is no
    // second channel.
    EXPECT_EQ(dat.filter(QStringLiteral("Channel 2:")), QStringList());
    EXPECT_EQ(dat.last(), QStringLiteral("#36\tFrequency Hz\t250"));
}

// With a data set given, the channels line is left out and the keys go from #3 straight to #5.
TEST_F(DataHeadersTest, DatHeaderOfADataSetHasNoChannelsLine)
{
    Recorder(PelluneRoderNr, 5);
    // The arguments hold only a pointer to the set, so it must outlive the call of DatHeaderText.
    TData set;
    for (int i = 0; i < 4; ++i)
        set.AddSeries(0, QStringLiteral("s"), QStringLiteral("s"), 0, 2);
    TDatHeaderArguments a;
    a.ADatSet = &set;
    const TDatHeaderText dat = DatHeaderText(TDataHeaderSettings(), a);
    // The tab closes the key number; without it the filter would also match any longer key
    // beginning with #4.
    EXPECT_EQ(dat.Lines.filter(QStringLiteral("#4\t")), QStringList());
    EXPECT_EQ(dat.Lines.mid(2, 3), (QStringList{QStringLiteral("#2\tFile type:\t1"), QStringLiteral("#3\tColumns:\t3"),
                                                QStringLiteral("#5\tField separation:\t0")}));
    // The count matches the four series added above.
    EXPECT_EQ(dat.ChannelCount, 4);
}

// The lines after the common head that depend on the recorder type, its
// sub-type and the unit settings.
struct TTypeCase {
    const char* Name;
    TLoggerType Type;
    bool SubType;
    uint8_t Mode;
    // Runs after the shared settings of the loop are in place, so a row states only what it needs
    // to change.
    std::function<void(TDataHeaderSettings&, TDatHeaderArguments&)> Setup;
    QString Columns;      // .DAT columns and channels lines
    QString Channels;
    // Starts at index 9 of the list and runs to its end, so a surplus or missing line fails.
    QStringList DatTail;  // .DAT lines after line 9
    // Joined from two places, indexes 3 and 4 and then 9 onwards, because the .DAB list has no
    // separate fields for its columns and channels lines.
    QStringList DabTail;  // .DAB columns, channels and lines after line 9
    QString UnitCaption4;  // statistics caption of channel 4 (empty: not checked)
    QString RawCaption1;   // raw statistics caption of channel 1
};

// One row for each recorder type or sub-type. In every row the columns line shows two more than
// the channels line, and the .DAT and .DAB headers agree on both.
TEST_F(DataHeadersTest, ChannelsByRecorderType)
{
    const std::vector<TTypeCase> cases = {
        {"CTD with conductivity sub-type", TavikCTDNr, true, 3,
         [](TDataHeaderSettings& s, TDatHeaderArguments& a) {
             // Mode 1 writes a decimal point, as in 5.500. The row with the inner temperature
             // leaves the mode alone and expects 0,500.
             s.Format.DecimalPointMode = 1;
             // The first number gives the decimals of the salinity line, the second those of the
             // conductivity line. Both lines carry key #10; the .DAB header has only the
             // conductivity.
             s.SalinityUnits = {2, 3};
             s.PressureReference = 5.5;
             s.ConductivityOffset = 0.02;
             // This offset is set and flagged, yet no #13 line is expected, because the sub-type
             // has no pressure channel.
             s.PressureOffset = 1.0;
             a.AOffsetAdjustCond = a.AOffsetAdjustPress = true;
         },
         QStringLiteral("#3\tColumns:\t4"), QStringLiteral("#4\tChannels:\t2"),
         {QStringLiteral("#9\tChannel 1:\tTemperature(°C)\tTemp(°C)\t3\t1"),
          QStringLiteral("#10\tChannel 2:\tSalinity(psu)\tSalt(psu)\t2\t1"),
          QStringLiteral("#10\tChannel 2:\tConductivity(mS/cm)\tCon.(mS/cm)\t3\t1"),
          QStringLiteral("#11\tReconvertion:\t0"), QStringLiteral("#16\tPressure Referance:\t5.500"),
          QStringLiteral("#17\tConductivity offset correction:\t1\t-0.020"),
          QStringLiteral("#19\tLine color:\t1\t3\t3\t4"), QStringLiteral("#30\tTrend Type Number:\t1")},
         {QStringLiteral("#3\tColumns:\t4"), QStringLiteral("#4\tChannels:\t2"),
          QStringLiteral("#9\tChannel 1:\tTemperature\tTemp\t0\t1"),
          QStringLiteral("#10\tChannel 2:\tConductivity\tConduct\t0\t1"),
          QStringLiteral("#19\tLine color:\t1\t3\t3\t4"), QStringLiteral("#30\tTrend Type Number:\t1")},
         QString(), QStringLiteral("Temp-bin")},
        {"compass", TavikCompassNr, false, 0,
         [](TDataHeaderSettings& s, TDatHeaderArguments&) {
             // The setting names channel 4 after the 8 points; its second number gives the
             // decimals of both compass channels.
             s.CompassUnits = {e8Points, 1};
             s.PressureUnits = {ePSI, 1};
         },
         QStringLiteral("#3\tColumns:\t6"), QStringLiteral("#4\tChannels:\t4"),
         {QStringLiteral("#9\tChannel 1:\tTemperature(°C)\tTemp(°C)\t3\t1"),
          QStringLiteral("#10\tChannel 2:\tPressure(psi)\tPress(psi)\t1\t1"), QStringLiteral("#11\tReconvertion:\t0"),
          QStringLiteral("#14\tChannel 3:\tComp.Head(°)\tComp.H(°)\t1\t1"),
          QStringLiteral("#18\tChannel 4:\tComp.8p(°)\tComp.8p(°)\t1\t1"),
          QStringLiteral("#19\tLine color:\t1\t2\t3\t4"), QStringLiteral("#30\tTrend Type Number:\t1")},
         {QStringLiteral("#3\tColumns:\t6"), QStringLiteral("#4\tChannels:\t4"),
          QStringLiteral("#9\tChannel 1:\tTemperature\tTemp\t0\t1"),
          QStringLiteral("#10\tChannel 2:\tPressure\tPress\t0\t1"),
          QStringLiteral("#14\tChannel 3:\tComp.X-bin\tComp.X\t0\t1"),
          QStringLiteral("#18\tChannel 4:\tComp.Y-bin\tComp.Y\t0\t1"),
          QStringLiteral("#19\tLine color:\t1\t2\t3\t4"), QStringLiteral("#30\tTrend Type Number:\t1")},
         QStringLiteral("Comp.8p"), QStringLiteral("Temp-bin")},
        {"pitch and roll", TavikPRNr, false, 0,
         [](TDataHeaderSettings& s, TDatHeaderArguments&) { s.CompassUnits = {e4Points, 2}; },
         QStringLiteral("#3\tColumns:\t6"), QStringLiteral("#4\tChannels:\t4"),
         {QStringLiteral("#9\tChannel 1:\tTemperature(°C)\tTemp(°C)\t3\t1"),
          QStringLiteral("#10\tChannel 2:\tPressure(Bar)\tPress(Bar)\t2\t1"), QStringLiteral("#11\tReconvertion:\t0"),
          QStringLiteral("#14\tChannel 3:\tPitch(°)\tPitch(°)\t2\t1"),
          QStringLiteral("#18\tChannel 4:\tRoll(°)\tRoll(°)\t2\t1"), QStringLiteral("#19\tLine color:\t1\t2\t3\t4"),
          QStringLiteral("#30\tTrend Type Number:\t1")},
         {QStringLiteral("#3\tColumns:\t6"), QStringLiteral("#4\tChannels:\t4"),
          QStringLiteral("#9\tChannel 1:\tTemperature\tTemp\t0\t1"),
          QStringLiteral("#10\tChannel 2:\tPressure\tPress\t0\t1"),
          QStringLiteral("#14\tChannel 3:\tPitch-bin\tPitch\t0\t1"),
          QStringLiteral("#18\tChannel 4:\tRoll-bin\tRoll\t0\t1"), QStringLiteral("#19\tLine color:\t1\t2\t3\t4"),
          QStringLiteral("#30\tTrend Type Number:\t1")},
         QStringLiteral("Roll(°)"), QStringLiteral("Temp-bin")},
        {"temperature-depth with inner temperature, Fahrenheit", PelluneESnr, false, 0,
         [](TDataHeaderSettings& s, TDatHeaderArguments& a) {
             s.TempUnits = {eFahrenheit, 2};
             // Only the number of decimals is taken from here. The expected unit is °F, which
             // follows the main temperature setting above.
             s.InnerTempUnits = {eCelsius, 1};
             // A negative offset appears as a positive correction: 0,500.
             s.TemperatureOffset = -0.5;
             a.AIsReconvert = a.AOffsetAdjustTemp = true;
         },
         QStringLiteral("#3\tColumns:\t5"), QStringLiteral("#4\tChannels:\t3"),
         {QStringLiteral("#9\tChannel 1:\tTemperature(°F)\tTemp(°F)\t2\t1"),
          QStringLiteral("#10\tChannel 2:\tPressure(Bar)\tPress(Bar)\t2\t1"), QStringLiteral("#11\tReconvertion:\t1"),
          QStringLiteral("#14\tChannel 3:\tTemp.In(°F)\tTi(°F)\t1\t1"),
          QStringLiteral("#19\tLine color:\t1\t2\t6\t6"),
          QStringLiteral("#21\tTemperature offset correction:\t1\t0,500"),
          QStringLiteral("#30\tTrend Type Number:\t1")},
         {QStringLiteral("#3\tColumns:\t5"), QStringLiteral("#4\tChannels:\t3"),
          QStringLiteral("#9\tChannel 1:\tTemperature\tTemp\t0\t1"),
          QStringLiteral("#10\tChannel 2:\tPressure\tPress\t0\t1"), QStringLiteral("#14\tChannel 3:\tTi-bin\tTi\t0\t1"),
          QStringLiteral("#19\tLine color:\t1\t2\t6\t6"), QStringLiteral("#30\tTrend Type Number:\t1")},
         QString(), QStringLiteral("Temp-bin")},
        {"load cell", PelluneLCnr, false, 0, [](TDataHeaderSettings&, TDatHeaderArguments&) {},
         QStringLiteral("#3\tColumns:\t3"), QStringLiteral("#4\tChannels:\t1"),
         {QStringLiteral("#9\tChannel 1:\tLoad(kg)\tLoad(kg)\t0\t1"), QStringLiteral("#11\tReconvertion:\t0"),
          QStringLiteral("#19\tLine color:\t2\t2\t2\t2"), QStringLiteral("#30\tTrend Type Number:\t1")},
         {QStringLiteral("#3\tColumns:\t3"), QStringLiteral("#4\tChannels:\t1"),
          QStringLiteral("#9\tChannel 1:\tLoad\tLoad\t0\t1"), QStringLiteral("#19\tLine color:\t2\t2\t2\t2"),
          QStringLiteral("#30\tTrend Type Number:\t1")},
         QString(), QStringLiteral("Temp-bin")},
        {"light in foot-candle", TavikBirdNr, false, 0,
         [](TDataHeaderSettings& s, TDatHeaderArguments&) { s.LightUnits = {eFootCandle, 1}; },
         QStringLiteral("#3\tColumns:\t4"), QStringLiteral("#4\tChannels:\t2"),
         {QStringLiteral("#9\tChannel 1:\tTemperature(°C)\tTemp(°C)\t3\t1"),
          QStringLiteral("#10\tChannel 2:\tLight(FootCandle)\tLight(lm/sqft)\t1\t1"),
          QStringLiteral("#11\tReconvertion:\t0"), QStringLiteral("#19\tLine color:\t1\t2\t3\t4"),
          QStringLiteral("#30\tTrend Type Number:\t1")},
         {QStringLiteral("#3\tColumns:\t4"), QStringLiteral("#4\tChannels:\t2"),
          QStringLiteral("#9\tChannel 1:\tTemperature\tTemp\t0\t1"),
          QStringLiteral("#10\tChannel 2:\tLight\tLight\t0\t1"), QStringLiteral("#19\tLine color:\t1\t2\t3\t4"),
          QStringLiteral("#30\tTrend Type Number:\t1")},
         QString(), QStringLiteral("Temp-bin")},
        {"tilt", TavikTiltNr, false, 0, [](TDataHeaderSettings&, TDatHeaderArguments&) {},
         QStringLiteral("#3\tColumns:\t7"), QStringLiteral("#4\tChannels:\t5"),
         {QStringLiteral("#9\tChannel 1:\tTemperature(°C)\tTemp(°C)\t3\t1"),
          QStringLiteral("#10\tChannel 2:\tPressure(Bar)\tPress(Bar)\t2\t1"), QStringLiteral("#11\tReconvertion:\t0"),
          QStringLiteral("#14\tChannel 3:\tTilt-X(°)\tTilt-X(°)\t0\t1"),
          QStringLiteral("#18\tChannel 4:\tTilt-Y(°)\tTilt-Y(°)\t0\t1"),
          QStringLiteral("#19\tLine color:\t1\t2\t3\t4"),
          QStringLiteral("#22\tChannel 5:\tTilt-Z(°)\tTilt-Z(°)\t0\t1"),
          QStringLiteral("#30\tTrend Type Number:\t3")},
         {QStringLiteral("#3\tColumns:\t7"), QStringLiteral("#4\tChannels:\t5"),
          QStringLiteral("#9\tChannel 1:\tTemperature\tTemp\t0\t1"),
          QStringLiteral("#10\tChannel 2:\tPressure\tPress\t0\t1"),
          QStringLiteral("#14\tChannel 3:\tX-tilt-bin\tX-tilt-bin\t0\t1"),
          QStringLiteral("#18\tChannel 4:\tY-tilt-bin\tY-tilt-bin\t0\t1"),
          QStringLiteral("#19\tLine color:\t1\t2\t3\t4"),
          QStringLiteral("#22\tChannel 5:\tZ-tilt-bin\tZ-tilt-bin\t0\t1"),
          QStringLiteral("#30\tTrend Type Number:\t3")},
         QStringLiteral("Tilt-Y(°)"), QStringLiteral("Temp-bin")},
    };
    for (const TTypeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Recorder(c.Type, 5, c.SubType, c.Mode);
        TDataHeaderSettings s;
        // These give the 3 and 2 decimals seen in the rows that do not set their own. They must
        // come before Setup, which may overwrite them.
        s.TempUnits = {eCelsius, 3};
        s.PressureUnits = {eBar, 2};
        TDatHeaderArguments a;
        c.Setup(s, a);
        const TDatHeaderText dat = DatHeaderText(s, a);
        // The indexes below need a list that is long enough. A failure ends the whole test, so the
        // later rows are then not run.
        ASSERT_GE(dat.Lines.size(), 9);
        EXPECT_EQ(dat.Lines[3], c.Columns);
        EXPECT_EQ(dat.Lines[4], c.Channels);
        EXPECT_EQ(dat.Lines.mid(9), c.DatTail);
        const QStringList dab = DabHeaderLines(s);
        ASSERT_GE(dab.size(), 9);
        // The lines at 5 to 8 are not compared here; for the .DAB files they are covered by the
        // golden files.
        EXPECT_EQ(QStringList(dab.mid(3, 2)) + dab.mid(9), c.DabTail);
        if (!c.UnitCaption4.isEmpty()) {
            EXPECT_EQ(dat.UnitCaptions[3], c.UnitCaption4);
        }
        // Checked in every row, unlike the caption of channel 4, which some recorders do not have.
        EXPECT_EQ(dat.RawCaptions[0], c.RawCaption1);
    }
}

// The stored offset is what gets subtracted, so the correction shown to the reader is its
// negative.
TEST_F(DataHeadersTest, OffsetLinesShowMinusTheOffset)
{
    Recorder(PelluneGTnr, 5);
    TDataHeaderSettings s;
    s.Format.DecimalPointMode = 1;
    TDatHeaderArguments a;
    a.AOffsetAdjustPress = a.AOffsetAdjustTemp = true;
    // The zero matters: negating 0.0 gives a negative zero, which must be printed as 0.000 and not
    // as -0.000.
    const struct {
        double Offset;
        QString Text;
    } values[] = {{0.25, QStringLiteral("-0.250")}, {-12.5, QStringLiteral("12.500")},
                  {0.0, QStringLiteral("0.000")}};
    for (const auto& v : values) {
        s.PressureOffset = v.Offset;
        s.TemperatureOffset = v.Offset;
        const QStringList lines = DatHeaderText(s, a).Lines;
        // Comparing with a list of one entry also proves that the line occurs just once. The width
        // of 5 pads only shorter text; the shortest value here, 0.000, already fills it.
        EXPECT_EQ(lines.filter(QStringLiteral("#13\t")),
                  QStringList{QStringLiteral("#13\tPressure offset correction:\t1\t") + v.Text.rightJustified(5)})
            << v.Offset;
        EXPECT_EQ(lines.filter(QStringLiteral("#21\t")),
                  QStringList{QStringLiteral("#21\tTemperature offset correction:\t1\t") + v.Text.rightJustified(5)})
            << v.Offset;
    }
}

}  // namespace
