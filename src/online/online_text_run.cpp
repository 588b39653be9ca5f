/*
 * Runs a simple online recording that reads the recorder once per step and keeps the result as
 * tab-separated text. Start must come first: it loads the calibration that Read later uses, moves
 * earlier ".ONL" files aside and writes the header. Each Step then takes a raw reply through Read,
 * turns it into the chosen units, and passes the line to Write before the window gets it. The unit
 * settings are looked up afresh at each reading, so a change during the run takes effect at once.
 */
#include "online/online_text_run.h"

#include <QFileInfo>

#include "conversion/calibration_loading.h"
#include "conversion/formulas.h"
#include "conversion/reconversion_settings.h"
#include "conversion/settings_rules.h"
#include <algorithm>
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/date_time_format.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "foundation/veltara_utils.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "online/reply_bytes.h"
#include "memory_reports/information_report.h"
#include "online/online_session.h"
#include "online/online_state.h"

namespace {

// Applied to a value already in lux: 1000 lx becomes about 92.9 footcandles.
constexpr double LuxToFootcandle = 0.09290226681531029;

bool Fahrenheit()
{
    return TempUnits().FType == eFahrenheit;
}

// Any light unit other than lux counts as footcandle, whereas Fahrenheit() needs an exact match
// and treats the rest as Celsius.
bool Footcandle()
{
    return LightUnits().FType != eLux;
}

// AValue may hold tabs of its own, so one key can carry several values, as #7 and #9 do.
QString HeaderLine(const QString& AKey, const QString& ALabel, const QString& AValue)
{
    return AKey + QLatin1Char('\t') + ALabel + QLatin1Char('\t') + AValue + QStringLiteral("\r\n");
}

}  // namespace

QString OnlineTextHeader(bool ALight)
{
    const TDatFormatOptions& o = DatFormatOptions();
    const QString decimals = QString::number(TempUnits().FDecimals);
    QString h;
    h += HeaderLine(QStringLiteral("#0"), QStringLiteral("Date-time:"),
                    FormatDateTime(QStringLiteral("ddddd tt"), Now()));
    h += HeaderLine(QStringLiteral("#1"), QStringLiteral("Recorder:"),
                    RitConnectionFacts().SequenceNrText + CurrentLogger().RecorderName);
    h += HeaderLine(QStringLiteral("#2"), QStringLiteral("File type:"), QStringLiteral("1"));
    // This must agree with the file lines of Step: count, date with time, and temperature make
    // three columns, and light adds the fourth. Date and time are joined by a space and so count
    // as one.
    h += HeaderLine(QStringLiteral("#3"), QStringLiteral("Columns:"), ALight ? QStringLiteral("4") : QStringLiteral("3"));
    h += HeaderLine(QStringLiteral("#4"), QStringLiteral("Channels:"),
                    QString::number(LoggerTypeTable[CurrentLogger().TypeNr()].NrCh));
    h += HeaderLine(QStringLiteral("#5"), QStringLiteral("Field separation:"), QStringLiteral("0"));
    h += HeaderLine(QStringLiteral("#6"), QStringLiteral("Decimal point:"), QString::number(o.DecimalPointMode));
    h += HeaderLine(QStringLiteral("#7"), QStringLiteral("Date def.:"),
                    QString::number(o.DateOrder) + QLatin1Char('\t') + QString::number(o.DateSeparatorOption));
    h += HeaderLine(QStringLiteral("#8"), QStringLiteral("Time def.:"), QString::number(o.TimeSeparatorOption));
    // With one decimal and Celsius the value part reads "Temperature(°C)", "Temp(°C)", "1", "1",
    // each separated by a tab.
    h += HeaderLine(QStringLiteral("#9"), QStringLiteral("Channel 1:"),
                    (Fahrenheit() ? QStringLiteral("Temperature(°F)\tTemp(°F)") : QStringLiteral("Temperature(°C)\tTemp(°C)")) +
                        QLatin1Char('\t') + decimals + QStringLiteral("\t1"));
    // A run without light leaves key #10 out and the later keys keep their numbers.
    if (ALight)
        h += HeaderLine(QStringLiteral("#10"), QStringLiteral("Channel 2:"),
                        (Footcandle() ? QStringLiteral("Light(Footcandle)\tLight(lm/sqft)")
                                      : QStringLiteral("Light(Lux)\tLight(lx)")) +
                            QLatin1Char('\t') + QString::number(LightUnits().FDecimals) + QStringLiteral("\t1"));
    h += HeaderLine(QStringLiteral("#11"), QStringLiteral("Reconvertion:"), QStringLiteral("0"));
    h += HeaderLine(QStringLiteral("#30"), QStringLiteral("Trend Type Number:"), QStringLiteral("1"));
    return h;
}

