/*
 * Downloads a recorder's memory into a dump file, has it converted, and writes the retrieval state
 * back to the recorder. RetrieveData clears the caller's result, runs one TRetrieval and turns
 * exceptions into ErrorText. Run goes from the identity check through backup, download, register
 * image, report and conversion to the write-back, and a fault after the download has begun still
 * lets the data received be converted where possible. Settings, counts and the installed callbacks
 * live in one shared record behind the accessor functions. LastComError decides which path a
 * failed download takes, so it is saved before the conversion and put back after it.
 */
#include "link/data_retrieval.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "foundation/crc.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/interval_decoding.h"
#include "foundation/memory_capacity.h"
#include "foundation/message_box.h"
#include "foundation/out_of_range.h"
#include "foundation/program_end.h"
#include "foundation/progress.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/register_image_ops.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "link/image_transfer.h"
#include "link/memory_pointer.h"
#include "link/ram_tail.h"
#include "link/wake_up.h"

namespace {

// The values behind the accessor functions at the end of the file. RetrieveStartPage 1 stands for
// a download from the start; another page continues an earlier one.
struct TRetrievalState {
    TRetrievalServices Services;
    TRetrievalTiming Timing;
    int32_t BytesToRetrieve = 0;
    int64_t RetrieveStartPage = 1;
    bool UserDefinedRetrieval = false;
    int32_t UserByteCount = 0;
    int32_t RetrievedBytes = 0;
    QString RetrievedBytesText;
    int32_t RetrievedMeasurements = 0;
    QString RetrievedMeasurementsText;
    bool DataRetrieved = false;
    bool DataAlreadyRetrieved = false;
    bool ClockErrorFlag = false;
    bool ReconUseRecorderInfo = false;
    uint8_t RetrievalState = 0;
    TUnwrittenImages UnwrittenImages;
};

// The record is built at the first call, so it exists whatever the order in which the program's
// static objects are initialised.
TRetrievalState& state()
{
    static TRetrievalState s;
    return s;
}

// The reset replaces the whole record, the Services callbacks and Timing included, so these have
// to be installed again after it.
const GlobalsRegistrar retrievalReset("link", [] { state() = TRetrievalState(); });

// Only the last suffix is exchanged and the folder is kept: "a.b.DAD" with "MIT" gives "a.b.MIT".
QString WithExtension(const QString& AFileName, const QString& AExtension)
{
    const QFileInfo info(AFileName);
    return info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + AExtension);
}

// Chooses how Run reads the identity: the types listed here use the read without an acknowledge.
bool IdentityWithAck(int type)
{
    return type != 0 && type != 1 && type != 24 && type != 26 && type != 31;
}

// Forwards to the caller's status and keeps the last progress value: the
// bytes the download reported.
class TRecordingStatus : public IRetrieveStatus {
public:
    explicit TRecordingStatus(IRetrieveStatus& AInner) : inner_(AInner) {}
    void SetTByte(const QString& v) override { inner_.SetTByte(v); }
    void SetRByte(const QString& v) override { inner_.SetRByte(v); }
    void SetTPacks(const QString& v) override { inner_.SetTPacks(v); }
    void SetErrors(const QString& v) override { inner_.SetErrors(v); }
    void SetResent(const QString& v) override { inner_.SetResent(v); }
    void SetRPacks(const QString& v) override { inner_.SetRPacks(v); }
    void SetRTime(const QString& v) override { inner_.SetRTime(v); }
    void SetTTime(const QString& v) override { inner_.SetTTime(v); }
    // Answered from the copy kept here, not by the inner status. RetrieveData takes its result
    // from GetProgress in the same way, so SetProgress must go through this wrapper.
    int GetMaxValue() override { return max_; }
    void SetMaxValue(int v) override
    {
        max_ = v;
        inner_.SetMaxValue(v);
    }
    void SetProgress(int v) override
    {
        progress_ = v;
        inner_.SetProgress(v);
    }
    int GetProgress() override { return progress_; }
    void AddLine(const QString& l) override { inner_.AddLine(l); }
    void LastLine(const QString& l) override { inner_.LastLine(l); }
    void EnablePacketTexts(bool e) override { inner_.EnablePacketTexts(e); }

private:
    IRetrieveStatus& inner_;
    int progress_ = 0;
    int max_ = 0;
};

