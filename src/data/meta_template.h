#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "data/colors.h"
#include "data/data_set.h"
#include "foundation/current_logger.h"
#include "foundation/global_types.h"

// Meta templates: the axes, series and captions a new data set gets for its
// recorder and file kind, from the built-in layout of the recorder type or
// from the recorder-files set-up store, with the user's units and decimals
// filled in. The default meta of files read without meta lines
// (TDataOld::Legacy) is built from the channel definitions of the file's
// header.

// The default channel definitions (channel 1 to 9 in elements 0 to 8).
TChTType DefaultChannelTable();
// The channel definitions of the data sets (the shared ChannelTable);
// InitDefaultChannels resets them. A file being read works on its own copy.
TChTType& DefaultChannels();
void InitDefaultChannels();

// Colour of a line colour number 0..9 (clRed for anything else).
TColor LineColors(int ANumber);

// Replaces the unit placeholders (%Tu, %Td, %Pc, %Ps, %Pu, %Pd, %Pi, %Sd,
// %Cd, %Tiu, %Tid, %LuS, %LuL, %Ld, %Ad, %LCd, %LCu, %Hd, %Hu, %Vd, in that
// order) by the current unit settings.
QString FillUnitPlaceholders(const QString& AText);

// What the template choice reads of the main window and of the satellite
// tag's image: the compass recorder's online measurement runs in the tilt
// mode, and the tag's measurement mode. Their owners install the source.
struct TTemplateSelection {
    bool CompassPitchRollOn = false;
    uint8_t SatTagMode = 0;
};
// Installs the function that gives the current selection (null: defaults).
void SetTemplateSelectionSource(std::function<TTemplateSelection()> ASource);
bool TemplateSelectionSourceInstalled();

// The template text of a recorder and file kind (AExtension without dot),
// before its placeholders are filled; empty when there is none.
QString MetaTemplateText(const TCurrentLogger& ALogger, const QString& AExtension);

// Prepares a new, empty data set for a recorder and a file kind: meta lines
// from the template, applied; capacity; recorder; file path (AFileName with
// the extension "." + AExtension); chart caption (file name without folder,
// extension letters appended without a dot). A data set left without
// series tells the conversion that the recorder has no file of that kind.
void InitDataFromTemplate(TData& AData, const TCurrentLogger& ALogger, const QString& AExtension,
                          const QString& AFileName);
