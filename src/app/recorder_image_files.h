#pragma once
#include <QString>
#include <cstdint>

#include "foundation/logger_type.h"

class TRegisterImage;

// A recorder's registers and RAM kept on disk as headerless binary files in
// its data folder (file byte k is address k + 1):
//   recorder base (DataPath + recorder name):      .RID
//   measurement base (+ sequence number in front): .MID .MED .MRD .MDD
//   backups: RBDPath + "/" + recorder name + .RBD / .RBN
// The readers below fill the global images from them. A reader never shows a
// message: it returns false and, in AError, what went wrong, naming the file.
//
// An image file must hold exactly the bytes of its image: the type's
// register-image size, or the size of an older layout where the type has
// one (types 1; 5 and 8; 16; 19 and 25). The file's size then sets or clears
// the older-layout flag. A file of any other size is refused and nothing
// changes. A file that is read replaces the whole image: bytes beyond the
// file are zero, never left from an earlier recorder.

// Older register-image size of a type, 0 when the type has none.
int OlderImageSize(TLoggerType AType);

// Reads AFilePath into AImage for a recorder of type AType (see above).
bool ReadImageFile(const QString& AFilePath, TLoggerType AType, TRegisterImage& AImage, QString* AError = nullptr);

// RIDImage from a .RID file, then the image extras; keeps the file's
// modification time (MainFormState().RidFileDateTime and its text).
bool ReadRIDFile(const QString& ARIDFileName, QString* AError = nullptr);
// MIDImage from a .MID file, then the image extras.
bool ReadMIDFile(const QString& AMIDFileName, QString* AError = nullptr);
// MEDImage from a .MED or .MDD file.
bool ReadMEDFile(const QString& AMEDFileName, QString* AError = nullptr);
// RBDImage from a .RBD or .RBN file.
bool ReadRBDFile(const QString& ARBDFileName, QString* AError = nullptr);

// The RAM file (.MRD) into DataBuffer (not RAMImage): it must hold the
// type's RAM size; the rest of the buffer is cleared. Then the power-down
// marks set PowerDownDetected (never cleared here), and for the satellite
// pop-up tag the memory-section table is taken over. A file that cannot be
// used clears the image reference values and returns false.
bool ReadRAMFile(const QString& ARAMFileName, QString* AError = nullptr);

// Memory sections of the satellite pop-up tag, as its RAM reports them.
struct TSatTagSectionTable {
    uint16_t LogRecords = 0;
    uint32_t ConvertBytes = 0;
    uint32_t BulkBytes = 0;
    uint32_t StatisticsBytes = 0;
    uint32_t LightBytes = 0;
    bool operator==(const TSatTagSectionTable&) const = default;
};
TSatTagSectionTable& SatTagSections();

// --- Names

// Recorder base: DataPath + recorder name.
QString RecorderFileBaseName(const QString& ADataPath, const QString& ARecorderName);
// Measurement base: DataPath + sequence number in decimal + recorder name.
QString MeasurementFileBaseName(const QString& ADataPath, int ASequence, const QString& ARecorderName);
// Backup: RBDPath + "/" + recorder name + ".RBD".
QString RBDFileNameFor(const QString& ARBDPath, const QString& ARecorderName);
// Another file of the same measurement: AFileName with the extension AExt
// (".MED", ".MRD" ...) in place of its own.
QString MeasurementFilePath(const QString& AFileName, const QString& AExt);
// The first copy of a file that is written at every connect (.MED, .MRD):
// the same folder, the name with "x" in front.
QString FirstCopyPath(const QString& AFileName);

// A recorder name is the type's letters and a serial number ("S1234").
// False, with AError saying what is wrong, when ARecorderName does not
// begin with the letters of AType or what follows is not a serial number.
bool ParseRecorderName(const QString& ARecorderName, TLoggerType AType, int& ASerial, QString* AError = nullptr);
// A measurement name is the sequence number in decimal followed by the
// recorder name ("17S1234"). False, with AError, when the name does not end
// in ARecorderName or what comes before it is not a sequence number.
bool ParseMeasurementName(const QString& AMeasurementName, const QString& ARecorderName, int& ASequence,
                          QString* AError = nullptr);
