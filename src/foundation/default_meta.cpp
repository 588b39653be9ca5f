#include "foundation/default_meta.h"

#include <vector>

namespace {

// Texts are UTF-8 here; "\u00B0" is the degree sign.
struct TSeriesText {
    const char* Caption;  // "\t" caption "\t" colour "\t"; the axis number follows
    const char* Column;   // "\t" column caption "\t" decimals "\\"
};

struct TAxisBlock {
    const char* Axis;  // "\t" caption "\t" colour "\t" inverted "\\"
    std::vector<TSeriesText> Series;
};

struct TChannelBlock {
    std::vector<TAxisBlock> Axes;
    const char* Histogram = nullptr;  // line after the block, no backslash
};

const char* const HeartHistogram = "##\tHistogram Setting\t5";
const char* const RollHistogram = "##\tHistogram setting\t1";

// Channel bits 0..9 of the data file in units.
const std::vector<TChannelBlock>& DatBlocks()
{
    static const std::vector<TChannelBlock> blocks = {
        // 0 temperature
        {{{"\tTemperature(%Tu)\tclRed\tFalse\\", {{"\tTemp(%Tu)\tclRed\t", "\tTemp(%Tu)\t%Td\\"}}}}},
        // 1 pressure or depth
        {{{"\t%Pc(%Pu)\tclBlue\t%Pi\\", {{"\t%Ps(%Pu)\tclBlue\t", "\t%Ps(%Pu)\t%Pd\\"}}}}},
        // 2 salinity, conductivity, sound velocity
        {{{"\tSalinity(psu)\tclGreen\tFalse\\", {{"\tSalinity(psu)\tclGreen\t", "\tSalinity(psu)\t%Sd\\"}}},
          {"\tConductivity(mS/cm)\t$00FF80FF\tFalse\\",
           {{"\tConduct(mS/cm)\t$00FF80FF\t", "\tConduct(mS/cm)\t%Cd\\"}}},
          {"\tSound Velocity(m/sec)\t$00404080\tFalse\\",
           {{"\tSound Velocity(m/sec)\t$00404080\t", "\tVelocity(m/sec)\t%Vd\\"}}}}},
        // 3 inner temperature
        {{{"\tTemp.In(%Tiu)\t$004080FF\tFalse\\", {{"\tTemp.In(%Tiu)\t$004080FF\t", "\tTi(%Tiu)\t%Tid\\"}}}}},
        // 4 heart rate and quality index
        {{{"\tHeart rate(bpm)\tclBlue\tFalse\\", {{"\tHeart rate(bpm)\tclBlue\t", "\tHR(bpm)\t0\\"}}},
          {"\tQI\tclGreen\tFalse\\", {{"\tQI\tclGreen\t", "\tQI\t0\\"}}}},
         HeartHistogram},
        // 5 light
        {{{"\tLight(%LuL)\tclBlack\tFalse\\", {{"\tLight(%LuL)\tclBlack\t", "\tLight(%LuS)\t%Ld\\"}}}}},
        // 6 tilt, with the external acceleration level
        {{{"\tAngle(\u00B0)\tclGreen\tFalse\\",
           {{"\tTilt-X(\u00B0)\tclGreen\t", "\tTilt-X(\u00B0)\t%Ad\\"},
            {"\tTilt-Y(\u00B0)\t$00404080\t", "\tTilt-Y(\u00B0)\t%Ad\\"},
            {"\tTilt-Z(\u00B0)\t$00FF0080\t", "\tTilt-Z(\u00B0)\t%Ad\\"}}},
          {"\tEAL\tclSkyBlue\tFalse\\", {{"\tEAL\tclSkyBlue\t", "\tEAL\t0\\"}}}}},
        // 7 compass, with the magnetic vector
        {{{"\tCompass\t$004080FF\tFalse\\",
           {{"\tComp.Head(\u00B0)\t$004080FF\t", "\tComp.H(\u00B0)\t0\\"},
            {"\tComp.%Hu(\u00B0)\t$00FF80FF\t", "\tComp.%Hu(\u00B0)\t0\\"},
            {"\tInclination(\u00B0)\tclOlive\t", "\tInc.(\u00B0)\t0\\"}}},
          {"\tMag.vec(nT)\tclBlack\tFalse\\", {{"\tMag.vec(nT)\tclBlack\t", "\tF(nT)\t1\\"}}}}},
        // 8 pitch and roll
        {{{"\tP&R(\u00B0)\tclGreen\tFalse\\",
           {{"\tPitch(\u00B0)\tclGreen\t", "\tPitch(\u00B0)\t%Ad\\"},
            {"\tRoll(\u00B0)\t$00404080\t", "\tRoll(\u00B0)\t%Ad\\"}}}}},
        // 9 roll (the histogram line is added for type 16 only)
        {{{"\tRoll(\u00B0)\t$00404080\tFalse\\", {{"\tRoll(\u00B0)\t$00404080\t", "\tRoll(\u00B0)\t%Ad\\"}}}}},
    };
    return blocks;
}

// Channel bits 0..9 of the raw-bin file; the roll bit has no block.
const std::vector<TChannelBlock>& DabBlocks()
{
    static const std::vector<TChannelBlock> blocks = {
        {{{"\tTemp-bin\tclRed\tFalse\\", {{"\tTbin\tclRed\t", "\tTemp\t0\\"}}}}},
        {{{"\tPress-bin\tclBlue\tFalse\\", {{"\tPbin\tclBlue\t", "\tPress\t0\\"}}}}},
        {{{"\tConductivity\tclGreen\tFalse\\", {{"\tConduct\tclGreen\t", "\tConduct\t0\\"}}}}},
        {{{"\tTi-bin\t$004080FF\tFalse\\", {{"\tTibin\t$004080FF\t", "\tTi\t0\\"}}}}},
        {{{"\tHeart rate\tclBlue\tFalse\\", {{"\tHeart rate\tclBlue\t", "\tHR\t0\\"}}}}},
        {{{"\tLight-bin\tclBlack\tFalse\\", {{"\tLbin\tclBlack\t", "\tLight\t0\\"}}}}},
        {{{"\tTilt-bin\tclGreen\tFalse\\",
           {{"\tX-tilt-bin\tclGreen\t", "\tX-tilt\t0\\"},
            {"\tY-tilt-bin\t$00404080\t", "\tY-tilt\t0\\"},
            {"\tZ-tilt-bin\t$00FF0080\t", "\tZ-tilt\t0\\"}}}}},
        {{{"\tCompass\t$004080FF\tFalse\\",
           {{"\tComp.U-bin\t$004080FF\t", "\tComp.U\t0\\"},
            {"\tComp.V-bin\t$00FF80FF\t", "\tComp.V\t0\\"},
            {"\tComp.W-bin\tclOlive\t", "\tComp.W\t0\\"}}}}},
        {{{"\tPitch-bin\tclGreen\tFalse\\",
           {{"\tPitch-bin\tclGreen\t", "\tPitch\t0\\"},
            {"\tRoll-bin\t$00404080\t", "\tRoll\t0\\"}}}}},
        {},
    };
    return blocks;
}

// A histogram line has no backslash of its own; a line after it needs one
// so that the data set's split keeps the two apart.
void AppendLine(QString& AText, const QString& ALine)
{
    if (!AText.isEmpty() && !AText.endsWith(QLatin1Char('\\')))
        AText += QLatin1Char('\\');
    AText += ALine;
}

}  // namespace

