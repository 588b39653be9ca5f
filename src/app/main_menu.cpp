/*
 * Holds the main window's menus as plain data and works out, without a window, which entries show,
 * are enabled and carry which caption. BuildTree makes a flat list once, and the Parent names in
 * it form the tree. TypeMenuRules and MenuOpenRules turn a TMainMenuState snapshot into lists of
 * changes by item name. A separate table names the entries that replace data a running job reads:
 * MenuOpenRules greys them and RefuseWhileJobReads stops them with a box. Item names tie this
 * together, so renaming an item means changing it in each table and rule that uses it.
 */
#include "app/main_menu.h"

#include <initializer_list>

#include "foundation/current_logger.h"
#include "foundation/feature.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/type_sets.h"
#include "app/settings_menu_rules.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "link/link_owner.h"
#include "online/online_state.h"

namespace {

// Collects the items in the order they are added. Menu and Separator call Add and then mark the
// new item through items.last(), so nothing may be appended between the two steps. The tree lives
// in the names alone: an item belongs to the menu whose Name equals its Parent.
struct TTreeBuilder {
    QList<TMenuItemDef> items;

    void Add(const QString& name, const QString& parent, const QString& caption, bool hidden = false)
    {
        TMenuItemDef d;
        d.Name = name;
        d.Parent = parent;
        d.Caption = caption;
        d.HiddenAtDesign = hidden;
        items << d;
    }
    void Menu(const QString& name, const QString& parent, const QString& caption, bool hidden = false)
    {
        Add(name, parent, caption, hidden);
        items.last().Submenu = true;
    }
    // Makes the numbered places of a recent list, hidden at first: the prefix LF gives LF1, LF2
    // and so on up to RecentItemCount. The captions hold just the number and its access key, and
    // measurementList decides how the tenth is written.
    void Recent(const QString& prefix, const QString& parent, bool measurementList)
    {
        for (int i = 1; i <= RecentItemCount; ++i)
            Add(prefix + QString::number(i), parent, RecentItemCaption(i, measurementList), true);
    }
    // A line between two groups of a menu.
    void Separator(const QString& parent)
    {
        // The counter runs on over the whole tree, so each separator gets a name of its own: the
        // first in File1 is SepFile11, the next SepFile12, and the first in Recorder1 is
        // SepRecorder14.
        Add(QStringLiteral("Sep") + parent + QString::number(++separators), parent, QString());
        items.last().Separator = true;
        items.last().NoOperation = true;
    }
    int separators = 0;
    // A chart or text kind: a submenu with "Current" and "Previous".
    void Kind(const QString& name, const QString& parent, const QString& caption, bool hidden = false,
              const QString& previousCaption = QStringLiteral("Previous"))
    {
        // The children take the kind's name as prefix, so ViewDAT brings ViewDATCurrent and
        // ViewDATPrevious. The hidden flag goes to the submenu alone. After this call items.last()
        // is the Previous child, not the submenu, which matters to code that marks items
        // afterwards.
        Menu(name, parent, caption, hidden);
        Add(name + QStringLiteral("Current"), name, QStringLiteral("Current"));
        Add(name + QStringLiteral("Previous"), name, previousCaption);
    }
};

// Writes out the whole tree: the bar first, then the items of each menu. The hidden flag is the
// state before any rule is applied; several items start hidden and are shown by a rule, such as
// EditReconGPS for its recorder type. The names are keys for the rules and the waiting table and
// must be unique, since FindMenuItem returns the first match.
QList<TMenuItemDef> BuildTree()
{
    TTreeBuilder b;
    const QString bar;
    // An empty parent puts an item on the bar. No item has an empty name, so a climb from child to
    // parent ends after the bar's item.
    b.Menu(QStringLiteral("File1"), bar, QStringLiteral("&File"));
    b.Menu(QStringLiteral("Edit1"), bar, QStringLiteral("&Edit"));
    b.Menu(QStringLiteral("Recorder1"), bar, QStringLiteral("&Recorder"));
    b.Menu(QStringLiteral("Settings1"), bar, QStringLiteral("&Settings"));
    b.Menu(QStringLiteral("View1"), bar, QStringLiteral("&View"));
    b.Menu(QStringLiteral("Wizards1"), bar, QStringLiteral("Wizards"));
    b.Menu(QStringLiteral("mmWin"), bar, QStringLiteral("&Window"));
    b.Menu(QStringLiteral("Help1"), bar, QStringLiteral("&Help"));
    // Starts hidden; TypeMenuRules shows it at creation when the program is in production mode.
    b.Menu(QStringLiteral("ProductionMenu"), bar, QStringLiteral("Production"), true);
    b.Menu(QStringLiteral("Test1"), bar, QStringLiteral("Test"), true);
    // A menu-bar item that runs a command itself.
    b.Add(QStringLiteral("Script1"), bar, QStringLiteral("Script"));

    // File
    const QString file = QStringLiteral("File1");
    b.Add(QStringLiteral("NewType1"), file, QStringLiteral("&New Recorder Type"));
    // IsLinkEntry counts the entries below RID1 as link entries through this parent name; the
    // submenu itself is not one.
    b.Menu(QStringLiteral("RID1"), file, QStringLiteral("&Open"));
    b.Add(QStringLiteral("BrowseforrecorderinformationfileRID1"), QStringLiteral("RID1"),
          QStringLiteral("Browse for Recorder Information Files (*.INI & *.RID )"));
    b.Recent(QStringLiteral("LF"), QStringLiteral("RID1"), false);
    b.Menu(QStringLiteral("MID1"), file, QStringLiteral("Select &Measurement"));
    b.Add(QStringLiteral("OlderMeasurementMID1"), QStringLiteral("MID1"),
          QStringLiteral("&Browse for measurement information file (*.MID)"));
    b.Recent(QStringLiteral("LM"), QStringLiteral("MID1"), true);
    b.Separator(file);
    // Current16 and Previous16 are not in the waiting table themselves; they wait through this
    // parent, which is listed there.
    b.Menu(QStringLiteral("ExportData1"), file, QStringLiteral("&Reconvert Data"));
    b.Add(QStringLiteral("Current16"), QStringLiteral("ExportData1"), QStringLiteral("Current"));
    b.Add(QStringLiteral("Previous16"), QStringLiteral("ExportData1"), QStringLiteral("Previous"));
    b.Add(QStringLiteral("ImportArgosdata1"), file, QStringLiteral("Import Argos data"));
    b.Menu(QStringLiteral("Importdata1"), file, QStringLiteral("&Import Data File"));
    b.Add(QStringLiteral("BrowseforImport"), QStringLiteral("Importdata1"),
          QStringLiteral("Browse for Datafile to Import ()"));
    b.Recent(QStringLiteral("LI"), QStringLiteral("Importdata1"), false);
    b.Separator(file);
    b.Add(QStringLiteral("Print1"), file, QStringLiteral("&Print"));
    b.Add(QStringLiteral("RecorderBackup1"), file, QStringLiteral("Recorder Backup"));
    b.Separator(file);
    b.Add(QStringLiteral("FileExitItem"), file, QStringLiteral("E&xit"));

    // Edit
    const QString edit = QStringLiteral("Edit1");
    b.Add(QStringLiteral("SetStartTime1"), edit, QStringLiteral("&New Measurement Seq. Def."));
    b.Menu(QStringLiteral("ReconvertData1"), edit, QStringLiteral("&Reconvert Definitions"));
    const QString recon = QStringLiteral("ReconvertData1");
    b.Add(QStringLiteral("Datadefinition1"), recon, QStringLiteral("Data Definition"));
    b.Add(QStringLiteral("ReconTempDef"), recon, QStringLiteral("Temperature Definition"));
    b.Add(QStringLiteral("InnerTemperatureDefinition1"), recon, QStringLiteral("Inner Temperature Definition"));
    b.Add(QStringLiteral("ReconPressuredef"), recon, QStringLiteral("Pressure Definition"));
    b.Add(QStringLiteral("ReconLightDef"), recon, QStringLiteral("Light Definition"));
    // This item and the others of the submenu that start hidden are switched by TypeMenuRules
    // according to the recorder type.
    b.Add(QStringLiteral("ReconSaltDef"), recon, QStringLiteral("Conductivity/Salinity Def."), true);
    b.Add(QStringLiteral("EditRecon3D"), recon, QStringLiteral("3D"), true);
    b.Add(QStringLiteral("EditRecon2D"), recon, QStringLiteral("2D"), true);
    b.Add(QStringLiteral("EditReconGPS"), recon, QStringLiteral("GPS Definition"), true);
    b.Add(QStringLiteral("Position"), recon, QStringLiteral("Magnetic filed Definition"));
    b.Add(QStringLiteral("ReconHeartDef"), recon, QStringLiteral("HR Definition"), true);
    b.Add(QStringLiteral("LoadCellDefinition1"), recon, QStringLiteral("Load Cell Definition"));
    b.Add(QStringLiteral("ActivityDefinition1"), recon, QStringLiteral("Activity Definition"));

    // Recorder
    const QString rec = QStringLiteral("Recorder1");
    b.Add(QStringLiteral("Connect1"), rec, QStringLiteral("&Connect"));
    b.Add(QStringLiteral("RetrieveData1"), rec, QStringLiteral("&Retrieve Data"));
    b.Add(QStringLiteral("DownloadNewIND1"), rec, QStringLiteral("&Start New Measurement Sequence"));
    b.Add(QStringLiteral("Disconnect1"), rec, QStringLiteral("&Disconnect"));
    // The bar character parts the hint: ShortHint gives "Put Recorder in Sleep Mode", LongHint the
    // sentence after it.
    b.items.last().Hint = QStringLiteral("Put Recorder in Sleep Mode|Disconnect communication and turn recorder off.");
    b.Separator(rec);
    b.Add(QStringLiteral("OnlineMeasure"), rec, QStringLiteral("&Online Measurements"), true);
    b.Add(QStringLiteral("OnlineMeasurementTransmitandEcho1"), rec, QStringLiteral("Online Measurement Transmit and Echo"));
    b.Add(QStringLiteral("Command1"), rec, QStringLiteral("Command 1"));
    b.Add(QStringLiteral("Command2"), rec, QStringLiteral("Command 2"));
    b.Add(QStringLiteral("TestControler"), rec, QStringLiteral("Test Controller"));
    b.Add(QStringLiteral("RetrieveMESData"), rec, QStringLiteral("Retrieve MES Data"));
    b.Add(QStringLiteral("OnlineSecondaryMeasurements"), rec, QStringLiteral("Online Secondary Measurements"), true);
    b.Add(QStringLiteral("ContinuousHeartMeasurements"), rec, QStringLiteral("Online Continuous Heart Measurements"));
    b.Add(QStringLiteral("OnlineBurnWire1"), rec, QStringLiteral("Online Burn Wire"));
    // The section items sit one level deeper than the rest of the menu, so IsLinkEntry finds
    // Recorder1 for them only in the second round of its loop.
    b.Menu(QStringLiteral("RetrieveSection1"), rec, QStringLiteral("Retrieve Section"));
    const QString section = QStringLiteral("RetrieveSection1");
    b.Add(QStringLiteral("RetrieveBulkSection"), section, QStringLiteral("Retrieve Bulk Section"));
    b.Add(QStringLiteral("RetrieveBulkSection1024"), section, QStringLiteral("Retrieve Bulk Section 1024"));
    b.Add(QStringLiteral("RetrieveConvertSection"), section, QStringLiteral("Retrieve Convert Section"));
    b.Add(QStringLiteral("RetrieveConvertSection1024"), section, QStringLiteral("Retrieve Convert Section 1024"));
    b.Add(QStringLiteral("RetrieveCTiltSection"), section, QStringLiteral("Retrieve CTilt Section"));
    b.Add(QStringLiteral("RetrieveLightSection"), section, QStringLiteral("Retrieve Light Section"));
    b.Add(QStringLiteral("RetrieveLightSection1024"), section, QStringLiteral("Retrieve Light Section 1024"));
    b.Add(QStringLiteral("RetrieveStatisticsSection"), section, QStringLiteral("Retrieve Statistics Section"));
    b.Add(QStringLiteral("RetrieveStatisticsSection1024"), section, QStringLiteral("Retrieve Statistics Section 1024"));
    b.Add(QStringLiteral("RetrieveLogSection1"), section, QStringLiteral("Retrieve Log Section"));
    b.Menu(QStringLiteral("CompassPitchRollOnlineMeasurements"), rec,
           QStringLiteral("CompassPitchRollOnlineMeasurements"), true);
    b.Add(QStringLiteral("Horizontal"), QStringLiteral("CompassPitchRollOnlineMeasurements"), QStringLiteral("Horizontal"));
    b.Add(QStringLiteral("Vertical"), QStringLiteral("CompassPitchRollOnlineMeasurements"), QStringLiteral("Vertical"));
    b.Add(QStringLiteral("MagUserCal"), rec, QStringLiteral("Compass user calibration"));

    // Settings
    const QString set = QStringLiteral("Settings1");
    b.Add(QStringLiteral("Directories1"), set, QStringLiteral("&Directories"));
    b.Menu(QStringLiteral("Preferences1"), set, QStringLiteral("&Preferences"));
    const QString pref = QStringLiteral("Preferences1");
    b.Add(QStringLiteral("TemperatureFormat1"), pref, QStringLiteral("Units"));
    b.Add(QStringLiteral("DataFileFormat1"), pref, QStringLiteral("Data File F&ormat"));
    b.Add(QStringLiteral("SetBattCalc"), pref, QStringLiteral("NMS Time and Energy calc."));
    b.Add(QStringLiteral("Pasteurisation1"), pref, QStringLiteral("Pasteurisation"));
    b.Add(QStringLiteral("ConnectDefinition1"), pref, QStringLiteral("&Connection"));
    b.Add(QStringLiteral("UploadDefinition1"), pref, QStringLiteral("&Retrieve Data"));
    b.Add(QStringLiteral("DefRecov"), pref, QStringLiteral("View Data"));
    b.Menu(QStringLiteral("OORSettings"), pref, QStringLiteral("&Out Of Range"));
    b.Add(QStringLiteral("OORUserDef"), QStringLiteral("OORSettings"), QStringLiteral("&UV and DV  definition"));
    b.Add(QStringLiteral("CorrDef"), QStringLiteral("OORSettings"), QStringLiteral("Co&rrection definition"));
    b.Menu(QStringLiteral("Communication1"), pref, QStringLiteral("Co&mmunication"));
    b.Add(QStringLiteral("SerialPorts1"), QStringLiteral("Communication1"), QStringLiteral("Serial Ports"));
    b.Add(QStringLiteral("Parameters1"), QStringLiteral("Communication1"), QStringLiteral("Parameters"));
    b.Add(QStringLiteral("BaudTrim1"), QStringLiteral("Communication1"), QStringLiteral("Baud Trim"));
    b.Add(QStringLiteral("TSDSettings"), pref, QStringLiteral("&TSD"));
    b.Add(QStringLiteral("SettingsROC"), pref, QStringLiteral("ROC"));
    b.Separator(set);
    b.Add(QStringLiteral("Update1"), set, QStringLiteral("Options"));

    // View
    const QString view = QStringLiteral("View1");
    b.Menu(QStringLiteral("DataTrend1"), view, QStringLiteral("Data &Trend and Table"));
    const QString trend = QStringLiteral("DataTrend1");
    b.Kind(QStringLiteral("ViewDAT"), trend, QStringLiteral("Data file (DAT)"));
    b.Kind(QStringLiteral("ViewTSD"), trend, QStringLiteral("Time Synchronous Data (TSD)"));
    b.Kind(QStringLiteral("ViewROC"), trend, QStringLiteral("Rate Of Change (ROC)"));
    b.Kind(QStringLiteral("ViewDAB"), trend, QStringLiteral("Decimal (Binary) data (DAB)"));
    b.Kind(QStringLiteral("ViewTNR"), trend, QStringLiteral("Tilt Normalized-Real (TNR)"));
    b.Kind(QStringLiteral("ViewMNR"), trend, QStringLiteral("Magnetic Normalized-Real (MNR)"));
    b.Kind(QStringLiteral("ViewMHN"), trend, QStringLiteral("Magnetic Horizontal Normalized  (MHN)"));
    b.Kind(QStringLiteral("ViewAccel"), trend, QStringLiteral("Acceleration (ACC)"));
    b.Kind(QStringLiteral("ViewMag"), trend, QStringLiteral("Magnetic (MAG)"));
    b.Kind(QStringLiteral("ViewPressCorr"), trend, QStringLiteral("Pressure bin Temp. Corr. (BPD)"));
    b.Kind(QStringLiteral("PressurebinTempTiCorrBPI1"), trend, QStringLiteral("Pressure bin Temp. Ti Corr. (BPI)"));
    b.Kind(QStringLiteral("ViewCondCorr"), trend, QStringLiteral("Conductivity bin Temp. Corr. (BCD)"));
    b.Kind(QStringLiteral("ilt90A901"), trend, QStringLiteral("Tilt 90° (A90)"));
    b.Kind(QStringLiteral("ShowBMD"), trend, QStringLiteral("Magnetic bin Temp.  Corr.  (BMD)"));
    b.Kind(QStringLiteral("ShowBAD"), trend, QStringLiteral("Acceleration/Tilt bin Temp. Corr. (BAD)  "));
    // Kind has just added ShowBAD as three items, so the last two are its Current and Previous
    // children; the submenu is not marked.
    b.items[b.items.size() - 2].NoOperation = true;
    b.items[b.items.size() - 1].NoOperation = true;
    b.Kind(QStringLiteral("Hat1"), trend, QStringLiteral("ECG DATA (HAT)"), true);
    b.Kind(QStringLiteral("Has1"), trend, QStringLiteral("HRT Meas.Buffer in sec (HAS)"), true);
    b.Kind(QStringLiteral("ViewTempTiCorr"), trend, QStringLiteral("Temp. bin Ti Corr. (BTD) "));
    b.Kind(QStringLiteral("ViewVOH"), trend, QStringLiteral("Volt ohm (VOH)"));
    b.Kind(QStringLiteral("Unitbarcorrection1"), trend, QStringLiteral("Unit bar correction (UPD)"));
    b.Kind(QStringLiteral("ConvertSectionCOT1"), trend, QStringLiteral("Convert Section (COT)"));
    b.Kind(QStringLiteral("BulkSectionBUT1"), trend, QStringLiteral("Bulk Section (BUT)"));
    b.Kind(QStringLiteral("TPL"), trend, QStringLiteral("TPL (CBT)"));
    b.Kind(QStringLiteral("ActivityACT1"), trend, QStringLiteral("Activity (ACT)"));
    b.Kind(QStringLiteral("DaxFile"), trend, QStringLiteral("TD and 3D-tilt (DAX)"));
    b.Separator(view);
    b.Add(QStringLiteral("IDI1"), view, QStringLiteral("Recorder &Information (RIT)"));
    b.Add(QStringLiteral("ViewRCI"), view, QStringLiteral("Recorder Calibration Information (RCI)"));
    b.Add(QStringLiteral("Lastmeasurementsettings1"), view, QStringLiteral("Recorder &Download  Information (RDT)"));
    b.Add(QStringLiteral("TxtBrowse"), view, QStringLiteral("Text files (TXT,INI,DAD,CCT,LMT, FPS,CAT,NMS,CCD,RQI)"));
    b.Menu(QStringLiteral("LogFiles1"), view, QStringLiteral("Log Files"));
    b.Add(QStringLiteral("MarivoxLog1"), QStringLiteral("LogFiles1"), QStringLiteral("Application Log"));
    b.Add(QStringLiteral("ViewLogFile"), QStringLiteral("LogFiles1"), QStringLiteral("SNMS Log File (LOG)"));
    b.Menu(QStringLiteral("MeasurementData1"), view, QStringLiteral("&Measurement Data"));
    const QString meas = QStringLiteral("MeasurementData1");
    b.Add(QStringLiteral("DownloadDefinitionMDT1"), meas, QStringLiteral("&Download Definition (MDT)"));
    b.Add(QStringLiteral("IDO1"), meas, QStringLiteral("&Measurement Information (MIT)"));
    b.Kind(QStringLiteral("ConversionInformationCIT1"), meas, QStringLiteral("&Conversion Information (CIT)"));
    b.Kind(QStringLiteral("OORFile"), meas, QStringLiteral("Out Of Range  Data (OOR)"));
    b.Kind(QStringLiteral("BinaryData1"), meas, QStringLiteral("Decimal / &Binary Data (DAB)"));
    b.Kind(QStringLiteral("ConvertedData1"), meas, QStringLiteral("&Converted Data (DAT)"));
    b.Kind(QStringLiteral("VFTSD"), meas, QStringLiteral("Time Synchrone Data (TSD)"));
    b.Kind(QStringLiteral("ViewROCFile"), meas, QStringLiteral("Rate Of Change (ROC)"));
    b.Add(QStringLiteral("ViewGPS1"), meas, QStringLiteral("&Log and GPS codes (GPS)"), true);
    b.Add(QStringLiteral("ViewAllGpsCodes"), meas, QStringLiteral("All GPS Formats (AGF)"), true);
    b.Add(QStringLiteral("ViewGPS2"), meas, QStringLiteral("&GPS Results / Position  (POS)"), true);
    b.Menu(QStringLiteral("Registers1"), meas, QStringLiteral("Registers (MET, MRT)"), true);
    b.Add(QStringLiteral("ViewMETCurrent"), QStringLiteral("Registers1"), QStringLiteral("Current"));
    b.Add(QStringLiteral("Select1"), QStringLiteral("Registers1"), QStringLiteral("Select "));
    b.Add(QStringLiteral("DAC1"), meas, QStringLiteral("Raw Data (DAC)"), true);
    b.Kind(QStringLiteral("ViewTNRFile"), meas, QStringLiteral("Tilt Normalized-Relative Data (TNR)"), true);
    b.Kind(QStringLiteral("ViewMNRfile"), meas, QStringLiteral("Magnetic Normalized-Relative data (MNR)"), true);
    b.Kind(QStringLiteral("ViewMHNfile"), meas, QStringLiteral("Magnetic Horizontal NR data (MHN)"), true);
    b.Kind(QStringLiteral("Acceleration1"), meas, QStringLiteral("Acceleration (ACC)"));
    b.Kind(QStringLiteral("Magnetic1"), meas, QStringLiteral("Magnetic (MAG)"));
    b.Kind(QStringLiteral("PressCorr1"), meas, QStringLiteral("Pressure bin Temp. Corr. (BPD)"));
    b.Kind(QStringLiteral("CondCorr1"), meas, QStringLiteral("Conductivity Correction (BCD)"), false,
           QStringLiteral("Privious"));
    b.Kind(QStringLiteral("ilt90A902"), meas, QStringLiteral("Tilt 90° (A90)"));
    b.Kind(QStringLiteral("ViewBMD"), meas, QStringLiteral("Magnetic bin Temp. Corr (BMD) "));
    b.Kind(QStringLiteral("ViewBAD"), meas, QStringLiteral("Acc/Tilt bin Temp. Corr (BAD)"), false,
           QStringLiteral("Privious"));
    // Reaches ViewBADPrevious only, unlike ShowBAD in the trend menu, where both children are
    // marked.
    b.items.last().NoOperation = true;
    b.Kind(QStringLiteral("HAT2"), meas, QStringLiteral("ECG DATA (HAT)"), true);
    b.Kind(QStringLiteral("ViewBTD"), meas, QStringLiteral("Temp. bin Ti Correction (BTD)"));
    b.Kind(QStringLiteral("Unitbarcorrection2"), meas, QStringLiteral("Unit bar correction (UPD)"));
    b.Kind(QStringLiteral("ActivityACT2"), meas, QStringLiteral("Activity (ACT)"));
    b.Kind(QStringLiteral("HAS2"), meas, QStringLiteral("Heart Meas.Buffer in sec (HAS)"), true);
    b.Kind(QStringLiteral("DAXtext"), meas, QStringLiteral("TD+3D-tilt (DAX)"));
    b.Menu(QStringLiteral("ViewOnline"), view, QStringLiteral("&Online measurements"));
    b.Add(QStringLiteral("ViewCurrent"), QStringLiteral("ViewOnline"), QStringLiteral("Current"));
    b.Add(QStringLiteral("ViewONLSelect"), QStringLiteral("ViewOnline"), QStringLiteral("Select"));
    b.Add(QStringLiteral("Screenshots1"), view, QStringLiteral("Screenshots"));

    // Wizards
    const QString wiz = QStringLiteral("Wizards1");
    b.Add(QStringLiteral("SimpleWizard1"), wiz, QStringLiteral("Connection Wizard"));
    b.Add(QStringLiteral("Wizard_HarnelConnection"), wiz, QStringLiteral("Harnel Connection"));
    b.Add(QStringLiteral("Wizard_StartRecorder"), wiz, QStringLiteral("Start Recorder"));
    b.Add(QStringLiteral("Wizard_RetrieveandViewData"), wiz, QStringLiteral("Retrieve and View Data"));
    b.Add(QStringLiteral("Wizard_QuickRetrieveandRestartRecorder"), wiz,
          QStringLiteral("Quick Retrieve and Restart Recorder"));
    b.Add(QStringLiteral("Wizard_ConvertAllFilesInDirectory"), wiz, QStringLiteral("Convert All Files In Directory"));
    b.Add(QStringLiteral("Wizard_ChangeBatteryLife"), wiz, QStringLiteral("Change Battery Life"));
    b.Add(QStringLiteral("InsertNewConstants"), wiz, QStringLiteral("Insert New Calibration Constants"));
    // There is no bar character in this hint, so ShortHint and LongHint both return it whole.
    b.items.last().Hint = QStringLiteral("RID+NCT -> RBN -> Recorder");
    b.Add(QStringLiteral("WizardTelemetry"), wiz, QStringLiteral("RF-Wizard"));
    b.Add(QStringLiteral("Wizard_TestHRcalculations"), wiz, QStringLiteral("Test HR calculations"));
    b.Add(QStringLiteral("Wizard_BootLoader"), wiz, QStringLiteral("BootLoader"));

    // Window
    const QString win = QStringLiteral("mmWin");
    b.Add(QStringLiteral("WindowCascadeItem"), win, QStringLiteral("&Cascade"));
    b.Add(QStringLiteral("WindowTileItem"), win, QStringLiteral("Tile &Horizontally"));
    b.Add(QStringLiteral("WindowTileItem2"), win, QStringLiteral("Tile &Vertically"));
    b.Add(QStringLiteral("WindowMinimizeItem"), win, QStringLiteral("&Minimize All"));
    b.Add(QStringLiteral("WindowArrangeItem"), win, QStringLiteral("&Arrange All"));
    b.Separator(win);
    b.Add(QStringLiteral("Close1"), win, QStringLiteral("&Close"));
    b.Add(QStringLiteral("CloseAll1"), win, QStringLiteral("Close &All"));

    // Help
    const QString help = QStringLiteral("Help1");
    b.Add(QStringLiteral("SeeManual"), help, QStringLiteral("&User Manual"));
    b.Add(QStringLiteral("Tutorial1"), help, QStringLiteral("&Troubleshooting"));
    b.Add(QStringLiteral("UsingHelp1"), help, QStringLiteral("&Release Notes"), true);
    b.Separator(help);
    b.Add(QStringLiteral("VLtelemetry"), help, QStringLiteral("VL-telemetry"));
    b.Add(QStringLiteral("PUCalc1"), help, QStringLiteral("PU-Calc"), true);
    b.Separator(help);
    b.Add(QStringLiteral("CheckforUpdates1"), help, QStringLiteral("Check for Updates"));
    b.Add(QStringLiteral("DownLoadHelpFiles1"), help, QStringLiteral("Download Help Files"));
    b.Add(QStringLiteral("ZipSend1"), help, QStringLiteral("Submit Ticket"));

    // Production
    const QString prod = QStringLiteral("ProductionMenu");
    b.Add(QStringLiteral("ConductivityOptimizationNewCons1"), prod,
          QStringLiteral("Test conversion + Conductivity Optimization + Calculate New Constants"));
    b.Add(QStringLiteral("ARCNewRBD1"), prod, QStringLiteral("ARC > New RBD"));
    b.Add(QStringLiteral("AfterTest"), prod, QStringLiteral("After test"));
    b.Add(QStringLiteral("BrakkaTXAfterTest"), prod, QStringLiteral("BrakkaTX AfterTest"));

    // Test (its two items never ran anything)
    b.Add(QStringLiteral("TestDataTrend"), QStringLiteral("Test1"), QStringLiteral("Data &Trend and Table"));
    b.items.last().NoOperation = true;
    b.Add(QStringLiteral("TestMeasurementData"), QStringLiteral("Test1"), QStringLiteral("&Measurement Data"));
    b.items.last().NoOperation = true;

    // The pop-up menu of the window: quick access to connecting, planning a
    // deployment and working with data.
    b.Menu(QStringLiteral("PopupMenu1"), QStringLiteral("#popup"), QString());
    // The parent "#popup" is the name of no item, so these entries can be looked up but lie below
    // no menu of the bar. That is why IsLinkEntry lists QAConnect by name, and why QAPlan and
    // QAData have rows of their own in the waiting table.
    b.Add(QStringLiteral("QAConnect"), QStringLiteral("PopupMenu1"), QStringLiteral("Connect to logger"));
    b.Add(QStringLiteral("QAPlan"), QStringLiteral("PopupMenu1"), QStringLiteral("Deployment Planning"));
    b.Add(QStringLiteral("QAData"), QStringLiteral("PopupMenu1"), QStringLiteral("Work with Data"));

    // The production line's quick tests: actions with a shortcut and no menu item.
    b.Menu(QStringLiteral("HiddenActions"), QStringLiteral("#hidden"), QString());
    // HiddenActions hangs below "#hidden" in the same way. Its children count as link entries
    // through that parent. The key of this one is F9, although its name says F12.
    b.Add(QStringLiteral("RecorderF12Test"), QStringLiteral("HiddenActions"), QStringLiteral("Production test"));
    b.items.last().Shortcut = QStringLiteral("F9");
    b.Add(QStringLiteral("RecorderF8"), QStringLiteral("HiddenActions"), QStringLiteral("Production test, sequence kept"));
    b.items.last().Shortcut = QStringLiteral("F8");
    // The connection wizard's key: it answers also while the Wizards menu
    // is grey, to say what holds the link.
    b.Add(QStringLiteral("SimpleWizardKey"), QStringLiteral("HiddenActions"), QStringLiteral("Connection Wizard"));
    b.items.last().Shortcut = QStringLiteral("F11");
    return b.items;
}

// Appends one rule for the item. A value left out or nullopt is a property the rule says nothing
// about, so a caption can be set without a word on visibility. An earlier rule for the same name
// is not replaced, and FindRule returns the first one; to change a rule, edit it in the list as
// MenuOpenRules does in its last step.
void Set(TMenuRules& rules, const QString& name, std::optional<bool> visible, std::optional<bool> enabled = {},
         std::optional<QString> caption = {})
{
    TMenuItemRule r;
    r.Name = name;
    r.Visible = visible;
    r.Enabled = enabled;
    r.Caption = std::move(caption);
    rules << r;
}

bool CableType(TLoggerType type)
{
    return IsResetPulseType(static_cast<int>(type));
}

}  // namespace

