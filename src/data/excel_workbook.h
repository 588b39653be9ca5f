#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDataOld;
struct TFormatSettings;
struct lxw_format;
struct lxw_workbook;
struct lxw_worksheet;

// Spreadsheet workbooks (.xlsx) written with libxlsxwriter. Cells hold
// numbers, date-times (numbers with a date-time format) or strings. Rows are written in increasing order
// per sheet and go to disk as they are written, so a workbook of a million
// rows needs little memory. Numbers are written with a point as decimal
// separator whatever the process locale.

// The date-time number format of workbook cells for these date and time
// settings: the short date and the long time ("ddddd tt"), written in the
// spreadsheet's notation. "yyyy-mm-dd hh:mm:ss" when the settings use
// something that notation cannot say.
QString ExcelDateTimeFormat(const TFormatSettings& ASettings);
inline constexpr char kIsoDateTimeFormat[] = "yyyy-mm-dd hh:mm:ss";

// The most rows and columns one sheet can hold.
inline constexpr int kMaxSheetRows = 1048576;
inline constexpr int kMaxSheetColumns = 16384;

class TExcelWorkBook;

class TExcelSheet {
public:
    const QString& Title() const { return FTitle; }
    // Rows must not go back below a row already written in this sheet.
    // A NaN or infinite number leaves the cell empty.
    void SetValue(double AValue, int ARow, int AColumn);
    void SetValue(const QString& AValue, int ARow, int AColumn);
    // A date-time (days since 30.12.1899) shown in the workbook's
    // date-time format.
    void SetDateTime(double AValue, int ARow, int AColumn);
    // Widens columns AFirst .. ALast to AWidth characters.
    void SetColumnWidth(int AFirst, int ALast, double AWidth);
    int MaxRow() const { return FMaxRow; }
    int MaxCol() const { return FMaxCol; }
    // Column letters: 0 "A" .. 25 "Z", 26 "AA" .. 701 "ZZ", 702 "AAA" ..
    // 16383 "XFD".
    static QString GetColText(int ACol);

private:
    friend class TExcelWorkBook;
    TExcelSheet(TExcelWorkBook& AOwner, lxw_worksheet* ASheet, const QString& ATitle);
    void WriteNumber(double AValue, int ARow, int AColumn, lxw_format* AFormat);
    // Takes the library's answer to a cell written (ACell: whether the
    // library keeps one; an empty text keeps none) with the errno it left.
    void Written(int AError, int AErrno, int ARow, int AColumn, bool ACell);
    // Ends the tally of the row being written.
    void CloseRow();
    TExcelWorkBook& FOwner;
    lxw_worksheet* FSheet;
    QString FTitle;
    int FMaxRow = -1;
    int FMaxCol = -1;
    // What the sheet's part must hold once written: its rows and cells.
    int FRow = -1;
    std::vector<int> FRowColumns;
    qint64 FRows = 0;
    qint64 FCells = 0;
};

// Where a workbook's sheets are spooled while it is written (the spool is
// several times the workbook).
enum class TSpoolPlace {
    // The system's temporary folder, so the workbook's own folder needs
    // room for the workbook alone.
    SystemTemp,
    // A folder of the workbook's own beside its file
    // ("<file>.spool-<computer>-<process>-<its start>-<n>", locked where the
    // file system gives locks, and removed at its end).
    BesideFile,
};

class TExcelWorkBook {
public:
    // Starts a workbook that SaveAs puts in place as APath; until then it is
    // written to a temporary file beside it. The sheets' rows are spooled
    // to temporary files in APlace (unlinked as soon as they are made);
    // wherever they lie, a spool the disk cut is seen and named. A link in
    // APath's place is followed: the file it leads to is written.
    // Date-time cells take ADateTimeFormat (ExcelDateTimeFormat of the
    // system's settings when empty). Spool folders that killed writes left
    // beside the file are removed (only those proven a workbook's own and
    // no longer in use).
    explicit TExcelWorkBook(const QString& APath, const QString& ADateTimeFormat = {},
                            TSpoolPlace APlace = TSpoolPlace::SystemTemp);
    ~TExcelWorkBook();
    TExcelWorkBook(const TExcelWorkBook&) = delete;
    TExcelWorkBook& operator=(const TExcelWorkBook&) = delete;

