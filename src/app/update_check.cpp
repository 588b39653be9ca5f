/*
 * Fetches a short version file from the update server, compares it with the installed version and
 * tells the user the outcome. CheckForUpdates decides whether a check is due and creates it; Start
 * requests the file, OnReplyFinished reads and compares it through ReadAppInfo and
 * CompareWithOnline, and Done notes the day and queues the message. The shared pointer behind
 * runningCheck keeps CheckForUpdates from starting a second check beside the first. A check leaves
 * either through the message queued in Done or through End, and both paths emit Finished before
 * the object is deleted later.
 */
#include "app/update_check.h"

#include <QDate>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSettings>
#include <tuple>
#include <utility>

#include "app/application_startup.h"
#include "app/online_downloads.h"
#include "app/questions_in_turn.h"
#include "foundation/part_file_write.h"
#include "foundation/settings_sync.h"
#include "foundation/event_log.h"
#include "foundation/general_type.h"
#include "foundation/message_box.h"

namespace {

// The version file is a few lines; a server that sends nothing for this
// long is given up.
constexpr int VersionFileTimeoutMs = 15000;

// The slot for the check in progress, used by the free functions below and cleared by the check
// itself. A QPointer turns null when its object is destroyed, for instance together with its
// owner, so a destroyed check cannot block the next one.
QPointer<TUpdateCheck>& runningCheck()
{
    static QPointer<TUpdateCheck> check;
    return check;
}

// On failure toInt yields 0, and that 0 still lands in *value. Callers therefore parse into a
// local result and hand it out only when every part succeeded.
bool ToInt(const QString& text, int* value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok;
}

// The states that name a version to get. For usNoUpdate and usNA, Done supplies the wording
// itself.
bool IsOffered(const TUpdateComparison& c)
{
    return c.State == usUpdate || c.State == usUpgrade || c.State == usDowngrade;
}

// Tuples compare from the left, so 6.5.9 sorts below 6.30.0 because 5 is less than 30. MajorMinor
// leaves the release out, to tell whether two versions belong to the same line.
auto Key(const TVersionTriple& v) { return std::make_tuple(v.Major, v.Minor, v.Release); }
auto MajorMinor(const TVersionTriple& v) { return std::make_tuple(v.Major, v.Minor); }

QString LtsFileName(const QString& appName, const QString& entry)
{
    return appName + QStringLiteral("-LTS.Installer-") + entry + QStringLiteral(".exe");
}

}  // namespace

QString TVersion::ToString() const
{
    return QString::number(Major) + QLatin1Char('.') + QStringLiteral("%1").arg(Minor, 2, 10, QLatin1Char('0'));
}

bool ParseVersionTriple(const QString& text, TVersionTriple* version)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    TVersionTriple v;
    // The third part is looked at only when it exists. "6.30." splits into three parts with an
    // empty last one and fails, and *version then keeps its old content.
    if (!ToInt(parts[0], &v.Major) || !ToInt(parts[1], &v.Minor) || (parts.size() == 3 && !ToInt(parts[2], &v.Release)))
        return false;
    *version = v;
    return true;
}

bool ReadAppInfo(const QByteArray& text, const QString& appName, TAppInfo* info, QString* error)
{
    // Filled locally and copied to *info after the last line, so a bad value leaves the caller's
    // struct untouched. A version or size that never appears stays 0, which IsValid refuses later.
    TAppInfo result;
    for (QString line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Only the second and fourth tokens are used. Two blanks in a row give an extra empty
        // token, and a blank inside the value splits it, so such a line no longer counts four.
        const QStringList tokens = line.split(QLatin1Char(' '));
        if (tokens.size() != 4)
            continue;
        const QString& name = tokens[1];
        const QString& value = tokens[3];
        auto bad = [&] {
            *error = QStringLiteral("\"%1\" is not a valid value of %2").arg(value, name);
            return false;
        };
        // The value still carries its quotes and semicolon: the 7 characters of "6.41"; become
        // 6.41 through mid(1, 4). Exactly two parts are required, so a version with a release is
        // refused here.
        if (name == appName + QStringLiteral("Version")) {
            // "6.41";
            const QStringList parts = value.mid(1, value.size() - 3).split(QLatin1Char('.'));
            if (parts.size() != 2 || !ToInt(parts[0], &result.Version.Major) || !ToInt(parts[1], &result.Version.Minor))
                return bad();
        } else if (name == appName + QStringLiteral("Size") || name == appName + QStringLiteral("Size2")) {
            int* field = name.endsWith(QLatin1String("Size2")) ? &result.SizeOffline : &result.SizeOnline;
            if (!ToInt(value.mid(1, value.size() - 3), field))
                return bad();
        } else if (name == appName + QStringLiteral("Lts")) {
            // [["6.30.2"],["6.20.5"]];
            const QStringList pieces = value.split(QLatin1Char(']'));
            result.Lts.clear();
            // Splitting the example at each ] gives four pieces: two with a version, an empty one
            // and the semicolon. The last two are left out, so the loop runs twice; an empty list
            // [] gives two pieces and no entry.
            for (int j = 0; j < pieces.size() - 2; ++j) {
                const qsizetype first = pieces[j].indexOf(QLatin1Char('"'));
                const qsizetype second = first < 0 ? -1 : pieces[j].indexOf(QLatin1Char('"'), first + 1);
                // A piece without a pair of quotes fails the whole file instead of quietly
                // shortening the list.
                if (second < 0)
                    return bad();
                result.Lts << pieces[j].mid(first + 1, second - first - 1);
            }
        }
    }
    *info = result;
    return true;
}

