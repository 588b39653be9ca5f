#pragma once
#include <memory>
#include <vector>

#include "foundation/out_of_range.h"

class TRegisterImage;

// A calibration constant set of the newer recorders (the satellite pop-up
// tag), whose coefficients the calibration image holds as 32-bit IEEE floats:
// the calibration polynomial, the temperature compensation of a raw value,
// and the coefficients as a THC for the shared polynomial routines.
class IConstants {
public:
    virtual ~IConstants() = default;
    // The calibration polynomial at AValue; 0 on any numeric fault.
    virtual double Convert(double AValue) const = 0;
    // AValue, measured at temperature T, moved to the reference temperature.
    virtual double ConvertTCorrect(double AValue, double T) const = 0;
    // False when a coefficient was unreadable and had to be discarded.
    virtual bool IsOK() const = 0;
    virtual int Count() const = 0;
    // Coefficient AIndex (0-based); 0 outside the set.
    virtual double Constant(int AIndex) const = 0;
    // Coefficients 0..11 (0 beyond the set; a longer set is cut at 12).
    virtual THC GetHC() const = 0;
    virtual void SetTReference(double ATReference) = 0;
};

// Sets are shared by their holders and freed with the last one.
using IConstantsPtr = std::shared_ptr<IConstants>;

class TConstantsSingle : public IConstants {
public:
    // ACount little-endian floats, 4 bytes each, from image address AIndex.
    // A float that is not a number, or lies beyond the image, reads as 0 and
    // makes the set not OK; an infinite one reads as 0 and leaves it OK. The
    // first coefficient is the default reference temperature.
    TConstantsSingle(const TRegisterImage& ABuffer, int AIndex, int ACount);

    double Convert(double AValue) const override;
    double ConvertTCorrect(double AValue, double T) const override;
    bool IsOK() const override { return FOK; }
    int Count() const override { return static_cast<int>(FConstants.size()); }
    double Constant(int AIndex) const override;
    THC GetHC() const override;
    void SetTReference(double ATReference) override { FTReference = ATReference; }

    double TReference() const { return FTReference; }

protected:
    std::vector<float> FConstants;
    bool FOK = true;
    double FTReference = 0;
};

// A quantity calibrated on a logarithmic scale: 10 to the power of the
// polynomial.
class TConstantsSingleLogarithm : public TConstantsSingle {
public:
    using TConstantsSingle::TConstantsSingle;
    double Convert(double AValue) const override;
};
