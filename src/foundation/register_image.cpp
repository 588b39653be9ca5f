/*
 * Moves bytes between memory, buffers and files for images whose addresses count from 1, so access
 * by address subtracts 1 to reach the vector. Range errors and file errors take different routes:
 * a bad address goes through Check to OutOfRange, which throws, while ReadFile and WriteFile
 * return false and fill an optional error text. ReadFile touches the image only after its last
 * failure test. WriteFile hands the bytes to TWholeFile, which is opened, written and committed in
 * that order.
 */
#include "foundation/register_image.h"

#include <QFile>
#include <QDir>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "foundation/part_file_write.h"

// A negative size counts as 0; cast directly to size_t it would ask for a huge buffer.
void TRegisterImage::Resize(int size, uint8_t fill)
{
    bytes_.resize(size > 0 ? static_cast<size_t>(size) : 0, fill);
}

void TRegisterImage::Fill(uint8_t value)
{
    std::fill(bytes_.begin(), bytes_.end(), value);
}

QByteArray TRegisterImage::Bytes(int address, int count) const
{
    // An empty range returns before the check, so any address is accepted with it. In an image of
    // 10 bytes, address 8 with count 3 just fits, and address 9 is out of range.
    if (count <= 0)
        return QByteArray();
    Check(address, count);
    return QByteArray(reinterpret_cast<const char*>(bytes_.data() + address - 1), count);
}

void TRegisterImage::SetBytes(int address, const uint8_t* data, int count)
{
    if (count <= 0)
        return;
    Check(address, count);
    std::memcpy(bytes_.data() + address - 1, data, static_cast<size_t>(count));
}

void TRegisterImage::SetBytes(int address, const QByteArray& data)
{
    SetBytes(address, reinterpret_cast<const uint8_t*>(data.constData()), static_cast<int>(data.size()));
}

QByteArray TRegisterImage::ToByteArray() const
{
    return QByteArray(reinterpret_cast<const char*>(bytes_.data()), Size());
}

TRegisterImage TRegisterImage::FromByteArray(const QByteArray& bytes)
{
    TRegisterImage image;
    image.Assign(bytes);
    return image;
}

void TRegisterImage::Assign(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    // The image takes exactly the buffer's length, unlike ReadFile, which never shrinks it.
    bytes_.assign(p, p + bytes.size());
    fileName_.clear();
}

void TRegisterImage::OutOfRange(int address, int width) const
{
    std::string what = "register image: address " + std::to_string(address);
    if (width > 1)
        what += ".." + std::to_string(address + width - 1);
    what += " outside 1.." + std::to_string(Size());
    throw std::out_of_range(what);
}

static void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

bool TRegisterImage::ReadFile(const QString& path, QString* error, int minimumSize, int* bytesRead)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.exists()) {
        SetError(error, QStringLiteral("File not found: %1").arg(shown));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        SetError(error, QStringLiteral("Cannot read %1: %2").arg(shown, file.errorString()));
        return false;
    }
    const QByteArray content = file.readAll();
    // readAll returns what it got even when reading broke off, so the error state is what tells a
    // partial read from a complete one.
    if (file.error() != QFileDevice::NoError) {
        SetError(error, QStringLiteral("Cannot read %1: %2").arg(shown, file.errorString()));
        return false;
    }
    if (content.size() < minimumSize) {
        SetError(error, QStringLiteral("File %1 is too short: %2 bytes, at least %3 expected")
                            .arg(shown)
                            .arg(content.size())
                            .arg(minimumSize));
        return false;
    }
    const int n = static_cast<int>(content.size());
    if (n > Size())
        bytes_.resize(static_cast<size_t>(n), 0);
    if (n > 0)
        std::memcpy(bytes_.data(), content.constData(), static_cast<size_t>(n));
    if (bytesRead)
        *bytesRead = n;
    fileName_ = path;
    return true;
}

bool TRegisterImage::WriteFile(const QString& path, QString* error, int count) const
{
    const QString shown = QDir::toNativeSeparators(path);
    if (count < 0)
        count = Size();
    if (count > Size()) {
        SetError(error, QStringLiteral("Cannot write %1: %2 bytes asked, the image holds %3")
                            .arg(shown)
                            .arg(count)
                            .arg(Size()));
        return false;
    }
    TWholeFile file(path);
    // The chain stops at the first failure, so Commit runs only after the bytes went through;
    // count 0 skips Write and goes straight to Commit.
    if (!file.Open() || (count > 0 && !file.Write(reinterpret_cast<const char*>(bytes_.data()), count)) ||
        !file.Commit()) {
        SetError(error, QStringLiteral("Cannot write %1: %2").arg(shown, file.Reason()));
        return false;
    }
    return true;
}
