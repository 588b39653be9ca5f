#pragma once
#include <cstdint>

// A byte link to a recorder. The serial port and the USB device of the
// stationary recorders both implement it; the connection object (Form2)
// routes every read, write and buffer clear through one of them.
//
// Reads never throw on a time-out: they return fewer bytes than asked and the
// caller turns that into a link error code.
class ICommunicationDevice {
public:
    virtual ~ICommunicationDevice();

    // Writes the first count bytes of data; returns the number written
    // (0 on failure).
    virtual int Write(const uint8_t* data, int count) = 0;
    // Fills data from its start with up to length bytes; returns the number read.
    virtual int Read(uint8_t* data, int length) = 0;
    // Resets the device; throws std::runtime_error when that fails.
    virtual void ResetDevice() = 0;
    // Discards pending input; returns the number of bytes discarded.
    virtual int ClearBuffer() = 0;
    // One block read of the packet download (length 256); a device that has
    // no such block read returns 0 for other lengths.
    virtual int ReadByte(uint8_t* data, int length) = 0;
};
