/*
 * Reads the calibration constants of the current recorder from a register image (MID, RID or RBD)
 * into one shared state, which the conversion then reads through reference accessors. The logger
 * type and firmware choose between an ordinary loader and three special ones. Each loader carries
 * on after a bad set, gathers the failures in its result and passes the messages to a sink or a
 * message box. Reference temperatures are computed from constants already loaded, so the
 * polynomials have to be read first. The magnetic loader and the reference text functions also
 * rely on what an earlier load left in the state.
 */
#include "conversion/calibration_loading.h"

#include "conversion/calibration_range_loading.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/format_settings.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/text_util.h"

namespace {

// One instance holds the constants of the recorder being converted. A load overwrites just the
// sets its logger type uses, so the others keep their former contents until the registered reset
// runs.
struct TCalibrationSetsState {
    THC TempConstants{};
    THC PressConstants{};
    THC PressTrefConstants{};
    THC StationaryTempConstants{};
    THC LightConstants{};
    THC LightTrefConstants{};
    THC LowOhmTempCorrConstants{};
    THC HighOhmTempCorrConstants{};
    std::array<THC, 3> GeoMagConstants{};
    THC TticConstants{};
    THC PticConstants{};
    THC T2ohmConstants{};
    THC P2voltConstants{};
    std::array<double, 6> PcorConstants{};
    THC LoadCellConstants{};
    std::array<THC, 6> MagneticConstants{};
    double TrefValue = 0;
    // The same 27 degrees that ValidConductivityReference falls back to, so an unloaded state and
    // an invalid reference give the same value.
    double ConductivityTref = 27.0;
    // The upper end of the low-ohm range and the lower end of the high-ohm range.
    // RepairConductivityRange keeps the first below the second.
    uint16_t LowOhmBinHigh = 0;
    uint16_t HighOhmBinLow = 0;
    std::array<double, 3> MagneticTref{};
    uint16_t MagneticRefRaw = 0;
    TSatTagConstants SatTag;
};

// A function-local static is built at its first use, so the state exists whenever another static
// initializer or the reset function asks for it.
TCalibrationSetsState& state()
{
    static TCalibrationSetsState s;
    return s;
}

// The reset assigns a fresh state over the old one instead of replacing the object. References
// handed out by the accessors therefore stay valid and see the initial values, while the state
// gives up its shares in the tag's constant objects.
const GlobalsRegistrar calibrationSetsReset("conversion", [] { state() = TCalibrationSetsState(); });

const QString ConversionError = QStringLiteral("Conversion Error");
// Starts with its own line break, so it is appended directly to a message text.
const QString RestoreLines = QStringLiteral("\rPlease use your RBD file to\rrestore the original constants");

struct TMessage {
    QString Caption;
    QString Text;
};

// The checks of the ordinary loader and their messages per source.
TMessage TemperatureMessage(uint8_t ASource)
{
    switch (ASource) {
    case CalibrationSourceMid:
        return {ConversionError,
                QStringLiteral("The temperature calibration constants in the MID file are corrupted") + RestoreLines};
    case CalibrationSourceRid:
        return {ConversionError, QStringLiteral("The calibration constants in the RID file\rare erronous.")};
    default:
        return {ConversionError, QStringLiteral("The calibration constants in the RBD file\rare erronous.")};
    }
}

// "Error in MID" / "Error in RID" with the restore advice; the RBD message
// is given.
TMessage ErrorInImage(uint8_t ASource, const QString& AText, const TMessage& ARbd)
{
    switch (ASource) {
    case CalibrationSourceMid:
        return {QStringLiteral("Error in MID"), AText + RestoreLines};
    case CalibrationSourceRid:
        return {QStringLiteral("Error in RID"), AText + RestoreLines};
    default:
        return ARbd;
    }
}

// "<what> in the MID file are corrupted" with the restore advice for MID and
// RID, without it for RBD.
TMessage CorruptInImage(uint8_t ASource, const QString& AWhat)
{
    const QString name = CalibrationSourceName(ASource);
    QString text = AWhat + QStringLiteral(" in the ") + name + QStringLiteral(" file are corrupted");
    if (ASource != CalibrationSourceRbd)
        text += RestoreLines;
    return {ConversionError, text};
}

// Collects failures and passes the messages on, naming the image's file.
class TLoadReport {
public:
    // Keeps references only: the result, the sink and the image have to outlive the report. The
    // loaders make it a local beside the result they return.
    TLoadReport(TCalibrationLoadResult& AResult, const TCalibrationMessageSink& ASink, const TRegisterImage& AImage)
        : FResult(AResult), FSink(ASink), FImage(AImage)
    {
    }

