/*
 * Turns the raw bin pairs stored in the recorder's images into raw and unit ranges held in
 * globals. ValidateRidCalibration drives a pass: it sets default limits, loads a coefficient set,
 * then runs the reader that evaluates that set, because a reader run earlier would convert with
 * old coefficients. The sensor readers that can fall back go through ReadCalibrationRange, which
 * tries the RID, then the RBD, then defaults; the tilt and magnetic axes read the RID directly.
 * Corrupt coefficients make the check fail, while a missing range only leaves default values
 * behind.
 */
#include "conversion/calibration_range_loading.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"

namespace {

struct TCalibrationRangeState {
    uint8_t ConductivityRangeSource = 0;
};

// The state is built on first use, so it exists even when another static initializer asks for it
// early.
TCalibrationRangeState& state()
{
    static TCalibrationRangeState s;
    return s;
}

// Assigning a fresh struct restores the default member values, so a field added with an
// initializer is reset without a change here.
const GlobalsRegistrar calibrationRangeReset("conversion", [] { state() = TCalibrationRangeState(); });

const QString ErrorInRid = QStringLiteral("Error in RID");

TLoggerType CurrentType() { return CurrentLogger().TypeNr(); }

// The type is compared as an int, so named type constants and plain numbers can be mixed in one
// list.
bool TypeIn(std::initializer_list<int> ATypes)
{
    const int type = CurrentType();
    for (int t : ATypes)
        if (t == type)
            return true;
    return false;
}

// A register of the image, 0 beyond it.
uint8_t ImageByte(const TRegisterImage& AImage, int AAddress)
{
    return AImage.Contains(AAddress) ? AImage[AAddress] : 0;
}

// Polynomial of degree 5 of a coefficient set, or the given converter.
double Evaluate(const THC& ASet, const IConstants* AConstants, double AValue, uint8_t ADegree = 5)
{
    // ADegree counts only for the polynomial; a converter brings its own number of coefficients.
    return AConstants ? AConstants->Convert(AValue) : EvaluatePolynomial(ASet, ADegree, AValue);
}

// Halves to even.
int64_t RoundToInt(double AValue) { return static_cast<int64_t>(std::nearbyint(AValue)); }

// Puts only the raw bins in order, for example Min 3000 and Max 200 become 200 and 3000. The
// limits that ReadCalibrationRange has already stored keep the order found in the image.
void SwapWhenDescending(TRawCalRange& ARange)
{
    if (ARange.Min > ARange.Max)
        std::swap(ARange.Min, ARange.Max);
}

// Temperature-like unit range: the lower raw bin gives the upper value.
void SetTemperatureLike(TUnitRange& AUnits, const TRawCalRange& ARaw, const THC& ASet, const IConstants* AConstants,
                        uint8_t ADegree = 5)
{
    // The ends are crossed on purpose. With a falling curve such as 50 - 0.01x, raw bins
    // 1000..4000 give Max = 40 from bin 1000 and Min = 10 from bin 4000.
    AUnits.Max = RoundToInt(Evaluate(ASet, AConstants, ARaw.Min, ADegree));
    AUnits.Min = RoundToInt(Evaluate(ASet, AConstants, ARaw.Max, ADegree));
}

// Converts the raw inner temperature range, which must already be filled, and limits both ends to
// 0..1000 after rounding: -3 becomes 0 and 1200 becomes 1000. The default range of -5..100 is set
// by the callers and does not pass through here.
void SetInnerTemperatureUnits(const IConstants* AConstants)
{
    TUnitRange& units = TiUnitRange();
    SetTemperatureLike(units, TiRawRange(), StationaryTempConstants(), AConstants);
    auto clamp = [](int64_t& AValue) {
        if (AValue > 1000)
            AValue = 1000;
        else if (AValue < 0)
            AValue = 0;
    };
    clamp(units.Max);
    clamp(units.Min);
}

// These bounds are exclusive, so a packed bin is accepted from 1 to 4095 and a word bin from 1 to
// 65535. A stored 0 therefore counts as no valid range.
constexpr int PackedLow = 0;
constexpr int PackedHigh = 4096;
constexpr int WordLow = 0;
constexpr int WordHigh = 65536;

class TMessages {
public:
    explicit TMessages(const TCalibrationMessageSink& ASink) : FSink(ASink) {}
    // Every message is about the recorder image: it names its file.
    void Show(const QString& ACaption, const QString& AText) const
    {
        const QString text = NamingImageFile(AText, RIDImage());
        if (FSink)
            FSink(ACaption, text);
        else
            ThreadSafeMessageBox(ACaption, text, MB_ICONERROR | MB_SETFOREGROUND, true);
    }
    void Error(const QString& AText) const { Show(ErrorInRid, AText); }

private:
    // Held by reference, so the sink must outlive this object; ValidateRidCalibration meets this
    // by keeping the object within its own call.
    const TCalibrationMessageSink& FSink;
};

const QString TemperatureCorrupt = QStringLiteral("The Temperature calibration constants\rin the RID-file are corrupted");
const QString ConductivityCorrupt =
    QStringLiteral("The Conductivity calibration constants\rin the RID-file are corrupted");
const QString ConductivityTrefCorrupt =
    QStringLiteral("The Conductivity Temp. Ref. calib. constants\rin the RID-file are corrupted");
const QString InnerTempCaption = QStringLiteral("Conversion Error");
const QString InnerTempCorrupt = QStringLiteral(
    "The calibration constants in the MID file are corrupted\rPlease use your RBD file to\rrestore the original constants");

bool ReadRid(int AAddress, int ACount, THC& ASet) { return ReadExtendedConstants(RIDImage(), AAddress, ACount, ASet); }

// The reference range of the conductivity temperature correction: the RID's,
// else the RBD's, else the defaults, with a word to the user when not the RID's.
void ConductivityRangeStep(const TMessages& AMessages)
{
    // A reference into the shared state, so each assignment below is at once visible through
    // ConductivityRangeSource().
    uint8_t& source = state().ConductivityRangeSource;
    source = LoadCalibrationRange(CalibrationSourceRid);
    if (source == CalibrationSourceRid)
        return;
    const QString missing = QStringLiteral("Missing Conduct. Temp.Ref. Range Constants in RID");
    if (RbdPresent()) {
        // The second load can still end in the defaults, so the message is chosen from the source
        // it returns and not from the mere presence of an RBD.
        source = LoadCalibrationRange(CalibrationSourceRbd);
        AMessages.Error(missing + (source == CalibrationSourceRbd
                                       ? QStringLiteral("\rUsing Range values from RBD-file")
                                       : QStringLiteral("\rUsing Default Range values instead")));
    } else {
        AMessages.Error(missing + QStringLiteral(" and RBD\rUsing Default Range values instead"));
    }
}

// Stationary pressure sensor kind from one image; 0 when it is no valid kind.
uint8_t SensorKind(const TRegisterImage& AImage, TLoggerType AType)
{
    const uint8_t kind = ImageByte(AImage, LoggerTypeTable[AType].PSensAdr);
    // Valid kinds run from 1 to the maximum of the type. An address beyond the image reads as 0
    // and so also counts as no valid kind.
    return kind != 0 && kind <= PressureSensorTypeMax(AType) ? kind : 0;
}

}  // namespace

