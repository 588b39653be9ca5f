#pragma once
#include <QString>
#include <cstdint>

class TRegisterImage;

// A new sequence goes to the recorder as its settings registers: the
// working image ParameterImage (filled from the registers read at connect,
// its sequence registers cleared) gets the sequence number, the memory
// pointer start, the clock trim, the interval blocks at 66 + 7 (k - 1), the
// 14-slot order and the type's special registers. Everything else in the
// image (identity, calibration) stays as the recorder holds it. The start
// registers are written by the start-time encoding, the CRC by the caller.
//
// The layout depends on the firmware: below the type's MsoMinVersion hours
// and minutes are separate bytes; from it hours fold into a minutes word;
// from SettingsByteMinVersion on (the newer register map) a block carries a
// period word and a primary code.

// The whole sequence into ParameterImage for CurrentLogger. False, with
// the reason, when the heart filter the sequence asks for is not known to
// the program (its bytes must not be guessed); the image is then incomplete.
bool EncodeNmsSettings(QString* AError = nullptr);

// The parts, for the types that use them. All write ParameterImage only.
void EncodeTwoIntervalBlocks();
void EncodeIntervalBlocks();
void EncodeGpsSingleSettings();
void EncodeGpsMultiSettings();
// The pop-up tag's block (type 28): tag mode, release, limits, position,
// the built-in orbit parameters and the pass settings.
void EncodeHverixTagBlock();
void EncodeBrakkaTxBlock();
// The heart filter bytes (201-229 or 141-169) and the continuous setting.
bool EncodeHeartFilterBlock(QString* AError = nullptr);
// The settings of CurrentLogger carry a heart filter block.
bool HeartFilterBlockWritten();
// The heart filter table (1..4, see HeartFilterTables) that the block of
// CurrentLogger takes its row from; 0 when it has no block.
int HeartFilterTableOfRecorder();

// Whether heart filter row ARow (1..12) can be programmed into
// CurrentLogger, decided for this recorder (type and firmware) and this
// row alone: recorders without a filter block take any row; otherwise row
// 12 needs an imported filter, and any other row its filter bytes in the
// recorder's table (built in or from the table file) or a correction filter
// file for the recorder's firmware and the row's target frequency in the
// Filters folder. The sequence dialogs judge the list with it and the
// new-sequence run judges its row with it before it sends anything.
bool HeartFilterRowProgrammable(int ARow);
// The caption of filter row 12 before a filter was imported.
QString DefaultImportFilterCaption();
// The caption of row ARow in the filter list of CurrentLogger: the row's
// name for its firmware; row 12 the imported filter's title, or the
// default caption while none was imported.
QString HeartFilterCaption(int ARow);
// Why row ARow (captioned ACaption in the list) cannot be programmed into
// CurrentLogger, and what to do about it; empty when it can.
QString HeartFilterMissingText(int ARow, const QString& ACaption);
// Why the import row (captioned ACaption) cannot be programmed while no
// filter was imported into it.
QString HeartFilterNotImportedText(const QString& ACaption);

