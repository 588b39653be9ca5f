#pragma once
#include <QString>
#include <cstdint>

// Colours of chart axes and series as the meta lines carry them: a 32-bit
// value 0x00BBGGRR, written as a colour name ("clRed") when it has one and as
// "$" followed by eight hexadecimal digits otherwise.
using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The colour's name, or "$" + eight upper-case hexadecimal digits.
QString ColorToString(TColor AColor);

// A colour name (any letter case; "clLtGray" and "clDkGray" too) or a
// number: "$" or "0x" hexadecimal, or decimal (a negative number keeps its
// low 32 bits). False, AColor untouched, for anything else.
bool TryStringToColor(const QString& AText, TColor& AColor);
// The same; throws EConvertError for a text that is no colour.
TColor StringToColor(const QString& AText);
