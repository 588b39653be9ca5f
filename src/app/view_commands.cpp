/*
 * Holds the decisions behind the view and import commands: which file a menu item opens, whether
 * it can be opened, which message explains a refusal and which trend items a recorder type gets.
 * ReportViewFiles names the files of a report; its list suits NoProgrammedSequenceMessage, and its
 * entries suit WriteMissingListing, which can create a listing that is absent. CheckDataViewFile
 * does the same job for charts, with its path built through ChartKindExtension. Messages are
 * returned to the caller, not shown here, and the code keeps no state apart from constant tables.
 */
#include "app/view_commands.h"

#include <QFile>
#include <QFileInfo>

#include "foundation/message_box.h"
#include "foundation/program_end.h"
#include "foundation/recorder_files_setup.h"
#include "foundation/register_image.h"
#include "foundation/veltara_utils.h"
#include "memory_reports/register_listings.h"

namespace {
// PC-connection state register of the RID image.
constexpr int PcConnectionStateAddress = 45;
// The chart kind whose file CheckDataViewFile also opens, to test its first line.
constexpr int DabKind = 4;
}  // namespace

// Kind 99 is treated as kind 1. The result carries no dot, so CheckDataViewFile adds one, unlike
// TextViewExtension, whose results include it.
QString ChartKindExtension(int AKind)
{
    return TrendTypeNrToFileExt(AKind == 99 ? 1 : AKind);
}

const std::vector<TNamedKind>& ChartKindMenuItems()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The numbers jump from 17 to 52 and are looked up as kinds, not used as positions.
    static const std::vector<TNamedKind> items = {
        {"ViewDAT", 1},        {"ViewTSD", 2},         {"ViewROC", 3},
        {"ViewDAB", 4},        {"ViewTNR", 5},         {"ViewMNR", 6},
        {"ViewMHN", 7},        {"ViewAccel", 8},       {"ViewMag", 9},
        {"ViewPressCorr", 10}, {"ViewCondCorr", 11},   {"ilt90A901", 12},
        {"ShowBMD", 13},       {"ShowBAD", 14},        {"Hat1", 15},
        {"Has1", 16},          {"ViewTempTiCorr", 17}, {"ViewVOH", 52},
        {"PressurebinTempTiCorrBPI1", 53}, {"Unitbarcorrection1", 54}, {"ConvertSectionCOT1", 55},
        {"BulkSectionBUT1", 56}, {"TPL", 60}, {"ActivityACT1", 61}, {"DaxFile", 62},
    };
    return items;
}

const std::vector<TNamedKind>& TextViewMenuItems()
{
    // These tags are counted separately from the chart kinds: BinaryData1 has tag 2 here, while
    // ViewDAB has kind 4 above. They run from 1 to 21 without a gap because TextViewExtension uses
    // them as positions.
    static const std::vector<TNamedKind> items = {
        {"ConversionInformationCIT1", 1}, {"BinaryData1", 2}, {"ConvertedData1", 3}, {"VFTSD", 4},
        {"ViewROCFile", 5},  {"ViewTNRFile", 6},  {"ViewMNRfile", 7},   {"ViewMHNfile", 8},
        {"Acceleration1", 9}, {"Magnetic1", 10},  {"PressCorr1", 11},   {"CondCorr1", 12},
        {"ilt90A902", 13},   {"ViewBMD", 14},     {"ViewBAD", 15},      {"HAT2", 16},
        {"ViewBTD", 17},     {"Unitbarcorrection2", 18}, {"ActivityACT2", 19}, {"HAS2", 20},
        {"DAXtext", 21},
    };
    return items;
}