bool IsInsideRange(int AMin, int AMax, int ALow, int AHigh)
{
    return ALow < AMin && AMin < AHigh && ALow < AMax && AMax < AHigh;
}

bool ReadPackedRangePair(const TRegisterImage& AImage, int AAddress, uint16_t& AMax, uint16_t& AMin)
{
    // Checking the first and the last of the three bytes covers the middle one. On failure the
    // outputs are left as they were.
    if (!AImage.Contains(AAddress) || !AImage.Contains(AAddress + 2))
        return false;
    const uint8_t b0 = AImage[AAddress];
    const uint8_t b1 = AImage[AAddress + 1];
    const uint8_t b2 = AImage[AAddress + 2];
    // The middle byte is shared: its low half tops up Max and its high half Min. Bytes 0x34 0x12
    // 0x56 give Max = 52 + 2 * 256 = 564 and Min = 86 + 1 * 256 = 342.
    AMax = static_cast<uint16_t>(b0 + (b1 & 15) * 256);
    AMin = static_cast<uint16_t>(b2 + (b1 >> 4) * 256);
    return true;
}

bool ReadWordRangePair(const TRegisterImage& AImage, int AAddress, uint16_t& AMax, uint16_t& AMin)
{
    const TLoggerType type = CurrentType();
    // This step comes before the bounds test, so the sensor kind is renewed even when the pair
    // itself cannot be read. It looks at the RID first whichever image was passed as AImage.
    if (TypeIn({PelluneCTDnr, PelluneTDNr, PelluneTiltNr, PelluneCompassNr})) {
        uint8_t kind = SensorKind(RIDImage(), type);
        if (kind == 0)
            kind = RbdPresent() ? SensorKind(RBDImage(), type) : 0;
        PressureSensorType() = kind != 0 ? kind : 1;
    }
    if (!AImage.Contains(AAddress) || !AImage.Contains(AAddress + 3))
        return false;
    const uint16_t w0 = AImage.Word(AAddress);
    const uint16_t w1 = AImage.Word(AAddress + 2);
    // The type alone decides which word is Max; the values are not compared. Words 100 and 60000
    // give Max = 100 and Min = 60000 for type 21, so callers that need ascending bins must swap
    // them.
    if (TypeIn({3, 14, 15, 16, 17, 21, 27, 28, 32, 34, 35, 36, 38, 39, 40, 41, 42, 43})) {
        AMax = w0;
        AMin = w1;
    } else {
        AMin = w0;
        AMax = w1;
    }
    return true;
}

