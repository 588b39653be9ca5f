#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// The check for a newer version of the program on the maker's update server
// (the per-user setting "Updates/Server", as for the online downloads; empty
// means no check). The server's version file is
//   <server>/updates/<application name>/<application name>.js
// The program only tells the user which newer version exists and where to
// get it: nothing downloaded is installed or run.

struct TVersion {
    int Major = 0;
    int Minor = 0;
    // "6.05" for minor 5.
    QString ToString() const;
};

struct TAppInfo {
    TVersion Version;
    int SizeOnline = 0;
    int SizeOffline = 0;
    QStringList Lts;  // the long-term-support versions offered, newest first
    bool IsValid() const { return Version.Major != 0 && SizeOnline != 0 && SizeOffline != 0; }
};

enum TUpdateStatus { usUpdate = 0, usNoUpdate = 1, usUpgrade = 2, usDowngrade = 3, usNA = 4 };

struct TVersionTriple {
    int Major = 0;
    int Minor = 0;
    int Release = 0;
};

// "major.minor[.release]"; a missing release is 0. False when a number is
// missing or not a whole number.
bool ParseVersionTriple(const QString& text, TVersionTriple* version);

// Reads the version file. Lines that do not split at single blanks into
// four tokens are ignored. False, with the reason, when a value that should
// be a number is not one.
bool ReadAppInfo(const QByteArray& text, const QString& appName, TAppInfo* info, QString* error);

struct TUpdateComparison {
    TUpdateStatus State = usNA;
    QString FileName;        // the installer the server offers for it
    QString OfferedVersion;  // the version that file holds
};

// Compares the installed version text (major.minor, or the full version of
// a long-term-support build) with the server's offer. Versions compare as
// numbers, the major before the minor before the release.
TUpdateComparison CompareWithOnline(const QString& installed, const TAppInfo& online, bool ltsCheck, bool ltsFixed,
                                    const QString& appName);

// Whether the check runs: forced, "Check" 2 (every start), or "Check" 1 and
// "Days" days since "Last" (days since 30 December 1899).
bool IsUpdateDue(bool force, int check, int last, int days, int today);

// Today as whole days since 30 December 1899.
int TodayAsDays();

struct TUpdateNotice {
    QString Caption;
    QString Text;
    int Type = 0;  // message box flags
};

// What the user is told about a state that offers something: the reason as
// caption, the version and where to get it as text.
TUpdateNotice UpdateNoticeFor(const TUpdateComparison& comparison, bool isLtsBuild, bool lts, bool ltsFixed,
                              const QString& appName, const QUrl& folder);

// What the user is told when the server's version file could not be
// fetched or read: the check failed, and where the server is set.
QString UpdateCheckFailedText();

// One check: fetches the version file, compares, notes the date of the check
// in "Update/Last" and tells the user (in turn with the other questions the
// program asks by itself, so a check at start-up waits for the connection
// wizard question). Runs on the main thread's event loop; finished once the
// user has been told, then deletes itself.
class TUpdateCheck : public QObject {
    Q_OBJECT
public:
    TUpdateCheck(const QUrl& server, QObject* parent = nullptr);
    ~TUpdateCheck() override;
    void Start();
    // The last comparison (usNA when the file could not be read).
    const TUpdateComparison& Result() const { return FResult; }
    // The program ends: the fetch is given up and nothing is told; the
    // check is finished and deleted later. Nothing once its answer is up:
    // the box is the user's, not work of the check.
    void End();

signals:
    void Finished();

private:
    void OnReplyFinished();
    void Done(bool readOk);

    QUrl FServer;
    QUrl FFolder;
    QNetworkAccessManager* FManager;
    QNetworkReply* FReply = nullptr;
    TUpdateComparison FResult;
    TUpdateNotice FNotice;  // what the user is told of an offer
    bool FTelling = false;  // the answer is up
    bool FEnded = false;
};

// Reads the "Update" settings and, when a check is due (always when
// AForce), starts one. Null when none was started (not due, no server, or
// one still running; a user who asked then hears that one is running).
TUpdateCheck* CheckForUpdates(bool AForce, QObject* owner);

// True while a check started by CheckForUpdates has not finished.
bool IsUpdateRunning();

// The program's end: a running check that has not yet told its answer is
// ended (End); none is waited for.
void EndUpdateCheck();
