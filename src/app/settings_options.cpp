/*
 * Moves option values between the program's global state, its settings files and the plain view
 * structs that the dialogs edit. The Load functions fill a view and say which options are shown;
 * the matching Store, Apply or Save functions write a confirmed view back, and several leave a
 * hidden option's value alone. Connection options and the baud trim also act on the recorder link,
 * which is taken with a TLinkHold while port lines or the rate change. Checks such as
 * SettingsPagesProblem are separate calls that the caller makes before applying, whereas
 * ApplyDirectoriesChoice runs its folder check itself.
 */
#include "app/settings_options.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryFile>
#include <algorithm>
#include <initializer_list>

#include "app/main_form_state.h"
#include "app/online_downloads.h"
#include "app/recorder_type_switching.h"
#include "app/support_ticket.h"
#include "app/type_ini_file.h"
#include "conversion/conversion_options.h"
#include "conversion/conversion_utils.h"
#include "conversion/settings_rules.h"
#include "foundation/part_file_write.h"
#include "foundation/settings_sync.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"
#include "foundation/program_folder.h"
#include "foundation/recorder_state.h"
#include "foundation/type_sets.h"
#include "recorder_workflows/connect_and_identify.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "memory_reports/information_report.h"

namespace {

// A connected recorder rules the option out, even in production mode. Without one, an
// interface-box type still needs production mode or a place among the three listed types.
bool CableOptionAvailable(TLoggerType AType, bool ARecorderConnected, bool AProductionMode)
{
    return IsBoxConnected(AType) && !ARecorderConnected
        && (AProductionMode || In(AType, {TavikKestoNr, TavikCTDNr, TavikGeoMagNr}));
}

const QString sCount = QStringLiteral("Count");
const QString sLast = QStringLiteral("Last");
const QString sUserPaths = QStringLiteral("UserPaths");

// Entry numbers start at 1, so the first folder is stored under "1 Path" and "1 DeSc". Loading and
// saving both build their keys here and in DescKey, which keeps the two in step.
QString PathKey(int i)
{
    return QString::number(i) + QStringLiteral(" Path");
}
QString DescKey(int i)
{
    return QString::number(i) + QStringLiteral(" DeSc");
}

struct TSettingsOptionsState {
    // The cable box is enabled as the dialog is designed.
    bool CableOptionWasAvailable = true;
};
// The static is created on first use, so it is ready even when another static initializer asks for
// it.
TSettingsOptionsState& state()
{
    static TSettingsOptionsState s;
    return s;
}
// The reset assigns a fresh value to the same object, so references handed out by
// CableOptionWasAvailable stay valid.
const GlobalsRegistrar settingsOptionsReset("app", [] { state() = TSettingsOptionsState(); });

}  // namespace

bool& CableOptionWasAvailable()
{
    return state().CableOptionWasAvailable;
}

// ---- Connection options ---------------------------------------------------------------

TConnectionOptionsView LoadConnectionOptions(TLoggerType AType, bool ARecorderConnected, bool AProductionMode,
                                             bool ASmartEraseSupported)
{
    TConnectionOptionsView v;
    v.CrcTest = RitConnectionFacts().CrcTestOnRid;
    v.CompareTest = RidCompareAfterProgramming();
    v.FlashEraseShown = ASmartEraseSupported;
    v.FlashErase = FlashErasePostTest();
    v.EchoShown = IsBoxConnected(AType);
    // One box stands for two echo flags: it is checked when either is set. StoreConnectionOptions
    // writes its value to both, so flags that differed become equal once the dialog is confirmed.
    v.EchoCheck = v.EchoShown && (DataEchoCheck() || SecondEchoCheck());
    // The stored codes and the radio items swap 0 and 1: stored 0 selects item 1, and stored 1
    // selects item 0. Any other stored value selects item 2. The table autoFromItem in
    // StoreConnectionOptions is the reverse and must be changed along with this.
    switch (AutoDataRetrieve()) {
    case 0:
        v.AutoRetrieveItem = 1;
        break;
    case 1:
        v.AutoRetrieveItem = 0;
        break;
    default:
        v.AutoRetrieveItem = 2;
        break;
    }
    v.CableShown = CableOptionAvailable(AType, ARecorderConnected, AProductionMode);
    v.Cable = v.CableShown && TestBoardMode();
    return v;
}

