#include "recorder_workflows/connect_and_identify.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <initializer_list>

#include "conversion/calibration_loading.h"
#include "conversion/calibration_range_loading.h"
#include "conversion/reconversion_settings.h"
#include "conversion/spike_correction.h"
#include "data/data_set.h"
#include "foundation/calibration.h"
#include "foundation/crc.h"
#include "foundation/current_logger.h"
#include "foundation/type_sets.h"
#include "foundation/date_time.h"
#include "foundation/date_time_format.h"
#include "foundation/event_log.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/interval_decoding.h"
#include "foundation/interval_features.h"
#include "foundation/memory_capacity.h"
#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/register_image_ops.h"
#include "foundation/veltara_utils.h"
#include "link/command_primitives.h"
#include "link/data_retrieval.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "link/image_transfer.h"
#include "link/link_error.h"
#include "link/memory_pointer.h"
#include "link/wake_up.h"
#include "memory_reports/calibration_report.h"
#include "memory_reports/clock_record.h"
#include "memory_reports/information_report.h"
#include "memory_reports/production_identity.h"
#include "memory_reports/register_listings.h"
#include "memory_reports/report_lines.h"
#include "programming/battery_estimate.h"

// --- Tables ------------------------------------------------------------------

constinit const TPerTypeBytes HighestKnownVersion = {
    23, 3, 21, 40, 15, 21, 17, 2, 7, 5, 6, 4, 15, 11, 6, 6, 8, 3, 7, 32, 8, 5, 19,
    5, 7, 32, 2, 25, 35, 11, 6, 1, 9, 32, 9, 25, 9, 6, 36, 15, 4, 37, 15, 11, 36};
constinit const TPerTypeBytes VersionWarningLimit = {
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 30, 255, 255, 30,
    255, 255, 31, 255, 255, 255, 255, 255, 255, 31, 31, 255, 255, 255, 255, 1, 255, 255, 1, 255, 255, 1};
