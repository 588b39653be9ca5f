#pragma once
#include <QDate>
#include <QString>
#include <array>
#include <cstdint>

class TRegisterImage;

// New calibration constants for the small stationary recorder (type 0): a
// text file <recorder name>.NCT in the backup folder, one value a line:
// six constants (decimal numbers), then two whole numbers a and c (0 to
// 4095). They go into a copy of the recorder's registers that is saved as
// an .RBN backup and then restored into the recorder.

struct TNewConstants {
    std::array<double, 6> Constants{};
    uint16_t A = 0;
    uint16_t C = 0;
};

// Reads a .NCT file (surrounding blanks ignored; a missing line counts as
// "0"). Throws EFileError naming the file and line when it cannot be read,
// when a line is not a number or a whole number is out of 0..4095.
TNewConstants ReadNctFile(const QString& AFileName);

// Registers 85-87: 85 := a mod 256, 87 := c mod 256, 86 := (c div 256) in
// the high nibble and (a div 256) in the low nibble.
void PackTwelveBitPair(uint16_t a, uint16_t c, TRegisterImage& AImage);

// Registers 12-14 := day, month, year - 2000 of ADate (the calibration
// date); register 15 (the calibration counter) + 1, wrapping at 256.
void SetCalibrationDate(TRegisterImage& AImage, const QDate& ADate = QDate::currentDate());

// The constants as extended floats at 90-99 ... 140-149, the 12-bit pair,
// and the calibration date.
void ApplyNewConstants(const TNewConstants& AConstants, TRegisterImage& AImage, const QDate& ADate);