QString ShortHint(const QString& hint)
{
    return hint.section(QLatin1Char('|'), 0, 0);
}

// Without a bar character the whole hint serves as the long text too. With one, everything after
// the first is returned, so a second one would stay in the text.
QString LongHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

const QList<TMenuItemDef>& MainMenuTree()
{
    // Built at the first call and never changed afterwards, so the pointers FindMenuItem hands out
    // stay valid while the program runs. C++ guards the initialisation if two threads arrive first
    // together.
    static const QList<TMenuItemDef> tree = BuildTree();
    return tree;
}

// Searches the list by exact, case-sensitive name. Null is a normal answer: the loops that climb
// from Parent to Parent end on it, at an empty parent or at "#popup" and "#hidden".
const TMenuItemDef* FindMenuItem(const QString& name)
{
    for (const TMenuItemDef& d : MainMenuTree())
        if (d.Name == name)
            return &d;
    return nullptr;
}

// Numbers 1 to 9 take their digit as access key, "&3" for 3. For 10 the measurement list uses the
// zero, "1&0", while the other lists show a plain "10". Numbers above 10 have no access key in
// either case.
QString RecentItemCaption(int number, bool measurementList)
{
    if (number < 10)
        return QStringLiteral("&") + QString::number(number);
    if (number == 10 && measurementList)
        return QStringLiteral("1&0");
    return QString::number(number);
}

