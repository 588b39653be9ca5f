/*
 * Holds the calibration state of a conversion and the routines that fill and use it. Constants and
 * raw ranges are read from one of three register images, chosen by a source number, with checks
 * that replace unusable values by zeros or defaults. From the sources of the raw ranges it is then
 * decided whether the RID or RBD calibration applies. The same state carries the temperature
 * reference with its clamp, a straight-line fit through three points, and the channel statistics,
 * which are reset, fed sample by sample and then finished.
 */
#include "foundation/calibration.h"

#include <QDir>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/current_logger.h"
#include "foundation/extended_float.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/register_image.h"

namespace {

// The initialisers are the start values a reset returns to; the estimation starts as the identity
// line, slope 1 and intercept 0.
struct TCalibrationState {
    TCalibrationConstants Constants{};
    std::array<uint16_t, 4> RangeRaw{};
    double TemperatureReference = 0;
    bool TemperatureClampOn = false;
    int32_t TemperatureClampCount = 0;
    TTemperatureRangeLimits TemperatureRangeLimits;
    bool UseRidCalibration = false;
    bool UseRbdCalibration = false;
    TRawCalRange TempRawRange;
    TRawCalRange PressRawRange;
    TRawCalRange CondRawRange;
    TRawCalRange LightRawRange;
    std::array<TCalibrationPoint, 3> Points{};
    double EstimationSlope = 1.0;
    double EstimationIntercept = 0.0;
    std::array<TChannelStatistic, MaxStatisticsChannels> Statistics{};
    TChannelNames ChannelNames;
};

// Created on first use; the accessors below return references into this one object.
TCalibrationState& state()
{
    static TCalibrationState s;
    return s;
}

// The object is overwritten in place, so references and pointers into it survive a reset.
const GlobalsRegistrar calibrationReset("foundation", [] { state() = TCalibrationState(); });

// A constant as the conversion may use it: NaN (or unreadable) is corrupt;
// absurdly large or small magnitudes count as an unset 0.
bool AcceptConstant(double value, double& stored)
{
    // NaN needs its own test, as it fails both magnitude comparisons below and would otherwise be
    // stored as it is.
    if (std::isnan(value)) {
        stored = 0;
        return false;
    }
    const double magnitude = std::fabs(value);
    // Infinity and 1e-60 both become 0 here, yet still count as accepted; only NaN makes the read
    // fail.
    stored = (magnitude > 1e50 || magnitude < 1e-50) ? 0.0 : value;
    return true;
}

// The image stores the lowest byte first, so the loop runs from the highest address down and
// shifts each byte in. It does no range check; the caller has to make sure that all eight bytes
// exist.
double ReadImageDouble(const TRegisterImage& image, int address)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | image[address + i];
    return std::bit_cast<double>(bits);
}

// The channel count of the data file being converted, at most 12.
int StatisticsChannelCount()
{
    const int n = DatHeader().NrOfChannels;
    // A negative count from the header is taken as no channels; the upper limit keeps the loops
    // inside the statistics array.
    return n < 0 ? 0 : std::min(n, MaxStatisticsChannels);
}

}  // namespace

// An unknown source gives nullptr, which callers have to handle: LoadCalibrationRange falls back
// to defaults, ReadImageConstants fails.
const TRegisterImage* CalibrationSourceImage(uint8_t ASource)
{
    switch (ASource) {
    case CalibrationSourceMid:
        return &MIDImage();
    case CalibrationSourceRid:
        return &RIDImage();
    case CalibrationSourceRbd:
        return &RBDImage();
    default:
        return nullptr;
    }
}

QString NamingImageFile(const QString& AText, const TRegisterImage& AImage)
{
    if (AImage.FileName().isEmpty())
        return AText;
    return AText + QStringLiteral("\rFile: ") + QDir::toNativeSeparators(AImage.FileName());
}