uint8_t ReadCalibrationRange(TDvLimits& ALimitSet, int AAddress, int ALow, TRawCalRange& APair, bool AWordPair,
                             int AHigh)
{
    // APair is written only after the pair was read and found inside the bounds, so a rejected RID
    // pair leaves no trace before the RBD is tried.
    auto readInside = [&](const TRegisterImage& image) {
        uint16_t max = 0;
        uint16_t min = 0;
        const bool read = AWordPair ? ReadWordRangePair(image, AAddress, max, min)
                                    : ReadPackedRangePair(image, AAddress, max, min);
        if (!read || !IsInsideRange(min, max, ALow, AHigh))
            return false;
        APair.Min = min;
        APair.Max = max;
        return true;
    };

    const TCurrentLogger& logger = CurrentLogger();
    // Either condition is enough. The firmware test guards only the RID; an RBD pair is judged by
    // its values alone.
    const bool ridRangeStored =
        logger.RecVersion() >= CalRangeMinVersion[logger.TypeNr()] || ImageByte(RIDImage(), 15) > 1;
    if (ridRangeStored && readInside(RIDImage())) {
        APair.Source = RawRangeRid;
        ALimitSet.Min[2] = APair.Min;
        ALimitSet.Max[2] = APair.Max;
    } else if (RbdPresent() && readInside(RBDImage())) {
        APair.Source = RawRangeRbd;
        ALimitSet.Min[1] = APair.Min;
        ALimitSet.Max[1] = APair.Max;
    } else {
        // The fallback lies inside the exclusive bounds: 0 and 4096 give 1..4094, and 0 and 65536
        // give 1..65534, which still fits 16 bits.
        APair.Source = RawRangeDefault;
        APair.Min = static_cast<uint16_t>(ALow + 1);
        APair.Max = static_cast<uint16_t>(AHigh - 2);
    }
    return APair.Source;
}

// Needs TempConstants loaded beforehand. The bounds 1 and 4095 are narrower than those of the
// other packed readers: bins 2..4094 are accepted, and the raw fallback is 2..4093.
bool LoadPackedTemperatureRange()
{
    TRawCalRange& raw = TempRawRange();
    const int address = LoggerTypeTable[CurrentType()].TMMBVA;
    if (ReadCalibrationRange(TemperatureDvLimits(), address, 1, raw, false, 4095) == RawRangeDefault) {
        TempUnitRange() = {5, 45};
        return false;
    }
    // For the freeze variant and TavikFennoNr the pair keeps its stored order, so the upper unit
    // value still comes from raw.Min even if that is the larger bin.
    if (!CurrentLogger().IsPelluneRoderFreeze() && CurrentType() != TavikFennoNr)
        SwapWhenDescending(raw);
    SetTemperatureLike(TempUnitRange(), raw, TempConstants(), nullptr);
    return true;
}

bool LoadTemperatureRange(const IConstants* AConstants)
{
    TRawCalRange& raw = TempRawRange();
    // PelluneRoderNr has its word pair at a fixed address here, while LoadPackedTemperatureRange
    // takes the table's address for the same type.
    const int address = CurrentType() == PelluneRoderNr ? 84 : LoggerTypeTable[CurrentType()].TMMBVA;
    if (ReadCalibrationRange(TemperatureDvLimits(), address, WordLow, raw, true, WordHigh) == RawRangeDefault) {
        TempUnitRange() = {5, 45};
        return false;
    }
    // A pair meant for a converter is left in its stored order, as is that of the freeze variant;
    // the others are sorted so that the lower bin gives the upper temperature.
    if (!AConstants && !CurrentLogger().IsPelluneRoderFreeze())
        SwapWhenDescending(raw);
    SetTemperatureLike(TempUnitRange(), raw, TempConstants(), AConstants);
    return true;
}

