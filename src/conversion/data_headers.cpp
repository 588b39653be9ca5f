/*
 * Builds the text headers of the converted data files: numbered "#n" lines that give a reader the
 * columns, separators, channel names, decimals, axes and applied corrections.
 * CurrentDataHeaderSettings copies the global settings into one record, the header functions turn
 * that record and the current recorder into a list of lines, and the Write functions send the list
 * to a text file. The text functions read the current recorder themselves, so it must be set up
 * before they run. Two writers also change shared state: WriteDatHeader stores channel names and
 * the channel count, WriteHatHeader stores the sample rate.
 */
#include "conversion/data_headers.h"

#include <cmath>
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "conversion/calibration_loading.h"
#include "conversion/conversion_text_file.h"
#include "conversion/conversion_utils.h"
#include "conversion/pass_state.h"
#include "conversion/reconversion_settings.h"
#include "data/data_set.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/date_time_format.h"
#include "foundation/global_variables.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image_ops.h"
#include "foundation/text_util.h"

namespace {

// Separates the fields inside a header line. It is fixed and does not follow the field separator
// option that line #5 reports for the data.
const QString Tab = QStringLiteral("\t");

// The recorder the headers describe.
struct TRecorderView {
    int Type = 0;
    uint8_t Firmware = 1;
    bool SubActive = false;  // sub-type active
    // Has a meaning only while SubActive is true; the tests on it check SubActive first.
    uint8_t Mode = 0;        // SubTypeIndex: 1 temperature only, 2 pressure only, 3.. two channels
    int NrCh = 0;
    bool HasPressure = false;
    bool Heart = false;

    bool TypeIn(std::initializer_list<int> ATypes) const
    {
        for (int t : ATypes)
            if (t == Type)
                return true;
        return false;
    }
    // The four types share the three tilt channels 3 to 5 and differ in what follows: 14 ends
    // there, 15 adds the compass channels 6 and 7, and 16 and 17 add channel 8 as well.
    bool TiltComp() const { return Type >= 14 && Type <= 17; }
    // The types whose .DAT file carries heart rate and quality index.
    bool HeartRateChannels() const { return TypeIn({19, 22, 25, 33, 44}); }
};

// Copies the recorder's facts once, so that all type decisions of one header rest on the same
// state.
TRecorderView Recorder()
{
    const TCurrentLogger& logger = CurrentLogger();
    TRecorderView r;
    r.Type = logger.TypeNr();
    r.Firmware = logger.RecVersion();
    r.SubActive = logger.GetSubTypeActive();
    r.Mode = SubTypeIndex();
    // The type number indexes both tables without a range check, so the current recorder must have
    // a type that the tables cover.
    r.NrCh = LoggerTypeTable[r.Type].NrCh;
    // Depends on the type alone. It stays true when the active sub-type records no pressure, which
    // is why several tests combine it with SubActive and Mode.
    r.HasPressure = PressureSensorTypes[r.Type];
    r.Heart = logger.IsHeartType();
    return r;
}

// The wide parameter lets every integer type through one function; a uint8_t therefore prints as
// digits and not as a character.
QString N(qint64 AValue)
{
    return QString::number(AValue);
}

// Offsets and reference values: three decimals, at least five characters,
// the data file's decimal point.
QString Fixed3(const TDataHeaderSettings& ASettings, double AValue)
{
    // Adding 0.0 turns the negated zero offset into a plain zero.
    return FloatToStrWidth(5, 3, ASettings.Format.DecimalPointMode, AValue + 0.0);
}

// The key text of channel 1..9: "#9\tChannel 1:" ... "#32\tChannel 9:".
QString ChannelKey(int AChannel)
{
    // The keys have gaps because the numbers between them belong to other header lines. AChannel
    // must be 1..9; channel 4 takes keys[3] = 18 and gives "#18", a tab and "Channel 4:".
    static const int keys[9] = {9, 10, 14, 18, 22, 23, 24, 25, 32};
    return QLatin1Char('#') + N(keys[AChannel - 1]) + QStringLiteral("\tChannel ") + N(AChannel) +
           QLatin1Char(':');
}

// Field order after the key text: long name, short name, decimals, axis. Channel 1 with "Load(kg)"
// twice and 0 decimals ends in the fields Load(kg), Load(kg), 0, 1.
QString ChannelLine(int AChannel, const QString& ALongName, const QString& AShortName, int ADecimals,
                    int AAxis = 1)
{
    return ChannelKey(AChannel) + Tab + ALongName + Tab + AShortName + Tab + N(ADecimals) + Tab + N(AAxis);
}

QString TrendLine(int ANumber)
{
    return QStringLiteral("#30\tTrend Type Number:\t") + N(ANumber);
}

const QString PlainLineColor = QStringLiteral("#19\tLine color:\t1\t2\t3\t4");

// The line colour line of the .DAT and .DAB headers.
QString LineColorLine(const TRecorderView& R)
{
    // Tested before the pressure-only mode, so a type 5 recorder with an active sub-type gets this
    // line whatever its mode is.
    if (R.Type == 5 && R.SubActive)
        return QStringLiteral("#19\tLine color:\t1\t3\t3\t4");
    if (R.SubActive && R.Mode == 2)
        return QStringLiteral("#19\tLine color:\t2\t2\t3\t4");
    if (R.TypeIn({1, 26}))
        return QStringLiteral("#19\tLine color:\t1\t2\t6\t6");
    if (R.Type == 31)
        return QStringLiteral("#19\tLine color:\t2\t2\t2\t2");
    return PlainLineColor;
}

// Shared by the .DAT and .DAB headers, which must name the same trend for the same recorder. The
// extra files pass fixed numbers of their own to TrendLine.
int TrendTypeNumber(const TRecorderView& R)
{
    if (R.Type == 14)
        return 3;
    if (R.Type == 15)
        return 5;
    if (R.Type == 16 || R.Type == 17)
        return 6;
    return 1;
}

// A rate of 0 counts as 1, which keeps the division in MsInterval defined.
uint16_t UsableSampleRate(uint16_t ARate)
{
    return ARate == 0 ? 1 : ARate;
}

// Duration of one burst in milliseconds, rounded half up by adding 0.5 before the cut. If
// HeartBurst were 100 and the rate 128, 100 / 128 * 1000 = 781.25 would become 781.75 and then
// 781. The cast to double keeps the fraction of the quotient.
int MsInterval(uint16_t ARate)
{
    return static_cast<int>(std::trunc(static_cast<double>(HeartBurst) / UsableSampleRate(ARate) * 1000 + 0.5));
}

QStringList HeartLines(uint16_t ARate)
{
    // Lines #35 and #36 both use the replaced rate, so for a stored rate of 0 the header shows 1
    // Hz and an interval that agrees with it.
    return {QStringLiteral("#34\tHeart Burst\t") + N(HeartBurst),
            QStringLiteral("#35\tMS interval\t") + N(MsInterval(ARate)),
            QStringLiteral("#36\tFrequency Hz\t") + N(UsableSampleRate(ARate))};
}

// The compass-point name of the heading unit.
QString CompassPointName(const TDataHeaderSettings& ASettings)
{
    // A heading unit that is not a compass-point unit falls to the four-point name, so the channel
    // has a name in every case.
    switch (ASettings.CompassUnits.FType) {
    case e8Points:
        return QStringLiteral("Comp.8p");
    case e16Points:
        return QStringLiteral("Comp16p");
    case e4Points:
    default:
        return QStringLiteral("Comp.4p");
    }
}

// The pressure or depth channel in the pressure unit.
struct TPressureChannel {
    QString LongName;
    QString ShortName;
    int Axis = 1;
};

TPressureChannel PressureChannel(const TDataHeaderSettings& ASettings)
{
    // Depth units go to axis 2 and pressure units to axis 1. A unit not listed here is written as
    // bar.
    switch (ASettings.PressureUnits.FType) {
    case eMeter:
        return {QStringLiteral("Depth(m)"), QStringLiteral("Depth(m)"), 2};
    case eFthm:
        return {QStringLiteral("Depth(fthm)"), QStringLiteral("Depth(fthm)"), 2};
    case ePSI:
        return {QStringLiteral("Pressure(psi)"), QStringLiteral("Press(psi)"), 1};
    case eBar:
    default:
        return {QStringLiteral("Pressure(Bar)"), QStringLiteral("Press(Bar)"), 1};
    }
}

// Builds the .DAT header line by line and keeps the captions.
class TDatHeaderBuilder {
public:
    // S and A are references, so both arguments must outlive the builder. DatHeaderText meets this
    // by building within the same expression. The recorder is copied into R when the builder is
    // created.
    TDatHeaderBuilder(const TDataHeaderSettings& ASettings, const TDatHeaderArguments& AArguments)
        : S(ASettings), A(AArguments), R(Recorder())
    {
    }

