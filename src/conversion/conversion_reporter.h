#pragma once
#include <QString>
#include <functional>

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

// Tells AText, a notice about the results (a measurement the dump cut short
// was not converted), only once ARun stood: through AReporter when ARun is
// a run of its own; when it joined another run (a reconversion's), once
// that run stands, in the program's box, since the conversion and its
// reporter are over by then. Nothing when AText is empty.
void TellWhenTheRunStands(TResultRun& ARun, IConversionReporter& AReporter, const QString& ACaption,
                          const QString& AText);