// Matches exact names, not parents: another item of ProductionMenu, such as AfterTest, gives
// false. A new command of this kind has to be added here by hand.
bool IsDestructiveProductionCommand(const QString& name)
{
    // The quick tests erase and restart the recorder, ARC > New RBD replaces
    // its backup images, a script sends arbitrary commands to it.
    return name == QLatin1String("RecorderF12Test") || name == QLatin1String("RecorderF8")
        || name == QLatin1String("ARCNewRBD1") || name == QLatin1String("Script1");
}

// Tells whether an entry works with the link or with something the link depends on. MenuOpenRules
// leaves these entries out of its waiting step, so an item added here is no longer greyed by that
// step and needs a rule of its own for a held link.
bool IsLinkEntry(const QString& name)
{
    // Besides the menus: the restore, the pop-up's connect, the serial
    // port and baud trim settings that reopen or trim the link, the
    // connection options (their OK cycles the port lines) and the
    // communication parameters (the timing a running job reads), the script
    // window, and File > New Recorder Type and File > Open, which replace the
    // recorder the link works with (a change of type drops the link and
    // closes its port).
    if (name == QLatin1String("RecorderBackup1") || name == QLatin1String("QAConnect")
        || name == QLatin1String("SerialPorts1") || name == QLatin1String("BaudTrim1")
        || name == QLatin1String("ConnectDefinition1") || name == QLatin1String("Parameters1")
        || name == QLatin1String("Script1") || name == QLatin1String("NewType1"))
        return true;
    // Climbs towards the bar and tests the parent at each level, so deeper items count too:
    // RetrieveBulkSection has the parent RetrieveSection1, whose parent is Recorder1. The menus
    // Recorder1, Wizards1, HiddenActions and RID1 do not count themselves, since the test looks at
    // what they lie in. An unknown name gives null at once and so false.
    for (const TMenuItemDef* d = FindMenuItem(name); d; d = FindMenuItem(d->Parent))
        if (d->Parent == QLatin1String("Recorder1") || d->Parent == QLatin1String("Wizards1")
            || d->Parent == QLatin1String("HiddenActions") || d->Parent == QLatin1String("RID1"))
            return true;
    return false;
}