// One retrieval. It holds references to the caller's data and status, which must outlive it, and
// its flags are not cleared between runs, so each retrieval needs a new object.
class TRetrieval {
public:
    TRetrieval(RRetrieveData& AData, TRecordingStatus& AStatus) : d_(AData), s_(AStatus) {}
    void Run();

private:
    // The step line AText, then its outcome.
    void Step(const QString& AText) { s_.AddLine(AText); }
    void Outcome(const QString& AText, const QString& ATabs, bool AOk)
    {
        s_.LastLine(AText + QStringLiteral("..") + ATabs + (AOk ? QStringLiteral("OK") : QStringLiteral("Fault")));
    }
    // The outcome of a step that writes a file: a file not written is named
    // with its reason on the next line and in the event log.
    void FileOutcome(const QString& AText, const QString& ATabs, bool AOk, const QString& AFailure)
    {
        Outcome(AText, ATabs, AOk);
        if (AOk || AFailure.isEmpty())
            return;
        s_.AddLine(AFailure);
        EventLog::RegisterEvent(QStringLiteral("File not written: ") + AFailure);
    }
    bool WriteMit(const QString& AStepText, const QString& ATabs);
    void ComputeRetrievedCounts(bool AWithReference);
    void EnsureMidFile();
    // Why the dump cannot be converted: the dump or a register image it
    // needs is not on the disk. Empty when it can.
    QStringList NotConvertible(bool ADumpFault) const;
    bool WriteStateBack();
    bool Reconnect();
    void Fail(const QString& AText)
    {
        // The first fault is kept, as later ones often only follow from it. A text here also makes
        // RetrieveData count the retrieval as not completed.
        if (d_.ErrorText.isEmpty())
            d_.ErrorText = AText;
    }

    RRetrieveData& d_;
    TRecordingStatus& s_;
    bool downloaded_ = false;
    bool midTried_ = false;
};

bool TRetrieval::WriteMit(const QString& AStepText, const QString& ATabs)
{
    Step(AStepText);
    const auto& writer = RetrievalServices().WriteMITFile;
    QString failure;
    // Without an installed writer the step ends as a fault with no reason, so FileOutcome adds
    // neither a status line nor a log entry.
    const bool ok = writer && writer(d_.DataFileName, failure);
    FileOutcome(AStepText, ATabs, ok, failure);
    return ok;
}

// Sets the shared counts and their texts from the bytes received. The measurement count is cut
// down to whole ones: 1001 bytes at 2.5 bytes each are 400. A type without a size gives 0, which
// also avoids dividing by zero.
void TRetrieval::ComputeRetrievedCounts(bool AWithReference)
{
    const TLoggerType type = CurrentLogger().TypeNr();
    RetrievedBytes() = ReceivedByteCount();
    RetrievedBytesText() = QString::number(RetrievedBytes());
    const float perMeasurement = BytesPerMeasurement()[type];
    RetrievedMeasurements() =
        perMeasurement > 0 ? static_cast<int32_t>(std::trunc(RetrievedBytes() / static_cast<double>(perMeasurement))) : 0;
    // One measurement is added when at least one reference value is present, not one for each.
    if (AWithReference && (ReferenceValueA().Present || ReferenceValueB().Present))
        ++RetrievedMeasurements();
    RetrievedMeasurementsText() = QString::number(RetrievedMeasurements());
}

void TRetrieval::EnsureMidFile()
{
    const QString mid = WithExtension(d_.DataFileName, QStringLiteral("MID"));
    const auto& create = RetrievalServices().CreateMidFile;
    // Tried once: a second failure would only repeat the first.
    if (midTried_ || QFileInfo::exists(mid) || !create)
        return;
    midTried_ = true;
    const QString step = QStringLiteral("Making the MID file");
    Step(step);
    QString failure;
    const bool written = create(mid, failure);
    FileOutcome(step, QStringLiteral("\t"), written, failure);
    // NotConvertible reads this later: empty means written, otherwise it holds the writer's reason
    // or, without one, the file's path. When the function returns early the earlier value stays.
    UnwrittenImages().Mid = written ? QString() : failure.isEmpty() ? QDir::toNativeSeparators(mid) : failure;
}

