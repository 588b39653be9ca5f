// The online kinds of the data storage tags and the stationary recorders.
#include <cstdint>

#include "conversion/calibration_loading.h"
#include "conversion/conversion_utils.h"
#include "conversion/family_settings.h"
#include "conversion/formulas.h"
#include "decoders/online_tilt_angles.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/recorder_state.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "online/online_kind.h"
#include "online/online_state.h"
#include "online/reply_bytes.h"

// Default file set, without leading dots. Files are addressed by their position in this list, so
// an override has to keep the order.
QStringList TOnlineKind::Extensions() const
{
    return {QStringLiteral("DAD"), QStringLiteral("ONB"), QStringLiteral("ONL")};
}

namespace {

void AppendBytes(QByteArray& AOut, int AFrom, int ATo)
{
    // Reply positions count from 1 and both ends are included: 1 to 2 appends the first word, two
    // bytes. Nothing is appended when AFrom is above ATo.
    for (int i = AFrom; i <= ATo; ++i)
        AOut.append(static_cast<char>(ReplyByte(i)));
}

// Two 12-bit values (low byte, high nibble each) into the three bytes of
// the recorded frames.
void AppendPacked(QByteArray& AOut, uint8_t s0, uint8_t s1, uint8_t s2, uint8_t s3, bool ASecondLayout = false)
{
    // Four bytes go in and three come out whichever layout is chosen. Only the type 5 record
    // without pressure asks for the second one.
    const uint8_t src[4] = {s0, s1, s2, s3};
    uint8_t dst[3] = {};
    if (ASecondLayout)
        TUtilConv::Pack4To3_2(src, dst);
    else
        TUtilConv::Pack4To3(src, dst);
    AOut.append(reinterpret_cast<const char*>(dst), 3);
}

TOOR PresetOOR(uint16_t ARaw, double AUnit)
{
    // Kinds that keep a TOOR as a field refill it this way in SetUp, so a run starts from these
    // values and not from what earlier conversions left there.
    TOOR o;
    o.DV.L = ARaw;
    o.UV.L = AUnit;
    return o;
}

// The temperature of a raw bin, as the conversion computes it.
TTempResult Temperature(TFormulaPass& APass, uint16_t ARaw, TOOR& AOOR)
{
    // Both switches are read at each call, so a change made during a run counts from the next
    // reading.
    return ConvertRawTemperature(APass, ARaw, false, AOOR, TemperatureOffset().FOn,
                                 TemperatureLinearEstimation().FOn);
}

// The pressure of a tag, compensated with the reading's temperature.
double TagPressure(TFormulaPass& APass, uint16_t ARaw, double ATref, const TTempResult& AT, int AUnitRows,
                   TOOR& AOOR)
{
    // The temperature has to be converted first, because its Celsius value and its outside-range
    // flag both enter the pressure correction. The row number passed is one above the count: with
    // AUnitRows 0 it is 1.
    const double measured = TUtilConv::GetTemperatureReference(AT.Celsius, AUnitRows + 1, FreezeStepOn());
    return TUtilConv::TemperatureCorrectPressure(APass, ARaw, ATref, measured, AT.DvOutside, PressTrefConstants(),
                                                 PressConstants(), false, PressureOffset().FOn, AOOR)
        .PressureUnit;
}

// Temperature and pressure of one stationary measurement.
TTempPressResult TemperaturePressure(TFormulaPass& APass, uint16_t ARawT, uint16_t ARawP, int AUnitRows)
{
    // Local to the call, so unlike the tag kinds, which hold theirs as fields, nothing in these
    // two carries over from one reading to the next.
    TOOR oorT, oorP;
    return ConvertTemperaturePressure(APass, ARawT, ARawP, false, AUnitRows + 1, false, oorT, oorP,
                                      TemperatureOffset().FOn, PressureOffset().FOn,
                                      TemperatureLinearEstimation().FOn);
}

// The temperature at which the pressure (or conductivity) was calibrated.
double CalibrationTemperature(const THC& ARef)
{
    // The reference is held as a raw value and goes through the same polynomial constants as the
    // temperature, so those constants must be loaded before a kind's SetUp calls this.
    return EvaluatePolynomial(TempConstants(), 5, ARef[0]);
}

TLoggerType Type()
{
    return CurrentLogger().TypeNr();
}

// ---- Tags: temperature (types 2, 3, 4, 12, 13, 37)

class TOnlineT : public TOnlineKind {
public:
    void SetUp() override
    {
        FOOR_T = PresetOOR(1000, 15.0);
        // False sends the first reading down the branch that completes a pair, with the zeroed
        // FD[0] and FD[1] as its partner.
        FFirst = false;
        FD[0] = FD[1] = FD[2] = FD[3] = 0;
    }