    // The lines come out in rising key order, which is why the channel calls stand between the
    // correction lines: channel 3 has key #14 and must follow #13, channel 4 has #18 and must
    // precede the colour line #19. A new line belongs where its key number fits.
    TDatHeaderText Build()
    {
        const std::optional<int> channels = ChannelsLineCount();
        // Without a data set the count equals the one on line #4. With a data set line #4 is left
        // out and the count is the number of series in that set.
        T.ChannelCount = channels ? *channels : A.ADatSet->SeriesCount();
        T.Lines = CommonHeaderLines(S, true, ColumnCount(), channels);
        Channel1();
        Channel2();
        T.Lines << QStringLiteral("#11\tReconvertion:\t") + N(A.AIsReconvert ? 1 : 0);
        // Only a reconversion reports this; in a first conversion the setting leaves no trace in
        // the header.
        if (A.AIsReconvert && S.NoPressureTemperatureCorrection && R.HasPressure)
            T.Lines << QStringLiteral("#12\tNo Temperature correction:\t1");
        // The conversion subtracts the stored offset, while the header shows the amount added,
        // hence the changed sign: a stored 0.25 appears as -0.250. With an active sub-type the
        // line is written for mode 2 only, the one that records pressure alone.
        if (A.AOffsetAdjustPress && R.HasPressure && !(R.SubActive && (R.Mode == 1 || R.Mode >= 3)))
            T.Lines << QStringLiteral("#13\tPressure offset correction:\t1\t") + Fixed3(S, -S.PressureOffset);
        Channel3();
        // A pressure-only recording has no temperature channel, so the header names the
        // temperature for the correction. The value is written even when the correction is off;
        // the leading 1 or 0 tells which.
        if (R.SubActive && R.Mode == 2)
            T.Lines << QStringLiteral("#15\tTemperature Referance:\t") +
                           (S.SubTypeCorrectionOn ? QStringLiteral("1\t") : QStringLiteral("0\t")) +
                           Fixed3(S, S.SubTypeCorrectionTemperature);
        // Shares key #15 with the line above. A pressure-only recording with the fixed temperature
        // switched on gets both, and a reader can tell them apart only by their text.
        if (R.HasPressure && S.FixedCorrectionTemperatureOn)
            T.Lines << QStringLiteral("#15\tFixed Temperature Ref:\t1\t") + Fixed3(S, S.FixedCorrectionTemperature);
        // A reference value in decibar and not an offset, so it keeps its own sign.
        if (R.Type == 5 && R.SubActive)
            T.Lines << QStringLiteral("#16\tPressure Referance:\t") + Fixed3(S, S.PressureReference);
        if (A.AOffsetAdjustCond && R.TypeIn({5, 8}))
            T.Lines << QStringLiteral("#17\tConductivity offset correction:\t1\t") + Fixed3(S, -S.ConductivityOffset);
        Channel4();
        T.Lines << LineColorLine(R);
        // Left out for a pressure-only recording, which has no temperature channel that the offset
        // could apply to.
        if (A.AOffsetAdjustTemp && !(R.SubActive && R.Mode == 2))
            T.Lines << QStringLiteral("#21\tTemperature offset correction:\t1\t") + Fixed3(S, -S.TemperatureOffset);
        Channels5To8();
        if (S.ConductivityLinearCorrectionOn && R.TypeIn({5, 8}))
            T.Lines << QStringLiteral("#26\tConductivity linear correction:\tNst\t") +
                           FloatToStrWidth(5, 0, S.Format.DecimalPointMode, S.ConductivityLinearSpanDays);
        if (S.PressureLinearCorrectionOn && R.HasPressure)
            T.Lines << QStringLiteral("#27\tPressure linear correction:\t") + IntToStrWidth(5, S.PressureLinearValue) +
                           Tab + IntToStrWidth(5, S.PressureLinearSpanDays);
        if (S.PressureLinearEstimationOn && R.HasPressure)
            T.Lines << QStringLiteral("#28\tPressure Linear Estimation OutSide Cal. Range:\t1");
        if (S.LinearTimeAdjust)
            T.Lines << QStringLiteral("#29\tTime linear correction:\tNst\t") + IntToStrWidth(5, S.LinearTimeSpanDays);
        T.Lines << TrendLine(TrendTypeNumber(R));
        // Channel 9 stands apart from channels 5 to 8 because its key #32 follows the trend line
        // #30.
        if (R.TypeIn({16, 17}))
            Channel(9, QStringLiteral("Mag.vec(nT)"), QStringLiteral("F(nT)"), 1, 1, QStringLiteral("Mag.vec(nT)"),
                    QStringLiteral("F(nT)"));
        // Both settings share key #33, so at most one line is written; the limit wins when both
        // are on.
        if (S.LimitTempCorrOutsideCalRange)
            T.Lines << QStringLiteral("#33\tLimit Temp. Corr. OTCR:\t1");
        else if (S.NoTempCorrectionOutsideCalRange)
            T.Lines << QStringLiteral("#33\tNo Temp. Corr. OTCR:\t1");
        if (R.Heart)
            T.Lines << HeartLines(S.HeartSampleRate);
        return T;
    }

private:
    // The usual rule is two columns more than there are channels, so a recorder with two channels
    // has four. The type tests come first and override NrCh and, for types 0 and 31, the sub-type
    // as well. The extra column for a separate date and time is not counted here; ColumnsLine adds
    // it.
    int ColumnCount() const
    {
        if (R.TypeIn({0, 31}))
            return 3;
        if (R.Type == 5)
            return R.SubActive ? 4 : 5;
        if (R.Type == 8)
            return 5;
        if (R.TypeIn({9, 10, 11}))
            return 6;
        if (R.Type == 14)
            return 7;
        if (R.Type == 15)
            return 9;
        if (R.TypeIn({16, 17}))
            return 11;
        if (R.Heart)
            return 5;
        return R.SubActive ? 3 : R.NrCh + 2;
    }

