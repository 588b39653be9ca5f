#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "app/recent_lists.h"

#include "app/view_commands.h"
#include "foundation/date_time.h"
#include "foundation/logger_type.h"

class TRegisterImage;

// Opening a recorder or a measurement from the files earlier runs saved: the
// checks that a file belongs to the current recorder or type, the names
// taken apart, and the start of a sequence as a reconversion uses it.
//
// File names: a recorder is its type's letters followed by its serial
// number (T0125); its files are that name plus an extension (.RID, .INI ...).
// A measurement is its sequence number followed by the recorder name
// (3T0125.MID, 3T0125.DAT ...).

// ---- Recorder file letters ---------------------------------------------------

// The letters of a recorder file name: its first character in upper case,
// then the second and third in upper case as long as each is a letter A to Z.
QString RecorderFileLetters(const QString& AFileName);

struct TRecorderLettersCheck {
    bool Ok = false;
    TLoggerType Type = static_cast<TLoggerType>(0);  // the type the file belongs to
    bool SwitchType = false;  // Type is to be switched to (SwitchRecorderType)
    TWorkflowMessage Message;  // when not Ok
};

// CheckRecorderFileLetters. Without ASwitchType the letters must be the
// current type's (or "V" for type 19). With it, the first of AValidTypes in
// catalogue order whose letters they are is the type to switch to ("V"
// selects type 19); a type the application does not serve is not taken.
// No match: "The selected file is not the right recorder type!\rPlease try
// again" (warning icon).
TRecorderLettersCheck CheckRecorderFileLetters(const QString& AFileName, TLoggerType ACurrentType,
                                               bool ASwitchType, const RArrayOfLoggerType& AValidTypes);

// The serial number of a recorder settings file name: the number after its
// letters. A name whose rest is not a number gives a message naming the file.
struct TRecorderNameParse {
    bool Ok = false;
    QString RecorderName;  // upper-case file name without extension
    int SerialNumber = 0;
    TWorkflowMessage Message;
};
TRecorderNameParse ParseRecorderFileName(const QString& AFileName);

// ---- Measurement file names ----------------------------------------------------

struct TMeasurementNameParse {
    bool Ok = false;
    int SequenceNumber = -1;
    QString RecorderName;  // the name found in the file name
    TWorkflowMessage Message;
};

// The first checks of OpenMIDFile: the type's letters are looked for in the
// upper-case file name without extension (for type 19 also "V" when they are
// not found); what stands before them is the sequence number (0 when
// nothing), the name is up to 10 characters from them on. A name other than
// ARecorderName, or no sequence number, is refused with "MID-file does not
// belong to recorder: " + ARecorderName (error icon); a part before the
// letters that is not a number, with a message naming the file.
TMeasurementNameParse ParseMeasurementFileName(const QString& AFileName, TLoggerType ACurrentType,
                                               const QString& ARecorderName);

// ---- Start of a sequence for a reconversion ------------------------------------

struct TReconStart {
    TDateTime ReconStartDate = 2000.0;
    TDateTime ReconStartTime = 0.0;
    QStringList Errors;  // texts of the boxes shown (or left unshown)
};

// MID2ReConTime: the start date and time of the sequence in AMidImage. From
// the type's start-time firmware on, the decoded start time; before it, the
// initiation time (registers 18..23) plus the start delay (registers 62..65:
// minutes from the type's MSO firmware on, else hours, minutes and seconds),
// with carries through months and years. An impossible date or time keeps
// its start value and gives "Error in recorder MID start date" / "... start
// time", shown (error icon) only with AShowMessages.
TReconStart MID2ReConTime(const TRegisterImage& AMidImage, TLoggerType AType, uint8_t ARecVersion,
                          bool AShowMessages);

// ---- The open dialog ------------------------------------------------------------

// The filter pairs of the main window's open dialog, description and mask,
// numbered from 0: all files, RID, MID, chart, INI, INI and RID, data files
// (ADataMask, see DataFileFilterMask), screenshots, record quality index.
QList<QPair<QString, QString>> OpenDialogFilterPairs(const QString& ADataMask);

