#pragma once
#include <cstdint>

// Where an erase of the recorder memory stands. The error report prints
// the page, sector or block at which an erase failed; a retry continues at
// the page or sector where the failed command stopped.
struct TEraseProgress {
    uint16_t TotalPages = 255;
    uint16_t CurrentPage = 0;
    bool PagesDone = false;
    uint16_t TotalSectors = 15;
    uint16_t CurrentSector = 0;
    bool SectorsDone = false;
    // Flash chips 1 and 2 (element 0 and 1).
    uint16_t CurrentBlock[2]{};
    uint16_t BlockCount[2]{};
    bool FlashDone[2]{};
    bool TwoChips = false;
};
TEraseProgress& EraseProgress();

// Pages 255, sectors 31 for the Tarvo-F from firmware 14 (else 15), none done.
void ResetPageSectorErase();
// Block counters of both chips cleared; two chips when RID register 11 is 2.
void ResetBlockErase();

#include <QString>

// Erases the measurement memory before a new sequence: the smart erase
// where the recorder has it (with the blank test of the first block when
// SnmsPostEraseTest), else the type's total erase; types without an erase
// count as erased. 0 cancelled (or a wrong data echo already told to the
// user), 1 failed, 2 done. Progress lines go to the progress form.
uint8_t EraseRecorderMemory();
// Test the first block after a smart erase (the connection options).
bool& SnmsPostEraseTest();

// Total erase of flash chip AFlashNr with ACommand; the progress line shows
// the count of progress bytes, " / " and AUnitText. A failed command
// writes report 22 (chip 1) or 24 (chip 2).
uint8_t TotalEraseFlash(uint8_t AFlashNr, uint8_t ACommand, const QString& AUnitText);

// Tarvo-F: pages APage..255 with command 14, then sectors ASector..15 (31
// from firmware 14) with command 18. A failed page or sector is tried
// again up to APageRetries / ASectorRetries times; a success gives the next
// one its five retries again. Reports 19 (page) and 20 (sector).
uint8_t ErasePagesAndSectors(uint8_t APageRetries, uint8_t ASectorRetries, uint8_t APage, uint8_t ASector);

// Event-log line and warning box of a failed smart erase.
void ReportSmartEraseError(const QString& AWhere, const QString& ACaption, const QString& AText);

// Writes the clock trim (command 26) and reads it back (27). True at once
// for recorders without a trim register.
bool WriteClockTrim(uint8_t ATrim, bool AWithAck);
