#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>

class QSettings;

// The support ticket: what the user wrote, packed with a screenshot, the
// system information and the chosen files into a zip archive, and sent over
// TCP to the maker's ticket server (per-user settings "Support/Server", the
// host, and "Support/Port", 9060 unless set). Without a server nothing is
// sent and the package is kept as "ticket.zip" in the program folder.

inline constexpr const char* TicketServerSettingKey = "Support/Server";
inline constexpr const char* TicketPortSettingKey = "Support/Port";
inline constexpr quint16 DefaultTicketPort = 9060;
// The ticket server's port in AIni (the program's per-user settings):
// DefaultTicketPort when it is not set or not 1..65535.
quint16 TicketPortSetting(const QSettings& AIni);
// Where the user mails the package when it cannot be sent.
inline constexpr const char* SupportEmailAddress = "support@veltara.com";

enum TRecorderData { rdNone = 0, rdSequence = 1, rdAll = 2 };

// The data options offered by the dialog, as bits.
enum TRecorderDataSet { rdsNone = 1, rdsSequence = 2, rdsAll = 4 };

struct TTicket {
    QString FName;
    QString FEmail;
    QString FTopic;  // the category as decimal text, "3" to "7"
    QString FSubject;
    QString FMessage;
    TRecorderData FRecorderData = rdNone;
    bool FApplicationLogs = true;
    bool FApplicationSS = true;
    bool FSystemInformation = true;
    bool FApplicationIni = true;
    QStringList FImageFiles;  // full paths
    QStringList FOtherFiles;
};

// The categories of the dialog, in order; the topic of item i is i + 3.
QStringList TicketCategories();
QString TicketTopic(int categoryIndex);
// The line a failed sending ends with: which ticket server was tried (or
// that none is set) and where it is set.
QString TicketServerLine(const QString& host, quint16 port);

// The folders and recorder a package takes its files from.
struct TTicketSources {
    QString ProgramFolder;
    QString LogFolder;
    QString TypePath;  // folder of the per-type settings files
    QString DataPath;  // the current recorder's data folder
    QString RecorderName;
    int SequenceNumber = -1;
};
// The program's current ones.
TTicketSources CurrentTicketSources();

// The data options of the current selection: "None" always, "All Recorder
// Sequences" with a recorder, "Current Recorder Sequence" with a sequence
// of it as well.
int CurrentRecorderDataOptions();

struct TTicketEntry {
    QString ArchiveName;  // "Images/shot.png"; folders separated by '/' as zip names want
    QString SourcePath;   // empty for the screenshot and the system information
};

// Every entry of the package in the order it is written; listed files that
// do not exist are left out. The dialog shows this list before OK.
QList<TTicketEntry> TicketAttachments(const TTicket& ticket, const TTicketSources& sources);

// The zip archive of the package. step is called after each of the six
// groups of entries; cancelled is asked between files. Empty, with the
// reason, on failure.
QByteArray BuildTicketArchive(const TTicket& ticket, const QByteArray& screenshot, const QByteArray& systemInfo,
                              const TTicketSources& sources, const std::function<void()>& step,
                              const std::function<bool()>& cancelled, QString* error);

// The request body: the five texts (each a 32-bit little-endian character
// count and UTF-16LE characters) and then the archive.
QByteArray TicketRequestBody(const TTicket& ticket, const QByteArray& archive);

// The system information: UTF-16LE lines, each ended by CR LF.
QByteArray SystemInformation();

// Builds and sends one ticket. Signals (queued to the progress window):
// 1 "Compressing Data" (value: steps), 2 "Connecting", 3 "Transmitting
// Data" (value: bytes), 4 "Waiting For Reply", 5 progress (value: amount
// done since the last one), and last 0 with the result: 1 sent, -1 not
// connected or refused, -2 an error or Abort.
class TTicketThread : public QThread {
    Q_OBJECT
public:
    // An empty host: nothing is sent (result -1).
    TTicketThread(const TTicket& ticket, const QByteArray& screenshot, const QByteArray& systemInfo,
                  const TTicketSources& sources, const QString& host, quint16 port, QObject* parent = nullptr);
    ~TTicketThread() override;

    // Ends the work at its next wait (within a tenth of a second).
    void Abort() { FAborted = true; }
    // The package built (empty until built).
    QByteArray Archive() const { return FZip; }
    // Writes the package whole (replacing a file of that name).
    bool SaveToFile(const QString& path, QString* error) const;
    int Result() const { return FResult; }

signals:
    void Signal(int signal, qint64 value);

protected:
    void run() override;

private:
    int Send();

    TTicket FTicket;
    QByteArray FJpg;
    QByteArray FPrint;
    TTicketSources FSources;
    QString FHost;
    quint16 FPort;
    QByteArray FZip;
    std::atomic<bool> FAborted{false};
    int FResult = -2;
};