    // Empty when the DAT data set writes the file: no channels line then.
    std::optional<int> ChannelsLineCount() const
    {
        if (A.ADatSet)
            return std::nullopt;
        // Modes 1 and 2 record a single quantity, modes from 3 on record two.
        if (R.SubActive)
            return R.Mode < 3 ? 1 : 2;
        // Temperature, heart rate and quality index, whatever channel number the type table holds.
        if (R.HeartRateChannels())
            return 3;
        return R.NrCh;
    }

    // Adds the channel line and notes the captions for later use. An empty caption leaves the
    // earlier one in place, which the channels described by two lines depend on. AChannel must be
    // 1..9, as it also indexes the caption arrays.
    void Channel(int AChannel, const QString& ALongName, const QString& AShortName, int ADecimals, int AAxis,
                 const std::optional<QString>& AUnitCaption, const std::optional<QString>& ARawCaption)
    {
        T.Lines << ChannelLine(AChannel, ALongName, AShortName, ADecimals, AAxis);
        if (AUnitCaption)
            T.UnitCaptions[AChannel - 1] = AUnitCaption;
        if (ARawCaption)
            T.RawCaptions[AChannel - 1] = ARawCaption;
    }

    void PressureChannelLine(int AChannel)
    {
        const TPressureChannel p = PressureChannel(S);
        // The raw caption is the same for every unit, since raw values are sensor bins and only
        // the converted value changes with the unit.
        Channel(AChannel, p.LongName, p.ShortName, S.PressureUnits.FDecimals, p.Axis, p.LongName,
                QStringLiteral("Press-bin"));
    }