TCalibrationConstants& CalibrationConstants() { return state().Constants; }
std::array<uint16_t, 4>& CalibrationRangeRaw() { return state().RangeRaw; }
double& TemperatureReference() { return state().TemperatureReference; }
bool& TemperatureClampOn() { return state().TemperatureClampOn; }
int32_t& TemperatureClampCount() { return state().TemperatureClampCount; }
TTemperatureRangeLimits& TemperatureRangeLimits() { return state().TemperatureRangeLimits; }
bool& UseRidCalibration() { return state().UseRidCalibration; }
bool& UseRbdCalibration() { return state().UseRbdCalibration; }
TRawCalRange& TempRawRange() { return state().TempRawRange; }
TRawCalRange& PressRawRange() { return state().PressRawRange; }
TRawCalRange& CondRawRange() { return state().CondRawRange; }
TRawCalRange& LightRawRange() { return state().LightRawRange; }
std::array<TCalibrationPoint, 3>& CalibrationPoints() { return state().Points; }
double& EstimationSlope() { return state().EstimationSlope; }
double& EstimationIntercept() { return state().EstimationIntercept; }
std::array<TChannelStatistic, MaxStatisticsChannels>& ChannelStatistics() { return state().Statistics; }
TChannelNames& ChannelNames() { return state().ChannelNames; }

// Fills all twelve values whatever happens: a constant outside the image or not a number becomes 0
// and the loop goes on, so one bad entry makes the result false without losing the others. Slots
// from ACount upwards are zeroed, so no values of an earlier read remain.
bool ReadExtendedConstants(const TRegisterImage& AImage, int AOffset, int ACount, std::array<double, 12>& AValues)
{
    const int count = std::clamp(ACount, 0, static_cast<int>(AValues.size()));
    bool ok = true;
    for (int j = 0; j < count; ++j) {
        const int address = AOffset + ExtendedSize * j;
        if (!AImage.Contains(address) || !AImage.Contains(address + ExtendedSize - 1)) {
            AValues[j] = 0;
            ok = false;
            continue;
        }
        if (!AcceptConstant(DecodeExtended(AImage.Data() + address - 1), AValues[j]))
            ok = false;
    }
    for (size_t j = static_cast<size_t>(count); j < AValues.size(); ++j)
        AValues[j] = 0;
    return ok;
}

// Works like ReadExtendedConstants, but for 8-byte doubles and at most six values.
bool ReadDoubleConstants(const TRegisterImage& AImage, int AOffset, int ACount, std::array<double, 6>& AValues)
{
    const int count = std::clamp(ACount, 0, static_cast<int>(AValues.size()));
    bool ok = true;
    for (int j = 0; j < count; ++j) {
        const int address = AOffset + 8 * j;
        // Both ends are tested before the read because ReadImageDouble does not check its
        // addresses.
        if (!AImage.Contains(address) || !AImage.Contains(address + 7)) {
            AValues[j] = 0;
            ok = false;
            continue;
        }
        if (!AcceptConstant(ReadImageDouble(AImage, address), AValues[j]))
            ok = false;
    }
    for (size_t j = static_cast<size_t>(count); j < AValues.size(); ++j)
        AValues[j] = 0;
    return ok;
}

// The constants go straight into the shared state, so even when this returns false the earlier
// ones have been replaced.
bool ReadCalibrationConstants(const TRegisterImage& AImage)
{
    return ReadExtendedConstants(AImage, CalibrationConstantsOffset, CalibrationConstantCount, state().Constants);
}

bool ReadImageConstants(uint8_t ASource, int AOffset, uint8_t AHigh, std::array<double, 12>& AValues)
{
    const TRegisterImage* image = CalibrationSourceImage(ASource);
    if (!image)
        return false;
    // AHigh is the highest index, not a count: 5 reads six constants, and anything above 11 is cut
    // to twelve by the callee.
    return ReadExtendedConstants(*image, AOffset, AHigh + 1, AValues);
}

