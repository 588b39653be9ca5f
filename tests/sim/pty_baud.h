#pragma once
// Line rate that the PC set on a terminal, read with the Linux termios2
// interface so that custom rates are seen too. 0 when it cannot be read.
namespace recsim::detail {
int ReadPortBaud(int fd);
}