namespace {

// What an entry waits for.
enum TWaits : unsigned {
    // The online run: it converts its readings with the conversion's
    // settings and its online flag.
    wOnlineRun = 1,
    // A restore and a new sequence's run: they write the sequence and the
    // measurement image to the recorder.
    wSequenceWrite = 2,
    // Every job that runs a conversion: the conversion keeps its state in
    // the program's globals and reads the measurement's files, images and
    // settings while it runs.
    wConversion = 4,
    // Every job: the entry starts a conversion itself, and the register
    // holds one job at a time.
    wAnyJob = 8,
};

// The jobs whose run converts a dump: a reconversion, the conversion of a
// folder, a retrieval (its conversion is a step of the download; a connect
// and a production test retrieve) and the satellite tag's convert section.
constexpr TLinkJob ConversionJobs[] = {TLinkJob::Reconversion, TLinkJob::DirectoryConversion, TLinkJob::Download,
                                       TLinkJob::Connect,      TLinkJob::ProductionTest,      TLinkJob::SectionRetrieval};

// Entries that replace what a job reads while it runs, with what they wait
// for. An item of a listed submenu waits as its submenu does.
struct TSharedStateEntry {
    // An item or submenu name as written in BuildTree. A name that is not in the tree would match
    // nothing, without any notice.
    const char* Name;
    // TWaits values joined with |: wSequenceWrite | wConversion is 2 + 4 = 6 and waits for the
    // jobs of both groups.
    unsigned Waits;
};

// Each name stands once, so the order of the rows has no effect; what decides is which listed name
// lies nearest above an item. To make a new entry wait, list it or the submenu that holds it.
const TSharedStateEntry SharedStateEntries[] = {
    // File > Reconvert Data converts.
    {"ExportData1", wAnyJob},
    // The sequence and the measurement image.
    {"SetStartTime1", wSequenceWrite | wConversion},
    {"QAPlan", wSequenceWrite | wConversion},
    {"MID1", wSequenceWrite | wConversion},
    {"QAData", wSequenceWrite | wConversion},
    // A measurement imported, the conversion's definitions, units, formats,
    // out-of-range settings, derived files and folders, its negative
    // pressure and conductivity options and the copy of its results
    // (Settings > Options), and the production commands that replace the
    // calibration and the backup images.
    {"Importdata1", wConversion},
    {"ImportArgosdata1", wConversion},
    {"ReconvertData1", wConversion},
    {"Preferences1", wConversion},
    {"Directories1", wConversion},
    {"Update1", wConversion},
    {"ProductionMenu", wConversion},
};

// The listed entry that name is, or is inside; null for others.
const TSharedStateEntry* SharedStateEntryOf(const QString& name)
{
    // Tries the item itself first and then each menu above it, so the nearest listed name decides.
    // CorrDef climbs through OORSettings to Preferences1 and waits for the conversion jobs;
    // FileExitItem climbs to File1 and ends there without a match, which gives null.
    for (const TMenuItemDef* d = FindMenuItem(name); d; d = FindMenuItem(d->Parent))
        for (const TSharedStateEntry& e : SharedStateEntries)
            if (d->Name == QLatin1String(e.Name))
                return &e;
    return nullptr;
}

// Tests the job against each group the entry names; one hit is enough. For MID1, whose value is 6,
// a Restore hits wSequenceWrite and a Download hits wConversion, while an OnlineRun hits neither
// and does not hold the entry back.
bool Waits(const TSharedStateEntry& AEntry, TLinkJob AJob)
{
    // Has to come first: with wAnyJob the next test would otherwise make an entry wait while no
    // job runs at all.
    if (AJob == TLinkJob::None)
        return false;
    if (AEntry.Waits & wAnyJob)
        return true;
    if ((AEntry.Waits & wOnlineRun) && AJob == TLinkJob::OnlineRun)
        return true;
    if ((AEntry.Waits & wSequenceWrite) && (AJob == TLinkJob::Restore || AJob == TLinkJob::NewSequenceRun))
        return true;
    // A new kind of job that converts a dump has to be added to ConversionJobs; without that, the
    // entries of this group would stay usable while it runs.
    if (AEntry.Waits & wConversion)
        for (TLinkJob j : ConversionJobs)
            if (j == AJob)
                return true;
    return false;
}

}  // namespace

