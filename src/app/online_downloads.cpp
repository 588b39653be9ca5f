/*
 * Fetches the program's filter and manual archives from the configured update server and unpacks
 * them into the program folder. A download object works through a list of steps, one request at a
 * time: a step with a version file first reads the server's version line and may ask the user,
 * then loads the archive into a temporary file and unpacks it. Replies of both stages arrive in
 * OnReplyFinished, which tells them apart by whether FFile exists. A failed step is logged and
 * collected, and the next one still runs. Finished follows the last step, whether or not a step
 * failed.
 */
#include "app/online_downloads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <filesystem>
#include <zip.h>

#include "app/questions_in_turn.h"
#include "foundation/event_log.h"
#include "foundation/message_box.h"
#include "foundation/part_file_write.h"
#include "foundation/program_end.h"
#include "foundation/program_folder.h"

namespace {

bool IsWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Takes exactly three non-negative whole numbers: "4.12.3" gives 4, 12 and 3, while "4.12" and
// "4.12.x" are refused. After a refusal the array may be partly filled and must not be read.
bool ParseVersion(const QString& text, int parts[3])
{
    const QStringList fields = text.trimmed().split(QLatin1Char('.'));
    if (fields.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        parts[i] = fields[i].trimmed().toInt(&ok);
        if (!ok || parts[i] < 0)
            return false;
    }
    return true;
}

QString FirstLine(const QByteArray& bytes)
{
    QString text = QString::fromLatin1(bytes);
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    if (end >= 0)
        text.truncate(end);
    // Trimming also drops the carriage return of a CRLF line end. Empty input gives an empty
    // string, which ParseVersion refuses.
    return text.trimmed();
}

QString ZipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text belongs to the error object, so it is copied before zip_error_fini releases it.
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Extracts one entry whole into a new file.
bool ExtractEntry(zip_t* archive, zip_uint64_t index, const QString& path, QString* error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of %1").arg(path);
        return false;
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
        return false;
    }
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (!entry) {
        *error = QString::fromUtf8(zip_strerror(archive));
        return false;
    }
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        // The check sum is tested when the entry's end is read.
        const zip_int64_t n = zip_fread(entry, buffer, sizeof buffer);
        if (n < 0) {
            *error = QString::fromUtf8(zip_file_strerror(entry));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!WriteWhole(out, buffer, n)) {
            *error = QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
            ok = false;
            break;
        }
    }
    zip_fclose(entry);
    // Buffered bytes may fail to reach the disk only at the flush or the close, so both are
    // checked before the entry counts as extracted.
    if (ok && !out.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
        ok = false;
    }
    out.close();
    if (ok && out.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
        ok = false;
    }
    return ok;
}

// Looks only at files directly in the folder; subfolders and files with other extensions stay.
void RemoveFilterFiles(const QString& folder)
{
    // The filters of the new archive replace all earlier ones.
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files))
        if (name.endsWith(QLatin1String(".HRF"), Qt::CaseInsensitive))
            dir.remove(name);
}

}  // namespace

// An empty URL is the one sign of refusal, for a blank setting, another scheme, a missing host or
// an address that carries a user name or password. Callers test isEmpty().
QUrl UpdateServerUrl(const QString& setting)
{
    const QString text = setting.trimmed();
    if (text.isEmpty())
        return {};
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !IsWebScheme(url.scheme().toLower()) || url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    url.setQuery(QString());
    url.setFragment(QString());
    QString path = url.path();
    // The closing slash makes resolved() keep the last folder: with the path "/a/", "updates/x"
    // becomes "/a/updates/x", but with "/a" it would become "/updates/x".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path);
    return url;
}

QString UpdateServerSetting()
{
    const QSettings settings(QStringLiteral("Veltara"), ApplicationName(ApplicationType()));
    return settings.value(QLatin1String(UpdateServerSettingKey)).toString();
}

// Returns an empty string when the setting is usable, otherwise a text for the user that ends with
// the place of the setting.
QString UpdateServerProblem(const QString& setting)
{
    const QString where = QStringLiteral("\rThe update server is set under %1.").arg(QLatin1String(ServerSettingsPlace));
    if (setting.trimmed().isEmpty())
        return QStringLiteral("No update server is set.") + where;
    if (UpdateServerUrl(setting).isEmpty())
        return QStringLiteral("The update server \"%1\" is not an http or https address.").arg(setting.trimmed()) +
               where;
    return QString();
}