bool LoadPressureRange(const IConstants* AConstants)
{
    TRawCalRange& raw = PressRawRange();
    const int address = LoggerTypeTable[CurrentType()].PMMBVA;
    if (ReadCalibrationRange(PressureDvLimits(), address, WordLow, raw, true, WordHigh) == RawRangeDefault) {
        // Both defaults are set directly; the depth default is not computed from the pressure
        // default.
        PressUnitRange() = {0, 100};
        PressDepthRange() = {1, 1000};
        return false;
    }
    if (!AConstants)
        SwapWhenDescending(raw);
    TFloatUnitRange& units = PressUnitRange();
    // Pressure is not crossed as temperature is: the Max bin gives the Max value. The results are
    // not rounded, and the depth range is scaled from these same values, so it must follow them.
    units.Max = Evaluate(PressConstants(), AConstants, raw.Max);
    units.Min = Evaluate(PressConstants(), AConstants, raw.Min);
    PressDepthRange() = {units.Min * MetresPerBar, units.Max * MetresPerBar};
    return true;
}

bool LoadPackedInnerTempRange()
{
    // Address 38 serves each type that has no case of its own below, PelluneGTnr among them.
    int address = 38;
    switch (CurrentType()) {
    case PelluneCTDnr:
        address = 770;
        break;
    case PelluneESnr:
        address = 452;
        break;
    case PelluneTDNr:
        address = 830;
        break;
    default:
        break;
    }
    if (ReadCalibrationRange(TiDvLimits(), address, PackedLow, TiRawRange(), false, PackedHigh) == RawRangeDefault) {
        TiUnitRange() = {-5, 100};
        return false;
    }
    // No converter is passed, so StationaryTempConstants must hold this recorder's coefficients by
    // now.
    SetInnerTemperatureUnits(nullptr);
    return true;
}

bool LoadInnerTempRange(const IConstants* AConstants)
{
    // The pair has one fixed address, and the bins are not sorted before conversion.
    if (ReadCalibrationRange(TiDvLimits(), 321, WordLow, TiRawRange(), true, WordHigh) == RawRangeDefault) {
        TiUnitRange() = {-5, 100};
        return false;
    }
    SetInnerTemperatureUnits(AConstants);
    return true;
}

bool LoadPackedConductivityRange()
{
    TRawCalRange& raw = CondRawRange();
    if (ReadCalibrationRange(ConductivityDvLimits(), 446, PackedLow, raw, false, PackedHigh) == RawRangeDefault) {
        CondUnitRange() = {1, 100};
        return false;
    }
    // The degree has to match the number of coefficients loaded: six values allow degree 5, twelve
    // allow degree 11. The ends are crossed as for temperature, so the Min bin supplies the upper
    // value.
    SetTemperatureLike(CondUnitRange(), raw, ConductivityConstants(), nullptr, GetConductivityPolyDegree());
    return true;
}

bool LoadConductivityRange()
{
    TRawCalRange& raw = CondRawRange();
    if (ReadCalibrationRange(ConductivityDvLimits(), 654, WordLow, raw, true, WordHigh) == RawRangeDefault) {
        CondUnitRange() = {1, 100};
        return false;
    }
    // The degree is fixed at 11, so the full block of twelve coefficients must have been loaded
    // first.
    SetTemperatureLike(CondUnitRange(), raw, ConductivityConstants(), nullptr, 11);
    return true;
}

bool LoadPackedLightRange()
{
    TRawCalRange& raw = LightRawRange();
    const int address = LoggerTypeTable[CurrentType()].PMMBVA;
    // The upper bound of 1024 accepts bins 1..1023 only, although the packed format could hold up
    // to 4095.
    if (ReadCalibrationRange(LightAngleDvLimits()[0], address, 0, raw, false, 1024) == RawRangeDefault) {
        LightUnitRange() = {0, 10000};
        return false;
    }
    LightUnitRange().Max = EvaluatePolynomial(LightConstants(), 5, raw.Max);
    LightUnitRange().Min = EvaluatePolynomial(LightConstants(), 5, raw.Min);
    return true;
}

