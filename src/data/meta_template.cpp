/*
 * Builds the meta description of a data set, that is its chart, axes and series, in two ways. The
 * template way picks a text by recorder type, file extension and current selection, fills in the
 * user's units, splits it at backslashes and feeds the lines to the data set. The legacy way
 * derives the axes from a trend number and a channel count, working on a copy of the channel
 * table, and adds the series last. Both read shared globals, such as the current recorder, which
 * must be set beforehand.
 */
#include "data/meta_template.h"

#include <QFileInfo>
#include <algorithm>
#include <vector>

#include "foundation/default_meta.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_files_setup.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image_ops.h"
#include "foundation/veltara_utils.h"

namespace {
struct TMetaTemplateGlobals {
    // Empty until a source is installed; CurrentSelection then falls back to the tag settings.
    std::function<TTemplateSelection()> selectionSource;
};

TMetaTemplateGlobals& globals()
{
    static TMetaTemplateGlobals g;
    return g;
}

// Assigning a fresh object drops the installed source along with whatever it captured.
const GlobalsRegistrar metaTemplateReset("data", [] { globals() = TMetaTemplateGlobals(); });

TTemplateSelection CurrentSelection()
{
    const auto& source = globals().selectionSource;
    if (source)
        return source();
    // Without a source, the tag's mode as decoded from its loaded image.
    TTemplateSelection selection;
    // The other selection fields keep their defaults here, so the choices they stand for are made
    // by an installed source alone.
    selection.SatTagMode = PopUpTagSettings().RunMode;
    return selection;
}

QString TemperatureUnitText(TTemperature AUnit)
{
    return AUnit == eFahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
}

// Axis layout of the default meta: the axis id of each series, and the axes.
struct TLayout {
    // Must be sized to the series count before Ids is called, since Ids fills existing entries and
    // never adds one.
    std::vector<int> axisIds;
    TDataOld* data = nullptr;
    TChTType* ch = nullptr;
    // The id of the next axis. Ids are handed out in call order, so the numbers given to Ids have
    // to match the order of the axis calls that follow.
    int axisCount = 0;

    void Ids(std::initializer_list<int> AIds)
    {
        // Entries beyond the series count are not assigned.
        size_t k = 0;
        // A list shorter than the series count leaves the remaining series on the id they had,
        // which is 0 in Legacy.
        for (int id : AIds) {
            if (k >= axisIds.size())
                break;
            axisIds[k++] = id;
        }
    }
    // An axis from channel k (1-based).
    void FromChannel(int k)
    {
        // The caption and colour are read at the time of the call, so changes to the channel meant
        // for the axis must come before it and changes meant for the series alone after it.
        const TChT& c = (*ch)[static_cast<size_t>(k - 1)];
        data->AddMeta_Axis(axisCount++, c.C, LineColors(c.L), c.I);
    }
    // A named axis that takes the inverted flag and colour of channel k.
    void Named(const QString& ACaption, int k)
    {
        const TChT& c = (*ch)[static_cast<size_t>(k - 1)];
        data->AddMeta_Axis(axisCount++, ACaption, LineColors(c.L), c.I);
    }
    void ShortCaptions(int AFirst, int ALast)
    {
        // Call this after the axes are added: they then keep the long captions while the series,
        // added at the end of Legacy, get the short ones.
        for (int k = AFirst; k <= ALast; ++k)
            (*ch)[static_cast<size_t>(k - 1)].C = (*ch)[static_cast<size_t>(k - 1)].T;
    }
};

int LegacyHistogramSetting(TLoggerType AType)
{
    // Types without a case give 0, the same value Legacy stores when the histogram is not asked
    // for, so a new recorder type has none until it is listed here.
    switch (AType) {
    case TavikPRNr:
    case TavikLogicPRNr:
        return 3;
    case TavikCompassNr:
        return 2;
    case TavikTiltNr:
        return 4;
    case TavikCompTiltNr:
    case TavikMagneticNr:
    case TavikGeoMagNr:
        return 1;
    case TavikQuelpHRTNr:
    case TavikQuelpRfHrtNr:
    case TavikTarvoHRTnr:
    case TavikKestoHrtNr:
    case TavikKestoAtHrtNr:
        return 5;
    case PelluneCompassNr:
        return 6;
    default:
        return 0;
    }
}

int DataSetCapacity()
{
    // Depends on the recorder that is current in the globals, not on the logger or type handed to
    // the callers, so that one has to be set first.
    return IsChunkedRecorderType(CurrentLogger().TypeNr()) ? 11000 : 1024;
}
}  // namespace

