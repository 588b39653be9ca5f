// Preferences > "NMS Time and Energy calc." started from its menu item in the
// running program.
#include <QAbstractButton>
#include <QAction>
#include <QMessageBox>
#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/ui/estimate_commands.h"
#include "app/ui/main_form.h"
#include "app/ui/program_startup.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_state.h"
#include "programming/nms_estimate.h"
#include "programming/ui/def_calc_form.h"
#include "main_form_test_support.h"
#include "test_support.h"

namespace {

class EstimateCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(3);
    }
    void TearDown() override
    {
        TDefCalcForm::ReleaseInstance();
        if (program && program->MainForm()) {
            // The closing question of the main window: yes.
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    QAbstractButton* b = box->button(QMessageBox::Yes);
                    (b ? b : box->buttons().first())->click();
                }
            });
            answer.start(10);
            program->MainForm()->close();
        }
        program.reset();
        ResetGlobals();
    }
    QString home;
    std::unique_ptr<TProgram> program;
};

// Which form the item opens: the whole form for a type without a recorder,
// the deployment values for a logic or GPS recorder, none otherwise.
TEST_F(EstimateCommandsTest, ModeByRecorderState)
{
    struct Case {
        TLoggerType type;
        bool selected;
        bool connected;
        int mode;
    } cases[] = {
        {TavikTarvoNr, false, false, 2}, {TavikTarvoNr, true, false, 0}, {TavikTarvoNr, true, true, 0},
        {TavikGPSNr, true, true, 1},     {TavikLogicNr, true, false, 1}, {TavikLogicNr, false, false, 2},
    };
    UseAllRecorderTypes();
    for (const Case& c : cases) {
        CurrentLogger().SetTypeNr(c.type);
        CurrentLogger().RecorderNotSelected = !c.selected;
        RecorderConnected() = c.connected;
        EXPECT_EQ(EstimateParametersMode(), c.mode) << int(c.type) << c.selected << c.connected;
    }
}

// Without a recorder the menu item opens the form; OK stores the memory item.
TEST_F(EstimateCommandsTest, MenuItemOpensTheForm)
{
    QString error;
    program = StartProgram(QStringList{QStringLiteral("--home"), home}, TestBuildVersion(), &error);
    ASSERT_TRUE(program) << error.toStdString();
    TMainForm* form = program->MainForm();
    ASSERT_TRUE(form->IsBound(QStringLiteral("SetBattCalc")));
    CurrentLogger().RecorderNotSelected = true;
    RecorderConnected() = false;
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&shown] {
        if (auto* f = qobject_cast<TDefCalcForm*>(QApplication::activeModalWidget())) {
            shown = true;
            f->OKBtn->click();
        } else if (QWidget* other = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "unexpected window " << other->windowTitle().toStdString();
            other->close();
        }
    });
    poll.start(10);
    form->Action(QStringLiteral("SetBattCalc"))->trigger();
    poll.stop();
    EXPECT_TRUE(shown);
    EXPECT_GE(MemorySizeChoice(), 0);
}

}  // namespace
