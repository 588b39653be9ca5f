/*
 * Erases the flash memory of the connected recorder, shows the progress in the NMS form, and
 * writes the clock trim with a read-back. EraseRecorderMemory chooses between the smart erase,
 * which can end with a blank test, and the erase commands of the type. The erase routines share
 * one result code: 2 is done, 1 is a failure, and 0 is a cancel by the user or a wrong reply that
 * has already been shown in a message box. Position and done flags live in one shared progress
 * object, which must be reset before a page, sector or block erase starts; TypeErase does so for
 * the types that use it.
 */
#include "programming/memory_erase.h"

#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/event_log.h"
#include "foundation/message_box.h"
#include "foundation/register_image.h"
#include "foundation/type_sets.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "link/smart_erase.h"
#include "link/wake_up.h"
#include "programming/nms_progress.h"
#include "programming/snms_report.h"

namespace {
// Progress and the test switch sit in one struct so that a single assignment resets both; the test
// is on by default.
struct TEraseState {
    TEraseProgress Progress;
    bool PostEraseTest = true;
};
TEraseState& eraseState()
{
    // A local static is built on first use, so it does not depend on the order in which the
    // globals of the program are set up.
    static TEraseState s;
    return s;
}
TEraseProgress& state() { return eraseState().Progress; }
// The reset assigns new values to the same object, so references handed out by EraseProgress stay
// valid.
const GlobalsRegistrar eraseReset("programming", [] { eraseState() = TEraseState(); });

const QString SmartLine = QStringLiteral("Smart erase:\t");
const QString BlankLine = QStringLiteral("Flash post-erase test: ");

QString TotalLine(uint8_t AFlashNr, const QString& ATail)
{
    return QStringLiteral("Total Erasing Flash-%1:     ").arg(AFlashNr) + ATail;
}

// The first block after the erase must read blank.
uint8_t BlankTest(uint8_t AResult)
{
    // Passes AResult through when block 0 reads blank, and turns it into 1 when the block is in
    // use or cannot be read in two tries.
    const TCurrentLogger& l = CurrentLogger();
    TNMS_GuiUpdate::NMSForm_AddLine(BlankLine);
    // Gives the recorder time after the erase, then takes up to 10 waiting characters off the port
    // and drops them, so that they are not read as the answer to the next command.
    GlobalDelay().Delay(1000, true);
    QByteArray pending;
    Form2().ComportReadStr(pending, 10);
    WakeRecorder(l.TypeNr());
    uint8_t error = 0;
    QByteArray raw;
    bool used = false;
    bool read = TFeatureBlocksUsed::IsBlockUsed(l, 0, error, raw, used);
    if (!read) {
        // One second try after two more seconds; only if that fails too is the read error
        // reported.
        GlobalDelay().Delay(2000, true);
        read = TFeatureBlocksUsed::IsBlockUsed(l, 0, error, raw, used);
        if (!read) {
            static const char* texts[] = {"OK", "Command error", "Data package error", "Data package error-II",
                                          "CRC/page error", "Flash not blank"};
            TNMS_GuiUpdate::NMSForm_LastLine(BlankLine + QStringLiteral("\tFault"));
            // Codes 0 to 5 pick their own text; a higher one, such as 7, would lie outside the
            // table and is shown as "Command error".
            ReportSmartEraseError(QStringLiteral("Blank test"), QStringLiteral("Flash blank test error"),
                                  QLatin1String(texts[error < 6 ? error : 1]));
            return 1;
        }
        if (used) {
            TNMS_GuiUpdate::NMSForm_LastLine(BlankLine + QStringLiteral("\tFault"));
            ReportSmartEraseError(QStringLiteral("Blank test"), QStringLiteral("Smart Erase fail"),
                                  QStringLiteral("First block was not erased"));
            return 1;
        }
        return AResult;
    }
    if (used) {
        TNMS_GuiUpdate::NMSForm_LastLine(BlankLine + QStringLiteral("\tFault"));
        ReportSmartEraseError(QStringLiteral("Blank test"), QStringLiteral("Smart Erase failed"),
                              QStringLiteral("First block was not erased"));
        return 1;
    }
    TNMS_GuiUpdate::NMSForm_LastLine(BlankLine + QStringLiteral("\tOK"));
    return AResult;
}

uint8_t SmartErase()
{
    const TCurrentLogger& l = CurrentLogger();
    TNMS_GuiUpdate::NMSForm_AddLine(SmartLine + QStringLiteral("Init"));
    // Register 11 holds the number of flash chips; without it one chip is assumed.
    const uint8_t chips = RIDImage().Contains(11) ? RIDImage()[11] : 1;
    TSmartEraseIterator it(l, chips, TotalEraseFlash);
    // The cancel is tested before Next, so no new step starts once the user has cancelled.
    while (!NmsUserCancelled() && it.Next()) {
        switch (it.Status()) {
        case seAnalysis:
            TNMS_GuiUpdate::NMSForm_LastLine(SmartLine + QStringLiteral("Analysing memory"));
            break;
        case seTotalErase:
            TNMS_GuiUpdate::NMSForm_LastLine(SmartLine + QStringLiteral("Total erase"));
            break;
        case seBlockErase:
            // Both ends count: Start 10 and Last 14 leave 5 blocks.
            TNMS_GuiUpdate::NMSForm_LastLine(SmartLine + QStringLiteral("Block erase %1 blocks remaining")
                                                             .arg(it.Last() - it.Start() + 1));
            break;
        default:
            break;
        }
    }
    const QString status = it.TextStatus();
    uint8_t result;
    // Tested before the status, so a cancel that arrives during the last step still gives 0 and
    // skips the blank test.
    if (NmsUserCancelled()) {
        TNMS_GuiUpdate::NMSForm_AddLine(SmartLine + QStringLiteral("User cancelled"));
        result = 0;
    } else if (it.Status() == seDone) {
        TNMS_GuiUpdate::NMSForm_AddLine(SmartLine + QStringLiteral("Finished OK"));
        result = 2;
    } else {
        TNMS_GuiUpdate::NMSForm_AddLine(SmartLine + QStringLiteral("Fault"));
        result = 1;
    }
    GlobalDelay().Delay(100, true);
    if (result == 1)
        ReportSmartEraseError(status, QStringLiteral("Smart Erase fail in ") + status,
                              QStringLiteral("Can be an indication off a failing battery"));
    else if (result == 2 && SnmsPostEraseTest())
        result = BlankTest(result);
    return result;
}

// The erase of recorders without the smart erase (and the fallback of one
// firmware that has it).
uint8_t TypeErase()
{
    // A result of 2 also comes back for types and versions that get no command here, so callers go
    // on as after a finished erase.
    const TCurrentLogger& l = CurrentLogger();
    const int t = l.TypeNr();
    if (t == TavikTarvoFNr) {
        ResetPageSectorErase();
        // Five retries for each kind, starting at page 2 and sector 1; the units below those are
        // left alone.
        return ErasePagesAndSectors(5, 5, 2, 1);
    }
    if (In(t, {21, 27, 35, 39, 42})) {
        ResetBlockErase();
        const QString unit = t == 21 ? QStringLiteral("31") : QStringLiteral("45");
        const uint8_t first = TotalEraseFlash(1, 33, unit);
        // The second chip has its own command, 34, and is erased only when the first one succeeded
        // and ResetBlockErase found two chips. Otherwise the result of the first chip stands for
        // the whole erase.
        if (first == 2 && state().TwoChips)
            return TotalEraseFlash(2, 34, unit);
        return first;
    }
    if (t == TavikTarvoHRTnr) {
        if (l.RecVersion() < 6)
            return 2;
        return TotalEraseFlash(1, 42, QStringLiteral("13"));
    }
    if (t == PTHverixNr)
        return TotalEraseFlash(1, 33, QStringLiteral("31"));
    if (In(t, {32, 33, 34, 36, 38, 41, 43, 44}))
        return TotalEraseFlash(1, 42, QStringLiteral("13"));
    return 2;
}

}  // namespace

