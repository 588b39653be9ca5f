#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Loading new firmware into the satellite pop-up tag through its bootloader:
// the tag is switched into the bootloader (command 139 twice, then 200 at
// 38400 baud), its program flash erased (206 with the 85-byte pattern), the
// firmware's Intel HEX records sent one by one (203; each answered 'U'),
// the programmed memory read back into a .HXI file (202), the bootloader
// left (205) and the register image written back (command 8 at the tag's
// own rate again).
// The firmware file is read and checked whole before anything is erased.

// ---- Intel HEX
// One record as it goes over the line: count N, address high and low, type,
// N data bytes, checksum.
struct THexFile {
    std::vector<QByteArray> Records;
    QString Error;  // the file and line of the first fault; empty when good
    bool Ok() const { return Error.isEmpty(); }
};
// Reads and checks every line: start code ':', hexadecimal digits (either
// case), a length that matches the count, a checksum that makes the record's
// sum 0, a record type 0 to 5, and one end record (type 1) as the last
// record. Empty lines are skipped.
THexFile ReadIntelHexFile(const QString& AFileName);
// The record's bytes as decimal numbers, each right-aligned in 3 characters,
// separated by one blank (a line of the .HXI read-back file).
QString HxiLine(const QByteArray& ARecord);
// The byte sum of a record is 0 modulo 256.
bool HexRecordSumOk(const QByteArray& ARecord);

// ---- Files
// The firmware file "PTH.hex" in the program folder.
QString& FirmwareFileName();
// The read-back file (set by the flash step: "PTH.HXI" in the data folder).
QString& HxiFileName();

// ---- Waits the tag's bootloader needs (tests shorten them; the program
// never changes them).
struct TBootloaderTiming {
    int SwitchWait = 2000;  // after the second 139, after the baud change, after the erase, after 205
    int StepWait = 1000;    // after the last record, after the read-back
};
TBootloaderTiming& BootloaderTiming();

constexpr int BootloaderBaud = 38400;
constexpr int TagBaudAfterBoot = 19200;
constexpr int MaxRecordSendings = 10;
constexpr int MaxHxiRecords = 11500;
constexpr int MaxBadHxiRecords = 20;

// What the progress window shows.
struct TBootloaderProgress {
    std::function<void(const QString&)> Caption;
    std::function<void()> EraseOk;
    std::function<void(const QString&)> Sending;  // the record being sent (its .HXI line)
    std::function<void(int)> ReadBack;            // good records read back, every 100
};

// Sends one record until the tag answers 'U', at most MaxRecordSendings
// times. Returns 'U' (85), 0xCC (204: the tag aborted or said nothing) or
// another last answer.
int SendHexRecord(const QByteArray& ARecord);
// Reads the records the tag streams after 202, answering each 'U' (its
// checksum right: kept) or '3' (sent again). Ends after the end record, 20
// bad records in a row, a silent link or AMaxRecords good ones. True when
// the end record arrived.
bool ReceiveHxiRecords(QStringList& ALines, const TBootloaderProgress& AProgress, int AMaxRecords = MaxHxiRecords);

// The wizard's steps. Each shows its boxes and returns whether the wizard
// goes on.
// Copies the firmware file into the data folder ADataPath.
bool CopyFirmwareFileStep(const QString& ADataPath);
// Switches the tag into its bootloader. After a failed boot connection the
// link and the port are back at the rate the tag was connected at (19200
// when none was set), as they are once the flash step leaves the bootloader.
bool StartBootloaderStep();
// Checks the firmware file, erases, flashes, reads back into
// ADataPath + "PTH.HXI", leaves the bootloader and writes the register image.
bool FlashFirmwareStep(const QString& ADataPath, const TBootloaderProgress& AProgress);

// Sets the link's baud rate and the open port's together.
void SetLinkBaud(int ABaud);