    // Only notes the failure. A fatal one makes the result unusable at the next Show, because the
    // caption and text to store with it are known only then; a fatal failure without a following
    // Show would leave Usable unchanged.
    void Failed(const QString& ASet, bool AFatal)
    {
        FResult.AllGood = false;
        FResult.FailedSets << ASet;
        if (AFatal)
            FFatalPending = true;
    }

    // Passes each message on, but the result keeps the caption and text of the first fatal one. If
    // temperature and then pressure fail, both messages appear and ErrorText stays that of the
    // temperature.
    void Show(const TMessage& AMessage)
    {
        const QString text = NamingImageFile(AMessage.Text, FImage);
        if (FFatalPending && FResult.Usable) {
            FResult.Usable = false;
            FResult.ErrorCaption = AMessage.Caption;
            FResult.ErrorText = text;
        }
        // Cleared after each message, so that a later message about a non-fatal set is not taken
        // for a fatal one.
        FFatalPending = false;
        if (FSink)
            FSink(AMessage.Caption, text);
        else
            ThreadSafeMessageBox(AMessage.Caption, text, MB_ICONSTOP | MB_SETFOREGROUND, true);
    }

private:
    TCalibrationLoadResult& FResult;
    const TCalibrationMessageSink& FSink;
    const TRegisterImage& FImage;
    bool FFatalPending = false;
};

// TrefValue rule: a reference outside 0..50 degrees is invalid (0).
double ValidReference(double AValue)
{
    // NaN fails both comparisons and also gives 0. As 0 is itself inside the range, a caller
    // cannot tell an invalid reference from a true 0 degrees.
    return AValue >= 0 && AValue <= 50 ? AValue : 0.0;
}

// Wider limits than for pressure and light, -5 to 100 degrees, and another fallback: a value
// outside them, or NaN, becomes 27 and not 0.
double ValidConductivityReference(double AValue)
{
    return AValue >= -5 && AValue <= 100 ? AValue : 27.0;
}

// TCR is the low-ohm range (W2..W1), TCR1 the high-ohm range (W4..W3).
void LoadConductivityRange(uint8_t ASource)
{
    // Has to come before CalibrationRangeRaw, whose four words are taken as those of this source.
    // Only the two inner limits are kept: word 0 ends the low-ohm range and word 3 begins the
    // high-ohm one.
    LoadCalibrationRange(ASource);
    const std::array<uint16_t, 4>& raw = CalibrationRangeRaw();
    state().LowOhmBinHigh = raw[0];
    state().HighOhmBinLow = raw[3];
}

// Makes the two ranges disjoint by moving the high-ohm start just above the low-ohm end. With an
// end of 500 and a start of 480, the start becomes 501; equal limits are moved too, while 500 and
// 520 stay as they are.
void RepairConductivityRange()
{
    TCalibrationSetsState& s = state();
    if (s.LowOhmBinHigh >= s.HighOhmBinLow)
        s.HighOhmBinLow = static_cast<uint16_t>(s.LowOhmBinHigh + 1);
}

// The result for a source without an image. Nothing goes to the message sink here, so the caller
// learns of the failure only from the result.
TCalibrationLoadResult UnknownSource(uint8_t ASource)
{
    TCalibrationLoadResult result;
    result.AllGood = false;
    result.Usable = false;
    result.ErrorCaption = ConversionError;
    result.ErrorText = QStringLiteral("No calibration image for the calibration source %1").arg(ASource);
    return result;
}

// One message naming every failed set of the stationary, load-cell and tag
// loaders.
TMessage NamedSetsMessage(const QStringList& ANames, const QString& ASourceName)
{
    // Each name brings its own comma, the last too, so Ttic and Paine in a MID file give "The
    // Ttic, Paine, calibration constants", a line break and "in the MID file are corrupted".
    QString text = QStringLiteral("The ");
    for (const QString& name : ANames)
        text += name + QStringLiteral(", ");
    text += QStringLiteral("calibration constants\rin the ") + ASourceName + QStringLiteral(" file are corrupted");
    return {ConversionError, text};
}

// Stores the candidate in AValue and returns it as text with two decimals when it lies in 0..50.
// Otherwise, NaN included, AValue becomes 0 and the error text is returned, so asking for the text
// also changes the stored reference.
QString ReferenceText(double& AValue, double ACandidate)
{
    if (ACandidate >= 0 && ACandidate <= 50) {
        AValue = ACandidate;
        return FloatToStrWidth(5, 2, DatFormatOptions().DecimalPointMode, ACandidate);
    }
    AValue = 0;
    return QStringLiteral("Error: (Tref<0) or (Tref>50)");
}

}  // namespace