TUpdateComparison CompareWithOnline(const QString& installed, const TAppInfo& online, bool ltsCheck, bool ltsFixed,
                                    const QString& appName)
{
    TUpdateComparison r;
    TVersionTriple c;
    // An installed version that cannot be parsed returns the default result, whose state is usNA.
    if (!ParseVersionTriple(installed, &c))
        return r;
    if (!ltsCheck) {
        r.OfferedVersion = online.Version.ToString();
        r.FileName = appName + QStringLiteral(".Installer.Offline-") + r.OfferedVersion + QStringLiteral(".exe");
        // The ordinary offer has no release number, so only major and minor count: an installed
        // 6.41.3 against 6.41 is no update. The offered version and file name are filled in even
        // then.
        const TVersionTriple o{online.Version.Major, online.Version.Minor, 0};
        r.State = MajorMinor(c) < MajorMinor(o) ? usUpdate : usNoUpdate;
        return r;
    }
    r.State = usNoUpdate;
    if (online.Lts.isEmpty())
        return r;
    // Fills the captured r and returns a copy of it, so each branch below can end in a single
    // return.
    auto offer = [&](const QString& entry, TUpdateStatus state) {
        r.OfferedVersion = entry;
        r.FileName = LtsFileName(appName, entry);
        r.State = state;
        return r;
    };
    // Used once both versions are known to share major and minor, so the release alone decides.
    auto release = [&](const QString& entry, const TVersionTriple& l) {
        return offer(entry, l.Release > c.Release ? usUpdate : usNoUpdate);
    };
    // Without a fixed line only the first, newest entry matters. With 6.30.2 offered, 6.20.5 is an
    // upgrade, 6.41.0 a downgrade and 6.30.1 an update.
    if (!ltsFixed) {
        TVersionTriple l;
        if (!ParseVersionTriple(online.Lts[0], &l))
            return TUpdateComparison{};
        if (MajorMinor(l) > MajorMinor(c))
            return offer(online.Lts[0], usUpgrade);
        if (Key(c) > Key(l))
            return offer(online.Lts[0], usDowngrade);
        return release(online.Lts[0], l);
    }
    // Stays on the line of the installed version while the server offers it.
    for (int i = 0; i < online.Lts.size(); ++i) {
        TVersionTriple l;
        if (!ParseVersionTriple(online.Lts[i], &l))
            return TUpdateComparison{};
        // A newer line is passed over. With 6.30.2 and 6.20.5 offered, an installed 6.20.3 skips
        // the first entry and gets 6.20.5 as an update.
        if (MajorMinor(l) > MajorMinor(c))
            continue;
        if (Key(c) > Key(l)) {
            // Being ahead of the newest entry means a downgrade. Being ahead of a later one means
            // that a newer line was already skipped, so the search goes on and may end in the
            // upgrade below: 6.20.7 is offered 6.30.2.
            if (i == 0)
                return offer(online.Lts[i], usDowngrade);
            continue;
        }
        return release(online.Lts[i], l);
    }
    // The installed line is no longer offered.
    return offer(online.Lts[0], usUpgrade);
}

bool IsUpdateDue(bool force, int check, int last, int days, int today)
{
    // With check 1, last 45000 and days 30, the check is due from day 45030 on. Any other check
    // value runs only when forced.
    return force || check == 2 || (check == 1 && today >= last + days);
}