bool LoadLightRange(const IConstants* AConstants)
{
    TRawCalRange& raw = LightRawRange();
    if (ReadCalibrationRange(LightAngleDvLimits()[0], 533, WordLow, raw, true, WordHigh) == RawRangeDefault) {
        LightUnitRange() = {0, 10000};
        return false;
    }
    // Unlike the packed light reader, this one crosses the ends: the Min bin gives the upper light
    // value and the Max bin the lower one.
    const double fromMin = Evaluate(LightConstants(), AConstants, raw.Min);
    const double fromMax = Evaluate(LightConstants(), AConstants, raw.Max);
    LightUnitRange() = {fromMax, fromMin};
    return true;
}

// The unit range is 0..180 whatever was found, so only the return value and the source in
// Axis1RawRange tell a stored range from a default one. Index 0 of the shared limit array belongs
// to light, 1 and 2 to the two angles.
bool LoadAngle1Range()
{
    const uint8_t source =
        ReadCalibrationRange(LightAngleDvLimits()[1], 324, PackedLow, Axis1RawRange(), false, PackedHigh);
    Axis1UnitRange() = {0, 180};
    return source != RawRangeDefault;
}

bool LoadAngle2Range()
{
    const uint8_t source =
        ReadCalibrationRange(LightAngleDvLimits()[2], 327, PackedLow, Axis2RawRange(), false, PackedHigh);
    Axis2UnitRange() = {0, 180};
    return source != RawRangeDefault;
}

void ReadTiltAxisRanges()
{
    Axis1UnitRange() = {-90, 90};
    Axis2UnitRange() = {-90, 90};
    Axis3UnitRange() = {-90, 90};
    // Address of the first axis; the next two follow at steps of 4 bytes, so the default layout
    // reads 326, 330 and 334.
    int first = 326;
    if (CurrentType() == PTHverixNr)
        first = CurrentLogger().RecVersion() == 5 ? 635 : 633;
    else if (TypeIn({32, 34, 36, 38, 40, 41, 43}))
        first = 201;
    else if (TypeIn({35, 39}))
        first = 450;
    TRawCalRange* axes[] = {&Axis1RawRange(), &Axis2RawRange(), &Axis3RawRange()};
    // The result is not used: a pair beyond the image leaves that axis with its previous raw
    // range.
    for (int i = 0; i < 3; ++i)
        ReadWordRangePair(RIDImage(), first + 4 * i, axes[i]->Max, axes[i]->Min);
}

void ReadMagneticAxisRanges()
{
    TRawCalRange* axes[] = {&MagAxis1RawRange(), &MagAxis2RawRange(), &MagAxis3RawRange()};
    // Three pairs of words in a row, at 344, 348 and 352.
    for (int i = 0; i < 3; ++i)
        ReadWordRangePair(RIDImage(), 344 + 4 * i, axes[i]->Max, axes[i]->Min);
}

uint8_t& ConductivityRangeSource() { return state().ConductivityRangeSource; }

