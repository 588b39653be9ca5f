#pragma once
#include <QString>

// Line rate that the PC set on a terminal, read with the Linux termios2
// interface so that custom rates are seen too. 0 when it cannot be read.
namespace recsim::detail {
int ReadPortBaud(int fd);
}

namespace recsim {
// The serial port library locks a port it opens with a file
// "LCK..pts_<n>" in the lock folder. A program that closes its end of a
// pseudo-terminal whose other end is already gone frees the terminal's
// number a moment before it removes that file, and the test programs of
// this machine run side by side: a new terminal may get the number while
// the file is still there, and opening it then fails as "locked". Waits,
// up to timeoutMs, until no such file names the terminal; true when none
// does (a file a crashed program left stays, and the library sees it as
// stale).
bool WaitUntilPortUnlocked(const QString& slavePath, int timeoutMs = 10000);
}
