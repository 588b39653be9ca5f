#pragma once

class TConversionPass;

// Kind 9: the tags with a three-axis accelerometer: the tilt tag (type 14),
// the compass-tilt tag (type 15, two magnetometer axes) and the magnetic
// tags (types 16 and 17, three axes). Combined records of a
// temperature-pressure frame, an axis frame and the magnetometer frame;
// secondary axis records (the tilt tag's burst samples follow them) with
// their magnetometer frame; secondary temperature-pressure records. The
// magnetometer samples also go to the .MNR, .MHN, .MAG and .BMD lines.
bool DecodeTiltTagRecord(TConversionPass& APass);

void InstallTiltTagDecoders();
