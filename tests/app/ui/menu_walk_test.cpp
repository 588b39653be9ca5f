// Every item of the started program's menus (the pop-up menu too) that a
// user can see does its job: for each served recorder type, in normal and
// in production mode, with no recorder and with the simulated recorder
// connected, each menu is opened as the user opens it (its rules run) and
// every visible item must have its operation. Items whose work other pieces of the program still have to
// build are named below with the reason.
#include <QAction>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <gtest/gtest.h>

#include "app/main_menu.h"
#include "app/ui/main_form.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/logger_type.h"
#include "foundation/recorder_state.h"
#include "recorder_workflows/connect_and_identify.h"
#include "main_form_test_support.h"
#include "program_road_test_support.h"
#include "recorder_sim.h"
#include "test_support.h"

namespace {

// Items still without their operation, and why.
const QMap<QString, QString>& NotYetBuilt()
{
    static const QMap<QString, QString> items = {
    };
    return items;
}

struct WalkCase {
    TLoggerType type;
    bool production;
};

class MenuWalkTest : public ProgramRoadTest, public ::testing::WithParamInterface<WalkCase> {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(3);
        // The recorder's firmware waits need not hold the walk up.
        ConnectTiming().RamReadWait = 0;
        ConnectTiming().ClockCommandGap = 0;
        ConnectTiming().SettingsWriteWait = 0;
    }

    // Opens every menu of the bar and the window's pop-up menu as the user
    // does and lists the visible items that have no operation.
    QStringList Unbound(TMainForm* form)
    {
        QStringList missing;
        for (QAction* top : form->menuBar()->actions())
            Walk(form, top, missing);
        QMenu* popup = form->Menu(QStringLiteral("PopupMenu1"));
        EXPECT_NE(popup, nullptr);
        if (popup)
            Walk(form, popup->menuAction(), missing);
        return missing;
    }

    void Walk(TMainForm* form, QAction* action, QStringList& missing)
    {
        if (!action->isVisible() || action->isSeparator())
            return;
        const QString name = action->objectName();
        if (QMenu* menu = action->menu()) {
            form->ApplyMenuOpenRules(name);
            for (QAction* child : menu->actions())
                Walk(form, child, missing);
            return;
        }
        const TMenuItemDef* def = FindMenuItem(name);
        if (def && def->NoOperation)
            return;
        if (NotYetBuilt().contains(name))
            return;
        // An item the start-up adds (the production log) carries its
        // operation itself and is enabled with it; the group viewer's items
        // belong to its window, which enables them.
        if (!def && !qobject_cast<QMenu*>(action->parent()) && action->parent() != form)
            return;
        const bool bound = def ? form->IsBound(name) : action->isEnabled();
        if (!bound)
            missing << name;
    }
};

TEST_P(MenuWalkTest, EveryVisibleItemHasItsOperation)
{
    const WalkCase& c = GetParam();
    recsim::RecorderConfig config;
    config.type = c.type;
    config.serial = 1234;
    config.initialMode = recsim::RecorderMode::Asleep;
    config.pacing = false;
    ASSERT_NO_FATAL_FAILURE(ServeOnPty(config, 1));
    QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    s.setValue(QStringLiteral("Recorder/Nr"), c.type + 1);
    s.sync();
    QStringList arguments{QStringLiteral("--home"), home};
    if (c.production)
        arguments << QStringLiteral("--production");
    QString error;
    program = StartProgram(arguments, TestBuildVersion(), &error);
    ASSERT_TRUE(program) << error.toStdString();
    TMainForm* form = program->MainForm();
    ASSERT_EQ(CurrentLogger().TypeNr(), c.type);

    EXPECT_EQ(Unbound(form).join(' ').toStdString(), "") << "no recorder";

    BoxAnswerer boxes;
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    ASSERT_TRUE(RecorderConnected()) << boxes.All().toStdString();
    EXPECT_EQ(Unbound(form).join(' ').toStdString(), "") << "recorder connected";
}

std::vector<WalkCase> AllServedTypes()
{
    std::vector<WalkCase> cases;
    for (bool production : {false, true})
        for (TLoggerType t : SupportedRecorderTypes())
            cases.push_back({t, production});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ServedTypes, MenuWalkTest, ::testing::ValuesIn(AllServedTypes()),
                         [](const ::testing::TestParamInfo<WalkCase>& i) {
                             return std::string(i.param.production ? "Production" : "Normal") +
                                    std::to_string(static_cast<int>(i.param.type));
                         });

}  // namespace
