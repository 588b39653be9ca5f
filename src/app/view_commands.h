#pragma once
#include <QString>
#include <QStringList>
#include <QMap>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/general_type.h"
#include "foundation/logger_type.h"

class TRegisterImage;

// What the View and File > Print commands of the main window open, and the
// small routines the recorder workflows share. Viewing and printing only
// read: nothing here writes a stored data file or report. The windows are
// the main window's; these functions decide which file, and the message
// when it cannot be shown.

// A message box as the workflows ask for one: caption, text (lines separated
// by a carriage return) and the box type (MB_ICON... | MB_OK...).
struct TWorkflowMessage {
    QString Caption;
    QString Text;
    int Type = 0;
    bool operator==(const TWorkflowMessage&) const = default;
};

// Shows a box and returns the button pressed (IDOK, IDCANCEL, IDYES ...).
// Bound to ThreadSafeMessageBox.
using TShowMessage = std::function<int(const TWorkflowMessage& AMessage)>;

// ---- Files of the view commands ------------------------------------------

// The extension (without dot) of a chart kind of Data Trend and Table (the
// item's tag); kind 99 is taken as 1, an unknown kind gives "DAT".
QString ChartKindExtension(int AKind);

// The extension (with dot) of a text view of Measurement Data (the item's
// tag 1..21); empty for another tag.
QString TextViewExtension(int ATag);

// The submenus of Data Trend and Table (chart kinds) and of Measurement
// Data (text views) by their item names; each has "Current" and
// "Previous" items (name + "Current", name + "Previous").
struct TNamedKind {
    const char* Name;
    int Kind;
};
const std::vector<TNamedKind>& ChartKindMenuItems();
const std::vector<TNamedKind>& TextViewMenuItems();

// The file Data Trend and Table > Current opens: the newest numbered copy
// of a reconversion (AFileGroupTarget) while AFileGroupCopied and
// AReconvCopy are both set, else the measurement's own ADataFileName.
QString CurrentDataViewFile(const QString& ADataFileName, const QString& AFileGroupTarget, bool AFileGroupCopied,
                            bool AReconvCopy);

// The report and register-listing views.
enum class TReportView {
    MeasurementInformation,  // DataFileName .MIT
    RecorderInformation,     // RecorderFileName .RIT
    DownloadDefinition,      // DataFileName .MDT (production: also .MDR)
    RecorderDownloadSnms,    // RecorderFileName .RDT (production: also .RDR)
    UploadInfoRegisters,     // RecorderFileName .UIR
    UploadRamRegisters,      // RecorderFileName .URR
    DownloadInfoRegisters,   // RecorderFileName .DIR
};

// One text window to open. AWriteWhenMissing: the production listing that is
// written first when missing (.MDR from .MDD, .RDR).
struct TTextViewFile {
    QString File;
    bool WriteWhenMissing = false;
    bool operator==(const TTextViewFile&) const = default;
};

// The files a report view opens, in order.
QList<TTextViewFile> ReportViewFiles(TReportView AView, const QString& ADataFileName,
                                     const QString& ARecorderFileName, bool AProductionMode);

// A production listing that is missing is written from its image before it is
// shown: .MDR from .MDD, .RDR from .RDD (naming ALastUplMeasNr, the last
// retrieved sequence). Nothing happens when it exists or is no such listing;
// without its image it stays missing.
void WriteMissingListing(const TTextViewFile& AFile, int ALastUplMeasNr);

// The message of a text view whose file is missing: the path followed by
// " does not exist." (information icon), then AWhy on a line of its own
// when one is known.
TWorkflowMessage MissingFileMessage(const QString& AFileName, const QString& AWhy = QString());

// View > MDT / RDT in production mode opens a settings report and its
// register listing. When neither is there nor the register file the
// listing is made from, no sequence has been programmed for the recorder
// (or measurement) yet: one box says so, naming the report, instead of one
// "File not found" per file. Empty for any other view or when a file is
// there.
std::optional<TWorkflowMessage> NoProgrammedSequenceMessage(TReportView AView, const QList<TTextViewFile>& AFiles);

// ---- Loading a data file for the chart window -----------------------------

struct TDataViewCheck {
    bool Ok = false;
    QString File;              // ADataFileName with the kind's extension
    TWorkflowMessage Message;  // when not Ok
};

// The file a chart kind opens for a measurement, and whether it can be
// opened: a missing file is refused with a message naming it; a DAB file
// whose first line lacks "#B" is an old one ("The " + file + " is an old
// type. Please Reconvert."); a file that cannot be read gives "Error reading
// " + file. Only reads. AWhy: why the file may be gone (MissingFileMessage).
TDataViewCheck CheckDataViewFile(const QString& ADataFileName, int AKind, const QString& AWhy = QString());

// The mask of the "Data files" filter pair of the open dialog.
QString DataFileFilterMask(TApplicationType AApplication);
// The caption of the import item for that mask.
QString ImportBrowseCaption(const QString& AMask);

// ---- Routines of the recorder workflows -------------------------------------

// "sleep" when RID register 45 (the PC-connection state) is 1, 2 or 3, else
// "measurement".
QString GetRecorderModeWord(const TRegisterImage& ARidImage);

// The user's answer to "Retrieve recorder data?" with its remember box.
struct TRememberAnswer {
    bool Yes = false;
    bool Remember = false;
};
using TAskRetrieveQuestion = std::function<TRememberAnswer()>;

inline constexpr const char* RetrieveRecorderDataQuestion = "Retrieve recorder data?";

// The automatic-retrieval setting after a connect: 0 retrieve, 1 do not,
// anything else asks. A remembered answer sets AAutoDataRetrieve to 0 (Yes)
// or 1 (No) and calls AWriteTypeIniFile so it is kept. Once the program's
// end is under way (ProgramEndUnderWay) nothing is asked, remembered or
// retrieved: a question closed by it is no answer.
bool AskRetrieveRecorderData(int& AAutoDataRetrieve, const TAskRetrieveQuestion& AAsk,
                             const std::function<void()>& AWriteTypeIniFile);

// ---- Data Trend and Table submenu ------------------------------------------------

// The state the submenu's rules give an item each time it opens; Enabled
// is empty where the rules leave it as it is.
struct TMenuItemState {
    bool Visible = false;
    std::optional<bool> Enabled;
    bool operator==(const TMenuItemState&) const = default;
};

// What opening Data Trend and Table makes of its items (by object name:
// DaxFile, ActivityACT1, ViewVOH, Hat1, ShowBMD, ShowBAD, ViewTempTiCorr,
// PressurebinTempTiCorrBPI1, ViewMNR, ViewMHN, ViewMag, ilt90A901,
// ViewAccel, ViewTNR, ViewPressCorr, Unitbarcorrection1, ViewCondCorr,
// ConvertSectionCOT1, BulkSectionBUT1, TPL). Items not named keep their state.
// ASatTagAccOn: the satellite tag records acceleration; the magnetic flags
// are the recorder's two magnetic format flags.
QMap<QString, TMenuItemState> DataTrendMenuItems(TLoggerType AType, bool ASubTypeActive, uint8_t ARecVersion,
                                                 bool ASatTagAccOn, bool AMagneticFormat1, bool AMagneticFormat2);