// Each obstacle becomes an entry of its own. Run starts the conversion only when the list is empty
// and otherwise shows the entries as the conversion error.
QStringList TRetrieval::NotConvertible(bool ADumpFault) const
{
    QStringList missing;
    if (ADumpFault)
        missing << (DumpFileError().isEmpty() ? QStringLiteral("The dump could not be written") : DumpFileError());
    const TUnwrittenImages& images = UnwrittenImages();
    for (const QString& image : {images.Rid, images.Mid})
        if (!image.isEmpty())
            missing << QStringLiteral("Register image not written: ") + image;
    return missing;
}

// Stores the retrieval state in the recorder. Firmware from SettingsByteMinVersion on takes the
// single byte; older firmware gets settings data with a recalculated CRC, in the form its type and
// version understand. Returns whether the write succeeded.
bool TRetrieval::WriteStateBack()
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const uint8_t version = logger.RecVersion();
    const uint8_t stateValue = RetrievalState();
    if (version >= SettingsByteMinVersion[type])
        return SendSettingsByte(stateValue);

    CopyRidToParameterImage();
    TRegisterImage& p = ParameterImage();
    // The state and the cleared registers must be in the image before the CRC is calculated from
    // it, and the CRC must be stored before the settings are copied to the command buffer.
    p[45] = stateValue;
    p[57] = 0;
    p[58] = 0;
    p[39] = 0;
    const uint8_t crca = LoggerTypeTable[type].CRCA;
    StoreImageWord(p, CalcRidCrc(p, type, CurrentRidCrcContext(type, QuelpSubType2())), crca);
    const int count = CopySettingsToBuffer();
    const uint8_t cmHNr = LoggerTypeTable[type].CmHNr;
    // The old Tarvo echoes every settings byte twice, as at the connect and
    // the sleep.
    if (TarvoEchoedSettings())
        return SendCommandWriteEchoed(cmHNr, static_cast<uint16_t>(count), 2, true);
    // The special cases come before the version test below: a recorder that matches one of them
    // must not get the short write, whatever its version.
    if (TavikQuelpHrtOldIndON())
        return SendCommandWriteAcked(cmHNr, static_cast<uint16_t>(count), 2);
    // The short form needs only the two CRC bytes and the state. They overwrite the start of the
    // buffer that CopySettingsToBuffer filled, so the count of 3 replaces the full one.
    if (version >= MsoMinVersion[type] || (type == TavikTiltNr && version >= 5)) {
        DataBuffer()[1] = p[crca];
        DataBuffer()[2] = p[crca + 1];
        DataBuffer()[3] = p[45];
        return SendCommandWriteAcked(14, 3, 2);
    }
    return SendCommandWriteAcked(cmHNr, static_cast<uint16_t>(count), 2);
}

// Brings the link back before the state is written. Up to five wake-up attempts are made; after
// two failures the port is closed and a pause is kept before the third. On failure the connection
// is ended and reported, and Run stops there.
bool TRetrieval::Reconnect()
{
    const TLoggerType type = CurrentLogger().TypeNr();
    Step(QStringLiteral("Reconnecting to the recorder"));
    bool ok = false;
    for (int attempt = 1; attempt <= 5 && !ok; ++attempt) {
        if (attempt == 3) {
            DisconnectRecorder();
            GlobalDelay().Delay(RetrievalTiming().ReconnectPauseMs);
        }
        ok = WakeRecorder(type);
    }
    // A successful wake-up is not enough by itself: the recorder must also count as connected.
    ok = ok && RecorderConnected();
    s_.LastLine(QStringLiteral("Reconnecting to the recorder..") + (ok ? QStringLiteral("\tOK") : QStringLiteral("\tFault")));
    if (!ok) {
        // The data is in the dump; only the state cannot be written back.
        EndConnection(type);
        Form2().ComErrorInfo(QString());
    }
    return ok;
}

