#include "online/ui/controler_frames.h"

#include <QPointer>

namespace {
QPointer<TTxControlerFrame>& txFrame()
{
    static QPointer<TTxControlerFrame> frame;
    return frame;
}
QPointer<TRxControlerFrame>& rxFrame()
{
    static QPointer<TRxControlerFrame> frame;
    return frame;
}
}  // namespace

// A second frame of a kind replaces the first.
TTxControlerFrame::TTxControlerFrame(QWidget* owner) : QFrame(owner)
{
    setObjectName(QStringLiteral("TxControlerFrame"));
    Kill();
    txFrame() = this;
}

TTxControlerFrame::~TTxControlerFrame()
{
    if (txFrame() == this)
        txFrame() = nullptr;
}

TTxControlerFrame* TTxControlerFrame::Current() { return txFrame().data(); }

void TTxControlerFrame::Kill()
{
    delete txFrame().data();
    txFrame() = nullptr;
}

TRxControlerFrame::TRxControlerFrame(QWidget* owner) : QFrame(owner)
{
    setObjectName(QStringLiteral("RxControlerFrame"));
    Kill();
    rxFrame() = this;
}

TRxControlerFrame::~TRxControlerFrame()
{
    if (rxFrame() == this)
        rxFrame() = nullptr;
}

TRxControlerFrame* TRxControlerFrame::Current() { return rxFrame().data(); }

void TRxControlerFrame::Kill()
{
    delete rxFrame().data();
    rxFrame() = nullptr;
}