TEraseProgress& EraseProgress() { return state(); }

void ResetPageSectorErase()
{
    TEraseProgress& e = state();
    const TCurrentLogger& l = CurrentLogger();
    // The number of the last page, not a count: EraseUnits erases this one too. TotalSectors works
    // the same way.
    e.TotalPages = 255;
    e.CurrentPage = 0;
    e.PagesDone = false;
    e.TotalSectors = (l.TypeNr() == TavikTarvoFNr && l.RecVersion() >= 14) ? 31 : 15;
    e.CurrentSector = 0;
    e.SectorsDone = false;
}

void ResetBlockErase()
{
    TEraseProgress& e = state();
    for (int i = 0; i < 2; ++i) {
        e.CurrentBlock[i] = 0;
        e.BlockCount[i] = 0;
        e.FlashDone[i] = false;
    }
    // Contains must come first, as the register may be absent; then one chip is assumed.
    e.TwoChips = RIDImage().Contains(11) && RIDImage()[11] == 2;
}

bool& SnmsPostEraseTest() { return eraseState().PostEraseTest; }

// AWhere goes to the event log only, ACaption and AText to the message box only.
void ReportSmartEraseError(const QString& AWhere, const QString& ACaption, const QString& AText)
{
    EventLog::RegisterEvent(QStringLiteral("SmartErase error in ") + AWhere + QStringLiteral(" (")
                            + CurrentLogger().RecorderName + QStringLiteral(")"));
    ThreadSafeMessageBox(ACaption, AText, MB_OK | MB_ICONWARNING);
}

