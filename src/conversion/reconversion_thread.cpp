/*
 * Runs a conversion on its own thread and tells the outcome by signal; a separate helper reads a
 * measurement number near the end of a data file. The run hands the stored parameters and limits
 * to Convert along with a reporter that passes progress, cancellation and messages between the
 * conversion and the thread object. Exceptions are turned into an error text, and the finish
 * signal follows in either case.
 */
#include "conversion/reconversion_thread.h"

#include <QFile>
#include <exception>

#include "conversion/conversion_driver.h"
#include "conversion/conversion_reporter.h"
#include "foundation/text_codec.h"

namespace {

// Progress to the thread's signal, cancellation from its flag, messages to
// the thread's message reporter, else as the program shows them (on the
// main thread, waited for).
class TThreadReporter : public TDefaultConversionReporter {
public:
    explicit TThreadReporter(TConvertThread& AThread) : TDefaultConversionReporter(true), FThread(AThread) {}
    void Progress(int ACount) override { emit FThread.Progress(ACount); }
    bool Cancelled() const override { return FThread.Cancelled(); }
    void Message(const QString& ACaption, const QString& AText) override
    {
        // Asked for at each message, and called directly on the thread that reports, so a reporter
        // set here must cope with calls from the worker.
        if (IConversionReporter* m = FThread.MessageReporter())
            m->Message(ACaption, AText);
        else
            TDefaultConversionReporter::Message(ACaption, AText);
    }
    void Error(const QString& ACaption, const QString& AText) override
    {
        if (IConversionReporter* m = FThread.MessageReporter())
            m->Error(ACaption, AText);
        else
            TDefaultConversionReporter::Error(ACaption, AText);
    }

private:
    TConvertThread& FThread;
};

}  // namespace

TConvertThread::TConvertThread(const TConvertParameters& AParameters, const TOOR& OOR_Temp, const TOOR& OOR_Press,
                               const TOOR& OOR_Ti, const TOOR& OOR_Cond, const TOOR& OOR_Light,
                               const TOORArray& OOR_Angle, QObject* AParent)
    : QThread(AParent),
      FOOR_Temp(OOR_Temp),
      FOOR_Press(OOR_Press),
      FOOR_Ti(OOR_Ti),
      FOOR_Cond(OOR_Cond),
      FOOR_Light(OOR_Light),
      FOOR_Angle(OOR_Angle),
      FParameters(AParameters)
{
}

TConvertThread::~TConvertThread()
{
    // A QThread must not be destroyed while it runs. Cancelling first lets the conversion stop
    // early instead of being waited for to its end.
    Cancel();
    wait();
}

void TConvertThread::run()
{
    FConvertFinished = false;
    FConvertOK = false;
    TThreadReporter reporter(*this);
    try {
        // If this throws, the assignment does not happen and the result stays false.
        FConvertOK = Convert(FParameters, {FOOR_Temp, FOOR_Press, FOOR_Ti, FOOR_Cond, FOOR_Light, FOOR_Angle},
                             &reporter);
    } catch (const EFileError& e) {
        FErrorText = e.Message();
    } catch (const EConvertError& e) {
        FErrorText = e.Message();
    } catch (const std::exception& e) {
        FErrorText = QString::fromLocal8Bit(e.what());
    }
    // After a cancel no error box appears, but the finish signal below is still sent.
    if (!FErrorText.isEmpty() && !Cancelled())
        reporter.Error(QStringLiteral("Conversion Error"), FErrorText);
    // Set before the signal, so a directly connected slot already sees the finished state.
    FConvertFinished = true;
    emit Finished(FConvertOK);
}

int TDatFileData::GetNumberOfMeasurements(const QString& AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 size = file.size();
    // Reads just the last 200 bytes, so the cost does not grow with the file.
    if (size > 200)
        file.seek(size - 200);
    const QByteArray tail = file.readAll();
    const QList<QByteArray> pieces = tail.split('\n');
    if (pieces.size() < 2)
        return 0;
    // The first piece may begin in mid-line, so the number comes from the first column of the
    // second piece. Text that is no number gives 0, as does a file that cannot be opened.
    const QByteArray first = pieces.at(1).split('\t').constFirst();
    bool ok = false;
    const int n = QString::fromLatin1(first).toInt(&ok);
    return ok ? n : 0;
}
