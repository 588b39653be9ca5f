#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

#include "foundation/format_settings.h"
#include "foundation/logger_type.h"
#include "foundation/register_image.h"

// Text listings of the recorder's memory images, one line per address with
// the byte value and the register name of the current recorder's map:
//   .MET  the register image read back at a connection (.MED)
//   .MDR  the settings image a new measurement sequence wrote (.MDD)
//   .RDR  the recorder image saved before a new sequence (.RDD)
//   .MRT  the RAM dump (.MRD)
// and the comparison .DMD of the settings registers of a .MDD with the .MED
// read back afterwards. Every writer takes a file name whose extension it
// replaces; folder and base name are kept. The files are Windows-1252 text
// with CR LF line ends, written atomically; an existing file is replaced.
//
// The source image must hold the whole map (GetMaxIndSize, or the type's RAM
// size for a RAM dump): a shorter file is not listed, rather than listing
// bytes left over from an earlier image.

// Number of differing registers found by the last WriteDMDFile.
uint16_t& DmdErrorCount();
// The .MDD bytes while WriteDMDFile compares them with the .MED.
TRegisterImage& MEDCompareImage();

// The common image-file reader: the whole file into image from address 1 (the
// image grows to the file's size; a longer image keeps its tail). For the
// types with an older, shorter image layout it sets or clears that layout's
// flag when the file has the older or the current size. bytesRead gets the
// file size. False when the file is missing or unreadable.
bool ReadImageFile(const QString& path, TLoggerType type, TRegisterImage& image, int* bytesRead = nullptr);
// .MED/.MDD/.RDD file into MEDImage; False also when the file holds fewer than
// GetMaxIndSize() bytes.
bool ReadMedImageFile(const QString& path);
// RAM dump into DataBuffer from index 1; False when the file is missing,
// unreadable or holds fewer than GetRAMSize() bytes.
bool ReadRamDumpFile(const QString& path);

// A listing that cannot be written adds "<file>: <reason>" to AFailures
// when given; its earlier file then stays.

// <base>.MED listed into <base>.MET. True when the listing was written.
bool WriteMETFile(const QString& AFileName, QStringList* AFailures = nullptr);
// <base>.MDD listed into <base>.MDR.
void WriteMDRFile(const QString& AFileName, QStringList* AFailures = nullptr);
// <base>.RDD listed into <base>.RDR. A new sequence's listing names its
// sequence number and the "SNMS Time"; otherwise the last known sequence
// number (when above 0) and the creation time. Times are Now() in the short
// date and long time format of settings.
void WriteRDRFile(const QString& AFileName, uint16_t ASequenceNumber, bool ANewSequence,
                  const TFormatSettings& settings = SystemFormatSettings());
// Compares the settings registers of <base>.MDD (written) with <base>.MED
// (read back) and sets DmdErrorCount; writes <base>.DMD only when a register
// differs. An address in two of the compared ranges counts once.
void WriteDMDFile(const QString& AFileName, QStringList* AFailures = nullptr);
// <base>.MRD listed into <base>.MRT, in the three banks of the older
// recorders' register file or as one block. True when the listing was written.
bool WriteMRTFile(const QString& AFileName, QStringList* AFailures = nullptr);