uint8_t TotalEraseFlash(uint8_t AFlashNr, uint8_t ACommand, const QString& AUnitText)
{
    TEraseProgress& e = state();
    // Chips are numbered from 1 on screen and from 0 in the progress arrays.
    const int chip = AFlashNr == 2 ? 1 : 0;
    e.FlashDone[chip] = false;
    TNMS_GuiUpdate::NMSForm_AddLine(TotalLine(AFlashNr, QStringLiteral("0 / ") + AUnitText));
    GlobalDelay().Delay(100);
    bool commandFailed = false;
    const uint8_t r = TotalEraseFlashLink(
        ACommand,
        [&](int ACount) { TNMS_GuiUpdate::NMSForm_LastLine(TotalLine(AFlashNr, QStringLiteral("%1 / ").arg(ACount) + AUnitText)); },
        &commandFailed);
    if (commandFailed) {
        TNMS_GuiUpdate::NMSForm_LastLine(TotalLine(AFlashNr, QStringLiteral("Fault")));
        const uint8_t code = AFlashNr == 2 ? 24 : 22;
        // A wrong reply is explained to the user here and returns 0; any other command failure
        // returns 1 without a box. Both write the error report, with code 22 for the first chip
        // and 24 for the second.
        if (LastComError() == lecWrongData) {
            Form2().ComErrorInfo();
            ThreadSafeMessageBox(QStringLiteral("Total Erase: Replay error"),
                                 QStringLiteral("Total Erasing Flash Chip %1\r").arg(AFlashNr)
                                     + QStringLiteral("Please retry the \"Recorder\\Start new measurement sequence\" operation"),
                                 MB_OK | MB_ICONERROR);
            WriteSnmsErrorReport(code);
            return 0;
        }
        WriteSnmsErrorReport(code);
        return 1;
    }
    // Set only on full success; any other result leaves the chip marked as not done.
    if (r == 2)
        e.FlashDone[chip] = true;
    return r;
}

namespace {

// Saves the link's data-echo switches and puts them back on every ending.
class TEchoSwitches {
public:
    TEchoSwitches() : check_(DataEchoCheck()), second_(SecondEchoCheck()) {}
    ~TEchoSwitches()
    {
        DataEchoCheck() = check_;
        SecondEchoCheck() = second_;
    }
    // A copy would write the saved switches back a second time, when its own life ends.
    TEchoSwitches(const TEchoSwitches&) = delete;
    TEchoSwitches& operator=(const TEchoSwitches&) = delete;

private:
    bool check_;
    bool second_;
};

// What differs between the page and the sector run: the texts, the command to send and the code
// for the error report. The pointers are not owned and must outlive the run.
struct TUnitErase {
    const char* Name;       // "page", "sector"
    const char* RetryText;  // "Retry --> ", "Retry-> "
    uint8_t Command;
    uint8_t Report;
    const char* Caption;
    const char* Text;
};

// One run over pages or sectors; the retries are a loop.
uint8_t EraseUnits(const TUnitErase& AKind, uint16_t& ACurrent, uint16_t ATotal, bool& ADone, uint8_t ARetries)
{
    const QString head = QStringLiteral("Erasing %1:\t").arg(QLatin1String(AKind.Name));
    TNMS_GuiUpdate::NMSForm_AddLine(head + QString::number(ACurrent));
    int retries = ARetries;
    while (true) {
        GlobalDelay().Delay(100);
        TNMS_GuiUpdate::NMSForm_LastLine(head + QString::number(ACurrent));
        // Filled in before every attempt, so a retry sends the right number whatever the buffer
        // holds by then. The number must fit in one byte; the highest in use is 255.
        DataBuffer()[1] = static_cast<uint8_t>(ACurrent);
        if (SendCommandWriteAcked(AKind.Command, 1, 2)) {
            // Compared after the erase, so the unit ATotal is included: sectors 1 to 15 take 15
            // commands.
            if (ACurrent < ATotal) {
                ++ACurrent;
                // Each success starts the count afresh at 5, so the limit holds per unit; ARetries
                // applies to the first unit only.
                retries = 5;
                continue;
            }
            ADone = true;
            TNMS_GuiUpdate::NMSForm_LastLine(head + QString::number(ACurrent) + QStringLiteral("  Finished OK"));
            return 2;
        }
        // With 5 retries a unit gets six attempts in all. A cancel ends the retries early and is
        // then handled like a failure.
        if (retries > 0 && !GlobalDelay().Canceled()) {
            TNMS_GuiUpdate::NMSForm_LastLine(head + QString::number(ACurrent) + QStringLiteral("\t")
                                             + QLatin1String(AKind.RetryText) + QString::number(retries));
            --retries;
            GlobalDelay().Delay(1000);
            continue;
        }
        TNMS_GuiUpdate::NMSForm_LastLine(head + QStringLiteral("Fault"));
        if (LastComError() == lecWrongData) {
            Form2().ComErrorInfo();
            ThreadSafeMessageBox(QLatin1String(AKind.Caption), QLatin1String(AKind.Text), MB_OK | MB_ICONERROR);
            WriteSnmsErrorReport(AKind.Report);
            return 0;
        }
        WriteSnmsErrorReport(AKind.Report);
        return 1;
    }
}

}  // namespace

