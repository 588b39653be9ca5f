#pragma once
#include <QString>
#include <cstdint>

#include "foundation/logger_type.h"

// Built-in chart layout of a data set: the "##" axis and series meta lines of
// a recorder's channel groups, for the data file in units ("DAT") and the
// raw-bin file ("DAB"). Each line ends with a backslash; the data set splits
// the text there and fills the unit placeholders (%Tu, %Pc, %Pu ...).
//
// One block per channel group (GetChannelMask bits 0..9), in bit order; axis
// and series numbers count from 0, each on its own, in order of appearance.
// Any other extension, and a mask without bits, give an empty text: the data
// set then takes its template from the recorder-files set-up store.

// AText := the layout for AType, AChannelMask and AExtension ("DAT" or "DAB",
// any case). AType only decides the histogram line of the roll block.
void BuildDefaultMetaText(TLoggerType AType, uint16_t AChannelMask, const QString& AExtension,
                          QString& AText);
QString DefaultMetaText(TLoggerType AType, uint16_t AChannelMask, const QString& AExtension);
