/*
 * Puts the connected recorder to sleep or lets it go, and runs the production quick test, which
 * ends in a log line. PutRecorderToSleep takes one snapshot of the facts, has DecideSleep choose a
 * case and carries it out through the callbacks in TSleepSeams. SleepAndDisconnectRecorder adds
 * the link hold, the event log and the resetting of shared switches. RunProductionTest uses the
 * same callbacks in a fixed chain of steps, with the ShowComErrors switch doubling as a busy mark.
 * BindSleepLinkSeams ties many of the callbacks to the program's global state and has to run
 * before they are used.
 */
#include "app/sleep_workflow.h"
#include "foundation/part_file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/recorder_type_switching.h"
#include "app/type_ini_file.h"
#include "app/view_commands.h"
#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/event_log.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/text_codec.h"
#include "recorder_workflows/connect_and_identify.h"
#include "recorder_workflows/sleep_mode.h"
#include "recorder_workflows/sleep_mode_old.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "link/data_retrieval.h"
#include "link/wake_up.h"
#include "memory_reports/information_report.h"

namespace {

const QString SleepCaption = QStringLiteral("Sleep Mode Activation");
const QString NoRetrievalCaption = QStringLiteral("No data-retrieval");

void Status(TSleepSeams& S, const QString& text)
{
    if (S.SetLinkStatus)
        S.SetLinkStatus(text);
}

// Lets the recorder go without the sleep sequence: it falls asleep by itself
// once it is off the link.
bool ReleaseRecorder(TSleepSeams& S, TLoggerType type, const QString& caption, const QString& statusText)
{
    S.LoggerDisconnect();
    QString reason;
    // A cable type only needs the disconnect. For the others the port lines are dropped as well,
    // and a full second passes before the message appears.
    if (IsCableConnectedType(type)) {
        reason = QStringLiteral("it is disconnected");
    } else {
        Status(S, statusText);
        reason = QStringLiteral("it is removed from the communication box");
        S.DropPortLines();
        S.Wait(1000);
    }
    S.MessageBox({caption, QStringLiteral("The recorder is now off-line!\rIt will go into sleep mode when\r") + reason,
                  MB_ICONINFORMATION});
    Status(S, QStringLiteral("PowOn"));
    S.KeepRecorderPowered();
    return true;
}

// Closes the link whatever the outcome, so a failure here also ends the connection, unlike the old
// sequence in PutRecorderToSleep. ShowComErrors is still on at return; SleepAndDisconnectRecorder
// turns it off.
bool SleepSequence(TSleepSeams& S, uint8_t state)
{
    S.SetShowComErrors(true);
    const bool ok = S.ActivateSleepMode(false, false, state, 0, false);
    S.LoggerDisconnect();
    Status(S, QStringLiteral("PowOn"));
    return ok;
}

QString RightAligned(const QString& text, int width) { return text.rightJustified(width, QLatin1Char(' ')); }

}  // namespace

// The first matching test wins, so the old-identity case must come before the general ones. With
// unretrieved data, state 3 gives AskThenRelease and state 0 gives AskThenSleepState3; without
// measurements, state 0 gives SleepState2 and state 1 gives Release.
TSleepDecision DecideSleep(const TSleepFacts& F)
{
    if (!F.RecorderConnected)
        return TSleepDecision::NotConnected;
    // Here DataRetrieved alone settles whether the data was retrieved, and the state register
    // plays no part.
    if (F.Type == PelluneRoderNr && F.OldIdentity)
        return F.MeasurementsInRecorder && !F.DataRetrieved ? TSleepDecision::OldRecorderNotRetrieved
                                                             : TSleepDecision::OldSleepSequence;
    // Both flags must be set for the data to count as retrieved: with DataRetrieved true and
    // DataAlreadyRetrieved false the user is still asked.
    if (F.MeasurementsInRecorder && !(F.DataRetrieved && F.DataAlreadyRetrieved))
        return F.StateRegister == 3 ? TSleepDecision::AskThenRelease : TSleepDecision::AskThenSleepState3;
    if (!F.MeasurementsInRecorder && F.StateRegister == 0)
        return TSleepDecision::SleepState2;
    return TSleepDecision::Release;
}