    bool Execute(TOnlineReading& R, int AUnitRows) override
    {
        const TLoggerType t = Type();
        const TRegisterImage& rid = RIDImage();
        // The size test comes first, so that byte 2 of a shorter image is not read. These
        // recorders are asked for four reply bytes, but only the first word is used below.
        const bool fourBytes = t == TavikTarvoNr || t == TavikKestoNr ||
                               (t == TavikQuelpNr && rid.Size() >= 2 && rid.Byte(2) == 71);
        bool ok;
        if (t == TavikZibboNr)
            ok = SendCommandReadReply(2, 2, 50, true);
        else if (fourBytes)
            ok = SendCommandReadReply(2, 4, 50, true);
        else
            ok = SendCommandReadReply(2, 2);
        if (!ok)
            return false;
        const uint16_t raw = ReplyWord(1);
        R.Raw = {raw};
        R.Unit = {Temperature(FPass, raw, FOOR_T).UnitValue};

        // Word records keep each reading as it came; the others pack two
        // readings into three bytes, the first paired with an empty slot.
        const bool wordRecords =
            t == TavikQuelpNr && CurrentLogger().RecVersion() > 29 && CurrentLogger().SubTypeActive();
        // Each reading adds its two bytes at once here, with no pairing state, so FD and FFirst
        // stay untouched.
        if (wordRecords) {
            AppendBytes(R.RawFile, 1, 2);
        } else if (FFirst) {
            // Opens a pair: the bytes are held and nothing goes to the raw file until the next
            // reading. For readings A, B, C, D, E the file receives (0,A) at A, (B,C) at C and
            // (D,E) at E, three bytes each time.
            FD[0] = ReplyByte(1);
            FD[1] = ReplyByte(2);
            FFirst = false;
        } else {
            FD[2] = ReplyByte(1);
            FD[3] = ReplyByte(2);
            AppendPacked(R.RawFile, FD[0], FD[1], FD[2], FD[3]);
            FFirst = true;
        }
        return true;
    }

private:
    TFormulaPass FPass;
    TOOR FOOR_T;
    uint8_t FD[4] = {};
    bool FFirst = false;
};

// ---- Tilt tag (type 14)

class TOnlineTavikTilt : public TOnlineKind {
public:
    void SetUp() override
    {
        // Computed once per run and used by each Execute, so SetUp has to run before the first
        // reading; until then FTref is 0.
        FTref = CalibrationTemperature(PressTrefConstants());
        FOOR_T = PresetOOR(1000, 15.0);
        FOOR_P = PresetOOR(1000, 10.0);
    }
    bool AddsToGraph() const override { return true; }