QString TextViewExtension(int ATag)
{
    // The order must follow the tags of TextViewMenuItems: tag 4, VFTSD, reads position 3, which
    // is .TSD. A new item needs its extension at the matching place.
    static const char* const extensions[] = {".CIT", ".DAB", ".DAT", ".TSD", ".ROC", ".TNR", ".MNR",
                                             ".MHN", ".ACC", ".MAG", ".BPD", ".BCD", ".A90", ".BMD",
                                             ".BAD", ".HAT", ".BTD", ".UPD", ".ACT", ".HAS", ".DAX"};
    // A tag outside the table gives a null string instead of a read past its ends.
    if (ATag < 1 || ATag > static_cast<int>(std::size(extensions)))
        return QString();
    return QString::fromLatin1(extensions[ATag - 1]);
}

QString CurrentDataViewFile(const QString& ADataFileName, const QString& AFileGroupTarget, bool AFileGroupCopied,
                            bool AReconvCopy)
{
    // The copy is used only when both flags hold; either one alone leaves the original data file.
    return AFileGroupCopied && AReconvCopy ? AFileGroupTarget : ADataFileName;
}

QList<TTextViewFile> ReportViewFiles(TReportView AView, const QString& ADataFileName,
                                     const QString& ARecorderFileName, bool AProductionMode)
{
    // Swaps the extension of the base name. AWrite marks a listing that WriteMissingListing may
    // create when it is absent.
    auto file = [](const QString& AName, const char* AExt, bool AWrite = false) {
        return TTextViewFile{ChangeFileExt(AName, QString::fromLatin1(AExt)), AWrite};
    };
    switch (AView) {
    case TReportView::MeasurementInformation:
        return {file(ADataFileName, ".MIT")};
    case TReportView::RecorderInformation:
        return {file(ARecorderFileName, ".RIT")};
    case TReportView::DownloadDefinition:
        // Production mode adds the register listing as a second entry. NoProgrammedSequenceMessage
        // relies on this and stays silent for a list of one.
        if (AProductionMode)
            return {file(ADataFileName, ".MDT"), file(ADataFileName, ".MDR", true)};
        return {file(ADataFileName, ".MDT")};
    case TReportView::RecorderDownloadSnms:
        if (AProductionMode)
            return {file(ARecorderFileName, ".RDT"), file(ARecorderFileName, ".RDR", true)};
        return {file(ARecorderFileName, ".RDT")};
    case TReportView::UploadInfoRegisters:
        return {file(ARecorderFileName, ".UIR")};
    case TReportView::UploadRamRegisters:
        return {file(ARecorderFileName, ".URR")};
    case TReportView::DownloadInfoRegisters:
        return {file(ARecorderFileName, ".DIR")};
    }
    // Reached only by a value outside the cases above; the empty list then means there is nothing
    // to open.
    return {};
}

void WriteMissingListing(const TTextViewFile& AFile, int ALastUplMeasNr)
{
    // An existing listing is left as it is, so this never overwrites one.
    if (!AFile.WriteWhenMissing || QFileInfo(AFile.File).isFile())
        return;
    // The extension selects the writer, in upper or lower case. The measurement number matters
    // only for .RDR, and a marked file with another extension is not written.
    if (AFile.File.endsWith(QLatin1String(".MDR"), Qt::CaseInsensitive))
        WriteMDRFile(AFile.File);
    else if (AFile.File.endsWith(QLatin1String(".RDR"), Qt::CaseInsensitive))
        WriteRDRFile(AFile.File, static_cast<uint16_t>(ALastUplMeasNr), false);
}

TWorkflowMessage MissingFileMessage(const QString& AFileName, const QString& AWhy)
{
    QString text = AFileName + QStringLiteral(" does not exist.");
    // The reason goes on a line of its own, and only when there is one.
    if (!AWhy.isEmpty())
        text += QLatin1Char('\r') + AWhy;
    return {QStringLiteral("File not found"), text, MB_ICONINFORMATION};
}