bool PutRecorderToSleep(TSleepSeams& S)
{
    // Read once, so the decision and the steps after it rest on the same values even if the
    // globals change while a message is open.
    const TSleepFacts facts = S.Facts();
    switch (DecideSleep(facts)) {
    case TSleepDecision::NotConnected:
        S.MessageBox({SleepCaption, QStringLiteral("The recorder is not on-line!\rStart by connecting to the recorder"),
                      MB_ICONINFORMATION});
        return false;
    case TSleepDecision::OldRecorderNotRetrieved:
        S.MessageBox({NoRetrievalCaption,
                      QStringLiteral("The data in the recorder has not been retrieved\rRetrieve the data before "
                                     "putting the recorder to sleep"),
                      MB_ICONWARNING});
        return false;
    case TSleepDecision::OldSleepSequence: {
        S.SetShowComErrors(true);
        if (S.ActivateSleepModeOld && S.ActivateSleepModeOld()) {
            Status(S, QStringLiteral("PowOn"));
            S.LoggerDisconnect();
            return true;
        }
        // The link still works after a wrong echo: the user can try again.
        const bool linkKept = S.LinkKeptFault && S.LinkKeptFault();
        // Wrong data or a kept link leaves the connection open and shows On-line; any other
        // failure clears the panel and disconnects. Both return false, so the caller logs no
        // disconnect.
        if (S.LastComError() == lecWrongData || linkKept) {
            Status(S, QStringLiteral("On-line"));
            return false;
        }
        Status(S, QString());
        S.LoggerDisconnect();
        return false;
    }
    case TSleepDecision::AskThenRelease:
    case TSleepDecision::AskThenSleepState3: {
        const int answer = S.MessageBox(
            {NoRetrievalCaption,
             QStringLiteral("The data in the recorder has not been retrieved\rWant to continue anyway?"),
             MB_OKCANCEL | MB_ICONWARNING});
        if (answer != IDOK)
            return false;
        // DecideSleep depends only on its argument, so asking again with the same snapshot gives
        // the case that led here.
        if (DecideSleep(facts) == TSleepDecision::AskThenRelease)
            return ReleaseRecorder(S, facts.Type, NoRetrievalCaption, QStringLiteral("PowOFF"));
        return SleepSequence(S, 3);
    }
    case TSleepDecision::SleepState2:
        return SleepSequence(S, 2);
    case TSleepDecision::Release:
        break;
    }
    return ReleaseRecorder(S, facts.Type, SleepCaption, QStringLiteral("PowOff"));
}

bool SleepAndDisconnectRecorder(TSleepSeams& S, std::optional<bool> /*AArg*/)
{
    const TLinkHold linkHold(TLinkJob::Sleep);
    const QString name = S.RecorderName();
    const bool ok = PutRecorderToSleep(S);
    if (ok)
        S.LogEvent(QStringLiteral("Disconnected recorder (") + name + QStringLiteral(")"));
    // These calls also follow a refusal, a cancelled question or a failed sequence. ShowComErrors
    // may still be on from PutRecorderToSleep, and RunProductionTest refuses to start while it is.
    S.SetShowComErrors(false);
    S.SetCrcTestOnRid(true);
    S.UsbDisconnectPellune();
    return ok;
}

// ---- Production quick test

QStringList ProductionLogHeader(const QString& AFileName)
{
    return {QStringLiteral("\tFilename: ") + AFileName, QString(),
            QStringLiteral("\tRecorder       Date    -&-   Time       Result   Description"),
            QStringLiteral("\t------------------------------------------------------------")};
}

