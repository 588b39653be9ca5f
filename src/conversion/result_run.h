#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "conversion/run_record.h"
#include "foundation/text_codec.h"

// The results of one run (a conversion, or a reconversion with its derived
// files, report, numbered copy and counter) stand whole or not at all.
// Every writer of the run goes through the run object: a finished file is
// put in place with PutResultInPlace, a file written in place or made
// directly is announced with Keep first, a temporary file with Temporary.
// The run keeps the earlier bytes of every file it touches (a renamed
// original, or a copy, as "<file>.kept") and the folders it makes; until
// Stand is called a failure, a refusal or an error raised through the run
// puts everything back as it was: the folder is byte-identical to what it
// was before the run, numbered copies and counter files included. A raw
// dump is never a result.
//
// A run the program does not finish (the process ends inside it) is put
// back at the next chance: before a run changes its first file it takes the
// run's lock and writes a record beside the measurement
// ("<measurement>.run", flushed to disk) of every file it sets aside or
// makes and every folder it makes, updated before each further change (see
// run_record.h for what a record may name and how it is checked). Every
// file of a run goes through a temporary the run named before making it.
// PutBackCutRuns finds such a record and, holding its lock, puts the earlier
// files back where the record lies now (a copied or moved folder is put back
// in its new place); the next run into the folder, the opening of the
// measurement and the program's start call it. A result whose earlier copy
// is gone cannot come back by any try: everything else is put back, the
// run's own unfinished file of it removed, the record removed, and that is
// said. The record stays only when a later try can do more. A record that
// names anything else, cannot be read, or whose run may still live changes
// nothing and stays, named in the event log and in what the run or the
// opening says.

// One run is current at a time (the program converts one dump at a time).
// A run of its own begun while another is current is refused (EResultRunBusy)
// before it writes anything; only a nested step of the current run's own job
// joins it, by naming that run (the conversion inside a reconversion stands
// or falls with the reconversion).

// A run of its own was begun while another run is current.
class EResultRunBusy : public EFileError {
public:
    using EFileError::EFileError;
};

struct TRecordEntry;

class TResultRun {
public:
    // A run of its own for the results of the measurement AMeasurement (its
    // file, any extension; empty: named after the first file the run
    // touches), its record beside it. Raises EResultRunBusy when another run
    // is current.
    explicit TResultRun(const QString& AMeasurement = QString());
    // The nested step of AParent's job joins AParent, which must be the
    // current run (else EResultRunBusy); with AParent null, a run of its own.
    TResultRun(TResultRun* AParent, const QString& AMeasurement);
    // A run that did not stand is undone.
    ~TResultRun();
    TResultRun(const TResultRun&) = delete;
    TResultRun& operator=(const TResultRun&) = delete;

    // The run the writers of this moment belong to, or null.
    static TResultRun* Current();
    // The current run while it may still take files: neither stood nor
    // undone (work it does once it stood writes as if no run were under
    // way); null otherwise.
    static TResultRun* Open();
    // Why a run of its own for AMeasurement cannot begin now (another run
    // is current); empty when it can.
    static QString Refusal(const QString& AMeasurement);

    // False when this object joined a run made before it: that run decides.
    bool Owner() const { return FOuter == nullptr; }

    // ATarget is about to be written, replaced or made: its bytes now (or
    // that there is no such file) are kept until the run stands. Raises
    // EFileError when they cannot be kept (nothing was changed then).
    void Keep(const QString& ATarget);
    // The same for several files (new ones are recorded in one write).
    void Keep(const QStringList& ATargets);
    // AFolder is about to be made (with its parents): made folders are
    // removed again when the run is undone.
    void KeepFolder(const QString& AFolder);
    // ATemporary is about to be made for a result of the run; whatever is
    // left of it goes when the run is undone or put back. Raises EFileError
    // when a file of that name is there already (it is not the run's).
    void Temporary(const QString& ATemporary);
    // Moves the finished ATemporary over ATarget in one step, keeping the
    // earlier file. Raises EFileError when the move fails (the target is
    // then as it was).
    void Replace(const QString& ATemporary, const QString& ATarget);
    // ATargets are about to be replaced (Replace) one after the other: all
    // of them recorded in one write.
    void WillReplace(const QStringList& ATargets);
    // Work that may only be done once the run stood (a copy outside the
    // run's folders); run by Stand, in the order given.
    void AfterStand(std::function<void()> AWork);

    // The whole run stood: the kept earlier files are dropped and the work
    // waiting for it is done. Ignored when this object joined another run.
    // A run stands once its record says so or is gone: when the record can
    // be neither marked nor removed, the run is undone instead and EFileError
    // is raised, naming the record and the system's reason (Earlier then
    // says where the earlier results are).
    void Stand();
    // Everything the run wrote is put back as it was, in reverse order.
    // Ignored when this object joined another run (its owner undoes it).
    void Undo();
    bool Standing() const { return FStood; }
    // Where the earlier results are once the run was undone.
    enum TEarlier {
        EarlierBack,         // in their places (or there were none)
        EarlierPartlyAside,  // some still in their set-aside copies, for the next put-back
        EarlierAside         // all still in their set-aside copies, for the next put-back
    };
    TEarlier Earlier() const { return FEarlier; }

