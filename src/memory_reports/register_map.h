#pragma once
#include <QString>
#include <QStringList>
#include <array>

#include "foundation/logger_type.h"

// Register maps: the name of every address of a recorder's information
// memory (EEPROM) and of its RAM, for the current recorder's type, firmware
// version and identity flags. The listings print them beside the byte values.
//
// There is one name table. BuildEepromRegisterNames and BuildRamRegisterNames
// each clear it and fill it for their memory; whichever ran last defines its
// content. Entry a names address a; entry 0 is never named; an address
// without a name holds an empty text. A name keeps its stored width: the
// EEPROM map pads names with trailing blanks to 9 characters, the RAM map to
// 10, unless a register carries its own width; names made by the naming
// rules (NU runs, _L/_H pairs, series, coefficient blocks) carry no blanks.
//
// Identity flags read besides CurrentLogger's type, version and serial:
// RoderFirmware22Up (type 0 min/max layout), QuelpSubType2 (16-bit Quelp),
// TiltSerialVariant (rechargeable variant), MagneticNewFormat and
// MagneticVersion2 (type 16 trim and temperature-compensation layouts), and
// the older-layout flags behind TCurrentLogger::GetMaxIndSize.

// Per-type tables of the maps, indexed by TLoggerType. The first interval-row
// layout with ICO/IC1/PSdef is the catalogue's SettingsByteMinVersion.
// Types 0, 1, 26, 31: the old register layout (two interval rows).
extern const std::array<bool, LoggerTypeCount> OldRegisterLayout;
// The type carries a pressure sensor (or its second-sensor block).
extern const std::array<bool, LoggerTypeCount> PressureSensorFitted;

// The shared name table (grows and shrinks with each fill).
QStringList& RegisterNames();
// Name of address a, or an empty text outside the table.
QString RegisterName(int a);

// Fills RegisterNames with GetMaxIndSize() + 1 entries: the information
// memory map of the current recorder.
void BuildEepromRegisterNames();
// Fills RegisterNames with GetRAMSize() + 1 entries: the RAM map of the
// current recorder.
void BuildRamRegisterNames();
