/*
 * Runs questions one at a time: the first runs at once inside AskInTurn, and those asked meanwhile
 * wait in a list. Each ending queues a call through the event loop that takes the next.
 */
#include "app/questions_in_turn.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>

#include "foundation/globals_registry.h"

namespace {

// A null QPointer can mean no context or a destroyed one; HasContext tells them apart.
struct TWaitingQuestion {
    QPointer<QObject> Context;
    bool HasContext = false;
    std::function<void()> Question;
};

struct TQuestionsState {
    bool Open = false;
    QList<TWaitingQuestion> Waiting;
};

TQuestionsState& state()
{
    static TQuestionsState s;
    return s;
}

const GlobalsRegistrar resetQuestions("app", [] { state() = TQuestionsState(); });

void RunNext();

void ScheduleNext()
{
    if (!state().Waiting.isEmpty())
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &RunNext, Qt::QueuedConnection);
}

void Run(const TWaitingQuestion& AQuestion)
{
    // The question is dropped with its context, but the next must still be scheduled or the list
    // would stall.
    if (AQuestion.HasContext && !AQuestion.Context) {
        ScheduleNext();
        return;
    }
    // Closed again however the question ends, an exception included.
    struct TClose {
        ~TClose()
        {
            state().Open = false;
            ScheduleNext();
        }
    } close;
    state().Open = true;
    AQuestion.Question();
}

void RunNext()
{
    if (state().Open || state().Waiting.isEmpty())
        return;
    Run(state().Waiting.takeFirst());
}

}  // namespace

void AskInTurn(QObject* AContext, std::function<void()> AQuestion)
{
    TWaitingQuestion q{AContext, AContext != nullptr, std::move(AQuestion)};
    // Checking the list too keeps the order: a question asked between one closing and the queued
    // RunNext goes behind those waiting.
    if (state().Open || !state().Waiting.isEmpty()) {
        state().Waiting.append(std::move(q));
        return;
    }
    Run(q);
}

bool QuestionInTurnOpen()
{
    return state().Open;
}