    bool Execute(TOnlineReading& R, int AUnitRows) override
    {
        if (!SendCommandReadReply(2, 4))
            return false;
        const uint16_t rawT = ReplyWord(1), rawP = ReplyWord(3);
        // Copied now because the angle command below replaces the reply: after it, position 1
        // holds the x angle word and no longer the temperature.
        const uint8_t b1 = ReplyByte(1), b2 = ReplyByte(2), b3 = ReplyByte(3), b4 = ReplyByte(4);
        const TTempResult t = Temperature(FPass, rawT, FOOR_T);
        const double p = TagPressure(FPass, rawP, FTref, t, AUnitRows, FOOR_P);

        // A refused angle reading still counts, level.
        uint16_t x = 1000, y = 2000, z = 3000;
        // When the second command fails, the row gets these angles and the raw values 1000, 2000
        // and 3000, while the raw file gets six zero bytes. Only a failure of the first command
        // makes the whole reading fail.
        double ax = 0, ay = 0, az = 90;
        QByteArray angleBytes(6, '\0');
        if (SendCommandReadReply(3, 6)) {
            x = ReplyWord(1);
            y = ReplyWord(3);
            z = ReplyWord(5);
            TTiltResult a;
            CalcTiltAngles(x, y, z, a);
            ax = a.AngleX;
            ay = a.AngleY;
            az = a.AngleZ;
            // The six zeros must go before the real bytes are added, or the record would grow by
            // six.
            angleBytes.clear();
            AppendBytes(angleBytes, 1, 6);
        }
        R.Raw = {rawT, rawP, x, y, z};
        R.Unit = {t.UnitValue, p, ax, ay, az};
        AppendPacked(R.RawFile, b1, b2, b3, b4);
        // A filler byte between the packed pair and the angles. Each record is 3 + 1 + 6 = 10
        // bytes, with or without an angle reply.
        R.RawFile.append('\0');
        R.RawFile.append(angleBytes);
        return true;
    }

private:
    TFormulaPass FPass;
    TOOR FOOR_T, FOOR_P;
    double FTref = 0;
};

// ---- Conductivity tag (type 5), streamed

class TOnlineTavikCTD : public TOnlineKind {
public:
    void SetUp() override
    {
        FPTref = CalibrationTemperature(PressTrefConstants());
        FSTref = ConductivityTref();
        FOOR_T = PresetOOR(1000, 15.0);
        FOOR_P = PresetOOR(1000, 10.0);
        FOOR_C = PresetOOR(4000, 10.0);
        // Drops a conductivity value still waiting for its partner, so a new run does not pair it
        // with its own first one.
        FPending = false;
    }
    bool AddsToGraph() const override { return true; }

