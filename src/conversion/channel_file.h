#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TConversionTextFile;

// A converted-data text file whose channels are described by the object
// itself rather than by the recorder type: a "#n" key header, then one row
// per measurement. The tilt conversion writes the header of its .A90 angle
// file through TA90File and its rows itself; the object also keeps rows in
// memory (blocks of 1024) and writes them with Write2File.

struct TChannelDescription {
    QString FHeader;  // name with unit, e.g. "X(°)"
    QString FAxis;    // axis group it is drawn on
    int FDecimals = 0;
    bool FInverted = false;
};

struct TChannelRow {
    QString FTime;
    std::vector<double> FData;
};

// At most this many channels (the header has keys for nine).
constexpr int MaxChannelFileChannels = 9;

class TChannelFile {
public:
    TChannelFile(const QString& ARecorder, const QString& APath);
    virtual ~TChannelFile() = default;
    TChannelFile(const TChannelFile&) = delete;
    TChannelFile& operator=(const TChannelFile&) = delete;

    // The header lines (without line breaks); the creation time is the PC's
    // clock (Now) in "ddddd tt" with the system's format settings.
    QStringList HeaderLines() const;
    // Writes them, each with a line break, into an open file.
    void WriteHeader(TConversionTextFile& AFile) const;

    // Appends a row with one value (0) per channel.
    void NextRow(const QString& ATime);
    void SetValue(int AChannel, double AValue);
    void SetValues(const std::vector<double>& AValues);
    double GetValue(int AIndex, int AChannel) const;
    int64_t RowCount() const { return FIndex + 1; }
    // The blocks in use (a new one every 1024 rows).
    int BlockCount() const { return static_cast<int>(FData.size()); }

    // Writes FPath (replaced atomically): header, then every row: row index
    // + AFirstMeasurement, TAB, time, then TAB and each value with its
    // channel's decimals. Throws EFileError when it cannot be written.
    void Write2File(int AFirstMeasurement = 1) const;

    // Reading channel files back is not provided: a missing file raises
    // EFileError "File not found" and the path on the next line; an
    // existing one gives no object.
    static std::unique_ptr<TChannelFile> LoadFromFile(const QString& APath);

    const QString& Recorder() const { return FRecorder; }
    const QString& Path() const { return FPath; }
    const std::vector<TChannelDescription>& Channels() const { return FChannels; }
    int TrendTypeNr() const { return FTrendTypeNr; }

protected:
    QString FRecorder;
    QString FPath;
    std::vector<TChannelDescription> FChannels;
    std::vector<std::unique_ptr<std::vector<TChannelRow>>> FData;
    int64_t FIndex = -1;
    int FTrendTypeNr = 1;
    int Aukastafir = 0;  // decimals of the channels
};

// The tilt-angle file: X, Y, Z, the corrected angles and the two sums, in
// degrees without decimals; trend type 90.
class TA90File : public TChannelFile {
public:
    TA90File(const QString& ARecorder, const QString& APath);
};