// One question of the open dialog: its title, folder, filter pair and the
// file name it starts with. The dialog shows only that pair and keeps the
// process's current folder.
struct TBrowseRequest {
    QString Title;
    QString InitialDir;
    int FilterPair = 0;
    QString FileName;
    bool operator==(const TBrowseRequest&) const = default;
};

inline constexpr int RecorderFilesFilterPair = 5;
inline constexpr int MeasurementFilterPair = 2;

// File > Open: a recorder's INI or RID file, from the data folder while the
// user's own data folder is in use, else from the type folder.
TBrowseRequest RecorderBrowseRequest(bool AUserDefOn, const QString& ADataPath, const QString& ATypePath);
// File > Select Measurement: the recorder's MID files in its data folder.
TBrowseRequest MeasurementBrowseRequest(const QString& ADataPath, const QString& ARecorderName);
// File > Open Latest Measurement: data folder + number + recorder + ".MID".
QString LatestMeasurementFile(const QString& ADataPath, int ALastUplMeasNr, const QString& ARecorderName);

// ---- Opening from files: the sequences ------------------------------------------

struct TWorkflowFiles;

// Where a recorder was opened from.
enum class TRecorderFileSource { RecentList, IniFile, RidFile };

// The question when a recorder's .RIT report is missing: "*.RIT File Not
// Found" / "Make a new RIT file", OK and Cancel from the recent list, OK
// alone from a browsed file (question icon).
TWorkflowMessage RitMissingQuestion(TRecorderFileSource ASource);

// The operations opening from files calls; bound by the main window.
struct TOpenFilesSeams {
    // SwitchRecorderType (type, close windows): the whole type change.
    std::function<void(TLoggerType, bool)> SwitchRecorderType;
    std::function<void()> Settings2Last;
    std::function<void()> Last2Settings;
    // ReadRecIniFile for CurrentLogger's recorder: its settings, and its
    // History into Files.RecentMeasurements. Returns the data folder it had
    // stored (empty when none: a missing or foreign file).
    std::function<QString()> ReadRecIniFile;
    // LastUplMeasNr := the stored one; the last retrieval's counts become
    // the current ones.
    std::function<void()> TakeStoredRetrievalCounts;
    // OpenRIDFile (file, read the recorder settings file): reads and checks
    // the RID image and makes it the current recorder's (CheckRidTypeCode).
    std::function<bool(const QString&, bool)> OpenRIDFile;
    // The rest of opening a recorder from its file: identity, backup,
    // calibration constants, version, estimate, the .RIT report (made when
    // missing, after RitMissingQuestion), sequence number -1, calibration and
    // clock reports; from the settings file also WriteRecIniFile.
    std::function<void(TRecorderFileSource, bool ASuppressMessages)> AfterRecorderFileOpened;
    std::function<void()> SetMagneticVersionFlags;  // type 16 after opening
    // ReadMIDFile into MIDImage; false when it cannot be read.
    std::function<bool(const QString&)> ReadMIDFile;
    // The rest of OpenMIDFile once the MID image is read: MID identity,
    // memory counts, start time and intervals (with messages), MID2ReConTime,
    // the image written back, sequence settings, reference values, the
    // sequence's reconversion counter.
    std::function<void()> ApplyMidImage;
    std::function<void()> WriteRecIniFile;
    std::function<void(const QString&)> SetStatusText;  // status-bar panel 1
    std::function<void(const QString&)> SetCaption;
    std::function<QString()> Title;
    std::function<void(const std::vector<TRecentMenuItem>&)> ShowRecentItems;
    // OpenMeasurement after the MID file: reconvert menu, clock file, .MIT
    // (type 6 also GPS), views and production listings: (ASuppressMessages,
    // AFromOpenMeasurement: the steps only OpenMeasurement takes, APutBack:
    // what the opening's put-back told of this measurement, empty when it
    // told nothing; a result found missing names it as the why).
    std::function<void(bool, bool, const QString& APutBack)> AfterMeasurementOpened;
    TShowMessage MessageBox;
    // The open dialog; the chosen file, or empty when the user cancelled.
    std::function<QString(const TBrowseRequest&)> BrowseWithOpenDialog;
};