std::optional<TWorkflowMessage> NoProgrammedSequenceMessage(TReportView AView, const QList<TTextViewFile>& AFiles)
{
    // Applies to the two download reports, and only with their register listing in the list, as in
    // production mode.
    if ((AView != TReportView::DownloadDefinition && AView != TReportView::RecorderDownloadSnms) || AFiles.size() < 2)
        return std::nullopt;
    for (const TTextViewFile& f : AFiles) {
        // One existing file is enough to open something, so the general message would be wrong.
        if (QFileInfo(f.File).isFile())
            return std::nullopt;
        // The listing's register file: .MDD for .MDR, .RDD for .RDR.
        if (f.WriteWhenMissing && QFileInfo(f.File.left(f.File.size() - 1) + QLatin1Char('D')).isFile())
            return std::nullopt;
    }
    return TWorkflowMessage{QStringLiteral("File not found"),
                            QStringLiteral("No measurement sequence has been programmed for this recorder yet:\r")
                                + AFiles.first().File + QStringLiteral(" does not exist."),
                            MB_ICONINFORMATION};
}

TDataViewCheck CheckDataViewFile(const QString& ADataFileName, int AKind, const QString& AWhy)
{
    TDataViewCheck r;
    // Mapped here as well, so that the comparison with DabKind and the file name use the same
    // kind.
    const int kind = AKind == 99 ? 1 : AKind;
    r.File = ChangeFileExt(ADataFileName, QLatin1Char('.') + ChartKindExtension(kind));
    if (!QFileInfo(r.File).isFile()) {
        r.Message = MissingFileMessage(r.File, AWhy);
        return r;
    }
    if (kind == DabKind) {
        QFile f(r.File);
        if (!f.open(QIODevice::ReadOnly)) {
            r.Message = {QStringLiteral("Error"), QStringLiteral("Error reading ") + r.File, MB_ICONERROR};
            return r;
        }
        // The first line must contain #B. An empty file yields an empty line and is therefore
        // reported as an old type too.
        const QByteArray first = f.readLine();
        if (!first.contains("#B")) {
            r.Message = {QStringLiteral("Error"),
                         QStringLiteral("The ") + r.File + QStringLiteral(" is an old type. Please Reconvert."),
                         MB_ICONERROR};
            return r;
        }
    }
    // Set only after every test has passed; each earlier return carries a message instead.
    r.Ok = true;
    return r;
}

QString DataFileFilterMask(TApplicationType AApplication)
{
    if (AApplication == atOrbanel)
        return QStringLiteral("*.DAT;*.DAB;*.TSD;*.ROC;*.A90");
    if (AApplication == atMarivox)
        return QStringLiteral("*.DAT;*.DAB;*.TSD;*.ROC;*.BCD;*.BPD;*.A90;*.TNR;*.ACC;*.MAG");
    // The mask for every application other than the two tested above.
    return QStringLiteral("*.DAT;*.DAB;*.TSD;*.ROC;*.BPD;*.A90");
}

QString ImportBrowseCaption(const QString& AMask)
{
    return QStringLiteral("Browse for Datafile to Import (") + AMask + QLatin1Char(')');
}

QString GetRecorderModeWord(const TRegisterImage& ARidImage)
{
    // An image without this register counts as state 0 and so gives "measurement"; states 1 to 3
    // give "sleep".
    const int state = ARidImage.Contains(PcConnectionStateAddress) ? ARidImage[PcConnectionStateAddress] : 0;
    return state >= 1 && state <= 3 ? QStringLiteral("sleep") : QStringLiteral("measurement");
}

bool AskRetrieveRecorderData(int& AAutoDataRetrieve, const TAskRetrieveQuestion& AAsk,
                             const std::function<void()>& AWriteTypeIniFile)
{
    // The program's end starts no retrieval, and answers no question.
    if (ProgramEndUnderWay())
        return false;
    // The stored value 0 means retrieve without asking and 1 means never retrieve; any other value
    // leads to the question.
    if (AAutoDataRetrieve == 0)
        return true;
    if (AAutoDataRetrieve == 1)
        return false;
    const TRememberAnswer answer = AAsk ? AAsk() : TRememberAnswer{};
    // Closed by the program's end, not answered: nothing is remembered.
    if (ProgramEndUnderWay())
        return false;
    if (answer.Remember) {
        // A remembered answer is stored in the same coding, so the next call returns before
        // asking. The caller's variable changes first, then the type file is written if a writer
        // was given.
        AAutoDataRetrieve = answer.Yes ? 0 : 1;
        if (AWriteTypeIniFile)
            AWriteTypeIniFile();
    }
    return answer.Yes;
}