uint8_t ErasePagesAndSectors(uint8_t APageRetries, uint8_t ASectorRetries, uint8_t APage, uint8_t ASector)
{
    static const TUnitErase pages{"page", "Retry --> ", 14, 19, "Page Erase: Replay error",
                                  "Erasing Pages in the recorder failed!\rPlease retry the "
                                  "\"Recorder\\Start new measurement sequence\" operation"};
    static const TUnitErase sectors{"sector", "Retry-> ", 18, 20, "Sector Erase: Replay error",
                                    "Erasing Sectors in the recorder failed!\rPlease retry the "
                                    "\"Recorder\\Start new measurement sequence\" operation"};
    // Must stand before the two assignments, since it saves the values they replace; its
    // destructor also covers the early return after a failed page run.
    TEchoSwitches switches;
    DataEchoCheck() = true;
    SecondEchoCheck() = true;
    TEraseProgress& e = state();
    e.CurrentPage = APage;
    e.CurrentSector = ASector;
    // The done flags let a repeated call without a reset skip a finished run: after a sector
    // failure it goes straight to the sectors. The sectors start only when the pages are complete.
    if (!e.PagesDone) {
        const uint8_t r = EraseUnits(pages, e.CurrentPage, e.TotalPages, e.PagesDone, APageRetries);
        if (r != 2)
            return r;
    }
    if (!e.SectorsDone)
        return EraseUnits(sectors, e.CurrentSector, e.TotalSectors, e.SectorsDone, ASectorRetries);
    return 2;
}

uint8_t EraseRecorderMemory()
{
    const TCurrentLogger& l = CurrentLogger();
    if (!FeatureClass<TFeatureSmartErase>().Supported(l))
        return TypeErase();
    const uint8_t result = SmartErase();
    // One firmware falls back to the total erase when its smart erase fails.
    if (result == 1 && l.TypeNr() == TavikKestoHrtActG2Nr && l.RecVersion() == 37)
        return TypeErase();
    return result;
}

bool WriteClockTrim(uint8_t ATrim, bool AWithAck)
{
    const TCurrentLogger& l = CurrentLogger();
    const int t = l.TypeNr();
    const int v = l.RecVersion();
    // These firmware versions get no trim; true lets the caller carry on as after a successful
    // write.
    if ((t == TavikKestoHrtNr && v <= 3) || (t == TavikTarvoHRTnr && v >= 6 && v <= 9))
        return true;
    DataBuffer()[1] = ATrim;
    if (!SendCommandWriteEchoed(26, 1, 1, AWithAck))
        return false;
    // Puts a value that differs from ATrim into the buffer, so a read that leaves the buffer
    // untouched cannot pass the comparison below. This holds for 0 as well, which becomes 255.
    DataBuffer()[1] = static_cast<uint8_t>(ATrim - 1);
    const bool read = AWithAck ? SendCommandReadReply(27, 1) : SendCommandReadReplyNoAck(27, 1);
    if (!read)
        return false;
    if (DataBuffer()[1] != ATrim) {
        // The transfer itself succeeded, so the error is set by hand to give the caller a reason
        // for the false.
        LastComError() = lecWrongData;
        return false;
    }
    return true;
}