    bool Fahrenheit() const { return S.TempUnits.FType == eFahrenheit; }

    void Channel1()
    {
        // In a pressure-only recording pressure moves up to channel 1, the place temperature has
        // otherwise.
        if (R.SubActive && R.Mode == 2) {
            PressureChannelLine(1);
        } else if (R.Type == 31) {
            // The header leaves the unit caption open; the report names the
            // channel as the header does rather than show an earlier one.
            Channel(1, QStringLiteral("Load(kg)"), QStringLiteral("Load(kg)"), 0, 1, QStringLiteral("Load(kg)"),
                    QStringLiteral("Temp-bin"));
        } else {
            const QString name = Fahrenheit() ? QStringLiteral("Temperature(°F)") : QStringLiteral("Temperature(°C)");
            Channel(1, name, Fahrenheit() ? QStringLiteral("Temp(°F)") : QStringLiteral("Temp(°C)"),
                    S.TempUnits.FDecimals, 1, name, QStringLiteral("Temp-bin"));
        }
    }

    void Channel2()
    {
        // The pressure test comes first but excludes active sub-types, so type 5 with a sub-type
        // goes on to the conductivity branch. A recorder that matches no branch, such as one with
        // temperature only, gets no channel 2 line and no captions for it.
        if (R.HasPressure && !R.SubActive) {
            PressureChannelLine(2);
        } else if (R.Type == 5 && R.SubActive) {
            // Salinity first, then conductivity: the reader keeps the second.
            Channel(2, QStringLiteral("Salinity(psu)"), QStringLiteral("Salt(psu)"), S.SalinityUnits.FSalDecimals, 1,
                    QStringLiteral("Salinity(psu)"), std::nullopt);
            // Replaces the unit caption just set by the salinity line and adds the raw caption, so
            // both captions of channel 2 end up naming conductivity. Swapping the two calls would
            // leave salinity as the unit caption.
            Channel(2, QStringLiteral("Conductivity(mS/cm)"), QStringLiteral("Con.(mS/cm)"),
                    S.SalinityUnits.FConDecimals, 1, QStringLiteral("Conductivity(mS/cm)"),
                    QStringLiteral("Conductivity-bin"));
        } else if (R.Type == 18) {
            const bool fc = S.LightUnits.FType == eFootCandle;
            const QString name = fc ? QStringLiteral("Light(FootCandle)") : QStringLiteral("Light(Lux)");
            Channel(2, name, fc ? QStringLiteral("Light(lm/sqft)") : QStringLiteral("Light(lx)"),
                    S.LightUnits.FDecimals, 1, name, QStringLiteral("Light-bin"));
        } else if (R.HeartRateChannels()) {
            Channel(2, QStringLiteral("Heart rate(bpm)"), QStringLiteral("HR(bpm)"), 0, 1, QStringLiteral("HR(bmp)"),
                    QStringLiteral("HR-bin"));
        }
    }

    void Channel3()
    {
        // The decimals of the heading unit also serve pitch, roll and tilt, which have no decimals
        // setting of their own here.
        const int heading = S.CompassUnits.FDecimals;
        // Salinity and conductivity share channel 3 in the same way as they share channel 2 for
        // the type 5 sub-type: the second call decides the captions.
        if ((R.Type == 5 && !R.SubActive) || R.Type == 8) {
            Channel(3, QStringLiteral("Salinity(psu)"), QStringLiteral("Salinity(psu)"), S.SalinityUnits.FSalDecimals,
                    1, QStringLiteral("Salinity(psu)"), std::nullopt);
            Channel(3, QStringLiteral("Conductivity(mS/cm)"), QStringLiteral("Conduc(mS/cm)"),
                    S.SalinityUnits.FConDecimals, 1, QStringLiteral("Conductivity(mS/cm)"),
                    QStringLiteral("Conductivity-bin"));
        } else if (R.TypeIn({9, 11})) {
            Channel(3, QStringLiteral("Pitch(°)"), QStringLiteral("Pitch(°)"), heading, 1,
                    QStringLiteral("Pitch(°)"), QStringLiteral("Pitch-bin"));
        } else if (R.Type == 10) {
            Channel(3, QStringLiteral("Comp.Head(°)"), QStringLiteral("Comp.H(°)"), heading, 1,
                    QStringLiteral("Comp.Head(°)"), QStringLiteral("Comp.X-bin"));
        } else if (R.TypeIn({1, 26})) {
            const QString name = Fahrenheit() ? QStringLiteral("Temp.In(°F)") : QStringLiteral("Temp.In(°C)");
            Channel(3, name, Fahrenheit() ? QStringLiteral("Ti(°F)") : QStringLiteral("Ti(°C)"),
                    S.InnerTempUnits.FDecimals, 1, name, QStringLiteral("Ti-bin"));
        } else if (R.HeartRateChannels()) {
            Channel(3, QStringLiteral("QI"), QStringLiteral("QI"), 0, 1, QStringLiteral("QI"), QStringLiteral("QI"));
        } else if (R.TiltComp()) {
            Channel(3, QStringLiteral("Tilt-X(°)"), QStringLiteral("Tilt-X(°)"), heading, 1,
                    QStringLiteral("Tilt-X(°)"), QStringLiteral("TiltX-bin"));
        }
    }

