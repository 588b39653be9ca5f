/*
 * Keeps a single sleep window and points the old sleep mode's hooks at it. The window is created
 * on first request and destroyed by a post routine as the application object ends.
 */
#include "link/ui/old_sleep_window.h"

#include <QCoreApplication>
#include <memory>

#include "link/connect/sleep_mode_old.h"

namespace {

std::unique_ptr<TSMForm>& owner()
{
    static std::unique_ptr<TSMForm> form;
    return form;
}

}  // namespace

TSMForm::TSMForm(QWidget* parent) : TESMForm(parent) { setObjectName(QStringLiteral("SMForm")); }

TSMForm* SMForm()
{
    if (!owner()) {
        owner() = std::make_unique<TSMForm>();
        qAddPostRoutine(&DestroySMForm);
    }
    return owner().get();
}

void DestroySMForm() { owner().reset(); }

void InstallOldSleepWindowHooks()
{
    TSleepWindowHooks& h = OldSleepWindowHooks();
    h.Show = [] {
        TSMForm* f = SMForm();
        f->Clear();
        f->show();
        // Paints at once instead of waiting for the event loop.
        f->repaint();
    };
    h.Close = [] {
        // Looks at the owner directly, so closing does not create a window.
        if (owner())
            owner()->hide();
    };
    h.AddLine = [](const QString& s) { SMForm()->AddLine(s); };
    h.ReplaceLastLine = [](const QString& s) { SMForm()->ReplaceLastLine(s); };
}
