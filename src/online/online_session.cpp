/*
 * Runs one online measurement for a TOnlineKind, from recorder set-up through timed readings to
 * the closing of the files. The constructor lays out a raw and a unit data set, SetUp prepares the
 * recorder and files, each Tick stores one reading, and TearDown, which the destructor also calls,
 * ends the run. Streaming types append every row to disk as it comes, while the others write both
 * sets at the end. Tick reports a failure only by returning false, with FFileError set when a file
 * was the cause; ending the run is left to the caller.
 */
#include "online/online_session.h"

#include <QDir>
#include <QFileInfo>
#include <array>
#include <stdexcept>

#include "conversion/calibration_loading.h"
#include "conversion/reconversion_settings.h"
#include "data/data_file_format.h"
#include "data/meta_template.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/date_time_format.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/message_box.h"
#include "foundation/part_file_write.h"
#include "foundation/veltara_utils.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "link/delay.h"
#include "link/link_owner.h"
#include "online/online_state.h"

namespace {

QString FieldSeparator()
{
    return QString(FieldSeparatorChar());
}

}  // namespace

QString OnlineCommunicationErrorText()
{
    return QStringLiteral("Communication error!\rPlease check the connection\rOnline measurements are discontinued");
}

QString OnlineFileErrorText(const QString& APath, const QString& AReason)
{
    return QStringLiteral("Could not write %1\r%2\rOnline measurements are discontinued")
        .arg(QDir::toNativeSeparators(APath), AReason);
}

TOnlineSession::TOnlineSession(std::unique_ptr<TOnlineKind> AKind, const QString& ARecorderFile)
    : FKind(std::move(AKind))
{
    // Stays set until TearDown clears it, so it covers the set-up as well as the readings.
    OnlineMeasurementActive() = true;
    // Positions matter from here on: 0 is the raw file, 1 the raw set and 2 the unit set.
    for (const QString& e : FKind->Extensions())
        FExtensions << QLatin1Char('.') + e;
    const QFileInfo info(ARecorderFile);
    FDirectory = info.path() + QLatin1Char('/');
    // A recorder file "tag7.dat" gives the run the name "0tag7.dat", in which FilePath then
    // replaces the extension.
    FFileName = QLatin1Char('0') + info.fileName();
    FPath = FDirectory + FFileName;
    FStreaming = IsStreamingOnlineType(CurrentLogger().TypeNr(), OnlineTiltMode());

    FOwnedBin = std::make_unique<TData>();
    FOwnedUnit = std::make_unique<TData>();
    InitOnlineSet(*FOwnedBin, FExtensions.value(1), QStringLiteral("DAB"));
    InitOnlineSet(*FOwnedUnit, FExtensions.value(2), QStringLiteral("DAT"));
    // The session works through these plain pointers, which stay as they are when TakeShownSet
    // gives the ownership away.
    FBin = FOwnedBin.get();
    FUnit = FOwnedUnit.get();
}

