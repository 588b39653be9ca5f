#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

// The production test of a heart-rate recorder's own heart-rate
// calculation: the raw heart samples of an earlier recording (.HAT) go into
// the recorder record by record (600 samples in 750 bytes), the recorder
// computes heart rate and quality of each, and the results are written to
// a .CQI file laid out like the recorder's .RQI, for comparison.

constexpr int HeartRecordSamples = 600;
constexpr int HeartRecordBytes = 750;
constexpr int HeartSampleLimit = 1024;  // samples are 10-bit

struct THatSample {
    int Row = 0;    // the line's row number
    int Value = 0;  // 0..1023
};

// The sample lines of a .HAT file (header lines begin with "#"). False with
// AError naming the file and the line when a line is not a sample row or its
// sample is not a whole number within 0..1023: such a sample would spill into
// its neighbours' bits of the packed record.
bool ReadHatSamples(const QString& APath, std::vector<THatSample>& ASamples, QString& AError);

// One record for the recorder and the row number of the last line read for it.
struct THeartRecord {
    std::array<int, HeartRecordSamples> Samples{};
    int Row = 0;
};
// The records of the samples, 150 groups of four each: at the end of the
// samples each of the four group positions keeps the value it read last.
std::vector<THeartRecord> HeartRecords(const std::vector<THatSample>& ASamples);

// Five bytes per group s1..s4: the low bytes of s4, s3, s2, s1, then the
// high two bits of s1, s2, s3, s4 from the lowest bits up.
QByteArray PackHeartRecord(const std::array<int, HeartRecordSamples>& ASamples);

// The reply of the calculation: heart rate (10 bits) and quality (6 bits).
void DecodeHeartRate(uint8_t AByte1, uint8_t AByte2, int& AHeartRate, int& AQuality);

// The .CQI file's header lines and one result line.
QString CqiHeader(QChar ASeparator);
QString CqiLine(int ARow, int AHeartRate, int AQuality, QChar ASeparator);

struct THeartRateTestSeams {
    std::function<void(const QString&)> Log;     // one line of the log window
    std::function<bool()> ExitRequested;         // honoured between records
};

// Runs the test of the .HAT file against the connected recorder and writes
// the .CQI beside it. True when every record was written and calculated. A
// line the .CQI does not take ends the run with an "IO Error" box naming
// the file; the lines before stay.
bool RunHeartRateTest(const QString& AHatFile, const THeartRateTestSeams& ASeams);

// Recorder > Online Continuous Heart Measurements, the link part: command
// 41 with the data byte 0, command 43, then the byte 0x16; after AWaitMs
// (the recorder needs ContinuousHeartWaitMs) up to three bytes of the
// count of bytes it measured, low first. Empty when a command failed.
std::optional<int> RequestContinuousHeartData(int AWaitMs);