// Indexed by logger type: types 1 to 17 and the eight listed ones have a pressure sensor, and the
// rest, type 0 among them, stay false. LoadCalibrationConstants reads the pressure sets only for
// types marked here.
const std::array<bool, LoggerTypeCount> PressureSensorTypes = [] {
    std::array<bool, LoggerTypeCount> table{};
    for (int t = 1; t <= 17; ++t)
        table[static_cast<size_t>(t)] = true;
    for (int t : {21, 26, 27, 28, 29, 35, 37, 39})
        table[static_cast<size_t>(t)] = true;
    return table;
}();

// This and the accessors below return references into the shared state, so callers can change the
// constants as well as read them, and a later load or reset shows through a reference already
// held.
THC& TempConstants() { return state().TempConstants; }
THC& PressConstants() { return state().PressConstants; }
THC& PressTrefConstants() { return state().PressTrefConstants; }
THC& StationaryTempConstants() { return state().StationaryTempConstants; }
THC& LightConstants() { return state().LightConstants; }
THC& LightTrefConstants() { return state().LightTrefConstants; }
THC& LowOhmTempCorrConstants() { return state().LowOhmTempCorrConstants; }
THC& HighOhmTempCorrConstants() { return state().HighOhmTempCorrConstants; }
std::array<THC, 3>& GeoMagConstants() { return state().GeoMagConstants; }
THC& TticConstants() { return state().TticConstants; }
THC& PticConstants() { return state().PticConstants; }
THC& T2ohmConstants() { return state().T2ohmConstants; }
THC& P2voltConstants() { return state().P2voltConstants; }
std::array<double, 6>& PcorConstants() { return state().PcorConstants; }
THC& LoadCellConstants() { return state().LoadCellConstants; }
std::array<THC, 6>& MagneticConstants() { return state().MagneticConstants; }
double& TrefValue() { return state().TrefValue; }
double& ConductivityTref() { return state().ConductivityTref; }
uint16_t& LowOhmBinHigh() { return state().LowOhmBinHigh; }
uint16_t& HighOhmBinLow() { return state().HighOhmBinLow; }
std::array<double, 3>& MagneticTref() { return state().MagneticTref; }
uint16_t& MagneticRefRaw() { return state().MagneticRefRaw; }
TSatTagConstants& SatTagConstants() { return state().SatTag; }

// An unknown source gives an empty name, not an error; the loaders turn down a source without an
// image before the name gets into a message.
QString CalibrationSourceName(uint8_t ASource)
{
    switch (ASource) {
    case CalibrationSourceMid:
        return QStringLiteral("MID");
    case CalibrationSourceRid:
        return QStringLiteral("RID");
    case CalibrationSourceRbd:
        return QStringLiteral("RBD");
    default:
        return QString();
    }
}

TCalibrationLoadResult LoadCalibrationForConversion(uint8_t ASource, const TCalibrationMessageSink& AMessage)
{
    const TRegisterImage* image = CalibrationSourceImage(ASource);
    if (!image)
        return UnknownSource(ASource);
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const QString name = CalibrationSourceName(ASource);
    // The type PelluneGTnr is split by firmware: from version 2 it shares the ES loader, while
    // versions 0 and 1 go to the ordinary loader, which reads their Ti set in step 6.
    if (type == PelluneESnr || (type == PelluneGTnr && logger.RecVersion() >= 2))
        return LoadCalibrationConstantsES(*image, name, AMessage);
    if (type == PelluneLCnr)
        return LoadCalibrationConstantsLC(*image, name, AMessage);
    if (type == PTHverixNr)
        return LoadCalibrationConstantsSatTag(*image, name, AMessage);
    return LoadCalibrationConstants(ASource, AMessage);
}

