#pragma once
#include <QString>
#include <array>

#include "foundation/global_types.h"
#include "foundation/register_image.h"

// The globals shared by the recorder workflow, the conversion, the data sets
// and the estimates. They live in one owner object; ResetGlobals("foundation")
// puts them back to their start values: temperature in Celsius with 3
// decimals, pressure in bar with 2, salinity and conductivity with 0, load
// cell in kilogram with 2, everything else zeroed or empty (the register
// images empty: the main form sizes them).

// Unit settings, edited by the units dialogs and kept in the per-type
// settings file.
TUnitsT& TempUnits();
TUnitsTi& InnerTempUnits();
TUnitsP& PressureUnits();
TUnitsS& SalinityUnits();
TUnitsV& SoundVelocityUnits();
TUnitsL& LightUnits();
TUnitsLC& LoadCellUnits();
TUnitsPu& PuUnits();
TUnitsPR& CompassUnits();

// Format of the converted data file being read or written.
TDatHeader& DatHeader();
// Channels of the current data set.
TChTType& ChannelTable();
// Memory and battery estimate: settings and result.
TCD_SET& BatteryCalcSettings();
TMBC_RES& BatteryCalcResult();

// Display texts of the five sub-types.
std::array<QString, 5>& SubTypeNames();

// Folder of the per-type and per-recorder settings files.
QString& TypePath();

// Register images, indexed by recorder address from 1.
TRegisterImage& RIDImage();         // registers of the connected recorder
TRegisterImage& MIDImage();         // registers of the current measurement
TRegisterImage& RIDCompareImage();  // second read of a failed CRC check
TRegisterImage& ParameterImage();   // settings image written to the recorder
TRegisterImage& MEDImage();         // RID image kept with a measurement
TRegisterImage& RBDImage();         // factory calibration backup
TRegisterImage& RAMImage();         // RAM read at connect
