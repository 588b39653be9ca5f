/*
 * Keeps a separate sleep window for the oldest recorders and binds their sequence's hooks to it
 * through the shared BindSleepWindowHooks.
 */
#include "recorder_workflows/ui/old_sleep_window.h"

#include <QCoreApplication>
#include <memory>

#include "recorder_workflows/sleep_mode_old.h"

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
    // BindSleepWindowHooks takes plain functions returning TESMForm*, a type SMForm itself does
    // not have, hence the captureless lambdas.
    BindSleepWindowHooks(OldSleepWindowHooks(), [] { return static_cast<TESMForm*>(SMForm()); },
                         [] { return static_cast<TESMForm*>(owner().get()); });
}