// Writes the view into the globals and only reports whether the power has to be cycled; neither
// the cycle nor the update of CableOptionWasAvailable happens here.
bool StoreConnectionOptions(const TConnectionOptionsView& AView, TLoggerType AType, bool ARecorderConnected,
                            bool ACableWasAvailable)
{
    RitConnectionFacts().CrcTestOnRid = AView.CrcTest;
    RidCompareAfterProgramming() = AView.CompareTest;
    // The option is left as it was when the dialog did not show it.
    if (AView.FlashEraseShown)
        FlashErasePostTest() = AView.FlashErase;
    if (IsBoxConnected(AType)) {
        DataEchoCheck() = AView.EchoCheck;
        SecondEchoCheck() = AView.EchoCheck;
    }
    static const int autoFromItem[3] = {1, 0, 2};
    // The clamp keeps the table index in range: item -1 counts as 0 and stores 1, item 5 counts as
    // 2 and stores 2.
    AutoDataRetrieve() = autoFromItem[std::clamp(AView.AutoRetrieveItem, 0, 2)];
    // Unlike the flash erase option, this one is written even when hidden, and then becomes false.
    // Test board mode therefore does not outlast the state in which it could be chosen.
    TestBoardMode() = IsBoxConnected(AType) && !ARecorderConnected && AView.CableShown && AView.Cable;
    return AView.CableShown != ACableWasAvailable && PortLinesOn();
}

void CycleInterfacePower(TLoggerType AType)
{
    // The lines of a link another job drives are left alone; the cycle takes
    // the link for its second.
    if (LinkHeld())
        return;
    const TLinkHold linkHold(TLinkJob::InterfacePower);
    // Constructing the hold does not prove that the link was obtained, so the holder is checked
    // before any line is dropped. The hold lives to the end of the function and so spans the drop,
    // the wait and the raise.
    if (LinkHolder() != TLinkJob::InterfacePower)
        return;
    DropPortLines();
    GlobalDelay().Delay(1000, true);
    SetPortLines(AType);
}

// ---- View data after conversion --------------------------------------------------------

TViewDataOptions LoadViewDataOptions(TLoggerType AType)
{
    const TTypeIniOptions& o = TypeIniOptions();
    TViewDataOptions v;
    v.DatAfterReconversion = o.AfterReconViewDAT;
    v.TsdAfterReconversion = o.AfterReconViewTSD;
    v.RocAfterReconversion = o.AfterReconViewROC;
    v.DatAfterSequenceSelection = o.AfterSSView;
    v.DatAfterRetrieval = o.AfterDRView;
    v.OnlineAsBinary = OnlineBinary();
    v.OnlineAsBinaryShown = IsOnlineBinaryType(AType);
    return v;
}

void StoreViewDataOptions(const TViewDataOptions& AOptions, TLoggerType AType)
{
    TTypeIniOptions& o = TypeIniOptions();
    o.AfterReconViewDAT = AOptions.DatAfterReconversion;
    o.AfterReconViewTSD = AOptions.TsdAfterReconversion;
    o.AfterReconViewROC = AOptions.RocAfterReconversion;
    o.AfterSSView = AOptions.DatAfterSequenceSelection;
    o.AfterDRView = AOptions.DatAfterRetrieval;
    // For other types the dialog does not show the switch, so its value in AOptions must not
    // replace the stored one.
    if (IsOnlineBinaryType(AType))
        OnlineBinary() = AOptions.OnlineAsBinary;
}

// ---- Data folders ---------------------------------------------------------------------

QString UserPathIniFile()
{
    return ProgramFile(QStringLiteral("UserPath.INI"));
}

