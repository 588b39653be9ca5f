#pragma once
#include <QString>
#include <cstdint>
#include <memory>

#include "data/data_set.h"
#include "foundation/date_time.h"
#include "online/online_kind.h"

// The online kinds of the acoustic transmitter and receiver, of the
// satellite pop-up tag, and the value of the reference meter. The acoustic
// kinds convert temperature and pressure themselves, keep the echo lines of
// "Online Measurement Transmit and Echo" beside the measurement's data file,
// and the receiver's two command kinds listen to what the receiver sends by
// itself.
enum class TAcousticOnlineKind {
    BinaryTemperaturePressure,  // "Online Measurements", types 29 and 30
    TransmitEcho,               // "Online Measurement Transmit and Echo", type 29
    RxTransmitEcho,             // "Online Measurement Transmit and Echo", type 30
    Command1,                   // "Command 1", type 30
    Command2,                   // "Command 2", type 30
    HverixPrimary,              // "Online Measurements", type 28
    HverixSecondary,            // "Online Secondary Measurements", type 28
    HverixBurnWire,             // "Online Burn Wire", type 28
};

// ADataFileName: the current measurement's data file; the echo kinds write
// its ".TXD" or ".RXD".
std::unique_ptr<TOnlineKind> CreateAcousticOnlineKind(TAcousticOnlineKind AKind, const QString& ADataFileName);

// The refusal of "Command 1" and "Command 2".
constexpr const char* ActivationErrorText = "Could not activate recorder";

// Temperature (in the temperature unit) and pressure (in the pressure unit)
// of the acoustic pair from a temperature bin and a pressure bin, with the
// recorder's calibration sets. The pressure is corrected with the
// temperature in Celsius whatever the unit.
struct TAcousticTP {
    double Temperature = 0;
    double Pressure = 0;
};
TAcousticTP AcousticTemperaturePressure(double ATempBin, double APressBin);

// One line of the echo files: the time (date, a blank, time), a tab and
// the six bytes as upper-case hex, first byte first.
QString AcousticEchoLine(TDateTime ATime, const uint8_t* ABytes);

// The reference meter's text as a value to plot: null when it is not a number.
TRowValue RefMeterValue(const QString& AText);
// The reference meter's data set: one axis "T" and one series "T" (red,
// two decimals), room for 1024 rows. It has no file.
std::unique_ptr<TData> CreateRefMeterData();
// One reading of the reference meter: a row numbered row count + 1 at ATime
// whose value is AText as a number (a gap when it is not one).
void AddRefMeterRow(TData& AData, const QString& AText, TDateTime ATime);
