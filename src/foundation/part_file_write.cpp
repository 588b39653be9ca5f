#include "foundation/part_file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/text_codec.h"

namespace {

// The file a link in AFileName's place leads to (through a chain of links);
// AFileName itself when it is no link.
QString FollowLinks(const QString& AFileName)
{
    QFileInfo at(AFileName);
    for (int depth = 0; depth < 32 && at.isSymLink(); ++depth)
        at.setFile(at.symLinkTarget());
    return at.isSymLink() ? AFileName : at.filePath();
}

bool WriteAll(int AFd, const QByteArray& ABytes)
{
    const char* at = ABytes.constData();
    qsizetype left = ABytes.size();
    while (left > 0) {
        const ssize_t n = ::write(AFd, at, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        left -= n;
    }
    return true;
}

}  // namespace

QString ErrnoText(int AError)
{
    return QString::fromLocal8Bit(std::strerror(AError));
}

bool WriteWhole(QIODevice& ADevice, const char* AData, qint64 ALength)
{
    for (qint64 done = 0; done < ALength;) {
        const qint64 n = ADevice.write(AData + done, ALength - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void SyncFolder(const QString& AFolder)
{
    const int fd = ::open(QFile::encodeName(AFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

QString PartFileOf(const QString& AFileName)
{
    return AFileName + QStringLiteral(".part");
}

void WriteFileThroughPart(const QString& AFileName, const QByteArray& ABytes)
{
    const QString target = FollowLinks(AFileName);
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        throw EFileError(QStringLiteral("Cannot create folder '%1' for file '%2'.").arg(folder, AFileName));
    const QString part = PartFileOf(target);
    const QByteArray partName = QFile::encodeName(part);
    const QByteArray targetName = QFile::encodeName(target);
    const auto fail = [&](const QString& AWhy) {
        throw EFileError(QStringLiteral("Cannot write file '%1'. %2").arg(AFileName, AWhy));
    };

    // Another writer may rename the temporary we opened over the file before
    // we hold its lock; a few rounds are more than enough for that.
    for (int round = 0; round < 64; ++round) {
        // Not blocking: a pipe of that name must not hold the write.
        const int fd = ::open(partName.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            if (error == ELOOP || error == EISDIR || error == ENXIO)
                fail(QStringLiteral("%1 is in the place of its temporary file and is not a plain file; rename or "
                                    "move it.")
                         .arg(part));
            fail(QStringLiteral("%1: %2").arg(part, ErrnoText(error)));
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            fail(QStringLiteral("%1 is in the place of its temporary file and is not a plain file; rename or move it.")
                     .arg(part));
        }
        int locked;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            const int error = errno;
            ::close(fd);
            fail(QStringLiteral("%1 cannot be locked: %2").arg(part, ErrnoText(error)));
        }
        struct stat named {};
        if (::lstat(partName.constData(), &named) != 0 || named.st_dev != opened.st_dev ||
            named.st_ino != opened.st_ino) {
            // Renamed over the file by the writer before us: not ours to write.
            ::close(fd);
            continue;
        }
        // The file keeps its permissions, as a replacement in place would.
        struct stat earlier {};
        if (::stat(targetName.constData(), &earlier) == 0 && S_ISREG(earlier.st_mode))
            ::fchmod(fd, earlier.st_mode & 07777);
        int error = 0;
        if (::ftruncate(fd, 0) != 0 || !WriteAll(fd, ABytes) || ::fsync(fd) != 0 ||
            ::rename(partName.constData(), targetName.constData()) != 0)
            error = errno;
        if (error != 0) {
            // Still ours (we hold the lock): nothing half written stays.
            ::unlink(partName.constData());
            ::close(fd);
            fail(ErrnoText(error));
        }
        ::close(fd);
        SyncFolder(folder);
        return;
    }
    fail(QStringLiteral("%1 was taken away by other writers again and again").arg(part));
}