// Tries one layout after another and stops at the first that yields series: the online template,
// the fixed heading layout for .MAG, the stored files' template, and last the kind's own series
// names.
void TOnlineSession::InitOnlineSet(TData& AData, const QString& AExtension, const QString& AStoredKind)
{
    InitDataFromTemplate(AData, CurrentLogger(), AExtension.mid(1), FPath);
    if (AData.SeriesInfoCount() > 0)
        return;
    // Types without an online template of their own show their readings in
    // the layout of their stored raw or converted files, which hold the
    // same quantities in the same order.
    const QString path = AData.FullPath();
    if (AExtension.compare(QLatin1String(".MAG"), Qt::CaseInsensitive) == 0) {
        const int axis = AData.AddAxis(QStringLiteral("Heading, Pitch, Roll(deg)"), clGreen, false);
        AData.AddSeries(axis, QStringLiteral("Heading"), QStringLiteral("Heading"), clRed, 1);
        AData.AddSeries(axis, QStringLiteral("Pitch"), QStringLiteral("Pitch"), clGreen, 1);
        AData.AddSeries(axis, QStringLiteral("Roll"), QStringLiteral("Roll"), clBlue, 1);
        return;
    }
    if (FKind->StoredLayout()) {
        InitDataFromTemplate(AData, CurrentLogger(), AStoredKind, FPath);
        // The template call above worked with the stored kind, so the path and the chart title are
        // set back to those of the online file.
        AData.SetFullPath(path);
        AData.SetChart(QFileInfo(path).fileName(), AData.SubTitle());
        if (AData.SeriesInfoCount() > 0)
            return;
    }
    static const TColor colours[] = {clRed, clBlue, clGreen, clBlack};
    int k = 0;
    for (const QString& name : FKind->DefaultSeries(AStoredKind == QLatin1String("DAB"))) {
        // The colours start again with the fifth series; each series shares its colour with its
        // own axis.
        const TColor colour = colours[k++ % 4];
        AData.AddSeries(AData.AddAxis(name, colour, false), name, name, colour, 2);
    }
}

TOnlineSession::~TOnlineSession()
{
    TearDown();
}

QString TOnlineSession::FilePath(int AIndex) const
{
    return ChangeFileExt(FPath, FExtensions.value(AIndex));
}

// Whoever takes a set must keep it alive until TearDown has run, since Tick and TearDown still use
// it. A second call for the same set returns null.
std::unique_ptr<TData> TOnlineSession::TakeShownSet(bool ABinary)
{
    return ABinary ? std::move(FOwnedBin) : std::move(FOwnedUnit);
}

void TOnlineSession::SetUp()
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    // The recorder copies its registers to RAM and goes to PC mode.
    if ((OnlineSetupTypes(type) && !logger.SubTypeActive()) || type == PelluneLCnr) {
        // A refusal thrown before the try block leaves FSetUpDone false and no file touched, so
        // TearDown sends the recorder nothing more for leaving the online mode.
        if (!SendCommandAck(9) || !SendCommandReadReplyNoAck(12, 1))
            throw TOnlineSetupError();
    }
    if (type == PelluneCompassNr) {
        // The reply must repeat the value 100 and follow it with the acknowledge byte; a reply
        // alone is not enough.
        if (!SendCommandByteReadReply(52, 2, 100) || DataBuffer()[1] != 100 || DataBuffer()[2] != AckByte)
            throw TOnlineSetupError();
        GlobalDelay().Delay(500);
        FTextInfo = OnlineTiltMode() ? QString()
                    : CompassHorizontal() ? QStringLiteral("Horizontal")
                                          : QStringLiteral("Vertical");
    }
    FKind->SetUpRecorder();

    // From here the recorder is in its online mode: a run that cannot start
    // still takes it out again before the error is reported.
    try {
        // The readings are converted with the recorder's own constants; a
        // damaged set converts as zeros, as in a conversion.
        LoadCalibrationForConversion(CalibrationSource(), [](const QString&, const QString&) {});

        // Must come before the raw file is opened, because opening truncates a file of the same
        // name.
        TVLFile::RenamePreviousFilesToTheNextOnlineNumber(FDirectory, FFileName, FExtensions);
        SetupDatFormatSettings();
        FDad.setFileName(FilePath(0));
        if (!FDad.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw std::runtime_error(
                ("Cannot create " + FDad.fileName() + ": " + FDad.errorString()).toLocal8Bit().toStdString());
        if (FStreaming) {
            // Rows come every second or faster: their time stamps carry milliseconds.
            FStreamFormat = DataFormatSettings();
            // A time format of "hh:mm:ss" with a point as separator becomes "hh:mm:ss.zzz".
            FStreamFormat.LongTimeFormat += FStreamFormat.DecimalSeparator + QStringLiteral("zzz");
            FUnit->AssignAndHeader(FieldSeparator(), FStreamFormat);
            FBin->AssignAndHeader(FieldSeparator(), FStreamFormat);
        }
        FKind->SetUp();
    } catch (...) {
        // The same order as in TearDown. FSetUpDone is still false, so a later TearDown does not
        // repeat these steps.
        FDad.close();
        LeaveOnlineMode();
        FKind->TearDown();
        throw;
    }
    FSetUpDone = true;
}