// Lays the line out to match the header: after the tab come 8 characters of name, 5 spaces, 20 of
// date and time and 7 spaces, so the result starts at offset 40, below the word Result. A longer
// name is not cut and shifts the rest to the right.
QString ProductionLogLine(const QString& ARecorderName, const QString& ADateTimeText, TProductionError AError,
                          bool AFlashType, int AErasedPages, int AErasedSectors)
{
    QString result;
    switch (AError) {
    case peNone:
        result = QStringLiteral("OK");
        if (AFlashType)
            result += QStringLiteral(" Erased P= ") + QString::number(AErasedPages) + QStringLiteral(" S= ") +
                      QString::number(AErasedSectors);
        break;
    case peConnect: result = QStringLiteral("Error   F10 fault"); break;
    case peRetrieval: result = QStringLiteral("Error   Data Retrieval fault"); break;
    case peFlashErase: result = QStringLiteral("Error   Flash memory erase"); break;
    case peSleep: result = QStringLiteral("Error   IND->Recorder+Sleep"); break;
    }
    const QString name = AError == peConnect ? QString(8, QLatin1Char(' ')) : RightAligned(ARecorderName, 8);
    return QStringLiteral("\t") + name + QString(5, QLatin1Char(' ')) + RightAligned(ADateTimeText, 20) +
           QString(7, QLatin1Char(' ')) + result;
}