TChTType DefaultChannelTable()
{
    // The captions hold a degree sign, which takes two bytes in UTF-8, so they are decoded as
    // UTF-8 and not as Latin-1. No default channel is inverted.
    auto c = [](const char* caption, const char* shortCaption, uint8_t decimals, uint8_t line) {
        return TChT{QString::fromUtf8(caption), QString::fromUtf8(shortCaption), decimals, false, line};
    };
    // Position is meaning: channel k of the layouts is entry k - 1, and Legacy limits its series
    // to these nine entries.
    return TChTType{
        c("Temperature(°C)", "Temp.(°C)", 3, 1),
        c("Pressure(bar)", "Press(bar)", 2, 2),
        c("Salinity()", "Salt()", 2, 3),
        c("Tilt angle(°)", "Tilt(°)", 1, 4),
        c("Tilt angle(°)", "Tilt-Z(°)", 1, 5),
        c("Compass(°)", "Heading(°)", 1, 6),
        c("Compass(°)", "4point(°)", 1, 7),
        c("Compass(°)", "Dip Angle(°)", 1, 8),
        c("Mag.vec(nT)", "Mag.vec(nT)", 1, 9),
    };
}

TChTType& DefaultChannels()
{
    // The channel table of the shared globals.
    return ChannelTable();
}

void InitDefaultChannels()
{
    DefaultChannels() = DefaultChannelTable();
}

TColor LineColors(int ANumber)
{
    // Entries 0 and 1 are both red, and a number outside 0 to 9 gives red as well, so an unknown
    // line number still has a visible colour. Number 2 gives blue and 9 black.
    static constexpr std::array<TColor, 10> kColors{clRed, clRed,    clBlue,   clGreen,  0x404080,
                                                    0xFF0080, 0x4080FF, 0xFF80FF, clOlive, clBlack};
    return ANumber >= 0 && ANumber < 10 ? kColors[static_cast<size_t>(ANumber)] : clRed;
}

QString FillUnitPlaceholders(const QString& AText)
{
    static const char* const kPressureCaption[] = {"Pressure", "Depth", "Depth", "Pressure"};
    static const char* const kPressureShort[] = {"Press", "Depth", "Depth", "Press"};
    static const char* const kPressureUnit[] = {"Bar", "m", "fthm", "psi"};
    static const char* const kCompassPoints[] = {"4p", "8p", "16p"};

    const TUnitsP& p = PressureUnits();
    // The unit number indexes the three pressure tables above, so it is held to their four
    // entries; the tables must stay in the same order. Number 1 turns "%Pc(%Pu)" into "Depth(m)".
    const int pu = std::clamp(static_cast<int>(p.FType), 0, 3);
    QString heading = QString::fromLatin1(kCompassPoints[std::clamp(static_cast<int>(CompassUnits().FType), 0, 2)]);
    if (CurrentLogger().TypeNr() == PelluneCompassNr)
        heading += QStringLiteral("(°)");

    // No placeholder is the beginning of another and no inserted text holds a percent sign, so the
    // order of the replacements does not matter. A new placeholder has to keep this: "%Lu", for
    // instance, would break up "%LuS" and "%LuL" if it were replaced first.
    QString s = AText;
    s.replace(QLatin1StringView("%Tu"), TemperatureUnitText(TempUnits().FType));
    s.replace(QLatin1StringView("%Td"), QString::number(TempUnits().FDecimals));
    s.replace(QLatin1StringView("%Pc"), QString::fromLatin1(kPressureCaption[pu]));
    s.replace(QLatin1StringView("%Ps"), QString::fromLatin1(kPressureShort[pu]));
    s.replace(QLatin1StringView("%Pu"), QString::fromLatin1(kPressureUnit[pu]));
    s.replace(QLatin1StringView("%Pd"), QString::number(p.FDecimals));
    // The depth units get "True" and the pressure units "False", in step with the caption, which
    // changes between Depth and Pressure.
    s.replace(QLatin1StringView("%Pi"), (p.FType == eMeter || p.FType == eFthm) ? QStringLiteral("True")
                                                                                 : QStringLiteral("False"));
    s.replace(QLatin1StringView("%Sd"), QString::number(SalinityUnits().FSalDecimals));
    s.replace(QLatin1StringView("%Cd"), QString::number(SalinityUnits().FConDecimals));
    s.replace(QLatin1StringView("%Tiu"), TemperatureUnitText(InnerTempUnits().FType));
    s.replace(QLatin1StringView("%Tid"), QString::number(InnerTempUnits().FDecimals));
    const bool lux = LightUnits().FType == eLux;
    s.replace(QLatin1StringView("%LuS"), lux ? QStringLiteral("lx") : QStringLiteral("lm/sqft"));
    s.replace(QLatin1StringView("%LuL"), lux ? QStringLiteral("Lux") : QStringLiteral("FootCandle"));
    s.replace(QLatin1StringView("%Ld"), QString::number(LightUnits().FDecimals));
    s.replace(QLatin1StringView("%Ad"), QString::number(CompassUnits().FDecimals));
    s.replace(QLatin1StringView("%LCd"), QString::number(LoadCellUnits().FDecimals));
    s.replace(QLatin1StringView("%LCu"),
              LoadCellUnits().FType == ePound ? QStringLiteral("lb") : QStringLiteral("kg"));
    // Shares its decimals with "%Ad": both take them from the compass units.
    s.replace(QLatin1StringView("%Hd"), QString::number(CompassUnits().FDecimals));
    s.replace(QLatin1StringView("%Hu"), heading);
    s.replace(QLatin1StringView("%Vd"), QString::number(SoundVelocityUnits().FDecimals));
    return s;
}