// True means the run may go on, which includes a tick that was skipped and a failed reading the
// kind tolerates.
bool TOnlineSession::Tick()
{
    // A tick arriving while another is still at work is dropped, so two readings never mix on the
    // link.
    if (FInTick || !Running())
        return true;
    FInTick = true;
    // Clears the flag on every way out, early returns and exceptions included; otherwise later
    // ticks would all be skipped.
    struct TGuard {
        bool& F;
        ~TGuard() { F = false; }
    } guard{FInTick};

    TOnlineReading r;
    if (!FKind->Execute(r, FUnit->DataCount2())) {
        if (FKind->EndsRunOnFailure())
            return false;
        if (r.Redraw && RowsAdded)
            RowsAdded();
        return true;
    }
    // Taken once, so the raw row and the unit row of a reading carry the same time unless the kind
    // sets its own.
    const TDateTime now = Now();
    auto add = [this](TData& AData, const std::vector<TRowValue>& AValues, TRowNumber ANumber, TDateTime ATime) {
        // Each set counts for itself: without a number from the kind, the first row of an empty
        // set gets 1.
        const TRowNumber number = ANumber ? ANumber : TRowNumber(AData.DataCount2() + 1);
        if (FKind->AddsToGraph())
            AData.Add2Graph(number, ATime, AValues);
        else
            AData.Add(number, ATime, AValues);
    };
    if (!r.Raw.empty())
        add(*FBin, r.Raw, std::nullopt, now);
    add(*FUnit, r.Unit, r.UnitNumber, r.UnitTime.value_or(now));

    if (!r.RawFile.isEmpty()) {
        QByteArray lines;
        // The cast keeps bytes from 128 up positive where char is signed: FF is written as 255,
        // not -1.
        for (char b : r.RawFile)
            lines += QByteArray::number(static_cast<uint8_t>(b)) + "\r\n";
        if (!WriteNow(FDad, lines))
            return false;
    }
    if (!r.EchoFile.isEmpty()) {
        // Opened for each line and closed again, as the log is kept.
        QFile echo;
        if (!OpenForAppending(echo, r.EchoFile) || !WriteNow(echo, r.EchoLine))
            return false;
    }
    if (FStreaming) {
        // Both files are opened at the first reading and stay open until TearDown. The unit file
        // is opened last, so it is open only when the raw one is too.
        if (!FUnitFile.isOpen()) {
            if (!OpenForAppending(FBinFile, FilePath(1)) || !OpenForAppending(FUnitFile, FilePath(2)))
                return false;
        }
        if (!r.Raw.empty() && !WriteStreamedRow(FBinFile, *FBin, true))
            return false;
        if (!WriteStreamedRow(FUnitFile, *FUnit, false))
            return false;
    }
    // Counted only after every write succeeded. When a write fails, the rows are already in the
    // sets but the reading is not counted.
    ++FReadings;
    if (r.Redraw && RowsAdded)
        RowsAdded();
    return true;
}

// Returns false so that callers can pass the result straight on. It must be called before another
// operation on the file changes its error text.
bool TOnlineSession::FileFailed(const QFile& AFile)
{
    FFileError = OnlineFileErrorText(AFile.fileName(), AFile.errorString());
    return false;
}

bool TOnlineSession::OpenForAppending(QFile& AFile, const QString& APath)
{
    AFile.setFileName(APath);
    return AFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) || FileFailed(AFile);
}

