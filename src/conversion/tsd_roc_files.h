#pragma once
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "data/data_set.h"

// Two files derived from a converted data file: the time-synchronous file
// (.TSD, the rows thinned to a time grid so that several recorders line up)
// and the rate-of-change data set (.ROC, the change of every channel per
// time unit). ResetGlobals("conversion") restores the settings.

bool& MakeTsdFile();
bool& TsdIncludeEmptyCells();
uint8_t& TsdInterval();    // 0 one hour, 1 ten minutes, 2 five minutes, 3 one minute
bool& MakeRocFile();
uint16_t& RocTimeUnit();   // 0 hour, 1 minute (start), 2 second, 3 no unit
bool& RocMilli();
uint8_t& RocDecimals();    // 0..4
double& RocMultiplier();   // 1000 with RocMilli, else 1

inline constexpr const char* TsdEmptyCellText = "____";

// Grid step of a TSD interval, in seconds.
int TsdStepSeconds(uint8_t AInterval);

// Writes APath with ".TSD" from APath with ".DAT" in the data file format
// of the settings (SetupDatFormatSettings is applied first). A missing .DAT
// is the "File Not Found" message and no .TSD; false then, or when the file
// cannot be read or written (AError says why).
bool ConvertDatToTsd(const QString& APath, QString* AError = nullptr);

// The rate-of-change data set of the .DAT AFilePath (the caller owns it,
// sets its path and writes it). Raises as TData::CreateFromFile does.
std::unique_ptr<TData> ConvertDatToRoc(const QString& AFilePath);
std::unique_ptr<TData> MakeRocData(TData& ASource);
// Days to the time unit: hour 24, minute 1440, second 86400, no unit 1.
int RocTimeFactor();

class TIsAngular {
public:
    // One flag per series: its caption's unit is "°".
    static std::vector<bool> IsAngular(TData& AData);
};
