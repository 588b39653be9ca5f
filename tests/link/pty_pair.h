#pragma once
// A bare pseudo-terminal pair: the test plays the far end on the master side
// while the code under test opens the slave like a serial port.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <chrono>
#include <thread>

#include "pty_baud.h"

class PtyPair {
public:
    PtyPair()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        slavePath_ = QString::fromLocal8Bit(::ptsname(master_));
        recsim::WaitUntilPortUnlocked(slavePath_);
        // Keep one slave handle open, so the master sees no hang-up between
        // two opens by the code under test; raw, so no byte is translated.
        holder_ = ::open(slavePath_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(holder_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(holder_, TCSANOW, &t);
    }
    ~PtyPair()
    {
        if (holder_ >= 0)
            ::close(holder_);
        if (master_ >= 0)
            ::close(master_);
    }
    bool ok() const { return master_ >= 0 && holder_ >= 0; }
    QString slavePath() const { return slavePath_; }

    void write(const QByteArray& bytes) { (void)!::write(master_, bytes.constData(), static_cast<size_t>(bytes.size())); }

    // Waits until the far end has written something (without taking it).
    bool waitReadable(int timeoutMs)
    {
        pollfd p{master_, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN);
    }

    // Up to count bytes, waiting at most timeoutMs for each chunk.
    QByteArray read(int count, int timeoutMs = 1000)
    {
        QByteArray out;
        while (out.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                break;
            char buf[4096];
            const ssize_t n = ::read(master_, buf, std::min<size_t>(sizeof buf, static_cast<size_t>(count - out.size())));
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }

private:
    int master_ = -1;
    int holder_ = -1;
    QString slavePath_;
};
