#pragma once
#include <QString>

#include "foundation/format_settings.h"
#include "foundation/global_types.h"

// The converted data text format: header lines ("#" key, tab, "Key:", tab,
// value), "##" meta lines, then one row per measurement (number, date and
// time, one value per series, separated by a tab or a blank). The reader
// takes the data set's own header, the conversion's numbered key lines and
// headerless files in the PC's data file format; the writers are
// TData::WriteToFile and TData::AssignAndHeader (data/data_set.h).
//
// Reading leaves the program's data file format (DataFormatSettings,
// DatHeader) as it is: each file is read in its own format.

// The text a missing value is written as.
inline constexpr const char* NullTextValue = "____";
QString NullText();

// Format settings (the system's, otherwise) with the header's short date
// format, date, time and decimal separators and long time format.
TFormatSettings DatHeaderToFormatSettings(const TDatHeader& AHeader);

// Splits a caption such as "Temperature(°C)" at its first "(": AName the
// text before it, AUnit the text after it without the last character.
// Without "(": the whole text and an empty unit.
void SplitNameAndUnit(const QString& AText, QString& AName, QString& AUnit);

// Checks a headerless file's first row against the PC's data file format in
// AHeader: sets each setting to what the row shows and answers false when
// any had to change (field separator, date and time in one field, date and
// time separators, day or month first, channel count, decimal separator).
bool MatchLegacyDataRow(const QString& ALine, TDatHeader& AHeader);

// The program version text of the "Version" meta line.
QString DataFileVersionText();
