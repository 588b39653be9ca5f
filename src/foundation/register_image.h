#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <vector>

// A recorder register image (RID, MID, MED, RBD, RAM ...): bytes addressed by
// recorder memory address, starting at 1. On disk an image is a headerless
// file whose byte k (counted from 0) is address k + 1.
//
// Every address access is bounds-checked, in all builds: an address outside
// 1..Size() is a programming error and throws std::out_of_range naming the
// address and the image size. The check is one predictable compare; hot loops
// that have validated a range up front may use Data() directly.
// Define ORBANEL_UNCHECKED_IMAGES to compile the checks out of release builds
// (NDEBUG); debug builds always keep them.
class TRegisterImage {
public:
    TRegisterImage() = default;
    explicit TRegisterImage(int size, uint8_t fill = 0) { Resize(size, fill); }

    // Number of addressable bytes; valid addresses are 1..Size().
    int Size() const { return static_cast<int>(bytes_.size()); }
    bool IsEmpty() const { return bytes_.empty(); }
    bool Contains(int address) const { return address >= 1 && address <= Size(); }

    // Changes the size; bytes kept keep their values, new ones take fill.
    void Resize(int size, uint8_t fill = 0);
    // Sets every byte to value; the size is unchanged.
    void Fill(uint8_t value);
    void Clear()
    {
        bytes_.clear();
        fileName_.clear();
    }

    // The file the bytes were read from (ReadFile), for messages about the
    // image; empty when they came from elsewhere (a recorder, a buffer).
    // A copy of the image carries it along; Assign and Clear forget it.
    const QString& FileName() const { return fileName_; }
    void SetFileName(const QString& path) { fileName_ = path; }

    uint8_t operator[](int address) const { Check(address); return bytes_[address - 1]; }
    uint8_t& operator[](int address) { Check(address); return bytes_[address - 1]; }
    uint8_t Byte(int address) const { return (*this)[address]; }
    void SetByte(int address, uint8_t value) { (*this)[address] = value; }

    // 16-bit register, low byte at address, high byte at address + 1.
    uint16_t Word(int address) const
    {
        Check(address, 2);
        return static_cast<uint16_t>(bytes_[address - 1] | (bytes_[address] << 8));
    }
    void SetWord(int address, uint16_t value)
    {
        Check(address, 2);
        bytes_[address - 1] = static_cast<uint8_t>(value & 0xFF);
        bytes_[address] = static_cast<uint8_t>(value >> 8);
    }

    // count bytes from address on, as they stand (no byte-order change).
    QByteArray Bytes(int address, int count) const;
    void SetBytes(int address, const QByteArray& data);
    void SetBytes(int address, const uint8_t* data, int count);

    // Raw storage: Data()[0] is address 1.
    const uint8_t* Data() const { return bytes_.data(); }
    uint8_t* Data() { return bytes_.data(); }

    // The whole image as file bytes (address 1 first), and back.
    QByteArray ToByteArray() const;
    static TRegisterImage FromByteArray(const QByteArray& bytes);
    void Assign(const QByteArray& bytes);

    bool operator==(const TRegisterImage& other) const { return bytes_ == other.bytes_; }
    bool operator!=(const TRegisterImage& other) const { return !(*this == other); }

    // Reads the whole file into the image from address 1. An image shorter
    // than the file grows to the file's size; a longer one keeps its size and
    // its bytes beyond the file. Fails, with a message naming the file, when
    // the file is missing or unreadable, or holds fewer than minimumSize
    // bytes; the image is then unchanged. bytesRead gets the file's size;
    // FileName() the path.
    bool ReadFile(const QString& path, QString* error = nullptr, int minimumSize = 0,
                  int* bytesRead = nullptr);

    // Writes addresses 1..count (the whole image when count < 0) to a file,
    // atomically. Fails, naming the file, when count exceeds the image or the
    // file cannot be written.
    bool WriteFile(const QString& path, QString* error = nullptr, int count = -1) const;

private:
#if defined(NDEBUG) && defined(ORBANEL_UNCHECKED_IMAGES)
    void Check(int, int = 1) const {}
#else
    void Check(int address, int width = 1) const
    {
        if (address < 1 || address > Size() - width + 1) [[unlikely]]
            OutOfRange(address, width);
    }
#endif
    [[noreturn]] void OutOfRange(int address, int width) const;

    std::vector<uint8_t> bytes_;
    QString fileName_;
};