// Builds the list in file order and makes sure it holds the current folder, which becomes the
// selection, and the last used one. With C:/A and C:/B in the file, C:/B current and C:/C as last
// path, the result is A, B, C with Index 1. The list is never empty, since a current folder that
// is not found is appended, even a blank one. Paths and Descriptions grow together, so one index
// serves both.
TUserPathList LoadUserPaths(const QString& AIniFile, QString& AUserDataPath, QString& AIdentity)
{
    TIniStore ini;
    try {
        ini.LoadFromFile(AIniFile);
    } catch (...) {
        // Drops anything read before the failure, so that the defaults below apply as they do for
        // a missing file.
        ini.Clear();
    }
    AUserDataPath = AUserDataPath.trimmed();
    AIdentity = AIdentity.trimmed();
    TUserPathList list;
    // Without a stored count, entry 1 is still looked up.
    const int number = ini.ReadInteger(sCount, QStringLiteral("Number"), 1);
    // The default is the current folder, so a file without a last path adds no further entry at
    // the end.
    const QString lastPath = ini.ReadString(sLast, QStringLiteral("LastPath"), AUserDataPath).trimmed();
    const QString lastIdent = ini.ReadString(sLast, QStringLiteral("LastIdent"), AIdentity).trimmed();
    bool currentFound = false;
    bool lastFound = false;
    for (int i = 1; i <= number; ++i) {
        const QString path = ini.ReadString(sUserPaths, PathKey(i)).trimmed();
        const QString desc = ini.ReadString(sUserPaths, DescKey(i)).trimmed();
        if (path.isEmpty())
            continue;
        // Evaluated before the branch for the current folder, which leaves the loop body early;
        // otherwise a last path equal to the current one would be appended a second time.
        lastFound = lastFound || path == lastPath;
        // The current folder takes its description from AIdentity, not from the file. Only the
        // first match is treated so; a repeated path is listed as an ordinary entry.
        if (!currentFound && path == AUserDataPath) {
            currentFound = true;
            list.Index = static_cast<int>(list.Paths.size());
            list.Paths << path;
            list.Descriptions << AIdentity;
            continue;
        }
        list.Paths << path;
        // The substitute name uses the number in the file, not the place in the list: if entry 2
        // is blank and skipped, an unnamed entry 3 is still "Path-3".
        list.Descriptions << (desc.isEmpty() ? QStringLiteral("Path-") + QString::number(i) : desc);
    }
    if (!currentFound) {
        list.Index = static_cast<int>(list.Paths.size());
        list.Paths << AUserDataPath;
        list.Descriptions << AIdentity;
        // The folder just appended may itself be the last one; noting that prevents a second copy
        // below.
        lastFound = lastFound || lastPath == AUserDataPath;
    }
    if (!lastFound && !lastPath.isEmpty()) {
        list.Paths << lastPath;
        list.Descriptions << lastIdent;
    }
    return list;
}

bool SaveUserPaths(const QString& AIniFile, const TUserPathList& AList, const QString& AUserDataPath,
                   const QString& AIdentity, QString* AError)
{
    try {
        TIniStore ini;
        // The file is read first so that its other content survives the save. If reading throws,
        // SaveToFile is not reached and the file stays as it is.
        ini.LoadFromFile(AIniFile);
        const int count = static_cast<int>(AList.Paths.size());
        // Entries of a longer earlier list must not come back.
        ini.EraseSection(sUserPaths);
        ini.WriteInteger(sCount, QStringLiteral("Number"), count);
        ini.WriteString(sLast, QStringLiteral("LastPath"), AUserDataPath);
        ini.WriteString(sLast, QStringLiteral("LastIdent"), AIdentity);
        for (int i = 1; i <= count; ++i) {
            ini.WriteString(sUserPaths, PathKey(i), AList.Paths[i - 1]);
            // value() gives an empty text when there are fewer descriptions than paths, and
            // LoadUserPaths then shows "Path-" with the number.
            ini.WriteString(sUserPaths, DescKey(i), AList.Descriptions.value(i - 1));
        }
        ini.SaveToFile(AIniFile);
        return true;
    } catch (const std::exception& e) {
        if (AError)
            *AError = QStringLiteral("The data folders could not be saved in ") + AIniFile + QStringLiteral(":\r")
                + QString::fromLocal8Bit(e.what());
        return false;
    }
}