QMap<QString, TMenuItemState> DataTrendMenuItems(TLoggerType AType, bool ASubTypeActive, uint8_t ARecVersion,
                                                 bool ASatTagAccOn, bool AMagneticFormat1, bool AMagneticFormat2)
{
    const int t = static_cast<int>(AType);
    auto in = [t](std::initializer_list<int> types) { return std::find(types.begin(), types.end(), t) != types.end(); };
    QMap<QString, TMenuItemState> items;
    // show sets only Visible and leaves the rest of the state alone, while both replaces the whole
    // state. Later calls override earlier ones, so the order below matters, and an item never
    // named is absent from the map.
    auto show = [&](const char* name, bool visible) { items[QString::fromLatin1(name)].Visible = visible; };
    auto both = [&](const char* name, bool on) { items[QString::fromLatin1(name)] = TMenuItemState{on, on}; };

    show("DaxFile", t == 39);
    show("ActivityACT1", in({14, 32, 34, 36, 38, 40, 41, 43}));
    show("ViewVOH", t == 26);
    show("Hat1", in({19, 22, 25, 32, 33, 38, 41, 44}));

    // Defaults for items that only some types get; the branches below switch them on again.
    both("ShowBMD", false);
    both("ShowBAD", false);
    both("ViewTempTiCorr", false);
    for (const char* name : {"PressurebinTempTiCorrBPI1", "ViewMNR", "ViewMHN", "ViewMag"})
        show(name, false);

    const bool tiltCompass = in({14, 15, 16, 17});
    const bool axisTypes = tiltCompass || in({32, 34, 35, 36, 38, 39, 40, 41, 43});
    show("ilt90A901", axisTypes);

    // Tested before the axis types, so for this type the acceleration setting alone decides on the
    // two items.
    if (AType == PTHverixNr) {
        show("ViewAccel", ASatTagAccOn);
        show("ViewTNR", ASatTagAccOn);
    } else if (axisTypes) {
        show("ViewAccel", true);
        show("ViewTNR", true);
        show("ViewMag", in({15, 16, 17}));
        // Type 17 always gets ShowBMD, type 16 only with the first magnetic format. The second
        // format is considered only for the other axis types.
        if (in({16, 17})) {
            show("ViewMNR", true);
            show("ViewMHN", true);
            if (AMagneticFormat1 || t == 17)
                both("ShowBMD", true);
        } else if (AMagneticFormat2) {
            both("ShowBAD", true);
        }
    } else {
        show("ViewTNR", false);
        show("ViewAccel", false);
    }

    const bool pressureBin = (t >= 1 && t <= 17) || t == 21 || (t >= 26 && t <= 29) || t == 35 || t == 37 || t == 39;
    // Type 26 lies within the pressure range but is excluded here, because it gets
    // Unitbarcorrection1 instead. An active subtype turns ViewPressCorr off for every type.
    both("ViewPressCorr", pressureBin && !ASubTypeActive && t != 26);
    show("Unitbarcorrection1", t == 26);
    both("ViewCondCorr", in({5, 8, 21}));
    // Type 1 qualifies from recorder version 2 on, type 26 with any version.
    if (t == 26 || (t == 1 && ARecVersion > 1))
        both("ViewTempTiCorr", true);
    for (const char* name : {"ConvertSectionCOT1", "BulkSectionBUT1", "TPL"})
        show(name, t == 28);
    return items;
}
