#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

#include "conversion/calibration_sets.h"
#include "foundation/calibration.h"
#include "foundation/logger_type.h"
#include "foundation/out_of_range.h"

class TRegisterImage;

// The calibration polynomials a conversion uses, taken out of one register
// image: the measurement image (MID), the recorder's image (RID) or the
// factory backup (RBD), chosen by the calibration source 0, 1 or 2. The
// coefficients are 10-byte extended floats at fixed addresses per recorder
// type (8-byte doubles for one set, 4-byte floats for the satellite pop-up
// tag). A corrupted set reads as zeros and is reported to the user.
//
// The sets are owned here; everything else only reads them.
// ResetGlobals("conversion") clears them.

// Recorder types with a pressure sensor.
extern const std::array<bool, LoggerTypeCount> PressureSensorTypes;

// ---- Coefficient sets (coefficient i of x^i is element i)

THC& TempConstants();             // "Pt1000" for the stationary T-D-Ti types
THC& PressConstants();            // "Paine" (9 values) for the stationary T-D-Ti types;
                                  // the freeze polynomial of the freeze variant
THC& PressTrefConstants();        // element 0: raw temperature bin of the pressure reference
THC& StationaryTempConstants();   // inner temperature ("Ti")
THC& LightConstants();
THC& LightTrefConstants();
// The conductivity polynomial is the calibration constant block the
// foundation reads (twelve values); the older recorders fill six.
inline THC& ConductivityConstants() { return CalibrationConstants(); }
THC& LowOhmTempCorrConstants();
THC& HighOhmTempCorrConstants();
std::array<THC, 3>& GeoMagConstants();     // sets 1..3 are elements 0..2
THC& TticConstants();
THC& PticConstants();
THC& T2ohmConstants();
THC& P2voltConstants();
std::array<double, 6>& PcorConstants();    // unit bar correction (doubles)
THC& LoadCellConstants();
std::array<THC, 6>& MagneticConstants();   // sets 1..6 are elements 0..5

// ---- Values derived from the sets

double& TrefValue();            // pressure (or light) reference temperature, 0 when invalid
double& ConductivityTref();     // 27.0 when invalid
uint16_t& LowOhmBinHigh();      // conductivity calibration range in raw bins
uint16_t& HighOhmBinLow();
std::array<double, 3>& MagneticTref();  // references 1..3 are elements 0..2
uint16_t& MagneticRefRaw();

// ---- The satellite pop-up tag's float sets

struct TSatTagConstants {
    IConstantsPtr T1, T5, T1TiCor, T5TiCor;
    IConstantsPtr P1, P5, P1TCor, P5TCor, P1TiCor, P5TiCor;
    IConstantsPtr Ti1, Ti5;
    IConstantsPtr L1;
    IConstantsPtr L5Log;  // logarithmic light (named "L5" in messages)
    IConstantsPtr L5;     // the same floats as a plain polynomial
    IConstantsPtr L1TCor, L5TCor, L1TiCor, L5TiCor;
};
TSatTagConstants& SatTagConstants();

// ---- Loading

// What a loader found. AllGood: every set it checks read cleanly. Usable:
// none of the sets the recorder's main quantities (temperature, pressure,
// load) are computed from is corrupt, so a conversion may go on; otherwise
// ErrorCaption and ErrorText say why it must not.
struct TCalibrationLoadResult {
    bool AllGood = true;
    bool Usable = true;
    QStringList FailedSets;
    QString ErrorCaption;
    QString ErrorText;
};

// Receives each message for the user (lines separated by "\r"). Without one
// the messages go to an error message box that waits for the answer.
using TCalibrationMessageSink = std::function<void(const QString& ACaption, const QString& AText)>;

// "MID", "RID" or "RBD"; empty for another source.
QString CalibrationSourceName(uint8_t ASource);

// The loader of the current recorder's type, with the image of ASource: the
// stationary T-D-Ti types (26, and 1 from firmware 2), the load-cell type 31
// and the satellite tag 28 have their own; all others LoadCalibrationConstants.
// An unknown source loads nothing and is not usable.
TCalibrationLoadResult LoadCalibrationForConversion(uint8_t ASource, const TCalibrationMessageSink& AMessage = {});

// The sets of the current recorder's type (all but the types with their own
// loader) from the image of ASource, with the derived reference values.
TCalibrationLoadResult LoadCalibrationConstants(uint8_t ASource, const TCalibrationMessageSink& AMessage = {});
// Types 26, and 1 from firmware 2. ASourceName ("MID", "RID", "RBD") is shown
// in the messages. Also reads the inner temperature range.
TCalibrationLoadResult LoadCalibrationConstantsES(const TRegisterImage& AImage, const QString& ASourceName,
                                                  const TCalibrationMessageSink& AMessage = {});
// Type 31.
TCalibrationLoadResult LoadCalibrationConstantsLC(const TRegisterImage& AImage, const QString& ASourceName,
                                                  const TCalibrationMessageSink& AMessage = {});
// Type 28: builds SatTagConstants (every address 2 bytes further on firmware 5)
// and reads the temperature, pressure, inner temperature and light ranges
// through the tag's sets.
TCalibrationLoadResult LoadCalibrationConstantsSatTag(const TRegisterImage& AImage, const QString& ASourceName,
                                                      const TCalibrationMessageSink& AMessage = {});

// Types 16 and 17: the six temperature regulation sets (five values each,
// into elements 1..5) and the magnetic reference temperatures from the image
// of ASource. False for another source, for a corrupted set (not a number)
// and for an image too short to hold the references.
bool LoadMagneticCalibration(uint8_t ASource);

// Degree of the conductivity polynomial: 11 for the twelve-value recorders,
// else 5.
uint8_t GetConductivityPolyDegree();

// Reference temperatures for the calibration report, recomputed from the sets.
void GetTrefText(QString& AText);
void GetTrefTextFromConstants(QString& AText);
void GetTrefTextStationary(QString& AText);
void GetConductivityTrefText(QString& AText);
