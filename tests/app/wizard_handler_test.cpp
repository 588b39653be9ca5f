/*
 * Checks how RunWizardSteps walks through a handler's actions: which step it highlights, when it
 * repeats or stops, and that the end callback runs exactly once, also when a step throws. The
 * handlers are built directly from lambdas, so no global state is involved.
 */
#include <gtest/gtest.h>
#include <stdexcept>

#include "app/wizard_handler.h"

TEST(WizardRunner, StepsRunInOrderUntilDoneOrAborted)
{
    struct Case {
        const char* name;
        std::vector<std::vector<TWizardActionResult>> answers;  // per step, in call order
        std::vector<int> highlights;
    };
    const Case cases[] = {
        {"one step", {{wrOK}}, {0}},
        {"repeat three times", {{wrRepeatStep, wrRepeatStep, wrRepeatStep, wrOK}, {wrOK}}, {0, 0, 0, 0, 1}},
        {"abort ends the run", {{wrOK}, {wrAbort}, {wrOK}}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts the calls of each step, so that a repeated step gives its next listed answer.
        // Three wrRepeatStep and one wrOK highlight step 0 four times before step 1, hence {0, 0,
        // 0, 0, 1}.
        std::vector<size_t> calls(c.answers.size(), 0);
        std::vector<TWizardAction> actions;
        QStringList steps;
        for (size_t i = 0; i < c.answers.size(); ++i) {
            actions.push_back([&calls, &c, i] { return c.answers[i][calls[i]++]; });
            steps << QStringLiteral("Step %1").arg(i);
        }
        const TWizardHandler handler(QStringLiteral("Item"), actions, steps, QStringLiteral("Title"));
        std::vector<int> highlights;
        int ended = 0;
        RunWizardSteps(handler, [&](int i) { highlights.push_back(i); }, [&] { ++ended; });
        EXPECT_EQ(highlights, c.highlights);
        EXPECT_EQ(ended, 1);
    }
}

TEST(WizardRunner, AnExceptionStillEndsTheRun)
{
    const TWizardHandler handler(QStringLiteral("Item"),
                                 {[]() -> TWizardActionResult { throw std::runtime_error("step failed"); }},
                                 {QStringLiteral("Only")}, QStringLiteral("Title"));
    int ended = 0;
    // The exception must reach the caller and the end callback must still have run. The empty
    // highlight callback shows that it may be left out.
    EXPECT_THROW(RunWizardSteps(handler, {}, [&] { ++ended; }), std::runtime_error);
    EXPECT_EQ(ended, 1);
    // A step without an action cannot go on.
    const TWizardHandler empty(QStringLiteral("Item"), {}, {QStringLiteral("Only")}, QStringLiteral("Title"));
    EXPECT_EQ(empty.RunAction(0), wrAbort);
}