// Works in two passes: steps 1 to 7 read the sets that the type has, steps 8 to 11 derive the
// reference temperatures and repair the range from them. A failed set does not stop the load, so
// one run reports all the bad sets it meets. Only temperature and pressure failures are fatal; the
// others leave the result usable.
TCalibrationLoadResult LoadCalibrationConstants(uint8_t ASource, const TCalibrationMessageSink& AMessage)
{
    const TRegisterImage* image = CalibrationSourceImage(ASource);
    if (!image)
        return UnknownSource(ASource);
    const TRegisterImage& I = *image;

    TCalibrationLoadResult result;
    TLoadReport report(result, AMessage, I);
    TCalibrationSetsState& s = state();
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const uint8_t firmware = logger.RecVersion();
    const TRec& rec = LoggerTypeTable[type];
    const bool ctd = type == TavikCTDNr || type == TavikLogicCTDNr;
    // The two layout flags are independent. A TavikCTDNr with firmware 9 and the old indicator on
    // reads the twelve values but no conductivity range, and GetConductivityPolyDegree then
    // returns 5.
    const bool newCtdLayout = type == TavikLogicCTDNr || (type == TavikCTDNr && !TavikCtdOldIndON());
    const bool twelveValueCtd = type == TavikLogicCTDNr || (type == TavikCTDNr && firmware > 8);

    // 1. Temperature.
    if (!ReadExtendedConstants(I, rec.TCA, 6, s.TempConstants)) {
        report.Failed(QStringLiteral("Temp"), true);
        report.Show(TemperatureMessage(ASource));
    }

    // 2. Pressure and its reference temperature bin.
    const bool pressure = PressureSensorTypes[type] && SubTypeIndex() != 1;
    // A pressure type with subtype index 1 skips this step and step 8, so its pressure constants
    // and TrefValue are not touched here.
    if (pressure) {
        const bool pressOk = ReadExtendedConstants(I, rec.PCA, 6, s.PressConstants);
        bool trefOk = false;
        if (pressOk)
            trefOk = ReadExtendedConstants(I, rec.PTCA, 6, s.PressTrefConstants);
        else
            s.PressTrefConstants.fill(0);  // not read: nothing of an earlier recorder stays
        // At most one of the two names is recorded: the reference set is not even read after a
        // pressure failure, so TPR means that the pressure set itself was good.
        if (!pressOk)
            report.Failed(QStringLiteral("Pres"), true);
        else if (!trefOk)
            report.Failed(QStringLiteral("TPR"), true);
        if (!pressOk || !trefOk)
            report.Show(ErrorInImage(ASource,
                                     QStringLiteral("The Pressure or Temp.Ref. calibration constants are corrupted"),
                                     {ConversionError,
                                      QStringLiteral("The Pressure calibration constants in the RBD file\rare erronous.")}));
    }

    // 3. Light.
    if (type == TavikBirdNr) {
        // Light takes its addresses from the same table fields, PCA and PTCA, as the pressure
        // step. Its failures are not fatal, so the other quantities can still be converted.
        const bool lightOk = ReadExtendedConstants(I, rec.PCA, 6, s.LightConstants);
        bool trefOk = false;
        if (lightOk)
            trefOk = ReadExtendedConstants(I, rec.PTCA, 6, s.LightTrefConstants);
        else
            s.LightTrefConstants.fill(0);
        if (!lightOk)
            report.Failed(QStringLiteral("Light"), false);
        else if (!trefOk)
            report.Failed(QStringLiteral("TLR"), false);
        if (!lightOk || !trefOk)
            report.Show(ErrorInImage(ASource,
                                     QStringLiteral("The Light or Temp.Ref. calibration constants are corrupted"),
                                     {ConversionError,
                                      QStringLiteral("The Light calibration constants in the RBD file\rare erronous.")}));
    }

    // 4. Conductivity of the CTD tags.
    if (ctd) {
        const bool condOk = ReadExtendedConstants(I, 320, 6, ConductivityConstants());
        const bool tcrOk = ReadExtendedConstants(I, 380, 6, s.LowOhmTempCorrConstants);
        if (!condOk)
            report.Failed(QStringLiteral("Conduc"), false);
        if (!tcrOk)
            report.Failed(QStringLiteral("TCR"), false);
        if (!condOk || !tcrOk)
            report.Show(ErrorInImage(ASource,
                                     QStringLiteral("The Salinity or temp.Ref. calibration constants are corrupted"),
                                     {ConversionError,
                                      QStringLiteral("The calibration constants in the RBD file\rare erronous.")}));
        if (newCtdLayout)
            LoadConductivityRange(ASource);
        // The second half of the conductivity data has a check and a message of its own. If both
        // reads of the conductivity constants fail, two messages appear and "Conduc" stands twice
        // in FailedSets.
        if (twelveValueCtd) {
            const bool tcr1Ok = ReadExtendedConstants(I, 460, 6, s.HighOhmTempCorrConstants);
            const bool twelveOk = ReadCalibrationConstants(I);
            if (!tcr1Ok)
                report.Failed(QStringLiteral("TCR1"), false);
            if (!twelveOk)
                report.Failed(QStringLiteral("Conduc"), false);
            if (!tcr1Ok || !twelveOk) {
                const QString text =
                    QStringLiteral("The Salinity or Salinity-Temp.Ref. calibration constants are corrupted");
                // Unlike the steps above, the RBD message carries the restore advice here too.
                report.Show(ErrorInImage(ASource, text, {QStringLiteral("Error in RBD"), text + RestoreLines}));
            }
        }
    }

    // 5. The stationary CTD.
    if (type == PelluneCTDnr) {
        if (!ReadExtendedConstants(I, 700, 6, s.StationaryTempConstants)) {
            report.Failed(QStringLiteral("Ti"), false);
            report.Show(CorruptInImage(ASource, QStringLiteral("The calibration constants")));
        }
        if (!ReadCalibrationConstants(I)) {
            report.Failed(QStringLiteral("Conduc"), false);
            report.Show(CorruptInImage(ASource, QStringLiteral("The Conductivity calibration constants")));
        }
        // Shared by both resistance ranges, so if both sets fail the same message appears twice;
        // only TCR and TCR1 in FailedSets tell them apart.
        const QString tcrWhat = QStringLiteral("The Conductivity Temp. Ref. calib. constants");
        if (!ReadExtendedConstants(I, 380, 6, s.LowOhmTempCorrConstants)) {
            report.Failed(QStringLiteral("TCR"), false);
            report.Show(CorruptInImage(ASource, tcrWhat));
        }
        if (!ReadExtendedConstants(I, 460, 6, s.HighOhmTempCorrConstants)) {
            report.Failed(QStringLiteral("TCR1"), false);
            report.Show(CorruptInImage(ASource, tcrWhat));
        }
        LoadConductivityRange(ASource);
    }

    // 6. The older stationary temperature-depth recorder.
    if (type == PelluneGTnr && firmware < 2) {
        // Has to be read before step 8, which evaluates this polynomial instead of TempConstants
        // for this type.
        if (!ReadExtendedConstants(I, 270, 6, s.StationaryTempConstants)) {
            report.Failed(QStringLiteral("Ti"), false);
            report.Show(CorruptInImage(ASource, QStringLiteral("The calibration constants")));
        }
    }

    // 7. Geomagnetic sets.
    if (type == TavikGeoMagNr) {
        static const char* const names[3] = {"U", "V", "W"};
        static const int addresses[3] = {690, 750, 810};
        // The three sets are all read before anything is shown: FailedSets names each bad one, but
        // the user gets a single message.
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            if (!ReadExtendedConstants(I, addresses[k], 6, s.GeoMagConstants[static_cast<size_t>(k)])) {
                report.Failed(QString::fromLatin1(names[k]), false);
                ok = false;
            }
        }
        if (!ok)
            report.Show(CorruptInImage(ASource, QStringLiteral("The VorAvi calibration constants")));
    }

    // 8. Pressure reference temperature.
    if (pressure) {
        // Element 0 of the reference set is a raw temperature bin, and the polynomial turns it
        // into degrees. The constants must come from the sensor that gave the bin, hence the
        // choice by type. A result outside 0..50 is stored as 0.
        const THC& polynomial = type == PelluneGTnr ? s.StationaryTempConstants : s.TempConstants;
        s.TrefValue = ValidReference(EvaluatePolynomial(polynomial, 5, s.PressTrefConstants[0]));
    }

    // 9. Light reference temperature.
    if (type == TavikBirdNr)
        s.TrefValue = ValidReference(EvaluatePolynomial(s.TempConstants, 5, s.LightTrefConstants[0]));

    // 10, 11. Conductivity reference temperature and range.
    if (ctd) {
        // The reference bin is taken from the low-ohm set alone, also when the high-ohm set was
        // loaded.
        s.ConductivityTref =
            ValidConductivityReference(EvaluatePolynomial(s.TempConstants, 5, s.LowOhmTempCorrConstants[0]));
        // Only after LoadConductivityRange in step 4, which stores the limits as they stand in the
        // image. With the old layout no range was loaded, so there is nothing to repair.
        if (newCtdLayout)
            RepairConductivityRange();
    }
    // The same two steps for the stationary recorder, whose bin is converted with the Ti
    // polynomial read in step 5.
    if (type == PelluneCTDnr) {
        s.ConductivityTref = ValidConductivityReference(
            EvaluatePolynomial(s.StationaryTempConstants, 5, s.LowOhmTempCorrConstants[0]));
        RepairConductivityRange();
    }
    return result;
}

