#include "link/link_owner.h"

#include "foundation/globals_registry.h"
#include "foundation/message_box.h"

namespace {

struct TLinkOwnerState {
    TLinkJob holder = TLinkJob::None;
    std::function<void(bool)> listener;
};

TLinkOwnerState& linkOwnerState()
{
    static TLinkOwnerState s;
    return s;
}

// The listener is the window's binding, not a value to reset.
const GlobalsRegistrar linkOwnerReset("link", [] {
    auto listener = std::move(linkOwnerState().listener);
    linkOwnerState() = TLinkOwnerState();
    linkOwnerState().listener = std::move(listener);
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
    }
    return QString();
}

QString LinkHeldText()
{
    if (!LinkHeld())
        return QString();
    return QStringLiteral("The recorder link is in use by ") + LinkJobText(linkOwnerState().holder)
           + QStringLiteral(".\rTry again when it has ended.");
}

bool HoldLink(TLinkJob AJob)
{
    if (AJob == TLinkJob::None)
        return false;
    if (linkOwnerState().holder == AJob)
        return true;
    if (linkOwnerState().holder != TLinkJob::None)
        return false;
    linkOwnerState().holder = AJob;
    NotifyLinkHolderListener(true);
    return true;
}

void ReleaseLink(TLinkJob AJob)
{
    if (AJob == TLinkJob::None || linkOwnerState().holder != AJob)
        return;
    linkOwnerState().holder = TLinkJob::None;
    NotifyLinkHolderListener(false);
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
