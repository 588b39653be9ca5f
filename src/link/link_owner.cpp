#include "link/link_owner.h"

#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/unheld_link_use.h"

#include <atomic>

namespace {

struct TLinkOwnerState {
    std::atomic<TLinkJob> holder{TLinkJob::None};
    std::function<void(bool)> listener;
};

thread_local int teardownDepth = 0;

TLinkOwnerState& linkOwnerState()
{
    static TLinkOwnerState s;
    return s;
}

// The listener is the window's binding, not a value to reset.
const GlobalsRegistrar linkOwnerReset("link", [] {
    linkOwnerState().holder = TLinkJob::None;
});

void NotifyLinkHolderListener(bool AHeld)
{
    if (linkOwnerState().listener)
        linkOwnerState().listener(AHeld);
}

}  // namespace

TLinkJob LinkHolder()
{
    return linkOwnerState().holder;
}

bool LinkHeld()
{
    return linkOwnerState().holder != TLinkJob::None;
}

QString LinkJobText(TLinkJob AJob)
{
    switch (AJob) {
    case TLinkJob::None:
        return QString();
    case TLinkJob::OnlineRun:
        return QStringLiteral("an online measurement");
    case TLinkJob::CommandScript:
        return QStringLiteral("a command script");
    case TLinkJob::Download:
        return QStringLiteral("a data retrieval");
    case TLinkJob::NewSequenceRun:
        return QStringLiteral("the start of a new measurement sequence");
    case TLinkJob::Restore:
        return QStringLiteral("the restore of a recorder backup");
    case TLinkJob::Connect:
        return QStringLiteral("a connect");
    case TLinkJob::Sleep:
        return QStringLiteral("the disconnect of the recorder");
    case TLinkJob::ProductionTest:
        return QStringLiteral("a production test");
    case TLinkJob::TestController:
        return QStringLiteral("the test controller");
    case TLinkJob::HeartRateTest:
        return QStringLiteral("the test of the heart-rate calculations");
    case TLinkJob::SectionRetrieval:
        return QStringLiteral("the retrieval of a tag section");
    case TLinkJob::Bootloader:
        return QStringLiteral("the bootloader");
    case TLinkJob::InterfacePower:
        return QStringLiteral("the power cycle of the interface");
    case TLinkJob::ConnectionWizard:
        return QStringLiteral("the connection wizard");
    case TLinkJob::PortSetup:
        return QStringLiteral("the setting up of the serial port");
    case TLinkJob::UserCalibration:
        return QStringLiteral("the user calibration of the compass");
    case TLinkJob::Reconversion:
        return QStringLiteral("a reconversion of the data");
    case TLinkJob::DirectoryConversion:
        return QStringLiteral("the conversion of the files of a folder");
    }
    return QString();
}

QString LinkHeldText()
{
    if (!LinkHeld())
        return QString();
    return QStringLiteral("The recorder link is in use by ") + LinkJobText(linkOwnerState().holder.load())
           + QStringLiteral(".\rTry again when it has ended.");
}

bool HoldLink(TLinkJob AJob)
{
    if (AJob == TLinkJob::None)
        return false;
    TLinkJob expected = TLinkJob::None;
    if (!linkOwnerState().holder.compare_exchange_strong(expected, AJob))
        return expected == AJob;
    NotifyLinkHolderListener(true);
    return true;
}

void ReleaseLink(TLinkJob AJob)
{
    if (AJob == TLinkJob::None || !linkOwnerState().holder.compare_exchange_strong(AJob, TLinkJob::None))
        return;
    NotifyLinkHolderListener(false);
}

bool LinkUseUnheld()
{
    return teardownDepth == 0 && !LinkHeld();
}

void NoteLinkUse(const QString& AWhat)
{
    if (LinkUseUnheld())
        ReportUnheldLinkUse(AWhat);
}

TLinkTeardown::TLinkTeardown()
{
    ++teardownDepth;
}

TLinkTeardown::~TLinkTeardown()
{
    --teardownDepth;
}

bool RefuseWhileLinkHeld(const QString& ACaption)
{
    if (!LinkHeld())
        return false;
    QString caption = ACaption;
    caption.remove(QLatin1Char('&'));
    ThreadSafeMessageBox(caption, LinkHeldText(), MB_OK | MB_ICONWARNING);
    return true;
}

std::function<void(bool)>& LinkHolderListener()
{
    return linkOwnerState().listener;
}

TLinkHold::TLinkHold(TLinkJob AJob)
{
    if (!LinkHeld() && HoldLink(AJob))
        FJob = AJob;
}

TLinkHold::~TLinkHold()
{
    ReleaseLink(FJob);
}
