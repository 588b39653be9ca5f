#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

#include "foundation/general_type.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;

// Support files fetched from the maker's update server and unpacked beside
// the program: the heart-rate filters (every start) and the help manuals
// (when the server's version line is newer than ours).
//
// The server is the per-user setting "Updates/Server" (program settings of
// the application), a base address such as "https://updates.example.com";
// the files lie below its folder "updates/". Empty (the default) means no
// download is attempted.
//
// Nothing downloaded is executed. A download or an archive that fails
// changes nothing beside the program and is written to the event log only.

inline constexpr const char* UpdateServerSettingKey = "Updates/Server";

// Where the user sets the update and ticket servers.
inline constexpr const char* ServerSettingsPlace = "Settings > Options, page Update";

// The server's base address from the setting's text; an invalid address
// (not http or https, no host) gives an empty URL.
QUrl UpdateServerUrl(const QString& setting);

// The text of the setting, from the program's per-user settings.
QString UpdateServerSetting();
// Why the setting gives no usable update server (none set, or not an http
// or https address), and where to set it; empty when it is usable.
QString UpdateServerProblem(const QString& setting);

// True when url may be fetched: http or https, on the server's host and
// port, without user information.
bool IsAllowedDownloadUrl(const QUrl& url, const QUrl& server);

// An HTTP GET of url (which the caller checked with IsAllowedDownloadUrl)
// that follows a redirect only to an allowed address, and gives up after
// timeoutMs without data. A refused redirect aborts the reply and is written
// to the event log after logPrefix.
QNetworkReply* GetFromUpdateServer(QNetworkAccessManager* manager, const QUrl& url, const QUrl& server,
                                   int timeoutMs, const QString& logPrefix);

// The path an archive entry is written to, relative to the folder it is
// unpacked into, with '/' separators; empty when the entry must be refused
// (absolute, a drive letter, a ".." step, or nothing left).
QString SafeArchiveEntryPath(const QString& entryName);

// Version lines "major.minor.release": true when any of the three online
// numbers is higher than the local one, each compared by itself (local
// 2.0.0, online 1.9.0 is newer). ok is false when either is not three whole
// numbers.
bool IsNewerVersion(const QString& online, const QString& local, bool* ok = nullptr);

struct TUnpackOptions {
    // Called once the whole archive was read without error, before the new
    // files are moved into place: clears what they replace.
    std::function<void()> Prepare;
    // A first folder of an entry that matches one of these without regard
    // to case takes this spelling.
    QStringList FolderSpellings;
    // Where the temporary folder is made (on the target's file system, and
    // outside anything Prepare removes); empty: the target folder.
    QString StagingFolder;
};

struct TUnpackResult {
    bool Ok = false;
    QString Error;          // when Ok is false
    QStringList Extracted;  // relative paths written
    QStringList Refused;    // entry names skipped as unsafe
};

// Unpacks a zip archive into targetDir, keeping its folders. Every entry is
// first extracted whole into a temporary folder; only when the whole archive
// read without error are the files moved into place, each replacing an
// existing file in one rename. An unsafe entry is skipped and listed.
TUnpackResult UnpackZipArchive(const QString& zipFile, const QString& targetDir,
                               const TUnpackOptions& options = {});

// The downloads of one start of the program, one after the other, on the
// main thread's event loop (start-up never waits for them).
class TOnlineDownloads : public QObject {
    Q_OBJECT
public:
    TOnlineDownloads(const QString& programFolder, const QUrl& server, TApplicationType applicationType,
                     QObject* parent = nullptr);
    ~TOnlineDownloads() override;

    // Asked before new help manuals are fetched; unset means yes. The
    // answer (true: fetch them) may be given later, from the event loop.
    std::function<void(const std::function<void(bool)>& AAnswer)> ConfirmHelpDownload;

    void Start();
    // Help > Download Help Files: the manuals alone, without the version
    // test and the question; the server's version line is still noted once
    // they are unpacked, so that the next start does not offer them again.
    void StartHelpFiles();
    bool IsFinished() const { return FFinished; }
    // What failed in the last run (also in the event log).
    const QStringList& Errors() const { return FErrors; }

signals:
    void Finished();

private:
    struct TStep {
        QString Folder;       // below the server, ending in "/"
        QString Archive;      // name on the server
        QString VersionFile;  // empty: fetched every time
        QString Target;       // folder in the program folder
        bool ReplaceFolder;   // the target folder is replaced as a whole
        // Fetched whatever the version line says; the line is only noted.
        bool Forced = false;
    };
    void NextStep();
    void FetchVersion();
    void FetchArchive();
    void Get(const QUrl& url, bool toFile);
    void OnReplyFinished();
    // Writes the server's version line to the local version file.
    void NoteOnlineVersion(const QString& AVersionFile);
    void Fail(const QString& what);

    QString FProgramFolder;
    QUrl FServer;
    QList<TStep> FSteps;
    int FIndex = -1;
    QString FOnlineVersion;
    QNetworkAccessManager* FManager = nullptr;
    QNetworkReply* FReply = nullptr;
    std::unique_ptr<QTemporaryFile> FFile;
    QByteArray FBody;
    bool FFinished = false;
    QStringList FErrors;
};

// What the main form's creation calls: reads the server setting and starts
// the downloads of this application type. Null (and nothing started) when no
// server is set. The object belongs to owner and deletes itself when done.
TOnlineDownloads* StartOnlineDownloads(QObject* owner);

// The downloads of this application type from the server setting, not yet
// started. Null when no server is set (error empty) or the setting is not
// a usable address (error says why).
TOnlineDownloads* CreateOnlineDownloads(QObject* owner, QString* error);