// Applied both to the first address of a request and to each redirect target. An address that
// names no port yields -1, so one with ":8080" does not match a server set without a port.
bool IsAllowedDownloadUrl(const QUrl& url, const QUrl& server)
{
    return url.isValid() && server.isValid() && IsWebScheme(url.scheme().toLower()) && url.userInfo().isEmpty() &&
           url.host().compare(server.host(), Qt::CaseInsensitive) == 0 && url.port(-1) == server.port(-1);
}

// Turns an archive entry's name into a relative path with forward slashes, or an empty string when
// it is refused. ".\Filters\\x.hrf" becomes "Filters/x.hrf"; "/x", "C:x" and "a/../x" are refused,
// the last one although it would stay inside the folder.
QString SafeArchiveEntryPath(const QString& entryName)
{
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return {};
    if (name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter())
        return {};
    QStringList kept;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return {};
        if (part != QLatin1String("."))
            kept << part;
    }
    return kept.join(QLatin1Char('/'));
}

QNetworkReply* GetFromUpdateServer(QNetworkAccessManager* manager, const QUrl& url, const QUrl& server,
                                   int timeoutMs, const QString& logPrefix)
{
    QNetworkRequest request(url);
    // With this policy a redirect waits until redirectAllowed is emitted, so the handler below
    // decides on each target before it is requested. A refused one aborts the reply, which then
    // finishes with an error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager->get(request);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, server, logPrefix](const QUrl& target) {
        if (IsAllowedDownloadUrl(target, server)) {
            emit reply->redirectAllowed();
        } else {
            EventLog::RegisterEvent(
                QStringLiteral("%1: redirect to %2 refused").arg(logPrefix, target.toDisplayString()));
            reply->abort();
        }
    });
    return reply;
}

// False means either "not newer" or "not readable", and only ok tells them apart. With 2.0.0 here
// and 1.9.0 online the result is true, because the middle number rose from 0 to 9; equal versions
// give false.
bool IsNewerVersion(const QString& online, const QString& local, bool* ok)
{
    int a[3], b[3];
    const bool valid = ParseVersion(online, a) && ParseVersion(local, b);
    if (ok)
        *ok = valid;
    if (!valid)
        return false;
    // Each number by itself: the server decides which files are current, so
    // any number that went up (even below a lower major) means new files.
    return b[2] < a[2] || b[1] < a[1] || b[0] < a[0];
}

// Works in two phases: all entries are extracted into a staging folder, then moved to the target
// one by one. An error in the first phase leaves existing target files as they were; one in the
// second leaves those already moved, listed in Extracted.
TUnpackResult UnpackZipArchive(const QString& zipFile, const QString& targetDir, const TUnpackOptions& options)
{
    TUnpackResult result;
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        result.Error = QStringLiteral("The archive %1 cannot be opened: %2").arg(zipFile, ZipErrorText(code));
        return result;
    }
    // The archive is only read, so zip_discard closes it without trying to write anything, on
    // every return path.
    const std::unique_ptr<zip_t, void (*)(zip_t*)> closer(archive, zip_discard);

    const QString stagingParent = options.StagingFolder.isEmpty() ? targetDir : options.StagingFolder;
    QDir().mkpath(stagingParent);
    // The staging folder should be on the same file system as the target, since the moves below
    // are plain renames. It is removed with its remaining contents when the function returns.
    QTemporaryDir staging(stagingParent + QStringLiteral("/.unpack-XXXXXX"));
    if (!staging.isValid()) {
        result.Error = QStringLiteral("No temporary folder in %1: %2").arg(stagingParent, staging.errorString());
        return result;
    }

    QStringList staged;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        QString path = SafeArchiveEntryPath(name);
        // A refused entry does not fail the archive. Its name goes into Refused and the other
        // entries are still unpacked.
        if (path.isEmpty()) {
            result.Refused << name;
            continue;
        }
        // The test needs the raw name, because the cleaned path has lost its closing slash.
        if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')))
            continue;  // folders are made for the files they hold
        // Only the first folder is respelled: "filters/a.hrf" becomes "Filters/a.hrf", so that
        // file systems that distinguish case do not get a second folder. A file at the top level
        // has no slash and keeps its name.
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        if (slash > 0)
            for (const QString& spelling : options.FolderSpellings)
                if (path.left(slash).compare(spelling, Qt::CaseInsensitive) == 0)
                    path.replace(0, slash, spelling);
        QString error;
        if (!ExtractEntry(archive, static_cast<zip_uint64_t>(i), staging.filePath(path), &error)) {
            result.Error = QStringLiteral("The archive %1 cannot be unpacked (%2): %3").arg(zipFile, name, error);
            return result;
        }
        // Two entries can end up with the same path. The later one has then overwritten the
        // earlier in staging, and listing the path twice would make the second rename fail for
        // want of its source.
        if (!staged.contains(path))
            staged << path;
    }

    // Prepare may delete the old files, so it runs only after every accepted entry has been
    // extracted with its check sum tested.
    if (options.Prepare)
        options.Prepare();
    for (const QString& path : staged) {
        const QString target = QDir(targetDir).filePath(path);
        QDir().mkpath(QFileInfo(target).absolutePath());
        std::error_code ec;
        // One rename: an existing file is replaced whole or not at all.
        std::filesystem::rename(QFile::encodeName(staging.filePath(path)).toStdString(),
                                QFile::encodeName(target).toStdString(), ec);
        if (ec) {
            result.Error = QStringLiteral("%1 cannot be written: %2").arg(target, QString::fromStdString(ec.message()));
            return result;
        }
        result.Extracted << path;
    }
    result.Ok = true;
    return result;
}

