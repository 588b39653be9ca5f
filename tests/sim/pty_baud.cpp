// Kept apart from the rest: <asm/termbits.h> and <termios.h> cannot meet in
// one translation unit.
#include "pty_baud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace recsim::detail {

int ReadPortBaud(int fd)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return 0;
    return static_cast<int>(t.c_ospeed);
}

}  // namespace recsim::detail
