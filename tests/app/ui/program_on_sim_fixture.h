// The running program with a simulated recorder on the link: the set-up and
// tear-down the menu tests of the online tools share.
#pragma once

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

#include "app/ui/main_form.h"
#include "app/ui/program_startup.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "main_form_test_support.h"
#include "recorded_boxes.h"
#include "sim/recorder_sim.h"
#include "test_support.h"

class TProgramOnSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(3);
        SetMessageBoxPresenter(&boxes);
    }
    // Starts the program as main() does, with its home folder and AExtraArgs;
    // the recorded boxes answer its questions. Null when it did not start.
    TMainForm* StartTheProgram(const QStringList& AExtraArgs = {})
    {
        QString error;
        program = StartProgram(QStringList{QStringLiteral("--home"), home} + AExtraArgs, TestBuildVersion(), &error);
        EXPECT_TRUE(program) << error.toStdString();
        TMainForm* form = program ? program->MainForm() : nullptr;
        if (form)  // the program's start installs its own presenter
            SetMessageBoxPresenter(&boxes);
        return form;
    }

    void TearDown() override
    {
        // Closing may still ask: the recorded boxes answer.
        SetMessageBoxPresenter(&boxes);
        if (program && program->MainForm())
            program->MainForm()->close();
        program.reset();
        if (sim)
            sim->stop();
        SetMessageBoxPresenter(nullptr);
        ResetGlobals();
    }

    TRecordedBoxes boxes;
    QString home, dir;
    std::unique_ptr<TProgram> program;
    std::unique_ptr<recsim::RecorderSim> sim;
};
