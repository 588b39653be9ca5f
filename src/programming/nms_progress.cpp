/*
 * Turns calls from the programming worker into signals of one shared TNmsProgress object, so that
 * the worker needs no widget, and sends both kinds of progress line to the event log before
 * emitting them.
 */
#include "programming/nms_progress.h"

#include "foundation/event_log.h"
#include "foundation/globals_registry.h"

namespace {
std::atomic<bool>& cancelled()
{
    static std::atomic<bool> c{false};
    return c;
}
// Clears a cancel left from an earlier run when the "programming" globals are reset; the signal
// object and its connections stay.
const GlobalsRegistrar progressReset("programming", [] { cancelled() = false; });
}  // namespace

TNmsProgress& NmsProgress()
{
    static TNmsProgress p;
    return p;
}

std::atomic<bool>& NmsUserCancelled() { return cancelled(); }

void TNMS_GuiUpdate::MainForm_SetStatusBar(const QString& AValue, int pIndex)
{
    emit NmsProgress().statusBar(AValue, pIndex);
}

void TNMS_GuiUpdate::NMSForm_AddLine(const QString& ALine)
{
    EventLog::RegisterEvent(QStringLiteral("NMS AddLine\t") + ALine);
    emit NmsProgress().lineAdded(ALine);
}

void TNMS_GuiUpdate::NMSForm_LastLine(const QString& ALine)
{
    EventLog::RegisterEvent(QStringLiteral("NMS LastLine\t") + ALine);
    emit NmsProgress().lastLineReplaced(ALine);
}

void TNMS_GuiUpdate::NMSForm_StopEnabled(bool AEnabled)
{
    emit NmsProgress().stopEnabled(AEnabled);
}

void TNMS_GuiUpdate::NMSForm_RunEnded(bool ASuccess)
{
    emit NmsProgress().runEnded(ASuccess);
}