    bool Execute(TOnlineReading& R, int AUnitRows) override
    {
        if (!SendCommandReadReply(2, 6))
            return false;
        const uint16_t rawT = ReplyWord(1), rawP = ReplyWord(3);
        uint16_t rawC = ReplyWord(5);
        // Mirrors the value within 12 bits: 1000 becomes 3095 and 0 becomes 4095. Only the raw row
        // and the conversion see this; the raw file takes the reply bytes as they came.
        if (CtdNewCond())
            rawC = static_cast<uint16_t>(4095 - rawC);
        const bool noPressure = CurrentLogger().SubTypeActive();
        const TTempResult t = Temperature(FPass, rawT, FOOR_T);
        double p = 0, pd = 0;
        // Without pressure both p and pd stay 0, and that pd still enters the conductivity
        // correction below. Hence the fixed order of temperature, pressure, conductivity.
        if (!noPressure) {
            const double measured = TUtilConv::GetTemperatureReference(t.Celsius, AUnitRows + 1, FreezeStepOn());
            const TTemperatureCorrectPressure r = TUtilConv::TemperatureCorrectPressure(
                FPass, rawP, FPTref, measured, t.DvOutside, PressTrefConstants(), PressConstants(), false,
                PressureOffset().FOn, FOOR_P);
            p = r.PressureUnit;
            pd = r.Pd;
        }
        // The correction is dropped either by the general switch or, if the second option is on,
        // for a reading whose temperature lies outside the calibration range.
        const bool noCorrection =
            NoConductivityTempCorrection() || (t.DvOutside && NoTempCorrectionOutsideCalRange());
        const TTemperatureCorrectConductivity c = TUtilConv::TemperatureCorrectConductivity(
            FPass, FSTref, rawC, t.Celsius, t.Celsius, TavikCtdOldIndON(), LowOhmBinHigh(), HighOhmBinLow(),
            noCorrection, FPass.DvOORDetectionMethod, GetConductivityPolyDegree(), 0, pd,
            ConductivityOffset().FOn, FOOR_C);
        // This variant has a narrower row, two raw and three unit values, and writes three bytes
        // per reading. It returns before the pairing below, so FPending plays no part. One
        // conductivity bin gives two unit columns in either variant.
        if (noPressure) {
            R.Raw = {rawT, rawC};
            R.Unit = {t.UnitValue, c.SE, c.CoE};
            AppendPacked(R.RawFile, ReplyByte(1), ReplyByte(2), ReplyByte(5), ReplyByte(6), true);
            return true;
        }
        R.Raw = {rawT, rawP, rawC};
        R.Unit = {t.UnitValue, p, c.SE, c.CoE};
        AppendPacked(R.RawFile, ReplyByte(1), ReplyByte(2), ReplyByte(3), ReplyByte(4));
        // Conductivity comes every other reading, in pairs.
        if (FPending) {
            // The held value goes first, so the pair stays in time order. Two readings take 3 + 6
            // = 9 bytes: temperature and pressure each time, both conductivities with the second.
            AppendPacked(R.RawFile, FC[0], FC[1], ReplyByte(5), ReplyByte(6));
            FPending = false;
        } else {
            FC[0] = ReplyByte(5);
            FC[1] = ReplyByte(6);
            FPending = true;
        }
        return true;
    }

private:
    TFormulaPass FPass;
    TOOR FOOR_T, FOOR_P, FOOR_C;
    double FPTref = 0, FSTref = 0;
    bool FPending = false;
    uint8_t FC[2] = {};
};

// ---- Stationary temperature-depth (type 27), streamed

class TOnlinePelluneTD : public TOnlineKind {
public:
    bool Execute(TOnlineReading& R, int AUnitRows) override
    {
        if (!SendCommandReadReply(1, 4))
            return false;
        const uint16_t rawT = ReplyWord(1), rawP = ReplyWord(3);
        const TTempPressResult r = TemperaturePressure(FPass, rawT, rawP, AUnitRows);
        R.Raw = {rawT, rawP};
        R.Unit = {r.Temperature.UnitValue, r.Pressure.PressureUnit};
        // Unpacked, unlike the tag records: the four reply bytes are written unchanged for each
        // reading.
        AppendBytes(R.RawFile, 1, 4);
        return true;
    }

private:
    TFormulaPass FPass;
};

// ---- Stationary temperature on USB (type 42), streamed

class TOnlinePelluneRoderUSB : public TOnlineKind {
public:
    bool Execute(TOnlineReading& R, int) override
    {
        if (!SendCommandReadReply(1, 2))
            return false;
        const uint16_t raw = ReplyWord(1);
        // A fresh object for each reading, so no range state passes from one to the next.
        TOOR oor;
        R.Raw = {raw};
        R.Unit = {Temperature(FPass, raw, oor).UnitValue};
        AppendBytes(R.RawFile, 1, 2);
        return true;
    }

private:
    TFormulaPass FPass;
};

// ---- Stationary tilt (type 35, and 39 in tilt mode), streamed

class TOnlinePelluneTilt : public TOnlineKind {
public:
    bool AddsToGraph() const override { return true; }
    bool Execute(TOnlineReading& R, int AUnitRows) override
    {
        if (!SendCommandReadReply(1, 10))
            return false;
        // The second axis word of the reply, at 7, is x and the first, at 5, is y. The raw row and
        // the angle calculation use x, y, z, whereas the raw file keeps the order of the reply.
        const uint16_t rawT = ReplyWord(1), rawP = ReplyWord(3), x = ReplyWord(7), y = ReplyWord(5), z = ReplyWord(9);
        const TTempPressResult r = TemperaturePressure(FPass, rawT, rawP, AUnitRows);
        TTiltResult a;
        CalcTiltAngles(x, y, z, a);
        R.Raw = {rawT, rawP, x, y, z};
        R.Unit = {r.Temperature.UnitValue, r.Pressure.PressureUnit, a.AngleX, a.AngleY, a.AngleZ};
        AppendBytes(R.RawFile, 1, 10);
        return true;
    }

private:
    TFormulaPass FPass;
};

// ---- Stationary compass heading (type 39)

class TOnlinePelluneCompass : public TOnlineKind {
public:
    QStringList Extensions() const override
    {
        // Only the third name differs from the default set, so the first two files keep their
        // positions.
        return {QStringLiteral("DAD"), QStringLiteral("ONB"), QStringLiteral("MAG")};
    }
    bool Execute(TOnlineReading& R, int) override
    {
        if (!SendCommandByteReadReply(59, 6, 4))
            return false;
        // The words are signed tenths: -125 gives -12.5. The divisor must stay floating, or the
        // fraction would be lost. This kind fills neither R.Raw nor R.RawFile.
        R.Unit = {ReplySignedWord(1) / 10.0, ReplySignedWord(3) / 10.0, ReplySignedWord(5) / 10.0};
        return true;
    }
};

// ---- Stationary temperature-depth-inner temperature (types 1, 26)

class TOnlinePelluneGTES : public TOnlineKind {
public:
    bool Execute(TOnlineReading& R, int) override
    {
        if (!SendCommandReadReply(2, 6))
            return false;
        const uint16_t rawT = ReplyWord(1), rawP = ReplyWord(3), rawTi = ReplyWord(5);
        TOOR oorT, oorP, oorTi;
        // The inner temperature comes last in the reply but is the first raw argument here. All
        // three have the same type, so the compiler would not notice a swap.
        const TTDTiResult r =
            ConvertTDTiMeasurement(FPass, rawTi, rawT, rawP, oorT, oorP, oorTi, false, TemperatureOffset().FOn,
                                   PressureOffset().FOn, InnerTempOffset().FOn, false);
        R.Raw = {rawT, rawP, rawTi};
        R.Unit = {r.Temperature, r.Pressure.PressureUnit, r.Ti};
        AppendBytes(R.RawFile, 1, 6);
        return true;
    }

private:
    TFormulaPass FPass;
};

// ---- Stationary load cell (type 31)

class TOnlinePelluneLC : public TOnlineKind {
public:
    bool Execute(TOnlineReading& R, int) override
    {
        if (!SendCommandReadReply(1, 2))
            return false;
        const uint16_t raw = ReplyWord(1);
        R.Raw = {raw};
        // The raw word goes straight into the load cell polynomial, with no offset or range
        // handling, and no bytes are added for the raw file.
        R.Unit = {EvaluatePolynomial(LoadCellConstants(), 5, raw)};
        return true;
    }
};

// ---- Stationary CTD (type 21)

class TOnlinePelluneCTD : public TOnlineKind {
public:
    bool AddsToGraph() const override { return true; }
    void SetUpRecorder() override
    {
        const TLoggerType t = Type();
        // Command 12 is sent only after command 9 was acknowledged, and a failure of either one
        // refuses the set-up. Type 21 belongs to both type sets, so it goes through both commands.
        if (PressureTypes(t) && OnlineSetupTypes(t) && !(SendCommandAck(9) && SendCommandReadReplyNoAck(12, 1)))
            throw TOnlineSetupError();
    }
    bool Execute(TOnlineReading& R, int) override
    {
        if (!SendCommandReadReply(1, 8))
            return false;
        R.Raw = {ReplyWord(1), ReplyWord(3), ReplyWord(5), ReplyWord(7)};
        // No conversion of these bins is defined: the unit row stays null.
        R.Unit = {std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        AppendBytes(R.RawFile, 1, 8);
        return true;
    }
};

}  // namespace

// Picks the kind by type number; ACompassHeading matters for type 39 alone. The result is null for
// types not listed, among them 0, 18, 28, 29 and 30, which OnlineTypes accepts, so a caller has to
// test it before use.
std::unique_ptr<TOnlineKind> CreateTagOnlineKind(TLoggerType AType, bool ACompassHeading)
{
    switch (static_cast<int>(AType)) {
    case 31:
        return std::make_unique<TOnlinePelluneLC>();
    case 27:
        return std::make_unique<TOnlinePelluneTD>();
    case 42:
        return std::make_unique<TOnlinePelluneRoderUSB>();
    case 39:
        if (ACompassHeading)
            return std::make_unique<TOnlinePelluneCompass>();
        return std::make_unique<TOnlinePelluneTilt>();
    case 35:
        return std::make_unique<TOnlinePelluneTilt>();
    case 1:
    case 26:
        return std::make_unique<TOnlinePelluneGTES>();
    case 2:
    case 3:
    case 4:
    case 12:
    case 13:
    case 37:
        return std::make_unique<TOnlineT>();
    case 14:
        return std::make_unique<TOnlineTavikTilt>();
    case 21:
        return std::make_unique<TOnlinePelluneCTD>();
    case 5:
        return std::make_unique<TOnlineTavikCTD>();
    default:
        return nullptr;
    }
}
