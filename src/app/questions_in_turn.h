#pragma once
#include <QObject>
#include <functional>

// Questions the program asks of its own accord (at start-up: whether to run
// the connection wizard, a newer version, new manuals) come one at a time.
// One asked while another is open waits until that one has been answered,
// so each box opens alone, on top, and takes the keyboard; stacked boxes
// would leave the keyboard with none of them once the top one closes.
//
// AQuestion runs on the main thread: at once when no other is open or
// waiting, else from the event loop when its turn comes. A question whose
// AContext is gone by then is dropped (a null AContext never is).
void AskInTurn(QObject* AContext, std::function<void()> AQuestion);

// A question asked in turn is open now.
bool QuestionInTurnOpen();
