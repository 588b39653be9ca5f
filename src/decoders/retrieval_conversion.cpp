#include "decoders/retrieval_conversion.h"

#include "conversion/conversion_driver.h"
#include "conversion/conversion_report.h"
#include "conversion/conversion_reporter.h"
#include "decoders/gps/gps_converter.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/out_of_range.h"

namespace {

// The out-of-range counts of the last conversion, which its report prints.
struct TRetrievalConversion {
    TOOR Temp, Press, Ti, Cond, Light;
    TOORArray Angle;
};

TRetrievalConversion& conversion()
{
    static TRetrievalConversion c;
    return c;
}

const GlobalsRegistrar retrievalConversionReset("decoders", [] { conversion() = TRetrievalConversion(); });

// The program's reporter, with the first error kept for the retrieval's
// step lines.
class TRetrievalReporter : public IConversionReporter {
public:
    void Progress(int ACount) override { inner_.Progress(ACount); }
    void Message(const QString& ACaption, const QString& AText) override { inner_.Message(ACaption, AText); }
    void Error(const QString& ACaption, const QString& AText) override
    {
        if (FirstError.isEmpty())
            FirstError = ACaption + QStringLiteral(": ") + QString(AText).replace(QLatin1Char('\r'), QLatin1Char(' '));
        inner_.Error(ACaption, AText);
    }
    QString FirstError;

private:
    TDefaultConversionReporter inner_{false};
};

}  // namespace

bool ConvertRetrievedDump(const QString& ADataFileName, QString& AError)
{
    TRetrievalConversion& c = conversion();
    c = TRetrievalConversion();
    TConvertParameters p;
    p.APath = ADataFileName;
    p.AOffsetAdjustTemp = TemperatureOffset().FOnRetrieveData;
    p.AOffsetAdjustPress = PressureOffset().FOnRetrieveData;
    p.AOffsetAdjustTi = InnerTempOffset().FOnRetrieveData;
    p.AOffsetAdjustLight = LightOffset().FOnRetrieveData;
    p.AOffsetAdjustLoadCell = LoadCellOffset().FOnRetrieveData;
    p.AOffsetAdjustCond = ConductivityOffset().FOnRetrieveData;
    // Linear estimation as "Use at next data retrieval" says; the inner
    // temperature has no setting of its own.
    p.ALinearCorrectionT = TemperatureLinearEstimation().FOnRetrieveData;
    p.ALinearCorrectionTi = false;
    TRetrievalReporter reporter;
    bool ok = false;
    if (ConverterForCurrentRecorder() == TRecorderConverter::Gps) {
        // A retrieved GPS dump is converted with its values as measured: the
        // out-of-range corrections are a choice of the reconversion.
        DvCorrectionMode() = 0;
        UvCorrectionMode() = 0;
        ok = ConvertGPS(false, TemperatureOffset().FOnRetrieveData, PressureOffset().FOnRetrieveData, QString(),
                        ADataFileName, &reporter);
        // The report prints the converter's out-of-range counts and GPS counters.
        c.Temp = GpsTemperatureOOR();
        c.Press = GpsPressureOOR();
        // (the program's own source gathers them with its settings)
        if (!ConversionReportFactsSourceInstalled())
            SetConversionReportFactsSource([] {
                TConversionReportFacts f;
                FillGpsReportFacts(f);
                return f;
            });
    } else {
        ok = Convert(p, {c.Temp, c.Press, c.Ti, c.Cond, c.Light, c.Angle}, &reporter);
    }
    if (!ok)
        AError = reporter.FirstError.isEmpty() ? QStringLiteral("The conversion stopped") : reporter.FirstError;
    return ok;
}

bool WriteRetrievedConversionReport(const QString& ADataFileName, QString& AFailure)
{
    TRetrievalConversion& c = conversion();
    return WriteConversionReport(ADataFileName, false, c.Temp, c.Press, c.Cond, c.Angle,
                                 TemperatureOffset().FOnRetrieveData, PressureOffset().FOnRetrieveData,
                                 ConductivityOffset().FOnRetrieveData, TemperatureLinearEstimation().FOnRetrieveData,
                                 false, 0, &AFailure);
}