QString TOnlineTextRun::TemperatureCaption() const
{
    if (FLight)
        return Fahrenheit() ? QStringLiteral("Temp(°F)") : QStringLiteral("Temp(°C)");
    return Fahrenheit() ? QStringLiteral("Temperature(°F)") : QStringLiteral("Temperature(°C)");
}

QString TOnlineTextRun::LightCaption() const
{
    return Footcandle() ? QStringLiteral("Light()") : QStringLiteral("Light(Lux)");
}

bool TOnlineTextRun::Start(const QString& ADataFileName, QString& AError)
{
    FCount = FFaults = 0;
    FLastOk = false;
    FFileError.clear();
    // The starting unit is what the first Step compares with, so a notice appears only if the
    // setting changes after this point.
    FFahrenheit = Fahrenheit();
    SetupDatFormatSettings();
    // The callback is empty, so anything the loader reports through it is dropped.
    LoadCalibrationForConversion(CalibrationSource(), [](const QString&, const QString&) {});
    // Read looks at this flag to decide whether the raw value passes through PressConstants first,
    // so those constants are loaded here, before any reading.
    FFreeze = !FLight && CurrentLogger().IsPelluneRoderFreeze();
    if (FFreeze)
        ReadImageConstants(CalibrationSource(), 150, 2, PressConstants());
    const QFileInfo info(ADataFileName);
    // The renaming has to come before the open below, which truncates: a previous file still under
    // this name would lose its contents.
    TVLFile::RenamePreviousFilesToTheNextOnlineNumber(info.path(), info.fileName(), {QStringLiteral(".ONL")});
    FFile.setFileName(ChangeFileExt(ADataFileName, QStringLiteral(".ONL")));
    // Unbuffered: a line the file refused is known at once, and a run cut
    // short keeps every line it wrote.
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        AError = QStringLiteral("Cannot create ") + FFile.fileName();
        return false;
    }
    // Write has already put the reason in FFileError, which is handed on to the caller once the
    // file is closed.
    if (!Write(OnlineTextHeader(FLight))) {
        FFile.close();
        AError = FFileError;
        return false;
    }
    return true;
}

// A partial write counts as a failure too, because the number of bytes taken must equal the
// encoded length. The length is that of the Windows-1252 bytes, not of the QString. The error text
// stays set until the next Start.
bool TOnlineTextRun::Write(const QString& AText)
{
    const QByteArray bytes = EncodeWindows1252(AText);
    if (FFile.write(bytes) == bytes.size())
        return true;
    FFileError = OnlineFileErrorText(FFile.fileName(), FFile.errorString());
    return false;
}