// Carries out the whole retrieval. An identity fault returns before a file is touched. From the
// download on, a fault or stop is only noted in flags, so that the data already received can still
// be converted; the flags are acted on after the conversion.
void TRetrieval::Run()
{
    TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const uint8_t version = logger.RecVersion();
    ClockErrorFlag() = false;
    GlobalDelay().Reset();

    // The identity, read again: the recorder in the box may have changed.
    Step(QStringLiteral("Retrieving recorder ID"));
    // The four reply bytes lie in DataBuffer at 1 to 4. The mismatch text below takes the type
    // code and the serial from there, so no other command may run in between.
    const bool idRead = IdentityWithAck(type) ? SendCommandReadReply(10, 4) : SendCommandReadReplyNoAck(10, 4);
    if (!idRead) {
        s_.LastLine(QStringLiteral("Retrieving recorder ID..\tFault"));
        Fail(QStringLiteral("Fault retrieving recorder ID"));
        EndConnection(type);
        Form2().ComErrorInfo(QStringLiteral("Fault retrieving recorder ID"));
        return;
    }
    s_.LastLine(QStringLiteral("Retrieving recorder ID..\tOK"));

    Step(QStringLiteral("Testing ID"));
    if (!CheckRecorderIdentity()) {
        // Another recorder's data is never filed under this one.
        s_.LastLine(QStringLiteral("Testing ID..\t\tFault"));
        // The panel is emptied because its text no longer fits the recorder found. The hook is
        // empty by default, hence the test.
        if (LinkUiHooks().SetStatusPanel)
            LinkUiHooks().SetStatusPanel(2, QString());
        TLoggerType found = type;
        const bool known = FindLoggerTypeByCode(DataBuffer()[1], found);
        // The low byte comes first: 0x34 at index 3 and 0x12 at index 4 give 0x1234, serial 4660.
        const uint16_t serial = static_cast<uint16_t>(DataBuffer()[3] | (DataBuffer()[4] << 8));
        const QString connected =
            known ? TCurrentLogger::GetRecorderLetterAndSerial(found, serial)
                  : QStringLiteral("type code %1, serial %2").arg(DataBuffer()[1]).arg(serial);
        const QString text = QStringLiteral("The ID does not match!\rThe recorder in the interface is %1, "
                                            "the recorder selected is %2.\rNo data was retrieved.")
                                 .arg(connected, logger.RecorderName);
        Fail(text);
        ThreadSafeMessageBox(QStringLiteral("Recorder ID error"), text, MB_OK | MB_ICONSTOP | MB_SETFOREGROUND, true);
        EndConnection(type);
        return;
    }
    s_.LastLine(QStringLiteral("Testing ID..\t\tOK"));

    const QString dump = WithExtension(d_.DataFileName, QStringLiteral("DAD"));
    TKeptRetrievalFiles kept;
    // A download from a later page leaves the present dump under its own name; only one from the
    // start sets the earlier files aside. A failed rename throws, which ends the retrieval before
    // data is requested.
    if (RetrieveStartPage() == 1)
        kept = BackUpRetrievalFiles(dump);

    // F9ON comes first with its fixed 1200 bytes. The user's count needs both Recon and
    // UserDefinedRetrieval: with a count of 5000 but without Recon, MeasBytesUsed is taken.
    BytesToRetrieve() = d_.F9ON ? 1200 : (d_.Recon && UserDefinedRetrieval()) ? UserByteCount() : MeasBytesUsed();
    d_.ResultMax = BytesToRetrieve();
    s_.SetMaxValue(BytesToRetrieve());
    s_.SetProgress(0);
    Step(QStringLiteral("Retrieving data"));
    s_.SetRByte(QStringLiteral("0"));
    s_.SetTByte(QString::number(BytesToRetrieve()));

    bool ok;
    if (type == PelluneRoderNr && OldIdentity()) {
        s_.EnablePacketTexts(false);
        // This memory read does not use the packet fields, so they are blanked rather than left
        // with the figures of an earlier download.
        for (auto set : {&IDataStatus::SetRTime, &IDataStatus::SetTTime, &IDataStatus::SetRPacks,
                         &IDataStatus::SetResent, &IDataStatus::SetTPacks, &IDataStatus::SetErrors})
            (s_.*set)(QString());
        ok = ReadMemoryToFile(BytesToRetrieve(), dump, s_);
    } else {
        s_.EnablePacketTexts(true);
        s_.SetRTime(QStringLiteral("0"));
        s_.SetTTime(QStringLiteral("1"));
        s_.SetRPacks(QStringLiteral("0"));
        s_.SetResent(QStringLiteral("0"));
        s_.SetTPacks(QString());
        s_.SetErrors(QStringLiteral("0"));
        // Page 1 selects the command that reads from the start; for another page the continue
        // command is sent with that page.
        const int64_t startPage = RetrieveStartPage();
        ok = DownloadMemoryToFile(BytesToRetrieve(), dump, type, s_,
                                  startPage == 1 ? DownloadFromStartCommand : DownloadContinueCommand, startPage);
    }
    d_.ReceivedBytes = ReceivedByteCount();

    bool stopped = false;
    QString boxText;
    bool checkFailure = false;
    bool linkFailure = false;
    // The dump could not be written (a full disk): nothing is converted
    // from it, and a dump that got no byte leaves the earlier files as they
    // were, without a report of its own beside them.
    const bool dumpFault = !ok && LastComError() == lecFileCreation;
    bool restored = false;
    if (ok) {
        s_.LastLine(QStringLiteral("Retrieving data..\t\tOK"));
    } else if (LastComError() == lecEscActivation) {
        s_.LastLine(QStringLiteral("Retrieving data..\t\tStopped by user"));
        stopped = true;
        d_.Stopped = true;
        // The program's end cancels the download as the Cancel button does,
        // the end under way first: the log names what cut it.
        Fail(ProgramEndUnderWay() ? QStringLiteral("Retrieval of data cut by the program's end")
                                  : QStringLiteral("Retrieval of data stopped by user"));
    } else {
        s_.LastLine(QStringLiteral("Retrieving data..\t\tFault"));
        if (dumpFault) {
            if (!DumpFileError().isEmpty())
                s_.AddLine(DumpFileError());
            // Once the earlier files are back, the MIT steps below are skipped, so that the report
            // of an empty download does not replace the restored one.
            restored = RestoreRetrievalFiles(dump, kept);
        }
        ComputeRetrievedCounts(false);
        if (!restored)
            WriteMit(QStringLiteral("Making the MIT file"), QStringLiteral("\t"));
        // CRC errors leave the connection up and only bring a box. Other faults in this branch, an
        // unwritable dump included, count as link failures and end the connection. Both boxes wait
        // until the conversion is over.
        checkFailure = LastComError() == lecCrcErrors;
        linkFailure = !checkFailure;
        boxText = QStringLiteral("Number of Data Retrieved: ") + RetrievedBytesText();
        // "Check the path definition" alone does not tell a full disk from
        // a wrong folder: the system's reason goes with it.
        if (LastComError() == lecFileCreation && !DumpFileError().isEmpty())
            boxText += QLatin1Char('\r') + DumpFileError();
        Fail(ComErrorTitle(LastComError()) + QLatin1Char('\r') + boxText);
        EnsureMidFile();
    }
    downloaded_ = ok;
    // The steps that follow may change LastComError, while the box after the conversion has to
    // name the download's fault.
    const TLinkErrorCode downloadError = LastComError();

    // An F9ON download ends here: the counts with references, the conversion and the write-back
    // are left out.
    if (d_.F9ON)
        return;

    ComputeRetrievedCounts(true);
    // Computed before the conversion because WriteStateBack later sends this value to the
    // recorder. A download that ended well but short gives 3 and so does not count as retrieved.
    RetrievalState() = RetrievalStateFor(RetrievedBytes(), MeasBytesUsed());
    // Only a complete download leaves the data retrieved: after a stop, a
    // fault or a short count the memory still holds data not in the dump.
    DataRetrieved() = DataAlreadyRetrieved() = ok && RetrievalState() == 2;
    EnsureMidFile();

    // Written ahead of the conversion so that a report exists even when that fails. After a
    // successful conversion it is written once more.
    if (!restored)
        WriteMit(QStringLiteral("Making the 1. MIT file"), QStringLiteral("\t"));

    Step(QStringLiteral("Converting the data"));
    // These versions are disconnected for the time of the conversion; Reconnect brings the link
    // back before the state is written.
    if (type == PelluneRoderNr && version < 11)
        DisconnectRecorder();
    bool converted = false;
    QString conversionError;
    const QStringList notConvertible = NotConvertible(dumpFault);
    const bool conversionStarted = notConvertible.isEmpty();
    if (conversionStarted) {
        MF().ExecuteShowConMes(QStringLiteral("Converting data(DAD->DAT)"));
        // A retrieval converts the values as measured: the out-of-range
        // corrections are chosen again for a reconversion.
        DvCorrectionMode() = 0;
        UvCorrectionMode() = 0;
        TakeRamTailFromReferences();
        RamTailDump() = WithExtension(d_.DataFileName, QStringLiteral("DAD"));
        // An exception from the converter is kept as text here. If it left Run, the message would
        // stay open and the CIT report and the write-back would be skipped.
        try {
            const auto& convert = RetrievalServices().Convert;
            if (convert)
                converted = convert(d_.DataFileName, conversionError);
            else
                conversionError = QStringLiteral("No conversion is installed");
        } catch (const std::exception& e) {
            conversionError = QString::fromLocal8Bit(e.what());
        } catch (...) {
            conversionError = QStringLiteral("The conversion failed");
        }
        MF().ExecuteCloseMes();
        GlobalDelay().Delay(RetrievalTiming().AfterConversionMs);
    } else {
        conversionError = notConvertible.join(QLatin1Char('\r'));
    }

    // The copy does not depend on the conversion: it is also made when that failed or was never
    // started.
    if (const auto& copy = RetrievalServices().CopyToGroup)
        copy(d_.DataFileName);
    if (converted) {
        if (const auto& after = RetrievalServices().AfterConversion)
            after(d_.DataFileName);
        s_.LastLine(QStringLiteral("Converting the data..\tOK"));
        // A download stopped by the user gets the first box, one broken by a fault the second.
        // After a full download a box appears only if a cancel came in later.
        if (GlobalDelay().Canceled())
            ThreadSafeMessageBox(QStringLiteral("Data retrieval canceled"),
                                 QStringLiteral("Retrieved data converted to DAT-file"),
                                 MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND, true);
        else if (!ok)
            ThreadSafeMessageBox(QStringLiteral("Partial Data Retrieved"), QStringLiteral("Data converted to DAT-file"),
                                 MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND, true);
        WriteMit(QStringLiteral("Making the MIT file"), QStringLiteral("\t"));
    } else {
        s_.LastLine(QStringLiteral("Converting the data..\tFault"));
        // A download that failed has its own fault: its dump is not the
        // recorder's data, retrieved.
        if (ok) {
            s_.AddLine(QStringLiteral("Data Retrieved OK."));
            s_.AddLine(QStringLiteral("But an error occured in the data-conversion!"));
            // Kept apart from ErrorText: the data did arrive, so RetrieveData still returns the
            // byte count.
            d_.ConversionError = conversionError.isEmpty() ? QStringLiteral("The conversion failed") : conversionError;
            // The retrieval's own log line says only that the data came.
            EventLog::RegisterEvent(QStringLiteral("Retrieved data not converted: ") +
                                    QString(d_.ConversionError).replace(QLatin1Char('\r'), QLatin1Char(' ')));
        }
        // The reason can hold several lines joined by carriage returns, as from NotConvertible;
        // each becomes a status line of its own.
        if (!conversionError.isEmpty())
            for (const QString& line : conversionError.split(QLatin1Char('\r')))
                s_.AddLine(line);
    }

    // The report of a conversion that did not start would give the counts
    // of an earlier one.
    if (conversionStarted) {
        const QString step = QStringLiteral("Making the CIT file");
        Step(step);
        const auto& report = RetrievalServices().WriteConversionReport;
        QString failure;
        const bool written = report && report(d_.DataFileName, failure);
        FileOutcome(step, QStringLiteral("\t"), written, failure);
    }

    // Put back so that ComErrorInfo, which reports LastComError, shows the download's fault and
    // not one from a later step.
    LastComError() = downloadError;
    if (linkFailure) {
        EndConnection(type);
        Form2().ComErrorInfo(boxText);
        return;
    }
    if (checkFailure) {
        Form2().ComErrorInfo(boxText);
        return;
    }
    // Past this point the download has succeeded: a stop returns here, and the two kinds of fault
    // returned above. The recorder's state is therefore never changed after a broken download.
    if (stopped)
        return;

    if ((type == PelluneRoderNr && version < 11) || OldIdentity()) {
        if (!Reconnect())
            return;
    }

    // Only a register value of 0 or 3 is replaced. 3 is what RetrievalStateFor gives for a short
    // retrieval, so a later full one turns it into 2, and a recorder already at 2 is not written
    // again.
    const uint8_t pssm = ImageByteOrZero(RIDImage(), 45);
    if (!(type == PelluneRoderNr && OldIdentity()) && (pssm == 0 || pssm == 3)) {
        Step(QStringLiteral("Updating settings to recorder"));
        GlobalDelay().Delay(RetrievalTiming().BeforeStateWriteMs);
        if (WriteStateBack()) {
            s_.LastLine(QStringLiteral("Updating settings to recorder  \tOK"));
        } else {
            // A failed write-back is reported but not passed to Fail: the data is on the disk and
            // the retrieval still counts as completed.
            s_.LastLine(QStringLiteral("Updating settings to recorder  \tFault"));
            Form2().ComErrorInfo(QStringLiteral("Writing settings to recorder failed"));
        }
    }

    ReconUseRecorderInfo() = true;
    DecodeStartTimeAndIntervals(false);
    if (const auto& after = RetrievalServices().AfterRetrieval)
        after();
}

}  // namespace

