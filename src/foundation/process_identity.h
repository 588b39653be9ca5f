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

// Whether the process APid runs on: not stopped (by a signal or a
// debugger), nor ended. One this computer does not show is taken as gone.
bool ProcessRuns(pid_t APid);

// Whether the process APid of this computer has ended: there is none of
// that number, or it has ended and is not yet reaped.
bool ProcessEnded(pid_t APid);
