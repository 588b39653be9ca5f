#pragma once
#include <QString>
#include <functional>

// Who holds the recorder link. One job at a time drives the recorder: an
// online run, a command script, a download, the start of a new sequence, a
// restore of a recorder backup, a connect, a sleep, a production test, the
// heart-rate calculation test, a tag section's retrieval, the bootloader,
// the power cycle of the interface, the connection wizard's choice of port
// or device, the opening of the port (start-up, Serial Ports, a change of
// type, Baud Trim) or the compass's user calibration. A job takes the link
// when it starts and gives it back when it ends; every entry that would open
// or drive the link (the Recorder and Wizards menus, the pop-up menu's
// connect, File > Recorder Backup, the production keys, the connection
// wizard and its actions, the link settings, the Script item and the script
// window's Run) asks here first and refuses, naming the holder, while
// another job has it.
//
// Jobs take and give back the link on the main thread; the holder may be
// read from any thread (a job's worker sends the bytes). ResetGlobals("link")
// frees the link.
//
// The link itself keeps the rule: every byte written, every change of the
// port lines or the baud rate, every open and close of the port or the USB
// device passes NoteLinkUse, which reports a use made while no job holds the
// link (ReportUnheldLinkUse).

enum class TLinkJob {
    None,
    OnlineRun,
    CommandScript,
    Download,
    NewSequenceRun,
    Restore,
    Connect,
    Sleep,
    ProductionTest,
    TestController,
    HeartRateTest,
    SectionRetrieval,
    Bootloader,
    InterfacePower,
    ConnectionWizard,
    PortSetup,
    UserCalibration,
    // The conversion's state is the program's own (one conversion at a
    // time): a reconversion and the conversion of a folder's files are jobs
    // of the register too, though they leave the link alone.
    Reconversion,
    DirectoryConversion,
};

// The job that holds the link now (None: it is free).
TLinkJob LinkHolder();
bool LinkHeld();

// The job as the refusal names it ("an online measurement" ...).
QString LinkJobText(TLinkJob AJob);
// What a refused entry says while the link is held; empty while it is free.
QString LinkHeldText();

// AJob takes the link: true when it was free or AJob holds it already.
bool HoldLink(TLinkJob AJob);
// AJob gives the link back; nothing when another job holds it.
void ReleaseLink(TLinkJob AJob);

// The link was used (AWhat: "write of 3 bytes", "DTR low", "open
// /dev/ttyS0" ...): reported when no job holds it. Any thread; it never
// stops or delays the use.
void NoteLinkUse(const QString& AWhat);
// Whether a use now would be reported (to skip building its text).
bool LinkUseUnheld();

// Whether a hold for AInner taken while AOuter holds the link is one of the
// steps AOuter runs as its own (the production test's download, a connect
// inside the connection wizard). The same job inside itself is.
bool LinkJobRunsInside(TLinkJob AInner, TLinkJob AOuter);

// Putting the link back at its rest state when the program ends or the
// globals are reset is no job's use: it is not reported while one of these
// lives on the calling thread.
class TLinkTeardown {
public:
    TLinkTeardown();
    ~TLinkTeardown();
    TLinkTeardown(const TLinkTeardown&) = delete;
    TLinkTeardown& operator=(const TLinkTeardown&) = delete;
};

// What a running job's Cancel button does, known to the register while the
// job's window is up (the retrieval's window, the conversion's "Please
// Wait!"): the program's end by a signal cancels the job as the user would.
// Main thread; the windows of steps nest inside their job's.
class TLinkJobCancel {
public:
    explicit TLinkJobCancel(std::function<void()> ACancel);
    ~TLinkJobCancel();
    TLinkJobCancel(const TLinkJobCancel&) = delete;
    TLinkJobCancel& operator=(const TLinkJobCancel&) = delete;

private:
    int FId = 0;
};

// Cancels the job that holds the link as its Cancel button would: every
// cancel a window of the job has given and not yet been asked for, the
// innermost first. A job without such a window is cancelled as its own
// Cancel does: every protocol wait returns at once (GlobalDelay), once.
// Nothing while the link is free. Main thread; called again, it asks only
// what is new (the window of a step started since).
void CancelLinkJob();

// A job that was stopped and only winds down before it gives the link back
// (a command script waits out the recorder's answer to what its Stop cut
// short): nothing of it is left for the user to cancel, and the program's
// close, rather than refuse, ends what is left of it: the port closes next,
// so no later job can read that answer. Registered by the job's window while
// it winds down. Main thread.
class TStoppedLinkJob {
public:
    // AEnd ends the winding down at once; the link is free on its return.
    explicit TStoppedLinkJob(std::function<void()> AEnd);
    ~TStoppedLinkJob();
    TStoppedLinkJob(const TStoppedLinkJob&) = delete;
    TStoppedLinkJob& operator=(const TStoppedLinkJob&) = delete;

private:
    int FId = 0;
};

// The job that holds the link was stopped and only winds down.
bool LinkJobStopped();
// For the program's end: the stopped job's winding down ends; it has given
// the link back on return. Nothing when no job is stopped.
void EndStoppedLinkJob();

// An entry of the program runs (a command of the main window's menus or
// keys, from its start to its return): before its job takes the link it
// may ask a question, and after the job gave it back it may go on, each in
// an event loop of its own. What must wait for every job (the program's end
// by a signal, the session's end that asks nothing) waits for a running
// entry too, so that nothing of it runs after the close's steps. Main
// thread; entries nest (File > Exit from within another's box).
class TEntryRun {
public:
    explicit TEntryRun(const QString& AName);
    ~TEntryRun();
    TEntryRun(const TEntryRun&) = delete;
    TEntryRun& operator=(const TEntryRun&) = delete;

private:
    int FId = 0;
};

bool EntryRunning();
// The outermost running entry's name ("Retrieve Data"); empty when none.
QString RunningEntry();

// For an entry: while the link is held, the refusal is shown in a box with
// the caption given and the result is true (the entry does nothing).
bool RefuseWhileLinkHeld(const QString& ACaption);

// Called with true when a job takes the free link and with false when the
// link is free again: the main window greys its recorder menus. The
// window's binding, kept across ResetGlobals.
std::function<void(bool AHeld)>& LinkHolderListener();

// A job that runs within one call: it holds the link for the scope. Inside
// another job's run (the production test's download, a step of a job that
// already holds the link) the holder stays as it is: the entries of the
// program refused any second job before it could start. A hold for a job
// that is not one of the holder's own steps, nor a step of one of them
// (LinkJobRunsInside), is reported (ReportNestedLinkHold): some entry let a
// second job start.
class TLinkHold {
public:
    explicit TLinkHold(TLinkJob AJob);
    ~TLinkHold();
    TLinkHold(const TLinkHold&) = delete;
    TLinkHold& operator=(const TLinkHold&) = delete;

private:
    TLinkJob FJob = TLinkJob::None;   // the job this hold took the link for
    TLinkJob FStep = TLinkJob::None;  // or the job it runs inside the holder's
};
