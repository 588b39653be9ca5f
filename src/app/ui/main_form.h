#pragma once
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>

#include "app/main_form_messages.h"
#include "app/main_menu.h"
#include "foundation/logger_type.h"

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QSettings;
class QTimer;
struct TCloseQuery;

// Start-up choices handed to the main window.
struct TMainFormOptions {
    bool ProductionFlag = false;  // --production or the production word on the command line
};

// The program's main window: the menus every operation hangs on, the child
// windows of the recorder's data, the status bar, and the current recorder
// and measurement (type folders, data path, file names) that the whole
// program reads.
//
// Operations are bound to the menu items by the items' names (the objectName
// of each QAction, see MainMenuTree()); an item without its operation stays
// disabled.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // The creation steps: folders, settings, type, menus, status bar; shows
    // the window. Throws std::runtime_error("Cannot create " + path) when
    // the type folder cannot be created.
    explicit TMainForm(const TMainFormOptions& options = TMainFormOptions(), QWidget* parent = nullptr);
    ~TMainForm() override;

    // --- The current recorder and measurement
    // The program folder, the type's folders, the settings files, the
    // recorder's and measurement's file names and the recent lists live in
    // MainFormState(), which the settings files and the type switch share;
    // the window keeps only what nothing else reads.
    QString NMSPath;     // program folder + "/NMS"
    int UserPathCount = 0;
    QString LastRecorderName;
    QString ConvDataPath;

    // MainFormState().DataPath.
    QString DataPath() const;
    // Stores the path with a trailing separator (unless empty).
    void SetDataPath(const QString& AValue);

    // --- Menus and operations
    QAction* Action(const QString& name) const;
    QMenu* Menu(const QString& name) const;
    QStringList ActionNames() const;
    // Binds an operation to an item and enables it (as far as the item's
    // rules allow). A destructive production command asks first. False when
    // no item has that name.
    bool BindAction(const QString& name, std::function<void()> operation);
    bool IsBound(const QString& name) const { return FBound.contains(name); }
    // The rules run as a top menu opens (File1, Edit1, Recorder1, ...).
    void ApplyMenuOpenRules(const QString& menuName);
    // The Recorder and Wizards menus: greyed while a job holds the link.
    void EnableLinkMenus(bool AEnabled);
    // The type-dependent menu items, as after a type change.
    void ApplyTypeMenuRules(TTypeRuleMoment moment);

    // --- Status bar (main thread; workers use MainForm_SetStatusBar)
    void SetStatusPanel(int index, const QString& text);
    QString StatusPanelText(int index) const;
    // Panels 3 (port or USB) and 4 (battery).
    void UpdateStatusBarConnectionInfo(bool ShowBattInfo);
    void SetBatteryRemaining(int tenthsOfPercent) { FBatteryRemaining = tenthsOfPercent; }
    // The handler of a posted status text.
    void SetStatusBarFromWorker(const RMainForm_StatusBar& record);
    // The periodic refresh of the battery panel (and of the USB mark),
    // started once the window is created.
    void BatteryRemainingTimerTimer();
    QTimer* BatteryRemainingTimer() const { return FBatteryRemainingTimer; }

    // --- Recorder type
    // The recorder type dialog, then the switch; false on Cancel.
    bool SelectRecorderType();
    // The type switch of the engine, with this window's steps (child windows,
    // wizard caption, status bar, recent menus, caption, menus). A settings
    // file or type folder that failed is shown to the user; false then.
    bool SwitchRecorderType(TLoggerType AType, bool ACloseWindows);
    // Folders and settings file of the current type; false, after telling
    // the user, when the settings file could not be read or the type's
    // folder could not be created.
    bool SetupRecorderTypeFolders();
    bool UseUserDataPath();
    bool TestPath(const QString& APath);
    void Settings2Last();
    void Last2Settings();
    // The per-type settings file; other windows call WriteTypeIniFile after
    // changing one of its settings. False, after telling the user, when the
    // file could not be read or written.
    bool ReadTypeIniFile();
    bool WriteTypeIniFile();
    // Opens the serial port for the current type.
    void ActivateComPort();

    // --- Children and workers
    QMdiArea* MdiArea() const { return FMdiArea; }
    bool HasChildWindows() const;
    // A worker thread of a recorder operation (the program's list of its
    // workers). Closing the window cancels the link's waits and waits for
    // every one to end.
    void TrackWorker(QThread* worker);
    bool WorkerRunning() const;
    // The desktop session ends: a running entry keeps the program; else,
    // with AInteractionAllowed, the window closes as by its close box
    // (questions, and a running job refuses); without, a job the close
    // cannot end (or a recorder the close would not leave) keeps the
    // program, else the close's steps are taken at once, without a
    // question, and the window closes. False: the program stays.
    bool EndForSession(bool AInteractionAllowed);
    // The system ends the program (a signal): the session's end that lets
    // nothing be asked, also with a recorder the close would not leave (the
    // program ends either way; the link is released as by the close). False
    // while a job the close cannot end holds the link, an entry runs (its
    // question up, or going on after it) or a close is under way: the caller
    // cancels it, answers its question, and asks again once it has ended.
    bool EndForSignal();

    // --- Keyboard commands (Print Screen and F1, from the program's key filter)
    void SaveScreenshotToFile();
    void SubmitTicket();

    // The window's title without type and path.
    QString ApplicationTitle() const;

    // --- What the recorder workflows set (main_form_workflows.cpp)
    // Enables or disables an item as a rule does: a bound item then shows
    // that state, an unbound one stays disabled.
    void SetRuleEnabled(const QString& name, bool enabled);
    // Caption, visibility and entry of a numbered recent item (LF1, LM3 ...).
    void SetRecentItem(const QString& name, const QString& caption, bool visible);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildStatusBar();
    void BindOwnActions();
    void ApplyRules(const TMenuRules& rules);
    void RefreshEnabled(const QString& name);
    void UpdateCaption();
    void RefreshRecentMenus();
    void StartupWizardPrompt();
    void AskStartupWizard();
    void StartupUpdateCheck();
    // The close's question and answer for the program's state now.
    TCloseQuery CurrentCloseQuery() const;
    // Marks the close under way (FInClose) while it lives: a second close
    // request is kept from the window meanwhile.
    struct TCloseUnderWay;
    bool FormCloseQuery();
    // The close's steps once it is decided: the online runs and test
    // controllers ended, then (with a recorder's port lines on) the workers
    // stopped, the recorder disconnected and the closing line logged. False
    // when a job the close cannot end still holds the link (told in a box
    // when AAsk).
    bool EndProgram(bool AReleaseLink, bool AAsk);
    // The close's steps at once, nothing asked, then the window closes.
    // False when a job the close cannot end still holds the link.
    bool EndWithoutQuestions(bool AReleaseLink);
    void FormClose();
    // While a job holds the link, the close is refused naming it (true).
    // Before AAfterEnding the jobs the close ends itself, and a stopped job,
    // do not refuse.
    bool RefuseCloseWhileJobRuns(bool AAfterEnding);
    // A job the close can neither end nor finish holds the link.
    bool JobKeepsProgram() const;
    void EndTestControllers();
    void FileNewRecorderTypeExecute();
    void TileWindows(Qt::Orientation orientation);
    void OnRecorderDisconnected();
    void StopWorkers();
    void InstallTypeSwitchHooks();
    void ShowSettingsError(const QString& AError);

    std::unique_ptr<QSettings> IniFile;
    QMdiArea* FMdiArea = nullptr;
    QHash<QString, QAction*> FActions;
    QHash<QString, QMenu*> FMenus;
    QSet<QString> FBound;
    QHash<QString, bool> FRuleEnabled;
    QLabel* FPanels[StatusPanelCount] = {};
    int FBatteryRemaining = 0;
    QTimer* FBatteryRemainingTimer = nullptr;
    bool FShown = false;
    bool FClosing = false;
    // The settings' sync at the end did not hold.
    bool FSettingsNotKept = false;
    // The close is asking (its box may be up) or taking its steps: a second
    // request meanwhile gets no answer of its own.
    bool FInClose = false;

    // Saved selection (Settings2Last / Last2Settings).
    QString FLastPriTypeDir, FLastTypeDir, FLastDataPath, FLastUserDataPath, FLastLastRecorderName,
        FLastRecorderName, FLastRecorderFileName;
    int FLastLastUplMeasNr = 0;
    QStringList FLastRecentMeasurements;
};

// The size a child window opens at: two thirds of the work area, at least
// 640 x 420 (a chart's axis titles and a report's lines fit) and never more
// than the work area.
QSize ReadableChildSize(const QSize& AArea, const QSize& AHint);

// The one main window (null before it exists and after it is gone).
TMainForm* MainForm();