void SetTemplateSelectionSource(std::function<TTemplateSelection()> ASource)
{
    // An empty function is accepted and brings back the fallback of CurrentSelection.
    globals().selectionSource = std::move(ASource);
}

bool TemplateSelectionSourceInstalled() { return static_cast<bool>(globals().selectionSource); }

QString MetaTemplateText(const TCurrentLogger& ALogger, const QString& AExtension)
{
    const TLoggerType type = ALogger.TypeNr();
    const bool subType = ALogger.GetSubTypeActive();
    const TTemplateSelection selection = CurrentSelection();

    // The section matters just for the setup file read further down; the built-in text is chosen
    // by type, channel mask and key.
    QString section;
    if (TypeName(type) == QLatin1StringView("Tavik Tarvo PU"))
        section = QStringLiteral("Tavik Tarvo");
    else
        section = RecorderFilesSection(type, subType);
    // All four conditions are needed: with the recorder disconnected, or for the extension "ONB",
    // the section from above stays even when pitch and roll are switched on.
    if (type == PelluneCompassNr && RecorderConnected() && AExtension != QLatin1StringView("ONB") &&
        selection.CompassPitchRollOn)
        section = QStringLiteral("Pellune tilt");

    // In tag mode 1 this type has its own templates, so "DAT" is looked up as "CDAT" and "DAB" as
    // "CDAB"; other extensions keep their key.
    QString key = AExtension;
    if (type == PTHverixNr && selection.SatTagMode == 1 &&
        (AExtension == QLatin1StringView("DAT") || AExtension == QLatin1StringView("DAB")))
        key = QStringLiteral("C") + AExtension;

    QString text;
    // The built-in text comes first and the setup file fills in when there is none. For the "DAT"
    // file of a PU recorder the setup file replaces the built-in text in any case, so without an
    // entry there the result is empty.
    BuildDefaultMetaText(type, GetChannelMask(type, subType), key, text);
    if (text.isEmpty() || (ALogger.IsPuType() && AExtension == QLatin1StringView("DAT")))
        text = RecorderFilesSetup().ReadString(section, key, QString());
    // The marker anywhere in the text discards all of it, and InitDataFromTemplate then adds no
    // meta lines.
    if (text.contains(QLatin1StringView("<New>")))
        text.clear();
    return text;
}

void InitDataFromTemplate(TData& AData, const TCurrentLogger& ALogger, const QString& AExtension,
                          const QString& AFileName)
{
    const QString text = MetaTemplateText(ALogger, AExtension);
    if (!text.isEmpty()) {
        // Placeholders are filled before the split, which does not move the line borders because
        // no unit text contains a backslash.
        for (const QString& line : SplitByChar(FillUnitPlaceholders(text), QLatin1Char('\\')))
            AData.AddMeta(line);
    }
    // Runs even without a template text. It comes before SetArrays, the same order as in Legacy,
    // where the series are set before the arrays.
    AData.ApplyMeta(AData);
    AData.SetArrays(DataSetCapacity());
    AData.SetRecorder(ALogger.SequenceNumber(), ALogger.TypeNr(), ALogger.SerialNumber());
    AData.SetFullPath(ChangeFileExt(AFileName, QStringLiteral(".") + AExtension));
    AData.SetChart(ChangeFileExt(QFileInfo(AFileName).fileName(), AExtension), QString());
}