// The RID image's type code (register 2) must be the type's code or its
// alternate code: else "Recorder Type Error" / "The RID file belongs to a
// different type". Empty Text when it is.
TWorkflowMessage CheckRidTypeCode(const TRegisterImage& ARidImage, TLoggerType AType);

// OpenRecorderFile: saves the selection, checks the file's letters (and
// switches the type with ASwitchType), then opens an .INI or .RID file
// through its branch; another extension does nothing. False when the file
// was refused.
bool OpenRecorderFile(TWorkflowFiles& AFiles, TOpenFilesSeams& ASeams, const QString& AFileName, bool AOpenMid,
                      bool ASwitchType, bool ACloseWindows, bool ASuppressMessages);

// The recorder's settings file names its data folder, where its RID file
// must be; a file without a folder, a missing or unreadable RID file is a
// message and the previous selection comes back.
bool OpenRecorderIniFile(TWorkflowFiles& AFiles, TOpenFilesSeams& ASeams, const QString& AFileName, bool AOpenMid,
                         bool ASuppressMessages);
// The RID file's folder becomes the data folder; an unreadable file is a
// message and the previous selection comes back.
bool OpenRecorderRidFile(TWorkflowFiles& AFiles, TOpenFilesSeams& ASeams, const QString& AFileName, bool AOpenMid,
                         bool ASuppressMessages);

// OpenMIDFile: the name checks, the MID image read, then the main window's
// measurement: DataFileName, sequence number, DataPath, recent list,
// settings file, status text "Meas.seq.no: " + n and caption. A refusal is
// a message and changes nothing. APutBack, when given, takes what the
// put-back of runs that did not end told of this measurement (empty when
// nothing).
bool OpenMIDFile(TWorkflowFiles& AFiles, TOpenFilesSeams& ASeams, const QString& AFileName,
                 QString* APutBack = nullptr);

// OpenMeasurement: OpenMIDFile with the upper-case file name, then the
// views of an opened measurement; FileGroupCopied is cleared.
bool OpenMeasurement(TWorkflowFiles& AFiles, TOpenFilesSeams& ASeams, const QString& AFileName,
                     bool ASuppressMessages);

// A recent item clicked (LF or LM): a path that no longer exists is a
// warning naming it ("RID file not found" / "MID File Not Found", then
// "Please use the browser"); else it is opened. An empty path does nothing.
bool OpenRecentRecorder(TWorkflowFiles& AFiles, TOpenFilesSeams& ASeams, const QString& APath);

// OpenMID_User: with ATryLast the newest recent measurement when there is
// one, else the one the user picks (MeasurementBrowseRequest); cancelling
// the dialog does nothing.
bool OpenMID_User(TWorkflowFiles& AFiles, TOpenFilesSeams& ASeams, bool ATryLast);
bool OpenRecentMeasurement(TWorkflowFiles& AFiles, TOpenFilesSeams& ASeams, const QString& APath);

// ---- Runs cut short --------------------------------------------------------------

// The folders of measurements the program knows once its type is set: the
// program folder and the folders below it (each type's data folder), the
// data folder and the user's data folder of the type, the folders of the
// recent recorders and measurements and of the current measurement.
QStringList KnownMeasurementFolders();
// At the program's start: the results of every measurement in those folders
// that a run left half replaced are put back (PutBackCutRuns), one
// event-log line for each. Returns the box to show once the window is up
// when a result could not come back or a record stays ("Results of a run
// that did not end", warning: what each put-back told, then what stays and
// why); an empty text when everything came back whole.
TWorkflowMessage PutBackCutRunsAtStart();
