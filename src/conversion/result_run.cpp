#include "conversion/result_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

#include "conversion/conversion_text_file.h"
#include "foundation/event_log.h"
#include "foundation/text_codec.h"

namespace {

// The run of this moment. The conversion may run on a worker thread while
// the run that holds it was made on the main thread: one pointer for all.
std::atomic<TResultRun*>& current()
{
    static std::atomic<TResultRun*> run{nullptr};
    return run;
}

// A free name beside ATarget for its earlier bytes.
QString KeptPathOf(const QString& ATarget)
{
    QString path = ATarget + QStringLiteral(".kept");
    for (int n = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = ATarget + QStringLiteral(".kept") + QString::number(n);
    return path;
}

QString Normal(const QString& APath)
{
    return QDir::cleanPath(QFileInfo(APath).absoluteFilePath());
}

}  // namespace

TResultRun::TResultRun()
{
    FOuter = current().load();
    if (!FOuter)
        current().store(this);
}

TResultRun::~TResultRun()
{
    if (!Owner())
        return;
    if (!FStood)
        Undo();
    current().store(nullptr);
}

TResultRun* TResultRun::Current()
{
    return current().load();
}

TResultRun::TKept* TResultRun::Find(const QString& ATarget)
{
    for (TKept& k : Root()->FState.Files)
        if (k.Target == ATarget)
            return &k;
    return nullptr;
}

void TResultRun::Keep(const QString& APath)
{
    const QString target = Normal(APath);
    if (Find(target))
        return;
    TKept kept{target, QString()};
    if (QFileInfo(target).isDir())
        throw EFileError(QStringLiteral("%1 cannot be written: a folder is in its place").arg(target));
    if (QFileInfo::exists(target)) {
        kept.Earlier = KeptPathOf(target);
        // A copy: the file stays readable where it is until it is written.
        if (!QFile::copy(target, kept.Earlier))
            throw EFileError(QStringLiteral("Cannot keep %1 while it is converted again").arg(target));
    }
    Root()->FState.Files.push_back(kept);
}

void TResultRun::KeepFolder(const QString& AFolder)
{
    // The parts of the path that are not there yet, outermost first.
    QStringList missing;
    for (QString folder = Normal(AFolder); !QFileInfo::exists(folder); folder = QFileInfo(folder).path()) {
        missing.prepend(folder);
        if (QFileInfo(folder).path() == folder)
            break;
    }
    for (const QString& folder : missing)
        Root()->FState.Folders.push_back(folder);
}

void TResultRun::Replace(const QString& ATemporary, const QString& APath)
{
    const QString target = Normal(APath);
    if (Find(target) || !QFileInfo::exists(target)) {
        if (!Find(target))
            Root()->FState.Files.push_back({target, QString()});
        ReplaceFile(ATemporary, target);
        return;
    }
    // The earlier file is moved aside, not copied: a large result costs no
    // second write.
    const QString earlier = KeptPathOf(target);
    ReplaceFile(target, earlier);
    try {
        ReplaceFile(ATemporary, target);
    } catch (...) {
        ReplaceFile(earlier, target);
        throw;
    }
    Root()->FState.Files.push_back({target, earlier});
}

void TResultRun::AfterStand(std::function<void()> AWork)
{
    Root()->FState.AfterStand.push_back(std::move(AWork));
}

void TResultRun::Stand()
{
    if (!Owner() || FStood || FUndone)
        return;
    FStood = true;
    for (const TKept& k : FState.Files)
        if (!k.Earlier.isEmpty())
            QFile::remove(k.Earlier);
    FState.Files.clear();
    FState.Folders.clear();
    const std::vector<std::function<void()>> work = std::move(FState.AfterStand);
    FState.AfterStand.clear();
    for (const std::function<void()>& w : work)
        w();
}

void TResultRun::Undo()
{
    if (!Owner() || FStood || FUndone)
        return;
    FUndone = true;
    // Later writes first: a file written twice gets its first earlier bytes back.
    for (auto it = FState.Files.rbegin(); it != FState.Files.rend(); ++it) {
        try {
            if (it->Earlier.isEmpty()) {
                if (QFileInfo::exists(it->Target) && !QFile::remove(it->Target))
                    EventLog::RegisterEvent(QStringLiteral("Cannot remove %1 of a run that failed").arg(it->Target));
            } else {
                ReplaceFile(it->Earlier, it->Target);
            }
        } catch (const EFileError& e) {
            EventLog::RegisterEvent(e.Message());
        }
    }
    for (auto it = FState.Folders.rbegin(); it != FState.Folders.rend(); ++it)
        QDir().rmdir(*it);
    FState = TState();
}

void PutResultInPlace(const QString& ATemporary, const QString& ATarget)
{
    if (TResultRun* run = TResultRun::Current())
        run->Replace(ATemporary, ATarget);
    else
        ReplaceFile(ATemporary, ATarget);
}
