#pragma once
#include <QString>
#include <sys/types.h>

// Which process of which computer wrote a record or a temporary, and
// whether it still runs: a number alone may be a later process's.

// When the process APid of this computer started (clock ticks after boot,
// as the system says it); empty when there is no such process, or it
// cannot be seen.
QString ProcessStart(qint64 APid);

// This computer, as the program's records and temporaries name it.
struct TComputer {
    QString Host;
    QString Machine;
};
const TComputer& ThisComputer();

// This process's process name space, as the program's names and records
// carry it beside the computer: a process number names a process only in
// its own name space (a container or a sandbox of this computer has one of
// its own). Letters and digits: the name space's number, as the system
// gives it ("0" where it cannot be read). Where this process's view of the
// processes (/proc) is another name space's, nothing it reads there tells
// its own numbers apart: then also this process's number ("<space>x<pid>"),
// so that no other process judges it by its number, nor it others'.
QString ProcessSpace();

// No file at hand: a judgement of a number alone (ProcessGone's AFileOwner).
constexpr uid_t NoFileOwner = static_cast<uid_t>(-1);

// Whether the process APid of this process name space is proven gone:
// the system says there is no such process (kill fails with ESRCH), or
// shows it ended and not yet reaped (its last thread ended: a process whose
// first thread ended while others run lives on); with AStart (its start as
// ProcessStart gave it), also where the system shows a process of that
// number that started at another time (the number taken since). A process
// the system does not show (/proc mounted so that each account sees only
// its own, another account's) is never taken for gone on that alone: only
// the system's word that there is none is, or that the number is another
// account's. AFileOwner: the owner of the file that names the process (a
// turn file, a run record), where there is one. A file of this account's
// own names a process of this account: where the system refuses this
// account a signal to the number (EPERM), the number is another account's
// process now, and the writer is gone. Every judgement of a process by its
// number (a turn's holder, Qt's lock, a run record, a port's lock) asks
// this.
bool ProcessGone(qint64 APid, const QString& AStart = QString(), uid_t AFileOwner = NoFileOwner);

// Whether the process APid runs on: not gone (ProcessGone), nor shown
// stopped (by a signal or a debugger). One the system does not show runs.
bool ProcessRuns(qint64 APid);

// The process APid as the system shows it, judged by one look as
// ProcessGone judges it: gone; stopped (by a signal or a debugger);
// running (also a number above any process's, which nothing judges); or
// hidden: the system says a process has the number (it is not gone) yet
// shows this account nothing of it (another account's where /proc shows
// each account its own, or any where /proc is another name space's), and
// nothing tells whether it is the process that wrote the number.
enum class TProcessState {
    Gone,
    Stopped,
    Runs,
    Hidden,
};
TProcessState ProcessState(qint64 APid, const QString& AStart = QString(), uid_t AFileOwner = NoFileOwner);

// The short name the system shows every account for the process APid
// (its program's file name, cut at 15 characters); empty where it shows
// none (no such process, or one hidden from this account).
QString ProcessShortName(qint64 APid);

// Whether the program file name AProgram may be that of a process whose
// short name (ProcessShortName) is AShortName: the system cuts it at 15
// characters.
bool ShortNameOf(const QString& AProgram, const QString& AShortName);
