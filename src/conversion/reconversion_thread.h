#pragma once
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>

#include "conversion/conversion_pass.h"
#include "foundation/out_of_range.h"

class IConversionReporter;

// A reconversion on a worker thread: the conversion entry with the
// reconversion switch, its progress and its end reported by queued signals
// (the progress window closes on Finished, however fast the thread was),
// and a Cancel that stops the pass at the next frame. A cancelled or failed
// conversion leaves the earlier results as they were.
class TConvertThread : public QThread {
    Q_OBJECT
public:
    // Copies every argument (the out-of-range records by value); Start()
    // runs it. AParameters.AIsReconvert is what the caller sets.
    TConvertThread(const TConvertParameters& AParameters, const TOOR& OOR_Temp, const TOOR& OOR_Press,
                   const TOOR& OOR_Ti, const TOOR& OOR_Cond, const TOOR& OOR_Light, const TOORArray& OOR_Angle,
                   QObject* AParent = nullptr);
    ~TConvertThread() override;

    // Where the conversion's messages and errors go instead of the
    // program's boxes (null: the boxes); set before the thread starts. It
    // is called on the thread and must not wait for the user.
    void SetMessageReporter(IConversionReporter* AMessages) { FMessages = AMessages; }
    IConversionReporter* MessageReporter() const { return FMessages; }

    // Asks the conversion to stop; returns at once.
    void Cancel() { FCancelled.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return FCancelled.load(std::memory_order_relaxed); }

    // Valid once Finished was signalled (or the thread was waited for).
    bool ConvertOK() const { return FConvertOK; }
    bool ConvertFinished() const { return FConvertFinished.load(); }
    // The text of an error the conversion raised (empty: none).
    const QString& ErrorText() const { return FErrorText; }

    // The thread's own out-of-range records, read back after the end.
    TOOR FOOR_Temp, FOOR_Press, FOOR_Ti, FOOR_Cond, FOOR_Light;
    TOORArray FOOR_Angle;

signals:
    // The conversion reached measurement ACount.
    void Progress(int ACount);
    // The conversion ended (AOk false: failed or cancelled).
    void Finished(bool AOk);

protected:
    void run() override;

private:
    TConvertParameters FParameters;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FConvertFinished{false};
    bool FConvertOK = false;
    QString FErrorText;
    IConversionReporter* FMessages = nullptr;
};

// The last measurement number of a converted data file, estimated from the
// first column of the second line piece of its last 200 bytes; 0 when that
// is no number or the file cannot be read (also when the tail holds no line
// feed).
class TDatFileData {
public:
    static int GetNumberOfMeasurements(const QString& AFileName);
};