    void Channel4()
    {
        const int heading = S.CompassUnits.FDecimals;
        if (R.TypeIn({9, 11})) {
            Channel(4, QStringLiteral("Roll(°)"), QStringLiteral("Roll(°)"), heading, 1, QStringLiteral("Roll(°)"),
                    QStringLiteral("Roll-bin"));
        } else if (R.Type == 10) {
            // The channel line gets the name with a degree sign, the unit caption the bare name.
            const QString p = CompassPointName(S);
            Channel(4, p + QStringLiteral("(°)"), p + QStringLiteral("(°)"), heading, 1, p,
                    QStringLiteral("Comp.Y-bin"));
        } else if (R.TiltComp()) {
            Channel(4, QStringLiteral("Tilt-Y(°)"), QStringLiteral("Tilt-Y(°)"), heading, 1,
                    QStringLiteral("Tilt-Y(°)"), QStringLiteral("TiltY-bin"));
        }
    }

    // Called after the colour line because these channels have the keys #22 to #25. The compass
    // and inclination lines have 0 decimals and ignore the heading unit's setting.
    void Channels5To8()
    {
        if (R.TiltComp())
            Channel(5, QStringLiteral("Tilt-Z(°)"), QStringLiteral("Tilt-Z(°)"), S.CompassUnits.FDecimals, 1,
                    QStringLiteral("Tilt-Z(°)"), QStringLiteral("TiltZ-bin"));
        if (R.TypeIn({15, 16, 17})) {
            Channel(6, QStringLiteral("Comp.Head(°)"), QStringLiteral("Comp.H(°)"), 0, 1,
                    QStringLiteral("Comp.Head(°)"), QStringLiteral("Comp.U-bin"));
            const QString p = CompassPointName(S);
            Channel(7, p + QStringLiteral("(°)"), p + QStringLiteral("(°)"), 0, 1, p, QStringLiteral("Comp.V-bin"));
        }
        if (R.TypeIn({16, 17}))
            Channel(8, QStringLiteral("Inclination(°)"), QStringLiteral("Inc.(°)"), 0, 1,
                    QStringLiteral("Inclination(°)"), QStringLiteral("Comp.W-bin"));
    }

    const TDataHeaderSettings& S;
    const TDatHeaderArguments& A;
    const TRecorderView R;
    TDatHeaderText T;
};

// A raw channel of the .DAB header: 0 decimals, axis 1.
QString RawChannel(int AChannel, const QString& ALongName, const QString& AShortName)
{
    return ChannelLine(AChannel, ALongName, AShortName, 0);
}

// The extra files' channel lines in channel order, the line colour line
// after channel 4 (or after the last channel when there are fewer).
struct TExtraChannel {
    QString LongName;
    QString ShortName;
    int Decimals = 0;
};

QStringList ExtraFileLines(const TDataHeaderSettings& ASettings, int AColumns, int AChannelCount,
                           const std::vector<TExtraChannel>& AChannels, const QString& AColorLine, int ATrend)
{
    QStringList lines = CommonHeaderLines(ASettings, false, AColumns, AChannelCount);
    const int n = static_cast<int>(AChannels.size());
    for (int c = 1; c <= n; ++c) {
        const TExtraChannel& ch = AChannels[static_cast<size_t>(c - 1)];
        lines << ChannelLine(c, ch.LongName, ch.ShortName, ch.Decimals);
        // With three channels the colour line follows channel 3, with eight it follows channel 4.
        // Its key #19 thus stays between #18 of channel 4 and #22 of channel 5. An empty channel
        // list would give no colour line at all.
        if (c == std::min(4, n))
            lines << AColorLine;
    }
    lines << TrendLine(ATrend);
    return lines;
}

// Kind 1: acceleration; kind 2 (and any other): magnetic field.
bool AccelerationKind(int AKind)
{
    return AKind == 1;
}

// Writes in list order and neither opens nor closes the file; that stays with the caller.
void WriteLines(TConversionTextFile& AFile, const QStringList& ALines)
{
    for (const QString& line : ALines)
        AFile.WriteLn(line);
}

}  // namespace

// Gathers the global settings in one place, so the text functions can also be given a record
// filled by hand. Of the offsets only the amounts are taken; whether an offset was applied reaches
// the .DAT header separately through TDatHeaderArguments.
TDataHeaderSettings CurrentDataHeaderSettings()
{
    TDataHeaderSettings s;
    s.Format = DatFormatOptions();
    s.TempUnits = TempUnits();
    s.InnerTempUnits = InnerTempUnits();
    s.PressureUnits = PressureUnits();
    s.SalinityUnits = SalinityUnits();
    s.LightUnits = LightUnits();
    s.CompassUnits = CompassUnits();
    s.NoPressureTemperatureCorrection = NoPressureTemperatureCorrection();
    s.PressureOffset = PressureOffset().FValue;
    s.TemperatureOffset = TemperatureOffset().FValue;
    s.ConductivityOffset = ConductivityOffset().FValue;
    s.SubTypeCorrectionOn = SubTypeCorrectionOn();
    s.SubTypeCorrectionTemperature = SubTypeCorrectionTemperature();
    s.FixedCorrectionTemperatureOn = FixedCorrectionTemperatureOn();
    s.FixedCorrectionTemperature = FixedCorrectionTemperature();
    s.PressureReference = PressureReference();
    s.ConductivityLinearCorrectionOn = ConductivityLinearCorrectionOn();
    s.PressureLinearCorrectionOn = PressureLinearCorrectionOn();
    s.PressureLinearEstimationOn = PressureLinearEstimationOn();
    s.LinearTimeAdjust = LinearTimeAdjust();
    s.LinearTimeSpanDays = LinearTimeSpanDays();
    s.NoTempCorrectionOutsideCalRange = NoTempCorrectionOutsideCalRange();
    // The value is used as a rate in hertz and not as an interval: line #36 prints it as the
    // frequency, and MsInterval divides by it to get the milliseconds.
    s.HeartSampleRate = HeartMsInterval();
    return s;
}

