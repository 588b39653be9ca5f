#include "online/compare_tool.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <algorithm>

#include "data/group_sending.h"

QString CompareToolServerName()
{
    return UserLocalServerName(QStringLiteral("brakkacompare"));
}

QByteArray CompareToolMessage(uint32_t AId, const uint8_t* APackage)
{
    return SiblingMessage(AId, QByteArray(reinterpret_cast<const char*>(APackage), CompareToolPackageSize));
}

void SendToCompareTool(uint32_t AId, const uint8_t* APackage, const std::function<bool()>& AStop)
{
    // Every wait goes in short slices so that a stop is never held up by
    // the tool, and all of them together within the limit.
    constexpr qint64 SliceMs = 50;
    const QDeadlineTimer deadline(CompareToolLimitMs);
    const auto slice = [&]() -> int {
        if ((AStop && AStop()) || deadline.hasExpired())
            return 0;
        return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, SliceMs));
    };

    QLocalSocket socket;
    // A missing socket file, or one nobody listens on, fails here at once.
    socket.connectToServer(CompareToolServerName());
    while (socket.state() == QLocalSocket::ConnectingState) {
        const int ms = slice();
        if (ms == 0)
            return;
        socket.waitForConnected(ms);
    }
    if (socket.state() != QLocalSocket::ConnectedState)
        return;

    socket.write(CompareToolMessage(AId, APackage));
    while (socket.bytesToWrite() > 0) {
        const int ms = slice();
        if (ms == 0 || socket.state() != QLocalSocket::ConnectedState)
            return;
        socket.waitForBytesWritten(ms);
    }
    // The tool's answer tells that it has taken the package.
    while (socket.bytesAvailable() == 0 && socket.state() == QLocalSocket::ConnectedState) {
        const int ms = slice();
        if (ms == 0)
            return;
        socket.waitForReadyRead(ms);
    }
}
