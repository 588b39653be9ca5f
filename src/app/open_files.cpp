/*
 * Opens recorders (.INI or .RID) and measurements (.MID), chosen by the user or taken from a
 * recent list, and works out type, serial and sequence number from their file names. A recorder
 * goes through name check, RID image and follow-up steps, and can then lead on to a measurement
 * through OpenMID_User. The measurement paths meet in OpenMIDFile, which first puts back results
 * of a conversion that was cut off. Paths and lists are kept in TWorkflowFiles and the recorder's
 * identity in the global logger, while windows, boxes and image reading are reached through
 * TOpenFilesSeams. A measurement's name is checked against the logger's type and recorder name, so
 * the recorder has to be opened first.
 */
#include "app/open_files.h"

#include <QDir>
#include <QFileInfo>

#include "app/connect_workflow.h"
#include "app/main_form_state.h"
#include "conversion/result_run.h"
#include "foundation/current_logger.h"
#include "foundation/interval_decoding.h"
#include "foundation/message_box.h"
#include "foundation/register_image.h"
#include "foundation/veltara_utils.h"

namespace {

// Cuts at the last dot only: "12v1234.mid" gives "12V1234", and "a.b.mid" gives "A.B".
QString BaseNameUpper(const QString& AFileName)
{
    return QFileInfo(AFileName).completeBaseName().toUpper();
}

// Accepts the characters 0 to 9 alone, not the digits of other scripts, and refuses an empty text.
bool AllDigits(const QString& AText)
{
    if (AText.isEmpty())
        return false;
    for (QChar c : AText)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString TypeLetters(TLoggerType AType)
{
    return QString::fromLatin1(LoggerTypeTable[AType].Letter);
}

TWorkflowMessage WrongTypeMessage()
{
    return {QStringLiteral("Recorder Type Error"),
            QStringLiteral("The selected file is not the right recorder type!\rPlease try again"), MB_ICONWARNING};
}

// Register value or 0 beyond the image.
int Reg(const TRegisterImage& AImage, int AAddress)
{
    return AImage.Contains(AAddress) ? AImage[AAddress] : 0;
}

}  // namespace

// The first character is taken whatever it is, then up to two more as long as they are A to Z.
// "vt12.rid" gives "VT", while "12V7.MID" gives "1", which lets a name that starts with a number
// fail the comparison with the type letters.
QString RecorderFileLetters(const QString& AFileName)
{
    const QString name = QFileInfo(AFileName).fileName().toUpper();
    if (name.isEmpty())
        return QString();
    QString letters = name.left(1);
    for (int i = 1; i < 3 && i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        letters += c;
    }
    return letters;
}

TRecorderLettersCheck CheckRecorderFileLetters(const QString& AFileName, TLoggerType ACurrentType,
                                               bool ASwitchType, const RArrayOfLoggerType& AValidTypes)
{
    TRecorderLettersCheck r;
    const QString letters = RecorderFileLetters(AFileName);
    if (!ASwitchType) {
        // TavikQuelpHRTNr answers to a plain "V" as well as to its own letters from the table.
        if (letters.compare(TypeLetters(ACurrentType), Qt::CaseInsensitive) == 0 ||
            (ACurrentType == TavikQuelpHRTNr && letters == QLatin1String("V"))) {
            r.Ok = true;
            r.Type = ACurrentType;
        } else {
            r.Message = WrongTypeMessage();
        }
        return r;
    }
    auto served = [&](TLoggerType t) {
        return std::find(AValidTypes.begin(), AValidTypes.end(), t) != AValidTypes.end();
    };
    // Tested before the table, so that a plain "V" goes to TavikQuelpHRTNr wherever that type is
    // served, even if another type in the table has the same letter.
    if (letters == QLatin1String("V") && served(TavikQuelpHRTNr)) {
        r.Ok = true;
        r.Type = TavikQuelpHRTNr;
        // Set even when the type found is the current one, so OpenRecorderFile calls
        // SwitchRecorderType in that case too.
        r.SwitchType = true;
        return r;
    }
    // The table is walked in type order and the first served type with these letters wins. A type
    // outside AValidTypes is passed over, and a file of such a type ends in the wrong-type
    // message.
    for (int t = 0; t < LoggerTypeCount; ++t) {
        const auto type = static_cast<TLoggerType>(t);
        if (served(type) && letters.compare(TypeLetters(type), Qt::CaseInsensitive) == 0) {
            r.Ok = true;
            r.Type = type;
            r.SwitchType = true;
            return r;
        }
    }
    r.Message = WrongTypeMessage();
    return r;
}

// Splits the upper-cased base name at the first character that is not A to Z: "vt1234.rid" gives
// the name "VT1234" and serial 1234. RecorderName is filled even when the parse fails, so callers
// must look at Ok first.
TRecorderNameParse ParseRecorderFileName(const QString& AFileName)
{
    TRecorderNameParse r;
    r.RecorderName = BaseNameUpper(AFileName);
    qsizetype i = 0;
    while (i < r.RecorderName.size() && r.RecorderName.at(i) >= QLatin1Char('A') &&
           r.RecorderName.at(i) <= QLatin1Char('Z'))
        ++i;
    const QString digits = r.RecorderName.mid(i);
    bool ok = false;
    const int serial = digits.toInt(&ok);
    // Refuses a name without letters ("1234"), without digits ("V"), with something after the
    // digits ("V12A"), and a serial too large for an int, for which toInt clears ok.
    if (i == 0 || !AllDigits(digits) || !ok) {
        r.Message = {QStringLiteral("INI file error"),
                     QStringLiteral("The name of ") + AFileName +
                         QStringLiteral(" is not a recorder name: letters followed by a serial number"),
                     MB_ICONERROR};
        return r;
    }
    r.SerialNumber = serial;
    r.Ok = true;
    return r;
}

// Splits a name into sequence number and recorder name at the first place the type letters occur.
// With letters "V" and recorder "V1234", the file "12V1234.MID" has p = 2, sequence 12 and the
// rest "V1234", which must equal ARecorderName. The base name is upper-cased and compared exactly,
// so ARecorderName is expected in upper case.
TMeasurementNameParse ParseMeasurementFileName(const QString& AFileName, TLoggerType ACurrentType,
                                               const QString& ARecorderName)
{
    TMeasurementNameParse r;
    QString name = BaseNameUpper(AFileName);
    qsizetype p = name.indexOf(TypeLetters(ACurrentType).toUpper());
    if (p < 0 && ACurrentType == TavikQuelpHRTNr)
        p = name.indexOf(QLatin1Char('V'));
    if (p >= 0) {
        const QString before = name.left(p);
        if (before.isEmpty()) {
            // A file named after the recorder alone, such as "V1234.MID", is sequence 0.
            r.SequenceNumber = 0;
        } else if (AllDigits(before) && before.size() <= 9) {
            // Nine digits at most, since 999999999 still fits an int and a ten-digit number may
            // not.
            r.SequenceNumber = before.toInt();
        } else {
            r.Message = {QStringLiteral("Error"),
                         QStringLiteral("The name of ") + AFileName +
                             QStringLiteral(" does not begin with a measurement sequence number"),
                         MB_ICONERROR};
            return r;
        }
        // Keeps ten characters from the type letters on; anything beyond them is dropped before
        // the comparison.
        name = name.mid(p, 10);
    }
    r.RecorderName = name;
    // Without the type letters in the name, the whole base name is compared and SequenceNumber
    // still has its initial value; a negative number is refused here even if the names agree.
    if (name != ARecorderName || r.SequenceNumber < 0) {
        r.Message = {QStringLiteral("Error"), QStringLiteral("MID-file does not belong to recorder: ") + ARecorderName,
                     MB_ICONERROR};
        return r;
    }
    r.Ok = true;
    return r;
}

// Finds the moment recording began. From RstMinVersion on, the start is decoded from the image and
// split into day and time of day. Below it, the clock in registers 18 to 23 is added to the start
// delay in registers 62 to 65, with every carry worked out by hand.
TReconStart MID2ReConTime(const TRegisterImage& AMidImage, TLoggerType AType, uint8_t ARecVersion,
                          bool AShowMessages)
{
    TReconStart r;
    auto fail = [&](const char* AText) {
        const QString text = QString::fromLatin1(AText);
        r.Errors.append(text);
        if (AShowMessages)
            ThreadSafeMessageBox(QStringLiteral("Error"), text, MB_ICONERROR);
    };

    if (ARecVersion >= RstMinVersion[AType]) {
        const TDateTime start = DecodeStartTime(AMidImage, AShowMessages);
        r.ReconStartDate = DateOf(start);
        r.ReconStartTime = start - DateOf(start);
        return r;
    }

    int day = Reg(AMidImage, 18);
    // Clock registers out of range fall back to the lowest value instead of raising an error, so
    // an empty image gives 1 January 2000, 00:00:00 before the delay.
    if (day == 0 || day > 31)
        day = 1;
    int month = Reg(AMidImage, 19);
    if (month == 0 || month > 12)
        month = 1;
    int year = 2000 + Reg(AMidImage, 20);
    int second = Reg(AMidImage, 21);
    int minute = Reg(AMidImage, 22);
    int hour = Reg(AMidImage, 23);
    if (second > 59)
        second = 0;
    if (minute > 59)
        minute = 0;
    if (hour > 23)
        hour = 0;

    int delayDays = 0, delayHours = 0, delayMinutes = 0, delaySeconds = 0;
    // Register 63 is the high byte: 5 there and 160 in register 62 make 5 * 256 + 160 = 1440.
    int word = Reg(AMidImage, 63) * 256 + Reg(AMidImage, 62);
    // From MsoMinVersion on, the word counts minutes and is one higher than the delay: 1441
    // becomes 1440, which is 1 day, 0 hours, 0 minutes. The test for 0 keeps an unset word from
    // going negative.
    if (ARecVersion >= MsoMinVersion[AType]) {
        if (word != 0)
            --word;
        delayDays = word / 1440;
        delayHours = (word % 1440) / 60;
        delayMinutes = word % 60;
    } else {
        // Below that version the word counts hours, with minutes and seconds in registers of their
        // own: 50 gives 2 days and 2 hours.
        delayDays = word / 24;
        delayHours = word % 24;
        delayMinutes = Reg(AMidImage, 64);
        delaySeconds = Reg(AMidImage, 65);
        if (delayMinutes > 59)
            delayMinutes = 0;
        if (delaySeconds > 59)
            delaySeconds = 0;
    }

    auto nextMonth = [&]() {
        if (++month > 12) {
            month = 1;
            ++year;
        }
    };
    // Loops because a delay in hours can span many months. It also settles a day the month does
    // not have: 31 April becomes 1 May.
    auto normaliseDay = [&]() {
        while (day > DaysInAMonth(year, month)) {
            day -= DaysInAMonth(year, month);
            nextMonth();
        }
    };
    day += delayDays;
    normaliseDay();
    // Carries run from seconds upwards, each unit passing its overflow on before it is reduced. 31
    // January 23:59:30 plus 45 seconds gives second 75, minute 60, hour 24 and day 32, which ends
    // as 1 February 00:00:15. That last carry is why normaliseDay runs a second time.
    second += delaySeconds;
    minute += delayMinutes + second / 60;
    second %= 60;
    hour += delayHours + minute / 60;
    minute %= 60;
    day += hour / 24;
    hour %= 24;
    normaliseDay();

    TDateTime date = 0;
    // Date and time are encoded separately, so a failure in one still leaves the other usable, and
    // Errors can hold both texts.
    if (year <= 9999 && TryEncodeDate(year, month, day, date))
        r.ReconStartDate = date;
    else
        fail("Error in recorder MID start date");
    TDateTime time = 0;
    if (TryEncodeTime(hour, minute, second, 0, time))
        r.ReconStartTime = time;
    else
        fail("Error in recorder MID start time");
    return r;
}

// ---- Sequences ---------------------------------------------------------------------

TWorkflowMessage CheckRidTypeCode(const TRegisterImage& ARidImage, TLoggerType AType)
{
    const int code = Reg(ARidImage, 2);
    if (code == TypeCodes[AType] || code == TypeCodesAlt[AType])
        return {};
    return {QStringLiteral("Recorder Type Error"), QStringLiteral("The RID file belongs to a different type"),
            MB_ICONERROR};
}

bool OpenRecorderFile(TWorkflowFiles& F, TOpenFilesSeams& S, const QString& AFileName, bool AOpenMid,
                      bool ASwitchType, bool ACloseWindows, bool ASuppressMessages)
{
    // Comes before anything is changed; the INI and RID openers call Last2Settings as the
    // counterpart when they fail.
    S.Settings2Last();
    TCurrentLogger& logger = CurrentLogger();
    const TRecorderLettersCheck check =
        CheckRecorderFileLetters(AFileName, logger.TypeNr(), ASwitchType, logger.ValidTypes());
    if (!check.Ok) {
        S.MessageBox(check.Message);
        return false;
    }
    // Has to come before the file is opened, because the later steps take the type from the
    // current logger.
    if (check.SwitchType)
        S.SwitchRecorderType(check.Type, ACloseWindows);
    const QString ext = QFileInfo(AFileName).suffix().toUpper();
    // With an extension other than INI or RID no file is opened: the type check and the switch are
    // all that happens, and the result is true.
    bool opened = true;
    if (ext == QLatin1String("INI"))
        opened = OpenRecorderIniFile(F, S, AFileName, AOpenMid, ASuppressMessages);
    else if (ext == QLatin1String("RID"))
        opened = OpenRecorderRidFile(F, S, AFileName, AOpenMid, ASuppressMessages);
    if (CurrentLogger().TypeNr() == TavikMagneticNr && S.SetMagneticVersionFlags)
        S.SetMagneticVersionFlags();
    return opened;
}

bool OpenRecorderIniFile(TWorkflowFiles& F, TOpenFilesSeams& S, const QString& AFileName, bool AOpenMid,
                         bool ASuppressMessages)
{
    TCurrentLogger& logger = CurrentLogger();
    // Emptied before the INI file is read, so that measurements of the previous recorder do not
    // stay in the list.
    F.RecentMeasurements.clear();
    const TRecorderNameParse name = ParseRecorderFileName(AFileName);
    if (!name.Ok) {
        S.Last2Settings();
        S.MessageBox(name.Message);
        return false;
    }
    // ReadRecIniFile gets no argument, so the logger must already carry the name and serial of the
    // recorder whose settings are wanted.
    logger.RecorderName = name.RecorderName;
    logger.SetSerialNumber(name.SerialNumber);

    const QString stored = S.ReadRecIniFile();
    S.ShowRecentItems(UpdateRecentList(F.RecentMeasurements, QString(), true,
                                       QString::fromLatin1(RecentMeasurementsPrefix)));
    // The text returned is the recorder's data folder; an empty one is treated as a failed read.
    if (stored.isEmpty()) {
        S.Last2Settings();
        S.MessageBox({QStringLiteral("INI file error"),
                      QStringLiteral("Error occured while reading the INI file\rPlease try again"), MB_ICONERROR});
        return false;
    }
    S.TakeStoredRetrievalCounts();
    F.DataPath = AddTrailingBackslash(stored);
    logger.RecorderName = QFileInfo(AFileName).completeBaseName();
    // The RID file is looked for in the data folder the INI file names, which need not be the
    // folder the INI file lies in.
    F.RecorderFileName = F.DataPath + logger.RecorderName + QStringLiteral(".RID");
    logger.RecorderNotSelected = false;

    if (!QFileInfo(F.RecorderFileName).isFile()) {
        S.Last2Settings();
        S.MessageBox({QStringLiteral("RID file not found"),
                      QStringLiteral("Found the INI file but not the RID file!\rPlease try again"), MB_ICONWARNING});
        return false;
    }
    if (!S.OpenRIDFile(F.RecorderFileName, false)) {
        S.MessageBox({QStringLiteral("RID file error"),
                      QStringLiteral("Read INI file OK, but an error occured while reading the RID file\r") +
                          F.RecorderFileName + QStringLiteral("\rPlease try to locate the RID file"),
                      MB_ICONERROR});
        S.Last2Settings();
        return false;
    }
    S.AfterRecorderFileOpened(TRecorderFileSource::IniFile, ASuppressMessages);
    // The outcome is not passed on: the recorder counts as open even if the user cancels the
    // measurement or it cannot be read.
    if (AOpenMid)
        OpenMID_User(F, S, true);
    return true;
}

bool OpenRecorderRidFile(TWorkflowFiles& F, TOpenFilesSeams& S, const QString& AFileName, bool AOpenMid,
                         bool ASuppressMessages)
{
    TCurrentLogger& logger = CurrentLogger();
    // The folder keeps its spelling: names differing in case are different
    // folders here.
    F.DataPath = QFileInfo(AFileName).absolutePath() + QLatin1Char('/');
    F.RecorderFileName = AFileName;
    logger.RecorderName = QFileInfo(AFileName).completeBaseName().toUpper();
    // Read before the recent list is touched, so a RID file that fails leaves the list as it was.
    if (!S.OpenRIDFile(F.RecorderFileName, false)) {
        S.MessageBox({QStringLiteral("RID File Error"),
                      QStringLiteral("Error occured while reading the RID file\r") + F.RecorderFileName +
                          QStringLiteral("\rPlease select a different INI/RID file"),
                      MB_ICONERROR});
        S.Last2Settings();
        return false;
    }
    logger.RecorderNotSelected = false;
    F.RecentMeasurements.clear();
    S.ShowRecentItems(UpdateRecentList(F.RecentMeasurements, QString(), true,
                                       QString::fromLatin1(RecentMeasurementsPrefix)));
    // The result is not tested, unlike in OpenRecorderIniFile: the data folder is already known
    // from the RID file's own path. The list is shown a second time afterwards to bring in what
    // the read added.
    S.ReadRecIniFile();
    S.ShowRecentItems(UpdateRecentList(F.RecentMeasurements, QString(), true,
                                       QString::fromLatin1(RecentMeasurementsPrefix)));
    S.AfterRecorderFileOpened(TRecorderFileSource::RidFile, ASuppressMessages);
    // With false the user is asked for the measurement, where the INI path tries the most recent
    // one first.
    if (AOpenMid)
        OpenMID_User(F, S, false);
    F.FileGroupCopied = false;
    return true;
}

// Puts back cut-off results, checks the name against the open recorder, reads the image, then
// updates paths, recent list, INI file and caption before ApplyMidImage. Results put back stay so
// even if the name or the read fails afterwards. APutBack, when given, receives the texts that
// concern this measurement, for the caller to hand on.
bool OpenMIDFile(TWorkflowFiles& F, TOpenFilesSeams& S, const QString& AFileName, QString* APutBack)
{
    // Results a run left half replaced are put back before anything of the
    // measurement is read, and the user is told what came back and what
    // could not. A record of a run that cannot be put back here stays, and
    // the user is told why (the measurement opens all the same). A run of
    // another computer, in a folder whose lock cannot tell whether it
    // lives, is put back on the user's word that it has ended.
    TPutBackAccount told;
    QString notice = PutBackCutRunsOf(AFileName, &told);
    if (const QString other = AnotherComputersRun(AFileName); !other.isEmpty()) {
        const QString question =
            notice + QStringLiteral("\r\rHas that run ended (is no program on %1 converting this measurement)? Yes "
                                    "puts its earlier results back as this computer's; No leaves them as they are.")
                         .arg(other);
        // After a No the notice is cleared, because the question has already shown it and the box
        // below would repeat it.
        if (S.MessageBox({QStringLiteral("Results of a run that did not end"), question,
                          MB_YESNO | MB_ICONQUESTION}) == IDYES)
            notice = PutBackRunOfAnotherComputer(AFileName, &told);
        else
            notice.clear();
    }
    if (!told.Told.isEmpty() || !notice.isEmpty()) {
        QStringList text = told.Told;
        if (!notice.isEmpty())
            text << notice;
        // A notice left over means something still stands in the way, so the box is a warning even
        // if everything else came back whole.
        const bool whole = notice.isEmpty() && told.Whole;
        // A run that lives is said as such, not as one that did not end.
        const QString caption = told.Running && told.Told.isEmpty() ? QStringLiteral("Results being written")
                                                                    : QStringLiteral("Results of a run that did not end");
        S.MessageBox({caption, text.join(QStringLiteral("\r\r")), whole ? MB_ICONINFORMATION : MB_ICONWARNING});
    }
    if (APutBack)
        *APutBack = told.ToldOf(AFileName).join(QStringLiteral("\r\r"));
    TCurrentLogger& logger = CurrentLogger();
    // Checked before the read, so that a measurement of another recorder does not replace the MID
    // image in memory.
    const TMeasurementNameParse name = ParseMeasurementFileName(AFileName, logger.TypeNr(), logger.RecorderName);
    if (!name.Ok) {
        S.MessageBox(name.Message);
        return false;
    }
    if (!S.ReadMIDFile(AFileName)) {
        S.MessageBox({QStringLiteral("Error"), QStringLiteral("Error reading ") + AFileName, MB_ICONERROR});
        return false;
    }
    // From here on nothing makes the function return false, so data file, sequence number and
    // folder change only for a measurement that was read. The recent list is updated before
    // WriteRecIniFile, and ApplyMidImage comes last, when sequence number and folder are in place.
    F.DataFileName = AFileName;
    logger.SetSequenceNumber(name.SequenceNumber);
    F.DataPath = QFileInfo(AFileName).absolutePath() + QLatin1Char('/');
    S.ShowRecentItems(
        UpdateRecentList(F.RecentMeasurements, AFileName, false, QString::fromLatin1(RecentMeasurementsPrefix)));
    S.WriteRecIniFile();
    S.SetStatusText(QStringLiteral("Meas.seq.no: ") + QString::number(name.SequenceNumber));
    S.SetCaption(S.Title() + QStringLiteral(" - ") + logger.LoggerTypeName() + QStringLiteral(" - ") +
                 logger.RecorderName + QStringLiteral(" - ") + F.DataPath);
    S.ApplyMidImage();
    return true;
}

bool OpenMeasurement(TWorkflowFiles& F, TOpenFilesSeams& S, const QString& AFileName, bool ASuppressMessages)
{
    // Only the name is upper-cased: folders keep their spelling on a file
    // system that tells cases apart.
    const QFileInfo info(AFileName);
    // The upper-case spelling is tried first and the given one is the fallback: for
    // "/data/12v1234.mid" that is "/data/12V1234.MID" if such a file exists. Extension and base
    // name are both raised.
    const QString file = info.path() + QLatin1Char('/') + info.fileName().toUpper();
    const QString path = QFileInfo::exists(file) ? file : AFileName;
    QString putBack;
    if (!OpenMIDFile(F, S, path, &putBack))
        return false;
    F.FileGroupCopied = false;
    S.AfterMeasurementOpened(ASuppressMessages, true, putBack);
    return true;
}

// Cancel is offered for a recorder from the recent list only; other sources get a box with OK
// alone.
TWorkflowMessage RitMissingQuestion(TRecorderFileSource ASource)
{
    return {QStringLiteral("*.RIT File Not Found"), QStringLiteral("Make a new RIT file"),
            (ASource == TRecorderFileSource::RecentList ? MB_OKCANCEL : MB_OK) | MB_ICONQUESTION};
}

bool OpenRecentRecorder(TWorkflowFiles& F, TOpenFilesSeams& S, const QString& APath)
{
    if (APath.isEmpty())
        return false;
    if (!QFileInfo(APath).isFile()) {
        S.MessageBox({QStringLiteral("RID file not found"), APath + QStringLiteral("\rPlease use the browser"),
                      MB_ICONWARNING});
        return false;
    }
    // Workflow paths and logger are set after this succeeds, so a failure here leaves them
    // pointing at the recorder opened before.
    if (!S.OpenRIDFile(APath, true))
        return false;
    TCurrentLogger& logger = CurrentLogger();
    F.DataPath = QFileInfo(APath).absolutePath() + QLatin1Char('/');
    F.RecorderFileName = APath;
    logger.RecorderName = QFileInfo(APath).completeBaseName();
    logger.RecorderNotSelected = false;
    S.AfterRecorderFileOpened(TRecorderFileSource::RecentList, false);
    // Tries the newest measurement first. Its result is dropped, since the recorder stays open
    // without one.
    OpenMID_User(F, S, true);
    F.FileGroupCopied = false;
    return true;
}

bool OpenRecentMeasurement(TWorkflowFiles& F, TOpenFilesSeams& S, const QString& APath)
{
    if (APath.isEmpty())
        return false;
    if (!QFileInfo(APath).isFile()) {
        S.MessageBox({QStringLiteral("MID File Not Found"), APath + QStringLiteral("\rPlease use the browser"),
                      MB_ICONWARNING});
        return false;
    }
    QString putBack;
    // The path is used exactly as stored in the recent list, without the upper-case attempt
    // OpenMeasurement makes.
    if (!OpenMIDFile(F, S, APath, &putBack))
        return false;
    F.FileGroupCopied = false;
    S.AfterMeasurementOpened(false, false, putBack);
    return true;
}

// Each pair is the text shown and the pattern behind it. ADataMask serves as both for the data
// files: "*.MED" is shown as "Data files (*.MED)".
QList<QPair<QString, QString>> OpenDialogFilterPairs(const QString& ADataMask)
{
    auto pair = [](const char* d, const QString& m) { return qMakePair(QString::fromLatin1(d), m); };
    return {pair("All files (*.*)", QStringLiteral("*.*")),
            pair("Recorder information data file (*.RID)", QStringLiteral("*.RID")),
            pair("Measurement information data file (*.MID)", QStringLiteral("*.MID")),
            pair("Chart (*.TEE)", QStringLiteral("*.TEE")),
            pair("Recorder information file (*.ini)", QStringLiteral("*.ini")),
            pair("Recorder information files (*.ini;*.rid)", QStringLiteral("*.ini;*.rid")),
            qMakePair(QStringLiteral("Data files (") + ADataMask + QLatin1Char(')'), ADataMask),
            pair("Screenshots (*.JPG)", QStringLiteral("*.JPG")),
            pair("Record quality index (*.rqi)", QStringLiteral("*.rqi"))};
}

TBrowseRequest RecorderBrowseRequest(bool AUserDefOn, const QString& ADataPath, const QString& ATypePath)
{
    return {QStringLiteral("Select a recorder *.INI or *.RID file"), AUserDefOn ? ADataPath : ATypePath,
            RecorderFilesFilterPair, QString()};
}

TBrowseRequest MeasurementBrowseRequest(const QString& ADataPath, const QString& ARecorderName)
{
    // The leading star stands for the sequence number, so recorder V1234 gives "*V1234.mid" and
    // the dialog offers its measurements whatever their number.
    return {QStringLiteral("Select a measurement file (*.MID)"), ADataPath, MeasurementFilterPair,
            QLatin1Char('*') + ARecorderName + QStringLiteral(".mid")};
}

// The reverse of ParseMeasurementFileName: "/data/", 12 and "V1234" give "/data/12V1234.MID".
// ADataPath must end in a separator, as none is added, and the file is not tested for existence.
QString LatestMeasurementFile(const QString& ADataPath, int ALastUplMeasNr, const QString& ARecorderName)
{
    return ADataPath + QString::number(ALastUplMeasNr) + ARecorderName + QStringLiteral(".MID");
}

// With ATryLast the newest entry of the recent list is opened and its result is final: if it
// fails, the file dialog does not follow. The dialog serves an empty list or ATryLast false, and
// cancelling it gives false.
bool OpenMID_User(TWorkflowFiles& F, TOpenFilesSeams& S, bool ATryLast)
{
    if (ATryLast && !F.RecentMeasurements.isEmpty())
        return OpenMeasurement(F, S, F.RecentMeasurements.first(), false);
    const QString chosen = S.BrowseWithOpenDialog(MeasurementBrowseRequest(F.DataPath, CurrentLogger().RecorderName));
    if (chosen.isEmpty())
        return false;
    return OpenMeasurement(F, S, chosen, false);
}

// Gathers the folders in which PutBackCutRunsAtStart looks for cut-off runs: the main folder with
// its direct subfolders, the current data folders, and the folders of recent and open files.
// Deeper levels are not searched, and a folder may appear more than once.
QStringList KnownMeasurementFolders()
{
    const TMainFormState& mf = MainFormState();
    QStringList folders;
    if (!mf.Dir.isEmpty()) {
        folders << mf.Dir;
        // The type folders: each type's data folder unless the user chose one.
        for (const QString& sub : QDir(mf.Dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            folders << mf.Dir + QLatin1Char('/') + sub;
    }
    folders << mf.PriTypeDir << mf.DataPath << mf.UserDataPath;
    for (const QString& path : mf.RecentRecorders + mf.RecentMeasurements)
        folders << QFileInfo(path).path();
    if (!mf.DataFileName.isEmpty())
        folders << QFileInfo(mf.DataFileName).path();
    // Several of the paths above may be unset; their empty entries are dropped here in one go.
    folders.removeAll(QString());
    return folders;
}

// Puts back what it can in the known folders and returns the text for a box, or a
// default-constructed message when there is nothing to show. Once something could not be put back,
// the box lists the successes as well, followed by what stays.
TWorkflowMessage PutBackCutRunsAtStart()
{
    TPutBackAccount account;
    const QString stays = PutBackCutRunsIn(KnownMeasurementFolders(), &account);
    // Everything back whole needs no box: the event log has it.
    if (account.Whole && stays.isEmpty())
        return {};
    QStringList text = account.Told;
    if (!stays.isEmpty())
        text << stays;
    return {QStringLiteral("Results of a run that did not end"), text.join(QStringLiteral("\r\r")),
            MB_OK | MB_ICONWARNING};
}
