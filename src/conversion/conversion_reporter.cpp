/*
 * Routes a conversion's progress counts, messages and errors to whichever reporter is current,
 * falling back to a default one that opens message boxes. A scope object swaps the current
 * reporter and puts the previous one back when it ends. Notices can also be queued under a lock
 * and passed on later in the order they came.
 */
#include "conversion/conversion_reporter.h"

#include "conversion/result_run.h"
#include "foundation/message_box.h"
#include "foundation/progress.h"

namespace {

// The stop-icon box the converters use, brought to the foreground.
constexpr int ErrorBoxType = MB_ICONERROR | MB_SETFOREGROUND;
constexpr int InformationBoxType = MB_ICONINFORMATION | MB_SETFOREGROUND;

struct TReporterOwner {
    std::function<void(int)> WorkingProgress;
    IConversionReporter* Current = nullptr;
};

TReporterOwner& owner()
{
    static TReporterOwner o;
    return o;
}

}  // namespace

void TDefaultConversionReporter::Progress(int ACount)
{
    // Both the flag and an installed handler are needed; with either missing, the count goes to
    // the main form's line update.
    if (FShowWorkingForm && ConvertWorkingProgressHandler())
        ConvertWorkingProgressHandler()(ACount);
    else
        MF().ExecuteUpdLine(ACount);
}

void TDefaultConversionReporter::Message(const QString& ACaption, const QString& AText)
{
    ThreadSafeMessageBox(ACaption, AText, InformationBoxType, true);
}

void TDefaultConversionReporter::Error(const QString& ACaption, const QString& AText)
{
    ThreadSafeMessageBox(ACaption, AText, ErrorBoxType, true);
}

std::function<void(int)>& ConvertWorkingProgressHandler()
{
    return owner().WorkingProgress;
}

IConversionReporter& ConversionReporter()
{
    static TDefaultConversionReporter fallback(false);
    // A null reporter selects the fallback, so a scope opened with nullptr brings the default back
    // until it ends.
    return owner().Current ? *owner().Current : fallback;
}

TScopedConversionReporter::TScopedConversionReporter(IConversionReporter* AReporter)
    : FPrevious(owner().Current)
{
    owner().Current = AReporter;
}

TScopedConversionReporter::~TScopedConversionReporter()
{
    // Scopes must end in reverse order of creation, or a stale pointer is put back.
    owner().Current = FPrevious;
}

QStringList THeldConversionNotices::Texts() const
{
    const std::lock_guard<std::mutex> guard(FLock);
    QStringList texts;
    for (const THeld& h : FHeld)
        texts << h.Text;
    return texts;
}

void THeldConversionNotices::Hold(bool AError, const QString& ACaption, const QString& AText)
{
    const std::lock_guard<std::mutex> guard(FLock);
    FHeld.push_back({AError, ACaption, AText});
}

void THeldConversionNotices::Release()
{
    std::vector<THeld> held;
    {
        const std::lock_guard<std::mutex> guard(FLock);
        // Swapping empties the queue under the lock, but delivery runs outside it, so a waiting
        // message box does not block Hold. A notice held meanwhile stays for the next Release.
        held.swap(FHeld);
    }
    for (const THeld& h : held)
        h.Error ? FTarget.Error(h.Caption, h.Text) : FTarget.Message(h.Caption, h.Text);
}

void TellWhenTheRunStands(TResultRun& ARun, IConversionReporter& AReporter, const QString& ACaption,
                          const QString& AText)
{
    if (AText.isEmpty())
        return;
    // The deferred call copies both texts but only refers to the reporter, which must still exist
    // when the call runs.
    if (ARun.Owner())
        ARun.AfterStand([&AReporter, ACaption, AText] { AReporter.Message(ACaption, AText); });
    else
        AReporter.Message(ACaption, AText);
}