    // The record of this run on disk (empty until the run changed a file).
    QString RecordFile() const;
    // The measurement the run's results belong to (its path without the
    // extension); empty until known.
    QString Measurement() const { return (FOuter ? FOuter : this)->FState.Measurement; }

private:
    struct TEntry {
        enum TKind { File, Folder, Made } Kind = File;
        QString Path;
        QString Earlier;    // File: where the earlier bytes are; empty: there was no file
        QString Temporary;  // File: the temporary put over it
        bool Announced = false;  // File: recorded, the earlier file not moved aside yet
        bool Aside = false;      // File: the earlier bytes are whole in Earlier
        QString KeptAs;          // File: the size and time of the file in Earlier
        bool ComingBack = false;  // File: the earlier file is being moved back
    };
    struct TState {
        QString Measurement;
        QString Record;
        qint64 Begun = 0;        // ms since the epoch
        qint64 BegunOnDisk = 0;  // the same by the clock of the record's file system
        std::vector<TEntry> Entries;
        std::vector<std::function<void()>> AfterStand;
        TRunLock Lock;  // held from the first record until the record is gone
    };
    TEntry* Find(const QString& ATarget);
    static QString KindName(int AKind);
    std::vector<TRecordEntry> RecordEntries() const;
    TResultRun* Root() { return FOuter ? FOuter : this; }
    // Adds AEntry and writes the record before the change it announces.
    void Note(const TEntry& AEntry);
    void WriteRecord(bool AStood, bool ASync = true);
    // A temporary the run's writer made is recorded (if it is not yet).
    void NoteTemporary(const QString& APath);
    // The earlier bytes of ATarget are whole in its set-aside copy.
    void MarkAside(const QString& ATarget);
    // Moves the set-aside earlier file of ATarget back, recorded first.
    void BringBack(const QString& ATarget);
    void Step(const char* AStep, const QString& APath);

    TResultRun* FOuter = nullptr;
    TState FState;
    bool FStood = false;
    bool FUndone = false;
    TEarlier FEarlier = EarlierBack;
};

// Puts a finished temporary result over its target through the current
// run, or directly when no run is current.
void PutResultInPlace(const QString& ATemporary, const QString& ATarget);
// Announces a temporary file of a result to the current run, if any.
void NoteResultTemporary(const QString& ATemporary);
// Announces to the current run, if any, results about to be put in place.
void NoteResultsToReplace(const QStringList& ATargets);

// Puts back every run recorded in AFolder (a measurement's folder; a file
// path stands for its folder) that never stood and whose program has ended
// on this computer: the earlier files in their places, the files the run
// made and named (new results, temporaries, the cut copy of a set-aside
// file) and its set-aside copies removed, its made folders removed when
// empty; one event-log line per measurement put back. A record of a run
// that stood has only its set-aside files and temporaries dropped. A record
// this computer may not act on (damaged, naming a file that is not its
// run's in its folder, written on another computer or in another process
// name space of this one) is left as it is. Empty when every record there
// was dealt with; else what stays and why (in the event log too).
struct TPutBackAccount;
QString PutBackCutRuns(const QString& AFolder, TPutBackAccount* AAccount = nullptr);
// The same for each folder (each folder once).
QString PutBackCutRunsIn(const QStringList& AFolders, TPutBackAccount* AAccount = nullptr);
// What the user is told of the file ARecord ("<measurement>.run") that
// stays in the place of a run's record after the put-back: why it stays
// and what can be done. Empty when there is no such file.
QString RecordInTheWay(const QString& ARecord);
// Puts back the cut runs in the folder of the measurement AMeasurement (its
// file, any extension; PutBackCutRuns), then tells what stays in the place
// of its own record: why its put-back stopped (the file and the system's
// reason) or, when none was tried, as RecordInTheWay says; empty when a run
// of it may begin.
// What the put-backs did, for the user: one text for each record put back,
// naming what came back and the results that could not (their earlier
// copies gone).
struct TPutBackAccount {
    QStringList Told;
    QStringList ToldMeasurements;  // the measurement each text of Told is of
    // The texts of Told of the measurement AMeasurement (its file, any
    // extension).
    QStringList ToldOf(const QString& AMeasurement) const;
    bool Whole = true;  // every result of every record came back
    // What stays in the place of the measurement's record is a live run's
    // (not one that did not end).
    bool Running = false;
};
// AAccount, when given, takes what each put-back did.
QString PutBackCutRunsOf(const QString& AMeasurement, TPutBackAccount* AAccount = nullptr);
// The computer named by the record of a run of AMeasurement (or "the
// computer that made it" where it names none; "this computer in another
// process name space (a container or sandbox)" for one of this computer
// whose process number names no process here) that stays because it may be
// another computer's live run (its folder gives no lock that could tell);
// empty when there is none.
QString AnotherComputersRun(const QString& AMeasurement);
// The user said that run has ended: it is put back as a run of this
// computer (PutBackCutRunsOf otherwise).
QString PutBackRunOfAnotherComputer(const QString& AMeasurement, TPutBackAccount* AAccount = nullptr);

// Test seam: called at each step of a run that changes the disk (the step's
// name and its file: "keep", "kept", "replace", "set aside", "folder",
// "temporary", "stand", "stood"; "claimed" with the record, where its name
// is claimed before the first record (the claim names its maker), before
// the record takes the claim's place; "put back" with the record once a
// put-back read it under its lock, then "drop", "bring back" (the record,
// before it says which earlier files come back), "restore", "drop folder"
// and "retire"), before the change. A test ends the process there to leave
// a run cut at that point. Unset in the program.
using TResultRunStepHook = std::function<void(const char* AStep, const QString& APath)>;
TResultRunStepHook& ResultRunStepHook();

// Test seam: a folder whose file system makes no file without a name (as
// FAT or a network share): a record is written under its temporary name
// from its first byte. Unset in the program.
using TUnnamedFilesAbsentHook = std::function<bool(const QString& AFolder)>;
TUnnamedFilesAbsentHook& UnnamedFilesAbsentHook();
