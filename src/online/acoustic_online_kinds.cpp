/*
 * Turns the replies of the acoustic pair and the pop-up tag into rows of an online run. The
 * factory near the end picks a kind; each Execute fills a TOnlineReading with raw values, unit
 * values or raw file bytes and returns false when no complete reply came. Files are not written
 * here: a reading only carries the bytes and the echo line for the run to append. The listening
 * kind differs, as its command goes out once in SetUpRecorder, Execute then waits for whole
 * packages, and TearDown ends the mode. The last functions do the shared pressure arithmetic and
 * keep the reference meter's data set.
 */
#include "online/acoustic_online_kinds.h"

#include <QFile>

#include "conversion/calibration_loading.h"
#include "data/colors.h"
#include "conversion/conversion_utils.h"
#include "conversion/formulas.h"
#include "foundation/date_time_format.h"
#include "foundation/format_settings.h"
#include "foundation/global_variables.h"
#include "foundation/out_of_range.h"
#include "foundation/transmit_record.h"
#include "foundation/veltara_utils.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "online/reply_bytes.h"

namespace {

// Metres of fresh water per bar: 100000 Pa / (1000 kg/m3 * 9.80665 m/s2).
constexpr double BarToMetre = 10.197162129779283;

// Three raw file lines: two bytes as they are, then the high nibble of one
// byte's low half over the low nibble of another.
void AppendRawLines(QByteArray& AOut, int AFirst, int ASecond, int AShifted, int ALow)
{
    AOut.append(static_cast<char>(ReplyByte(AFirst)));
    AOut.append(static_cast<char>(ReplyByte(ASecond)));
    // The cast to uint8_t drops the upper nibble that the shift pushes past bit 7. Bytes 0x0A and
    // 0x03 give 0xA3. The low byte is ORed in unmasked, so it has to be below 16 for the two
    // nibbles to stay apart.
    AOut.append(static_cast<char>(static_cast<uint8_t>(ReplyByte(AShifted) << 4) | ReplyByte(ALow)));
}

// One line for the echo file beside the data file; the run appends it
// (created when missing) and stops when it cannot.
void AddEchoLine(TOnlineReading& R, const QString& APath, const uint8_t* ABytes)
{
    R.EchoFile = APath;
    // The time is the computer's clock when the reply is handled, not a time from the package.
    R.EchoLine = (AcousticEchoLine(Now(), ABytes) + QStringLiteral("\r\n")).toLatin1();
}

// Copies six reply bytes from position AFrom on. Positions count from 1, so Bytes(5) takes bytes 5
// to 10 and needs a reply of at least ten.
std::array<uint8_t, 6> Bytes(int AFrom)
{
    std::array<uint8_t, 6> b{};
    for (int i = 0; i < 6; ++i)
        b[static_cast<size_t>(i)] = ReplyByte(AFrom + i);
    return b;
}

// ---- The acoustic pair

// A failed reading of these kinds is skipped: the run goes on.
class TAcousticKind : public TOnlineKind {
public:
    explicit TAcousticKind(QString AEchoFile = {}) : FEchoFile(std::move(AEchoFile)) {}
    bool EndsRunOnFailure() const override { return false; }
    QStringList DefaultSeries(bool ARaw) const override
    {
        return ARaw ? QStringList{QStringLiteral("Temp(Bin)"), QStringLiteral("Press(Bin)")}
                    : QStringList{QStringLiteral("Temp"), QStringLiteral("Press")};
    }

protected:
    // Empty for the kinds that write no echo file.
    QString FEchoFile;

