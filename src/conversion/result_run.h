#pragma once
#include <QString>
#include <functional>
#include <vector>

// The results of one run (a conversion, or a reconversion with its derived
// files, report, numbered copy and counter) stand whole or not at all.
// Every writer of the run goes through the run object: a finished file is
// put in place with PutResultInPlace, a file written in place or made
// directly is announced with Keep first. The run keeps the earlier
// bytes of every file it touches (a renamed original, or a copy) and the
// folders it makes; until Stand is called a failure, a refusal or an error
// raised through the run puts everything back as it was: the folder is
// byte-identical to what it was before the run, numbered copies and counter
// files included. A raw dump is never a result.
//
// One run is current at a time (the program converts one dump at a time);
// a run made while another is current joins it, so a conversion inside a
// reconversion stands or falls with the reconversion.
class TResultRun {
public:
    TResultRun();
    // A run that did not stand is undone.
    ~TResultRun();
    TResultRun(const TResultRun&) = delete;
    TResultRun& operator=(const TResultRun&) = delete;

    // The run the writers of this moment belong to, or null.
    static TResultRun* Current();

    // False when this object joined a run made before it: that run decides.
    bool Owner() const { return FOuter == nullptr; }

    // ATarget is about to be written, replaced or made: its bytes now (or
    // that there is no such file) are kept until the run stands. Raises
    // EFileError when they cannot be kept (nothing was changed then).
    void Keep(const QString& ATarget);
    // AFolder is about to be made (with its parents): made folders are
    // removed again when the run is undone.
    void KeepFolder(const QString& AFolder);
    // Moves the finished ATemporary over ATarget in one step, keeping the
    // earlier file. Raises EFileError when the move fails (the target is
    // then as it was).
    void Replace(const QString& ATemporary, const QString& ATarget);
    // Work that may only be done once the run stood (a copy outside the
    // run's folders); run by Stand, in the order given.
    void AfterStand(std::function<void()> AWork);

    // The whole run stood: the kept earlier files are dropped and the work
    // waiting for it is done. Ignored when this object joined another run.
    void Stand();
    // Everything the run wrote is put back as it was, in reverse order.
    // Ignored when this object joined another run (its owner undoes it).
    void Undo();
    bool Standing() const { return FStood; }

private:
    struct TKept {
        QString Target;
        QString Earlier;  // where the earlier bytes are; empty: there was no file
    };
    struct TState {
        std::vector<TKept> Files;
        std::vector<QString> Folders;  // made by the run, outermost first
        std::vector<std::function<void()>> AfterStand;
    };
    TKept* Find(const QString& ATarget);
    TResultRun* Root() { return FOuter ? FOuter : this; }

    TResultRun* FOuter = nullptr;
    TState FState;
    bool FStood = false;
    bool FUndone = false;
};

// Puts a finished temporary result over its target through the current
// run, or directly when no run is current.
void PutResultInPlace(const QString& ATemporary, const QString& ATarget);