// Reads the sets through a table and shows one message for all failures together. If any of them
// was fatal, that combined message also becomes the error text of the result.
TCalibrationLoadResult LoadCalibrationConstantsES(const TRegisterImage& AImage, const QString& ASourceName,
                                                  const TCalibrationMessageSink& AMessage)
{
    TCalibrationLoadResult result;
    TLoadReport report(result, AMessage, AImage);
    TCalibrationSetsState& s = state();
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const bool gt = type == PelluneGTnr;
    const TRec& rec = LoggerTypeTable[type];
    // The GT recorder has its first three sets at fixed addresses; the ES recorder takes them from
    // the logger type table.
    const int tca = gt ? 90 : rec.TCA;
    const int pca = gt ? 140 : rec.PCA;
    const int ptca = gt ? 190 : rec.PTCA;
    const int serial = logger.SerialNumber();

    // One block of constants: its name in messages, where it starts, how many values it has and
    // the set in the shared state that receives them.
    struct TSet {
        const char* Name;
        int Address;
        int Count;
        THC* Values;
        bool Fatal;  // temperature or pressure is computed from it
    };
    const TSet sets[] = {
        {"Ttic", tca, 5, &s.TticConstants, false},
        {"Ptic", pca, 5, &s.PticConstants, false},
        {"Ti", ptca, 6, &s.StationaryTempConstants, gt},  // the older recorder's pressure uses Ti
        {"Paine", 250, 9, &s.PressConstants, true},
        {"T2ohm", 340, 4, &s.T2ohmConstants, true},
        {"P2volt", 380, 2, &s.P2voltConstants, true},
        {"Pt1000", 400, 4, &s.TempConstants, true},
    };
    // Repeats the names given to the report, because the message is built only after the last set
    // has been tried.
    QStringList failed;
    for (const TSet& set : sets) {
        if (!ReadExtendedConstants(AImage, set.Address, set.Count, *set.Values)) {
            failed << QString::fromLatin1(set.Name);
            report.Failed(QString::fromLatin1(set.Name), set.Fatal);
        }
    }
    // Only ES recorders with serial number 4 or from 6 on have these two values; numbers below 4
    // and number 5 take the other branch.
    if (type == PelluneESnr && (serial == 4 || serial >= 6)) {
        if (!ReadDoubleConstants(AImage, 455, 2, s.PcorConstants)) {
            failed << QStringLiteral("Pcor");
            report.Failed(QStringLiteral("Pcor"), false);
        }
    } else {
        // Zeroed so that the correction of a recorder loaded earlier does not stay in force.
        s.PcorConstants.fill(0);
    }
    if (!failed.isEmpty())
        report.Show(NamedSetsMessage(failed, ASourceName));

    LoadPackedInnerTempRange();
    return result;
}