QString ColumnsLine(const TDataHeaderSettings& ASettings, int AColumns)
{
    // Date and time as two fields take one column more than a joint field, so a count of 5 is
    // written as 6. Callers pass the count for the joint form.
    const bool separate = ASettings.Format.DateTimeSeparate == 1;
    return QStringLiteral("#3\tColumns:\t") + N(separate ? AColumns + 1 : AColumns);
}

QStringList CommonHeaderLines(const TDataHeaderSettings& ASettings, bool ADatFile, int AColumns,
                              std::optional<int> AChannels)
{
    const TDatFormatOptions& f = ASettings.Format;
    const TCurrentLogger& logger = CurrentLogger();
    QStringList lines;
    // The moment of writing in the system's date and time format, not in the file's format that
    // lines #7 and #8 describe. Two headers built one after the other can therefore differ in this
    // line.
    lines << (ADatFile ? QStringLiteral("#0\tDate-time:\t") : QStringLiteral("#B\tDate-time:\t")) +
                 FormatDateTime(QStringLiteral("ddddd tt"), Now(), SystemFormatSettings());
    // Number and name follow each other without a separator: number 12 and name ABC would give
    // 12ABC.
    lines << QStringLiteral("#1\tRecorder:\t") + N(logger.SequenceNumber()) + logger.RecorderName;
    // 0 stands for separate date and time fields, 1 for a joint one. This must agree with the
    // column count on the next line, which tests the same option.
    lines << (f.DateTimeSeparate == 1 ? QStringLiteral("#2\tFile type:\t0") : QStringLiteral("#2\tFile type:\t1"));
    lines << ColumnsLine(ASettings, AColumns);
    if (AChannels)
        lines << QStringLiteral("#4\tChannels:\t") + N(*AChannels);
    // Lines #5 to #8 carry option numbers and not the separator characters themselves, so a reader
    // has to know the same numbering.
    lines << QStringLiteral("#5\tField separation:\t") + N(f.FieldSeparatorOption);
    lines << QStringLiteral("#6\tDecimal point:\t") + N(f.DecimalPointMode);
    lines << QStringLiteral("#7\tDate def.:\t") + N(f.DateOrder) + Tab + N(f.DateSeparatorOption);
    lines << QStringLiteral("#8\tTime def.:\t") + N(f.TimeSeparatorOption);
    return lines;
}

// Only returns the text, the captions and the count. Storing them in the shared channel names and
// data header is left to WriteDatHeader, so a call for the text alone changes no global state.
TDatHeaderText DatHeaderText(const TDataHeaderSettings& ASettings, const TDatHeaderArguments& AArguments)
{
    return TDatHeaderBuilder(ASettings, AArguments).Build();
}

// Describes raw bins, so it has neither units nor correction lines and returns no captions. The
// channel choices follow those of TDatHeaderBuilder and have to be kept in step with them when a
// recorder type is added.
QStringList DabHeaderLines(const TDataHeaderSettings& ASettings)
{
    const TRecorderView R = Recorder();
    int columns = 0;
    // Types 16 and 17 differ from the usual NrCh + 2: the magnetic vector, channel 9 of the .DAT
    // file, has no line here, so one column and one channel fewer are announced.
    if (R.TypeIn({0, 31}))
        columns = 3;
    else if (R.TypeIn({9, 10, 11}))
        columns = 6;
    else if (R.Type == 5)
        columns = R.SubActive ? 4 : 5;
    else if (R.Type == 8)
        columns = 5;
    else if (R.TypeIn({16, 17}))
        columns = R.NrCh + 1;
    else
        columns = R.SubActive ? 3 : R.NrCh + 2;
    int channels = 0;
    // The one-channel modes are tested first, so type 5 in mode 1 or 2 announces one channel and
    // only from mode 3 on two.
    if (R.SubActive && R.Mode < 3)
        channels = 1;
    else if (R.Type == 5 && R.SubActive)
        channels = 2;
    else if (R.TypeIn({16, 17}))
        channels = R.NrCh - 1;
    else
        channels = R.NrCh;

    QStringList lines = CommonHeaderLines(ASettings, false, columns, channels);
    if (R.SubActive && R.Mode == 2)
        lines << RawChannel(1, QStringLiteral("Pressure"), QStringLiteral("Press"));
    else if (R.Type == 31)
        lines << RawChannel(1, QStringLiteral("Load"), QStringLiteral("Load"));
    else
        lines << RawChannel(1, QStringLiteral("Temperature"), QStringLiteral("Temp"));

    if (R.HasPressure && !R.SubActive)
        lines << RawChannel(2, QStringLiteral("Pressure"), QStringLiteral("Press"));
    else if (R.Type == 5 && R.SubActive)
        lines << RawChannel(2, QStringLiteral("Conductivity"), QStringLiteral("Conduct"));
    else if (R.Type == 18)
        lines << RawChannel(2, QStringLiteral("Light"), QStringLiteral("Light"));
    else if (R.HeartRateChannels())
        lines << RawChannel(2, QStringLiteral("HeartRate"), QStringLiteral("HR"));

    // Salinity is calculated and has no raw bin, so conductivity stands alone on this channel,
    // where the .DAT header has two lines.
    if ((R.Type == 5 && !R.SubActive) || R.Type == 8)
        lines << RawChannel(3, QStringLiteral("Conductivity"), QStringLiteral("Conduct"));
    else if (R.TypeIn({9, 11}))
        lines << RawChannel(3, QStringLiteral("Pitch-bin"), QStringLiteral("Pitch"));
    else if (R.Type == 10)
        lines << RawChannel(3, QStringLiteral("Comp.X-bin"), QStringLiteral("Comp.X"));
    else if (R.TiltComp())
        lines << RawChannel(3, QStringLiteral("X-tilt-bin"), QStringLiteral("X-tilt-bin"));
    else if (R.TypeIn({1, 26}))
        lines << RawChannel(3, QStringLiteral("Ti-bin"), QStringLiteral("Ti"));

    if (R.TypeIn({9, 11}))
        lines << RawChannel(4, QStringLiteral("Roll-bin"), QStringLiteral("Roll"));
    else if (R.Type == 10)
        lines << RawChannel(4, QStringLiteral("Comp.Y-bin"), QStringLiteral("Comp.Y"));
    else if (R.TiltComp())
        lines << RawChannel(4, QStringLiteral("Y-tilt-bin"), QStringLiteral("Y-tilt-bin"));

    // Written here even when channels 3 and 4 are absent, which keeps key #19 ahead of the keys
    // #22 to #25 below.
    lines << LineColorLine(R);
    if (R.TiltComp())
        lines << RawChannel(5, QStringLiteral("Z-tilt-bin"), QStringLiteral("Z-tilt-bin"));
    if (R.TypeIn({15, 16, 17})) {
        lines << RawChannel(6, QStringLiteral("Comp.U-bin"), QStringLiteral("Comp.U"));
        lines << RawChannel(7, QStringLiteral("Comp.V-bin"), QStringLiteral("Comp.V"));
    }
    if (R.TypeIn({16, 17}))
        lines << RawChannel(8, QStringLiteral("Comp.W-bin"), QStringLiteral("Comp.W"));
    lines << TrendLine(TrendTypeNumber(R));
    if (R.Heart)
        lines << HeartLines(ASettings.HeartSampleRate);
    return lines;
}