// Stores four raw range values and returns the source they came from, or CalibrationDefaultSource
// when the defaults were stored instead. The caller learns only from this return value whether the
// image was usable.
uint8_t LoadCalibrationRange(uint8_t ASource)
{
    const bool ctd = CurrentLogger().TypeNr() == PelluneCTDnr;
    const int a = ctd ? CalibrationRangeFirstAddressCtd : CalibrationRangeFirstAddress;
    const int c = ctd ? CalibrationRangeSecondAddressCtd : CalibrationRangeSecondAddress;

    // An image too short to hold the pairs reads as zeros, like an unknown
    // source: the defaults follow.
    const TRegisterImage* image = CalibrationSourceImage(ASource);
    // Bytes per pair: two 16-bit words take four, two packed 12-bit values take three.
    const int span = ctd ? 4 : 3;
    if (image && !(image->Contains(a) && image->Contains(a + span - 1) && image->Contains(c)
                   && image->Contains(c + span - 1)))
        image = nullptr;
    auto at = [&](int address) -> unsigned { return image ? (*image)[address] : 0u; };

    unsigned p1, p2, q1, q2;
    if (ctd) {
        p1 = at(a) | (at(a + 1) << 8);
        p2 = at(a + 2) | (at(a + 3) << 8);
        q1 = at(c) | (at(c + 1) << 8);
        q2 = at(c + 2) | (at(c + 3) << 8);
    } else {
        // Two 12-bit values packed in three bytes.
        p1 = (at(a + 1) & 15) * 256 + at(a);
        // The middle byte is shared: its low half tops up the first value, its high half the
        // second. Bytes 0xDC, 0x15, 0xF4 give 5 * 256 + 220 = 1500 and 1 * 256 + 244 = 500.
        p2 = (at(a + 1) / 16) * 256 + at(a + 2);
        q1 = (at(c + 1) & 15) * 256 + at(c);
        q2 = (at(c + 1) / 16) * 256 + at(c + 2);
    }

    std::array<uint16_t, 4>& raw = state().RangeRaw;
    if (ctd) {
        // The first word alone decides; it is also 0 when there is no usable image, which leads to
        // the defaults.
        if (p1 > 0) {
            // For this type the pair from the second address goes in front, the reverse of the
            // packed case below.
            raw = {static_cast<uint16_t>(q1), static_cast<uint16_t>(q2), static_cast<uint16_t>(p1),
                   static_cast<uint16_t>(p2)};
            return ASource;
        }
        raw = {14200, 10200, 8300, 12800};
        return CalibrationDefaultSource;
    }

    // Takes 1500 and 500, but refuses 500 and 1500 (wrong order), equal values such as 0 and 0,
    // and a minimum of 10 or less.
    auto accepted = [](int maximum, int minimum) {
        const int span = std::abs(maximum - minimum);
        return span > 0 && span < 4085 && minimum > 10 && maximum > 20 && minimum < 4085 && maximum <= 4095
               && maximum >= minimum;
    };
    // Both pairs must pass; one bad pair sends all four values to the defaults, so read and
    // default values are not mixed.
    if (accepted(static_cast<int>(p1), static_cast<int>(p2)) && accepted(static_cast<int>(q1), static_cast<int>(q2))) {
        raw = {static_cast<uint16_t>(p1), static_cast<uint16_t>(p2), static_cast<uint16_t>(q1),
               static_cast<uint16_t>(q2)};
        return ASource;
    }
    raw = {1500, 500, 3500, 2500};
    return CalibrationDefaultSource;
}

// Picks the raw ranges that matter for the logger type and sets a flag only if all of them came
// from the same source. With temperature from RID and pressure from RBD, both flags end up false.
// The return value covers RBD only; the RID result is read from its flag.
bool SelectCalibrationSource()
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const bool subType = logger.SubTypeActive();
    TCalibrationState& s = state();

    // Each branch must put something in this list: all_of on an empty one is true and would switch
    // both flags on.
    std::vector<const TRawCalRange*> checked;
    if (type == TavikCTDNr || type == TavikLogicCTDNr || type == PelluneCTDnr) {
        if (subType)
            checked = {&s.TempRawRange, &s.CondRawRange};
        else
            checked = {&s.TempRawRange, &s.PressRawRange, &s.CondRawRange};
    } else if (type == PelluneRoderNr || ApplicationType() == atOrbanel || subType) {
        // Tested ahead of the bird and PTHverix branches, so under atOrbanel or with an active
        // subtype those loggers are judged by temperature alone.
        checked = {&s.TempRawRange};
    } else if (type == TavikBirdNr) {
        checked = {&s.TempRawRange, &s.LightRawRange};
    } else if (type == PTHverixNr) {
        checked = {&s.TempRawRange, &s.PressRawRange, &s.LightRawRange};
    } else {
        checked = {&s.TempRawRange, &s.PressRawRange};
    }

    auto all = [&](uint8_t source) {
        return std::all_of(checked.begin(), checked.end(), [&](const TRawCalRange* r) { return r->Source == source; });
    };
    s.UseRidCalibration = all(RawRangeRid);
    s.UseRbdCalibration = all(RawRangeRbd);
    return s.UseRbdCalibration;
}