void BuildDefaultMetaText(TLoggerType AType, uint16_t AChannelMask, const QString& AExtension,
                          QString& AText)
{
    AText.clear();
    const std::vector<TChannelBlock>* blocks = nullptr;
    if (AExtension.compare(QLatin1String("DAT"), Qt::CaseInsensitive) == 0)
        blocks = &DatBlocks();
    else if (AExtension.compare(QLatin1String("DAB"), Qt::CaseInsensitive) == 0)
        blocks = &DabBlocks();
    else
        return;

    const bool isDat = blocks == &DatBlocks();
    int axisNr = 0;
    int seriesNr = 0;
    for (int bit = 0; bit < static_cast<int>(blocks->size()); ++bit) {
        if ((AChannelMask & (1u << bit)) == 0)
            continue;
        const TChannelBlock& block = (*blocks)[static_cast<size_t>(bit)];
        for (const TAxisBlock& axis : block.Axes) {
            AppendLine(AText, QLatin1String("##\tAxis\t") + QString::number(axisNr)
                                  + QString::fromUtf8(axis.Axis));
            for (const TSeriesText& series : axis.Series) {
                AppendLine(AText, QLatin1String("##\tSeries\t") + QString::number(seriesNr)
                                      + QString::fromUtf8(series.Caption) + QString::number(axisNr)
                                      + QString::fromUtf8(series.Column));
                ++seriesNr;
            }
            ++axisNr;
        }
        if (block.Histogram != nullptr)
            AppendLine(AText, QString::fromUtf8(block.Histogram));
        if (isDat && bit == 9 && AType == TavikMagneticNr)
            AppendLine(AText, QString::fromUtf8(RollHistogram));
    }
}

QString DefaultMetaText(TLoggerType AType, uint16_t AChannelMask, const QString& AExtension)
{
    QString text;
    BuildDefaultMetaText(AType, AChannelMask, AExtension, text);
    return text;
}