// Puts each job of the register through Waits and returns those that hold the entry back, or an
// empty list for an entry that is not in the table. The loop counts from 1 and stops at the first
// number without a text, so the jobs need consecutive numbers and a text each: a gap would cut off
// the ones behind it without notice.
QList<TLinkJob> JobsEntryWaitsFor(const QString& name)
{
    QList<TLinkJob> jobs;
    const TSharedStateEntry* e = SharedStateEntryOf(name);
    if (!e)
        return jobs;
    // Every job the register knows has its text.
    for (int j = 1; !LinkJobText(static_cast<TLinkJob>(j)).isEmpty(); ++j)
        if (Waits(*e, static_cast<TLinkJob>(j)))
            jobs << static_cast<TLinkJob>(j);
    return jobs;
}

// False for an entry that is not listed and for TLinkJob::None. The greying in MenuOpenRules and
// the refusal in RefuseWhileJobReads both rest on this test, so they agree about a given job.
bool EntryWaitsFor(const QString& name, TLinkJob AHolder)
{
    const TSharedStateEntry* e = SharedStateEntryOf(name);
    return e && Waits(*e, AHolder);
}

// Checks an entry at the moment it is to run. True means that the box has been shown and the
// caller must stop; false lets the entry go on. Because the holder is asked for afresh, this also
// catches a job that began after the menu's rules were worked out.
bool RefuseWhileJobReads(const QString& name)
{
    // Read once, so that the job tested is also the job named in the box, even if the link changes
    // hands in between.
    const TLinkJob holder = LinkHolder();
    const TSharedStateEntry* e = SharedStateEntryOf(name);
    // The entry e was found through an item of the tree, so looking up its name for the caption
    // below cannot give null.
    if (!e || !EntryWaitsFor(name, holder))
        return false;
    // The listed entry's caption: "Reconvert Data" rather than "Current".
    QString caption = FindMenuItem(QLatin1String(e->Name))->Caption;
    // Takes out the access-key mark: "&Reconvert Data" becomes "Reconvert Data".
    caption.remove(QLatin1Char('&'));
    ThreadSafeMessageBox(caption,
                         QStringLiteral("Not possible while ") + LinkJobText(holder)
                             + QStringLiteral(" runs.\rTry again when it has ended."),
                         MB_OK | MB_ICONWARNING);
    return true;
}

