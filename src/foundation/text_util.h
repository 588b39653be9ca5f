#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

// Small text and file routines of the report writers and converters:
// fixed-width columns and whole files in and out of byte arrays. Numbers are
// always written with a point; SwapDecimalSeparator turns it into a comma
// where the caller's option asks for one.

// Parses an integer as the program's files write them: optional blanks
// around it, an optional sign, decimal digits, or hexadecimal after "$" or
// "0x". False when the text is not such a number or out of range.
bool TryStrToInt64(const QString& text, qint64& value);
bool TryStrToInt(const QString& text, int& value);

// True when every byte is a defined Windows-1252 character and no control
// character; True for an empty text. Checks text fields read from recorder
// memory before they are shown.
bool IsPrintableAnsiText(const QByteArray& text);
// The same for a text: each character must have a Windows-1252 byte.
bool IsPrintableAnsiText(const QString& text);

// The letters of text (a-z, A-Z and þæöÞÆÖ), in order.
QString LettersOnly(const QString& text);

// count blanks.
QString Spaces(uint8_t count);

// Prefixes "0" / blanks, or appends blanks, until text has at least width
// characters; a longer text stays as it is.
void PadLeftZeros(uint8_t width, QString& text);
void PadLeftSpaces(uint8_t width, QString& text);
void PadRightSpaces(uint8_t width, QString& text);

// value right-aligned in width characters, blank-padded, never cut.
QString IntToStrWidth(int width, qint64 value);

// Mode 1 replaces the first "," by "."; any other mode the first "." by ",".
void SwapDecimalSeparator(QString& text, int mode);

// value in fixed-point notation with decimals digits after the point,
// right-aligned in width characters, then SwapDecimalSeparator with mode
// (1 keeps the point, any other value gives a comma).
QString FloatToStrWidth(int width, int decimals, int mode, double value);

// Reads a text file of one integer per line into successive bytes (the low
// 8 bits of each). False and an empty array when the file does not exist.
// Throws EConvertError naming the file and line when a line is not an
// integer, EFileError when the file cannot be read.
bool ReadByteListFile(const QString& fileName, QByteArray& bytes);

// Reads the first min(file size, count) bytes of a file into buffer and
// returns that number. Throws EFileError naming the file when it cannot be
// opened or read.
qint64 ReadFileToBuffer(const QString& fileName, void* buffer, qint64 count);

// The whole file. Throws EFileError naming the file when it cannot be opened
// or read.
QByteArray ReadFileToBytes(const QString& fileName);

// Creates or replaces the file with count bytes of buffer, atomically.
// Throws EFileError naming the file when it cannot be written.
void WriteBufferToFile(const QString& fileName, const void* buffer, qint64 count);
void WriteBufferToFile(const QString& fileName, const QByteArray& bytes);
