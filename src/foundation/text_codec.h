#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

// Text files of the program are Windows-1252 with CR LF line ends. They are
// read accepting CR LF or LF, and UTF-8 when the file starts with a byte-order
// mark. A text with characters that Windows-1252 lacks (a folder name in
// another script, say) is written as UTF-8 with a byte-order mark instead, so
// nothing is lost. Writing is atomic and checked (TWholeFile), so a failed
// write leaves the old file.

// A file could not be read or written. The message names the file and what
// is wrong.
class EFileError : public std::runtime_error {
public:
    explicit EFileError(const QString& message);
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// A text could not be converted to a number.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& message);
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// The five byte values that Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D). They decode to the C1 control code points of the same
// value, so every byte survives a decode and encode.
bool IsWindows1252Undefined(unsigned char byte);

// Every byte to its character.
QString DecodeWindows1252(const QByteArray& bytes);
QString DecodeWindows1252(const char* data, qsizetype size);

// Every character to its byte. A character without a Windows-1252 byte
// becomes '?'; *lossless (when given) tells whether none did.
QByteArray EncodeWindows1252(const QString& text, bool* lossless = nullptr);

// The byte of one character, or -1 when Windows-1252 has none.
int Windows1252Byte(QChar ch);

// The text of a file's bytes: UTF-8 after a UTF-8 byte-order mark,
// Windows-1252 otherwise. Line ends are left as they are.
QString DecodeTextFileBytes(const QByteArray& bytes);
// The bytes a text file is written with: Windows-1252, or UTF-8 after a
// byte-order mark when Windows-1252 cannot hold the text.
QByteArray EncodeTextFileBytes(const QString& text);

// Splits a text into lines at CR LF or LF. A line end at the very end adds
// no empty last line. A lone CR is part of the line.
QStringList SplitTextLines(const QString& text);

// Reads a text file whole, line ends turned into '\n'. Throws EFileError
// naming the file when it is missing or cannot be read.
QString ReadTextFile(const QString& fileName);
// The same, split into lines.
QStringList ReadTextFileLines(const QString& fileName);

// Writes text as Windows-1252 with every line end ('\n' or CR LF) as CR LF,
// atomically; a lone CR stays as it is. Throws EFileError naming the file
// when it cannot be written.
void WriteTextFile(const QString& fileName, const QString& text);
// Writes each line followed by CR LF.
void WriteTextFileLines(const QString& fileName, const QStringList& lines);
// The bytes WriteTextFileLines writes for lines.
QByteArray TextFileLinesBytes(const QStringList& lines);

// Writes bytes to a file atomically; throws EFileError naming the file on
// failure. Creates the file's folder when it is missing.
void WriteFileAtomically(const QString& fileName, const QByteArray& bytes);