// The accessors return references into the shared record, so assigning to a call changes the value
// for every user. The reset assigns in place, which leaves such references valid.
TRetrievalServices& RetrievalServices() { return state().Services; }
TRetrievalTiming& RetrievalTiming() { return state().Timing; }
int32_t& BytesToRetrieve() { return state().BytesToRetrieve; }
int64_t& RetrieveStartPage() { return state().RetrieveStartPage; }
bool& UserDefinedRetrieval() { return state().UserDefinedRetrieval; }
int32_t& UserByteCount() { return state().UserByteCount; }
int32_t& RetrievedBytes() { return state().RetrievedBytes; }
QString& RetrievedBytesText() { return state().RetrievedBytesText; }
int32_t& RetrievedMeasurements() { return state().RetrievedMeasurements; }
QString& RetrievedMeasurementsText() { return state().RetrievedMeasurementsText; }
bool& DataRetrieved() { return state().DataRetrieved; }
bool& DataAlreadyRetrieved() { return state().DataAlreadyRetrieved; }
bool& ClockErrorFlag() { return state().ClockErrorFlag; }
bool& ReconUseRecorderInfo() { return state().ReconUseRecorderInfo; }
uint8_t& RetrievalState() { return state().RetrievalState; }
TUnwrittenImages& UnwrittenImages() { return state().UnwrittenImages; }