// Reads the one set this recorder needs, two values at the table's PCA address. As nothing else
// could be converted, a failure makes the whole result unusable.
TCalibrationLoadResult LoadCalibrationConstantsLC(const TRegisterImage& AImage, const QString& ASourceName,
                                                  const TCalibrationMessageSink& AMessage)
{
    TCalibrationLoadResult result;
    TLoadReport report(result, AMessage, AImage);
    const TRec& rec = LoggerTypeTable[CurrentLogger().TypeNr()];
    if (!ReadExtendedConstants(AImage, rec.PCA, 2, state().LoadCellConstants)) {
        // The load is the recorder's only quantity.
        report.Failed(QStringLiteral("LCCC"), true);
        report.Show(NamedSetsMessage({QStringLiteral("LCCC")}, ASourceName));
    }
    return result;
}

// Builds a constant object for each row of a table, sets the pressure reference temperature, then
// checks the objects and loads the ranges. All objects are made before any is checked, since the
// reference needs both T5 and P5TCor.
TCalibrationLoadResult LoadCalibrationConstantsSatTag(const TRegisterImage& AImage, const QString& ASourceName,
                                                      const TCalibrationMessageSink& AMessage)
{
    TCalibrationLoadResult result;
    TLoadReport report(result, AMessage, AImage);
    TCalibrationSetsState& s = state();
    TSatTagConstants& tag = s.SatTag;
    // With firmware 5 every block lies two addresses higher, so T1 is read from 427 instead of
    // 425.
    const int shift = CurrentLogger().RecVersion() == 5 ? 2 : 0;

    // The L5 block is read twice, once as logarithmic constants and once as plain ones. The plain
    // copy is Unchecked, so a bad block is reported once and not twice.
    enum TKind { Plain, Logarithmic, Unchecked };
    struct TRow {
        const char* Name;
        int Address;
        int Count;
        TKind Kind;
        // A pointer to member lets the same row say where the new object is stored and, later,
        // which object is checked.
        IConstantsPtr TSatTagConstants::*Member;
        bool Fatal;  // the temperature and pressure sets of the decoder
    };
    static const TRow rows[] = {
        {"T1", 425, 2, Plain, &TSatTagConstants::T1, false},
        {"T5", 401, 6, Plain, &TSatTagConstants::T5, true},
        {"T1TiCor", 393, 2, Plain, &TSatTagConstants::T1TiCor, false},
        {"T5TiCor", 369, 6, Plain, &TSatTagConstants::T5TiCor, false},
        {"P1", 525, 2, Plain, &TSatTagConstants::P1, false},
        {"P5", 501, 6, Plain, &TSatTagConstants::P5, true},
        {"P1TCor", 493, 2, Plain, &TSatTagConstants::P1TCor, false},
        {"P5TCor", 469, 6, Plain, &TSatTagConstants::P5TCor, true},
        {"P1TiCor", 461, 2, Plain, &TSatTagConstants::P1TiCor, false},
        {"P5TiCor", 437, 6, Plain, &TSatTagConstants::P5TiCor, false},
        {"Ti1", 353, 2, Plain, &TSatTagConstants::Ti1, false},
        {"Ti5", 329, 6, Plain, &TSatTagConstants::Ti5, false},
        {"L1", 625, 2, Plain, &TSatTagConstants::L1, false},
        {"L5", 601, 6, Logarithmic, &TSatTagConstants::L5Log, false},
        {"L5", 601, 6, Unchecked, &TSatTagConstants::L5, false},
        {"L1TCor", 593, 2, Plain, &TSatTagConstants::L1TCor, false},
        {"L5TCor", 569, 6, Plain, &TSatTagConstants::L5TCor, false},
        {"L1TiCor", 561, 2, Plain, &TSatTagConstants::L1TiCor, false},
        {"L5TiCor", 537, 6, Plain, &TSatTagConstants::L5TiCor, false},
    };

    // Every member listed in the table gets a new object, so after this loop none of these
    // pointers is null and nothing of an earlier tag is left in them.
    for (const TRow& row : rows) {
        const int address = row.Address + shift;
        if (row.Kind == Logarithmic)
            tag.*row.Member = std::make_shared<TConstantsSingleLogarithm>(AImage, address, row.Count);
        else
            tag.*row.Member = std::make_shared<TConstantsSingle>(AImage, address, row.Count);
    }

    // The pressure compensation refers to the temperature of the pressure
    // calibration.
    s.TrefValue = EvaluatePolynomial(tag.T5->GetHC(), 5, tag.P5TCor->Constant(0));
    // TrefValue goes in as computed, without the 0..50 limit; GetTrefTextFromConstants applies
    // that limit when the text is asked for.
    tag.P5TCor->SetTReference(s.TrefValue);

    QStringList failed;
    for (const TRow& row : rows) {
        if (row.Kind == Unchecked || (tag.*row.Member)->IsOK())
            continue;
        failed << QString::fromLatin1(row.Name);
        report.Failed(QString::fromLatin1(row.Name), row.Fatal);
    }
    if (!failed.isEmpty())
        report.Show(NamedSetsMessage(failed, ASourceName));

    // The range loaders get plain pointers, while the tag's shared pointers keep the ownership.
    // This runs even if some sets failed their check.
    LoadTemperatureRange(tag.T5.get());
    LoadPressureRange(tag.P5.get());
    LoadInnerTempRange(tag.Ti5.get());
    LoadLightRange(tag.L5Log.get());
    LoadLightRange(tag.L5.get());
    return result;
}