int TodayAsDays()
{
    // Uses the local calendar date, so the number steps at local midnight.
    return static_cast<int>(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
}

TUpdateNotice UpdateNoticeFor(const TUpdateComparison& comparison, bool isLtsBuild, bool lts, bool ltsFixed,
                              const QString& appName, const QUrl& folder)
{
    TUpdateNotice n;
    n.Type = MB_OK | MB_ICONWARNING;
    switch (comparison.State) {
    case usUpdate:
        // An LTS build that does not follow the LTS list gets the other caption and keeps the
        // warning icon set above.
        if (!isLtsBuild || lts) {
            n.Caption = QStringLiteral("New version available");
            n.Type = MB_OK | MB_ICONINFORMATION;
        } else {
            n.Caption = QStringLiteral("This update is not an LST version");
        }
        break;
    case usUpgrade:
        n.Caption = ltsFixed && isLtsBuild ? QStringLiteral("Current version has reached it's end of life")
                                           : QStringLiteral("New LTS version available");
        break;
    case usDowngrade:
        n.Caption = QStringLiteral("Current version is not a LTS version");
        break;
    default:
        n.Caption = QStringLiteral("Update");
        n.Text = QStringLiteral("No update available");
        n.Type = MB_OK | MB_ICONINFORMATION;
        return n;
    }
    // The three-argument arg fills all places in one pass, so a percent sequence inside the
    // folder's URL is not taken for a place marker.
    n.Text = QStringLiteral("%1 %2 is available.\rGet it from %3").arg(appName, comparison.OfferedVersion,
                                                                         folder.toDisplayString());
    return n;
}

QString UpdateCheckFailedText()
{
    return QStringLiteral("The update check failed: the answer of the update server could not be read.\r"
                          "The update server is set under %1, \"Update server\".\r"
                          "The event log holds the details.")
        .arg(QLatin1String(ServerSettingsPlace));
}

TUpdateCheck::TUpdateCheck(const QUrl& server, QObject* parent)
    : QObject(parent), FServer(server), FManager(new QNetworkAccessManager(this))
{
    const QString app = ApplicationName(ApplicationType());
    // The trailing slash matters: without it, resolving the file name in Start would replace the
    // application folder instead of going below it.
    FFolder = FServer.resolved(QUrl(QStringLiteral("updates/") + app + QLatin1Char('/')));
}

TUpdateCheck::~TUpdateCheck()
{
    // Disconnected first, because abort emits finished at once and would call OnReplyFinished on
    // an object being destroyed.
    if (FReply) {
        FReply->disconnect(this);
        FReply->abort();
    }
}

void TUpdateCheck::Start()
{
    const QUrl url = FFolder.resolved(QUrl(ApplicationName(ApplicationType()) + QStringLiteral(".js")));
    if (!IsAllowedDownloadUrl(url, FServer)) {
        EventLog::RegisterEvent(QStringLiteral("Update check: %1 is not on the update server").arg(url.toDisplayString()));
        // Queued, so Done runs after Start has returned and the caller of CheckForUpdates has had
        // the chance to connect to Finished.
        QMetaObject::invokeMethod(this, [this] { Done(false); }, Qt::QueuedConnection);
        return;
    }
    FReply = GetFromUpdateServer(FManager, url, FServer, VersionFileTimeoutMs, QStringLiteral("Update check"));
    connect(FReply, &QNetworkReply::finished, this, &TUpdateCheck::OnReplyFinished);
}

void TUpdateCheck::OnReplyFinished()
{
    QNetworkReply* reply = FReply;
    // Cleared first, so that End and the destructor no longer touch this reply. deleteLater keeps
    // it usable until control returns to the event loop.
    FReply = nullptr;
    reply->deleteLater();
    const QString url = reply->url().toDisplayString();
    if (reply->error() != QNetworkReply::NoError) {
        EventLog::RegisterEvent(QStringLiteral("Update check: %1: %2").arg(url, reply->errorString()));
        Done(false);
        return;
    }
    const QString app = ApplicationName(ApplicationType());
    TAppInfo info;
    QString error;
    // ReadAppInfo fills error only for a bad value. When it succeeds but the version or a size is
    // missing, error is empty and the general text is logged.
    if (!ReadAppInfo(reply->readAll(), app, &info, &error) || !info.IsValid()) {
        EventLog::RegisterEvent(QStringLiteral("Update check: %1: %2")
                                    .arg(url, error.isEmpty() ? QStringLiteral("not a valid version file") : error));
        Done(false);
        return;
    }
    const QSettings settings(QStringLiteral("Veltara"), app);
    // An LTS build follows the LTS list unless the setting says otherwise; any other build does so
    // only when it is set.
    const bool lts = settings.value(QStringLiteral("Update/LTS"), IsLtsBuild()).toBool();
    const bool ltsFixed = settings.value(QStringLiteral("Update/LTSFixed"), false).toBool();
    FResult = CompareWithOnline(::ApplicationVersion(), info, lts, ltsFixed, app);
    if (FResult.State == usNA) {
        // A version of the long-term-support list that is no version.
        EventLog::RegisterEvent(QStringLiteral("Update check: %1: a version offered is not a valid version").arg(url));
        Done(false);
        return;
    }
    if (IsOffered(FResult)) {
        FNotice = UpdateNoticeFor(FResult, IsLtsBuild(), lts, ltsFixed, app, FFolder);
        EventLog::RegisterEvent(QStringLiteral("Update check: %1 %2 offered").arg(app, FResult.OfferedVersion));
    }
    Done(true);
}

void TUpdateCheck::Done(bool readOk)
{
    // The queued call from Start can still arrive after End; it must then neither write the date
    // nor tell anything.
    if (FEnded)
        return;
    if (!readOk)
        FResult = TUpdateComparison{};
    // The date is written after a failure too, so a check that runs every so many days waits the
    // full interval before it tries again.
    QSettings settings(QStringLiteral("Veltara"), ApplicationName(ApplicationType()));
    ChangeSettingsLogged(settings,
                         [](QSettings& ASettings) { ASettings.setValue(QStringLiteral("Update/Last"), TodayAsDays()); });
    // Told when no other question of the start-up is open (a check at
    // start-up answers while the connection wizard question may still be up).
    // "No update available" only when the server's answer was read: a
    // failure says so, and under a caption of its own, so its box stays
    // until dismissed instead of closing itself as the "Update" notice does.
    const TUpdateNotice notice =
        !readOk              ? TUpdateNotice{QStringLiteral("Update check failed"), UpdateCheckFailedText(),
                                MB_OK | MB_ICONWARNING}
        : IsOffered(FResult) ? FNotice
                             : TUpdateNotice{QStringLiteral("Update"), QStringLiteral("No update available"),
                                             MB_OK | MB_ICONINFORMATION};
    AskInTurn(this, [this, notice] {
        // Ended while it waited for its turn: nothing is told any more.
        if (FEnded)
            return;
        // Set before the box opens: from here on End returns at once, and Finished is emitted only
        // once, below.
        FTelling = true;
        ThreadSafeMessageBox(notice.Caption, notice.Text, notice.Type | MB_SETFOREGROUND);
        // Emptied before Finished is emitted, so a slot connected to it may already start a new
        // check.
        runningCheck() = nullptr;
        emit Finished();
        deleteLater();
    });
}

TUpdateCheck* CheckForUpdates(bool AForce, QObject* owner)
{
    if (runningCheck()) {
        // The user asked while the start-up check still waits for the
        // server: that check's answer is the one to come.
        if (AForce)
            ThreadSafeMessageBox(QStringLiteral("Check for Updates"),
                                 QStringLiteral("An update check is already running.\r"
                                                "Its answer follows when the update server has replied."),
                                 MB_OK | MB_ICONINFORMATION);
        return nullptr;
    }
    const QSettings settings(QStringLiteral("Veltara"), ApplicationName(ApplicationType()));
    const int policy = settings.value(QStringLiteral("Update/Check"), 2).toInt();
    const int last = settings.value(QStringLiteral("Update/Last"), 0).toInt();
    const int days = settings.value(QStringLiteral("Update/Days"), 30).toInt();
    // Missing settings mean policy 2, so a check is due at each start until the user chooses
    // otherwise.
    if (!IsUpdateDue(AForce, policy, last, days, TodayAsDays()))
        return nullptr;
    const QString setting = UpdateServerSetting();
    const QUrl server = UpdateServerUrl(setting);
    if (server.isEmpty()) {
        // Without a server nothing is fetched; only a user who asked hears why.
        if (AForce)
            ThreadSafeMessageBox(QStringLiteral("Check for Updates"), UpdateServerProblem(setting),
                                 MB_OK | MB_ICONINFORMATION);
        return nullptr;
    }
    auto* check = new TUpdateCheck(server, owner);
    // Registered before Start, so IsUpdateRunning is true from the first step on.
    runningCheck() = check;
    check->Start();
    return check;
}

bool IsUpdateRunning()
{
    return !runningCheck().isNull();
}

void TUpdateCheck::End()
{
    // The order counts: while the box is up, FEnded stays false and the lambda in Done finishes
    // the check. Otherwise exchange marks the end, and a second call stops here.
    if (FTelling || std::exchange(FEnded, true))
        return;
    if (FReply) {
        QNetworkReply* reply = std::exchange(FReply, nullptr);
        // As in the destructor, disconnecting comes before abort; otherwise the abort would be
        // reported as a failed check.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (runningCheck() == this)
        runningCheck() = nullptr;
    emit Finished();
    // Not at once: the end may come from inside one of its own steps.
    deleteLater();
}

void EndUpdateCheck()
{
    if (TUpdateCheck* check = runningCheck())
        check->End();
}