// Builds the text of the question only; asking it and acting on the answer are up to the caller.
// Access-key marks are removed from the caption, and the carriage returns part the text into three
// lines.
QString ProductionCommandConfirmation(const QString& caption)
{
    QString plain = caption;
    plain.remove(QLatin1Char('&'));
    return QStringLiteral("Production command \"") + plain
        + QStringLiteral("\"\rThis command changes the recorder or its backup files.\rRun it now?");
}

bool IsOnlineType(TLoggerType type)
{
    return OnlineTypes(type);
}

// Looks at the type alone. ConnectionPanelText and the rules for Communication1 and
// Wizard_HarnelConnection each add the test for production mode themselves, so a new caller has to
// decide about that mode too.
bool IsUsbStationaryType(TLoggerType type)
{
    return In(type, {21, 27, 35, 39, 42});
}

// Reads the program's globals into one plain structure, so that the rules can be worked out from
// given values without touching a recorder. The caller supplies childWindowsOpen, as the windows
// are not known here. The snapshot does not follow later changes, so a new one is needed whenever
// current rules are wanted.
TMainMenuState CurrentMainMenuState(bool childWindowsOpen)
{
    const TCurrentLogger& logger = CurrentLogger();
    TMainMenuState s;
    s.Application = ApplicationType();
    s.Type = logger.TypeNr();
    s.ProductionMode = ProductionMode();
    s.RecorderConnected = RecorderConnected();
    // Turned round here: the logger keeps "not selected", while the rules ask for "selected".
    s.RecorderSelected = !logger.RecorderNotSelected;
    s.SequenceSelected = logger.SequenceSelected();
    s.ChildWindowsOpen = childWindowsOpen;
    s.ShowComErrors = ShowComErrors();
    s.LinkHeld = LinkHeld();
    s.Holder = LinkHolder();
    s.HeartType = logger.IsHeartType();
    s.TiltCompType = logger.IsTiltCompType();
    s.BatteryReplaceable = logger.IsBatteryReplaceable();
    s.ContinuousSupported = TFeatureContinuous().Supported(logger);
    s.TemperatureSensor = logger.HasTemperatureSensor();
    s.PressureType = IsPressureType(logger.TypeNr());
    s.LoadCellSensor = logger.HasLoadCellSensor();
    s.SubTypeActive = logger.SubTypeActive();
    s.RecVersion = logger.RecVersion();
    // Only the value 1 counts as on; any other value gives false.
    s.SatTagAccOn = SatTagAccOn() == 1;
    s.MagneticFormat1 = MagneticNewFormat();
    s.MagneticFormat2 = MagneticVersion2();
    return s;
}