// Needs TempConstants from an earlier load, because the magnetic reference temperatures are
// evaluated with them. It shows no message and only returns false on failure, and by then the
// state may be partly changed: the six sets are stored before the reference words are checked.
bool LoadMagneticCalibration(uint8_t ASource)
{
    const TRegisterImage* image = CalibrationSourceImage(ASource);
    if (!image)
        return false;
    const TRegisterImage& I = *image;
    TCalibrationSetsState& s = state();

    static const int addresses[6] = {360, 410, 460, 540, 590, 640};
    bool ok = true;
    for (size_t k = 0; k < 6; ++k) {
        THC values{};
        if (!ReadExtendedConstants(I, addresses[k], 5, values))
            ok = false;
        // The five values go into elements 1 to 5 and element 0 stays 0, so the first value read
        // lands in element 1. Values of a set that failed to read are copied as well; only the
        // return value tells.
        THC& set = s.MagneticConstants[k];
        set.fill(0);
        for (size_t j = 0; j < 5; ++j)
            set[j + 1] = values[j];
    }

    const bool geoMag = CurrentLogger().TypeNr() == TavikGeoMagNr;
    // The upper check covers the second byte of the last word read: 514 + 1 = 515, or 537 + 1 =
    // 538 for the geomagnetic type. If one is absent, the references keep their former values.
    if (!I.Contains(510) || !I.Contains(geoMag ? 538 : 515))
        return false;
    s.MagneticTref[0] = EvaluatePolynomial(s.TempConstants, 5, I.Word(512));
    s.MagneticTref[1] = EvaluatePolynomial(s.TempConstants, 5, I.Word(514));
    s.MagneticRefRaw = I.Word(510);
    // Only the geomagnetic type has a third reference; for the others it is set to 0.
    s.MagneticTref[2] = geoMag ? EvaluatePolynomial(s.TempConstants, 5, I.Word(537)) : 0.0;
    return ok;
}