TOnlineDownloads::TOnlineDownloads(const QString& programFolder, const QUrl& server, TApplicationType applicationType,
                                   QObject* parent)
    : QObject(parent), FProgramFolder(programFolder), FServer(server), FManager(new QNetworkAccessManager(this))
{
    // Other application types get no steps, and Start() then goes straight to Finished. The
    // filters have no version file, so they are fetched on every run; the manuals are compared
    // first.
    if (applicationType == atOrbanel) {
        FSteps.append({QStringLiteral("updates/filters/"), QStringLiteral("filters.zip"), QString(),
                       FProgramFolder, false});
        FSteps.append({QStringLiteral("updates/orbanel/NewHelpFiles/"), QStringLiteral("hlp.zip"),
                       QStringLiteral("LastHelpFileUpdate.txt"), FProgramFolder + QStringLiteral("/Hlp"), true});
    }
}

TOnlineDownloads::~TOnlineDownloads()
{
    if (FReply) {
        // Aborting emits finished, which would call OnReplyFinished on an object being destroyed,
        // so the connections to this object are cut first.
        FReply->disconnect(this);
        FReply->abort();
    }
}

void TOnlineDownloads::Start()
{
    // NextStep increments before it reads the index, so -1 makes it begin with step 0.
    FIndex = -1;
    FFinished = false;
    FErrors.clear();
    NextStep();
}

// Fetches the manuals without comparing versions or asking. The step list itself is reduced to the
// forced manual steps, so a later Start() on the same object handles only those.
void TOnlineDownloads::StartHelpFiles()
{
    QList<TStep> manuals;
    for (TStep step : FSteps)
        if (step.ReplaceFolder) {
            step.Forced = true;
            manuals << step;
        }
    FSteps = manuals;
    Start();
}

void TOnlineDownloads::NextStep()
{
    // Resetting FFile deletes the previous temporary archive and also marks the new step as being
    // in its version stage.
    FFile.reset();
    FBody.clear();
    FOnlineVersion.clear();
    if (++FIndex >= FSteps.size()) {
        FFinished = true;
        // With an empty list, or when the last requests fail before they are sent, this is emitted
        // while Start() is still running, so receivers must be connected beforehand.
        emit Finished();
        return;
    }
    if (FSteps[FIndex].VersionFile.isEmpty())
        FetchArchive();
    else
        FetchVersion();
}

void TOnlineDownloads::FetchVersion()
{
    const TStep& step = FSteps[FIndex];
    Get(FServer.resolved(QUrl(step.Folder + step.VersionFile)), false);
}

void TOnlineDownloads::FetchArchive()
{
    const TStep& step = FSteps[FIndex];
    // Downloaded beside the program under a temporary name: an interrupted
    // download leaves nothing behind.
    FFile = std::make_unique<QTemporaryFile>(FProgramFolder + QStringLiteral("/.download-XXXXXX.zip"));
    if (!FFile->open()) {
        Fail(QStringLiteral("%1: no temporary file in %2: %3").arg(step.Archive, FProgramFolder, FFile->errorString()));
        return;
    }
    Get(FServer.resolved(QUrl(step.Folder + step.Archive)), true);
}