constinit const std::array<bool, LoggerTypeCount> TryAlternateBaud = {
    1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
constinit const std::array<int32_t, LoggerTypeCount> AlternateBaud = {
    19200, 19200, 2400, 2400, 2400, 2400, 2400, 2400, 2400, 2400, 2400, 2400, 4800, 2400, 4800,
    4800, 4800, 4800, 2400, 2400, 4800, 38400, 4800,
    4800, 0, 4800, 38400, 38400, 38400, 4800, 2400, 38400, 38400, 4800, 4800, 38400, 9600, 4800,
    4800, 38400, 4800, 4800, 38400, 4800, 4800};
constinit const std::array<bool, LoggerTypeCount> IdentityWithAck = {
    0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

bool OldPelluneType(int AType) { return AType == 0 || AType == 1 || AType == 26 || AType == 31; }

// --- Globals -----------------------------------------------------------------

namespace {

struct TConnectState {
    bool TypeChangedOnConnect = false;
    bool MeasurementsInRecorder = false;
    bool RecorderMeasuring = false;
    TConnectTiming Timing;
    TConnectHooks Hooks;
};

TConnectState& state()
{
    static TConnectState s;
    return s;
}

const GlobalsRegistrar connectReset("link", [] { state() = TConnectState(); });

}  // namespace

bool& TypeChangedOnConnect() { return state().TypeChangedOnConnect; }
bool& MeasurementsInRecorder() { return state().MeasurementsInRecorder; }
bool& RecorderMeasuring() { return state().RecorderMeasuring; }
TConnectTiming& ConnectTiming() { return state().Timing; }
TConnectHooks& ConnectHooks() { return state().Hooks; }

// --- Steps other parts use -----------------------------------------------------

namespace {

int Type() { return CurrentLogger().TypeNr(); }
int Version() { return CurrentLogger().RecVersion(); }

uint8_t ImageByte(const TRegisterImage& AImage, int AAddress)
{
    return AImage.Contains(AAddress) ? AImage[AAddress] : 0;
}

// The images the sequence copies are sized for the type first, so that a
// short reply never leaves bytes of an earlier recorder behind.
void SizeImage(TRegisterImage& AImage, int ASize)
{
    if (AImage.Size() < ASize)
        AImage.Resize(ASize);
}

}  // namespace

uint8_t GetRecorderRunState()
{
    const int t = Type();
    const int v = Version();
    const uint8_t runStat = ImageByte(RIDImage(), 47);
    const bool noStartedState = (t == 34 && v < 10) || (t == 32 && v < 8) || (t == 33 && v < 5) ||
                                (t == 25 && v < 11) || ((t == 19 || t == 22) && v < 19) || (t == 3 && v < 22) ||
                                (t == 27 && v < 12) || (t == 28 && v <= 21);
    switch (runStat) {
    case 0: return noStartedState ? 1 : 0;
    case 1: return 1;
    case 2: return 2;
    case 7: return 3;
    case 8: return 4;
    case 9: return 5;
    case 10: return 6;
    case 11: return 7;
    default: return 8;
    }
}

bool TestRidCrc(const TRegisterImage& AImage)
{
    const TLoggerType type = CurrentLogger().TypeNr();
    const int crca = LoggerTypeTable[type].CRCA;
    if (!AImage.Contains(crca + 1))
        return false;
    return CalcRidCrc(AImage, type, CurrentRidCrcContext(type, QuelpSubType2())) == AImage.Word(crca);
}

bool CompareParameterWithReadBack()
{
    const int n = CurrentLogger().GetMaxIndSize();
    for (int a = 1; a <= n; ++a)
        if (ImageByte(ParameterImage(), a) != ImageByte(RIDCompareImage(), a))
            return false;
    return true;
}

QString TypeNameFromCode(uint8_t ACode)
{
    for (int t = 0; t < LoggerTypeCount; ++t)
        if (TypeCodes[t] == ACode || TypeCodesAlt[t] == ACode)
            return QString::fromLatin1(LoggerTypeTable[t].Name);
    return QStringLiteral("Unknown type");
}

bool ApplyCalibrationResource(const QString& ARecorderName)
{
    QFile resource(QStringLiteral(":/RecorderImages/") + ARecorderName);
    if (!resource.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = resource.readAll();
    if (bytes.size() != 360)
        return false;
    std::vector<uint8_t>& buffer = DataBuffer();
    for (int i = 200; i < 360; ++i)
        buffer[static_cast<size_t>(i + 1)] = static_cast<uint8_t>(bytes[i]);
    return true;
}

// --- The sequence ----------------------------------------------------------------

namespace {

const QString OkTab = QStringLiteral("\tOK");
const QString FaultTab = QStringLiteral("\tFault");
const QString NotWrittenLine = QStringLiteral("File not written: ");

class TConnectRun {
public:
    TConnectRun(const TConnectRequest& ARequest, const TConnectProgressSink& ASink, TConnectResult& AResult)
        : request_(ARequest), sink_(ASink), result_(AResult)
    {
    }

    // False when the sequence must start again (the program switched type).
    bool Run();

private:
    void AddLine(const QString& s) { if (sink_.AddLine) sink_.AddLine(s); }
    void LastLine(const QString& s) { if (sink_.LastLine) sink_.LastLine(s); }
    void StopEnabled(bool on) { if (sink_.StopEnabled) sink_.StopEnabled(on); }
    void StatusPanel(int panel, const QString& text)
    {
        if (LinkUiHooks().SetStatusPanel)
            LinkUiHooks().SetStatusPanel(panel, text);
    }
    int Box(const QString& caption, const QString& text, int type)
    {
        result_.Notices.append({caption, text});
        EventLog::RegisterEvent(caption + QStringLiteral(": ") + QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')));
        return ThreadSafeMessageBox(caption, text, type | MB_SETFOREGROUND, true);
    }
    void Fail(const QString& step, const QString& error)
    {
        result_.Outcome = TConnectOutcome::Failed;
        result_.FailedStep = step;
        result_.ErrorText = step + QStringLiteral(": ") + error;
        EventLog::RegisterEvent(QStringLiteral("Connect failed: ") + result_.ErrorText);
    }
    // The "Communication Fault!" box for LastComError, the port state, and
    // the connection time of before the run.
    void ReportConnectFault(const QString& step)
    {
        const int code = LastComError();
        Fail(step, ComErrorTitle(code));
        result_.Notices.append({ComErrorCaption(), ComErrorText(code, QString())});
        Form2().ComErrorInfo();
        StatusPanel(2, IsBoxConnected(Type()) ? QStringLiteral("PowOn") : QString());
        RitConnectionFacts().ConnectionTimeText = connectionTimeAtStart_;
    }
    // A command of a step failed: its fault line, the end of the link, the box.
    void StepFault(const QString& step)
    {
        LastLine(step + QStringLiteral("..") + FaultTab);
        EndConnection(CurrentLogger().TypeNr());
        ReportConnectFault(step);
    }
    // Commands of the sequence: without the acknowledge for a type-0
    // recorder of the old identity.
    bool ReadReply(uint8_t command, uint16_t count)
    {
        if (Type() == 0 && OldIdentity())
            return SendCommandReadReplyNoAck(command, count);
        return SendCommandReadReply(command, count);
    }
    bool WakeUp(int& round);
    bool WakeUpWizard();
    bool ReadRid(const QString& step);
    void ApplyResourceIfAny();
    void WarnUnknownVersion();
    void RejectTypeVersion(uint8_t code);
    void NotSupportedBox();
    bool CheckRecorderType(TLoggerType AType);
    bool WriteImageWithCopy(const QString& path, const TRegisterImage& image, int count,
                            const std::function<void(const QString&, QStringList*)>& listing, QStringList& failures);
    bool WriteRamWithCopy(const QString& path, int count, QStringList& failures);
    void FileStep(const QString& step, bool made, const QStringList& failures);
    bool PowerDownTest();
    void StateBox();
    bool UpdateSettings();

    const TConnectRequest& request_;
    const TConnectProgressSink& sink_;
    TConnectResult& result_;
    QString connectionTimeAtStart_;
    bool resourceReported_ = false;
};

bool TConnectRun::WakeUpWizard()
{
    const TLoggerType type = CurrentLogger().TypeNr();
    auto identify = [] {
        if (!RecorderConnected())
            return false;
        if (SendCommandReadReply(10, 4, 0, true))
            return true;
        RecorderConnected() = false;
        return false;
    };
    RecorderConnected() = WakeRecorder(type);
    if (identify())
        return true;
    if (IsBoxConnected(type)) {
        RecorderConnected() = WakeRecorder(static_cast<TLoggerType>(28));
        if (RecorderConnected())
            TestBoardMode() = true;
    } else {
        RecorderConnected() = WakeRecorder(static_cast<TLoggerType>(2));
        if (RecorderConnected())
            TestBoardMode() = false;
    }
    return identify();
}

bool TConnectRun::WakeUp(int& round)
{
    const TLoggerType type = CurrentLogger().TypeNr();
    const int typeBaud = LoggerTypeTable[type].Baud;
    if (BaudRate() > 2400 && BaudRate() < 9600 && BaudTrimOn())
        BaudRate() = TrimmedBaud();
    bool awake = false;
    round = 0;
    do {
        if (GlobalDelay().Canceled())
            return false;
        ++round;
        LastLine(QStringLiteral("Connecting to recorder ") + QString::number(round));
        awake = WakeRecorder(type);
        GlobalDelay().Delay(DelBRetrys());
        if (!awake && TryAlternateBaud[type]) {
            if (GlobalDelay().Canceled())
                return false;
            BaudRate() = BaudRate() == typeBaud ? AlternateBaud[type] : typeBaud;
            awake = WakeRecorder(type);
            GlobalDelay().Delay(DelBRetrys());
            if (!awake && type == 0 && round < Retrys()) {
                BaudRate() = 9600;
                awake = WakeRecorder(type);
                GlobalDelay().Delay(DelBRetrys());
            }
        }
    } while (!awake && round < Retrys());
    return awake;
}

bool TConnectRun::ReadRid(const QString& step)
{
    if (!ReadReply(6, CurrentLogger().GetMaxIndSize())) {
        StepFault(step);
        return false;
    }
    LastLine(step + QStringLiteral("..") + OkTab);
    return true;
}

void TConnectRun::ApplyResourceIfAny()
{
    if (Type() != 32 || Version() >= 7)
        return;
    const std::vector<uint8_t>& buffer = DataBuffer();
    const QString name = CurrentLogger().GetRecorderLetterAndSerial(
        CurrentLogger().TypeNr(), static_cast<uint16_t>(buffer[4] | (buffer[5] << 8)));
    if (!ApplyCalibrationResource(name) || resourceReported_)
        return;
    resourceReported_ = true;
    // The recorder's own registers 201..360 are replaced by the program's
    // copy: the user must know that what is saved is not what was read.
    const QString text = QStringLiteral("Registers 201..360 of recorder ") + name +
                         QStringLiteral(" were replaced by the program's stored calibration image.");
    AddLine(QStringLiteral("Calibration registers replaced"));
    EventLog::RegisterEvent(text);
    Box(QStringLiteral("Calibration registers replaced"), text, MB_ICONWARNING);
}

void TConnectRun::WarnUnknownVersion()
{
    const int t = Type();
    const int v = Version();
    const QString own = ApplicationName(ApplicationType());
    bool warn = HighestKnownVersion[t] < v && v < VersionWarningLimit[t];
    if (t == 3 && v >= 30)
        warn = false;
    if (warn)
        Box(QStringLiteral("Please update ") + own,
            QStringLiteral("This recorder version ") + RecVersionText() + QStringLiteral(" is not recognized by ") + own +
                QStringLiteral(".\rSome new functions may not be supported by this version of ") + own,
            MB_ICONINFORMATION);
    if (ApplicationType() == atOrbanel && t == 13 && (v == 6 || v == 8))
        Box(QStringLiteral("Please use ") + ApplicationName(atMarivox),
            QStringLiteral("This recorder version ") + QString::number(v) + QStringLiteral(" is not recognized by ") +
                own + QStringLiteral("."),
            MB_ICONINFORMATION);
}

void TConnectRun::RejectTypeVersion(uint8_t code)
{
    const QString name = TypeNameFromCode(code);
    QString text = QStringLiteral("The recorder is a type ") + name + QStringLiteral(" version ") + RecVersionText() +
                   QStringLiteral("\r");
    if (name == QStringLiteral("Unknown type"))
        text += QStringLiteral("Consider checking for ") + ApplicationName(ApplicationType()) + QStringLiteral(" updates");
    text += QStringLiteral("\rTerminating connection!");
    Fail(QStringLiteral("Confirming type & version"), text.section(QLatin1Char('\r'), 0, 0));
    Box(QStringLiteral("Recorder type error"), text, MB_ICONERROR);
    StatusPanel(2, QString());
    EndConnection(CurrentLogger().TypeNr());
}

void TConnectRun::NotSupportedBox()
{
    QString text;
    TApplicationType other = atMarivox;
    switch (ApplicationType()) {
    case atOrbanel: text = QStringLiteral("This recorder is not supported by Orbanel"); break;
    case atMarivox: text = QStringLiteral("This recorder is not supported by Marivox"); other = atOrbanel; break;
    case atGastrel: text = QStringLiteral("This recorder is not supported by Gastrel"); break;
    default: text = QStringLiteral("This recorder is not supported"); break;
    }
    Box(QStringLiteral("Please use ") + ApplicationName(other), text, MB_ICONINFORMATION);
    if (result_.ErrorText.isEmpty())
        result_.ErrorText = text;
}

bool TConnectRun::CheckRecorderType(TLoggerType AType)
{
    if (AType == CurrentLogger().TypeNr())
        return true;
    if (CurrentLogger().IsValidType(AType)) {
        const QString port = ComPortNumber();
        const int baud = BaudRate();
        if (ConnectHooks().SwitchRecorderType)
            ConnectHooks().SwitchRecorderType(AType);
        else
            CurrentLogger().SetTypeNr(AType);
        TypeChangedOnConnect() = true;
        ComPortNumber() = port;
        BaudRate() = baud;
        return false;
    }
    Box(QStringLiteral("Type error"), QStringLiteral("The recorder is not supported"), MB_ICONERROR);
    return false;
}

namespace {

// The first ACount registers of AImage whole into APath; the earlier file
// stays when they cannot be written.
bool WriteImage(const QString& APath, const TRegisterImage& AImage, int ACount, QStringList& AFailures)
{
    if (ACount > AImage.Size()) {
        AFailures << QDir::toNativeSeparators(APath) +
                         QStringLiteral(": the image holds %1 of %2 bytes").arg(AImage.Size()).arg(ACount);
        return false;
    }
    return WriteReportBytes(APath, QByteArray(reinterpret_cast<const char*>(AImage.Data()), std::max(ACount, 0)),
                            &AFailures);
}

}  // namespace

// An image file, its listing, and the first copy ("x" before the name) with
// its listing when the folder holds none yet: the first copy keeps the
// registers as they were at the first connection. False only when the image
// itself could not be written; every file not written adds its failure.
bool TConnectRun::WriteImageWithCopy(const QString& path, const TRegisterImage& image, int count,
                                     const std::function<void(const QString&, QStringList*)>& listing,
                                     QStringList& failures)
{
    if (!WriteImage(path, image, count, failures))
        return false;
    listing(path, &failures);
    const QFileInfo info(path);
    const QString first = info.dir().filePath(QStringLiteral("x") + info.fileName());
    if (!QFileInfo::exists(first) && WriteImage(first, image, count, failures))
        listing(first, &failures);
    return true;
}

bool TConnectRun::WriteRamWithCopy(const QString& path, int count, QStringList& failures)
{
    TRegisterImage ram(count);
    ram.SetBytes(1, DataBuffer().data() + 1, count);
    return WriteImageWithCopy(path, ram, count, [](const QString& p, QStringList* f) { WriteMRTFile(p, f); },
                              failures);
}

// A step says "Fault" when its own file was not written (the earlier file
// then stays), and "OK" when it was, even if a file made along with it (a
// listing, the first copy) was not. Each file not written follows with the
// system's reason on a line of its own (under "OK" saying that it was not
// written) and in the event log, and the closing box names it.
void TConnectRun::FileStep(const QString& step, bool made, const QStringList& failures)
{
    LastLine(step + QStringLiteral("..") + (made ? OkTab : FaultTab));
    for (const QString& failure : failures) {
        AddLine(made ? NotWrittenLine + failure : failure);
        EventLog::RegisterEvent(NotWrittenLine + failure);
    }
    result_.FilesNotWritten += failures;
}

bool TConnectRun::PowerDownTest()
{
    const int t = Type();
    const int v = Version();
    const TRegisterImage& rid = RIDImage();
    const TRegisterImage& ram = RAMImage();
    const uint8_t rid57 = ImageByte(rid, 57), ram57 = ImageByte(ram, 57);
    const uint8_t rid39 = ImageByte(rid, 39), ram39 = ImageByte(ram, 39);
    const bool newPellune = (t == 27 && v >= 13) || (t == 35 && v >= 8);
    const bool oldPellune = (t == 27 && v < 13) || (t == 35 && v < 8);
    bool detected = false;
    if (!In(t, {21, 27, 28, 35, 39, 42}))
        detected = rid57 || ram57 || (IsBoxConnected(t) && rid39);
    else if (oldPellune)
        detected = ImageByte(ram, 381) != 0;
    else if (t == 28)
        detected = rid57 || rid39 || (ImageByte(ram, 15) & 3);
    else if (In(t, {21, 39, 42}) || newPellune)
        detected = rid57 || rid39 || ram39 || ram57;
    return detected;
}

void TConnectRun::StateBox()
{
    // The box closes the run: it says "Connection OK" only when every file
    // of the connection was written, else it names the ones that were not.
    const QStringList& unwritten = result_.FilesNotWritten;
    const auto box = [&](const QString& text, int icon) {
        if (unwritten.isEmpty()) {
            Box(QStringLiteral("Connection OK"), text, icon);
            return;
        }
        Box(QStringLiteral("Connection made, files not written"),
            text + QStringLiteral("\r\rThe connection is made, but these files were not written:\r") +
                unwritten.join(QLatin1Char('\r')),
            MB_ICONWARNING);
    };
    QString text = QStringLiteral("The recorder is on-line!\r");
    const uint8_t runState = GetRecorderRunState();
    if (!RecorderMeasuring()) {
        box(text + QStringLiteral("The recorder was in sleep mode"), MB_ICONINFORMATION);
    } else if (runState <= 1) {
        if (request_.WizardDeviceChosen)
            return;
        text += runState == 0 ? QStringLiteral("The recorder was initiated\rbut NOT STARTED !")
                              : QStringLiteral("The recorder started\rbut no measurements were taken !");
        text += QStringLiteral("\r\r                  Warning\rThe recorder has been REMOVED from measurement mode\r");
        if (IsBoxConnected(Type()))
            text += QStringLiteral("If disconnected or removed from the Harnel");
        else if (runState == 0)
            text += QStringLiteral("If disconnect function used or cable unplugged");
        else
            text += QStringLiteral("If disconnect function used or unplugged");
        text += QStringLiteral("\rthe recorder will goto sleep mode");
        box(text, MB_ICONWARNING);
    } else {
        text += QStringLiteral("The recorder was in measurement mode\r");
        if (MeasurementsInRecorder() || ReferenceValueA().Present)
            text += QStringLiteral("Number of measurements taken: ") + QString::number(GetMeasurementsTaken());
        else
            text += QStringLiteral("No measurements had been taken");
        box(text, MB_ICONINFORMATION);
    }
}

// The connected state (PSSM 3) written back: the whole settings part on
// firmware before the settings byte, else that byte alone.
bool TConnectRun::UpdateSettings()
{
    const TLoggerType type = CurrentLogger().TypeNr();
    const TRec& row = LoggerTypeTable[type];
    const int v = Version();
    if (v >= SettingsByteMinVersion[type])
        return SendSettingsByte(3);
    CopyRidToParameterImage();
    TRegisterImage& p = ParameterImage();
    SizeImage(p, CurrentLogger().GetMaxIndSize());
    p[45] = 3;
    p[57] = 0;
    p[58] = 0;
    if (!OldPelluneType(type))
        p[39] = 0;
    const uint16_t crc = CalcRidCrc(p, type, CurrentRidCrcContext(type, QuelpSubType2()));
    StoreImageWord(p, crc, row.CRCA);
    CopySettingsToBuffer();
    if (type == TavikTarvoNr && TarvoEchoedSettings())
        return SendCommandWriteEchoed(row.CmHNr, CurrentLogger().GetHIndSize(), 2, true);
    if (type == TavikQuelpHRTNr && TavikQuelpHrtOldIndON())
        return SendCommandWriteAcked(row.CmHNr, HeartSettingsLength, 2);
    if (v >= MsoMinVersion[type] || (type == TavikTiltNr && v > 4)) {
        std::vector<uint8_t>& buffer = DataBuffer();
        buffer[1] = static_cast<uint8_t>(crc & 0xFF);
        buffer[2] = static_cast<uint8_t>(crc >> 8);
        buffer[3] = p[45];
        return SendCommandWriteAcked(14, 3, 2);
    }
    return SendCommandWriteAcked(row.CmHNr, CurrentLogger().GetHIndSize(), 2);
}

bool TConnectRun::Run()
{
    TCurrentLogger& logger = CurrentLogger();

    // 1. Start values.
    TypeChangedOnConnect() = false;
    RecorderMeasuring() = false;
    MeasurementsInRecorder() = false;
    DataAlreadyRetrieved() = false;
    DataRetrieved() = false;
    LastComError() = lecOK;
    PowerDownDetected() = false;
    RitConnectionFacts().RidComparedAfterCrcFault = false;
    RitConnectionFacts().MddFound = false;
    connectionTimeAtStart_ = RitConnectionFacts().ConnectionTimeText;
    ClearImageReferenceValues();
    UnwrittenImages() = TUnwrittenImages();
    AddLine(QStringLiteral("Connecting to recorder"));
    GlobalDelay().Reset();
    StopEnabled(true);

    // 2.-4. Wake-up.
    int round = 1;
    bool awake = false;
    if (request_.WizardDeviceChosen)
        awake = WakeUpWizard();
    else
        awake = WakeUp(round);
    if (!awake) {
        if (GlobalDelay().Canceled()) {
            result_.Cancelled = true;
            Fail(QStringLiteral("Connecting to recorder"), QStringLiteral("Cancelled"));
            EndConnection(logger.TypeNr());
            return true;
        }
        LastComError() = lecEchoTimeout;
        LastLine(QStringLiteral("Connecting to recorder ") + QString::number(round) + FaultTab);
        EndConnection(logger.TypeNr());
        ReportConnectFault(QStringLiteral("Connecting to recorder"));
        return true;
    }

    // 5. Identity. From here on the run cannot be cancelled.
    LastLine(QStringLiteral("Connecting to recorder ") + QString::number(round) + OkTab);
    GlobalDelay().Reset();
    StopEnabled(false);
    RitConnectionFacts().ConnectionTimeText = FormatDateTime(QStringLiteral("ddddd tt"), Now());
    const QString idStep = QStringLiteral("Retrieving recorder EP-ID");
    AddLine(idStep);
    if (request_.WizardDeviceChosen) {
        GlobalDelay().Delay(ConnectTiming().WizardIdentityWait);
    } else {
        const bool ok = IdentityWithAck[logger.TypeNr()] ? SendCommandReadReply(10, 4) : SendCommandReadReplyNoAck(10, 4);
        if (!ok) {
            StepFault(idStep);
            return true;
        }
    }
    LastLine(idStep + QStringLiteral("..") + OkTab);

    // 6. Type code and serial number.
    std::vector<uint8_t>& buffer = DataBuffer();
    const int serial = buffer[4] * 256 + buffer[3];
    logger.SetSerialNumber(serial);
    TLoggerType detected = logger.TypeNr();
    FindLoggerTypeByCode(buffer[1], detected);
    OldIdentity() = BaudRate() == 9600 && detected == PelluneRoderNr && serial <= 549;

    // 7. Type and firmware version.
    if (!(detected == PelluneRoderNr && OldIdentity())) {
        const QString step = QStringLiteral("Confirming type & version");
        AddLine(step);
        if (!ReadReply(LoggerTypeTable[detected].CmVNr, 2)) {
            StepFault(step);
            return true;
        }
        SetRecordVersion(buffer[2]);
        const uint8_t code = buffer[1];
        TLoggerType byCode = detected;
        if (FindLoggerTypeByCode(code, byCode)) {
            detected = byCode;
        } else if (Box(QStringLiteral("Type error"), QStringLiteral("The recorder is an unknown type!\rContinue anyway?"),
                       MB_YESNO | MB_ICONERROR) != IDYES) {
            Fail(step, QStringLiteral("The recorder is an unknown type"));
            EndConnection(logger.TypeNr());
            return true;
        }
        SetOldFirmwareFlags(detected);
        if (detected == PelluneRoderNr && Version() < 8) {
            LastLine(step + QStringLiteral("..") + FaultTab);
            RejectTypeVersion(code);
            return true;
        }
        LastLine(step + QStringLiteral("..") + OkTab);
    }

    // 8.-9. The program's type.
    if (AllocateRecorderBuffersHandler())
        AllocateRecorderBuffersHandler()();
    const QString typeStep = QStringLiteral("Testing recorder ID for type");
    AddLine(typeStep);
    if (!CheckRecorderType(detected)) {
        LastLine(typeStep + QStringLiteral("..") + FaultTab);
        if (TypeChangedOnConnect()) {
            AddLine(QStringLiteral("Recorder type changed to ") + logger.LoggerTypeName());
            return false;
        }
        Fail(typeStep, QStringLiteral("This recorder is not supported by ") + ApplicationName(ApplicationType()));
        if (!CurrentLogger().IsValidType(detected))
            NotSupportedBox();
        StatusPanel(2, QString());
        EndConnection(logger.TypeNr());
        return true;
    }

    // 10. Firmware-dependent flags.
    const TLoggerType type = logger.TypeNr();
    LastLine(typeStep + QStringLiteral("..") + OkTab);
    if (request_.WizardDeviceChosen && !IdentityWithAck[type])
        GlobalDelay().Delay(ConnectTiming().WizardIdentityWait);
    WarnUnknownVersion();
    TarvoFirmware9Up() = type == TavikTarvoNr && buffer[2] >= 9;
    if (type == TavikMagneticNr)
        SetMagneticVersionFlags();
    if (type == PelluneRoderNr) {
        if (OldIdentity())
            SetRecordVersion(7);
        SetRoderEepromFlags();
    }
    if (type == PelluneRoderNr || type == TavikTarvoNr)
        NewRegisterLayout()[type] = Version() > 13;
    else if (type == TavikKestoNr)
        NewRegisterLayout()[type] = Version() > 6;
    else if (type == TavikCTDNr)
        NewRegisterLayout()[type] = Version() > 7;

    // 11. Register image and sub-type.
    const int maxInd = logger.GetMaxIndSize();
    AddLine(QStringLiteral("Retrieving  recorder RID"));
    if (!ReadRid(QStringLiteral("Retrieving recorder RID")))
        return true;
    const QString subStep = QStringLiteral("Testing recorder sub-type");
    AddLine(subStep);
    if (ApplicationType() == atOrbanel && buffer[1] != 16 && In(type, {2, 3, 4, 12, 37})) {
        LastLine(subStep + QStringLiteral("..") + FaultTab);
        Fail(subStep, QStringLiteral("This recorder is not supported by Orbanel"));
        result_.Notices.append({QStringLiteral("Please use ") + ApplicationName(atMarivox),
                                QStringLiteral("This recorder is not supported by Orbanel")});
        ThreadSafeMessageBox(QStringLiteral("Please use ") + ApplicationName(atMarivox),
                             QStringLiteral("This recorder is not supported by Orbanel"),
                             MB_ICONINFORMATION | MB_SETFOREGROUND, true);
        StatusPanel(2, QString());
        EndConnection(type);
        return true;
    }
    LastLine(subStep + QStringLiteral("..") + OkTab);

    // 12.-13. First read.
    ApplyResourceIfAny();
    SizeImage(RIDCompareImage(), maxInd);
    SizeImage(ParameterImage(), maxInd);
    CopyBufferToImage(RIDCompareImage());
    if (type == PelluneRoderNr && OldIdentity())
        SetRecordVersion(buffer[9]);
    SetSubTypeMode(RIDCompareImage());
    SetVariantFlags(RIDCompareImage());
    CopyBufferToImage(ParameterImage());
    logger.SetRecorderName();

    // 14. CRC test, with a second read and a comparison of the two.
    if (RitConnectionFacts().CrcTestOnRid) {
        AddLine(QStringLiteral("Making CRC test     "));
        if (TestRidCrc(RIDCompareImage())) {
            LastLine(QStringLiteral("Making CRC test..     \tOK"));
        } else {
            LastLine(QStringLiteral("Making CRC test..     \tFault"));
            AddLine(QStringLiteral("Retrieving recorder RID 2"));
            if (!ReadRid(QStringLiteral("Retrieving recorder RID 2")))
                return true;
            ApplyResourceIfAny();
            CopyBufferToImage(RIDCompareImage());
            AddLine(QStringLiteral("Making CRC test 2    "));
            if (TestRidCrc(RIDCompareImage())) {
                LastLine(QStringLiteral("Making CRC test 2..     \tOK"));
            } else {
                LastLine(QStringLiteral("Making CRC test 2..     \tFault"));
                AddLine(QStringLiteral("Making RID comparison: "));
                if (CompareParameterWithReadBack()) {
                    LastLine(QStringLiteral("Making RID comparison: \tOK"));
                    RitConnectionFacts().RidComparedAfterCrcFault = true;
                } else {
                    LastLine(QStringLiteral("Making RID comparison: \tFault"));
                    Fail(QStringLiteral("Making RID comparison"), QStringLiteral("CRC error"));
                    Box(QStringLiteral("CRC error"), QStringLiteral("The CRC test and 2xRID compare failed!\rPlease try again"),
                        MB_ICONERROR);
                    EndConnection(type);
                    return true;
                }
            }
        }
    }

    // 15. The accepted image.
    SizeImage(RIDImage(), maxInd);
    CopyBufferToImage(RIDImage());
    ReadImageExtras(RIDCompareImage());
    SetSubTypeMode(RIDImage());
    if (RIDImage()[9] != Version() && type != PTHverixNr) {
        RIDImage()[9] = Version();
        RIDCompareImage()[9] = Version();
        AddLine(QStringLiteral("RID showing wrong SW-version!"));
    }
    logger.SetSerialNumber(RIDImage().Word(4));
    MEDImage() = RIDImage();
    FillUOIData();

    // 16. Data folder and file names.
    const QString name = logger.RecorderName;
    QString dataPath = request_.DataRoot;
    if (request_.RecorderSubfolder)
        dataPath = QDir(dataPath).filePath(name);
    dataPath = QDir::cleanPath(dataPath) + QLatin1Char('/');
    if (!QFileInfo::exists(dataPath) && QDir().mkpath(dataPath)) {
        AddLine(QStringLiteral("Created recorder data-directory:"));
        AddLine(QDir::toNativeSeparators(dataPath));
    }
    SetImageSequenceNumber(RIDImage().Word(43));
    SetRecorderFileBases(dataPath, name, ImageSequenceNumber());
    result_.DataPath = dataPath;
    result_.LastRecorderName = name;
    result_.RecorderFileName = RecorderFileBase() + QStringLiteral(".RID");
    const QString rbdFolder = request_.RbdFolder.isEmpty() ? ProgramFile(QStringLiteral("RBD")) : request_.RbdFolder;
    result_.RBDFileName = QDir(rbdFolder).filePath(name + QStringLiteral(".RBD"));
    result_.DataFileName = MeasurementFileBase() + QStringLiteral(".MID");
    result_.LastUplMeasNr = ImageSequenceNumber();

    // 17. The image kept with the measurement.
    AddLine(QStringLiteral("Making the MED file"));
    const QString medFile = MeasurementFileBase() + QStringLiteral(".MED");
    QStringList medFailures;
    const bool medMade = WriteImageWithCopy(medFile, MEDImage(), maxInd,
                                            [](const QString& p, QStringList* f) { WriteMETFile(p, f); }, medFailures);
    if (medMade) {
        const QString mdd = MeasurementFileBase() + QStringLiteral(".MDD");
        if (QFileInfo::exists(mdd)) {
            RitConnectionFacts().MddFound = true;
            if (!QFileInfo::exists(MeasurementFileBase() + QStringLiteral(".MDR")))
                WriteMDRFile(mdd, &medFailures);
            WriteDMDFile(mdd, &medFailures);
        }
    }
    FileStep(QStringLiteral("Making the MED file"), medMade, medFailures);
    if (ConnectHooks().ReadRbdFile) {
        RbdPresent() = ConnectHooks().ReadRbdFile(result_.RBDFileName);
    } else {
        int read = 0;
        RbdPresent() = QFileInfo::exists(result_.RBDFileName) &&
                       TVLFile::ReadBinaryFileToBufferStartingFromIndex1(result_.RBDFileName, RBDImage(), read);
    }

    // 18. RAM.
    const QString ramStep = QStringLiteral("Retrieving RAM data");
    AddLine(ramStep);
    if (In(type, {19, 22, 25, 32, 33, 34, 36, 38, 40, 41, 43, 44}))
        GlobalDelay().Delay(ConnectTiming().RamReadWait);
    if (!ReadRecorderRam()) {
        StepFault(ramStep);
        return true;
    }
    LastLine(ramStep + QStringLiteral("..") + OkTab);
    AddLine(QStringLiteral("Making the MRD file"));
    QStringList mrdFailures;
    const bool mrdMade = WriteRamWithCopy(MeasurementFileBase() + QStringLiteral(".MRD"), logger.GetRAMSize(), mrdFailures);
    FileStep(QStringLiteral("Making the MRD file"), mrdMade, mrdFailures);

    // 19. Calibration constants of the RID.
    const auto calibrationMessage = [this](const QString& caption, const QString& text) {
        Box(caption, text, MB_ICONERROR);
    };
    LoadRidCalibrationConstants(calibrationMessage);
    // Spike settings belong to one connection: a new recorder starts from
    // the defaults.
    TSingleSpikeCorrection::DefaultValues();

    // 20. The recorder's own settings file.
    if (ConnectHooks().ReadRecorderSettings)
        ConnectHooks().ReadRecorderSettings();

    // 21. Variants of the accepted image.
    SetVariantFlags(RIDImage());
    if (type == PelluneRoderNr) {
        RoderEepromSize2() = false;
        RoderEepromSize3() = false;
        const int v = Version();
        const uint8_t eep = RIDImage()[11];
        bool sizeFault = false;
        if (v >= 12 && v <= 14) {
            RoderEepromSize2() = eep == 15;
            sizeFault = eep != 7;
        } else if (v >= 15 && v <= 17) {
            RoderEepromSize2() = eep == 23;
            RoderEepromSize3() = eep == 31;
            sizeFault = eep != 15;
        }
        if (sizeFault)
            AddLine(QStringLiteral("Testing eeprom size \tfault"));
    }
    if (type == TavikKestoAtHrtNr) {
        // The settings text shows the transmitter settings the tag keeps.
        THrTxRecorderSettings& tx = HrTxRecorderSettings();
        tx.TempOpId = RIDImage().Word(188);
        tx.HrOpId = RIDImage().Word(190);
        tx.TransmitOffset = RIDImage()[196];
        tx.RetransmitInterval = RIDImage()[197];
    }

    // 22. Power-down.
    AddLine(QStringLiteral("Testing for power-down"));
    if (!PowerDownTest()) {
        LastLine(QStringLiteral("Testing power-down..\tOK"));
        if (Version() < RstMinVersion[type] || (type == TavikQuelpNr && Version() < 30))
            SelectImageReferenceValue();
    } else {
        PowerDownDetected() = true;
        const TRegisterImage& rid = RIDImage();
        const int v = Version();
        if ((type == 27 && v < 13) || (type == 35 && v < 8)) {
            for (int i = 0; i < 4; ++i)
                buffer[static_cast<size_t>(48 + i)] = rid[293 + i];
        } else {
            for (int a = 48; a <= (type == PelluneCTDnr ? 51 : 50); ++a)
                buffer[static_cast<size_t>(a)] = rid[a];
        }
        LastLine(ImageByte(rid, 57) || ImageByte(RAMImage(), 57)
                     ? QStringLiteral("Testing for power-down..\tfault")
                     : QStringLiteral("Testing for power-down..\tfault <--RAM detec."));
        if (((type == 27 && v >= 13) || (type == 35 && v >= 8) || type == PelluneCTDnr || type == 39) &&
            ImageByte(RAMImage(), 39) != 0) {
            RIDImage()[39] = RAMImage()[39];
            TVLFile::WriteBufferStartingFromIndex1ToBinaryFile(result_.RecorderFileName, RIDImage(), maxInd);
        }
    }

    // 23. Memory counts from the pointer.
    DecodeRamMemoryCounts();
    CheckMeasBytesUsed(true, true, true);

    // 24. RAM state into the RID.
    if (!PowerDownDetected()) {
        TRegisterImage& rid = RIDImage();
        const TRegisterImage& ram = RAMImage();
        if (!In(type, {21, 27, 28, 35, 39, 42}))
            CopyRamStateToRid();
        if (type == TavikGPSNr) {
            for (int i = 0; i < 3; ++i)
                rid[191 + i] = ImageByte(ram, 324 + i);
            for (int i = 0; i < 4; ++i)
                rid[161 + i] = ImageByte(ram, 231 + i);
        } else if (type == TavikLogicNr || type == TavikLogicPRNr) {
            for (int i = 0; i < 3; ++i)
                rid[27 + i] = ImageByte(ram, 87 + i);
        } else if (type == TavikLogicCTDNr) {
            for (int i = 0; i < 3; ++i)
                rid[27 + i] = ImageByte(ram, 120 + i);
        }
    }

    // 25. Sequence number and the estimate.
    const int sequence = RIDImage().Word(43);
    logger.SetSequenceNumber(sequence);
    if (RIDImage().Word(16) == 1000 && sequence < 2) {
        RIDImage()[16] = 255;
        RIDImage()[17] = 255;
    }
    logger.RecorderNotSelected = false;
    EstimateMemoryAndBattery(1, EstimateIntervals(), true);

    // 26. What the recorder holds.
    const uint8_t pssm = RIDImage()[45];
    MeasurementsInRecorder() = MeasBytesUsed() >= 1 && pssm != 1;
    RecorderMeasuring() = pssm == 0;
    DataAlreadyRetrieved() = MeasurementsInRecorder() && pssm == 2;
    DataRetrieved() = !(MeasurementsInRecorder() && (pssm == 0 || pssm == 3));

    // 27. A new measurement gets its MID.
    if (MeasurementsInRecorder() && !DataAlreadyRetrieved()) {
        MIDImage() = RIDImage();
        DecodeStartTimeAndIntervals(false);
        ReconUseRecorderInfo() = true;
        MIDImage()[9] = Version();
        AddLine(QStringLiteral("Making the MID file"));
        QStringList midFailures;
        const bool midMade = WriteImage(result_.DataFileName, MIDImage(), maxInd, midFailures);
        if (midMade)
            MIDImage().SetFileName(result_.DataFileName);  // messages about its constants name it
        else
            UnwrittenImages().Mid = midFailures.value(0);
        FileStep(QStringLiteral("Making the MID file"), midMade, midFailures);
        if (ConnectHooks().NewMeasurementFound)
            ConnectHooks().NewMeasurementFound();
    }

    // 28.-29. Clock and clock files.
    AddLine(QStringLiteral("Reading Clk-data     "));
    LastLine(ReadRecorderClock(ConnectTiming().ClockCommandGap) ? QStringLiteral("Reading Clk-data     \tOK")
                                                                : QStringLiteral("Reading Clk-data     \tFault"));
    // The clock files have no step line of their own; one that cannot be
    // written gets one.
    QStringList clockFailures;
    WriteConnectionClockFiles(MeasBytesUsed(), PowerDownDetected(), &clockFailures);
    if (!clockFailures.isEmpty()) {
        AddLine(QStringLiteral("Making the clock files"));
        FileStep(QStringLiteral("Making the clock files"), false, clockFailures);
    }

    // 30. Recorder image and reports.
    RitConnectionFacts().SequenceNrText = QString::number(sequence);
    AddLine(QStringLiteral("Making the RID file"));
    QStringList ridFailures;
    const bool ridMade = WriteImage(result_.RecorderFileName, RIDImage(), maxInd, ridFailures);
    if (ridMade)
        RIDImage().SetFileName(result_.RecorderFileName);
    else
        UnwrittenImages().Rid = ridFailures.value(0);
    FileStep(QStringLiteral("Making the RID file"), ridMade, ridFailures);
    AddLine(QStringLiteral("Making the RIT file"));
    QStringList ritFailures;
    const bool ritMade = WriteRITFile(false, &ritFailures);
    FileStep(QStringLiteral("Making the RIT file"), ritMade, ritFailures);
    AddLine(QStringLiteral("Making the RCI file"));
    QStringList rciFailures;
    const bool rciMade = WriteRecorderCalibrationReport(&rciFailures);
    FileStep(QStringLiteral("Making the RCI file"), rciMade, rciFailures);

    // 31. Identified.
    SelectCalibrationSource();
    StatusPanel(1, QStringLiteral("Meas.seq.no: ") + QString::number(sequence));
    StatusPanel(2, QStringLiteral("On-line"));
    result_.Outcome = TConnectOutcome::Connected;
    CalibrationSource() = CalibrationSourceMid;

    // 32.-33. What the user must know.
    if (PowerDownDetected())
        Box(QStringLiteral("Power down fault"),
            QStringLiteral("A power down was registered by the recorder\rThis can be caused by an expired battery\r"
                           "or a circuitry failure in the recorder\rConnection was OK and the recorder is on-line\r"),
            MB_ICONWARNING);
    if (request_.Quiet == 0 || RecorderMeasuring())
        StateBox();

    // 34.
    if (type == TavikGPSNr)
        LoadFPSFromRID();

    // 35. The first connection after a start writes the connected state back.
    if (!(type == PelluneRoderNr && OldIdentity()) && pssm == 0) {
        const QString step = QStringLiteral("Updating settings to recorder");
        AddLine(step);
        GlobalDelay().Delay(ConnectTiming().SettingsWriteWait);
        if (UpdateSettings()) {
            LastLine(QStringLiteral("Updating settings to recorder  \tOK"));
        } else {
            // The recorder stays "measuring, not yet connected": the next
            // connect would take it for a first connection again. The run
            // is not a plain success.
            LastLine(QStringLiteral("Updating settings to recorder  \tFault"));
            const int code = LastComError();
            result_.Outcome = TConnectOutcome::Degraded;
            result_.FailedStep = step;
            result_.ErrorText = step + QStringLiteral(": Writing settings to recorder failed (") +
                                ComErrorTitle(code) + QStringLiteral(")");
            EventLog::RegisterEvent(QStringLiteral("Connect degraded: ") + result_.ErrorText);
            result_.Notices.append({ComErrorCaption(), ComErrorText(code, QStringLiteral("Writing settings to recorder failed"))});
            Form2().ComErrorInfo(QStringLiteral("Writing settings to recorder failed"));
        }
    }

    // 36. End-of-connect acknowledge of the tag types that expect it.
    if (!TestBoardMode()) {
        const int v = Version();
        if (((type == 19 || type == 22) && v >= 8) || (type == 3 && v >= 17) || (type == 20 && v >= 7) ||
            In(type, {25, 29, 32, 33, 34, 36, 37, 38, 40, 41, 43, 44}))
            SendCommandAck(18);
    }

    // 37.
    if (ConnectHooks().ComparisonTestOn)
        ConnectHooks().ComparisonTestOn();
    CompassVariant() = type == PelluneCompassNr && RIDImage().Contains(38) && RIDImage()[38] == 70;
    OnlineMeasurementActive() = false;
    return true;
}

}  // namespace

TConnectResult ConnectAndIdentify(const TConnectRequest& ARequest, const TConnectProgressSink& ASink)
{
    TConnectResult result;
    TConnectRequest request = ARequest;
    // A type switch restarts the sequence once with the new type, in its folders.
    for (int pass = 0; pass < 2; ++pass) {
        result = TConnectResult();
        TConnectRun run(request, ASink, result);
        if (run.Run())
            return result;
        if (request.FoldersAfterTypeChange)
            request.FoldersAfterTypeChange(request);
    }
    if (result.ErrorText.isEmpty()) {
        result.FailedStep = QStringLiteral("Testing recorder ID for type");
        result.ErrorText = result.FailedStep + QStringLiteral(": the recorder type changed twice");
    }
    EndConnection(CurrentLogger().TypeNr());
    return result;
}

void LoadRidCalibrationConstants(const std::function<void(const QString&, const QString&)>& AMessage)
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    if (type == PelluneESnr || (type == PelluneGTnr && logger.RecVersion() > 1))
        LoadCalibrationConstantsES(RIDImage(), QStringLiteral("RID"), AMessage);
    else if (type == PelluneLCnr)
        LoadCalibrationConstantsLC(RIDImage(), QStringLiteral("RID"), AMessage);
    else if (type == PTHverixNr)
        LoadCalibrationConstantsSatTag(RIDImage(), QStringLiteral("RID"), AMessage);
    else
        ValidateRidCalibration(AMessage);
}