uint8_t RetrievalStateFor(int32_t ARetrievedBytes, int32_t AMeasBytesUsed)
{
    // Up to two missing bytes are tolerated: of 1000 used bytes, 998 received give 2 (complete)
    // and 997 give 3 (short).
    return ARetrievedBytes < AMeasBytesUsed - 2 ? 3 : 2;
}

// Sets an earlier dump and its MIT report aside under numbered names and returns these, so that
// RestoreRetrievalFiles can bring them back. Without a dump nothing is moved, even if a report
// exists.
TKeptRetrievalFiles BackUpRetrievalFiles(const QString& ADumpFile)
{
    TKeptRetrievalFiles kept;
    if (!QFileInfo::exists(ADumpFile))
        return kept;
    int n = 0;
    // The number given to the dump is used for the report too, so the pair stays recognisable:
    // with n = 3, "LOG.MIT" becomes "3#LOG.MIT".
    kept.Dump = KeepNumberedCopy(ADumpFile, &n);
    const QString mit = WithExtension(ADumpFile, QStringLiteral("MIT"));
    if (!QFileInfo::exists(mit))
        return kept;
    const QFileInfo info(mit);
    // The report goes with its dump; should that name be taken, the next free one.
    QString target = info.dir().filePath(QString::number(n) + QLatin1Char('#') + info.fileName());
    if (QFileInfo::exists(target)) {
        kept.Report = KeepNumberedCopy(mit);
        return kept;
    }
    if (!QFile::rename(mit, target))
        throw std::runtime_error(QStringLiteral("The file %1 could not be renamed to %2")
                                     .arg(QDir::toNativeSeparators(mit), QDir::toNativeSeparators(target))
                                     .toStdString());
    kept.Report = target;
    return kept;
}

