#pragma once
#include <QString>
#include <array>
#include <cstdint>

#include "decoders/gps/gps_position_files.h"
#include "foundation/out_of_range.h"

class IConversionReporter;
struct TConversionReportFacts;
class TResultRun;

// The GPS recorder (type 6) from firmware 10 on stores GPS records between
// its temperature-pressure measurements and runs a schedule of its own
// (GPS rows, every N-th reading, secondary series after a good code), so
// its dump is not converted by the conversion engine but by ConvertGPS. It
// writes .DAB, .DAT, .DAC, .OOR and, through the GPS record reader, .GPS,
// .POS and .AGF next to the data file. Every output is written under a
// temporary name and put in place only when the conversion ran to its end,
// through the run of the moment (TResultRun); the dump is only read. A
// measurement or GPS record the end of the dump cuts short is not converted
// (the user is told which); a dump without one whole measurement is refused.

// Which converter a recorder's dump goes through. The retrieval and the
// reconversion both ask here.
enum class TRecorderConverter { Engine, Gps };
TRecorderConverter ConverterForRecorder(int AType, int AFirmwareVersion);
// For CurrentLogger.
TRecorderConverter ConverterForCurrentRecorder();

// Converts the dump APath (empty: ADataFileName with ".DAD"); the outputs
// are named from ADataFileName whatever APath is. ATempOffsetOn and
// APressOffsetOn: subtract the temperature and pressure offsets. True when
// the conversion ran to the end of the dump (or of the reconversion range);
// False when the images are of two recorders, the calibration check or the
// file set-up failed, or the dump holds no whole measurement, after the
// reporter has shown why; nothing is written then. Read and write errors raise EFileError.
// AReporter null: the program's message boxes. AParentRun: the run of the
// job the conversion is a step of (a reconversion), which its results join;
// null: a run of its own, refused while another conversion runs.
bool ConvertGPS(bool AIsReconvert, bool ATempOffsetOn, bool APressOffsetOn, const QString& APath,
                const QString& ADataFileName, IConversionReporter* AReporter = nullptr,
                TResultRun* AParentRun = nullptr);

// The counters of the last conversion (cleared at its start).
const TGpsCounters& GpsCounters();
// The out-of-range records of the last conversion.
const TOOR& GpsTemperatureOOR();
const TOOR& GpsPressureOOR();
// Copies the counters into the conversion report's facts.
void FillGpsReportFacts(TConversionReportFacts& AFacts);

// The GPS switches of the seven interval rows (row r is element r - 1) of
// the next sequence's definition, read by a reconversion that does not take
// the measurement image's intervals: GPS record in every slot (not 0),
// secondary series (above 0; 1 also keeps the clock), good-code mode (0..2).
std::array<uint8_t, 7>& GpsRowOn();
std::array<uint8_t, 7>& GpsRowSecondary();
std::array<uint8_t, 7>& GpsRowGoodCodeMode();

// ---- The parts of the converter with rules of their own, open to tests.

// The converter's clock: two-digit year, its own calendar carry (February
// 29 days when the year is divisible by 4).
struct TGpsClock {
    double Second = 0, Minute = 0, Hour = 0, Day = 1, Month = 1, Year = 0;
    // Advances by ASeconds (>= 0); fractions of a second are dropped.
    void Advance(double ASeconds);
    // "mm/dd/yy" (AMonthFirst) or "dd/mm/yy" with ADateSeparator.
    QString DateText(QChar ADateSeparator, bool AMonthFirst) const;
    QString TimeText(QChar ATimeSeparator) const;
};

// The .DAT and .DAB heads (lines without their line ends) for the current
// settings and CurrentLogger.
QStringList GpsDatHead(bool AIsReconvert, bool ATempOffsetOn, bool APressOffsetOn);
QStringList GpsDabHead(bool AIsReconvert);
