#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// The event log: a plain-text record of the program's recorder operations
// (connects, retrievals, errors) in the program folder's "log" folder, one
// line per event: "[" + time stamp + "]" + text, time stamp "ddddd tt" of the
// local time. Any thread may write; a lock keeps every line whole.
//
// Logging never disturbs the caller: when the log cannot be written (folder
// not writable, disk full) the line is dropped and RegisterEvent answers
// false; nothing is thrown.

// How much goes into the log. At Debug, the recorder link also traces every
// byte it sends and receives (LogHex).
enum class TEventLogLevel { Events = 0, Debug = 1 };

class EventLog {
public:
    // Appends one line; true when it was written.
    static bool RegisterEvent(const QString& event);
    // Appends one line only where that takes no waiting: not while another
    // thread of the program is writing a line or another writer keeps the
    // file locked, and never into anything but a plain file. For a thread
    // that tells why it ends the program while another may be stuck.
    static bool RegisterEventAtOnce(const QString& event);

    // Program folder + "log".
    static QString LogFolder();
    // Log folder + the program file's name with the extension ".log".
    static QString LogFileName();
    // Where earlier versions kept the log: the program folder itself. Moved
    // into the log folder by the first event.
    static QString OldLogFileName();
    // Log folder + "debug.xls": the production-mode list of files opened.
    static QString DebugLogFileName();

    static void SetLevel(TEventLogLevel level);
    static TEventLogLevel Level();
    static bool DebugEnabled() { return Level() >= TEventLogLevel::Debug; }

    // At Debug level, writes bytes as hex, 32 bytes per line, each line
    // direction + ": " + "55 0A FF ...". Does nothing (cheaply) otherwise.
    static void LogHex(const QString& direction, const QByteArray& bytes);
    // The lines LogHex writes (without time stamps).
    static QStringList HexTraceLines(const QString& direction, const QByteArray& bytes);
    static constexpr int HexBytesPerLine = 32;
};

// Production mode's list of the data and report files written: the line
// "[" + time stamp + "]" TAB caller TAB file name TAB recorder name
// (CurrentLogger) in the debug log. Does nothing outside production mode,
// or when the log folder is missing or not writable. The caller opens the
// file itself.
void DebugAssignFile(const QString& fileName, const QString& caller);