// Takes the settings by reference because it may change them: a sample rate of 0 becomes 1, and
// the caller sees the new value.
QStringList HatHeaderLines(TDataHeaderSettings& ASettings)
{
    QStringList lines = CommonHeaderLines(ASettings, false, 3, 1);
    lines << ChannelLine(1, QStringLiteral("Bin ECG"), QStringLiteral("Bin ECG"), 0);
    lines << PlainLineColor;
    lines << TrendLine(1);
    lines << QStringLiteral("#34\tHeart Burst\t") + N(HeartBurst);
    // MsInterval guards against 0 itself, but line #36 prints the field directly and would show 0
    // without this step.
    if (ASettings.HeartSampleRate == 0)
        ASettings.HeartSampleRate = 1;
    // Recorders of version 1 get a fixed interval that does not depend on the sample rate; line
    // #36 still shows the rate from the settings.
    if (CurrentLogger().RecVersion() == 1)
        lines << QStringLiteral("#35\tMS interval\t25000");
    else
        lines << QStringLiteral("#35\tMS interval\t") + N(MsInterval(ASettings.HeartSampleRate));
    lines << QStringLiteral("#36\tFrequency Hz\t") + N(ASettings.HeartSampleRate);
    return lines;
}

QStringList MnrHeaderLines(const TDataHeaderSettings& ASettings, int AKind)
{
    static const char* const acceleration[8] = {"gn", "gr", "Xn", "Yn", "Zn", "Xr", "Yr", "Zr"};
    static const char* const magnetic[8] = {"Fn", "Fr", "Un", "Vn", "Wn", "Ur", "Vr", "Wr"};
    // Kind 1 takes the acceleration names, every other kind the magnetic ones. Both tables must
    // keep eight entries, because the loop and the announced 8 channels and 10 columns are fixed
    // numbers.
    const char* const* names = AccelerationKind(AKind) ? acceleration : magnetic;
    std::vector<TExtraChannel> channels;
    for (int i = 0; i < 8; ++i)
        channels.push_back({QString::fromLatin1(names[i]), QString::fromLatin1(names[i]), 0});
    return ExtraFileLines(ASettings, 10, 8, channels, PlainLineColor, 7);
}

QStringList MhnHeaderLines(const TDataHeaderSettings& ASettings, int AKind)
{
    // Only the norm names of the acceleration kind exist; every kind uses them.
    (void)AKind;
    const std::vector<TExtraChannel> channels = {{QStringLiteral("Hn"), QStringLiteral("Hn"), 0},
                                                 {QStringLiteral("Uhn"), QStringLiteral("Uhn"), 0},
                                                 {QStringLiteral("Vhn"), QStringLiteral("Vhn"), 2}};
    return ExtraFileLines(ASettings, 5, 3, channels, PlainLineColor, 2);
}