void TOnlineDownloads::Get(const QUrl& url, bool toFile)
{
    if (!IsAllowedDownloadUrl(url, FServer)) {
        Fail(QStringLiteral("%1 is not on the update server").arg(url.toDisplayString()));
        return;
    }
    // The 60000 ms limit applies to a transfer that makes no progress, so a large archive may take
    // longer in total.
    FReply = GetFromUpdateServer(FManager, url, FServer, 60000, QStringLiteral("Online download"));
    QNetworkReply* reply = FReply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, toFile] {
        // Data is taken as it arrives, so an archive goes to disk without being held whole in
        // memory. If a write fails, the abort makes the reply finish with an error, and
        // OnReplyFinished fails the step.
        const QByteArray bytes = reply->readAll();
        if (!toFile)
            FBody += bytes;
        else if (FFile && !WriteWhole(*FFile, bytes))
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, &TOnlineDownloads::OnReplyFinished);
}

void TOnlineDownloads::OnReplyFinished()
{
    QNetworkReply* reply = FReply;
    // Cleared before anything else, because the code below may start the next request, which sets
    // FReply again. The reply is the sender of this signal and is still read here, so it is
    // deleted later.
    FReply = nullptr;
    reply->deleteLater();
    const TStep step = FSteps[FIndex];
    const QString url = reply->url().toDisplayString();
    if (!FFile && step.Forced) {
        // The manuals are fetched in any case; a version line that cannot be
        // read is only not noted.
        const bool read = reply->error() == QNetworkReply::NoError &&
                          reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
        FOnlineVersion = read ? FirstLine(FBody + reply->readAll()) : QString();
        int parts[3];
        if (!ParseVersion(FOnlineVersion, parts)) {
            EventLog::RegisterEvent(QStringLiteral("Online download: %1: no version line to note").arg(url));
            FOnlineVersion.clear();
        }
        FetchArchive();
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        Fail(QStringLiteral("%1: %2").arg(url, reply->errorString()));
        return;
    }
    // A reply can finish without a network error and still carry another status, such as 204, so
    // 200 is required explicitly.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        Fail(QStringLiteral("%1: HTTP status %2")
                 .arg(url, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toString()));
        return;
    }

    if (!FFile) {
        // The server's version line.
        FOnlineVersion = FirstLine(FBody + reply->readAll());
        const QString localFile = FProgramFolder + QLatin1Char('/') + step.VersionFile;
        bool newer = true;
        // Without a local note any readable server version counts as newer. A local note that
        // cannot be opened or parsed fails the step instead.
        if (QFile::exists(localFile)) {
            QFile f(localFile);
            const QString local = f.open(QIODevice::ReadOnly) ? FirstLine(f.readAll()) : QString();
            bool ok = false;
            newer = IsNewerVersion(FOnlineVersion, local, &ok);
            if (!ok) {
                Fail(QStringLiteral("%1: version line \"%2\" or local \"%3\" is not major.minor.release")
                         .arg(url, FOnlineVersion, local));
                return;
            }
        } else {
            int parts[3];
            if (!ParseVersion(FOnlineVersion, parts)) {
                Fail(QStringLiteral("%1: version line \"%2\" is not major.minor.release").arg(url, FOnlineVersion));
                return;
            }
        }
        if (!newer) {
            NextStep();
            return;
        }
        // Without a callback the newer manuals are fetched unasked.
        if (!ConfirmHelpDownload) {
            FetchArchive();
            return;
        }
        // The answer may come later: the question waits its turn.
        QPointer<TOnlineDownloads> self(this);
        // The object may be gone by the time the answer comes, hence the guarded pointer. No
        // request runs meanwhile, and the answer is what moves the sequence on, so the callback
        // must call back exactly once.
        ConfirmHelpDownload([self, versionFile = step.VersionFile](bool AYes) {
            if (!self)
                return;
            if (AYes) {
                self->FetchArchive();
                return;
            }
            // Declined manuals are not offered again: their version is noted.
            // A question closed by the program's end was not declined.
            if (!ProgramEndUnderWay())
                self->NoteOnlineVersion(versionFile);
            self->NextStep();
        });
        return;
    }

    const QByteArray rest = reply->readAll();
    // Writes the bytes that arrived after the last readyRead. The flush brings a write error to
    // light before the archive is opened by its name.
    if (!WriteWhole(*FFile, rest) || !FFile->flush()) {
        Fail(QStringLiteral("%1: %2").arg(FFile->fileName(), FFile->errorString()));
        return;
    }
    FFile->close();
    TUnpackOptions options;
    // Staging inside the step's target would not work for the manuals: Prepare removes that whole
    // folder, and the staged files would go with it.
    options.StagingFolder = FProgramFolder;
    if (step.ReplaceFolder) {
        options.Prepare = [target = step.Target] { QDir(target).removeRecursively(); };
    } else {
        const QString filters = FProgramFolder + QStringLiteral("/Filters");
        options.Prepare = [filters] { RemoveFilterFiles(filters); };
        options.FolderSpellings = {QStringLiteral("Filters")};
    }
    const TUnpackResult unpacked = UnpackZipArchive(FFile->fileName(), step.Target, options);
    for (const QString& name : unpacked.Refused)
        EventLog::RegisterEvent(QStringLiteral("Online download: %1: unsafe entry \"%2\" skipped").arg(url, name));
    if (!unpacked.Ok) {
        Fail(unpacked.Error);
        return;
    }
    // Noted only now, so that a failed download is tried again.
    if (!step.VersionFile.isEmpty() && !FOnlineVersion.isEmpty())
        NoteOnlineVersion(step.VersionFile);
    EventLog::RegisterEvent(
        QStringLiteral("Online download: %1 unpacked (%2 files)").arg(url).arg(unpacked.Extracted.size()));
    NextStep();
}

