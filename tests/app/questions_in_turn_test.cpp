#include "app/questions_in_turn.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/globals_registry.h"

// Questions asked while one is open wait for it, in the order they were
// asked; one whose owner is gone by its turn is dropped.
TEST(QuestionsInTurn, OneAtATimeInTheOrderAsked)
{
    ResetGlobals("app");
    QStringList trace;
    auto gone = std::make_unique<QObject>();
    QObject kept;
    AskInTurn(&kept, [&] {
        trace << QStringLiteral("first open");
        EXPECT_TRUE(QuestionInTurnOpen());
        // Asked while the first is open (as from its nested event loop).
        AskInTurn(&kept, [&] { trace << QStringLiteral("second"); });
        AskInTurn(gone.get(), [&] { trace << QStringLiteral("of a window closed meanwhile"); });
        AskInTurn(nullptr, [&] { trace << QStringLiteral("third"); });
        QCoreApplication::processEvents();
        trace << QStringLiteral("first answered");
    });
    gone.reset();
    EXPECT_EQ(trace, QStringList({"first open", "first answered"}));
    EXPECT_FALSE(QuestionInTurnOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return trace.size() == 4; }, 5000));
    EXPECT_EQ(trace, QStringList({"first open", "first answered", "second", "third"}));

    // Nothing open: asked at once.
    AskInTurn(&kept, [&] { trace << QStringLiteral("at once"); });
    EXPECT_EQ(trace.last(), QStringLiteral("at once"));
}