// Expects a description for each path, as both lists are cut at the same index. Deleting entry 2
// of three selects entry 1; deleting entry 0 keeps Index 0, which is now the entry that followed.
void DeleteUserPath(TUserPathList& AList)
{
    if (AList.Paths.size() < 2 || AList.Index < 0 || AList.Index >= AList.Paths.size())
        return;
    AList.Paths.removeAt(AList.Index);
    AList.Descriptions.removeAt(AList.Index);
    AList.Index = std::max(0, AList.Index - 1);
}

void AddUserPath(TUserPathList& AList, const QString& APath, const QString& ADescription)
{
    AList.Paths << APath;
    AList.Descriptions << ADescription;
    // Taken after the append, so it points at the new entry.
    AList.Index = static_cast<int>(AList.Paths.size()) - 1;
}

QString DataFolderProblem(const QString& AFolder)
{
    const QFileInfo info(AFolder);
    if (AFolder.trimmed().isEmpty() || !info.isDir())
        return QStringLiteral("The folder does not exist:\r") + AFolder;
    // The permission bits do not tell about every file system; try a file.
    QTemporaryFile probe(QDir(AFolder).filePath(QStringLiteral("orbanel_XXXXXX.tmp")));
    if (!probe.open())
        return QStringLiteral("The folder cannot be written:\r") + AFolder;
    return QString();
}

// Runs in a fixed order: check the folder, set the type options, then set the paths, and last
// write the file. Only a refused folder leaves everything unchanged.
bool ApplyDirectoriesChoice(const TDirectoriesChoice& AChoice, QString* AError)
{
    TMainFormState& mf = MainFormState();
    QString selected;
    // An index outside the list leaves the selection empty. That is refused for user-defined
    // folders and ignored otherwise.
    if (AChoice.List.Index >= 0 && AChoice.List.Index < AChoice.List.Paths.size())
        selected = AChoice.List.Paths[AChoice.List.Index];
    if (AChoice.UserDefined) {
        const QString problem = DataFolderProblem(selected);
        if (!problem.isEmpty()) {
            if (AError)
                *AError = problem;
            return false;
        }
    }
    CurrentLogger().SetUserDefOn(AChoice.UserDefined);
    TypeIniOptions().UserSubDir = AChoice.CreateRecorderDirs;
    TypePath() = mf.PriTypeDir;
    // Without user-defined folders the selection is still remembered as UserDataPath, but it is
    // neither checked nor written to UserPath.INI. DataPath moves to the type folder only while no
    // recorder is selected.
    if (!AChoice.UserDefined) {
        if (!selected.isEmpty())
            mf.UserDataPath = selected;
        if (CurrentLogger().RecorderNotSelected)
            mf.DataPath = TypePath().endsWith(QLatin1Char('/')) ? TypePath() : TypePath() + QLatin1Char('/');
        return true;
    }
    mf.UserDataPath = selected;
    mf.UserPathIdentity = AChoice.List.Descriptions.value(AChoice.List.Index);
    mf.UserPathIndex = AChoice.List.Index;
    // DataPath must end in a slash: "D:/data" becomes "D:/data/", and "D:/data/" stays.
    mf.DataPath = selected.endsWith(QLatin1Char('/')) ? selected : selected + QLatin1Char('/');
    // The globals are already set at this point, so a false from here means that the new folder is
    // in use but was not saved.
    return SaveUserPaths(UserPathIniFile(), AChoice.List, mf.UserDataPath, mf.UserPathIdentity, AError);
}

// ---- Options dialog -------------------------------------------------------------------