void TDataOld::Legacy(const QString& AChartCaption, const QString& AChartSubTitle, TLoggerType AType,
                      int ASequence, int ASerial, int ATrendNr, const TChTType& AChartTitles, int AChannels,
                      int AHistogramSetting, bool AGMTChart, bool AShowPU, bool AShowCO2,
                      const QString& ATempLimit, const QString& APU, const QString& APUTime,
                      const QString& AMaxCO2)
{
    // Nine channel definitions exist: more series have nothing to describe them.
    int count = std::clamp(AChannels, 0, 9);
    SetSeriesCount(count);
    SetArrays(DataSetCapacity());
    AddMeta_Chart(AChartCaption, AChartSubTitle);
    AddMeta_Recorder(ASequence, AType, ASerial);
    // The CO2 text is left empty when it is not to be shown, but the other PU settings are still
    // added.
    if (AShowPU)
        AddMeta_PuSettings(ATempLimit, APU, APUTime,
                           AShowCO2 ? QStringLiteral("Maximum Co2 (g/l): ") + AMaxCO2 : QString());
    // Just the setting 1 asks for the histogram of the recorder type; other values, including 2
    // and above, store 0.
    AddMeta_HistogramSetting(AHistogramSetting == 1 ? LegacyHistogramSetting(AType) : 0);

    // A copy, because the layouts below overwrite captions and line numbers and the caller's
    // table, often a shared one, must not change.
    TChTType ch = AChartTitles;
    // These two trends show six series whatever AChannels says, so the count and the arrays are
    // set again before the axis ids are sized from the count.
    if (AGMTChart && (ATrendNr == 22 || ATrendNr == 23)) {
        count = 6;
        SetSeriesCount(count);
        SetArrays(DataSetCapacity());
    }
    TLayout l;
    l.axisIds.assign(static_cast<size_t>(count), 0);
    l.data = this;
    l.ch = &ch;
    const QString angle = QString::fromUtf8("Angle (°)");

    if (AGMTChart) {
        // The trend number selects the layout. Series that share an id share an axis, and a number
        // without a case adds no axis and leaves the series on id 0.
        switch (ATrendNr) {
        case 1:
        case 20:
            // With four channels the ids 0, 1, 2, 2 put the third and fourth series on one axis,
            // whose caption then names what both show instead of channel 3.
            switch (AChannels) {
            case 1:
                l.Ids({0});
                l.FromChannel(1);
                break;
            case 2:
                l.Ids({0, 1});
                l.FromChannel(1);
                l.FromChannel(2);
                break;
            case 3:
                l.Ids({0, 1, 2});
                l.FromChannel(1);
                l.FromChannel(2);
                l.FromChannel(3);
                break;
            case 4:
                l.Ids({0, 1, 2, 2});
                l.FromChannel(1);
                l.FromChannel(2);
                l.Named(AType == TavikPRNr || AType == TavikLogicPRNr ? angle : QString::fromUtf8("Heading (°)"),
                        3);
                break;
            default:
                // With five channels or more, or none, there is one axis without a caption, and
                // the ids still at 0 put the series on it.
                AddMeta_Axis(l.axisCount++, QString(), LineColors(1), false);
                break;
            }
            break;
        case 2:
            l.Ids({0, 1, 1});
            l.FromChannel(1);
            // Added directly because the caption differs from the channel's: its first two
            // characters are dropped, while the second and third series, which share this axis,
            // keep their full captions.
            AddMeta_Axis(l.axisCount++, ch[1].C.mid(2), LineColors(ch[1].L), ch[1].I);
            break;
        case 3:
            l.Ids({0, 1, 2, 2, 2});
            l.FromChannel(1);
            l.FromChannel(2);
            l.Named(angle, 3);
            break;
        case 4:
            l.Ids({0, 1, 2, 2, 2, 3});
            l.FromChannel(1);
            l.FromChannel(2);
            l.Named(QStringLiteral("Unity Scaled Values"), 3);
            l.Named(QStringLiteral("Relative values"), 6);
            break;
        case 5:
            l.Ids({0, 1, 2, 2, 2, 3, 3});
            l.FromChannel(1);
            l.FromChannel(2);
            l.Named(angle, 3);
            l.Named(QStringLiteral("Compass"), 6);
            break;
        case 6:
        case 7:
            // 0, 1, 2, 2, 2; beyond five series 3, 3; beyond seven 3; the ninth 4.
            l.Ids({0, 1, 2, 2, 2, 3, 3, 3, 4});
            l.FromChannel(1);
            l.FromChannel(2);
            l.Named(ATrendNr == 6 ? angle : QStringLiteral("Unity Scaled values"), 3);
            // Axes are added just when a series uses them: 5 series need axes 0 to 2, 6 to 8
            // series also axis 3, and the ninth brings axis 4. Adding one unconditionally would
            // leave an empty axis on the chart.
            if (count > 5)
                l.Named(ATrendNr == 6 ? QStringLiteral("Compass") : QStringLiteral("Relative values"), 6);
            if (count == 9)
                l.Named(QStringLiteral("Mag.vec(nT)"), 9);
            break;
        case 8:
        case 9:
            l.Ids({0, 1, 1, 1});
            l.FromChannel(1);
            l.FromChannel(2);
            // Reaches channel 4 even when fewer series exist, which does no harm because the
            // copied table always has nine entries.
            l.ShortCaptions(1, 4);
            break;
        case 11:
            l.Ids({0, 1, 2, 3, 4});
            l.FromChannel(1);
            l.FromChannel(2);
            l.Named(QStringLiteral("Cond"), 3);
            l.FromChannel(4);
            l.FromChannel(5);
            break;
        case 22:
        case 23:
            l.Ids({0, 0, 0, 1, 1, 1});
            // Three series share each axis, so the axes are made from the first channel of each
            // group, 1 and 4.
            l.FromChannel(1);
            l.FromChannel(4);
            l.ShortCaptions(1, 6);
            break;
        case 90:
            l.Ids({0, 0, 0, 1, 1, 1, 2, 2});
            // The axes take fixed colours here, while the channels' line numbers are replaced
            // further down.
            AddMeta_Axis(l.axisCount++, ch[0].C, LineColors(3), false);
            AddMeta_Axis(l.axisCount++, ch[3].C, LineColors(1), false);
            AddMeta_Axis(l.axisCount++, ch[6].C, LineColors(7), false);
            l.ShortCaptions(1, 8);
            {
                // The first series of each group gets the colour of its axis: series 1, 4 and 7
                // have line numbers 3, 1 and 7, the same as the three axes above.
                static constexpr uint8_t kLines[8] = {3, 4, 5, 1, 2, 6, 7, 8};
                for (size_t k = 0; k < 8; ++k)
                    ch[k].L = kLines[k];
            }
            break;
        default:
            break;
        }
    } else {
        switch (AChannels) {
        case 1:
            l.Ids({0});
            l.FromChannel(1);
            break;
        case 2:
            if (ATrendNr == 20) {
                // Set before FromChannel, so that the axis takes the new colour as well: trend 20
                // gives blue and black, trend 21 green and black.
                ch[0].L = 2;
                ch[1].L = 9;
            } else if (ATrendNr == 21) {
                ch[0].L = 3;
                ch[1].L = 9;
            }
            l.Ids({0, 1});
            l.FromChannel(1);
            l.FromChannel(2);
            break;
        case 3:
            l.Ids({0, 1, 2});
            l.FromChannel(1);
            l.FromChannel(2);
            l.FromChannel(3);
            break;
        case 4:
            // A range test on the type numbers, so the order of the recorder types counts. Types
            // from TavikPRNr to TavikLogicPRNr, except TavikTarvoNr, put the third and fourth
            // series on one axis; the others get four axes.
            if (AType == TavikTarvoNr || AType < TavikPRNr || AType > TavikLogicPRNr) {
                l.Ids({0, 1, 2, 3});
                for (int k = 1; k <= 4; ++k)
                    l.FromChannel(k);
            } else {
                l.Ids({0, 1, 2, 2});
                for (int k = 1; k <= 3; ++k)
                    l.FromChannel(k);
            }
            break;
        default:
            break;
        }
    }

    // Comes last, so the series pick up the captions and line numbers the layout changed. It runs
    // to count and not to AChannels, which matches the size of the axis ids.
    for (int i = 0; i < count; ++i) {
        const TChT& c = ch[static_cast<size_t>(i)];
        AddMeta_Series(i, c.C, LineColors(c.L), l.axisIds[static_cast<size_t>(i)], c.T, c.N);
    }
}