// Stores the reference, limited to the temperature range when clamping is on, and returns true
// only if the limit branch was taken.
bool ClampTemperatureReference(double AValue)
{
    TCalibrationState& s = state();
    s.TemperatureReference = AValue;
    if (!s.TemperatureClampOn)
        return false;
    const double minimum = static_cast<double>(s.TemperatureRangeLimits.Min);
    const double maximum = static_cast<double>(s.TemperatureRangeLimits.Max);
    // The comparison is strict: with limits 0 and 40, a value of exactly 40 stays 40 but is still
    // counted as clamped.
    if (AValue > minimum && AValue < maximum)
        return false;
    // A reference that does not compare (NaN) is taken as the minimum.
    s.TemperatureReference = AValue >= maximum ? maximum : minimum;
    ++s.TemperatureClampCount;
    return true;
}

// Least-squares line through the three points. For (0,1), (1,3), (2,5) the sums are sx 3, sy 9,
// sxy 13, sxx 5, so the denominator is 6, the slope (39 - 27) / 6 = 2 and the intercept (9 - 6) /
// 3 = 1.
bool CalcLinearEstimation()
{
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (const TCalibrationPoint& p : state().Points) {
        sx += p.X;
        sy += p.Y;
        sxy += p.X * p.Y;
        sxx += p.X * p.X;
    }
    // Three equal X values leave no slope to find: X = 2 gives 3 * 12 - 36 = 0. The previous slope
    // and intercept are then kept.
    const double denominator = 3 * sxx - sx * sx;
    if (denominator == 0 || !std::isfinite(denominator))
        return false;
    const double slope = (3 * sxy - sx * sy) / denominator;
    state().EstimationSlope = slope;
    state().EstimationIntercept = (sy - sx * slope) / 3;
    return true;
}

// Clears only the channels the current data header counts, so the header must already belong to
// the file about to be converted.
uint8_t ResetChannelStatistics()
{
    const int n = StatisticsChannelCount();
    for (int c = 0; c < n; ++c)
        state().Statistics[c] = TChannelStatistic();
    return static_cast<uint8_t>(n);
}

void AddChannelStatistics(uint8_t AChannel, uint16_t ABin, double AValue)
{
    // Channels count from 1 and are stored from index 0; numbers outside the array are ignored.
    if (AChannel < 1 || AChannel > MaxStatisticsChannels)
        return;
    state().Statistics[AChannel - 1].Add(ABin, AValue);
}

// Derives means and midpoints from the running sums and extremes, so it belongs after the last
// sample. The sums are left alone.
void FinishChannelStatistics()
{
    const int n = StatisticsChannelCount();
    TCalibrationState& s = state();
    for (int c = 0; c < n; ++c) {
        TChannelStatistic& st = s.Statistics[c];
        // Guards the divisions; a channel without samples keeps its result fields as they were,
        // but its names are still padded.
        if (st.Count > 0) {
            st.MeanValue = st.SumValue / st.Count;
            st.MidValue = (st.MaxValue + st.MinValue) / 2;
            // Halves to even, as the conversion reports have always rounded.
            st.MeanBin = static_cast<uint16_t>(std::nearbyint(st.SumBin / st.Count));
            st.MidBin = static_cast<uint16_t>((st.MaxBin + st.MinBin) / 2);
            // One and a half times the count, cut to a whole number: 3 gives 45 / 10 = 4. The
            // product is 64-bit because 200,000,000 * 15 would overflow 32 bits, although the
            // result fits.
            st.Result2 = static_cast<int32_t>(static_cast<int64_t>(st.Count) * 15 / 10);
        }
        // Pads to 20 characters for aligned columns; longer names are not cut.
        s.ChannelNames.Value[c] = s.ChannelNames.Value[c].leftJustified(20, QLatin1Char(' '));
        s.ChannelNames.Raw[c] = s.ChannelNames.Raw[c].leftJustified(20, QLatin1Char(' '));
    }
}

// Gives fixed values equal to figures in row 17 of the battery table divided by 1000, such as 1680
// to 1.68. They are written out here, so changing that table does not change them.
void SetMagneticPowerConstants(double& A, double& B, double& C, double& D, double& E)
{
    A = 0.0193;
    B = 1.68;
    C = 0.0028;
    D = 0.0028;
    E = 0.0088;
}
