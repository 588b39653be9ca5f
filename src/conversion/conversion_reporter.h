#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <vector>

class TResultRun;

// How a conversion reports: progress (the measurement number reached) and
// messages for the user. The conversion runs without a display, on whatever
// thread its caller uses; the caller (retrieval worker, reconversion thread,
// command-line tool, test) supplies the reporter.
class IConversionReporter {
public:
    virtual ~IConversionReporter() = default;
    // The conversion has reached measurement ACount. Must not block.
    virtual void Progress(int ACount) = 0;
    // An information for the user; returns once it was seen.
    virtual void Message(const QString& ACaption, const QString& AText) = 0;
    // An error the user must confirm (stop icon); returns once confirmed.
    virtual void Error(const QString& ACaption, const QString& AText) = 0;
    // The user asked to stop: the pass ends at the next frame and the
    // conversion keeps the earlier results. Must be cheap; any thread.
    virtual bool Cancelled() const { return false; }
};

// The program's reporter: progress to the reconversion progress form when
// AShowWorkingForm is set and the form has installed its handler, else to
// the wait window MF(); messages through ThreadSafeMessageBox, waited for.
class TDefaultConversionReporter : public IConversionReporter {
public:
    explicit TDefaultConversionReporter(bool AShowWorkingForm) : FShowWorkingForm(AShowWorkingForm) {}
    void Progress(int ACount) override;
    void Message(const QString& ACaption, const QString& AText) override;
    void Error(const QString& ACaption, const QString& AText) override;

private:
    bool FShowWorkingForm;
};

// Installed by the reconversion progress form (empty: none). It must post,
// not block: the conversion runs on a worker thread.
std::function<void(int)>& ConvertWorkingProgressHandler();

// The reporter of the conversion that is running (the building blocks report
// through it); a TDefaultConversionReporter(false) when none runs.
IConversionReporter& ConversionReporter();

// Makes AReporter the running conversion's reporter for the life of the
// object (null: the default), and restores the previous one afterwards.
class TScopedConversionReporter {
public:
    explicit TScopedConversionReporter(IConversionReporter* AReporter);
    ~TScopedConversionReporter();
    TScopedConversionReporter(const TScopedConversionReporter&) = delete;
    TScopedConversionReporter& operator=(const TScopedConversionReporter&) = delete;

private:
    IConversionReporter* FPrevious;
};

// Holds what a conversion says while its run is open, so that nothing waits
// on the user inside a run and no later failure undoes results the user was
// told about. Progress and the cancel question pass through at once.
// Release passes the held messages on, in the order they were raised, once
// the run stood or was undone. Any thread.
class THeldConversionNotices : public IConversionReporter {
public:
    explicit THeldConversionNotices(IConversionReporter& ATarget) : FTarget(ATarget) {}
    void Progress(int ACount) override { FTarget.Progress(ACount); }
    bool Cancelled() const override { return FTarget.Cancelled(); }
    void Message(const QString& ACaption, const QString& AText) override { Hold(false, ACaption, AText); }
    void Error(const QString& ACaption, const QString& AText) override { Hold(true, ACaption, AText); }

    // The texts held so far, in order.
    QStringList Texts() const;
    // Passes the held messages to the target, in order, and forgets them.
    void Release();

private:
    struct THeld {
        bool Error;
        QString Caption, Text;
    };
    void Hold(bool AError, const QString& ACaption, const QString& AText);
    IConversionReporter& FTarget;
    mutable std::mutex FLock;
    std::vector<THeld> FHeld;
};

// Tells AText, a notice about the results (a measurement the dump cut short
// was not converted), only once ARun stood: when ARun is a run of its own,
// through AReporter once it stood; when it joined another run (a
// reconversion's), through AReporter now, since the owner of that run holds
// what its steps said until the whole run stood. Nothing when AText is empty.
void TellWhenTheRunStands(TResultRun& ARun, IConversionReporter& AReporter, const QString& ACaption,
                          const QString& AText);
