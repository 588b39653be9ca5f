#pragma once
#include <array>
#include <cstdint>

class TConversionPass;

// Decoder kind 22: the activity recorder (type 34), temperature and a
// three-axis acceleration. The first record is one block (an axis frame and
// a temperature pair); an interval without alternation stores double
// blocks; one with the primary selection stores temperature pairs before
// its block; one with the secondary selection alternates short records of
// axis frames and long ones that end in a block whose first temperature
// belongs to the short record's last measurement. Every 2184 secondary
// records (2186 the first time) a long record is a full record with 15
// more axis frames. Every axis sample goes through the tilt conversion and
// the per-minute activity aggregation. Rows go to the DAB, DAT, TNR, ACC
// and ACT data sets.
bool DecodeActivityKind22(TConversionPass& APass);

// Samples per record of each interval (element i - 1 for interval i) of the
// recorder's multi-sample records: an interval with a count above 0 stores
// records of two halves of that many axis frames and a temperature pair.
// Nothing here knows which firmware stores them, so every count starts at 0
// and stays there unless set.
std::array<uint8_t, 7>& ActSampleCounts();

void InstallActivityDecoders();
