// Kept apart from the rest: <asm/termbits.h> and <termios.h> cannot meet in
// one translation unit.
#include "pty_baud.h"

#include <QFileInfo>
#include <QStringList>
#include <chrono>
#include <thread>

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace recsim::detail {

int ReadPortBaud(int fd)
{
    // TCGETS2 fills c_ospeed with the rate as a plain number, not a B constant, so the cast is all
    // the conversion needed: a custom rate of 31250 comes back as 31250.
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return 0;
    return static_cast<int>(t.c_ospeed);
}

}  // namespace recsim::detail

namespace recsim {

bool WaitUntilPortUnlocked(const QString& slavePath, int timeoutMs)
{
    // The lock name is the path below /dev/ with slashes turned into underscores: /dev/pts/7
    // becomes pts_7, so each folder is searched for LCK..pts_7.
    QString name = slavePath;
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QStringList files;
    for (const char* folder : {"/var/lock", "/run/lock", "/tmp", "/var/tmp"})
        files << QString::fromLatin1(folder) + QStringLiteral("/LCK..") + name;
    const auto locked = [&files] {
        for (const QString& f : files)
            if (QFileInfo::exists(f))
                return true;
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The files are looked at before the deadline, so a free name gives true at once even with
    // timeoutMs 0.
    while (locked()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace recsim