bool WriteProductionTestLog(const QString& AFileName, const QString& ALine)
{
    // Checked before the append can create the file. Only a new log gets the header; an existing
    // file does not, even if it is empty.
    const bool exists = QFileInfo::exists(AFileName);
    QStringList lines = exists ? QStringList() : ProductionLogHeader(QDir::toNativeSeparators(AFileName));
    lines << ALine << QString();
    // The join gives the test line, CRLF and the empty last entry; the final CRLF ends that entry,
    // which leaves a blank line between tests.
    return AppendWhole(AFileName, EncodeWindows1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

QString ProductionLogFileName(TLoggerType AType)
{
    return ProgramFile(QString::fromLatin1(TypeFileStems[static_cast<size_t>(AType)]) + QStringLiteral(".LF9"));
}

bool RunProductionTest(TSleepSeams& S, bool AClearSequence)
{
    // ShowComErrors being on means another recorder operation runs. Past this guard it is known to
    // be off, so setting it to false at the end restores it exactly.
    if (!S.ProductionMode() || S.ShowComErrors())
        return false;
    const TLinkHold linkHold(TLinkJob::ProductionTest);
    S.SetFlashErasePostTest(true);
    S.SetShowComErrors(true);
    const std::pair<bool, bool> echoChecks = S.DataEchoChecks();
    S.SetDataEchoChecks({true, true});

    TProductionError error = peNone;
    int pages = 0;
    int sectors = 0;
    const TSleepFacts facts = S.Facts();
    const bool flashType = facts.Type == TavikTarvoFNr;
    if (!facts.RecorderConnected) {
        if (S.RunQuickConnect())
            S.LogEvent(S.ConnectedLogLine());
        else
            error = peConnect;
    }
    // From here each step runs only while error is still peNone, so the first failure decides the
    // logged result. A retrieval of 0 bytes is a failure too.
    if (error == peNone && S.RunQuickRetrieval() <= 0)
        error = peRetrieval;
    // For the flash type an unbound EraseWholeFlash counts as a failed erase; other types skip the
    // step.
    if (error == peNone && flashType && !(S.EraseWholeFlash && S.EraseWholeFlash(pages, sectors)))
        error = peFlashErase;
    if (error == peNone && !S.ActivateSleepMode(true, AClearSequence, 1, 0, false))
        error = peSleep;

    // Failed tests get here as well, so their line is logged too. A log that cannot be written is
    // reported to the user but does not change the return value.
    const QString fileName = S.ProductionLogFile();
    const QString line = ProductionLogLine(S.RecorderName(), FormatDateTime(QStringLiteral("ddddd tt"), S.Now()),
                                           error, flashType, pages, sectors);
    if (!WriteProductionTestLog(fileName, line))
        S.MessageBox({QStringLiteral("Production test"),
                      QStringLiteral("The production test log could not be written:\r") +
                          QDir::toNativeSeparators(fileName),
                      MB_ICONERROR});

    // There is no return between the guard at the top and this point, so the switches are put back
    // whichever step failed.
    S.SetDataEchoChecks(echoChecks);
    S.SetShowComErrors(false);
    if (S.SetComparisonTest)
        S.SetComparisonTest(true);
    S.SetCrcTestOnRid(true);
    Status(S, QStringLiteral("PowOn"));
    S.LoggerDisconnect();
    if (S.Repaint)
        S.Repaint();
    return true;
}

// The callbacks read the globals when they are called, so one binding serves whichever recorder is
// current later. RunQuickConnect and RunQuickRetrieval are not set here, and RunProductionTest
// calls them without a check: an empty std::function would throw.
void BindSleepLinkSeams(TSleepSeams& S)
{
    S.Facts = [] {
        TSleepFacts f;
        f.RecorderConnected = RecorderConnected();
        f.Type = CurrentLogger().TypeNr();
        f.OldIdentity = OldIdentity();
        f.MeasurementsInRecorder = MeasurementsInRecorder();
        f.DataRetrieved = DataRetrieved();
        f.DataAlreadyRetrieved = DataAlreadyRetrieved();
        // An image without register 45 reads as state 0, for which DecideSleep chooses SleepState2
        // when there are no measurements.
        f.StateRegister = RIDImage().Contains(45) ? RIDImage()[45] : 0;
        return f;
    };
    S.RecorderName = [] { return CurrentLogger().RecorderName; };
    S.ActivateSleepMode = [](bool clock, bool clear, uint8_t state, uint16_t battery, bool stamp) {
        return ActivateSleepMode(clock, clear, state, battery, stamp);
    };
    S.ActivateSleepModeOld = [] { return ActivateSleepModeOld(ParameterImage()); };
    S.LastComError = [] { return static_cast<int>(LastComError()); };
    // The old sequence's read-back comparison failed: the recorder still
    // answers, so it stays on-line for another try.
    S.LinkKeptFault = [] { return ClockErrorFlag(); };
    S.LoggerDisconnect = [] { TLogger::Disconnect(); };
    S.SetLinkStatus = [](const QString& text) {
        if (LinkUiHooks().SetStatusPanel)
            LinkUiHooks().SetStatusPanel(2, text);
    };
    S.DropPortLines = [] { DropPortLines(); };
    S.Wait = [](int ms) { GlobalDelay().Delay(ms); };
    S.KeepRecorderPowered = [] { KeepRecorderPowered(); };
    S.ShowComErrors = [] { return ShowComErrors().load(); };
    S.SetShowComErrors = [](bool on) { ShowComErrors() = on; };
    S.SetCrcTestOnRid = [](bool on) { RitConnectionFacts().CrcTestOnRid = on; };
    S.UsbDisconnectPellune = [] { Form2().USB_DisconnectPellune(); };
    S.MessageBox = [](const TWorkflowMessage& m) { return ThreadSafeMessageBox(m.Caption, m.Text, m.Type); };
    S.LogEvent = [](const QString& line) { return EventLog::RegisterEvent(line); };
    S.ProductionMode = [] { return ProductionMode(); };
    S.SetComparisonTest = [](bool on) { RidCompareAfterProgramming() = on; };
    S.SetFlashErasePostTest = [](bool on) { FlashErasePostTest() = on; };
    // The pair holds DataEchoCheck first and SecondEchoCheck second; the setter below must keep
    // that order, or a restore would swap them.
    S.DataEchoChecks = [] { return std::make_pair(DataEchoCheck(), SecondEchoCheck()); };
    S.SetDataEchoChecks = [](std::pair<bool, bool> v) {
        DataEchoCheck() = v.first;
        SecondEchoCheck() = v.second;
    };
    S.ConnectedLogLine = [] {
        return ConnectedLogLine(CurrentLogger().RecorderName, GetRecorderModeWord(RIDImage()),
                                RitConnectionFacts().CrcTestOnRid);
    };
    S.ProductionLogFile = [] { return ProductionLogFileName(CurrentLogger().TypeNr()); };
    S.Now = [] { return Now(); };
}