    // Temperature word 1 and the pressure word at APress of the reply of
    // ACommand: the raw and unit rows and the three raw file lines.
    bool ReadTemperaturePressure(TOnlineReading& R, uint8_t ACommand, int ACount, int APress)
    {
        // On failure R is left as it was, so callers must return before adding anything of their
        // own.
        if (!SendCommandReadReply(ACommand, static_cast<uint16_t>(ACount)))
            return false;
        const uint16_t tb = ReplyWord(1), pb = ReplyWord(APress);
        const TAcousticTP v = AcousticTemperaturePressure(tb, pb);
        // Temperature first, then pressure, in the order of DefaultSeries; the columns are matched
        // by position.
        R.Raw = {tb, pb};
        R.Unit = {v.Temperature, v.Pressure};
        // Two words go into three bytes: the first byte of each whole, then the second byte of the
        // pressure word as upper nibble and that of the temperature word as lower. Each value
        // therefore keeps 12 bits in the raw file. With APress 5 the bytes used are 1, 5, and 6
        // over 2.
        AppendRawLines(R.RawFile, 1, APress, APress + 1, 2);
        return true;
    }
};

// Of the eight reply bytes only the words at 1 and 5 are used.
class TOnlineBrakka_MeasurementBinaryTemperaturePressure2Pc : public TAcousticKind {
public:
    bool Execute(TOnlineReading& R, int) override { return ReadTemperaturePressure(R, 1, 8, 5); }
};

class TOnlineBrakka_MeasurementTransmitEcho2Pc : public TAcousticKind {
public:
    using TAcousticKind::TAcousticKind;
    QStringList Extensions() const override
    {
        // The last extension is the echo file's; the factory builds its path with the same one, so
        // both must change together.
        return {QStringLiteral("DAD"), QStringLiteral("ONB"), QStringLiteral("ONL"), QStringLiteral("TXD")};
    }
    bool Execute(TOnlineReading& R, int) override
    {
        if (!ReadTemperaturePressure(R, 40, 10, 3))
            return false;
        // The ten reply bytes are the temperature word, the pressure word at 3, and from 5 on the
        // six bytes of the transmitted package.
        AddEchoLine(R, FEchoFile, Bytes(5).data());
        return true;
    }
};

// Here the whole six-byte reply is the package, already holding finished values, so neither raw
// values nor raw file bytes are filled.
class TOnlineBrakka_RxMeasurementTransmitEcho2Pc : public TAcousticKind {
public:
    using TAcousticKind::TAcousticKind;
    QStringList Extensions() const override
    {
        return {QStringLiteral("DAD"), QStringLiteral("ONB"), QStringLiteral("ONL"), QStringLiteral("RXD")};
    }
    bool Execute(TOnlineReading& R, int) override
    {
        if (!SendCommandReadReply(40, 6))
            return false;
        const std::array<uint8_t, 6> b = Bytes(1);
        const TTransmitRecord rec = UnpackTransmitRecord(b.data());
        // The record's own id numbers the row; its 14-bit value is its time.
        R.UnitNumber = rec.Nibble;
        // Taken over unscaled: a value of 100 becomes the TDateTime 100.0.
        R.UnitTime = static_cast<TDateTime>(rec.Value1);
        // Two columns suffice because the id and the first value already went into the row's
        // number and time.
        R.Unit = {static_cast<double>(rec.Value2), static_cast<double>(rec.Value3)};
        AddEchoLine(R, FEchoFile, b.data());
        return true;
    }
};

// "Command 1" and "Command 2": the receiver is told to pass on what it
// hears and then sends by itself, 6 or 2 bytes at a time; the frame only
// listens. Leaving the mode takes one 0x00.
class TOnlineBrakka_Command : public TAcousticKind {
public:
    // The command fixes the package size, which then decides both the column names and how Execute
    // reads the bytes.
    explicit TOnlineBrakka_Command(uint8_t ACommand) : FCommand(ACommand), FCount(ACommand == 1 ? 6 : 2) {}
    QStringList DefaultSeries(bool ARaw) const override
    {
        if (ARaw)
            return {};
        if (FCount == 6)
            return {QStringLiteral("Rec ID"), QStringLiteral("Meas ID"), QStringLiteral("Temp"), QStringLiteral("Press")};
        // Four names for two bytes, because the unit row is four wide in both modes; the last two
        // columns stay 0.
        return {QStringLiteral("Byte 1"), QStringLiteral("Byte 2"), QStringLiteral("Value 3"), QStringLiteral("Value 4")};
    }
    void SetUpRecorder() override
    {
        // Up to three tries; one answering byte is enough and its value is not looked at. Without
        // an answer the exception keeps the run from listening to a receiver that did not confirm
        // the mode.
        for (int attempt = 0; attempt < 3; ++attempt)
            if (SendCommandReadReply(FCommand, 1))
                return;
        throw TOnlineSetupError(ActivationErrorText);
    }
    bool Execute(TOnlineReading& R, int) override
    {
        // Set before the early returns, so it also holds for a call that finds no package.
        R.Redraw = false;
        // Only a whole package is taken, so the window does not wait on the
        // link between packages and a package is never split.
        if (!Form2().UsbActive() && Form2().ComPort().InputCount() < FCount)
            return false;
        QByteArray bytes;
        if (Form2().ComportReadStr(bytes, FCount) < FCount)
            return false;
        // Read as unsigned, since char may be signed: 0xC8 must give 200, not -56.
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
        if (FCount == 6) {
            const TTransmitRecord rec = UnpackTransmitRecord(b);
            R.Unit = {static_cast<double>(rec.Nibble), static_cast<double>(rec.Value1),
                      static_cast<double>(rec.Value2), static_cast<double>(rec.Value3)};
        } else {
            R.Unit = {static_cast<double>(b[0]), static_cast<double>(b[1]), 0.0, 0.0};
        }
        return true;
    }
    // The length is given explicitly because a zero byte passed as a C string would yield an empty
    // array.
    void TearDown() override { Form2().ComportWriteStr(QByteArray(1, '\0')); }

private:
    uint8_t FCommand;
    int FCount;
};

// ---- The satellite pop-up tag: a failed reading ends the run.

TRowValue Converted(const IConstantsPtr& AConstants, uint16_t ARaw)
{
    // Without constants the unit value stays empty while the raw value is still recorded, so the
    // row keeps its four columns.
    if (!AConstants)
        return std::nullopt;
    return AConstants->Convert(ARaw);
}

// The reply carries the words in the order Ti, T, P, L, while the rows show T, P, Ti, L. Raw, Unit
// and DefaultSeries must be reordered together.
class TOnlinePTHverixPrimary : public TOnlineKind {
public:
    QStringList DefaultSeries(bool) const override
    {
        return {QStringLiteral("T"), QStringLiteral("P"), QStringLiteral("Ti"), QStringLiteral("L")};
    }
    bool Execute(TOnlineReading& R, int) override
    {
        if (!SendCommandReadReply(1, 8))
            return false;
        const TSatTagConstants& c = SatTagConstants();
        R.Raw = {ReplyWord(3), ReplyWord(5), ReplyWord(1), ReplyWord(7)};
        R.Unit = {Converted(c.T5, ReplyWord(3)), Converted(c.P5, ReplyWord(5)), Converted(c.Ti5, ReplyWord(1)),
                  Converted(c.L5Log, ReplyWord(7))};
        // The raw file keeps the reply's own byte order, unlike the row above: its first two bytes
        // are Ti, not T.
        for (int i = 1; i <= 8; ++i)
            R.RawFile.append(static_cast<char>(ReplyByte(i)));
        return true;
    }
};

// Conductivity and tilt bins: nothing converts them yet, so the unit row is zeros.
class TOnlinePTHverixSecondary : public TOnlineKind {
public:
    bool StoredLayout() const override { return false; }
    QStringList DefaultSeries(bool) const override
    {
        return {QStringLiteral("C"), QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")};
    }
    QStringList Extensions() const override
    {
        return {QStringLiteral("DAD2"), QStringLiteral("ONB2"), QStringLiteral("ONL2")};
    }
    bool Execute(TOnlineReading& R, int) override
    {
        if (!SendCommandReadReply(43, 8))
            return false;
        R.Raw = {ReplyWord(1), ReplyWord(3), ReplyWord(5), ReplyWord(7)};
        R.Unit = {0.0, 0.0, 0.0, 0.0};
        for (int i = 1; i <= 8; ++i)
            R.RawFile.append(static_cast<char>(ReplyByte(i)));
        return true;
    }
};

class TOnlinePTHverixBurnWire : public TOnlineKind {
public:
    bool StoredLayout() const override { return false; }
    QStringList DefaultSeries(bool) const override { return {QStringLiteral("Burn wire")}; }
    QStringList Extensions() const override
    {
        return {QStringLiteral("DADBW"), QStringLiteral("OBB"), QStringLiteral("OBD")};
    }
    bool Execute(TOnlineReading& R, int) override
    {
        if (!SendCommandReadReply(34, 2))
            return false;
        R.Raw = {ReplyWord(1)};
        // An empty value rather than 0, so that the missing conversion is not mistaken for a
        // reading of zero.
        R.Unit = {std::nullopt};
        R.RawFile.append(static_cast<char>(ReplyByte(1)));
        R.RawFile.append(static_cast<char>(ReplyByte(2)));
        return true;
    }
};

}  // namespace

// The caller owns the result. ADataFileName matters only to the two echo kinds.
std::unique_ptr<TOnlineKind> CreateAcousticOnlineKind(TAcousticOnlineKind AKind, const QString& ADataFileName)
{
    switch (AKind) {
    case TAcousticOnlineKind::BinaryTemperaturePressure:
        return std::make_unique<TOnlineBrakka_MeasurementBinaryTemperaturePressure2Pc>();
    case TAcousticOnlineKind::TransmitEcho:
        // Only the extension changes, so the echo file lands in the data file's folder under the
        // same base name.
        return std::make_unique<TOnlineBrakka_MeasurementTransmitEcho2Pc>(
            ChangeFileExt(ADataFileName, QStringLiteral(".TXD")));
    case TAcousticOnlineKind::RxTransmitEcho:
        return std::make_unique<TOnlineBrakka_RxMeasurementTransmitEcho2Pc>(
            ChangeFileExt(ADataFileName, QStringLiteral(".RXD")));
    case TAcousticOnlineKind::Command1:
        return std::make_unique<TOnlineBrakka_Command>(1);
    case TAcousticOnlineKind::Command2:
        return std::make_unique<TOnlineBrakka_Command>(2);
    case TAcousticOnlineKind::HverixPrimary:
        return std::make_unique<TOnlinePTHverixPrimary>();
    case TAcousticOnlineKind::HverixSecondary:
        return std::make_unique<TOnlinePTHverixSecondary>();
    case TAcousticOnlineKind::HverixBurnWire:
        return std::make_unique<TOnlinePTHverixBurnWire>();
    }
    // Reached only by a value without a case above; a new enumerator needs its own case or the
    // caller gets null.
    return nullptr;
}

TAcousticTP AcousticTemperaturePressure(double ATempBin, double APressBin)
{
    const THC& temp = TempConstants();
    const THC& tref = PressTrefConstants();
    TAcousticTP r;
    // Kept in Celsius apart from the displayed value, because the pressure correction below needs
    // it whatever unit is selected.
    const double celsius = EvaluatePolynomial(temp, 5, ATempBin);
    r.Temperature = TempUnits().FType == eFahrenheit ? CelsiusToFahrenheit(celsius) : celsius;
    // The first Tref constant is a raw temperature reading; the same polynomial turns it into the
    // reference temperature in Celsius.
    const double reference = EvaluatePolynomial(temp, 5, tref[0]);
    // The correction acts on the raw pressure, before the pressure polynomial, and a negative
    // result is held at 0 so the polynomial is not evaluated below its zero count.
    double corrected = TUtilConv::TemperatureCorrectRawValue(reference, APressBin, celsius, tref, 5);
    if (corrected < 0)
        corrected = 0;
    double p = EvaluatePolynomial(PressConstants(), 5, corrected);
    // The polynomial gives bar, so eBar needs no step. For 2 bar in fresh water, metres give
    // 20.39, and fathoms go through metres first: 20.39 / 1.8288 is about 11.15.
    switch (PressureUnits().FType) {
    case eMeter:
    case eFthm:
        p *= BarToMetre;
        // Seawater is denser: the same pressure is less depth.
        if (SeawaterDensityOn())
            p *= SeawaterDensityFactor;
        if (PressureUnits().FType == eFthm)
            p /= MetresPerFathom;
        break;
    case ePSI:
        p *= PsiPerBar;
        break;
    case eBar:
        break;
    }
    // Applies to pressure alone; a negative temperature passes unchanged.
    if (NegativeToZero() && p < 0)
        p = 0;
    r.Pressure = p;
    return r;
}

QString AcousticEchoLine(TDateTime ATime, const uint8_t* ABytes)
{
    QString line = FormatDateTime(QStringLiteral("ddddd tt"), ATime) + QLatin1Char('\t');
    // Padding to two digits keeps the field at twelve characters, so a reader can split it by
    // position: 0x0A and 0xFF give "0AFF", not "AFF".
    for (int i = 0; i < 6; ++i)
        line += QStringLiteral("%1").arg(ABytes[i], 2, 16, QLatin1Char('0')).toUpper();
    return line;
}

TRowValue RefMeterValue(const QString& AText)
{
    bool ok = false;
    const double v = AText.trimmed().toDouble(&ok);
    return ok ? TRowValue(v) : std::nullopt;
}

std::unique_ptr<TData> CreateRefMeterData()
{
    auto data = std::make_unique<TData>();
    // The axis comes first because the series is attached by the index it returns.
    const int axis = data->AddAxis(QStringLiteral("T"), clRed, false);
    data->AddSeries(axis, QStringLiteral("T"), QStringLiteral("T"), clRed, 2);
    data->SetArrays(1024);
    return data;
}

void AddRefMeterRow(TData& AData, const QString& AText, TDateTime ATime)
{
    // Numbers start at 1 and follow the rows already held. Text that is no number still adds a row
    // with its time and an empty value, so the numbering has no gap.
    AData.Add(TRowNumber(AData.DataCount2() + 1), ATime, {RefMeterValue(AText)});
}