// Degree 11 goes with the twelve-value sets and degree 5 with six values. The degree has to fit
// the constants that LoadCalibrationConstants has read, so a new type or firmware limit needs a
// change in both places.
uint8_t GetConductivityPolyDegree()
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    if (type == TavikCTDNr && logger.RecVersion() > 8 && !TavikCtdOldIndON())
        return 11;
    if (type == TavikLogicCTDNr || type == PelluneCTDnr)
        return 11;
    return 5;
}

// Computes the reference again from the loaded constants instead of formatting TrefValue, so
// constants edited since the load count. TrefValue is updated with it, or set to 0 with the error
// text.
void GetTrefText(QString& AText)
{
    TCalibrationSetsState& s = state();
    AText = ReferenceText(s.TrefValue, EvaluatePolynomial(s.TempConstants, 5, s.PressTrefConstants[0]));
}

void GetTrefTextFromConstants(QString& AText)
{
    TCalibrationSetsState& s = state();
    const TSatTagConstants& tag = s.SatTag;
    // Before a tag has been loaded the pointers are null. The candidate -1 lies outside 0..50, so
    // ReferenceText then gives the error text and sets TrefValue to 0.
    const double candidate =
        tag.T5 && tag.P5TCor ? EvaluatePolynomial(tag.T5->GetHC(), 5, tag.P5TCor->Constant(0)) : -1.0;
    AText = ReferenceText(s.TrefValue, candidate);
}

// The stationary variant takes the bin from the first Ptic constant and converts it with the Ti
// polynomial, not from the pressure reference set.
void GetTrefTextStationary(QString& AText)
{
    TCalibrationSetsState& s = state();
    AText = ReferenceText(s.TrefValue, EvaluatePolynomial(s.StationaryTempConstants, 5, s.PticConstants[0]));
}

// Never gives an error text: a reference outside -5..100 is replaced by 27 and shown as that
// number with two decimals. The stored ConductivityTref is updated as well.
void GetConductivityTrefText(QString& AText)
{
    TCalibrationSetsState& s = state();
    const TLoggerType type = CurrentLogger().TypeNr();
    // These types convert the bin with the Ti polynomial, the others with TempConstants.
    const bool stationary = type == PelluneGTnr || type == PelluneCTDnr || type == PelluneESnr || type == PelluneTDNr;
    const THC& polynomial = stationary ? s.StationaryTempConstants : s.TempConstants;
    s.ConductivityTref = ValidConductivityReference(EvaluatePolynomial(polynomial, 5, s.LowOhmTempCorrConstants[0]));
    AText = FormatFloat(QStringLiteral("0.00"), s.ConductivityTref, SystemFormatSettings());
}