// A failed write is only logged. The old note, or none, then remains, so the manuals are offered
// again on a later run.
void TOnlineDownloads::NoteOnlineVersion(const QString& AVersionFile)
{
    const QString path = FProgramFolder + QLatin1Char('/') + AVersionFile;
    QString reason;
    if (!WriteFileWhole(path, (FOnlineVersion + QStringLiteral("\r\n")).toLatin1(), &reason))
        EventLog::RegisterEvent(QStringLiteral("Online download: %1 cannot be written: %2").arg(path, reason));
}

// Ends the current step and moves on at once, so callers must return right after it: FIndex, FFile
// and FBody already belong to the next step.
void TOnlineDownloads::Fail(const QString& what)
{
    EventLog::RegisterEvent(QStringLiteral("Online download failed: ") + what);
    FErrors << what;
    NextStep();
}

// A null result has two meanings: with an empty error no server is set, with a text the setting is
// unusable. The caller has to start the returned object itself.
TOnlineDownloads* CreateOnlineDownloads(QObject* owner, QString* error)
{
    const QString setting = UpdateServerSetting();
    error->clear();
    if (setting.trimmed().isEmpty())
        return nullptr;
    const QUrl server = UpdateServerUrl(setting);
    if (server.isEmpty()) {
        *error = QStringLiteral("The update server \"%1\" is not an http or https address").arg(setting);
        return nullptr;
    }
    return new TOnlineDownloads(ProgramFolder(), server, ApplicationType(), owner);
}

TOnlineDownloads* StartOnlineDownloads(QObject* owner)
{
    QString error;
    auto* downloads = CreateOnlineDownloads(owner, &error);
    if (!downloads) {
        // No server set is the ordinary case: nothing to note.
        if (!error.isEmpty())
            EventLog::RegisterEvent(QStringLiteral("Online download: ") + error);
        return nullptr;
    }
    // Asked in turn with the other questions of the start-up.
    downloads->ConfirmHelpDownload = [downloads](const std::function<void(bool)>& AAnswer) {
        AskInTurn(downloads, [AAnswer] {
            AAnswer(ThreadSafeMessageBox(QStringLiteral("Manual Update"),
                                         QStringLiteral("There are new help manuals available. Do you want to download?"),
                                         MB_OKCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND) == IDOK);
        });
    };
    // Connected before Start(), which can emit Finished before it returns. Deletion waits for the
    // event loop, so the pointer returned here is still valid then, but a caller that keeps it
    // must expect the object to delete itself.
    QObject::connect(downloads, &TOnlineDownloads::Finished, downloads, &QObject::deleteLater);
    downloads->Start();
    return downloads;
}