// Makes the rules that follow from the recorder type, with a list that differs by moment. Creation
// adds the production items and counts type 21 for ReconSaltDef, and a type change leaves
// ImportArgosdata1 out. The remaining rules are made each time, for true and false alike, so an
// entry shown for one type is hidden again for the next.
TMenuRules TypeMenuRules(const TMainMenuState& s, TTypeRuleMoment moment)
{
    const TLoggerType t = s.Type;
    const bool creation = moment == TTypeRuleMoment::Creation;
    TMenuRules r;
    Set(r, QStringLiteral("ReconLightDef"), In(t, {18, 28}));
    // Type 21 gets this entry at creation only; worked out at another moment, the rule hides it
    // for that type.
    Set(r, QStringLiteral("ReconSaltDef"), creation ? In(t, {5, 8, 21}) : In(t, {5, 8}));
    Set(r, QStringLiteral("ReconHeartDef"), s.HeartType);
    // The same flag goes into visible and enabled, so this rule never shows the entry grey. A type
    // can be in both this set and the 2D set, as 39 is, and then has both entries.
    const bool threeD = s.TiltCompType || In(t, {32, 34, 35, 36, 38, 39, 40, 41, 43});
    Set(r, QStringLiteral("EditRecon3D"), threeD, threeD,
        t == PelluneCompassNr ? QStringLiteral("3D-Tilt Definition") : QStringLiteral("Tilt Definition"));
    const bool twoD = In(t, {9, 10, 11, 15, 16, 17, 39});
    // Stays empty for a type without a wording of its own, and the rule then says nothing about
    // the caption. The first matching branch decides: type 9 gives "Pitch & Roll".
    std::optional<QString> twoDCaption;
    if (In(t, {9, 11}))
        twoDCaption = QStringLiteral("Pitch & Roll");
    else if (t == TavikCompassNr)
        twoDCaption = QStringLiteral("Compass-X,Y");
    else if (t == TavikCompTiltNr)
        twoDCaption = QStringLiteral("Compass-U,V");
    else if (In(t, {16, 17}))
        twoDCaption = QStringLiteral("Compass-U,V,W");
    else if (t == PelluneCompassNr)
        twoDCaption = creation ? QStringLiteral("Compass definition") : QStringLiteral("Compass");
    Set(r, QStringLiteral("EditRecon2D"), twoD, twoD, twoDCaption);
    Set(r, QStringLiteral("EditReconGPS"), t == TavikGPSNr);
    Set(r, QStringLiteral("Position"), In(t, {15, 16, 17}));
    // At a type change the list holds no rule for this item, so its visibility is not decided anew
    // then.
    if (moment != TTypeRuleMoment::TypeChange)
        Set(r, QStringLiteral("ImportArgosdata1"), t == PTHverixNr);
    // These four follow production mode as it stands at creation; the lists made at other moments
    // do not mention them. Script1 needs its own rule because it lies on the bar, and the two
    // tests because they lie below HiddenActions, not in ProductionMenu.
    if (creation) {
        Set(r, QStringLiteral("ProductionMenu"), s.ProductionMode);
        Set(r, QStringLiteral("Script1"), s.ProductionMode);
        Set(r, QStringLiteral("RecorderF12Test"), s.ProductionMode);
        Set(r, QStringLiteral("RecorderF8"), s.ProductionMode);
    }
    return r;
}

// Depends on the application alone, not on the recorder or the link. For atMarivoxCP the listed
// menus and wizards are hidden, while Wizards1 stays and is renamed "Run"; SimpleWizard1 is not in
// the list and so gets no rule here.
TMenuRules ApplicationMenuRules(TApplicationType application)
{
    TMenuRules r;
    Set(r, QStringLiteral("PUCalc1"), application == atGastrel);
    Set(r, QStringLiteral("VLtelemetry"), application == atOrbanel);
    if (application == atMarivoxCP) {
        for (const char* name : {"ProductionMenu", "Edit1", "Help1", "mmWin", "View1", "Settings1", "File1", "Recorder1",
                                 "Wizard_HarnelConnection", "Wizard_StartRecorder", "Wizard_RetrieveandViewData",
                                 "Wizard_QuickRetrieveandRestartRecorder", "Wizard_ConvertAllFilesInDirectory",
                                 "Wizard_ChangeBatteryLife", "InsertNewConstants", "WizardTelemetry",
                                 "Wizard_TestHRcalculations", "Wizard_BootLoader"})
            Set(r, QString::fromLatin1(name), false);
        Set(r, QStringLiteral("Wizards1"), std::nullopt, std::nullopt, QStringLiteral("Run"));
    }
    return r;
}

namespace {
// A measurement of the open recorder can be chosen (File > Select
// Measurement, and the pop-up menu's "Work with Data").
bool MeasurementSelectable(const TMainMenuState& s)
{
    // A connected recorder rules this out even when one is selected. File1 and PopupMenu1 share
    // the condition, so MID1 and QAData cannot drift apart.
    return s.RecorderSelected && !s.RecorderConnected;
}
}  // namespace

