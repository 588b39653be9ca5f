#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// The satellite pop-up tag's transceiver (ARTIC) program: built from the
// three memory images and the release note in the "Artic" folder beside the
// program (filled by the online download of the transceiver files), stored
// in the tag with a block protocol that checks every 256 bytes, and read
// back to verify. The tag is the current recorder on an open link; every
// wait goes through GlobalDelay, so Cancel ends a transfer.

// The block of the tag's program store: the program is sent, checked and
// padded in blocks of this size.
constexpr int ArticBlockSize = 256;

struct TArticProgramBuffers {
    QByteArray Header;   // 6 bytes: lengths of P, X, Y, each 16 bits little-endian
    QByteArray Program;  // P, X, Y, zero-filled to a multiple of 256 bytes
    QByteArray Crc;      // 9 bytes (P, X, Y, 24 bits each, high first) or empty
    uint8_t MajorVersion = 255;
    uint8_t MinorVersion = 255;
};

// The files, in AFolder (ending with '/'): "p1.c.x.PMEM", "p1.c.x.XMEM",
// "p1.c.x.YMEM", "Release_README.txt".
QString ArticFolder();

// One memory image: from the ninth character of every line, pairs of
// hexadecimal digits (a pair that is not hexadecimal gives 0; a last single
// character is ignored). Throws EFileError naming the file when it cannot
// be read.
QByteArray ReadArticFile(const QString& APath);

// Version from the release note's first line ("..._0v<number>_..."):
// number div 100 and mod 100, 255 and 255 when there is none. Checksums
// from the third to fifth lines after "CRC checksum values:" (last word of
// each, decimal or hexadecimal with "$" or "0x"); empty when the marker is
// missing. Throws EConvertError when a checksum is not a number.
void ReadArticReleaseNote(const QString& APath, TArticProgramBuffers& ABuffers);

// The release note in AFolder.
QString ArticReleaseNotePath(const QString& AFolder);

// Throws EConvertError naming the release note when ABuffers holds no
// checksums: a start checked against none would pass whatever the chip runs.
void RequireArticChecksums(const TArticProgramBuffers& ABuffers, const QString& AFolder);

// Everything above from AFolder. Throws on a file that cannot be read, and
// EConvertError naming the file for a part longer than the header's 16 bits
// can say (the tag would store a cut length and start a cut program).
TArticProgramBuffers LoadArticProgramToBuffer(const QString& AFolder = ArticFolder());

// What the new sequence of the pop-up tag (type 28) keeps of the written program.
struct TArticProgram {
    std::array<uint8_t, 6> Header{};
    // The chip's checksums of its three memories, 3 bytes each, or none
    // when the release note gives none.
    std::vector<uint8_t> Crc;
    uint8_t MajorVersion = 0;
    uint8_t MinorVersion = 0;
};

// The new sequence's step: the program loaded, then its header and its code
// written to the tag and verified. False; AError is set when the program
// files could not be read (nothing was sent then).
bool WriteArticProgram(TArticProgram& AProgram, QString& AError);
