#pragma once
#include <QString>

#include "foundation/text_codec.h"

// The program ends with nobody left to answer: by a signal (TERM, HUP, INT)
// or at a desktop session's end that lets nothing be asked. From then on a
// box or dialog that closes was closed by that end, not answered: its
// caller remembers, starts and sends nothing because of it (a "Remember
// this setting" stays unticked, a "No" that would open the port opens
// nothing, a send behind a progress box is cancelled).
//
// Set once the end has begun; never cleared while the program runs. Any
// thread may ask.
void SetProgramEndUnderWay();
bool ProgramEndUnderWay();

// A signal that ends the program has arrived, though the thread that takes
// it up may not have done so yet (it is busy with the user's work), or the
// end is under way. Long work on that thread asks this as it asks its
// Cancel button, and cuts itself short cleanly: its temporary removed, the
// earlier file kept. Set from the signal's handler; any thread may ask.
bool EndSignalArrived();
// For the handler: async-signal-safe.
void NoteEndSignalArrived();

// Long work that writes a file, cut short by EndSignalArrived(): its
// temporary is gone and the earlier file (if any) is as it was. An
// EFileError, so that a caller that knows no better tells it as one; the
// program's own callers log it and ask nothing.
class EProgramEndCut : public EFileError {
public:
    // AFile: the file that was not written; AEarlier: it was there before.
    EProgramEndCut(const QString& AFile, bool AEarlier);
};

// "<AFile> was not written: the program's end cut the work short." and
// what became of the earlier file.
QString ProgramEndCutText(const QString& AFile, bool AEarlier);
