/*
 * Logs misuse of the link and, when keeping is switched on, collects the reports in one
 * process-wide record. Reporters append under a lock, and the Take functions hand over a list and
 * empty it under the same lock.
 */
#include "foundation/unheld_link_use.h"

#include <atomic>
#include <mutex>

#include "foundation/event_log.h"

namespace {

// A run that goes wrong on every byte must not grow without bound.
constexpr int MaxKept = 50;

// The lock guards the lists and the dropped count; kept is atomic so that reporters can test it
// without locking.
struct TUnheldLinkUses {
    std::atomic<bool> kept{false};
    std::mutex lock;
    QStringList uses;
    int dropped = 0;
    QStringList nested;
};

TUnheldLinkUses& unheldUses()
{
    // Built on first use, which C++ makes thread-safe, so the first report may come from any
    // thread.
    static TUnheldLinkUses s;
    return s;
}

}  // namespace

void ReportUnheldLinkUse(const QString& AWhat)
{
    if (EventLog::DebugEnabled())
        EventLog::RegisterEvent(QStringLiteral("Link used while no job held it: ") + AWhat);
    TUnheldLinkUses& s = unheldUses();
    if (!s.kept.load())
        return;
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.uses.size() < MaxKept)
        s.uses << AWhat;
    else
        ++s.dropped;
}

void SetUnheldLinkUsesKept(bool AKept)
{
    unheldUses().kept = AKept;
}

QStringList TakeUnheldLinkUses()
{
    TUnheldLinkUses& s = unheldUses();
    std::lock_guard<std::mutex> lock(s.lock);
    QStringList uses = std::move(s.uses);
    // A moved-from list has no guaranteed content, so it is emptied explicitly.
    s.uses.clear();
    // With 53 reports the result holds the first 50 and then "3 more".
    if (s.dropped > 0)
        uses << QStringLiteral("%1 more").arg(s.dropped);
    s.dropped = 0;
    return uses;
}

void ReportNestedLinkHold(const QString& AWhat)
{
    if (EventLog::DebugEnabled())
        EventLog::RegisterEvent(QStringLiteral("Link held for ") + AWhat);
    TUnheldLinkUses& s = unheldUses();
    if (!s.kept.load())
        return;
    std::lock_guard<std::mutex> lock(s.lock);
    // Nested holds past the limit are left out without being counted.
    if (s.nested.size() < MaxKept)
        s.nested << AWhat;
}

QStringList TakeNestedLinkHolds()
{
    TUnheldLinkUses& s = unheldUses();
    std::lock_guard<std::mutex> lock(s.lock);
    QStringList nested = std::move(s.nested);
    s.nested.clear();
    return nested;
}