// Works out the rules for the items of the menu named, from the snapshot alone. There are three
// steps whose order counts: the branch for the menu, then the rules of DataMenuOpenRules, then the
// entries that wait for a job, which narrows rules made by the first two. A menu without a branch
// still goes through the last two steps.
TMenuRules MenuOpenRules(const QString& menuName, const TMainMenuState& s)
{
    const TLoggerType t = s.Type;
    TMenuRules r;
    if (menuName == QLatin1String("File1")) {
        Set(r, QStringLiteral("Print1"), std::nullopt, s.ChildWindowsOpen);
        // CloseAll1 lies in the Window menu; it is ruled here as well as in the mmWin branch, on
        // the same condition.
        Set(r, QStringLiteral("CloseAll1"), std::nullopt, s.ChildWindowsOpen);
        Set(r, QStringLiteral("MID1"), std::nullopt, MeasurementSelectable(s));
        // Needs a recorder and a sequence. The last step also greys it whatever job holds the
        // link, since ExportData1 waits with wAnyJob.
        Set(r, QStringLiteral("ExportData1"), std::nullopt, s.RecorderSelected && s.SequenceSelected);
        // A link entry, so the last step passes it over; the held link has to grey it here.
        Set(r, QStringLiteral("RecorderBackup1"), std::nullopt, !s.LinkHeld);
    } else if (menuName == QLatin1String("Edit1")) {
        Set(r, QStringLiteral("ReconvertData1"), std::nullopt, s.RecorderSelected);
    } else if (menuName == QLatin1String("ReconvertData1")) {
        Set(r, QStringLiteral("ReconTempDef"), s.TemperatureSensor);
        // The sub-type switch takes this entry away even from a pressure type.
        Set(r, QStringLiteral("ReconPressuredef"), s.PressureType && !s.SubTypeActive);
        Set(r, QStringLiteral("InnerTemperatureDefinition1"), t == PelluneESnr);
        Set(r, QStringLiteral("LoadCellDefinition1"), s.LoadCellSensor);
        Set(r, QStringLiteral("ActivityDefinition1"), In(t, {14, 32, 34, 36, 38, 40, 41, 43}));
    } else if (menuName == QLatin1String("Preferences1")) {
        // Shown for the four listed types, and for every type while no recorder is connected or
        // selected.
        Set(r, QStringLiteral("SetBattCalc"),
            In(t, {6, 7, 8, 11}) || (!s.RecorderConnected && !s.RecorderSelected));
        Set(r, QStringLiteral("Pasteurisation1"), t == TavikTarvoNr && s.Application == atGastrel);
    } else if (menuName == QLatin1String("Settings1")) {
        // The last step adds its own condition: with no recorder connected but a
        // DirectoryConversion running, this gives true, the waiting test gives false, and the
        // entry goes grey.
        Set(r, QStringLiteral("Directories1"), std::nullopt, !s.RecorderConnected);
        // Hidden on the same condition under which ConnectionPanelText shows "USB": a stationary
        // USB type outside production mode.
        Set(r, QStringLiteral("Communication1"), !(IsUsbStationaryType(t) && !s.ProductionMode));
    } else if (menuName == QLatin1String("View1")) {
        for (const char* name : {"IDI1", "ViewRCI", "Lastmeasurementsettings1"})
            Set(r, QString::fromLatin1(name), std::nullopt, s.RecorderSelected);
        // A selected sequence is enough for these two, whereas the three reports above need the
        // recorder itself.
        for (const char* name : {"DataTrend1", "MeasurementData1"})
            Set(r, QString::fromLatin1(name), std::nullopt, s.RecorderSelected || s.SequenceSelected);
        // One value for visible and enabled: the submenu is either there and usable or hidden,
        // never shown grey by this rule.
        const bool online = IsOnlineType(t);
        Set(r, QStringLiteral("ViewOnline"), online, online);
    } else if (menuName == QLatin1String("Wizards1")) {
        Set(r, QStringLiteral("SimpleWizard1"), std::nullopt, std::nullopt,
            s.RecorderConnected ? QStringLiteral("Recorder Wizard") : QStringLiteral("Connection Wizard"));
        // A rule made at opening can show again what ApplicationMenuRules hid, so the application
        // is tested once more for the wizards that use this flag.
        const bool marivoxCP = s.Application == atMarivoxCP;
        Set(r, QStringLiteral("Wizard_ChangeBatteryLife"), !marivoxCP && (s.ProductionMode || s.BatteryReplaceable));
        Set(r, QStringLiteral("Wizard_ConvertAllFilesInDirectory"), !marivoxCP && s.ProductionMode);
        Set(r, QStringLiteral("InsertNewConstants"), t == PelluneRoderNr);
        // Enabling is left open with nullopt, so only visibility and wording are decided here.
        // Reset-pulse types read "Cable Connection", the others "Harnel Connection".
        Set(r, QStringLiteral("Wizard_HarnelConnection"), !marivoxCP && !(IsUsbStationaryType(t) && !s.ProductionMode),
            std::nullopt, CableType(t) ? QStringLiteral("Cable Connection") : QStringLiteral("Harnel Connection"));
        Set(r, QStringLiteral("WizardTelemetry"), In(t, {20, 22, 23}));
        Set(r, QStringLiteral("Wizard_TestHRcalculations"), s.HeartType && s.ProductionMode);
        Set(r, QStringLiteral("Wizard_BootLoader"), t == PTHverixNr && s.ProductionMode);
    } else if (menuName == QLatin1String("Recorder1")) {
        const bool connected = s.RecorderConnected;
        // All four conditions must hold: a connected recorder, an online type, ShowComErrors off
        // and a free link. The entries below use the flag in two ways: those given it as enabled
        // go grey when it fails, those given it as visible disappear.
        const bool online = connected && IsOnlineType(t) && !s.ShowComErrors && !s.LinkHeld;
        Set(r, QStringLiteral("ContinuousHeartMeasurements"), s.ContinuousSupported, connected);
        Set(r, QStringLiteral("TestControler"), In(t, {28, 29, 30}), connected);
        Set(r, QStringLiteral("OnlineMeasurementTransmitandEcho1"), In(t, {29, 30}), online);
        Set(r, QStringLiteral("Command1"), t == BrakkaRxNr, online);
        Set(r, QStringLiteral("Command2"), t == BrakkaRxNr, online);
        Set(r, QStringLiteral("RetrieveMESData"), t == BrakkaTxNr, connected);
        // The caption is given only when the entry is shown; otherwise nullopt leaves the wording
        // out of the rule.
        Set(r, QStringLiteral("OnlineMeasure"), online, online,
            online ? std::optional<QString>(t == PelluneCompassNr ? QStringLiteral("TD+3D-Tilt Online Measurements")
                                                                 : QStringLiteral("Online Measurements"))
                   : std::nullopt);
        // The compass flag and the satellite flag below both include online, so opening the menu
        // while the link is held hides their entries instead of greying them.
        const bool compass = online && t == PelluneCompassNr;
        Set(r, QStringLiteral("CompassPitchRollOnlineMeasurements"), compass, compass);
        Set(r, QStringLiteral("MagUserCal"), compass, compass);
        const bool satellite = online && t == PTHverixNr;
        Set(r, QStringLiteral("OnlineSecondaryMeasurements"), satellite, satellite);
        Set(r, QStringLiteral("OnlineBurnWire1"), satellite);
        for (const char* name : {"RetrieveData1", "DownloadNewIND1", "Disconnect1"})
            Set(r, QString::fromLatin1(name), std::nullopt, connected);
        Set(r, QStringLiteral("RetrieveSection1"), t == PTHverixNr, connected);
    } else if (menuName == QLatin1String("PopupMenu1")) {
        Set(r, QStringLiteral("QAData"), std::nullopt, MeasurementSelectable(s));
        // QAConnect is a link entry like RecorderBackup1, so the held link has to grey it here and
        // not in the last step.
        Set(r, QStringLiteral("QAConnect"), std::nullopt, !s.LinkHeld);
    } else if (menuName == QLatin1String("mmWin")) {
        Set(r, QStringLiteral("Close1"), std::nullopt, s.ChildWindowsOpen);
        Set(r, QStringLiteral("CloseAll1"), std::nullopt, s.ChildWindowsOpen);
    }
    // Appended before the waiting step, so that step can also narrow the rules that come from
    // here.
    r << DataMenuOpenRules(menuName, s);
    // The entries that wait for the running job grey while it runs (the
    // link's own entries follow the link's rules).
    for (const TMenuItemDef& d : MainMenuTree()) {
        // Takes only direct children of the opened menu; deeper items are dealt with when their
        // own submenu opens. With Preferences1 open, TSDSettings is caught through its listed
        // parent, while ConnectDefinition1 is a link entry and is passed over.
        if (d.Parent != menuName || d.Separator || IsLinkEntry(d.Name) || !SharedStateEntryOf(d.Name))
            continue;
        // True also when no job runs, since the holder is then TLinkJob::None and nothing waits
        // for that.
        const bool free = !EntryWaitsFor(d.Name, s.Holder);
        bool ruled = false;
        for (TMenuItemRule& rule : r)
            if (rule.Name == d.Name) {
                // Can only narrow. If the branch gave MID1 true and a Download holds the link,
                // true && false greys it; if the branch gave false, it stays grey even when free
                // is true. A rule that says nothing about enabling counts as enabled. The loop
                // runs on after a match, so every rule of that name is narrowed.
                rule.Enabled = rule.Enabled.value_or(true) && free;
                ruled = true;
            }
        // Gives a rule to a waiting entry that has none yet. It is added for free entries too:
        // without the explicit true, nothing in the list would say that an entry greyed at an
        // earlier opening may be used again.
        if (!ruled)
            Set(r, d.Name, std::nullopt, free);
    }
    return r;
}

// Returns the first rule of that name, or null when the list says nothing about the item. The
// pointer reaches into the caller's list, so it is valid only while that list lives unchanged; a
// temporary list must not be passed if the result is kept.
const TMenuItemRule* FindRule(const TMenuRules& rules, const QString& name)
{
    for (const TMenuItemRule& r : rules)
        if (r.Name == name)
            return &r;
    return nullptr;
}
