#pragma once

class TConversionPass;

// Kind 9: the tags with a three-axis accelerometer. The tilt tag (type 14)
// converts here: combined records of a temperature-pressure frame and an
// axis frame, secondary axis records (with the burst samples that follow
// them) and secondary temperature-pressure records. The magnetometer records
// of the compass-tilt and magnetic tags (types 15 to 17) are not converted
// by this build: such a conversion ends with an error, never with rows
// that lack their magnetic values.
bool DecodeTiltTagRecord(TConversionPass& APass);

void InstallTiltTagDecoders();
