#pragma once
#include <QColor>

#include "data/colors.h"

// A chart colour (0x00BBGGRR) as Qt's colour, and back.
inline QColor ToQColor(TColor AColor)
{
    return QColor(AColor & 0xFF, (AColor >> 8) & 0xFF, (AColor >> 16) & 0xFF);
}

inline TColor FromQColor(const QColor& AColor)
{
    return static_cast<TColor>(AColor.red()) | (static_cast<TColor>(AColor.green()) << 8) |
           (static_cast<TColor>(AColor.blue()) << 16);
}