// Fetches one reply and converts it, returning both the raw words and the values in the units now
// set. On a failed command the output arguments are left as they were.
bool TOnlineTextRun::Read(double& AT, double& AL, uint16_t& ARawT, uint16_t& ARawL)
{
    const TLoggerType type = CurrentLogger().TypeNr();
    bool ok;
    // The light run asks for 4 where the others ask for 2, since its reply carries a second word,
    // read at position 3 below.
    if (FLight)
        ok = SendCommandReadReply(2, 4);
    else if (type == PelluneRoderNr && OldIdentity())
        ok = SendCommandReadReplyNoAck(2, 2);
    else
        ok = SendCommandReadReply(2, 2);
    if (!ok)
        return false;
    ARawT = ReplyWord(1);
    double raw = ARawT;
    if (FFreeze)
        raw = EvaluatePolynomial(PressConstants(), 2, raw);
    // The Celsius value is kept apart from AT because the light compensation below works in
    // Celsius whatever unit is shown.
    const double celsius = EvaluatePolynomial(TempConstants(), 5, raw);
    AT = Fahrenheit() ? CelsiusToFahrenheit(celsius) : celsius;
    AL = 0;
    ARawL = 0;
    if (FLight) {
        ARawL = ReplyWord(3);
        // The light word is compensated for temperature relative to a reference. c[0] is put
        // through the temperature polynomial like a raw reading to give lref, and c[1] to c[5]
        // weigh the powers of lref and of the measured temperature. With only c[1] = 2 set, lref =
        // 25, 30 °C and a raw 1000, u is 1050, w is 60 and the result 990. At the reference
        // temperature the two sums cancel.
        const THC& c = LightTrefConstants();
        const double lref = EvaluatePolynomial(TempConstants(), 5, c[0]);
        double u = ARawL, w = 0, lp = 1, tp = 1;
        for (int k = 1; k <= 5; ++k) {
            lp *= lref;
            tp *= celsius;
            u += c[static_cast<size_t>(k)] * lp;
            w += c[static_cast<size_t>(k)] * tp;
        }
        // In dim light the compensation can exceed the raw word, so the result is held at zero
        // before it enters the light polynomial.
        const double corrected = std::max(0.0, u - w);
        AL = EvaluatePolynomial(LightConstants(), 5, corrected);
        if (Footcandle())
            AL *= LuxToFootcandle;
    }
    return true;
}

// A failed reading raises only FFaults and writes nothing to the file, so the numbering of the
// readings has no gaps. The result is true even when the file refused the line, so the caller has
// to look at FileError() as well.
bool TOnlineTextRun::Step(QStringList& AWindowLines)
{
    double t = 0, l = 0;
    uint16_t rawT = 0, rawL = 0;
    FLastOk = Read(t, l, rawT, rawL);
    if (!FLastOk) {
        ++FFaults;
        AWindowLines << QString::number(FFaults) + QStringLiteral("\tCom. Fault.");
        return false;
    }
    // This is checked after a good reading only, so a unit change made during faults is announced
    // with the next value that arrives.
    if (!FLight && Fahrenheit() != FFahrenheit) {
        FFahrenheit = Fahrenheit();
        AWindowLines << QStringLiteral("   ") + TemperatureCaption() << QStringLiteral("------------------------");
    }
    ++FCount;
    QString count = QString::number(FCount);
    PadLeftSpaces(5, count);
    const int dp = DatFormatOptions().DecimalPointMode;
    const bool asBin = OnlineBinary();
    // In this mode the raw words are written as decimal digits, with no calibration, unit or
    // decimals applied.
    const QString tText = asBin ? QString::number(rawT) : FloatToStrWidth(7, TempUnits().FDecimals, dp, t);
    const QString lText = asBin ? QString::number(rawL) : FloatToStrWidth(0, LightUnits().FDecimals, dp, l);
    // Date and time are formatted from one moment, so a line written at midnight cannot pair the
    // old date with the new time.
    const TDateTime now = Now();
    const TFormatSettings& fs = DataFormatSettings();
    const QString date = FormatDateTime(fs.ShortDateFormat, now, fs);
    const QString time = FormatDateTime(fs.LongTimeFormat, now, fs);
    QString fileLine = count + QLatin1Char('\t') + date + QLatin1Char(' ') + time + QLatin1Char('\t') + tText;
    QString windowLine = count + QStringLiteral("\t\t");
    if (FLight) {
        fileLine += QLatin1Char('\t') + lText;
        windowLine += time + QLatin1Char('\t') + tText + QLatin1Char('\t') + lText;
    } else {
        windowLine += tText;
    }
    // The file comes first: the window lists a reading only once it is recorded, and a refused one
    // gives its number back.
    if (!Write(fileLine + QStringLiteral("\r\n"))) {
        --FCount;  // not recorded
        return true;
    }
    AWindowLines << windowLine;
    return true;
}

// The counts, the file name and any file error can still be read after this.
void TOnlineTextRun::Finish()
{
    FFile.close();
}