TSettingsPagesView LoadSettingsPages(const QSettings& AIni, TLoggerType AType, bool ASubTypeActive, int ASubTypeIndex,
                                     bool ARecorderSelected)
{
    TSettingsPagesView v;
    v.UpdateLast = AIni.value(QStringLiteral("Update/Last"), 0).toInt();
    v.UpdateCheck = AIni.value(QStringLiteral("Update/Check"), 2).toInt();
    // Brings a stored value into the dialog's range: 0 becomes 1 and 365 becomes 90. Text that is
    // no number reads as 0 and so also gives 1.
    v.UpdateDays = std::clamp(AIni.value(QStringLiteral("Update/Days"), 30).toInt(), 1, 90);
    v.StartupWizard = AIni.value(QStringLiteral("Connection Wizard/Startup"), 0).toInt();
    const int t = static_cast<int>(AType);
    // The same type numbers as in IsPressureType; a change to one belongs in the other too.
    const bool pressureType =
        (t >= 1 && t <= 17) || t == 21 || (t >= 26 && t <= 29) || t == 35 || t == 37 || t == 39;
    v.ZeroPressureShown = pressureType && !ASubTypeActive && ARecorderSelected;
    v.ZeroConductivityShown = In(AType, {5, 8, 21});
    v.ConversionPageShown = !(ASubTypeActive && ASubTypeIndex == 2);
    v.ZeroPressure = NegativeToZero();
    v.CopyRecon = ReconvCopy();
    v.ZeroConductivity = ZeroNegativeConductivity();
    v.Batt100 = TypeIniOptions().Batt100;
    v.ShortPresentation = TypeIniOptions().Simple;
    v.UpdateServer = AIni.value(QLatin1String(UpdateServerSettingKey)).toString();
    v.TicketServer = AIni.value(QLatin1String(TicketServerSettingKey)).toString();
    v.TicketPort = TicketPortSetting(AIni);
    return v;
}

// Returns the first problem found, in the order update server, ticket server, port. Empty server
// fields pass, as they mean that none is set, but the port is checked even without a ticket
// server.
QString SettingsPagesProblem(const TSettingsPagesView& AView)
{
    const QString update = AView.UpdateServer.trimmed();
    if (!update.isEmpty() && UpdateServerUrl(update).isEmpty())
        return QStringLiteral("The update server \"%1\" is not an http or https address, such as "
                              "https://updates.example.com.")
            .arg(update);
    // The ticket goes over plain TCP: a host name or an address, nothing more.
    const QString ticket = AView.TicketServer.trimmed();
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.:-]*[A-Za-z0-9])?$"));
    if (!ticket.isEmpty() && !host.match(ticket).hasMatch())
        return QStringLiteral("The ticket server \"%1\" is not a host name or address, such as "
                              "tickets.example.com.")
            .arg(ticket);
    if (AView.TicketPort < 1 || AView.TicketPort > 65535)
        return QStringLiteral("The ticket server's port %1 is not between 1 and 65535.").arg(AView.TicketPort);
    return QString();
}

QString UpdateLastText(int ALast, int AToday)
{
    // 0 is the mark for never, not a day number. Otherwise the days are subtracted: last 100 and
    // today 107 give "7 days ago".
    if (ALast == 0)
        return QStringLiteral("Never checked for update");
    return QStringLiteral("Last check was ") + QString::number(AToday - ALast) + QStringLiteral(" days ago");
}

// Takes the view as already checked: SettingsPagesProblem is not called here. The result covers
// only the change to AIni; the conversion and estimate pages are applied even when that failed.
bool ApplySettingsPages(const TSettingsPagesView& AView, const std::array<bool, SettingsPageCount>& AChanged,
                        QSettings& AIni, const std::function<void()>& AWriteTypeIniFile, QString* ATold)
{
    // Kept before the type settings are written: a box about those runs the
    // event loop, which would have Qt write these unchecked. Made only where
    // the file may be written, so that none stays pending in the object.
    const bool kept = ChangeSettingsLogged(AIni, [&](QSettings& ASettings) {
        if (AChanged[spgUpdate]) {
            // Values other than 0 and 1 are stored as 2, the default that LoadSettingsPages uses.
            ASettings.setValue(QStringLiteral("Update/Check"),
                               AView.UpdateCheck == 0 ? 0 : (AView.UpdateCheck == 1 ? 1 : 2));
            ASettings.setValue(QStringLiteral("Update/Days"), AView.UpdateDays);
            // An emptied server is no server: the setting goes.
            const auto store = [&ASettings](const char* AKey, const QString& AValue) {
                if (AValue.trimmed().isEmpty())
                    ASettings.remove(QLatin1String(AKey));
                else
                    ASettings.setValue(QLatin1String(AKey), AValue.trimmed());
            };
            store(UpdateServerSettingKey, AView.UpdateServer);
            store(TicketServerSettingKey, AView.TicketServer);
            ASettings.setValue(QLatin1String(TicketPortSettingKey), AView.TicketPort);
        }
        // 0 is the grayed "ask" state. It is not written, so an earlier stored choice stays.
        if (AChanged[spgStartup] && (AView.StartupWizard == 1 || AView.StartupWizard == 2))
            ASettings.setValue(QStringLiteral("Connection Wizard/Startup"), AView.StartupWizard);
    }, ATold);
    if (AChanged[spgConversion]) {
        // The globals are set before the callback, so a writer that reads them finds the new
        // values.
        NegativeToZero() = AView.ZeroPressure;
        ReconvCopy() = AView.CopyRecon;
        ZeroNegativeConductivity() = AView.ZeroConductivity;
        if (AWriteTypeIniFile)
            AWriteTypeIniFile();
    }
    // When the conversion page changed as well, the callback runs twice. The first run comes
    // before these two options are set, so the second is needed for them to reach the file.
    if (AChanged[spgNms]) {
        TypeIniOptions().Batt100 = AView.Batt100;
        TypeIniOptions().Simple = AView.ShortPresentation;
        if (AWriteTypeIniFile)
            AWriteTypeIniFile();
    }
    return kept;
}

