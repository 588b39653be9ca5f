#pragma once
#include <cstdint>

#include "conversion/calibration_loading.h"
#include "conversion/calibration_sets.h"
#include "foundation/calibration.h"
#include "foundation/calibration_ranges.h"
#include "foundation/out_of_range.h"

class TRegisterImage;

// The calibration range of every sensor, read from the recorder's register
// image (RID) or its factory backup (RBD): the raw bins, the image they came
// from and the same range in engineering units, also the raw-value limits of
// the RID and RBD out-of-range modes; and the check of the RID's calibration
// constants, which loads them and runs the type's range readers before each
// conversion pass. The range globals themselves are in
// foundation/calibration_ranges.h and foundation/calibration.h; the
// coefficient sets in conversion/calibration_loading.h.
// ResetGlobals("conversion") clears ConductivityRangeSource.

// --- Range pairs
// ALow < AMin < AHigh and ALow < AMax < AHigh (bounds exclusive; the order of
// AMin and AMax is not tested).
bool IsInsideRange(int AMin, int AMax, int ALow, int AHigh);
// Two 12-bit values in three bytes b0 b1 b2: Max := b0 + (b1 and 15) * 256,
// Min := b2 + (b1 div 16) * 256. False when the image does not hold them.
bool ReadPackedRangePair(const TRegisterImage& AImage, int AAddress, uint16_t& AMax, uint16_t& AMin);
// Two little-endian words w0, w1: Max := w0, Min := w1 for the types that
// store the upper bin first (3, 14..17, 21, 27, 28, 32, 34..36, 38..43),
// else Min := w0, Max := w1. For the stationary types 21, 27, 35, 39 it
// also renews PressureSensorType from the RID, else the RBD, else 1. False
// when the image does not hold the pair.
bool ReadWordRangePair(const TRegisterImage& AImage, int AAddress, uint16_t& AMax, uint16_t& AMin);

// The common reader: the pair at AAddress of the RID (when the firmware is
// at least CalRangeMinVersion of the type, or register 15 is above 1), else
// of the RBD (when one was read), whichever first lies inside ALow..AHigh.
// APair gets the pair and its source (RawRangeRid, RawRangeRbd); a RID pair
// becomes index 2 of ALimitSet, an RBD pair index 1. Without a valid pair:
// source RawRangeDefault, Min := ALow + 1, Max := AHigh - 2, limits untouched.
// Returns the source.
uint8_t ReadCalibrationRange(TDvLimits& ALimitSet, int AAddress, int ALow, TRawCalRange& APair, bool AWordPair,
                             int AHigh);

// --- Sensor readers: true when the range came from the RID or the RBD.
// Otherwise the unit range takes the reader's defaults. A converter given
// (the satellite tag's constant sets) replaces the sensor's polynomial.
bool LoadPackedTemperatureRange();
bool LoadTemperatureRange(const IConstants* AConstants = nullptr);
bool LoadPressureRange(const IConstants* AConstants = nullptr);
bool LoadPackedInnerTempRange();
bool LoadInnerTempRange(const IConstants* AConstants = nullptr);
bool LoadPackedConductivityRange();
bool LoadConductivityRange();
bool LoadPackedLightRange();
bool LoadLightRange(const IConstants* AConstants = nullptr);
bool LoadAngle1Range();
bool LoadAngle2Range();

// Raw ranges of the three tilt axes from the RID (unit ranges -90..90), and
// of the three magnetic axes. No validity test, sources untouched.
void ReadTiltAxisRanges();
void ReadMagneticAxisRanges();

// The image the conductivity reference range came from at the last
// ValidateRidCalibration (see LoadCalibrationRange).
uint8_t& ConductivityRangeSource();

// Checks the RID's calibration constants of CurrentLogger's type, loading
// them into the coefficient sets, and runs the type's range readers. Every
// corrupt set is reported (error box "Error in RID" unless the message names
// another caption) and the check goes on. Messages go to AMessage when given.
// False when a set of constants was corrupted (a range only missing is
// reported but leaves it true).
bool ValidateRidCalibration(const TCalibrationMessageSink& AMessage = {});
