#pragma once
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

// A minimal HTTP server: answers each GET with the body listed for its path,
// or 404, and notes the paths asked for. Requests for a path in Held wait
// for their answer until Release().
class THttpStub : public QObject {
public:
    QMap<QString, QByteArray> Files;
    QMap<QString, QByteArray> Redirects;  // path -> Location
    QStringList Requests;
    QSet<QString> Held;

    // Answers the requests held so far and holds no more.
    void Release()
    {
        Held.clear();
        for (const auto& [socket, reply] : FHeld)
            if (socket) {
                socket->write(reply);
                socket->disconnectFromHost();
            }
        FHeld.clear();
    }

    THttpStub()
    {
        EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost));
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray& buffer = FBuffers[socket];
                    buffer += socket->readAll();
                    if (!buffer.contains("\r\n\r\n"))
                        return;
                    const QList<QByteArray> line = buffer.left(buffer.indexOf("\r\n")).split(' ');
                    // A later connection may get this socket's address: its
                    // request must not start from this one's bytes.
                    FBuffers.remove(socket);
                    const QString path = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
                    Requests << path;
                    QByteArray reply;
                    if (Redirects.contains(path)) {
                        reply = "HTTP/1.1 302 Found\r\nLocation: " + Redirects[path] +
                                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                    } else if (Files.contains(path)) {
                        const QByteArray& body = Files[path];
                        reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                    } else {
                        reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                    }
                    if (Held.contains(path)) {
                        FHeld.push_back({QPointer<QTcpSocket>(socket), reply});
                        return;
                    }
                    socket->write(reply);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort()); }

private:
    QTcpServer FServer;
    QHash<QTcpSocket*, QByteArray> FBuffers;
    std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> FHeld;
};