// ---- Baud trim ------------------------------------------------------------------------

TBaudTrim BaudTrimFor(int AStep, int ATypeBaud, int ACurrentTrimmed)
{
    static const int offsets[7] = {-300, -200, -100, 0, 100, 200, 300};
    TBaudTrim t;
    t.Index = AStep;
    if (AStep == 3) {
        t.On = false;
        t.Trimmed = ATypeBaud;
        t.BaudTaken = ATypeBaud;
    } else if (AStep >= 0 && AStep <= 6) {
        t.On = true;
        // The sum is cut to 16 bits, so only results from 0 to 65535 come through unchanged.
        t.Trimmed = static_cast<uint16_t>(ATypeBaud + offsets[AStep]);
        t.BaudTaken = t.Trimmed;
    } else {
        // A step outside 0 to 6 keeps the rate now in use and marks the trim as on.
        t.On = true;
        t.Trimmed = ACurrentTrimmed;
        t.BaudTaken = ACurrentTrimmed;
    }
    return t;
}

void ApplyBaudTrim(int AStep)
{
    const int typeBaud = static_cast<int>(LoggerTypeTable[CurrentLogger().TypeNr()].Baud);
    // The current trimmed rate is read here, before the assignments below replace it.
    const TBaudTrim t = BaudTrimFor(AStep, typeBaud, TrimmedBaud());
    BaudTrimIndex() = t.Index;
    BaudTrimOn() = t.On;
    TrimmedBaud() = t.Trimmed;
    TrimmedBaudRate() = t.Trimmed;
    BaudRate() = t.BaudTaken;
    // Without a connected recorder and an open port only the globals change. The port is set while
    // the link is held for the port setup.
    if (RecorderConnected() && Form2().ComPort().IsOpen()) {
        const TLinkHold linkHold(TLinkJob::PortSetup);
        Form2().ComPort().SetBaudRate(t.BaudTaken);
    }
}

// The highest uint8_t value stands for types without the trim, which lets BaudTrimItemVisible use
// one plain comparison for a connected recorder.
uint8_t BaudTrimMinVersion(TLoggerType AType)
{
    if (AType == TavikQuelpHRTNr)
        return 30;
    if (In(AType, {25, 32, 33, 34}))
        return 31;
    if (In(AType, {36, 38, 40, 41, 43, 44}))
        return 1;
    return 255;
}

bool BaudTrimItemVisible(TLoggerType AType, bool ARecorderConnected, uint8_t ARecVersion)
{
    const uint8_t minimum = BaudTrimMinVersion(AType);
    // A connected recorder is judged by its own version: with a minimum of 31, version 30 hides
    // the item and 31 shows it. Without a connection the version is ignored, and it is enough that
    // the type has a minimum at all.
    if (ARecorderConnected)
        return ARecVersion >= minimum;
    return minimum != 255;
}
