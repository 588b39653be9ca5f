/*
 * Erases the recorder's flash unit by unit, first pages and then sectors, and reports its steps as
 * text lines. Run holds one local routine, eraseUnits, that serves both passes; a TEraseUnit
 * supplies the command, report number and texts that differ. Progress is written through
 * references into the record that EraseProgress returns, so it is kept outside Run while the loop
 * advances. Run blocks its calling thread and reaches its listeners through signals, ending with
 * finished.
 */
#include "sequence_dialogs/flash_erase.h"

#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/message_box.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "link/link_error.h"
#include "link/wake_up.h"
#include "programming/memory_erase.h"
#include "programming/snms_report.h"

namespace {
// Saves the link's data-echo switches, sets them for the erase commands
// and puts them back on every ending.
class TEchoSwitches {
public:
    TEchoSwitches() : check_(DataEchoCheck()), second_(SecondEchoCheck())
    {
        DataEchoCheck() = true;
        SecondEchoCheck() = true;
    }
    ~TEchoSwitches()
    {
        DataEchoCheck() = check_;
        SecondEchoCheck() = second_;
    }
    // A copy would write the saved switches back a second time when it dies.
    TEchoSwitches(const TEchoSwitches&) = delete;
    TEchoSwitches& operator=(const TEchoSwitches&) = delete;

private:
    bool check_;
    bool second_;
};

struct TEraseUnit {
    const char* Name;
    uint8_t Command;
    uint8_t Report;
    const char* Caption;
    const char* Text;
};

// Repeats after the first attempt, so a unit gets 1 + 4 = 5 attempts.
constexpr int MaxRetries = 4;
}  // namespace

int TFlashEraseWorker::Run()
{
    static const TEraseUnit pages{"page", 14, 19, "Page Erase: Replay error", "Erasing Pages in the recorder failed !"};
    static const TEraseUnit sectors{"sector", 18, 20, "Sector Erase: Replay error",
                                    "Erasing Sectors in the recorder failed !"};
    // Clears a cancel left from an earlier run, which would otherwise end this one as Cancelled at
    // its first failed command.
    GlobalDelay().SetCanceled(false);
    GlobalDelay().Reset();
    ResetPageSectorErase();
    TEchoSwitches switches;
    TEraseProgress& e = EraseProgress();

    auto add = [this](const QString& ALine) {
        EventLog::RegisterEvent(QStringLiteral("Flash erase\t") + ALine);
        emit lineAdded(ALine);
    };
    auto replace = [this](const QString& ALine) { emit lastLineReplaced(ALine); };

    auto eraseUnits = [&](const TEraseUnit& AUnit, uint16_t AFirst, uint16_t ATotal, uint16_t& ACurrent,
                          bool& ADone) -> bool {
        const QString head = QStringLiteral("Erasing %1:\t").arg(QLatin1String(AUnit.Name));
        add(head + QString::number(AFirst));
        ACurrent = AFirst;
        int retries = 0;
        while (true) {
            replace(head + QString::number(ACurrent));
            DataBuffer()[1] = static_cast<uint8_t>(ACurrent);
            if (SendCommandWriteAcked(AUnit.Command, 1, 2)) {
                // The allowance is per unit: four failures on page 7 leave page 8 its full four
                // retries.
                retries = 0;
                if (ACurrent < ATotal) {
                    ++ACurrent;
                    continue;
                }
                ADone = true;
                replace(head + QString::number(ACurrent) + QStringLiteral("  Finished OK"));
                return true;
            }
            // Tested before the retry count, so a cancelled erase ends without another attempt, an
            // error message or a report.
            if (GlobalDelay().Canceled()) {
                replace(head + QString::number(ACurrent) + QStringLiteral("  Cancelled"));
                return false;
            }
            if (retries < MaxRetries) {
                ++retries;
                GlobalDelay().Delay(100);
                continue;
            }
            replace(head + QStringLiteral("Fault"));
            // Wrong data asks the user to start again and does not end the connection here;
            // another error does end it.
            if (LastComError() == lecWrongData) {
                Form2().ComErrorInfo();
                ThreadSafeMessageBox(QLatin1String(AUnit.Caption),
                                     QLatin1String(AUnit.Text) + QStringLiteral("\rPlease retry the ")
                                         + QStringLiteral("\"Recorder\\Start new measurement sequence\"")
                                         + QStringLiteral(" operation"),
                                     MB_OK | MB_ICONERROR);
                WriteSnmsErrorReport(AUnit.Report);
            } else {
                WriteSnmsErrorReport(AUnit.Report);
                EndConnection(CurrentLogger().TypeNr());
                Form2().ComErrorInfo();
            }
            return false;
        }
    };

    int result = 0;
    try {
        // Sectors start only after the pages are done, since && skips the second call when the
        // first returns false.
        if (eraseUnits(pages, 2, e.TotalPages, e.CurrentPage, e.PagesDone)
            && eraseUnits(sectors, 1, e.TotalSectors, e.CurrentSector, e.SectorsDone))
            result = 1;
    } catch (const std::exception& ex) {
        // The exception stops here so that finished is still emitted, with 0 as the result.
        ThreadSafeMessageBox(QStringLiteral("Unhandled error occured"), QString::fromLocal8Bit(ex.what()),
                             MB_OK | MB_ICONERROR);
        result = 0;
    }
    emit finished(result);
    return result;
}
