#pragma once
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zip.h>

// A ticket server on 127.0.0.1 that reads the framing the program sends:
// 8 bytes of body length (big-endian), five texts (32-bit little-endian
// character count, UTF-16LE), the zip archive; then answers with Reply as
// 2 bytes big-endian (NeverAnswer: reads the whole ticket, then keeps the
// connection open without a word).
class TTicketServerStub : public QObject {
public:
    enum TMode { Answer, CloseAfterFirstBytes, NeverRead, NeverAnswer };
    TMode Mode = Answer;
    qint16 Reply = 0;

    // What the last complete ticket held.
    QStringList Fields;
    QByteArray Zip;
    int Tickets = 0;
    int Connections = 0;

    TTicketServerStub()
    {
        EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost));
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                ++Connections;
                FBuffer.clear();
                if (Mode == NeverRead) {
                    socket->setReadBufferSize(1);
                    FKept = socket;
                    continue;
                }
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 Port() const { return FServer.serverPort(); }

private:
    void Read(QTcpSocket* socket)
    {
        FBuffer += socket->readAll();
        if (Mode == CloseAfterFirstBytes && FBuffer.size() > 0) {
            socket->abort();
            return;
        }
        if (FBuffer.size() < 8)
            return;
        const qint64 n = qFromBigEndian<qint64>(FBuffer.constData());
        if (FBuffer.size() < 8 + n)
            return;
        Fields.clear();
        qsizetype at = 8;
        for (int i = 0; i < 5; ++i) {
            const qint32 count = qFromLittleEndian<qint32>(FBuffer.constData() + at);
            at += 4;
            QString text;
            for (qint32 k = 0; k < count; ++k)
                text += QChar(qFromLittleEndian<quint16>(FBuffer.constData() + at + 2 * k));
            at += 2 * count;
            Fields << text;
        }
        Zip = FBuffer.mid(at, 8 + n - at);
        ++Tickets;
        if (Mode == NeverAnswer)
            return;
        char reply[2];
        qToBigEndian<qint16>(Reply, reply);
        socket->write(reply, 2);
        socket->disconnectFromHost();
    }

    QTcpServer FServer;
    QByteArray FBuffer;
    QTcpSocket* FKept = nullptr;
};

// The entry names of a zip archive in memory, in their order.
inline QStringList ZipEntryNames(const QByteArray& zipBytes)
{
    QStringList names;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(zipBytes.constData(), static_cast<zip_uint64_t>(zipBytes.size()),
                                                    0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (source)
            zip_source_free(source);
        ADD_FAILURE() << "not a zip archive";
        return names;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS));
    zip_discard(archive);
    return names;
}