// The three axis channels share one long name and differ only in the short name. The kind also
// decides the unit and the trend number, 8 for acceleration and 9 for the magnetic field.
QStringList MagHeaderLines(const TDataHeaderSettings& ASettings, int AKind)
{
    const bool acc = AccelerationKind(AKind);
    const QString vector = acc ? QStringLiteral("Acc. vector (m/s^2)") : QStringLiteral("Mag. vector(nT)");
    const QString axes = acc ? QStringLiteral("Axes X,Y,Z (m/s^2)") : QStringLiteral("Axes U,V,W (nT)");
    const std::vector<TExtraChannel> channels = {
        {vector, acc ? QStringLiteral("G") : QStringLiteral("F"), 2},
        {axes, acc ? QStringLiteral("Xacc") : QStringLiteral("U"), 2},
        {axes, acc ? QStringLiteral("Yacc") : QStringLiteral("V"), 2},
        {axes, acc ? QStringLiteral("Zacc") : QStringLiteral("W"), 2}};
    return ExtraFileLines(ASettings, 6, 4, channels, QStringLiteral("#19\tLine color:\t9\t3\t4\t5"), acc ? 8 : 9);
}

// The first three channels share one long name and the last three another. The colour line falls
// after channel 4, inside the second group, since ExtraFileLines goes by channel number and not by
// group.
QStringList BmdHeaderLines(const TDataHeaderSettings& ASettings)
{
    const QString raw = QStringLiteral("UVWuncor");
    const QString diff = QStringLiteral("UVWrcor-UVWr");
    const std::vector<TExtraChannel> channels = {{raw, QStringLiteral("Ur"), 0},   {raw, QStringLiteral("Vr"), 0},
                                                 {raw, QStringLiteral("Wr"), 0},   {diff, QStringLiteral("Ud"), 0},
                                                 {diff, QStringLiteral("Vd"), 0},  {diff, QStringLiteral("Wd"), 0}};
    return ExtraFileLines(ASettings, 8, 8, channels, PlainLineColor, 22);
}

// Same layout as BmdHeaderLines, with its own names and trend number 23 in place of 22.
QStringList BadHeaderLines(const TDataHeaderSettings& ASettings)
{
    const QString raw = QStringLiteral("XYZ");
    const QString diff = QStringLiteral("Diff-XYZ");
    const std::vector<TExtraChannel> channels = {{raw, QStringLiteral("Xr"), 0},   {raw, QStringLiteral("Yr"), 0},
                                                 {raw, QStringLiteral("Zr"), 0},   {diff, QStringLiteral("Xd"), 0},
                                                 {diff, QStringLiteral("Yd"), 0},  {diff, QStringLiteral("Zd"), 0}};
    return ExtraFileLines(ASettings, 8, 8, channels, PlainLineColor, 23);
}

// ---- Writers

void WriteDatHeader(bool AIsReconvert, bool AOffsetAdjustTemp, bool AOffsetAdjustPress, const TData* ADatSet,
                    bool AOffsetAdjustCond, TConversionTextFile& AFile)
{
    TDatHeaderArguments arguments;
    arguments.AIsReconvert = AIsReconvert;
    arguments.AOffsetAdjustTemp = AOffsetAdjustTemp;
    arguments.AOffsetAdjustPress = AOffsetAdjustPress;
    arguments.ADatSet = ADatSet;
    arguments.AOffsetAdjustCond = AOffsetAdjustCond;
    const TDatHeaderText text = DatHeaderText(CurrentDataHeaderSettings(), arguments);
    TChannelNames& names = ChannelNames();
    // Only captions that the header set replace the shared names. A channel the recorder lacks
    // keeps the name from an earlier call, so readers should go by the channel count and not by
    // whether a name is present.
    for (size_t c = 0; c < text.UnitCaptions.size(); ++c) {
        if (text.UnitCaptions[c])
            names.Value[c] = *text.UnitCaptions[c];
        if (text.RawCaptions[c])
            names.Raw[c] = *text.RawCaptions[c];
    }
    // Taken from the same build as the lines, so the stored count and the written header describe
    // the same channels.
    DatHeader().NrOfChannels = static_cast<int16_t>(text.ChannelCount);
    WriteLines(AFile, text.Lines);
}

// Unlike WriteDatHeader this leaves the shared channel names and the stored channel count as they
// are.
void WriteDabHeader(TConversionTextFile& AFile)
{
    WriteLines(AFile, DabHeaderLines(CurrentDataHeaderSettings()));
}

void WriteHatHeader(TConversionTextFile& AFile)
{
    // A named copy is needed because HatHeaderLines may change the sample rate in it.
    TDataHeaderSettings settings = CurrentDataHeaderSettings();
    const QStringList lines = HatHeaderLines(settings);
    // Carries a rate raised from 0 to 1 back to the global setting, so code that reads it
    // afterwards works with the rate the header shows. Any other rate is stored back unchanged.
    HeartMsInterval() = settings.HeartSampleRate;
    WriteLines(AFile, lines);
}

void WriteMnrHeader(int AKind, TConversionTextFile& AFile)
{
    WriteLines(AFile, MnrHeaderLines(CurrentDataHeaderSettings(), AKind));
}

void WriteMhnHeader(int AKind, TConversionTextFile& AFile)
{
    WriteLines(AFile, MhnHeaderLines(CurrentDataHeaderSettings(), AKind));
}

void WriteMagHeader(int AKind, TConversionTextFile& AFile)
{
    WriteLines(AFile, MagHeaderLines(CurrentDataHeaderSettings(), AKind));
}

void WriteBmdHeader(TConversionTextFile& AFile)
{
    WriteLines(AFile, BmdHeaderLines(CurrentDataHeaderSettings()));
}

void WriteBadHeader(TConversionTextFile& AFile)
{
    WriteLines(AFile, BadHeaderLines(CurrentDataHeaderSettings()));
}