// Undoes BackUpRetrievalFiles after a download whose dump could not be written. True means that no
// dump of this download is left, not that both files are back: a rename that fails is not
// reported.
bool RestoreRetrievalFiles(const QString& ADumpFile, const TKeptRetrievalFiles& AKept)
{
    // Only an empty dump of this download gives way: a byte in it is data.
    const QFileInfo dump(ADumpFile);
    // A missing dump passes. One with content, one that cannot be removed, or something other than
    // a file under that name stops the restore.
    if (dump.exists() && (!dump.isFile() || dump.size() > 0 || !QFile::remove(ADumpFile)))
        return false;
    const QString mit = WithExtension(ADumpFile, QStringLiteral("MIT"));
    for (const auto& [keptName, name] : {std::pair{AKept.Dump, ADumpFile}, std::pair{AKept.Report, mit}})
        if (!keptName.isEmpty() && !QFileInfo::exists(name))
            QFile::rename(keptName, name);  // else it stays under its kept name
    return true;
}

// Entry point of a retrieval. Returns the bytes retrieved, or 0 when the run failed, was stopped
// or received nothing; ErrorText then holds the reason where one was given. Exceptions do not
// leave it.
int RetrieveData(RRetrieveData& AData, IRetrieveStatus& AStatus)
{
    AData.Result = 0;
    AData.ResultMax = 0;
    AData.ReceivedBytes = 0;
    AData.Stopped = false;
    AData.ErrorText.clear();
    AData.ConversionError.clear();
    // The out-of-range summary after the retrieval gives the counts of its
    // own conversion, none when it converted nothing.
    OORCalibrationCount() = 0;
    OORUnitValueCount() = 0;
    TRecordingStatus status(AStatus);
    // A cancel left from an earlier job must not stop this one. The flag is cleared again after
    // the run, so that this job's cancel does not reach the next.
    GlobalDelay().SetCanceled(false);
    TRetrieval retrieval(AData, status);
    bool completed = false;
    try {
        retrieval.Run();
        // A conversion error does not count here, as it leaves ErrorText empty.
        completed = AData.ErrorText.isEmpty() && ReceivedByteCount() > 0;
    } catch (const std::exception& e) {
        // The exception's text replaces a fault noted earlier by Fail.
        AData.ErrorText = QString::fromLocal8Bit(e.what());
        AStatus.AddLine(AData.ErrorText);
    } catch (...) {
        AData.ErrorText = QStringLiteral("The retrieval failed");
        AStatus.AddLine(AData.ErrorText);
    }
    GlobalDelay().SetCanceled(false);
    AData.ReceivedBytes = ReceivedByteCount();
    AData.ResultMax = BytesToRetrieve();
    // The last progress value reported is the result. If a completed download reported none, the
    // received byte count takes its place, so that success never returns 0.
    AData.Result = completed ? status.GetProgress() : 0;
    if (completed && AData.Result <= 0)
        AData.Result = AData.ReceivedBytes;
    return AData.Result;
}

QString RetrievalLogLine(const RRetrieveData& AData)
{
    if (AData.Result <= 0) {
        QString line = QStringLiteral("Failed to retrieve recorder data");
        // Carriage returns become spaces to keep the entry on one line: "A\rB" after 500 of 2000
        // bytes ends in ": A B (500 of 2000 bytes)". Without a reason the byte counts are left out
        // too.
        if (!AData.ErrorText.isEmpty())
            line += QStringLiteral(": ") + QString(AData.ErrorText).replace(QLatin1Char('\r'), QLatin1Char(' ')) +
                    QStringLiteral(" (%1 of %2 bytes)").arg(AData.ReceivedBytes).arg(AData.ResultMax);
        return line;
    }
    return QStringLiteral("Recorder data retrieved: ") + QString::number(AData.Result) + QStringLiteral(" of ") +
           QString::number(AData.ResultMax) + QStringLiteral(" bytes");
}