bool ValidateRidCalibration(const TCalibrationMessageSink& AMessage)
{
    const TMessages messages(AMessage);
    bool intact = true;
    // Reports a corrupt set and records the failure without leaving the function, so the later
    // sets are still loaded and one run can report several of them.
    const auto corruptAs = [&messages, &intact](const QString& ACaption, const QString& AText) {
        messages.Show(ACaption, AText);
        intact = false;
    };
    const auto corrupt = [&corruptAs](const QString& AText) { corruptAs(ErrorInRid, AText); };
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const TRec& row = LoggerTypeTable[type];

    // Must precede the readers: they replace limits only where they find a valid pair, and
    // elsewhere the defaults set here remain.
    SetDefaultDVLimits();
    if (!ReadRid(row.TCA, 6, TempConstants()))
        corrupt(TemperatureCorrupt);

    // Chooses the reader by how the recorder stores its temperature pair: two words for the listed
    // types and subtypes, three packed bytes for the rest. Both need the coefficients read just
    // above.
    if (logger.IsPelluneRoderFreeze())
        ReadRid(150, 3, PressConstants());  // the freeze polynomial; no temperature range
    else if ((type == PelluneRoderNr && RoderFirmware22Up()) || TypeIn({21, 27, 35, 39, 42}) ||
             (type == TavikQuelpNr && QuelpSubType2()))
        LoadTemperatureRange(nullptr);
    else
        LoadPackedTemperatureRange();

    switch (type) {
    case PelluneGTnr:
        if (!ReadRid(270, 6, StationaryTempConstants()))
            corruptAs(InnerTempCaption, InnerTempCorrupt);
        LoadPackedInnerTempRange();
        break;
    case TavikCTDNr:
    case TavikLogicCTDNr: {
        // Only TavikCTDNr can have the old layout, with six conductivity values at 320. Otherwise
        // twelve are read at 530, along with the second correction set and the reference range.
        const bool oldLayout = type == TavikCTDNr && TavikCtdOldIndON();
        const bool condOk = oldLayout ? ReadRid(320, 6, ConductivityConstants()) : ReadRid(530, 12, ConductivityConstants());
        if (!condOk)
            corrupt(ConductivityCorrupt);
        if (!ReadRid(380, 6, LowOhmTempCorrConstants()))
            corrupt(ConductivityTrefCorrupt);
        if (!oldLayout) {
            if (!ReadRid(460, 6, HighOhmTempCorrConstants()))
                corrupt(ConductivityTrefCorrupt);
            ConductivityRangeStep(messages);
            if (!ReadCalibrationConstants(RIDImage()))
                corrupt(ConductivityCorrupt);
        }
        // Comes after the coefficients for both layouts, since the unit range is computed from
        // them.
        LoadPackedConductivityRange();
        break;
    }
    case TavikPRNr:
    case TavikCompassNr:
    case TavikLogicPRNr:
        LoadAngle1Range();
        LoadAngle2Range();
        // Depends on both angle ranges, so it follows the two readers.
        ComputeTiltAxisCentres();
        break;
    case TavikTiltNr:
    case TavikCompTiltNr:
    case TavikMagneticNr:
    case TavikGeoMagNr:
        ReadTiltAxisRanges();
        // Each computing step follows the reader of the ranges it works on; swapping them would
        // use the ranges of an earlier pass.
        ComputeAxisCentersAndSpans();
        ReadMagneticAxisRanges();
        ComputeMagneticAxisCentres();
        if (type == TavikGeoMagNr) {
            bool ok = true;
            const int addresses[] = {690, 750, 810};
            // ReadRid stands before "&& ok" so that it runs even after a failure. If the first set
            // is corrupt, the other two are still loaded, and one message covers all three.
            for (int i = 0; i < 3; ++i)
                ok = ReadRid(addresses[i], 6, GeoMagConstants()[static_cast<size_t>(i)]) && ok;
            if (!ok)
                corrupt(QStringLiteral("The VorAvi U,V or W calibration constants\rin the RID-file are corrupted"));
        }
        break;
    case TavikBirdNr:
        if (!ReadRid(row.PCA, 6, LightConstants()))
            corrupt(QStringLiteral("The Light calibration constants\rin the RID-file are corrupted"));
        if (!ReadRid(row.PTCA, 6, LightTrefConstants()))
            corrupt(QStringLiteral("The Ligth Temp. Ref. cal. constants\rin the RID-file are corrupted"));
        // Converts with LightConstants, so it has to follow their loading; the reference constants
        // play no part in it.
        LoadPackedLightRange();
        break;
    case PelluneCTDnr:
        if (!ReadRid(700, 6, StationaryTempConstants()))
            corruptAs(InnerTempCaption, InnerTempCorrupt);
        LoadPackedInnerTempRange();
        if (!ReadCalibrationConstants(RIDImage()))
            corrupt(ConductivityCorrupt);
        LoadConductivityRange();
        if (!ReadRid(380, 6, LowOhmTempCorrConstants()))
            corrupt(ConductivityTrefCorrupt);
        if (!ReadRid(460, 6, HighOhmTempCorrConstants()))
            corrupt(ConductivityTrefCorrupt);
        ConductivityRangeStep(messages);
        break;
    case TavikKestoHrtActivityNr:
    case TavikKestoActivityNr:
    case PelluneTiltNr:
    case TavikTarvoActNr:
    case TavikTarvoHrtActNr:
    case PelluneCompassNr:
    case TavikQuelpActNr:
    case TavikKestoHrtActG2Nr:
    case TavikKestoActG2Nr:
        ReadTiltAxisRanges();
        ComputeAxisCentersAndSpans();
        break;
    default:
        break;
    }
    // Runs last, once the readers have stored their sources and the RID and RBD limits.
    SelectCalibrationSource();
    return intact;
}
