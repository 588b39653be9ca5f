#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Import of the Argos service's export of the satellite pop-up tag's
// messages ("ArgosData*.csv", ';'-separated): the rows of one tag that
// passed the service's checks are kept, each message's frame check is
// verified, type and time are decoded, duplicate receptions dropped, and the
// stages are written as text files (.AT1, .AT2, .AT3, .LOG) and two byte
// files (light, statistics; one decimal byte a line) into the tag's folder
// "Pt Hverix/<TagID>/" of the program folder.

class ISplitString {
public:
    virtual ~ISplitString() = default;
    // Clears AList and fills it with the fields of AStr split strictly at
    // ADelimiter (blanks are data). A field that begins with a double quote
    // runs to its closing quote ("" inside is one quote), is taken without
    // the quotes and may hold the delimiter.
    virtual void Split(QChar ADelimiter, const QString& AStr, QStringList& AList) = 0;
};

class TSplitString : public ISplitString {
public:
    void Split(QChar ADelimiter, const QString& AStr, QStringList& AList) override;
};

// Appends to a dynamic array.
template <typename T>
struct TArrayAdd {
    static void Add(std::vector<T>& AArr, const T& AValue) { AArr.push_back(AValue); }
};

struct TPackageType {
    int M1 = 0, M2 = 0, M3 = 0, M4 = 0, M5 = 0;
};

// Counters of every stage of an import.
struct TPackageStatistics {
    int Packages = 0;         // data lines read; after the first log block: accepted lines
    int InvalidPackages = 0;  // rejected lines; later plus the frame-check failures
    int WrongCLSID = 0;
    int EmptyColumns = 0;
    int Alarm = 0;
    QString FirstPackTime;  // date text (with its tab) of the first accepted line
    QString LastPackTime;
    int WrongSatelite = 0;
    int ValidPackages = 0;  // accepted lines; later minus the frame-check failures
    int FailedFCS = 0;
    int DroppedDuplicate = 0;
    TPackageType PackageType;
};

class TFCSCheck {
public:
    // AData: an AT1 row (date, S1 .. S31). True when S1 S2 equal, as text,
    // the CRC-16/XMODEM remainder of AHexID followed by S3 .. S31 (four
    // upper-case hexadecimal digits). Throws EConvertError when a digit of
    // AHexID or S3 .. S31 is not hexadecimal.
    bool CheckFCS(const QStringList& AData, const QString& AHexID) const;
};

// The remainder of the frame check of a text of hexadecimal digits, as four
// upper-case digits. Throws EConvertError on a digit that is not hexadecimal.
QString ArgosFcs(const QString& AHexDigits);

// A tag ID may become a folder name: letters, digits, "-" and "_" only.
bool IsValidTagID(const QString& ATagID);

// The "Pt Hverix" folder of the program folder.
QString PtHverixFolder();

class TParseArgosData {
public:
    explicit TParseArgosData(std::shared_ptr<ISplitString> ASplitString);

    // The whole import. ACLSID: the tag's Argos program number as it stands
    // in the export's first field (decimal digits); AHexID: the platform ID
    // (hexadecimal); ATagID: the tag's name, upper-cased for the folder.
    // Throws EFileError or EConvertError (naming the file and line) when it
    // cannot go on; files written before stay.
    void ProcessArgosFile(const QString& AFilePath, const QString& ACLSID, const QString& AHexID,
                          const QString& ATagID, const QStringList& ASatList);

    const TPackageStatistics& Statistics() const { return FStatistics; }
    QString StatisticFileName() const { return FStatisticFileName; }
    QString LightFileName() const { return FLightFileName; }
    QString PtHverixDir() const { return FPtHverixDir; }

private:
    bool CheckRow(QStringList& AFields, const QString& ACLSID, const QStringList& ASatList);
    void ReadArgosFile(const QString& AFilePath, const QString& ACLSID, const QStringList& ASatList);
    void WriteLog(const QString& ATagID, int ABlocks);

    std::shared_ptr<ISplitString> FSplitString;
    std::vector<QStringList> FPackagesAT1;
    std::vector<QStringList> FPackagesAT2;
    std::vector<QStringList> FPackagesAT3;
    std::vector<int> FLinesAT1;  // line of the export of each AT1 row
    std::vector<int> FLinesAT2;
    TPackageStatistics FStatistics;
    TFCSCheck FFCSCheck;
    QString FStatisticFileName;
    QString FLightFileName;
    QString FPtHverixDir;
    QString FBase;     // folder + TagID + "_" + CLSID
    QStringList FLog;  // the .LOG blocks written so far
};

// ---- The per-user identifiers the import passes on (empty by default).
QString ArgosProgramNumber();
QString ArgosPlatformId();
void SetArgosProgramNumber(const QString& AValue);
void SetArgosPlatformId(const QString& AValue);
// Their form and the question for them: satellite/tag_user_values.h.