bool TOnlineSession::WriteNow(QFile& AFile, const QByteArray& ABytes)
{
    // Unbuffered: a run that is cut short keeps every row it took, and a row
    // the file refused is not written later by the close.
    if (!WriteWhole(AFile, ABytes))
        return FileFailed(AFile);
    return true;
}

bool TOnlineSession::WriteStreamedRow(QFile& AFile, const TData& AData, bool ARaw)
{
    // Writes the newest row, so the row must have been added first. The line begins with the index
    // counted from 0, not with the row's number.
    const int last = AData.DataCount2() - 1;
    const QString sep = FieldSeparator();
    QString line = QString::number(last) + sep + FormatDateTime(QStringLiteral("ddddd tt"), AData.ReadDate(last),
                                                                FStreamFormat);
    for (int j = 0; j < AData.SeriesCount(); ++j) {
        line += sep;
        const double v = AData.ReadMeas(j, last);
        // A gap is either flagged as null or holds a value above NullThreshold; both are written
        // as the null text.
        if (AData.IsNull(j, last) || v > NullThreshold)
            line += NullText();
        else
            line += FormatFloat(ARaw ? QStringLiteral("0") : DecimalsToFormat(AData.GetDecimals(j)), v,
                                FStreamFormat);
    }
    line += QStringLiteral("\r\n");
    return WriteNow(AFile, line.toLatin1());
}

void TOnlineSession::TearDown()
{
    // An explicit call is followed by the destructor's, and only the first may act.
    if (FTornDown)
        return;
    FTornDown = true;
    OnlineMeasurementActive() = false;
    FDad.close();
    if (FSetUpDone) {
        if (FStreaming) {
            FBinFile.close();
            FUnitFile.close();
        } else {
            SetupDatFormatSettings();
            // A write error is reported and goes no further, because the recorder must still be
            // taken out of its online mode and the link released.
            try {
                FUnit->WriteToFile(FieldSeparator(), DataFormatSettings());
                FBin->WriteToFile(FieldSeparator(), DataFormatSettings());
            } catch (const std::exception& e) {
                ThreadSafeMessageBox(QStringLiteral("IO Error"), QString::fromLocal8Bit(e.what()),
                                     MB_OK | MB_ICONERROR);
            }
        }
    }
    if (FSetUpDone) {
        LeaveOnlineMode();
        FKind->TearDown();
    }
    // Only after the run's last bytes: the recorder leaves its online mode first.
    FreeOnlineLink();
}

// Only the types and versions listed here are sent a command; for the others this does nothing.
// The results are not checked.
void TOnlineSession::LeaveOnlineMode()
{
    const TLoggerType type = CurrentLogger().TypeNr();
    const int version = CurrentLogger().RecVersion();
    if (type == PelluneRoderUsbNr && version <= 10) {
        SendCommandAck(21);
    } else if (type == PelluneCompassNr && version <= 10) {
        SendCommandReadReply(35, 2);
    } else if (type == PelluneTDNr && (version == 19 || version == 20)) {
        // The recorder takes back the four registers it left its online mode with.
        std::vector<uint8_t>& buffer = DataBuffer();
        // Entries 1 to 4 of the shared buffer are borrowed for the command and put back
        // afterwards, so its earlier contents there survive.
        std::array<uint8_t, 4> saved{};
        const TRegisterImage& rid = RIDImage();
        for (int i = 0; i < 4; ++i) {
            saved[static_cast<size_t>(i)] = buffer[static_cast<size_t>(i + 1)];
            // Reads register bytes 129 to 132; an image with fewer than 132 bytes sends four zeros
            // instead.
            buffer[static_cast<size_t>(i + 1)] = rid.Size() >= 132 ? rid.Byte(129 + i) : 0;
        }
        SendCommandWriteEchoed(21, 4, 1, true);
        for (int i = 0; i < 4; ++i)
            buffer[static_cast<size_t>(i + 1)] = saved[static_cast<size_t>(i)];
    }
}