    // Appends a sheet (owned by the workbook); nullptr with Error() set when
    // the workbook could not be started or the title is not allowed.
    TExcelSheet* CreateSheet(const QString& ATitle);
    // Finishes the package, reads it back from the disk (every part to its
    // end, its checksum checked, each sheet holding the rows and cells
    // written to it) and only then replaces APath with it. False with
    // Error() ("Cannot write the file <file>: <reason>") when anything
    // failed; APath is then left as it was. Where the file system gives no
    // lock, exports of one file may run at once: the first to finish puts
    // its workbook in place, and one that finds another's put there since
    // its start is refused (so is one whose workbook another replaced in the
    // moment of its own).
    bool SaveAs();
    const QString& Error() const { return FError; }
    // Whether the write failed for its spool on another disk than the
    // workbook's: spooled beside the workbook instead, it may fit.
    bool SpoolFailedElsewhere() const { return FSpoolFailed && FSpoolElsewhere; }

private:
    friend class TExcelSheet;
    struct TSpoolFolder;
    void Fail(const QString& AText);
    // Fails with AReason as the reason the file could not be written.
    void FailWrite(const QString& AReason);
    // A spool or part the library could not write whole (AWhat): fails
    // with the system's reason, AErrno, else what the spool's disk says
    // when asked for the room it needed (ANeeded bytes), else AWhat.
    void FailSpool(int AErrno, qint64 ANeeded, const QString& AWhat);
    // Removes the package's temporary while it is still ours, and lets it go.
    void RemovePart();
    // Empty when the package written reads back whole, else what is wrong.
    QString PackageFault() const;

    QString FPath;
    // The file written: APath, or the file a link there leads to.
    QString FTarget;
    // The package's temporary ("<file>.part", or one of this export's own
    // name where the file system gives no lock), ours (and locked) while
    // open.
    QString FTempPath;
    int FPartFd = -1;
    // Without locks other exports of the file may run at once: the file
    // found in its place at the start (FileIdentity), so that one another
    // export put there meanwhile is seen.
    bool FWithoutLocks = false;
    QByteArray FFoundTarget;
    // The folder the library spools in, asked for room when a spool was cut.
    QByteArray FSpoolDir;
    std::unique_ptr<TSpoolFolder> FOwnSpool;
    bool FSpoolElsewhere = false;
    bool FSpoolFailed = false;
    lxw_workbook* FBook = nullptr;
    lxw_format* FDateTimeFormat = nullptr;
    std::vector<std::unique_ptr<TExcelSheet>> FSheets;
    QString FError;
    bool FSaved = false;
};

// Writes a workbook at APath: AFill adds its sheets and cells, and answers
// false to stop the write (with AError why; empty for the workbook's own
// error). Spooled in the system's temporary folder; where the spool failed
// there and that folder lies on another disk, the workbook is filled again
// and spooled beside its file. False with AError when it was not written;
// APath is then as it was.
using TWorkbookFill = std::function<bool(TExcelWorkBook& ABook, QString& AError)>;
bool WriteWorkbook(const QString& APath, const TWorkbookFill& AFill, QString& AError,
                   const QString& ADateTimeFormat = {});

// One sheet of a chart workbook: its title and the data rows it holds
// (ARowCount rows from data row AFirstRow, below its header row).
struct TSheetPart {
    QString Title;
    int FirstRow = 0;
    int RowCount = 0;
    bool operator==(const TSheetPart&) const = default;
};

// Splits ARows data rows over sheets named ABase, ABase + " 2", ABase + " 3"
// ... each holding a header row and at most AMaxSheetRows - 1 data rows.
// Always at least one sheet.
std::vector<TSheetPart> SplitSheetRows(const QString& ABase, int ARows, int AMaxSheetRows = kMaxSheetRows);

// The chart's workbook: sheet "DAT" with "Date & Time" and the time of
// every row in column 0 and, from column 1 on, each series under its title;
// sheet "XY" with an "X" and "Y" column pair per series. Times are
// date-time cells. ATitles are in data-set order; AOrder, when it is an
// order of all series, gives the order of their columns (the chart's). Null values leave
// empty cells (the X column stays complete). A data set of more rows than a
// sheet holds continues on sheets "DAT 2", "XY 2" ... with the header row
// repeated. False with AError set when the workbook cannot be written, or
// when the XY sheet would need more columns than a sheet has (nothing is
// written then). AProgress, when given, is told the rows done of all rows
// now and then; when it answers false the export stops, nothing is written
// and AError says it was cancelled.
using TExportProgress = std::function<bool(int ADone, int ATotal)>;
bool ExportChartWorkbook(const QString& APath, const TDataOld& AData, const QStringList& ATitles, QString& AError,
                         const TExportProgress& AProgress = {}, int AMaxSheetRows = kMaxSheetRows,
                         const std::vector<int>& AOrder = {});
